#include "Alias.h"
#include "EngineError.h"
#include "SqlDialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace orvelan::Alias {

namespace {

QString folder(QStandardPaths::StandardLocation where)
{
    return QStandardPaths::writableLocation(where) + QStringLiteral("/Orvelan");
}

[[noreturn]] void unreadable(const QString &file, const QString &why)
{
    throw EngineError(QStringLiteral("Не удалось прочитать настройки псевдонимов %1: %2").arg(file, why));
}

[[noreturn]] void damaged(const QString &file, int line, const QString &text)
{
    QString shown = text.left(60);
    for (QChar &c : shown)
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
    throw EngineError(QStringLiteral("Настройки псевдонимов %1 повреждены: строка %2 «%3»%4")
                          .arg(file)
                          .arg(line)
                          .arg(shown, text.size() > 60 ? QString(QChar(0x2026)) : QString()));
}

// A settings file that is there but cannot be read, or holds a line that is neither a section,
// a comment nor name=value, must stop the program: falling back to the default database would
// open another (perhaps empty) database as if nothing were wrong. Returns false when there is
// no settings file at all, the one case where every alias has its default.
bool checkSettings(const QString &file)
{
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) {
        const int error = errno;
        // A link whose target is gone is a settings file lost, not one never made.
        if (error == ENOENT && ::lstat(QFile::encodeName(file).constData(), &st) == 0)
            unreadable(file, QStringLiteral("это ссылка на несуществующий файл %1").arg(QFileInfo(file).symLinkTarget()));
        if (error == ENOENT)
            return false;
        unreadable(file, QString::fromLocal8Bit(std::strerror(error)));
    }
    if (S_ISDIR(st.st_mode))
        unreadable(file, QStringLiteral("это папка, а не файл"));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        unreadable(file, f.errorString());
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        unreadable(file, f.errorString());
    const QList<QByteArray> lines = bytes.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString line = utf8(lines[i]);
        const QString t = line.trimmed();
        bool ok = !utf8.hasError() && !t.contains(QChar(0));
        if (ok && !t.isEmpty() && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#'))) {
            if (t.startsWith(QLatin1Char('[')))
                ok = t.endsWith(QLatin1Char(']')) && t.size() > 2;
            else
                ok = t.indexOf(QLatin1Char('=')) > 0;
        }
        if (!ok)
            damaged(file, i + 1, line);
    }
    return true;
}

}  // namespace

QString settingsFile() { return folder(QStandardPaths::GenericConfigLocation) + QStringLiteral("/aliases.ini"); }

QString defaultDatabaseFile() { return folder(QStandardPaths::GenericDataLocation) + QStringLiteral("/Orvelan.sqlite"); }

QString resolve(const QString &alias)
{
    const QString file = settingsFile();
    if (checkSettings(file)) {
        QSettings settings(file, QSettings::IniFormat);
        const QString key = QStringLiteral("aliases/") + alias;
        const QVariant value = settings.value(key);
        if (settings.status() != QSettings::NoError)
            unreadable(file, QStringLiteral("неверный формат"));
        if (settings.contains(key)) {
            // A hand-written path with a comma reads as a list; it is still one path.
            const QString path = (value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                                            : value.toString())
                                     .trimmed();
            if (path.isEmpty())
                throw EngineError(
                    QStringLiteral("Настройки псевдонимов %1: для псевдонима %2 не указан файл базы данных").arg(file, alias));
            return path;
        }
        // The settings are there but say nothing of the alias: the default database would be
        // another one than the settings' owner meant (an emptied or half-written file).
        if (QFileInfo(file).size() == 0)
            throw EngineError(QStringLiteral("Настройки псевдонимов %1 пусты: нет псевдонима %2 (строки «%2=путь к базе "
                                             "данных» в разделе [aliases])")
                                  .arg(file, alias));
        throw EngineError(QStringLiteral("Неизвестный псевдоним базы данных: %1. В настройках псевдонимов %2 нет строки "
                                         "«%1=путь к базе данных» в разделе [aliases]")
                              .arg(alias, file));
    }
    if (alias == kDefault)
        return defaultDatabaseFile();
    throw EngineError(QStringLiteral("Неизвестный псевдоним базы данных: %1").arg(alias));
}

void setPath(const QString &alias, const QString &path)
{
    // A damaged file is not silently rewritten: what else it held would be lost.
    checkSettings(settingsFile());
    QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
    QSettings settings(settingsFile(), QSettings::IniFormat);
    // A server's URI is kept as written; a file's path is made absolute.
    settings.setValue(QStringLiteral("aliases/") + alias, isServerUri(path) ? path : QFileInfo(path).absoluteFilePath());
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw EngineError(QStringLiteral("Не удалось записать настройки псевдонима в %1").arg(settingsFile()));
}

}  // namespace orvelan::Alias
