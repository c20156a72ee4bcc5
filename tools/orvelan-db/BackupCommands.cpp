/*
 * Implements the backup, restore and check commands on the database of the default alias, each
 * report using printCheck for size and row counts. backup picks the first free rotated name in the
 * backup folder, or takes a new file the user names, and reports the copy. restore replaces the
 * database from a copy and says where the previous file was kept. check sends a server URI to a
 * catalogue check. Otherwise it checks the file under a use lock and adds permission problems of
 * the database, its companion files and its backups; it returns 1 when anything was found.
 */
#include "BackupCommands.h"

#include "Alias.h"
#include "Backup.h"
#include "BackupRotation.h"
#include "Database.h"
#include "DatabaseUseLock.h"
#include "EngineError.h"
#include "PartFile.h"
#include "PrivateFiles.h"
#include "ServerCheck.h"
#include "SqlDialect.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

namespace orvelan {

namespace {

void printCheck(const DatabaseCheck &check, QTextStream &out)
{
    // The byte count is grouped by the Russian locale's digit grouping. A table whose row count is
    // negative could not be read and is shown as "не читается".
    out << "Размер: " << QLocale(QLocale::Russian).toString(check.bytes) << " байт\n";
    out << "Строк в таблицах:\n";
    for (const TableRows &t : check.tables)
        out << "  " << t.table << "\t" << (t.rows < 0 ? QStringLiteral("не читается") : QString::number(t.rows)) << "\n";
}

// Gives an absolute path with native separators, so messages name the file the same way whatever
// the working directory.
QString shown(const QString &path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

// The database, its companions and its backups that users other than the owner (and a group
// it was shared with) can read or write, each with the command that closes it.
QStringList openToOtherUsers(const QString &database)
{
    // The -wal and -shm files beside the database and its lock file are checked along with the
    // database itself.
    QStringList files{database, database + QStringLiteral("-wal"), database + QStringLiteral("-shm"),
                      DatabaseUseLock::lockFile(database)};
    const QString backups = backupFolder(database);
    // The backup folder itself is checked too. Hidden and system files in it are listed so that
    // none escapes the check.
    files << backups;
    for (const QFileInfo &f : QDir(backups).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        files << f.absoluteFilePath();
    QStringList problems;
    for (const QString &file : files)
        if (const QString problem = openToOthers(file); !problem.isEmpty())
            problems << problem;
    return problems;
}

// The check of a server's database: what the catalogue and the tables say; the files and their
// rights are the server's administrator's.
int checkServerCommand(const QString &uri, QTextStream &out)
{
    const std::shared_ptr<Database> db = Database::openFile(uri);
    const DatabaseCheck check = checkServerDatabase(*db);
    out << "База данных на сервере " << uri << "\n";
    if (!check.tables.empty())
        printCheck(check, out);
    if (check.ok()) {
        out << "Все таблицы и поля на месте, правила сравнения, функции, триггеры и индексы сервера есть.\n";
        return 0;
    }
    out << "Найдены неполадки:\n";
    // Damage is listed first, then missing objects. Newlines inside a message become newline plus
    // two blanks, so continuation lines stay under the indent.
    for (const QString &problem : check.damage + check.missing)
        out << "  " << QString(problem).replace(QLatin1Char('\n'), QStringLiteral("\n  ")) << "\n";
    // The hint about create and migrate appears only when something is missing, not for damage
    // alone.
    if (!check.missing.isEmpty())
        out << "Недостающее создаёт orvelan-db create на пустой базе данных; перенести данные в неё поможет "
               "orvelan-db migrate\n";
    return 1;
}

}  // namespace

int backupCommand(const QStringList &args, QTextStream &out)
{
    if (args.size() > 1)
        throw EngineError(QStringLiteral("Команде backup можно указать не больше одного файла"));
    const QString database = Alias::resolve(Alias::kDefault);
    // A server URI is not a file, so backup refuses it here.
    if (!QFileInfo(database).isFile())
        throw EngineError(QStringLiteral("Нет файла базы данных: %1").arg(shown(database)));
    QString target;
    if (args.isEmpty()) {
        const QString folder = backupFolder(database);
        const QString name = QFileInfo(database).completeBaseName();
        const QDateTime now = QDateTime::currentDateTime();
        PartFile::removeLeftovers(folder);
        // target starts empty, which forces the first try with n = 0. n then counts up while the
        // name already exists, so if the n = 0 name is taken, n = 1 is tried.
        for (int n = 0; target.isEmpty() || QFileInfo::exists(target); ++n)
            target = QDir(folder).filePath(BackupRotation::fileName(name, now, n));
    } else {
        target = args[0];
        // A file the user names is never overwritten.
        if (QFileInfo::exists(target))
            throw EngineError(QStringLiteral("Файл %1 уже есть; укажите другой").arg(shown(target)));
    }
    const DatabaseCheck check = backupDatabase(database, target);
    out << "Резервная копия базы данных " << shown(database) << ":\n  " << shown(target) << "\n";
    out << "Проверка целостности копии: нарушений нет\n";
    printCheck(check, out);
    return 0;
}

int restoreCommand(const QStringList &args, QTextStream &out)
{
    if (args.size() != 1)
        throw EngineError(QStringLiteral("Команде restore нужен файл резервной копии"));
    const QString database = Alias::resolve(Alias::kDefault);
    // keptCopy is empty when the result kept no previous file, and then that line is skipped.
    const RestoreResult result = restoreDatabase(args[0], database, QDateTime::currentDateTime());
    out << "База данных " << shown(database) << " восстановлена из " << shown(args[0]) << "\n";
    if (!result.keptCopy.isEmpty())
        out << "Прежняя база данных сохранена в " << shown(result.keptCopy) << "\n";
    printCheck(result.check, out);
    return 0;
}

int checkCommand(const QStringList &args, QTextStream &out)
{
    if (!args.isEmpty())
        throw EngineError(QStringLiteral("Команда check проверяет базу данных псевдонима и не принимает аргументов"));
    const QString database = Alias::resolve(Alias::kDefault);
    // A server database has no file, lock or permissions to inspect, so only the catalogue check
    // applies.
    if (isServerUri(database))
        return checkServerCommand(database, out);
    // The check writes nothing, but its connection must not meet a file half replaced.
    const auto use = QFileInfo::exists(database) ? DatabaseUseLock::forConnection(database) : nullptr;
    const DatabaseCheck check = checkDatabaseFile(database);
    out << "База данных " << shown(database) << "\n";
    if (check.damage.isEmpty())
        out << "Проверка целостности: нарушений нет\n";
    if (!check.tables.empty())
        printCheck(check, out);
    // Permissions are checked even when the database check failed, so all problems are reported
    // together.
    const QStringList exposed = openToOtherUsers(database);
    if (check.ok() && exposed.isEmpty()) {
        out << "Все таблицы и поля на месте.\n";
        return 0;
    }
    // When the tables are in order but files are exposed, the reassurance still prints before the
    // problem list.
    if (check.ok())
        out << "Все таблицы и поля на месте.\n";
    out << "Найдены неполадки:\n";
    for (const QString &problem : check.damage + check.missing + exposed)
        out << "  " << QString(problem).replace(QLatin1Char('\n'), QStringLiteral("\n  ")) << "\n";
    // The restore hint is given only for damage, since a restore cannot help with missing objects
    // or file rights.
    if (!check.damage.isEmpty())
        out << "Восстановите базу данных из резервной копии: orvelan-db restore ФАЙЛ (копии лежат в "
            << shown(backupFolder(database)) << ")\n";
    return 1;
}

}  // namespace orvelan
