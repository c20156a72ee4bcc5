#pragma once

#include "RowSource.h"

namespace orvelan {

// Writes tables as an Excel workbook, one sheet per section named after its title: the captions
// as a bold header row that stays in sight (frozen), column widths as on screen, dates as real
// dates shown dd.mm.yyyy, numbers as numbers, texts as they are. The workbook is written in
// libxlsxwriter's constant-memory mode, row by row, so a sheet of a million rows costs no more
// memory than one of ten. Returns false when progress asked to stop; a failure throws EngineError.
// `path` is written directly: callers that must not leave half a file use writeWholeFile.
bool writeXlsx(const QString &path, const std::vector<TableSection> &sections, const ProgressFn &progress = {});

// A sheet name Excel accepts: no []:*?/\ and at most 31 characters.
QString xlsxSheetName(const QString &title);

}  // namespace orvelan
