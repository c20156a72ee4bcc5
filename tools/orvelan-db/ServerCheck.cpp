/*
 * Checks a PostgreSQL department database. It first reads the database size; a failure there is
 * recorded as damage and ends the check. It then runs the shared table-and-field check with
 * row-counting and field-listing callbacks over this connection. If any department table exists,
 * it also asks the server catalogue for the collations, functions, per-table triggers, surname
 * search index and audit table that the create command makes. Each missing object adds a line to
 * check.missing saying what goes wrong without it.
 */
#include "ServerCheck.h"

#include "Database.h"
#include "EngineError.h"
#include "ServerAudit.h"
#include "Schema.h"
#include "SqlDialect.h"

#include <QStringList>
#include <algorithm>
#include <map>

namespace orvelan {

namespace {

// Whether the catalogue knows an object by a name (`to_regcollation`, `to_regprocedure`).
bool catalogueKnows(Database &db, const QString &lookUp, const QString &name)
{
    // Only the lookup function's name is pasted into the text; callers pass literal catalogue
    // function names, and the object name is bound as a parameter. An unknown name makes the
    // lookup return null, so the comparison gives 0 and the result is false, as it is when no row
    // comes back.
    Statement st(db, QStringLiteral("SELECT %1(?1) IS NOT NULL").arg(lookUp));
    st.bind(1, name);
    return st.step() && st.columnInt64(0) != 0;
}

// The triggers `create` gives a department table, with what goes wrong without each.
struct ExpectedTrigger {
    // Compared with pg_trigger.tgname of each table.
    QString name;
    // Appended to the message about this trigger, after the list of tables lacking it.
    QString without;
    bool textsOnly;  // only on a table with text fields
};

const std::vector<ExpectedTrigger> &expectedTriggers()
{
    // Built once on first call; the order of this list is also the order of the trigger messages.
    static const std::vector<ExpectedTrigger> triggers{
        {QStringLiteral("notify_change"), QStringLiteral("открытые таблицы других рабочих мест не показывают изменений сами"), false},
        {QString::fromLatin1(kAuditTable), QStringLiteral("изменения не попадают в журнал изменений"), false},
        {QStringLiteral("key_past_given"), QStringLiteral("ключ, заданный вручную, не сдвигает счётчик ключей"), false},
        {QStringLiteral("trim_text"), QStringLiteral("пробелы в конце текста сохраняются"), true},
    };
    return triggers;
}

// The triggers and the folded-name index `create` makes, per department table present.
void checkServerObjects(Database &db, const QStringList &present, DatabaseCheck &check)
{
    // Keyed by trigger name, so each missing trigger yields one message listing every table
    // without it, rather than one message per table.
    std::map<QString, QStringList> withoutTrigger;
    QStringList withoutSearchIndex;
    for (const TableDef &table : allTables()) {
        const QString name = table.sqlName();
        if (!present.contains(name))
            continue;
        // to_regclass gives null for a name it cannot resolve, which matches no trigger, so every
        // expected trigger is then reported missing for that table; NOT tgisinternal leaves out
        // the server's own constraint triggers.
        Statement st(db, QStringLiteral("SELECT tgname FROM pg_catalog.pg_trigger WHERE tgrelid = to_regclass(?1) AND NOT tgisinternal"));
        st.bind(1, quoteIdent(name));
        QStringList found;
        while (st.step())
            found << st.column(0).toString();
        // trim_text is expected only when at least one field of the table is of a text kind.
        const bool hasText = std::any_of(table.fields.begin(), table.fields.end(), [](const FieldDef &f) { return isTextKind(f.kind); });
        for (const ExpectedTrigger &t : expectedTriggers())
            if ((!t.textsOnly || hasText) && !found.contains(t.name))
                withoutTrigger[t.name] << name;
        // The folded surname index is expected only on tables whose FIO field exists and is text;
        // its name is derived from the table's file name and FIO_FOLD.
        if (const FieldDef *fio = table.field(QStringLiteral("FIO")); fio && isTextKind(fio->kind) &&
                                                                      !db.hasIndex(sqlIndexName(table.fileName, QStringLiteral("FIO_FOLD"))))
            withoutSearchIndex << name;
    }
    // Walking the expected list instead of the map keeps the messages in a fixed order.
    for (const ExpectedTrigger &t : expectedTriggers())
        if (const auto it = withoutTrigger.find(t.name); it != withoutTrigger.end())
            check.missing << QStringLiteral("Нет триггера %1 у таблиц %2: %3").arg(t.name, it->second.join(QLatin1String(", ")), t.without);
    if (!withoutSearchIndex.isEmpty())
        check.missing << QStringLiteral("Нет индекса поиска по фамилии у таблиц %1: поиск читает таблицы целиком")
                             .arg(withoutSearchIndex.join(QLatin1String(", ")));
    // The audit table is looked up in its own right, apart from the trigger of the same name on
    // each table.
    if (!catalogueKnows(db, QStringLiteral("to_regclass"), QString::fromLatin1(kAuditTable)))
        check.missing << QStringLiteral("Нет журнала изменений %1").arg(QString::fromLatin1(kAuditTable));
}

}  // namespace

// Fills a DatabaseCheck: bytes from the server, damage for a database that cannot be queried at
// all, and missing for absent tables, fields and server objects.
DatabaseCheck checkServerDatabase(Database &db)
{
    DatabaseCheck check;
    // The size query is the first statement on the connection, so a connection or rights problem
    // surfaces here as a single damage entry and stops the check.
    try {
        Statement size(db, QStringLiteral("SELECT pg_database_size(current_database())"));
        if (size.step())
            check.bytes = size.columnInt64(0);
    } catch (const EngineError &e) {
        check.damage << e.message();
        return check;
    }

    const QStringList present = db.tableNames();
    // The row counter gives -1 when count(*) returns no row. The field lister names the stored
    // fields. The result is false when no department table is present, and the given message then
    // describes that.
    const bool anyTable = checkTablesAndFields(
        check, present,
        [&db](const QString &name) {
            Statement count(db, QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdent(name)));
            return count.step() ? count.columnInt64(0) : qint64(-1);
        },
        [&db](const QString &name) {
            QStringList fields;
            for (const FieldDef &f : db.storedFields(name))
                fields << f.name;
            return fields;
        },
        QStringLiteral("В базе данных нет ни одной таблицы базы данных отделения"));
    // With no department table at all, the server objects are not checked, so an empty database
    // gets one message instead of a list of every missing function.
    if (!anyTable)
        return check;

    // Made with the tables by `orvelan-db create`; without them sorting, the surname search or
    // a query typed for the file fails on the server.
    for (const char *name : {"ru", "ru_primary"})
        if (!catalogueKnows(db, QStringLiteral("to_regcollation"), QString::fromLatin1(name)))
            check.missing << QStringLiteral("Нет правила сравнения %1 (русский порядок строк)").arg(QString::fromLatin1(name));
    const QString fold = QString::fromLatin1(kServerFold);
    // to_regprocedure needs the argument types, so each overload of orvelan_concat and
    // group_concat is looked up separately.
    for (const QString &function : {fold + QStringLiteral("(text)"), QStringLiteral("orvelan_concat(text, text)"),
                                    QStringLiteral("orvelan_concat(text, text, text)"), QStringLiteral("group_concat(text)"),
                                    QStringLiteral("group_concat(text, text)")})
        if (!catalogueKnows(db, QStringLiteral("to_regprocedure"), function))
            check.missing << QStringLiteral("Нет функции %1").arg(function);
    checkServerObjects(db, present, check);
    return check;
}

}  // namespace orvelan
