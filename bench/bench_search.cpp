// The surname search window of the real program over a demo database of 1,000,000 patient rows
// spread over the four patient tables (offscreen). Each figure stands beside plain SQLite:
//   - a search for a prefix and for everything ("%"): the click on "Поиск" until the four grids
//     are painted (each query counted and its first rows read), against the same four queries
//     stepped through to their last row on a plain connection (SQLite's own LIKE);
//   - in the "%" result of the largest table: scrolling to the middle and to the end, each
//     painted, against plain SQLite reading the rows shown there by key; a click on the
//     full-name header (sorting), painted, against plain SQLite sorting the same rows by name in
//     the same Russian order and reading every key; then the sorted result's first rows and middle;
//   - the cost the window adds to the program's start (its queries open with no text yet).
// With a server (ORVELAN_BENCH_SERVER=<URI> or --server=<URI>), the search's query objects are also
// measured on a database of that server (the same patients, built there by the engine's schema and
// INSERT … SELECT), beside plain libpq running the same four queries to their last row, and beside
// the same query objects and plain SQLite on the file; the plan of the prefix search is shown, which
// must read the folded-name index.
//   bench_search [--server=URI] [PATIENTS]     (default 1000000; the database is kept in
//   $TMPDIR/orvelan-bench and, on a server, as orvelan_bench_PATIENTS)
#include "Alias.h"
#include "BenchServer.h"
#include "BenchSupport.h"
#include "DemoDatabase.h"
#include "DataGrid.h"
#include "Database.h"
#include "DatasetModel.h"
#include "Dataset.h"
#include "DemoData.h"
#include "GridHeader.h"
#include "MainWindow.h"
#include "OrvelanApplication.h"
#include "RussianCollation.h"
#include "ProgramWindows.h"
#include "SchemaBuilder.h"
#include "SearchWindow.h"
#include "SqlTranslator.h"
#include "StatisticsCounter.h"
#include "StatisticsWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

using namespace orvelan;

namespace {

using bench::ms;
using bench::procStatus;

const char *const kTables[] = {"FIO.db", "OTR3.db", "OTR5.db", "MORE.db"};  // Query1 … Query4

// Steps through every row of a query on the plain connection; returns milliseconds.
double plainRun(sqlite3 *plain, const QString &sql, const QVariantList &params = {})
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *st = bench::preparePlain(plain, sql, params);
    if (!st)
        return -1;
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    sqlite3_finalize(st);
    return ms(t);
}

QString plainSql(Database &db, const QString &localSql)
{
    return translateSql(localSql, [&db](const QString &table) {
               QStringList names;
               for (const FieldDef &f : db.storedFields(table))
                   names << f.name;
               return names;
           }).sql;
}

void line(QTextStream &out, const QString &what, double engine, double plain)
{
    // A figure with no plain counterpart shows dashes.
    out << QStringLiteral("  %1 %2 %3 %4\n")
               .arg(what, -48)
               .arg(engine, 10, 'f', 1)
               .arg(plain > 0 ? QString::number(plain, 'f', 1) : QStringLiteral("-"), 10)
               .arg(plain > 0 ? QString::number(engine / plain, 'f', 2) : QStringLiteral("-"), 6);
    out.flush();
}

void header(QTextStream &out, const QString &title)
{
    out << "\n" << title << "\n";
    out << QStringLiteral("  %1 %2 %3 %4\n").arg("what", -48).arg("engine ms", 10).arg("plain ms", 10).arg("ratio", 6);
}

void settleAndPaint(QWidget *w)
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    w->grab();
}

// ---- the query objects of the search on the file and on a server, each beside its plain floor ----

// The same SQL (the engine's translation of the query) run on a storage's plain connection to its
// last row; wall-clock milliseconds.
using Floor = std::function<double(const QString &sql, const QVariantList &params)>;

struct SearchFigures {
    double engine[4] = {1e18, 1e18, 1e18, 1e18}, floor[4] = {1e18, 1e18, 1e18, 1e18};
    double keys[4] = {1e18, 1e18, 1e18, 1e18};  // the view's key list alone, on the plain connection
    int rows[4] = {0, 0, 0, 0};
    double engineTotal() const { return engine[0] + engine[1] + engine[2] + engine[3]; }
    double floorTotal() const { return floor[0] + floor[1] + floor[2] + floor[3]; }
    double keysTotal() const { return keys[0] + keys[1] + keys[2] + keys[3]; }
};

QString searchSql(int n) { return QStringLiteral("SELECT*\nFROM %1\nWHERE FIO LIKE :FIO").arg(QLatin1String(kTables[n])); }

// The four query objects as the search window opens them (live: the rows read by key), each
// counted and its first rows in sight read; the best of three rounds, each side.
SearchFigures searchFigures(const QString &alias, const QString &text, Database &db, const Floor &floor)
{
    SearchFigures f;
    const int inSight = 20;
    for (int round = 0; round < 3; ++round) {
        for (int n = 0; n < 4; ++n) {
            Dataset q;
            q.setDatabaseName(alias);
            q.setSql(searchSql(n));
            q.setRequestLive(true);
            q.setParam(0, text + QLatin1Char('%'));
            QElapsedTimer t;
            t.start();
            q.open();
            f.rows[n] = q.recordCount();
            for (int r = 0; r < std::min(inSight, q.viewCount()); ++r)
                for (int c = 0; c < q.fieldCount(); ++c)
                    q.rowValue(r, c);
            f.engine[n] = std::min(f.engine[n], ms(t));
            q.close();
            f.floor[n] = std::min(f.floor[n], floor(plainSql(db, searchSql(n)), {text + QLatin1Char('%')}));
            // The part of the open that is the storage's own work: the key list the view is made of.
            f.keys[n] = std::min(f.keys[n], floor(QStringLiteral("SELECT t.rowid FROM %1 AS t WHERE (FIO LIKE ?1) ORDER BY t.rowid")
                                                      .arg(QString::fromLatin1(kTables[n]).chopped(3)),
                                                  {text + QLatin1Char('%')}));
        }
    }
    return f;
}

void compareOnServer(const QString &server, int patients, const QString &filePath, QTextStream &out)
{
    const QString uri = bench::ensureServerDemo(server, bench::patientsDemo(patients), out);
    Alias::setPath(QStringLiteral("SearchFile"), filePath);
    Alias::setPath(QStringLiteral("SearchServer"), uri);
    auto fileDb = Database::open(QStringLiteral("SearchFile"));
    auto serverDb = Database::open(QStringLiteral("SearchServer"));
    sqlite3 *plain = nullptr;
    sqlite3_open_v2(filePath.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr);
    registerRussianCollation(plain);
    bench::PlainServer libpq(uri);
    const Floor fileFloor = [plain](const QString &sql, const QVariantList &params) { return plainRun(plain, sql, params); };
    const Floor serverFloor = [&libpq](const QString &sql, const QVariantList &params) {
        return libpq.run(serverSql(sql), params);
    };

    out << QStringLiteral("\n=== the search's four query objects on the server (%1) beside the file; load average "
                          "before: %2 ===\n")
               .arg(uri, bench::loadAverage());
    out << QStringLiteral("  (wall ms, best of 3 rounds each side: open, count and the first 20 rows read; the floor "
                          "runs the same query to its last row on the same storage; \"keys\" is the view's key list "
                          "alone through libpq)\n");
    out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7  %8\n")
               .arg("search", -34)
               .arg("server", 9)
               .arg("libpq", 9)
               .arg("ratio", 6)
               .arg("keys", 9)
               .arg("file", 9)
               .arg("sqlite3", 9)
               .arg("target");
    out.flush();
    for (const QString &text : {QStringLiteral("Иванов"), QString()}) {
        const SearchFigures file = searchFigures(QStringLiteral("SearchFile"), text, *fileDb, fileFloor);
        const SearchFigures onServer = searchFigures(QStringLiteral("SearchServer"), text, *serverDb, serverFloor);
        for (int n = 0; n < 4; ++n)
            out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7  %8\n")
                       .arg(QStringLiteral("'%1%' %2 (%3 / %4 rows)")
                                .arg(text, QString::fromLatin1(kTables[n]).chopped(3))
                                .arg(onServer.rows[n])
                                .arg(file.rows[n]),
                            -34)
                       .arg(onServer.engine[n], 9, 'f', 2)
                       .arg(onServer.floor[n], 9, 'f', 2)
                       .arg(onServer.engine[n] / onServer.floor[n], 6, 'f', 2)
                       .arg(onServer.keys[n], 9, 'f', 2)
                       .arg(file.engine[n], 9, 'f', 2)
                       .arg(file.floor[n], 9, 'f', 2)
                       .arg(text.isEmpty() ? QString()
                                           : QStringLiteral("one table < 20 ms: %1").arg(onServer.engine[n] < 20 ? "met" : "NOT MET"));
        const bool prefix = !text.isEmpty();
        out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7  %8\n")
                   .arg(QStringLiteral("'%1%' the four together").arg(text), -34)
                   .arg(onServer.engineTotal(), 9, 'f', 2)
                   .arg(onServer.floorTotal(), 9, 'f', 2)
                   .arg(onServer.engineTotal() / onServer.floorTotal(), 6, 'f', 2)
                   .arg(onServer.keysTotal(), 9, 'f', 2)
                   .arg(file.engineTotal(), 9, 'f', 2)
                   .arg(file.floorTotal(), 9, 'f', 2)
                   .arg(prefix ? QStringLiteral("all four < 20 ms: %1").arg(onServer.engineTotal() < 20 ? "met" : "NOT MET")
                               : QString());
        out.flush();
    }
    out << QStringLiteral("  load average after: %1\n").arg(bench::loadAverage());

    // The plan of the prefix search's key list as the engine asks for it (a statement prepared
    // afresh at each open, so planned with the pattern's value): it must read the folded-name index.
    const QString keys = serverSql(QStringLiteral("SELECT t.rowid FROM %1 AS t WHERE (%2) ORDER BY t.rowid")
                                       .arg(QStringLiteral("OTR3"), QStringLiteral("FIO LIKE ?1")));
    const QString plan = libpq.explain(keys, {QStringLiteral("Иванов%")});
    out << QStringLiteral("\nplan of the prefix search's key list on the server:\n  %1\n  %2\n  the folded-name index "
                          "%3\n")
               .arg(keys, QString(plan).replace(QLatin1Char('\n'), QLatin1String("\n  ")),
                    plan.contains(QLatin1String("OTR3.FIO_FOLD")) ? QStringLiteral("is used")
                                                                   : QStringLiteral("is NOT used"));
    out.flush();
    sqlite3_close(plain);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString server = bench::benchServer(argc, argv);
    const int patients = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const QString dir = QDir::tempPath() + QStringLiteral("/orvelan-bench");
    const QString path = dir + QStringLiteral("/search-%1.sqlite").arg(patients);
    const QString config = dir + QStringLiteral("/config-search-%1").arg(patients);
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    OrvelanApplication app(argc, argv);
    QTextStream out(stdout);
    QDir().mkpath(config + QStringLiteral("/Orvelan"));
    bench::ensureDemoDatabase(path, patients, out);
    Database::closeAll();
    {
        QFile ini(config + QStringLiteral("/Orvelan/aliases.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write(("[aliases]\nOrvelan=" + path + "\n").toUtf8());
    }

    auto db = Database::open(QStringLiteral("Orvelan"));
    sqlite3 *plain = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr);
    registerRussianCollation(plain);
    out << QStringLiteral("surname search on %1 patient rows\n").arg(patients);

    const long rssBefore = procStatus("VmRSS:");
    QElapsedTimer t;
    t.start();
    TForm1 *main = createProgramWindows();
    const double startMs = ms(t);
    auto *search = main->findChild<TForm6 *>(QStringLiteral("TForm6"), Qt::FindDirectChildrenOnly);
    t.restart();
    { TForm6 another; }
    const double windowMs = ms(t);
    out << QStringLiteral("program start (twelve windows, every table and query open): %1 ms; "
                          "of it the search window (queries open with no text yet): %2 ms\n")
               .arg(startMs, 0, 'f', 1)
               .arg(windowMs, 0, 'f', 1);

    // The statistics of start-up are counted on a thread of their own for some seconds; the search
    // is timed once they are done, so both sides of each ratio have the cores to themselves.
    if (auto *statistics = main->findChild<TForm8 *>(QString(), Qt::FindDirectChildrenOnly)) {
        t.restart();
        while (!statistics->counter()->isFinished())
            QTest::qWait(50);
        out << QStringLiteral("statistics of start-up counted aside in %1 ms; the search is timed after them\n")
                   .arg(ms(t), 0, 'f', 0);
    }

    search->show();
    settleAndPaint(search);

    // A click on "Поиск" until the four grids are painted, against the four queries on plain SQLite.
    header(out, QStringLiteral("search: count + first paint of the four grids, against the four queries read to the end"));
    for (const QString &text : {QStringLiteral("Иванов"), QString()}) {
        search->sEdit1()->setText(text);
        t.restart();
        search->cxButton1Click();
        settleAndPaint(search);
        // Each grid's row count is part of what the user sees (the scroll bar), counted or not by
        // the paint; asking for it here keeps it inside the figure either way.
        QStringList counts;
        for (int n = 1; n <= 4; ++n)
            counts << QString::number(search->query(n)->recordCount());
        const double engine = ms(t);
        double plainTotal = 0;
        for (int n = 1; n <= 4; ++n) {
            const QString sql = QStringLiteral("SELECT*\nFROM %1\nWHERE FIO LIKE :FIO").arg(QLatin1String(kTables[n - 1]));
            plainTotal += plainRun(plain, plainSql(*db, sql), {text + QLatin1Char('%')});
        }
        line(out, QStringLiteral("'%1%' (%2 rows)").arg(text, counts.join(QLatin1String(" + "))), engine, plainTotal);
    }

    // The largest result of the "%" search, moved about as the user moves it.
    int largest = 1;
    for (int n = 2; n <= 4; ++n)
        if (search->query(n)->recordCount() > search->query(largest)->recordCount())
            largest = n;
    DataGrid *grid = search->grid(largest);
    Dataset *query = search->query(largest);
    const QString table = QString::fromLatin1(kTables[largest - 1]).chopped(3);
    const int count = query->recordCount();
    header(out, QStringLiteral("the \"%\" result of %1 (%2 rows), painted, against plain SQLite reading the rows shown")
                    .arg(table)
                    .arg(count));
    const int inSight = 20;
    // A plain program reads the rows in sight from a key on (it never pages by OFFSET).
    auto plainRange = [&](qint64 fromKey) {
        return plainRun(plain, QStringLiteral("SELECT * FROM %1 WHERE rowid >= ?1 AND FIO LIKE '%' ORDER BY rowid LIMIT %2")
                                   .arg(table)
                                   .arg(inSight),
                        {fromKey});
    };
    grid->view()->setFocus();
    t.restart();
    grid->view()->verticalScrollBar()->setValue(grid->view()->verticalScrollBar()->maximum() / 2);
    settleAndPaint(search);
    const double middle = ms(t);
    const qint64 middleKey = query->rowKey(count / 2);
    line(out, QStringLiteral("scroll bar to the middle"), middle, plainRange(middleKey));

    t.restart();
    QTest::keyClick(grid->view(), Qt::Key_End, Qt::ControlModifier);
    settleAndPaint(search);
    const double end = ms(t);
    line(out, QStringLiteral("Ctrl+End to the last row (row %1)").arg(query->recNo() + 1), end,
         plainRange(query->rowKey(count - inSight)));

    const int fio = grid->columnOfField(QStringLiteral("FIO"));
    GridHeader *head = grid->header();
    const QPoint caption(head->sectionViewportPosition(fio) + 10, head->height() / 2);
    t.restart();
    QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, caption);
    settleAndPaint(search);
    const double sort = ms(t);
    // Plain SQLite sorts the same rows by the same column in the same Russian order, every key
    // read out, as a sorted view must know its whole order to page through it.
    line(out, QStringLiteral("click on the full-name header (sort)"), sort,
         plainRun(plain, QStringLiteral("SELECT rowid FROM %1 WHERE FIO LIKE '%' ORDER BY FIO COLLATE RU, rowid").arg(table)));
    t.restart();
    QTest::keyClick(grid->view(), Qt::Key_Home, Qt::ControlModifier);
    settleAndPaint(search);
    line(out, QStringLiteral("Ctrl+Home in the sorted result"), ms(t), 0);
    t.restart();
    grid->view()->verticalScrollBar()->setValue(grid->view()->verticalScrollBar()->maximum() / 2);
    settleAndPaint(search);
    line(out, QStringLiteral("scroll bar to the middle of the sorted result"), ms(t), 0);

    out << QStringLiteral("\nrows held by the query objects: %1, %2, %3, %4\n")
               .arg(search->query(1)->cachedRowCount())
               .arg(search->query(2)->cachedRowCount())
               .arg(search->query(3)->cachedRowCount())
               .arg(search->query(4)->cachedRowCount());
    out << QStringLiteral("memory: +%1 MB resident for the windows, peak %2 MB\n")
               .arg(double(procStatus("VmRSS:") - rssBefore) / 1024.0, 0, 'f', 1)
               .arg(double(procStatus("VmHWM:")) / 1024.0, 0, 'f', 1);
    search->hide();
    sqlite3_close(plain);
    delete main;
    if (!server.isEmpty())
        compareOnServer(server, patients, path, out);
    return 0;
}
