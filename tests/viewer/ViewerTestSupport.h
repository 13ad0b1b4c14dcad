#pragma once

// A fixture for the windows of Tollam Log Viewer and Tollam Config Editor: a private preferences
// folder, a folder for the files the entries name, and the controller started as the program
// starts it.

#include "prefs/PreferencesStore.h"
#include "support/Sandbox.h"
#include "viewer/LogViewController.h"
#include "viewer/LogViewProgram.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

// Readable failure messages for the texts the windows show.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// So a text can follow an expectation as its failure message (EXPECT_TRUE(...) << text).
inline std::ostream &operator<<(std::ostream &out, const QString &text)
{
    return out << text.toStdString();
}

namespace veldry::test {

class ViewerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs::PreferencesStore::resetShared();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        stop();
        prefs::PreferencesStore::resetShared();
    }

    void start(const viewer::LogViewProgram &program, bool activate = true)
    {
        stop();
        m_program = &program;
        controller = std::make_unique<viewer::LogViewController>(program);
        controller->awakeFromNib();
        if (activate) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(controller.get()));
        }
    }
    // Ends the run as the program does at its end; the next start reads the stored preferences.
    void stop()
    {
        if (!controller)
            return;
        controller->applicationWillTerminate();
        controller.reset();
        prefs::PreferencesStore::resetShared();
    }

    // The list both programs find stored at their next start.
    void storeList(const std::vector<std::pair<QString, QString>> &entries)
    {
        prefs::TextMap names, paths;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            names.insert(QString::number(i), entries[i].first);
            paths.insert(QString::number(i), entries[i].second);
        }
        for (const auto *program :
             { &viewer::LogViewProgram::logViewer(), &viewer::LogViewProgram::configEditor() }) {
            prefs::PreferencesStore store(program->programId);
            store.setMap(QStringLiteral("LoginDisplayNameList"), names);
            store.setMap(QStringLiteral("LoginPathList"), paths);
            ASSERT_TRUE(store.flush());
        }
        prefs::PreferencesStore::resetShared();
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = name.startsWith(u'/') ? name : dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
        file.write(bytes);
        return path;
    }
    // Puts a new file in its place, as editors and most tools do (the old one stays mapped).
    static void replaceFile(const QString &path, const QByteArray &bytes)
    {
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ASSERT_TRUE(file.commit());
    }
    // Types `text` into `widget` key by key, as a user does (also what a keyboard layout gives
    // beyond ASCII).
    static void type(QWidget *widget, const QString &text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x80 && c != u'\n')
                QTest::keyClick(widget, c.toLatin1());
            else if (c == u'\n')
                QTest::keyClick(widget, Qt::Key_Return);
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.unicode()), QString(c),
                                    Qt::NoModifier);
        }
    }
    static void appendFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    template<typename T> T *control(const char *name) const
    {
        T *widget = controller->findChild<T *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    template<typename T> T *prefsControl(const char *name) const
    {
        T *widget = controller->preferencesWindow()->findChild<T *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString statusText() const { return control<QLabel>("statusText")->text(); }
    prefs::PreferencesStore &store() const { return controller->store(); }

    // What the preferences file holds now, read past the store.
    QJsonObject storedDocument() const
    {
        QFile file(controller->store().filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    QMap<QString, QString> storedOnDisk(const QString &key) const
    {
        QMap<QString, QString> map;
        const QJsonObject object = storedDocument().value(key).toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), it.value().toString());
        return map;
    }
    QString storedTextOnDisk(const QString &key) const
    {
        return storedDocument().value(key).toString();
    }

    ScratchHome home;
    QTemporaryDir dir;
    std::unique_ptr<viewer::LogViewController> controller;

private:
    const viewer::LogViewProgram *m_program = nullptr;
};

} // namespace veldry::test
