#pragma once

#include "RowSource.h"

#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;

namespace orvelan {

// Lays tables out on printed pages, the same for paper and for PDF: each page carries the heading
// (what is printed and the date it was printed), the section's title and the column captions,
// and "стр. N из M" at its foot. The columns keep their proportions on screen and together fill
// the width of the page; a text longer than its column wraps, at a word or, for a long word,
// anywhere, so nothing is cut. Rows are read twice, once to find where pages break and once to
// paint, so the rows are never held all at once.
class TablePages {
public:
    TablePages(QString heading, std::vector<TableSection> sections);

    // Landscape when the widest table is wider than a portrait page holds at screen size.
    QPageLayout::Orientation preferredOrientation(const QPageLayout &layout) const;
    // Paints every page on the device (a printer or a PDF writer), its layout already set.
    // Returns false when progress asked to stop. A row that cannot be read throws EngineError.
    bool paint(QPagedPaintDevice *device, const ProgressFn &progress = {});

    int pageCount() const { return m_pageCount; }

private:
    struct Geometry;
    bool layOut(QPagedPaintDevice *device, const Geometry &g, const ProgressFn &progress, qint64 &done, qint64 total);

    QString m_heading;
    std::vector<TableSection> m_sections;
    // Where each page begins: section and row (row -1: the section's title and captions only).
    struct PageStart {
        size_t section;
        qint64 row;
    };
    std::vector<PageStart> m_pages;
    int m_pageCount = 0;
};

// Writes tables as a PDF file of the pages above. Returns false when progress asked to stop.
bool writePdf(const QString &path, const QString &heading, const std::vector<TableSection> &sections,
              const ProgressFn &progress = {});

}  // namespace orvelan
