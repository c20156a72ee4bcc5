// Engine benchmark on demo databases of growing size. For every figure it also runs the same
// SQL through a plain SQLite connection (no engine, SQLite's own LIKE) and prints the ratio.
//   bench_engine [N ...]        patient rows per database (default 10000 100000 1000000)
// Databases are kept in $TMPDIR/orvelan-bench so a second run skips building them.
#include "Database.h"
#include "Dataset.h"
#include "DemoData.h"
#include "BenchSupport.h"
#include "DemoDatabase.h"
#include "SchemaBuilder.h"
#include "SqlTranslator.h"
#include "StatisticsQueries.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sqlite3.h>

using namespace orvelan;

namespace {

using bench::ms;
using bench::procStatus;

// Runs SQL on a plain connection, stepping through every row; returns milliseconds.
double plainRun(sqlite3 *plain, const QString &sql, const QVariantList &params = {})
{
    // Timing starts before preparing, so the figure covers prepare, binding and stepping; a
    // statement SQLite refuses gives -1, which line() prints with a ratio of 0.
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *st = bench::preparePlain(plain, sql, params);
    if (!st)
        return -1;
    // Steps until SQLITE_DONE or an error without reading any column, so the time is SQLite
    // producing the rows and not copying values out.
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    sqlite3_finalize(st);
    return ms(t);
}

// Turns the program's SQL into what SQLite runs, using this database's stored field names for each
// table, so the plain connection executes the same statement the engine would.
QString translated(Database &db, const QString &sql)
{
    return translateSql(sql, [&db](const QString &table) {
               QStringList names;
               for (const FieldDef &f : db.storedFields(table))
                   names << f.name;
               return names;
           }).sql;
}

// One register's file names: group table, patient table, index, master field, dictionary, lookup
// key in the patient table, dictionary key, result field, and lookup width.
struct Register {
    const char *group, *patients, *index, *masterField, *dict, *lookupKey, *dictKey, *result;
    int width;
};

// The table objects the program opens at start: registers with their links and lookups,
// the dictionaries, and the tables of the office windows.
std::vector<std::unique_ptr<Dataset>> openEverything()
{
    std::vector<std::unique_ptr<Dataset>> all;
    // The vector owns every Dataset; the raw pointer returned stays valid when the vector grows
    // because each Dataset lives on the heap behind its unique_ptr.
    auto table = [&](const char *file) {
        all.push_back(std::make_unique<Dataset>());
        all.back()->setTableName(QString::fromUtf8(file));
        return all.back().get();
    };
    const Register registers[] = {
        {"OTR2.db", "OTR3.db", "OT", "ID", "OT_R.db", "DIADNOZ", "ID", "MKB", 40},
        {"OTRAVLENIYA.db", "FIO.db", "ID_OBS", "ID_OTR", "DIAGNOZ.db", "DIAGNOZ", "ID", "NAME_DIAGNOZ", 44},
        {"OTR4.db", "OTR5.db", "ID_OBS", "ID_OTR", "OT_R1.db", "DIAGNOZ", "ID", "MKB", 40},
        {"OTR6.db", "MORE.db", "MORT", "ID_OTR", "PATANATOM.db", "DIAGN PAT", "NAME_LONG", "NAME_LONG", 50},
    };
    // Each register appends three objects in the order dictionary, group, patients, so the patient
    // tables land at indices 2, 5, 8 and 11.
    for (const Register &r : registers) {
        Dataset *dict = table(r.dict);
        Dataset *group = table(r.group);
        Dataset *patients = table(r.patients);
        patients->setIndexName(QString::fromUtf8(r.index));
        patients->setMasterSource(group);
        patients->setMasterFields(QString::fromUtf8(r.masterField));
        patients->addLookup({QStringLiteral("LOOKUP"), r.width, QString::fromUtf8(r.lookupKey), dict,
                             QString::fromUtf8(r.dictKey), QString::fromUtf8(r.result)});
    }
    Dataset *clinical = table("TYPE_WORK.db");
    // Index 11 is the fourth register's patients (3 × 3 + 2), MORE.db, which gets a second lookup
    // into the clinical table at index 12.
    all[11]->addLookup({QStringLiteral("KLIN"), 50, QStringLiteral("DIAGN KLIN"), clinical, QStringLiteral("NAME_LONG"),
                        QStringLiteral("NAME_LONG")});
    // Fourteen more tables, some of them already opened above, bring the total to 27 objects, the
    // count the open line prints.
    for (const char *t : {"DIAGNOZ.db", "TYPE_WORK.db", "OT_R.db", "OT_R1.db", "PATANATOM.db", "PLATA.db", "KATEGOR.db",
                          "USLUGA.db", "OTDEL1.db", "SOTR.db", "BOL.db", "BOL1.db", "TEMA.db", "KNIGA.db"})
        table(t);
    // Opens in insertion order, after every link and lookup is set, so each register's dictionary
    // and group are open before its patients.
    for (auto &d : all)
        d->open();
    return all;
}

void header(QTextStream &out, const char *title)
{
    out << "\n" << title << "\n";
    // A negative width pads on the right (left-aligned label); positive widths right-align the
    // numbers.
    out << QStringLiteral("%1 %2 %3 %4\n").arg("what", -34).arg("engine ms", 11).arg("plain ms", 11).arg("ratio", 7);
}

void line(QTextStream &out, const QString &what, double engine, double plain)
{
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(what, -34)
               .arg(engine, 11, 'f', 2)
               .arg(plain, 11, 'f', 2)
               .arg(plain > 0 ? engine / plain : 0.0, 7, 'f', 2);
    // Flushed after every row so figures appear as each is measured, since a million-row size runs
    // long.
    out.flush();
}

void benchSize(QTextStream &out, int patients)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/orvelan-bench");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/demo-%1.sqlite").arg(patients);
    // Each size gets its own config directory; the aliases.ini written below it maps the alias
    // Orvelan to this size's file, which Database::open and the datasets resolve through.
    qputenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/config-%1").arg(patients)).toUtf8());
    // Closes connections left from the previous size, and after the build its writer, so the open
    // measured below starts without one.
    Database::closeAll();
    bench::ensureDemoDatabase(path, patients, out);
    Database::closeAll();
    // The alias settings of this run point at the benchmark database.
    {
        QDir().mkpath(dir + QStringLiteral("/config-%1/Orvelan").arg(patients));
        QFile ini(dir + QStringLiteral("/config-%1/Orvelan/aliases.ini").arg(patients));
        ini.open(QIODevice::WriteOnly);
        ini.write(("[aliases]\nOrvelan=" + path + "\n").toUtf8());
    }
    out << QStringLiteral("\n=== %1 patient rows ===\n").arg(patients);

    // VmRSS is in kB; the difference divided by 1024 gives MB, so 51,200 kB more prints +50.0 MB.
    const long rssBefore = procStatus("VmRSS:");
    QElapsedTimer t;
    t.start();
    auto everything = openEverything();
    const double openMs = ms(t);
    const long rssAfter = procStatus("VmRSS:");
    out << QStringLiteral("open all %1 table objects: %2 ms, +%3 MB resident\n")
               .arg(everything.size())
               .arg(openMs, 0, 'f', 1)
               .arg(double(rssAfter - rssBefore) / 1024.0, 0, 'f', 1);

    auto db = Database::open(QStringLiteral("Orvelan"));
    sqlite3 *plain = nullptr;
    // Read-only, so the plain side can never change the file the engine measures.
    sqlite3_open_v2(path.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr);

    header(out, "statistics queries");
    double engineTotal = 0, plainTotal = 0;
    // The engine figure is the dataset's open of the program's SQL; the plain figure is the
    // translated SQL stepped through, so the ratio shows what the engine adds around SQLite.
    for (const StatisticsQuery &q : statisticsQueries()) {
        Dataset d;
        d.setSql(q.sql);
        QElapsedTimer e;
        e.start();
        d.open();
        const double engine = ms(e);
        const double p = plainRun(plain, translated(*db, q.sql));
        engineTotal += engine;
        plainTotal += p;
        line(out, q.name + QStringLiteral(" (%1 rows)").arg(d.recordCount()), engine, p);
    }
    line(out, QStringLiteral("all statistics"), engineTotal, plainTotal);

    header(out, "surname search (live query: count + first page)");
    // Four patient tables by two patterns, eight lines; '%' matches every row, the largest result.
    for (const char *table : {"FIO.db", "OTR3.db", "OTR5.db", "MORE.db"})
        for (const char *pattern : {"Иванов%", "%"}) {
            const QString sql = QStringLiteral("SELECT*\nFROM %1\nWHERE FIO LIKE :FIO").arg(QLatin1String(table));
            Dataset d;
            d.setSql(sql);
            d.setRequestLive(true);
            // Parameter 0 fills :FIO; the plain run binds the same pattern at position 1.
            d.setParam(0, QString::fromUtf8(pattern));
            QElapsedTimer e;
            e.start();
            d.open();
            const double engine = ms(e);
            const double p = plainRun(plain, translated(*db, sql), {QString::fromUtf8(pattern)});
            line(out, QStringLiteral("%1 '%2' (%3 rows)").arg(table, QString::fromUtf8(pattern)).arg(d.recordCount()), engine, p);
        }

    // The same SQL on the engine's connection (our case-folding LIKE) and on the plain one
    // (SQLite's own, which folds Latin only): an ordinary search must cost no more, and a
    // pattern built to make a backtracking matcher explode must cost about as much.
    header(out, "LIKE alone: ours against SQLite's own");
    // Against forty 'а' this never matches because 'я' is absent, so a backtracking matcher would
    // try every placement of the ten wildcards before failing.
    const QString pathological = QString::fromUtf8("%а%а%а%а%а%а%а%а%а%а%я");
    const QString countSql = QStringLiteral("SELECT count(*) FROM OTR3 WHERE FIO LIKE ?1");
    // Best of five: these figures are small enough for other work on the machine to swamp one run.
    const auto best = [](const std::function<double()> &run) {
        // Keeps the fastest of five runs: 3.1, 2.8, 4.0, 2.9 and 3.3 ms give 2.8.
        double b = run();
        for (int i = 1; i < 5; ++i)
            b = std::min(b, run());
        return b;
    };
    for (const QString &pattern : {QString::fromUtf8("Иванов%"), QString::fromUtf8("%ванов%"), pathological}) {
        // Both sides go through plainRun with the same SQL, so the only difference is the
        // connection and the LIKE it carries.
        const double engine = best([&] { return plainRun(db->handle(), countSql, {pattern}); });
        const double p = best([&] { return plainRun(plain, countSql, {pattern}); });
        line(out, QStringLiteral("OTR3.FIO LIKE '%1'").arg(pattern), engine, p);
    }
    // One forty-letter name, 10,000 times (the row number keeps SQLite from computing it once).
    const QString repeatSql = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                                             "SELECT count(*) FROM n WHERE (?1 || substr(i, 1, 0)) LIKE ?2");
    // Forty copies of U+0430, the Cyrillic 'а' the patterns are made of.
    const QString fortyLetters = QString(40, QChar(0x0430));
    for (const QString &pattern : {QString::fromUtf8("аааа%"), pathological}) {
        const double engine = best([&] { return plainRun(db->handle(), repeatSql, {fortyLetters, pattern}); });
        const double p = best([&] { return plainRun(plain, repeatSql, {fortyLetters, pattern}); });
        line(out, QStringLiteral("40 × 'а' LIKE '%1', 10000 times").arg(pattern), engine, p);
    }

    sqlite3_close(plain);
    // The datasets are dropped before closeAll so none still holds a connection when the next size
    // switches its config and database.
    everything.clear();
    Database::closeAll();
}

// A register grid on one form of 100,000 cases: open, scroll to the end, post an edit.
void benchBigForm(QTextStream &out)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/orvelan-bench");
    const QString path = dir + QStringLiteral("/one-form.sqlite");
    qputenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/config-form")).toUtf8());
    // The file and its WAL are removed so every run builds the form afresh instead of reusing an
    // earlier one.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    Database::closeAll();
    {
        auto db = Database::openFile(path, true);
        createAllTables(*db);
        db->exec(QStringLiteral("INSERT INTO OTR2 (OTR) VALUES ('Отравления алкоголем')"));
        db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                "INSERT INTO OTR3 (OT, FIO, DIADNOZ) SELECT 1, 'Пациент ' || i, '1' FROM n"));
        db->exec(QStringLiteral("INSERT INTO OT_R (MKB) VALUES ('T51.0 Этанол')"));
    }
    Database::closeAll();
    QDir().mkpath(dir + QStringLiteral("/config-form/Orvelan"));
    QFile ini(dir + QStringLiteral("/config-form/Orvelan/aliases.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(("[aliases]\nOrvelan=" + path + "\n").toUtf8());
    // Closed before any dataset opens, so the alias is on disk when the datasets resolve it.
    ini.close();

    // Declared so that cases is destroyed first, before the group it uses as master and the
    // dictionary it looks up.
    Dataset dict, group, cases;
    dict.setTableName(QStringLiteral("OT_R.db"));
    group.setTableName(QStringLiteral("OTR2.db"));
    cases.setTableName(QStringLiteral("OTR3.db"));
    cases.setIndexName(QStringLiteral("OT"));
    cases.setMasterSource(&group);
    cases.setMasterFields(QStringLiteral("ID"));
    cases.addLookup({QStringLiteral("DIAGNOZ3"), 40, QStringLiteral("DIADNOZ"), &dict, QStringLiteral("ID"), QStringLiteral("MKB")});
    QElapsedTimer t;
    t.start();
    // Dictionary and master open before the detail that depends on them.
    dict.open();
    group.open();
    cases.open();
    const double openMs = ms(t);
    t.restart();
    // Timed alone to show what reaching the last of 100,000 rows costs; cachedRowCount, printed
    // after, shows how many rows the dataset then holds.
    cases.last();
    const double lastMs = ms(t);
    t.restart();
    // The edit lands on the last row reached above, and the figure covers setting the value and
    // posting it.
    cases.setValue(QStringLiteral("FIO"), QStringLiteral("Изменённый Пациент"));
    cases.post();
    const double postMs = ms(t);
    out << QStringLiteral("\none form of %1 cases: open %2 ms, to the last row %3 ms, post an edit %4 ms, rows held %5\n")
               .arg(cases.recordCount())
               .arg(openMs, 0, 'f', 2)
               .arg(lastMs, 0, 'f', 2)
               .arg(postMs, 0, 'f', 2)
               .arg(cases.cachedRowCount());
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QList<int> sizes;
    // A non-numeric argument converts to 0 and is benchmarked as a database of 0 patients;
    // bench_engine 5000 runs only that size.
    for (const QString &a : app.arguments().mid(1))
        sizes << a.toInt();
    if (sizes.isEmpty())
        sizes = {10000, 100000, 1000000};
    for (int n : sizes)
        benchSize(out, n);
    // Runs after all sizes whatever the arguments.
    benchBigForm(out);
    // VmHWM is the process-wide peak, so this is the largest of every run above, not a figure per
    // size.
    out << QStringLiteral("\npeak resident memory: %1 MB\n").arg(double(procStatus("VmHWM:")) / 1024.0, 0, 'f', 1);
    return 0;
}
