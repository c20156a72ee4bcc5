#pragma once

#include "EngineError.h"

#include <QString>
#include <functional>
#include <optional>

namespace orvelan {

// A login typed by the user for a server: held in this process's memory only, never written to
// the alias, a setting, a log or any other file. ~/.pgpass, PGPASSWORD and service files need none.
namespace ServerLogin {

struct Credentials {
    QString user;
    QString password;
};

// Asked when a server wants a password none of libpq's own ways gave: gets the server's URI and
// the user name to offer; returns true once tryLogin succeeded for that URI, false when the
// user gave up. The program installs one (its login box); the tools and tests do not.
using Prompt = std::function<bool(const QString &uri, const QString &user)>;
void setPrompt(Prompt prompt);
// True when a prompt is installed and this is the thread that may show it.
bool canAsk();
bool ask(const QString &uri, const QString &user);

// The login a user gave for a URI, for every later connection to it (a statistics connection, a
// reconnect after the server was gone).
std::optional<Credentials> credentials(const QString &uri);
void remember(const QString &uri, const Credentials &credentials);
void forgetAll();

// One attempt to log in: an empty text when the server accepted (the login is then remembered for
// this URI), else why it refused, in the engine's words.
QString tryLogin(const QString &uri, const QString &user, const QString &password);

}  // namespace ServerLogin

// Thrown when the user closed the login box instead of logging in; at start-up the program then
// just ends, later the action that needed the connection is abandoned with these words.
class LoginCancelled : public EngineError {
public:
    LoginCancelled() : EngineError(QStringLiteral("Вход на сервер базы данных отменён")) {}
};

}  // namespace orvelan
