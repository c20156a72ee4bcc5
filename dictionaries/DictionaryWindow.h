#pragma once

#include "FixedDialog.h"

#include <QSize>
#include <QString>
#include <vector>

namespace orvelan {

class DataGrid;
class DataSource;
class Dataset;
class RecordNavigator;

// One diagnosis dictionary window as data. Every dictionary window has the same shape: a
// one-column grid over the dictionary table with a record navigator under it.
struct DictionaryDecl {
    QString window;          // class and object name
    QString caption;
    QSize clientSize;
    QString table, source;   // object names of the table object and its data source
    QString file;            // the dictionary table
    QString field;           // the one field the grid shows
    QString columnCaption;
    // Opens its table whenever the window becomes active and closes it when the window closes;
    // the others keep their table open and their current row between showings.
    bool closesTable = false;
};

// The five dictionary windows, in the order the program creates them.
const std::vector<DictionaryDecl> &dictionaryDecls();
const DictionaryDecl &dictionaryDecl(const QString &window);

// A dictionary window built from its declaration. Its table opens as the window is created.
class DictionaryWindow : public FixedDialog {
    Q_OBJECT
public:
    DictionaryWindow(const DictionaryDecl &decl, QWidget *parent);

    const DictionaryDecl &decl() const { return m_decl; }
    Dataset *table() const { return m_table; }
    DataGrid *grid() const { return m_grid; }
    RecordNavigator *navigator() const { return m_navigator; }

    // The handlers of the windows that close their table.
    void FormActivate();
    void FormClose();

    // Every way of closing comes here: the close box, Alt+F4, the program.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    DictionaryDecl m_decl;
    Dataset *m_table;
    DataSource *m_source;
    DataGrid *m_grid;
    RecordNavigator *m_navigator;
};

}  // namespace orvelan
