// Rows written elsewhere, shown without anyone asking: on a server, the change listener names the
// table another workstation wrote; on either storage, another view of this program tells what it
// wrote. An open view of that table is read again once the burst is over.
#include "ChangeListener.h"
#include "Database.h"
#include "Dataset.h"
#include "EngineError.h"
#include "LocalWrites.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace orvelan {

namespace {
// Writes of one statement after another (an import, a posted batch) come as several
// notifications: one read covers them all.
constexpr int kGatherMs = 150;
}  // namespace

void Dataset::watchChanges()
{
    unwatchChanges();
    // The timer and the notes are the event loop's: a dataset on another thread does without.
    if (m_isMaterialized || !m_db || !QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    if (!m_changeTimer) {
        m_changeTimer = new QTimer(this);
        m_changeTimer->setSingleShot(true);
        m_changeTimer->setInterval(kGatherMs);
        connect(m_changeTimer, &QTimer::timeout, this, &Dataset::refreshFromElsewhere);
    }
    m_changeLinks.push_back(connect(m_db->localWrites(), &LocalWrites::tableWritten, this,
                                    [this](const QString &table, const QObject *writer) {
                                        if (writer != this)
                                            changedElsewhere(table);
                                    }));
    if (ChangeListener *listener = m_db->changeListener()) {
        m_changeLinks.push_back(connect(listener, &ChangeListener::tableChanged, this, &Dataset::changedElsewhere));
        m_changeLinks.push_back(connect(listener, &ChangeListener::reconnected, m_changeTimer, qOverload<>(&QTimer::start)));
    }
}

void Dataset::unwatchChanges()
{
    for (const QMetaObject::Connection &c : m_changeLinks)
        disconnect(c);
    m_changeLinks.clear();
    m_changedElsewhere = false;
    if (m_changeTimer)
        m_changeTimer->stop();
}

void Dataset::changedElsewhere(const QString &table)
{
    // The rows' own table, or a dictionary whose text a lookup column shows.
    bool ours = table.compare(m_tableSql, Qt::CaseInsensitive) == 0;
    for (const QString &file : m_dictionaryFiles)
        ours = ours || table.compare(sqlTableName(file), Qt::CaseInsensitive) == 0;
    // Counted from the first notification, not the last: under a steady stream of writes the view
    // is still read every so often, never put off until the writers pause.
    if (ours && !m_changeTimer->isActive())
        m_changeTimer->start();
}

void Dataset::readWhatWaited()
{
    // Later, from the event loop: the post that ends the edit places its row first.
    if (m_changedElsewhere && m_changeTimer)
        m_changeTimer->start();
}

void Dataset::releaseRereads()
{
    if (m_rereadHolds > 0 && --m_rereadHolds == 0)
        readWhatWaited();
}

void Dataset::refreshFromElsewhere()
{
    if (!isActive() || m_isMaterialized)
        return;
    if (m_state != State::Browse || m_rereadHolds > 0) {
        // Nothing typed is read over, nor an open editor closed under the user: the view is read
        // once the row is posted or cancelled and the editor closed.
        m_changedElsewhere = true;
        return;
    }
    if (m_db && m_db->inTransaction()) {
        m_changeTimer->start();  // this program's own transaction first
        return;
    }
    m_changedElsewhere = false;
    // A connection the server ended is found lost by the first statement and made again by the
    // next: one more try. A server still away leaves the view as it was; the reconnect reads it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            reloadKeepingCurrent(false);
            return;
        } catch (const EngineError &) {
        }
    }
}

}  // namespace orvelan
