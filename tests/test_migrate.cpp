// `orvelan-db migrate`: a demo department moved from a file onto a server database and back to a
// new file, compared row by row, key by key and through the windows' own queries; and the
// targets it refuses. Runs only with a server to move onto (ORVELAN_TEST_SERVER).
#include "Alias.h"
#include "Database.h"
#include "Dataset.h"
#include "PaidServicesWindow.h"
#include "Schema.h"
#include "SearchDecl.h"
#include "StatisticsQueries.h"
#include "TestDatabase.h"
#include "ToolProcess.h"

#include <QDate>
#include <QFile>
#include <QTest>
#include <sqlite3.h>

using namespace orvelan;

namespace {

const QString kFileAlias = QStringLiteral("MigrateSource");

// Every row of a table read through plain SQLite, each value quoted as SQLite holds it (its
// storage class shows), in key order. Text is taken as the server keeps it, without trailing
// blanks and blank as none: the file's columns compare so too (RTRIM), and the demo holds
// pick-list values typed with a trailing blank, which a trip through the server drops.
QString plainDump(const QString &file, const TableDef &t)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QStringList cols{QStringLiteral("rowid")};
    for (const FieldDef &f : t.fields)
        cols << (f.kind == FieldKind::Text || f.kind == FieldKind::Memo
                     ? QStringLiteral("quote(nullif(rtrim(%1, ' '), ''))")
                     : QStringLiteral("quote(%1)"))
                    .arg(quoteIdent(f.name));
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(cols.join(','), quoteIdent(t.sqlName())).toUtf8();
    sqlite3_stmt *st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        out = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            out += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))) + QLatin1Char('|');
        out += QLatin1Char('\n');
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

void plainExec(const QString &file, const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString message = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

qint64 scalarOf(Database &db, const QString &sql)
{
    Statement st(db, sql);
    return st.step() ? st.columnInt64(0) : -1;
}

// The last key a table has handed out: SQLite's counter of an auto-increment field, else its
// highest key.
qint64 fileCounter(Database &db, const TableDef &t)
{
    Statement st(db, QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?), 0), "
                                    "coalesce((SELECT max(rowid) FROM %1), 0))")
                         .arg(quoteIdent(t.sqlName())));
    st.bind(1, t.sqlName());
    return st.step() ? st.columnInt64(0) : -1;
}

QString cell(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("∅");
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    if (v.typeId() == QMetaType::QString) {  // as the server keeps text (see plainDump)
        QString s = v.toString();
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return s.isEmpty() ? QStringLiteral("∅") : s;
    }
    return v.toString();
}

// The rows a dataset shows, every field, one line a row.
QStringList datasetRows(Dataset &d)
{
    QStringList rows;
    for (int r = 0; r < d.viewCount(); ++r) {
        QStringList line;
        for (int c = 0; c < d.fieldCount(); ++c)
            // `SELECT *` on the server also lists the key column its tables have; no grid shows it.
            if (d.fieldName(c) != QLatin1String("rowid"))
                line << d.fieldName(c) + QLatin1Char('=') + cell(d.rowValue(r, c));
        rows << line.join(QLatin1Char('|'));
    }
    return rows;
}

// A query of a window run on the database of an alias.
QStringList queryRows(const QString &alias, const QString &sql, const QVariantList &params = {})
{
    Dataset d;
    d.setDatabaseName(alias);
    d.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        d.setParam(i, params[i]);
    d.open();
    return datasetRows(d);
}

// The intoxications register: the patients shown under each form, form by form.
QStringList registerRows(const QString &alias)
{
    Dataset forms, patients;
    forms.setDatabaseName(alias);
    forms.setTableName(QStringLiteral("OTR2.db"));
    patients.setDatabaseName(alias);
    patients.setTableName(QStringLiteral("OTR3.db"));
    patients.setIndexName(QStringLiteral("OT"));
    patients.setMasterSource(&forms);
    patients.setMasterFields(QStringLiteral("ID"));
    forms.open();
    patients.open();
    QStringList rows;
    for (int f = 0; f < forms.viewCount(); ++f) {
        forms.moveTo(f);
        rows << QStringLiteral("форма ") + cell(forms.rowValue(f, forms.fieldIndex(QStringLiteral("ID"))));
        rows << datasetRows(patients);
    }
    return rows;
}

}  // namespace

class TestMigrate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!TestDatabase::onServer())
            QSKIP("a migration needs a PostgreSQL server: set ORVELAN_TEST_SERVER to its URI "
                  "(tools/pg-test-cluster.sh start prints one)");
    }

    void fileToServerAndBack();
    void refusedTargets();
    void failureLeavesTargetAsItWas();
};

void TestMigrate::fileToServerAndBack()
{
    TestDatabase server(false);  // a fresh, empty database on the server; the default alias names it
    ToolProcess tool(QStringLiteral(ORVELAN_DB_TOOL));
    QCOMPARE(tool({"demo", "--patients", "2000", "--seed", "1"}).code, 0);
    const QString source = tool.database();
    // A counter ahead of the highest key: the last payment deleted, its key must not come back.
    plainExec(source, QStringLiteral("DELETE FROM PLATA WHERE rowid = (SELECT max(rowid) FROM PLATA)"));

    const ToolRun there = tool({"migrate", source, server.path()});
    QVERIFY2(there.code == 0, qPrintable(there.err + there.out));
    QVERIFY2(there.out.contains(QStringLiteral("все таблицы совпадают")), qPrintable(there.out));
    QVERIFY2(there.err.contains(QStringLiteral("OTR3: перенесено строк ")), qPrintable(there.err));

    const QString back = tool.dir.path() + QStringLiteral("/back.sqlite");
    const ToolRun home = tool({"migrate", server.path(), back});
    QVERIFY2(home.code == 0, qPrintable(home.err + home.out));

    // Both directions: the new file holds the same rows, keys and stored kinds as the first.
    Alias::setPath(kFileAlias, source);
    qint64 total = 0;
    std::map<QString, qint64> counters, highest;
    {
        auto file = Database::openFile(source);
        auto backFile = Database::openFile(back);
        for (const TableDef &t : allTables()) {
            const QString a = plainDump(source, t);
            QCOMPARE(plainDump(back, t), a);
            total += a.count(QLatin1Char('\n'));
            counters[t.sqlName()] = fileCounter(*file, t);
            highest[t.sqlName()] = scalarOf(*file, QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1").arg(quoteIdent(t.sqlName())));
            QCOMPARE(fileCounter(*backFile, t), counters[t.sqlName()]);
        }
    }
    QVERIFY2(total > 2000, qPrintable(QString::number(total)));
    QVERIFY(counters["PLATA"] > highest["PLATA"]);

    // Opened in the engine, the server database answers the windows as the file does.
    QCOMPARE(registerRows(Alias::kDefault), registerRows(kFileAlias));
    QVERIFY(registerRows(kFileAlias).size() > 100);

    int found = 0;
    for (const SearchQueryDecl &q : searchQueries()) {
        // The search's text has no ORDER BY: each storage gives its rows in an order of its own.
        QStringList rows = queryRows(kFileAlias, q.sql, {QStringLiteral("Иванов%")});
        QStringList onServer = queryRows(Alias::kDefault, q.sql, {QStringLiteral("Иванов%")});
        rows.sort();
        onServer.sort();
        QCOMPARE(onServer, rows);
        found += rows.size();
    }
    QVERIFY(found > 0);

    {
        auto file = Database::openFile(source);
        Statement range(*file, QStringLiteral("SELECT min(DATA), max(DATA) FROM PLATA"));
        QVERIFY(range.step());
        const QDate first = QDate::fromString(range.column(0).toString(), Qt::ISODate);
        const QDate last = QDate::fromString(range.column(1).toString(), Qt::ISODate);
        QVERIFY(first.isValid() && last.isValid());
        const qint64 span = first.daysTo(last);
        const QVariantList period{last.addDays(-span / 4), first.addDays(span / 4)};  // :SUM is the end, :SUM1 the start
        const QStringList sum = queryRows(kFileAlias, periodSumSql(), period);
        QCOMPARE(queryRows(Alias::kDefault, periodSumSql(), period), sum);
        QVERIFY2(sum.size() == 1 && !sum[0].contains(QStringLiteral("=0|")), qPrintable(sum.join('\n')));
    }

    int counted = 0;
    for (const StatisticsQuery &q : statisticsQueries()) {
        // UNIONs without ORDER BY: SQLite happens to give them sorted, the server in any order.
        QStringList rows = queryRows(kFileAlias, q.sql);
        QStringList onServer = queryRows(Alias::kDefault, q.sql);
        rows.sort();
        onServer.sort();
        QVERIFY2(onServer == rows, qPrintable(q.name + QLatin1Char('\n') + onServer.join('\n') + QStringLiteral("\n---\n") + rows.join('\n')));
        counted += rows.isEmpty() ? 0 : 1;
    }
    QVERIFY(counted > 0);

    // Counters moved: a new row takes a key above every migrated key and the source's counter,
    // on the server and in the file migrated back.
    Database::closeAll();
    for (const QString &where : {server.path(), back}) {
        auto db = Database::openFile(where);
        for (const TableDef &t : allTables()) {
            db->exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdent(t.sqlName())));
            const qint64 key = scalarOf(*db, QStringLiteral("SELECT max(rowid) FROM %1").arg(quoteIdent(t.sqlName())));
            QVERIFY2(key > counters[t.sqlName()],
                     qPrintable(QStringLiteral("%1 %2: key %3, counter %4").arg(where, t.sqlName()).arg(key).arg(counters[t.sqlName()])));
        }
    }
}

void TestMigrate::refusedTargets()
{
    ToolProcess tool(QStringLiteral(ORVELAN_DB_TOOL));
    QCOMPARE(tool({"demo", "--patients", "20", "--seed", "2"}).code, 0);
    const QString source = tool.database();

    // A server database holding the program's tables: refused by name, its rows untouched.
    {
        TestDatabase server(true);
        server.exec(QStringLiteral("INSERT INTO \"SEX\" DEFAULT VALUES"));
        const QString before = server.rows(QStringLiteral("SELECT rowid, * FROM \"SEX\" ORDER BY rowid"));
        server.close();
        const ToolRun r = tool({"migrate", source, server.path()});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("не пуста")) && r.err.contains(QStringLiteral("OTR3")), qPrintable(r.err));
        QCOMPARE(server.rows(QStringLiteral("SELECT rowid, * FROM \"SEX\" ORDER BY rowid")), before);
        QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM \"OTR3\"")), QStringLiteral("0"));
    }

    // A file holding a table of someone else's: named, left as it was.
    const QString other = tool.dir.path() + QStringLiteral("/other.sqlite");
    {
        sqlite3 *db = nullptr;
        sqlite3_open(other.toUtf8().constData(), &db);
        sqlite3_exec(db, "CREATE TABLE notes(x); INSERT INTO notes VALUES ('keep')", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const ToolRun intoFile = tool({"migrate", source, other});
    QCOMPARE(intoFile.code, 1);
    QVERIFY2(intoFile.err.contains(QStringLiteral("notes")), qPrintable(intoFile.err));
    TableDef notes{QStringLiteral("notes.db"), {{QStringLiteral("x"), FieldKind::Text, 10}}, {}, {}};
    QCOMPARE(plainDump(other, notes), QStringLiteral("1|'keep'|\n"));

    // The same database on both sides, or a side missing.
    QCOMPARE(tool({"migrate", source, source}).code, 1);
    QCOMPARE(tool({"migrate", source}).code, 2);

    // A server that is not there: said in plain words.
    const ToolRun away = tool({"migrate", source, QStringLiteral("postgresql:///orvelan?host=%1/nowhere").arg(tool.dir.path())});
    QCOMPARE(away.code, 1);
    QVERIFY2(away.err.contains(QStringLiteral("недоступен")), qPrintable(away.err));
    QVERIFY2(!away.err.contains(QStringLiteral("Использование")), qPrintable(away.err));
}

void TestMigrate::failureLeavesTargetAsItWas()
{
    ToolProcess tool(QStringLiteral(ORVELAN_DB_TOOL));
    QCOMPARE(tool({"demo", "--patients", "50", "--seed", "3"}).code, 0);
    const QString source = tool.database();

    // A name longer than the server's column takes, met in the last rows of the patients:
    // the tables made and rows copied before it are all undone.
    const TableDef *fio = findTable(QStringLiteral("FIO.db"));
    QVERIFY(fio && fio->field(QStringLiteral("FIO")));
    plainExec(source, QStringLiteral("UPDATE FIO SET FIO = '%1' WHERE rowid = (SELECT max(rowid) FROM FIO)")
                          .arg(QString(fio->field(QStringLiteral("FIO"))->width + 5, QChar(u'Ж'))));
    {
        TestDatabase server(false);
        const ToolRun r = tool({"migrate", source, server.path()});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("FIO")), qPrintable(r.err));
        QVERIFY2(server.db().tableNames().isEmpty(), qPrintable(server.db().tableNames().join(',')));
    }

    // A value that is not of its field's kind is refused by name; a new target file is not left behind.
    plainExec(source, QStringLiteral("UPDATE FIO SET FIO = 'Иванов' WHERE FIO LIKE 'ЖЖЖ%'"));
    const TableDef *patients = findTable(QStringLiteral("OTR3.db"));
    QString integerField;
    for (const FieldDef &f : patients->fields)
        if (f.kind == FieldKind::Integer && integerField.isEmpty())
            integerField = f.name;
    QVERIFY(!integerField.isEmpty());
    plainExec(source, QStringLiteral("UPDATE OTR3 SET %1 = 'много' WHERE rowid = (SELECT max(rowid) FROM OTR3)").arg(quoteIdent(integerField)));
    const QString target = tool.dir.path() + QStringLiteral("/new.sqlite");
    const ToolRun r = tool({"migrate", source, target});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(integerField) && r.err.contains(QStringLiteral("много")), qPrintable(r.err));
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(target + QStringLiteral(".lock")));
}

QTEST_MAIN(TestMigrate)
#include "test_migrate.moc"
