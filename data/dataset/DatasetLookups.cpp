// Lookup fields: a dictionary's text shown for a key field of the row.
#include "Dataset.h"
#include "Database.h"
#include "EngineError.h"
#include "FieldValue.h"

namespace orvelan {

QVariant Dataset::lookupFor(const Column &c, const QVariant &key) const
{
    // A null key gives a null text without running a query.
    if (key.isNull())
        return {};
    const LookupDef &l = m_lookups[size_t(c.lookup)];
    Statement st(*m_db, QStringLiteral("SELECT ") + lookupExpression(l, QStringLiteral("?1")));
    // The key is bound in the storage form of its key column. When no dictionary row matches, the
    // result is null.
    st.bind(1, toStorage(m_columns[size_t(c.keyColumn)].def, key));
    return st.step() ? st.column(0) : QVariant();
}

void Dataset::recomputeLookups(int changedColumn)
{
    // One query runs for each lookup column that takes its key from the changed column.
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].lookup >= 0 && m_columns[i].keyColumn == changedColumn)
            m_buffer[i] = lookupFor(m_columns[i], m_buffer[size_t(changedColumn)]);
}

// Every dictionary entry in rowid order. The text is not cut to the lookup's width here, unlike in
// `lookupExpression`.
std::vector<LookupEntry> Dataset::lookupEntries(const QString &lookupField)
{
    requireActive();
    const LookupDef *l = lookupDef(lookupField);
    if (!l)
        throw EngineError(QStringLiteral("Поле «%1» не является подстановкой").arg(lookupField));
    Statement st(*m_db, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY rowid")
                                     .arg(quoteIdent(l->lookupKeyField), quoteIdent(l->resultField),
                                          quoteIdent(sqlTableName(dictionaryOf(*l)))));
    std::vector<LookupEntry> out;
    while (st.step())
        out.push_back({st.column(0), st.column(1).toString()});
    return out;
}

void Dataset::setLookupValue(const QString &lookupField, const QVariant &dictionaryKey)
{
    requireWritable("изменение");
    const int c = fieldIndex(lookupField);
    const LookupDef *l = lookupDef(lookupField);
    if (!l)
        throw EngineError(QStringLiteral("Поле «%1» не является подстановкой").arg(lookupField));
    const Column &column = m_columns[size_t(c)];
    const FieldDef &keyDef = m_columns[size_t(column.keyColumn)].def;
    QVariant key;
    QVariant shown;
    // A null key or an empty string clears both the key and the shown text, with no dictionary
    // query.
    if (!dictionaryKey.isNull() && !(dictionaryKey.typeId() == QMetaType::QString && dictionaryKey.toString().isEmpty())) {
        // The text is cut to `width` so it matches what `lookupExpression` shows once the row is
        // read again.
        Statement st(*m_db, QStringLiteral("SELECT %1, substr(%2, 1, %3) FROM %4 WHERE %1 = ?1 LIMIT 1")
                                         .arg(quoteIdent(l->lookupKeyField), quoteIdent(l->resultField))
                                         .arg(l->width)
                                         .arg(quoteIdent(sqlTableName(dictionaryOf(*l)))));
        st.bind(1, dictionaryKey);
        // An unknown entry throws before the buffer or the state changes.
        if (!st.step())
            throw EngineError(QStringLiteral("Значения «%1» нет в справочнике «%2»")
                                  .arg(dictionaryKey.toString(), dictionaryOf(*l)));
        // The key stored is the dictionary's own value, not the input as the caller gave it.
        key = st.column(0);
        shown = st.column(1);
    }
    // The key goes in as the key field's kind: an entry's ID becomes decimal text in a text field.
    setValue(keyDef.name, keyDef.kind == FieldKind::Text && !key.isNull() ? QVariant(key.toString()) : key);
    // A dataset that computes lookups only when rows are read keeps the old text until then.
    if (m_lookupsWhileEditing) {
        // This overwrites whatever `setValue` computed, even when `setValue` returned early
        // because the key was unchanged.
        m_buffer[size_t(c)] = shown;
        emit bufferChanged();
    }
}

}  // namespace orvelan
