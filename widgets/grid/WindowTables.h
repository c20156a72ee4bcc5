#pragma once

#include "GridColumn.h"

#include <QObject>
#include <QString>
#include <QWidget>
#include <vector>

namespace orvelan {

class DataGrid;
class DataSource;
class Dataset;
class RecordNavigator;

// A table object of a window as data: its object names, its file and, for a detail, the index
// it is read through and the master it follows.
struct TableDecl {
    QString table;        // `Table3`
    QString file;         // `USLUGA.db`
    QString source;       // `DataSource3`
    QString index;        // empty: the table's own order
    QString master;       // object name of the master table object, empty for none
    QString masterField;  // `ID`
};

// A column with its title centred, as the office windows declare them.
inline GridColumn centredColumn(const QString &caption, const QString &field, EditorKind editor = EditorKind::Text,
                                int displayWidth = 0, int pixelWidth = 0, const QStringList &pickList = {})
{
    return {caption, field, editor, kHeaderCentred, displayWidth, pixelWidth, pickList, SortOrder::None};
}

// A grid above its record navigator, both bound to one data source, as a window declares them.
struct GridDecl {
    QString grid;          // `cxGrid3`
    QString navigator;     // `bsSkinDBNavigator3`
    QString source;        // the data source both are bound to
    QString accessibleName;
    std::vector<GridColumn> columns;
    GridSettings settings;
};

// The table objects of one window, declared in order and owned by the window. Every field of
// the table's schema is declared, so a field object never cuts text shorter than the table does.
class WindowTables {
public:
    explicit WindowTables(QObject *owner) : m_owner(owner) {}

    Dataset *declare(const TableDecl &decl);
    Dataset *table(const QString &objectName) const;
    DataSource *source(const QString &objectName) const;
    // Opens every table in the order declared: each master before its details.
    void openAll();

private:
    QObject *m_owner;
    std::vector<Dataset *> m_tables;
    std::vector<DataSource *> m_sources;
};

// A grid filling the pane above its record navigator.
class GridPane : public QWidget {
    Q_OBJECT
public:
    GridPane(const GridDecl &decl, DataSource *source, QWidget *parent = nullptr);
    DataGrid *grid() const { return m_grid; }
    RecordNavigator *navigator() const { return m_navigator; }

private:
    DataGrid *m_grid;
    RecordNavigator *m_navigator;
};

}  // namespace orvelan
