/*
 * Lays tables out on the pages of a paged device and paints them; writePdf uses it to write a PDF.
 * paint runs layOut twice. The first pass has no painter: it measures every row and records where
 * each page starts, which gives the page count. The second pass draws the same pages with that
 * count in each footer, and since both passes read every row, progress runs over twice the rows.
 */
#include "TablePages.h"

#include "EngineError.h"

#include <QDate>
#include <QFile>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <memory>

namespace orvelan {

namespace {

// Text as one paragraph whose line breaks QTextLayout keeps.
QString paragraph(QString text)
{
    // Dropping CR and turning LF into a line separator gives one break per line inside a single
    // paragraph, even for CRLF text.
    text.remove(QLatin1Char('\r'));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// A wrapped text laid out to a width: its lines and its height.
class Block {
public:
    Block(const QString &text, const QFont &font, QPaintDevice *device, qreal width, Qt::Alignment align)
        : m_layout(paragraph(text), font, device)
    {
        QTextOption option(align);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        for (;;) {
            QTextLine line = m_layout.createLine();
            if (!line.isValid())
                break;
            // Every line gets at least 1 unit of width, so a column squeezed to nothing still lays
            // out.
            line.setLineWidth(std::max<qreal>(width, 1));
            line.setPosition(QPointF(0, m_height));
            m_height += line.height();
        }
        m_layout.endLayout();
        // An empty text still takes one line of the font, so a row of empty cells keeps a height.
        if (m_height == 0)
            m_height = QFontMetricsF(font, device).height();
    }
    qreal height() const { return m_height; }
    void draw(QPainter &p, QPointF at) const { m_layout.draw(&p, at); }

private:
    QTextLayout m_layout;
    qreal m_height = 0;
};

QString valueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Double:
    // Up to 15 significant digits with a comma for the point: 7.5 prints as 7,5.
    case QMetaType::Float: return QString::number(v.toDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    default: return v.toString();
    }
}

// Numbers are right-aligned in their cells; a number held as text is not.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

// Screen pixels are taken at this many to the inch when a table is set on paper.
constexpr qreal kScreenDpi = 96;

}  // namespace

// The settings shared by one paint: the page rectangle in device units, the three fonts, the cell
// padding, and the band between heading and footer that rows may fill.
struct TablePages::Geometry {
    QPagedPaintDevice *device = nullptr;
    QPainter *painter = nullptr;  // null while only the page breaks are found
    QRectF page;
    QFont body, bold, heading;
    qreal pad = 0;
    qreal top = 0, bottom = 0;
    QString printedOn;
};

TablePages::TablePages(QString heading, std::vector<TableSection> sections)
    : m_heading(std::move(heading)), m_sections(std::move(sections))
{
}

QPageLayout::Orientation TablePages::preferredOrientation(const QPageLayout &layout) const
{
    int widest = 0;
    for (const TableSection &s : m_sections) {
        int w = 0;
        for (const TableColumn &c : s.rows->columns())
            w += c.pixelWidth;
        widest = std::max(widest, w);
    }
    QPageLayout portrait = layout;
    portrait.setOrientation(QPageLayout::Portrait);
    // Column widths are screen pixels, so the portrait print width is turned into pixels at 96 to
    // the inch. A4 with 10 mm margins is 190 mm, about 718 px, so a report table of 200+320+80 =
    // 600 px stays portrait.
    const qreal portraitWidth = portrait.paintRect(QPageLayout::Inch).width() * kScreenDpi;
    return widest > portraitWidth ? QPageLayout::Landscape : QPageLayout::Portrait;
}

bool TablePages::paint(QPagedPaintDevice *device, const ProgressFn &progress)
{
    Geometry g;
    g.device = device;
    g.page = QRectF(0, 0, device->width(), device->height());
    g.body = QFont();
    g.body.setPointSizeF(8);
    g.bold = g.body;
    g.bold.setBold(true);
    g.heading = g.bold;
    g.heading.setPointSizeF(10);
    // Padding of 1.5 points in device units; at the PDF's 1200 dpi that is 25.
    g.pad = device->logicalDpiX() / 72.0 * 1.5;
    g.printedOn = QStringLiteral("Напечатано %1").arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    const qreal headingHeight = QFontMetricsF(g.heading, device).height() * 1.6;
    const qreal footerHeight = QFontMetricsF(g.body, device).height() * 1.6;
    g.top = headingHeight;
    g.bottom = g.page.height() - footerHeight;

    qint64 total = 0;
    for (const TableSection &s : m_sections)
        total += 2 * s.rows->rowCount();
    qint64 done = 0;
    // The measuring pass; if progress stops it, the function returns before any painting begins.
    if (!layOut(device, g, progress, done, total))
        return false;
    // Set before painting, because each footer shows the total.
    m_pageCount = int(m_pages.size());
    QPainter painter;
    if (!painter.begin(device))
        throw EngineError(QStringLiteral("Страницы не удалось начать: устройство печати не готово"));
    g.painter = &painter;
    const bool whole = layOut(device, g, progress, done, total);
    painter.end();
    // After both passes done equals total; this last call reports completion, because the other
    // calls come only every kProgressStep rows.
    if (whole && progress)
        progress(total, total);
    return whole;
}

bool TablePages::layOut(QPagedPaintDevice *device, const Geometry &g, const ProgressFn &progress, qint64 &done,
                        qint64 total)
{
    QPainter *p = g.painter;
    const qreal width = g.page.width();
    // Device units per screen pixel: 12.5 at 1200 dpi.
    const qreal screenToDevice = device->logicalDpiX() / kScreenDpi;
    int page = 0;
    qreal y = 0;
    if (!p)
        m_pages.clear();

    // Opens a page. It starts a new device page except before the first one, puts y at g.top, and
    // in the painting pass draws the heading in the left 70%, the print date in the right 30% and
    // the centred footer.
    auto startPage = [&](size_t section, qint64 row) {
        if (page > 0 && p)
            device->newPage();
        ++page;
        if (!p)
            m_pages.push_back({section, row});
        y = g.top;
        if (!p)
            return;
        p->setPen(Qt::black);
        Block heading(m_heading, g.heading, device, width * 0.7, Qt::AlignLeft);
        heading.draw(*p, QPointF(0, 0));
        Block printed(g.printedOn, g.body, device, width * 0.3, Qt::AlignRight);
        printed.draw(*p, QPointF(width * 0.7, 0));
        Block footer(QStringLiteral("стр. %1 из %2").arg(page).arg(m_pageCount), g.body, device, width,
                     Qt::AlignHCenter);
        footer.draw(*p, QPointF(0, g.bottom + (g.page.height() - g.bottom - footer.height()) / 2));
    };

    // The first page opens before any section, with row -1.
    startPage(0, -1);
    std::vector<QVariant> values;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        RowSource &rows = *m_sections[s].rows;
        const std::vector<TableColumn> columns = rows.columns();
        // Columns keep their proportions on screen and together fill the page's width.
        qreal screenWidth = 0;
        for (const TableColumn &c : columns)
            screenWidth += std::max(c.pixelWidth, 8);
        // A table much wider than the page is printed in a smaller type, down to 6 points, so
        // its columns keep more of their words on a line.
        const qreal squeeze = std::clamp(width / std::max<qreal>(screenWidth * screenToDevice, 1), 0.75, 1.0);
        QFont bodyFont = g.body, boldFont = g.bold;
        bodyFont.setPointSizeF(g.body.pointSizeF() * squeeze);
        boldFont.setPointSizeF(g.bold.pointSizeF() * squeeze);
        std::vector<qreal> w(columns.size());
        // Widths are scaled to fill the page: on a page 1000 units wide, columns of 200 and 300 px
        // get 400 and 600.
        for (size_t c = 0; c < columns.size(); ++c)
            w[c] = std::max(columns[c].pixelWidth, 8) * width / std::max<qreal>(screenWidth, 1);
        // Date columns take the room a date needs from the other columns, in proportion.
        const qreal dateWidth = QFontMetricsF(bodyFont, device).horizontalAdvance(QStringLiteral("00.00.0000 ")) +
                                2 * g.pad;
        qreal deficit = 0, others = 0;
        for (size_t c = 0; c < columns.size(); ++c) {
            if (columns[c].dates && w[c] < dateWidth) {
                deficit += dateWidth - w[c];
                w[c] = dateWidth;
            } else if (!columns[c].dates) {
                others += w[c];
            }
        }
        // The deficit is taken only when the other columns have more than that to give. For a date
        // column widened from 100 to 150 beside one of 400, that one drops to 350 and the total
        // stays 500.
        if (deficit > 0 && others > deficit)
            for (size_t c = 0; c < columns.size(); ++c)
                if (!columns[c].dates)
                    w[c] -= deficit * w[c] / others;
        std::vector<qreal> x(columns.size() + 1, 0);
        for (size_t c = 0; c < columns.size(); ++c)
            x[c + 1] = x[c] + w[c];

        // Lays out one row's cells inside their padding; it returns them with the row's height,
        // which is the tallest cell plus padding above and below.
        auto cells = [&](const std::vector<QString> &texts, const std::vector<bool> &right, const QFont &font) {
            std::vector<std::unique_ptr<Block>> blocks;
            qreal h = 0;
            for (size_t c = 0; c < columns.size(); ++c) {
                blocks.push_back(std::make_unique<Block>(texts[c], font, device, x[c + 1] - x[c] - 2 * g.pad,
                                                         right[c] ? Qt::AlignRight : Qt::AlignLeft));
                h = std::max(h, blocks.back()->height());
            }
            return std::make_pair(std::move(blocks), h + 2 * g.pad);
        };
        // Drawing is skipped in the measuring pass, while y still advances the same way, so both
        // passes break pages alike.
        auto drawRow = [&](const std::vector<std::unique_ptr<Block>> &blocks, qreal h, bool captions) {
            if (!p)
                return;
            for (size_t c = 0; c < columns.size(); ++c) {
                const QRectF cell(x[c], y, x[c + 1] - x[c], h);
                if (captions)
                    p->fillRect(cell, QColor(225, 225, 225));
                p->setPen(QPen(Qt::gray, 0));
                p->drawRect(cell);
                p->setPen(Qt::black);
                blocks[c]->draw(*p, QPointF(x[c] + g.pad, y + g.pad));
            }
        };

        std::vector<QString> captionTexts;
        for (const TableColumn &c : columns)
            captionTexts.push_back(c.caption);
        const auto captionCells = cells(captionTexts, std::vector<bool>(columns.size(), false), boldFont);
        const qreal captionHeight = captionCells.second;
        Block title(m_sections[s].title, g.bold, device, width, Qt::AlignLeft);
        // A section without a title takes no room for one.
        const qreal titleHeight = m_sections[s].title.isEmpty() ? 0 : title.height() + g.pad;
        // Draws the title, or on a later page the title marked as continued, then the caption row;
        // y moves in both passes.
        auto drawHead = [&](bool continued) {
            if (p && titleHeight > 0) {
                if (continued) {
                    Block more(m_sections[s].title + QStringLiteral(" (продолжение)"), g.bold, device, width,
                               Qt::AlignLeft);
                    more.draw(*p, QPointF(0, y));
                } else {
                    title.draw(*p, QPointF(0, y));
                }
            }
            y += titleHeight;
            drawRow(captionCells.first, captionHeight, true);
            y += captionHeight;
        };

        const qint64 count = rows.rowCount();
        bool first = true;
        for (qint64 r = 0; r < count; ++r, ++done) {
            // Called every kProgressStep rows counted across both passes, starting at the very
            // first row; false ends the layout.
            if (progress && done % kProgressStep == 0 && !progress(done, total))
                return false;
            rows.readRow(r, values);
            std::vector<QString> texts(columns.size());
            std::vector<bool> right(columns.size(), false);
            // Values beyond the columns are ignored, and missing ones leave empty cells.
            for (size_t c = 0; c < columns.size() && c < values.size(); ++c) {
                texts[c] = valueText(values[c]);
                right[c] = isNumber(values[c]);
            }
            const auto rowCells = cells(texts, right, bodyFont);
            const qreal h = rowCells.second;
            if (first) {
                // A table starts on a new page unless its title, captions and first row fit.
                if (y > g.top && y + titleHeight + captionHeight + h > g.bottom)
                    startPage(s, r);
                drawHead(false);
                first = false;
            } else if (y + h > g.bottom) {
                startPage(s, r);
                drawHead(true);
            }
            drawRow(rowCells.first, h, false);
            y += h;
        }
        if (first) {  // an empty table still shows its title and captions
            if (y > g.top && y + titleHeight + captionHeight > g.bottom)
                startPage(s, 0);
            drawHead(false);
        }
        y += captionHeight;  // a gap before the next table
    }
    return true;
}

bool writePdf(const QString &path, const QString &heading, const std::vector<TableSection> &sections,
              const ProgressFn &progress)
{
    QPdfWriter writer(path);
    writer.setResolution(1200);  // as a printer at high resolution, so paper and PDF break pages alike
    writer.setTitle(heading);
    writer.setCreator(QStringLiteral("Orvelan 1.0"));
    // A4 with 10 mm margins; the orientation is set from the tables before the layout is given to
    // the writer.
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
    TablePages pages(heading, sections);
    layout.setOrientation(pages.preferredOrientation(layout));
    writer.setPageLayout(layout);
    return pages.paint(&writer, progress);
}

}  // namespace orvelan
