/*
 * Builds the fixed-size search dialog and runs its search. The constructor creates a dataset for
 * each dictionary. For each declared query it then creates a live dataset with schema fields and
 * lookups, a DataSource and a DataGrid. Queries and grids are kept in two vectors in declaration
 * order, so query(n) and grid(n) match Query n and cxGrid n. All datasets are opened at the end of
 * construction, dictionaries first, and cxButton1Click later re-runs each query with the typed
 * surname.
 */
#include "SearchWindow.h"

#include "CaptionButton.h"
#include "CaptionPlate.h"
#include "DataGrid.h"
#include "DataSource.h"
#include "Dataset.h"
#include "GradientPanel.h"
#include "Messages.h"
#include "Schema.h"
#include "SearchDecl.h"
#include "SkinFont.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <map>

namespace orvelan {

namespace {

// The layout in client pixels.
constexpr int kMargin = 21;
constexpr QRect kResults(kMargin, 40, 601, 449);   // sPanel4 with the four grids
constexpr int kResultsShadow = 2;
constexpr QSize kButton(129, 33);
constexpr int kEditWidth = 145;
constexpr int kBottomRowTop = 514;                   // buttons' top edge

const QColor kNavy(0x00, 0x00, 0x80);

GridSettings resultGridSettings()
{
    GridSettings s;
    s.rowIndicator = true;
    s.columnFiltering = true;
    s.cellAutoHeight = true;
    s.headerAutoHeight = true;
    return s;
}

// Takes its fields from the schema; a file the schema does not know gives a table with no declared
// fields.
Dataset *dictionaryTable(const SearchDictionary &d, QObject *owner)
{
    auto *t = new Dataset(owner);
    t->setObjectName(d.object);
    t->setTableName(d.file);
    if (const TableDef *def = findTable(d.file))
        for (const FieldDef &f : def->fields)
            t->addField(f);
    return t;
}

}  // namespace

TForm6::TForm6(QWidget *parent) : FixedDialog(QStringLiteral("TForm6"), QStringLiteral("Поиск"), QSize(644, 572), parent)
{
    auto *back = new GradientPanel(QStringLiteral("sPanel3"), this);
    back->setGeometry(rect());

    auto *title = new CaptionPlate(QStringLiteral("sPanel1"), QStringLiteral("Результаты поиска"), back);
    title->setGeometry(QRect(QPoint(kMargin, 8), title->sizeHint()));

    auto *results = new GradientPanel(QStringLiteral("sPanel4"), back);
    results->setShadow(kResultsShadow);
    results->setGeometry(kResults);
    results->setAccessibleName(QStringLiteral("Результаты поиска"));
    auto *stack = new QVBoxLayout(results);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Table objects: the dictionaries the lookups read, then the four queries.
    std::map<QString, Dataset *> dictionaries;
    // Dictionaries are created before the queries because each lookup needs the dictionary's
    // Dataset pointer; a lookup naming an object missing from the map makes at() throw.
    for (const SearchDictionary &d : searchDictionaries())
        dictionaries[d.object] = dictionaryTable(d, this);
    const std::vector<SearchQueryDecl> &decls = searchQueries();
    for (const SearchQueryDecl &q : decls) {
        auto *query = new Dataset(this);
        query->setObjectName(q.query);
        query->setSql(q.sql);
        query->setRequestLive(true);
        if (const TableDef *def = findTable(q.file))
            for (const FieldDef &f : def->fields)
                query->addField(f);
        for (const SearchLookup &l : q.lookups)
            query->addLookup({l.name, l.width, l.keyField, dictionaries.at(l.dictionary), l.lookupKeyField, l.resultField});
        auto *source = new DataSource(query, this);
        source->setObjectName(q.source);
        auto *grid = new DataGrid(q.grid, source, q.columns, resultGridSettings(), results);
        grid->setAccessibleName(QStringLiteral("%1: результаты поиска").arg(q.registerName));
        grid->view()->setAccessibleName(grid->accessibleName());
        // A fixed height makes minimumHeight equal maximumHeight, which the stacking below uses to
        // give that grid no stretch, so only the Deceased grid grows.
        if (q.height > 0)
            grid->setFixedHeight(q.height);
        m_queries.push_back(query);
        m_grids.push_back(grid);
    }
    // From the top: Deceased (whatever height is left), Reanimation, Intoxications, Therapy.
    for (auto it = m_grids.rbegin(); it != m_grids.rend(); ++it)
        stack->addWidget(*it, (*it)->minimumHeight() == (*it)->maximumHeight() ? 0 : 1);

    auto *label = new QLabel(QStringLiteral("Введите фамилию"), back);
    label->setObjectName(QStringLiteral("Label2"));
    label->setFont(skinFont(QStringLiteral("Arial Black"), 13));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kNavy);
    label->setPalette(pal);
    label->adjustSize();
    // Centred on the button row: with a label 25 pixels high, its top is 514 + (33 − 25) / 2 =
    // 518.
    label->move(kMargin, kBottomRowTop + (kButton.height() - label->height()) / 2);

    m_edit = new QLineEdit(back);
    m_edit->setObjectName(QStringLiteral("sEdit1"));
    m_edit->setAccessibleName(label->text());
    m_edit->setFixedWidth(kEditWidth);
    m_edit->adjustSize();
    // The edit sits 9 pixels right of the label and is centred on the button row the same way.
    m_edit->move(label->geometry().right() + 9, kBottomRowTop + (kButton.height() - m_edit->height()) / 2);
    label->setBuddy(m_edit);

    auto *exit = new CaptionButton(QStringLiteral("cxButton2"), QStringLiteral("Выход"), kButton, back);
    // Right-aligned with the results panel: kResults.right() is 21 + 601 − 1 = 621, so the button
    // starts at 621 − 129 + 1 = 493 and ends at 621.
    exit->move(kResults.right() - kButton.width() + 1, kBottomRowTop);
    auto *search = new CaptionButton(QStringLiteral("cxButton1"), QStringLiteral("Поиск"), kButton, back, QColor(Qt::blue));
    // Поиск sits 12 pixels left of Выход, at 493 − 12 − 129 = 352.
    search->move(exit->x() - 12 - kButton.width(), kBottomRowTop);
    connect(search, &QPushButton::clicked, this, &TForm6::cxButton1Click);
    connect(exit, &QPushButton::clicked, this, &TForm6::cxButton2Click);

    setTabOrder(m_edit, search);
    setTabOrder(search, exit);
    m_edit->setFocus();

    // Opened with the window: the parameter has no value yet, so every grid starts empty.
    for (auto &[name, table] : dictionaries)
        table->open();
    // Queries open only after every dictionary is open, so their lookups can read them.
    for (Dataset *q : m_queries)
        q->open();
}

// Each query in turn is closed, given the text as typed followed by "%", and opened again.
// An error stops the search at that query: it stays closed and those after it keep their rows.
void TForm6::cxButton1Click()
{
    // Every grid commits its pending edit before any query is re-run. The first grid that refuses
    // ends the search with no query touched.
    for (DataGrid *g : m_grids) {
        if (!g->commitEdit())
            return;  // a refused value stays in its cell to be corrected
    }
    for (Dataset *query : m_queries) {
        const bool done = runReportingErrors(this, [&] {
            query->close();
            // The text goes in unchanged: typing Иван gives the parameter Иван%, and an empty edit
            // gives just %.
            query->setParam(0, QVariant(m_edit->text() + QLatin1Char('%')));
            query->open();
        });
        if (!done)
            return;
    }
}

void TForm6::cxButton2Click() { close(); }

}  // namespace orvelan
