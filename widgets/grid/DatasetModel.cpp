/*
 * Presents a dataset as a Qt table model. rowCount and data read rows from the dataset only when
 * the view asks for them; the row being inserted, and the current row while it is edited, are read
 * from the record buffer instead. While the dataset inserts, one extra model row sits at
 * m_insertRow, and datasetRow shifts the model rows after it down by one. Dataset signals drive
 * the model's notifications: a state change adds or removes that extra row or resets the model, a
 * rows reset resets it, and a current change repaints two row indicators. A buffer change repaints
 * the current row, and setData checks a value with toFieldValue before the dataset moves or is
 * written.
 */
#include "DatasetModel.h"

#include "Dataset.h"
#include "EngineError.h"
#include "FieldValue.h"

#include <QDate>
#include <QLocale>

namespace orvelan {

// An invalid or null value shows as an empty string, so an unset field shows a blank cell.
QString cellText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        // Dates show as two-digit day, two-digit month and four-digit year, separated by dots.
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Double:
        // Doubles use the 'g' format with precision 15: at most 15 significant digits, no trailing
        // zeros, and the Russian locale's separators.
        return QLocale(QLocale::Russian).toString(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

DatasetModel::DatasetModel(Dataset *dataset, std::vector<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_dataset(dataset), m_columns(std::move(columns))
{
    // This holds the active state the view was last told about; onStateChanged compares against it
    // to decide whether the model needs a reset.
    m_active = dataset->isActive();
    // Messages of the engine (a row changed elsewhere) name fields by the grid's captions.
    // A lookup's key field goes by the lookup's caption unless a column of its own names it.
    for (const GridColumn &c : m_columns)
        if (c.editor == EditorKind::Lookup && !c.caption.isEmpty())
            if (const LookupDef *l = dataset->lookupDef(c.field))
                dataset->setFieldLabel(l->keyField, c.caption);
    // This loop runs after the lookup loop, so a caption on a column bound directly to a key field
    // overwrites the label a lookup set for that field.
    for (const GridColumn &c : m_columns)
        if (c.editor != EditorKind::Lookup && !c.caption.isEmpty())
            dataset->setFieldLabel(c.field, c.caption);
    // These four connections are the only way the model learns of changes made outside setData.
    connect(dataset, &Dataset::stateChanged, this, &DatasetModel::onStateChanged);
    connect(dataset, &Dataset::rowsReset, this, &DatasetModel::onRowsReset);
    connect(dataset, &Dataset::currentChanged, this, &DatasetModel::onCurrentChanged);
    connect(dataset, &Dataset::bufferChanged, this, &DatasetModel::onBufferChanged);
}

int DatasetModel::columnOfField(const QString &field) const
{
    // The match ignores case. When two columns show the same field, the first one wins.
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return int(c);
    return -1;
}

int DatasetModel::datasetColumn(int c) const
{
    // The result is negative for a column out of range or a field the dataset does not know.
    // fieldValue and flags treat a negative result as "no field".
    return m_dataset && c >= 0 && c < columnCount() ? m_dataset->fieldIndex(m_columns[size_t(c)].field) : -1;
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    // Both the cached m_active and the live flag must be true, so the count stays zero until
    // onStateChanged has reset the model for a newly active dataset.
    if (parent.isValid() || !m_dataset || !m_active || !m_dataset->isActive())
        return 0;
    try {
        // While inserting, the count is one more than the view count: 10 rows in view with an
        // insert open give 11.
        return m_dataset->viewCount() + (m_inserting ? 1 : 0);
    } catch (const std::exception &) {
        return 0;  // an unreadable table shows no rows; the action that failed reports it
    }
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

int DatasetModel::datasetRow(int modelRow) const
{
    // With an insert at model row 3: rows 0 to 2 map unchanged, row 3 is the new row (-1), row 4
    // maps to dataset row 3, and row 10 maps to 9.
    if (!m_inserting || modelRow < m_insertRow)
        return modelRow;
    return modelRow == m_insertRow ? -1 : modelRow - 1;
}

int DatasetModel::currentModelRow() const
{
    if (!m_dataset || !m_dataset->isActive())
        return -1;
    // While inserting, the new row is the current one, whatever recNo says.
    if (m_inserting)
        return m_insertRow;
    return m_dataset->recNo();
}

QVariant DatasetModel::fieldValue(int modelRow, int column) const
{
    const int dc = datasetColumn(column);
    if (dc < 0)
        return {};
    const int row = datasetRow(modelRow);
    try {
        // The inserted row, and the current row while it is in Edit state, come from the record
        // buffer so that typed values show before they are posted. Every other row comes from the
        // stored rows.
        if (row < 0)
            return m_dataset->value(dc);
        if (row == m_dataset->recNo())
            return m_dataset->state() == Dataset::State::Edit ? m_dataset->value(dc) : m_dataset->rowValue(row, dc);
        return m_dataset->rowValue(row, dc);
    } catch (const std::exception &) {
        return {};
    }
}

QString DatasetModel::displayText(int modelRow, int column) const
{
    return cellText(fieldValue(modelRow, column));
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::EditRole:
        return fieldValue(index.row(), index.column());
    case Qt::AccessibleTextRole:
        return displayText(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const QVariant v = fieldValue(index.row(), index.column());
        // Int and Double values align right and all other values align left, all at the top. A
        // cell that failed to read is invalid, so it aligns left.
        const bool numeric = v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Double;
        return QVariant::fromValue((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    }
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount())
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return m_columns[size_t(section)].caption;
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(m_columns[size_t(section)].headerAlignment);
        default:
            return {};
        }
    }
    // The row indicator: the current row, and whether it is being edited or inserted.
    if (role == Qt::DisplayRole && section == currentModelRow() && m_dataset) {
        switch (m_dataset->state()) {
        case Dataset::State::Insert: return QStringLiteral("*");
        case Dataset::State::Edit: return QStringLiteral("I");
        default: return QStringLiteral("▶");
        }
    }
    if (role == Qt::AccessibleTextRole)
        return QStringLiteral("Строка %1").arg(section + 1);
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A cell is editable only if the grid allows editing, the dataset can be modified, and the
    // column maps to a dataset field.
    if (m_editable && m_dataset && m_dataset->canModify() && datasetColumn(index.column()) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

void DatasetModel::moveDatasetTo(int modelRow)
{
    // Nothing moves when the target is already current, when the dataset is inactive, or when the
    // target is the inserted row (row < 0).
    if (!m_dataset || !m_dataset->isActive() || modelRow == currentModelRow())
        return;
    const int row = datasetRow(modelRow);
    if (row < 0)
        return;
    const auto state = m_dataset->state();
    if (state == Dataset::State::Edit || state == Dataset::State::Insert)
        m_dataset->moveToKey(m_dataset->rowKey(row));  // the post may move rows about
    else
        m_dataset->moveTo(row);
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_dataset)
        return false;
    const GridColumn &c = m_columns[size_t(index.column())];
    // A value the field refuses is refused before the row moves or enters editing, and the
    // message names the column by its caption, as the user sees it.
    if (c.editor != EditorKind::Lookup) {
        if (const FieldDef *def = m_dataset->fieldDef(c.field)) {
            // The check runs on a copy, so the caption replaces the field name only in the error
            // message and the dataset's definition stays unchanged. The converted value is thrown
            // away; only a throw matters here.
            FieldDef shown = *def;
            shown.name = c.caption;
            toFieldValue(shown, value);
        }
    }
    moveDatasetTo(index.row());
    if (c.editor == EditorKind::Lookup)
        m_dataset->setLookupValue(c.field, value);
    else
        m_dataset->setValue(c.field, value);
    // A refusal leaves as an exception thrown from toFieldValue or the setters, so every path that
    // returns reports success.
    return true;
}

void DatasetModel::onStateChanged()
{
    const bool active = m_dataset->isActive();
    const bool inserting = m_dataset->state() == Dataset::State::Insert;
    // When activity changes, the model resets. m_insertRow is clamped to 0 because recNo can be -1
    // on an empty dataset.
    if (active != m_active) {
        beginResetModel();
        m_active = active;
        m_inserting = inserting;
        m_insertRow = std::max(m_dataset->recNo(), 0);
        endResetModel();
    } else if (m_inserting && !inserting) {
        // An insert has ended (posted or cancelled), so its extra row is removed.
        beginRemoveRows({}, m_insertRow, m_insertRow);
        m_inserting = false;
        endRemoveRows();
    } else if (!m_inserting && inserting) {
        // An insert has begun at the current position. With recNo 4, a new model row 4 appears,
        // and the old row 4 becomes model row 5.
        const int at = std::max(m_dataset->recNo(), 0);
        beginInsertRows({}, at, at);
        m_insertRow = at;
        m_inserting = true;
        endInsertRows();
    }
    // The state has changed, so the current row's indicator symbol is repainted.
    const int now = currentModelRow();
    if (now >= 0 && now < rowCount())
        emit headerDataChanged(Qt::Vertical, now, now);
}

void DatasetModel::onRowsReset()
{
    beginResetModel();
    m_active = m_dataset->isActive();
    // m_insertRow keeps its last value; it counts only while m_inserting is true.
    m_inserting = m_active && m_dataset->state() == Dataset::State::Insert;
    endResetModel();
}

void DatasetModel::onCurrentChanged()
{
    // Only the indicator of the row left and of the row reached changes.
    const int now = currentModelRow();
    const int rows = rowCount();
    // m_lastCurrent is the row whose indicator was drawn last. Repainting it clears its arrow, and
    // repainting now draws the new one.
    for (int r : {m_lastCurrent, now})
        if (r >= 0 && r < rows)
            emit headerDataChanged(Qt::Vertical, r, r);
    m_lastCurrent = now;
}

void DatasetModel::onBufferChanged()
{
    // Cells of the current row may read from the buffer (see fieldValue), so every column of that
    // row is repainted whenever the buffer changes.
    const int now = currentModelRow();
    if (now >= 0 && now < rowCount())
        emit dataChanged(index(now, 0), index(now, columnCount() - 1));
}

}  // namespace orvelan
