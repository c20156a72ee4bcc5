/*
 * Lets the user pick a period, counts it with countPeriod and shows one read-only table per
 * register on its own tab, under a summary line. The last report is kept in m_report, and export,
 * print and the preview's painting all read from it. The export and print buttons stay disabled
 * until a first report exists. A failed count leaves the previous report and its tabs as they
 * were.
 */
#include "PeriodReportWindow.h"

#include "Database.h"
#include "DateBox.h"
#include "EngineError.h"
#include "Messages.h"
#include "ReportFiles.h"
#include "TablePages.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

namespace orvelan {

PeriodReportWindow::PeriodReportWindow(QWidget *parent)
    : FixedDialog(QStringLiteral("PeriodReportWindow"), QStringLiteral("Отчёт за период"), QSize(720, 520), parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    layout->addLayout(bar);
    auto *fromLabel = new QLabel(QStringLiteral("Поступившие с"), this);
    m_from = new DateBox(QStringLiteral("DateBox1"), this);
    m_from->setAccessibleName(QStringLiteral("Начало периода"));
    fromLabel->setBuddy(m_from);
    auto *toLabel = new QLabel(QStringLiteral("по"), this);
    m_to = new DateBox(QStringLiteral("DateBox2"), this);
    m_to->setAccessibleName(QStringLiteral("Конец периода"));
    toLabel->setBuddy(m_to);
    // The period defaults to the first of the current month through today.
    const QDate today = QDate::currentDate();
    m_from->setValue(QDate(today.year(), today.month(), 1));
    m_to->setValue(today);
    m_count = new QPushButton(QStringLiteral("Сформировать"), this);
    m_count->setObjectName(QStringLiteral("countButton"));
    // Makes Enter run the count.
    m_count->setDefault(true);
    m_export = new QPushButton(QStringLiteral("Экспорт…"), this);
    m_export->setObjectName(QStringLiteral("exportButton"));
    m_print = new QPushButton(QStringLiteral("Печать…"), this);
    m_print->setObjectName(QStringLiteral("printButton"));
    // With no report there is nothing to write or print; showReport enables both buttons.
    m_export->setEnabled(false);
    m_print->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{fromLabel, m_from, toLabel, m_to, m_count})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(m_export);
    bar->addWidget(m_print);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summaryLabel"));
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("reportPages"));
    layout->addWidget(m_pages, 1);

    connect(m_count, &QPushButton::clicked, this, &PeriodReportWindow::count);
    connect(m_export, &QPushButton::clicked, this, &PeriodReportWindow::exportWithDialog);
    connect(m_print, &QPushButton::clicked, this, &PeriodReportWindow::printWithPreview);
}

// An empty box is refused with a message before the database is opened. The database is opened by
// alias on every count.
void PeriodReportWindow::count()
{
    runReportingErrors(this, [&] {
        if (m_from->isEmpty() || m_to->isEmpty())
            throw EngineError(QStringLiteral("Укажите обе даты периода"));
        auto db = Database::open(QStringLiteral("Orvelan"));
        showReport(countPeriod(*db, m_from->value(), m_to->value()));
    });
}

void PeriodReportWindow::showReport(const PeriodReport &report)
{
    // Stored first, because the tabs below are built from m_report.
    m_report = report;
    // removeTab does not delete the page widget, so each page is deleted here to avoid leaving the
    // old tables alive as children.
    while (m_pages->count() > 0) {
        QWidget *page = m_pages->widget(0);
        m_pages->removeTab(0);
        delete page;
    }
    for (const RegisterReport &r : m_report->registers) {
        ReportTable rows(r);
        const std::vector<TableColumn> columns = rows.columns();
        auto *table = new QTableWidget(int(rows.rowCount()), int(columns.size()), m_pages);
        table->setObjectName(r.name);
        table->setAccessibleName(QStringLiteral("Отчёт: %1").arg(r.name));
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->verticalHeader()->setVisible(false);
        // Row height is the font height plus 6 px of padding.
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
        for (int c = 0; c < int(columns.size()); ++c) {
            table->setHorizontalHeaderItem(c, new QTableWidgetItem(columns[size_t(c)].caption));
            table->setColumnWidth(c, columns[size_t(c)].pixelWidth);
        }
        // Reused for every row; readRow fills it with one value per column.
        std::vector<QVariant> values;
        for (qint64 row = 0; row < rows.rowCount(); ++row) {
            rows.readRow(row, values);
            for (int c = 0; c < int(values.size()); ++c) {
                const QVariant &v = values[size_t(c)];
                // Doubles are shown with one decimal and a comma, so 3.14 shows as "3,1"; every
                // other value uses its plain string form.
                QString text = v.typeId() == QMetaType::Double
                                   ? QString::number(v.toDouble(), 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','))
                                   : v.toString();
                auto *item = new QTableWidgetItem(text);
                // Only the third column is right-aligned.
                if (c == 2)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                table->setItem(int(row), c, item);
            }
        }
        m_pages->addTab(table, r.name);
    }
    // Registers with no date caption are left out of the summary's date list.
    QStringList dates;
    for (const RegisterReport &r : m_report->registers)
        if (!r.dateCaption.isEmpty())
            dates << QStringLiteral("%1 — «%2»").arg(r.name, r.dateCaption);
    m_summary->setText(QStringLiteral("%1. Случай входит в период по дате поступления: %2.")
                           .arg(reportHeading(*m_report), dates.join(QStringLiteral("; "))));
    // Once enabled, the buttons stay enabled, because a later failed count never reaches this
    // point and m_report keeps the last report.
    m_export->setEnabled(true);
    m_print->setEnabled(true);
}

// Saves the current report to a file the user picks; the format comes from the file's extension,
// not from the chosen filter.
void PeriodReportWindow::exportWithDialog()
{
    if (!m_report)
        return;
    const QString xlsx = QStringLiteral("Книга Excel (*.xlsx)");
    const QString pdf = QStringLiteral("PDF (*.pdf)");
    const QString csv = QStringLiteral("CSV, разделитель «;» (*.csv)");
    QFileDialog dialog(this, QStringLiteral("Экспорт отчёта"));
    dialog.setObjectName(QStringLiteral("reportExportDialog"));
    // The Qt dialog is used instead of the platform's own dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({xlsx, pdf, csv});
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // Suggests a name from the report's two dates, such as "Отчёт 01.03.2024 — 31.03.2024", in the
    // Documents folder.
    dialog.selectFile(QStringLiteral("Отчёт %1 — %2")
                          .arg(m_report->from.toString(QStringLiteral("dd.MM.yyyy")),
                               m_report->to.toString(QStringLiteral("dd.MM.yyyy"))));
    // Keeps the default suffix in step with the filter: with PDF chosen, typing "report" saves
    // "report.pdf". The lambda captures the dialog by reference, which is valid because the dialog
    // outlives exec().
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
        dialog.setDefaultSuffix(filter == csv ? QStringLiteral("csv") : filter == pdf ? QStringLiteral("pdf")
                                                                                      : QStringLiteral("xlsx"));
    });
    // Cancelling, or accepting with no file, returns silently.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    runReportingErrors(this, [&] { writeReportFile(path, reportFormatOfFile(path), *m_report); });
}

void PeriodReportWindow::printWithPreview()
{
    if (!m_report)
        return;
    // A4 portrait at high resolution with 10 mm margins; the preview lets the user print from it.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(reportHeading(*m_report));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("reportPrintPreview"));
    preview.setWindowTitle(QStringLiteral("Предварительный просмотр: %1").arg(reportHeading(*m_report)));
    // The preview can ask for painting more than once, for example after a page-setup change, and
    // each request rebuilds the tables in paintPages.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &PeriodReportWindow::paintPages);
    preview.exec();
}

// Paints every register as a section of one multi-page document headed by the report title.
void PeriodReportWindow::paintPages(QPrinter *printer)
{
    runReportingErrors(this, [&] {
        // Each ReportTable is held by unique_ptr, so the raw pointers kept in sections stay valid
        // as the vector grows and live until painting ends.
        std::vector<std::unique_ptr<ReportTable>> tables;
        std::vector<TableSection> sections;
        for (const RegisterReport &r : m_report->registers) {
            tables.push_back(std::make_unique<ReportTable>(r));
            sections.push_back({reportSectionTitle(r), tables.back().get()});
        }
        TablePages(reportHeading(*m_report), sections).paint(printer);
    });
}

}  // namespace orvelan
