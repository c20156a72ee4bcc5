#include "ProgramLogin.h"

#include "Alias.h"
#include "Database.h"
#include "LoginDialog.h"
#include "SqlDialect.h"

namespace orvelan {

std::shared_ptr<Database> logInBeforeWindows()
{
    LoginDialog::installAsServerPrompt();
    if (!isServerUri(Alias::resolve(Alias::kDefault)))
        return nullptr;  // a file: its own errors come when the windows open it
    return Database::open(Alias::kDefault);
}

}  // namespace orvelan
