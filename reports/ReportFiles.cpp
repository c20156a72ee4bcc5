/*
 * Turns a PeriodReport into a file in one of three formats. Each register report is wrapped in a
 * ReportTable row source and titled as a TableSection. writeReportFile passes these sections to
 * the Excel or PDF writer. For CSV it instead flattens every register into one WholeReportTable,
 * writing to the path that writeWholeFile hands its callback.
 */
#include "ReportFiles.h"

#include "CsvWriter.h"
#include "EngineError.h"
#include "TablePages.h"
#include "WholeFile.h"
#include "XlsxWriter.h"

#include <QFileInfo>

namespace orvelan {

// Compares in lower case, so XLSX and Xlsx both match; the error quotes the name as it was given.
ReportFormat reportFormatNamed(const QString &name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("xlsx"))
        return ReportFormat::Xlsx;
    if (n == QLatin1String("pdf"))
        return ReportFormat::Pdf;
    if (n == QLatin1String("csv"))
        return ReportFormat::Csv;
    throw EngineError(QStringLiteral("Формат «%1» не знаком: возможны xlsx, pdf, csv").arg(name));
}

// Only the text after the last dot counts, so a name with no suffix, or with another suffix, gets
// Xlsx.
ReportFormat reportFormatOfFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return ReportFormat::Pdf;
    if (suffix == QLatin1String("csv"))
        return ReportFormat::Csv;
    return ReportFormat::Xlsx;
}

QString reportHeading(const PeriodReport &report)
{
    return QStringLiteral("Отчёт за период с %1 по %2")
        .arg(report.from.toString(QStringLiteral("dd.MM.yyyy")), report.to.toString(QStringLiteral("dd.MM.yyyy")));
}

QString reportSectionTitle(const RegisterReport &r)
{
    // The summary has no date caption, so its title is just its name.
    return r.dateCaption.isEmpty() ? r.name : QStringLiteral("%1 (по дате «%2»)").arg(r.name, r.dateCaption);
}

std::vector<TableColumn> ReportTable::columns() const
{
    return {{QStringLiteral("Показатель"), 200}, {QStringLiteral("Значение"), 320}, {QStringLiteral("Число"), 80}};
}

void ReportTable::readRow(qint64 row, std::vector<QVariant> &values)
{
    const ReportLine &l = m_report.lines[size_t(row)];
    values = {l.breakdown, l.value, l.figure};
}

namespace {

// Every register's lines in one table, the register first.
class WholeReportTable : public RowSource {
public:
    // Holds pointers into the report's registers and lines, so the report must not change or go
    // away while rows are read.
    explicit WholeReportTable(const PeriodReport &r)
    {
        for (const RegisterReport &reg : r.registers)
            for (const ReportLine &l : reg.lines)
                m_lines.push_back({&reg, &l});
    }
    std::vector<TableColumn> columns() const override
    {
        return {{QStringLiteral("Регистр"), 120},
                {QStringLiteral("Показатель"), 200},
                {QStringLiteral("Значение"), 320},
                {QStringLiteral("Число"), 80}};
    }
    qint64 rowCount() override { return qint64(m_lines.size()); }
    void readRow(qint64 row, std::vector<QVariant> &values) override
    {
        const auto &[reg, l] = m_lines[size_t(row)];
        values = {reg->name, l->breakdown, l->value, l->figure};
    }

private:
    std::vector<std::pair<const RegisterReport *, const ReportLine *>> m_lines;
};

}  // namespace

void writeReportFile(const QString &path, ReportFormat format, const PeriodReport &report)
{
    // Each table lives behind a unique_ptr, so the raw pointers kept in sections stay valid as the
    // vector grows.
    std::vector<std::unique_ptr<ReportTable>> tables;
    std::vector<TableSection> sections;
    for (const RegisterReport &r : report.registers) {
        tables.push_back(std::make_unique<ReportTable>(r));
        // A sheet gets the bare register name; printed sections add the date that decides the
        // period.
        sections.push_back({format == ReportFormat::Xlsx ? r.name : reportSectionTitle(r), tables.back().get()});
    }
    writeWholeFile(path, [&](const QString &temp) {
        switch (format) {
        case ReportFormat::Xlsx: return writeXlsx(temp, sections);
        case ReportFormat::Pdf: return writePdf(temp, reportHeading(report), sections);
        case ReportFormat::Csv: {
            WholeReportTable all(report);
            return writeCsv(temp, all);
        }
        }
        // Reached only for a value outside the enum.
        return false;
    });
}

}  // namespace orvelan
