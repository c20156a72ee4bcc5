// The staff and hospital directory over a small database, driven through its real widgets.
#include "CaptionPlate.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "DialogAnswerer.h"
#include "DirectoryDecl.h"
#include "DirectoryWindow.h"
#include "GradientPanel.h"
#include "RowFocusFrame.h"
#include "TestDatabase.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>
#include <memory>

using namespace orvelan;
using namespace orvelan::driver;

namespace {

// Every test calls this on a fresh database before building the window. Department 3 and hospital
// 2 get nothing filed under them. The tests click row 1 of a master and expect key 2 there, so
// they rely on the masters showing rows in key order.
void seed(TestDatabase &td)
{
    // The keys are given explicitly so the tests can name departments 1 to 3 by key.
    td.exec("INSERT INTO OTDEL1 (ID, OTDEL) VALUES (1, 'Токсикология'), (2, 'Реанимация'), (3, 'Новое отделение')");
    // The SOTR column holds the department key: the first two people are under department 1 and
    // the third under department 2. Every TEL value fits a 32-bit whole number.
    td.exec("INSERT INTO SOTR (FIO, DOL, TEL, SOTR) VALUES ('Андреева Н.Ф.', 'Медсестра', 21101, 1), "
            "('Борисов А.А.', 'Зав.отделением', 21100, 1), ('Власов В.В.', 'Хирург', 21200, 2)");
    td.exec("INSERT INTO BOL (ID, BOL) VALUES (1, 'Городская больница №2'), (2, 'Областная больница')");
    // BOL1 holds the hospital key, so both telephones are under hospital 1 and hospital 2 starts
    // with none.
    td.exec("INSERT INTO BOL1 (BOL1, BOL2, TELEPHONE) VALUES (1, 'Приемный покой', 2345678), (1, 'Справочная', 2345600)");
}

// Owns the form through unique_ptr, so it is destroyed when the test's Window goes out of scope.
// The database must be seeded before a Window is made, because the datasets open while the form is
// shown.
struct Window {
    std::unique_ptr<TForm9> form{new TForm9};
    Window()
    {
        form->show();
        // Runs settle() so geometry, captions and rows are in place before any check reads them.
        settle();
    }
    // Widget names are Latin-1, so they are converted with fromLatin1 before asking the form.
    DataGrid *grid(const char *name) const { return form->grid(QString::fromLatin1(name)); }
    RecordNavigator *navigator(const char *name) const { return form->navigator(QString::fromLatin1(name)); }
};

// Reads the horizontal header text of each model column from left to right. Comparing the result
// to a list therefore checks the column count and order as well as the words.
QStringList captions(DataGrid *g)
{
    QStringList out;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        out << g->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return out;
}

}  // namespace

class TestDirectory : public QObject {
    Q_OBJECT
private slots:
    // Set once, before any test builds a window.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Orvelan 1.0")); }
    void arrangedAsDeclared();
    void departmentsAreChosenNotTyped();
    void detailsAreFiledUnderTheCurrentMaster_data();
    void detailsAreFiledUnderTheCurrentMaster();
    void telephonesAreWholeNumbers_data();
    void telephonesAreWholeNumbers();
    void positionsListedInOrderAndTypedTextCut();
    void closingWritesWhatIsTypedOrStaysOpen();
};

// Checks the built window against its declaration: title, size, plates and panels, the dataset
// each grid reads and its master, grid captions and scroll bars, pane widths, navigator placement,
// accessible names, column widths and the starting master-detail restriction.
void TestDirectory::arrangedAsDeclared()
{
    TestDatabase td;
    seed(td);
    Window w;
    // The title is compared exactly, trailing blank included.
    QCOMPARE(w.form->windowTitle(), QStringLiteral("Сотрудники "));
    QCOMPARE(w.form->size(), QSize(755, 610));
    QStringList plates;
    // findChildren returns the plates in a fixed order, so the list comparison also fixes which
    // plate comes first.
    for (CaptionPlate *p : w.form->findChildren<CaptionPlate *>())
        plates << p->text();
    QCOMPARE(plates, (QStringList{"Сотрудники больницы", "Телефоны больниц"}));
    QCOMPARE(w.form->findChild<GradientPanel *>("sPanel2")->size(), QSize(721, 313));
    QCOMPARE(w.form->findChild<GradientPanel *>("sPanel3")->size(), QSize(649, 153));

    // Each entry gives a dataset's name, its table file, its index name and the name of its master
    // dataset; an empty string means none.
    const struct {
        const char *table, *file, *index, *master;
    } tables[] = {{"Table1", "SOTR.db", "SOT", "Table2"}, {"Table2", "OTDEL1.db", "", ""},
                  {"Table3", "BOL.db", "", ""}, {"Table4", "BOL1.db", "BOL", "Table3"}};
    for (const auto &t : tables) {
        Dataset *d = w.form->table(QString::fromLatin1(t.table));
        QVERIFY2(d && d->isActive(), t.table);
        QCOMPARE(d->tableName(), QString::fromLatin1(t.file));
        QCOMPARE(d->indexName(), QString::fromLatin1(t.index));
        // An empty master name expects no master. Otherwise the master must be the very dataset
        // object the form returns for that name, not just one reading the same table.
        QCOMPARE(d->masterSource(), *t.master ? w.form->table(QString::fromLatin1(t.master)) : nullptr);
    }

    const struct {
        const char *grid, *navigator;
        QStringList captions;
        bool scrollBars;
        int paneWidth;  // 0: the rest of the panel
    } grids[] = {
        {"cxGrid1", "bsSkinDBNavigator2", {"Отделение"}, false, 199},
        {"cxGrid2", "bsSkinDBNavigator1", {"Ф.И.О.", "Должность", "Телефон", "Адрес", "Дата рождения"}, true, 0},
        {"cxGrid3", "bsSkinDBNavigator3", {"Больницы"}, false, 217},
        {"cxGrid4", "bsSkinDBNavigator4", {"Отделения", "Телефон"}, false, 0},
    };
    for (const auto &g : grids) {
        DataGrid *grid = w.grid(g.grid);
        QVERIFY2(grid, g.grid);
        QCOMPARE(captions(grid), g.captions);
        QVERIFY(!grid->settings().columnFiltering);
        QVERIFY(grid->view()->verticalHeader()->isVisible());
        // Both scroll bar policies are checked against one flag; any policy other than AlwaysOff
        // counts as having scroll bars.
        QCOMPARE(grid->view()->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff, g.scrollBars);
        QCOMPARE(grid->view()->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff, g.scrollBars);
        // Only the panes given a width are checked; a 0 entry fills whatever the panel has left.
        if (g.paneWidth)
            QCOMPARE(grid->parentWidget()->width(), g.paneWidth);
        // Without scroll bars every column must be seen whole.
        QTableView *v = grid->view();
        // This is the index of the last declared column; cxGrid1 has one caption, so it gives 0.
        const int last = int(g.captions.size()) - 1;
        if (!g.scrollBars)
            QVERIFY2(v->columnViewportPosition(last) + v->columnWidth(last) <= v->viewport()->width(), g.grid);
        RecordNavigator *n = w.navigator(g.navigator);
        // The navigator must share the grid's pane and start no higher than the grid's bottom
        // edge, so it sits under its own grid.
        QCOMPARE(n->parentWidget(), grid->parentWidget());
        QVERIFY(n->geometry().top() >= grid->geometry().bottom());
        QVERIFY(!grid->accessibleName().isEmpty());
        QVERIFY(n->accessibleName().startsWith(grid->accessibleName()));
    }
    const QStringList names{w.grid("cxGrid1")->accessibleName(), w.grid("cxGrid2")->accessibleName(),
                            w.grid("cxGrid3")->accessibleName(), w.grid("cxGrid4")->accessibleName()};
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 4);  // each grid is told apart
    DataGrid *staff = w.grid("cxGrid2");
    // Column widths are measured in widths of the digit 0 plus 4 pixels. With an 8-pixel zero, for
    // example, TEL must be 11 × 8 + 4 = 92 pixels wide.
    const int zero = staff->view()->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    QCOMPARE(staff->view()->columnWidth(staff->columnOfField("TEL")), 11 * zero + 4);
    QCOMPARE(staff->view()->columnWidth(staff->columnOfField("ROJD")), 17 * zero + 4);
    QCOMPARE(staff->view()->columnWidth(staff->columnOfField("DOL")), 25 * zero + 4);
    DataGrid *phones = w.grid("cxGrid4");
    QCOMPARE(phones->view()->columnWidth(phones->columnOfField("TELEPHONE")), 12 * zero + 4);
    // Each detail starts restricted to its master's first row.
    QCOMPARE(columnTexts(staff, "FIO"), (QStringList{"Андреева Н.Ф.", "Борисов А.А."}));
    // Both telephones show because hospital 1 is the first master row.
    QCOMPARE(columnTexts(phones, "BOL2"), (QStringList{"Приемный покой", "Справочная"}));
}

// The departments grid allows choosing rows but never editing cells in place. Its navigator still
// moves, refreshes and deletes, and deleting asks first.
void TestDirectory::departmentsAreChosenNotTyped()
{
    TestDatabase td;
    seed(td);
    Window w;
    DataGrid *departments = w.grid("cxGrid1");
    DataGrid *staff = w.grid("cxGrid2");
    // Row 1 is department 2, so only the one person filed under key 2 stays in the staff grid.
    click(departments, 1);
    QCOMPARE(columnTexts(staff, "FIO"), QStringList{"Власов В.В."});
    QCOMPARE(departments->view()->selectionBehavior(), QAbstractItemView::SelectRows);
    // The whole current row is framed, and clicks go through the frame to the rows.
    auto *frame = departments->view()->viewport()->findChild<RowFocusFrame *>();
    QVERIFY(frame && frame->isVisible());
    // The frame must start where row 1's first cell starts and be one pixel shorter than the row;
    // a 20-pixel row, for example, gives a 19-pixel frame.
    const QRect row1 = departments->view()->visualRect(departments->model()->index(1, 0));
    QCOMPARE(frame->frameRect().top(), row1.top());
    QCOMPARE(frame->frameRect().left(), row1.left());
    QCOMPARE(frame->frameRect().height(), row1.height() - 1);
    QVERIFY(frame->testAttribute(Qt::WA_TransparentForMouseEvents));
    click(departments, 2);
    // Clicking row 2 moves the frame to the new current row.
    QCOMPARE(frame->frameRect().top(), departments->view()->visualRect(departments->model()->index(2, 0)).top());
    // Returns to row 1 so the editing attempts below aim at a department that has a known name on
    // disk.
    click(departments, 1);

    // No cell editor by double click, F2 or typing; the grid's own insert and delete keys do nothing.
    QTableView *v = departments->view();
    const QModelIndex cell = departments->model()->index(1, 0);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(cell).center());
    QTest::keyClick(v, Qt::Key_F2);
    typeText(v, "Х");
    QTest::keyClick(v, Qt::Key_Insert);
    {
        // The answerer is ready to confirm. A count of 0 after Ctrl+Delete shows that no
        // confirmation was even asked. The inner scope ends this answerer before the next steps.
        DialogAnswerer answer({QMessageBox::Ok});
        QTest::keyClick(v, Qt::Key_Delete, Qt::ControlModifier);
        settle();
        QCOMPARE(answer.count(), 0);
    }
    settle();
    // Every attempt failed: no OTDEL editor exists, the dataset never left Browse and the three
    // names on disk are unchanged.
    QVERIFY(!v->findChild<QWidget *>(QStringLiteral("editor_OTDEL")));
    QCOMPARE(w.form->table("Table2")->state(), Dataset::State::Browse);
    QCOMPARE(td.onDisk("SELECT group_concat(OTDEL, ',') FROM OTDEL1"), QStringLiteral("Токсикология,Реанимация,Новое отделение"));

    // Its navigator still moves, refreshes and deletes (after asking).
    RecordNavigator *nav = w.navigator("bsSkinDBNavigator2");
    press(nav, RecordNavigator::First);
    QCOMPARE(departments->view()->currentIndex().row(), 0);
    press(nav, RecordNavigator::Next);
    QCOMPARE(departments->view()->currentIndex().row(), 1);
    // The name is changed behind the grid's back; only the Refresh button can bring it into row 1.
    td.exec("UPDATE OTDEL1 SET OTDEL = 'Реанимация и ИТ' WHERE ID = 2");
    press(nav, RecordNavigator::Refresh);
    QCOMPARE(departments->model()->displayText(1, 0), QStringLiteral("Реанимация и ИТ"));
    {
        // Cancel refuses the one confirmation asked, so all three departments stay on disk.
        DialogAnswerer answer({QMessageBox::Cancel});
        press(nav, RecordNavigator::Delete);
        QCOMPARE(answer.count(), 1);
    }
    QCOMPARE(td.onDisk("SELECT count(*) FROM OTDEL1"), QStringLiteral("3"));
    {
        // Ok confirms, and the current row (key 2) goes.
        DialogAnswerer answer({QMessageBox::Ok});
        press(nav, RecordNavigator::Delete);
        QCOMPARE(answer.count(), 1);
    }
    QCOMPARE(td.onDisk("SELECT count(*) FROM OTDEL1 WHERE ID = 2"), QStringLiteral("0"));
    QCOMPARE(td.onDisk("SELECT FIO FROM SOTR WHERE SOTR = 2"), QStringLiteral("Власов В.В."));  // left in place
}

// Both data rows run the same steps: staff filed under a department, and telephones filed under a
// hospital. detailSql takes the master key as %1.
void TestDirectory::detailsAreFiledUnderTheCurrentMaster_data()
{
    QTest::addColumn<QString>("masterGrid");
    QTest::addColumn<QString>("detailGrid");
    QTest::addColumn<QString>("detailNavigator");
    QTest::addColumn<QString>("masterNavigator");
    QTest::addColumn<QString>("nameField");
    QTest::addColumn<QString>("detailSql");  // name of the rows filed under master 2
    // The detail and master navigators are listed separately because inserting uses the detail's
    // navigator and deleting uses the master's.
    QTest::newRow("staff under a department") << "cxGrid1" << "cxGrid2" << "bsSkinDBNavigator1" << "bsSkinDBNavigator2"
                                              << "FIO" << "SELECT group_concat(FIO, ',') FROM SOTR WHERE SOTR = %1";
    QTest::newRow("telephones under a hospital") << "cxGrid3" << "cxGrid4" << "bsSkinDBNavigator4" << "bsSkinDBNavigator3"
                                                 << "BOL2" << "SELECT group_concat(BOL2, ',') FROM BOL1 WHERE BOL1 = %1";
}

void TestDirectory::detailsAreFiledUnderTheCurrentMaster()
{
    QFETCH(QString, masterGrid);
    QFETCH(QString, detailGrid);
    QFETCH(QString, detailNavigator);
    QFETCH(QString, masterNavigator);
    QFETCH(QString, nameField);
    QFETCH(QString, detailSql);
    TestDatabase td;
    seed(td);
    // Removing the one person under department 2 makes master row 1 empty in both data rows, as
    // hospital 2 already is.
    td.exec("DELETE FROM SOTR WHERE SOTR = 2");
    Window w;
    DataGrid *master = w.form->grid(masterGrid);
    DataGrid *detail = w.form->grid(detailGrid);
    click(master, 1);  // a master row with nothing under it
    QCOMPARE(detail->model()->rowCount(), 0);

    // Only the name is typed, yet the posted row must carry master key 2 on disk. The link is
    // therefore filled in from the current master, not typed.
    press(w.form->navigator(detailNavigator), RecordNavigator::Insert);
    QVERIFY(typeCell(detail, 0, nameField, "Новая запись"));
    press(w.form->navigator(detailNavigator), RecordNavigator::Post);
    QCOMPARE(td.onDisk(detailSql.arg(2)), QStringLiteral("Новая запись"));
    QCOMPARE(columnTexts(detail, nameField), QStringList{"Новая запись"});
    // Moving to master 0 and back shows that the detail set follows the current master row.
    click(master, 0);
    QVERIFY(!columnTexts(detail, nameField).contains(QStringLiteral("Новая запись")));
    click(master, 1);
    QCOMPARE(columnTexts(detail, nameField), QStringList{"Новая запись"});

    // Deleting the master leaves the detail row in its table, under no master.
    {
        DialogAnswerer answer({QMessageBox::Ok});
        press(w.form->navigator(masterNavigator), RecordNavigator::Delete);
        QCOMPARE(answer.count(), 1);
    }
    // The detail row stays on disk with key 2 even though no master has that key any more.
    QCOMPARE(td.onDisk(detailSql.arg(2)), QStringLiteral("Новая запись"));
    // rowCount is read again on each pass, after the deletion. No remaining master, whichever is
    // clicked, shows the row.
    for (int r = 0; r < master->model()->rowCount(); ++r) {
        click(master, r);
        QVERIFY(!columnTexts(detail, nameField).contains(QStringLiteral("Новая запись")));
    }
}

// Four cases for each of the two telephone fields; both fields share the same caption.
void TestDirectory::telephonesAreWholeNumbers_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // empty: refused
    for (const auto &[grid, field, caption] :
         {std::tuple{"cxGrid2", "TEL", "Телефон"}, std::tuple{"cxGrid4", "TELEPHONE", "Телефон"}}) {
        // The field name goes before each row tag so the tags stay unique across both fields, for
        // example "TEL: largest".
        const QString tag = QString::fromLatin1(field) + ": ";
        // The stored number drops the leading zeros, so the field holds a number and not the typed
        // text.
        QTest::newRow(qPrintable(tag + "leading zeros")) << grid << field << caption << "0012345" << "12345";
        // 2147483647 is the largest signed 32-bit value and is kept; one more is refused.
        QTest::newRow(qPrintable(tag + "largest")) << grid << field << caption << "2147483647" << "2147483647";
        QTest::newRow(qPrintable(tag + "one past the largest")) << grid << field << caption << "2147483648" << "";
        QTest::newRow(qPrintable(tag + "with a dash")) << grid << field << caption << "23-45-67" << "";
    }
}

// Types into row 0, posts with checkBrowseMode, then checks either a single refusal message that
// leaves disk and display unchanged, or the stored number with no message at all.
void TestDirectory::telephonesAreWholeNumbers()
{
    QFETCH(QString, grid);
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestDatabase td;
    seed(td);
    Window w;
    DataGrid *g = w.form->grid(grid);
    // TEL belongs to SOTR; the other field, TELEPHONE, belongs to BOL1.
    const QString table = field == QLatin1String("TEL") ? QStringLiteral("SOTR") : QStringLiteral("BOL1");
    // This takes the grid's row 0 to be the row with the lowest ID.
    const QString before = td.onDisk(QStringLiteral("SELECT %1 FROM %2 ORDER BY ID LIMIT 1").arg(field, table));
    // Built with no answers given; here it is only used to count and read the messages shown.
    DialogAnswerer answer;
    QVERIFY(typeCell(g, 0, field, typed));
    g->dataset()->checkBrowseMode();
    settle();
    const QString now = td.onDisk(QStringLiteral("SELECT %1 FROM %2 ORDER BY ID LIMIT 1").arg(field, table));
    if (stored.isEmpty()) {
        QTRY_COMPARE(answer.count(), 1);
        const QString message = answer.seen()[0].text;
        // The message must name the column by its caption in «» quotes, so the user sees which
        // cell was refused.
        QVERIFY2(message.contains(QStringLiteral("«%1»").arg(caption)), qPrintable(message));
        QCOMPARE(now, before);
        // The editor stays open on the refused text; Esc takes it back and the old number shows.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        // Esc raises no second message.
        QCOMPARE(answer.count(), 1);
        QCOMPARE(g->model()->displayText(0, g->columnOfField(field)), before);
    } else {
        // In the accepted case, disk and grid both show the stored form; "0012345", for example,
        // shows as 12345 in both.
        QCOMPARE(answer.count(), 0);
        QCOMPARE(now, stored);
        QCOMPARE(g->model()->displayText(0, g->columnOfField(field)), stored);
    }
}

// The position cell is edited with a combo box whose list is positionPickList(). Text picked from
// the list is stored whole, and typed text is cut to the field's 25 characters.
void TestDirectory::positionsListedInOrderAndTypedTextCut()
{
    TestDatabase td;
    seed(td);
    Window w;
    DataGrid *staff = w.grid("cxGrid2");
    const int column = staff->columnOfField("DOL");
    click(staff, 0, column);
    // Row 0 is Андреева; after the cell is made current, edit() opens its editor.
    staff->view()->edit(staff->model()->index(0, column));
    auto *combo = staff->view()->findChild<QComboBox *>(QStringLiteral("editor_DOL"));
    QVERIFY(combo);
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    // The combo must offer exactly the pick list and in the same order; the count and both ends
    // are pinned as well.
    QCOMPARE(offered, positionPickList());
    QCOMPARE(offered.size(), 14);
    QCOMPARE(offered.first(), QStringLiteral("Зав.отделением"));
    QCOMPARE(offered.last(), QStringLiteral("Служащая"));
    QCOMPARE(combo->maxVisibleItems(), 8);
    // Chosen from the list, the longest value is stored whole.
    combo->setCurrentIndex(int(offered.indexOf(QStringLiteral("Анестезиолог-реаниматолог"))));
    // Return commits the editor, and checkBrowseMode then posts the row so the value reaches disk.
    QTest::keyClick(combo, Qt::Key_Return);
    settle();
    w.form->table("Table1")->checkBrowseMode();
    QCOMPARE(td.onDisk("SELECT DOL FROM SOTR WHERE FIO = 'Андреева Н.Ф.'"), QStringLiteral("Анестезиолог-реаниматолог"));

    // Typed text is taken as it is, cut to the field's 25 characters.
    QVERIFY(typeCell(staff, 1, "DOL", "Заведующий хозяйственной частью"));
    w.form->table("Table1")->checkBrowseMode();
    // The 25th character is a blank: the file keeps it, a server stores text without trailing blanks.
    QCOMPARE(td.onDisk("SELECT DOL FROM SOTR WHERE FIO = 'Борисов А.А.'"),
             TestDatabase::storedText(QString("Заведующий хозяйственной частью").left(25)));
    // Every entry fits the 25 characters, so nothing picked from the list is ever cut.
    for (const QString &p : positionPickList())
        QVERIFY2(p.size() <= 25, qPrintable(p));
}

void TestDirectory::closingWritesWhatIsTypedOrStaysOpen()
{
    TestDatabase td;
    seed(td);
    Window w;
    DataGrid *staff = w.grid("cxGrid2");
    // A name typed and not yet posted is written when the window closes, not lost with the program.
    QVERIFY(typeCell(staff, 0, "FIO", QStringLiteral("Андреева Н.П.")));
    // Nothing is on disk yet: typeCell leaves the row edited but not posted.
    QCOMPARE(td.onDisk("SELECT count(*) FROM SOTR WHERE FIO = 'Андреева Н.П.'"), QStringLiteral("0"));
    // close() returns true and posts the pending edit on the way out.
    QVERIFY(w.form->close());
    QCOMPARE(td.onDisk("SELECT count(*) FROM SOTR WHERE FIO = 'Андреева Н.П.'"), QStringLiteral("1"));

    // A refused telephone still in its cell keeps the window open with the text.
    w.form->show();
    settle();
    DialogAnswerer answer;
    // Text in an integer field is refused at once with one message.
    QVERIFY(typeCell(staff, 0, "TEL", QStringLiteral("пять")));
    QTRY_COMPARE(answer.count(), 1);
    // close() returns false while the refused text is still in its cell, and the window stays
    // visible.
    QVERIFY(!w.form->close());
    QVERIFY(w.form->isVisible());
    auto *line = staff->view()->findChild<QLineEdit *>(QStringLiteral("editor_TEL"));
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("пять"));
    // The stored telephone keeps its seeded value under the renamed person.
    QCOMPARE(td.onDisk("SELECT TEL FROM SOTR WHERE FIO = 'Андреева Н.П.'"), QStringLiteral("21101"));
    // Esc drops the refused text, and after that the window closes.
    QTest::keyClick(line, Qt::Key_Escape);
    settle();
    QVERIFY(w.form->close());
}

// QTEST_MAIN makes a QApplication because these tests drive real widgets.
QTEST_MAIN(TestDirectory)
#include "test_directory.moc"
