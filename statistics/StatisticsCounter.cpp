/*
 * Runs the statistics queries on a worker thread against one read snapshot. The constructor
 * prepares every query and checks that its label and count columns exist, so a bad query throws
 * before anything runs. start() runs the queries in order and posts each result or failure back to
 * the object's own thread. There each result is stored by query name and announced, and finished()
 * follows the last one. The destructor interrupts a running worker and waits for it.
 */
#include "StatisticsCounter.h"

#include "Alias.h"
#include "EngineError.h"

#include <QThread>

namespace orvelan {

StatisticsCounter::StatisticsCounter(const std::vector<StatisticsQuery> &queries, QObject *parent)
    : QObject(parent), m_queries(queries), m_snapshot(std::make_unique<ReadSnapshot>(Alias::kDefault))
{
    for (const StatisticsQuery &q : m_queries) {
        const int statement = m_snapshot->prepare(q.sql);
        // A chart binds its columns by name: a result without them is as wrong as a missing field.
        const QStringList columns = m_snapshot->columns(statement);
        for (const QString &c : {q.labelColumn, q.countColumn})
            if (!columns.contains(c, Qt::CaseInsensitive))
                throw EngineError(QStringLiteral("%1: поле «%2» не найдено в результате запроса").arg(q.name, c));
    }
}

// Interrupting first lets the worker end early; waiting before delete keeps it from outliving this
// object.
StatisticsCounter::~StatisticsCounter()
{
    if (m_thread) {
        m_snapshot->interrupt();
        m_thread->wait();
        delete m_thread;
    }
}

void StatisticsCounter::start()
{
    // A second call does nothing; the queries run once per counter.
    if (m_thread)
        return;
    ReadSnapshot *snapshot = m_snapshot.get();
    const int count = int(m_queries.size());
    m_thread = QThread::create([this, snapshot, count] {
        for (int i = 0; i < count; ++i) {
            try {
                ReadSnapshot::Result r = snapshot->run(i);
                // The result is moved into a queued call, so m_results is written only on the
                // object's thread.
                QMetaObject::invokeMethod(this, [this, i, r = std::move(r)] { deliver(i, r); }, Qt::QueuedConnection);
            } catch (const EngineError &e) {
                const QString name = m_queries[size_t(i)].name, message = e.message();
                QMetaObject::invokeMethod(this, [this, name, message] { emit failed(name, message); },
                                          Qt::QueuedConnection);
            }
        }
        // Let go of the snapshot at once, so checkpoints are not held back.
        snapshot->release();
        QMetaObject::invokeMethod(this, [this] {
            m_finished = true;
            emit finished();
        }, Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("statistics"));
    m_thread->start();
}

// Stored by query name; a later result under the same name replaces the earlier one.
void StatisticsCounter::deliver(int query, const ReadSnapshot::Result &result)
{
    const QString name = m_queries[size_t(query)].name;
    m_results[name] = result;
    emit counted(name);
}

const ReadSnapshot::Result *StatisticsCounter::result(const QString &query) const
{
    const auto it = m_results.find(query);
    return it == m_results.end() ? nullptr : &it->second;
}

}  // namespace orvelan
