// Export of a register's patient grid (one form of N cases) to CSV and to Excel through the
// grid's own export, beside the sqlite3 shell writing the same rows as CSV in the same run; the
// time of each (CSV and the shell: the better of two runs) and the memory the export adds (peak resident memory during it, above the
// resident memory before it), at a quarter, half and all of the rows.
//   bench_export [CASES]     (default 1000000)
#include "BenchSupport.h"
#include "DataGrid.h"
#include "DataSource.h"
#include "Database.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "GridExport.h"
#include "SchemaBuilder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

using namespace orvelan;

namespace {

using bench::ms;
using bench::procStatus;

void buildDatabase(const QString &path, int cases)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    auto db = Database::openFile(path, true);
    createAllTables(*db);
    db->exec(QStringLiteral("INSERT INTO OTR2 (OTR) VALUES ('Отравления алкоголем')"));
    db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO OTR3 (OT, \"N IST\", FIO, SEX, VOZRAST, DATAPOST, \"%ALC\", DIA) "
                            "SELECT 1, i, 'Пациент ' || i, 'М', 20 + i % 60, date('2000-01-01', '+' || (i % 9000) || ' days'), "
                            "(i % 40) / 10.0, 'Острое отравление этанолом; кома \"I\" степени' FROM n")
                 .arg(cases));
    // Both readers read the same main file, not a log of a million fresh rows.
    db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

GridColumn column(const char *caption, const char *field, int width)
{
    return {QString::fromUtf8(caption), QString::fromUtf8(field), EditorKind::Text, kHeaderCentred, width, 0, {}};
}

// The peak resident memory from now on: Linux resets the high-water mark on request.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct Figures {
    double ms = 0;
    long extraKb = 0;
    qint64 bytes = 0;
};

template <class Run>
Figures measure(const QString &file, Run run)
{
    QFile::remove(file);
    const long before = procStatus("VmRSS:");
    resetPeak();
    QElapsedTimer t;
    t.start();
    run();
    Figures f;
    f.ms = ms(t);
    f.extraKb = std::max(0L, procStatus("VmHWM:") - before);
    f.bytes = QFileInfo(file).size();
    return f;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString dir = QDir::tempPath() + QStringLiteral("/orvelan-bench-export");
    qputenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (dir + QStringLiteral("/data")).toUtf8());
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int all = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const QString path = dir + QStringLiteral("/data/Orvelan/Orvelan.sqlite");
    QDir().mkpath(QFileInfo(path).absolutePath());

    out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7\n")
               .arg("rows", 9)
               .arg("CSV, ms", 9)
               .arg("sqlite3 -csv, ms", 16)
               .arg("ratio", 5)
               .arg("XLSX, s", 7)
               .arg("CSV +MB", 7)
               .arg("XLSX +MB", 8);
    for (int rows : {all / 4, all / 2, all}) {
        Database::closeAll();
        buildDatabase(path, rows);
        Dataset group, cases;
        group.setTableName(QStringLiteral("OTR2.db"));
        cases.setTableName(QStringLiteral("OTR3.db"));
        cases.setIndexName(QStringLiteral("OT"));
        cases.setMasterSource(&group);
        cases.setMasterFields(QStringLiteral("ID"));
        group.open();
        cases.open();
        DataSource source(&cases);
        DataGrid grid(QStringLiteral("cxGrid4"), &source,
                      {column("№ истории", "N IST", 10), column("Ф.И.О. отравления", "FIO", 40),
                       column("Поступление", "DATAPOST", 15), column("Пол", "SEX", 7), column("Возраст", "VOZRAST", 7),
                       column("% Алкоголя", "%ALC", 10), column("Диагноз(полный)", "DIA", 40)},
                      GridSettings{});
        grid.resize(1200, 600);
        grid.show();
        QCoreApplication::processEvents();
        GridExport *exporter = grid.findChild<GridExport *>();

        const QString csv = dir + QStringLiteral("/grid.csv");
        const QString xlsx = dir + QStringLiteral("/grid.xlsx");
        const QString shell = dir + QStringLiteral("/shell.csv");
        // The machine is shared: CSV and the shell take the better of two runs each, in turns.
        auto better = [](const Figures &a, const Figures &b) {
            Figures f = a.ms <= b.ms ? a : b;
            f.extraKb = std::max(a.extraKb, b.extraKb);
            return f;
        };
        auto shellCsv = [&] {
            return measure(shell, [&] {
                QProcess p;
                p.setStandardOutputFile(shell);
                p.start(QStringLiteral("sqlite3"),
                        {QStringLiteral("-csv"), QStringLiteral("-header"), path,
                         QStringLiteral("SELECT \"N IST\", FIO, DATAPOST, SEX, VOZRAST, \"%ALC\", DIA FROM OTR3 "
                                        "WHERE OT = 1 ORDER BY rowid")});
                p.waitForFinished(-1);
            });
        };
        auto ourCsv = [&] { return measure(csv, [&] { exporter->exportTo(csv, GridFileFormat::Csv); }); };
        Figures plain = shellCsv();
        Figures ours = ourCsv();
        plain = better(plain, shellCsv());
        ours = better(ours, ourCsv());
        const Figures excel = measure(xlsx, [&] { exporter->exportTo(xlsx, GridFileFormat::Xlsx); });
        out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7\n")
                   .arg(rows, 9)
                   .arg(ours.ms, 9, 'f', 0)
                   .arg(plain.ms, 16, 'f', 0)
                   .arg(ours.ms / std::max(plain.ms, 1.0), 5, 'f', 2)
                   .arg(excel.ms / 1000, 7, 'f', 1)
                   .arg(ours.extraKb / 1024.0, 7, 'f', 1)
                   .arg(excel.extraKb / 1024.0, 8, 'f', 1);
        out << QStringLiteral("          files: CSV %1 MB, sqlite3 %2 MB, XLSX %3 MB; rows held by the dataset: %4\n")
                   .arg(ours.bytes / 1048576.0, 0, 'f', 1)
                   .arg(plain.bytes / 1048576.0, 0, 'f', 1)
                   .arg(excel.bytes / 1048576.0, 0, 'f', 1)
                   .arg(cases.cachedRowCount());
        out.flush();
    }
    return 0;
}
