/*
 * Reads one database at one moment on a connection of its own: a server connection in a REPEATABLE
 * READ READ ONLY transaction, or a local SQLite file opened under the shared use lock with a read
 * transaction pinned by a first read. prepare() translates local SQL into the vector of the
 * backend in use and returns its index. run() steps that statement into a whole Result and checks
 * the atomic interrupt flag between rows. release() finalizes, commits and closes under the mutex
 * that interrupt() also takes, then drops the use lock.
 */
#include "ReadSnapshot.h"
#include "Alias.h"
#include "Database.h"
#include "DatabaseUseLock.h"
#include "EngineError.h"
#include "RussianCollation.h"
#include "ServerConnection.h"
#include "SqlDialect.h"
#include "SqlLike.h"
#include "SqlTranslator.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace orvelan {

namespace {

// Integers become qlonglong and floats double, and NULL becomes an invalid QVariant. Text and
// blobs alike are decoded as UTF-8 using the byte count, which is read after the text pointer.
QVariant columnValue(sqlite3_stmt *st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, i));
    case SQLITE_NULL: return QVariant();
    default: {
        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(st, i)));
    }
    }
}

}  // namespace

// Linear search ignoring case, where the first match wins: with columns "id" and "ID", asking for
// "Id" gives 0.
int ReadSnapshot::Result::column(const QString &name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

ReadSnapshot::ReadSnapshot(const QString &alias)
{
    const QString path = Alias::resolve(alias);
    if (isServerUri(path)) {
        // Every count sees the database as it stood at the first read of the transaction.
        m_server = std::make_unique<ServerConnection>(path);
        m_server->exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        // This SELECT 1 is that first read, so the snapshot is fixed now, at construction, rather
        // than at the first statement run.
        m_server->exec(QStringLiteral("SELECT 1"));
        return;
    }
    if (!QFileInfo::exists(path))
        throw EngineError(QStringLiteral("Нет файла базы данных: %1").arg(path));
    // The shared lock is taken before the open, so a restore or import holding it exclusively
    // makes construction throw before any file handle exists.
    m_useLock = DatabaseUseLock::forConnection(path);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    // The message is read before closing because it comes from the handle. A throwing constructor
    // runs no destructor, so the handle is closed here, while m_useLock is still released as a
    // member.
    auto fail = [this](int code) {
        const QString message = sqliteMessage(m_db, code);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw EngineError(message);
    };
    if (rc != SQLITE_OK)
        fail(rc);
    sqlite3_extended_result_codes(m_db, 1);
    // A lock held by another connection is waited on for up to 2000 ms before a step fails as
    // busy.
    sqlite3_busy_timeout(m_db, 2000);
    // These registrations let translated SQL that relies on the case-folding LIKE or the Russian
    // collation prepare on this connection.
    installCaseFoldingLike(m_db);
    registerRussianCollation(m_db);
    // The snapshot begins with the first read after BEGIN, not with BEGIN itself.
    for (const char *sql : {"PRAGMA query_only=ON", "BEGIN", "SELECT count(*) FROM sqlite_master"}) {
        // query_only refuses writes although the file was opened read-write. BEGIN is deferred,
        // and the count over sqlite_master is the first read that fixes the snapshot.
        const int r = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (r != SQLITE_OK)
            fail(r);
    }
}

// release() clears or nulls everything it closes, so running it again here after an explicit call
// does nothing further.
ReadSnapshot::~ReadSnapshot() { release(); }

int ReadSnapshot::prepare(const QString &localSql)
{
    if (m_server) {
        ServerConnection &server = *m_server;
        // The column lookup reads pg_catalog for the current schema, in column order, skipping
        // dropped columns and one named rowid.
        const TranslatedSql tr = translateSql(localSql, [&server](const QString &table) {
            ServerStatement st(server, QStringLiteral(
                                           "SELECT a.attname FROM pg_catalog.pg_attribute a "
                                           "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                                           "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                           "WHERE n.nspname = current_schema() AND c.relname = ?1 AND a.attnum > 0 "
                                           "AND NOT a.attisdropped AND a.attname <> 'rowid' ORDER BY a.attnum"));
            st.bind(1, table);
            QStringList names;
            while (st.step())
                names << st.column(0).toString();
            return names;
        });
        // m_sortAsCompound grows in step with m_serverStatements, so both share the same statement
        // number.
        m_serverStatements.push_back(std::make_unique<ServerStatement>(server, tr.sql));
        m_sortAsCompound.push_back(tr.unorderedCompound);
        return int(m_serverStatements.size()) - 1;
    }
    if (!m_db)
        throw EngineError(QStringLiteral("Снимок базы данных уже закрыт"));
    sqlite3 *db = m_db;
    const TranslatedSql tr = translateSql(localSql, [db](const QString &table) {
        QStringList names;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1)", -1, &st, nullptr) == SQLITE_OK) {
            const QByteArray t = table.toUtf8();
            sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
        return names;
    });
    const QByteArray utf8 = tr.sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    // Empty or comment-only SQL prepares OK but with a null statement, which is why the check
    // below also tests st.
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &st, nullptr);
    if (rc != SQLITE_OK || !st) {
        const QString message = rc != SQLITE_OK ? sqliteMessage(m_db, rc) : QStringLiteral("Пустой текст SQL");
        sqlite3_finalize(st);
        throw EngineError(message);
    }
    m_statements.push_back(st);
    return int(m_statements.size()) - 1;
}

QStringList ReadSnapshot::columns(int statement) const
{
    QStringList out;
    // An out-of-range number gives an empty list, not an error.
    if (statement < 0 || statement >= statementCount())
        return out;
    if (m_server) {
        const ServerStatement &st = *m_serverStatements[size_t(statement)];
        for (int i = 0; i < st.columnCount(); ++i)
            out << st.columnName(i);
        return out;
    }
    sqlite3_stmt *st = m_statements[size_t(statement)];
    for (int i = 0; i < sqlite3_column_count(st); ++i)
        out << QString::fromUtf8(sqlite3_column_name(st, i));
    return out;
}

ReadSnapshot::Result ReadSnapshot::run(int statement)
{
    // After release() both handles are gone, so running then fails with the closed-snapshot
    // message, as does a bad number.
    if ((!m_db && !m_server) || statement < 0 || statement >= statementCount())
        throw EngineError(QStringLiteral("Снимок базы данных уже закрыт"));
    if (m_server) {
        ServerStatement &st = *m_serverStatements[size_t(statement)];
        Result result;
        result.columns = columns(statement);
        // The statement is reset before and after stepping, so the same number can be run again
        // from its first row.
        st.reset();
        while (!m_interrupted.load() && st.step()) {
            std::vector<QVariant> row;
            row.reserve(size_t(st.columnCount()));
            for (int i = 0; i < st.columnCount(); ++i)
                row.push_back(st.column(i));
            result.rows.push_back(std::move(row));
        }
        st.reset();
        // The rows already collected are dropped by throwing.
        if (m_interrupted.load())
            throw EngineError(QStringLiteral("Запрос прерван"));
        if (m_sortAsCompound[size_t(statement)])
            sortAsCompound(result.rows);
        return result;
    }
    sqlite3_stmt *st = m_statements[size_t(statement)];
    Result result;
    const int n = sqlite3_column_count(st);
    for (int i = 0; i < n; ++i)
        result.columns << QString::fromUtf8(sqlite3_column_name(st, i));
    int rc;
    // The flag is checked before each step. sqlite3_interrupt() from interrupt() ends a step
    // already under way.
    while (!m_interrupted.load() && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<QVariant> row;
        row.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            row.push_back(columnValue(st, i));
        result.rows.push_back(std::move(row));
    }
    // An interrupt forces SQLITE_INTERRUPT even if stepping reached SQLITE_DONE, so an interrupted
    // run always throws.
    if (m_interrupted.load())
        rc = SQLITE_INTERRUPT;
    // The reset comes before the check, so the statement stays reusable even when this run throws.
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        throw EngineError(sqliteMessage(m_db, rc));
    return result;
}

void ReadSnapshot::release()
{
    for (sqlite3_stmt *st : m_statements)
        sqlite3_finalize(st);
    m_statements.clear();
    m_serverStatements.clear();
    // Under the mutex, interrupt() sees either an open connection or null, never one being closed.
    std::lock_guard lock(m_closing);
    if (m_server) {
        try {
            m_server->exec(QStringLiteral("COMMIT"));
        } catch (const EngineError &) {
            // Nothing was written: a lost connection ends the transaction as well.
        }
        m_server.reset();
    }
    if (m_db) {
        // COMMIT ends the read transaction and with it the pinned snapshot. Its result is ignored
        // because nothing was written.
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    // The use lock is released last, after the file is closed, so a restore cannot start while the
    // handle is still open.
    m_useLock.reset();
}

void ReadSnapshot::interrupt()
{
    // The flag is set before the mutex is taken, so a run() stops at its next check even while
    // release() holds the lock.
    m_interrupted.store(true);
    std::lock_guard lock(m_closing);
    if (m_db)
        sqlite3_interrupt(m_db);
    if (m_server)
        m_server->cancel();
}

}  // namespace orvelan
