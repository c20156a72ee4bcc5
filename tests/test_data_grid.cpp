// The data-bound grid and the record navigator, driven through their real widgets offscreen:
// keys and clicks on the view, its editors, its header and the navigator's buttons, with what
// the database file holds afterwards read through a connection of its own.
#include "DataGrid.h"
#include "DataSource.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "DialogAnswerer.h"
#include "GridHeader.h"
#include "RecordNavigator.h"
#include "TestDatabase.h"
#include "ValueFilterPopup.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include "DateField.h"
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

using namespace orvelan;

// Lets QMessageBox::StandardButton be used as a QTest data column, as the "answer" column of
// deleteAsksFirst_data does.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// Three passes instead of one also give calls that were queued while earlier queued calls ran a
// chance to run before the test reads any state.
void settle()
{
    // Row changes reach the dataset through queued calls, and editors commit through them.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Types text key by key; QTest::keyClicks would drop every letter outside Latin-1.
void typeText(QWidget *w, const QString &text)
{
    for (QChar ch : text) {
        // A space is sent as Key_Space. Any other character is sent with its upper-case code as
        // the key and the character itself as the text, so a line edit receives Cyrillic letters
        // as typed.
        const Qt::Key key = ch == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key(ch.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, w, key, QString(ch), Qt::NoModifier);
    }
}

// Object names of the navigator buttons, indexed by their RecordNavigator::Button value.
QStringList buttonOrder()
{
    return {"first", "prior", "next", "last", "insert", "delete", "edit", "post", "cancel", "refresh"};
}

// Which navigator buttons are enabled, as ten 0/1 digits in button order.
QString enabledMask(const RecordNavigator &nav)
{
    QString mask;
    // Digits follow the enumeration, so digit k of the mask belongs to buttonOrder()[k]. For
    // example, "0011111001" means first and prior are off, and so are post and cancel.
    for (int b = 0; b < RecordNavigator::ButtonCount; ++b)
        mask += nav.button(RecordNavigator::Button(b))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return mask;
}

// Builds an INSERT into OTR3 from optional values. For example, seedPatient("Васильев", 30, {})
// gives VALUES ('Васильев', 30, NULL, NULL, NULL, NULL).
QString seedPatient(const QString &fio, const QVariant &age = {}, const QString &broughtBy = {},
                    const QString &admitted = {}, const QString &diagnosisKey = {}, const QVariant &alcohol = {})
{
    // An invalid value, a null value or an empty string becomes NULL. Other strings are wrapped in
    // single quotes as they stand, and numbers are written by QVariant::toString, so 0.5 stays
    // 0.5.
    auto lit = [](const QVariant &v) {
        if (!v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
            return QStringLiteral("NULL");
        if (v.typeId() == QMetaType::QString)
            return QStringLiteral("'%1'").arg(v.toString());
        return v.toString();
    };
    // "%ALC" is in double quotes because a name that starts with % cannot be a bare SQL
    // identifier.
    return QStringLiteral("INSERT INTO OTR3 (FIO, VOZRAST, KEM, DATAPOST, DIADNOZ, \"%ALC\") VALUES (%1, %2, %3, %4, %5, %6)")
        .arg(lit(fio), lit(age), lit(broughtBy), lit(admitted), lit(diagnosisKey), lit(alcohol));
}

// The rows are inserted in this order, so key order is Алексеев, Борисов, Васильев. Tests compare
// the file read ORDER BY ID_O1 against that order.
void seedThreePatients(TestDatabase &td)
{
    td.exec(seedPatient("Алексеев", 30, "Скорой помощью", "2024-03-01", {}, 0.5));
    td.exec(seedPatient("Борисов", 41, "Самостоятельно", "2024-03-02", {}, 1.2));
    td.exec(seedPatient("Васильев", 52, "Милицией", "2024-03-03", {}, 0.0));
}

// The pixel width is left at 0, so the column's width comes from its width in characters.
// columnWidths checks both ways of setting it.
GridColumn column(const char *caption, const char *field, EditorKind editor = EditorKind::Text, int width = 12,
                  QStringList pickList = {})
{
    return {QString::fromUtf8(caption), QString::fromUtf8(field), editor, kHeaderCentred, width, 0, pickList};
}

// Column positions matter: FIO is column 0, which tests read through displayText(r, 0), and
// columns that tests add come after these three.
std::vector<GridColumn> patientColumns()
{
    return {column("Ф.И.О.", "FIO", EditorKind::Text, 20), column("Возраст", "VOZRAST", EditorKind::Text, 8),
            column("% Алкоголя", "%ALC", EditorKind::Text, 8)};
}

// One grid with its navigator in a window of their own, over one table of the test database.
// Every message box the program raises is answered and recorded, so none can hang a test.
struct Screen {
    // The table is named with its ".db" suffix, as the program names it. A Screen made without a
    // name stands on OTR3.db.
    explicit Screen(const QString &file = QStringLiteral("OTR3.db")) { table.setTableName(file); }

    // Dataset that the grid and the navigator both work on, through source.
    Dataset table;
    // Target of a lookup field. Only tests that call addLookup give it a table name.
    Dataset dictionary;
    // Declared after table, so table already exists when source is built with a pointer to it.
    DataSource source{&table};
    // Held by pointer so that answer() can replace it with an answerer that gives other buttons.
    std::unique_ptr<DialogAnswerer> answers = std::make_unique<DialogAnswerer>();
    // Declared after the data members, so it is destroyed before them: the grid and navigator it
    // owns go before the source and datasets they point to.
    QWidget window;
    DataGrid *grid = nullptr;
    RecordNavigator *nav = nullptr;

    // With openTable false the dataset stays closed, which is the "closed" case of
    // navigatorEnablingFollowsState. Returns false when the window is never exposed, and callers
    // QVERIFY the result.
    bool build(std::vector<GridColumn> columns, const GridSettings &settings = {}, bool openTable = true)
    {
        if (openTable)
            table.open();
        auto *layout = new QVBoxLayout(&window);
        grid = new DataGrid(QStringLiteral("cxGrid4"), &source, std::move(columns), settings, &window);
        nav = new RecordNavigator(QStringLiteral("bsSkinDBNavigator4"), &source, &window);
        layout->addWidget(grid);
        layout->addWidget(nav);
        window.resize(760, 360);
        window.show();
        // Activating the window gives the grid somewhere to take keyboard focus, so the keys sent
        // by the tests reach their widgets.
        window.activateWindow();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        // Opening the table queues the first row change. Settling lets it reach the dataset before
        // the test reads the current row.
        settle();
        return true;
    }

    // The next boxes are answered with these buttons (OK once they run out).
    void answer(std::initializer_list<QMessageBox::StandardButton> buttons)
    {
        // The old answerer and its record of boxes go with it, so count() starts again from zero.
        answers = std::make_unique<DialogAnswerer>(buttons);
    }

    QTableView *view() const { return grid->view(); }
    DatasetModel *model() const { return grid->model(); }
    // Looks a cell up by field name, so tests do not depend on where a column stands.
    QModelIndex cell(int row, const QString &field) const { return model()->index(row, grid->columnOfField(field)); }

    void clickCell(int row, const QString &field) const
    {
        const QModelIndex index = cell(row, field);
        // Scrolling first puts the cell in the viewport; otherwise its visual rectangle could lie
        // outside it and the click would miss.
        view()->scrollTo(index);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->visualRect(index).center());
        settle();
    }
    void press(RecordNavigator::Button b) const
    {
        QTest::mouseClick(nav->button(b), Qt::LeftButton);
        settle();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) const
    {
        QTest::keyClick(view(), k, mods);
        settle();
    }

    // Opens the cell's editor with F2, as the user does, and returns it.
    template <class Editor>
    Editor *edit(int row, const QString &field) const
    {
        settle();  // editors closed before are gone
        // Making the cell current first is what lets F2 open the editor on that cell and not on
        // another one.
        view()->setCurrentIndex(cell(row, field));
        settle();
        QTest::keyClick(view(), Qt::Key_F2);
        settle();
        // Gives null when no editor opened or when it is of another type, and every caller
        // QVERIFYs the result.
        return qobject_cast<Editor *>(view()->indexWidget(cell(row, field)));
    }

    // The cell texts of one column, top to bottom.
    QString columnText(const QString &field) const
    {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r)
            out << model()->displayText(r, grid->columnOfField(field));
        // For example, the VOZRAST column of the three seeded patients reads "30,41,52".
        return out.join(QLatin1Char(','));
    }
};

// Replaces a line edit's text by typing, and commits it with Enter.
void retype(QLineEdit *line, QWidget *editor, const QString &text)
{
    // Ctrl+A selects the whole text, so the typed text replaces it.
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    // With nothing to type, Delete removes the selection and leaves the editor empty, which the
    // grid stores as NULL.
    if (text.isEmpty())
        QTest::keyClick(line, Qt::Key_Delete);
    else
        typeText(line, text);
    // Return goes to the editor, not to the line edit, so a combo box given as editor commits its
    // own text.
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
}

// Opens a combo's drop-down and clicks one of its entries.
bool chooseFromPopup(QComboBox *combo, int entry)
{
    // Returns false when the list never showed. Success also needs the list to close on the click
    // and the combo box to land on the clicked entry.
    combo->showPopup();
    settle();
    QAbstractItemView *list = combo->view();
    if (!list->isVisible())
        return false;
    const QModelIndex index = list->model()->index(entry, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    settle();
    return !list->isVisible() && combo->currentIndex() == entry;
}

}  // namespace

// Each test builds a fresh TestDatabase and its own widgets, so no row, filter or font carries
// over from one test to the next.
class TestDataGrid : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void navigatorEnablingFollowsState_data();
    void navigatorEnablingFollowsState();
    void navigatorButtonsAreNamedInOrder();
    void navigatorPostAndCancelActOnTheRow_data();
    void navigatorPostAndCancelActOnTheRow();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void inPlaceTextEditing_data();
    void inPlaceTextEditing();
    void refusedValueIsReportedAndGridGoesOn_data();
    void refusedValueIsReportedAndGridGoesOn();
    void pickListEditor_data();
    void pickListEditor();
    void lookupEditorWritesTheKey_data();
    void lookupEditorWritesTheKey();
    void dateEditorStoresIsoDate_data();
    void dateEditorStoresIsoDate();
    void headerClickSorts_data();
    void headerClickSorts();
    void movingOffAnEditedRowInSortedGrid_data();
    void movingOffAnEditedRowInSortedGrid();
    void valueFilterPopupNarrowsRows_data();
    void valueFilterPopupNarrowsRows();
    void valueFilterClearedWhileTableClosed_data();
    void valueFilterClearedWhileTableClosed();
    void insertOnDetailGridFilesUnderMaster_data();
    void insertOnDetailGridFilesUnderMaster();
    void largeTableIsReadOnlyWhereShown_data();
    void largeTableIsReadOnlyWhereShown();
    void columnWidths_data();
    void columnWidths();
    void accessibleTableMatchesGrid();
};

void TestDataGrid::initTestCase()
{
    // refusedValueIsReportedAndGridGoesOn expects the error box's title to be this name.
    QCoreApplication::setApplicationName(QStringLiteral("Orvelan 1.0"));
}

// --- navigator -------------------------------------------------------------------------------

void TestDataGrid::navigatorEnablingFollowsState_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("enabled");  // first prior next last insert delete edit post cancel refresh
    QTest::addColumn<int>("currentRow");

    // A closed table turns every button off and has no current row.
    QTest::newRow("closed") << "closed" << 3 << "0000000000" << -1;
    // An empty open table leaves only insert, edit and refresh on.
    QTest::newRow("empty table") << "open" << 0 << "0000101001" << -1;
    // The row being inserted becomes row 0. Post and cancel come on, and delete and edit go off.
    QTest::newRow("inserting into an empty table") << "insert" << 0 << "0000100111" << 0;
    QTest::newRow("first of three") << "open" << 3 << "0011111001" << 0;
    QTest::newRow("middle of three") << "next" << 3 << "1111111001" << 1;
    // On the last row next and last go off; on the first row first and prior go off.
    QTest::newRow("last of three") << "last" << 3 << "1100111001" << 2;
    QTest::newRow("back to the first") << "last,first" << 3 << "0011111001" << 0;
    QTest::newRow("prior from the last") << "last,prior" << 3 << "1111111001" << 1;
    // While the row is being edited only the edit button is off, and post and cancel are on.
    QTest::newRow("editing") << "next,edit" << 3 << "1111110111" << 1;
    // Committing a cell with Return puts the row into Edit without posting it, so the mask matches
    // the one for the edit button.
    QTest::newRow("typing in a cell") << "next,type" << 3 << "1111110111" << 1;
    QTest::newRow("inserting") << "next,insert" << 3 << "1111110111" << 1;
    // Cancel brings back the browsing mask of the middle row, and the current row stays where it
    // was.
    QTest::newRow("editing cancelled") << "next,edit,cancel" << 3 << "1111111001" << 1;
}

// Runs the comma-separated steps of the situation through the navigator buttons, then checks the
// mask and that the model and the view agree on the current row.
void TestDataGrid::navigatorEnablingFollowsState()
{
    QFETCH(QString, situation);
    QFETCH(int, rows);
    QFETCH(QString, enabled);
    QFETCH(int, currentRow);

    TestDatabase td;
    // The data uses only 0 and 3 rows, and 0 leaves the table empty.
    if (rows == 3)
        seedThreePatients(td);
    Screen s;
    QVERIFY(s.build(patientColumns(), {}, situation != QLatin1String("closed")));

    for (const QString &step : situation.split(QLatin1Char(','))) {
        if (step == QLatin1String("next"))
            s.press(RecordNavigator::Next);
        else if (step == QLatin1String("last"))
            s.press(RecordNavigator::Last);
        else if (step == QLatin1String("first"))
            s.press(RecordNavigator::First);
        else if (step == QLatin1String("prior"))
            s.press(RecordNavigator::Prior);
        else if (step == QLatin1String("edit"))
            s.press(RecordNavigator::Edit);
        else if (step == QLatin1String("insert"))
            s.press(RecordNavigator::Insert);
        else if (step == QLatin1String("cancel"))
            s.press(RecordNavigator::Cancel);
        else if (step == QLatin1String("type")) {
            // Opens the editor on whatever row is current, so "type" acts on the row the earlier
            // steps moved to.
            auto *line = s.edit<QLineEdit>(s.model()->currentModelRow(), "FIO");
            QVERIFY(line);
            retype(line, line, QStringLiteral("Борисова"));
        }
    }

    QCOMPARE(enabledMask(*s.nav), enabled);
    QCOMPARE(s.model()->currentModelRow(), currentRow);
    QCOMPARE(s.view()->currentIndex().row(), currentRow);
    // No step may raise a message box. describe() lists any that came up.
    QVERIFY2(s.answers->count() == 0, qPrintable(s.answers->describe()));
}

void TestDataGrid::navigatorButtonsAreNamedInOrder()
{
    TestDatabase td;
    seedThreePatients(td);
    Screen s;
    QVERIFY(s.build(patientColumns()));

    // What each button does, in the words a user of the department reads in its hint.
    const QStringList meaning{"Перв", "Предыдущ", "Следующ", "Последн", "Добав", "Удал", "Измен", "Сохран", "Отмен", "Обнов"};
    // Collected in sets: when their sizes equal the button count, no two buttons share a hint or
    // an accessible name.
    QSet<QString> tips, names;
    // Starting at -1 lets the first button's left edge, which is 0 or more, pass the check.
    int previousRight = -1;
    for (int b = 0; b < RecordNavigator::ButtonCount; ++b) {
        QToolButton *button = s.nav->button(RecordNavigator::Button(b));
        QVERIFY(button);
        QCOMPARE(button->objectName(), buttonOrder()[b]);
        QVERIFY2(button->toolTip().contains(meaning[b], Qt::CaseInsensitive), qPrintable(button->toolTip()));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(button);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Button);
        const QString name = a->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty() && name.contains(meaning[b], Qt::CaseInsensitive), qPrintable(name));
        tips.insert(button->toolTip());
        names.insert(name);
        // Left to right in the order of the enumeration.
        QVERIFY(button->isVisible());
        // A strictly greater left edge means the buttons neither overlap nor stand out of
        // enumeration order.
        QVERIFY2(button->geometry().left() > previousRight, qPrintable(button->objectName()));
        previousRight = button->geometry().right();
    }
    QCOMPARE(tips.size(), int(RecordNavigator::ButtonCount));
    QCOMPARE(names.size(), int(RecordNavigator::ButtonCount));
}

void TestDataGrid::navigatorPostAndCancelActOnTheRow_data()
{
    QTest::addColumn<bool>("inserting");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("inFile");

    // inFile is the FIO column in key order, one name per line, the way td.onDisk returns it.
    QTest::newRow("edit, post") << false << int(RecordNavigator::Post) << "Алексеев\nБорисова\nВасильев";
    QTest::newRow("edit, cancel") << false << int(RecordNavigator::Cancel) << "Алексеев\nБорисов\nВасильев";
    // The posted row is inserted at grid row 1 but takes the highest key, so it comes last in the
    // file.
    QTest::newRow("insert, post") << true << int(RecordNavigator::Post) << "Алексеев\nБорисов\nВасильев\nБорисова";
    QTest::newRow("insert, cancel") << true << int(RecordNavigator::Cancel) << "Алексеев\nБорисов\nВасильев";
}

// Edits grid row 1, which is either Борисов or a row just inserted in front of him, then presses
// Post or Cancel and compares the file, the state and the grid.
void TestDataGrid::navigatorPostAndCancelActOnTheRow()
{
    QFETCH(bool, inserting);
    QFETCH(int, button);
    QFETCH(QString, inFile);

    TestDatabase td;
    seedThreePatients(td);
    Screen s;
    QVERIFY(s.build(patientColumns()));
    s.clickCell(1, "FIO");
    if (inserting) {
        // Insert puts the new row in front of the current one, so it becomes row 1 and Борисов
        // moves to row 2, which is why there are four rows.
        s.press(RecordNavigator::Insert);
        QCOMPARE(s.model()->rowCount(), 4);
    }
    auto *line = s.edit<QLineEdit>(1, "FIO");
    QVERIFY(line);
    retype(line, line, QStringLiteral("Борисова"));
    // The committed text puts the dataset into Edit or Insert, which turns Post on.
    QVERIFY(s.nav->button(RecordNavigator::Post)->isEnabled());

    s.press(RecordNavigator::Button(button));
    // td.onDisk reads through its own connection, so it sees only what the grid's dataset has
    // actually written.
    QCOMPARE(td.onDisk("SELECT FIO FROM OTR3 ORDER BY ID_O1"), inFile);
    QCOMPARE(s.table.state(), Dataset::State::Browse);
    // The row count is one more than the number of line breaks; for example, three names give 3.
    QCOMPARE(s.model()->rowCount(), int(inFile.count(QLatin1Char('\n'))) + 1);
    QVERIFY(!s.nav->button(RecordNavigator::Post)->isEnabled());
    QVERIFY(!s.nav->button(RecordNavigator::Cancel)->isEnabled());
    // The grid shows what the file holds, in key order.
    QCOMPARE(s.columnText("FIO"), QString(inFile).replace(QLatin1Char('\n'), QLatin1Char(',')));
    QVERIFY2(s.answers->count() == 0, qPrintable(s.answers->describe()));
}

// --- deleting --------------------------------------------------------------------------------

void TestDataGrid::deleteAsksFirst_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("inFile");
    QTest::addColumn<QString>("currentAfter");

    const QString all = QStringLiteral("Алексеев\nБорисов\nВасильев");
    const QString deleted = QStringLiteral("Алексеев\nВасильев");
    // After Cancel nothing is deleted and Борисов stays current. After OK the next row, Васильев,
    // becomes current.
    QTest::newRow("navigator, Cancel") << "navigator" << QMessageBox::Cancel << all << "Борисов";
    QTest::newRow("navigator, OK") << "navigator" << QMessageBox::Ok << deleted << "Васильев";
    QTest::newRow("Ctrl+Delete, Cancel") << "Ctrl+Delete" << QMessageBox::Cancel << all << "Борисов";
    QTest::newRow("Ctrl+Delete, OK") << "Ctrl+Delete" << QMessageBox::Ok << deleted << "Васильев";
    // Delete without Ctrl must raise no box and delete nothing. The Ok answer is set up but never
    // used.
    QTest::newRow("Delete alone asks nothing") << "Delete" << QMessageBox::Ok << all << "Борисов";
}

void TestDataGrid::deleteAsksFirst()
{
    QFETCH(QString, how);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, inFile);
    QFETCH(QString, currentAfter);

    TestDatabase td;
    seedThreePatients(td);
    Screen s;
    QVERIFY(s.build(patientColumns()));
    s.clickCell(1, "FIO");
    QCOMPARE(s.table.value("FIO").toString(), QStringLiteral("Борисов"));

    // The answer is set up before the action, so the confirmation box is answered and cannot block
    // the test.
    s.answer({answer});
    if (how == QLatin1String("navigator"))
        s.press(RecordNavigator::Delete);
    else
        s.key(Qt::Key_Delete, how == QLatin1String("Ctrl+Delete") ? Qt::ControlModifier : Qt::NoModifier);

    if (how == QLatin1String("Delete")) {
        QCOMPARE(s.answers->count(), 0);
    } else {
        QCOMPARE(s.answers->count(), 1);
        const DialogAnswerer::Seen &box = s.answers->seen().front();
        QCOMPARE(box.title, QStringLiteral("Confirm"));
        QCOMPARE(box.text, QStringLiteral("Delete record?"));
        QStringList buttons = box.buttons;
        // Sorting the button texts makes the check independent of the order in which the style
        // lays out the buttons.
        buttons.sort();
        QCOMPARE(buttons, QStringList({"Cancel", "OK"}));
    }

    QCOMPARE(td.onDisk("SELECT FIO FROM OTR3 ORDER BY ID_O1"), inFile);
    QCOMPARE(s.model()->rowCount(), int(inFile.count(QLatin1Char('\n'))) + 1);
    QCOMPARE(s.table.value("FIO").toString(), currentAfter);
    // Column 0 is FIO, so the view's current row shows the same patient the dataset stands on.
    QCOMPARE(s.model()->displayText(s.view()->currentIndex().row(), 0), currentAfter);
}

// --- editing cells ---------------------------------------------------------------------------

void TestDataGrid::inPlaceTextEditing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("finish");
    QTest::addColumn<QString>("stored");  // quote() of the first row's FIO in the file

    const QString longName = QStringLiteral("Константинопольский-Кржижановский Александр Владимирович");
    QTest::newRow("Enter, then Down") << "Петров" << "down" << "'Петров'";
    QTest::newRow("click on another row") << "Петров" << "click" << "'Петров'";
    // Return commits the text to the row, and Esc on the view then cancels the whole row edit, so
    // the file keeps the old name.
    QTest::newRow("Enter, then Esc") << "Петров" << "esc" << "'Алексеев'";
    // Esc inside the editor closes it without committing, so the following Down has nothing to
    // post.
    QTest::newRow("Esc in the editor, then Down") << "Петров" << "editor esc" << "'Алексеев'";
    // Only the first 40 characters are kept, matching the editor's maxLength checked below.
    QTest::newRow("longer than the field") << longName << "down" << "'" + longName.left(40) + "'";
    // Both an empty text and a text of blanks only are stored as NULL.
    QTest::newRow("cleared") << "" << "down" << "NULL";
    QTest::newRow("blanks only") << "   " << "down" << "NULL";
}

// Replaces the first row's FIO in the cell editor, finishes in one of four ways, and compares the
// file and the grid with the expected result.
void TestDataGrid::inPlaceTextEditing()
{
    QFETCH(QString, typed);
    QFETCH(QString, finish);
    QFETCH(QString, stored);

    TestDatabase td;
    seedThreePatients(td);
    Screen s;
    QVERIFY(s.build(patientColumns()));

    auto *line = s.edit<QLineEdit>(0, "FIO");
    QVERIFY(line);
    // The editor's object name is "editor_" followed by the field name.
    QCOMPARE(line->objectName(), QStringLiteral("editor_FIO"));
    QCOMPARE(line->text(), QStringLiteral("Алексеев"));
    QCOMPARE(line->maxLength(), 40);
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    if (typed.isEmpty())
        QTest::keyClick(line, Qt::Key_Delete);
    else
        typeText(line, typed);

    if (finish == QLatin1String("down")) {
        QTest::keyClick(line, Qt::Key_Return);
        settle();
        // Moving to another row posts the edited row.
        s.key(Qt::Key_Down);
    } else if (finish == QLatin1String("click")) {
        // Clicking a cell of another row also posts, even though the cell clicked belongs to
        // another column.
        s.clickCell(2, "VOZRAST");
    } else if (finish == QLatin1String("esc")) {
        QTest::keyClick(line, Qt::Key_Return);
        settle();
        // Return alone leaves the row in Edit and does not post it.
        QCOMPARE(s.table.state(), Dataset::State::Edit);
        s.key(Qt::Key_Escape);
    } else {
        QTest::keyClick(line, Qt::Key_Escape);
        settle();
        QVERIFY(!s.view()->indexWidget(s.cell(0, "FIO")));
        s.key(Qt::Key_Down);
    }

    // Every way of finishing leaves the dataset browsing, whether the row was posted or cancelled.
    QCOMPARE(s.table.state(), Dataset::State::Browse);
    // Only the first row may change; the other two stay as they were seeded.
    QCOMPARE(td.onDisk("SELECT " + td.quotedSql("FIO") + " FROM OTR3 ORDER BY ID_O1"), stored + "\n'Борисов'\n'Васильев'");
    // The grid shows what was kept, as text.
    const QString shown = stored == QLatin1String("NULL") ? QString() : stored.mid(1, stored.size() - 2);
    QCOMPARE(s.model()->displayText(0, s.grid->columnOfField("FIO")), shown);
    // The VOZRAST column stays unchanged even when the finishing click lands on a VOZRAST cell.
    QCOMPARE(s.columnText("VOZRAST"), QStringLiteral("30,41,52"));
    QVERIFY2(s.answers->count() == 0, qPrintable(s.answers->describe()));
}

void TestDataGrid::refusedValueIsReportedAndGridGoesOn_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("leave");   // how the user tries to leave the cell
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("valid");   // typed next over the selected text; "" presses Esc
    QTest::addColumn<QString>("inFile");  // the column in key order afterwards

    const QString notInteger = QStringLiteral("не является целым числом");
    QTest::newRow("letters in an integer, Enter")
        << "VOZRAST" << "Возраст" << "abc" << "enter" << notInteger << "45" << "45\n41\n52";
    QTest::newRow("letters in an integer, Tab to the next column")
        << "VOZRAST" << "Возраст" << "abc" << "tab" << notInteger << "45" << "45\n41\n52";
    // The value is refused just the same whether the user leaves with Enter, Tab or a click on
    // another row.
    QTest::newRow("fraction in an integer, click on another row")
        << "VOZRAST" << "Возраст" << "12.5" << "click" << notInteger << "7" << "7\n41\n52";
    // The message names the bounds of a 32-bit integer, the range the field's value must fit.
    QTest::newRow("integer out of range, Enter")
        << "VOZRAST" << "Возраст" << "99999999999" << "enter"
        << "вне допустимого диапазона (от -2147483648 до 2147483647)" << "0" << "0\n41\n52";
    // The valid text "2,5" is typed with a comma and stored as 2.5.
    QTest::newRow("letters in a number, Enter")
        << "%ALC" << "% Алкоголя" << "x1" << "enter" << "не является числом" << "2,5" << "2.5\n1.2\n0.0";
    // Esc after the refusal abandons the text, so the file keeps 30, 41 and 52.
    QTest::newRow("abandoned with Esc") << "VOZRAST" << "Возраст" << "abc" << "tab" << notInteger << ""
                                        << "30\n41\n52";
}

// A refused value leaves its editor open with the text as typed and selected, so the next keys
// correct it in place instead of landing in the next column; the row is not touched meanwhile.
void TestDataGrid::refusedValueIsReportedAndGridGoesOn()
{
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QFETCH(QString, typed);
    QFETCH(QString, leave);
    QFETCH(QString, why);
    QFETCH(QString, valid);
    QFETCH(QString, inFile);

    TestDatabase td;
    seedThreePatients(td);
    // The field name is quoted so that "%ALC" can be used as an identifier.
    const QString query = QStringLiteral("SELECT \"%1\" FROM OTR3 ORDER BY ID_O1").arg(field);
    const QString before = td.onDisk(query);
    const QString neighbour = "SELECT " + td.quotedSql("GHITEL") + " FROM OTR3 ORDER BY ID_O1";
    Screen s;
    std::vector<GridColumn> columns = patientColumns();
    // GHITEL is put right after VOZRAST, so a Tab that got through would open its editor. The
    // checks below show that it does not.
    columns.insert(columns.begin() + 2, column("Житель", "GHITEL", EditorKind::Text, 15));
    QVERIFY(s.build(columns));
    const QString shownBefore = s.columnText(field);

    auto *line = s.edit<QLineEdit>(0, field);
    QVERIFY(line);
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    typeText(line, typed);
    // Enter and Tab go to the line edit itself. A click goes to row 2's FIO cell.
    if (leave == QLatin1String("enter"))
        QTest::keyClick(line, Qt::Key_Return);
    else if (leave == QLatin1String("tab"))
        QTest::keyClick(line, Qt::Key_Tab);
    else
        QTest::mouseClick(s.view()->viewport(), Qt::LeftButton, {}, s.view()->visualRect(s.cell(2, "FIO")).center());
    settle();

    // Exactly one box is raised for the refused value.
    QCOMPARE(s.answers->count(), 1);
    const DialogAnswerer::Seen &box = s.answers->seen().front();
    QCOMPARE(box.objectName, QStringLiteral("ErrorBox"));
    QCOMPARE(box.title, QStringLiteral("Orvelan 1.0"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    // For example: Поле «Возраст»: значение «abc» не является целым числом.
    QCOMPARE(box.text, QStringLiteral("Поле «%1»: значение «%2» %3").arg(caption, typed, why));
    QCOMPARE(box.buttons, QStringList{"OK"});

    // The editor is still open on the same cell, holding the text as typed, all of it selected
    // and with the focus; nothing entered the row.
    QCOMPARE(s.view()->currentIndex(), s.cell(0, field));
    QCOMPARE(s.view()->indexWidget(s.cell(0, field)), line);
    // Focus comes back only after the error box has closed, so the check waits for it.
    QTRY_COMPARE(QApplication::focusWidget(), line);  // given back once the error box has gone
    QCOMPARE(line->text(), typed);
    QTRY_COMPARE(line->selectedText(), typed);
    QVERIFY(!s.view()->indexWidget(s.cell(0, "GHITEL")));
    // The refused text never reached the row, so the dataset is still browsing and the file is
    // unchanged.
    QCOMPARE(s.table.state(), Dataset::State::Browse);
    QCOMPARE(s.model()->currentModelRow(), 0);
    QCOMPARE(td.onDisk(query), before);

    if (valid.isEmpty()) {
        // Esc in the editor throws away the refused text, so the cell shows what it showed before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        QVERIFY(!s.view()->indexWidget(s.cell(0, field)));
        QCOMPARE(s.columnText(field), shownBefore);
    } else {
        // The next keys go where the focus is: over the selected text in the same editor.
        typeText(QApplication::focusWidget(), valid);
        // The new text replaced all of the selected text and was not added to it.
        QCOMPARE(line->text(), valid);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        QVERIFY(!s.view()->indexWidget(s.cell(0, field)));
    }
    // Down posts the corrected row, or, after Esc, moves on with nothing to post.
    s.key(Qt::Key_Down);
    QCOMPARE(s.table.state(), Dataset::State::Browse);
    QCOMPARE(td.onDisk(query), inFile);
    // GHITEL is still NULL in every row, so neither the Tab nor the click wrote into it.
    QCOMPARE(td.onDisk(neighbour), QStringLiteral("NULL\nNULL\nNULL"));
    // A valid value raises no box, so the count is still the single refusal.
    QVERIFY2(s.answers->count() == 1, qPrintable(s.answers->describe()));

    // The grid goes on: the next row takes a valid value and posts it.
    line = s.edit<QLineEdit>(1, field);
    QVERIFY(line);
    retype(line, line, QStringLiteral("3"));
    s.key(Qt::Key_Down);
    // The same "3" is stored as 3.0 in %ALC and as 3 in VOZRAST, following how each column keeps
    // numbers.
    QCOMPARE(td.onDisk(query).split(QLatin1Char('\n')).value(1), field == QLatin1String("%ALC") ? "3.0" : "3");
    QCOMPARE(s.answers->count(), 1);
}

void TestDataGrid::pickListEditor_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    QTest::newRow("typed, not in the list") << "type" << "Пожарными" << "'Пожарными'";
    // The text is cut to 15 characters: "Работниками" has 11 letters, then a blank and "пол".
    QTest::newRow("typed, longer than the field") << "type" << "Работниками полиции" << "'Работниками пол'";
    QTest::newRow("chosen from the list") << "choose" << "Поликлиникой" << "'Поликлиникой'";
    // An emptied combo box stores NULL, just as an emptied line edit does.
    QTest::newRow("cleared") << "type" << "" << "NULL";
}

// Edits KEM in the first row through a pick-list combo box, either by typing or by choosing from
// the drop-down, and compares the file.
void TestDataGrid::pickListEditor()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QString, stored);

    // More entries than the drop-down shows at once.
    const QStringList broughtBy{"Скорой помощью", "Самостоятельно", "Милицией", "Посторонними", "Поликлиникой",
                                "Родственниками", "Соседями", "Санавиацией", "Из стационара", "Иное"};
    TestDatabase td;
    seedThreePatients(td);
    Screen s;
    auto columns = patientColumns();
    columns.push_back(column("Кем доставлен", "KEM", EditorKind::PickList, 16, broughtBy));
    QVERIFY(s.build(columns));

    auto *combo = s.edit<QComboBox>(0, "KEM");
    QVERIFY(combo);
    QCOMPARE(combo->objectName(), QStringLiteral("editor_KEM"));
    QVERIFY(combo->isEditable());
    // The combo box opens on the row's current value, the first row's seeded KEM.
    QCOMPARE(combo->currentText(), QStringLiteral("Скорой помощью"));
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    QCOMPARE(items, broughtBy);
    QCOMPARE(combo->maxVisibleItems(), 8);
    QCOMPARE(combo->lineEdit()->maxLength(), 15);  // KEM holds 15 characters
    // With no completer, typed text such as "Пожарными" stays as typed and is never completed to a
    // list entry.
    QVERIFY(!combo->completer());

    if (how == QLatin1String("choose")) {
        // The drop-down shows eight entries at once.
        combo->showPopup();
        settle();
        QAbstractItemView *list = combo->view();
        QVERIFY(list->isVisible());
        // Counts the entries whose whole rectangle lies inside the viewport; entries cut off at
        // the bottom are not counted.
        int whole = 0;
        for (int i = 0; i < combo->count(); ++i)
            if (const QRect r = list->visualRect(list->model()->index(i, 0)); r.top() >= 0 && r.bottom() < list->viewport()->height())
                ++whole;
        QCOMPARE(whole, 8);
        // The drop-down is closed again so that chooseFromPopup opens it afresh.
        combo->hidePopup();
        settle();
        // For example, "Поликлиникой" is entry 4 of broughtBy.
        QVERIFY(chooseFromPopup(combo, int(broughtBy.indexOf(text))));
        QCOMPARE(combo->currentText(), text);
        QTest::keyClick(combo, Qt::Key_Return);
        settle();
    } else {
        retype(combo->lineEdit(), combo, text);
    }
    // Down posts the row, which writes KEM to the file.
    s.key(Qt::Key_Down);

    QCOMPARE(td.onDisk("SELECT " + td.quotedSql("KEM") + " FROM OTR3 ORDER BY ID_O1"), stored + "\n'Самостоятельно'\n'Милицией'");
    QVERIFY2(s.answers->count() == 0, qPrintable(s.answers->describe()));
}

void TestDataGrid::lookupEditorWritesTheKey_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("keyField");
    QTest::addColumn<QString>("dictionary");
    QTest::addColumn<QString>("dictionaryKey");
    QTest::addColumn<QString>("dictionaryText");
    QTest::addColumn<int>("chosen");
    // For example, the integer-key row picks entry 1, whose ID is 5 + 2·1 = 7, stored as an
    // integer. The text-key row picks entry 2, whose key is 9, stored as text.
    QTest::addColumn<QString>("stored");  // value|type of the key field in the file

    // Dictionary rows get the IDs 5, 7 and 9, so that an entry's place is never taken for its key.
    QTest::newRow("integer key (FIO.db DIAGNOZ)") << "FIO.db" << "DIAGNOZ" << "DIAGNOZ.db" << "ID" << "NAME_DIAGNOZ" << 1
                                                  << "7|integer";
    QTest::newRow("text key (OTR3.db DIADNOZ)") << "OTR3.db" << "DIADNOZ" << "OT_R.db" << "ID" << "MKB" << 2 << "9|text";
    // Here the key field is the dictionary's text itself, so the file gets the entry's words.
    QTest::newRow("the text itself (MORE.db DIAGN PAT)") << "MORE.db" << "DIAGN PAT" << "PATANATOM.db" << "NAME_LONG"
                                                         << "NAME_LONG" << 1 << "Острая сердечная недостаточность|text";
}

// Fills a dictionary and two rows, chooses an entry in the lookup editor of the first row, and
// checks what key is written, how it is shown and what the editor stands on when reopened.
void TestDataGrid::lookupEditorWritesTheKey()
{
    QFETCH(QString, table);
    QFETCH(QString, keyField);
    QFETCH(QString, dictionary);
    QFETCH(QString, dictionaryKey);
    QFETCH(QString, dictionaryText);
    QFETCH(int, chosen);
    QFETCH(QString, stored);

    const QStringList entries{"Отек головного мозга", "Острая сердечная недостаточность", "Токсическая энцефалопатия"};
    TestDatabase td;
    // SQL names the tables without the ".db" suffix that Dataset uses.
    const QString dictSql = QString(dictionary).remove(QStringLiteral(".db"));
    const QString tableSql = QString(table).remove(QStringLiteral(".db"));
    for (int i = 0; i < entries.size(); ++i)
        td.exec(QStringLiteral("INSERT INTO %1 (ID, \"%2\") VALUES (%3, '%4')").arg(dictSql, dictionaryText).arg(5 + 2 * i).arg(entries[i]));
    // The second row gets no key, so it serves as a row with nothing chosen.
    td.exec(QStringLiteral("INSERT INTO %1 (FIO) VALUES ('Алексеев'), ('Борисов')").arg(tableSql));

    Screen s(table);
    s.dictionary.setTableName(dictionary);
    // Adds the lookup field DIAG_L. It shows dictionaryText of the dictionary row whose
    // dictionaryKey equals the row's keyField, and it writes that key back on choosing.
    s.table.addLookup({QStringLiteral("DIAG_L"), 70, keyField, &s.dictionary, dictionaryKey, dictionaryText});
    QVERIFY(s.build({column("Ф.И.О.", "FIO", EditorKind::Text, 20), column("Диагноз", "DIAG_L", EditorKind::Lookup, 40)}));

    auto *combo = s.edit<QComboBox>(0, "DIAG_L");
    QVERIFY(combo);
    // Not editable, so only a dictionary entry can be chosen.
    QVERIFY(!combo->isEditable());
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    // Entries are listed in the order the dictionary rows were inserted.
    QCOMPARE(items, entries);
    QCOMPARE(combo->currentIndex(), -1);  // the row has no diagnosis yet

    QVERIFY(chooseFromPopup(combo, chosen));
    QTest::keyClick(combo, Qt::Key_Return);
    settle();
    QCOMPARE(s.model()->displayText(0, 1), entries[chosen]);  // shown at once, before posting
    s.key(Qt::Key_Down);

    const QString field = QStringLiteral("\"%1\"").arg(keyField);
    // Reads the key with its stored type beside it, in insertion order.
    const QString query = QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY rowid").arg(field, td.storedKindSql(field), tableSql);
    // The untouched second row reads "|null": no value and no type.
    QCOMPARE(td.onDisk(query), stored + "\n|null");
    QCOMPARE(s.model()->displayText(0, 1), entries[chosen]);
    QCOMPARE(s.model()->displayText(1, 1), QString());

    // Opened again, the editor stands on the stored entry.
    combo = s.edit<QComboBox>(0, "DIAG_L");
    QVERIFY(combo);
    // Reopened, the editor finds the stored key and stands on the entry chosen before.
    QCOMPARE(combo->currentIndex(), chosen);
    QTest::keyClick(combo, Qt::Key_Escape);
    settle();
    QVERIFY2(s.answers->count() == 0, qPrintable(s.answers->describe()));
}

void TestDataGrid::dateEditorStoresIsoDate_data()
{
    QTest::addColumn<QString>("admitted");  // the first row's date in the file before, ISO
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("stored");

    QTest::newRow("whole date typed over with dots") << "2024-03-01" << "type:15.04.2023" << "2023-04-15";
    // Digits alone give the same date as dots, because the editor places the separators itself.
    QTest::newRow("whole date typed over, digits only") << "2024-03-01" << "type:15042023" << "2023-04-15";
    // From 2024-03-01, Right gives 03-02 and Down a week later gives 03-09.
    QTest::newRow("picked in the calendar: a day on, a week down") << "2024-03-01" << "calendar" << "2024-03-09";
    QTest::newRow("typed into an empty cell") << "" << "type:15032024" << "2024-03-15";
}

// Sets the first row's admission date, changes it through the date editor by typing or with the
// calendar, and checks the ISO text in the file and the dd.MM.yyyy text in the grid.
void TestDataGrid::dateEditorStoresIsoDate()
{
    QFETCH(QString, admitted);
    QFETCH(QString, how);
    QFETCH(QString, stored);

    TestDatabase td;
    seedThreePatients(td);
    // An empty admitted leaves the first row without a date.
    td.exec(QStringLiteral("UPDATE OTR3 SET DATAPOST = %1 WHERE FIO = 'Алексеев'")
                .arg(admitted.isEmpty() ? QStringLiteral("NULL") : "'" + admitted + "'"));
    Screen s;
    auto columns = patientColumns();
    columns.push_back(column("Поступление", "DATAPOST", EditorKind::Date, 12));
    QVERIFY(s.build(columns));
    const QDate before = QDate::fromString(admitted, Qt::ISODate);
    // DATAPOST is column 3, after the three patient columns, and it is shown as dd.MM.yyyy.
    QCOMPARE(s.model()->displayText(0, 3), before.isValid() ? before.toString("dd.MM.yyyy") : QString());

    auto *date = s.edit<DateField>(0, "DATAPOST");
    QVERIFY(date);
    QVERIFY(date->calendarWidget());
    if (before.isValid())
        QCOMPARE(date->date(), before);
    else
        QCOMPARE(date->text().trimmed(), QString());  // no date shows blank
    QCOMPARE(date->selectedText(), date->text());  // the editor opens with the whole date selected
    if (how.startsWith(QLatin1String("type:"))) {
        // Digits and dots are Latin-1, so QTest::keyClicks can send them.
        QTest::keyClicks(date, how.mid(5));
    } else {
        // A click on the drop-down arrow opens the calendar.
        QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() - 6, date->height() / 2));
        settle();
        auto *calendar = date->findChild<QCalendarWidget *>();
        QVERIFY(calendar);
        QVERIFY(calendar->isVisible());
        QCOMPARE(calendar->selectedDate(), before);
        auto *days = calendar->findChild<QTableView *>();
        QVERIFY(days);
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Down);
        QTest::keyClick(days, Qt::Key_Return);
        settle();
        // Return on a day closes the calendar and puts the day into the editor.
        QVERIFY(!calendar->isVisible());
    }
    // Read before the commit, so the check below shows the editor already held the stored date.
    const QDate inEditor = date->date();
    QTest::keyClick(date, Qt::Key_Return);
    settle();
    s.key(Qt::Key_Down);

    // Stored as ISO text in every row, and the other two rows keep their seeded dates.
    QCOMPARE(td.onDisk("SELECT DATAPOST, " + td.storedKindSql("DATAPOST") + " FROM OTR3 ORDER BY ID_O1"),
             stored + "|text\n2024-03-02|text\n2024-03-03|text");
    QCOMPARE(inEditor, QDate::fromString(stored, Qt::ISODate));
    QCOMPARE(s.model()->displayText(0, 3), QDate::fromString(stored, Qt::ISODate).toString("dd.MM.yyyy"));
    QVERIFY2(s.answers->count() == 0, qPrintable(s.answers->describe()));
}

// --- sorting and filtering -------------------------------------------------------------------

void TestDataGrid::headerClickSorts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("ascending");  // names top to bottom
    QTest::addColumn<QString>("descending");

    // Key order: Васильев 9 (T40), Алексеев 100 (T51), Борисов 10 (T58).
    QTest::newRow("text") << "FIO" << "Алексеев,Борисов,Васильев" << "Васильев,Борисов,Алексеев";
    // Sorted by value, 9 < 10 < 100. As text the order would be "10" < "100" < "9".
    QTest::newRow("integer, by value not by text") << "VOZRAST" << "Васильев,Борисов,Алексеев" << "Алексеев,Борисов,Васильев";
    // Sorted by text: T40 (Васильев), T51 (Алексеев), T58 (Борисов), the opposite of the keys'
    // order 2, 3, 1.
    QTest::newRow("lookup, by the text shown") << "DIAGNOZ3" << "Васильев,Алексеев,Борисов" << "Борисов,Алексеев,Васильев";
}

// Clicks one header section three times and checks the order, the sort indicator and that Борисов
// stays current after each click.
void TestDataGrid::headerClickSorts()
{
    QFETCH(QString, field);
    QFETCH(QString, ascending);
    QFETCH(QString, descending);

    TestDatabase td;
    td.exec("INSERT INTO OT_R (ID, MKB) VALUES (1, 'T58 Токсическое действие окиси углерода'), "
            "(2, 'T40 Отравление наркотиками'), (3, 'T51 Токсическое действие алкоголя')");
    td.exec(seedPatient("Васильев", 9, {}, {}, "2"));
    td.exec(seedPatient("Алексеев", 100, {}, {}, "3"));
    td.exec(seedPatient("Борисов", 10, {}, {}, "1"));
    Screen s;
    s.dictionary.setTableName("OT_R.db");
    s.table.addLookup({"DIAGNOZ3", 40, "DIADNOZ", &s.dictionary, "ID", "MKB"});
    auto columns = patientColumns();
    columns.push_back(column("Диагноз МКБ-10", "DIAGNOZ3", EditorKind::Lookup, 20));
    QVERIFY(s.build(columns));
    QCOMPARE(s.columnText("FIO"), QStringLiteral("Васильев,Алексеев,Борисов"));
    s.clickCell(2, "FIO");  // Борисов stays current through every sort

    GridHeader *header = s.grid->header();
    const int c = s.grid->columnOfField(field);
    const QPoint centre(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2);
    // The third click goes back to ascending and does not remove the sort.
    const QStringList expected{ascending, descending, ascending};
    for (int click = 0; click < 3; ++click) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
        settle();
        QCOMPARE(s.columnText("FIO"), expected[click]);
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), c);
        QCOMPARE(header->sortIndicatorOrder(), click == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
        QCOMPARE(s.table.value("FIO").toString(), QStringLiteral("Борисов"));
        // Борисов's place in the expected order, which the view's current row must follow.
        const int at = int(expected[click].split(QLatin1Char(',')).indexOf(QStringLiteral("Борисов")));
        QCOMPARE(s.view()->currentIndex().row(), at);
    }
    // Sorting orders the rows shown; the file keeps its own.
    QCOMPARE(td.onDisk("SELECT FIO FROM OTR3 ORDER BY ID_O1"), QStringLiteral("Васильев\nАлексеев\nБорисов"));
    QVERIFY2(s.answers->count() == 0, qPrintable(s.answers->describe()));
}

void TestDataGrid::movingOffAnEditedRowInSortedGrid_data()
{
    QTest::addColumn<bool>("sorted");     // by name, through a header click
    QTest::addColumn<bool>("inserting");  // a new row before the second, or the first row edited
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("clicked");  // the row the user clicks on, by name
    QTest::addColumn<QString>("order");    // names shown afterwards, top to bottom

    // In key order an edited row keeps its place.
    QTest::newRow("key order, edited") << false << false << "Яковлев" << "Васильев" << "Яковлев,Борисов,Васильев";
    // Unsorted, a posted new row moves to the end, its place in key order.
    QTest::newRow("key order, inserted") << false << true << "Бобров" << "Васильев"
                                         << "Алексеев,Борисов,Васильев,Бобров";
    QTest::newRow("sorted, edited, keeps its place") << true << false << "Аксенов" << "Васильев"
                                                     << "Аксенов,Борисов,Васильев";
    // Яковлев sorts after Васильев, so the edited row moves to the bottom.
    QTest::newRow("sorted, edited, moves down the order") << true << false << "Яковлев" << "Васильев"
                                                          << "Борисов,Васильев,Яковлев";
    // Бобров sorts between Алексеев and Борисов.
    QTest::newRow("sorted, inserted above the row clicked") << true << true << "Бобров" << "Васильев"
                                                            << "Алексеев,Бобров,Борисов,Васильев";
}

// A click on another row posts the edited one and makes the row clicked current, wherever the
// posted row now sorts.
void TestDataGrid::movingOffAnEditedRowInSortedGrid()
{
    QFETCH(bool, sorted);
    QFETCH(bool, inserting);
    QFETCH(QString, typed);
    QFETCH(QString, clicked);
    QFETCH(QString, order);

    TestDatabase td;
    seedThreePatients(td);
    Screen s;
    QVERIFY(s.build(patientColumns()));
    GridHeader *header = s.grid->header();
    if (sorted) {
        // A click on section 0, FIO, sorts by name ascending.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2));
        settle();
        QCOMPARE(s.columnText("FIO"), QStringLiteral("Алексеев,Борисов,Васильев"));
    }
    int row = 0;
    if (inserting) {
        s.clickCell(1, "FIO");
        // Insert opens the new row in front of row 1, so the row to edit is 1.
        s.key(Qt::Key_Insert);
        row = 1;
    }
    auto *line = s.edit<QLineEdit>(row, "FIO");
    QVERIFY(line);
    retype(line, line, typed);

    // Read after the edit, so the click goes to the row named clicked wherever it stands now.
    const QStringList shown = s.columnText("FIO").split(QLatin1Char(','));
    s.clickCell(int(shown.indexOf(clicked)), "VOZRAST");

    QCOMPARE(s.table.state(), Dataset::State::Browse);
    // Found among all rows, since its key position differs between inserting and editing.
    QVERIFY(td.onDisk("SELECT FIO FROM OTR3").split(QLatin1Char('\n')).contains(typed));
    QCOMPARE(s.columnText("FIO"), order);
    QCOMPARE(s.table.value("FIO").toString(), clicked);
    QCOMPARE(s.model()->displayText(s.view()->currentIndex().row(), 0), clicked);
    QVERIFY2(s.answers->count() == 0, qPrintable(s.answers->describe()));
}

void TestDataGrid::valueFilterPopupNarrowsRows_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("rows");

    const QString all = ValueFilterPopup::allText();
    const QString blank = ValueFilterPopup::blankText();
    // Offered: "(Все)", the blank entry, then the distinct values in sorted order. Blank is
    // offered because Васильев has no KEM.
    QTest::newRow("one text") << "KEM" << QStringList{all, blank, "Самостоятельно", "Скорой помощью"}
                              << QStringList{"Скорой помощью"} << "Алексеев,Григорьев";
    QTest::newRow("a text and the blanks") << "KEM" << QStringList{all, blank, "Самостоятельно", "Скорой помощью"}
                                           << QStringList{blank, "Самостоятельно"} << "Борисов,Васильев";
    // No blank entry is offered, since every row has an age, and the two 30s become one entry.
    QTest::newRow("an integer") << "VOZRAST" << QStringList{all, "30", "41", "55"} << QStringList{"30"}
                                << "Алексеев,Васильев";
    QTest::newRow("two integers") << "VOZRAST" << QStringList{all, "30", "41", "55"} << QStringList{"41", "55"}
                                  << "Борисов,Григорьев";
}

// Ticks values in a column's filter popup, presses OK, and checks the rows shown, the navigator
// and that "(Все)" brings every row back.
void TestDataGrid::valueFilterPopupNarrowsRows()
{
    QFETCH(QString, field);
    QFETCH(QStringList, offered);
    QFETCH(QStringList, checked);
    QFETCH(QString, rows);

    TestDatabase td;
    td.exec(seedPatient("Алексеев", 30, "Скорой помощью"));
    td.exec(seedPatient("Борисов", 41, "Самостоятельно"));
    td.exec(seedPatient("Васильев", 30, {}));
    td.exec(seedPatient("Григорьев", 55, "Скорой помощью"));
    Screen s;
    GridSettings settings;
    settings.columnFiltering = true;
    auto columns = patientColumns();
    columns.push_back(column("Кем доставлен", "KEM", EditorKind::PickList, 16, {"Скорой помощью", "Самостоятельно"}));
    QVERIFY(s.build(columns, settings));
    const QString everyone = QStringLiteral("Алексеев,Борисов,Васильев,Григорьев");
    QCOMPARE(s.columnText("FIO"), everyone);

    GridHeader *header = s.grid->header();
    const int c = s.grid->columnOfField(field);
    // Clicks the filter button of column c and looks for the popup among the grid's children.
    auto openPopup = [&]() -> ValueFilterPopup * {
        settle();  // a popup closed before is gone
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->filterButtonRect(c).center());
        settle();
        return s.grid->findChild<ValueFilterPopup *>();
    };

    // QPointer, because the popup may delete itself on closing; the checks below accept null or
    // hidden.
    QPointer<ValueFilterPopup> popup = openPopup();
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    // The click opened the filter and did not sort.
    QCOMPARE(s.columnText("FIO"), everyone);
    QListWidget *list = popup->list();
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    QCOMPARE(texts, offered);
    for (const QString &value : checked) {
        // Makes the entry current and ticks it with Space, as from the keyboard.
        list->setCurrentRow(int(offered.indexOf(value)));
        QTest::keyClick(list, Qt::Key_Space);
    }
    // Starts at 1 to skip "(Все)". Only the entries chosen are ticked.
    for (int i = 1; i < list->count(); ++i)
        QCOMPARE(list->item(i)->checkState() == Qt::Checked, checked.contains(offered[i]));
    auto *buttons = popup->findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    settle();
    QVERIFY(!popup || !popup->isVisible());
    QCOMPARE(s.columnText("FIO"), rows);
    // The header marks the column as filtered.
    QVERIFY(header->isFiltered(c));
    QCOMPARE(s.model()->rowCount(), int(rows.count(QLatin1Char(','))) + 1);
    // The filter belongs to the grid's view: the table still counts every row, and the
    // navigator steps through the rows shown.
    QCOMPARE(s.table.recordCount(), 4);
    QCOMPARE(s.table.viewCount(), s.model()->rowCount());
    const QStringList shownRows = rows.split(QLatin1Char(','));
    // Each case shows two rows, so Prior from the last shown row lands on the first, and Prior
    // then goes off.
    s.press(RecordNavigator::Last);
    QCOMPARE(s.table.value("FIO").toString(), shownRows.last());
    QCOMPARE(s.model()->currentModelRow(), int(shownRows.size()) - 1);
    s.press(RecordNavigator::Prior);
    QCOMPARE(s.table.value("FIO").toString(), shownRows.first());
    QVERIFY(!s.nav->button(RecordNavigator::Prior)->isEnabled());

    // Opened again it shows what is checked; "(Все)" brings every row back.
    popup = openPopup();
    QVERIFY(popup);
    list = popup->list();
    QCOMPARE(list->count(), offered.size());  // every value is offered, not only those shown
    for (int i = 1; i < list->count(); ++i)
        QCOMPARE(list->item(i)->checkState() == Qt::Checked, checked.contains(offered[i]));
    // A click on "(Все)" clears the filter and closes the popup without OK.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    settle();
    QVERIFY(!popup || !popup->isVisible());
    QCOMPARE(s.columnText("FIO"), everyone);
    QVERIFY(!header->isFiltered(c));
    QVERIFY2(s.answers->count() == 0, qPrintable(s.answers->describe()));
}

void TestDataGrid::valueFilterClearedWhileTableClosed_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("(Все)") << "all";
    QTest::newRow("unchecked, OK") << "uncheck";
}

// A closed table reads no values, yet its filter stays visible in the header and can be
// cleared: the table opened again shows every row.
void TestDataGrid::valueFilterClearedWhileTableClosed()
{
    // Filters KEM, closes the table, clears the filter from the popup either with "(Все)" or by
    // unticking and OK, then reopens the table.
    QFETCH(QString, how);

    TestDatabase td;
    td.exec(seedPatient("Алексеев", 30, "Скорой помощью"));
    td.exec(seedPatient("Борисов", 41, "Самостоятельно"));
    td.exec(seedPatient("Васильев", 30, {}));
    Screen s;
    GridSettings settings;
    settings.columnFiltering = true;
    auto columns = patientColumns();
    columns.push_back(column("Кем доставлен", "KEM", EditorKind::PickList, 16, {"Скорой помощью", "Самостоятельно"}));
    QVERIFY(s.build(columns, settings));
    GridHeader *header = s.grid->header();
    const int c = s.grid->columnOfField("KEM");
    auto openPopup = [&]() -> ValueFilterPopup * {
        settle();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->filterButtonRect(c).center());
        settle();
        return s.grid->findChild<ValueFilterPopup *>();
    };
    // Lists the entry texts, with "+" after every ticked entry except "(Все)".
    auto texts = [](QListWidget *list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text() + (i > 0 && list->item(i)->checkState() == Qt::Checked ? "+" : "");
        return out;
    };

    // The filter is set through the grid's own call instead of the popup.
    s.grid->applyValueFilter(c, {QStringLiteral("Самостоятельно")});
    QCOMPARE(s.columnText("FIO"), QStringLiteral("Борисов"));
    // Closing the table empties the model, but the column still counts as filtered.
    s.table.close();
    settle();
    QCOMPARE(s.model()->rowCount(), 0);
    QVERIFY(header->isFiltered(c));

    QPointer<ValueFilterPopup> popup = openPopup();
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    QListWidget *list = popup->list();
    // Only the ticked value is offered, since a closed table has no other values to show.
    QCOMPARE(texts(list), (QStringList{ValueFilterPopup::allText(), "Самостоятельно+"}));
    if (how == QLatin1String("all")) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    } else {
        // Unticks the only value, then OK: no value left ticked means no filter.
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Space);
        QTest::mouseClick(popup->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
    settle();
    QVERIFY(!popup || !popup->isVisible());
    QVERIFY(!header->isFiltered(c));
    // Clearing the filter does not reopen the table.
    QVERIFY(!s.table.isActive());

    s.table.open();
    settle();
    QCOMPARE(s.columnText("FIO"), QStringLiteral("Алексеев,Борисов,Васильев"));
    // Opened now, the popup offers the column's values with none checked.
    popup = openPopup();
    QVERIFY(popup);
    QCOMPARE(texts(popup->list()), (QStringList{ValueFilterPopup::allText(), ValueFilterPopup::blankText(),
                                                "Самостоятельно", "Скорой помощью"}));
    popup->close();
    QVERIFY2(s.answers->count() == 0, qPrintable(s.answers->describe()));
}

// --- master and detail -----------------------------------------------------------------------

void TestDataGrid::insertOnDetailGridFilesUnderMaster_data()
{
    QTest::addColumn<int>("group");      // master row the insertion is made under
    QTest::addColumn<QString>("finish");
    QTest::addColumn<QString>("filedUnder");  // OT of the new row in the file, empty if none
    QTest::addColumn<QString>("detailAfter");  // in key order
    QTest::addColumn<QString>("currentAfter");

    // Down moves to the row below the new one, Борисов. The posted row then takes its place at the
    // end in key order.
    QTest::newRow("posted by Down") << 1 << "down" << "2" << "Борисов,Васильев,Новиков" << "Борисов";
    QTest::newRow("posted by the navigator") << 1 << "post" << "2" << "Борисов,Васильев,Новиков" << "Новиков";
    // The third group, ID 3, had no patients, so the new row is the only one shown.
    QTest::newRow("into a group without patients") << 2 << "post" << "3" << "Новиков" << "Новиков";
    // Choosing another group posts the new row under the old group and shows Алексеев, the only
    // patient of group 1.
    QTest::newRow("posted by moving the master") << 1 << "master" << "2" << "Алексеев" << "Алексеев";
    // Esc cancels the insert, so nothing is written and filedUnder stays empty.
    QTest::newRow("cancelled by Esc") << 1 << "esc" << "" << "Борисов,Васильев" << "Борисов";
}

// Links a patients grid to a groups grid, inserts a patient under a chosen group, finishes in one
// of four ways, and checks which group the file files the patient under.
void TestDataGrid::insertOnDetailGridFilesUnderMaster()
{
    QFETCH(int, group);
    QFETCH(QString, finish);
    QFETCH(QString, filedUnder);
    QFETCH(QString, detailAfter);
    QFETCH(QString, currentAfter);

    TestDatabase td;
    td.exec("INSERT INTO OTR2 (ID, OTR) VALUES (1, 'Отравления алкоголем'), (2, 'Отравления грибами'), "
            "(3, 'Отравления лекарствами')");
    td.exec("INSERT INTO OTR3 (OT, FIO) VALUES (1, 'Алексеев'), (2, 'Борисов'), (2, 'Васильев')");

    Dataset groups;
    groups.setTableName("OTR2.db");
    Dataset patients;
    patients.setTableName("OTR3.db");
    // The patients are indexed on OT and linked to groups through ID, so the detail shows the rows
    // whose OT equals the current group's ID.
    patients.setIndexName("OT");
    patients.setMasterSource(&groups);
    patients.setMasterFields("ID");
    DataSource groupSource(&groups), patientSource(&patients);
    // Lives for the whole test and records every box that comes up, though none is expected.
    DialogAnswerer answers;
    // The master is opened before the detail that depends on it.
    groups.open();
    patients.open();

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *groupGrid = new DataGrid("cxGrid3", &groupSource, {column("Нозологические формы", "OTR", EditorKind::Text, 30)},
                                   {}, &window);
    auto *patientGrid = new DataGrid("cxGrid4", &patientSource, patientColumns(), {}, &window);
    auto *nav = new RecordNavigator("bsSkinDBNavigator4", &patientSource, &window);
    layout->addWidget(groupGrid);
    layout->addWidget(patientGrid);
    layout->addWidget(nav);
    window.resize(700, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    settle();

    QTableView *groupView = groupGrid->view();
    QTableView *view = patientGrid->view();
    auto clickRow = [](QTableView *v, int row) {
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, 0)).center());
        settle();
    };
    clickRow(groupView, group);
    // Groups were inserted with IDs 1 to 3 in order, so row n has ID n + 1.
    QCOMPARE(groups.value("ID").toInt(), group + 1);
    const int before = patientGrid->model()->rowCount();

    QTest::keyClick(view, Qt::Key_Insert);
    settle();
    QCOMPARE(patients.state(), Dataset::State::Insert);
    QCOMPARE(patientGrid->model()->rowCount(), before + 1);
    // The new row opens at the top, in front of the first row of the group.
    QCOMPARE(view->currentIndex().row(), 0);
    QTest::keyClick(view, Qt::Key_F2);
    settle();
    auto *line = qobject_cast<QLineEdit *>(view->indexWidget(view->currentIndex()));
    QVERIFY(line);
    QCOMPARE(line->objectName(), QStringLiteral("editor_FIO"));
    typeText(line, QStringLiteral("Новиков"));
    QTest::keyClick(line, Qt::Key_Return);
    settle();

    if (finish == QLatin1String("down")) {
        QTest::keyClick(view, Qt::Key_Down);
    } else if (finish == QLatin1String("post")) {
        QTest::mouseClick(nav->button(RecordNavigator::Post), Qt::LeftButton);
    } else if (finish == QLatin1String("master")) {
        clickRow(groupView, 0);
    } else {
        QTest::keyClick(view, Qt::Key_Escape);
    }
    settle();

    QCOMPARE(patients.state(), Dataset::State::Browse);
    // OT is taken from the current group's ID, and is empty when the insert was cancelled.
    QCOMPARE(td.onDisk("SELECT OT FROM OTR3 WHERE FIO = 'Новиков'"), filedUnder);
    QCOMPARE(td.onDisk("SELECT count(*) FROM OTR3"), filedUnder.isEmpty() ? QStringLiteral("3") : QStringLiteral("4"));
    QStringList shown;
    for (int r = 0; r < patientGrid->model()->rowCount(); ++r)
        shown << patientGrid->model()->displayText(r, 0);
    QCOMPARE(shown.join(QLatin1Char(',')), detailAfter);
    QCOMPARE(patients.value("FIO").toString(), currentAfter);
    // The view's current row and the model's current row agree after each way of finishing.
    QCOMPARE(view->currentIndex().row(), patientGrid->model()->currentModelRow());
    QCOMPARE(patientGrid->model()->displayText(view->currentIndex().row(), 0), currentAfter);
    QVERIFY2(answers.count() == 0, qPrintable(answers.describe()));
}

// --- a large table ---------------------------------------------------------------------------

void TestDataGrid::largeTableIsReadOnlyWhereShown_data()
{
    QTest::addColumn<bool>("autoHeight");
    QTest::addColumn<bool>("scrollThrough");  // page by page to the bottom, or a jump there
    QTest::newRow("fixed rows, jump to the end") << false << false;
    QTest::newRow("fitted rows, jump to the end") << true << false;
    QTest::newRow("fixed rows, scrolled through") << false << true;
}

// Fills 20000 rows and checks that the grid shows the right rows where it is scrolled while
// reading far fewer than all of them.
void TestDataGrid::largeTableIsReadOnlyWhereShown()
{
    QFETCH(bool, autoHeight);
    QFETCH(bool, scrollThrough);
    constexpr int kRows = 20000;
    // A tenth of the rows, the ceiling for what may be cached while only a screen or two has been
    // shown.
    constexpr int kFarFewer = kRows / 10;

    TestDatabase td;
    // Row n holds "Пациент n+1" at model row n, in insertion order, so any visible row can be
    // checked by its number.
    td.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO OTR3 (FIO, VOZRAST) SELECT 'Пациент ' || i, i % 90 FROM n")
                .arg(kRows));
    Screen s;
    GridSettings settings;
    settings.cellAutoHeight = autoHeight;
    settings.headerAutoHeight = autoHeight;
    // Fitted rows also turn on fitted headers and filter buttons, so the jump is checked with a
    // taller header as well.
    settings.columnFiltering = autoHeight;
    QVERIFY(s.build(patientColumns(), settings));
    QTableView *view = s.view();
    QScrollBar *bar = view->verticalScrollBar();
    const int fio = s.grid->columnOfField("FIO");
    // Repainting reads the rows in sight; the top row r must then show "Пациент r+1".
    auto topRowIsRight = [&] {
        view->viewport()->repaint();  // the rows in sight are read now
        const int top = view->rowAt(0);
        return top >= 0 && s.model()->displayText(top, fio) == QStringLiteral("Пациент %1").arg(top + 1);
    };

    QCOMPARE(s.model()->rowCount(), kRows);
    QVERIFY(topRowIsRight());
    QCOMPARE(view->rowAt(0), 0);
    // After the first screen the dataset holds far fewer rows than the table.
    QVERIFY2(s.table.cachedRowCount() < kFarFewer, qPrintable(QString::number(s.table.cachedRowCount())));

    if (scrollThrough) {
        // The cursor stays on the first row while the user scrolls down to the last.
        while (bar->value() < bar->maximum()) {
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            QVERIFY2(topRowIsRight(), qPrintable(QString::number(view->rowAt(0))));
        }
        // Scrolling alone does not move the current record off row 0.
        QCOMPARE(s.table.recNo(), 0);
        // Even after every page has been in sight, fewer than half the rows are held.
        QVERIFY2(s.table.cachedRowCount() < kRows / 2, qPrintable(QString::number(s.table.cachedRowCount())));
        return;
    }

    // Ctrl+End goes to the last row, and the grid scrolls down to it.
    s.key(Qt::Key_End, Qt::ControlModifier);
    view->viewport()->repaint();
    QCOMPARE(view->currentIndex().row(), kRows - 1);
    QCOMPARE(s.table.recNo(), kRows - 1);
    QCOMPARE(s.table.value("FIO").toString(), QStringLiteral("Пациент %1").arg(kRows));
    QCOMPARE(bar->value(), bar->maximum());
    // Every row in sight, from the top row to the bottom edge, shows its own patient.
    for (int r = view->rowAt(0); r >= 0 && r < kRows && view->visualRect(s.cell(r, "FIO")).top() < view->viewport()->height(); ++r)
        QCOMPARE(s.model()->displayText(r, fio), QStringLiteral("Пациент %1").arg(r + 1));
    QCOMPARE(s.model()->displayText(kRows - 1, fio), QStringLiteral("Пациент %1").arg(kRows));

    // Dragging the scroll bar to the middle shows the rows there.
    bar->setValue(bar->maximum() / 2);
    settle();
    QVERIFY(topRowIsRight());
    // Half the scroll range puts the top row in the middle third of the table.
    QVERIFY(view->rowAt(0) > kRows / 3 && view->rowAt(0) < 2 * kRows / 3);

    // After the jump there are rows cached, but still fewer than a tenth of them.
    QVERIFY2(s.table.cachedRowCount() > 0 && s.table.cachedRowCount() < kFarFewer,
             qPrintable(QString::number(s.table.cachedRowCount())));
    QVERIFY2(s.answers->count() == 0, qPrintable(s.answers->describe()));
}

// --- layout and accessibility ----------------------------------------------------------------

void TestDataGrid::columnWidths_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("displayWidth");
    QTest::addColumn<int>("pixelWidth");
    QTest::addColumn<int>("pointSize");  // 0: the default font
    QTest::addColumn<int>("chars");      // expected width in characters, 0 when in pixels

    // The width is counted in characters of the view's font.
    QTest::newRow("display width") << "FIO" << 15 << 0 << 0 << 15;
    QTest::newRow("wide display width") << "FIO" << 40 << 0 << 0 << 40;
    QTest::newRow("display width, larger font") << "FIO" << 15 << 0 << 20 << 15;
    // A pixel width is used as it stands.
    QTest::newRow("pixel width") << "DIA" << 0 << 255 << 0 << 0;
    // A pixel width wins over a display width.
    QTest::newRow("pixel width over display width") << "KEM" << 20 << 77 << 0 << 0;
    // With neither width set, the width comes from the field's own length, 15 characters for KEM.
    QTest::newRow("the text field's own width") << "KEM" << 0 << 0 << 0 << 15;
}

// Builds one grid column with the given widths and font, and compares its width in pixels with the
// expected value.
void TestDataGrid::columnWidths()
{
    QFETCH(QString, field);
    QFETCH(int, displayWidth);
    QFETCH(int, pixelWidth);
    QFETCH(int, pointSize);
    QFETCH(int, chars);

    TestDatabase td;
    const QFont appFont = QApplication::font();
    if (pointSize) {
        QFont f = appFont;
        f.setPointSize(pointSize);
        // The font is set before the build, so the grid takes it when it is made.
        QApplication::setFont(f);
    }
    Screen s;
    GridColumn c{"Столбец", field, EditorKind::Text, kHeaderCentred, displayWidth, pixelWidth, {}};
    const bool built = s.build({column("Ф.И.О.", "FIO", EditorKind::Text, 10), c});
    // Restored before the QVERIFY, so a failed build still leaves the application's font as it was
    // for later tests.
    QApplication::setFont(appFont);
    QVERIFY(built);

    const QFontMetrics fm(s.view()->font());
    if (pointSize)
        QCOMPARE(s.view()->font().pointSize(), pointSize);
    // For example, 15 characters with a '0' 7 pixels wide gives 15·7 + 4 = 109.
    const int expected = chars ? chars * fm.horizontalAdvance(QLatin1Char('0')) + 4 : pixelWidth;
    QCOMPARE(s.view()->columnWidth(1), expected);
    QCOMPARE(s.grid->columnWidthFor(c), expected);
    // The FIO column, 10 characters wide, follows the same rule.
    QCOMPARE(s.view()->columnWidth(0), 10 * fm.horizontalAdvance(QLatin1Char('0')) + 4);
}

// Checks that the grid's accessible table has the same size, column captions and cell texts as the
// grid, for a row with every kind of value and a row that is mostly empty.
void TestDataGrid::accessibleTableMatchesGrid()
{
    TestDatabase td;
    td.exec("INSERT INTO OT_R (ID, MKB) VALUES (1, 'T51 Токсическое действие алкоголя')");
    // The first row has every value, including the lookup key 1.
    td.exec(seedPatient("Алексеев", 30, "Скорой помощью", "2024-03-01", "1", 0.5));
    // The second row has only a name, so its date and diagnosis cells are empty.
    td.exec(seedPatient("Борисов", 41, {}, {}, {}, {}));
    Screen s;
    s.dictionary.setTableName("OT_R.db");
    s.table.addLookup({"DIAGNOZ3", 40, "DIADNOZ", &s.dictionary, "ID", "MKB"});
    auto columns = patientColumns();
    columns.push_back(column("Поступление", "DATAPOST", EditorKind::Date, 12));
    columns.push_back(column("Диагноз МКБ-10", "DIAGNOZ3", EditorKind::Lookup, 20));
    QVERIFY(s.build(columns));
    s.view()->setAccessibleName(QStringLiteral("Отравления: пациенты"));

    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(s.view());
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Отравления: пациенты"));
    QAccessibleTableInterface *cells = table->tableInterface();
    QVERIFY(cells);
    QCOMPARE(cells->columnCount(), int(columns.size()));
    QCOMPARE(cells->rowCount(), 2);
    for (int c = 0; c < cells->columnCount(); ++c)
        QCOMPARE(cells->columnDescription(c), columns[size_t(c)].caption);
    for (int r = 0; r < cells->rowCount(); ++r)
        for (int c = 0; c < cells->columnCount(); ++c) {
            QAccessibleInterface *cell = cells->cellAt(r, c);
            QVERIFY(cell);
            // Every cell's accessible name equals the text the model displays.
            QCOMPARE(cell->text(QAccessible::Name), s.model()->displayText(r, c));
        }
    // What a reader hears is the text shown, not the stored form.
    QCOMPARE(cells->cellAt(0, 3)->text(QAccessible::Name), QStringLiteral("01.03.2024"));
    QCOMPARE(cells->cellAt(0, 4)->text(QAccessible::Name), QStringLiteral("T51 Токсическое действие алкоголя"));
    // The stored 0.5 is read out as "0,5", the way the grid shows it.
    QCOMPARE(cells->cellAt(0, 2)->text(QAccessible::Name), QStringLiteral("0,5"));
    // A row without a date is read out as empty text.
    QCOMPARE(cells->cellAt(1, 3)->text(QAccessible::Name), QString());
}

// QTEST_MAIN creates a full QApplication, which these widget tests need.
QTEST_MAIN(TestDataGrid)
#include "test_data_grid.moc"
