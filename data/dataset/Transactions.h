#pragma once

#include "Database.h"
#include "EngineError.h"

namespace orvelan {

// A transaction of a dataset's own on its connection, begun unless one is open already (the work
// is then part of that one), and ended with `leaving` when it goes out of scope.
class OwnTransaction {
public:
    OwnTransaction(Database &db, const QString &begin, const QString &leaving)
        : m_db(db), m_own(!db.inTransaction()), m_leaving(leaving)
    {
        if (m_own)
            m_db.exec(begin);
    }
    ~OwnTransaction()
    {
        if (m_own)
            end(m_leaving);
    }
    OwnTransaction(const OwnTransaction &) = delete;
    OwnTransaction &operator=(const OwnTransaction &) = delete;

    // Ends it now with COMMIT; a failure to commit is reported.
    void commit()
    {
        if (m_own)
            m_db.exec(QStringLiteral("COMMIT"));
        m_own = false;
    }

private:
    void end(const QString &sql)
    {
        try {
            m_db.exec(sql);
        } catch (const EngineError &) {
            // The connection gone: its transaction ended with it.
        }
    }

    Database &m_db;
    bool m_own;
    QString m_leaving;
};

// Around a check of the stored row and the write that follows, so no other writer comes between
// them; what is not committed is rolled back.
class WriteTransaction : public OwnTransaction {
public:
    explicit WriteTransaction(Database &db)
        : OwnTransaction(db, db.onServer() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"),
                         QStringLiteral("ROLLBACK"))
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
                         QStringLiteral("COMMIT"))
    {
    }
};

}  // namespace orvelan
