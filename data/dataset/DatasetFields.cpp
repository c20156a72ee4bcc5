// The fields of a dataset and the record buffer of the current row.
#include "Dataset.h"
#include "EngineError.h"
#include "FieldValue.h"

namespace orvelan {

// An out-of-range column, negative or past the last field, gives an empty name rather than
// throwing.
QString Dataset::fieldName(int column) const
{
    return column >= 0 && column < fieldCount() ? m_columns[size_t(column)].name : QString();
}

// A linear scan that ignores letter case; with two fields whose names differ only in case, the
// first one wins. Returns -1 when no field matches.
int Dataset::fieldIndex(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const FieldDef *Dataset::fieldDef(const QString &name) const
{
    const int c = fieldIndex(name);
    return c < 0 ? nullptr : &m_columns[size_t(c)].def;
}

// Gives null both for an unknown name and for a stored field; a lookup column's `lookup` member
// indexes `m_lookups`.
const LookupDef *Dataset::lookupDef(const QString &name) const
{
    const int c = fieldIndex(name);
    return c < 0 || m_columns[size_t(c)].lookup < 0 ? nullptr : &m_lookups[size_t(m_columns[size_t(c)].lookup)];
}

bool Dataset::isLookup(int column) const { return column >= 0 && column < fieldCount() && m_columns[size_t(column)].lookup >= 0; }

QVariant Dataset::value(const QString &field) const
{
    const int c = fieldIndex(field);
    if (c < 0)
        throw EngineError(QStringLiteral("Поле «%1» не найдено").arg(field));
    return value(c);
}

QVariant Dataset::value(int column) const
{
    // Reads the record buffer, so it shows edits not yet posted; a column outside the buffer,
    // including an empty buffer, gives a null value.
    return column >= 0 && size_t(column) < m_buffer.size() ? m_buffer[size_t(column)] : QVariant();
}

QVariant Dataset::rowValue(int row, int column)
{
    // The row being edited shows its buffer; a row being inserted is not one of the stored rows.
    if (row == m_rec && m_state == State::Edit)
        return value(column);
    // Rows in Insert state are read as stored, because the new row has no position in the view; a
    // deleted (`gone`) row reads as null.
    const RowData *r = rowAtIndex(row);
    return r && !r->gone && column >= 0 && size_t(column) < r->values.size() ? r->values[size_t(column)] : QVariant();
}

void Dataset::setValue(const QString &field, const QVariant &input)
{
    requireWritable("изменение");
    const int c = fieldIndex(field);
    if (c < 0)
        throw EngineError(QStringLiteral("Поле «%1» не найдено").arg(field));
    const Column &column = m_columns[size_t(c)];
    // A lookup field is set through its dictionary, which then sets the key field by calling this
    // method again.
    if (column.lookup >= 0) {
        setLookupValue(field, input);
        return;
    }
    const QVariant v = toFieldValue(column.def, input);  // refuses before anything changes
    // In Browse this starts an edit, and `edit()` starts an insert when there is no current row.
    if (m_state == State::Browse)
        edit();
    // The unchanged-value shortcut applies only in Edit. In Insert, setting a field to null still
    // marks it changed, so `writeSql` names that column in the INSERT.
    if (sameFieldValue(v, m_buffer[size_t(c)]) && m_state == State::Edit)
        return;
    m_buffer[size_t(c)] = v;
    m_changed[size_t(c)] = true;
    m_modified = true;
    if (m_lookupsWhileEditing)
        recomputeLookups(c);
    emit bufferChanged();
}

}  // namespace orvelan
