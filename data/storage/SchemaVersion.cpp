#include "SchemaVersion.h"
#include "Database.h"
#include "EngineError.h"
#include "Schema.h"

#include <QRegularExpression>
#include <QStringList>
#include <sqlite3.h>

namespace orvelan {

namespace {

// The wait every connection of the program gives a lock held by another.
constexpr int kBusyTimeoutMs = 2000;

void run(sqlite3 *db, const QString &sql)
{
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw EngineError(sqliteMessage(db, rc));
}

// 0 -> 1: every index declared with the collation RU is made again without it, so it takes its
// column's own standard collation. The forms' index leads with the unique ID, so no order the
// program shows came from it; Russian order is applied when reading.
void dropProgramCollation(sqlite3 *db)
{
    struct Index {
        QString name, sql;
    };
    std::vector<Index> indexes;
    {
        Statement st(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
        static const QRegularExpression ru(QStringLiteral("\\s+COLLATE\\s+(\"RU\"|'RU'|\\[RU\\]|`RU`|RU)(?![A-Za-z0-9_$])"),
                                           QRegularExpression::CaseInsensitiveOption);
        while (st.step()) {
            QString sql = st.column(1).toString();
            if (sql.contains(ru))
                indexes.push_back({st.column(0).toString(), sql.replace(ru, QString())});
        }
    }
    for (const Index &ix : indexes) {
        run(db, QStringLiteral("DROP INDEX %1").arg(quoteIdent(ix.name)));
        run(db, ix.sql);
    }
}

}  // namespace

int storedSchemaVersion(sqlite3 *db)
{
    Statement st(db, QStringLiteral("PRAGMA user_version"));
    return st.step() ? st.column(0).toInt() : 0;
}

void refuseNewerSchema(sqlite3 *db)
{
    const int stored = storedSchemaVersion(db);
    if (stored > kSchemaVersion)
        throw EngineError(QStringLiteral("файл создан более новой версией программы (версия хранения %1, эта программа "
                                         "знает версии до %2). Откройте его обновлённой программой; файл не изменён.")
                              .arg(stored)
                              .arg(kSchemaVersion));
}

SchemaUpgrade upgradeSchema(sqlite3 *db)
{
    auto hasTables = [db] {
        Statement st(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' LIMIT 1"));
        return st.step();
    };
    if (storedSchemaVersion(db) >= kSchemaVersion || !hasTables())
        return SchemaUpgrade::Current;
    if (sqlite3_db_readonly(db, "main") != 0)
        return SchemaUpgrade::LeftAsIs;
    // Another program writing now keeps the file as it is for this session; waiting long for it
    // would only hold up the start.
    sqlite3_busy_timeout(db, 200);
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (rc != SQLITE_OK) {
        const int primary = rc & 0xFF;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_READONLY)
            return SchemaUpgrade::LeftAsIs;
        throw EngineError(sqliteMessage(db, rc));
    }
    try {
        // Another program may have upgraded it between the look above and the write lock.
        const int stored = storedSchemaVersion(db);
        if (stored >= kSchemaVersion) {
            run(db, QStringLiteral("ROLLBACK"));
            return SchemaUpgrade::Current;
        }
        if (stored < 1)
            dropProgramCollation(db);
        run(db, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
        // Without a write-ahead log, readers of another program may keep the commit waiting.
        const int committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if ((committed & 0xFF) == SQLITE_BUSY) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return SchemaUpgrade::LeftAsIs;
        }
        if (committed != SQLITE_OK)
            throw EngineError(sqliteMessage(db, committed));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return SchemaUpgrade::Upgraded;
}

void stampSchemaVersion(sqlite3 *db) { run(db, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion)); }

}  // namespace orvelan
