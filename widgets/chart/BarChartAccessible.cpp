/*
 * Shows a BarChart to assistive technology as a read-only table, with one row per bar and the
 * columns of BarChart::tableColumns, through a factory installed once per process. ChartTable
 * wraps the widget, reports busy while counting and gives a description of bar count and total, or
 * the failure text. It makes ChartCell objects on demand, registers them in Qt's accessibility
 * cache, and keeps their ids by position so that repeated questions return the same cell.
 * announceBarChartChange, run on every data change, drops those cells and, when a client is
 * active, sends reset, busy and description events. Cells hold the chart through a QPointer and go
 * empty once it is destroyed.
 */
#include "BarChartAccessible.h"

#include "BarChart.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace orvelan {

namespace {

const QString kCountingText = QStringLiteral("Идёт подсчёт");

class ChartTable;

// One cell of the bars' table; it lives in Qt's accessibility cache and is removed with its
// table or when the bars change.
class ChartCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    ChartCell(BarChart *chart, QAccessibleInterface *table, int row, int column)
        : m_chart(chart), m_table(table), m_row(row), m_column(column) {}

    // A cell turns invalid once the bars shrink below its row or the chart is destroyed.
    bool isValid() const override { return m_chart && m_row < m_chart->model().barCount(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return m_table; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!m_chart)
            return {};
        if (t == QAccessible::Name || t == QAccessible::Value)
            return m_chart->tableCell(m_row, m_column);
        if (t == QAccessible::Description && m_column == 0)
            return m_chart->model().markText(m_row);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_chart)
            return {};
        const BarChartLayout::Bar *bar = m_chart->chartLayout().barAt(m_row);
        if (!bar)
            return {};
        // The bar's prism base is projected to widget coordinates, bounded by a rectangle, and
        // then mapped to screen coordinates, as accessibility rectangles are global.
        const QRect r = m_chart->chartLayout().projection.map(bar->prism.base).boundingRect().toAlignedRect();
        return QRect(m_chart->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        // Counts as invisible when the chart is gone or hidden.
        s.invisible = !m_chart || !m_chart->isVisible();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this) : nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return m_table; }

private:
    QPointer<BarChart> m_chart;
    QAccessibleInterface *m_table;
    int m_row, m_column;
};

class ChartTable : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ChartTable(BarChart *chart) : QAccessibleWidget(chart, QAccessible::Table) {}
    // Deleting the table also deletes every cell it registered.
    ~ChartTable() override { dropCells(); }

    BarChart *chart() const { return static_cast<BarChart *>(widget()); }
    bool counting() const { return chart()->isCounting(); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description) {
            if (counting())
                return kCountingText;
            if (chart()->model().state() == BarChartModel::State::Failed)
                return chart()->model().failure();
            // Shows the bar count, read as rowCount, and the model's formatted total; while
            // counting the text is kCountingText and rowCount would be zero.
            return QStringLiteral("Столбцов: %1, всего %2").arg(rowCount()).arg(chart()->model().totalText());
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = counting();
        s.readOnly = true;
        return s;
    }
    int childCount() const override { return rowCount() * columnCount(); }
    QAccessibleInterface *child(int index) const override
    {
        // Children run row by row: with 3 columns, index 7 gives row 2, column 1.
        return index < 0 || index >= childCount() ? nullptr : cellAt(index / columnCount(), index % columnCount());
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // tableCellInterface is not const, hence the cast; a child that is not a table cell gives
        // -1.
        if (auto *cell = const_cast<QAccessibleInterface *>(child)->tableCellInterface())
            return cell->rowIndex() * columnCount() + cell->columnIndex();
        return -1;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        // The hash key is the same row-major number as the child index, so child(i) and cellAt
        // reach the same cached cell.
        const int key = row * columnCount() + column;
        if (auto it = m_cells.constFind(key); it != m_cells.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto *cell = new ChartCell(chart(), const_cast<ChartTable *>(this), row, column);
        // Qt's cache owns the cell from here on; only its id is kept, and it is looked up again on
        // later calls.
        m_cells.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface *> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override { return BarChart::tableColumns().value(column); }
    int columnCount() const override { return int(BarChart::tableColumns().size()); }
    QString rowDescription(int row) const override
    {
        return row >= 0 && row < rowCount() ? chart()->model().bar(row).label : QString();
    }
    // Zero rows while counting, so no cell can be made for bars that are about to change.
    int rowCount() const override { return counting() ? 0 : chart()->model().barCount(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override { dropCells(); }

    void dropCells()
    {
        // The ids are copied and the hash cleared before deletion, so the hash never holds an id
        // of a deleted interface.
        const auto ids = m_cells.values();
        m_cells.clear();
        for (QAccessible::Id id : ids)
            QAccessible::deleteAccessibleInterface(id);
    }

private:
    mutable QHash<int, QAccessible::Id> m_cells;
};

QAccessibleInterface *chartFactory(const QString &className, QObject *object)
{
    // Matches only widgets whose class name is orvelan::BarChart; other objects get nullptr and
    // fall through to Qt's other factories.
    if (className == QLatin1String("orvelan::BarChart") && object && object->isWidgetType())
        return new ChartTable(static_cast<BarChart *>(object));
    return nullptr;
}

}  // namespace

void installBarChartAccessibility()
{
    // A function-local static runs the lambda once, so installing from every chart's constructor
    // registers the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(chartFactory);
        return true;
    }();
    (void)installed;
}

void announceBarChartChange(QWidget *chart)
{
    // The cells of the old bars go in any case, even when nobody listens.
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(chart))
        if (QAccessibleTableInterface *table = iface->tableInterface()) {
            QAccessibleTableModelChangeEvent reset(chart, QAccessibleTableModelChangeEvent::ModelReset);
            // The reset goes straight to the table's modelChange, which drops the cached cells
            // even when no client is active.
            table->modelChange(&reset);
        }
    // The events below go out only when an assistive client is active.
    if (!QAccessible::isActive())
        return;
    QAccessibleTableModelChangeEvent reset(chart, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
    // Announces busy, then a changed description, so a listener can read the new state, whether
    // counting, failed, or the new totals.
    QAccessible::State busy;
    busy.busy = true;
    QAccessibleStateChangeEvent state(chart, busy);
    QAccessible::updateAccessibility(&state);
    QAccessibleEvent description(chart, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
}

}  // namespace orvelan
