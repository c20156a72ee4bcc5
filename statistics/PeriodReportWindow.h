#pragma once

#include "FixedDialog.h"
#include "PeriodReport.h"

#include <optional>

class QLabel;
class QPrinter;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace orvelan {

class DateBox;

// "Отчёт за период": the cases admitted between two dates, counted per register by every
// breakdown the statistics show and a few more (reports/PeriodReport), one table per register
// on a tab of its own; written to Excel (a sheet per register), PDF or CSV, and printed.
class PeriodReportWindow : public FixedDialog {
    Q_OBJECT
public:
    explicit PeriodReportWindow(QWidget *parent = nullptr);

    DateBox *fromBox() const { return m_from; }
    DateBox *toBox() const { return m_to; }
    QTabWidget *pages() const { return m_pages; }
    const std::optional<PeriodReport> &report() const { return m_report; }

    // Counts the period of the two boxes and shows it; an error goes to the error box.
    void count();
    void exportWithDialog();
    void printWithPreview();

private:
    void showReport(const PeriodReport &report);
    void paintPages(QPrinter *printer);

    DateBox *m_from;
    DateBox *m_to;
    QPushButton *m_count;
    QPushButton *m_export;
    QPushButton *m_print;
    QLabel *m_summary;
    QTabWidget *m_pages;
    std::optional<PeriodReport> m_report;
};

}  // namespace orvelan
