/*
 * Runs journalctl as a child process and copies what it prints into a log view. The path given to
 * start() is turned into a unit, the unit into arguments, and the process's signals then carry
 * output to the view and the end of the process to ended(). start() ends an earlier run first, so
 * at most one process is held at a time. The process stays held after it ends by itself, until
 * stop() or the next start() deletes it.
 */
#include "JournalFollower.h"

#include "LogTextView.h"

#include <QFileInfo>
#include <QProcess>
#include <QScrollBar>

namespace veldry::viewer {

namespace {

const QString Prefix = QStringLiteral("journal:");

QString &testTool()
{
    static QString path;
    return path;
}

} // namespace

JournalFollower::JournalFollower(QObject *parent)
    : QObject(parent)
{
}

JournalFollower::~JournalFollower()
{
    stop();
}

bool JournalFollower::isJournalPath(const QString &path)
{
    return path.startsWith(Prefix);
}

QString JournalFollower::unitOf(const QString &path)
{
    // "journal: cron.service " gives "cron.service"; "journal:" alone gives an empty unit, which
    // arguments() turns into --boot.
    return isJournalPath(path) ? path.mid(Prefix.size()).trimmed() : QString();
}

QString JournalFollower::toolPath()
{
    if (!testTool().isEmpty())
        return QFileInfo(testTool()).isExecutable() ? testTool() : QString();
    // Fixed places, not a search of PATH: the reader of the system's journal is the system's.
    for (const char *path : { "/usr/bin/journalctl", "/bin/journalctl" }) {
        const QFileInfo tool(QString::fromLatin1(path));
        if (tool.isFile() && tool.isExecutable())
            return tool.filePath();
    }
    return {};
}

void JournalFollower::setToolPathForTesting(const QString &path)
{
    testTool() = path;
}

QStringList JournalFollower::arguments(const QString &unit)
{
    QStringList args { QStringLiteral("--no-pager"), QStringLiteral("--follow"),
                       QStringLiteral("--lines=all") };
    // "--unit=<name>" keeps a name that begins with "-" a unit name.
    if (unit.isEmpty())
        args << QStringLiteral("--boot");
    else
        args << QStringLiteral("--unit=") + unit;
    return args;
}

bool JournalFollower::start(const QString &path, LogTextView *view, QString &error)
{
    // The earlier run ends even when the new one then fails to start.
    stop();
    const QString tool = toolPath();
    if (tool.isEmpty()) {
        error = tr("journalctl is not installed here, so the journal cannot be shown");
        return false;
    }
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(tool, arguments(unitOf(path)), QIODevice::ReadOnly);
    if (!process->waitForStarted(5000)) {
        error = tr("%1 did not start: %2").arg(tool, process->errorString());
        delete process;
        return false;
    }
    // The members are set only once the process runs, so the failure paths above leave nothing for
    // stop() to delete.
    m_process = process;
    m_view = view;
    view->setPlainText(QString());
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        // Read before the view is checked, so output is drained even after the view is destroyed
        // and m_view has become null.
        const QByteArray text = process->readAllStandardOutput();
        if (!m_view || text.isEmpty())
            return;
        // A reader at the end keeps reading at the end; one who scrolled up stays where he is.
        const bool atEnd = m_view->isAtEnd();
        // The end position must be asked for before this call, since the added text moves the end.
        m_view->appendUtf8(text);
        if (atEnd)
            m_view->scrollToEnd();
    });
    connect(process, &QProcess::finished, this, [this, process](int status, QProcess::ExitStatus) {
        if (process != m_process)
            return;
        emit ended(tr("journalctl ended (status %1).").arg(status));
    });
    return true;
}

void JournalFollower::stop()
{
    if (!m_process)
        return;
    QProcess *process = std::exchange(m_process, nullptr);
    // Disconnected before the kill, so that ending it here neither emits ended() nor appends late
    // output.
    process->disconnect(this);
    process->kill();
    process->waitForFinished(2000);
    delete process;
    m_view.clear();
}

bool JournalFollower::isFollowing() const
{
    // The state counts too, as m_process remains set after the tool has exited.
    return m_process && m_process->state() == QProcess::Running;
}

} // namespace veldry::viewer
