/*
 * Tracks whether counts are behind the data. A write reported by this program's local-write
 * signal, or by the database's change listener when there is one, to a watched table (compared
 * without case) marks the counts behind. So does a reconnect of the listener. counted() clears the
 * mark, and behindChanged fires only when the value actually flips.
 */
#include "CountsAge.h"

#include "Alias.h"
#include "ChangeListener.h"
#include "Database.h"
#include "LocalWrites.h"

namespace orvelan {

CountsAge::CountsAge(const QStringList &tables, QObject *parent)
    : QObject(parent), m_tables(tables), m_db(Database::open(Alias::kDefault))
{
    connect(m_db->localWrites(), &LocalWrites::tableWritten, this, [this](const QString &table) { tableWritten(table); });
    if (ChangeListener *listener = m_db->changeListener()) {
        connect(listener, &ChangeListener::tableChanged, this, &CountsAge::tableWritten);
        // What was written while the listener was away is unknown: the counts may be behind.
        connect(listener, &ChangeListener::reconnected, this, [this] { setBehind(true); });
    }
}

CountsAge::~CountsAge() = default;

void CountsAge::counted() { setBehind(false); }

void CountsAge::tableWritten(const QString &table)
{
    if (m_tables.contains(table, Qt::CaseInsensitive))
        setBehind(true);
}

// The early return keeps repeated writes from emitting the signal again.
void CountsAge::setBehind(bool behind)
{
    if (behind == m_behind)
        return;
    m_behind = behind;
    emit behindChanged(behind);
}

}  // namespace orvelan
