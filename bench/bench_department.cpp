// Several workstations on one database at once: 2, 5 and 20 clerk processes (the department
// test's clerk) change the diagnosis of the same 50 patients as fast as the engine lets them.
// For each count: acknowledged posts a second over all clerks, posts refused because another
// clerk changed the row first (the no-lost-update check at work), and other refusals (on a file,
// a writer waiting longer than the busy timeout). On a SQLite file and, given a server
// (ORVELAN_BENCH_SERVER=<URI> or --server=<URI>), on a database of that server, where also: while
// the clerks work, the time from a row written by another connection until an open view of the
// table (as a grid holds it, told by the server's notification) shows it, median and worst of
// the rows written meanwhile.
//   bench_department [--server=URI] [OPERATIONS_PER_CLERK]   (default 200)
#include "Alias.h"
#include "BenchServer.h"
#include "Database.h"
#include "Dataset.h"
#include "SchemaBuilder.h"
#include "ServerConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>
#include <vector>

using namespace orvelan;

namespace {

constexpr int kPatients = 50;

void fill(const QString &where)
{
    auto db = Database::openFile(where, !isServerUri(where));
    createAllTables(*db);
    for (int i = 0; i < kPatients; ++i)
        db->exec(QStringLiteral("INSERT INTO OTR3 (FIO, VOZRAST, DIA) VALUES ('Пациент %1', %2, 'start-%1')").arg(i).arg(20 + i % 6));
}

struct Tally {
    int posts = 0, conflicts = 0, refused = 0;
    double seconds = 0;
    std::vector<double> shownAfterMs;  // on a server: a row written elsewhere until a view shows it
};

Tally run(const QString &where, int clerks, int operations, const QString &logDir)
{
    std::vector<std::unique_ptr<QProcess>> running;
    QElapsedTimer timer;
    timer.start();
    for (int c = 0; c < clerks; ++c) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(ORVELAN_CLERK), {where, QStringLiteral("c%1").arg(c), QString::number(operations),
                                                 QString::number(7 + c), logDir + QStringLiteral("/c%1.log").arg(c)});
        running.push_back(std::move(p));
    }
    Tally t;
    const auto anyRunning = [&] {
        return std::any_of(running.begin(), running.end(), [](const auto &p) { return p->state() != QProcess::NotRunning; });
    };
    if (isServerUri(where)) {
        // Another workstation: a view of the table, kept current by notifications alone.
        Alias::setPath(Alias::kDefault, where);
        Dataset view;
        view.setTableName(QStringLiteral("OTR3.db"));
        view.open();
        ServerConnection writer(where);
        for (int n = 0; anyRunning(); ++n) {
            const int before = view.viewCount();
            QElapsedTimer shown;
            shown.start();
            writer.exec(QStringLiteral("INSERT INTO \"OTR3\" (\"FIO\") VALUES ('Новый %1')").arg(n));
            while (view.viewCount() == before && shown.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            t.shownAfterMs.push_back(double(shown.nsecsElapsed()) / 1e6);
            // The clerks' time ends with the last of them, not with this view's last wait.
            if (!anyRunning() && t.seconds == 0)
                t.seconds = double(timer.nsecsElapsed()) / 1e9;
            QEventLoop pause;
            QTimer::singleShot(200, &pause, &QEventLoop::quit);
            pause.exec();
            if (!anyRunning() && t.seconds == 0)
                t.seconds = double(timer.nsecsElapsed()) / 1e9;
        }
    }
    for (auto &p : running)
        p->waitForFinished(-1);
    if (t.seconds == 0)
        t.seconds = double(timer.nsecsElapsed()) / 1e9;
    Database::closeAll();
    for (int c = 0; c < clerks; ++c) {
        QFile f(logDir + QStringLiteral("/c%1.log").arg(c));
        f.open(QIODevice::ReadOnly);
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith("post "))
                ++t.posts;
            else if (line.startsWith("conflict "))
                ++t.conflicts;
            else if (line.startsWith("refused ") || line.startsWith("failed "))
                ++t.refused;
        }
    }
    return t;
}

}  // namespace

int main(int argc, char **argv)
{
    QString server = bench::benchServer(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The view opens the alias: settings of the benchmark's own, never the user's.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    const int operations = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    QTextStream out(stdout);
    out << "clerks x " << operations << " changes each on the same " << kPatients << " patients; load average before: "
        << bench::loadAverage() << "\n";
    out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7\n")
               .arg(QStringLiteral("storage"), -8)
               .arg(QStringLiteral("clerks"), 6)
               .arg(QStringLiteral("posts/s"), 9)
               .arg(QStringLiteral("posts"), 7)
               .arg(QStringLiteral("conflicts"), 10)
               .arg(QStringLiteral("refused"), 8)
               .arg(QStringLiteral("shown elsewhere after, ms: median / worst (rows)"));
    for (int clerks : {2, 5, 20}) {
        for (const bool onServer : {false, true}) {
            if (onServer && server.isEmpty())
                continue;
            QString where = dir.filePath(QStringLiteral("dept%1.sqlite").arg(clerks));
            if (onServer) {
                const QString name = QStringLiteral("orvelan_bench_department_%1").arg(clerks);
                ServerConnection admin(server);
                admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
                admin.exec(QStringLiteral("CREATE DATABASE %1").arg(name));
                where = bench::databaseUri(server, name);
            }
            fill(where);
            Database::closeAll();
            const QString logs = dir.filePath(QStringLiteral("logs-%1-%2").arg(clerks).arg(onServer));
            QDir().mkpath(logs);
            const Tally t = run(where, clerks, operations, logs);
            QString shown = QStringLiteral("-");
            if (!t.shownAfterMs.empty()) {
                std::vector<double> ms = t.shownAfterMs;
                std::sort(ms.begin(), ms.end());
                shown = QStringLiteral("%1 / %2 (%3)").arg(ms[ms.size() / 2], 0, 'f', 0).arg(ms.back(), 0, 'f', 0).arg(ms.size());
            }
            out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7\n")
                       .arg(onServer ? QStringLiteral("server") : QStringLiteral("file"), -8)
                       .arg(clerks, 6)
                       .arg(t.posts / t.seconds, 9, 'f', 0)
                       .arg(t.posts, 7)
                       .arg(t.conflicts, 10)
                       .arg(t.refused, 8)
                       .arg(shown);
            out.flush();
            if (onServer)
                ServerConnection(server).exec(
                    QStringLiteral("DROP DATABASE IF EXISTS orvelan_bench_department_%1 WITH (FORCE)").arg(clerks));
        }
    }
    out << "load average after: " << bench::loadAverage() << "\n";
    return 0;
}
