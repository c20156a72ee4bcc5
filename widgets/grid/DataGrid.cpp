#include "DataGrid.h"

#include "DataSource.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "GridDelegate.h"
#include "GridExport.h"
#include "GridHeader.h"
#include "Messages.h"
#include "ValueFilterPopup.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace orvelan {

// The table view of a grid, with the grid's keys, cell hints and a row sync before editing.
// Typing always edits the current cell: no key searches the column for a matching text, and a
// click on the current cell opens its editor only after the double-click interval, unless a key
// comes first; then that key opens the editor and is its first character.
class GridView : public QTableView {
public:
    explicit GridView(DataGrid *grid) : QTableView(grid), m_grid(grid)
    {
        m_clickEdit.setSingleShot(true);
        QObject::connect(&m_clickEdit, &QTimer::timeout, this, [this] {
            if (state() != EditingState && currentIndex() == m_clickedIndex)
                QAbstractItemView::edit(currentIndex());
        });
    }

    void keyboardSearch(const QString &) override {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_clickEdit.stop();
        const QModelIndex at = indexAt(event->position().toPoint());
        m_pressedOnCurrent = at.isValid() && at == currentIndex() && state() != EditingState;
        QTableView::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QTableView::mouseReleaseEvent(event);
        const QModelIndex at = indexAt(event->position().toPoint());
        if (m_pressedOnCurrent && event->button() == Qt::LeftButton && !event->modifiers() && at == currentIndex() &&
            state() != EditingState && (editTriggers() & AnyKeyPressed)) {
            m_clickedIndex = at;
            m_clickEdit.start(QApplication::doubleClickInterval());
        }
        m_pressedOnCurrent = false;
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        m_clickEdit.stop();
        QTableView::mouseDoubleClickEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        m_clickEdit.stop();
        QTableView::focusOutEvent(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        m_clickEdit.stop();
        const bool ctrl = event->modifiers() & Qt::ControlModifier;
        if (event->key() == Qt::Key_Insert && !event->modifiers()) {
            m_grid->insertRecord();
            return;
        }
        if (event->key() == Qt::Key_Delete && ctrl) {
            m_grid->deleteRecord();
            return;
        }
        if (event->key() == Qt::Key_Escape && state() != EditingState) {
            m_grid->cancelRecord();
            return;
        }
        QTableView::keyPressEvent(event);
    }

    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override
    {
        // The dataset must stand on the row before its fields change.
        if (index.isValid() && (index.flags() & Qt::ItemIsEditable) && trigger != NoEditTriggers &&
            index.row() != m_grid->model()->currentModelRow() && state() != EditingState) {
            if (!runReportingErrors(this, [&] { m_grid->model()->moveDatasetTo(index.row()); })) {
                m_grid->syncViewToDataset();
                return false;
            }
        }
        return QTableView::edit(index, trigger, event);
    }

    bool viewportEvent(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip && m_grid->settings().cellHints) {
            auto *help = static_cast<QHelpEvent *>(event);
            const QModelIndex index = indexAt(help->pos());
            const QString text = index.isValid() ? m_grid->model()->displayText(index.row(), index.column()) : QString();
            const QRect cell = visualRect(index);
            const QRect needed =
                fontMetrics().boundingRect(QRect(0, 0, cell.width() - 6, 100000), Qt::TextWordWrap, text);
            if (!text.isEmpty() && (needed.width() > cell.width() - 6 || needed.height() > cell.height() - 2))
                QToolTip::showText(help->globalPos(), text, viewport(), cell);
            else
                QToolTip::hideText();
            return true;
        }
        return QTableView::viewportEvent(event);
    }

public:
    // The height a row needs to show the wrapped text of every column, in sight or not.
    int heightForRow(int row)
    {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.features |= QStyleOptionViewItem::WrapText;
        int height = verticalHeader()->defaultSectionSize();
        for (int c = 0; c < model()->columnCount(); ++c) {
            option.rect = QRect(0, 0, columnWidth(c), height);
            height = std::max(height, itemDelegate()->sizeHint(option, model()->index(row, c)).height());
        }
        return height;
    }

    bool commitOpenEditor()
    {
        if (state() != EditingState)
            return true;
        if (QWidget *editor = indexWidget(currentIndex())) {
            commitData(editor);
            if (delegate()->isRefused(editor))
                return false;
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        return true;
    }

protected:
    // An editor whose value was refused stays open on its cell, whatever asked it to close
    // (Enter, Tab, a click elsewhere, the focus taken by the error box), so the next keys correct
    // it there. Esc abandons it.
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        if (delegate()->isRefused(editor)) {
            if (hint != QAbstractItemDelegate::RevertModelCache) {
                QMetaObject::invokeMethod(this, [this, e = QPointer<QWidget>(editor)] { returnToRefused(e); },
                                          Qt::QueuedConnection);
                return;
            }
            delegate()->clearRefusal();
        }
        QTableView::closeEditor(editor, hint);
    }

private:
    GridDelegate *delegate() const { return static_cast<GridDelegate *>(itemDelegate()); }

    // Back to the refused editor, its text as typed and selected.
    void returnToRefused(const QPointer<QWidget> &editor)
    {
        if (!editor || !delegate()->isRefused(editor))
            return;
        delegate()->refusalShown();
        const QModelIndex at = delegate()->refusedIndex();
        if (at.isValid() && currentIndex() != at)
            selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        QLineEdit *line = qobject_cast<QLineEdit *>(editor.data());
        if (auto *combo = qobject_cast<QComboBox *>(editor.data()))
            line = combo->lineEdit();
        if (!editor->isActiveWindow())
            editor->activateWindow();  // the error box has just closed
        editor->setFocus(Qt::OtherFocusReason);
        if (line)
            line->selectAll();
    }

private:
    DataGrid *m_grid;
    QTimer m_clickEdit;               // a click on the current cell, waiting to see it is no double click
    QPersistentModelIndex m_clickedIndex;
    bool m_pressedOnCurrent = false;
};

DataGrid::DataGrid(const QString &name, DataSource *source, std::vector<GridColumn> columns,
                   const GridSettings &settings, QWidget *parent)
    : QWidget(parent), m_source(source), m_columns(columns), m_settings(settings)
{
    setObjectName(name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new GridView(this);
    m_view->setObjectName(name + QStringLiteral("DBTableView1"));
    layout->addWidget(m_view);

    m_model = new DatasetModel(source->dataset(), std::move(columns), this);
    m_model->setEditable(!settings.rowSelect);
    m_header = new GridHeader(m_view);
    m_header->setWrapping(settings.headerAutoHeight);
    m_header->setFilterButtons(settings.columnFiltering);
    m_view->setHorizontalHeader(m_header);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new GridDelegate(m_model, m_view));
    m_view->setWordWrap(settings.cellAutoHeight);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setSortingEnabled(false);  // sorting goes through the dataset, not the model
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    if (!settings.border)
        m_view->setFrameShape(QFrame::NoFrame);
    if (!settings.scrollBars) {
        m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    if (settings.rowSelect) {
        m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    } else {
        m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
        // A click on the current cell edits it through the view's own timer (above), so that a key
        // typed meanwhile opens the editor instead of being lost to a search.
        m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
    }
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);

    QHeaderView *rows = m_view->verticalHeader();
    rows->setVisible(settings.rowIndicator);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setMinimumSectionSize(4);
    rows->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    rows->setSectionResizeMode(settings.cellAutoHeight ? QHeaderView::Interactive : QHeaderView::Fixed);
    rows->setFixedWidth(14);
    m_header->setMinimumSectionSize(8);
    m_header->setStretchLastSection(false);
    applyColumnWidths();

    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].sortOrder != SortOrder::None) {
            source->dataset()->setSortField(m_columns[c].field, m_columns[c].sortOrder == SortOrder::Ascending);
            m_header->setSortIndicatorShown(true);
            m_header->setSortIndicator(int(c), m_columns[c].sortOrder == SortOrder::Ascending ? Qt::AscendingOrder
                                                                                              : Qt::DescendingOrder);
        }
    if (!m_header->isSortIndicatorShown())
        m_header->setSortIndicator(-1, Qt::AscendingOrder);

    connect(m_header, &QHeaderView::sectionClicked, this, &DataGrid::sortByColumn);
    connect(m_header, &GridHeader::filterRequested, this, &DataGrid::openValueFilter);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (m_syncing || m_syncQueued)
            return;
        m_syncQueued = true;
        QMetaObject::invokeMethod(this, &DataGrid::syncDatasetToView, Qt::QueuedConnection);
    });
    connect(source->dataset(), &Dataset::currentChanged, this, &DataGrid::syncViewToDataset);
    // Rows read again (others' writes arriving, a filter) keep the current row where the eye is:
    // on the same line of the grid while it was in sight before.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const int row = m_view->currentIndex().row();
        const int top = m_view->rowAt(0);
        const int bottom = m_view->rowAt(m_view->viewport()->height() - 1);
        m_currentOnScreen = row >= 0 && top >= 0 && row >= top && (bottom < 0 || row <= bottom) ? row - top : -1;
        m_columnBeforeReset = m_view->currentIndex().column();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::syncViewToDataset);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        const int row = m_model->currentModelRow();
        if (m_currentOnScreen >= 0 && row >= 0 && row < m_model->rowCount()) {
            QScrollBar *bar = m_view->verticalScrollBar();
            const int wanted = std::max(row - m_currentOnScreen, 0);
            bar->setMaximum(std::max(bar->maximum(), wanted));  // its range follows the rows only later
            bar->setValue(wanted);
        }
        m_currentOnScreen = -1;
        m_columnBeforeReset = -1;
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::showFilterMarks);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DataGrid::syncViewToDataset);
    if (settings.cellAutoHeight) {
        connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::scheduleAutoHeight);
        connect(m_model, &QAbstractItemModel::dataChanged, this, &DataGrid::scheduleAutoHeight);
        connect(m_model, &QAbstractItemModel::rowsInserted, this, &DataGrid::scheduleAutoHeight);
        connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &DataGrid::scheduleAutoHeight);
        connect(m_header, &QHeaderView::sectionResized, this, &DataGrid::scheduleAutoHeight);
        m_view->viewport()->installEventFilter(this);
    }
    if (settings.headerAutoHeight)
        connect(m_header, &QHeaderView::sectionResized, this, [this](int section) {
            emit m_model->headerDataChanged(Qt::Horizontal, section, section);  // the header may need more lines
        });
    syncViewToDataset();
    showFilterMarks();
    new GridExport(this);  // export and print, from the grid's menu and keys
}

QTableView *DataGrid::view() const { return m_view; }
Dataset *DataGrid::dataset() const { return m_source->dataset(); }
int DataGrid::columnOfField(const QString &field) const { return m_model->columnOfField(field); }

int DataGrid::columnWidthFor(const GridColumn &column) const
{
    if (column.pixelWidth > 0)
        return column.pixelWidth;
    int chars = column.displayWidth;
    if (chars <= 0) {
        const FieldDef *def = dataset()->fieldDef(column.field);
        chars = def && def->kind == FieldKind::Text && def->width > 0 ? def->width : 10;
    }
    return chars * m_view->fontMetrics().horizontalAdvance(QLatin1Char('0')) + 4;
}

void DataGrid::applyColumnWidths()
{
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_view->setColumnWidth(int(c), columnWidthFor(m_columns[c]));
}

void DataGrid::syncViewToDataset()
{
    if (m_syncing)
        return;
    m_syncing = true;
    const int row = m_model->currentModelRow();
    QItemSelectionModel *sel = m_view->selectionModel();
    if (row >= 0 && row < m_model->rowCount()) {
        // A reset forgets the current cell: the row comes from the dataset, the column from before.
        const int column = std::max(m_view->currentIndex().isValid() ? m_view->currentIndex().column() : m_columnBeforeReset, 0);
        const QModelIndex index = m_model->index(row, std::min(column, m_model->columnCount() - 1));
        if (m_view->currentIndex() != index) {
            QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
            if (m_settings.rowSelect)
                flags |= QItemSelectionModel::Rows;
            sel->setCurrentIndex(index, flags);
        }
        m_view->scrollTo(index);
    } else {
        sel->clear();
    }
    m_syncing = false;
}

void DataGrid::syncDatasetToView()
{
    m_syncQueued = false;
    const int row = m_view->currentIndex().row();
    if (row < 0 || row == m_model->currentModelRow() || !dataset()->isActive())
        return;
    if (!runReportingErrors(this, [&] { m_model->moveDatasetTo(row); }))
        syncViewToDataset();  // the edited row could not be posted: it stays current
}

void DataGrid::insertRecord()
{
    if (m_settings.rowSelect)
        return;
    runReportingErrors(this, [&] { dataset()->insert(); });
    m_view->setFocus();
}

void DataGrid::deleteRecord()
{
    if (m_settings.rowSelect || !dataset()->canModify() || m_model->rowCount() == 0)
        return;
    if (!confirmDelete(this))
        return;
    runReportingErrors(this, [&] { dataset()->deleteRecord(); });
}

bool DataGrid::commitEdit() { return m_view->commitOpenEditor(); }

void DataGrid::cancelRecord()
{
    runReportingErrors(this, [&] { dataset()->cancel(); });
}

void DataGrid::sortByColumn(int column)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    const QString &field = m_columns[size_t(column)].field;
    Dataset *ds = dataset();
    const bool ascending = ds->sortField().compare(field, Qt::CaseInsensitive) != 0 || !ds->sortAscending();
    if (runReportingErrors(this, [&] { ds->setSortField(field, ascending); })) {
        m_header->setSortIndicatorShown(true);
        m_header->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
}

void DataGrid::openValueFilter(int column)
{
    if (!m_settings.columnFiltering || column < 0 || column >= int(m_columns.size()))
        return;
    // A closed table offers no values of its own, only those the filter keeps: enough to clear it.
    QVariantList values;
    if (dataset()->isActive() &&
        !runReportingErrors(this, [&] { values = dataset()->distinctValues(m_columns[size_t(column)].field); }))
        return;
    auto *popup = new ValueFilterPopup(m_columns[size_t(column)].caption, values,
                                       dataset()->valueFilter(m_columns[size_t(column)].field), this);
    connect(popup, &ValueFilterPopup::applied, this, [this, column](const QVariantList &v) { applyValueFilter(column, v); });
    const QRect section(m_header->sectionViewportPosition(column), 0, m_header->sectionSize(column), m_header->height());
    popup->move(m_header->mapToGlobal(section.bottomLeft()));
    popup->show();
}

void DataGrid::applyValueFilter(int column, const QVariantList &values)
{
    const QString &field = m_columns[size_t(column)].field;
    runReportingErrors(this, [&] { dataset()->setValueFilter(field, values); });
    showFilterMarks();
}

// The filter buttons mark the columns the dataset's view filters, however the filter was set.
void DataGrid::showFilterMarks()
{
    if (!m_settings.columnFiltering)
        return;
    const QStringList filtered = dataset()->filteredFields();
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_header->setFiltered(int(c), filtered.contains(m_columns[c].field, Qt::CaseInsensitive));
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        scheduleAutoHeight();  // more rows may come into sight
    return QWidget::eventFilter(watched, event);
}

void DataGrid::scheduleAutoHeight()
{
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QMetaObject::invokeMethod(this, &DataGrid::fitVisibleRows, Qt::QueuedConnection);
}

// Rows grow to show their wrapped text. Only the rows in sight are measured, so a grid over a
// large table never reads rows it does not show.
void DataGrid::fitVisibleRows()
{
    m_fitQueued = false;
    const int rows = m_model->rowCount();
    const int first = m_view->rowAt(0);
    if (first < 0)
        return;
    const int height = m_view->viewport()->height();
    int y = 0;
    for (int r = first; r < rows && y <= height; ++r) {
        const int h = m_view->heightForRow(r);
        if (m_view->rowHeight(r) != h)
            m_view->setRowHeight(r, h);
        y += h;
    }
}

}  // namespace orvelan
