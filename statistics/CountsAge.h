#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

namespace orvelan {

class Database;

// Whether counts taken from a snapshot are older than the data: set when this program or, on a
// server, another workstation writes to one of the tables the counts are read from.
class CountsAge : public QObject {
    Q_OBJECT
public:
    // `tables`: the stored names of the tables counted.
    CountsAge(const QStringList &tables, QObject *parent = nullptr);
    ~CountsAge() override;

    bool isBehind() const { return m_behind; }
    // A new snapshot has just been taken: what was written before it is in the counts.
    void counted();

signals:
    void behindChanged(bool behind);

private:
    void tableWritten(const QString &table);
    void setBehind(bool behind);

    QStringList m_tables;
    std::shared_ptr<Database> m_db;
    bool m_behind = false;
};

}  // namespace orvelan
