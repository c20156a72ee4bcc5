#pragma once

#include "RowSource.h"

#include <QByteArray>

namespace orvelan {

// The text of a value in a CSV file as a Russian spreadsheet reads it: dates dd.mm.yyyy,
// numbers with a decimal comma and no grouping, empty for null.
QString csvValueText(const QVariant &value);
// One field quoted as RFC 4180 asks: in quotes, quotes doubled, when it holds ; " CR or LF.
QString csvField(const QString &text);

// Writes a table as CSV: UTF-8 with a byte order mark, `;` between fields, CRLF after each
// record, the captions as the first record. Returns false when progress asked to stop.
// A file that cannot be written throws EngineError.
bool writeCsv(const QString &path, RowSource &rows, const ProgressFn &progress = {});

}  // namespace orvelan
