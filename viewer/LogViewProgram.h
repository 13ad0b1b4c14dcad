#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace veldry::viewer {

// What tells the two programs built from LogViewController apart: the program id (its preferences
// store and single-instance socket), the window titles, the built-in file list, and whether the
// text is edited and saved as the administrator.
struct LogViewProgram
{
    struct Entry
    {
        QString displayName;
        // Where the server bundle keeps the file.
        QString path;
        // Where this system keeps the same log or file, most usual first, for a bundle path that
        // does not exist here. One folder name may be "*": it stands for the highest version found
        // there (/etc/php/*/apache2/php.ini).
        QStringList pathsHere = {};
    };

    QString programId;
    QString mainTitle;
    QString preferencesTitle;
    QList<Entry> builtInEntries;
    bool editsFiles = false;

    // The built-in list as it applies on this machine: each entry under its name and in its place,
    // with the bundle's path where that exists, else this system's path for the same file (the
    // first of them that exists, else the first). `root` is put before every path looked at (the
    // tests' stand-in for /); the paths returned do not include it.
    QList<Entry> builtInEntriesHere(const QString &root = {}) const;
    static QString pathHere(const Entry &entry, const QString &root = {});

    static const LogViewProgram &logViewer();
    static const LogViewProgram &configEditor();
};

} // namespace veldry::viewer
