/*
 * Builds the paid-services dialog and runs its two count-and-sum queries. The constructor declares
 * the three tables from the decl file and creates Query1 (payments between two dates) and Query2
 * (all payments), then opens every dataset before any grid is built. The window is laid out on one
 * background panel in three shadowed bands: payments, prices with categories and services side by
 * side, and statistics with a period box and an overall box. Pressing "Считать" reruns only Query1
 * with the two dates. The public lookups find datasets, grids and navigators by object name.
 */
#include "PaidServicesWindow.h"

#include "CaptionButton.h"
#include "CaptionPlate.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "DateBox.h"
#include "GradientPanel.h"
#include "Messages.h"
#include "OneRowResultGrid.h"
#include "PaidServicesDecl.h"
#include "RecordNavigator.h"
#include "SkinFont.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace orvelan {

namespace {

// Shadow depth given to every band, so all three panels cast the same shadow.
constexpr int kShadow = 4;

// A framed, shadowed panel of the given size at a place of the window.
GradientPanel *band(const QString &name, QWidget *parent, QRect geometry)
{
    auto *panel = new GradientPanel(name, parent);
    panel->setShadow(kShadow);
    panel->setGeometry(geometry);
    return panel;
}

// Places a caption by absolute position, sized to its own size hint, outside any layout.
CaptionPlate *plate(const QString &name, const QString &text, QWidget *parent, QPoint at)
{
    auto *p = new CaptionPlate(name, text, parent);
    p->resize(p->sizeHint());
    p->move(at);
    return p;
}

// Both one-row grids show these two columns, because both queries select the same count(SUMMA) and
// sum(SUMMA); the second strings are the field names those aggregates come back as.
std::vector<OneRowResultGrid::Column> sumColumns()
{
    return {{QStringLiteral("Больных"), QStringLiteral("COUNT OF SUMMA"), 0},
            {QStringLiteral("Сумма"), QStringLiteral("SUM OF SUMMA"), 0}};
}

}  // namespace

// Order matters here: tables and queries exist and are open before the panes that bind to them are
// built.
TForm10::TForm10(QWidget *parent)
    : FixedDialog(QStringLiteral("TForm10"), QStringLiteral("Платные услуги"), QSize(698, 569), parent), m_tables(this)
{
    // Set before any child is created, so every widget built below inherits this font.
    setFont(skinFont(QStringLiteral("MS Sans Serif"), 11));
    for (const TableDecl &t : paidServicesTables())
        m_tables.declare(t);
    m_query1 = new Dataset(this);
    m_query1->setObjectName(QStringLiteral("Query1"));
    m_query1->setSql(periodSumSql());
    m_query2 = new Dataset(this);
    m_query2->setObjectName(QStringLiteral("Query2"));
    m_query2->setSql(overallSumSql());

    // Open before the grids are built: a column takes its width from its field.
    m_tables.openAll();
    m_query1->open();  // with no dates yet nothing falls in the period
    m_query2->open();  // the totals of start-up; never run again

    auto *background = new GradientPanel(QStringLiteral("sPanel1"), this);
    background->setGeometry(rect());

    plate(QStringLiteral("sLabel1"), QStringLiteral("Уплатившие"), background, {24, 8});
    // The payments band sits at (28,34) and is 641×145; its one pane fills it through the layout
    // below.
    GradientPanel *payments = band(QStringLiteral("sPanel2"), background, {28, 34, 641, 145});
    auto *paymentsPane = new GridPane(paymentsGrid(), m_tables.source("DataSource1"), payments);
    // A panel keeps its frame and shadow clear by its own margins; its layout adds none.
    auto *paymentsLayout = new QVBoxLayout(payments);
    paymentsLayout->setContentsMargins(0, 0, 0, 0);
    paymentsLayout->addWidget(paymentsPane);

    plate(QStringLiteral("sLabel2"), QStringLiteral("Расценки"), background, {24, 190});
    GradientPanel *prices = band(QStringLiteral("sPanel3"), background, {32, 216, 633, 193});
    // Categories get a fixed 223 px and a 2 px gap, and the services pane, with stretch 1, takes
    // the rest of the 633 px band; without the panel's own margins that is 633 − 223 − 2 = 408 px.
    auto *split = new QHBoxLayout(prices);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(2);
    auto *categories = new GridPane(categoriesGrid(), m_tables.source("DataSource2"), prices);
    categories->setFixedWidth(223);
    split->addWidget(categories);
    split->addWidget(new GridPane(servicesGrid(), m_tables.source("DataSource3"), prices), 1);

    plate(QStringLiteral("sLabel3"), QStringLiteral("Статистика"), background, {24, 420});
    GradientPanel *statistics = band(QStringLiteral("sPanel4"), background, {32, 446, 633, 81});
    auto *row = new QHBoxLayout(statistics);
    row->setContentsMargins(3, 0, 3, 1);
    row->setSpacing(4);
    // buildStatistics parents both group boxes to this band; the constructor then fetches them by
    // object name, so renaming either box in buildStatistics breaks this layout.
    buildStatistics(statistics);
    row->addWidget(findChild<QGroupBox *>(QStringLiteral("bsSkinGroupBox1")));
    // The period box is fixed at 471 px, so the overall box takes what is left: 633 − 3 − 3 − 4 −
    // 471 = 152 px, less the panel's own margins.
    row->addWidget(findChild<QGroupBox *>(QStringLiteral("bsSkinGroupBox2")), 1);
}

// Builds the period box and the overall box under the given parent and stores the date boxes,
// button and grids in members; the caller does the outer layout.
QWidget *TForm10::buildStatistics(QWidget *parent)
{
    auto *period = new QGroupBox(QStringLiteral("Сумма за период"), parent);
    period->setObjectName(QStringLiteral("bsSkinGroupBox1"));
    period->setAccessibleName(period->title());
    period->setFixedWidth(471);
    auto *from = new QLabel(QStringLiteral("С"), period);
    from->setObjectName(QStringLiteral("bsSkinStdLabel1"));
    m_dateEdit1 = new DateBox(QStringLiteral("cxDateEdit1"), period);
    m_dateEdit1->setAccessibleName(QStringLiteral("Начало периода"));
    m_dateEdit1->setCaption(from->text());
    // Buddy links let the label's mnemonic move focus to its date box.
    from->setBuddy(m_dateEdit1);
    auto *to = new QLabel(QStringLiteral("ПО"), period);
    to->setObjectName(QStringLiteral("bsSkinStdLabel2"));
    m_dateEdit2 = new DateBox(QStringLiteral("cxDateEdit2"), period);
    m_dateEdit2->setAccessibleName(QStringLiteral("Конец периода"));
    m_dateEdit2->setCaption(to->text());
    to->setBuddy(m_dateEdit2);
    m_button1 = new CaptionButton(QStringLiteral("cxButton1"), QStringLiteral("Считать"), {97, 33}, period,
                                  QColor(Qt::darkBlue));
    m_button1->setAccessibleName(QStringLiteral("Считать сумму за период"));
    // The button runs the period count; nothing else reruns Query1 after start-up.
    connect(m_button1, &QPushButton::clicked, this, &TForm10::cxButton1Click);
    m_dbGrid1 = new OneRowResultGrid(QStringLiteral("DBGrid1"), m_query1, sumColumns(), period);
    m_dbGrid1->setAccessibleName(QStringLiteral("Сумма за период"));
    // The grid is 158 px wide, and its height comes from fittingHeight() so the single row shows
    // without scrolling.
    m_dbGrid1->setFixedSize(158, m_dbGrid1->fittingHeight());

    auto *line = new QHBoxLayout(period);
    // The band is narrow for its six pieces: the gaps give way so a whole date shows in each box.
    line->setContentsMargins(0, 2, 1, 4);
    line->setSpacing(1);
    for (QWidget *w : {static_cast<QWidget *>(from), static_cast<QWidget *>(m_dateEdit1), static_cast<QWidget *>(to),
                       static_cast<QWidget *>(m_dateEdit2)})
        line->addWidget(w);
    // Fixed at their size hints after being added, so the date boxes never shrink; only the
    // margins and gaps give way.
    m_dateEdit1->setFixedWidth(m_dateEdit1->sizeHint().width());
    m_dateEdit2->setFixedWidth(m_dateEdit2->sizeHint().width());
    line->addWidget(m_button1);
    // This stretch pushes the result grid to the right edge of the box.
    line->addStretch(1);
    line->addWidget(m_dbGrid1);

    auto *overall = new QGroupBox(QStringLiteral("Общая статистика"), parent);
    overall->setObjectName(QStringLiteral("bsSkinGroupBox2"));
    overall->setAccessibleName(overall->title());
    m_dbGrid2 = new OneRowResultGrid(QStringLiteral("DBGrid2"), m_query2, sumColumns(), overall);
    m_dbGrid2->setAccessibleName(QStringLiteral("Общая статистика"));
    m_dbGrid2->setFixedHeight(m_dbGrid2->fittingHeight());
    auto *box = new QVBoxLayout(overall);
    box->setContentsMargins(6, 2, 6, 4);
    box->addWidget(m_dbGrid2);
    return period;
}

// Reruns Query1 for the dates in the two boxes; a failure goes through runReportingErrors to the
// user.
void TForm10::cxButton1Click()
{
    runReportingErrors(this, [this] {
        // A box holding no date is refused before the last count is put away.
        const QDate last = m_dateEdit2->value(), first = m_dateEdit1->value();
        // The query is closed first so that the new parameters take effect when it is opened
        // again.
        m_query1->close();
        // Parameters go by position: :SUM appears first in the text (DATA <= :SUM) and :SUM1
        // second. From 01.03 to 31.03, every payment dated on either of those days or between them
        // is counted. If the first date is after the last, no row matches.
        m_query1->setParam(0, last);   // SUM, the last day
        m_query1->setParam(1, first);  // SUM1, the first day
        m_query1->open();
    });
}

// The two query names are checked before the declared tables, so "Query1" and "Query2" resolve to
// the members and every other name goes to m_tables.
Dataset *TForm10::table(const QString &objectName) const
{
    if (objectName == m_query1->objectName())
        return m_query1;
    if (objectName == m_query2->objectName())
        return m_query2;
    return m_tables.table(objectName);
}

// findChild searches all descendants and returns nullptr when no grid has that name.
DataGrid *TForm10::grid(const QString &objectName) const { return findChild<DataGrid *>(objectName); }

RecordNavigator *TForm10::navigator(const QString &objectName) const
{
    return findChild<RecordNavigator *>(objectName);
}

}  // namespace orvelan
