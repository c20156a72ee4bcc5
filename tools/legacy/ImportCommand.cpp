// The import command of the database tool: arguments, progress on the terminal, final report.
#include "LegacyImport.h"

#include "Alias.h"
#include "Database.h"
#include "DatabaseUseLock.h"
#include "EngineError.h"
#include "PartFile.h"
#include "PrivateFiles.h"
#include "Schema.h"
#include "SchemaBuilder.h"
#include "SqlDialect.h"
#include "TableCopy.h"
#include "TableProgress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace orvelan::legacy {

namespace {

// What the import tells of each old table: its rows by the file's header, then those read.
ImportProgress importProgress()
{
    // The TableProgress is held by a shared pointer captured by value, so every copy of the
    // returned ImportProgress drives one and the same display, whatever it keeps between calls.
    auto shown = std::make_shared<TableProgress>(QStringLiteral("прочитано"), QStringLiteral("строк в заголовке"));
    // The total passed on is the larger of the header's count and the rows read, so the shown
    // total never falls behind: a header of 100 rows with 130 read shows a total of 130.
    return [shown](const TableImport &t, qint64 done, bool finished) {
        (*shown)(t.file, done, t.headerRows, std::max(t.headerRows, done), finished);
    };
}

// Each column is as wide as its widest cell over all rows, the heading included; rows may differ
// in length, and widths grow as longer rows appear.
void printTable(QTextStream &out, const QList<QStringList> &rows)
{
    QList<int> widths;
    for (const QStringList &r : rows)
        for (int i = 0; i < r.size(); ++i) {
            if (widths.size() <= i)
                widths << 0;
            widths[i] = std::max(widths[i], int(r[i].size()));
        }
    for (const QStringList &r : rows) {
        QStringList cells;
        for (int i = 0; i < r.size(); ++i)
            cells << (i < 2 ? r[i].leftJustified(widths[i]) : r[i].rightJustified(widths[i]));
        out << cells.join(QLatin1String("  ")) << "\n";
    }
}

// Prints the summary table, then per table its skip reasons and notes, then the unknown files and
// the tables the folder lacked, and last a total.
void printReport(QTextStream &out, const ImportReport &report, const QString &path)
{
    QList<QStringList> rows{{QStringLiteral("Таблица"), QStringLiteral("Файл"), QStringLiteral("Кодировка"),
                             QStringLiteral("В заголовке"), QStringLiteral("Прочитано"), QStringLiteral("Перенесено"),
                             QStringLiteral("Пропущено"), QStringLiteral("Обрезано"), QStringLiteral("Пустых")}};
    qint64 total = 0;
    for (const TableImport &t : report.tables) {
        rows << QStringList{t.table, t.file, QString::number(t.codePage), QString::number(t.headerRows),
                            QString::number(t.read), QString::number(t.imported), QString::number(t.skipped),
                            QString::number(t.cut), QString::number(t.blanks)};
        // The total counts rows written into the database, not rows read or skipped.
        total += t.imported;
    }
    out << "\n";
    printTable(out, rows);
    out << "\n";
    for (const TableImport &t : report.tables) {
        // skipReasons maps a reason's text to the number of rows skipped for it.
        for (auto it = t.skipReasons.cbegin(); it != t.skipReasons.cend(); ++it)
            out << t.table << ": пропущено строк " << it.value() << ": " << it.key() << "\n";
        for (const QString &note : t.notes)
            out << t.table << ": " << note << "\n";
    }
    if (!report.unknownFiles.isEmpty())
        out << "Файлы неизвестных таблиц, пропущены: " << report.unknownFiles.join(QLatin1String(", ")) << "\n";
    if (!report.missingTables.isEmpty())
        out << "Таблиц нет в папке, оставлены как были: " << report.missingTables.join(QLatin1String(", ")) << "\n";
    out << "Перенесено таблиц: " << report.tables.size() << ", строк: " << total << ", в базу данных " << path << "\n";
}

// Onto a server the old tables are read into a file of their own first (the reader's checks
// and report as for a file), then copied onto the server in one transaction of its own: the
// server's database is changed whole or not at all.
ImportReport importOntoServer(const QString &uri, const ImportOptions &options)
{
    auto server = Database::openFile(uri, false);
    // A server without any table is taken as fresh: its tables are created inside the transaction
    // below, so a failed import leaves it without them.
    const bool fresh = server->tableNames().isEmpty();
    if (!fresh) {
        QStringList missing, holding;
        // The same checks importFolder makes on a file: every table must exist, and a table
        // without fixed rows that already holds rows counts as holding.
        for (const TableDef &t : allTables()) {
            if (!server->hasTable(t.sqlName())) {
                missing << t.fileName;
                continue;
            }
            if (t.fixedRows.empty())
                if (const qint64 n = rowCount(*server, t); n > 0)
                    holding << QStringLiteral("%1 (%2)").arg(t.fileName).arg(n);
        }
        if (!missing.isEmpty())
            throw EngineError(QStringLiteral("В базе данных %1 нет таблиц: %2").arg(uri, missing.join(QLatin1String(", "))));
        // Rows already on the server are replaced only with --replace; otherwise the import stops
        // before anything is read.
        if (!holding.isEmpty() && !options.replace)
            throw EngineError(QStringLiteral("База данных %1 уже содержит строки: %2. Перенос отменён; чтобы заменить "
                                             "таблицы из папки, повторите команду с --replace")
                                  .arg(uri, holding.join(QLatin1String(", "))));
    }
    // The work folder and the intermediate file in it are removed when this function returns, on
    // success or on a throw.
    QTemporaryDir work;
    if (!work.isValid())
        throw EngineError(QStringLiteral("Не удалось создать временную папку для переноса: %1").arg(work.errorString()));
    const QString file = work.filePath(QStringLiteral("import.sqlite"));
    ImportReport report;
    {
        // The block ends this handle before the file is opened again below for reading.
        auto db = Database::openFile(file, true);
        ImportProgress progress = importProgress();
        ImportOptions intoFile = options;
        // The work file is new and empty, so the holding check cannot fire there; the decision
        // about replacing was already taken against the server above.
        intoFile.replace = false;
        report = importFolder(*db, intoFile, progress);
    }
    auto db = Database::openFile(file);
    TableProgress progress(QStringLiteral("записано на сервер"), QStringLiteral("строк в таблице"));
    // The deletes and all copies run in one server transaction, so the server's tables are changed
    // together or not at all.
    server->exec(QStringLiteral("BEGIN"));
    try {
        if (fresh)
            createAllTablesInTransaction(*server);
        // Only tables read from the folder are cleared and copied; tables the folder lacked keep
        // their rows on the server.
        for (const TableImport &imported : report.tables) {
            const TableDef *t = findTable(imported.table);
            if (!t)
                continue;
            server->exec(QStringLiteral("DELETE FROM %1").arg(quoteIdent(t->sqlName())));
            copyTable(*db, *server, *t, progress);
        }
        server->exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // Rolling back may itself fail when the connection is gone; that error is swallowed so the
        // first error is the one rethrown.
        try {
            server->exec(QStringLiteral("ROLLBACK"));
        } catch (const EngineError &) {
            // The server gone: its transaction ended with the connection.
        }
        throw;
    }
    // The work database is released and all connections closed before its lock file is removed.
    db.reset();
    Database::closeAll();
    QFile::remove(DatabaseUseLock::lockFile(file));
    return report;
}

int usage(QTextStream &err)
{
    // Exit code 2 marks wrong arguments.
    err << "Использование: orvelan-db import ПАПКА [--replace] [--codepage 866|1251]\n";
    return 2;
}

}  // namespace

int runImportCommand(const QStringList &args)
{
    QTextStream out(stdout), err(stderr);
    ImportOptions options;
    // The first argument not starting with "--" is the folder; a second folder, an unknown option
    // or --codepage without a value all end in usage.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--replace")) {
            options.replace = true;
        } else if (args[i] == QLatin1String("--codepage") && i + 1 < args.size()) {
            bool ok = false;
            // ++i consumes the value; only 866 and 1251 pass, so "--codepage 437" ends in usage.
            options.codePage = args[++i].toInt(&ok);
            if (!ok || (options.codePage != 866 && options.codePage != 1251))
                return usage(err);
        } else if (options.folder.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            options.folder = args[i];
        } else {
            return usage(err);
        }
    }
    if (options.folder.isEmpty())
        return usage(err);

    const QString path = Alias::resolve(Alias::kDefault);
    ImportReport report;
    // A server URI goes through the intermediate file and a single server transaction; a file path
    // is imported in place or built under a temporary name.
    if (isServerUri(path)) {
        report = importOntoServer(path, options);
        printReport(out, report, path);
        return 0;
    }
    makePrivateFolder(QFileInfo(path).absolutePath());
    // The program must not hold rows of tables being replaced under its cursors, nor another
    // import or a restore work on the file meanwhile.
    const auto lock = DatabaseUseLock::tryLock(path, DatabaseUseLock::Exclusive);
    // The lock is exclusive: without it the import stops, naming the programs holding the file
    // when the system tells them.
    if (!lock) {
        const QString who = DatabaseUseLock::describeHolders(path);
        throw EngineError(QStringLiteral("База данных открыта другой программой: %1. Закройте её и повторите перенос. (%2)")
                              .arg(who.isEmpty() ? QStringLiteral("какой, система не сообщает") : who, QDir::toNativeSeparators(path)));
    }
    // An existing database file is filled in place; importFolder's own transaction and checks keep
    // it unchanged on failure.
    if (QFileInfo::exists(path)) {
        auto db = Database::openFile(path, true);
        ImportProgress progress = importProgress();
        report = importFolder(*db, options, progress);
    } else {
        // A first import builds the database under a name of its own and gives it the real name
        // only when whole: a failed or killed import leaves no database without tables behind.
        const QString building = path + QStringLiteral(".importing");
        {
            // part.placed() is reached only after the rename has succeeded.
            PartFile part(building);
            try {
                {
                    auto db = Database::openFile(building, true);
                    ImportProgress progress = importProgress();
                    report = importFolder(*db, options, progress);
                }
                // All connections are closed first, so SQLite can merge the write-ahead log into
                // the main file; a -wal file still present means rows not in the main file, and
                // renaming only the main file would leave them behind.
                Database::closeAll();
                if (QFileInfo::exists(building + QStringLiteral("-wal")))
                    throw EngineError(QStringLiteral("Журнал %1-wal не влился в базу данных").arg(QDir::toNativeSeparators(building)));
                std::error_code ec;
                // The error-code form of rename reports failure in ec instead of throwing, so the
                // message can be turned into an EngineError.
                std::filesystem::rename(std::filesystem::path(building.toStdU16String()), std::filesystem::path(path.toStdU16String()), ec);
                if (ec)
                    throw EngineError(QStringLiteral("Не удалось переименовать %1 в %2: %3")
                                          .arg(QDir::toNativeSeparators(building), QDir::toNativeSeparators(path), QString::fromLocal8Bit(ec.message())));
                part.placed();
            } catch (...) {
                // On any failure, connections are closed and the lock files of both names are
                // removed before the error goes on.
                Database::closeAll();
                QFile::remove(DatabaseUseLock::lockFile(building));
                QFile::remove(DatabaseUseLock::lockFile(path));
                throw;
            }
        }
        // After a successful rename, the lock file of the temporary name is no longer used by
        // anything and is removed.
        QFile::remove(DatabaseUseLock::lockFile(building));
    }

    printReport(out, report, path);
    return 0;
}

}  // namespace orvelan::legacy
