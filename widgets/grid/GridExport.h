#pragma once

#include "RowSource.h"

#include <QObject>
#include <QPoint>

class QMenu;
class QPrinter;

namespace orvelan {

class DataGrid;

// The rows a grid shows, as its table view shows them: the dataset's view (its order and value
// filters), the columns in their order on screen with their widths, lookups as their texts, the
// row being typed as typed. Rows are read through the dataset's pages by key, never all at once.
class GridRowSource : public RowSource {
public:
    explicit GridRowSource(DataGrid *grid);
    std::vector<TableColumn> columns() const override;
    qint64 rowCount() override;
    void readRow(qint64 row, std::vector<QVariant> &values) override;

private:
    DataGrid *m_grid;
    std::vector<int> m_columns;  // model columns in visual order
    std::vector<int> m_fields;   // their fields in the dataset (-1: none)
    // Stored rows are read a page at a time by key, only the fields written out.
    std::vector<int> m_read;     // the fields read, each once
    std::vector<int> m_slot;     // for each column, its place in m_read (-1: none)
    std::vector<bool> m_lastUse; // for each column, whether no later column has its slot
    qint64 m_pageStart = 0;
    qint64 m_handedOver = -1;    // the last row of the page whose values readRow moved out
    std::vector<std::vector<QVariant>> m_page;
};

enum class GridFileFormat { Xlsx, Csv, Pdf };

// The grid's own menu, on the right mouse button, the Menu key and Shift+F10: "Экспорт…"
// (Ctrl+E) writes what the grid shows to an Excel, CSV or PDF file, "Печать…" (Ctrl+P) shows the
// pages in a preview to print. Every grid has one, made by the grid itself.
class GridExport : public QObject {
    Q_OBJECT
public:
    explicit GridExport(DataGrid *grid);

    // What the pages and the file are headed with: the window, the grid and the form it follows.
    QString heading() const;
    // Asks for a file and writes it, with a progress box that can stop it.
    void exportWithDialog();
    // Writes a file in a format, whole or not at all, showing progress; false when stopped or failed
    // (a failure is shown in the error box).
    bool exportTo(const QString &path, GridFileFormat format);
    void printWithPreview();
    void openMenu(const QPoint &globalPos);

private:
    void paintPages(QPrinter *printer);

    DataGrid *m_grid;
};

}  // namespace orvelan
