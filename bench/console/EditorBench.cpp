// Typing into a 5 MB script in the console's editor with its colours, bracket marks, completion
// and crash-safe saving on: the time of every keystroke until the window has repainted, against
// the 16 ms of one frame. No server needed; run offscreen or on a display.
#include "console/SQLConsoleController.h"
#include "console/SqlEditor.h"
#include "db/ServerList.h"
#include "keyring/CredentialStore.h"
#include "shell/ManagerContext.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>

using namespace veldry;
using manager::console::SQLConsoleController;
using manager::console::SqlEditor;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" })
        qputenv(name, home.path().toUtf8());
    QApplication app(argc, argv);
    manager::ManagerContext::setCredentials(std::make_unique<keyring::MemoryCredentialStore>());
    manager::ServerList::registerDefaults(manager::ManagerContext::preferences());

    QString script;
    const QString lines[] = {
        QStringLiteral("insert into item (id, name, note) values (%1, 'pen %1', \"a \\\"note\\\"\"); -- row %1\n"),
        QStringLiteral("/* batch %1 */ update item set price = price * 1.05 where id in (%1, %1 + 1);\n"),
        QStringLiteral("select `id`, count(*) from item where name like 'p%1' group by id;\n"),
    };
    for (int i = 0; script.size() < 5 * 1024 * 1024; ++i)
        script += lines[i % 3].arg(i);

    SQLConsoleController console;
    console.initWithServer(QStringLiteral("localhost"));
    auto *editor = console.findChild<SqlEditor *>(QStringLiteral("sqlQuery"));
    QElapsedTimer clock;
    clock.start();
    editor->setPlainText(script);
    QApplication::processEvents();
    const double loadSeconds = clock.nsecsElapsed() / 1e9;

    // Typing in the middle of the script and at its end: words (which ask for completion after
    // three letters), brackets, quotes, line breaks and deletions. The same keys go to a plain
    // QPlainTextEdit with the same script (no colours, no completion, no saving) in turns, as the
    // baseline of what the machine takes for the keystroke itself.
    QPlainTextEdit plain;
    plain.setFont(editor->font());
    plain.resize(editor->size());
    plain.setPlainText(script);
    plain.show();
    QApplication::processEvents();
    const QString typed = QStringLiteral("select (price * 2) from item where name = 'x';\n");
    std::vector<double> times, plainTimes;
    const auto key = [&clock](QPlainTextEdit *target, int code, char c, std::vector<double> &into) {
        clock.restart();
        if (c)
            QTest::keyClick(target, c);
        else
            QTest::keyClick(target, Qt::Key(code));
        target->viewport()->repaint();
        QApplication::processEvents();
        into.push_back(clock.nsecsElapsed() / 1e6);
    };
    for (const bool middle : { true, false }) {
        for (QPlainTextEdit *target : { static_cast<QPlainTextEdit *>(editor), &plain }) {
            QTextCursor cursor(target->document()->findBlockByNumber(target->blockCount() / 2));
            if (!middle)
                cursor.movePosition(QTextCursor::End);
            target->setTextCursor(cursor);
            target->ensureCursorVisible();
        }
        QApplication::processEvents();
        for (int round = 0; round < 4; ++round) {
            editor->completer()->popup()->hide();
            for (const QChar c : typed) {
                const char ch = c == u'\n' ? 0 : c.toLatin1();
                key(editor, Qt::Key_Return, ch, times);
                if (times.back() > 16)
                    std::printf("  over a frame: '%c' %.1f ms\n", ch ? ch : 'n', times.back());
                key(&plain, Qt::Key_Return, ch, plainTimes);
                QTest::qWait(5); // the pace of fast typing; the safe-keeping timer fires meanwhile
            }
            for (int k = 0; k < 5; ++k) {
                key(editor, Qt::Key_Backspace, 0, times);
                key(&plain, Qt::Key_Backspace, 0, plainTimes);
            }
        }
    }
    std::sort(plainTimes.begin(), plainTimes.end());
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const double worst = sorted.back();
    const double p99 = sorted[size_t(double(sorted.size()) * 0.99)];
    const double median = sorted[sorted.size() / 2];
    std::printf("typing into a %.1f MB script (%d lines, loaded and coloured in %.2f s): "
                "%zu keystrokes\n",
                script.size() / 1048576.0, editor->blockCount(), loadSeconds, times.size());
    std::printf("  per keystroke until repainted: median %.2f ms, 99th %.2f ms, worst %.2f ms   "
                "ratio worst / 16 ms frame %.2f (target <= 1)\n",
                median, p99, worst, worst / 16.0);
    std::printf("  a plain text editor with the same script and keys: median %.2f ms, 99th %.2f ms, "
                "worst %.2f ms\n",
                plainTimes[plainTimes.size() / 2],
                plainTimes[size_t(double(plainTimes.size()) * 0.99)], plainTimes.back());
    console.close();
    return 0;
}
