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
//   bench_search [PATIENTS]     (default 1000000; the database is kept in $TMPDIR/orvelan-bench)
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

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
    return 0;
}
