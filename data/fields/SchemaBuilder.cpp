/*
 * Builds the whole department schema on a database, with each statement chosen by whether the
 * connection is a server. createAllTables refuses a database that already has tables, then runs
 * createAllTablesInTransaction between BEGIN and COMMIT; on any exception it rolls back and
 * rethrows. The inner function creates every table, then either stamps a file's schema version or
 * adds the server's change record, its triggers and its roles.
 */
#include "SchemaBuilder.h"
#include "Database.h"
#include "EngineError.h"
#include "Schema.h"
#include "SchemaVersion.h"
#include "ServerAudit.h"
#include "ServerSchema.h"

namespace orvelan {

QStringList createAllTables(Database &db)
{
    const QStringList existing = db.tableNames();
    if (!existing.isEmpty())
        throw EngineError(QStringLiteral("База данных %1 уже содержит таблицы (%2); создание отменено")
                              .arg(db.path(), existing.join(QLatin1String(", "))));
    db.exec(QStringLiteral("BEGIN"));
    try {
        const QStringList warnings = createAllTablesInTransaction(db);
        db.exec(QStringLiteral("COMMIT"));
        return warnings;
    } catch (...) {
        db.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

QStringList createAllTablesInTransaction(Database &db)
{
    if (db.onServer())
        for (const QString &sql : serverPreamble())
            db.exec(sql);
    for (const TableDef &table : allTables())
        for (const QString &sql : db.onServer() ? serverCreateStatements(table) : createStatements(table))
            db.exec(sql);
    if (!db.onServer()) {  // the server's form has its first version: nothing to stamp yet
        stampSchemaVersion(db.handle());
        return {};
    }
    // The change record starts after the fixed rows: it holds what people and tools changed.
    for (const QString &sql : serverAuditStatements())
        db.exec(sql);
    // Triggers are added only after every table, its fixed rows and the change record exist, so
    // the fixed rows inserted above are never recorded as changes.
    for (const TableDef &table : allTables())
        db.exec(serverAuditTrigger(table));
    return grantServerRoles(db);
}

}  // namespace orvelan
