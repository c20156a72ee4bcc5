#pragma once

#include "BarChartLayout.h"

class QPainter;

namespace orvelan {

// Draws a laid-out chart on any paint device: the widget, an image, a PDF page or a printer.
void paintBarChart(QPainter &painter, const BarChartSettings &settings, const BarChartLayout &layout);

}  // namespace orvelan
