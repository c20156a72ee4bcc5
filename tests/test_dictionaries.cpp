// The five diagnosis dictionary windows, opened from the main window's menu, offscreen.
#include "DataGrid.h"
#include "DataSource.h"
#include "DatasetModel.h"
#include "Dataset.h"
#include "DialogAnswerer.h"
#include "DictionaryWindows.h"
#include "GridHeader.h"
#include "RecordNavigator.h"
#include "SearchWindow.h"
#include "TestDatabase.h"
#include "MenuProgram.h"

#include <QComboBox>
#include <QScrollBar>
#include <QSignalSpy>

using namespace orvelan;
using namespace orvelan::menu;

namespace {

// Entries "<prefix> 01" … "<prefix> nn" of a dictionary table, keys 1 … n.
void fillDictionary(TestDatabase &td, const QString &table, const QString &field, int n, const QString &prefix)
{
    for (int i = 1; i <= n; ++i)
        td.exec(QStringLiteral("INSERT INTO %1 (ID, \"%2\") VALUES (%3, '%4 %5')")
                    .arg(table, field)
                    .arg(i)
                    .arg(prefix)
                    .arg(i, 2, 10, QLatin1Char('0')));
}

// Whether a row is wholly in sight (the column is wider than the window, so only its height counts).
bool rowInSight(DataGrid *g, int row)
{
    const QRect cell = g->view()->visualRect(g->model()->index(row, 0));
    return cell.isValid() && cell.top() >= 0 && cell.bottom() <= g->view()->viewport()->height();
}

QStringList comboTexts(QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Opens a lookup cell's drop-down as the user does and lists what it offers.
QStringList lookupOffers(DataGrid *g, int row, const QString &field)
{
    clickCell(g, row, g->columnOfField(field));
    g->view()->edit(g->view()->currentIndex());
    auto *combo = g->view()->findChild<QComboBox *>(QStringLiteral("editor_") + field);
    if (!combo)
        return {QStringLiteral("<no drop-down>")};
    const QStringList offers = comboTexts(combo);
    QTest::keyClick(combo, Qt::Key_Escape);
    settle();
    return offers;
}

}  // namespace

class TestDictionaries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Orvelan 1.0")); }
    void shapeOfEachWindow_data();
    void shapeOfEachWindow();
    void reopeningPosition_data();
    void reopeningPosition();
    void noScrollBarsYetTheGridFollowsTheRow();
    void entryHoldsNoMoreThanItsField_data();
    void entryHoldsNoMoreThanItsField();
    void closingWritesTheEntryBeingTyped_data();
    void closingWritesTheEntryBeingTyped();
    void failedOpenIsSilentUntilALaterShowing();
    void changesReachRegistersAndSearchWithoutRestart_data();
    void changesReachRegistersAndSearchWithoutRestart();
    void deletingAnEntryLeavesTheCasesReferringToIt();
};

void TestDictionaries::shapeOfEachWindow_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("column");
    // "MKB" in the two column captions below is typed in Latin letters.
    QTest::newRow("TForm2") << "N2" << "TForm2" << "Диагноз МКБ-10 терапия" << QSize(492, 320) << "Table1"
                            << "DataSource1" << "DIAGNOZ.db" << "NAME_DIAGNOZ" << "Диагноз МКБ-10 терапия";
    QTest::newRow("TForm3") << "N3" << "TForm3" << "Диагноз МКБ-10 умершие клинический" << QSize(492, 320) << "Table15"
                            << "DataSource15" << "TYPE_WORK.db" << "NAME_LONG" << "Диагноз МКБ-10";
    QTest::newRow("TForm4") << "N101" << "TForm4" << "Диагноз МКБ-10 отравления" << QSize(492, 320) << "Table13"
                            << "DataSource13" << "OT_R.db" << "MKB" << QStringLiteral("Диагноз ") + "MKB" + "-10";
    QTest::newRow("TForm5") << "N102" << "TForm5" << "Диагоз МКБ-10 реанимация" << QSize(484, 269) << "Table14"
                            << "DataSource14" << "OT_R1.db" << "MKB" << QStringLiteral("Диагноз ") + "MKB" + "-10";
    QTest::newRow("TForm7") << "N103" << "TForm7" << "Диагноз МКБ-10 умершие патологоанатомический" << QSize(492, 320)
                            << "Table16" << "DataSource16" << "PATANATOM.db" << "NAME_LONG" << "Диагноз МКБ-10";
}

// What the window shows when the menu opens it: its caption and size, one centred column of
// 80 characters over the dictionary's text, the row indicator, no filter buttons, no scroll
// bars even with more entries than fit, and a navigator of ten buttons across the bottom.
void TestDictionaries::shapeOfEachWindow()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    QFETCH(QString, table);
    QFETCH(QString, source);
    QFETCH(QString, file);
    QFETCH(QString, field);
    QFETCH(QString, column);
    TestDatabase td;
    fillDictionary(td, file.chopped(3), field, 40, QStringLiteral("Запись"));
    Program p;
    auto *w = p.window<DictionaryWindow>(window.toLatin1().constData());
    QVERIFY(w);
    QVERIFY(w->isHidden());
    QVERIFY2(w->findChild<Dataset *>(table)->isActive(), "the table opens with the window's creation");

    const QString shown = p.whileShown(item.toLatin1().constData(), [&](QDialog *d) {
        QCOMPARE(d, static_cast<QDialog *>(w));
        QCOMPARE(d->windowTitle(), caption);
        QCOMPARE(d->size(), size);
        QCOMPARE(d->minimumSize(), d->maximumSize());
        QVERIFY(d->isModal());

        auto *t = d->findChild<Dataset *>(table);
        QVERIFY(t);
        QCOMPARE(t->tableName(), file);
        QCOMPARE(d->findChild<DataSource *>(source)->dataset(), t);

        auto *g = d->findChild<DataGrid *>(QStringLiteral("cxGrid1"));
        QVERIFY(g);
        QCOMPARE(g->view()->objectName(), QStringLiteral("cxGrid1DBTableView1"));
        QCOMPARE(g->accessibleName(), caption);
        QCOMPARE(g->view()->accessibleName(), caption);
        QCOMPARE(g->model()->columnCount(), 1);
        QCOMPARE(g->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), column);
        QCOMPARE(g->model()->column(0).field, field);
        QVERIFY(g->model()->column(0).headerAlignment & Qt::AlignHCenter);
        const int zero = g->view()->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        QCOMPARE(g->view()->columnWidth(0), 80 * zero + 4);
        QVERIFY(g->view()->verticalHeader()->isVisible());
        QVERIFY(!g->header()->hasFilterButtons());
        QCOMPARE(g->model()->rowCount(), 40);
        QVERIFY(!g->view()->verticalScrollBar()->isVisible());
        QVERIFY(!g->view()->horizontalScrollBar()->isVisible());  // the column is wider than the window

        auto *n = d->findChild<RecordNavigator *>(QStringLiteral("bsSkinDBNavigator1"));
        QVERIFY(n);
        QCOMPARE(n->height(), 25);
        QCOMPARE(n->width(), d->width());
        QCOMPARE(n->geometry().bottom(), d->rect().bottom());
        QCOMPARE(g->geometry().bottom() + 1, n->geometry().top());
        QCOMPARE(g->geometry().top(), 0);
        QVERIFY(n->button(RecordNavigator::Insert)->isEnabled());
    });
    QCOMPARE(shown, window);
    if (column.contains(QLatin1String("MKB"))) {  // the letters really are Latin
        const int at = column.indexOf(QLatin1String("MKB"));
        for (int i = at; i < at + 3; ++i)
            QVERIFY(column[i].unicode() < 0x80);
    }
}

void TestDictionaries::reopeningPosition_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("rowAfterReopening");
    QTest::newRow("TForm2 starts again at the first entry") << "N2" << "DIAGNOZ" << "NAME_DIAGNOZ" << 0;
    QTest::newRow("TForm3 starts again at the first entry") << "N3" << "TYPE_WORK" << "NAME_LONG" << 0;
    QTest::newRow("TForm4 keeps the tenth entry") << "N101" << "OT_R" << "MKB" << 9;
    QTest::newRow("TForm5 keeps the tenth entry") << "N102" << "OT_R1" << "MKB" << 9;
    QTest::newRow("TForm7 keeps the tenth entry") << "N103" << "PATANATOM" << "NAME_LONG" << 9;
}

// Moving to the tenth entry, closing and showing the window again.
void TestDictionaries::reopeningPosition()
{
    QFETCH(QString, item);
    QFETCH(QString, file);
    QFETCH(QString, field);
    QFETCH(int, rowAfterReopening);
    TestDatabase td;
    fillDictionary(td, file, field, 15, QStringLiteral("Диагноз"));
    Program p;
    const QByteArray menu = item.toLatin1();
    Dataset *table = nullptr;
    p.whileShown(menu.constData(), [&](QDialog *d) {
        auto *w = static_cast<DictionaryWindow *>(d);
        table = w->table();
        QCOMPARE(w->grid()->view()->currentIndex().row(), 0);
        for (int i = 0; i < 9; ++i)
            press(w->navigator(), RecordNavigator::Next);
        QCOMPARE(table->value(field).toString(), QStringLiteral("Диагноз 10"));
        QCOMPARE(w->grid()->view()->currentIndex().row(), 9);
    });
    QVERIFY(table);
    QCOMPARE(table->isActive(), rowAfterReopening != 0);  // only TForm2 and TForm3 close their table
    p.whileShown(menu.constData(), [&](QDialog *d) {
        auto *w = static_cast<DictionaryWindow *>(d);
        QVERIFY(table->isActive());
        QCOMPARE(table->recNo(), rowAfterReopening);
        QCOMPARE(w->grid()->view()->currentIndex().row(), rowAfterReopening);
        QCOMPARE(table->value(field).toString(), QStringLiteral("Диагноз %1").arg(rowAfterReopening + 1, 2, 10, QLatin1Char('0')));
    });
}

// No scroll bar is ever shown, yet the focused row stays in sight when the navigator or the
// keyboard moves it past the rows that fit.
void TestDictionaries::noScrollBarsYetTheGridFollowsTheRow()
{
    TestDatabase td;
    fillDictionary(td, QStringLiteral("OT_R"), QStringLiteral("MKB"), 60, QStringLiteral("T"));
    Program p;
    p.whileShown("N101", [&](QDialog *d) {
        auto *w = static_cast<DictionaryWindow *>(d);
        DataGrid *g = w->grid();
        QVERIFY(!rowInSight(g, 59));
        press(w->navigator(), RecordNavigator::Last);
        QCOMPARE(g->view()->currentIndex().row(), 59);
        QVERIFY(rowInSight(g, 59));
        QVERIFY(!rowInSight(g, 0));
        press(w->navigator(), RecordNavigator::First);
        QVERIFY(rowInSight(g, 0));

        g->view()->setFocus();
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(g->view(), Qt::Key_Down);
        settle();
        QCOMPARE(w->table()->recNo(), 30);
        QVERIFY(rowInSight(g, 30));
        QTest::keyClick(g->view(), Qt::Key_End, Qt::ControlModifier);
        settle();
        QCOMPARE(w->table()->recNo(), 59);
        QVERIFY(rowInSight(g, 59));
        QVERIFY(!g->view()->verticalScrollBar()->isVisible());
        QVERIFY(!g->view()->horizontalScrollBar()->isVisible());
    });
}

void TestDictionaries::entryHoldsNoMoreThanItsField_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("width");
    QTest::newRow("TForm2") << "N2" << "DIAGNOZ" << "NAME_DIAGNOZ" << 100;
    QTest::newRow("TForm3") << "N3" << "TYPE_WORK" << "NAME_LONG" << 70;
    QTest::newRow("TForm5") << "N102" << "OT_R1" << "MKB" << 40;
}

// A new entry typed longer than the field keeps only what the field holds; its key comes from
// the table.
void TestDictionaries::entryHoldsNoMoreThanItsField()
{
    QFETCH(QString, item);
    QFETCH(QString, file);
    QFETCH(QString, field);
    QFETCH(int, width);
    TestDatabase td;
    fillDictionary(td, file, field, 3, QStringLiteral("Старая"));
    Program p;
    const QString typed = QString(width + 20, QChar(u'Ж'));
    p.whileShown(item.toLatin1().constData(), [&](QDialog *d) {
        auto *w = static_cast<DictionaryWindow *>(d);
        press(w->navigator(), RecordNavigator::Insert);
        QLineEdit *line = typeIntoCell(w->grid(), w->grid()->model()->currentModelRow(), field, typed);
        QVERIFY(line);
        press(w->navigator(), RecordNavigator::Post);
    });
    QCOMPARE(td.onDisk(QStringLiteral("SELECT ID, \"%1\" FROM %2 WHERE ID > 3").arg(field, file)),
             QStringLiteral("4|") + typed.left(width));
}

void TestDictionaries::closingWritesTheEntryBeingTyped_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::newRow("TForm2") << "N2" << "DIAGNOZ" << "NAME_DIAGNOZ";
    QTest::newRow("TForm3") << "N3" << "TYPE_WORK" << "NAME_LONG";
    QTest::newRow("TForm4") << "N101" << "OT_R" << "MKB";
    QTest::newRow("TForm5") << "N102" << "OT_R1" << "MKB";
    QTest::newRow("TForm7") << "N103" << "PATANATOM" << "NAME_LONG";
}

// An entry still being typed is written when the window closes (TForm2 and TForm3 then close
// their table, the others keep it open). When the database refuses it, the error is shown and
// the window stays open with the typing in place.
void TestDictionaries::closingWritesTheEntryBeingTyped()
{
    QFETCH(QString, item);
    QFETCH(QString, file);
    QFETCH(QString, field);
    TestDatabase td;
    fillDictionary(td, file, field, 2, QStringLiteral("Есть"));
    Program p;
    const QByteArray menu = item.toLatin1();
    const QString count = QStringLiteral("SELECT count(*) FROM %1 WHERE \"%2\" = '%3'").arg(file, field);

    // An edit of an entry, its editor still open when the close box is clicked.
    p.whileShown(menu.constData(), [&](QDialog *d) {
        auto *w = static_cast<DictionaryWindow *>(d);
        QVERIFY(typeIntoCell(w->grid(), 1, field, QStringLiteral("Исправлено"), false));
        QVERIFY(d->close());
        QVERIFY(d->isHidden());
        QCOMPARE(w->table()->state(), w->decl().closesTable ? Dataset::State::Inactive : Dataset::State::Browse);
    });
    QCOMPARE(td.onDisk(count.arg(QStringLiteral("Исправлено"))), QStringLiteral("1"));

    // A new entry the database refuses.
    td.addRefusal(QStringLiteral("refuse"), QStringLiteral("BEFORE INSERT"), file, QStringLiteral("запись отклонена"));
    DialogAnswerer answers;
    p.whileShown(menu.constData(), [&](QDialog *d) {
        auto *w = static_cast<DictionaryWindow *>(d);
        press(w->navigator(), RecordNavigator::Insert);
        QVERIFY(typeIntoCell(w->grid(), w->grid()->model()->currentModelRow(), field, QStringLiteral("Новая"), false));
        QVERIFY(!d->close());
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers.seen()[0].title, QStringLiteral("Orvelan 1.0"));
        QCOMPARE(answers.seen()[0].icon, QMessageBox::Critical);
        // The trigger's own words, the same on either storage.
        QCOMPARE(answers.seen()[0].text, QStringLiteral("База данных отклонила запись (запись отклонена)"));
        QVERIFY(d->isVisible());
        QVERIFY(w->table()->isActive());
        QCOMPARE(w->table()->state(), Dataset::State::Insert);
        QCOMPARE(w->table()->value(field).toString(), QStringLiteral("Новая"));

        // Once the database takes it, closing writes it.
        td.dropTrigger(QStringLiteral("refuse"), file);
        QVERIFY(d->close());
        QVERIFY(d->isHidden());
    });
    QCOMPARE(answers.count(), 1);
    QCOMPARE(td.onDisk(count.arg(QStringLiteral("Новая"))), QStringLiteral("1"));
}

// A table that cannot be opened when the window is shown leaves an empty grid and a disabled
// navigator, without a message; the next showing that can open it shows the first entry.
void TestDictionaries::failedOpenIsSilentUntilALaterShowing()
{
    TestDatabase td;
    fillDictionary(td, QStringLiteral("TYPE_WORK"), QStringLiteral("NAME_LONG"), 5, QStringLiteral("Клин"));
    Program p;
    DialogAnswerer answers;
    p.whileShown("N3", [](QDialog *) {});  // closing closes the table
    td.exec(QStringLiteral("ALTER TABLE TYPE_WORK RENAME TO TYPE_WORK_AWAY"));
    p.whileShown("N3", [&](QDialog *d) {
        auto *w = static_cast<DictionaryWindow *>(d);
        QVERIFY(!w->table()->isActive());
        QCOMPARE(w->grid()->model()->rowCount(), 0);
        for (int b = 0; b < RecordNavigator::ButtonCount; ++b)
            QVERIFY(!w->navigator()->button(RecordNavigator::Button(b))->isEnabled());
    });
    QCOMPARE(answers.count(), 0);

    td.exec(QStringLiteral("ALTER TABLE TYPE_WORK_AWAY RENAME TO TYPE_WORK"));
    p.whileShown("N3", [&](QDialog *d) {
        auto *w = static_cast<DictionaryWindow *>(d);
        QVERIFY(w->table()->isActive());
        QCOMPARE(w->grid()->model()->rowCount(), 5);
        QCOMPARE(w->grid()->view()->currentIndex().row(), 0);
        QVERIFY(w->navigator()->button(RecordNavigator::Next)->isEnabled());
    });
    QCOMPARE(answers.count(), 0);
}

void TestDictionaries::changesReachRegistersAndSearchWithoutRestart_data()
{
    QTest::addColumn<QString>("dictionaryItem");
    QTest::addColumn<QString>("dictionary");   // table.field
    QTest::addColumn<QString>("registerItem");
    QTest::addColumn<QString>("patients");     // patient grid, navigator, lookup field
    QTest::addColumn<int>("searchGrid");
    QTest::addColumn<QString>("searchLookup");
    QTest::addColumn<QString>("seed");         // the case, referring to the entry "Прежний"
    QTest::addColumn<bool>("byText");          // the case stores the entry's text, not its key
    QTest::newRow("therapy") << "N2" << "DIAGNOZ.NAME_DIAGNOZ" << "N7" << "cxGrid2|bsSkinDBNavigator2|DIAGNOZ1" << 1
                             << "DIAGNOZ1" << "INSERT INTO FIO (ID_OBS, FIO, DIAGNOZ) VALUES (1, 'Тестов', 1)" << false;
    QTest::newRow("intoxications") << "N101" << "OT_R.MKB" << "N6" << "cxGrid4|bsSkinDBNavigator4|DIAGNOZ3" << 2
                                   << "DIAGNOZ2" << "INSERT INTO OTR3 (OT, FIO, DIADNOZ) VALUES (1, 'Тестов', '1')" << false;
    QTest::newRow("reanimation") << "N102" << "OT_R1.MKB" << "N8" << "cxGrid6|bsSkinDBNavigator6|DIAGNOZ1" << 3
                                 << "DIAGNOZ4" << "INSERT INTO OTR5 (ID_OBS, FIO, DIAGNOZ) VALUES (1, 'Тестов', 1)" << false;
    QTest::newRow("deceased clinical") << "N3" << "TYPE_WORK.NAME_LONG" << "N9" << "cxGrid8|bsSkinDBNavigator8|KLIN" << 4
                                       << "KLIN" << "INSERT INTO MORE (MOR, FIO, \"DIAGN KLIN\") VALUES (1, 'Тестов', 'Прежний')"
                                       << true;
    QTest::newRow("deceased pathological") << "N103" << "PATANATOM.NAME_LONG" << "N9" << "cxGrid8|bsSkinDBNavigator8|PAT" << 4
                                           << "PAT" << "INSERT INTO MORE (MOR, FIO, \"DIAGN PAT\") VALUES (1, 'Тестов', 'Прежний')"
                                           << true;
}

// An entry changed and one added in a dictionary window: the register's drop-down offers them
// the next time it opens, its lookup cell shows the change once the rows are read again, and the
// next search shows and offers them too. The Deceased cases store the entry's old text, which
// then matches no entry.
void TestDictionaries::changesReachRegistersAndSearchWithoutRestart()
{
    QFETCH(QString, dictionaryItem);
    QFETCH(QString, dictionary);
    QFETCH(QString, registerItem);
    QFETCH(QString, patients);
    QFETCH(int, searchGrid);
    QFETCH(QString, searchLookup);
    QFETCH(QString, seed);
    QFETCH(bool, byText);
    const QString dictTable = dictionary.section(QLatin1Char('.'), 0, 0);
    const QString dictField = dictionary.section(QLatin1Char('.'), 1);
    TestDatabase td;
    for (const char *forms : {"OTR2 (ID, OTR)", "OTRAVLENIYA (ID_OTR, NAME_LONG)", "OTR4 (ID_OTR, NAME_LONG)",
                              "OTR6 (ID_OTR, NAME_LONG)"})
        td.exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'Форма')").arg(QLatin1String(forms)));
    td.exec(QStringLiteral("INSERT INTO %1 (ID, \"%2\") VALUES (1, 'Прежний')").arg(dictTable, dictField));
    td.exec(seed);
    Program p;
    p.action(registerItem.toLatin1().constData())->trigger();
    auto *grid = p.own<DataGrid>(patients.section(QLatin1Char('|'), 0, 0).toLatin1().constData());
    auto *navigator = p.own<RecordNavigator>(patients.section(QLatin1Char('|'), 1, 1).toLatin1().constData());
    const QString lookup = patients.section(QLatin1Char('|'), 2);
    QVERIFY(grid && navigator);
    const int lookupColumn = grid->columnOfField(lookup);
    QCOMPARE(grid->model()->displayText(0, lookupColumn), QStringLiteral("Прежний"));

    // The search has found the case before the dictionary changes.
    p.whileShown("N4", [&](QDialog *d) {
        auto *s = static_cast<TForm6 *>(d);
        typeText(s->sEdit1(), QStringLiteral("Тестов"));
        s->cxButton1Click();
        DataGrid *g = s->grid(searchGrid);
        QCOMPARE(g->model()->displayText(0, g->columnOfField(searchLookup)), QStringLiteral("Прежний"));
    });

    p.whileShown(dictionaryItem.toLatin1().constData(), [&](QDialog *d) {
        auto *w = static_cast<DictionaryWindow *>(d);
        QVERIFY(typeIntoCell(w->grid(), 0, dictField, QStringLiteral("Исправленный")));
        press(w->navigator(), RecordNavigator::Insert);
        QVERIFY(typeIntoCell(w->grid(), w->grid()->model()->currentModelRow(), dictField, QStringLiteral("Добавленный")));
        press(w->navigator(), RecordNavigator::Post);
    });
    QCOMPARE(td.onDisk(QStringLiteral("SELECT group_concat(\"%1\", ',') FROM %2").arg(dictField, dictTable)),
             QStringLiteral("Исправленный,Добавленный"));

    const QStringList offered{QStringLiteral("Исправленный"), QStringLiteral("Добавленный")};
    QCOMPARE(lookupOffers(grid, 0, lookup), offered);
    press(navigator, RecordNavigator::Refresh);
    const QString shown = byText ? QString() : QStringLiteral("Исправленный");
    QCOMPARE(grid->model()->displayText(0, lookupColumn), shown);

    p.whileShown("N4", [&](QDialog *d) {
        auto *s = static_cast<TForm6 *>(d);
        s->cxButton1Click();
        DataGrid *g = s->grid(searchGrid);
        QCOMPARE(g->model()->rowCount(), 1);
        QCOMPARE(g->model()->displayText(0, g->columnOfField(searchLookup)), shown);
        QCOMPARE(lookupOffers(g, 0, searchLookup), offered);
    });
}

// Deleting an entry that a case refers to asks first and leaves the case as it was; its lookup
// cell is empty once the rows are read again, and a later entry never takes over its key.
void TestDictionaries::deletingAnEntryLeavesTheCasesReferringToIt()
{
    TestDatabase td;
    td.exec("INSERT INTO OTR2 (ID, OTR) VALUES (1, 'Форма')");
    td.exec("INSERT INTO OT_R (ID, MKB) VALUES (1, 'T40 Опиоиды'), (2, 'T42 Седативные')");
    td.exec("INSERT INTO OTR3 (OT, FIO, DIADNOZ) VALUES (1, 'Сидоров', '2')");
    Program p;
    auto *cases = p.own<DataGrid>("cxGrid4");
    const int column = cases->columnOfField("DIAGNOZ3");
    QCOMPARE(cases->model()->displayText(0, column), QStringLiteral("T42 Седативные"));
    DialogAnswerer answers{QMessageBox::Cancel, QMessageBox::Ok};
    p.whileShown("N101", [&](QDialog *d) {
        auto *w = static_cast<DictionaryWindow *>(d);
        press(w->navigator(), RecordNavigator::Last);
        press(w->navigator(), RecordNavigator::Delete);  // Cancel
        QCOMPARE(w->grid()->model()->rowCount(), 2);
        press(w->navigator(), RecordNavigator::Delete);  // OK
        QCOMPARE(w->grid()->model()->rowCount(), 1);
        press(w->navigator(), RecordNavigator::Insert);
        QVERIFY(typeIntoCell(w->grid(), w->grid()->model()->currentModelRow(), "MKB", QStringLiteral("T43 Новая")));
        press(w->navigator(), RecordNavigator::Post);
    });
    QCOMPARE(answers.count(), 2);
    QCOMPARE(answers.seen()[0].text, QStringLiteral("Delete record?"));
    QCOMPARE(td.onDisk("SELECT group_concat(ID || ':' || MKB, ',') FROM OT_R"), QStringLiteral("1:T40 Опиоиды,3:T43 Новая"));
    QCOMPARE(td.onDisk("SELECT DIADNOZ FROM OTR3"), QStringLiteral("2"));
    press(p.own<RecordNavigator>("bsSkinDBNavigator4"), RecordNavigator::Refresh);
    QCOMPARE(cases->model()->displayText(0, column), QString());
}

QTEST_MAIN(TestDictionaries)
#include "test_dictionaries.moc"
