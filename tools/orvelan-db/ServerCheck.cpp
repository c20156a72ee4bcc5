#include "ServerCheck.h"

#include "Database.h"
#include "EngineError.h"
#include "Schema.h"
#include "SqlDialect.h"

#include <QSet>
#include <QStringList>

namespace orvelan {

namespace {

// Whether the catalogue knows an object by a name (`to_regcollation`, `to_regprocedure`).
bool catalogueKnows(Database &db, const QString &lookUp, const QString &name)
{
    Statement st(db, QStringLiteral("SELECT %1(?1) IS NOT NULL").arg(lookUp));
    st.bind(1, name);
    return st.step() && st.columnInt64(0) != 0;
}

}  // namespace

DatabaseCheck checkServerDatabase(Database &db)
{
    DatabaseCheck check;
    try {
        Statement size(db, QStringLiteral("SELECT pg_database_size(current_database())"));
        if (size.step())
            check.bytes = size.columnInt64(0);
    } catch (const EngineError &e) {
        check.damage << e.message();
        return check;
    }

    const QStringList names = db.tableNames();
    for (const QString &name : names) {
        TableRows rows{name, -1};
        try {
            Statement count(db, QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdent(name)));
            if (count.step())
                rows.rows = count.columnInt64(0);
        } catch (const EngineError &e) {
            check.damage << QStringLiteral("Таблицу %1 не удалось прочитать: %2").arg(name, e.message());
        }
        check.tables.push_back(rows);
    }

    QSet<QString> present;
    for (const QString &name : names)
        present.insert(name.toLower());
    int tablesMissing = 0;
    QStringList missing;
    for (const TableDef &table : allTables()) {
        const QString sqlName = table.sqlName();
        if (!present.contains(sqlName.toLower())) {
            ++tablesMissing;
            missing << QStringLiteral("Нет таблицы %1").arg(sqlName);
            continue;
        }
        QSet<QString> fields;
        for (const FieldDef &f : db.storedFields(sqlName))
            fields.insert(f.name.toLower());
        for (const FieldDef &f : table.fields)
            if (!fields.contains(f.name.toLower()))
                missing << QStringLiteral("В таблице %1 нет поля «%2»").arg(sqlName, f.name);
    }
    if (tablesMissing == int(allTables().size())) {
        check.missing << QStringLiteral("В базе данных нет ни одной таблицы базы данных отделения");
        return check;
    }
    check.missing = missing;

    // Made with the tables by `orvelan-db create`; without them sorting, the surname search or
    // a query typed for the file fails on the server.
    for (const char *name : {"ru", "ru_primary"})
        if (!catalogueKnows(db, QStringLiteral("to_regcollation"), QString::fromLatin1(name)))
            check.missing << QStringLiteral("Нет правила сравнения %1 (русский порядок строк)").arg(QString::fromLatin1(name));
    const QString fold = QString::fromLatin1(kServerFold);
    for (const QString &function : {fold + QStringLiteral("(text)"), QStringLiteral("orvelan_concat(text, text)"),
                                    QStringLiteral("orvelan_concat(text, text, text)"), QStringLiteral("group_concat(text)"),
                                    QStringLiteral("group_concat(text, text)")})
        if (!catalogueKnows(db, QStringLiteral("to_regprocedure"), function))
            check.missing << QStringLiteral("Нет функции %1").arg(function);
    return check;
}

}  // namespace orvelan
