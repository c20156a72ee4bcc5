/*
 * Adds export and printing to a DataGrid: Ctrl+E and Ctrl+P actions on the view, plus a context
 * menu offering both. GridRowSource gives the CSV, XLSX and PDF writers and the page layout the
 * grid's rows, with columns in their on-screen order and hidden columns left out. It reads
 * buffered rows from the dataset, and when the dataset reads by key it fetches other rows a page
 * at a time through fieldsOfKeys. Export and print first call commitEdit and stop if an open
 * editor's value is refused. exportTo writes through writeWholeFile under a cancellable progress
 * dialog. Printing lays out the pages once to pick an orientation, then again each time the
 * preview paints.
 */
#include "GridExport.h"

#include "CsvWriter.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "EngineError.h"
#include "MenuKeys.h"
#include "RowPages.h"
#include "Messages.h"
#include "TablePages.h"
#include "WholeFile.h"
#include "XlsxWriter.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>

namespace orvelan {

namespace {
// Above this many rows, the progress bar appears immediately instead of after the 500 ms delay.
constexpr int kShowProgressAtOnce = 5000;
}

GridRowSource::GridRowSource(DataGrid *grid) : m_grid(grid)
{
    QHeaderView *header = grid->view()->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        // Walking visual positions and converting them to logical indexes gives the export the
        // column order the user has arranged.
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c)) {
            m_columns.push_back(c);
            m_fields.push_back(grid->dataset()->fieldIndex(grid->model()->column(c).field));
        }
    }
    // Each distinct field is read once. With fields [5, 2, 5, -1], m_read becomes [5, 2] and
    // m_slot becomes [0, 1, 0, -1]; a column without a field gets -1.
    for (int field : m_fields) {
        int slot = -1;
        if (field >= 0) {
            const auto at = std::find(m_read.begin(), m_read.end(), field);
            slot = int(at - m_read.begin());
            if (at == m_read.end())
                m_read.push_back(field);
        }
        m_slot.push_back(slot);
    }
    // This flag marks the last column using each slot, giving [false, true, true, true] for the
    // example above. Only that column may move the value out of the page.
    for (size_t i = 0; i < m_slot.size(); ++i)
        m_lastUse.push_back(std::find(m_slot.begin() + qsizetype(i) + 1, m_slot.end(), m_slot[i]) == m_slot.end());
}

std::vector<TableColumn> GridRowSource::columns() const
{
    std::vector<TableColumn> out;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const int c = m_columns[i];
        const FieldDef *def = m_fields[i] >= 0 ? m_grid->dataset()->fieldDef(m_grid->dataset()->fieldName(m_fields[i]))
                                               : nullptr;
        // The caption comes from the model and the width is the column's current pixel width. A
        // column whose field is of Date kind is flagged as a date.
        out.push_back({m_grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                       m_grid->view()->columnWidth(c), def && def->kind == FieldKind::Date});
    }
    return out;
}

// The count includes the extra row of an insert in progress, just as the grid shows it.
qint64 GridRowSource::rowCount() { return m_grid->model()->rowCount(); }

void GridRowSource::readRow(qint64 row, std::vector<QVariant> &values)
{
    DatasetModel *model = m_grid->model();
    Dataset *ds = model->dataset();
    const int dsRow = model->datasetRow(int(row));
    // The row being typed shows its buffer, as the grid does; any other is read by key, and a
    // failed read is an error rather than an empty row.
    const bool buffered = dsRow < 0 || (dsRow == ds->recNo() && ds->state() == Dataset::State::Edit);
    values.assign(m_columns.size(), QVariant());
    // Buffered rows, and datasets that do not read by key, are read value by value with no page
    // cache.
    if (buffered || !ds->readsByKey()) {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const int field = m_fields[i];
            if (field >= 0)
                values[i] = buffered ? ds->value(field) : ds->rowValue(dsRow, field);
        }
        return;
    }
    // A new page is fetched when the row falls outside the cached page, or when its values have
    // already been moved out. The page runs from this row for up to RowPages::kPageSize rows, or
    // to the last row.
    if (row < m_pageStart || row >= m_pageStart + qint64(m_page.size()) || row <= m_handedOver) {
        std::vector<qint64> keys;
        const qint64 end = std::min<qint64>(row + RowPages::kPageSize, rowCount());
        for (qint64 r = row; r < end; ++r)
            keys.push_back(ds->rowKey(model->datasetRow(int(r))));  // 0, no key, for a row not stored
        m_page = ds->fieldsOfKeys(m_read, keys);
        m_pageStart = row;
        m_handedOver = row - 1;
    }
    // Writers read rows in order: a page's values are handed over, not copied (a row asked for
    // again reads its page again).
    std::vector<QVariant> &read = m_page[size_t(row - m_pageStart)];
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_slot[i] < 0)
            continue;
        QVariant &v = read[size_t(m_slot[i])];
        // Earlier users of a slot get a copy and the last one takes the value, so a field shown in
        // two columns is not emptied before its second use.
        values[i] = m_lastUse[i] ? std::move(v) : v;
    }
    m_handedOver = row;
}

GridExport::GridExport(DataGrid *grid) : QObject(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("gridExport"));
    QTableView *view = grid->view();
    // Each action is parented to the view and named, so openMenu can find it later by name.
    // addKeys binds the same shortcut on the view.
    auto action = [&](const char *name, const QString &text, const QKeySequence &keys, auto slot) {
        auto *a = new QAction(text, view);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        addKeys(view, keys, [this, slot] { (this->*slot)(); });
    };
    action("gridExportAction", QStringLiteral("Экспорт…"), QKeySequence(Qt::CTRL | Qt::Key_E),
           &GridExport::exportWithDialog);
    action("gridPrintAction", QStringLiteral("Печать…"), QKeySequence(Qt::CTRL | Qt::Key_P),
           &GridExport::printWithPreview);
    // The menu from the keyboard opens at the current cell, or at the grid's corner.
    addMenuKeys(view, [this] {
        QTableView *v = m_grid->view();
        const QRect cell = v->visualRect(v->currentIndex());
        openMenu(v->viewport()->mapToGlobal(cell.isValid() ? cell.center() : QPoint(8, 8)));
    });
    // With the custom policy, a right click emits customContextMenuRequested, which opens this
    // grid's menu.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { openMenu(m_grid->view()->viewport()->mapToGlobal(pos)); });
}

void GridExport::openMenu(const QPoint &globalPos)
{
    // A menu with a parent and its own actions: a screen reader sees it and its items.
    auto *menu = new QMenu(m_grid->view());
    menu->setObjectName(QStringLiteral("gridMenu"));
    menu->setAccessibleName(QStringLiteral("Меню таблицы"));
    // The menu is created on each opening and deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const char *name : {"gridExportAction", "gridPrintAction"})
        if (auto *a = m_grid->view()->findChild<QAction *>(QString::fromLatin1(name)))
            menu->addAction(a);
    menu->popup(globalPos);
    // The first item starts highlighted, so the keyboard can act on it at once.
    menu->setActiveAction(menu->actions().value(0));
}

QString GridExport::heading() const
{
    QStringList parts;
    const QString window = m_grid->window()->windowTitle();
    if (!window.isEmpty())
        parts << window;
    if (!m_grid->accessibleName().isEmpty())
        parts << m_grid->accessibleName();
    // A detail grid shows the rows of its master's current row: name it by its first text.
    if (Dataset *master = m_grid->dataset()->masterSource(); master && master->isActive() && !master->isEmpty()) {
        for (int f = 0; f < master->fieldCount(); ++f) {
            const FieldDef *def = master->fieldDef(master->fieldName(f));
            if (def && def->kind == FieldKind::Text) {
                const QString text = master->value(f).toString().trimmed();
                if (!text.isEmpty())
                    parts << text;
                break;
            }
        }
    }
    return parts.join(QStringLiteral(" — "));
}

void GridExport::exportWithDialog()
{
    // An editor holding a refused value keeps the export from starting, so the file never leaves
    // out what is on screen.
    if (!m_grid->commitEdit())
        return;
    const QString xlsx = QStringLiteral("Книга Excel (*.xlsx)");
    const QString csv = QStringLiteral("CSV, разделитель «;» (*.csv)");
    const QString pdf = QStringLiteral("PDF (*.pdf)");
    QFileDialog dialog(m_grid->window(), QStringLiteral("Экспорт"));
    dialog.setObjectName(QStringLiteral("gridExportDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({xlsx, csv, pdf});
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QString name = m_grid->accessibleName().isEmpty() ? m_grid->objectName() : m_grid->accessibleName();
    // Characters that file names cannot contain on common systems become spaces, and simplified()
    // then collapses the runs of spaces.
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral(" "));
    dialog.selectFile(name.simplified());
    // The default suffix follows the chosen filter. It is added only when the typed name has no
    // suffix.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
        dialog.setDefaultSuffix(filter == csv ? QStringLiteral("csv") : filter == pdf ? QStringLiteral("pdf")
                                                                                      : QStringLiteral("xlsx"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QString filter = dialog.selectedNameFilter();
    GridFileFormat format = GridFileFormat::Xlsx;
    // A typed csv, xlsx or pdf suffix wins over the filter. Any other suffix follows the filter:
    // "report.txt" under the CSV filter gives CSV, and "report.pdf" under the XLSX filter gives
    // PDF.
    if (suffix == QLatin1String("csv") || (suffix != QLatin1String("xlsx") && suffix != QLatin1String("pdf") && filter == csv))
        format = GridFileFormat::Csv;
    else if (suffix == QLatin1String("pdf") || (suffix != QLatin1String("xlsx") && filter == pdf))
        format = GridFileFormat::Pdf;
    exportTo(path, format);
}

bool GridExport::exportTo(const QString &path, GridFileFormat format)
{
    QProgressDialog progress(QStringLiteral("Экспорт: %1").arg(QFileInfo(path).fileName()), QStringLiteral("Отмена"),
                             0, 1000, m_grid->window());
    progress.setObjectName(QStringLiteral("gridExportProgress"));
    progress.setWindowTitle(QStringLiteral("Экспорт"));
    progress.setWindowModality(Qt::WindowModal);
    // A long export shows its bar at once; a short one only when it lingers.
    progress.setMinimumDuration(m_grid->model()->rowCount() > kShowProgressAtOnce ? 0 : 500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    const ProgressFn step = [&](qint64 done, qint64 total) {
        // For example, 250 of 1000 rows done shows 250. A total of 0 shows 0. Returning false asks
        // the writer to stop.
        progress.setValue(total > 0 ? int(done * 1000 / total) : 0);
        return !progress.wasCanceled();
    };
    bool written = false;
    const bool ok = runReportingErrors(m_grid, [&] {
        // The row source is built inside the reporting call, so a failure while reading the column
        // layout is reported as well.
        GridRowSource rows(m_grid);
        written = writeWholeFile(path, [&](const QString &temp) {
            switch (format) {
            case GridFileFormat::Csv: return writeCsv(temp, rows, step);
            case GridFileFormat::Xlsx: return writeXlsx(temp, {{m_grid->accessibleName(), &rows}}, step);
            case GridFileFormat::Pdf: return writePdf(temp, heading(), {{QString(), &rows}}, step);
            }
            return false;
        });
    });
    progress.close();
    // True only if no error was reported and writeWholeFile said the file was written.
    return ok && written;
}

void GridExport::printWithPreview()
{
    if (!m_grid->commitEdit())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    printer.setDocName(heading());
    {
        // This row source exists only to choose the orientation and is gone by the end of the
        // block. paintPages builds a fresh one for every paint request.
        GridRowSource rows(m_grid);
        TablePages pages(heading(), {{QString(), &rows}});
        printer.setPageOrientation(pages.preferredOrientation(printer.pageLayout()));
    }
    QPrintPreviewDialog preview(&printer, m_grid->window());
    preview.setObjectName(QStringLiteral("gridPrintPreview"));
    preview.setWindowTitle(QStringLiteral("Предварительный просмотр: %1").arg(heading()));
    // The preview can ask for pages more than once, and each request lays the table out again.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &GridExport::paintPages);
    preview.exec();
}

void GridExport::paintPages(QPrinter *printer)
{
    // Laying out a long table takes a while: it shows its progress and can stop, leaving the
    // pages made so far in the preview.
    QProgressDialog progress(QStringLiteral("Подготовка страниц"), QStringLiteral("Отмена"), 0, 1000,
                             m_grid->window());
    progress.setObjectName(QStringLiteral("gridPrintProgress"));
    progress.setWindowTitle(QStringLiteral("Печать"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(m_grid->model()->rowCount() > kShowProgressAtOnce ? 0 : 500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    runReportingErrors(m_grid, [&] {
        GridRowSource rows(m_grid);
        TablePages pages(heading(), {{QString(), &rows}});
        pages.paint(printer, [&](qint64 done, qint64 total) {
            // The same 0..1000 scaling as in exportTo applies here, and cancelling keeps the pages
            // already painted.
            progress.setValue(total > 0 ? int(done * 1000 / total) : 0);
            return !progress.wasCanceled();
        });
    });
    progress.close();
}

}  // namespace orvelan
