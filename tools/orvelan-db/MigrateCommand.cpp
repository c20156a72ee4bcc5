#include "MigrateCommand.h"
#include "Database.h"
#include "EngineError.h"
#include "FieldValue.h"
#include "Schema.h"
#include "SchemaBuilder.h"
#include "SqlDialect.h"
#include "TableCopy.h"
#include "TableProgress.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <unistd.h>

namespace orvelan {

namespace {

// A table's rows as a digest of every value in key order, each value written by its kind; text
// as both storages compare it (trailing blanks do not count, blank text is no text: the server
// keeps it so).
struct TableSum {
    qint64 rows = 0;
    QByteArray digest;
};

// Each row is hashed as its key and values joined by tabs, followed by a newline. For example, key
// 7, number 2.5, a null date and text "ab  " give "7\t2.5\t\N\t'ab". The quote prefix and doubled
// backslashes keep a real text "\N" distinct from null.
TableSum sumOf(Database &db, const TableDef &t)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    TableSum sum;
    readTable(db, t, [&](qint64 key, const std::vector<QVariant> &values) {
        ++sum.rows;
        QStringList parts{QString::number(key)};
        for (size_t i = 0; i < values.size(); ++i) {
            const QVariant &v = values[i];
            QString s;
            if (v.isNull()) {
                s = QStringLiteral("\\N");
            } else {
                // Values are matched to t.fields by position.
                switch (t.fields[i].kind) {
                case FieldKind::Number: s = QString::number(v.toDouble(), 'g', 17); break;
                case FieldKind::Date: s = isoDate(v.toDate()); break;
                case FieldKind::Text:
                case FieldKind::Memo: {
                    QString text = v.toString();
                    while (text.endsWith(QLatin1Char(' ')))
                        text.chop(1);
                    s = text.isEmpty() ? QStringLiteral("\\N") : QLatin1Char('\'') + text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
                    break;
                }
                // Every other kind is hashed as an integer.
                default: s = QString::number(v.toLongLong());
                }
            }
            parts << s;
        }
        hash.addData(parts.join(QLatin1Char('\t')).toUtf8());
        hash.addData(QByteArrayView("\n"));
    });
    sum.digest = hash.result();
    return sum;
}

// Yields the sqlName of each table in allTables() that the database lacks; an empty list means all
// of them are present.
QStringList missingTables(Database &db)
{
    const QStringList present = db.tableNames();
    QStringList missing;
    for (const TableDef &t : allTables())
        if (!present.contains(t.sqlName()))
            missing << t.sqlName();
    return missing;
}

// Removes the file and any side files with these suffixes; a name that does not exist is simply
// skipped.
void removeFile(const QString &path)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm", ".lock"})
        QFile::remove(path + QLatin1String(suffix));
}

int usage()
{
    QTextStream err(stderr);
    err << "Использование: orvelan-db migrate ОТКУДА КУДА\n"
           "  ОТКУДА и КУДА: путь к файлу базы данных или адрес postgresql://… базы данных на сервере\n";
    return 2;
}

}  // namespace

int migrateCommand(const QStringList &args, QTextStream &out)
{
    if (args.size() != 2)
        return usage();
    const QString fromPath = args[0], toPath = args[1];
    const bool fromServer = isServerUri(fromPath), toServer = isServerUri(toPath);
    // Server addresses are compared as strings and files by absolute path, so "db" and "./db"
    // count as the same database. A server and a file never count as the same.
    const bool same = fromServer ? fromPath == toPath
                                 : !toServer && QFileInfo(fromPath).absoluteFilePath() == QFileInfo(toPath).absoluteFilePath();
    if (same)
        throw EngineError(QStringLiteral("Источник и получатель — одна и та же база данных %1").arg(fromPath));
    if (!fromServer && !QFileInfo::exists(fromPath))
        throw EngineError(QStringLiteral("Нет файла базы данных %1").arg(fromPath));

    auto from = Database::openFile(fromPath, false);
    if (const QStringList missing = missingTables(*from); !missing.isEmpty())
        throw EngineError(QStringLiteral("В базе данных %1 нет таблиц программы (%2); переносить нечего")
                              .arg(fromPath, missing.join(QLatin1String(", "))));

    // This is decided before opening because opening a file destination can create it. Only a file
    // that did not exist beforehand is ever deleted on failure.
    const bool newFile = !toServer && !QFileInfo::exists(toPath);
    std::shared_ptr<Database> to;
    try {
        to = Database::openFile(toPath, !toServer);
    } catch (const EngineError &e) {
        if (newFile)
            removeFile(toPath);
        throw EngineError(QStringLiteral("Не удалось открыть базу данных-получатель: %1").arg(e.message()));
    }
    // Any table at all, even one the program does not know, stops the run before anything is
    // written.
    if (const QStringList present = to->tableNames(); !present.isEmpty())
        throw EngineError(QStringLiteral("База данных-получатель %1 не пуста: в ней уже есть таблицы (%2). Перенос "
                                         "делается только в пустую базу данных; ничего не изменено")
                              .arg(toPath, present.join(QLatin1String(", "))));

    // The source is read as one snapshot: the copy and its check see the same rows.
    from->exec(fromServer ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY") : QStringLiteral("BEGIN"));
    TableProgress progress(QStringLiteral("перенесено"), QStringLiteral("строк в таблице"));
    try {
        // For a file, IMMEDIATE takes the write lock at once rather than at the first write.
        to->exec(toServer ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
        try {
            createAllTablesInTransaction(*to);
            // The rows every new database starts with come from the source like all the others.
            for (const TableDef &t : allTables())
                if (!t.fixedRows.empty())
                    to->exec(QStringLiteral("DELETE FROM %1").arg(quoteIdent(t.sqlName())));
            // Tables are copied in allTables() order, and the same progress object reports each
            // one.
            for (const TableDef &t : allTables())
                copyTable(*from, *to, t, progress);
            to->exec(QStringLiteral("COMMIT"));
        } catch (...) {
            // Rolling back here and rethrowing lets the outer handler also end the source
            // transaction and remove a new file.
            try {
                to->exec(QStringLiteral("ROLLBACK"));
            } catch (const EngineError &) {
                // The server gone: its transaction ended with the connection.
            }
            throw;
        }
    } catch (...) {
        from->exec(QStringLiteral("ROLLBACK"));
        if (newFile) {
            // The destination is released and all connections are closed before deletion, so the
            // file is no longer held open.
            to.reset();
            Database::closeAll();
            removeFile(toPath);
        }
        throw;
    }

    // The report, then the check of every table on both sides.
    out << "Перенесено из " << fromPath << " в " << toPath << "\n";
    const auto line = [&out](const QString &table, const QString &a, const QString &b, const QString &check) {
        out << table.leftJustified(14) << a.rightJustified(10) << b.rightJustified(12) << "  " << check << "\n";
    };
    line(QStringLiteral("Таблица"), QStringLiteral("источник"), QStringLiteral("получатель"), QStringLiteral("сверка"));
    QStringList differing;
    for (const TableDef &t : allTables()) {
        // The destination is read after its commit, while the source is still in the snapshot used
        // for the copy.
        const TableSum a = sumOf(*from, t), b = sumOf(*to, t);
        const bool same = a.rows == b.rows && a.digest == b.digest;
        if (!same)
            differing << t.sqlName();
        line(t.sqlName(), QString::number(a.rows), QString::number(b.rows),
             same ? QStringLiteral("совпадает") : QStringLiteral("РАЗЛИЧАЕТСЯ"));
    }
    // This ends the read-only source transaction; nothing was written to the source.
    from->exec(QStringLiteral("ROLLBACK"));
    out.flush();
    // A mismatch leaves the committed destination in place and only changes the exit code.
    if (!differing.isEmpty()) {
        QTextStream err(stderr);
        err << "orvelan-db: после переноса различаются таблицы: " << differing.join(QLatin1String(", ")) << "\n";
        return 1;
    }
    out << "Сверка: все таблицы совпадают\n";
    return 0;
}

}  // namespace orvelan
