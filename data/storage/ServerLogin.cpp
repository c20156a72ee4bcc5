#include "ServerLogin.h"
#include "EngineError.h"
#include "ServerConnection.h"

#include <QCoreApplication>
#include <QMap>
#include <QMutex>
#include <QThread>

namespace orvelan::ServerLogin {

namespace {

// Connections are opened on worker threads too (a statistics snapshot): the logins are shared.
QMutex &lock()
{
    static QMutex m;
    return m;
}

QMap<QString, Credentials> &logins()
{
    static QMap<QString, Credentials> map;
    return map;
}

Prompt &installedPrompt()
{
    static Prompt prompt;
    return prompt;
}

}  // namespace

void setPrompt(Prompt prompt) { installedPrompt() = std::move(prompt); }

bool canAsk()
{
    // A box is shown by the thread of the windows only; a worker's connection just fails.
    const auto *app = QCoreApplication::instance();
    return installedPrompt() && app && QThread::currentThread() == app->thread();
}

bool ask(const QString &uri, const QString &user)
{
    if (!canAsk())
        return false;
    const Prompt prompt = installedPrompt();  // a copy: the prompt may replace itself
    return prompt(uri, user);
}

std::optional<Credentials> credentials(const QString &uri)
{
    QMutexLocker locked(&lock());
    const auto it = logins().constFind(uri);
    if (it == logins().constEnd())
        return std::nullopt;
    return *it;
}

void remember(const QString &uri, const Credentials &credentials)
{
    QMutexLocker locked(&lock());
    logins().insert(uri, credentials);
}

void forgetAll()
{
    QMutexLocker locked(&lock());
    logins().clear();
}

QString tryLogin(const QString &uri, const QString &user, const QString &password)
{
    const Credentials given{user, password};
    try {
        ServerConnection probe(uri, given);
    } catch (const EngineError &e) {
        return e.message();
    }
    remember(uri, given);
    return {};
}

}  // namespace orvelan::ServerLogin
