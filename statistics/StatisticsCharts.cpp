/*
 * Describes the statistics window as data. Each chart names the query it reads, the label and
 * count columns it binds, and its bar settings. Each tab names its charts by chart name and gives
 * each one's panel size and grid cell. Both lists are built once, on the first call to their
 * accessor, and the same vectors are returned from then on.
 */
#include "StatisticsCharts.h"

namespace orvelan {

namespace {

using O = BarOrientation;
using S = BarShape;

// Pure blue, used as the left-wall colour of DBChart1, DBChart11 and DBChart13.
const QColor kBlue(0, 0, 0xff);

std::vector<StatisticsChart> buildCharts()
{
    // Shared by the four charts that count by sex (DBChart2 to DBChart5).
    const QString sex = QStringLiteral("SEX1"), sexCount = QStringLiteral("COUNT OF SEX");
    // Title shared by DBChart15 to DBChart18.
    const QString forms = QStringLiteral("По нозологическим формам");
    // Chart and query numbers do not run together: DBChart5 reads Query8 and DBChart6 reads
    // Query5, because binding is by name. Designated initializers must follow the field order of
    // BarChartSettings, and every field left out keeps its default, so the sex charts use the
    // default orientation and shape.
    return {
        {"DBChart1", "Query1",
         {.labelColumn = "OTDEL", .countColumn = "KOL_VO", .orientation = O::Horizontal, .title = "", .backgroundGrey = 111,
          .leftWallColor = kBlue, .countAxisOnTop = true, .legendShadowColor = QColor(0, 0, 64)}},
        {"DBChart2", "Query2",
         {.labelColumn = sex, .countColumn = sexCount, .title = "Отравления", .backgroundGrey = 127, .legendTopPercent = 75}},
        {"DBChart3", "Query3",
         {.labelColumn = sex, .countColumn = sexCount, .title = "Реанимация", .backgroundGrey = 138, .legendTopPercent = 75}},
        {"DBChart4", "Query4",
         {.labelColumn = sex, .countColumn = sexCount, .title = "Терапия", .backgroundGrey = 125, .legendTopPercent = 75}},
        {"DBChart5", "Query8",
         {.labelColumn = sex, .countColumn = sexCount, .title = "Умершие", .backgroundGrey = 108, .legendTopPercent = 76}},
        {"DBChart6", "Query5",
         {.labelColumn = "PRICHINY", .countColumn = "COUNT OF PRICHINY", .title = "Отравления",
          .titleFamily = "MS Sans Serif", .titlePixelSize = 13, .backgroundGrey = 98}},
        {"DBChart7", "Query6",
         {.labelColumn = "ST_TIAG", .countColumn = "COUNT OF ST_TIAG", .orientation = O::Horizontal, .title = "Отравления",
          .titlePixelSize = 13, .backgroundGrey = 107}},
        {"DBChart8", "Query7",
         {.labelColumn = "VREMIA_OTR", .countColumn = "COUNT OF VREMIA_OTR", .orientation = O::Horizontal,
          .title = "Отравления", .titlePixelSize = 13, .backgroundGrey = 120}},
        {"DBChart9", "Query9",
         {.labelColumn = "DIAGNOZSOVP", .countColumn = "COUNT OF DIAGNOZSOVP", .shape = S::Arrow, .title = "Отравления",
          .horizontalOffset = 9, .verticalOffset = 1, .backgroundGrey = 107, .legendTopPercent = 77}},
        {"DBChart10", "Query10",
         {.labelColumn = "COVP", .countColumn = "COUNT OF COVP", .shape = S::Arrow, .title = "Умершие", .backgroundGrey = 100,
          .legendTopPercent = 77, .legendText = LegendText::LabelThenValue}},
        {"DBChart11", "Query11",
         {.labelColumn = "KEM_DOST", .countColumn = "COUNT OF KEM_DOST", .orientation = O::Horizontal, .shape = S::Cylinder,
          .title = "Терапия", .depthPercent = 100, .horizontalOffset = 3, .verticalOffset = 38, .zoomPercent = 83,
          .backgroundGrey = 98, .leftWallColor = kBlue, .legendTopPercent = 3}},
        {"DBChart13", "Query12",
         {.labelColumn = "KEM_DOST", .countColumn = "COUNT OF KEM_DOST", .orientation = O::Horizontal, .shape = S::Cylinder,
          .title = "Реанимация", .depthPercent = 100, .verticalOffset = 23, .zoomPercent = 84, .orthogonal = false,
          .rotation = 309, .elevation = 320, .perspective = 0, .backgroundGrey = 82, .backWallSolid = true,
          .leftWallColor = kBlue, .leftAxisGridColor = QColor(0, 0x80, 0), .legendTopPercent = 4, .legendReversed = true}},
        {"DBChart14", "Query13",
         {.labelColumn = "KEM", .countColumn = "COUNT OF KEM", .orientation = O::Horizontal, .title = "Отравления",
          .backgroundGrey = 106}},
        {"DBChart15", "Query15",
         {.labelColumn = "NAME_LONG", .countColumn = "COUNT OF NAME_LONG", .orientation = O::Horizontal, .shape = S::Arrow,
          .title = forms, .depthPercent = 25, .backgroundGrey = 95, .wrapLeftLabels = true, .countGridSolid = true,
          .countGridCentred = true, .countTickLength = 8}},
        {"DBChart16", "Query16",
         {.labelColumn = "OTR", .countColumn = "COUNT OF OTR", .orientation = O::Horizontal, .shape = S::Arrow, .title = forms,
          .backgroundGrey = 89}},
        {"DBChart17", "Query17",
         {.labelColumn = "NAME_LONG", .countColumn = "COUNT OF NAME_LONG", .orientation = O::Horizontal, .shape = S::Arrow,
          .title = forms, .backgroundGrey = 79}},
        {"DBChart18", "Query18",
         {.labelColumn = "NAME_LONG", .countColumn = "COUNT OF NAME_LONG", .orientation = O::Horizontal, .shape = S::Arrow,
          .title = forms, .backgroundGrey = 88}},
    };
}

// Tabs place charts on a row/column grid. A tab with one chart leaves the cell at 0,0. On "Кем
// доставлен", DBChart14 sits in row 1 and spans both columns under two 281 px charts, so its panel
// is 617 px wide. The first six tabs are painted with a gradient and the last five are not.
std::vector<StatisticsTab> buildTabs()
{
    return {
        {"bsSkinTabSheet1", "По отделению", true, {{"DBChart1", {617, 377}}}},
        {"bsSkinTabSheet2", "По полу", true,
         {{"DBChart2", {289, 177}, 0, 0}, {"DBChart3", {289, 177}, 0, 1}, {"DBChart4", {289, 177}, 1, 0},
          {"DBChart5", {289, 177}, 1, 1}}},
        {"bsSkinTabSheet3", "По причине", true, {{"DBChart6", {617, 385}}}},
        {"bsSkinTabSheet4", "По степени тяжести", true, {{"DBChart7", {625, 361}}}},
        {"bsSkinTabSheet5", "По вемени отравления", true, {{"DBChart8", {609, 377}}}},
        {"bsSkinTabSheet6", "Совпадение расхождение диагнозов", true,
         {{"DBChart9", {305, 385}, 0, 0}, {"DBChart10", {313, 385}, 0, 1}}},
        {"bsSkinTabSheet7", "Кем доставлен", false,
         {{"DBChart11", {281, 241}, 0, 0}, {"DBChart13", {281, 241}, 0, 1}, {"DBChart14", {617, 129}, 1, 0, 2}}},
        {"bsSkinTabSheet8", "Терапия", false, {{"DBChart15", {633, 369}}}},
        {"bsSkinTabSheet9", "Отравления", false, {{"DBChart16", {641, 377}}}},
        {"bsSkinTabSheet10", "Реанимация", false, {{"DBChart17", {641, 385}}}},
        {"bsSkinTabSheet11", "Умершие", false, {{"DBChart18", {649, 385}}}},
    };
}

}  // namespace

const std::vector<StatisticsChart> &statisticsCharts()
{
    // A function-local static is initialised once, and the language makes that initialisation
    // thread-safe.
    static const std::vector<StatisticsChart> charts = buildCharts();
    return charts;
}

const std::vector<StatisticsTab> &statisticsTabs()
{
    static const std::vector<StatisticsTab> tabs = buildTabs();
    return tabs;
}

}  // namespace orvelan
