#include "WholeFile.h"

#include "EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

namespace orvelan {

bool writeWholeFile(const QString &path, const std::function<bool(const QString &tempPath)> &write)
{
    const QFileInfo target(path);
    // Beside the target, so the rename stays within one file system and is atomic.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        throw EngineError(QStringLiteral("Не удалось создать файл в папке «%1»: %2")
                              .arg(QDir::toNativeSeparators(target.absolutePath()), temp.errorString()));
    const QString tempPath = temp.fileName();
    temp.close();
    if (!write(tempPath))
        return false;  // the temporary file goes with `temp`
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(tempPath.toStdU16String()),
                            std::filesystem::path(target.absoluteFilePath().toStdU16String()), ec);
    if (ec)
        throw EngineError(QStringLiteral("Не удалось записать файл «%1»: %2")
                              .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(ec.message())));
    temp.setAutoRemove(false);
    // The temporary file was made private to its owner; the result reads as any file the user saves.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                                    QFile::ReadGroup | QFile::ReadOther);
    return true;
}

}  // namespace orvelan
