/*
 * Builds the statistics dialog: a tab widget whose pages hold bar charts in centred panels, a
 * corner notice for counts older than the data, and the counting that fills the charts. The
 * constructor makes one BarChart per declared chart and hands them to tab pages by object name. It
 * then starts a StatisticsCounter whose counted and failed signals route each query's result to
 * every chart declared on that query. CountsAge watches the tables the queries read, and both its
 * behindChanged signal and the counter's finished signal refresh the notice through showAge.
 */
#include "StatisticsWindow.h"

#include "BarChart.h"
#include "CountsAge.h"
#include "GradientPanel.h"
#include "Messages.h"
#include "SkinFont.h"
#include "StatisticsCharts.h"
#include "StatisticsCounter.h"
#include "StatisticsQueries.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace orvelan {

namespace {

const QColor kPanelGrey(0xc8, 0xc8, 0xc8);
const QColor kSkinFace(0xe6, 0xe6, 0xe6);
constexpr int kShadow = 4;

// Tabs drawn as flat buttons on one row, 20 pixels high.
const char *const kTabStyle = R"(
QTabWidget::pane { border: 0; }
QTabBar::tab {
    height: 18px; padding: 0 7px; margin: 0 1px 0 0;
    border: 1px solid #8c8c8c; border-radius: 2px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, stop:1 #d6d6d6);
    color: black;
}
QTabBar::tab:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e4ecf7); }
QTabBar::tab:selected {
    border-color: #4a6a9a;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #dfe8f5, stop:1 #aebfd9);
}
)";

// Only charts whose object name matches a place of this tab are reparented into a frame. A chart
// named by no place of any tab stays a child of the dialog.
QWidget *addTab(QTabWidget *pages, const StatisticsTab &tab, const std::vector<BarChart *> &charts)
{
    auto *page = new QWidget;
    page->setObjectName(tab.name);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *full = new GradientPanel(page);
    if (tab.gradient)
        full->setGradient(Qt::white, kPanelGrey);
    else
        full->setGradient(kSkinFace, kSkinFace);
    pageLayout->addWidget(full);

    auto *grid = new QGridLayout(full);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(6);
    // The grid extent comes from the places: a place at row 1, column 0, span 2 gives rows 2 and
    // columns 2. Panels sit one cell in, so that place lands at grid row 2, columns 1 to 2, and
    // rows 0 and 3 and columns 0 and 3 stay empty to take the stretch.
    int rows = 0, columns = 0;
    for (const ChartPlace &place : tab.charts) {
        rows = std::max(rows, place.row + 1);
        columns = std::max(columns, place.column + place.columnSpan);
    }
    // Stretchable rows and columns around the panels keep them centred at their own sizes.
    grid->setRowStretch(0, 1);
    grid->setRowStretch(rows + 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(columns + 1, 1);
    for (const ChartPlace &place : tab.charts) {
        auto *frame = new GradientPanel(full);
        frame->setShadow(kShadow);
        // The frame keeps its declared panel size, and the chart fills it with no margin or
        // spacing.
        frame->setFixedSize(place.panel);
        auto *inside = new QVBoxLayout(frame);
        inside->setContentsMargins(0, 0, 0, 0);
        inside->setSpacing(0);
        for (BarChart *c : charts)
            if (c->objectName() == place.chart) {
                c->setParent(frame);
                inside->addWidget(c);
            }
        grid->addWidget(frame, place.row + 1, place.column + 1, 1, place.columnSpan, Qt::AlignCenter);
    }
    pages->addTab(page, tab.caption);
    return page;
}

}  // namespace

// Order matters here: charts exist before tabs place them, and tabs before accessible names are
// set. The notice widgets exist before startCounting and showAge touch m_age and m_ageText.
TForm8::TForm8(QWidget *parent) : FixedDialog(QStringLiteral("TForm8"), QStringLiteral("Общая статистика"), QSize(688, 460), parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    outer->addWidget(panel2);
    auto *panelLayout = new QVBoxLayout(panel2);
    panelLayout->setContentsMargins(0, 0, 0, 0);

    m_pages = new QTabWidget(panel2);
    m_pages->setObjectName(QStringLiteral("bsSkinPageControl1"));
    m_pages->setDocumentMode(true);
    m_pages->setStyleSheet(QString::fromLatin1(kTabStyle));
    QTabBar *bar = m_pages->tabBar();
    bar->setFont(skinFont(QStringLiteral("Arial"), 11));
    bar->setExpanding(false);
    bar->setUsesScrollButtons(true);
    bar->setElideMode(Qt::ElideNone);
    bar->setDrawBase(false);
    panelLayout->addWidget(m_pages);

    // m_charts keeps the order of statisticsCharts; chart() searches it by object name.
    for (const StatisticsChart &c : statisticsCharts())
        m_charts.push_back(new BarChart(c.name, c.settings, this));
    for (const StatisticsTab &tab : statisticsTabs()) {
        addTab(m_pages, tab, m_charts);
        for (const ChartPlace &place : tab.charts)
            if (BarChart *c = chart(place.chart)) {
                // Named as a reader hears it: the tab, then the chart's title.
                const QString title = c->settings().title;
                // A chart titled "Causes" on a tab captioned "Poisonings" is named "Poisonings:
                // Causes"; an empty title leaves just the caption.
                c->setAccessibleName(title.isEmpty() ? tab.caption : tab.caption + QStringLiteral(": ") + title);
            }
    }
    m_pages->setCurrentIndex(0);

    // Beside the tabs, shown only while the counts are behind the data or counted again.
    m_ageNotice = new QWidget(m_pages);
    m_ageNotice->setObjectName(QStringLiteral("PanelAge"));
    auto *ageLayout = new QHBoxLayout(m_ageNotice);
    ageLayout->setContentsMargins(4, 0, 2, 0);
    ageLayout->setSpacing(6);
    m_ageText = new QLabel(m_ageNotice);
    m_ageText->setObjectName(QStringLiteral("LabelAge"));
    m_ageText->setFont(skinFont(QStringLiteral("Arial"), 11));
    m_recount = new QPushButton(QStringLiteral("Пересчитать"), m_ageNotice);
    m_recount->setObjectName(QStringLiteral("ButtonRecount"));
    m_recount->setFont(skinFont(QStringLiteral("Arial"), 11));
    m_recount->setFixedHeight(20);
    ageLayout->addWidget(m_ageText);
    ageLayout->addWidget(m_recount);
    m_pages->setCornerWidget(m_ageNotice, Qt::TopRightCorner);
    connect(m_recount, &QPushButton::clicked, this, &TForm8::recount);

    // The watched tables come from the queries' FROM lines, so a query that reads a new table is
    // watched with no further change.
    m_age = new CountsAge(statisticsTables(), this);
    connect(m_age, &CountsAge::behindChanged, this, &TForm8::showAge);
    // Prepared now, so a missing table or field stops the start; counted while it goes on.
    startCounting();
    // m_recounting starts false, so the notice shows at start only if the tables are already
    // behind.
    showAge();
}

void TForm8::startCounting()
{
    // The new counter is built before counted() is marked and before the old one is deleted. If
    // its construction throws, the age and the running counter are left as they were.
    auto *counter = new StatisticsCounter(statisticsQueries(), this);
    // The snapshot is taken: whatever was written before it is counted.
    m_age->counted();
    delete m_counter;  // a count still running is stopped
    m_counter = counter;
    // Signals of a deleted counter go with it, so only the current counter reaches showCounts and
    // showFailure. Its finished signal ends the recounting state and refreshes the notice.
    connect(m_counter, &StatisticsCounter::counted, this, &TForm8::showCounts);
    connect(m_counter, &StatisticsCounter::failed, this, &TForm8::showFailure);
    connect(m_counter, &StatisticsCounter::finished, this, [this] {
        m_recounting = false;
        showAge();
    });
    m_counter->start();
}

void TForm8::recount()
{
    // A server out of reach: the box says so, and the counts and the notice stay as they were.
    if (runReportingErrors(this, [this] { startCounting(); })) {
        // The flag is set only after startCounting returned normally; the finished handler clears
        // it.
        m_recounting = true;
        showAge();
    }
}

// Being behind comes first: if tables change during a recount, the notice asks for another count
// with the button enabled. When neither holds, the label keeps its last text but the whole notice
// is hidden.
void TForm8::showAge()
{
    if (m_age->isBehind()) {
        m_ageText->setText(QStringLiteral("Данные изменились после подсчёта"));
        m_recount->setEnabled(true);
    } else if (m_recounting) {
        m_ageText->setText(QStringLiteral("Идёт подсчёт…"));
        m_recount->setEnabled(false);
    }
    m_ageNotice->setVisible(m_age->isBehind() || m_recounting);
}

// Linear search by object name; an unknown name gives nullptr.
BarChart *TForm8::chart(const QString &name) const
{
    for (BarChart *c : m_charts)
        if (c->objectName() == name)
            return c;
    return nullptr;
}

void TForm8::showCounts(const QString &query)
{
    // The finished query's result is looked up once and fed to every chart declared on that query.
    // An exception from one chart's fill is shown on that chart alone, and the other charts keep
    // their fill.
    const ReadSnapshot::Result *result = m_counter->result(query);
    for (const StatisticsChart &decl : statisticsCharts())
        if (decl.query == query)
            if (BarChart *c = chart(decl.name)) {
                try {
                    c->fill(result->columns, result->rows);
                } catch (const std::exception &e) {
                    c->setFailed(QString::fromUtf8(e.what()));
                }
            }
}

void TForm8::showFailure(const QString &query, const QString &message)
{
    // Every chart declared on the failed query shows the message, and charts of other queries are
    // untouched.
    for (const StatisticsChart &decl : statisticsCharts())
        if (decl.query == query)
            if (BarChart *c = chart(decl.name))
                c->setFailed(message);
}

}  // namespace orvelan
