/*
 * Opens two dialogs through the main window's menu actions and pictures each one while it is
 * modal. shoot queues a zero-delay timer and then triggers the action. The action runs the
 * dialog's modal loop, where the queued timer fires, finds the active modal dialog, prepares and
 * grabs it, then closes it so the trigger returns.
 */
#include "SearchScreens.h"

#include "DataGrid.h"
#include "Dataset.h"
#include "DictionaryWindows.h"
#include "MainWindow.h"
#include "SearchWindow.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace orvelan {

namespace {

// Opens a window from the menu and, while it is shown, prepares it and saves its picture.
bool shoot(TForm1 *main, const char *item, const QString &path, const std::function<void(QDialog *)> &prepare)
{
    bool saved = false;
    // Fires only once: if no modal dialog is active at that moment, nothing is saved and shoot
    // returns false.
    QTimer::singleShot(0, main, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        prepare(dialog);
        QTest::qWait(50);
        saved = dialog->grab().save(path);
        dialog->close();
    });
    main->findChild<QAction *>(QString::fromLatin1(item))->trigger();
    if (saved)
        std::printf("%s\n", path.toUtf8().constData());
    else
        std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
    return saved;
}

}  // namespace

bool saveDictionaryAndSearchScreens(TForm1 *main, const QString &outDir)
{
    const bool dictionary = shoot(main, "N101", outDir + QStringLiteral("/dictionary.png"), [](QDialog *d) {
        if (auto *w = qobject_cast<DictionaryWindow *>(d))
            w->table()->moveTo(2);
    });
    const bool search = shoot(main, "N4", outDir + QStringLiteral("/search.png"), [](QDialog *d) {
        auto *w = qobject_cast<TForm6 *>(d);
        if (!w)
            return;
        // Searches for surnames with "К" by typing it and clicking the search button, so the
        // picture shows results.
        w->sEdit1()->setText(QStringLiteral("К"));
        w->findChild<QPushButton *>(QStringLiteral("cxButton1"))->click();
    });
    // Both dialogs are attempted even when the first picture fails.
    return dictionary && search;
}

}  // namespace orvelan
