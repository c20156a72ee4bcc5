// The paid-services window over a small database, driven through its real widgets, offscreen.
#include "CaptionButton.h"
#include "CaptionPlate.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "DateBox.h"
#include "DialogAnswerer.h"
#include "GradientPanel.h"
#include "OneRowResultGrid.h"
#include "PaidServicesWindow.h"
#include "TestDatabase.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableView>
#include <QTest>
#include <memory>

using namespace orvelan;
using namespace orvelan::driver;

namespace {

// Payments of March 2024 and around it: both ends of the month, one patient twice, one without
// a date, one without a sum.
void seedPayments(TestDatabase &td)
{
    // Eight rows, seven with a sum, which gives the overall figures 7 and
    // 500+300+1000+200+700+400+50 = 3150. Whole March takes the rows of the 1st (two), 10th, 15th
    // and 31st. The 10th has no sum, so the month shows 4 payments and 500+300+1000+200 = 2000.
    td.exec("INSERT INTO PLATA (DATA, FIO, IST, USLUGA, CHEK, SUMMA) VALUES "
            "('2024-03-01', 'Иванов И.И.', 12, 'ЭКГ', 1001, 500),"
            "('2024-03-01', 'Иванов И.И.', 12, 'УЗИ', 1002, 300),"
            "('2024-03-15', 'Петров П.П.', 14, 'Плазмаферез', 1003, 1000),"
            "('2024-03-31', 'Сидоров С.С.', 15, 'ЭКГ', 1004, 200),"
            "('2024-04-01', 'Козлов К.К.', 16, 'ЭКГ', 1005, 700),"
            "(NULL, 'Орлов О.О.', 17, 'ЭКГ', 1006, 400),"
            "('2024-03-10', 'Белов Б.Б.', 18, 'ЭКГ', 1007, NULL),"
            "('2024-02-29', 'Зайцев З.З.', 19, 'ЭКГ', 1008, 50)");
}

struct Window {
    // Each test builds its own Window after seeding its TestDatabase, so the form opens over rows
    // that are already there. Its start-up totals therefore reflect exactly the seeded data.
    std::unique_ptr<TForm10> form{new TForm10};
    Window()
    {
        // Showing and then settling lets the form open its datasets and finish layout before any
        // widget is read.
        form->show();
        settle();
    }
    // Types a date into a date box as the keyboard does ("" empties it).
    void typeDate(DateBox *box, const QString &text)
    {
        // Focus comes first so the key clicks reach the box. Ctrl+A then Delete clears what it
        // held, so a typed date never merges with the previous one and an empty text leaves the
        // box blank.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        if (!text.isEmpty())
            typeText(box, text);
        settle();
    }
    void count()
    {
        // The real button is clicked, so a count takes the same path as a user's press; settling
        // lets the result grids refresh before they are read.
        QTest::mouseClick(form->countButton(), Qt::LeftButton);
        settle();
    }
    // Reads the single row of the result grid as patients, then sum; an empty sum cell reads as an
    // empty string.
    QStringList period() const { return {form->periodGrid()->text(0), form->periodGrid()->text(1)}; }
    QStringList overall() const { return {form->overallGrid()->text(0), form->overallGrid()->text(1)}; }
};

// Expected sums are formatted through the system locale, the same way the grids show them, so
// comparisons hold whatever digit grouping the machine uses.
QString number(qlonglong n) { return QLocale::system().toString(n); }

}  // namespace

class TestPaidServices : public QObject {
    Q_OBJECT
private slots:
    // The error dialog is expected to carry this name as its title.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Orvelan 1.0")); }
    void arrangedAsDeclared();
    void beforeTheFirstCountNothingIsInThePeriod();
    void datesFromTheCalendarOrTheKeyboard();
    void periodSums_data();
    void periodSums();
    void paymentPostedLaterCountsInThePeriodOnly();
    void failingCountShowsTheErrorAndEmptiesThePeriod();
    void pricesFollowTheCategory();
    void noCategoryShowsNoServices();
};

void TestPaidServices::arrangedAsDeclared()
{
    TestDatabase td;
    Window w;
    TForm10 *f = w.form.get();
    QCOMPARE(f->windowTitle(), QStringLiteral("Платные услуги"));
    QCOMPARE(f->size(), QSize(698, 569));

    // Tables and queries, open, with their files, index and link.
    const struct {
        const char *name, *file, *index;
    } tables[] = {{"Table1", "PLATA.db", ""}, {"Table2", "KATEGOR.db", ""}, {"Table3", "USLUGA.db", "CEN"}};
    // Each dataset must be open and bound to its file; only Table3 has an index.
    for (const auto &t : tables) {
        Dataset *d = f->table(QString::fromLatin1(t.name));
        QVERIFY2(d && d->isActive(), t.name);
        QCOMPARE(d->tableName(), QString::fromLatin1(t.file));
        QCOMPARE(d->indexName(), QString::fromLatin1(t.index));
    }
    // Table3 being driven by Table2 is what lets the price list follow the chosen category.
    QCOMPARE(f->table("Table3")->masterSource(), f->table("Table2"));
    QVERIFY(f->table("Query1")->isActive() && f->table("Query2")->isActive());

    // Bands under their plates, with the stated sizes.
    const std::pair<const char *, QSize> panels[] = {{"sPanel2", {641, 145}}, {"sPanel3", {633, 193}}, {"sPanel4", {633, 81}}};
    for (const auto &[name, size] : panels)
        QCOMPARE(f->findChild<GradientPanel *>(QString::fromLatin1(name))->size(), size);
    QStringList plates;
    // Plate captions are compared in the order findChildren returns them.
    for (CaptionPlate *p : f->findChildren<CaptionPlate *>())
        plates << p->text();
    QCOMPARE(plates, (QStringList{"Уплатившие", "Расценки", "Статистика"}));

    // Grids: columns, widths, settings; the navigators beneath them.
    const struct {
        const char *grid, *navigator;
        QStringList captions;
        bool filtering, scrollBars;
    } grids[] = {
        {"cxGrid1", "bsSkinDBNavigator1", {"Дата", "Ф.И.О.", "№ истории", "Услуга", "№ чека", "Сумма"}, true, true},
        {"cxGrid2", "bsSkinDBNavigator2", {"Категория"}, false, false},
        {"cxGrid3", "bsSkinDBNavigator3", {"Услуга", "Цена"}, false, false},
    };
    for (const auto &g : grids) {
        DataGrid *grid = f->grid(QString::fromLatin1(g.grid));
        QVERIFY2(grid, g.grid);
        QStringList captions;
        // Captions are read through the model's header data, as the view shows them, not from
        // field names.
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            captions << grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(captions, g.captions);
        QCOMPARE(grid->settings().columnFiltering, g.filtering);
        // A grid counts as having scroll bars unless its vertical policy is always off.
        QCOMPARE(grid->view()->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff, g.scrollBars);
        QVERIFY(grid->view()->verticalHeader()->isVisible());  // the row indicator
        QVERIFY(!grid->accessibleName().isEmpty());
        RecordNavigator *n = f->navigator(QString::fromLatin1(g.navigator));
        QVERIFY2(n && n->parentWidget() == grid->parentWidget(), g.navigator);
        // Each navigator shares the grid's parent and starts at or below the grid's bottom edge.
        QVERIFY(n->geometry().top() >= grid->geometry().bottom());
        QVERIFY(!n->accessibleName().isEmpty() && n->accessibleName() != QStringLiteral("Навигатор записей"));
    }
    // A grid without scroll bars shows every column whole: nothing could bring a cut one into view.
    for (const auto &g : grids) {
        QTableView *v = f->grid(QString::fromLatin1(g.grid))->view();
        const int last = v->model()->columnCount() - 1;
        // Only grids without scroll bars must fit their last column inside the viewport; on
        // failure the message gives the column's position, width and the viewport width.
        if (!g.scrollBars)
            QVERIFY2(v->columnViewportPosition(last) + v->columnWidth(last) <= v->viewport()->width(),
                     qPrintable(QStringLiteral("%1: %2 + %3 > %4").arg(g.grid).arg(v->columnViewportPosition(last))
                                    .arg(v->columnWidth(last)).arg(v->viewport()->width())));
    }
    DataGrid *payments = f->grid("cxGrid1");
    QCOMPARE(payments->view()->columnWidth(payments->columnOfField("FIO")), 245);
    // Widths are in units of one digit's advance, e.g. with a 7-pixel '0' the history column must
    // be 15·7+4 = 109 pixels.
    const int zero = payments->view()->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    QCOMPARE(payments->view()->columnWidth(payments->columnOfField("IST")), 15 * zero + 4);
    QCOMPARE(payments->view()->columnWidth(payments->columnOfField("USLUGA")), 25 * zero + 4);
    QCOMPARE(f->grid("cxGrid2")->parentWidget()->width(), 223);

    // The statistics band: labels, date boxes, the navy button and the borderless result grids.
    auto *period = f->findChild<QGroupBox *>("bsSkinGroupBox1");
    QCOMPARE(period->title(), QStringLiteral("Сумма за период"));
    QCOMPARE(period->width(), 471);
    QCOMPARE(f->findChild<QGroupBox *>("bsSkinGroupBox2")->title(), QStringLiteral("Общая статистика"));
    QStringList order;
    for (QWidget *w : {static_cast<QWidget *>(f->findChild<QLabel *>("bsSkinStdLabel1")), static_cast<QWidget *>(f->fromDate()),
                       static_cast<QWidget *>(f->findChild<QLabel *>("bsSkinStdLabel2")), static_cast<QWidget *>(f->toDate()),
                       static_cast<QWidget *>(f->countButton()), static_cast<QWidget *>(f->periodGrid())}) {
        QCOMPARE(w->parentWidget(), period);
        order << QString::number(w->x());
    }
    // Strictly increasing x positions prove the labels, boxes, button and grid run left to right
    // in the stated order.
    for (int i = 1; i < order.size(); ++i)
        QVERIFY2(order[i].toInt() > order[i - 1].toInt(), qPrintable(order.join(' ')));
    QCOMPARE(f->findChild<QLabel *>("bsSkinStdLabel1")->text(), QStringLiteral("С"));
    QCOMPARE(f->findChild<QLabel *>("bsSkinStdLabel2")->text(), QStringLiteral("ПО"));
    QCOMPARE(f->fromDate()->objectName(), QStringLiteral("cxDateEdit1"));
    QCOMPARE(f->toDate()->objectName(), QStringLiteral("cxDateEdit2"));
    QVERIFY(f->fromDate()->isEmpty() && f->toDate()->isEmpty());
    QVERIFY(f->fromDate()->calendarWidget());
    for (DateBox *box : {f->fromDate(), f->toDate()})  // a whole date fits beside the calendar button
        QVERIFY2(box->width() >= box->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(box->objectName()).arg(box->width()).arg(box->sizeHint().width())));
    QCOMPARE(f->countButton()->text(), QStringLiteral("Считать"));
    QCOMPARE(f->countButton()->size(), QSize(97, 33));
    QCOMPARE(f->countButton()->captionColor(), QColor(Qt::darkBlue));
    // The period grid's right edge must stay inside the group box's contents rectangle, not just
    // inside its frame.
    QVERIFY2(f->periodGrid()->geometry().right() <= period->contentsRect().right(),
             qPrintable(QStringLiteral("%1 > %2").arg(f->periodGrid()->geometry().right()).arg(period->contentsRect().right())));
    QCOMPARE(f->periodGrid()->width(), 158);
    for (OneRowResultGrid *g : {f->periodGrid(), f->overallGrid()}) {
        QCOMPARE(g->frameShape(), QFrame::NoFrame);
        QCOMPARE(g->horizontalHeaderItem(0)->text(), QStringLiteral("Больных"));
        QCOMPARE(g->horizontalHeaderItem(1)->text(), QStringLiteral("Сумма"));
        QCOMPARE(g->horizontalHeaderItem(0)->textAlignment() & Qt::AlignHCenter, int(Qt::AlignHCenter));
        QCOMPARE(g->rowCount(), 1);
        // Each one-row grid must be at least tall enough to show its header and its row.
        QVERIFY(g->height() >= g->fittingHeight());
        QVERIFY(!g->accessibleName().isEmpty());
    }
    for (QWidget *w : {static_cast<QWidget *>(f->fromDate()), static_cast<QWidget *>(f->toDate()),
                       static_cast<QWidget *>(f->countButton())})
        QVERIFY(!w->accessibleName().isEmpty());
}

void TestPaidServices::beforeTheFirstCountNothingIsInThePeriod()
{
    TestDatabase td;
    seedPayments(td);
    Window w;
    // Before any count the period grid shows 0 patients and an empty sum, even though March
    // payments exist.
    QCOMPARE(w.period(), (QStringList{"0", ""}));
    // The overall totals count the undated payment, not the one without a sum.
    QCOMPARE(w.overall(), (QStringList{"7", number(3150)}));
    // The accessible description mirrors the cells, spelling an empty sum as a word so a screen
    // reader has something to say.
    QCOMPARE(w.form->periodGrid()->accessibleDescription(), QStringLiteral("Больных: 0, Сумма: пусто"));
    QCOMPARE(w.form->overallGrid()->accessibleDescription(), QStringLiteral("Больных: 7, Сумма: %1").arg(number(3150)));
}

void TestPaidServices::datesFromTheCalendarOrTheKeyboard()
{
    TestDatabase td;
    Window w;
    DateBox *box = w.form->fromDate();
    // The calendar of an empty box opens on this month, and a day chosen there fills the box.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 2));
    QCalendarWidget *calendar = box->calendarWidget();
    QTRY_VERIFY(calendar->isVisible());
    QCOMPARE(calendar->yearShown(), QDate::currentDate().year());
    QCOMPARE(calendar->monthShown(), QDate::currentDate().month());
    calendar->setSelectedDate(QDate(QDate::currentDate().year(), QDate::currentDate().month(), 5));
    // Return goes to the calendar's focus child when there is one, so the key reaches the widget
    // that accepts the choice.
    QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Return);
    QTRY_VERIFY(!calendar->isVisible());
    QCOMPARE(box->value(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 5));

    // Typed day first, with or without the dots; a leap day survives a month that lacks it.
    const std::pair<const char *, QDate> typed[] = {
        {"07.11.2023", QDate(2023, 11, 7)}, {"07112023", QDate(2023, 11, 7)}, {"29.02.2024", QDate(2024, 2, 29)},
        {"31.12.1999", QDate(1999, 12, 31)}};
    // Day comes first, dots are optional, and 29.02.2024 checks that a leap day is kept rather
    // than rolled into March.
    for (const auto &[text, date] : typed) {
        w.typeDate(box, QString::fromLatin1(text));
        QCOMPARE(box->value(), date);
    }
    // An empty text clears the box completely: no value and no leftover mask characters.
    w.typeDate(box, QString());
    QVERIFY(box->isEmpty());
    QCOMPARE(box->text().trimmed(), QString());
}

void TestPaidServices::periodSums_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("patients");
    // A sum of -1 means the sum cell is expected to be empty.
    QTest::addColumn<qlonglong>("sum");  // -1: empty
    QTest::newRow("whole month, both ends counted") << "01.03.2024" << "31.03.2024" << "4" << 2000LL;
    // Two payments of one patient on 1 March count as 2, so the figure counts payments with a sum,
    // not distinct names: 500+300 = 800.
    QTest::newRow("one day, one patient twice") << "01.03.2024" << "01.03.2024" << "2" << 800LL;
    QTest::newRow("to-date is the last day kept") << "02.03.2024" << "15.03.2024" << "1" << 1000LL;
    QTest::newRow("leap day") << "29.02.2024" << "29.02.2024" << "1" << 50LL;
    // A reversed period simply finds nothing; no error is raised.
    QTest::newRow("from after to") << "31.03.2024" << "01.03.2024" << "0" << -1LL;
    // The only row on 10 March has no sum, so it counts as neither a patient nor a sum.
    QTest::newRow("only a payment without a sum") << "10.03.2024" << "10.03.2024" << "0" << -1LL;
    // An open start takes 29 Feb 50 plus 1 Mar 500+300 plus 15 Mar 1000 = 1850 over 4 payments;
    // the undated row stays out.
    QTest::newRow("empty from-date opens the start") << "" << "15.03.2024" << "4" << 1850LL;
    // Adding 31 Mar 200 and 1 Apr 700 gives 2750 over 6; only the undated row is missing.
    QTest::newRow("empty from-date, every dated payment") << "" << "31.12.2099" << "6" << 2750LL;
    // An empty end date matches no payment, whatever the start.
    QTest::newRow("empty to-date counts nothing") << "01.01.2000" << "" << "0" << -1LL;
    QTest::newRow("both empty") << "" << "" << "0" << -1LL;
}

void TestPaidServices::periodSums()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, patients);
    QFETCH(qlonglong, sum);
    TestDatabase td;
    seedPayments(td);
    Window w;
    w.typeDate(w.form->fromDate(), from);
    w.typeDate(w.form->toDate(), to);
    QCOMPARE(w.form->fromDate()->isEmpty(), from.isEmpty());
    if (!from.isEmpty())
        QCOMPARE(w.form->fromDate()->value(), QDate::fromString(from, QStringLiteral("dd.MM.yyyy")));
    else
        QCOMPARE(w.form->fromDate()->value(), QDate(1899, 12, 30).addDays(-700000));
    w.count();
    // A negative sum stands for an empty cell; otherwise the sum is compared in locale format.
    QCOMPARE(w.period(), (QStringList{patients, sum < 0 ? QString() : number(sum)}));
    QVERIFY(w.form->periodGrid()->accessibleDescription().startsWith(QStringLiteral("Больных: ") + patients));
    // The overall totals are those of start-up whatever the period.
    QCOMPARE(w.overall(), (QStringList{"7", number(3150)}));
}

void TestPaidServices::paymentPostedLaterCountsInThePeriodOnly()
{
    TestDatabase td;
    seedPayments(td);
    Window w;
    w.typeDate(w.form->fromDate(), "01.03.2024");
    w.typeDate(w.form->toDate(), "31.03.2024");
    w.count();
    QCOMPARE(w.period(), (QStringList{"4", number(2000)}));

    // A payment entered through the grid and its navigator.
    DataGrid *grid = w.form->grid("cxGrid1");
    RecordNavigator *nav = w.form->navigator("bsSkinDBNavigator1");
    press(nav, RecordNavigator::Insert);
    // After Insert, the current model row is the new, still unposted record, so the cells are
    // typed there.
    const int row = grid->model()->currentModelRow();
    QVERIFY(typeCell(grid, row, "FIO", "Новиков Н.Н."));
    QVERIFY(typeCell(grid, row, "SUMMA", "1500"));
    Dataset *payments = w.form->table("Table1");
    // The date is set on the dataset directly and not through a grid cell.
    payments->setValue("DATA", QDate(2024, 3, 20));  // the calendar editor is the grid's own, tested with it
    press(nav, RecordNavigator::Post);
    // CHEK IS NULL picks out the new row, since every seeded payment has a check number.
    QCOMPARE(td.onDisk("SELECT FIO, SUMMA, DATA FROM PLATA WHERE CHEK IS NULL"), QStringLiteral("Новиков Н.Н.|1500|2024-03-20"));

    w.count();
    // The period count rereads the table: 4+1 payments and 2000+1500 = 3500. The overall totals
    // stay at their start-up values.
    QCOMPARE(w.period(), (QStringList{"5", number(3500)}));
    QCOMPARE(w.overall(), (QStringList{"7", number(3150)}));  // unchanged until the next start
    // Closing and showing the window again keeps the dates and the last result.
    w.form->close();
    // Closing and reopening the form must not recount or clear it; the dates and the period result
    // survive.
    w.form->show();
    settle();
    QCOMPARE(w.period(), (QStringList{"5", number(3500)}));
    QCOMPARE(w.form->fromDate()->value(), QDate(2024, 3, 1));
}

void TestPaidServices::failingCountShowsTheErrorAndEmptiesThePeriod()
{
    TestDatabase td;
    seedPayments(td);
    Window w;
    w.typeDate(w.form->fromDate(), "01.03.2024");
    w.typeDate(w.form->toDate(), "31.03.2024");
    w.count();
    QCOMPARE(w.period(), (QStringList{"4", number(2000)}));

    // Renaming the table away makes the next count fail inside the query.
    td.exec("ALTER TABLE PLATA RENAME TO PLATA_AWAY");  // another program took the table away
    {
        // The answerer is scoped to the failing count, so the recovery count below is checked with
        // a fresh one.
        DialogAnswerer answer;
        w.count();
        // QTRY is used because the message box may appear only after the count returns to the
        // event loop.
        QTRY_COMPARE(answer.count(), 1);
        QCOMPARE(answer.seen()[0].title, QStringLiteral("Orvelan 1.0"));
        QCOMPARE(answer.seen()[0].icon, QMessageBox::Critical);
        QVERIFY2(answer.seen()[0].text.contains(QStringLiteral("PLATA")), qPrintable(answer.describe()));
    }
    QVERIFY(w.form->isVisible());
    // Both cells become empty, not "0", so a failed count is not mistaken for an empty period.
    QCOMPARE(w.period(), (QStringList{"", ""}));
    QVERIFY(!w.form->table("Query1")->isActive());

    // With the table back, a count works again in the same window and raises no dialog.
    td.exec("ALTER TABLE PLATA_AWAY RENAME TO PLATA");
    DialogAnswerer none;
    w.count();
    QCOMPARE(w.period(), (QStringList{"4", number(2000)}));
    QCOMPARE(none.count(), 0);
}

void TestPaidServices::pricesFollowTheCategory()
{
    TestDatabase td;
    // CENA1 holds the category ID: the blood test belongs to 1, the ECG and plasmapheresis to 2,
    // nothing to 3.
    td.exec("INSERT INTO KATEGOR (ID, KATEGOR) VALUES (1, 'Анализы'), (2, 'Процедуры'), (3, 'Без услуг')");
    td.exec("INSERT INTO USLUGA (USLUGA, CENA, CENA1) VALUES ('ЭКГ', 400, 2), ('Общий анализ крови', 350, 1), "
            "('Плазмаферез', 6000, 2)");
    Window w;
    DataGrid *categories = w.form->grid("cxGrid2");
    DataGrid *services = w.form->grid("cxGrid3");
    // At start the first category, ID 1, is current, so only its service is listed.
    QCOMPARE(columnTexts(services, "USLUGA"), QStringList{"Общий анализ крови"});
    // Row 1 is category 2, and row 2 is category 3, which has no services.
    click(categories, 1);
    QCOMPARE(columnTexts(services, "USLUGA"), (QStringList{"ЭКГ", "Плазмаферез"}));
    QCOMPARE(columnTexts(services, "CENA"), (QStringList{"400", "6000"}));
    click(categories, 2);
    QCOMPARE(services->model()->rowCount(), 0);

    // A service added under the category that has none is filed there.
    RecordNavigator *nav = w.form->navigator("bsSkinDBNavigator3");
    // A service inserted while category 3 is current takes CENA1 = 3 from the master link, as the
    // on-disk check shows.
    press(nav, RecordNavigator::Insert);
    QVERIFY(typeCell(services, 0, "USLUGA", "Консультация"));
    QVERIFY(typeCell(services, 0, "CENA", "1200"));
    press(nav, RecordNavigator::Post);
    QCOMPARE(td.onDisk("SELECT USLUGA, CENA, CENA1 FROM USLUGA WHERE USLUGA = 'Консультация'"),
             QStringLiteral("Консультация|1200|3"));
    click(categories, 0);
    QCOMPARE(columnTexts(services, "USLUGA"), QStringList{"Общий анализ крови"});

    // A price that is not a whole number is refused, the message names the column as shown, and
    // Esc in the editor left open takes the typing back.
    {
        DialogAnswerer answer;
        // The comma price is refused, yet typeCell still succeeds because the editor took the
        // keys. The message quotes the column caption, not the field name.
        QVERIFY(typeCell(services, 0, "CENA", "35,5"));
        QTRY_COMPARE(answer.count(), 1);
        QVERIFY2(answer.seen()[0].text.contains(QStringLiteral("«Цена»")), qPrintable(answer.describe()));
    }
    // Esc reverts the open editor, and cancel leaves the dataset's insert or edit state. Only then
    // is the table back in Browse, with the stored 350 untouched.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    w.form->table("Table3")->cancel();
    QCOMPARE(w.form->table("Table3")->state(), Dataset::State::Browse);
    QCOMPARE(td.onDisk("SELECT CENA FROM USLUGA WHERE CENA1 = 1"), QStringLiteral("350"));

    // Deleting a category asks first and leaves its services in the table.
    click(categories, 1);
    {
        // The answerer confirms the delete with Ok; it must be asked exactly once, under the title
        // "Confirm".
        DialogAnswerer answer({QMessageBox::Ok});
        press(w.form->navigator("bsSkinDBNavigator2"), RecordNavigator::Delete);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen()[0].title, QStringLiteral("Confirm"));
    }
    // Category 2 is gone, but its two services remain with CENA1 = 2. The current category becomes
    // the one without services, so its only service, the new consultation, is listed.
    QCOMPARE(td.onDisk("SELECT count(*) FROM KATEGOR WHERE ID = 2"), QStringLiteral("0"));
    QCOMPARE(td.onDisk("SELECT group_concat(USLUGA, ',') FROM USLUGA WHERE CENA1 = 2"), QStringLiteral("ЭКГ,Плазмаферез"));
    QCOMPARE(columnTexts(categories, "KATEGOR"), (QStringList{"Анализы", "Без услуг"}));
    QCOMPARE(columnTexts(services, "USLUGA"), QStringList{"Консультация"});
}

void TestPaidServices::noCategoryShowsNoServices()
{
    // Services left behind by categories deleted long ago: with no category there is nothing to show.
    TestDatabase td;
    // Services of categories 1 and 2 exist with no category rows at all.
    td.exec("INSERT INTO USLUGA (USLUGA, CENA, CENA1) VALUES ('ЭКГ', 400, 1), ('УЗИ', 900, 2)");
    Window w;
    // With no current category the detail grid is empty, yet both rows stay on disk.
    QVERIFY(w.form->table("Table2")->isEmpty());
    QCOMPARE(columnTexts(w.form->grid("cxGrid3"), "USLUGA"), QStringList());
    QCOMPARE(td.onDisk("SELECT count(*) FROM USLUGA"), QStringLiteral("2"));
}

QTEST_MAIN(TestPaidServices)
#include "test_paid_services.moc"
