// The SQL texts of a dataset: the values read, which rows the view holds and in which order.
#include "Dataset.h"
#include "Database.h"
#include "FieldValue.h"

namespace orvelan {

namespace {

QString col(const QString &name) { return QStringLiteral("t.") + quoteIdent(name); }

bool isText(FieldKind kind) { return isTextKind(kind); }

}  // namespace

QString Dataset::lookupExpression(const LookupDef &l, const QString &keyExpr) const
{
    return QStringLiteral("(SELECT substr(d.%1, 1, %2) FROM %3 AS d WHERE d.%4 = %5 LIMIT 1)")
        .arg(quoteIdent(l.resultField))
        .arg(l.width)
        .arg(quoteIdent(sqlTableName(dictionaryOf(l))), quoteIdent(l.lookupKeyField), keyExpr);
}

// A stored field is its column; a lookup is a subquery on its dictionary.
QString Dataset::columnExpression(const Column &c) const
{
    if (c.lookup < 0)
        return col(c.name);
    const LookupDef &l = m_lookups[size_t(c.lookup)];
    const Column &key = m_columns[size_t(c.keyColumn)];
    // A text field may hold a dictionary's number key (a chosen diagnosis is stored as its key).
    const TableDef *dict = findTable(dictionaryOf(l));
    const FieldDef *dictKey = dict ? dict->field(l.lookupKeyField) : nullptr;
    const bool numberKey = dictKey && (dictKey->kind == FieldKind::Integer || dictKey->kind == FieldKind::AutoInc);
    return lookupExpression(l, numberKey && isText(key.def.kind) ? m_db->dialect().textAsNumber(col(key.name)) : col(key.name));
}

QString Dataset::selectList() const
{
    QStringList parts{QStringLiteral("t.rowid")};
    for (const Column &c : m_columns)
        parts << columnExpression(c);
    return parts.join(QLatin1String(", "));
}

QVariant Dataset::linkValue() const
{
    if (!m_master || !m_master->isActive() || m_master->m_rec < 0 || m_master->m_state == State::Insert)
        return {};
    return m_master->value(m_masterField);
}

bool Dataset::hasFilters() const
{
    for (const auto &[field, values] : m_filters)
        if (fieldIndex(field) >= 0)
            return true;
    return false;
}

// The rows: a live query's own condition first (its named parameters take the first numbers),
// then the master link and, for the view, the value filters, with numbers of their own.
QString Dataset::whereSql(std::vector<QVariant> &binds, bool withFilters) const
{
    QStringList conds;
    if (!m_baseWhere.isEmpty())
        conds << QLatin1Char('(') + m_baseWhere + QLatin1Char(')');
    auto param = [&](const QVariant &v) {
        binds.push_back(v);
        return QStringLiteral("?%1").arg(paramCount() + int(binds.size()));
    };
    if (m_master) {
        if (m_link.isNull())
            conds << col(m_linkField) + QStringLiteral(" IS NULL");
        else
            conds << col(m_linkField) + QStringLiteral(" = ") + param(m_link);
    }
    for (const auto &[field, values] : m_filters) {
        const int c = withFilters ? fieldIndex(field) : -1;
        if (c < 0)
            continue;
        const Column &column = m_columns[size_t(c)];
        const QString expr = columnExpression(column);
        QStringList alts;
        QStringList in;
        for (const QVariant &v : values) {
            if (v.isNull())
                alts << expr + QStringLiteral(" IS NULL");
            else
                in << param(toStorage(column.def, v));
        }
        if (!in.isEmpty())
            alts << expr + QStringLiteral(" IN (") + in.join(QLatin1String(", ")) + QLatin1Char(')');
        conds << QLatin1Char('(') + alts.join(QLatin1String(" OR ")) + QLatin1Char(')');
    }
    return conds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conds.join(QLatin1String(" AND "));
}

// The order of the view before the key: the sort field, or else the named index's fields.
// Text goes in Russian order; under a master link a one-field index leaves the key order.
std::vector<Dataset::OrderTerm> Dataset::orderTerms() const
{
    std::vector<OrderTerm> terms;
    const int c = m_sortField.isEmpty() ? -1 : fieldIndex(m_sortField);
    if (c >= 0) {
        const Column &column = m_columns[size_t(c)];
        terms.push_back({columnExpression(column), isText(column.def.kind), !m_sortAscending});
    } else if (!m_indexFields.isEmpty() && !(m_master && m_indexFields.size() == 1)) {
        const TableDef *def = findTable(m_tableFile);
        for (const QString &f : m_indexFields) {
            const int bound = fieldIndex(f);
            const FieldDef *fd = bound >= 0 ? &m_columns[size_t(bound)].def : def ? def->field(f) : nullptr;
            terms.push_back({col(f), fd && isText(fd->kind), false});
        }
    }
    return terms;
}

// A descending sort is the exact mirror of the ascending one, ties between keys included.
bool Dataset::keyDescending() const
{
    return !m_sortField.isEmpty() && !m_sortAscending && fieldIndex(m_sortField) >= 0;
}

bool Dataset::inKeyOrder() const { return orderTerms().empty() && !keyDescending(); }

QString Dataset::orderSql() const
{
    QStringList parts;
    for (const OrderTerm &t : orderTerms())
        parts << (t.russian ? m_db->dialect().russianOrder(t.expr, t.descending)
                            : t.expr + (t.descending ? QStringLiteral(" DESC") : QString()) + m_db->dialect().nulls(t.descending));
    parts << (keyDescending() ? QStringLiteral("t.rowid DESC") : QStringLiteral("t.rowid"));
    return QStringLiteral(" ORDER BY ") + parts.join(QLatin1String(", "));
}

void Dataset::bindAll(Statement &st, const std::vector<QVariant> &binds) const
{
    const int wanted = st.parameterCount();  // a statement by key has none
    for (int i = 0; i < paramCount() && i < wanted; ++i)
        st.bind(i + 1, m_params[size_t(i)]);
    for (size_t i = 0; i < binds.size(); ++i)
        st.bind(paramCount() + int(i) + 1, binds[i]);
}

}  // namespace orvelan
