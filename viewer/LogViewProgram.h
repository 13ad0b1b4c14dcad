#pragma once

#include <QList>
#include <QString>

namespace veldry::viewer {

// What tells the two programs built from LogViewController apart: the program id (its preferences
// store and single-instance socket), the window titles, the built-in file list, and whether the
// text is edited and saved as the administrator.
struct LogViewProgram
{
    struct Entry
    {
        QString displayName;
        QString path;
    };

    QString programId;
    QString mainTitle;
    QString preferencesTitle;
    QList<Entry> builtInEntries;
    bool editsFiles = false;

    static const LogViewProgram &logViewer();
    static const LogViewProgram &configEditor();
};

} // namespace veldry::viewer
