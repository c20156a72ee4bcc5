#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace orvelan {

// One column of a table being written out: its caption and its width on screen.
struct TableColumn {
    QString caption;
    int pixelWidth = 80;
    bool dates = false;  // holds dates, which print whole on one line however narrow the column
};

// The rows of a table, read one at a time in order, so a writer never holds more than one.
// Values are typed: QDate, int or qint64, double, QString, or null for an empty cell.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual std::vector<TableColumn> columns() const = 0;
    virtual qint64 rowCount() = 0;
    // Fills `values` with one value per column; throws EngineError when the row cannot be read.
    virtual void readRow(qint64 row, std::vector<QVariant> &values) = 0;
};

// A titled table: one sheet of a workbook, one section of a printout.
struct TableSection {
    QString title;
    RowSource *rows = nullptr;
};

// Told how far a long write has come (rows done of all rows); false asks it to stop.
using ProgressFn = std::function<bool(qint64 done, qint64 total)>;

// Rows between two reports of progress: often enough for a smooth bar, rare enough to cost nothing.
inline constexpr qint64 kProgressStep = 2000;

}  // namespace orvelan
