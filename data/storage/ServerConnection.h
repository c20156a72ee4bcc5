#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ServerLogin.h"

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace orvelan {

class ServerStatement;

// A connection to a PostgreSQL server through libpq, opened from the URI an alias holds. A
// password comes the standard libpq ways (~/.pgpass, PGPASSWORD, a service file), or from a login
// the user typed into the program (ServerLogin), which lives in memory only.
// A connection found lost (the server restarted, the session ended) is made again on the next
// statement with the same login, and every statement prepared on it is prepared again.
class ServerConnection {
public:
    // Throws EngineError in plain words: server not reachable, login refused, no such database;
    // LoginCancelled when the server wanted a password and the user closed the login box.
    explicit ServerConnection(const QString &uri);
    // Logs in with exactly this user and password, asking nobody (the login box's attempt).
    ServerConnection(const QString &uri, const ServerLogin::Credentials &given);
    // Logs in with a login typed before, or libpq's own ways when there is none, asking nobody:
    // safe on a thread without windows.
    ServerConnection(const QString &uri, const std::optional<ServerLogin::Credentials> &known);
    ~ServerConnection();
    ServerConnection(const ServerConnection &) = delete;
    ServerConnection &operator=(const ServerConnection &) = delete;

    // Runs every statement of a text in turn (the engine's own scripts; no parameters).
    void exec(const QString &sql);
    qint64 lastInsertId() const { return m_lastInsertId; }
    int changes() const { return m_changes; }
    const QString &uri() const { return m_uri; }
    // Asks the server to stop the statement running now; safe from any thread.
    void cancel();
    // Whether a transaction is open (or failed and not yet ended) on the connection.
    bool inTransaction() const;
    // The transaction the connection was lost in only read: its loss costs nothing, and the next
    // statement is not refused for it.
    void forgetLostTransaction() { m_lostTransaction = false; }

    // --- notifications (a connection that runs LISTEN) ---
    struct Notification {
        QString channel;
        QString payload;
        int senderPid = 0;  // the server process of the connection that sent it
    };
    // The socket to watch for input; -1 while the connection is lost.
    int socket() const;
    // The server process serving this connection (changes when it is made again).
    int backendPid() const;
    // Reads what the server sent and takes the notifications that came; false when the
    // connection is found lost (the next exec() makes it again).
    bool takeNotifications(std::vector<Notification> &out);

private:
    friend class ServerStatement;
    void connect(const std::optional<ServerLogin::Credentials> &login, bool mayAsk);
    void setUp();
    // Before each statement: a connection found lost is made again here (throwing while the
    // server is still away).
    void ensureConnected(bool rollingBack = false);
    // After a failed statement: a loss inside a transaction is remembered, its work is gone.
    void noteFailure();
    void finishCancel();

    pg_conn *m_conn = nullptr;
    std::mutex m_cancelLock;  // cancel() comes from other threads while a reconnect replaces it
    pg_cancel *m_cancel = nullptr;
    QString m_uri;
    quint64 m_generation = 0;  // counts the connections made: statements of an older one are prepared again
    int m_transactionBefore = 0;  // PQtransactionStatus when the last statement was sent
    bool m_lostTransaction = false;
    qint64 m_lastInsertId = 0;
    int m_changes = 0;
    quint64 m_nextName = 0;
};

// One statement prepared on the server under a name of its own, so several may be open at once
// on one connection as SQLite's are. Parameters are sent as text and typed by the server from
// their place in the statement.
class ServerStatement {
public:
    ServerStatement(ServerConnection &connection, const QString &sql);
    ~ServerStatement();
    ServerStatement(const ServerStatement &) = delete;
    ServerStatement &operator=(const ServerStatement &) = delete;

    int parameterCount() const { return int(m_params.size()); }
    void bind(int index, const QVariant &value);
    bool step();
    void reset();
    int columnCount() const { return m_columns.size(); }
    QString columnName(int i) const { return m_columns.value(i); }
    QVariant column(int i) const;
    qint64 columnInt64(int i) const;
    bool isReadOnly() const { return m_readOnly; }

private:
    void clearResult();
    void prepare();

    ServerConnection &m_connection;
    QByteArray m_sql;  // in the server's dialect, for preparing again on a new connection
    quint64 m_generation = 0;
    QByteArray m_name;
    QStringList m_columns;
    std::vector<QByteArray> m_params;
    std::vector<bool> m_paramNull;
    pg_result *m_result = nullptr;
    int m_row = -1;
    bool m_readOnly = false;
};

// The server's error of a result (or of the connection when there is none) in the words the
// engine uses for SQLite's: a key refused, no right to a table, the disk full, the server gone.
// `sql`, the statement refused, tells a refused change from a refused read.
QString serverMessage(pg_conn *connection, const pg_result *result, const QByteArray &sql = {});

}  // namespace orvelan
