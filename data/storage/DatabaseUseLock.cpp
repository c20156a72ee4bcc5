#include "DatabaseUseLock.h"
#include "EngineError.h"
#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace orvelan {

namespace {

// Lock files this process holds exclusively, with how many holders: the connections an import
// opens under its own exclusive lock share it instead of standing in its way.
QMutex g_mutex;
QHash<QString, int> &exclusiveHeld()
{
    static QHash<QString, int> held;
    return held;
}

// Counts an exclusive holder of `path` (empty for a shared lock); returns what the lock remembers.
QString noteExclusive(const QString &path, DatabaseUseLock::Mode mode)
{
    if (mode != DatabaseUseLock::Exclusive)
        return {};
    QMutexLocker guard(&g_mutex);
    ++exclusiveHeld()[path];
    return path;
}

void forgetExclusive(const QString &path)
{
    if (path.isEmpty())
        return;
    QMutexLocker guard(&g_mutex);
    if (--exclusiveHeld()[path] <= 0)
        exclusiveHeld().remove(path);
}

}  // namespace

QString DatabaseUseLock::lockFile(const QString &databaseFile)
{
    return QFileInfo(databaseFile).absoluteFilePath() + QStringLiteral(".lock");
}

QString DatabaseUseLock::describeHolders(const QString &databaseFile)
{
    QStringList out;
    for (const qint64 pid : holderPids(databaseFile)) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        out << (name.isEmpty() ? QStringLiteral("процесс %1").arg(pid) : QStringLiteral("процесс %1 (%2)").arg(pid).arg(name));
    }
    return out.join(QLatin1String(", "));
}

std::unique_ptr<DatabaseUseLock> DatabaseUseLock::forConnection(const QString &databaseFile)
{
    const QString path = lockFile(databaseFile);
    {
        QMutexLocker guard(&g_mutex);
        if (exclusiveHeld().value(path) > 0)
            return std::unique_ptr<DatabaseUseLock>(new DatabaseUseLock(-1, QString()));
    }
    std::unique_ptr<DatabaseUseLock> lock;
    try {
        lock = tryLock(databaseFile, Shared);
    } catch (const EngineError &) {
        // No lock file and no right to make one: nobody can rename a file into that folder either.
        return std::unique_ptr<DatabaseUseLock>(new DatabaseUseLock(-1, QString()));
    }
    if (!lock) {
        const QString who = describeHolders(databaseFile);
        throw EngineError(QStringLiteral("База данных %1 сейчас заменяется: идёт восстановление из резервной копии или "
                                         "перенос данных%2. Повторите, когда они закончатся.")
                              .arg(QDir::toNativeSeparators(databaseFile),
                                   who.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(who)));
    }
    return lock;
}

#ifdef Q_OS_WIN

std::unique_ptr<DatabaseUseLock> DatabaseUseLock::tryLock(const QString &databaseFile, Mode mode)
{
    const QString path = lockFile(databaseFile);
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw EngineError(QStringLiteral("Не удалось создать файл %1").arg(path));
    OVERLAPPED at{};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!LockFileEx(h, flags, 0, 1, 0, &at)) {
        CloseHandle(h);
        return nullptr;
    }
    const QString exclusiveOf = noteExclusive(path, mode);
    return std::unique_ptr<DatabaseUseLock>(new DatabaseUseLock(reinterpret_cast<qintptr>(h), exclusiveOf));
}

DatabaseUseLock::~DatabaseUseLock()
{
    forgetExclusive(m_exclusiveOf);
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

QList<qint64> DatabaseUseLock::holderPids(const QString &) { return {}; }

#else

std::unique_ptr<DatabaseUseLock> DatabaseUseLock::tryLock(const QString &databaseFile, Mode mode)
{
    const QString path = lockFile(databaseFile);
    // With the database's own rights: only those who may open the database take part in the lock.
    int fd = openPrivateFile(path, databaseFile);
    // A shared lock needs only reading: a lock file another user of the group made stays usable.
    if (fd < 0 && mode == Shared && (errno == EACCES || errno == EROFS))
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EngineError(QStringLiteral("Не удалось создать файл %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    shareLikeDatabase(fd, databaseFile);
    // flock, unlike fcntl locks, conflicts between two opens in one process as well.
    if (::flock(fd, (mode == Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    const QString exclusiveOf = noteExclusive(path, mode);
    return std::unique_ptr<DatabaseUseLock>(new DatabaseUseLock(fd, exclusiveOf));
}

DatabaseUseLock::~DatabaseUseLock()
{
    forgetExclusive(m_exclusiveOf);
    if (m_handle != -1)
        ::close(int(m_handle));
}

// flock locks cannot be asked for their owner, but Linux lists every lock with the process that
// took it: "1: FLOCK  ADVISORY  READ 1234 fe:00:10953370 0 EOF" (device in hex, then the inode).
QList<qint64> DatabaseUseLock::holderPids(const QString &databaseFile)
{
    QList<qint64> pids;
    struct stat st;
    if (::stat(QFile::encodeName(lockFile(databaseFile)).constData(), &st) != 0)
        return pids;
    const QByteArray file = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(qulonglong(st.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // Waiting requests are listed with "->"; they hold nothing.
        if (f.size() < 6 || f[1] == "->" || f[1] != "FLOCK" || f[5] != file)
            continue;
        bool ok = false;
        const qint64 pid = f[4].toLongLong(&ok);
        if (ok && pid > 0 && !pids.contains(pid))
            pids << pid;
    }
    return pids;
}

#endif

}  // namespace orvelan
