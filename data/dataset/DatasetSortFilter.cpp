// The sort and the value filters of the view: which rows a grid shows and in which order. They
// are kept while the dataset is closed and never change what recordCount() counts.
#include "Dataset.h"
#include "Database.h"
#include "FieldValue.h"

namespace orvelan {

void Dataset::setSortField(const QString &field, bool ascending)
{
    if (isActive())
        checkBrowseMode();
    const QString beforeField = m_sortField;
    const bool beforeAscending = m_sortAscending;
    m_sortField = field;
    m_sortAscending = ascending;
    if (!isActive() || m_isMaterialized)
        return;
    reloadKeepingCurrent(true, [&] {
        m_sortField = beforeField;
        m_sortAscending = beforeAscending;
    });
}

void Dataset::setValueFilter(const QString &field, const QVariantList &values)
{
    if (isActive())
        checkBrowseMode();
    const auto before = m_filters;
    if (values.isEmpty())
        m_filters.erase(field);
    else
        m_filters[field] = values;
    if (!isActive() || m_isMaterialized)
        return;
    reloadKeepingCurrent(true, [&] { m_filters = before; });
}

QStringList Dataset::filteredFields() const
{
    QStringList out;
    for (const auto &[field, values] : m_filters)
        out << field;
    return out;
}

QVariantList Dataset::valueFilter(const QString &field) const
{
    for (const auto &[name, values] : m_filters)
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return values;
    return {};
}

QVariantList Dataset::distinctValues(const QString &field)
{
    if (!isActive())
        return {};
    const int c = fieldIndex(field);
    if (c < 0 || m_isMaterialized)
        return {};
    // The values offered are those of the rows the link shows, whatever the filters say.
    std::vector<QVariant> binds;
    const QString where = whereSql(binds, false);
    const Column &column = m_columns[size_t(c)];
    const bool text = column.def.kind == FieldKind::Text || column.def.kind == FieldKind::Memo;
    const QString order = text ? m_db->dialect().russianOrder(QStringLiteral("v"), false)
                               : QStringLiteral("v") + m_db->dialect().nulls(false);
    Statement st(*m_db, QStringLiteral("SELECT v FROM (SELECT DISTINCT %1 AS v FROM %2 AS t%3) AS s ORDER BY %4")
                            .arg(columnExpression(column), quoteIdent(m_tableSql), where, order));
    bindAll(st, binds);
    QVariantList out;
    while (st.step())
        out << fromStorage(column.def, st.column(0));
    return out;
}

}  // namespace orvelan
