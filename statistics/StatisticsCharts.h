#pragma once

#include "BarChartSettings.h"

#include <QSize>
#include <QString>
#include <vector>

namespace orvelan {

// One chart of the statistics window: its query and its settings.
struct StatisticsChart {
    QString name;   // `DBChart1` …
    QString query;  // `Query1` …
    BarChartSettings settings;
};

// Where a chart's shadowed panel sits on its tab.
struct ChartPlace {
    QString chart;
    QSize panel;
    int row = 0, column = 0, columnSpan = 1;
};

// One tab of the page control.
struct StatisticsTab {
    QString name;     // `bsSkinTabSheet1` …
    QString caption;
    bool gradient;    // the tab's full-size panel is painted white to grey
    std::vector<ChartPlace> charts;
};

const std::vector<StatisticsChart> &statisticsCharts();
const std::vector<StatisticsTab> &statisticsTabs();

}  // namespace orvelan
