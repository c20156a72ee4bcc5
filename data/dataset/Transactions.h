#pragma once

#include "Database.h"
#include "EngineError.h"
#include "ServerConnection.h"

namespace orvelan {

// A transaction of a dataset's own on its connection, begun unless one is open already (the work
// is then part of that one). What is not committed is rolled back when it goes out of scope.
class OwnTransaction {
public:
    ~OwnTransaction()
    {
        if (!m_own)
            return;
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const EngineError &) {
            // The connection gone: its transaction ended with it.
        }
        // One that only read loses nothing with a lost connection: the next statement, whatever
        // it is, need not be refused for it.
        if (m_readOnly && m_db.server())
            m_db.server()->forgetLostTransaction();
    }
    OwnTransaction(const OwnTransaction &) = delete;
    OwnTransaction &operator=(const OwnTransaction &) = delete;

    // Ends it now with COMMIT; a failure to commit is reported, and the transaction rolled back.
    void commit()
    {
        if (m_own)
            m_db.exec(QStringLiteral("COMMIT"));
        m_own = false;
    }

protected:
    OwnTransaction(Database &db, const QString &begin, bool readOnly)
        : m_db(db), m_own(!db.inTransaction()), m_readOnly(readOnly)
    {
        if (m_own)
            m_db.exec(begin);
    }

private:
    Database &m_db;
    bool m_own;
    bool m_readOnly;
};

// Around a check of the stored row and the write that follows, so no other writer comes between
// them.
class WriteTransaction : public OwnTransaction {
public:
    explicit WriteTransaction(Database &db)
        : OwnTransaction(db, db.onServer() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), false)
    {
    }
};

// Reads of one moment: a view's keys and the rows first shown read inside it agree, so a row
// another workstation deletes meanwhile is in neither rather than listed and then found gone.
class ReadTransaction : public OwnTransaction {
public:
    explicit ReadTransaction(Database &db)
        : OwnTransaction(db,
                         db.onServer() ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                                       : QStringLiteral("BEGIN"),
                         true)
    {
    }
};

}  // namespace orvelan
