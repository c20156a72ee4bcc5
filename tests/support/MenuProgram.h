#pragma once

// The program driven from a test as a user drives it: the twelve windows over the test database,
// menu commands that show a window modally, typing, clicks on grid cells and navigator buttons.
#include "DataGrid.h"
#include "DatasetModel.h"
#include "MainWindow.h"
#include "ProgramWindows.h"
#include "RecordNavigator.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

namespace orvelan::menu {

inline void settle() { QTest::qWait(15); }

// Typing as the keyboard does it, letter by letter, Cyrillic included.
inline void typeText(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A click on a grid's cell, unless it is the current one already (a click there would edit it).
inline void clickCell(DataGrid *g, int row, int column = 0)
{
    settle();
    QTableView *v = g->view();
    const QModelIndex index = g->model()->index(row, column);
    v->scrollTo(index);
    if (v->currentIndex() != index)
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(index).center());
    settle();
}

// Opens a text cell's editor and types into it; the editor stays open unless `commit`.
inline QLineEdit *typeIntoCell(DataGrid *g, int row, const QString &field, const QString &text, bool commit = true)
{
    const int column = g->columnOfField(field);
    clickCell(g, row, column);
    g->view()->edit(g->model()->index(row, column));
    auto *line = g->view()->findChild<QLineEdit *>(QStringLiteral("editor_") + field);
    if (!line)
        return nullptr;
    line->selectAll();
    typeText(line, text);
    if (commit) {
        QTest::keyClick(line, Qt::Key_Return);
        settle();
    }
    return line;
}

inline void press(RecordNavigator *n, RecordNavigator::Button b)
{
    QTest::mouseClick(n->button(b), Qt::LeftButton);
    settle();
}

// The program as it starts: the twelve windows, the main window shown.
struct Program {
    std::unique_ptr<TForm1> main;

    Program()
    {
        main.reset(createProgramWindows());
        main->resize(1000, 600);
        main->show();
        settle();
    }
    ~Program() { main.reset(); }

    QAction *action(const char *name) const { return main->findChild<QAction *>(QString::fromLatin1(name)); }
    template <class W = QDialog>
    W *window(const char *name) const
    {
        return main->findChild<W *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    }
    // A grid or navigator of the main window itself.
    template <class W>
    W *own(const char *name) const
    {
        for (W *w : main->findChildren<W *>(QString::fromLatin1(name)))
            if (w->window() == main.get())
                return w;
        return nullptr;
    }

    // Runs a menu command and, while the window it shows is open, `body`; the window is then
    // closed with its close box if `body` left it open. Returns the name of the window shown.
    QString whileShown(const char *item, const std::function<void(QDialog *)> &body) const
    {
        QString shown;
        bool ran = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (ran || !d || qobject_cast<QMessageBox *>(d) || !d->isVisible())
                return;
            ran = true;
            poll.stop();
            shown = d->objectName();
            settle();
            body(d);
            if (d->isVisible())
                d->close();
            if (d->isVisible())
                d->hide();  // a test that failed inside left it unclosable
        });
        poll.start(5);
        action(item)->trigger();
        settle();
        return shown;
    }
};

}  // namespace orvelan::menu
