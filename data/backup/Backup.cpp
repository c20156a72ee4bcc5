#include "Backup.h"
#include "BackupRotation.h"
#include "Database.h"
#include "DatabaseUseLock.h"
#include "EngineError.h"
#include "PartFile.h"
#include "PrivateFiles.h"
#include "RussianCollation.h"
#include "Schema.h"
#include "SchemaVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <filesystem>
#include <functional>
#include <sqlite3.h>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvelan {

namespace {

// A bare connection for copying and checking: none of the engine's settings (journal mode,
// functions) may touch a file that is only being looked at.
class RawConnection {
public:
    RawConnection(const QString &path, int flags)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg = sqliteMessage(m_db, rc);
            sqlite3_close(m_db);
            m_db = nullptr;
            throw EngineError(QStringLiteral("Не удалось открыть %1: %2").arg(QDir::toNativeSeparators(path), msg));
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, 5000);
        // The check of an index in Russian order needs the order; it writes nothing.
        registerRussianCollation(m_db);
    }
    // Long statements (the integrity check of a big file) end early once `*stop` is set.
    void stopWhen(const std::atomic<bool> *stop)
    {
        if (stop)
            sqlite3_progress_handler(m_db, 10000, [](void *flag) { return int(static_cast<const std::atomic<bool> *>(flag)->load()); },
                                     const_cast<std::atomic<bool> *>(stop));
    }
    ~RawConnection() { sqlite3_close_v2(m_db); }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;
    sqlite3 *handle() const { return m_db; }
    void exec(const char *sql)
    {
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw EngineError(sqliteMessage(m_db, rc));
    }

private:
    sqlite3 *m_db = nullptr;
};

void removeQuietly(const QString &path)
{
    if (QFile::exists(path))
        QFile::remove(path);
}

void removeWithCompanions(const QString &path)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        removeQuietly(path + QLatin1String(suffix));
}

// Writes a file's data through to the disk before it is renamed into place.
void syncFile(const QString &path)
{
    QFile f(path);
    bool ok = f.open(QIODevice::ReadWrite);
#ifdef Q_OS_WIN
    ok = ok && _commit(f.handle()) == 0;
#else
    ok = ok && ::fsync(f.handle()) == 0;
#endif
    if (!ok)
        throw EngineError(QStringLiteral("Не удалось записать на диск %1").arg(QDir::toNativeSeparators(path)));
}

// Makes a rename in a folder survive a power cut.
void syncFolder(const QString &folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

// One atomic step: readers see either the old file or the new one.
void replaceFile(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()), ec);
    if (ec)
        throw EngineError(QStringLiteral("Не удалось переименовать %1 в %2: %3")
                              .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), QString::fromLocal8Bit(ec.message())));
    syncFolder(QFileInfo(to).absolutePath());
}

// Copies through the online backup API into `target` (a PartFile just made), leaving one
// self-contained file. The source's read transaction spans every step, so writers on other
// connections neither restart the copy nor make it inconsistent (in WAL mode they are not
// blocked either). The source is opened for writing when it is the database itself, so that the
// last connection to close folds and removes the log as usual; a file brought in from elsewhere is
// only read. The target's rights are those its PartFile was made with.
void copyDatabase(const QString &source, const QString &target, const std::atomic<bool> *stop, bool onlyRead = false)
{
    RawConnection src(source, onlyRead ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    src.exec("BEGIN; SELECT count(*) FROM sqlite_master;");
    {
        RawConnection dst(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        sqlite3_backup *b = sqlite3_backup_init(dst.handle(), "main", src.handle(), "main");
        if (!b)
            throw EngineError(sqliteMessage(dst.handle(), sqlite3_errcode(dst.handle())));
        int rc = SQLITE_OK;
        while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (stop && stop->load()) {
                sqlite3_backup_finish(b);
                throw EngineError(QStringLiteral("Резервное копирование прервано"));
            }
            rc = sqlite3_backup_step(b, 1024);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                sqlite3_sleep(50);
        }
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE)
            throw EngineError(sqliteMessage(dst.handle(), rc));
        // A copy of a file from before the current stored form is brought up to date, so that
        // every copy opens in any SQLite tool; the source is not touched.
        try {
            upgradeSchema(dst.handle());
        } catch (const EngineError &) {
            // A damaged file: the check of the copy tells what is wrong with it.
        }
        dst.exec("PRAGMA journal_mode=DELETE");
    }
    sqlite3_exec(src.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

QString uniqueName(const QString &folder, const std::function<QString(int)> &name)
{
    for (int n = 0;; ++n) {
        const QString path = QDir(folder).filePath(name(n));
        if (!QFileInfo::exists(path) && !QFileInfo::exists(path + QStringLiteral(".part")))
            return path;
    }
}

}  // namespace

DatabaseCheck checkDatabaseFile(const QString &path, const std::atomic<bool> *stop)
{
    DatabaseCheck check;
    const QFileInfo info(path);
    if (!info.isFile()) {
        check.damage << QStringLiteral("Нет файла %1").arg(QDir::toNativeSeparators(path));
        return check;
    }
    check.bytes = info.size();
    std::unique_ptr<RawConnection> db;
    QStringList names;
    try {
        db = std::make_unique<RawConnection>(path, SQLITE_OPEN_READWRITE);
        db->stopWhen(stop);
        Statement integrity(db->handle(), QStringLiteral("PRAGMA integrity_check(100)"));
        QStringList findings;
        while (integrity.step())
            findings << integrity.column(0).toString();
        if (findings != QStringList{QStringLiteral("ok")}) {
            QString text = QStringLiteral("Файл повреждён: проверка целостности нашла нарушений: %1%2")
                               .arg(findings.size())
                               .arg(findings.size() >= 100 ? QStringLiteral(" и больше") : QString());
            for (qsizetype i = 0; i < qMin<qsizetype>(findings.size(), 5); ++i)
                text += QStringLiteral("\n    ") + findings[i];
            check.damage << text;
        }
        Statement tables(db->handle(), QStringLiteral(
                                           "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
        while (tables.step())
            names << tables.column(0).toString();
    } catch (const EngineError &e) {
        // The engine's words already say "damaged or not a database", with SQLite's reason.
        check.damage << e.message();
        return check;
    }

    sqlite3 *h = db->handle();
    checkTablesAndFields(
        check, names,
        [h](const QString &name) {
            Statement count(h, QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdent(name)));
            return count.step() ? count.column(0).toLongLong() : qint64(-1);
        },
        [h](const QString &name) {
            QStringList fields;
            Statement info(h, QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
            info.bind(1, name);
            while (info.step())
                fields << info.column(0).toString();
            return fields;
        },
        QStringLiteral("В файле нет ни одной таблицы базы данных отделения"));
    return check;
}

bool checkTablesAndFields(DatabaseCheck &check, const QStringList &names,
                          const std::function<qint64(const QString &)> &countRows,
                          const std::function<QStringList(const QString &)> &fieldsOf, const QString &noTable)
{
    for (const QString &name : names) {
        TableRows rows{name, -1};
        try {
            rows.rows = countRows(name);
        } catch (const EngineError &e) {
            check.damage << QStringLiteral("Таблицу %1 не удалось прочитать: %2").arg(name, e.message());
        }
        check.tables.push_back(rows);
    }

    QSet<QString> present;
    for (const QString &name : names)
        present.insert(name.toLower());
    int tablesMissing = 0;
    QStringList missing;
    try {
        for (const TableDef &table : allTables()) {
            const QString sqlName = table.sqlName();
            if (!present.contains(sqlName.toLower())) {
                ++tablesMissing;
                missing << QStringLiteral("Нет таблицы %1").arg(sqlName);
                continue;
            }
            QSet<QString> fields;
            for (const QString &f : fieldsOf(sqlName))
                fields.insert(f.toLower());
            for (const FieldDef &f : table.fields)
                if (!fields.contains(f.name.toLower()))
                    missing << QStringLiteral("В таблице %1 нет поля «%2»").arg(sqlName, f.name);
        }
    } catch (const EngineError &e) {
        check.damage << QStringLiteral("Описание таблиц не читается: %1").arg(e.message());
    }
    if (tablesMissing == int(allTables().size())) {
        check.missing << noTable;
        return false;
    }
    check.missing << missing;
    return true;
}

QString describeProblems(const DatabaseCheck &check)
{
    QStringList lines = check.damage;
    const int shown = 10;
    for (qsizetype i = 0; i < check.missing.size() && i < shown; ++i)
        lines << check.missing[i];
    if (check.missing.size() > shown)
        lines << QStringLiteral("… и ещё недостающих таблиц и полей: %1").arg(check.missing.size() - shown);
    return lines.join(QLatin1Char('\n'));
}

QString backupFolder(const QString &databaseFile)
{
    return QFileInfo(databaseFile).absoluteDir().filePath(QStringLiteral("backups"));
}

DatabaseCheck backupDatabase(const QString &source, const QString &target, const std::atomic<bool> *stop)
{
    makePrivateFolder(QFileInfo(target).absolutePath());
    // Owner-only, with the group's access of the database when that is shared with a group on purpose.
    PartFile part(target + QStringLiteral(".part"), source);
    try {
        // A copy read while a restore replaces the file could take a log not its own.
        const auto use = DatabaseUseLock::forConnection(source);
        copyDatabase(source, part.path(), stop);
    } catch (const EngineError &e) {
        throw EngineError(QStringLiteral("Не удалось сделать резервную копию %1: %2").arg(QDir::toNativeSeparators(source), e.message()));
    }
    DatabaseCheck check = checkDatabaseFile(part.path(), stop);
    if (stop && stop->load())
        throw EngineError(QStringLiteral("Резервное копирование прервано"));
    if (!check.damage.isEmpty())
        throw EngineError(QStringLiteral("Копия базы данных не прошла проверку и удалена:\n%1").arg(check.damage.join(QLatin1Char('\n'))));
    syncFile(part.path());
    replaceFile(part.path(), target);
    part.placed();
    check.bytes = QFileInfo(target).size();
    return check;
}

DailyBackup makeDailyBackup(const QString &databaseFile, const QDateTime &now, const std::atomic<bool> *stop)
{
    DailyBackup result;
    const QString folder = backupFolder(databaseFile);
    const QString name = QFileInfo(databaseFile).completeBaseName();
    // What killed copies left goes first; a copy being made right now stays.
    PartFile::removeLeftovers(folder);
    if (!BackupRotation::due(BackupRotation::list(folder, name), now))
        return result;
    result.file = uniqueName(folder, [&](int n) { return BackupRotation::fileName(name, now, n); });
    backupDatabase(databaseFile, result.file, stop);
    for (const BackupRotation::Entry &old : BackupRotation::surplus(BackupRotation::list(folder, name)))
        if (QFile::remove(old.path))
            result.removed << old.path;
    return result;
}

RestoreResult restoreDatabase(const QString &from, const QString &databaseFile, const QDateTime &now)
{
    const QFileInfo fromInfo(from);
    if (!fromInfo.isFile())
        throw EngineError(QStringLiteral("Нет файла %1").arg(QDir::toNativeSeparators(from)));
    if (QFileInfo::exists(databaseFile) && fromInfo.canonicalFilePath() == QFileInfo(databaseFile).canonicalFilePath())
        throw EngineError(QStringLiteral("%1 и есть текущая база данных").arg(QDir::toNativeSeparators(from)));
    makePrivateFolder(QFileInfo(databaseFile).absolutePath());

    // The new database is made and checked beside the old one, which stays untouched till the
    // rename; a leftover of a killed restore under that name goes first.
    RestoreResult result;
    PartFile incoming(databaseFile + QStringLiteral(".restoring"), databaseFile);
    try {
        copyDatabase(from, incoming.path(), nullptr, true);
        result.check = checkDatabaseFile(incoming.path());
    } catch (const EngineError &e) {
        throw EngineError(QStringLiteral("Файл %1 нельзя восстановить: %2").arg(QDir::toNativeSeparators(from), e.message()));
    }
    if (!result.check.ok())
        throw EngineError(QStringLiteral("Файл %1 нельзя восстановить:\n%2").arg(QDir::toNativeSeparators(from), describeProblems(result.check)));

    // Every connection to the database holds the shared lock while the file is open: with the
    // exclusive one nobody writes to the file from here to the rename, nor opens it meanwhile.
    const auto lock = DatabaseUseLock::tryLock(databaseFile, DatabaseUseLock::Exclusive);
    if (!lock) {
        const QString who = DatabaseUseLock::describeHolders(databaseFile);
        throw EngineError(QStringLiteral("База данных открыта другой программой: %1. Восстановление не сделано: закройте "
                                         "её и повторите. (%2)")
                              .arg(who.isEmpty() ? QStringLiteral("какой, система не сообщает") : who,
                                   QDir::toNativeSeparators(databaseFile)));
    }

    if (QFileInfo::exists(databaseFile)) {
        const QString backups = backupFolder(databaseFile);
        makePrivateFolder(backups);
        PartFile::removeLeftovers(backups);
        const QString name = QFileInfo(databaseFile).completeBaseName();
        result.keptCopy = uniqueName(backups, [&](int n) {
            return name + QStringLiteral("-before-restore-") + now.toString(QStringLiteral("yyyy-MM-dd_HHmmss")) +
                   (n ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".sqlite");
        });
        bool copied = false;
        {
            PartFile part(result.keptCopy + QStringLiteral(".part"), databaseFile);
            try {
                copyDatabase(databaseFile, part.path(), nullptr);
                syncFile(part.path());
                replaceFile(part.path(), result.keptCopy);
                part.placed();
                copied = true;
            } catch (const EngineError &) {
                // A database too damaged to be read is kept as its files are; nobody has it open.
            }
        }
        if (!copied) {
            try {
                for (const char *suffix : {"", "-wal"}) {
                    const QString file = databaseFile + QLatin1String(suffix);
                    const QString copy = result.keptCopy + QLatin1String(suffix);
                    if (!QFileInfo::exists(file))
                        continue;
                    copyPrivately(file, copy);
                    syncFile(copy);
                }
            } catch (const EngineError &) {
                removeWithCompanions(result.keptCopy);
                throw EngineError(QStringLiteral("Не удалось сохранить текущую базу данных в %1; восстановление не сделано")
                                      .arg(QDir::toNativeSeparators(result.keptCopy)));
            }
        }
        // Fold the old write-ahead log into the file, so that from here on the old database is
        // whole without its companions: a log left beside the new file would be replayed into it.
        try {
            RawConnection old(databaseFile, SQLITE_OPEN_READWRITE);
            old.exec("PRAGMA journal_mode=DELETE");
        } catch (const EngineError &) {
            // Damaged beyond that: its files are kept above.
        }
    }
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        removeQuietly(databaseFile + QLatin1String(suffix));
    syncFile(incoming.path());
    replaceFile(incoming.path(), databaseFile);
    incoming.placed();
    result.check.bytes = QFileInfo(databaseFile).size();
    return result;
}

}  // namespace orvelan
