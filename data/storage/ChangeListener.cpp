#include "ChangeListener.h"
#include "EngineError.h"
#include "ServerConnection.h"

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

namespace orvelan {

namespace {
// How often a lost listening connection is tried again.
constexpr int kRetryMs = 2000;
}  // namespace

ChangeListener::ChangeListener(const QString &uri, const ServerConnection *own, QObject *parent)
    : QObject(parent), m_uri(uri), m_connection(std::make_unique<ServerConnection>(uri)), m_own(own)
{
    m_retry = new QTimer(this);
    m_retry->setInterval(kRetryMs);
    connect(m_retry, &QTimer::timeout, this, &ChangeListener::retry);
    listen();
}

ChangeListener::~ChangeListener()
{
    // A connection still being made is waited for (at most the connect timeout): the thread and
    // what it made go with the listener, not later or never.
    if (m_attempt) {
        m_attempt->disconnect(this);
        m_attempt->wait();
        delete m_attempt;
    }
}

void ChangeListener::listen()
{
    // exec() makes a lost connection again first; LISTEN lasts as long as the session.
    m_connection->exec(QStringLiteral("LISTEN %1").arg(QLatin1String(kChannel)));
    delete m_notifier;
    m_notifier = new QSocketNotifier(qintptr(m_connection->socket()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ChangeListener::readInput);
}

void ChangeListener::readInput()
{
    std::vector<ServerConnection::Notification> got;
    const bool alive = m_connection->takeNotifications(got);
    const int ownPid = m_own ? m_own->backendPid() : 0;
    for (const ServerConnection::Notification &n : got)
        if (n.channel == QLatin1String(kChannel) && n.senderPid != ownPid && !n.payload.isEmpty())
            emit tableChanged(n.payload);
    if (!alive) {
        // The socket is gone with the session: stop watching it until the connection is back.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
        m_retry->start();
    }
}

// The connection is made again on a thread of its own: a server that does not answer (a host gone
// from the network) holds up that thread until libpq gives up, never the windows.
void ChangeListener::retry()
{
    if (m_attempt)
        return;  // the last attempt has not ended yet
    auto made = std::make_shared<std::unique_ptr<ServerConnection>>();
    m_attempt = QThread::create([made, uri = m_uri, login = ServerLogin::credentials(m_uri)] {
        try {
            *made = std::make_unique<ServerConnection>(uri, login);
        } catch (const std::exception &) {
            // Still away: the timer tries again.
        }
    });
    m_attempt->setObjectName(QStringLiteral("listener connect"));
    QObject::connect(m_attempt, &QThread::finished, this, [this, made] {
        m_attempt->deleteLater();
        m_attempt = nullptr;
        if (*made)
            connected(std::move(*made));
    });
    m_attempt->start();
}

void ChangeListener::connected(std::unique_ptr<ServerConnection> connection)
{
    m_connection = std::move(connection);
    try {
        listen();
    } catch (const EngineError &) {
        return;  // lost again at once: the timer tries again
    }
    m_retry->stop();
    emit reconnected();
}

}  // namespace orvelan
