#include "Database.h"
#include "ChangeListener.h"
#include "Alias.h"
#include "DatabaseUseLock.h"
#include "EngineError.h"
#include "FieldValue.h"
#include "FileInPlace.h"
#include "LocalWrites.h"
#include "PrivateFiles.h"
#include "RussianCollation.h"
#include "Schema.h"
#include "SchemaVersion.h"
#include "ServerConnection.h"
#include "SqlLike.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>

namespace orvelan {

namespace {
QMap<QString, std::weak_ptr<Database>> &openDatabases()
{
    static QMap<QString, std::weak_ptr<Database>> map;
    return map;
}
}  // namespace

namespace {

QByteArray fileName(const QString &path) { return QFile::encodeName(path); }

// Why writing to a database file fails, as far as the file system tells: the folder (where the
// -wal and -shm files are made), the file itself, or a -shm/-wal file left behind read-only by a
// session that could only read (SQLite makes them with the database file's permissions).
QString writeObstacle(const QString &path, const QString &detail)
{
    if (path.isEmpty())
        return {};
    const auto denied = [](const QString &p, int mode) { return ::access(fileName(p).constData(), mode) == 0 ? 0 : errno; };
    const QString dir = QFileInfo(path).absolutePath();
    if (const int e = denied(path, R_OK); e && e != ENOENT)
        return QStringLiteral("Нет права чтения файла базы данных %1 (%2)").arg(path, detail);
    if (const int e = denied(path, W_OK); e == EROFS)
        return QStringLiteral("Диск с папкой %1 доступен только для чтения (%2)").arg(dir, detail);
    else if (e && e != ENOENT)
        return QStringLiteral("Нет права записи в файл базы данных %1 (%2)").arg(path, detail);
    for (const char *suffix : {"-shm", "-wal"}) {
        const QString aside = path + QLatin1String(suffix);
        if (const int e = denied(aside, W_OK); e && e != ENOENT)
            return QStringLiteral("Служебный файл %1 доступен только для чтения: его оставил сеанс, открывший базу "
                                  "данных только для чтения. Закройте все программы, работающие с базой, и удалите "
                                  "этот файл или дайте право записи в него (%2)")
                .arg(aside, detail);
    }
    if (const int e = denied(dir, W_OK); e == EROFS)
        return QStringLiteral("Диск с папкой %1 доступен только для чтения (%2)").arg(dir, detail);
    else if (e && e != ENOENT)
        return QStringLiteral("Нет права записи в папку %1, где лежит база данных и создаются её служебные файлы -wal и "
                              "-shm (%2)")
            .arg(dir, detail);
    return {};
}

}  // namespace

QString sqliteMessage(sqlite3 *db, int rc)
{
    const QString detail = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    const int systemError = db ? sqlite3_system_errno(db) : 0;
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("База данных занята другим процессом (%1)").arg(detail);
    case SQLITE_CONSTRAINT:
        // A trigger's RAISE is the database refusing the row in its own words, not a key.
        if (db && sqlite3_extended_errcode(db) == SQLITE_CONSTRAINT_TRIGGER)
            return QStringLiteral("База данных отклонила запись (%1)").arg(detail);
        return QStringLiteral("Нарушение ключа (%1)").arg(detail);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return QStringLiteral("Файл базы данных повреждён или не является базой данных (%1)").arg(detail);
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN: {
        const char *file = db ? sqlite3_db_filename(db, "main") : nullptr;
        const QString obstacle = writeObstacle(file ? QString::fromUtf8(file) : QString(), detail);
        if (!obstacle.isEmpty())
            return obstacle;
        if ((rc & 0xFF) == SQLITE_READONLY)
            return QStringLiteral("База данных открыта только для чтения (%1)").arg(detail);
        return QStringLiteral("Ошибка базы данных: %1").arg(detail);
    }
    case SQLITE_FULL:
        return QStringLiteral("Нет места на диске (%1)").arg(detail);
    case SQLITE_IOERR:
        // A full disk met while growing the -shm file or the journal comes as an I/O error.
        if (systemError == ENOSPC || systemError == EDQUOT)
            return QStringLiteral("Нет места на диске (%1: %2)").arg(detail, QString::fromLocal8Bit(std::strerror(systemError)));
        if (systemError)
            return QStringLiteral("Ошибка базы данных: %1 (%2)").arg(detail, QString::fromLocal8Bit(std::strerror(systemError)));
        return QStringLiteral("Ошибка базы данных: %1").arg(detail);
    case SQLITE_INTERRUPT:
        return QStringLiteral("Запрос прерван (%1)").arg(detail);
    default:
        return QStringLiteral("Ошибка базы данных: %1").arg(detail);
    }
}

namespace {

// True when a text after the first statement holds another one (not only blanks, comments or ";").
bool moreStatements(sqlite3 *db, const char *tail, const char *end)
{
    while (tail < end) {
        sqlite3_stmt *st = nullptr;
        const char *rest = nullptr;
        const int rc = sqlite3_prepare_v2(db, tail, int(end - tail), &st, &rest);
        if (st) {
            sqlite3_finalize(st);
            return true;
        }
        if (rc != SQLITE_OK)
            return true;
        if (!rest || rest <= tail)
            return false;
        tail = rest;
    }
    return false;
}

}  // namespace

namespace {

const QString kSeveralStatements =
    QStringLiteral("Текст SQL содержит больше одного оператора; ни один не выполнен, выполните их по одному");

// Whether a text holds a second statement after its first `;` (outside literals, quoted names and
// comments; a closing `;` or comment is none). SQLite's prepare tells it on a file; the server
// would read such a text otherwise (a second statement as a syntax error of the first).
bool holdsSeveralStatements(const QString &sql)
{
    const qsizetype n = sql.size();
    bool ended = false;  // a `;` has closed the first statement
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char(';')) {
            ended = true;
            ++i;
        } else if (ended) {
            return true;
        } else if (c == QLatin1Char('$') && i + 1 < n && !sql[i + 1].isDigit() &&
                   (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == QLatin1Char('_')))) {
            // The server's dollar quoting ($$…$$, $tag$…$tag$) of a function's body.
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                ++j;
            if (j < n && sql[j] == QLatin1Char('$')) {
                const QString tag = sql.mid(i, j + 1 - i);
                const qsizetype end = sql.indexOf(tag, j + 1);
                i = end < 0 ? n : end + tag.size();
            } else {
                i = j;
            }
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            // A literal or a quoted name, a doubled closing mark staying inside.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            ++i;
            while (i < n) {
                if (sql[i] == close) {
                    if (close != QLatin1Char(']') && i + 1 < n && sql[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else {
            ++i;
        }
    }
    return false;
}

}  // namespace

void requireWholeSqlText(const QString &sql)
{
    if (const qsizetype at = sql.indexOf(QChar(0)); at >= 0)
        throw EngineError(QStringLiteral("Текст SQL содержит нулевой символ (позиция %1): SQLite прочёл бы его только до "
                                         "этого места; текст не выполнен")
                              .arg(at + 1));
    if (const qsizetype at = loneSurrogateAt(sql); at >= 0)
        throw EngineError(QStringLiteral("Текст SQL содержит непарный суррогат UTF-16 (позиция %1), который не является "
                                         "символом; текст не выполнен")
                              .arg(at + 1));
}

Statement::Statement(Database &db, const QString &sql) : m_db(db.handle())
{
    if (db.onServer()) {
        requireWholeSqlText(sql);  // libpq, too, reads a text only up to a NUL
        if (holdsSeveralStatements(sql))
            throw EngineError(kSeveralStatements);
        m_server = std::make_unique<ServerStatement>(*db.server(), sql);
    } else {
        prepare(sql);
    }
}

Statement::Statement(sqlite3 *db, const QString &sql) : m_db(db) { prepare(sql); }

void Statement::prepare(const QString &sql)
{
    sqlite3 *db = m_db;
    requireWholeSqlText(sql);
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        const QString msg = sqliteMessage(db, rc);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw EngineError(msg);
    }
    if (!m_stmt)
        throw EngineError(QStringLiteral("Пустой текст SQL"));
    // Running the first statement and dropping the rest would report success for work not done.
    if (tail && moreStatements(db, tail, utf8.constData() + utf8.size())) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw EngineError(kSeveralStatements);
    }
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

int Statement::parameterCount() const { return m_server ? m_server->parameterCount() : sqlite3_bind_parameter_count(m_stmt); }

void Statement::bind(int index, const QVariant &value)
{
    // A value bound as text is refused on either storage when it holds no text: SQLite would
    // store "?" for a lone surrogate, the server a replacement character.
    static const QList<int> notText{QMetaType::Int,    QMetaType::LongLong, QMetaType::UInt, QMetaType::Bool,
                                    QMetaType::Double, QMetaType::Float,    QMetaType::QDate};
    if (value.isValid() && !value.isNull() && !notText.contains(value.typeId()))
        if (const qsizetype at = loneSurrogateAt(value.toString()); at >= 0)
            throw EngineError(QStringLiteral("Значение параметра %1 содержит непарный суррогат UTF-16 (позиция %2), "
                                             "который не является символом")
                                  .arg(index)
                                  .arg(at + 1));
    if (m_server)
        return m_server->bind(index, value);
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QDate:
            // isoDate also writes years before 1, which Qt's ISO format leaves empty.
            rc = sqlite3_bind_text(m_stmt, index, isoDate(value.toDate()).toUtf8().constData(), -1, SQLITE_TRANSIENT);
            break;
        default: {
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        throw EngineError(sqliteMessage(m_db, rc));
}

bool Statement::step()
{
    if (m_server)
        return m_server->step();
    if (!sqlite3_stmt_busy(m_stmt) && !sqlite3_stmt_readonly(m_stmt))
        requireFileInPlace(m_db);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString msg = sqliteMessage(m_db, rc);
    sqlite3_reset(m_stmt);
    throw EngineError(msg);
}

void Statement::reset()
{
    if (m_server)
        return m_server->reset();
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const { return m_server ? m_server->columnCount() : sqlite3_column_count(m_stmt); }

QString Statement::columnName(int i) const
{
    return m_server ? m_server->columnName(i) : QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

QVariant Statement::column(int i) const
{
    if (m_server)
        return m_server->column(i);
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, i));
    case SQLITE_NULL: return QVariant();
    default: {
        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i)));
    }
    }
}

qint64 Statement::columnInt64(int i) const { return m_server ? m_server->columnInt64(i) : sqlite3_column_int64(m_stmt, i); }

bool Statement::isReadOnly() const { return m_server ? m_server->isReadOnly() : sqlite3_stmt_readonly(m_stmt) != 0; }

Database::Database(const QString &path, bool create) : m_path(path), m_localWrites(std::make_unique<LocalWrites>())
{
    if (isServerUri(path)) {
        // The server's database is made by its administrator (or a test), never implied by a URI.
        m_dialect.storage = Storage::Server;
        m_server = std::make_unique<ServerConnection>(path);
        return;
    }
    if (!create && !QFileInfo::exists(path))
        throw EngineError(QStringLiteral("Нет файла базы данных: %1").arg(path));
    // Taken before the file is opened and let go after it is closed: a restore never replaces
    // the file under this connection, nor does this connection open a file half replaced.
    m_useLock = DatabaseUseLock::forConnection(path);
    // A connection is used by one thread at a time (a worker has connections of its own), so
    // SQLite's lock around every call of it is only a cost: most of a large export's reads.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    // A new file is made owner-only first: SQLite gives its -wal and -shm files the same rights.
    if (create && !QFileInfo::exists(path))
        createPrivateFile(path);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = sqliteMessage(m_db, rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw EngineError(QStringLiteral("Не удалось открыть базу данных %1: %2").arg(path, msg));
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 2000);
    installCaseFoldingLike(m_db);
    registerRussianCollation(m_db);
    try {
        // Reading the schema first makes a file that is no database fail here, not later.
        exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        refuseNewerSchema(m_db);
        // WAL with full sync: a posted row is on disk when post returns.
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("PRAGMA synchronous=FULL"));
        upgradeSchema(m_db);
    } catch (const EngineError &e) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw EngineError(QStringLiteral("Не удалось открыть базу данных %1: %2").arg(path, e.message()));
    }
}

Database::~Database() { sqlite3_close_v2(m_db); }

std::shared_ptr<Database> Database::open(const QString &alias) { return openFile(Alias::resolve(alias)); }

std::shared_ptr<Database> Database::openFile(const QString &path, bool create)
{
    const QString key = isServerUri(path) ? path : QFileInfo(path).absoluteFilePath();
    if (auto existing = openDatabases().value(key).lock())
        return existing;
    std::shared_ptr<Database> db(new Database(key, create));
    openDatabases().insert(key, db);
    return db;
}

ChangeListener *Database::changeListener()
{
    // Its signals are delivered by the event loop's thread: a dataset elsewhere does without.
    if (!m_server || !QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return nullptr;
    if (m_listenerTried)
        return m_listener.get();
    m_listenerTried = true;
    try {
        m_listener = std::make_unique<ChangeListener>(m_path, m_server.get());
    } catch (const EngineError &) {
        // Views then show others' rows when read again, as on a file.
    }
    return m_listener.get();
}

void Database::closeAll()
{
    openDatabases().clear();
}

void Database::exec(const QString &sql)
{
    requireWholeSqlText(sql);
    if (m_server)
        return m_server->exec(sql);
    const QByteArray utf8 = sql.toUtf8();
    const char *at = utf8.constData();
    const char *const end = at + utf8.size();
    bool ran = false;
    while (at < end) {
        sqlite3_stmt *st = nullptr;
        const char *rest = nullptr;
        int rc = sqlite3_prepare_v2(m_db, at, int(end - at), &st, &rest);
        if (rc == SQLITE_OK && st) {
            ran = true;
            if (!sqlite3_stmt_readonly(st)) {
                try {
                    requireFileInPlace(m_db);
                } catch (...) {
                    sqlite3_finalize(st);
                    throw;
                }
            }
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK) {
            const QString msg = sqliteMessage(m_db, rc);
            sqlite3_finalize(st);
            throw EngineError(msg);
        }
        sqlite3_finalize(st);
        if (!rest || rest <= at)
            break;
        at = rest;
    }
    if (!ran)
        throw EngineError(QStringLiteral("Пустой текст SQL"));
}

qint64 Database::lastInsertId() const { return m_server ? m_server->lastInsertId() : sqlite3_last_insert_rowid(m_db); }

int Database::changes() const { return m_server ? m_server->changes() : sqlite3_changes(m_db); }

bool Database::inTransaction() const { return m_server ? m_server->inTransaction() : sqlite3_get_autocommit(m_db) == 0; }

// The server's catalogue, read in the current schema, answers what sqlite_master does on a file.
// The change record (ServerAudit.h) is the server's own, not one of the department's tables.
namespace {

const char *const kServerTables =
    "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') AND c.relname <> 'orvelan_audit'";
const char *const kServerIndexes =
    "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname = current_schema() AND c.relkind = 'i'";

}  // namespace

bool Database::hasTable(const QString &sqlName)
{
    if (m_server) {
        Statement st(*this, QLatin1String(kServerTables) + QStringLiteral(" AND lower(c.relname) = lower(?1)"));
        st.bind(1, sqlName);
        return st.step();
    }
    Statement st(m_db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE"));
    st.bind(1, sqlName);
    return st.step();
}

bool Database::hasIndex(const QString &sqlName)
{
    if (m_server) {
        Statement st(*this, QLatin1String(kServerIndexes) + QStringLiteral(" AND lower(c.relname) = lower(?1)"));
        st.bind(1, sqlName);
        return st.step();
    }
    Statement st(m_db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='index' AND name=?1 COLLATE NOCASE"));
    st.bind(1, sqlName);
    return st.step();
}

QStringList Database::tableNames()
{
    Statement st(*this, m_server ? QLatin1String(kServerTables) + QStringLiteral(" ORDER BY c.relname COLLATE \"C\"")
                                 : QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                                                  "'sqlite_%' ORDER BY name"));
    QStringList out;
    while (st.step())
        out << st.column(0).toString();
    return out;
}

std::vector<FieldDef> Database::storedFields(const QString &sqlName)
{
    if (m_server)
        return serverFields(sqlName);
    Statement st(m_db, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1)"));
    st.bind(1, sqlName);
    std::vector<FieldDef> out;
    while (st.step()) {
        const QString type = st.column(1).toString().toUpper();
        FieldDef f{st.column(0).toString(), FieldKind::Text, 0};
        if (type.startsWith(QLatin1String("INTEGER")))
            f.kind = st.column(2).toInt() ? FieldKind::AutoInc : FieldKind::Integer;
        else if (type.startsWith(QLatin1String("TEXT")) || type.startsWith(QLatin1String("VARCHAR"))) {
            f.kind = FieldKind::Text;
            const int open = type.indexOf(QLatin1Char('('));
            f.width = open < 0 ? 0 : type.mid(open + 1, type.indexOf(QLatin1Char(')')) - open - 1).toInt();
        } else if (type.startsWith(QLatin1String("DATE")))
            f.kind = FieldKind::Date;
        else if (type.startsWith(QLatin1String("REAL")) || type.startsWith(QLatin1String("FLOAT")) ||
                 type.startsWith(QLatin1String("DOUBLE")) || type.startsWith(QLatin1String("NUMERIC")))
            f.kind = FieldKind::Number;
        else if (type.startsWith(QLatin1String("CLOB")) || type.startsWith(QLatin1String("MEMO")))
            f.kind = FieldKind::Memo;
        out.push_back(f);
    }
    return out;
}

QStringList Database::indexFields(const QString &sqlIndexName)
{
    Statement st(*this, m_server ? QStringLiteral(
                                       "SELECT a.attname FROM pg_catalog.pg_index i "
                                       "JOIN pg_catalog.pg_class c ON c.oid = i.indexrelid "
                                       "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                       "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, seqno) "
                                       "JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
                                       "WHERE n.nspname = current_schema() AND c.relname = ?1 ORDER BY k.seqno")
                                 : QStringLiteral("SELECT name FROM pragma_index_info(?1) ORDER BY seqno"));
    st.bind(1, sqlIndexName);
    QStringList out;
    while (st.step())
        out << st.column(0).toString();
    return out;
}

// Fields of a server table from the declared types `orvelan-db create` gives them; the key column
// rowid is the engine's, never a field.
std::vector<FieldDef> Database::serverFields(const QString &sqlName)
{
    Statement st(*this, QStringLiteral(
                            "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attidentity <> '' "
                            "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                            "WHERE n.nspname = current_schema() AND c.relname = ?1 AND a.attnum > 0 "
                            "AND NOT a.attisdropped AND a.attname <> 'rowid' ORDER BY a.attnum"));
    st.bind(1, sqlName);
    std::vector<FieldDef> out;
    while (st.step()) {
        const QString type = st.column(1).toString();
        FieldDef f{st.column(0).toString(), FieldKind::Text, 0};
        if (type == QLatin1String("integer") || type == QLatin1String("bigint") || type == QLatin1String("smallint"))
            f.kind = st.column(2).toLongLong() ? FieldKind::AutoInc : FieldKind::Integer;
        else if (type.startsWith(QLatin1String("character varying(")))
            f.width = type.mid(18, type.indexOf(QLatin1Char(')')) - 18).toInt();
        else if (type == QLatin1String("date"))
            f.kind = FieldKind::Date;
        else if (type == QLatin1String("double precision") || type == QLatin1String("real") ||
                 type.startsWith(QLatin1String("numeric")))
            f.kind = FieldKind::Number;
        else if (type == QLatin1String("text"))
            f.kind = FieldKind::Memo;
        out.push_back(f);
    }
    return out;
}

}  // namespace orvelan
