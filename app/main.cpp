/*
 * Program entry. It creates the application and, if the alias names a server, logs in to it. It
 * then marks the database in use and builds every window, in that order, so any failure, or
 * cancelling the login, ends with code 1 before a window appears. After that the main window is
 * shown maximized, the daily backup starts in the background, and the event loop runs.
 */
#include "MainWindow.h"
#include "Messages.h"
#include "OrvelanApplication.h"
#include "ProgramBackup.h"
#include "ProgramLogin.h"
#include "ServerLogin.h"
#include "ProgramWindows.h"

#include <QMessageBox>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    orvelan::OrvelanApplication app(argc, argv);
    orvelan::TForm1 *main = nullptr;
    std::unique_ptr<orvelan::ProgramBackup> backup;
    // Kept until main returns, so the server connection lasts as long as the windows that share
    // it.
    std::shared_ptr<orvelan::Database> server;
    try {
        server = orvelan::logInBeforeWindows();
        backup = std::make_unique<orvelan::ProgramBackup>();
        main = orvelan::createProgramWindows();
    } catch (const orvelan::LoginCancelled &) {
        return 1;  // the user chose to quit the login box: nothing to report
    } catch (const std::exception &e) {
        // Start-up stops before any window is shown.
        const QString message = orvelan::errorMessage(e);
        // The message always goes to stderr, and a box is shown only when there is a display.
        std::fprintf(stderr, "Orvelan 1.0: %s\n", message.toUtf8().constData());
        if (orvelan::OrvelanApplication::hasDisplay())
            QMessageBox::critical(nullptr, orvelan::OrvelanApplication::title(), message);
        return 1;
    }
    main->showMaximized();
    backup->start(main);
    const int code = app.exec();
    // The main window is deleted while `backup` still exists. The backup's destructor runs
    // afterwards, on return, and waits for its worker thread.
    delete main;
    return code;
}
