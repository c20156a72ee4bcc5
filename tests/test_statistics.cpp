// The statistics window through the real program windows, offscreen: charts bound to the
// counting queries, their marks and legends, the tab kept between showings, and counts taken
// from a snapshot of start-up on a thread of their own.
#include "BarChart.h"
#include "Dataset.h"
#include "EngineError.h"
#include "MainWindow.h"
#include "ProgramWindows.h"
#include "StatisticsCounter.h"
#include "StatisticsQueries.h"
#include "StatisticsWindow.h"
#include "TestDatabase.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace orvelan;

namespace {

// The program as it starts over the test database, with the statistics counted.
struct Program {
    // Owns the main window; form8 is found among its children, so it lives only as long as main.
    std::unique_ptr<TForm1> main;
    TForm8 *form8 = nullptr;

    // Creating the program windows already starts the counting; passing false lets a test look at
    // the charts while they are still counting.
    explicit Program(bool waitForCounts = true)
    {
        main.reset(createProgramWindows());
        // Found by object name and may be null, which waitForCounting checks.
        form8 = main->findChild<TForm8 *>(QStringLiteral("TForm8"));
        if (waitForCounts)
            waitForCounting();
    }
    void waitForCounting() const
    {
        QVERIFY(form8);
        // Spins the event loop for up to 30 seconds until the counter reports it has finished; a
        // failing check here returns from this helper only, so the failure is recorded and the
        // caller goes on.
        QTRY_VERIFY_WITH_TIMEOUT(form8->counter()->isFinished(), 30000);
    }
    BarChart *chart(const char *name) const { return form8->chart(QString::fromLatin1(name)); }
    // A chart laid out at its size in the window, on its tab.
    BarChart *shown(const QString &name) const
    {
        // A hidden chart has no real size, so the window is shown and switched to the tab that
        // holds the chart; the 10 ms wait lets layout run before the window is hidden again.
        BarChart *c = form8->chart(name);
        form8->show();
        for (int i = 0; i < form8->pageControl()->count(); ++i)
            if (form8->pageControl()->widget(i)->isAncestorOf(c))
                form8->pageControl()->setCurrentIndex(i);
        QTest::qWait(10);
        form8->hide();
        return c;
    }
    BarChart *shown(const char *name) const { return shown(QString::fromLatin1(name)); }
};

// The rows a query returns when it is run now, as "label=count" in result order.
QStringList queryRows(const QString &query)
{
    // Runs the named query's SQL afresh, independently of any chart; an unknown name yields an
    // empty list.
    for (const StatisticsQuery &q : statisticsQueries())
        if (q.name == query) {
            Dataset d;
            d.setSql(q.sql);
            d.open();
            QStringList rows;
            for (int r = 0; r < d.recordCount(); ++r)
                rows << d.rowValue(r, d.fieldIndex(q.labelColumn)).toString() + QLatin1Char('=') +
                            QString::number(d.rowValue(r, d.fieldIndex(q.countColumn)).toLongLong());
            return rows;
        }
    return {};
}

QStringList chartBars(const BarChart *chart)
{
    // Uses the same "label=count" form as queryRows, so the two lists compare directly, order
    // included.
    QStringList bars;
    for (int i = 0; i < chart->model().barCount(); ++i)
        bars << chart->model().bar(i).label + QLatin1Char('=') + QString::number(chart->model().bar(i).count);
    return bars;
}

// n patient rows in OTR3 holding one value in one field.
void addCases(TestDatabase &td, const char *field, const char *value, int n, const char *table = "OTR3")
{
    // A recursive CTE yields the numbers 1 to n, and row i gets the name "Пациент i", which
    // standOnPatient later looks for; table, field and value are put into the SQL text as given.
    td.exec(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
                           "INSERT INTO %2 (FIO, %3) SELECT 'Пациент ' || i, '%4' FROM k")
                .arg(n)
                .arg(QLatin1String(table), QLatin1String(field), QString::fromUtf8(value)));
}

struct LocaleGuard {
    // Restores the C locale when the test function leaves, even after a failed check, because the
    // tests change the default locale.
    ~LocaleGuard() { QLocale::setDefault(QLocale::c()); }
};

}  // namespace

class TestStatistics : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Orvelan 1.0")); }
    void barsFollowTheResultWithTheirLengthsAndLabels_data();
    void barsFollowTheResultWithTheirLengthsAndLabels();
    void marksReadShareOfTotalInTheSystemsNumbers_data();
    void marksReadShareOfTotalInTheSystemsNumbers();
    void emptyResultKeepsTitleWallsAndAnEmptyLegend();
    void twoFormsOfOneNameGiveTwoBars();
    void longFormNamesWrapOnTheTherapyChartOnly();
    void windowArrangementAndTheTabKeptBetweenShowings();
    void everyChartIsBoundAsDeclared();
    void startUpStopsOnAMissingTableOrField_data();
    void startUpStopsOnAMissingTableOrField();
    void startUpDoesNotWaitAndCountsTheSnapshotOfStartUp();
    void countsBehindTheDataAreCountedAgainOnRequest();
    void chartsAreReadAsTablesAndCopiedSavedAsPictures();
};

void TestStatistics::barsFollowTheResultWithTheirLengthsAndLabels_data()
{
    QTest::addColumn<QString>("chart");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");  // label=count, in any order
    // Each row names the chart, the query it is bound to, and the counts the fixture below must
    // produce.
    QTest::newRow("vertical, by cause") << "DBChart6" << "Query5"
                                        << QStringList{"Суицидальное=3", "Случайное=5", "Криминальное=1"};
    QTest::newRow("horizontal, by severity") << "DBChart7" << "Query6" << QStringList{"Легкая=2", "Тяжелая=4"};
    QTest::newRow("per register, count on top")
        << "DBChart1" << "Query1" << QStringList{"Отравления=15", "Терапия=2"};
    QTest::newRow("by sex") << "DBChart2" << "Query2" << QStringList{"Мужчины=7", "Женщины=2"};
}

void TestStatistics::barsFollowTheResultWithTheirLengthsAndLabels()
{
    QFETCH(QString, chart);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    TestDatabase td;
    addCases(td, "PRICHINY", "Суицидальное", 3);
    addCases(td, "PRICHINY", "Случайное", 5);
    addCases(td, "PRICHINY", "Криминальное", 1);
    addCases(td, "ST_TIAG", "Легкая", 2);
    addCases(td, "ST_TIAG", "Тяжелая", 4);
    // Assumes the new rows take ids from 1; ids 1 to 7 give "Мужчины=7" and ids 8 and 9 give
    // "Женщины=2".
    td.exec("UPDATE OTR3 SET SEX = 'М' WHERE ID_O1 <= 7");
    td.exec("UPDATE OTR3 SET SEX = 'Ж' WHERE ID_O1 IN (8, 9)");
    td.exec("UPDATE OTR3 SET SEX = 'M' WHERE ID_O1 = 10");  // a Latin M counts as neither
    // Three rows, one with a NULL name; the per-register row expects "Терапия=2".
    td.exec("INSERT INTO FIO (FIO) VALUES ('Иванов'), ('Петров'), (NULL)");
    // Read straight from the query before the program starts, to check that the chart keeps the
    // result's order.
    const QStringList resultOrder = queryRows(query);

    Program p;
    const BarChart *c = p.shown(chart);
    QVERIFY(c);
    QVERIFY(!c->isCounting());
    // One bar per result row, in the result's order, and the counts the fixture holds.
    QCOMPARE(chartBars(c), resultOrder);
    // The sorted comparison checks the counts without depending on the order in which the query
    // returns its rows.
    QStringList sorted = chartBars(c), wanted = expected;
    sorted.sort();
    wanted.sort();
    QCOMPARE(sorted, wanted);

    // Lengths: the count axis reaches the longest bar, the others in proportion; the bar labels
    // stand on the label axis in bar order (left to right, or bottom to top).
    const BarChartLayout &L = c->chartLayout();
    const bool horizontal = c->settings().orientation == BarOrientation::Horizontal;
    qint64 longest = 0;
    for (int i = 0; i < c->model().barCount(); ++i)
        longest = std::max(longest, c->model().bar(i).count);
    QCOMPARE(c->model().axisMaximum(), longest);
    // Horizontal labels run bottom to top, so their y must fall; vertical labels run left to
    // right, so their x must rise; the starting value of ±1e9 lets the first bar pass.
    double previous = horizontal ? 1e9 : -1e9;
    for (int i = 0; i < c->model().barCount(); ++i) {
        const BarChartLayout::Bar *bar = L.barAt(i);
        QVERIFY(bar);
        // length = countAxisLength × count / longest; e.g. in the cause chart, where 5 is the
        // longest, a count of 3 takes 3/5 of the axis.
        QVERIFY(qAbs(bar->length - L.countAxisLength * double(c->model().bar(i).count) / double(longest)) < 1e-6);
        const QRectF label = L.barLabels[size_t(i)].rect;
        // Only the first three characters are compared, because the drawn text may be shortened or
        // wrapped.
        QVERIFY(L.barLabels[size_t(i)].text.startsWith(c->model().bar(i).label.left(3)));
        const double at = horizontal ? label.center().y() : label.center().x();
        QVERIFY2(horizontal ? at < previous : at > previous, qPrintable(c->model().bar(i).label));
        previous = at;
        // Every mark stays inside the chart.
        QVERIFY(QRectF(QPointF(0, 0), QSizeF(c->size())).contains(bar->mark.rect));
    }
}

void TestStatistics::marksReadShareOfTotalInTheSystemsNumbers_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("chart");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("mark");
    const QLocale ru(QLocale::Russian, QLocale::Russia), en(QLocale::English, QLocale::UnitedStates);
    // The Russian group separator is taken from the locale instead of being written out, because
    // it is a space-like character (checked below).
    const QString thousand = QStringLiteral("1") + ru.groupSeparator() + QStringLiteral("234");
    // 30 of 40 is exactly 75, shown as "75 %" with no decimals.
    QTest::newRow("30 of 40") << ru << "DBChart6" << "Случайное" << "Случайное 75 % of 40";
    QTest::newRow("10 of 40") << ru << "DBChart6" << "Суицидальное" << "Суицидальное 25 % of 40";
    // 1 of 3 is 33.333…, cut to two decimals with the Russian decimal comma.
    QTest::newRow("a third, Russian") << ru << "DBChart7" << "Легкая" << "Легкая 33,33 % of 3";
    QTest::newRow("a third, English") << en << "DBChart7" << "Средняя" << "Средняя 33.33 % of 3";
    // 234 of 1234 is 18.96 %, and the total is grouped by thousands in the locale's own way; 1000
    // of 1234 gives 81.04 below.
    QTest::newRow("over a thousand, Russian") << ru << "DBChart14" << "Милицией" << "Милицией 18,96 % of " + thousand;
    QTest::newRow("over a thousand, English")
        << en << "DBChart14" << "Скорой помощью" << "Скорой помощью 81.04 % of 1,234";
}

void TestStatistics::marksReadShareOfTotalInTheSystemsNumbers()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, chart);
    QFETCH(QString, label);
    QFETCH(QString, mark);
    // Precondition for the Russian rows: the separator is whitespace or a no-break space.
    QVERIFY(QLocale(QLocale::Russian).groupSeparator().trimmed().isEmpty() ||
            QLocale(QLocale::Russian).groupSeparator() == QStringLiteral("\u00a0"));
    TestDatabase td;
    addCases(td, "PRICHINY", "Случайное", 30);
    addCases(td, "PRICHINY", "Суицидальное", 10);
    for (const char *v : {"Легкая", "Средняя", "Тяжелая"})
        addCases(td, "ST_TIAG", v, 1);
    addCases(td, "KEM", "Скорой помощью", 1000);
    addCases(td, "KEM", "Милицией", 234);
    // The counts finish before the locale changes, so the expected text shows that marks are
    // formatted when they are read, not when they are counted.
    Program p;
    // Declared before setDefault so the C locale comes back even if a check fails.
    LocaleGuard restore;
    QLocale::setDefault(locale);
    const BarChart *c = p.shown(chart);
    QStringList marks;
    for (int i = 0; i < c->model().barCount(); ++i)
        marks << c->model().markText(i);
    QVERIFY2(marks.contains(mark), qPrintable(marks.join(" | ")));
    // Shares add up to the whole.
    double sum = 0;
    for (int i = 0; i < c->model().barCount(); ++i)
        sum += c->model().share(i);
    QVERIFY(qAbs(sum - 100) < 1e-9);
    // The mark drawn beside the bar carries the same numbers.
    const int i = int(marks.indexOf(mark));
    const QString drawn = c->chartLayout().barAt(i)->mark.text;
    // Compares what follows the label and its space, e.g. "75 % of 40"; simplified() folds spacing
    // and line breaks, so the drawn mark may be split across lines.
    QVERIFY2(drawn.simplified().endsWith(mark.mid(label.size() + 1).simplified()), qPrintable(drawn));
}

void TestStatistics::emptyResultKeepsTitleWallsAndAnEmptyLegend()
{
    TestDatabase td;  // MORE.db has no rows
    Program p;
    const BarChart *c = p.shown("DBChart10");
    QVERIFY(!c->isCounting());
    QCOMPARE(c->model().barCount(), 0);
    const BarChartLayout &L = c->chartLayout();
    // With no bars the title and the legend frame remain; only the legend lines are missing.
    QCOMPARE(L.title.text, QStringLiteral("Умершие"));
    QVERIFY(L.legendLines.empty());
    QVERIFY(!L.legend.isEmpty());
    QVERIFY(L.width > 10 && L.height > 10);
    QVERIFY(L.bars.empty() && L.countLabels.empty());
    QVERIFY(L.notice.text.isEmpty());
    // It still draws: the background of its grey level and the wall's frame.
    const QImage image = c->toImage();
    QCOMPARE(image.size(), c->size());
    // Checks the red channel within 2 of each level; the bottom-left pixel matches DBChart10's
    // background grey of 100.
    QVERIFY(qAbs(QColor(image.pixel(1, image.height() - 1)).red() - 100) <= 2);
    QVERIFY(qAbs(QColor(image.pixel(1, 0)).red() - 192) <= 2);
}

void TestStatistics::twoFormsOfOneNameGiveTwoBars()
{
    TestDatabase td;
    // Two forms share the name "Бронхит" under ids 1 and 2; FIO rows point at them by ID_OBS, two
    // at id 1 and one at id 2, so the expected result tells the forms apart by id, not by name.
    td.exec("INSERT INTO OTRAVLENIYA (ID_OTR, NAME_LONG) VALUES (1, 'Бронхит'), (2, 'Бронхит'), (3, 'Астма')");
    td.exec("INSERT INTO FIO (ID_OBS, FIO) VALUES (1, 'А'), (1, 'Б'), (2, 'В')");  // none under Астма
    Program p;
    const BarChart *c = p.chart("DBChart15");
    QStringList bars = chartBars(c);
    // The unsorted comparison checks the query's order; the sorted one checks the counts.
    QCOMPARE(bars, queryRows("Query15"));
    bars.sort();
    QCOMPARE(bars, (QStringList{"Бронхит=1", "Бронхит=2"}));
}

void TestStatistics::longFormNamesWrapOnTheTherapyChartOnly()
{
    TestDatabase td;
    // Only the first name is long enough to need wrapping; each name goes into both form tables,
    // with one case each, so each of the two charts gets three bars.
    const QString names[] = {QStringLiteral("Отравления психофармакологическими средствами и наркотиками"),
                             QStringLiteral("Отравления прижигающими жидкостями"), QStringLiteral("Укусы ядовитых змей")};
    for (int i = 0; i < 3; ++i) {
        td.exec(QStringLiteral("INSERT INTO OTRAVLENIYA (ID_OTR, NAME_LONG) VALUES (%1, '%2')").arg(i + 1).arg(names[i]));
        td.exec(QStringLiteral("INSERT INTO OTR4 (ID_OTR, NAME_LONG) VALUES (%1, '%2')").arg(i + 1).arg(names[i]));
        td.exec(QStringLiteral("INSERT INTO FIO (ID_OBS, FIO) VALUES (%1, 'А')").arg(i + 1));
        td.exec(QStringLiteral("INSERT INTO OTR5 (ID_OBS, FIO) VALUES (%1, 'А')").arg(i + 1));
    }
    Program p;
    // The therapy chart breaks a long name at blanks and keeps every word of it; the other
    // charts keep one line per bar.
    for (const char *name : {"DBChart15", "DBChart17"}) {
        const BarChart *c = p.shown(name);
        QCOMPARE(c->model().barCount(), 3);
        const bool wraps = c->settings().wrapLeftLabels;
        // DBChart15 is the only one of the two with wrapLeftLabels set.
        QCOMPARE(wraps, QByteArray(name) == "DBChart15");
        const BarChartLayout &L = c->chartLayout();
        for (int i = 0; i < 3; ++i) {
            const QString drawn = L.barLabels[size_t(i)].text;
            const QString label = c->model().bar(i).label;
            if (!wraps)
                QVERIFY(!drawn.contains(QLatin1Char('\n')));
            else if (label == names[0])
                QVERIFY2(drawn.count(QLatin1Char('\n')) >= 1, qPrintable(drawn));
            // Breaks replace blanks only, so turning them back into spaces must give the label
            // exactly, with no word lost or hyphenated.
            if (wraps)
                QCOMPARE(QString(drawn).replace(QLatin1Char('\n'), QLatin1Char(' ')), label);
            // Inside the chart, and clear of its neighbours.
            const QRectF r = L.barLabels[size_t(i)].rect;
            // Horizontal labels are stacked bottom to top in bar order, so each one's bottom lies
            // at or above its predecessor's top, with 0.5 pixel of slack.
            QVERIFY(r.left() >= 0 && r.top() >= 0 && r.bottom() <= c->height());
            if (i > 0)
                QVERIFY(r.bottom() <= L.barLabels[size_t(i - 1)].rect.top() + 0.5);
        }
    }
    // Its count axis: grid lines solid and halfway between the count labels, ticks 8 pixels.
    const BarChartLayout &L = p.shown("DBChart15")->chartLayout();
    QVERIFY(!L.countGrid.empty() && !L.ticks.empty());
    for (const auto &[from, to] : L.ticks)
        QCOMPARE(QLineF(from, to).length(), 8.0);
    const QPointF firstTick = L.ticks[0].first, secondTick = L.ticks[1].first;
    // The first grid line, projected to the screen, lies halfway between the first two ticks,
    // shifted by the layout's depth.
    QVERIFY(qAbs(L.projection.map(L.countGrid[0].from).x() - ((firstTick.x() + secondTick.x()) / 2 + L.depth)) < 0.01);
}

void TestStatistics::windowArrangementAndTheTabKeptBetweenShowings()
{
    TestDatabase td;
    Program p;
    TForm8 *w = p.form8;
    // The window's size, title and object names are checked as it is built.
    QCOMPARE(w->size(), QSize(688, 460));
    QCOMPARE(w->windowTitle(), QStringLiteral("Общая статистика"));
    QVERIFY(w->findChild<QWidget *>("Panel2"));
    QTabWidget *pages = w->pageControl();
    QCOMPARE(pages->objectName(), QStringLiteral("bsSkinPageControl1"));
    QStringList captions, names;
    for (int i = 0; i < pages->count(); ++i) {
        captions << pages->tabText(i);
        names << pages->widget(i)->objectName();
    }
    QCOMPARE(captions, (QStringList{"По отделению", "По полу", "По причине", "По степени тяжести", "По вемени отравления",
                                    "Совпадение расхождение диагнозов", "Кем доставлен", "Терапия", "Отравления",
                                    "Реанимация", "Умершие"}));
    QCOMPARE(names.first(), QStringLiteral("bsSkinTabSheet1"));
    QCOMPARE(names.last(), QStringLiteral("bsSkinTabSheet11"));
    QVERIFY(pages->tabBar()->font().families().contains(QStringLiteral("Arial")));

    // Each chart in its shadowed panel of the stated size, on its tab.
    const struct {
        const char *chart;
        int tab;
        QSize panel;
    } places[] = {{"DBChart1", 0, {617, 377}},  {"DBChart5", 1, {289, 177}},  {"DBChart6", 2, {617, 385}},
                  {"DBChart7", 3, {625, 361}},  {"DBChart8", 4, {609, 377}},  {"DBChart10", 5, {313, 385}},
                  {"DBChart13", 6, {281, 241}}, {"DBChart14", 6, {617, 129}}, {"DBChart15", 7, {633, 369}},
                  {"DBChart16", 8, {641, 377}}, {"DBChart17", 9, {641, 385}}, {"DBChart18", 10, {649, 385}}};
    for (const auto &place : places) {
        BarChart *c = p.chart(place.chart);
        QVERIFY2(c, place.chart);
        QCOMPARE(c->parentWidget()->size(), place.panel);
        QVERIFY(pages->widget(place.tab)->isAncestorOf(c));
    }

    // First shown on "По отделению"; afterwards on the tab last shown, with the same counts.
    int shownOn = -1;
    QTimer closer;
    int step = 0;
    // The timer fires every 10 ms while the window runs modally; once the statistics window is the
    // active modal widget it records the current tab, on the first showing switches to tab 6, and
    // rejects the window so that trigger() returns.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != w)
            return;
        shownOn = pages->currentIndex();
        if (step == 0)
            pages->setCurrentIndex(6);
        w->reject();
    });
    closer.start(10);
    QAction *menu = p.main->findChild<QAction *>(QStringLiteral("N10"));
    QVERIFY(menu);
    p.main->show();
    // trigger() returns only after the window is rejected, so shownOn is already set when it is
    // compared.
    menu->trigger();
    QCOMPARE(shownOn, 0);
    // From now on the tab is left as it is, so the second showing must open where the first one
    // was left.
    step = 1;
    menu->trigger();
    QCOMPARE(shownOn, 6);
    QVERIFY(w->isHidden());
}

void TestStatistics::everyChartIsBoundAsDeclared()
{
    TestDatabase td;
    Program p;
    // Seventeen charts, each on its query with its label and count columns and its own settings.
    const struct {
        const char *chart, *label, *count, *title;
        BarOrientation orientation;
        BarShape shape;
        int grey;
    } charts[] = {
        {"DBChart1", "OTDEL", "KOL_VO", "", BarOrientation::Horizontal, BarShape::Rectangle, 111},
        {"DBChart2", "SEX1", "COUNT OF SEX", "Отравления", BarOrientation::Vertical, BarShape::Rectangle, 127},
        {"DBChart3", "SEX1", "COUNT OF SEX", "Реанимация", BarOrientation::Vertical, BarShape::Rectangle, 138},
        {"DBChart4", "SEX1", "COUNT OF SEX", "Терапия", BarOrientation::Vertical, BarShape::Rectangle, 125},
        {"DBChart5", "SEX1", "COUNT OF SEX", "Умершие", BarOrientation::Vertical, BarShape::Rectangle, 108},
        {"DBChart6", "PRICHINY", "COUNT OF PRICHINY", "Отравления", BarOrientation::Vertical, BarShape::Rectangle, 98},
        {"DBChart7", "ST_TIAG", "COUNT OF ST_TIAG", "Отравления", BarOrientation::Horizontal, BarShape::Rectangle, 107},
        {"DBChart8", "VREMIA_OTR", "COUNT OF VREMIA_OTR", "Отравления", BarOrientation::Horizontal, BarShape::Rectangle, 120},
        {"DBChart9", "DIAGNOZSOVP", "COUNT OF DIAGNOZSOVP", "Отравления", BarOrientation::Vertical, BarShape::Arrow, 107},
        {"DBChart10", "COVP", "COUNT OF COVP", "Умершие", BarOrientation::Vertical, BarShape::Arrow, 100},
        {"DBChart11", "KEM_DOST", "COUNT OF KEM_DOST", "Терапия", BarOrientation::Horizontal, BarShape::Cylinder, 98},
        {"DBChart13", "KEM_DOST", "COUNT OF KEM_DOST", "Реанимация", BarOrientation::Horizontal, BarShape::Cylinder, 82},
        {"DBChart14", "KEM", "COUNT OF KEM", "Отравления", BarOrientation::Horizontal, BarShape::Rectangle, 106},
        {"DBChart15", "NAME_LONG", "COUNT OF NAME_LONG", "По нозологическим формам", BarOrientation::Horizontal, BarShape::Arrow, 95},
        {"DBChart16", "OTR", "COUNT OF OTR", "По нозологическим формам", BarOrientation::Horizontal, BarShape::Arrow, 89},
        {"DBChart17", "NAME_LONG", "COUNT OF NAME_LONG", "По нозологическим формам", BarOrientation::Horizontal, BarShape::Arrow, 79},
        {"DBChart18", "NAME_LONG", "COUNT OF NAME_LONG", "По нозологическим формам", BarOrientation::Horizontal, BarShape::Arrow, 88},
    };
    // The counts must match, so no chart exists beyond those listed.
    QCOMPARE(p.form8->charts().size(), std::size(charts));
    for (const auto &e : charts) {
        const BarChart *c = p.chart(e.chart);
        QVERIFY2(c, e.chart);
        const BarChartSettings &s = c->settings();
        QCOMPARE(s.labelColumn, QString::fromUtf8(e.label));
        QCOMPARE(s.countColumn, QString::fromUtf8(e.count));
        QCOMPARE(s.title, QString::fromUtf8(e.title));
        QCOMPARE(s.orientation, e.orientation);
        QCOMPARE(s.shape, e.shape);
        QCOMPARE(s.backgroundGrey, e.grey);
    }
    // Settings of their own.
    QVERIFY(p.chart("DBChart1")->settings().countAxisOnTop);
    QCOMPARE(p.chart("DBChart1")->settings().legendShadowColor, QColor(0, 0, 64));
    QCOMPARE(p.chart("DBChart5")->settings().legendTopPercent, 76);
    QCOMPARE(p.chart("DBChart6")->settings().titlePixelSize, 13);
    QCOMPARE(p.chart("DBChart10")->settings().legendText, LegendText::LabelThenValue);
    const BarChartSettings &s13 = p.chart("DBChart13")->settings();
    // DBChart13 is the turned chart: not orthogonal, with its own elevation, rotation,
    // perspective, zoom and depth, which the projection check below relies on.
    QVERIFY(!s13.orthogonal && s13.backWallSolid && s13.legendReversed);
    QCOMPARE(QList<int>({s13.elevation, s13.rotation, s13.perspective, s13.zoomPercent, s13.depthPercent}),
             QList<int>({320, 309, 0, 84, 100}));
    const BarChartSettings &s15 = p.chart("DBChart15")->settings();
    QVERIFY(s15.wrapLeftLabels && s15.countGridSolid && s15.countGridCentred);
    QCOMPARE(s15.countTickLength, 8);
    QCOMPARE(s15.depthPercent, 25);
    // The turned chart's depth runs across the page, not along the oblique 45°.
    const BarChartLayout &L13 = p.shown("DBChart13")->chartLayout();
    const QPointF origin = L13.projection.map(QVector3D(0, 0, 0));
    const QPointF deep = L13.projection.map(QVector3D(0, 0, L13.depth));
    // In the oblique view a step in depth moves x and y by the same amount; a difference of more
    // than one pixel shows the rotation is applied.
    QVERIFY(qAbs(qAbs(deep.x() - origin.x()) - qAbs(deep.y() - origin.y())) > 1.0);
}

void TestStatistics::startUpStopsOnAMissingTableOrField_data()
{
    // sabotage is run on the test database before start-up, and named must appear in the error
    // message.
    QTest::addColumn<QString>("sabotage");
    QTest::addColumn<QString>("named");
    QTest::newRow("SEX.db") << "DROP TABLE SEX" << "SEX";
    QTest::newRow("OTDEL.db") << "DROP TABLE OTDEL" << "OTDEL";
    // Dropping a single column shows that fields are checked, not only tables.
    QTest::newRow("field KEM") << "ALTER TABLE OTR3 DROP COLUMN KEM" << "KEM";
}

void TestStatistics::startUpStopsOnAMissingTableOrField()
{
    QFETCH(QString, sabotage);
    QFETCH(QString, named);
    TestDatabase td;
    td.exec(sabotage);
    QString message;
    try {
        // Creating the windows must throw EngineError; if it returns, the unique_ptr deletes the
        // windows and the test fails.
        std::unique_ptr<TForm1> main(createProgramWindows());
        QFAIL("the windows were created");
    } catch (const EngineError &e) {
        message = e.message();
    }
    QVERIFY2(message.contains(named), qPrintable(message));
    // After the failure no top-level window may stay visible.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
}

void TestStatistics::startUpDoesNotWaitAndCountsTheSnapshotOfStartUp()
{
    TestDatabase td;
    // Enough rows that counting them takes a while.
    addCases(td, "PRICHINY", "Случайное", 150000);
    addCases(td, "KEM", "Милицией", 60000);
    // Every third row becomes "Ж", so the sex chart has more than one bar.
    td.exec("UPDATE OTR3 SET SEX = 'Ж' WHERE ID_O1 % 3 = 0");
    // The snapshot: every query's result just before start-up, which the charts must match later.
    std::map<QString, QStringList> atStart;
    for (const StatisticsQuery &q : statisticsQueries())
        atStart[q.name] = queryRows(q.name);

    // Counting is not awaited, so each chart is caught still counting right after the windows are
    // created.
    Program p(false);
    TForm8 *w = p.form8;
    QVERIFY(w);
    // The windows exist, the counts do not yet: each chart says it is counting.
    for (BarChart *c : w->charts()) {
        QVERIFY2(c->isCounting(), qPrintable(c->objectName()));
        // While counting, a screen reader gets the busy state, the counting text and an empty
        // table.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(c);
        QVERIFY(iface->state().busy);
        QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("Идёт подсчёт"));
        QCOMPARE(iface->tableInterface()->rowCount(), 0);
    }
    bool countedBeforeShown = false;
    // Set if a counted signal arrives while the main window is still hidden; it must stay false,
    // showing that start-up does not wait for the counts.
    connect(w->counter(), &StatisticsCounter::counted, this, [&] { countedBeforeShown |= !p.main->isVisible(); });
    p.main->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.main.get()));
    // A case posted while the statistics are being counted.
    QVERIFY(!w->counter()->isFinished());
    td.exec("INSERT INTO OTR3 (FIO, PRICHINY, SEX, KEM) VALUES ('Новиков', 'Криминальное', 'М', 'Милицией')");
    // The insert changes Query5's live result, so matching atStart later proves the charts hold
    // the start-up snapshot.
    QVERIFY(queryRows("Query5") != atStart["Query5"]);

    p.waitForCounting();
    QVERIFY(!countedBeforeShown);
    // The loops compare only DBChart6 against Query5; the lines after them pair DBChart14 with
    // Query13.
    for (const StatisticsQuery &q : statisticsQueries())
        for (BarChart *c : w->charts())
            if (c->objectName() == QStringLiteral("DBChart6") && q.name == QStringLiteral("Query5"))
                QCOMPARE(chartBars(c), atStart["Query5"]);
    QCOMPARE(chartBars(p.chart("DBChart1")), atStart["Query1"]);
    QCOMPARE(chartBars(p.chart("DBChart2")), atStart["Query2"]);
    QCOMPARE(chartBars(p.chart("DBChart14")), atStart["Query13"]);

    // Later showings keep the counts of start-up.
    td.exec("INSERT INTO OTR3 (FIO, PRICHINY) VALUES ('Орлов', 'Случайное')");
    w->show();
    QTest::qWait(20);
    w->hide();
    QCOMPARE(chartBars(p.chart("DBChart6")), atStart["Query5"]);
    QVERIFY(!QAccessible::queryAccessibleInterface(p.chart("DBChart6"))->state().busy);
}

void TestStatistics::countsBehindTheDataAreCountedAgainOnRequest()
{
    TestDatabase td;
    addCases(td, "PRICHINY", "Случайное", 3);
    Program p;
    TForm8 *w = p.form8;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The notice panel, its text and the recount button; the notice starts hidden after fresh
    // counts.
    auto *notice = w->findChild<QWidget *>(QStringLiteral("PanelAge"));
    auto *text = w->findChild<QLabel *>(QStringLiteral("LabelAge"));
    auto *recount = w->findChild<QPushButton *>(QStringLiteral("ButtonRecount"));
    QVERIFY(notice && text && recount);
    QVERIFY(notice->isHidden());
    // shown() hides the window, so it is shown again for the notice to be seen.
    BarChart *causes = p.shown("DBChart6");
    w->show();
    QCOMPARE(chartBars(causes), queryRows("Query5"));

    // A table nothing is counted from: the counts are not behind.
    Dataset notes;
    // A write to a table no query counts from; the 300 ms wait gives a wrongly raised notice time
    // to appear.
    notes.setTableName(QStringLiteral("KNIGA.db"));
    notes.open();
    notes.insert();
    notes.setValue(QStringLiteral("ZAP"), QStringLiteral("Позвонить в лабораторию"));
    notes.post();
    QTest::qWait(300);
    QVERIFY(notice->isHidden());

    // This program's own insert, edit and delete of a counted register, each counted again on request.
    Dataset cases;
    cases.setTableName(QStringLiteral("OTR3.db"));
    cases.open();
    // Each write changes Query5's result: one insert, one edit and one delete.
    const std::vector<std::pair<const char *, std::function<void()>>> writes{
        {"insert", [&] {
             cases.insert();
             cases.setValue(QStringLiteral("FIO"), QStringLiteral("Новиков"));
             cases.setValue(QStringLiteral("PRICHINY"), QStringLiteral("Криминальное"));
             cases.post();
         }},
        {"edit", [&] {
             // The row is found by the name addCases gave it.
             standOnPatient(cases, QStringLiteral("Пациент 1"));
             cases.edit();
             cases.setValue(QStringLiteral("PRICHINY"), QStringLiteral("Суицидальное"));
             cases.post();
         }},
        {"delete", [&] {
             standOnPatient(cases, QStringLiteral("Пациент 2"));
             cases.deleteRecord();
         }},
    };
    for (const auto &[what, write] : writes) {
        const QStringList before = chartBars(causes);
        write();
        QVERIFY2(queryRows("Query5") != before, what);
        // Polled with the default QTRY timeout, since the notice may appear after the write
        // returns.
        QTRY_VERIFY2(!notice->isHidden(), what);
        QCOMPARE(text->text(), QStringLiteral("Данные изменились после подсчёта"));
        QCOMPARE(chartBars(causes), before);  // the old counts stay until asked
        // The recount replaces the old counts with the live ones and hides the notice again.
        QTest::mouseClick(recount, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w->counter()->isFinished(), 30000);
        QCOMPARE(chartBars(causes), queryRows("Query5"));
        QVERIFY2(notice->isHidden(), what);
    }

    // Another workstation's write is told by the server; two programs on one file tell nothing.
    QVERIFY(td.execElsewhere(QStringLiteral("INSERT INTO OTR3 (FIO, PRICHINY) VALUES ('Орлов', 'Случайное')")));
    if (TestDatabase::onServer()) {
        QTRY_VERIFY(!notice->isHidden());
        QTest::mouseClick(recount, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w->counter()->isFinished(), 30000);
        QCOMPARE(chartBars(causes), queryRows("Query5"));
        QVERIFY(notice->isHidden());
    }
    w->hide();
}

void TestStatistics::chartsAreReadAsTablesAndCopiedSavedAsPictures()
{
    TestDatabase td;
    // Three and one cases in OTR5 give DBChart13 shares of 75 % and 25 %.
    addCases(td, "KEM_DOST", "Скорой помощью", 3, "OTR5");
    addCases(td, "KEM_DOST", "Милицией", 1, "OTR5");
    Program p;
    LocaleGuard restore;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    BarChart *c = p.chart("DBChart13");
    // The name joins the tab caption and the chart title with ": "; DBChart1's title is empty, so
    // its name is the caption alone.
    QCOMPARE(c->accessibleName(), QStringLiteral("Кем доставлен: Реанимация"));
    QCOMPARE(p.chart("DBChart1")->accessibleName(), QStringLiteral("По отделению"));

    // A screen reader reads the bars as a table: label, count and share, in bar order.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(c);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Кем доставлен: Реанимация"));
    QCOMPARE(iface->role(), QAccessible::Table);
    QAccessibleTableInterface *table = iface->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 3);
    // Two rows of three columns give six cells as children.
    QCOMPARE(iface->childCount(), 6);
    QStringList read;
    for (int r = 0; r < table->rowCount(); ++r)
        for (int col = 0; col < 3; ++col)
            read << table->cellAt(r, col)->text(QAccessible::Name);
    QStringList expected;
    for (int r = 0; r < c->model().barCount(); ++r)
        expected << c->model().bar(r).label << QString::number(c->model().bar(r).count) << c->model().shareText(r);
    QCOMPARE(read, expected);
    QVERIFY(read.contains(QStringLiteral("75 %")) && read.contains(QStringLiteral("25 %")));

    // The context menu copies the chart as a picture.
    p.form8->show();
    p.form8->pageControl()->setCurrentIndex(6);
    QVERIFY(QTest::qWaitForWindowExposed(p.form8));
    QStringList actions;
    // The context menu blocks inside sendEvent, so this timer reads the open popup's actions,
    // triggers the copy and closes the menu, which lets sendEvent return.
    QTimer::singleShot(50, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                actions << a->text();
        for (QAction *a : menu->actions())
            if (a->objectName() == QLatin1String("copyPicture"))
                a->trigger();
        menu->close();
    });
    // Cleared so that the image read later can only come from the copy action.
    QApplication::clipboard()->clear();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), c->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(c, &event);
    QCOMPARE(actions, (QStringList{"Копировать как рисунок", "Сохранить как PNG…", "Сохранить как PDF…", "Печать…"}));
    const QImage copied = QApplication::clipboard()->image();
    // Dividing by the device pixel ratio lets a copy made at high DPI still match the widget's
    // size.
    QCOMPARE(copied.size() / copied.devicePixelRatio(), c->size());

    // Saved as PNG (at twice the size, for print) and as a one-page PDF of the chart.
    QTemporaryDir dir;
    QVERIFY(c->savePng(dir.filePath("chart.png")));
    QCOMPARE(QImage(dir.filePath("chart.png")).size(), c->size() * 2);
    QVERIFY(c->savePdf(dir.filePath("chart.pdf")));
    QFile pdf(dir.filePath("chart.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // "/Type /Page" followed by a newline, a carriage return or a space excludes "/Type /Pages",
    // so exactly one page object must be found.
    QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
    p.form8->hide();
}

// QTEST_MAIN creates a full QApplication, because these tests need widgets.
QTEST_MAIN(TestStatistics)
#include "test_statistics.moc"
