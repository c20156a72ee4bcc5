#include "PartFile.h"
#include "PrivateFiles.h"
#include "EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvelan {

namespace {

void removeCompanions(const QString &path)
{
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

}  // namespace

#ifndef Q_OS_WIN

bool PartFile::removeIfLeftover(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT;
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Its writer is gone. Removed while locked, so a writer starting anew under that name
        // (which locks before it writes) finds its own file, never one removed under it.
        removeCompanions(path);
        removed = ::unlink(name.constData()) == 0 || errno == ENOENT;
    }
    ::close(fd);
    return removed;
}

PartFile::PartFile(const QString &path, const QString &like) : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!removeIfLeftover(path))
            throw EngineError(QStringLiteral("Файл %1 сейчас пишет другая программа").arg(QDir::toNativeSeparators(path)));
        const int fd = openPrivateFile(path, like);
        if (fd < 0)
            throw EngineError(QStringLiteral("Не удалось создать файл %1: %2")
                                  .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno))));
        struct stat held, named;
        // Another writer may have made and locked the name in between: its file is left alone.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            throw EngineError(QStringLiteral("Файл %1 сейчас пишет другая программа").arg(QDir::toNativeSeparators(path)));
        }
        // The name may have been removed as a leftover between the open and the lock.
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev && ::ftruncate(fd, 0) == 0) {
            m_fd = fd;
            removeCompanions(path);
            return;
        }
        ::close(fd);
    }
    throw EngineError(QStringLiteral("Не удалось создать файл %1").arg(QDir::toNativeSeparators(path)));
}

PartFile::~PartFile()
{
    if (!m_placed) {
        removeCompanions(m_path);
        QFile::remove(m_path);
    }
    // Closed last: SQLite's own connections to the file are closed by now, so this close takes
    // none of their locks with it.
    if (m_fd >= 0)
        ::close(m_fd);
}

#else

bool PartFile::removeIfLeftover(const QString &path)
{
    // Windows refuses to remove a file another process has open: that is the lock.
    removeCompanions(path);
    return !QFileInfo::exists(path) || QFile::remove(path);
}

PartFile::PartFile(const QString &path, const QString &like) : m_path(path)
{
    if (!removeIfLeftover(path))
        throw EngineError(QStringLiteral("Файл %1 сейчас пишет другая программа").arg(QDir::toNativeSeparators(path)));
}

PartFile::~PartFile()
{
    if (!m_placed) {
        removeCompanions(m_path);
        QFile::remove(m_path);
    }
}

#endif

void PartFile::removeLeftovers(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.sqlite.part")}, QDir::Files | QDir::Hidden))
        removeIfLeftover(dir.filePath(name));
}

}  // namespace orvelan
