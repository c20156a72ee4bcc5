// Paging of a table object over one patient table of demo data (100,000 and 1,000,000 cases),
// beside plain SQLite on the same file in the same run. For each size:
//   - 200 rows read at the middle and at the end of the view: in key order, sorted by full name,
//     sorted by a lookup column (the diagnosis code), under a value filter; against plain
//     SQLite reading 200 rows by key (WHERE rowid > ? ORDER BY rowid LIMIT 200), the floor;
//   - the header click that sorts a grid (until it is painted), against plain SQLite sorting the
//     same rows by the same column and collation (SELECT rowid … ORDER BY … , rowid);
//   - a post of a changed name in the sorted view, and where the cursor stands afterwards;
//   - the "%" search sorted by name and moved to its middle;
//   - the memory the views hold.
// With a server (ORVELAN_BENCH_SERVER=<URI> or --server=<URI>), the same table is also measured on
// a database of that server at each size, beside plain libpq sending the same SQL, and the file's
// figures stand beside the server's in one table with the targets:
//   - 200 rows at the start, middle and end of the view in key order and sorted by full name;
//   - the sort by full name (the view's key list read again), against the same ORDER BY;
//   all wall-clock (the server's work is in another process), the best of three rounds each side.
//   bench_paging [--server=URI [--targets]] [ROWS ...]   (--targets: that table alone)     (default 100000 1000000; databases kept in
//   $TMPDIR/orvelan-bench and, on a server, as orvelan_bench_paging_ROWS)
#include "Alias.h"
#include "BenchServer.h"
#include "BenchSupport.h"
#include "DataGrid.h"
#include "DataSource.h"
#include "Database.h"
#include "Dataset.h"
#include "DemoData.h"
#include "GridHeader.h"
#include "RussianCollation.h"
#include "SchemaBuilder.h"
#include "SqlDialect.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <sqlite3.h>

using namespace orvelan;

namespace {

using bench::procStatus;

constexpr int kPage = 200;

// What a step cost: wall-clock and this process's CPU time. The machine is shared by other
// builds, so the CPU time is what the figures compare; the wall-clock adds the waiting.
struct Cost {
    double wall = 0, cpu = 0;
};

double cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

class Stopwatch {
public:
    Stopwatch() { restart(); }
    void restart()
    {
        m_cpu = cpuNow();
        m_wall.start();
    }
    Cost cost() const { return {double(m_wall.nsecsElapsed()) / 1e6, cpuNow() - m_cpu}; }

private:
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

void line(const QString &what, Cost engine, Cost plain = {})
{
    // A figure with no plain counterpart shows dashes.
    const bool compared = plain.cpu > 0;
    out() << QStringLiteral("  %1 %2 %3 %4 %5\n")
                 .arg(what, -56)
                 .arg(engine.cpu, 10, 'f', 2)
                 .arg(compared ? QString::number(plain.cpu, 'f', 2) : QStringLiteral("-"), 10)
                 .arg(compared ? QString::number(engine.cpu / plain.cpu, 'f', 2) : QStringLiteral("-"), 7)
                 .arg(engine.wall, 10, 'f', 2);
    out().flush();
}

void header(const QString &title)
{
    out() << "\n" << title << "\n";
    out() << QStringLiteral("  %1 %2 %3 %4 %5\n")
                 .arg("what", -56)
                 .arg("engine ms", 10)
                 .arg("plain ms", 10)
                 .arg("ratio", 7)
                 .arg("wall ms", 10);
}

// Steps through every row of a statement on the plain connection; milliseconds, or -1.
Cost plainRun(sqlite3 *plain, const QString &sql, const QVariantList &params = {}, int *rows = nullptr)
{
    Stopwatch t;
    sqlite3_stmt *st = bench::preparePlain(plain, sql, params);
    if (!st)
        return {};
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            sqlite3_column_value(st, c);
        ++n;
    }
    sqlite3_finalize(st);
    if (rows)
        *rows = n;
    return t.cost();
}

// 200 rows of the view from `row` on, every column read, as a grid page asks for them.
Cost enginePage(Dataset &ds, int row)
{
    Stopwatch t;
    ds.moveTo(row);
    const int end = std::min(row + kPage, ds.viewCount());
    for (int r = row; r < end; ++r)
        for (int c = 0; c < ds.fieldCount(); ++c)
            ds.rowValue(r, c);
    return t.cost();
}

// The plain floor beside a page: 200 rows after a key, in key order.
Cost plainPage(sqlite3 *plain, qint64 afterKey, const QString &where = {})
{
    return plainRun(plain,
                    QStringLiteral("SELECT * FROM OTR3 WHERE rowid > ?1 %1 ORDER BY rowid LIMIT %2")
                        .arg(where.isEmpty() ? QString() : QStringLiteral("AND ") + where)
                        .arg(kPage),
                    {afterKey});
}

// The median by CPU time.
Cost median(std::vector<Cost> v)
{
    std::sort(v.begin(), v.end(), [](const Cost &a, const Cost &b) { return a.cpu < b.cpu; });
    return v[v.size() / 2];
}

// The middle and the end of the view, each beside the plain floor at the same keys. Each figure
// is the median of five pages read for the first time near that place.
void pages(Dataset &ds, sqlite3 *plain, const QString &what, const QString &where = {})
{
    constexpr int kTries = 5;
    const int count = ds.viewCount();
    for (const auto &[place, row] : {std::pair{QStringLiteral("middle"), count / 2},
                                     std::pair{QStringLiteral("end"), std::max(count - kTries * kPage, 0)}}) {
        std::vector<Cost> engine, floor;
        for (int i = 0; i < kTries; ++i) {
            const int at = std::min(row + i * kPage, std::max(count - kPage, 0));
            engine.push_back(enginePage(ds, at));
            floor.push_back(plainPage(plain, ds.rowKey(at) - 1, where));
        }
        line(QStringLiteral("%1: 200 rows at the %2").arg(what, place), median(engine), median(floor));
    }
}

void paint(QWidget *w)
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    w->grab();
}

Cost clickHeader(DataGrid *grid, const QString &field)
{
    GridHeader *head = grid->header();
    const int column = grid->columnOfField(field);
    const QPoint caption(head->sectionViewportPosition(column) + 10, head->height() / 2);
    Stopwatch t;
    QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, caption);
    paint(grid);
    return t.cost();
}

double mb(long kb) { return double(kb) / 1024.0; }

// Bytes of the heap in use (small blocks and mapped large ones), and SQLite's own.
double heapMb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}
double sqliteMb() { return double(sqlite3_memory_used()) / (1024.0 * 1024.0); }

QString databaseFor(int rows)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/orvelan-bench");
    const QString path = dir + QStringLiteral("/paging-%1.sqlite").arg(rows);
    QDir().mkpath(dir);
    if (!QFile::exists(path)) {
        // The demo puts 40 of every 100 patients into the poisonings table.
        Stopwatch t;
        auto db = Database::openFile(path, true);
        createAllTables(*db);
        fillDemo(*db, {rows / 40 * 100, 1});
        out() << QStringLiteral("built %1 in %2 s\n").arg(path).arg(t.cost().wall / 1000, 0, 'f', 1);
    }
    Database::closeAll();
    return path;
}

void run(int rows)
{
    const QString path = databaseFor(rows);
    const QString alias = QStringLiteral("Paging%1").arg(rows);
    Alias::setPath(alias, path);
    sqlite3 *plain = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr);
    registerRussianCollation(plain);
    int plainCount = 0;
    plainRun(plain, QStringLiteral("SELECT rowid FROM OTR3"), {}, &plainCount);  // warms the file cache

    const double heapStart = heapMb();
    Dataset dictionary;
    dictionary.setDatabaseName(alias);
    dictionary.setTableName(QStringLiteral("OT_R.db"));
    Dataset table;
    table.setDatabaseName(alias);
    table.setTableName(QStringLiteral("OTR3.db"));
    table.addLookup({QStringLiteral("DIAGNOZ3"), 40, QStringLiteral("DIADNOZ"), &dictionary, QStringLiteral("ID"),
                     QStringLiteral("MKB")});
    dictionary.open();
    Stopwatch t;
    table.open();
    const Cost openCost = t.cost();
    const int count = table.viewCount();
    const double heapOpen = heapMb();
    out() << QStringLiteral("\n=== %1 cases in OTR3 (plain SQLite counts %2); the table object opens in %3 ms "
                            "(%4 ms CPU) ===\n")
                 .arg(count)
                 .arg(plainCount)
                 .arg(openCost.wall, 0, 'f', 1)
                 .arg(openCost.cpu, 0, 'f', 1);

    header(QStringLiteral("key order, against plain SQLite's keyset read of 200 rows"));
    pages(table, plain, QStringLiteral("key order"));

    // The grid the user clicks; offscreen, painted after each click.
    DataSource source(&table);
    GridSettings settings;
    settings.columnFiltering = true;
    std::vector<GridColumn> columns{
        {QStringLiteral("Ф.И.О."), QStringLiteral("FIO"), EditorKind::Text, kHeaderCentred, 40, 0, {}},
        {QStringLiteral("Диагноз МКБ-10"), QStringLiteral("DIAGNOZ3"), EditorKind::Lookup, kHeaderCentred, 40, 0, {}},
        {QStringLiteral("Житель"), QStringLiteral("GHITEL"), EditorKind::Text, kHeaderCentred, 15, 0, {}},
        {QStringLiteral("Возраст"), QStringLiteral("VOZRAST"), EditorKind::Text, kHeaderCentred, 10, 0, {}},
    };
    DataGrid grid(QStringLiteral("cxGrid4"), &source, columns, settings);
    grid.resize(900, 500);
    grid.show();
    paint(&grid);
    const double heapGrid = heapMb();

    header(QStringLiteral("sorted by full name (header click), against plain SQLite sorting by FIO COLLATE RU"));
    const Cost sortFio = clickHeader(&grid, QStringLiteral("FIO"));
    const double heapSorted = heapMb();
    line(QStringLiteral("header click: sort and paint"), sortFio,
         plainRun(plain, QStringLiteral("SELECT rowid FROM OTR3 ORDER BY FIO COLLATE RU, rowid")));
    pages(table, plain, QStringLiteral("by name"));

    // A changed name posted in the sorted view: the row moves to its new place, the cursor with it.
    table.moveTo(count / 2);
    const qint64 edited = table.currentKey();
    const QVariant name = table.value(QStringLiteral("FIO"));
    t.restart();
    table.setValue(QStringLiteral("FIO"), QStringLiteral("Абакумова Ёлка %1").arg(rows));
    table.post();
    const Cost postCost = t.cost();
    line(QStringLiteral("post of a changed name (row %1 -> row %2%3)")
             .arg(count / 2)
             .arg(table.recNo())
             .arg(table.currentKey() == edited ? QString() : QStringLiteral(", CURSOR LOST")),
         postCost);
    table.setValue(QStringLiteral("FIO"), name);  // the kept database stays as built
    table.post();

    header(QStringLiteral("sorted by the diagnosis code (a lookup), against plain SQLite joining and sorting"));
    const Cost sortLookup = clickHeader(&grid, QStringLiteral("DIAGNOZ3"));
    line(QStringLiteral("header click: sort and paint"), sortLookup,
         plainRun(plain, QStringLiteral("SELECT t.rowid FROM OTR3 t LEFT JOIN OT_R d ON d.ID = t.DIADNOZ "
                                        "ORDER BY d.MKB COLLATE RU, t.rowid")));
    pages(table, plain, QStringLiteral("by diagnosis"));

    header(QStringLiteral("value filter \"Житель\" = \"Город\" in key order, against the plain keyset read with the condition"));
    table.setSortField({});
    t.restart();
    grid.applyValueFilter(grid.columnOfField(QStringLiteral("GHITEL")), {QStringLiteral("Город")});
    paint(&grid);
    const Cost filterCost = t.cost();
    line(QStringLiteral("filter set and painted (%1 rows shown, %2 counted)").arg(table.viewCount()).arg(table.recordCount()),
         filterCost);
    pages(table, plain, QStringLiteral("filtered"), QStringLiteral("GHITEL = 'Город'"));
    table.setValueFilter(QStringLiteral("GHITEL"), {});
    const double heapFiltered = heapMb();
    table.close();

    // The same views held by a table object with no grid over it.
    {
        const double before = heapMb();
        Dataset bare;
        bare.setDatabaseName(alias);
        bare.setTableName(QStringLiteral("OTR3.db"));
        bare.open();
        const double keyOrder = heapMb() - before;
        bare.setSortField(QStringLiteral("FIO"));
        const double sorted = heapMb() - before;
        bare.setValueFilter(QStringLiteral("GHITEL"), {QStringLiteral("Город")});
        const double filtered = heapMb() - before;
        out() << QStringLiteral("\nheap held by a table object with no grid: %1 MB in key order, %2 MB sorted by name, "
                                "%3 MB sorted and filtered\n")
                     .arg(keyOrder, 0, 'f', 1)
                     .arg(sorted, 0, 'f', 1)
                     .arg(filtered, 0, 'f', 1);
    }

    header(QStringLiteral("the \"%\" search sorted by name"));
    Dataset search;
    search.setDatabaseName(alias);
    search.setSql(QStringLiteral("SELECT*\nFROM OTR3.db\nWHERE FIO LIKE :FIO"));
    search.setRequestLive(true);  // as the search window opens it: rows read by key, not copied
    search.setParam(0, QStringLiteral("%"));
    t.restart();
    search.open();
    const Cost searchOpen = t.cost();
    line(QStringLiteral("open (%1 rows)").arg(search.viewCount()), searchOpen);
    t.restart();
    search.setSortField(QStringLiteral("FIO"));
    const Cost searchSort = t.cost();
    line(QStringLiteral("sort by name"), searchSort,
         plainRun(plain, QStringLiteral("SELECT rowid FROM OTR3 WHERE FIO LIKE '%' ORDER BY FIO COLLATE RU, rowid")));
    pages(search, plain, QStringLiteral("sorted result"));

    out() << QStringLiteral("\nheap in use beyond what was there before the table opened: %1 MB open in key order; "
                            "%2 MB more for the grid over it; then %3 MB sorted by name and %4 MB filtered, the grid "
                            "included; %5 MB for the \"%\" search sorted by name (the table closed, the grid still "
                            "there); SQLite's own memory %6 MB; rows cached by the search %7; peak resident %8 MB\n")
                 .arg(heapOpen - heapStart, 0, 'f', 1)
                 .arg(heapGrid - heapOpen, 0, 'f', 1)
                 .arg(heapSorted - heapStart, 0, 'f', 1)
                 .arg(heapFiltered - heapStart, 0, 'f', 1)
                 .arg(heapMb() - heapStart, 0, 'f', 1)
                 .arg(sqliteMb(), 0, 'f', 1)
                 .arg(search.cachedRowCount())
                 .arg(mb(procStatus("VmHWM:")), 0, 'f', 1);
    out().flush();
    search.close();
    dictionary.close();
    grid.hide();
    sqlite3_close(plain);
    Database::closeAll();
}

// ---- the targets, on the file and on a server, each beside its own plain floor ----

// The same SQL (written in the engine's SQLite dialect) run on a storage's plain connection to
// its last row; wall-clock milliseconds.
using Floor = std::function<double(const QString &sql, const QVariantList &params)>;

struct Pair {
    double engine = 1e18, floor = 1e18;
    void keepBetter(double e, double f)
    {
        engine = std::min(engine, e);
        floor = std::min(floor, f);
    }
};

struct Targets {
    int count = 0;
    Pair open;
    Pair keyPages[3], sortedPages[3], sort;
};

const char *const kPlaces[3] = {"start", "middle", "end"};

double wallPage(Dataset &ds, int row) { return enginePage(ds, row).wall; }

// One round on a fresh table object: open, pages in key order, the sort by name, pages sorted;
// every page read for the first time, the median of three near each place.
void measureRound(const QString &alias, Storage storage, const Floor &floor, Targets &best)
{
    const SqlDialect dialect{storage};
    const QString pageSql = QStringLiteral("SELECT * FROM OTR3 WHERE rowid > ?1 ORDER BY rowid LIMIT %1").arg(kPage);
    const QString sortSql = QStringLiteral("SELECT t.rowid FROM OTR3 AS t ORDER BY %1, t.rowid")
                                .arg(dialect.russianOrder(QStringLiteral("t.FIO"), false));
    Dataset ds;
    ds.setDatabaseName(alias);
    ds.setTableName(QStringLiteral("OTR3.db"));
    Stopwatch t;
    ds.open();
    const double opened = t.cost().wall;
    best.open.keepBetter(opened, floor(QStringLiteral("SELECT t.rowid FROM OTR3 AS t ORDER BY t.rowid"), {}));
    best.count = ds.viewCount();
    auto pagesAt = [&](Pair *out) {
        const int count = ds.viewCount();
        const int rows[3] = {0, count / 2, std::max(count - 3 * kPage, 0)};
        for (int p = 0; p < 3; ++p) {
            std::vector<double> engine, plain;
            for (int i = 0; i < 3; ++i) {
                const int at = std::min(rows[p] + i * kPage, std::max(count - kPage, 0));
                engine.push_back(wallPage(ds, at));
                plain.push_back(floor(pageSql, {ds.rowKey(at) - 1}));
            }
            std::sort(engine.begin(), engine.end());
            std::sort(plain.begin(), plain.end());
            out[p].keepBetter(engine[1], plain[1]);
        }
    };
    pagesAt(best.keyPages);
    t.restart();
    ds.setSortField(QStringLiteral("FIO"));
    const double sortEngine = t.cost().wall;
    best.sort.keepBetter(sortEngine, floor(sortSql, {}));
    pagesAt(best.sortedPages);
    ds.close();
}

Targets measureTargets(const QString &alias, Storage storage, const Floor &floor)
{
    Targets best;
    for (int round = 0; round < 3; ++round)
        measureRound(alias, storage, floor, best);
    return best;
}

QString met(bool ok) { return ok ? QStringLiteral("met") : QStringLiteral("NOT MET"); }

void targetLine(const QString &what, const Pair &server, const Pair *file, const QString &target, bool ok)
{
    out() << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7  %8\n")
                 .arg(what, -44)
                 .arg(server.engine, 9, 'f', 2)
                 .arg(server.floor, 9, 'f', 2)
                 .arg(server.engine / server.floor, 6, 'f', 2)
                 .arg(file ? QString::number(file->engine, 'f', 2) : QStringLiteral("-"), 9)
                 .arg(file ? QString::number(file->floor, 'f', 2) : QStringLiteral("-"), 9)
                 .arg(target, -12)
                 .arg(target.isEmpty() ? QString() : met(ok));
}

void compareOnServer(const QString &server, int rows)
{
    const QString uri = bench::ensureServerDemo(
        server, {QStringLiteral("orvelan_bench_paging_%1").arg(rows), {{"OTR3", rows}}}, out());
    const QString fileAlias = QStringLiteral("Paging%1").arg(rows);
    const QString serverAlias = QStringLiteral("PagingServer%1").arg(rows);
    Alias::setPath(fileAlias, databaseFor(rows));
    Alias::setPath(serverAlias, uri);

    sqlite3 *plain = nullptr;
    sqlite3_open_v2(databaseFor(rows).toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr);
    registerRussianCollation(plain);
    const Floor fileFloor = [plain](const QString &sql, const QVariantList &params) {
        return plainRun(plain, sql, params).wall;
    };
    bench::PlainServer libpq(uri);
    const Floor serverFloor = [&libpq](const QString &sql, const QVariantList &params) {
        return libpq.run(serverSql(sql), params);
    };
    out() << QStringLiteral("\n=== the targets at %1 cases: the server (%2) beside the file; load average before: %3 ===\n")
                 .arg(rows)
                 .arg(uri, bench::loadAverage());
    out().flush();
    // The file first, then the server, alternating rounds would mix their caches; each side
    // takes the best of three rounds.
    const Targets file = measureTargets(fileAlias, Storage::File, fileFloor);
    const Targets onServer = measureTargets(serverAlias, Storage::Server, serverFloor);
    Database::closeAll();
    sqlite3_close(plain);

    out() << QStringLiteral("  (wall ms, best of 3 rounds; a page is the median of three read for the first time; "
                            "floor = plain SQL on the same storage)\n");
    out() << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7  %8\n")
                 .arg("what", -44)
                 .arg("server", 9)
                 .arg("libpq", 9)
                 .arg("ratio", 6)
                 .arg("file", 9)
                 .arg("sqlite3", 9)
                 .arg("target", -12)
                 .arg("");
    targetLine(QStringLiteral("open: the key list of %1 rows, key order").arg(onServer.count), onServer.open, &file.open,
               QString(), true);
    for (int p = 0; p < 3; ++p)
        targetLine(QStringLiteral("200 rows at the %1, key order").arg(QLatin1String(kPlaces[p])), onServer.keyPages[p],
                   &file.keyPages[p], QStringLiteral("< 10 ms"), onServer.keyPages[p].engine < 10);
    targetLine(QStringLiteral("sort by full name (the key list)"), onServer.sort, &file.sort, QStringLiteral("<= 1.5 x"),
               onServer.sort.engine <= 1.5 * onServer.sort.floor);
    for (int p = 0; p < 3; ++p)
        targetLine(QStringLiteral("200 rows at the %1, sorted by name").arg(QLatin1String(kPlaces[p])),
                   onServer.sortedPages[p], &file.sortedPages[p], QStringLiteral("< 10 ms"),
                   onServer.sortedPages[p].engine < 10);
    out() << QStringLiteral("  load average after: %1\n").arg(bench::loadAverage());
    out().flush();
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString dir = QDir::tempPath() + QStringLiteral("/orvelan-bench");
    qputenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/config-paging")).toUtf8());
    const QString server = bench::benchServer(argc, argv);
    QApplication app(argc, argv);
    QList<int> sizes;
    bool targetsOnly = false;  // --targets: only the table of targets, the file beside the server
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--targets") == 0)
            targetsOnly = true;
        else
            sizes << QString::fromLocal8Bit(argv[i]).toInt();
    }
    if (sizes.isEmpty())
        sizes = {100000, 1000000};
    for (int rows : sizes)
        if (!targetsOnly || server.isEmpty())
            run(rows);
    if (!server.isEmpty())
        for (int rows : sizes)
            compareOnServer(server, rows);
    return 0;
}
