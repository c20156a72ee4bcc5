#include "MigrateCommand.h"
#include "Database.h"
#include "EngineError.h"
#include "FieldValue.h"
#include "Schema.h"
#include "SchemaBuilder.h"
#include "SqlDialect.h"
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

// Rows read and written at a time: no table is ever held whole in memory.
constexpr int kBatch = 500;

QString autoIncField(const TableDef &t)
{
    for (const FieldDef &f : t.fields)
        if (f.kind == FieldKind::AutoInc)
            return f.name;
    return {};
}

// Every row of a table is read by its key, `rowid` on both storages: the auto-increment field
// where the table has one, else the key of its own the row was stored under.
QString batchSql(const TableDef &t)
{
    QStringList cols{QStringLiteral("rowid")};
    for (const FieldDef &f : t.fields)
        cols << quoteIdent(f.name);
    return QStringLiteral("SELECT %1 FROM %2 WHERE rowid > ? ORDER BY rowid LIMIT %3")
        .arg(cols.join(QLatin1String(", ")), quoteIdent(t.sqlName()))
        .arg(kBatch);
}

// A date as the server writes one before year 1 ("0044-03-15 BC"), else as the engine stores it.
QDate storedDate(const QString &text)
{
    if (text.endsWith(QLatin1String(" BC"))) {
        const QDate d = parseDate(text.chopped(3));
        return d.isValid() ? QDate(-d.year(), d.month(), d.day()) : QDate();
    }
    return parseDate(text);
}

// A stored value taken by the kind of its field, never through the text a window shows.
QVariant valueOf(const TableDef &t, const FieldDef &f, qint64 key, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    const auto refuse = [&]() {
        return EngineError(QStringLiteral("Таблица %1, строка с ключом %2: в поле %3 значение «%4» не подходит "
                                          "к типу поля; перенос отменён")
                               .arg(t.sqlName())
                               .arg(key)
                               .arg(f.name, v.toString()));
    };
    bool ok = true;
    switch (f.kind) {
    case FieldKind::AutoInc:
    case FieldKind::Integer: {
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            return QVariant(v.toLongLong());
        if (v.typeId() == QMetaType::Double) {
            const double d = v.toDouble();
            if (d == double(qlonglong(d)))
                return QVariant(qlonglong(d));
            throw refuse();
        }
        const qlonglong n = v.toString().toLongLong(&ok);
        if (!ok)
            throw refuse();
        return QVariant(n);
    }
    case FieldKind::Number: {
        const double d = v.typeId() == QMetaType::QString ? v.toString().toDouble(&ok) : v.toDouble(&ok);
        if (!ok)
            throw refuse();
        return QVariant(d);
    }
    case FieldKind::Date: {
        const QDate d = storedDate(v.toString());
        if (!d.isValid())
            throw refuse();
        return QVariant(d);
    }
    case FieldKind::Text:
    case FieldKind::Memo: return QVariant(v.toString());
    }
    return v;
}

// Reads a table in key order, a batch at a time, handing each row (key first, then the fields'
// values by kind) to `row`.
void readTable(Database &db, const TableDef &t, const std::function<void(qint64, const std::vector<QVariant> &)> &row)
{
    Statement st(db, batchSql(t));
    qint64 last = std::numeric_limits<qint64>::min();
    std::vector<QVariant> values(t.fields.size());
    for (;;) {
        st.reset();
        st.bind(1, QVariant(qlonglong(last)));
        int n = 0;
        while (st.step()) {
            ++n;
            last = st.columnInt64(0);
            for (size_t i = 0; i < t.fields.size(); ++i)
                values[i] = valueOf(t, t.fields[i], last, st.column(int(i) + 1));
            row(last, values);
        }
        if (n < kBatch)
            return;
    }
}

qint64 scalarInt(Database &db, const QString &sql, const QVariantList &params = {})
{
    Statement st(db, sql);
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    return st.step() ? st.columnInt64(0) : 0;
}

qint64 rowCount(Database &db, const TableDef &t)
{
    return scalarInt(db, QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdent(t.sqlName())));
}

// The column whose counter hands out new keys: the auto-increment field, else the server's own key.
QString counterColumn(const TableDef &t)
{
    const QString a = autoIncField(t);
    return a.isEmpty() ? QStringLiteral("rowid") : a;
}

// The last key a table's counter handed out (0 when none): SQLite keeps it in sqlite_sequence
// for an auto-increment field only (other tables take the highest key plus one), the server in
// each identity's sequence.
qint64 counterOf(Database &db, const TableDef &t)
{
    if (db.onServer())
        return scalarInt(db, QStringLiteral("SELECT coalesce(pg_sequence_last_value(pg_get_serial_sequence(?, ?)::regclass), 0)"),
                         {quoteIdent(t.sqlName()), counterColumn(t)});
    if (autoIncField(t).isEmpty())
        return 0;
    return scalarInt(db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {t.sqlName()});
}

void setCounter(Database &db, const TableDef &t, qint64 value)
{
    if (db.onServer()) {
        // setval(…, 1, false) is a sequence that has handed out nothing yet.
        Statement st(db, QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?)::regclass, ?, ?)"));
        st.bind(1, quoteIdent(t.sqlName()));
        st.bind(2, counterColumn(t));
        st.bind(3, QVariant(qlonglong(std::max<qint64>(value, 1))));
        st.bind(4, QVariant(value > 0 ? QStringLiteral("true") : QStringLiteral("false")));
        st.step();
        return;
    }
    if (autoIncField(t).isEmpty())
        return;
    Statement del(db, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
    del.bind(1, t.sqlName());
    del.step();
    if (value <= 0)
        return;
    Statement ins(db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
    ins.bind(1, t.sqlName());
    ins.bind(2, QVariant(qlonglong(value)));
    ins.step();
}

// The insert of one row, the key included where the storage takes it: a server's key of a table
// with an auto-increment field is computed from that field.
QString insertSql(const TableDef &t, bool &withKey)
{
    withKey = autoIncField(t).isEmpty();
    QStringList cols, marks;
    if (withKey) {
        cols << QStringLiteral("rowid");
        marks << QStringLiteral("?");
    }
    for (const FieldDef &f : t.fields) {
        cols << quoteIdent(f.name);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoteIdent(t.sqlName()), cols.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
}

void copyTable(Database &from, Database &to, const TableDef &t, TableProgress &progress)
{
    const qint64 total = rowCount(from, t);
    progress(t.sqlName(), 0, total, total, false);
    bool withKey = false;
    Statement ins(to, insertSql(t, withKey));
    qint64 done = 0, maxKey = 0;
    readTable(from, t, [&](qint64 key, const std::vector<QVariant> &values) {
        ins.reset();
        int p = 1;
        if (withKey)
            ins.bind(p++, QVariant(qlonglong(key)));
        for (const QVariant &v : values)
            ins.bind(p++, v);
        try {
            ins.step();
        } catch (const EngineError &e) {
            throw EngineError(QStringLiteral("Таблица %1, строка с ключом %2: %3; перенос отменён")
                                  .arg(t.sqlName())
                                  .arg(key)
                                  .arg(e.message()));
        }
        maxKey = std::max(maxKey, key);
        if (++done % kBatch == 0)
            progress(t.sqlName(), done, total, total, false);
    });
    progress(t.sqlName(), done, total, total, true);
    setCounter(to, t, std::max(maxKey, counterOf(from, t)));
}

// A table's rows as a digest of every value in key order, each value written by its kind; text
// as both storages compare it (trailing blanks do not count, blank text is no text: the server
// keeps it so).
struct TableSum {
    qint64 rows = 0;
    QByteArray digest;
};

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

QStringList missingTables(Database &db)
{
    const QStringList present = db.tableNames();
    QStringList missing;
    for (const TableDef &t : allTables())
        if (!present.contains(t.sqlName()))
            missing << t.sqlName();
    return missing;
}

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

    const bool newFile = !toServer && !QFileInfo::exists(toPath);
    std::shared_ptr<Database> to;
    try {
        to = Database::openFile(toPath, !toServer);
    } catch (const EngineError &e) {
        if (newFile)
            removeFile(toPath);
        throw EngineError(QStringLiteral("Не удалось открыть базу данных-получатель: %1").arg(e.message()));
    }
    if (const QStringList present = to->tableNames(); !present.isEmpty())
        throw EngineError(QStringLiteral("База данных-получатель %1 не пуста: в ней уже есть таблицы (%2). Перенос "
                                         "делается только в пустую базу данных; ничего не изменено")
                              .arg(toPath, present.join(QLatin1String(", "))));

    // The source is read as one snapshot: the copy and its check see the same rows.
    from->exec(fromServer ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY") : QStringLiteral("BEGIN"));
    TableProgress progress(QStringLiteral("перенесено"), QStringLiteral("строк в таблице"));
    try {
        to->exec(toServer ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
        try {
            createAllTablesInTransaction(*to);
            // The rows every new database starts with come from the source like all the others.
            for (const TableDef &t : allTables())
                if (!t.fixedRows.empty())
                    to->exec(QStringLiteral("DELETE FROM %1").arg(quoteIdent(t.sqlName())));
            for (const TableDef &t : allTables())
                copyTable(*from, *to, t, progress);
            to->exec(QStringLiteral("COMMIT"));
        } catch (...) {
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
        const TableSum a = sumOf(*from, t), b = sumOf(*to, t);
        const bool same = a.rows == b.rows && a.digest == b.digest;
        if (!same)
            differing << t.sqlName();
        line(t.sqlName(), QString::number(a.rows), QString::number(b.rows),
             same ? QStringLiteral("совпадает") : QStringLiteral("РАЗЛИЧАЕТСЯ"));
    }
    from->exec(QStringLiteral("ROLLBACK"));
    out.flush();
    if (!differing.isEmpty()) {
        QTextStream err(stderr);
        err << "orvelan-db: после переноса различаются таблицы: " << differing.join(QLatin1String(", ")) << "\n";
        return 1;
    }
    out << "Сверка: все таблицы совпадают\n";
    return 0;
}

}  // namespace orvelan
