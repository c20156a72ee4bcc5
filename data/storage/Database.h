#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "SqlDialect.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvelan {

struct FieldDef;
class Database;
class DatabaseUseLock;
class ServerConnection;
class ChangeListener;
class LocalWrites;
class ServerStatement;

// One prepared statement; finalised when it goes out of scope. A text holding more than one
// statement is refused before anything runs. Made on a connection, it runs on the connection's
// storage (a SQLite file or a server); made on a raw SQLite handle, on that file only.
class Statement {
public:
    Statement(Database &db, const QString &sql);
    Statement(sqlite3 *db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    int parameterCount() const;
    void bind(int index, const QVariant &value);  // 1-based, as SQLite counts
    bool step();                                   // true while a row is there
    void reset();
    int columnCount() const;
    QString columnName(int i) const;
    QVariant column(int i) const;
    qint64 columnInt64(int i) const;  // an integer column without the variant (key lists)
    bool isReadOnly() const;

private:
    void prepare(const QString &sql);
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    std::unique_ptr<ServerStatement> m_server;  // set on a server connection instead of m_stmt
};

// A connection to the database of an alias: its SQLite file, or the PostgreSQL server its URI
// names. Datasets of one alias share one connection.
class Database {
public:
    // The open database of an alias; throws when the alias or its file is missing.
    static std::shared_ptr<Database> open(const QString &alias);
    // Opens a file directly, creating it when asked (the database tool uses this); a server URI
    // opens that server's database, which must exist.
    static std::shared_ptr<Database> openFile(const QString &path, bool create = false);
    // Forgets the shared connections (a test pointing the alias elsewhere calls this).
    static void closeAll();

    ~Database();
    // The SQLite handle; null on a server, where only Statement(Database &, …) runs.
    sqlite3 *handle() const { return m_db; }
    const QString &path() const { return m_path; }
    const SqlDialect &dialect() const { return m_dialect; }
    bool onServer() const { return m_dialect.onServer(); }
    ServerConnection *server() const { return m_server.get(); }
    // On a server, what tells of other workstations' writes (made on first use, on the thread of
    // the event loop only); null on a file, off that thread, or when it cannot listen.
    ChangeListener *changeListener();
    // What tells of this program's own writes, table by table (on either storage).
    LocalWrites *localWrites() const { return m_localWrites.get(); }

    // Runs every statement of a text in turn (the engine's own scripts).
    void exec(const QString &sql);
    qint64 lastInsertId() const;
    int changes() const;
    // Whether a transaction is open on this connection.
    bool inTransaction() const;

    bool hasTable(const QString &sqlName);
    bool hasIndex(const QString &sqlName);
    QStringList tableNames();
    // Fields of a stored table with the kinds their declarations denote.
    std::vector<FieldDef> storedFields(const QString &sqlName);
    // Fields of a stored index, leading field first.
    QStringList indexFields(const QString &sqlIndexName);

private:
    explicit Database(const QString &path, bool create);
    std::vector<FieldDef> serverFields(const QString &sqlName);
    std::unique_ptr<DatabaseUseLock> m_useLock;  // held as long as the file is open
    sqlite3 *m_db = nullptr;
    QString m_path;
    SqlDialect m_dialect;
    std::unique_ptr<ServerConnection> m_server;
    std::unique_ptr<ChangeListener> m_listener;  // after m_server: it goes first
    bool m_listenerTried = false;
    std::unique_ptr<LocalWrites> m_localWrites;
};

// Refuses an SQL text SQLite would read otherwise than it is written: an embedded NUL ends the
// text for SQLite (what follows would neither run nor be refused), and a lone UTF-16 surrogate
// would become "?".
void requireWholeSqlText(const QString &sql);

// Message for the last failure on a connection, telling what the file system says of a write
// refused (the folder, the file or a left-over -shm) and of a full disk met as an I/O error.
QString sqliteMessage(sqlite3 *db, int rc);

}  // namespace orvelan
