/*
 * Gives each test a private database: a SQLite file under a temporary directory, or a freshly
 * created PostgreSQL database when ORVELAN_TEST_SERVER is set. The constructor redirects the XDG
 * folders, creates the server database and points the default alias at it, then optionally builds
 * every table. The destructor closes connections and only then drops the server database. Queries
 * go through the shared Database, while onDisk and execElsewhere open separate connections to see
 * or do what another program would. The SQL-building helpers return the SQLite or PostgreSQL
 * spelling of the same thing, so one test body runs on both storages.
 */
#include "TestDatabase.h"
#include "Alias.h"
#include "Database.h"
#include "DialogAnswerer.h"
#include "RussianCollation.h"
#include "SchemaBuilder.h"
#include "ServerConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QStringList>
#include <sqlite3.h>

namespace orvelan {

namespace {

// The URI of another database on the same server: the path part names the database.
QString withDatabase(const QString &uri, const QString &name)
{
    const int authority = uri.indexOf(QLatin1String("://")) + 3;
    int pathStart = uri.indexOf(QLatin1Char('/'), authority);
    const int query = uri.indexOf(QLatin1Char('?'), authority);
    if (pathStart < 0 || (query >= 0 && pathStart > query))
        pathStart = query < 0 ? int(uri.size()) : query;
    // The old path runs up to the query or the end, so it is cut out whole and the query is kept.
    const int pathEnd = query < 0 ? int(uri.size()) : query;
    return uri.left(pathStart) + QLatin1Char('/') + name + uri.mid(pathEnd);
}

// Every row a statement gives, columns joined by '|', rows by '\n'.
template <class AnyStatement>
QString joinedRows(AnyStatement &st)
{
    // A null column becomes an empty string through toString, so null and empty text look alike;
    // no rows gives an empty string.
    QStringList lines;
    while (st.step()) {
        QStringList cols;
        for (int i = 0; i < st.columnCount(); ++i)
            cols << st.column(i).toString();
        lines << cols.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char('\n'));
}

// A server's value as SQLite gives it as text: a real keeps its point ("0.0"), 15 digits.
QString asSqliteText(const QVariant &v)
{
    if (v.typeId() != QMetaType::Double)
        return v.toString();
    QString s = QString::number(v.toDouble(), 'g', 15);
    // Examples: 3.0 formats as "3" and becomes "3.0"; 1e20 formats as "1e+20" and becomes
    // "1.0e+20", since ".0" goes before the 'e'. Infinity and NaN texts are left as they are.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1String("inf")) && !s.contains(QLatin1String("nan"))) {
        const qsizetype e = s.indexOf(QLatin1Char('e'));
        s.insert(e < 0 ? s.size() : e, QLatin1String(".0"));
    }
    return s;
}

}  // namespace

QString TestDatabase::testServer() { return qEnvironmentVariable("ORVELAN_TEST_SERVER"); }

TestDatabase::TestDatabase(bool createTables)
{
    failUnansweredMessageBoxes();
    Database::closeAll();
    // Alias settings and the default database file now land inside m_dir and disappear with it.
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toUtf8());
    // The data folder the default alias uses (data/Orvelan, the same place ToolProcess expects) is
    // created up front.
    QDir().mkpath(m_dir.path() + QStringLiteral("/data/Orvelan"));
    if (onServer()) {
        // A name no other test running at the same time can hold.
        m_serverDatabase = QStringLiteral("orvelan_test_%1_%2")
                               .arg(QCoreApplication::applicationPid())
                               .arg(QRandomGenerator::global()->generate64(), 0, 36);
        // This runs on the connection to the configured server URI, before withDatabase rewrites
        // the path to name the new database.
        ServerConnection(testServer()).exec(QStringLiteral("CREATE DATABASE %1").arg(m_serverDatabase));
        m_serverUri = withDatabase(testServer(), m_serverDatabase);
        // From here on, path() and every Database opened through the default alias reach the
        // test's own server database.
        Alias::setPath(Alias::kDefault, m_serverUri);
    }
    if (createTables) {
        m_db = Database::openFile(path(), true);
        createAllTables(*m_db);
    }
}

TestDatabase::~TestDatabase()
{
    // Connections are released before the drop; WITH (FORCE) also ends any sessions still
    // attached. Exceptions are swallowed so the destructor never throws.
    m_db.reset();
    Database::closeAll();
    if (!m_serverDatabase.isEmpty()) {
        try {
            ServerConnection(testServer()).exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_serverDatabase));
        } catch (const std::exception &) {
            // A database left behind goes with the throw-away cluster.
        }
    }
}

void TestDatabase::close()
{
    // The next db() call reopens the connection lazily.
    m_db.reset();
    Database::closeAll();
}

// An empty m_serverUri means the file storage is in use.
QString TestDatabase::path() const { return m_serverUri.isEmpty() ? Alias::defaultDatabaseFile() : m_serverUri; }

Database &TestDatabase::db()
{
    // The connection opens on first use, so a TestDatabase built with createTables false connects
    // only when asked.
    if (!m_db)
        m_db = Database::openFile(path(), true);
    return *m_db;
}

void TestDatabase::exec(const QString &sql) { db().exec(sql); }

QString TestDatabase::scalar(const QString &sql)
{
    Statement st(db(), sql);
    // No row gives an empty string, just as a null first column does.
    return st.step() ? st.column(0).toString() : QString();
}

QString TestDatabase::rows(const QString &sql)
{
    Statement st(db(), sql);
    return joinedRows(st);
}

QString TestDatabase::onDisk(const QString &sql)
{
    if (!m_serverUri.isEmpty()) {  // another connection sees only what was committed
        ServerConnection other(m_serverUri);
        try {
            ServerStatement st(other, sql);
            QStringList lines;
            while (st.step()) {
                QStringList cols;
                for (int i = 0; i < st.columnCount(); ++i)
                    cols << asSqliteText(st.column(i));
                lines << cols.join(QLatin1Char('|'));
            }
            return lines.join(QLatin1Char('\n'));
        } catch (const std::exception &e) {
            // A failure comes back as "<error: ...>" text rather than a throw, so a test can
            // compare it like any result.
            return QStringLiteral("<error: %1>").arg(QString::fromUtf8(e.what()));
        }
    }
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(path().toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open may still allocate a handle, and sqlite3_close releases it; sqlite3_close
        // also accepts null.
        sqlite3_close(h);
        return QStringLiteral("<cannot open>");
    }
    sqlite3_stmt *st = nullptr;
    QStringList lines;
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cols;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                cols << (t ? QString::fromUtf8(t) : QString());
            }
            lines << cols.join(QLatin1Char('|'));
        }
    } else {
        // When preparing fails, the error message becomes the only line.
        lines << QStringLiteral("<error: %1>").arg(QString::fromUtf8(sqlite3_errmsg(h)));
    }
    // sqlite3_finalize accepts a null statement, so this runs on both the success and the failure
    // path.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return lines.join(QLatin1Char('\n'));
}

bool TestDatabase::execElsewhere(const QString &sql)
{
    if (!m_serverUri.isEmpty()) {
        try {
            ServerConnection(m_serverUri).exec(sql);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }
    sqlite3 *h = nullptr;
    const bool opened = sqlite3_open_v2(path().toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    // This waits up to five seconds for a lock held by another connection instead of failing at
    // once.
    sqlite3_busy_timeout(h, 5000);
    registerRussianCollation(h);
    const bool ok = opened && sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // The handle is closed even when opening failed, and ok stays false in that case.
    sqlite3_close_v2(h);
    return ok;
}

void TestDatabase::addTrigger(const QString &name, const QString &when, const QString &table, const QString &statement)
{
    if (!onServer()) {
        exec(QStringLiteral("CREATE TRIGGER %1 %2 ON %3 BEGIN %4; END").arg(name, when, table, statement));
        return;
    }
    // The statement becomes the body of a plpgsql function named name_run. The $t$ quoting means
    // quotes inside the statement need no escaping, and RETURN NEW lets the row go on.
    exec(QStringLiteral("CREATE FUNCTION %1_run() RETURNS trigger LANGUAGE plpgsql AS $t$ BEGIN %2; "
                        "RETURN NEW; END $t$")
             .arg(name, statement));
    // FOR EACH ROW matches SQLite, whose triggers always fire per row.
    exec(QStringLiteral("CREATE TRIGGER %1 %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1_run()").arg(name, when, table));
}

void TestDatabase::addRefusal(const QString &name, const QString &when, const QString &table, const QString &message,
                              const QString &condition)
{
    // Doubling single quotes turns the message into a literal both storages accept: it's becomes
    // 'it''s'.
    const QString quoted = QLatin1Char('\'') + QString(message).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    if (onServer()) {
        const QString refuse = QStringLiteral("RAISE EXCEPTION %1").arg(quoted);
        addTrigger(name, when, table,
                   condition.isEmpty() ? refuse : QStringLiteral("IF %1 THEN %2; END IF").arg(condition, refuse));
        return;
    }
    // In SQLite the WHERE clause makes RAISE fire only for rows where the condition holds.
    addTrigger(name, when, table,
               QStringLiteral("SELECT RAISE(ABORT, %1)").arg(quoted) +
                   (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition));
}

void TestDatabase::dropTrigger(const QString &name, const QString &table)
{
    if (!onServer()) {
        exec(QStringLiteral("DROP TRIGGER %1").arg(name));
        return;
    }
    // On the server a trigger belongs to its table, and the helper function addTrigger made must
    // be dropped separately.
    exec(QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table));
    exec(QStringLiteral("DROP FUNCTION %1_run()").arg(name));
}

QString TestDatabase::russianOrder(const QString &expr, bool descending)
{
    return db().dialect().russianOrder(expr, descending);
}

QString TestDatabase::storedKindSql(const QString &expr) const
{
    if (!onServer())
        return QStringLiteral("typeof(%1)").arg(expr);
    // Null is tested first, because pg_typeof on a null column still gives the column's type.
    // Dates report as text, and any unlisted type reports PostgreSQL's own name.
    return QStringLiteral("CASE WHEN (%1) IS NULL THEN 'null' ELSE CASE pg_typeof(%1)::text "
                          "WHEN 'integer' THEN 'integer' WHEN 'bigint' THEN 'integer' WHEN 'smallint' THEN 'integer' "
                          "WHEN 'double precision' THEN 'real' WHEN 'real' THEN 'real' "
                          "WHEN 'character varying' THEN 'text' WHEN 'text' THEN 'text' WHEN 'date' THEN 'text' "
                          "ELSE pg_typeof(%1)::text END END")
        .arg(expr);
}

QString TestDatabase::quotedSql(const QString &expr) const
{
    if (!onServer())
        return QStringLiteral("quote(%1)").arg(expr);
    // A real through numeric has SQLite's 15 digits; the point is added to a whole one. The
    // branch casting to a real runs only for a real value, so a text column parses and never fails.
    return QStringLiteral("CASE WHEN (%1) IS NULL THEN 'NULL' "
                          "WHEN pg_typeof(%1) IN ('smallint'::regtype, 'integer'::regtype, 'bigint'::regtype, "
                          "'numeric'::regtype) THEN (%1)::text "
                          "WHEN pg_typeof(%1) IN ('real'::regtype, 'double precision'::regtype) THEN "
                          "CASE WHEN strpos((%1)::text::float8::numeric::text, '.') = 0 "
                          "THEN (%1)::text::float8::numeric::text || '.0' ELSE (%1)::text::float8::numeric::text END "
                          "ELSE quote_literal((%1)::text) END")
        .arg(expr);
}

QString TestDatabase::storedText(const QString &text)
{
    if (!onServer())
        return text;
    int end = int(text.size());
    // Only trailing spaces are trimmed: "ab  " becomes "ab" on a server and is returned unchanged
    // on a file.
    while (end > 0 && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.left(end);
}

}  // namespace orvelan
