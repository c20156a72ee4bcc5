#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orvelan {

class ServerConnection;
class ServerStatement;

class DatabaseUseLock;

// The database of an alias as it stood at one moment, read on a connection of its own.
// Opening it begins a read transaction and reads once, which pins the WAL snapshot: whatever
// other connections write afterwards stays invisible to it until it is released, while their
// writes go on unhindered. Statements are prepared up front (so a missing table or field is
// found at once) and may then be run on another thread, one at a time.
class ReadSnapshot {
public:
    // One result, whole: column names and rows of values as SQLite gives them.
    struct Result {
        QStringList columns;
        std::vector<std::vector<QVariant>> rows;
        int column(const QString &name) const;  // -1 when absent (case ignored)
    };

    explicit ReadSnapshot(const QString &alias);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

    // Translates a local SQL text and prepares it; throws EngineError as opening a query would.
    // Returns the statement's number for run().
    int prepare(const QString &localSql);
    int statementCount() const { return int(m_statements.size() + m_serverStatements.size()); }
    // Result column names of a prepared statement.
    QStringList columns(int statement) const;
    // Steps a prepared statement through; throws EngineError (also after interrupt()).
    Result run(int statement);
    // Ends the read transaction and closes the connection: later writes are no longer held back
    // from the checkpoint. Called from the thread that runs the statements.
    void release();
    // Makes a running or later run() stop with an error; safe from any thread.
    void interrupt();

private:
    std::unique_ptr<DatabaseUseLock> m_useLock;  // held while the file is open
    sqlite3 *m_db = nullptr;
    std::vector<sqlite3_stmt *> m_statements;
    // On a server: a connection of its own in one REPEATABLE READ READ ONLY transaction.
    std::unique_ptr<ServerConnection> m_server;
    std::vector<std::unique_ptr<ServerStatement>> m_serverStatements;
    std::vector<bool> m_sortAsCompound;  // per server statement: rows put in the file's order
    std::atomic<bool> m_interrupted{false};
    std::mutex m_closing;  // interrupt() never meets a connection being closed
};

}  // namespace orvelan
