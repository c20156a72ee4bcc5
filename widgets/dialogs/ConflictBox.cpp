/*
 * Shows a row conflict in a modal warning box and carries out the user's choice on the conflict's
 * dataset. Save writes over the stored row, or deletes it when the conflict came from a delete.
 * Discard takes the stored row. Cancel does nothing. An error from the chosen action ends in the
 * error box and does not propagate.
 */
#include "ConflictBox.h"

#include "Dataset.h"
#include "Messages.h"
#include "RowConflict.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace orvelan {

void resolveRowConflict(QWidget *parent, const RowConflict &conflict)
{
    const bool deleting = conflict.action() == RowConflict::Action::Delete;
    // The box belongs to the parent's top-level window, whichever child widget raised the
    // conflict; without a parent it has no owner.
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), conflict.message(),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent ? parent->window() : nullptr);
    box.setObjectName(QStringLiteral("RowConflictBox"));
    box.button(QMessageBox::Save)->setText(deleting ? QStringLiteral("Удалить всё равно") : QStringLiteral("Записать мои изменения"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("Взять изменения другого места"));
    box.button(QMessageBox::Cancel)->setText(deleting ? QStringLiteral("Не удалять") : QStringLiteral("Вернуться к правке"));
    // Enter and Esc both land on Cancel, so neither key overwrites or drops anyone's change.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    Dataset *ds = conflict.dataset();
    // A conflict without a dataset is only shown, since there is nothing to write or re-read.
    if (!ds || answer == QMessageBox::Cancel)
        return;
    // The decision is the user's own: a new conflict meanwhile is only reported.
    try {
        if (answer == QMessageBox::Save) {
            if (deleting)
                ds->deleteOverwriting();
            else
                ds->postOverwriting();
        } else if (answer == QMessageBox::Discard) {
            ds->takeStoredRow();
        }
    } catch (const std::exception &e) {
        showErrorBox(parent, errorMessage(e));
    }
}

}  // namespace orvelan
