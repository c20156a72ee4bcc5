// Several workstations on one database at once: 2, 5 and 20 clerk processes (the department
// test's clerk) change the diagnosis of the same 50 patients as fast as the engine lets them.
// For each count: acknowledged posts a second over all clerks, posts refused because another
// clerk changed the row first (the no-lost-update check at work), and other refusals (on a file,
// a writer waiting longer than the busy timeout). On a SQLite file and, given a server
// (ORVELAN_BENCH_SERVER=<URI> or --server=<URI>), on a database of that server.
//   bench_department [--server=URI] [OPERATIONS_PER_CLERK]   (default 200)
#include "BenchServer.h"
#include "Database.h"
#include "SchemaBuilder.h"
#include "ServerConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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
        db->exec(QStringLiteral("INSERT INTO OTR3 (FIO, VOZRAST, DIA) VALUES ('Пациент %1', %2, 'start-%1')").arg(i).arg(20 + i % 60));
}

struct Tally {
    int posts = 0, conflicts = 0, refused = 0;
    double seconds = 0;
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
    for (auto &p : running)
        p->waitForFinished(-1);
    Tally t;
    t.seconds = double(timer.nsecsElapsed()) / 1e9;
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
    const int operations = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    QTextStream out(stdout);
    QTemporaryDir dir;
    out << "clerks x " << operations << " changes each on the same " << kPatients << " patients; load average before: "
        << bench::loadAverage() << "\n";
    out << QStringLiteral("  %1 %2 %3 %4 %5 %6\n")
               .arg(QStringLiteral("storage"), -8)
               .arg(QStringLiteral("clerks"), 6)
               .arg(QStringLiteral("posts/s"), 9)
               .arg(QStringLiteral("posts"), 7)
               .arg(QStringLiteral("conflicts"), 10)
               .arg(QStringLiteral("refused"), 8);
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
            out << QStringLiteral("  %1 %2 %3 %4 %5 %6\n")
                       .arg(onServer ? QStringLiteral("server") : QStringLiteral("file"), -8)
                       .arg(clerks, 6)
                       .arg(t.posts / t.seconds, 9, 'f', 0)
                       .arg(t.posts, 7)
                       .arg(t.conflicts, 10)
                       .arg(t.refused, 8);
            out.flush();
            if (onServer)
                ServerConnection(server).exec(
                    QStringLiteral("DROP DATABASE IF EXISTS orvelan_bench_department_%1 WITH (FORCE)").arg(clerks));
        }
    }
    out << "load average after: " << bench::loadAverage() << "\n";
    return 0;
}
