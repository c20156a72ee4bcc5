// The surname search window, opened from the main window's menu, offscreen.
#include "CaptionButton.h"
#include "CaptionPlate.h"
#include "DataGrid.h"
#include "DatasetModel.h"
#include "Dataset.h"
#include "DialogAnswerer.h"
#include "GradientPanel.h"
#include "GridHeader.h"
#include "MenuProgram.h"
#include "RecordNavigator.h"
#include "SearchDecl.h"
#include "SearchWindow.h"
#include "TestDatabase.h"

#include <QComboBox>
#include "DateField.h"
#include <QLabel>
#include <QSignalSpy>

using namespace orvelan;
using namespace orvelan::menu;

namespace {

// Index n-1 gives the table behind query n and grid n; kOwnNames uses the same order.
const char *const kPatientTables[] = {"FIO", "OTR3", "OTR5", "MORE"};  // Query1 … Query4

// The same names in every patient table, out of order, one without a name, and one name of
// the table's own.
const QStringList kCommonNames{"Сванов Илья", "Иванова Анна", "Петров Иван Иванович", "Иванов Пётр",
                               "О'Брайен Джон", "Ивановский Олег"};
// Each name here is seeded into one table only, so a pattern that matches it must fill just that
// table's grid.
const QStringList kOwnNames{"Терапевтов", "Отравленов", "Реаниматов", "Умерлов"};

// Each table gets the six common names, its own name and a NULL row, in that order: eight rows,
// which the row count in patterns relies on.
void seedPatients(TestDatabase &td)
{
    for (int t = 0; t < 4; ++t) {
        const QString table = QString::fromLatin1(kPatientTables[t]);
        for (const QString &name : kCommonNames + QStringList{kOwnNames[t]}) {
            // The name is copied because QString::replace changes its string in place. Doubling
            // each apostrophe keeps the SQL literal intact.
            QString quoted = name;
            td.exec(QStringLiteral("INSERT INTO %1 (FIO) VALUES ('%2')").arg(table, quoted.replace("'", "''")));
        }
        // LIKE against NULL is never true, so this row shows in no result, not even in the empty
        // search's.
        td.exec(QStringLiteral("INSERT INTO %1 (FIO) VALUES (NULL)").arg(table));
    }
}

// Reads the FIO column's display text in the grid's row order, so a sorted grid yields its sorted
// order.
QStringList names(DataGrid *g)
{
    QStringList out;
    const int column = g->columnOfField(QStringLiteral("FIO"));
    for (int r = 0; r < g->model()->rowCount(); ++r)
        out << g->model()->displayText(r, column);
    return out;
}

// Clears the edit before typing, so the typed text is its whole contents. The search button is
// then clicked rather than pressing Enter, which runs no search.
void search(TForm6 *w, const QString &text)
{
    w->sEdit1()->selectAll();
    QTest::keyClick(w->sEdit1(), Qt::Key_Delete);
    typeText(w->sEdit1(), text);
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("cxButton1")), Qt::LeftButton);
    settle();
}

// Compares geometries in parent coordinates, so the result is only meaningful for widgets with the
// same parent.
bool overlap(QWidget *a, QWidget *b) { return a->geometry().intersects(b->geometry()); }

}  // namespace

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    // The application name becomes the title that aFailingQueryStopsTheSearchThere expects on the
    // error box.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Orvelan 1.0")); }
    void layoutOfTheWindow();
    void queriesAndColumns_data();
    void queriesAndColumns();
    void gridsAreEmptyBeforeTheFirstSearch();
    void patterns_data();
    void patterns();
    void deceasedInRussianOrder();
    void enterSearchesNothingAndEscClosesNothing();
    void textAndResultsSurviveClosing();
    void editsInResultsReachThePatientTables();
    void resultGridsSortAndDeleteLikeTheRegisters();
    void closingWritesTheRowBeingEdited();
    void aFailingQueryStopsTheSearchThere();
};

// Everything stands where the window's plan has it, inside the fixed client area.
void TestSearch::layoutOfTheWindow()
{
    TestDatabase td;
    Program p;
    // The menu item named N4 opens the search window, and the checks run while it is shown.
    p.whileShown("N4", [&](QDialog *d) {
        QCOMPARE(d->objectName(), QStringLiteral("TForm6"));
        QCOMPARE(d->windowTitle(), QStringLiteral("Поиск"));
        QCOMPARE(d->size(), QSize(644, 572));
        // Equal minimum and maximum sizes make the window a fixed size.
        QCOMPARE(d->minimumSize(), d->maximumSize());

        auto *back = d->findChild<GradientPanel *>(QStringLiteral("sPanel3"));
        QVERIFY(back);
        QCOMPARE(back->geometry(), d->rect());
        QCOMPARE(back->topColor(), QColor(Qt::white));
        QVERIFY(back->bottomColor().lightness() < 255);

        auto *title = d->findChild<CaptionPlate *>(QStringLiteral("sPanel1"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Результаты поиска"));
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
        QVERIFY(title->font().weight() >= QFont::Black);

        auto *results = d->findChild<GradientPanel *>(QStringLiteral("sPanel4"));
        QVERIFY(results);
        QCOMPARE(results->size(), QSize(601, 449));
        QVERIFY(results->shadow() > 0);
        QVERIFY(title->geometry().bottom() < results->geometry().top());
        QVERIFY(back->rect().contains(results->geometry()));

        // From the top: Deceased, Reanimation, Intoxications, Therapy, filling the panel's face.
        const QRect face = results->contentsRect();
        DataGrid *g4 = d->findChild<DataGrid *>("cxGrid4"), *g3 = d->findChild<DataGrid *>("cxGrid3");
        DataGrid *g2 = d->findChild<DataGrid *>("cxGrid2"), *g1 = d->findChild<DataGrid *>("cxGrid1");
        QVERIFY(g1 && g2 && g3 && g4);
        for (DataGrid *g : {g4, g3, g2, g1}) {
            QCOMPARE(g->parentWidget(), results);
            QCOMPARE(g->width(), face.width());
        }
        QCOMPARE(g4->y(), face.top());
        // QRect::bottom() is the last pixel row, so bottom() + 1 means the grids touch with no
        // gap.
        QCOMPARE(g3->y(), g4->geometry().bottom() + 1);
        QCOMPARE(g2->y(), g3->geometry().bottom() + 1);
        QCOMPARE(g1->y(), g2->geometry().bottom() + 1);
        QCOMPARE(g1->geometry().bottom(), face.bottom());
        QCOMPARE(g3->height(), 112);
        QCOMPARE(g2->height(), 112);
        QCOMPARE(g1->height(), 111);
        // Three grids have fixed heights, and the topmost takes what is left of the panel's face.
        // That height depends on the frame and shadow, hence the two-pixel tolerance.
        QVERIFY2(qAbs(g4->height() - 110) <= 2, qPrintable(QString::number(g4->height())));

        auto *label = d->findChild<QLabel *>(QStringLiteral("Label2"));
        auto *edit = d->findChild<QLineEdit *>(QStringLiteral("sEdit1"));
        auto *search = d->findChild<CaptionButton *>(QStringLiteral("cxButton1"));
        auto *exit = d->findChild<CaptionButton *>(QStringLiteral("cxButton2"));
        QVERIFY(label && edit && search && exit);
        QCOMPARE(label->text(), QStringLiteral("Введите фамилию"));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
        QVERIFY(label->font().weight() >= QFont::Black);
        QCOMPARE(label->buddy(), edit);
        QCOMPARE(edit->width(), 145);
        QCOMPARE(search->text(), QStringLiteral("Поиск"));
        QCOMPARE(exit->text(), QStringLiteral("Выход"));
        QCOMPARE(search->captionColor(), QColor(Qt::blue));
        // Neither button is the default, so Enter in the edit presses neither;
        // enterSearchesNothingAndEscClosesNothing relies on this.
        for (CaptionButton *b : {search, exit}) {
            QCOMPARE(b->size(), QSize(129, 33));
            QVERIFY(!b->isDefault());
            QVERIFY(!b->autoDefault());
        }
        // Along the bottom edge, side by side, under the results.
        const QList<QWidget *> row{label, edit, search, exit};
        for (QWidget *w : row) {
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
            QVERIFY2(w->geometry().top() > results->geometry().bottom(), qPrintable(w->objectName()));
            QVERIFY2(d->rect().contains(w->geometry()), qPrintable(w->objectName()));
            for (QWidget *other : row)
                QVERIFY(w == other || !overlap(w, other));
        }
        QVERIFY(label->x() < edit->x() && edit->x() < search->x() && search->x() < exit->x());

        // Names for assistive tools.
        QCOMPARE(edit->accessibleName(), QStringLiteral("Введите фамилию"));
        QCOMPARE(search->accessibleName(), QStringLiteral("Поиск"));
        QCOMPARE(exit->accessibleName(), QStringLiteral("Выход"));
        // Assistive tools reach both the grid widget and its inner view, so each carries the same
        // name.
        const std::pair<DataGrid *, const char *> grids[] = {{g1, "Терапия: результаты поиска"},
                                                             {g2, "Отравления: результаты поиска"},
                                                             {g3, "Реанимация: результаты поиска"},
                                                             {g4, "Умершие: результаты поиска"}};
        for (const auto &[g, name] : grids) {
            QCOMPARE(g->accessibleName(), QString::fromUtf8(name));
            QCOMPARE(g->view()->accessibleName(), QString::fromUtf8(name));
        }
    });
}

void TestSearch::queriesAndColumns_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("sql");
    // Entries are separated by commas, and each entry's fields by colons.
    QTest::addColumn<QString>("lookups");  // name:width:key field:dictionary:matched field:shown field
    // caption=width in characters (or "px"), then "|" and the header: c centred, cc centred both ways
    QTest::addColumn<QStringList>("columns");
    // Query1 and Query3 share this column plan; wardColumns fills in the three placeholder entries
    // at positions 1, 7 and 8.
    const QStringList ward{"№ истории=10|c", "FIO=40|c", "Поступление=10|c", "Выписка=10|c", "Пол=1|c",
                           "Возраст=10|c", "Кем доставлен=15|c", "SICK=15|c", "Диагноз МКБ-10=LOOKUP|c",
                           "Диагноз(полный)=255px|cc", "Исход=15|c"};
    auto wardColumns = [&](const char *fio, const char *sickLeave, const char *lookupWidth) {
        QStringList out = ward;
        // For Query1 the caption becomes the therapy name caption and the lookup column's width
        // becomes "44".
        out[1].replace("FIO", QString::fromUtf8(fio));
        out[7].replace("SICK", QString::fromUtf8(sickLeave));
        out[8].replace("LOOKUP", QString::fromLatin1(lookupWidth));
        return out;
    };
    QTest::newRow("Query1") << 1 << "SELECT*\nFROM FIO.db\nWHERE FIO LIKE :FIO"
                            << "DIAGNOZ1:44:DIAGNOZ:DIAGNOZ.db:ID:NAME_DIAGNOZ"
                            << wardColumns("Ф.И.О. терапия", "Лист нетрудоспособности", "44");
    QTest::newRow("Query2") << 2 << "SELECT*\nFROM OTR3.db\nWHERE FIO LIKE :FIO" << "DIAGNOZ2:40:DIADNOZ:OT_R.db:ID:MKB"
                            << QStringList{"№ истории=10|c", "Ф.И.О. отравления=40|c", "Поступление=10|c",
                                           "Выписка=10|c", "Пол=2|c", "Возраст=10|c", "Койко-дни=10|c",
                                           "Причина отравления=15|c", "Расхождение=13|c", "Кем доставлен=15|c",
                                           "Житель=15|c", "Ст.тяжести=14|c", "Время отравления=15|c",
                                           "Лист нетрудоспособности=10|c", "Яд=20|c", "% Алкоголя=10|c",
                                           "Диагноз МКБ-10=40|c", "Диагноз(полный)=255px|cc", "Исход=15|c"};
    QTest::newRow("Query3") << 3 << "SELECT*\nFROM OTR5.db\nWHERE FIO LIKE :FIO" << "DIAGNOZ4:40:DIAGNOZ:OT_R1.db:ID:MKB"
                            << wardColumns("Ф.И.О. реанимация", "Лист нетудоспособности", "40");
    // Query4 has two lookups. Its headers are all centred both ways except one, which is centred
    // only horizontally.
    QTest::newRow("Query4") << 4 << "SELECT*\nFROM MORE.db\nWHERE FIO LIKE :FIO"
                            << "KLIN:50:DIAGN KLIN:TYPE_WORK.db:NAME_LONG:NAME_LONG,PAT:50:DIAGN PAT:PATANATOM.db:NAME_LONG:NAME_LONG"
                            << QStringList{"№ истории=10|cc", "Категория=10|cc", "Ф.И.О. умершие=50|cc",
                                           "Дата поступления=10|cc", "Дата смерти=10|cc", "Возраст=10|cc", "Пол=7|cc",
                                           "Время смерти=15|cc", "Диагноз патологоанатомический МКБ-10=50|cc",
                                           "Диагноз патологоанатомический(полный)=304px|cc",
                                           "Диагноз клинический МКБ-10=50|c", "Диагоз клинический(полный)=255px|cc",
                                           "Совпадение=15|cc", "% Алкоголя=10|cc", "Примечания=40|cc"};
}

// Each query's text, its one parameter, its lookups, and its grid's columns as the user sees
// them: captions, widths, header alignment; the grid's settings; the Deceased sorted by name.
void TestSearch::queriesAndColumns()
{
    QFETCH(int, number);
    QFETCH(QString, sql);
    QFETCH(QString, lookups);
    QFETCH(QStringList, columns);
    TestDatabase td;
    Program p;
    auto *w = p.window<TForm6>("TForm6");
    QVERIFY(w);
    // Queries and grids are numbered from 1, so the declarations list is read at number - 1.
    Dataset *q = w->query(number);
    QCOMPARE(q->objectName(), QStringLiteral("Query%1").arg(number));
    QVERIFY(q->isActive());
    // canModify() being true lets edits in the result reach the patient tables, as
    // editsInResultsReachThePatientTables checks.
    QVERIFY2(q->canModify(), "the result is live");
    QCOMPARE(q->paramCount(), 1);
    const SearchQueryDecl &decl = searchQueries()[size_t(number - 1)];
    QCOMPARE(decl.query, q->objectName());
    QCOMPARE(decl.sql, sql);
    for (const QString &l : lookups.split(QLatin1Char(','))) {
        const QStringList part = l.split(QLatin1Char(':'));
        const LookupDef *def = q->lookupDef(part[0]);
        QVERIFY2(def, qPrintable(part[0]));
        QCOMPARE(def->width, part[1].toInt());
        QCOMPARE(def->keyField, part[2]);
        QCOMPARE(def->lookupDataset->tableName(), part[3]);
        // Each lookup's table object must belong to the search window itself.
        QCOMPARE(def->lookupDataset->parent(), static_cast<QObject *>(w));  // the window's own table object
        QCOMPARE(def->lookupKeyField, part[4]);
        QCOMPARE(def->resultField, part[5]);
    }

    DataGrid *g = w->grid(number);
    QCOMPARE(g->objectName(), QStringLiteral("cxGrid%1").arg(number));
    QVERIFY(!g->view()->verticalHeader()->isHidden());  // the row indicator
    QVERIFY(g->header()->hasFilterButtons());
    QVERIFY(g->view()->wordWrap());
    QCOMPARE(g->model()->columnCount(), columns.size());
    const int zero = g->view()->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < columns.size(); ++c) {
        const QString caption = columns[c].section(QLatin1Char('='), 0, 0);
        const QString width = columns[c].section(QLatin1Char('='), 1).section(QLatin1Char('|'), 0, 0);
        const QString header = columns[c].section(QLatin1Char('|'), 1);
        QCOMPARE(g->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), caption);
        // A width ending in "px" is taken as pixels; "255px" gives 255. Otherwise the width counts
        // characters: if '0' is 7 pixels wide, "10" gives 10 × 7 + 4 = 74.
        const int pixels = width.endsWith(QLatin1String("px")) ? width.chopped(2).toInt() : width.toInt() * zero + 4;
        QCOMPARE(g->view()->columnWidth(c), pixels);
        const auto align = Qt::Alignment(g->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
        QVERIFY2(align & Qt::AlignHCenter, qPrintable(caption));
        // Vertical centring is expected only for headers marked "cc"; horizontal centring is
        // expected for all.
        QCOMPARE(bool(align & Qt::AlignVCenter), header == QLatin1String("cc"));
    }
    // Only the fourth query, the deceased, has a sort indicator, and it sorts ascending by FIO.
    const bool sorted = number == 4;
    QCOMPARE(g->header()->isSortIndicatorShown(), sorted);
    if (sorted) {
        QCOMPARE(g->header()->sortIndicatorSection(), g->columnOfField(QStringLiteral("FIO")));
        QCOMPARE(q->sortField(), QStringLiteral("FIO"));
        QVERIFY(q->sortAscending());
    }
}

void TestSearch::gridsAreEmptyBeforeTheFirstSearch()
{
    TestDatabase td;
    seedPatients(td);
    Program p;
    p.whileShown("N4", [&](QDialog *d) {
        auto *w = static_cast<TForm6 *>(d);
        QCOMPARE(w->sEdit1()->text(), QString());
        for (int n = 1; n <= 4; ++n) {
            // The queries are open but hold no rows. An empty search would list every name, so
            // empty grids show that nothing has been searched yet.
            QVERIFY(w->query(n)->isActive());
            QCOMPARE(w->grid(n)->model()->rowCount(), 0);
        }
    });
}

void TestSearch::patterns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("hits");  // of all the names seeded, those found
    const QStringList ivanov{"Иванова Анна", "Иванов Пётр", "Ивановский Олег"};
    // The text works as a LIKE prefix, and the empty text matches every non-NULL name.
    QTest::newRow("empty: every name") << "" << kCommonNames + kOwnNames;
    // Letter case is ignored for Cyrillic as well.
    QTest::newRow("a prefix, other case") << "иванов" << ivanov;
    QTest::newRow("capitals") << "ИВАНОВА" << QStringList{"Иванова Анна"};
    // "_" stands for exactly one character, so a surname with one letter before the matching part
    // is found alongside the names that start with it.
    QTest::newRow("_ is one character") << "_ванов" << QStringList{"Сванов Илья"} + ivanov;
    QTest::newRow("% is any run") << "%ванов" << QStringList{"Сванов Илья", "Петров Иван Иванович"} + ivanov;
    QTest::newRow("leading blank") << " Иванов" << QStringList{};
    // With a trailing space, the surname must be followed by a space, so the longer surnames and
    // the feminine form fall out.
    QTest::newRow("trailing blank") << "Иванов " << QStringList{"Иванов Пётр"};
    QTest::newRow("apostrophe") << "О'Брайен" << QStringList{"О'Брайен Джон"};
    // The text is matched as a plain pattern and finds nothing; the row count after the window
    // closes confirms that the table is intact.
    QTest::newRow("quote and semicolon") << "'; DROP TABLE FIO; --" << QStringList{};
    QTest::newRow("one register only") << "Реа" << QStringList{"Реаниматов"};
}

// Each grid lists its own table's names that begin with the text; the Deceased in order of name,
// the others in the order the table holds them.
void TestSearch::patterns()
{
    QFETCH(QString, text);
    QFETCH(QStringList, hits);
    TestDatabase td;
    seedPatients(td);
    Program p;
    p.whileShown("N4", [&](QDialog *d) {
        auto *w = static_cast<TForm6 *>(d);
        search(w, text);
        QCOMPARE(w->sEdit1()->text(), text);
        for (int n = 1; n <= 4; ++n) {
            QStringList expected;
            // The expected list filters the seeded order; only the fourth grid is sorted.
            for (const QString &name : kCommonNames + QStringList{kOwnNames[n - 1]})
                if (hits.contains(name))
                    expected << name;
            if (n == 4)
                std::sort(expected.begin(), expected.end());
            QCOMPARE(names(w->grid(n)), expected);
        }
    });
    // All eight seeded rows of FIO remain after every pattern.
    QCOMPARE(td.onDisk("SELECT count(*) FROM FIO"), QStringLiteral("8"));
}

// The Deceased hits come in Russian alphabetical order of the full name (Latin first, Ё beside Е,
// letter case not counting) whatever order the table holds them in, search after search; the
// other three grids keep the table's order.
void TestSearch::deceasedInRussianOrder()
{
    TestDatabase td;
    const QStringList stored{"Яковлев", "иванов", "Ёлкин", "Жуков", "Ежов", "Абрамов", "Эль-Мади", "Smith"};
    for (const char *table : kPatientTables)
        for (const QString &name : stored)
            td.exec(QStringLiteral("INSERT INTO %1 (FIO) VALUES ('%2')").arg(QLatin1String(table), name));
    // Plain code-unit order would put Ё (U+0401) before А and the lowercase name after Я. The
    // expected order instead puts Ё beside Е and ignores case.
    const QStringList russian{"Smith", "Абрамов", "Ежов", "Ёлкин", "Жуков", "иванов", "Эль-Мади", "Яковлев"};
    Program p;
    p.whileShown("N4", [&](QDialog *d) {
        auto *w = static_cast<TForm6 *>(d);
        search(w, QString());
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(names(w->grid(n)), stored);
        QCOMPARE(names(w->grid(4)), russian);
        // These rows are added while the window is open, so the second search must read the table
        // again.
        td.exec("INSERT INTO MORE (FIO) VALUES ('Ёж'), ('ежевикин')");
        search(w, QString());
        // With Ё counted as Е and case ignored, "Ёж" is a prefix of "ежевикин" and comes first;
        // "ежевикин" precedes "Ежов" because е sorts before о.
        QCOMPARE(names(w->grid(4)), (QStringList{"Smith", "Абрамов", "Ёж", "ежевикин", "Ежов", "Ёлкин", "Жуков",
                                                 "иванов", "Эль-Мади", "Яковлев"}));
    });
}

// Neither button is the default or the cancel button.
void TestSearch::enterSearchesNothingAndEscClosesNothing()
{
    TestDatabase td;
    seedPatients(td);
    Program p;
    p.whileShown("N4", [&](QDialog *d) {
        auto *w = static_cast<TForm6 *>(d);
        w->sEdit1()->setFocus();
        typeText(w->sEdit1(), QStringLiteral("Иванов"));
        // Neither key may run a search, so all four grids stay empty.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(w->sEdit1(), key);
            settle();
            for (int n = 1; n <= 4; ++n)
                QCOMPARE(w->grid(n)->model()->rowCount(), 0);
        }
        QTest::keyClick(w->sEdit1(), Qt::Key_Escape);
        settle();
        QVERIFY(d->isVisible());
        QCOMPARE(w->sEdit1()->text(), QStringLiteral("Иванов"));

        // "Выход" closes it.
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("cxButton2")), Qt::LeftButton);
        settle();
        QVERIFY(d->isHidden());
    });
}

// Closing only hides the window: the text and the four results are there at the next showing,
// and showing runs no query.
void TestSearch::textAndResultsSurviveClosing()
{
    TestDatabase td;
    seedPatients(td);
    Program p;
    // The vector has five elements so that grid numbers 1 to 4 index it directly; element 0 is
    // unused.
    std::vector<QStringList> before(5);
    TForm6 *w = nullptr;
    p.whileShown("N4", [&](QDialog *d) {
        w = static_cast<TForm6 *>(d);
        search(w, QStringLiteral("И"));
        for (int n = 1; n <= 4; ++n)
            before[size_t(n)] = names(w->grid(n));
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("cxButton2")), Qt::LeftButton);
    });
    QVERIFY(w);
    // Three names in FIO begin with И.
    QCOMPARE(before[1].size(), 3);
    // The spies are attached only after the first showing, so any rowsReset they see comes from
    // showing the window again.
    std::vector<std::unique_ptr<QSignalSpy>> reads;
    for (int n = 1; n <= 4; ++n)
        reads.push_back(std::make_unique<QSignalSpy>(w->query(n), &Dataset::rowsReset));
    p.whileShown("N4", [&](QDialog *) {
        QCOMPARE(w->sEdit1()->text(), QStringLiteral("И"));
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(names(w->grid(n)), before[size_t(n)]);
    });
    for (const auto &spy : reads)
        QCOMPARE(spy->count(), 0);
}

// A result row is edited like a register's row: in place, a lookup column writing the entry's
// key, a date through its calendar, other fields as text (no pick lists), written when the
// focus leaves the row; the register shows the change when its rows are read again.
void TestSearch::editsInResultsReachThePatientTables()
{
    TestDatabase td;
    td.exec("INSERT INTO OTR2 (ID, OTR) VALUES (1, 'Форма')");
    td.exec("INSERT INTO OT_R (ID, MKB) VALUES (1, 'T51 Этанол'), (2, 'T62 Грибы')");
    // The first patient's lookup key is stored as the text '1'. The final check expects the new
    // key 2 to be stored as text too.
    td.exec("INSERT INTO OTR3 (OT, FIO, DIADNOZ) VALUES (1, 'Иванов Пётр', '1'), (1, 'Иванова Анна', NULL)");
    Program p;
    p.whileShown("N4", [&](QDialog *d) {
        auto *w = static_cast<TForm6 *>(d);
        search(w, QStringLiteral("Иванов"));
        DataGrid *g = w->grid(2);
        QCOMPARE(names(g), (QStringList{"Иванов Пётр", "Иванова Анна"}));
        QVERIFY(typeIntoCell(g, 0, QStringLiteral("FIO"), QStringLiteral("Иванов Павел")));
        QVERIFY(typeIntoCell(g, 0, QStringLiteral("VOZRAST"), QStringLiteral("45")));
        // Any text is accepted in SEX; the next check confirms that no combo box editor exists for
        // it.
        QVERIFY(typeIntoCell(g, 0, QStringLiteral("SEX"), QStringLiteral("М")));  // a text box, not a pick list
        QVERIFY(!g->view()->findChild<QComboBox *>(QStringLiteral("editor_SEX")));

        clickCell(g, 0, g->columnOfField(QStringLiteral("DATAPOST")));
        g->view()->edit(g->view()->currentIndex());
        auto *date = g->view()->findChild<DateField *>(QStringLiteral("editor_DATAPOST"));
        QVERIFY(date);
        QVERIFY(date->calendarWidget());
        date->setDate(QDate(2024, 5, 17));
        QTest::keyClick(date, Qt::Key_Return);
        settle();

        clickCell(g, 0, g->columnOfField(QStringLiteral("DIAGNOZ2")));
        g->view()->edit(g->view()->currentIndex());
        auto *combo = g->view()->findChild<QComboBox *>(QStringLiteral("editor_DIAGNOZ2"));
        QVERIFY(combo);
        // The lookup editor offers only the dictionary's entries and takes no free text.
        QVERIFY(!combo->isEditable());
        combo->setCurrentIndex(combo->findText(QStringLiteral("T62 Грибы")));
        QTest::keyClick(combo, Qt::Key_Return);
        settle();
        // Nothing is written while the row is still current.
        QCOMPARE(td.onDisk("SELECT count(*) FROM OTR3 WHERE FIO = 'Иванов Павел'"), QStringLiteral("0"));
        clickCell(g, 1);  // leaving the row writes it
        QCOMPARE(g->model()->displayText(0, g->columnOfField(QStringLiteral("DIAGNOZ2"))), QStringLiteral("T62 Грибы"));
    });
    QCOMPARE(td.onDisk("SELECT OT, VOZRAST, SEX, DATAPOST, DIADNOZ, " + td.storedKindSql("DIADNOZ") +
                       " FROM OTR3 WHERE FIO = 'Иванов Павел'"),
             QStringLiteral("1|45|М|2024-05-17|2|text"));

    // cxGrid4 here is the main window's register grid, not the search window's. Refreshing it
    // rereads OTR3, whose first row is the edited patient.
    auto *cases = p.own<DataGrid>("cxGrid4");
    press(p.own<RecordNavigator>("bsSkinDBNavigator4"), RecordNavigator::Refresh);
    QCOMPARE(cases->model()->displayText(0, cases->columnOfField(QStringLiteral("FIO"))), QStringLiteral("Иванов Павел"));
    QCOMPARE(cases->model()->displayText(0, cases->columnOfField(QStringLiteral("DIAGNOZ3"))), QStringLiteral("T62 Грибы"));
}

// A header click sorts a result, again reverses it; the value filter is offered in the headers;
// a row is deleted only after OK; a row inserted here belongs to no form.
void TestSearch::resultGridsSortAndDeleteLikeTheRegisters()
{
    TestDatabase td;
    seedPatients(td);
    Program p;
    p.whileShown("N4", [&](QDialog *d) {
        auto *w = static_cast<TForm6 *>(d);
        search(w, QStringLiteral("Иванов"));
        DataGrid *g = w->grid(1);
        QCOMPARE(names(g), (QStringList{"Иванова Анна", "Иванов Пётр", "Ивановский Олег"}));
        GridHeader *header = g->header();
        const int fio = g->columnOfField(QStringLiteral("FIO"));
        const QPoint caption(header->sectionViewportPosition(fio) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, caption);
        settle();
        // Ascending order puts a surname followed by a space before the same surname followed by a
        // letter, because the space is the lower character.
        QCOMPARE(names(g), (QStringList{"Иванов Пётр", "Иванова Анна", "Ивановский Олег"}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, caption);
        settle();
        QCOMPARE(names(g), (QStringList{"Ивановский Олег", "Иванова Анна", "Иванов Пётр"}));
        QVERIFY(header->hasFilterButtons());

        // The first delete prompt is answered Cancel and leaves three rows; the second is answered
        // OK and removes the current row, the middle one in descending order.
        DialogAnswerer answers{QMessageBox::Cancel, QMessageBox::Ok};
        clickCell(g, 1);
        g->view()->setFocus();
        QTest::keyClick(g->view(), Qt::Key_Delete, Qt::ControlModifier);
        settle();
        QCOMPARE(g->model()->rowCount(), 3);
        QTest::keyClick(g->view(), Qt::Key_Delete, Qt::ControlModifier);
        settle();
        QCOMPARE(answers.count(), 2);
        QCOMPARE(answers.seen()[1].text, QStringLiteral("Delete record?"));
        QCOMPARE(names(g), (QStringList{"Ивановский Олег", "Иванов Пётр"}));

        QTest::keyClick(g->view(), Qt::Key_Insert);
        settle();
        QVERIFY(typeIntoCell(g, g->model()->currentModelRow(), QStringLiteral("FIO"), QStringLiteral("Иванников Лев")));
        clickCell(g, 0);
    });
    // The row is deleted from the therapy table only; the same name in OTR3 stays.
    QCOMPARE(td.onDisk("SELECT count(*) FROM FIO WHERE FIO = 'Иванова Анна'"), QStringLiteral("0"));
    QCOMPARE(td.onDisk("SELECT count(*) FROM OTR3 WHERE FIO = 'Иванова Анна'"), QStringLiteral("1"));
    QCOMPARE(td.onDisk("SELECT ID_OBS IS NULL FROM FIO WHERE FIO = 'Иванников Лев'"), QStringLiteral("1"));
}

// A result row still being edited is written when the window closes; when the database refuses
// it, the error is shown and the window stays open with the row as typed.
void TestSearch::closingWritesTheRowBeingEdited()
{
    TestDatabase td;
    seedPatients(td);
    Program p;
    // A trigger on OTR5 refuses any update setting VOZ above 150, with the message that the error
    // box must show.
    td.addRefusal("refuse", "BEFORE UPDATE", "OTR5", QStringLiteral("возраст отклонён"), "new.VOZ > 150");
    DialogAnswerer answers;
    p.whileShown("N4", [&](QDialog *d) {
        auto *w = static_cast<TForm6 *>(d);
        search(w, QStringLiteral("Сванов"));
        // Both values are typed without leaving their rows, so pressing the exit button has two
        // rows to write.
        QVERIFY(typeIntoCell(w->grid(1), 0, QStringLiteral("VOZ"), QStringLiteral("61"), false));
        QVERIFY(typeIntoCell(w->grid(3), 0, QStringLiteral("VOZ"), QStringLiteral("200"), false));
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("cxButton2")), Qt::LeftButton);
        settle();
        // The first grid's row is written and the third's is refused, so one error box appears and
        // the window stays open.
        QCOMPARE(answers.count(), 1);
        QVERIFY2(answers.seen()[0].text.contains(QStringLiteral("возраст отклонён")), qPrintable(answers.describe()));
        QVERIFY(d->isVisible());
        QCOMPARE(w->query(3)->value(QStringLiteral("VOZ")).toInt(), 200);
        QVERIFY(typeIntoCell(w->grid(3), 0, QStringLiteral("VOZ"), QStringLiteral("62"), false));
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("cxButton2")), Qt::LeftButton);
        settle();
        QVERIFY(d->isHidden());
    });
    QCOMPARE(answers.count(), 1);
    // The first grid's value was kept even though the third grid's write was refused at the same
    // close.
    QCOMPARE(td.onDisk("SELECT VOZ FROM FIO WHERE FIO = 'Сванов Илья'"), QStringLiteral("61"));
    QCOMPARE(td.onDisk("SELECT VOZ FROM OTR5 WHERE FIO = 'Сванов Илья'"), QStringLiteral("62"));
}

// A query that cannot be opened: the error box with the engine's message, that query closed and
// its grid empty, the queries before it with the new result and those after it with the old one.
void TestSearch::aFailingQueryStopsTheSearchThere()
{
    TestDatabase td;
    seedPatients(td);
    Program p;
    p.whileShown("N4", [&](QDialog *d) {
        auto *w = static_cast<TForm6 *>(d);
        search(w, QString());
        const QStringList reanimation = names(w->grid(3)), deceased = names(w->grid(4));
        // Seven rows: the six common names and the table's own name, without the NULL row.
        QCOMPARE(reanimation.size(), 7);

        // Renaming OTR3 makes the second query fail.
        td.exec("ALTER TABLE OTR3 RENAME TO OTR3_AWAY");
        DialogAnswerer answers;
        // The first query gets the new result, the second closes, and the third and fourth keep
        // the full lists from before.
        search(w, QStringLiteral("Иванов"));
        QCOMPARE(answers.count(), 1);
        const DialogAnswerer::Seen &box = answers.seen()[0];
        QCOMPARE(box.title, QStringLiteral("Orvelan 1.0"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList{"OK"});
        QVERIFY2(box.text.contains(QStringLiteral("OTR3")), qPrintable(box.text));
        QCOMPARE(names(w->grid(1)), (QStringList{"Иванова Анна", "Иванов Пётр", "Ивановский Олег"}));
        QVERIFY(!w->query(2)->isActive());
        QCOMPARE(w->grid(2)->model()->rowCount(), 0);
        QCOMPARE(names(w->grid(3)), reanimation);
        QCOMPARE(names(w->grid(4)), deceased);

        td.exec("ALTER TABLE OTR3_AWAY RENAME TO OTR3");
        search(w, QStringLiteral("Иванов"));
        // The answerer's count is cumulative, so staying at 1 means the repeated search raised no
        // new box.
        QCOMPARE(answers.count(), 1);
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(w->grid(n)->model()->rowCount(), 3);
    });
}

// QTEST_MAIN creates the application object and runs every private slot, each test row in turn.
QTEST_MAIN(TestSearch)
#include "test_search.moc"
