// A Secret Service that answers late: it owns the service's bus name and answers every call with
// an error after the delay given as its argument (milliseconds), as a keyring stuck behind an
// unlock prompt does. Prints "ready" once it owns the name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTimer>

#include <cstdio>

namespace {

class LateAnswers : public QDBusVirtualObject
{
public:
    explicit LateAnswers(int delayMs)
        : m_delayMs(delayMs)
    { }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QTimer::singleShot(m_delayMs, [message, connection] {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("not now")));
        });
        return true;
    }

private:
    int m_delayMs;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int delay = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    QDBusConnection bus = QDBusConnection::sessionBus();
    LateAnswers answers(delay);
    if (!bus.registerVirtualObject(QStringLiteral("/"), &answers, QDBusConnection::SubPath)
        || !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        std::fprintf(stderr, "cannot take the Secret Service's name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
