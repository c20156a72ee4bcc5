/*
 * Builds the notebook window. A splitter holds a topics grid on the left. On the right are the
 * notes of the current topic, shown one at a time in a memo with its own navigator; both are bound
 * to the table declared as the topics table's detail. The tables are declared and opened before
 * any pane is made, since a column takes its width from its field. The calculator and its caption
 * plate are not in the notes pane's layout but float over it. An event filter on the notes
 * navigator places them again whenever the navigator moves or resizes, so they stay just above it.
 */
#include "NotebookWindow.h"

#include "CalculatorBox.h"
#include "CaptionBar.h"
#include "CaptionPlate.h"
#include "DataGrid.h"
#include "MemoField.h"
#include "RecordNavigator.h"
#include "SkinFont.h"

#include <QEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace orvelan {

namespace {

constexpr int kSplitAt = 420;      // the splitter bar's first place from the left
// The plate and the calculator share this width and stand this far from the notes pane's left
// edge.
constexpr int kCalculatorWidth = 137;
constexpr int kCalculatorLeft = 16;

std::vector<TableDecl> notebookTables()
{
    return {
        {"Table2", "TEMA.db", "DataSource2", {}, {}, {}},
        {"Table1", "KNIGA.db", "DataSource1", "TEM", "Table2", "ID"},
    };
}

// The topics grid turns column filtering on, and its date column gets a date editor.
GridDecl topicsGridDecl()
{
    GridSettings s;
    s.columnFiltering = true;
    return {"cxGrid1", "bsSkinDBNavigator1", "DataSource2", QStringLiteral("Темы записей"),
            {centredColumn("Дата записи", "DATA", EditorKind::Date, 15), centredColumn("Темы", "TEMA")}, s};
}

// With zero margins and spacing, the caption bar and the grid or memo fill each pane from edge to
// edge.
QVBoxLayout *paneLayout(QWidget *pane)
{
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

}  // namespace

TForm11::TForm11(QWidget *parent)
    : FixedDialog(QStringLiteral("TForm11"), QStringLiteral("Записная книжка"), QSize(868, 625), parent), m_tables(this)
{
    setFont(skinFont(QStringLiteral("MS Sans Serif"), 11));
    for (const TableDecl &t : notebookTables())
        m_tables.declare(t);

    // Open before the grids are built: a column takes its width from its field.
    m_tables.openAll();

    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(QStringLiteral("LMDSplitterPane"));
    m_split->setGeometry(rect());
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(4);

    auto *topicsPane = new QWidget(m_split);
    topicsPane->setObjectName(QStringLiteral("LMDSplitterPane1"));
    QVBoxLayout *left = paneLayout(topicsPane);
    left->addWidget(new CaptionBar(QStringLiteral("mxFlatPanel1"), QStringLiteral("Темы записей"), topicsPane));
    left->addWidget(new GridPane(topicsGridDecl(), m_tables.source("DataSource2"), topicsPane), 1);

    m_notesPane = new QWidget(m_split);
    m_notesPane->setObjectName(QStringLiteral("LMDSplitterPane2"));
    QVBoxLayout *right = paneLayout(m_notesPane);
    right->addWidget(new CaptionBar(QStringLiteral("mxFlatPanel2"), QStringLiteral("Записи"), m_notesPane));
    m_memo = new MemoField(QStringLiteral("bsSkinDBMemo1"), m_tables.source("DataSource1"), QStringLiteral("ZAP"), m_notesPane);
    m_memo->setAccessibleName(QStringLiteral("Текст записи"));
    m_memo->setFont(skinFont(QStringLiteral("Arial"), 14));
    // The memo takes its background and text colours from the palette's tool-tip roles, so it
    // follows the current style's tool-tip look.
    QPalette pal = m_memo->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::Text, pal.color(QPalette::ToolTipText));
    m_memo->setPalette(pal);
    right->addWidget(m_memo, 1);
    m_notesNavigator = new RecordNavigator(QStringLiteral("bsSkinDBNavigator2"), m_tables.source("DataSource1"), m_notesPane);
    m_notesNavigator->setAccessibleName(QStringLiteral("Записи: навигатор"));
    right->addWidget(m_notesNavigator);

    // The calculator floats over the memo's lower left corner, just above the navigator.
    m_calcPlate = new CaptionPlate(QStringLiteral("sLabel1"), QStringLiteral("Калькулятор"), m_notesPane, 11);
    m_calc = new CalculatorBox(QStringLiteral("cxCalcEdit1"), m_notesPane);
    m_calcPlate->setFixedWidth(kCalculatorWidth);
    m_calc->setFixedWidth(kCalculatorWidth);
    m_notesNavigator->installEventFilter(this);  // the calculator follows the navigator's top

    m_split->addWidget(topicsPane);
    m_split->addWidget(m_notesPane);
    // The notes pane gets what is left after the topics pane and the handle. At a width of 868,
    // that is 868 − 420 − 4 = 444 pixels.
    m_split->setSizes({kSplitAt, width() - kSplitAt - m_split->handleWidth()});

}

DataGrid *TForm11::topicsGrid() const { return findChild<DataGrid *>(QStringLiteral("cxGrid1")); }

RecordNavigator *TForm11::navigator(const QString &objectName) const
{
    return findChild<RecordNavigator *>(objectName);
}

bool TForm11::eventFilter(QObject *watched, QEvent *event)
{
    // Only the notes navigator is watched here. Every event still goes on to the base filter, so
    // none is swallowed.
    if (watched == m_notesNavigator && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeCalculator();
    return FixedDialog::eventFilter(watched, event);
}

void TForm11::placeCalculator()
{
    // The calculator's bottom sits 2 pixels above the navigator's top, and the plate sits directly
    // on the calculator. All of this is in the notes pane's coordinates, which the navigator
    // shares as its parent.
    const int bottom = m_notesNavigator->geometry().top() - 2;
    const int boxHeight = m_calc->sizeHint().height();
    const int plateHeight = m_calcPlate->sizeHint().height();
    m_calc->setGeometry(kCalculatorLeft, bottom - boxHeight, kCalculatorWidth, boxHeight);
    m_calcPlate->setGeometry(kCalculatorLeft, bottom - boxHeight - plateHeight, kCalculatorWidth, plateHeight);
    // Raising both keeps them on top of the memo, which lies beneath them in the same pane.
    m_calcPlate->raise();
    m_calc->raise();
}

}  // namespace orvelan
