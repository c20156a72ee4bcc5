#pragma once

#include "Database.h"
#include "EngineError.h"

namespace orvelan {

// Reads of one moment on a connection: a view's keys and the rows first shown read inside it
// agree, so a row another workstation deletes meanwhile is in neither rather than listed and
// then found gone. Inside a transaction already open, the reads are part of it.
class ReadTransaction {
public:
    explicit ReadTransaction(Database &db) : m_db(db), m_own(!db.inTransaction())
    {
        if (m_own)
            m_db.exec(m_db.onServer() ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                                      : QStringLiteral("BEGIN"));
    }
    ~ReadTransaction()
    {
        if (!m_own)
            return;
        try {
            m_db.exec(QStringLiteral("COMMIT"));
        } catch (const EngineError &) {
            // The connection gone: its transaction ended with it.
        }
    }
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    Database &m_db;
    bool m_own;
};

}  // namespace orvelan
