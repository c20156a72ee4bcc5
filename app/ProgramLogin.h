#pragma once

#include <memory>

namespace orvelan {

class Database;

// Before any window: installs the login box as the prompt of server connections and, when the
// program's alias names a server, connects to it, asking for a login when the server wants a
// password none of libpq's own ways gave. The connection returned (null for a file) is shared by
// the windows made next. Throws LoginCancelled when the user quit the box, EngineError otherwise.
std::shared_ptr<Database> logInBeforeWindows();

}  // namespace orvelan
