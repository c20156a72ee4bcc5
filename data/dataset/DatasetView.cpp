// The view of a dataset: the keys of the rows shown, in the order shown, and their values read a
// page at a time by key. No row is ever found by counting rows before it.
#include "Dataset.h"
#include "Database.h"
#include "FieldValue.h"

#include <algorithm>
#include <unordered_map>

namespace orvelan {

// One pass over the keys in the view's order: the rows under the link, the condition of a live
// query and the value filters.
void Dataset::buildView()
{
    m_count = -1;
    if (m_isMaterialized)
        return;
    std::vector<QVariant> binds;
    const QString where = whereSql(binds);
    Statement st(*m_db, QStringLiteral("SELECT t.rowid FROM %1 AS t").arg(quoteIdent(m_tableSql)) + where + orderSql());
    bindAll(st, binds);
    std::vector<qint64> keys;
    keys.reserve(size_t(std::max(m_view.size(), 1024)));
    while (st.step())
        keys.push_back(st.columnInt64(0));
    m_view.assign(std::move(keys), inKeyOrder());
}

// The rows of up to a page of keys, through one statement prepared once per opening.
std::vector<RowData> Dataset::readRows(const std::vector<qint64> &keys)
{
    if (!m_pageRead) {
        QStringList marks;
        for (int i = 1; i <= RowPages::kPageSize; ++i)
            marks << QStringLiteral("?%1").arg(i);
        m_pageRead = std::make_unique<Statement>(
            *m_db, QStringLiteral("SELECT %1 FROM %2 AS t WHERE t.rowid IN (%3)")
                                .arg(selectList(), quoteIdent(m_tableSql), marks.join(QLatin1Char(','))));
    }
    Statement &st = *m_pageRead;
    st.reset();
    for (size_t i = 0; i < keys.size() && i < size_t(RowPages::kPageSize); ++i)
        st.bind(int(i) + 1, keys[i]);
    std::vector<RowData> rows;
    rows.reserve(keys.size());
    while (st.step()) {
        RowData r;
        r.key = st.columnInt64(0);
        r.values.reserve(m_columns.size());
        for (size_t i = 0; i < m_columns.size(); ++i)
            r.values.push_back(fromStorage(m_columns[i].def, st.column(int(i) + 1)));
        rows.push_back(std::move(r));
    }
    st.reset();
    return rows;
}

std::vector<std::vector<QVariant>> Dataset::fieldsOfKeys(const std::vector<int> &columns, const std::vector<qint64> &keys)
{
    const size_t n = std::min(keys.size(), size_t(RowPages::kPageSize));
    // Ascending keys that lie close together (a view in key order) are read as one range of keys,
    // the rows between that the view does not hold passed over; others each by its key.
    bool range = n > 0;
    for (size_t i = 1; i < n && range; ++i)
        range = keys[i] > keys[i - 1];
    range = range && keys[0] > 0 && keys[n - 1] - keys[0] < qint64(2 * n);
    if (!m_fieldsRead || m_fieldsReadColumns != columns || m_fieldsReadRange != range) {
        QStringList exprs{QStringLiteral("t.rowid")};
        for (int c : columns)
            exprs << columnExpression(m_columns.at(size_t(c)));
        QString where = QStringLiteral("t.rowid BETWEEN ?1 AND ?2");
        if (!range) {
            QStringList marks;
            for (int i = 1; i <= RowPages::kPageSize; ++i)
                marks << QStringLiteral("?%1").arg(i);
            where = QStringLiteral("t.rowid IN (%1)").arg(marks.join(QLatin1Char(',')));
        }
        m_fieldsRead.reset();
        m_fieldsRead = std::make_unique<Statement>(*m_db, QStringLiteral("SELECT %1 FROM %2 AS t WHERE %3")
                                                              .arg(exprs.join(QLatin1String(", ")), quoteIdent(m_tableSql), where));
        m_fieldsReadColumns = columns;
        m_fieldsReadRange = range;
    }
    Statement &st = *m_fieldsRead;
    st.reset();
    if (range) {
        st.bind(1, keys[0]);
        st.bind(2, keys[n - 1]);
    } else {
        for (size_t i = 0; i < size_t(RowPages::kPageSize); ++i)
            st.bind(int(i) + 1, i < n ? QVariant(keys[i]) : QVariant());
    }
    // A range's keys ascend, so a row's place is found among them by halving; others by a map.
    std::unordered_map<qint64, size_t> at;
    if (!range)
        for (size_t i = 0; i < n; ++i)
            at.emplace(keys[i], i);
    const auto placeOf = [&](qint64 key) -> qint64 {
        if (range) {
            const auto it = std::lower_bound(keys.begin(), keys.begin() + qsizetype(n), key);
            return it != keys.begin() + qsizetype(n) && *it == key ? it - keys.begin() : -1;
        }
        const auto it = at.find(key);
        return it == at.end() ? -1 : qint64(it->second);
    };
    std::vector<std::vector<QVariant>> out(n, std::vector<QVariant>(columns.size()));
    while (st.step()) {
        const qint64 place = placeOf(st.columnInt64(0));
        if (place < 0)
            continue;  // between the keys of a range, not in the view
        for (size_t j = 0; j < columns.size(); ++j)
            out[size_t(place)][j] = fromStorage(m_columns[size_t(columns[j])].def, st.column(int(j) + 1));
    }
    st.reset();
    return out;
}

const RowData *Dataset::rowAtIndex(int row)
{
    if (m_isMaterialized)
        return row >= 0 && row < int(m_materialized.size()) ? &m_materialized[size_t(row)] : nullptr;
    return m_view.row(row, m_rec, [this](const std::vector<qint64> &keys) { return readRows(keys); });
}

int Dataset::positionOfKey(qint64 key) const { return m_isMaterialized ? -1 : m_view.find(key); }

int Dataset::viewCount()
{
    if (!isActive())
        return 0;
    return m_isMaterialized ? int(m_materialized.size()) : m_view.size();
}

int Dataset::recordCount()
{
    if (!isActive())
        return 0;
    if (m_isMaterialized)
        return int(m_materialized.size());
    if (!hasFilters())
        return m_view.size();
    if (m_count < 0) {
        std::vector<QVariant> binds;
        const QString where = whereSql(binds, false);
        Statement st(*m_db, QStringLiteral("SELECT count(*) FROM %1 AS t").arg(quoteIdent(m_tableSql)) + where);
        bindAll(st, binds);
        st.step();
        m_count = int(st.columnInt64(0));
    }
    return m_count;
}

int Dataset::cachedRowCount() const { return m_isMaterialized ? int(m_materialized.size()) : m_view.heldRows(); }

}  // namespace orvelan
