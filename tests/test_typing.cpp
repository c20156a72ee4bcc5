// What a clerk types is what is stored: keys and clicks at full speed into the real windows, then
// the file read back, the typed field of the typed row and nothing else changed.
#include "Database.h"
#include "Dataset.h"
#include "DialogAnswerer.h"
#include "MemoField.h"
#include "MenuProgram.h"
#include "NotebookWindow.h"
#include "Schema.h"
#include "SearchWindow.h"
#include "TestDatabase.h"
#include "TypedDate.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace orvelan;
using namespace orvelan::menu;

namespace {

// How the cell becomes the one typed into, each followed by the keys with no pause between.
enum class Way { ClickOnCurrent, ClickFromAnotherRow, ArrowDown, Insert };

// Turns a way into the words that end each failure label, so a failing check names how the cell
// was reached.
const char *nameOf(Way w)
{
    switch (w) {
    case Way::ClickOnCurrent: return "click on the current cell";
    case Way::ClickFromAnotherRow: return "click from another row";
    case Way::ArrowDown: return "arrow down";
    case Way::Insert: return "Insert";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

// One typing: the keys into a column, and what the file must then hold (empty `stored`: the value
// is refused, the editor keeps the keys and nothing changes).
struct Typing {
    const char *field;  // the grid's column
    QString keys;
    QString stored;     // as SQL quotes it
    // When null, typeAndCheck looks up `field` among the file's columns instead; the DIAGNOZ3
    // typing below sets it to DIADNOZ.
    const char *fileField = nullptr;  // the file's column when it is not the grid's (a lookup's key)
};

// A table as the file holds it: key -> every column's text.
using Rows = std::map<qint64, QStringList>;

// Reads the whole table back from the file; `columns` is refilled with the stored field names in
// the order `storedFields` gives, and each row's list holds its texts in that same order.
Rows readTable(TestDatabase &td, const QString &table, QStringList *columns)
{
    columns->clear();
    for (const FieldDef &f : td.db().storedFields(table))
        *columns << f.name;
    QStringList quoted;
    for (const QString &c : *columns)
        quoted << td.quotedSql(QStringLiteral("\"%1\"").arg(c));
    Rows rows;
    // The rowid comes first so that `takeFirst` below gives the map key, and the remaining values
    // line up with `columns`.
    const QString all = td.onDisk(QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid").arg(quoted.join(','), table));
    // Each output line is one row with its fields split at '|'; SkipEmptyParts drops the trailing
    // empty piece, so an empty table gives an empty map.
    for (const QString &line : all.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList values = line.split(QLatin1Char('|'));
        rows[values.takeFirst().toLongLong()] = values;
    }
    return rows;
}

// The keyboard: each key goes to whatever has the focus when it is pressed.
void keyboard(const QString &text)
{
    // Each character is sent as a text-only key with Key_unknown, and the focus is read again
    // before every character. When the first key opens an editor, the keys after it reach that
    // editor and not the grid.
    for (QChar c : text) {
        QWidget *w = QApplication::focusWidget();
        // A failed QVERIFY here returns only from this helper; the failure is still recorded for
        // the running test.
        QVERIFY(w);
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// For named keys such as Return, Escape or Tab, sent to whatever has the focus at that moment.
void key(Qt::Key k)
{
    QWidget *w = QApplication::focusWidget();
    QVERIFY(w);
    QTest::keyClick(w, k);
}

// The text an open editor holds, or a null string when none is open.
QString editorText()
{
    // Only a line edit or a combo box counts as an open editor; any other focus widget gives the
    // null string, which never equals typed keys.
    QWidget *w = QApplication::focusWidget();
    if (auto *line = qobject_cast<QLineEdit *>(w))
        return line->text();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    return {};
}

// Types `t` into row `row` of a grid showing `table`, reached the given way, then stores it by
// the navigator's post (or by moving to another row when the grid has no navigator), and checks
// the file: the typed field of that row holds `t.stored` and no other row or field changed.
void typeAndCheck(TestDatabase &td, const DialogAnswerer &answers, DataGrid *grid, RecordNavigator *nav,
                  const QString &table, int row, const Typing &t, Way way)
{
    // The label reads, for example, "VOZRAST «7a» (arrow down)", and it prefixes every failure
    // below.
    const QString where = QStringLiteral("%1 «%2» (%3)").arg(QLatin1String(t.field), t.keys, QLatin1String(nameOf(way)));
    QTableView *view = grid->view();
    DatasetModel *model = grid->model();
    const int column = grid->columnOfField(QLatin1String(t.field));
    QVERIFY2(column >= 0, qPrintable(where));
    // Click from another row starts at row + 1, so that row must exist; arrow down starts at row -
    // 1, which the callers meet by always passing row 1.
    QVERIFY2(model->rowCount() > row + 1, qPrintable(where));
    QStringList columns;
    const Rows before = readTable(td, table, &columns);

    // The cursor stands where the user left it; the events that follow come at full speed.
    const int startRow = way == Way::ClickOnCurrent || way == Way::Insert ? row : row + 1;
    // The start moves one column right and wraps: in a grid of 6 columns, column 5 starts from
    // column 0.
    const int startColumn = way == Way::ClickFromAnotherRow ? (column + 1) % model->columnCount() : column;
    view->setFocus();
    // For arrow down, the cursor starts one row above in the typed column, so the single Key_Down
    // lands on `row`.
    view->setCurrentIndex(model->index(way == Way::ArrowDown ? row - 1 : startRow, way == Way::ArrowDown ? column : startColumn));
    settle();
    // Stays 0 for Insert, where the new row's key is found by comparing the tables instead.
    qint64 key0 = 0;
    if (way != Way::Insert) {
        const QModelIndex target = model->index(row, column);
        // The key is read before anything is typed, through the view-to-dataset row mapping, so
        // the check below follows the record and not its position in the view.
        key0 = model->dataset()->rowKey(model->datasetRow(row));
        if (way == Way::ArrowDown)
            QTest::keyClick(view, Qt::Key_Down);
        else
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(target).center());
    } else {
        QTest::keyClick(view, Qt::Key_Insert);
    }
    // A refused value must add exactly one answered message, and an accepted one must add none.
    const int reported = answers.count();
    keyboard(t.keys);
    key(Qt::Key_Return);
    settle();

    if (t.stored.isEmpty()) {
        // Refused: the editor is open again on the cell with the keys as typed; Esc takes them back.
        QTRY_COMPARE(editorText(), t.keys);
        // The cursor must still stand on the typed column, not on the one the Return would
        // otherwise move to.
        QCOMPARE(view->currentIndex().column(), column);
        QCOMPARE(answers.count(), reported + 1);
        const QString caption = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // The message must name the column by its header caption in «», as the user sees it.
        QVERIFY2(answers.seen().back().text.contains(QStringLiteral("«%1»").arg(caption)),
                 qPrintable(answers.seen().back().text));
        key(Qt::Key_Escape);
        settle();
        key(Qt::Key_Escape);  // the row's other changes too (a new row is dropped)
        settle();
    } else {
        QCOMPARE(answers.count(), reported);
        if (nav) {
            // With a navigator, the row is stored by its post button; the search's grids have
            // none, so leaving the row with Key_Up stores it.
            press(nav, RecordNavigator::Button::Post);
        } else {
            QTest::keyClick(view, Qt::Key_Up);
            settle();
        }
    }
    // The column list from the first read is reused; the second read's list only fills a required
    // argument.
    QStringList unused;
    Rows after = readTable(td, table, &unused);
    const int at = int(columns.indexOf(QLatin1String(t.fileField ? t.fileField : t.field)));
    QVERIFY2(at >= 0, qPrintable(where));
    // An accepted insert must add exactly one row. Because the map is ordered by key, the largest
    // key is taken as the new row; it must be absent from `before` and hold the stored text. It is
    // then erased, so the comparison below covers only the old rows.
    if (!t.stored.isEmpty() && way == Way::Insert) {
        QVERIFY2(after.size() == before.size() + 1,
                 qPrintable(where + QStringLiteral(": %1 rows after, %2 before").arg(after.size()).arg(before.size())));
        const auto added = std::prev(after.end());
        QVERIFY2(!before.count(added->first), qPrintable(where));
        QVERIFY2(added->second[at] == t.stored, qPrintable(where + ": " + added->second[at]));
        after.erase(added);
    } else if (!t.stored.isEmpty()) {
        // The typed field is put back to its old text, so that the full comparison below proves no
        // other field of this row and no other row changed.
        QVERIFY2(after.count(key0), qPrintable(where));
        QVERIFY2(after[key0][at] == t.stored, qPrintable(where + ": " + after[key0][at]));
        after[key0][at] = before.at(key0)[at];
    }
    // Map equality compares every key and every column text.
    QVERIFY2(after == before, qPrintable(where + ": another row or field changed"));
}

// Four OTR3 rows, so the register grid has rows 0 to 2 around row 1; OT_R holds the three lookup
// entries that the DIAGNOZ3 typing picks from.
void seedRegisters(TestDatabase &td)
{
    td.exec("INSERT INTO OTR2 (ID, OTR) VALUES (1, 'Отравления алкоголем')");
    td.exec("INSERT INTO OTR3 (OT, FIO, VOZRAST) VALUES (1, 'Иванов', 30), (1, 'Петров', 45), (1, 'Сидоров', 74),"
            " (1, 'Козлов', 71)");
    td.exec("INSERT INTO OT_R (ID, MKB) VALUES (1, 'T40 Наркотики'), (2, 'T51 Алкоголь'), (3, 'X45 Случайное')");
}

}  // namespace

class TestTyping : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Orvelan 1.0")); }
    void typedDatesAreReadOneWay();
    void registerCellsTakeWhatIsTyped();
    void everyWindowsGridTakesWhatIsTyped();
    void escTakesTypingBackAndClosesNoWindow();
    void aPastedDateIsReadAsTyped();
    void theNavigatorTakesTheOpenEditorsValueFirst();
};

// readTypedDate is given 2026 as the current year, and that year decides the century of two-digit
// years: "1/6/45" is 2045 and "1/6/46" is 1946.
void TestTyping::typedDatesAreReadOneWay()
{
    const int year = 2026;
    const struct {
        const char *typed;
        QDate date;  // invalid: no date
    } cases[] = {
        {"15.06.2007", {2007, 6, 15}}, {"15/06/2007", {2007, 6, 15}}, {"15-06-2007", {2007, 6, 15}},
        {"15 06 2007", {2007, 6, 15}}, {"1.6.2007", {2007, 6, 1}},    {" 15 . 6 . 2007 ", {2007, 6, 15}},
        {"15062007", {2007, 6, 15}},   {"150607", {2007, 6, 15}},     {"15.06.07", {2007, 6, 15}},
        {"1/6/45", {2045, 6, 1}},      {"1/6/46", {1946, 6, 1}},      {"29.02.2024", {2024, 2, 29}},
        {"2007-06-15", {2007, 6, 15}}, {"31.02.2007", {}},            {"15.13.2007", {}},
        {"15.06.", {}},                {"15.06", {}},                 {"15..06.2007", {}},
        {"150.6.2007", {}},            {"15.06.200", {}},             {"1506207", {}},
        {"15.06.2007г", {}},           {".15.06.2007", {}},           {"00.06.2007", {}},
    };
    for (const auto &c : cases) {
        const TypedDate t = readTypedDate(QString::fromUtf8(c.typed), year);
        // An invalid QDate in a case means the text must not be read as a date, and the read date
        // must then be invalid too.
        QVERIFY2(t.isDate() == c.date.isValid(), c.typed);
        QVERIFY2(t.date == c.date, c.typed);
    }
    // Blank text is empty, neither a date nor a refused date.
    QVERIFY(readTypedDate(QStringLiteral("  "), year).isEmpty());
    // The two-digit window moves with the years: 80 back, 19 ahead.
    QCOMPARE(fullYearOf(6, 2026), 2006);
    QCOMPARE(fullYearOf(45, 2026), 2045);
    QCOMPARE(fullYearOf(46, 2026), 1946);
    // From 2081 the window is 2001 to 2100: 99 gives 2099 and 0 gives 2100, since 2000 falls
    // before the window.
    QCOMPARE(fullYearOf(99, 2081), 2099);
    QCOMPARE(fullYearOf(0, 2081), 2100);
}

void TestTyping::registerCellsTakeWhatIsTyped()
{
    TestDatabase td;
    seedRegisters(td);
    DialogAnswerer answers;
    Program p;
    DataGrid *cases = p.own<DataGrid>("cxGrid4");
    RecordNavigator *nav = p.own<RecordNavigator>("bsSkinDBNavigator4");
    QVERIFY(cases && nav);
    // A comma decimal is stored with a point, and several spellings of one date become the same
    // quoted ISO date. The four typings with an empty `stored` must be refused and leave the file
    // as it was.
    const std::vector<Typing> typings = {
        {"FIO", QStringLiteral("Ёлкин-Щукин"), QStringLiteral("'Ёлкин-Щукин'")},
        {"VOZRAST", QStringLiteral("77"), QStringLiteral("77")},
        {"VOZRAST", QStringLiteral("7a"), {}},
        {"%ALC", QStringLiteral("1,5"), QStringLiteral("1.5")},
        {"DATAPOST", QStringLiteral("15.06.2007"), QStringLiteral("'2007-06-15'")},
        {"DATAPOST", QStringLiteral("1/6/07"), QStringLiteral("'2007-06-01'")},
        {"DATAPOST", QStringLiteral("15062007"), QStringLiteral("'2007-06-15'")},
        {"DataVIP", QStringLiteral("15 6 2007"), QStringLiteral("'2007-06-15'")},
        {"DataVIP", QStringLiteral("31.02.2007"), {}},
        {"DataVIP", QStringLiteral("15.13.2007"), {}},
        {"DataVIP", QStringLiteral("15.06."), {}},
        {"SEX", QStringLiteral("Ж"), QStringLiteral("'Ж'")},
        {"KEM", QStringLiteral("Самостоятельно"), QStringLiteral("'Самостоятельно'")},
        {"DIAGNOZ3", QStringLiteral("T5"), QStringLiteral("'2'"), "DIADNOZ"},  // the lookup stores the entry's key
    };
    // The 14 typings run once per way on the same grid and file. Each check compares against the
    // table as it stands just before it, so values stored earlier carry forward, and every
    // accepted Insert adds a row.
    for (Way way : {Way::ClickOnCurrent, Way::ClickFromAnotherRow, Way::ArrowDown, Way::Insert})
        for (const Typing &t : typings)
            typeAndCheck(td, answers, cases, nav, QStringLiteral("OTR3"), 1, t, way);
}

void TestTyping::everyWindowsGridTakesWhatIsTyped()
{
    TestDatabase td;
    seedRegisters(td);
    // Three rows in each table, so that row 1 has rows above and below it in every grid.
    td.exec("INSERT INTO PLATA (DATA, FIO, IST, SUMMA) VALUES ('2024-03-01', 'Белов', 11, 100),"
            " ('2024-03-02', 'Зайцев', 12, 200), ('2024-03-03', 'Орлов', 13, 300)");
    td.exec("INSERT INTO OTDEL1 (ID, OTDEL) VALUES (1, 'Токсикология')");
    td.exec("INSERT INTO SOTR (FIO, DOL, SOTR) VALUES ('Белов', 'Врач', 1), ('Зайцев', 'Хирург', 1), ('Орлов', 'Уролог', 1)");
    td.exec("INSERT INTO TEMA (DATA, TEMA) VALUES ('2024-01-01', 'Дежурства'), ('2024-01-02', 'Закупки'),"
            " ('2024-01-03', 'Отчёты')");
    DialogAnswerer answers;
    Program p;
    const std::vector<Way> everyWay{Way::ClickOnCurrent, Way::ClickFromAnotherRow, Way::ArrowDown, Way::Insert};
    // A menu item, the object names of the grid and navigator in the window it opens, the table
    // they write to, and what to type there.
    struct Grid {
        const char *menu, *grid, *navigator, *table;
        std::vector<Typing> typings;
    };
    const std::vector<Grid> grids = {
        {"N101", "cxGrid1", "bsSkinDBNavigator1", "OT_R", {{"MKB", QStringLiteral("ABC"), QStringLiteral("'ABC'")}}},
        {"N11", "cxGrid1", "bsSkinDBNavigator1", "PLATA",
         {{"DATA", QStringLiteral("15.06.2007"), QStringLiteral("'2007-06-15'")},
          {"DATA", QStringLiteral("15/6/07"), QStringLiteral("'2007-06-15'")},
          {"DATA", QStringLiteral("31.02.2007"), {}},
          {"IST", QStringLiteral("777"), QStringLiteral("777")},
          {"FIO", QStringLiteral("Щукин"), QStringLiteral("'Щукин'")}}},
        {"N12", "cxGrid2", "bsSkinDBNavigator1", "SOTR",
         {{"FIO", QStringLiteral("Ёлкин"), QStringLiteral("'Ёлкин'")},
          {"DOL", QStringLiteral("Терапевт"), QStringLiteral("'Терапевт'")},
          {"TEL", QStringLiteral("1234567"), QStringLiteral("1234567")},
          {"ROJD", QStringLiteral("1.6.70"), QStringLiteral("'1970-06-01'")}}},
        {"N13", "cxGrid1", "bsSkinDBNavigator1", "TEMA",
         {{"TEMA", QStringLiteral("Графики"), QStringLiteral("'Графики'")},
          {"DATA", QStringLiteral("15 06 2007"), QStringLiteral("'2007-06-15'")}}},
    };
    for (const Grid &g : grids) {
        // The checks run inside the callback while the window is shown; a failed QVERIFY2 there
        // returns only from the callback.
        const QString shown = p.whileShown(g.menu, [&](QDialog *d) {
            auto *grid = d->findChild<DataGrid *>(QLatin1String(g.grid));
            auto *nav = d->findChild<RecordNavigator *>(QLatin1String(g.navigator));
            QVERIFY2(grid && nav, g.menu);
            for (Way way : everyWay)
                for (const Typing &t : g.typings)
                    typeAndCheck(td, answers, grid, nav, QLatin1String(g.table), 1, t, way);
        });
        // An empty result from whileShown fails the test for that menu item.
        QVERIFY2(!shown.isEmpty(), g.menu);
    }
    // The search's grids write into the registers; they have no navigator and insert nothing.
    p.whileShown("N4", [&](QDialog *d) {
        auto *w = static_cast<TForm6 *>(d);
        // sEdit1 is emptied before cxButton1 is clicked; grid(2) must then show more than two
        // rows, or typeAndCheck fails its row count check.
        w->sEdit1()->clear();
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("cxButton1")), Qt::LeftButton);
        settle();
        // Insert is left out for these grids, and the null navigator makes typeAndCheck store the
        // row by moving up.
        for (Way way : {Way::ClickOnCurrent, Way::ClickFromAnotherRow, Way::ArrowDown})
            for (const Typing &t : {Typing{"N IST", QStringLiteral("777"), QStringLiteral("777")},
                                    Typing{"FIO", QStringLiteral("Смирнов"), QStringLiteral("'Смирнов'")},
                                    Typing{"DATAPOST", QStringLiteral("1-6-2007"), QStringLiteral("'2007-06-01'")}})
                typeAndCheck(td, answers, w->grid(2), nullptr, QStringLiteral("OTR3"), 1, t, way);
    });
}

void TestTyping::escTakesTypingBackAndClosesNoWindow()
{
    TestDatabase td;
    td.exec("INSERT INTO TEMA (ID, DATA, TEMA) VALUES (1, '2024-01-01', 'Дежурства')");
    td.exec("INSERT INTO KNIGA (ID_TEMA, ZAP) VALUES (1, 'Старая запись')");
    DialogAnswerer answers;
    Program p;
    for (const char *item : {"N2", "N102", "N101", "N3", "N103", "N4", "N10", "N11", "N12", "N13", "N14"}) {
        bool stayed = false;
        p.whileShown(item, [&](QDialog *d) {
            // Esc goes first to the focused widget, or to the dialog when nothing has the focus,
            // and then to the dialog itself; the window must still be visible after both.
            QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : d;
            QTest::keyClick(focus, Qt::Key_Escape);
            QTest::keyClick(d, Qt::Key_Escape);
            settle();
            stayed = d->isVisible();
        });
        QVERIFY2(stayed, item);
    }
    // In the notebook's memo Esc drops the typing since the note was stored, and writes nothing.
    p.whileShown("N13", [&](QDialog *d) {
        MemoField *memo = static_cast<TForm11 *>(d)->memo();
        memo->setFocus();
        // Ctrl+End puts the cursor after the stored text, so the typed words are appended.
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        keyboard(QStringLiteral(" и новая"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("Старая запись и новая"));
        QTest::keyClick(memo, Qt::Key_Escape);
        settle();
        QVERIFY(d->isVisible());
        // Esc restores the text that was stored and leaves the window open.
        QCOMPARE(memo->toPlainText(), QStringLiteral("Старая запись"));
    });
    // The file still holds the old note, and no message was answered during the whole test.
    QCOMPARE(td.onDisk("SELECT ZAP FROM KNIGA"), QStringLiteral("Старая запись"));
    QCOMPARE(answers.count(), 0);
}

void TestTyping::aPastedDateIsReadAsTyped()
{
    TestDatabase td;
    seedRegisters(td);
    DialogAnswerer answers;
    Program p;
    DataGrid *cases = p.own<DataGrid>("cxGrid4");
    QTableView *view = cases->view();
    const int column = cases->columnOfField(QStringLiteral("DATAPOST"));
    // The record key of view row 0 is read before the edit; the query below matches it against
    // ID_O1.
    const qint64 row = cases->model()->dataset()->rowKey(cases->model()->datasetRow(0));
    // The pasted text has a leading space and a trailing newline, and it must still be read as 15
    // June 2007.
    QApplication::clipboard()->setText(QStringLiteral(" 15/6/2007\n"));
    const QPoint at = view->visualRect(cases->model()->index(0, column)).center();
    // A double click as the window system delivers it: press, release, double click, release.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    // Ctrl+V goes to whatever holds the focus after the double click.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_Return);
    settle();
    press(p.own<RecordNavigator>("bsSkinDBNavigator4"), RecordNavigator::Button::Post);
    QCOMPARE(td.onDisk(QStringLiteral("SELECT DATAPOST FROM OTR3 WHERE ID_O1 = %1").arg(row)), QStringLiteral("2007-06-15"));
    // The grid shows the stored ISO date back in the dd.MM.yyyy form.
    QCOMPARE(cases->model()->displayText(0, column), QStringLiteral("15.06.2007"));
    QCOMPARE(answers.count(), 0);
}

void TestTyping::theNavigatorTakesTheOpenEditorsValueFirst()
{
    TestDatabase td;
    seedRegisters(td);
    DialogAnswerer answers;
    Program p;
    DataGrid *cases = p.own<DataGrid>("cxGrid4");
    RecordNavigator *nav = p.own<RecordNavigator>("bsSkinDBNavigator4");
    QTableView *view = cases->view();
    const qint64 row = cases->model()->dataset()->rowKey(cases->model()->datasetRow(0));
    view->setFocus();
    view->setCurrentIndex(cases->model()->index(0, cases->columnOfField(QStringLiteral("VOZRAST"))));
    settle();
    // Typing 61 into the age cell opens its editor; Tab commits it to the row and moves to the
    // next cell.
    keyboard(QStringLiteral("61"));
    key(Qt::Key_Tab);  // the age is in the row's buffer; the next cell is typed into and left open
    keyboard(QStringLiteral("Город"));
    QCOMPARE(editorText(), QStringLiteral("Город"));
    // The post button is clicked while the second editor is still open, so it must take the
    // editor's text as well as the row's buffered age.
    QTest::mouseClick(nav->button(RecordNavigator::Button::Post), Qt::LeftButton);  // at once, no Enter
    settle();
    // onDisk joins the two columns with '|', so both values must be in the file.
    QCOMPARE(td.onDisk(QStringLiteral("SELECT VOZRAST, GHITEL FROM OTR3 WHERE ID_O1 = %1").arg(row)),
             QStringLiteral("61|Город"));
    QCOMPARE(answers.count(), 0);
}

// QTEST_MAIN builds a full QApplication, which the windows, focus and clipboard used here need.
QTEST_MAIN(TestTyping)
#include "test_typing.moc"
