// The statistics of start-up over a demo database of 1,000,000 patient rows (by default):
//  - start-up to the main window shown, with the statistics counted aside, beside the same
//    start-up followed by the seventeen queries run in the user-interface thread as they were
//    before (the wait the user no longer has);
//  - when the counts reach the charts;
//  - the counting alone (snapshot, prepared queries, the counting thread, delivery to the
//    charts' thread) beside the same SQL on a plain SQLite connection, best of three each.
//  - with a server (ORVELAN_BENCH_SERVER=<URI> or --server=<URI>), the counting alone on a
//    database of that server with the same patients, beside the same texts sent through plain
//    libpq, best of three each, next to the file's figures.
//   bench_statistics [--server=URI] [PATIENTS]
// The database is kept in $TMPDIR/orvelan-bench (on a server as orvelan_bench_PATIENTS) so a
// second run skips building it.
#include "Alias.h"
#include "BenchServer.h"
#include "BenchSupport.h"
#include "DemoDatabase.h"
#include "Database.h"
#include "Dataset.h"
#include "DemoData.h"
#include "MainWindow.h"
#include "OrvelanApplication.h"
#include "ProgramWindows.h"
#include "SchemaBuilder.h"
#include "SqlTranslator.h"
#include "StatisticsCounter.h"
#include "StatisticsQueries.h"
#include "StatisticsWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTextStream>
#include <memory>
#include <sqlite3.h>

using namespace orvelan;

namespace {

using bench::ms;
using bench::procStatus;

// The seventeen queries as SQLite receives them, run one after another on a plain connection.
double plainStatistics(const QString &path)
{
    // Opened by the engine first, a demo file kept from before the current stored form is brought
    // up to date, and the plain connection needs nothing of the program's.
    auto db = Database::openFile(path);
    sqlite3 *plain = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr);
    std::vector<QByteArray> texts;
    for (const StatisticsQuery &q : statisticsQueries())
        texts.push_back(translateSql(q.sql, [&db](const QString &table) {
                            QStringList names;
                            for (const FieldDef &f : db->storedFields(table))
                                names << f.name;
                            return names;
                        }).sql.toUtf8());
    QElapsedTimer t;
    t.start();
    for (const QByteArray &sql : texts) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(plain, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "plain: %s\n", sqlite3_errmsg(plain));
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
        sqlite3_finalize(st);
    }
    const double elapsed = ms(t);
    sqlite3_close(plain);
    return elapsed;
}

// Snapshot, preparation, the counting thread and the delivery of every result.
double counted()
{
    QElapsedTimer t;
    t.start();
    StatisticsCounter counter(statisticsQueries());
    counter.start();
    if (!QTest::qWaitFor([&counter] { return counter.isFinished(); }, 120000))
        std::fprintf(stderr, "counting did not finish\n");
    return ms(t);
}

// The queries opened as query objects in the user-interface thread, as the window once did.
double inTheInterfaceThread()
{
    QElapsedTimer t;
    t.start();
    std::vector<std::unique_ptr<Dataset>> queries;
    for (const StatisticsQuery &q : statisticsQueries()) {
        queries.push_back(std::make_unique<Dataset>());
        queries.back()->setSql(q.sql);
        queries.back()->open();
    }
    return ms(t);
}

// The seventeen texts as the server receives them, sent one after another through plain libpq.
double plainServerStatistics(const QString &uri)
{
    auto db = Database::openFile(uri);
    std::vector<QString> texts;
    for (const StatisticsQuery &q : statisticsQueries())
        texts.push_back(serverSql(translateSql(q.sql, [&db](const QString &table) {
                                      QStringList names;
                                      for (const FieldDef &f : db->storedFields(table))
                                          names << f.name;
                                      return names;
                                  }).sql));
    bench::PlainServer plain(uri);
    QElapsedTimer t;
    t.start();
    for (const QString &sql : texts)
        if (plain.run(sql) < 0)
            std::fprintf(stderr, "plain libpq refused: %s\n", qPrintable(sql));
    return ms(t);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString server = bench::benchServer(argc, argv);
    const int patients = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const QString dir = QDir::tempPath() + QStringLiteral("/orvelan-bench");
    qputenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/config-statistics-%1").arg(patients)).toUtf8());
    OrvelanApplication app(argc, argv);
    QTextStream out(stdout);
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/statistics-%1.sqlite").arg(patients);
    bench::ensureDemoDatabase(path, patients, out);
    Database::closeAll();
    Alias::setPath(Alias::kDefault, path);
    out << QStringLiteral("=== %1 patient rows ===\n").arg(patients);
    out.flush();

    // Warm the file cache the way a second start of the day finds it.
    plainStatistics(path);

    // Start-up as the user sees it.
    QElapsedTimer t;
    t.start();
    std::unique_ptr<TForm1> main(createProgramWindows());
    const double created = ms(t);
    main->show();
    (void)QTest::qWaitForWindowExposed(main.get());
    QCoreApplication::processEvents();
    const double shown = ms(t);
    auto *form8 = main->findChild<TForm8 *>(QStringLiteral("TForm8"));
    const bool countingWhenShown = !form8->counter()->isFinished();
    (void)QTest::qWaitFor([form8] { return form8->counter()->isFinished(); }, 120000);
    const double countsIn = ms(t);
    main.reset();
    Database::closeAll();

    // The former wait: the queries in the user-interface thread after the windows were created
    // (run alone, so no counting thread competes with them).
    const double waited = inTheInterfaceThread();
    Database::closeAll();

    out << QStringLiteral("start-up to the main window shown:      %1 ms (windows created in %2 ms), counting still "
                          "going on: %3\n")
               .arg(shown, 0, 'f', 0)
               .arg(created, 0, 'f', 0)
               .arg(countingWhenShown ? "yes" : "no");
    out << QStringLiteral("counts in the charts:                   %1 ms after the start\n").arg(countsIn, 0, 'f', 0);
    out << QStringLiteral("the former start (windows, then the queries in the interface thread): %1 ms\n")
               .arg(created + waited, 0, 'f', 0);

    // Counting alone against plain SQLite, best of three, alternating.
    double bestCounted = 1e18, bestPlain = 1e18;
    for (int round = 0; round < 3; ++round) {
        bestPlain = std::min(bestPlain, plainStatistics(path));
        Database::closeAll();
        bestCounted = std::min(bestCounted, counted());
    }
    out << QStringLiteral("\n%1 %2 %3 %4\n").arg("what", -34).arg("engine ms", 11).arg("plain ms", 11).arg("ratio", 7);
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("all 17 statistics queries"), -34)
               .arg(bestCounted, 11, 'f', 1)
               .arg(bestPlain, 11, 'f', 1)
               .arg(bestCounted / bestPlain, 7, 'f', 2);
    if (!server.isEmpty()) {
        const QString uri = bench::ensureServerDemo(server, bench::patientsDemo(patients), out);
        Alias::setPath(Alias::kDefault, uri);
        Database::closeAll();
        out << QStringLiteral("\non the server %1 (load average before: %2)\n").arg(uri, bench::loadAverage());
        out.flush();
        plainServerStatistics(uri);  // the server's caches warmed as the file's were
        Database::closeAll();
        double bestServer = 1e18, bestLibpq = 1e18;
        for (int round = 0; round < 3; ++round) {
            bestLibpq = std::min(bestLibpq, plainServerStatistics(uri));
            Database::closeAll();
            bestServer = std::min(bestServer, counted());
        }
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7  %8\n")
                   .arg("what", -34)
                   .arg("server ms", 11)
                   .arg("libpq ms", 11)
                   .arg("ratio", 7)
                   .arg("file ms", 11)
                   .arg("sqlite3 ms", 11)
                   .arg("ratio", 7)
                   .arg("target");
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7  %8\n")
                   .arg(QStringLiteral("all 17 statistics queries"), -34)
                   .arg(bestServer, 11, 'f', 1)
                   .arg(bestLibpq, 11, 'f', 1)
                   .arg(bestServer / bestLibpq, 7, 'f', 2)
                   .arg(bestCounted, 11, 'f', 1)
                   .arg(bestPlain, 11, 'f', 1)
                   .arg(bestCounted / bestPlain, 7, 'f', 2)
                   .arg(QStringLiteral("<= 1.2 x: %1").arg(bestServer <= 1.2 * bestLibpq ? "met" : "NOT MET"));
        out << QStringLiteral("load average after: %1\n").arg(bench::loadAverage());
        Alias::setPath(Alias::kDefault, path);
    }
    out << QStringLiteral("\npeak resident memory: %1 MB\n").arg(double(procStatus("VmHWM:")) / 1024.0, 0, 'f', 1);
    return 0;
}
