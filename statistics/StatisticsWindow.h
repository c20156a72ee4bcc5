#pragma once

#include "FixedDialog.h"

#include <vector>

class QLabel;
class QPushButton;
class QTabWidget;

namespace orvelan {

class BarChart;
class CountsAge;
class StatisticsCounter;

// The statistics window: the counts of start-up as 3D bar charts, one subject per tab. It is
// all declaration (StatisticsCharts); the counts come from a snapshot taken as the window is
// created and are counted on a thread of their own while the program starts. Once a counted
// table is written to, by this program or another workstation, a notice beside the tabs says
// the counts are older than the data and offers to count them again.
class TForm8 : public FixedDialog {
    Q_OBJECT
public:
    explicit TForm8(QWidget *parent = nullptr);

    QTabWidget *pageControl() const { return m_pages; }
    const std::vector<BarChart *> &charts() const { return m_charts; }
    BarChart *chart(const QString &name) const;
    StatisticsCounter *counter() const { return m_counter; }
    // Counts again from a snapshot of now; the charts keep their bars until the new ones come.
    void recount();

private:
    void startCounting();
    void showCounts(const QString &query);
    void showFailure(const QString &query, const QString &message);
    void showAge();

    QTabWidget *m_pages = nullptr;
    std::vector<BarChart *> m_charts;
    StatisticsCounter *m_counter = nullptr;
    CountsAge *m_age = nullptr;
    QWidget *m_ageNotice = nullptr;
    QLabel *m_ageText = nullptr;
    QPushButton *m_recount = nullptr;
    bool m_recounting = false;
};

}  // namespace orvelan
