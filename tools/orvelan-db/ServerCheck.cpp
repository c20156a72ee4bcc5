#include "ServerCheck.h"

#include "Database.h"
#include "EngineError.h"
#include "Schema.h"
#include "SqlDialect.h"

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

    const bool anyTable = checkTablesAndFields(
        check, db.tableNames(),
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
    if (!anyTable)
        return check;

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
