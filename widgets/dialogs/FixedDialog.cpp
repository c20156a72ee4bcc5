/*
 * Implements the fixed-size modal dialog. The constructor fixes name, caption, size and modality,
 * and showEvent centres the dialog on a screen. A bare Esc reaching the dialog is swallowed.
 * done() refuses to close until writePendingEdits() has committed every child grid's editor and
 * brought every active child dataset back to browse mode.
 */
#include "FixedDialog.h"

#include "DataGrid.h"
#include "Dataset.h"
#include "Messages.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>

namespace orvelan {

FixedDialog::FixedDialog(const QString &name, const QString &caption, QSize clientSize, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(name);
    setWindowTitle(caption);
    setAccessibleName(caption);
    setFixedSize(clientSize);
    setModal(true);
}

void FixedDialog::showEvent(QShowEvent *event)
{
    // Only shows the program asks for are centred; a show coming from the window system leaves the
    // window where it is.
    if (!event->spontaneous()) {
        // The parent's screen when there is a parent, else the primary screen.
        const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect r = frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
    }
    QDialog::showEvent(event);
}

void FixedDialog::keyPressEvent(QKeyEvent *event)
{
    // Only Esc without modifiers is eaten; Esc reaches the dialog only when no child used it.
    if (event->key() == Qt::Key_Escape && !event->modifiers()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FixedDialog::done(int result)
{
    // A refusal keeps the dialog open and its result unset.
    if (!writePendingEdits())
        return;
    QDialog::done(result);
}

bool FixedDialog::writePendingEdits()
{
    // The first grid that refuses its value stops the loop, and later grids and datasets stay as
    // they are.
    for (DataGrid *grid : findChildren<DataGrid *>()) {
        if (!grid->commitEdit())
            return false;
    }
    for (Dataset *table : findChildren<Dataset *>()) {
        // runReportingErrors has already shown the error or conflict box, so a false needs no
        // further message; inactive datasets are skipped.
        if (!runReportingErrors(this, [table] {
                if (table->isActive())
                    table->checkBrowseMode();
            }))
            return false;
    }
    return true;
}

}  // namespace orvelan
