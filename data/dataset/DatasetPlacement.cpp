// Where a posted row stands in the view: found by a binary search over the key list that reads
// the sort values of about twenty rows by key, instead of reading the whole order again.
#include "Dataset.h"
#include "Database.h"
#include "RussianCollation.h"

#include <cstring>

namespace orvelan {

namespace {

// SQLite's order of values: null, then numbers, then text (by the term's collation).
int typeRank(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return 1;
    default:
        return 2;
    }
}

int compareValues(const QVariant &a, const QVariant &b, bool russian)
{
    const int ra = typeRank(a), rb = typeRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 0)
        return 0;
    if (ra == 1) {
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double) {
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const QByteArray x = a.toString().toUtf8(), y = b.toString().toUtf8();
    if (russian)
        return russianCompare(x.constData(), int(x.size()), y.constData(), int(y.size()));
    const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
    return c != 0 ? (c < 0 ? -1 : 1) : x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

}  // namespace

// Whether a stored row belongs to the view: the link, a live query's condition, the filters.
bool Dataset::rowInView(qint64 key)
{
    std::vector<QVariant> binds;
    QString where = whereSql(binds);
    where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
             QStringLiteral("t.rowid = ?%1").arg(paramCount() + int(binds.size()) + 1);
    Statement st(*m_db, QStringLiteral("SELECT 1 FROM %1 AS t").arg(quoteIdent(m_tableSql)) + where);
    bindAll(st, binds);
    st.bind(paramCount() + int(binds.size()) + 1, key);
    return st.step();
}

// The position a stored row takes in the view, counted in the list without the old position
// `oldPos` (-1 for a new row); -1 when the row does not belong to the view.
int Dataset::placeInView(qint64 key, int oldPos)
{
    if (!rowInView(key))
        return -1;
    const int n = m_view.size() - (oldPos >= 0 ? 1 : 0);
    auto keyAt = [&](int i) { return m_view.keyAt(oldPos >= 0 && i >= oldPos ? i + 1 : i); };
    int lo = 0, hi = n;
    if (inKeyOrder()) {
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            (keyAt(mid) < key ? lo = mid + 1 : hi = mid);
        }
        return lo;
    }
    const std::vector<OrderTerm> terms = orderTerms();
    QStringList exprs;
    for (const OrderTerm &t : terms)
        exprs << t.expr;
    Statement probe(*m_db, QStringLiteral("SELECT %1 FROM %2 AS t WHERE t.rowid = ?1")
                                        .arg(exprs.join(QLatin1String(", ")), quoteIdent(m_tableSql)));
    auto sortValues = [&](qint64 k, std::vector<QVariant> &out) {
        probe.reset();
        probe.bind(1, k);
        out.clear();
        if (!probe.step())
            return false;
        for (size_t i = 0; i < terms.size(); ++i)
            out.push_back(probe.column(int(i)));
        return true;
    };
    std::vector<QVariant> target, other;
    if (!sortValues(key, target))
        return -1;
    const bool keyDown = keyDescending();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const qint64 k = keyAt(mid);
        int c = 1;  // a row gone meanwhile counts as before the posted one
        if (sortValues(k, other)) {
            c = 0;
            for (size_t i = 0; i < terms.size() && c == 0; ++i) {
                c = compareValues(target[i], other[i], terms[i].russian);
                if (terms[i].descending)
                    c = -c;
            }
            if (c == 0)
                c = (key < k ? -1 : key > k ? 1 : 0) * (keyDown ? -1 : 1);
        }
        (c > 0 ? lo = mid + 1 : hi = mid);
    }
    probe.reset();
    return lo;
}

}  // namespace orvelan
