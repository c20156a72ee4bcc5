#pragma once

// Driving grids, navigators and text boxes of a window as a user does: clicks on cells, typing
// through the cell editors, clicks on navigator buttons.
#include "DataGrid.h"
#include "DatasetModel.h"
#include "RecordNavigator.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace orvelan::driver {

inline void settle() { QTest::qWait(15); }

// Typing as the keyboard does it, letter by letter, Cyrillic included.
inline void typeText(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A click on a grid's cell.
inline void click(DataGrid *g, int row, int column = 0)
{
    settle();
    QTableView *v = g->view();
    const QModelIndex index = g->model()->index(row, column);
    v->scrollTo(index);
    if (v->currentIndex() != index)
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(index).center());
    settle();
}

// Types into a cell through its editor (a text box or a pick list's box) and commits with Enter.
// Returns false when no editor opened.
inline bool typeCell(DataGrid *g, int row, const QString &field, const QString &text)
{
    const int column = g->columnOfField(field);
    click(g, row, column);
    QTableView *v = g->view();
    v->edit(g->model()->index(row, column));
    QWidget *editor = v->findChild<QWidget *>(QStringLiteral("editor_") + field);
    QLineEdit *line = qobject_cast<QLineEdit *>(editor);
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        line = combo->lineEdit();
    if (!line)
        return false;
    line->selectAll();
    typeText(line, text);
    QTest::keyClick(line, Qt::Key_Return);
    settle();
    return true;
}

inline void press(RecordNavigator *n, RecordNavigator::Button b)
{
    QTest::mouseClick(n->button(b), Qt::LeftButton);
    settle();
}

// The texts a grid column shows, top to bottom.
inline QStringList columnTexts(DataGrid *g, const QString &field)
{
    QStringList out;
    const int column = g->columnOfField(field);
    for (int r = 0; r < g->model()->rowCount(); ++r)
        out << g->model()->displayText(r, column);
    return out;
}

}  // namespace orvelan::driver
