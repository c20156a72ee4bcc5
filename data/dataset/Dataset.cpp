/*
 * Opens a dataset over either a table file or a local SQL text, against the database named by its
 * alias. setTableName and setSql choose the source, addField and addLookup declare columns, and
 * setMasterSource makes it a detail of another dataset. open then either binds the stored fields
 * of a table, or, for a query that is not a live single-table select, reads the whole result once
 * as read-only rows. Master and details hold raw pointers to each other, which the destructor and
 * setMasterSource clear on both sides. A failed open falls back to a never-opened state, while
 * close keeps the fields known.
 */
#include "Dataset.h"
#include "Database.h"
#include "EngineError.h"
#include "FieldValue.h"
#include "SqlCondition.h"
#include "SqlTranslator.h"

namespace orvelan {

namespace {

// Distinct named parameters of a local SQL text in order of first appearance, as SQLite
// numbers them; quoted text is skipped.
QStringList namedParameters(const QString &sql)
{
    // For example, "a = :x OR b = :X OR c = ':y'" gives just "X". Names are upper-cased, so :x and
    // :X are one parameter, and the quoted :y is skipped.
    QStringList names;
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // Inside quotes only the same quote character ends the run. A doubled quote closes the run
        // and reopens it, so its text is still skipped.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() &&
                   (sql[i + 1].isLetterOrNumber() || sql[i + 1] == QLatin1Char('_'))) {
            int j = i + 1;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1).toUpper();
            if (!names.contains(name))
                names << name;
            // Set to the last character of the name, so the loop's ++i resumes right after it.
            i = j - 1;
        }
    }
    return names;
}

}  // namespace

Dataset::Dataset(QObject *parent) : QObject(parent) {}

// Each side forgets the other, so neither a master nor its details are left holding a dangling
// pointer.
Dataset::~Dataset()
{
    if (m_master)
        std::erase(m_master->m_details, this);
    for (Dataset *d : m_details)
        d->m_master = nullptr;
}

void Dataset::setTableName(const QString &fileName)
{
    // A table and an SQL text exclude each other: setting one clears the other.
    m_tableFile = fileName;
    m_localSql.clear();
}

void Dataset::setSql(const QString &localSql)
{
    m_localSql = localSql;
    m_tableFile.clear();
    // One null value per distinct name; any values set earlier are dropped.
    m_params.assign(size_t(namedParameters(localSql).size()), QVariant());
}

void Dataset::addField(const FieldDef &field) { m_declared.push_back(field); }

void Dataset::addLookup(const LookupDef &lookup) { m_lookups.push_back(lookup); }

void Dataset::setMasterSource(Dataset *master)
{
    // Leaves the old master's list first, so a detail is never listed twice, nor under two
    // masters.
    if (m_master)
        std::erase(m_master->m_details, this);
    m_master = master;
    if (master)
        master->m_details.push_back(this);
}

int Dataset::paramCount() const { return int(m_params.size()); }

void Dataset::setParam(int index, const QVariant &value)
{
    if (index < 0 || index >= paramCount())
        throw EngineError(QStringLiteral("Нет параметра с номером %1 (параметров: %2)").arg(index).arg(paramCount()));
    m_params[size_t(index)] = value;
}

bool Dataset::canModify() const { return isActive() && !m_isMaterialized; }

void Dataset::requireActive() const
{
    if (!isActive())
        throw EngineError(QStringLiteral("Набор данных «%1» закрыт").arg(m_tableFile.isEmpty() ? objectName() : m_tableFile));
}

void Dataset::requireWritable(const char *what) const
{
    requireActive();
    if (m_isMaterialized)
        throw EngineError(QStringLiteral("Результат запроса только для чтения: %1 невозможно").arg(QString::fromUtf8(what)));
}

// --- opening ---------------------------------------------------------------------------------

void Dataset::open()
{
    if (isActive())
        return;
    if (m_tableFile.isEmpty() && m_localSql.isEmpty())
        throw EngineError(QStringLiteral("Не задана таблица или текст запроса"));
    try {
        // Every later step uses m_db. The catch below resets it, so a failed open holds no
        // database.
        m_db = Database::open(m_alias);
        m_tableSql.clear();
        m_baseWhere.clear();
        m_isMaterialized = false;
        m_columns.clear();
        if (!m_localSql.isEmpty()) {
            Database &db = *m_db;
            // The translator asks for a table's stored field names through this callback.
            const TranslatedSql tr = translateSql(m_localSql, [&db](const QString &table) {
                QStringList names;
                for (const FieldDef &f : db.storedFields(table))
                    names << f.name;
                return names;
            });
            if (m_live && tr.singleTableSelect) {
                // The text is prepared as written, so what the storage cannot read is refused here,
                // and its condition is read, not cut out, before it joins the view's own.
                m_baseWhere = liveQueryCondition(tr.whereClause);
                // The Statement is built only to be discarded, so text the storage cannot prepare
                // throws now. A missing table is left for openTable to report.
                if (m_db->hasTable(tr.tables.front()))
                    Statement whole(*m_db, tr.sql);
                m_tableSql = tr.tables.front();
                // From here on the query behaves as a table: openTable and its error messages use
                // this name.
                m_tableFile = m_tableSql + QStringLiteral(".db");
            } else {
                openMaterialized(tr);
            }
        } else {
            // Reached only when no SQL text is set, so this branch is the table given by
            // setTableName.
            m_tableSql = sqlTableName(m_tableFile);
        }
        if (!m_isMaterialized)
            openTable();
        // The first rows are read before the dataset counts as open: a file that fails here
        // leaves it closed.
        m_link = linkValue();
        m_state = State::Browse;
        buildView();
        clearBuffer();
        if (viewCount() > 0)
            standOn(0);
    } catch (...) {
        resetClosed(false);
        throw;
    }
    // Runs only after a successful open. Details follow the master only after its signals have
    // gone out.
    watchChanges();
    emit stateChanged();
    emit rowsReset();
    emit currentChanged();
    for (Dataset *d : m_details)
        d->followMaster();
}

void Dataset::openTable()
{
    if (!m_db->hasTable(m_tableSql))
        throw EngineError(QStringLiteral("Таблица «%1» не найдена в базе данных «%2»").arg(m_tableFile, m_alias));
    m_linkField.clear();
    m_indexFields.clear();
    // An index is needed for a master link: its first field becomes the link field.
    if (!m_indexName.isEmpty()) {
        const QString ix = sqlIndexName(m_tableFile, m_indexName);
        if (!m_db->hasIndex(ix))
            throw EngineError(QStringLiteral("Индекс «%1» таблицы «%2» не найден").arg(m_indexName, m_tableFile));
        m_indexFields = m_db->indexFields(ix);
        m_linkField = m_indexFields.value(0);
    }
    bindFields();
    if (m_master) {
        if (m_linkField.isEmpty())
            throw EngineError(QStringLiteral("Таблица «%1» связана с главной без индекса связи").arg(m_tableFile));
        // Checked only while the master is open; otherwise its fields are not known yet.
        if (m_master->isActive() && m_master->fieldIndex(m_masterField) < 0)
            throw EngineError(QStringLiteral("Поле связи «%1» не найдено в главной таблице").arg(m_masterField));
    }
}

// A read-only result is held whole: it is what a grouped or joined query returns.
void Dataset::openMaterialized(const TranslatedSql &tr)
{
    Statement st(*m_db, tr.sql);
    // Values go by position, 1-based, as far as both counts reach. This relies on namedParameters
    // numbering names the way SQLite does.
    for (int i = 0; i < paramCount() && i < st.parameterCount(); ++i)
        st.bind(i + 1, m_params[size_t(i)]);
    std::vector<bool> declared;
    for (int i = 0; i < st.columnCount(); ++i) {
        Column c;
        c.name = st.columnName(i);
        // An undeclared column defaults to Memo. A declared field with the same name in any case
        // replaces that default, and if several match, the last one wins.
        c.def = {c.name, FieldKind::Memo, 0};
        declared.push_back(false);
        for (const FieldDef &d : m_declared)
            if (d.name.compare(c.name, Qt::CaseInsensitive) == 0) {
                c.def = d;
                declared.back() = true;
            }
        m_columns.push_back(c);
    }
    // Every declared field must appear among the result's columns.
    for (const FieldDef &d : m_declared)
        if (fieldIndex(d.name) < 0)
            throw EngineError(QStringLiteral("Поле «%1» не найдено в результате запроса").arg(d.name));
    m_materialized.clear();
    qint64 n = 0;
    while (st.step()) {
        RowData r;
        // Rows get keys 1, 2, 3… in the order they were read.
        r.key = ++n;
        // Undeclared result columns keep the type SQLite gives them (counts stay integers).
        for (size_t i = 0; i < m_columns.size(); ++i)
            r.values.push_back(declared[i] ? fromStorage(m_columns[i].def, st.column(int(i))) : st.column(int(i)));
        m_materialized.push_back(std::move(r));
    }
    // The values are moved out, reordered by sortAsCompound, and moved back row by row; the keys
    // stay in read order.
    if (tr.unorderedCompound && m_db->onServer()) {
        std::vector<std::vector<QVariant>> rows;
        for (RowData &r : m_materialized)
            rows.push_back(std::move(r.values));
        sortAsCompound(rows);
        for (size_t i = 0; i < rows.size(); ++i)
            m_materialized[i].values = std::move(rows[i]);
    }
    // Set last, so an exception above leaves the dataset unmarked.
    m_isMaterialized = true;
}

void Dataset::bindFields()
{
    const std::vector<FieldDef> stored = m_db->storedFields(m_tableSql);
    auto findStored = [&](const QString &name) -> const FieldDef * {
        for (const FieldDef &f : stored)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    };
    // With no declared fields, every stored field is bound. Otherwise only the declared ones are
    // bound, each of which must exist with the same kind, and each keeps the stored spelling of
    // its name.
    const std::vector<FieldDef> &wanted = m_declared.empty() ? stored : m_declared;
    for (const FieldDef &f : wanted) {
        const FieldDef *s = findStored(f.name);
        if (!s)
            throw EngineError(QStringLiteral("Поле «%1» не найдено в таблице «%2»").arg(f.name, m_tableFile));
        if (s->kind != f.kind)
            throw EngineError(QStringLiteral("Поле «%1» таблицы «%2» имеет тип «%3», а ожидался «%4»")
                                  .arg(f.name, m_tableFile, fieldKindName(s->kind), fieldKindName(f.kind)));
        // The two -1 mark a plain field; a lookup column carries its lookup's position and its key
        // column instead.
        m_columns.push_back({s->name, {s->name, f.kind, f.width}, -1, -1});
    }
    // The link field is always bound: a new row must receive the master's key.
    if (!m_linkField.isEmpty() && fieldIndex(m_linkField) < 0)
        if (const FieldDef *s = findStored(m_linkField))
            m_columns.push_back({s->name, *s, -1, -1});
    m_dictionaryFiles.assign(m_lookups.size(), QString());
    for (size_t i = 0; i < m_lookups.size(); ++i) {
        const LookupDef &l = m_lookups[i];
        // The key field must already be a bound column; the lookup's result column is added after
        // it.
        const int key = fieldIndex(l.keyField);
        if (key < 0)
            throw EngineError(QStringLiteral("Ключевое поле «%1» подстановки «%2» не найдено").arg(l.keyField, l.name));
        if (!l.lookupDataset || l.lookupDataset->tableName().isEmpty())
            throw EngineError(QStringLiteral("Для подстановки «%1» не задан справочник").arg(l.name));
        m_dictionaryFiles[i] = l.lookupDataset->tableName();
        const QString dict = sqlTableName(dictionaryOf(l));
        if (!m_db->hasTable(dict))
            throw EngineError(QStringLiteral("Справочник «%1» не найден").arg(dictionaryOf(l)));
        QStringList dictFields;
        for (const FieldDef &f : m_db->storedFields(dict))
            dictFields << f.name.toUpper();
        // Both dictionary fields are compared upper-cased, so case does not matter.
        for (const QString &f : {l.lookupKeyField, l.resultField})
            if (!dictFields.contains(f.toUpper()))
                throw EngineError(QStringLiteral("Поле «%1» не найдено в справочнике «%2»").arg(f, dictionaryOf(l)));
        m_columns.push_back({l.name, {l.name, FieldKind::Text, l.width}, int(i), key});
    }
}

// Drops what an open dataset holds; the configuration, sort and filters stay. A dataset closed
// keeps its fields known; one that failed to open is as if never opened.
void Dataset::resetClosed(bool keepFields)
{
    unwatchChanges();
    m_state = State::Inactive;
    m_view.clear();
    m_pageRead.reset();
    m_fieldsRead.reset();
    m_materialized.clear();
    m_isMaterialized = false;
    m_count = -1;
    m_rec = -1;
    m_key = 0;
    m_modified = false;
    if (keepFields) {
        // The columns stay, so the blank buffer and change flags match them again.
        m_buffer.assign(m_columns.size(), QVariant());
        m_changed.assign(m_columns.size(), false);
    } else {
        m_columns.clear();
        m_buffer.clear();
        m_changed.clear();
        m_db.reset();
    }
}

void Dataset::close()
{
    if (!isActive())
        return;
    // Runs before anything is dropped: if it throws, the dataset stays open as it was.
    checkBrowseMode();
    resetClosed(true);
    emit stateChanged();
    emit rowsReset();
    emit currentChanged();
}

}  // namespace orvelan
