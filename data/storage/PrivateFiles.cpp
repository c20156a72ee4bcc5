#include "PrivateFiles.h"
#include "EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvelan {

namespace {

QString shown(const QString &path) { return QDir::toNativeSeparators(path); }
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

#ifndef Q_OS_WIN

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// The group bits of an existing file or folder when its owner has shared it with the group on
// purpose: a file the group may write, a folder with the set-group-ID bit. A file or folder made
// readable by the umask alone (0644, 0755) shares nothing.
mode_t sharedGroupBits(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(native(path).constData(), &st) != 0)
        return 0;
    const bool shared = S_ISDIR(st.st_mode) ? (st.st_mode & S_ISGID) : (st.st_mode & S_IWGRP);
    return shared ? (st.st_mode & S_IRWXG) : 0;
}

#endif

}  // namespace

#ifdef Q_OS_WIN

// Files are private to their owner by the profile folder's access list there.
void makePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw EngineError(QStringLiteral("Не удалось создать папку %1").arg(shown(path)));
}

void createPrivateFile(const QString &path, const QString &)
{
    QFile f(path);
    if (!f.exists() && !f.open(QIODevice::WriteOnly))
        throw EngineError(QStringLiteral("Не удалось создать файл %1: %2").arg(shown(path), f.errorString()));
}

int openPrivateFile(const QString &, const QString &) { return -1; }

void shareLikeDatabase(int, const QString &) {}

void copyPrivately(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw EngineError(QStringLiteral("Не удалось скопировать %1 в %2").arg(shown(from), shown(to)));
}

QString openToOthers(const QString &) { return {}; }

#else

void makePrivateFolder(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(absolute).isDir())
        return;
    const QString parent = QFileInfo(absolute).absolutePath();
    if (parent != absolute)
        makePrivateFolder(parent);
    if (::mkdir(native(absolute).constData(), 0700) != 0) {
        if (errno == EEXIST && QFileInfo(absolute).isDir())
            return;  // made meanwhile by another process
        throw EngineError(QStringLiteral("Не удалось создать папку %1: %2").arg(shown(absolute), systemError()));
    }
    // Made 0700 less the umask, never more; this restores what an unusual umask took from the owner
    // and adds a shared folder's group bits, keeping the set-group-ID bit it passes on.
    struct stat st;
    const mode_t setgid = ::stat(native(absolute).constData(), &st) == 0 ? (st.st_mode & S_ISGID) : 0;
    (void)::chmod(native(absolute).constData(), 0700 | sharedGroupBits(parent) | setgid);
}

int openPrivateFile(const QString &path, const QString &like)
{
    const QByteArray name = native(path);
    for (;;) {
        int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Made 0600 less the umask, never more; this restores what an unusual umask took from the
            // owner and adds a shared group's read and write. A file system without Unix rights (a
            // USB stick) refuses it, and has nothing to protect by it.
            const mode_t group = sharedGroupBits(like) & (S_IRGRP | S_IWGRP);
            (void)::fchmod(fd, 0600 | group);
            return fd;
        }
        if (errno != EEXIST)  // else made meanwhile by another process: open that one
            return -1;
    }
}

void shareLikeDatabase(int fd, const QString &like)
{
    const mode_t group = sharedGroupBits(like) & (S_IRGRP | S_IWGRP);
    struct stat st;
    if (group && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & group) != group)
        (void)::fchmod(fd, (st.st_mode & 07777) | group);
}

void createPrivateFile(const QString &path, const QString &like)
{
    const int fd = openPrivateFile(path, like);
    if (fd < 0)
        throw EngineError(QStringLiteral("Не удалось создать файл %1: %2").arg(shown(path), systemError()));
    ::close(fd);
}

void copyPrivately(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("Не удалось прочитать %1: %2").arg(shown(from), source.errorString()));
    QFile::remove(to);
    createPrivateFile(to, from);
    QFile target(to);
    bool ok = target.open(QIODevice::WriteOnly | QIODevice::Truncate);
    while (ok && !source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        ok = !chunk.isEmpty() && target.write(chunk) == chunk.size();
    }
    ok = ok && target.flush();
    if (!ok)
        throw EngineError(QStringLiteral("Не удалось скопировать %1 в %2: %3").arg(shown(from), shown(to), target.errorString()));
}

QString openToOthers(const QString &path)
{
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0 || !(st.st_mode & (S_IROTH | S_IWOTH)))
        return {};
    const bool folder = S_ISDIR(st.st_mode);
    // A group given write access was shared on purpose: the fix keeps the group's access.
    const bool shared = st.st_mode & S_IWGRP;
    const QString mode = folder ? (shared ? QStringLiteral("2770") : QStringLiteral("700"))
                                : (shared ? QStringLiteral("660") : QStringLiteral("600"));
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QStringLiteral("%1 %2 %3 другим пользователям компьютера (права %4). Исправьте: chmod %5 '%6'")
        .arg(folder ? QStringLiteral("Папка") : QStringLiteral("Файл"), shown(path),
             folder ? QStringLiteral("доступна") : QStringLiteral("доступен"),
             QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')), mode, quoted);
}

#endif

}  // namespace orvelan
