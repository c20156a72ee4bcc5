/*
 * Turns table sections into an .xlsx workbook through libxlsxwriter. writeXlsx adds up every
 * section's row count into one progress total, then hands each section to Workbook::addSheet.
 * addSheet picks a unique sheet name, writes the caption row and streams the rows, sharing the
 * `done` counter across sheets. Workbook owns the lxw_workbook and its header and date formats.
 * close(true) finishes the file and reports errors, while the destructor closes a workbook left
 * open by a cancel or an exception.
 */
#include "XlsxWriter.h"

#include "EngineError.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSet>
#include <xlsxwriter.h>

namespace orvelan {

// Forbidden characters become '_' before trimming, so " a/b " yields "a_b". A leading apostrophe
// is replaced, an empty result becomes "Лист", and the name is cut to 31 UTF-16 units.
QString xlsxSheetName(const QString &title)
{
    QString name = title;
    for (QChar &c : name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    name = name.trimmed();
    if (name.startsWith(QLatin1Char('\'')))
        name[0] = QLatin1Char('_');
    if (name.isEmpty())
        name = QStringLiteral("Лист");
    return name.left(31);
}

namespace {

// Excel keeps at most this many characters in a cell.
constexpr int kMaxCellText = 32767;

class Workbook {
public:
    Workbook(const QString &path) : m_path(path)
    {
        lxw_workbook_options options{};
        // Constant-memory mode needs rows written in increasing order: addSheet writes the caption
        // row 0 first, then data rows 1, 2 and so on in turn.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;  // a million rows make a sheet larger than 4 GB unpacked
        const QByteArray name = QFile::encodeName(path);
        m_book = workbook_new_opt(name.constData(), &options);
        if (!m_book)
            throw EngineError(QStringLiteral("Не удалось создать файл «%1»").arg(QDir::toNativeSeparators(path)));
        m_header = workbook_add_format(m_book);
        format_set_bold(m_header);
        format_set_text_wrap(m_header);
        format_set_align(m_header, LXW_ALIGN_CENTER);
        format_set_align(m_header, LXW_ALIGN_VERTICAL_TOP);
        m_date = workbook_add_format(m_book);
        format_set_num_format(m_date, "dd.mm.yyyy");
    }
    // m_book is still set here only when close(true) did not run. Errors of this close are
    // dropped, as a destructor must not throw.
    ~Workbook()
    {
        if (m_book)
            close(false);
    }

    void close(bool check)
    {
        const lxw_error rc = workbook_close(m_book);
        // Cleared before the check can throw, so the destructor never closes the workbook a second
        // time.
        m_book = nullptr;
        if (check && rc != LXW_NO_ERROR)
            throw EngineError(QStringLiteral("Не удалось записать файл «%1»: %2")
                                  .arg(QDir::toNativeSeparators(m_path), QString::fromUtf8(lxw_strerror(rc))));
    }

    bool addSheet(const QString &title, RowSource &rows, qint64 &done, qint64 total, const ProgressFn &progress)
    {
        QString name = xlsxSheetName(title);
        // Names compare in lower case, since Excel ignores case in sheet names. A clash appends "
        // (2)", " (3)" and so on after cutting the cleaned title to make room, so a 31-character
        // name keeps 27 characters plus " (2)".
        for (int n = 2; m_names.contains(name.toLower()); ++n) {
            const QString suffix = QStringLiteral(" (%1)").arg(n);
            name = xlsxSheetName(title).left(31 - suffix.size()) + suffix;
        }
        m_names.insert(name.toLower());
        lxw_worksheet *sheet = workbook_add_worksheet(m_book, name.toUtf8().constData());
        if (!sheet)
            throw EngineError(QStringLiteral("Лист «%1» не удалось добавить в книгу").arg(name));
        const std::vector<TableColumn> columns = rows.columns();
        const qint64 count = rows.rowCount();
        // Row 0 holds the captions, so count data rows need count + 1 sheet rows; more than
        // LXW_ROW_MAX throws before any cell of this sheet is written.
        if (count + 1 > LXW_ROW_MAX)
            throw EngineError(QStringLiteral("На листе Excel помещается не более %1 строк, а строк %2")
                                  .arg(LXW_ROW_MAX - 1).arg(count));
        for (size_t c = 0; c < columns.size(); ++c) {
            // Screen widths are kept, but never below 8 pixels, so a zero width still leaves a
            // visible column.
            worksheet_set_column_pixels(sheet, lxw_col_t(c), lxw_col_t(c), uint32_t(std::max(columns[c].pixelWidth, 8)),
                                        nullptr);
            check(worksheet_write_string(sheet, 0, lxw_col_t(c), text(columns[c].caption).constData(), m_header));
        }
        worksheet_freeze_panes(sheet, 1, 0);
        std::vector<QVariant> values;
        for (qint64 r = 0; r < count; ++r, ++done) {
            // Checked every kProgressStep rows of the whole workbook, starting with its very first
            // row, where done is 0.
            if (progress && done % kProgressStep == 0 && !progress(done, total))
                return false;
            rows.readRow(r, values);
            // A row shorter than the captions leaves its last cells blank; values beyond the
            // captions are dropped.
            for (size_t c = 0; c < columns.size() && c < values.size(); ++c)
                writeCell(sheet, lxw_row_t(r + 1), lxw_col_t(c), values[c]);
        }
        return true;
    }

private:
    static QByteArray text(const QString &s) { return s.left(kMaxCellText).toUtf8(); }

    void check(lxw_error rc)
    {
        if (rc != LXW_NO_ERROR)
            throw EngineError(QStringLiteral("Не удалось записать файл «%1»: %2")
                                  .arg(QDir::toNativeSeparators(m_path), QString::fromUtf8(lxw_strerror(rc))));
    }

    // Null and invalid values leave the cell blank, as does a value whose text is empty; every
    // integer and floating type is written as a double.
    void writeCell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const QVariant &v)
    {
        if (!v.isValid() || v.isNull())
            return;
        switch (v.typeId()) {
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            if (d.year() >= 1900) {  // Excel's dates begin in 1900; earlier ones stay text
                lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0.0};
                check(worksheet_write_datetime(sheet, row, col, &dt, m_date));
            } else {
                check(worksheet_write_string(sheet, row, col, text(d.toString(QStringLiteral("dd.MM.yyyy"))).constData(),
                                             nullptr));
            }
            return;
        }
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            check(worksheet_write_number(sheet, row, col, v.toDouble(), nullptr));
            return;
        default: {
            const QString s = v.toString();
            if (!s.isEmpty())
                check(worksheet_write_string(sheet, row, col, text(s).constData(), nullptr));
        }
        }
    }

    QString m_path;
    lxw_workbook *m_book = nullptr;
    lxw_format *m_header = nullptr;
    lxw_format *m_date = nullptr;
    QSet<QString> m_names;
};

}  // namespace

// The final progress call comes only after close(true) has written the file, so the full total is
// reported only for a finished workbook; its answer is ignored.
bool writeXlsx(const QString &path, const std::vector<TableSection> &sections, const ProgressFn &progress)
{
    Workbook book(path);
    qint64 total = 0;
    for (const TableSection &s : sections)
        total += s.rows->rowCount();
    qint64 done = 0;
    for (const TableSection &s : sections)
        if (!book.addSheet(s.title, *s.rows, done, total, progress))
            return false;
    book.close(true);
    if (progress)
        progress(total, total);
    return true;
}

}  // namespace orvelan
