#pragma once

#include "ReadSnapshot.h"
#include "StatisticsQueries.h"

#include <QObject>
#include <map>
#include <memory>

class QThread;

namespace orvelan {

// Counts the statistics of the moment the program started without holding up the start.
// Creating it takes a read snapshot of the database and prepares every query on it, so a
// missing table or field fails the start as before; start() then runs the queries on a thread
// of their own and hands each result to the user-interface thread as it comes.
class StatisticsCounter : public QObject {
    Q_OBJECT
public:
    StatisticsCounter(const std::vector<StatisticsQuery> &queries, QObject *parent = nullptr);
    ~StatisticsCounter() override;

    void start();
    bool isFinished() const { return m_finished; }
    const std::vector<StatisticsQuery> &queries() const { return m_queries; }
    // A query's result once counted, else nullptr.
    const ReadSnapshot::Result *result(const QString &query) const;

signals:
    void counted(const QString &query);
    void failed(const QString &query, const QString &message);
    void finished();

private:
    void deliver(int query, const ReadSnapshot::Result &result);

    std::vector<StatisticsQuery> m_queries;
    std::unique_ptr<ReadSnapshot> m_snapshot;
    QThread *m_thread = nullptr;
    std::map<QString, ReadSnapshot::Result> m_results;
    bool m_finished = false;
};

}  // namespace orvelan
