#include "ProgramBackup.h"

#include "Alias.h"
#include "Backup.h"
#include "DatabaseUseLock.h"
#include "EngineError.h"
#include "SqlDialect.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>

namespace orvelan {

ProgramBackup::ProgramBackup() : m_databaseFile(Alias::resolve(Alias::kDefault))
{
    // Without a database file there is nothing to guard; opening the tables reports it.
    if (!QFileInfo::exists(m_databaseFile))
        return;
    try {
        m_lock = DatabaseUseLock::tryLock(m_databaseFile, DatabaseUseLock::Shared);
    } catch (const EngineError &) {
        // A folder without write access: the program may still read; the backup will say why it failed.
        return;
    }
    if (!m_lock)
        throw EngineError(QStringLiteral("База данных %1 сейчас восстанавливается из резервной копии. "
                                         "Запустите программу, когда восстановление закончится.")
                              .arg(QDir::toNativeSeparators(m_databaseFile)));
}

ProgramBackup::~ProgramBackup()
{
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
}

void ProgramBackup::start(QMainWindow *window, const QDateTime &now)
{
    if (m_worker.joinable())
        return;
    // A server's database is copied by its administrator with the server's own tools; a missing
    // file has nothing to copy. Neither is a problem to tell.
    if (isServerUri(m_databaseFile) || !QFileInfo::exists(m_databaseFile)) {
        QMetaObject::invokeMethod(this, [this] { emit finished(QString()); }, Qt::QueuedConnection);
        return;
    }
    m_window = window;
    m_worker = std::thread([this, now, file = m_databaseFile] {
        QString problem;
        try {
            makeDailyBackup(file, now, &m_stop);
        } catch (const EngineError &e) {
            problem = e.message();
        } catch (const std::exception &e) {
            problem = QString::fromLocal8Bit(e.what());
        }
        QMetaObject::invokeMethod(this, [this, problem] { report(problem); }, Qt::QueuedConnection);
    });
}

void ProgramBackup::report(const QString &problem)
{
    if (!problem.isEmpty() && m_window)
        m_window->statusBar()->showMessage(QStringLiteral("Резервная копия базы данных не сделана: %1")
                                               .arg(problem.section(QLatin1Char('\n'), 0, 0)));
    emit finished(problem);
}

}  // namespace orvelan
