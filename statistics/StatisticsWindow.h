#pragma once

#include "FixedDialog.h"

#include <vector>

class QTabWidget;

namespace orvelan {

class BarChart;
class StatisticsCounter;

// The statistics window: the counts of start-up as 3D bar charts, one subject per tab. It is
// all declaration (StatisticsCharts); the counts come from a snapshot taken as the window is
// created and are counted on a thread of their own while the program starts.
class TForm8 : public FixedDialog {
    Q_OBJECT
public:
    explicit TForm8(QWidget *parent = nullptr);

    QTabWidget *pageControl() const { return m_pages; }
    const std::vector<BarChart *> &charts() const { return m_charts; }
    BarChart *chart(const QString &name) const;
    StatisticsCounter *counter() const { return m_counter; }

private:
    void showCounts(const QString &query);
    void showFailure(const QString &query, const QString &message);

    QTabWidget *m_pages = nullptr;
    std::vector<BarChart *> m_charts;
    StatisticsCounter *m_counter = nullptr;
};

}  // namespace orvelan
