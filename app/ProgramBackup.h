#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>
#include <thread>

class QMainWindow;

namespace orvelan {

class DatabaseUseLock;

// The program's care for its database. While the program runs, the database is marked in use,
// so that a restore waits for it to close. Once the main window shows, the day's backup is made
// in the background on a connection of its own; a failure leaves the program working and is told
// once in the main window's status bar.
class ProgramBackup : public QObject {
    Q_OBJECT
public:
    // Marks the database of the alias in use; throws EngineError while a restore is replacing it.
    ProgramBackup();
    // Abandons a copy still being made and waits for its thread.
    ~ProgramBackup() override;

    void start(QMainWindow *window, const QDateTime &now = QDateTime::currentDateTime());

signals:
    // The background work has ended: `problem` is empty when the backup was made or not due (also
    // on a server's database, whose copies are its administrator's).
    void finished(const QString &problem);

private:
    void report(const QString &problem);

    QString m_databaseFile;
    std::unique_ptr<DatabaseUseLock> m_lock;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
    QPointer<QMainWindow> m_window;
};

}  // namespace orvelan
