#pragma once

#include "PeriodReport.h"
#include "RowSource.h"

#include <memory>

namespace orvelan {

enum class ReportFormat { Xlsx, Pdf, Csv };

// "xlsx", "pdf" or "csv" (any case); anything else throws EngineError naming it.
ReportFormat reportFormatNamed(const QString &name);
// The format a file name's suffix asks for, Excel when it names none of them.
ReportFormat reportFormatOfFile(const QString &path);

// "Отчёт за период с 01.01.2024 по 31.01.2024".
QString reportHeading(const PeriodReport &report);

// A register's table as printed: its name and the date that decides its period.
QString reportSectionTitle(const RegisterReport &r);

// One register's figures as a table of three columns: "Показатель", "Значение", "Число".
class ReportTable : public RowSource {
public:
    explicit ReportTable(const RegisterReport &r) : m_report(r) {}
    std::vector<TableColumn> columns() const override;
    qint64 rowCount() override { return qint64(m_report.lines.size()); }
    void readRow(qint64 row, std::vector<QVariant> &values) override;

private:
    const RegisterReport &m_report;
};

// Writes the report whole or not at all: Excel with one sheet per register, PDF with one table
// per register, CSV as one table with the register in its first column.
void writeReportFile(const QString &path, ReportFormat format, const PeriodReport &report);

}  // namespace orvelan
