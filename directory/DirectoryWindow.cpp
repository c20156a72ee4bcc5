#include "DirectoryWindow.h"

#include "CaptionPlate.h"
#include "DataGrid.h"
#include "DirectoryDecl.h"
#include "GradientPanel.h"
#include "RecordNavigator.h"
#include "RowFocusFrame.h"
#include "SkinFont.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace orvelan {

namespace {

constexpr int kShadow = 4;

// A shadowed panel holding a master pane of a fixed starting width beside its detail pane.
QSplitter *splitPanel(const QString &name, QWidget *parent, QRect geometry, GridPane *master, GridPane *detail,
                      int masterWidth)
{
    auto *panel = new GradientPanel(name, parent);
    panel->setShadow(kShadow);
    panel->setGeometry(geometry);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);  // the panel keeps its frame and shadow clear itself
    auto *split = new QSplitter(Qt::Horizontal, panel);
    split->setObjectName(name + QStringLiteral("Split"));
    split->setChildrenCollapsible(false);
    split->setHandleWidth(3);
    master->setParent(split);
    detail->setParent(split);
    split->addWidget(master);
    split->addWidget(detail);
    layout->addWidget(split);
    split->setGeometry(panel->contentsRect());  // the sizes below are shares of this width
    split->setSizes({masterWidth, split->width() - masterWidth - split->handleWidth()});
    return split;
}

}  // namespace

TForm9::TForm9(QWidget *parent)
    : FixedDialog(QStringLiteral("TForm9"), QStringLiteral("Сотрудники "), QSize(755, 610), parent), m_tables(this)
{
    setFont(skinFont(QStringLiteral("MS Sans Serif"), 11));
    for (const TableDecl &t : directoryTables())
        m_tables.declare(t);

    // Open before the grids are built: a column takes its width from its field.
    m_tables.openAll();

    // Grids are made inside the window, so their columns are measured in the window's font.
    auto *background = new GradientPanel(QStringLiteral("sPanel1"), this);
    background->setGeometry(rect());

    auto *staffPlate = new CaptionPlate(QStringLiteral("sLabel1"), QStringLiteral("Сотрудники больницы"), background);
    staffPlate->setGeometry({QPoint(16, 12), staffPlate->sizeHint()});
    splitPanel(QStringLiteral("sPanel2"), background, {16, 40, 721, 313},
               new GridPane(departmentsGrid(), m_tables.source("DataSource2"), background),
               new GridPane(staffGrid(), m_tables.source("DataSource1"), background), 199);
    // Departments are chosen, not typed: the whole current row is framed.
    new RowFocusFrame(grid(QStringLiteral("cxGrid1"))->view());

    auto *phonesPlate = new CaptionPlate(QStringLiteral("sLabel2"), QStringLiteral("Телефоны больниц"), background);
    phonesPlate->setGeometry({QPoint(16, 372), phonesPlate->sizeHint()});
    splitPanel(QStringLiteral("sPanel3"), background, {16, 400, 649, 153},
               new GridPane(hospitalsGrid(), m_tables.source("DataSource3"), background),
               new GridPane(hospitalPhonesGrid(), m_tables.source("DataSource4"), background), 217);

}

DataGrid *TForm9::grid(const QString &objectName) const { return findChild<DataGrid *>(objectName); }

RecordNavigator *TForm9::navigator(const QString &objectName) const
{
    return findChild<RecordNavigator *>(objectName);
}

}  // namespace orvelan
