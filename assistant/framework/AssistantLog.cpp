/*
 * Copies Qt's messages into syslog through a message handler, which then calls the handler it
 * replaced.
 */
#include "AssistantLog.h"

#include <syslog.h>

Q_LOGGING_CATEGORY(lcAssistant, "veldry.assistant")

namespace veldry::assistant {

namespace {

QtMessageHandler g_previous = nullptr;

int priorityOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LOG_DEBUG;
    case QtInfoMsg:
        return LOG_INFO;
    case QtWarningMsg:
        return LOG_WARNING;
    case QtCriticalMsg:
        return LOG_ERR;
    case QtFatalMsg:
        return LOG_CRIT;
    }
    return LOG_NOTICE;
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The text is an argument to "%s", so percent signs in a message are not taken as format
    // directives.
    syslog(priorityOf(type), "%s", message.toLocal8Bit().constData());
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

void installSystemLog(const char *ident)
{
    // openlog() may keep the pointer and not the text, so `ident` has to outlive the logging, as a
    // string literal does.
    openlog(ident, LOG_PID, LOG_USER);
    // A second call would store handler() as its own predecessor, and the next message would
    // recurse without end.
    g_previous = qInstallMessageHandler(handler);
}

} // namespace veldry::assistant
