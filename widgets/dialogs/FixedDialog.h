#pragma once

#include <QDialog>

namespace orvelan {

// A window of the program other than the main one: a fixed-size dialog with a caption,
// centred on the screen, created once and hidden, not destroyed, when it closes.
// Closing writes what is being typed in its grids and tables first: a hidden window's typing
// would be lost when the program ends. What cannot be written keeps the window open.
class FixedDialog : public QDialog {
    Q_OBJECT
public:
    FixedDialog(const QString &name, const QString &caption, QSize clientSize, QWidget *parent = nullptr);

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    // Esc takes typing back where it is typed (a cell, a bound field) and never closes a window.
    void keyPressEvent(QKeyEvent *event) override;
    // Commits open cell editors and posts changed rows of the window's own tables; false (after
    // the error box) when a value or a row is refused.
    bool writePendingEdits();
};

}  // namespace orvelan
