/*
 * Builds a window's datasets from schema table definitions and wraps each in a DataSource, both
 * owned by the window's QObject. A detail is linked to a master that is looked up by object name,
 * so the master must be declared first. openAll opens tables in declaration order. GridPane stacks
 * a grid over its navigator on one source.
 */
#include "WindowTables.h"

#include "DataGrid.h"
#include "DataSource.h"
#include "Dataset.h"
#include "EngineError.h"
#include "RecordNavigator.h"
#include "Schema.h"

#include <QVBoxLayout>

namespace orvelan {

Dataset *WindowTables::declare(const TableDecl &decl)
{
    // This throws before anything is created when the file has no schema entry.
    const TableDef *def = findTable(decl.file);
    if (!def)
        throw EngineError(QStringLiteral("Таблица «%1» не описана").arg(decl.file));
    auto *table = new Dataset(m_owner);
    table->setObjectName(decl.table);
    table->setTableName(decl.file);
    for (const FieldDef &f : def->fields)
        table->addField(f);
    // A detail takes its index even when it is empty. Without a master, the index is set only when
    // one is named.
    if (!decl.master.isEmpty()) {
        Dataset *master = this->table(decl.master);
        if (!master)
            throw EngineError(QStringLiteral("Нет главной таблицы «%1» для «%2»").arg(decl.master, decl.table));
        table->setIndexName(decl.index);
        table->setMasterSource(master);
        table->setMasterFields(decl.masterField);
    } else if (!decl.index.isEmpty()) {
        table->setIndexName(decl.index);
    }
    auto *source = new DataSource(table, m_owner);
    source->setObjectName(decl.source);
    m_tables.push_back(table);
    m_sources.push_back(source);
    return table;
}

Dataset *WindowTables::table(const QString &objectName) const
{
    // This is a linear search, and with duplicate names the earliest declared table wins.
    for (Dataset *t : m_tables)
        if (t->objectName() == objectName)
            return t;
    return nullptr;
}

DataSource *WindowTables::source(const QString &objectName) const
{
    for (DataSource *s : m_sources)
        if (s->objectName() == objectName)
            return s;
    return nullptr;
}

void WindowTables::openAll()
{
    // The declaration order is the opening order, so each master is opened before its details.
    for (Dataset *t : m_tables)
        t->open();
}

GridPane::GridPane(const GridDecl &decl, DataSource *source, QWidget *parent) : QWidget(parent)
{
    setObjectName(decl.grid + QStringLiteral("Pane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_grid = new DataGrid(decl.grid, source, decl.columns, decl.settings, this);
    m_grid->setAccessibleName(decl.accessibleName);
    m_grid->view()->setAccessibleName(decl.accessibleName);
    m_navigator = new RecordNavigator(decl.navigator, source, this);
    m_navigator->setAccessibleName(QStringLiteral("%1: навигатор").arg(decl.accessibleName));
    // Stretch 1 gives the grid all spare height, and the navigator keeps its natural height.
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_navigator);
}

}  // namespace orvelan
