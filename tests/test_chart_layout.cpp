// The statistics charts laid out at counts of a large database, for every chart of the window at
// its size (vertical, horizontal and turned): axis numbers apart, marks clear of each other, of
// the axis labels and of the other bars and beside their own bar, legend lines keeping their
// values. Layout only: no database and no window.
#include "BarChartLayout.h"
#include "BarChartMarks.h"
#include "StatisticsCharts.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>

using namespace orvelan;

namespace {

using Counts = std::vector<std::pair<QString, qint64>>;

QSize panelOf(const QString &chart)
{
    for (const StatisticsTab &tab : statisticsTabs())
        for (const ChartPlace &place : tab.charts)
            if (place.chart == chart)
                return place.panel;
    return {};
}

BarChartModel modelOf(const Counts &counts)
{
    std::vector<BarChartModel::Bar> bars;
    for (const auto &[label, count] : counts)
        bars.push_back({label, count, {}});
    BarChartModel m;
    m.setBars(std::move(bars));
    return m;
}

// The part of a bar label's rectangle its text covers.
QRectF inkOf(const BarChartLayout &L, const BarChartLayout::Text &t)
{
    const QFontMetricsF fm(L.axisFont);
    double w = 0;
    const QStringList lines = t.text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        w = std::max(w, fm.horizontalAdvance(line));
    const double h = lines.size() * fm.lineSpacing();
    const double left = t.flags & Qt::AlignRight ? t.rect.right() - w : t.rect.center().x() - w / 2;
    const double top = t.flags & Qt::AlignTop ? t.rect.top() : t.rect.center().y() - h / 2;
    return QRectF(left, top, w, h);
}

QString describe(const QRectF &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

class TestChartLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void chartsReadAtLargeCounts_data();
    void chartsReadAtLargeCounts();
};

void TestChartLayout::chartsReadAtLargeCounts_data()
{
    QTest::addColumn<QString>("chart");
    QTest::addColumn<Counts>("counts");
    const QString longName = QStringLiteral("Отравления психофармакологическими средствами и наркотиками");
    const std::vector<std::pair<const char *, Counts>> sets = {
        {"a million by sex", {{"Мужчины", 499'812}, {"Женщины", 500'188}}},
        {"tiny beside huge",
         {{"Скорой помощью", 812'345}, {"Самостоятельно", 3}, {"Милицией", 640'000}, {"Посторонними", 1}, {"Родственниками", 17}}},
        {"near equals", {{"Легкая", 250'001}, {"Средняя", 249'998}, {"Тяжелая", 250'003}, {"Крайне тяжелая", 249'998}}},
        {"long labels", {{longName, 431'007}, {longName + " и ядами", 402'113}, {QStringLiteral("Укусы ядовитых змей"), 7}}},
    };
    Counts many;
    for (int i = 0; i < 15; ++i)
        many.push_back({QStringLiteral("Нозологическая форма %1").arg(i + 1), qint64(1'000 + (i * 7'919) % 61'000 * 5)});
    for (const StatisticsChart &c : statisticsCharts()) {
        for (const auto &[name, counts] : sets)
            QTest::addRow("%s, %s", qPrintable(c.name), name) << c.name << counts;
        QTest::addRow("%s, fifteen bars", qPrintable(c.name)) << c.name << many;
    }
}

void TestChartLayout::chartsReadAtLargeCounts()
{
    QFETCH(QString, chart);
    QFETCH(Counts, counts);
    const StatisticsChart *decl = nullptr;
    for (const StatisticsChart &c : statisticsCharts())
        if (c.name == chart)
            decl = &c;
    QVERIFY(decl);
    const BarChartModel model = modelOf(counts);
    const QSize size = panelOf(chart);
    const BarChartLayout L = layOutBarChart(decl->settings, model, QSizeF(size));
    const bool horizontal = decl->settings.orientation == BarOrientation::Horizontal;
    const int n = model.barCount();
    QCOMPARE(int(L.bars.size()), n);

    // Axis numbers: none touching another; at least two where the axis is long enough for them.
    const double axisOnScreen = QLineF(L.projection.map(QVector3D()),
                                       L.projection.map(horizontal ? QVector3D(float(L.countAxisLength), 0, 0)
                                                                   : QVector3D(0, float(L.countAxisLength), 0)))
                                    .length();
    QVERIFY(!L.countLabels.empty());
    if (axisOnScreen >= 100)
        QVERIFY2(L.countLabels.size() >= 2, qPrintable(QString::number(axisOnScreen)));
    for (size_t a = 0; a < L.countLabels.size(); ++a)
        for (size_t b = 0; b < a; ++b)
            QVERIFY2(!L.countLabels[a].rect.intersects(L.countLabels[b].rect),
                     qPrintable(L.countLabels[a].text + " / " + L.countLabels[b].text));

    // Marks: inside the chart, apart, clear of axis texts and of other bars, in their own row.
    const QRectF chartRect(QPointF(0, 0), QSizeF(size));
    std::vector<QRectF> axisTexts;
    for (const BarChartLayout::Text &t : L.countLabels)
        axisTexts.push_back(t.rect);
    for (const BarChartLayout::Text &t : L.barLabels)
        axisTexts.push_back(inkOf(L, t));
    int shown = 0;
    for (const BarChartLayout::Bar &b : L.bars) {
        const QRectF m = b.mark.rect;
        if (b.mark.text.isEmpty())
            continue;
        ++shown;
        const QString who = model.bar(b.index).label.left(20) + " " + b.mark.text + " " + describe(m);
        QVERIFY2(chartRect.contains(m), qPrintable(who));
        for (const QRectF &t : axisTexts)
            QVERIFY2(!m.intersects(t), qPrintable(who + " over an axis text " + describe(t)));
        for (const BarChartLayout::Bar &o : L.bars) {
            if (o.index == b.index)
                continue;
            QVERIFY2(!rectHitsConvex(m, o.outline), qPrintable(who + " over the bar of " + model.bar(o.index).label));
            if (!o.mark.text.isEmpty())
                QVERIFY2(!m.intersects(o.mark.rect), qPrintable(who + " over the mark " + o.mark.text));
        }
        QVERIFY2(!m.intersects(L.legend), qPrintable(who));
        QCOMPARE(markRow(L, horizontal, m), b.index);
        // The numbers are the bar's: its share at least.
        QVERIFY2(b.mark.text.contains(model.shareText(b.index)), qPrintable(who));
    }
    // Shifting comes before leaving out: with a handful of bars every mark shows but those of
    // bars too short to tell from the floor, which may be hemmed in by their neighbours (the
    // tooltip and the table read them).
    if (n <= 5)
        for (const BarChartLayout::Bar &b : L.bars)
            if (model.bar(b.index).count * 100 >= model.axisMaximum())
                QVERIFY2(!b.mark.text.isEmpty(), qPrintable(model.bar(b.index).label));
    QCOMPARE(shown > 0, n > 0);

    // Legend lines keep their values whole: a long label is shortened instead.
    QCOMPARE(int(L.legendLines.size()), n);
    for (int k = 0; k < n; ++k) {
        const int i = decl->settings.legendReversed ? n - 1 - k : k;
        const QString line = L.legendLines[size_t(k)].text.text, value = model.legendValue(i);
        const bool valueFirst = decl->settings.legendText == LegendText::ValueThenLabel;
        QVERIFY2(valueFirst ? line.startsWith(value + ' ') : line.endsWith(' ' + value), qPrintable(line));
        QVERIFY2(QFontMetricsF(L.legendFont).horizontalAdvance(line) <= L.legendLines[size_t(k)].text.rect.width(),
                 qPrintable(line));
    }
}

QTEST_MAIN(TestChartLayout)
#include "test_chart_layout.moc"
