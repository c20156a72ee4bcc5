#pragma once

class QWidget;

namespace orvelan {

// Lets screen readers see each BarChart as a table of its bars (label, count, share), in bar
// order, with the chart's accessible name; while the chart counts it is busy and says so.
void installBarChartAccessibility();
// Tells assistive technology that a chart's bars or state changed.
void announceBarChartChange(QWidget *chart);

}  // namespace orvelan
