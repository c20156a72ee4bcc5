/*
 * Creates every schema table in a database that must have no tables yet, inside one transaction
 * that also stamps the schema version; any failure rolls back and rethrows, so no partial schema
 * stays.
 */
#include "SchemaBuilder.h"
#include "Database.h"
#include "EngineError.h"
#include "Schema.h"
#include "SchemaVersion.h"

namespace orvelan {

void createAllTables(Database &db)
{
    const QStringList existing = db.tableNames();
    if (!existing.isEmpty())
        throw EngineError(QStringLiteral("База данных %1 уже содержит таблицы (%2); создание отменено")
                              .arg(db.path(), existing.join(QLatin1String(", "))));
    db.exec(QStringLiteral("BEGIN"));
    try {
        for (const TableDef &table : allTables())
            for (const QString &sql : createStatements(table))
                db.exec(sql);
        // Stamped before COMMIT, so the tables and their version land together or not at all.
        stampSchemaVersion(db.handle());
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        db.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

}  // namespace orvelan
