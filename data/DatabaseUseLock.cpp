/*
 * Marks a database as in use through a non-blocking shared or exclusive lock on a companion file,
 * `<database>.lock`, with one Windows form (LockFileEx) and one for other systems (flock). tryLock
 * derives the path through lockFile, opens or creates that file, and tries the lock; on a conflict
 * it closes what it opened and returns null. The returned object owns the open handle, kept as a
 * qintptr so both a HANDLE and a descriptor fit, and its destructor closes it, which ends the
 * lock.
 */
#include "DatabaseUseLock.h"
#include "EngineError.h"
#include "PrivateFiles.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace orvelan {

QString DatabaseUseLock::lockFile(const QString &databaseFile)
{
    // The absolute path makes one database reached by different relative paths share one lock
    // file, e.g. "base.sqlite" opened in /data gives "/data/base.sqlite.lock".
    return QFileInfo(databaseFile).absoluteFilePath() + QStringLiteral(".lock");
}

#ifdef Q_OS_WIN

std::unique_ptr<DatabaseUseLock> DatabaseUseLock::tryLock(const QString &databaseFile, Mode mode)
{
    const QString path = lockFile(databaseFile);
    // OPEN_ALWAYS creates the lock file when absent; the share flags let every holder open it at
    // once, so a conflict comes only from LockFileEx.
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw EngineError(QStringLiteral("Не удалось создать файл %1").arg(path));
    OVERLAPPED at{};
    // FAIL_IMMEDIATELY returns at once instead of waiting; without the exclusive flag the lock is
    // shared.
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    // Every holder locks the same single byte at offset zero, so the locks meet; any failure
    // returns null.
    if (!LockFileEx(h, flags, 0, 1, 0, &at)) {
        CloseHandle(h);
        return nullptr;
    }
    return std::unique_ptr<DatabaseUseLock>(new DatabaseUseLock(reinterpret_cast<qintptr>(h)));
}

DatabaseUseLock::~DatabaseUseLock() { CloseHandle(reinterpret_cast<HANDLE>(m_handle)); }

#else

std::unique_ptr<DatabaseUseLock> DatabaseUseLock::tryLock(const QString &databaseFile, Mode mode)
{
    const QString path = lockFile(databaseFile);
    // With the database's own rights: only those who may open the database take part in the lock.
    const int fd = openPrivateFile(path, databaseFile);
    if (fd < 0)
        throw EngineError(QStringLiteral("Не удалось создать файл %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // flock, unlike fcntl locks, conflicts between two opens in one process as well.
    if (::flock(fd, (mode == Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        // Closed first so the refused attempt keeps no descriptor open.
        return nullptr;
    }
    return std::unique_ptr<DatabaseUseLock>(new DatabaseUseLock(fd));
}

DatabaseUseLock::~DatabaseUseLock() { ::close(int(m_handle)); }

#endif

}  // namespace orvelan
