#include "DictionaryWindow.h"

#include "DataGrid.h"
#include "DataSource.h"
#include "Dataset.h"
#include "EngineError.h"
#include "Messages.h"
#include "RecordNavigator.h"
#include "Schema.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace orvelan {

namespace {

GridSettings dictionaryGridSettings()
{
    GridSettings s;
    s.rowIndicator = true;
    s.columnFiltering = false;
    s.scrollBars = false;  // the grid still scrolls to keep the current row in sight
    return s;
}

// Every field of the dictionary is bound, those the grid does not show too.
void declareFields(Dataset &table, const QString &file)
{
    const TableDef *def = findTable(file);
    if (!def)
        throw EngineError(QStringLiteral("Таблица «%1» не описана").arg(file));
    for (const FieldDef &f : def->fields)
        table.addField(f);
}

}  // namespace

DictionaryWindow::DictionaryWindow(const DictionaryDecl &decl, QWidget *parent)
    : FixedDialog(decl.window, decl.caption, decl.clientSize, parent), m_decl(decl)
{
    m_table = new Dataset(this);
    m_table->setObjectName(decl.table);
    m_table->setTableName(decl.file);
    declareFields(*m_table, decl.file);
    m_source = new DataSource(m_table, this);
    m_source->setObjectName(decl.source);

    // The column is 80 characters wide, as the text field is shown in every dictionary.
    const GridColumn column{decl.columnCaption, decl.field, EditorKind::Text, kHeaderCentred, 80, 0, {}};
    m_grid = new DataGrid(QStringLiteral("cxGrid1"), m_source, {column}, dictionaryGridSettings(), this);
    m_grid->setAccessibleName(decl.caption);
    m_grid->view()->setAccessibleName(decl.caption);
    m_navigator = new RecordNavigator(QStringLiteral("bsSkinDBNavigator1"), m_source, this);
    m_navigator->setAccessibleName(QStringLiteral("%1: навигатор записей").arg(decl.caption));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_navigator);

    m_table->open();  // a failure here stops the program's start
}

void DictionaryWindow::FormActivate()
{
    if (!m_decl.closesTable)
        return;
    try {
        if (!m_table->isActive())
            m_table->open();
    } catch (const std::exception &) {
        // No message: the grid stays empty and the navigator disabled until a later activation opens it.
    }
}

void DictionaryWindow::FormClose()
{
    if (!m_decl.closesTable)
        return;
    runReportingErrors(this, [this] {
        if (m_table->isActive())
            m_table->close();
    });
}

void DictionaryWindow::done(int result)
{
    // An entry still being typed is written before the window closes: closing the table would
    // drop it. If it cannot be written, the window stays open with the entry as typed.
    if (!writePendingEdits())
        return;
    FormClose();
    FixedDialog::done(result);
}

void DictionaryWindow::showEvent(QShowEvent *event)
{
    FixedDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

bool DictionaryWindow::event(QEvent *event)
{
    if (event->type() == programDialogClosedEvent()) {  // the delete question gave the window back
        FormActivate();
        return true;
    }
    return FixedDialog::event(event);
}

}  // namespace orvelan
