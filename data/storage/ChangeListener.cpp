#include "ChangeListener.h"
#include "EngineError.h"
#include "ServerConnection.h"

#include <QSocketNotifier>
#include <QTimer>

namespace orvelan {

namespace {
// How often a lost listening connection is tried again.
constexpr int kRetryMs = 2000;
}  // namespace

ChangeListener::ChangeListener(const QString &uri, const ServerConnection *own, QObject *parent)
    : QObject(parent), m_connection(std::make_unique<ServerConnection>(uri)), m_own(own)
{
    m_retry = new QTimer(this);
    m_retry->setInterval(kRetryMs);
    connect(m_retry, &QTimer::timeout, this, &ChangeListener::retry);
    listen();
}

ChangeListener::~ChangeListener() = default;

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

void ChangeListener::retry()
{
    try {
        listen();
    } catch (const EngineError &) {
        return;  // still away: the timer tries again
    }
    m_retry->stop();
    emit reconnected();
}

}  // namespace orvelan
