// The main window with its four registers, driven through the real widgets, offscreen.
#include "DataGrid.h"
#include "Database.h"
#include "DatasetModel.h"
#include "Dataset.h"
#include "DialogAnswerer.h"
#include "GridHeader.h"
#include "MainWindow.h"
#include "Messages.h"
#include "ProgramWindows.h"
#include "RecordNavigator.h"
#include "RegisterView.h"
#include "StatisticsCounter.h"
#include "StatisticsWindow.h"
#include "TestDatabase.h"
#include "ValueFilterPopup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include "DateField.h"
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace orvelan;

namespace {

// Declared ahead because Program::type calls it before its definition.
void typeText(QWidget *w, const QString &text);

// The program as it starts: the twelve windows over a test database, the main window shown.
struct Program {
    // Owns the main window, whose eleven dialogs are its children and are destroyed with it.
    std::unique_ptr<TForm1> main;

    Program()
    {
        // createProgramWindows builds the main window and every program window over the current
        // test database.
        main.reset(createProgramWindows());
        // A fixed starting size keeps the layout checks of header, label and columns repeatable.
        main->resize(1000, 600);
        main->show();
        settle();
    }
    // Each test declares its TestDatabase before the Program, so the windows are gone before the
    // database.
    ~Program() { main.reset(); }

    // Waits 15 ms while processing events, so layouts, deferred slots and timers run before the
    // next check.
    static void settle() { QTest::qWait(15); }
    // Looks up a dataset by its name through the main window, e.g. "Table8" for the intoxication
    // cases.
    Dataset *table(const char *name) const { return main->table(QString::fromLatin1(name)); }
    // Found by objectName anywhere under the main window; a missing name gives null.
    DataGrid *grid(const char *name) const { return main->findChild<DataGrid *>(QString::fromLatin1(name)); }
    RecordNavigator *navigator(const char *name) const
    {
        return main->findChild<RecordNavigator *>(QString::fromLatin1(name));
    }
    QAction *action(const char *name) const { return main->findChild<QAction *>(QString::fromLatin1(name)); }

    // A click on a grid's cell, as the user makes it.
    void click(DataGrid *g, int row, int column = 0) const
    {
        settle();  // a grid just shown is laid out first
        QTableView *v = g->view();
        // The model index of the cell the user would click, scrolled into view so its rectangle is
        // on screen.
        const QModelIndex index = g->model()->index(row, column);
        v->scrollTo(index);
        // A click on the current cell would start editing it; the user is already there.
        if (v->currentIndex() != index)
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(index).center());
        settle();
    }
    // Types into a cell through its editor and commits it with Enter.
    void type(DataGrid *g, int row, const QString &field, const QString &text) const
    {
        // The grid maps the stored field to its column; the click makes that cell current before
        // editing.
        const int column = g->columnOfField(field);
        click(g, row, column);
        QTableView *v = g->view();
        // Opens the cell's editor directly; the editor is named "editor_" plus the field, so it
        // can be found.
        v->edit(g->model()->index(row, column));
        auto *line = v->findChild<QLineEdit *>(QStringLiteral("editor_") + field);
        // On failure QVERIFY2 returns from this helper only; the test is already marked failed and
        // the typing is skipped.
        QVERIFY2(line, qPrintable(field));
        // Selecting the old text first makes the typed text replace it rather than add to it.
        line->selectAll();
        typeText(line, text);
        // Return commits the editor's text to the dataset; it is not yet written to disk.
        QTest::keyClick(line, Qt::Key_Return);
        settle();
    }
    void press(RecordNavigator *n, RecordNavigator::Button b) const
    {
        // Fails if the button is disabled, so a click that would do nothing does not pass
        // silently.
        QVERIFY(n->button(b)->isEnabled());
        QTest::mouseClick(n->button(b), Qt::LeftButton);
        settle();
    }
    // Shows a window from the menu and closes it again, returning the window that was shown.
    QString runMenuCommand(const char *item) const
    {
        // A repeating 5 ms timer watches for the modal dialog the menu command opens, records its
        // object name and rejects it, which ends the dialog's event loop inside trigger().
        QString shown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // Message boxes are skipped, so error and confirmation boxes are left to a
            // DialogAnswerer; if no dialog appears the result stays empty.
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                d && !qobject_cast<QMessageBox *>(d)) {
                shown = d->objectName();
                d->reject();
            }
        });
        closer.start(5);
        // trigger() does not return while the dialog is modal; the timer fires inside the dialog's
        // event loop.
        action(item)->trigger();
        settle();
        return shown;
    }
};

// Typing as the keyboard does it, letter by letter, Cyrillic included.
void typeText(QWidget *w, const QString &text)
{
    // Each character goes as a press and a release with Key_unknown and the character as text, so
    // Cyrillic letters arrive as typed text whatever the keyboard layout.
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Collects the grids and navigators shown in the main window itself.
QStringList visibleNames(TForm1 *main)
{
    QStringList names;
    // isHidden() reports a widget's own hidden flag, not its parents'.
    for (QWidget *w : main->findChildren<QWidget *>())
        if ((qobject_cast<DataGrid *>(w) || qobject_cast<RecordNavigator *>(w)) && !w->isHidden() &&
            w->window() == main)  // the other windows have grids of their own
            names << w->objectName();
    // Sorted, so the result does not depend on the order of findChildren.
    names.sort();
    return names;
}

QStringList texts(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions)
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Fills every register: poisonings get two forms with two cases under form 1 and one under form 2,
// therapy gets two forms and no cases, reanimation one form and one case, deceased two forms with
// two cases under form 1.
void seedForms(TestDatabase &td)
{
    td.exec("INSERT INTO OTR2 (ID, OTR) VALUES (1, 'Отравления алкоголем'), (2, 'Отравления грибами')");
    td.exec("INSERT INTO OTR3 (OT, FIO) VALUES (1, 'Иванов'), (1, 'Петров'), (2, 'Сидоров')");
    td.exec("INSERT INTO OTRAVLENIYA (ID_OTR, NAME_LONG) VALUES (1, 'Бронхит'), (2, 'Астма')");
    td.exec("INSERT INTO OTR4 (ID_OTR, NAME_LONG) VALUES (1, 'Кома')");
    td.exec("INSERT INTO OTR5 (ID_OBS, FIO) VALUES (1, 'Кузнецов')");
    td.exec("INSERT INTO OTR6 (ID_OTR, NAME_LONG) VALUES (1, 'Яды'), (2, 'Асфиксия')");
    td.exec("INSERT INTO MORE (MOR, FIO) VALUES (1, 'Яковлев'), (1, 'Абрамов')");
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Set before any window is built; the main window's title and the error boxes' title are
    // checked against this name.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Orvelan 1.0")); }
    void startsWithEveryWindowAndTheIntoxicationsRegister();
    void menuHasItsItemsInOrderWithoutShortcuts();
    void registerSwitching_data();
    void registerSwitching();
    void switchingKeepsTablesAndCurrentRows();
    void menuCommandsShowTheSameWindowEachTime();
    void guardReopensTherapyPatientsOnlyWithCases();
    void guardReportsMissingDatabaseOnceAndOnlyOnProgramWindows();
    void patientColumnsAsDeclared_data();
    void patientColumnsAsDeclared();
    void pickListsInOrderAndSpelling_data();
    void pickListsInOrderAndSpelling();
    void newCaseIsFiledUnderTheCurrentForm();
    void lookupColumnsWriteTheirKeys();
    void datesAreChosenAndCanBeEmptied();
    void deleteAsksAndOnlyOkDeletes();
    void deletingAFormKeepsItsCases_data();
    void deletingAFormKeepsItsCases();
    void lastTherapyFormDeletedClosesPatientsUntilAFormIsPosted();
    void therapyFormDeletedWhilePatientsClosedStaysClosed();
    void therapyFormEditKeepsPatientsOpen();
    void therapyFormWithoutCasesGoesAloneAndFailuresAreSwallowed();
    void therapyStartsOpenWithNoForms();
    void valueFilterDoesNotHideCasesFromTheGuard_data();
    void valueFilterDoesNotHideCasesFromTheGuard();
    void textIsCutAndNumbersRefuseText();
    void closingPostsTypingAndClosesTherapyTables();
    void startupFailureEndsBeforeAnyWindow();
};

void TestMainWindow::startsWithEveryWindowAndTheIntoxicationsRegister()
{
    TestDatabase td;
    seedForms(td);
    // Seeding before the Program makes every table open on these rows from the start.
    Program p;
    TForm1 *m = p.main.get();
    // The window title is the application name set in initTestCase.
    QCOMPARE(m->windowTitle(), QStringLiteral("Orvelan 1.0"));

    // The other eleven windows, created once each, in order, hidden, with captions and sizes.
    const struct {
        const char *name, *caption;
        QSize size;
    } windows[] = {
        {"TForm2", "Диагноз МКБ-10 терапия", {492, 320}},
        {"TForm3", "Диагноз МКБ-10 умершие клинический", {492, 320}},
        {"TForm4", "Диагноз МКБ-10 отравления", {492, 320}},
        {"TForm5", "Диагоз МКБ-10 реанимация", {484, 269}},
        {"TForm6", "Поиск", {644, 572}},
        {"TForm7", "Диагноз МКБ-10 умершие патологоанатомический", {492, 320}},
        {"TForm8", "Общая статистика", {688, 460}},
        {"TForm9", "Сотрудники ", {755, 610}},
        {"TForm10", "Платные услуги", {698, 569}},
        {"TForm11", "Записная книжка", {868, 625}},
        {"TForm12", "О программе", {329, 269}},
    };
    // Direct children only, so dialogs nested deeper are not counted; they are compared index by
    // index with the list above, so creation order matters.
    const QList<QDialog *> dialogs = m->findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(dialogs.size(), 11);
    for (int i = 0; i < 11; ++i) {
        QCOMPARE(dialogs[i]->objectName(), QString::fromLatin1(windows[i].name));
        QCOMPARE(dialogs[i]->windowTitle(), QString::fromUtf8(windows[i].caption));
        QCOMPARE(dialogs[i]->size(), windows[i].size);
        // Equal minimum and maximum sizes mean each dialog cannot be resized.
        QCOMPARE(dialogs[i]->minimumSize(), dialogs[i]->maximumSize());
        // Created at start-up but not shown until their menu command runs.
        QVERIFY(dialogs[i]->isHidden());
    }

    // Every table is open and the statistics queries have run.
    for (const char *t : {"Table1", "Table2", "Table5", "Table7", "Table8", "Table9", "Table10", "Table11", "Table12",
                          "Table13", "Table14", "Table15", "Table16"})
        QVERIFY2(p.table(t)->isActive(), t);
    // The statistics queries are prepared on a snapshot of start-up and counted aside.
    auto *form8 = m->findChild<TForm8 *>("TForm8");
    // The counter holds one query per chart: 17 of each.
    QCOMPARE(form8->counter()->queries().size(), size_t(17));
    QCOMPARE(form8->charts().size(), size_t(17));

    // The frame: header strip, label, panes, splitter and an empty status bar.
    QCOMPARE(m->groupBox()->title(), QStringLiteral("Отравления"));
    // At start the intoxication register is shown: its form grid, its case grid and their two
    // navigators.
    QCOMPARE(visibleNames(m), (QStringList{"bsSkinDBNavigator3", "bsSkinDBNavigator4", "cxGrid3", "cxGrid4"}));
    auto *header = m->findChild<QWidget *>("LMDSimplePanel2");
    // The header strip has a fixed height.
    QCOMPARE(header->height(), 47);
    auto *label = m->findChild<QWidget *>("LMDSimpleLabel1");
    QCOMPARE(label->accessibleName(), QStringLiteral("База данных отделения токсикологии"));
    QCOMPARE(label->pos(), QPoint(336, 5));
    m->resize(1200, 700);
    Program::settle();
    // Resizing the window leaves the label where it was, so it is placed at a fixed position, not
    // centred.
    QCOMPARE(label->pos(), QPoint(336, 5));
    // The group box keeps 265 px though the window grew by 200 px.
    QCOMPARE(m->groupBox()->width(), 265);
    auto *splitter = m->findChild<QSplitter *>("Splitter1");
    QCOMPARE(splitter->handleWidth(), 6);
    // With opaque resize off, the panes change size only when the handle is released.
    QVERIFY(!splitter->opaqueResize());
    QCOMPARE(m->statusBar()->objectName(), QStringLiteral("StatusBar1"));
    QCOMPARE(m->statusBar()->height(), 26);
    // Nothing writes to the status bar at start-up.
    QVERIFY(m->statusBar()->currentMessage().isEmpty());
    for (const char *n : {"bsSkinDBNavigator3", "bsSkinDBNavigator4"})
        QCOMPARE(p.navigator(n)->height(), 25);
}

void TestMainWindow::menuHasItsItemsInOrderWithoutShortcuts()
{
    TestDatabase td;
    Program p;
    QMenuBar *bar = p.main->menuBar();
    // The top-level items must appear in exactly this order, including the last one.
    QCOMPARE(bar->objectName(), QStringLiteral("MainMenu1"));
    QCOMPARE(texts(bar->actions()), (QStringList{"МКБ-10", "Поиск", "Базы", "Общая статистика", "Платные услуги",
                                                 "Адреса телефоны", "Записная книжка", "О программе",
                                                 "Отчёт за период"}));
    // The first item opens the five diagnosis windows, in this order.
    QCOMPARE(texts(bar->actions()[0]->menu()->actions()),
             (QStringList{"Диагноз МКБ-10 терапия", "Диагноз МКБ-10 реанимация", "Диагноз МКБ-10 отравления",
                          "Диагноз МКБ-10 умершие клинический", "Диагноз МКБ-10 умершие патологоанатомический"}));
    // "Базы" switches between the four registers.
    QCOMPARE(texts(bar->actions()[2]->menu()->actions()), (QStringList{"Отравления", "Терапия", "Реанимация", "Умершие"}));
    // Checks every action in the main window, menus and submenus alike.
    for (QAction *a : p.main->findChildren<QAction *>()) {
        QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->text()));
        QVERIFY2(!a->isCheckable(), qPrintable(a->text()));
        // No action text holds "&", so no item has a mnemonic letter.
        QVERIFY2(!a->text().contains(QLatin1Char('&')), qPrintable(a->text()));
    }
}

void TestMainWindow::registerSwitching_data()
{
    // Each row gives a register's action name, its group box title and the four widgets it must
    // show.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("visible");
    QTest::newRow("N6") << "N6" << "Отравления" << QStringList{"bsSkinDBNavigator3", "bsSkinDBNavigator4", "cxGrid3", "cxGrid4"};
    QTest::newRow("N7") << "N7" << "Терапия" << QStringList{"bsSkinDBNavigator1", "bsSkinDBNavigator2", "cxGrid1", "cxGrid2"};
    QTest::newRow("N8") << "N8" << "Реанимация" << QStringList{"bsSkinDBNavigator5", "bsSkinDBNavigator6", "cxGrid5", "cxGrid6"};
    QTest::newRow("N9") << "N9" << "Умершие" << QStringList{"bsSkinDBNavigator7", "bsSkinDBNavigator8", "cxGrid7", "cxGrid8"};
}

void TestMainWindow::registerSwitching()
{
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(QStringList, visible);
    TestDatabase td;
    Program p;
    // From every register to the chosen one, and choosing it again changes nothing.
    for (const char *from : {"N6", "N7", "N8", "N9"}) {
        p.action(from)->trigger();
        p.action(item.toLatin1().constData())->trigger();
        QCOMPARE(p.main->groupBox()->title(), caption);
        QCOMPARE(visibleNames(p.main.get()), visible);
    }
    // Choosing the register already shown keeps the same widgets.
    p.action(item.toLatin1().constData())->trigger();
    QCOMPARE(visibleNames(p.main.get()), visible);
}

void TestMainWindow::switchingKeepsTablesAndCurrentRows()
{
    TestDatabase td;
    seedForms(td);
    Program p;
    DataGrid *forms = p.grid("cxGrid3");
    DataGrid *cases = p.grid("cxGrid4");
    // The first form of the intoxication register has two cases; clicking case row 1 selects the
    // second.
    p.click(forms, 0);
    p.click(cases, 1);
    QCOMPARE(p.table("Table8")->value("FIO").toString(), QStringLiteral("Петров"));
    // The spies count list resets and current-row moves while the registers are switched.
    QSignalSpy reset(p.table("Table8"), &Dataset::rowsReset);
    QSignalSpy moved(p.table("Table8"), &Dataset::currentChanged);
    // Visits the other three registers and comes back to the first.
    for (const char *item : {"N7", "N8", "N9", "N6"})
        p.action(item)->trigger();
    Program::settle();
    // Switching only hides and shows views: the table is neither reloaded nor moved.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(p.table("Table8")->value("FIO").toString(), QStringLiteral("Петров"));
    // Each grid's current cell is kept as well as the dataset's current row.
    QCOMPARE(cases->view()->currentIndex().row(), 1);
    QCOMPARE(forms->view()->currentIndex().row(), 0);
}

void TestMainWindow::menuCommandsShowTheSameWindowEachTime()
{
    TestDatabase td;
    Program p;
    // Reanimation is shown first, so each command can be checked to leave the shown register as it
    // was.
    p.action("N8")->trigger();
    // Each menu action paired with the dialog it must open.
    const std::pair<const char *, const char *> commands[] = {
        {"N2", "TForm2"}, {"N102", "TForm5"}, {"N101", "TForm4"}, {"N3", "TForm3"}, {"N103", "TForm7"}, {"N4", "TForm6"},
        {"N10", "TForm8"}, {"N11", "TForm10"}, {"N12", "TForm9"}, {"N13", "TForm11"}, {"N14", "TForm12"},
    };
    for (const auto &[item, window] : commands) {
        QDialog *before = p.main->findChild<QDialog *>(QString::fromLatin1(window));
        QCOMPARE(p.runMenuCommand(item), QString::fromLatin1(window));
        // Run twice: the second run must open the same window again.
        QCOMPARE(p.runMenuCommand(item), QString::fromLatin1(window));
        // The same dialog object before and after: the window is reused, not rebuilt.
        QCOMPARE(p.main->findChild<QDialog *>(QString::fromLatin1(window)), before);
        QVERIFY(before->isHidden());
        QCOMPARE(p.main->groupBox()->title(), QStringLiteral("Реанимация"));
    }
}

void TestMainWindow::guardReopensTherapyPatientsOnlyWithCases()
{
    TestDatabase td;
    seedForms(td);
    // The first seeded therapy form gets no case and the second one case.
    td.exec("INSERT INTO FIO (ID_OBS, FIO) VALUES (2, 'Орлов')");  // only the form "Астма" has a case
    Program p;
    p.action("N7")->trigger();
    Dataset *forms = p.table("Table1");
    Dataset *patients = p.table("Table2");
    // Records every message box shown while it lives; its count of zero at the end shows the guard
    // raised no box.
    DialogAnswerer answers;

    // The descending order of names puts "Бронхит" (no cases) first.
    QCOMPARE(forms->value("NAME_LONG").toString(), QStringLiteral("Бронхит"));
    // The guard runs only while the patient table is closed, so it is closed first.
    patients->close();
    // Closing the About window is a return from a program window, which runs the guard.
    QCOMPARE(p.runMenuCommand("N14"), QStringLiteral("TForm12"));
    // The current form "Бронхит" has no cases, so the guard opens the table, finds nothing under
    // the link and closes it again.
    QVERIFY(!patients->isActive());  // opened and closed again: the form has no cases
    QCOMPARE(p.grid("cxGrid2")->model()->rowCount(), 0);
    // With the table closed, every navigator button is disabled.
    for (int b = 0; b < RecordNavigator::ButtonCount; ++b)
        QVERIFY(!p.navigator("bsSkinDBNavigator2")->button(RecordNavigator::Button(b))->isEnabled());

    // Row 1 of the form grid is the form that has a case.
    p.click(p.grid("cxGrid1"), 1);
    QCOMPARE(forms->value("NAME_LONG").toString(), QStringLiteral("Астма"));
    // This time the guard finds a case under the current form and leaves the table open.
    QCOMPARE(p.runMenuCommand("N14"), QStringLiteral("TForm12"));
    QVERIFY(patients->isActive());
    // Column 1 of the patient grid shows the case's name.
    QCOMPARE(p.grid("cxGrid2")->model()->displayText(0, 1), QStringLiteral("Орлов"));
    QVERIFY(p.navigator("bsSkinDBNavigator2")->button(RecordNavigator::Insert)->isEnabled());

    // An open table is left as it is, and coming back from another application runs nothing.
    patients->close();
    // A window activation sent straight to the main window stands for coming back from another
    // application.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(p.main.get(), &activate);
    Program::settle();
    // The activation runs no guard, so the table stays closed.
    QVERIFY(!patients->isActive());
    QCOMPARE(answers.count(), 0);
}

void TestMainWindow::guardReportsMissingDatabaseOnceAndOnlyOnProgramWindows()
{
    TestDatabase td;
    seedForms(td);
    Program p;
    Dataset *patients = p.table("Table2");
    // With the patient table closed and its table dropped, the guard's attempt to open it must
    // fail.
    patients->close();
    td.exec("DROP TABLE FIO");
    DialogAnswerer answers;
    QCOMPARE(p.runMenuCommand("N14"), QStringLiteral("TForm12"));
    // The box comes up after the About window has closed, so the count is polled until it arrives.
    QTRY_COMPARE(answers.count(), 1);
    Program::settle();
    // A further wait shows dismissing the box triggers no second guard run and no second box.
    QCOMPARE(answers.count(), 1);  // dismissing the box does not run the guard again
    const DialogAnswerer::Seen &box = answers.seen()[0];
    QCOMPARE(box.title, QStringLiteral("Ошибка"));
    QCOMPARE(box.text, QStringLiteral("Нет базы данных"));
    // The missing-database box is informational, with a single OK button.
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.buttons, QStringList{"OK"});
    // The form table, opened before the failure, is not closed because of it.
    QVERIFY(p.table("Table1")->isActive());  // what the guard opened before the error stays open
    QVERIFY(p.main->isVisible());

    // The error box closing is no return from a program window either.
    showErrorBox(p.main.get(), QStringLiteral("проба"));
    Program::settle();
    // Exactly one more box: the guard did not run again when it closed.
    QCOMPARE(answers.count(), 2);
    QCOMPARE(answers.seen()[1].title, QStringLiteral("Orvelan 1.0"));
    QCOMPARE(answers.seen()[1].icon, QMessageBox::Critical);
}

void TestMainWindow::patientColumnsAsDeclared_data()
{
    QTest::addColumn<QString>("grid");
    // The spec is split on "|" into columns and on "=" into caption and width.
    QTest::addColumn<QString>("columns");  // caption=width in characters, or in pixels with "px"
    QTest::newRow("cxGrid4") << "cxGrid4"
                             << "№ истории=15|Ф.И.О.=40|Поступление=15|Выписка=15|Пол=7|Возраст=10|Житель=15|Койко-день=15|"
                                "Кем доставлен=16|Причины отравления=21|Диагноз МКБ-10=40|Диагноз(полный)=255px|"
                                "Время отравления=20|Ст.тяжести=20|Лист нетрудоспособности=26|Сопадение=13|"
                                "% Алкоголя=15|Яд=20|Исход=15";
    QTest::newRow("cxGrid2") << "cxGrid2"
                             << "№ истории=15|Ф.И.О.=40|Поступление=15|Выписка=15|Пол=7|Возраст=10|Кем доставлен=20|"
                                "Лист нетрудоспособности=25|Диагноз МКБ-10=44|Диагноз(полный)=255px|Исход=15";
    QTest::newRow("cxGrid6") << "cxGrid6"
                             << "№ истории=15|Ф.И.О.=40|Поступление=15|Выписка=15|Пол=7|Возраст=10|Кем доставлен=20|"
                                "Лист нетрудоспособности=26|Диагноз МКБ-10=40|Диагноз(полный)=255px|Исход=15";
    QTest::newRow("cxGrid8") << "cxGrid8"
                             << "№ истории=15|Категория=13|Ф.И.О.=50|Пол=7|Возраст=10|Дата поступления=20|Дата смерти=15|"
                                "Время смерти=15|Диагноз патологоанатомический  МКБ-10=50|"
                                "Диагноз патологоанатомический(полный)=255px|Диагноз клинический МКБ-10=50|"
                                "Диагноз клинический(полный)=255px|Совпадение=15|% Алкоголя=15|Примечания=40";
    QTest::newRow("cxGrid3") << "cxGrid3" << "Нозологические формы=40";
    QTest::newRow("cxGrid1") << "cxGrid1" << "Нозологические формы=40";
    QTest::newRow("cxGrid5") << "cxGrid5" << "Нозологические формы=40";
    QTest::newRow("cxGrid7") << "cxGrid7" << "Нозологические формы=238px";
}

void TestMainWindow::patientColumnsAsDeclared()
{
    QFETCH(QString, grid);
    QFETCH(QString, columns);
    TestDatabase td;
    Program p;
    DataGrid *g = p.grid(grid.toLatin1().constData());
    QTableView *v = g->view();
    // Character widths are measured against the width of "0" in the grid's font.
    const int zero = v->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const QStringList expected = columns.split(QLatin1Char('|'));
    // The grid must have exactly as many columns as the spec lists.
    QCOMPARE(g->model()->columnCount(), expected.size());
    for (int c = 0; c < expected.size(); ++c) {
        const QString caption = expected[c].section(QLatin1Char('='), 0, 0);
        const QString width = expected[c].section(QLatin1Char('='), 1);
        QCOMPARE(g->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), caption);
        // A width in characters is n zeros plus 4 px: with "0" 7 px wide, 15 characters give 109
        // px. A "px" width is taken as it stands.
        const int pixels = width.endsWith(QLatin1String("px")) ? width.chopped(2).toInt() : width.toInt() * zero + 4;
        QCOMPARE(v->columnWidth(c), pixels);
    }
}

void TestMainWindow::pickListsInOrderAndSpelling_data()
{
    // Each row gives a grid, a field and the pick-list values in the order shown.
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("values");
    // Shared lists: sex and outcome appear in every patient grid.
    const QStringList sex{"М", "Ж"}, outcome{"Выздоровление", "Улучшение", "Переведен"};
    QTest::newRow("4 SEX") << "cxGrid4" << "SEX" << sex;
    QTest::newRow("4 KEM") << "cxGrid4" << "KEM" << QStringList{"Скорой помощью", "Самостоятельно", "Милицией", "Посторонними"};
    QTest::newRow("4 PRICHINY") << "cxGrid4" << "PRICHINY" << QStringList{"Случайное", "Суицидальное", "Криминальное"};
    QTest::newRow("4 VREMIA_OTR") << "cxGrid4" << "VREMIA_OTR"
                                  << QStringList{"Первые 6 часов", "6 -12 часов", "12 -24 часа", "Более 24 часов"};
    QTest::newRow("4 ST_TIAG") << "cxGrid4" << "ST_TIAG" << QStringList{"Легкая", "Средняя", "Тяжелая", "Крайне тяжелая"};
    QTest::newRow("4 DIAGNOZSOVP") << "cxGrid4" << "DIAGNOZSOVP" << QStringList{"Совпадение", "Расхождение"};
    QTest::newRow("4 ISHOD") << "cxGrid4" << "ISHOD" << outcome;
    QTest::newRow("2 SEX") << "cxGrid2" << "SEX" << sex;
    // Therapy's list stores "Посторонними " with a trailing blank; the test keeps it so the stored
    // spelling is checked.
    QTest::newRow("2 KEM_DOST") << "cxGrid2" << "KEM_DOST"
                                << QStringList{"Скорой помощью", "Самостоятельно", "Посторонними ", "Родственниками", "Милицией"};
    QTest::newRow("2 ISHOD") << "cxGrid2" << "ISHOD" << outcome;
    QTest::newRow("6 SEX") << "cxGrid6" << "SEX" << sex;
    // Reanimation lists the same values as therapy in another order.
    QTest::newRow("6 KEM_DOST") << "cxGrid6" << "KEM_DOST"
                                << QStringList{"Скорой помощью", "Самостоятельно", "Родственниками", "Посторонними ", "Милицией"};
    QTest::newRow("6 ISHOD") << "cxGrid6" << "ISHOD" << outcome;
    QTest::newRow("8 KATEGOR") << "cxGrid8" << "KATEGOR" << QStringList{"Отравления", "Терапия", "Реанимация"};
    QTest::newRow("8 SEX") << "cxGrid8" << "SEX" << sex;
    QTest::newRow("8 VREMIA") << "cxGrid8" << "VREMIA"
                              << QStringList{"До 3-х часов", "До 12 часов", "До 3-х суток", "Свыше 3-х суток"};
    QTest::newRow("8 COVP") << "cxGrid8" << "COVP" << QStringList{"Совпадение", "Расхождение"};
}

// The drop-down a user opens lists the values in order; the longest value fits its field.
void TestMainWindow::pickListsInOrderAndSpelling()
{
    QFETCH(QString, grid);
    QFETCH(QString, field);
    QFETCH(QStringList, values);
    TestDatabase td;
    seedForms(td);
    Program p;
    // Switches registers until the wanted grid is shown, since each grid lives in one register.
    for (const char *item : {"N6", "N7", "N8", "N9"}) {
        p.action(item)->trigger();
        if (!p.grid(grid.toLatin1().constData())->isHidden())
            break;
    }
    DataGrid *g = p.grid(grid.toLatin1().constData());
    // A new row is inserted, so there is a row to edit even in a register with no cases.
    g->dataset()->insert();  // a row to edit in, whatever the register holds
    Program::settle();
    const int column = g->columnOfField(field);
    // The current model row is the new row's.
    const QModelIndex index = g->model()->index(g->model()->currentModelRow(), column);
    g->view()->edit(index);
    auto *combo = g->view()->findChild<QComboBox *>(QStringLiteral("editor_") + field);
    QVERIFY(combo);
    // The combo is editable, so text outside the list can be typed as well.
    QVERIFY(combo->isEditable());
    // Eight items are visible before the drop-down scrolls.
    QCOMPARE(combo->maxVisibleItems(), 8);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    QCOMPARE(shown, values);
    const int width = g->dataset()->fieldDef(field)->width;
    // The editor's length limit equals the field width, so longer text cannot be typed in.
    QCOMPARE(combo->lineEdit()->maxLength(), width);
    // Every listed value fits the field, so none would be cut on the way in.
    for (const QString &v : values)
        QVERIFY2(v.size() <= width, qPrintable(v));
    // The longest value is stored whole, trailing blank included.
    QString longest = values.front();
    // A strict ">" keeps the first of several equally long values.
    for (const QString &v : values)
        if (v.size() > longest.size())
            longest = v;
    combo->setEditText(longest);
    // Return commits the combo text to the row.
    QTest::keyClick(combo, Qt::Key_Return);
    Program::settle();
    g->dataset()->post();
    // The stored value equals the longest item exactly, trailing blank included.
    QCOMPARE(g->dataset()->value(field).toString(), longest);
}

void TestMainWindow::newCaseIsFiledUnderTheCurrentForm()
{
    TestDatabase td;
    seedForms(td);
    Program p;
    DataGrid *forms = p.grid("cxGrid3");
    DataGrid *cases = p.grid("cxGrid4");
    // Row 1 is the second intoxication form, which has a single case.
    p.click(forms, 1);
    QCOMPARE(cases->model()->rowCount(), 1);  // "Сидоров" only
    cases->view()->setFocus();
    // The Insert key in the case grid adds a new row, as the navigator's Insert does.
    QTest::keyClick(cases->view(), Qt::Key_Insert);
    Program::settle();
    QCOMPARE(cases->model()->rowCount(), 2);
    // The name is typed into the new row, wherever the grid placed it.
    p.type(cases, cases->model()->currentModelRow(), "FIO", QStringLiteral("Новиков Олег"));
    p.press(p.navigator("bsSkinDBNavigator4"), RecordNavigator::Post);
    // The new case gets the current form's key (2) in its link field without the user typing it.
    QCOMPARE(td.onDisk("SELECT OT FROM OTR3 WHERE FIO = 'Новиков Олег'"), QStringLiteral("2"));
    // The grid still shows two rows after posting: the old case and the new one.
    QCOMPARE(cases->model()->rowCount(), 2);

    // A form with no cases: insert is on, and the case gets that form's key.
    td.exec("INSERT INTO OTR2 (ID, OTR) VALUES (7, 'Пустая форма')");
    // Refresh reloads the form grid so it shows the form written directly.
    p.press(p.navigator("bsSkinDBNavigator3"), RecordNavigator::Refresh);
    // The new form is expected at row 2; zero cases confirm it is the empty one.
    p.click(forms, 2);
    QCOMPARE(cases->model()->rowCount(), 0);
    // Insert is enabled though the form has no cases.
    p.press(p.navigator("bsSkinDBNavigator4"), RecordNavigator::Insert);
    p.type(cases, 0, "FIO", QStringLiteral("Егоров"));
    // Selecting another form posts the pending case before the cases are reloaded.
    p.click(forms, 0);  // leaving the form posts the case
    // The case is filed under the empty form's key, 7.
    QCOMPARE(td.onDisk("SELECT OT FROM OTR3 WHERE FIO = 'Егоров'"), QStringLiteral("7"));
}

void TestMainWindow::lookupColumnsWriteTheirKeys()
{
    TestDatabase td;
    seedForms(td);
    // Two diagnosis entries, keys 11 and 12, for the intoxication lookup.
    td.exec("INSERT INTO OT_R (ID, MKB) VALUES (11, 'T51 Алкоголь'), (12, 'T62 Грибы')");
    // Sixty characters, longer than the 50 the deceased lookup shows.
    const QString longName = QString(60, QChar(u'Д'));
    td.exec(QStringLiteral("INSERT INTO PATANATOM (NAME_LONG) VALUES ('Инфаркт'), ('%1')").arg(longName));
    Program p;

    // Intoxications: the entry's ID goes into the text field DIADNOZ as digits.
    DataGrid *cases = p.grid("cxGrid4");
    // Opens the diagnosis lookup on the first case of the first form.
    p.click(cases, 0, cases->columnOfField("DIAGNOZ3"));
    cases->view()->edit(cases->view()->currentIndex());
    auto *combo = cases->view()->findChild<QComboBox *>("editor_DIAGNOZ3");
    QVERIFY(combo);
    // Not editable: only listed entries can be chosen.
    QVERIFY(!combo->isEditable());
    QCOMPARE(combo->count(), 2);
    combo->setCurrentIndex(combo->findText(QStringLiteral("T62 Грибы")));
    QTest::keyClick(combo, Qt::Key_Return);
    // Moving to the next row posts the choice.
    p.click(cases, 1);
    // The stored value is the entry's key as digits, and storedKindSql shows it is kept as text;
    // onDisk joins the two columns with "|".
    QCOMPARE(td.onDisk("SELECT DIADNOZ, " + td.storedKindSql("DIADNOZ") + " FROM OTR3 WHERE FIO = 'Иванов'"), QStringLiteral("12|text"));
    // The grid shows the entry's text for the stored key.
    QCOMPARE(cases->model()->displayText(0, cases->columnOfField("DIAGNOZ3")), QStringLiteral("T62 Грибы"));

    // Deceased: the text itself, whole in its 70 characters, shown cut to the lookup's 50.
    p.action("N9")->trigger();
    DataGrid *dead = p.grid("cxGrid8");
    // The deceased forms are listed by name, so "Асфиксия" comes before "Яды".
    QCOMPARE(p.grid("cxGrid7")->model()->displayText(0, 0), QStringLiteral("Асфиксия"));  // forms by name
    // Row 1 is the form "Яды", which has both deceased cases.
    p.click(p.grid("cxGrid7"), 1);
    p.click(dead, 0, dead->columnOfField("PAT"));
    dead->view()->edit(dead->view()->currentIndex());
    combo = dead->view()->findChild<QComboBox *>("editor_PAT");
    QVERIFY(combo);
    // Index 1 is expected to be the sixty-character entry.
    combo->setCurrentIndex(1);
    QTest::keyClick(combo, Qt::Key_Return);
    Program::settle();
    // Posting through the navigator writes the chosen text to the case.
    p.press(p.navigator("bsSkinDBNavigator8"), RecordNavigator::Post);
    const QString first = dead->model()->displayText(0, dead->columnOfField("FIO"));
    QCOMPARE(first, QStringLiteral("Абрамов"));  // the cases are in order of name
    // The stored text is all sixty characters.
    QCOMPARE(td.onDisk("SELECT \"DIAGN PAT\" FROM MORE WHERE FIO = 'Абрамов'"), longName);
    // The grid cuts the same text to its first 50 characters.
    QCOMPARE(dead->model()->displayText(0, dead->columnOfField("PAT")), longName.left(50));
}

void TestMainWindow::datesAreChosenAndCanBeEmptied()
{
    TestDatabase td;
    seedForms(td);
    Program p;
    DataGrid *cases = p.grid("cxGrid4");
    const int column = cases->columnOfField("DATAPOST");
    // Clicks the first case's admission date, opens its editor and returns it, or null if none was
    // made.
    auto openEditor = [&] {
        p.click(cases, 0, column);
        cases->view()->edit(cases->view()->currentIndex());
        return cases->view()->findChild<DateField *>("editor_DATAPOST");
    };
    DateField *editor = openEditor();
    QVERIFY(editor);
    // The date editor offers a calendar to choose from.
    QVERIFY(editor->calendarWidget());
    // The case has no admission date yet, so the editor shows no digits.
    QCOMPARE(editor->text().trimmed(), QString());  // no date yet
    editor->setDate(QDate(2024, 3, 1));
    QTest::keyClick(editor, Qt::Key_Return);
    // Moving to the next row posts the date.
    p.click(cases, 1);
    // The date is stored in ISO form and displayed day first with dots.
    QCOMPARE(td.onDisk("SELECT DATAPOST FROM OTR3 WHERE FIO = 'Иванов'"), QStringLiteral("2024-03-01"));
    QCOMPARE(cases->model()->displayText(0, column), QStringLiteral("01.03.2024"));

    editor = openEditor();
    QVERIFY(editor);
    // Reopening the editor shows the stored date.
    QCOMPARE(editor->date(), QDate(2024, 3, 1));
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    // Deleting the whole text and committing it stores no date at all.
    QTest::keyClick(editor, Qt::Key_Return);
    p.click(cases, 1);
    // The column is null, not an empty string or a default date.
    QCOMPARE(td.onDisk("SELECT DATAPOST IS NULL FROM OTR3 WHERE FIO = 'Иванов'"), QStringLiteral("1"));
}

void TestMainWindow::deleteAsksAndOnlyOkDeletes()
{
    TestDatabase td;
    seedForms(td);
    Program p;
    DataGrid *cases = p.grid("cxGrid4");
    RecordNavigator *nav = p.navigator("bsSkinDBNavigator4");
    {
        // Answers the next box with Cancel.
        DialogAnswerer answers{QMessageBox::Cancel};
        // The navigator's Delete asks first, with an OK/Cancel box titled "Confirm".
        p.press(nav, RecordNavigator::Delete);
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers.seen()[0].title, QStringLiteral("Confirm"));
        QCOMPARE(answers.seen()[0].text, QStringLiteral("Delete record?"));
        QCOMPARE(answers.seen()[0].buttons, (QStringList{"OK", "Cancel"}));
    }
    // Cancel leaves all three poisoning cases on disk.
    QCOMPARE(td.onDisk("SELECT count(*) FROM OTR3"), QStringLiteral("3"));
    // The current form still shows its two cases.
    QCOMPARE(cases->model()->rowCount(), 2);
    {
        DialogAnswerer answers{QMessageBox::Ok};
        p.click(cases, 1);
        cases->view()->setFocus();
        // Ctrl+Delete in the grid asks the same question; this time OK is answered.
        QTest::keyClick(cases->view(), Qt::Key_Delete, Qt::ControlModifier);
        Program::settle();
        QCOMPARE(answers.count(), 1);
    }
    // The second case of the first form is gone; the other two remain.
    QCOMPARE(td.onDisk("SELECT group_concat(FIO) FROM OTR3"), QStringLiteral("Иванов,Сидоров"));
    // Only one case is left under the form.
    QCOMPARE(cases->model()->rowCount(), 1);
}

void TestMainWindow::deletingAFormKeepsItsCases_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("groupGrid");
    QTest::addColumn<QString>("groupNavigator");
    QTest::addColumn<QString>("patients");  // table and link field
    QTest::addColumn<QString>("forms");
    // Each row gives a register's action, its form grid and navigator, the patient table and link
    // field as "table.field", and the forms table.
    QTest::newRow("intoxications") << "N6" << "cxGrid3" << "bsSkinDBNavigator3" << "OTR3.OT" << "OTR2";
    QTest::newRow("therapy") << "N7" << "cxGrid1" << "bsSkinDBNavigator1" << "FIO.ID_OBS" << "OTRAVLENIYA";
    QTest::newRow("reanimation") << "N8" << "cxGrid5" << "bsSkinDBNavigator5" << "OTR5.ID_OBS" << "OTR4";
    QTest::newRow("deceased") << "N9" << "cxGrid7" << "bsSkinDBNavigator7" << "MORE.MOR" << "OTR6";
}

// A form with three cases goes; every case stays, still holding the deleted form's key. In
// Therapy too, where the case selected under the form used to go with it.
void TestMainWindow::deletingAFormKeepsItsCases()
{
    QFETCH(QString, item);
    QFETCH(QString, groupGrid);
    QFETCH(QString, groupNavigator);
    QFETCH(QString, patients);
    QFETCH(QString, forms);
    TestDatabase td;
    // Splits "OTR3.OT" into the table "OTR3" and the link "OT".
    const QString table = patients.section('.', 0, 0), link = patients.section('.', 1);
    // Poisonings key their forms by ID with name OTR; the other registers use ID_OTR and
    // NAME_LONG.
    const QString key = forms == QLatin1String("OTR2") ? QStringLiteral("ID") : QStringLiteral("ID_OTR");
    const QString name = forms == QLatin1String("OTR2") ? QStringLiteral("OTR") : QStringLiteral("NAME_LONG");
    // Two forms whose names begin with "Ж", keys 5 and 6.
    td.exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (5, 'Ж форма'), (6, 'Ж форма вторая')").arg(forms, key, name));
    // Three cases under form 5 and one under form 6; the link is quoted as a field name.
    td.exec(QStringLiteral("INSERT INTO %1 (\"%2\", FIO) VALUES (5, 'А'), (5, 'Б'), (5, 'В'), (6, 'Г')").arg(table, link));
    Program p;
    p.action(item.toLatin1().constData())->trigger();
    DataGrid *g = p.grid(groupGrid.toLatin1().constData());
    // The form grid's first column shows the name, so the row of form 5 is found by its text.
    int row = 0;
    while (g->model()->displayText(row, 0) != QStringLiteral("Ж форма"))
        ++row;
    p.click(g, row);
    RegisterView *view = p.main->shownRegister();
    // Selecting a case under the form makes sure deleting the form does not take that case with
    // it.
    p.click(view->patientGrid(), 1);  // a case selected under the form
    DialogAnswerer answers{QMessageBox::Ok};
    p.press(p.navigator(groupNavigator.toLatin1().constData()), RecordNavigator::Delete);
    QCOMPARE(answers.count(), 1);
    // Form 5 is gone from disk.
    QCOMPARE(td.onDisk(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = 5").arg(forms, key)), QStringLiteral("0"));
    // All three cases stay, still linked to 5, read back sorted by name.
    QCOMPARE(td.onDisk(QStringLiteral("SELECT group_concat(FIO) FROM (SELECT FIO FROM %1 WHERE \"%2\" = 5 ORDER BY FIO) AS cases")
                           .arg(table, link)),
             QStringLiteral("А,Б,В"));
    // The patient grid now shows the remaining form's case.
    QVERIFY(view->patientTable()->isActive());
    // The remaining form 6 becomes current, so its single case is shown.
    QCOMPARE(view->patientGrid()->model()->rowCount(), 1);
    QCOMPARE(view->patientGrid()->model()->displayText(0, view->patientGrid()->columnOfField("FIO")), QStringLiteral("Г"));
}

void TestMainWindow::lastTherapyFormDeletedClosesPatientsUntilAFormIsPosted()
{
    TestDatabase td;
    // The register's only form, key 3.
    td.exec("INSERT INTO OTRAVLENIYA (ID_OTR, NAME_LONG) VALUES (3, 'Единственная')");
    // A case filed under no form: were the guard to run after the deletion, it would find this
    // case under the empty link and leave the table open.
    td.exec("INSERT INTO FIO (ID_OBS, FIO) VALUES (3, 'Остаётся'), (NULL, 'Без формы')");
    // One case under form 3 and one under no form.
    Program p;
    p.action("N7")->trigger();
    Dataset *patients = p.table("Table2");
    RecordNavigator *formsNav = p.navigator("bsSkinDBNavigator1");
    RecordNavigator *patientsNav = p.navigator("bsSkinDBNavigator2");
    {
        DialogAnswerer answers{QMessageBox::Ok};
        // Deletes the only form; OK answers the confirmation.
        p.press(formsNav, RecordNavigator::Delete);
    }
    // With no form left, the patient table is closed and stays closed.
    QVERIFY(!patients->isActive());
    QCOMPARE(p.grid("cxGrid2")->model()->rowCount(), 0);
    // Every patient navigator button is disabled while the table is closed.
    for (int b = 0; b < RecordNavigator::ButtonCount; ++b)
        QVERIFY(!patientsNav->button(RecordNavigator::Button(b))->isEnabled());
    // Both cases are kept on disk, in ID order; onDisk joins rows with a newline.
    QCOMPARE(td.onDisk("SELECT FIO FROM FIO ORDER BY ID"), QStringLiteral("Остаётся\nБез формы"));

    // A new form posted opens the patient table on its (no) cases, with insert on.
    p.press(formsNav, RecordNavigator::Insert);
    // The new form is expected at row 0 of the form grid.
    p.type(p.grid("cxGrid1"), 0, "NAME_LONG", QStringLiteral("Новая форма"));
    // Posting the new form opens the patient table on its cases.
    p.press(formsNav, RecordNavigator::Post);
    QVERIFY(patients->isActive());
    // The new key has no cases, so nothing is shown, including the case under no form.
    QCOMPARE(p.grid("cxGrid2")->model()->rowCount(), 0);
    QVERIFY(patientsNav->button(RecordNavigator::Insert)->isEnabled());
    // Delete is off because there is no row to delete.
    QVERIFY(!patientsNav->button(RecordNavigator::Delete)->isEnabled());
}

void TestMainWindow::therapyFormDeletedWhilePatientsClosedStaysClosed()
{
    TestDatabase td;
    seedForms(td);
    Program p;
    p.action("N7")->trigger();
    // The patient table is closed before the form is deleted.
    p.table("Table2")->close();
    DialogAnswerer answers{QMessageBox::Ok};
    // The confirmation's closing runs the guard, which reopens the table; the rules then
    // close and reopen it for the form's cases as the form goes.
    p.press(p.navigator("bsSkinDBNavigator1"), RecordNavigator::Delete);
    // One confirmation, and no error box.
    QCOMPARE(answers.count(), 1);
    // One of the two therapy forms is left.
    QCOMPARE(td.onDisk("SELECT count(*) FROM OTRAVLENIYA"), QStringLiteral("1"));

    // Without the guard (the rule alone), a closed table stays closed and nothing is shown.
    Dataset *forms = p.table("Table1");
    p.table("Table2")->close();
    // Deleted straight on the dataset: no confirmation box and no return from a window, so only
    // the rule runs.
    forms->deleteRecord();
    QCOMPARE(td.onDisk("SELECT count(*) FROM OTRAVLENIYA"), QStringLiteral("0"));
    // The rule leaves the closed table closed.
    QVERIFY(!p.table("Table2")->isActive());
    // No new box came up; the count is still one.
    QCOMPARE(answers.count(), 1);
}

void TestMainWindow::therapyFormEditKeepsPatientsOpen()
{
    TestDatabase td;
    seedForms(td);
    // Two cases under the first therapy form, "Бронхит".
    td.exec("INSERT INTO FIO (ID_OBS, FIO) VALUES (1, 'Орлов'), (1, 'Белов')");
    Program p;
    p.action("N7")->trigger();
    DataGrid *forms = p.grid("cxGrid1");
    QCOMPARE(forms->model()->displayText(0, 0), QStringLiteral("Бронхит"));
    // Renames the form in its grid; the key, and so its cases, stay the same.
    p.type(forms, 0, "NAME_LONG", QStringLiteral("Бронхит хронический"));
    p.press(p.navigator("bsSkinDBNavigator1"), RecordNavigator::Post);
    // The edit does not close the patient table; both cases still show.
    QVERIFY(p.table("Table2")->isActive());
    QCOMPARE(p.grid("cxGrid2")->model()->rowCount(), 2);
    QCOMPARE(td.onDisk("SELECT NAME_LONG FROM OTRAVLENIYA WHERE ID_OTR = 1"), QStringLiteral("Бронхит хронический"));

    // An insert abandoned before it was posted runs no rule.
    p.press(p.navigator("bsSkinDBNavigator1"), RecordNavigator::Insert);
    DialogAnswerer answers{QMessageBox::Ok};
    // Delete on the unposted new form, answered with OK.
    p.press(p.navigator("bsSkinDBNavigator1"), RecordNavigator::Delete);
    // Nothing was posted, so no rule touches the patient table.
    QVERIFY(p.table("Table2")->isActive());
    // Both forms are still on disk.
    QCOMPARE(td.onDisk("SELECT count(*) FROM OTRAVLENIYA"), QStringLiteral("2"));
}

void TestMainWindow::therapyFormWithoutCasesGoesAloneAndFailuresAreSwallowed()
{
    TestDatabase td;
    seedForms(td);  // "Бронхит" (no cases) comes first, then "Астма"
    // Two cases under the second form, "Астма".
    td.exec("INSERT INTO FIO (ID_OBS, FIO) VALUES (2, 'Орлов'), (2, 'Белов')");
    Program p;
    p.action("N7")->trigger();
    // Two OK answers, one for each deletion below.
    DialogAnswerer answers{QMessageBox::Ok, QMessageBox::Ok};
    // The current first form has no cases: it goes alone and "Астма" becomes current.
    p.press(p.navigator("bsSkinDBNavigator1"), RecordNavigator::Delete);
    QCOMPARE(td.onDisk("SELECT group_concat(NAME_LONG) FROM OTRAVLENIYA"), QStringLiteral("Астма"));
    QVERIFY(p.table("Table2")->isActive());
    // The patient table shows the remaining form's two cases.
    QCOMPARE(p.grid("cxGrid2")->model()->rowCount(), 2);

    // The patient table cannot be read again before the form goes: the failure is swallowed,
    // the table ends closed, and the form is deleted all the same.
    td.exec("ALTER TABLE FIO RENAME TO FIO_AWAY");
    // Deletes the last form while its patient table cannot be read again.
    p.press(p.navigator("bsSkinDBNavigator1"), RecordNavigator::Delete);
    // The failure shows no box; only the two confirmations were seen.
    QCOMPARE(answers.count(), 2);  // the two confirmations, no error
    QCOMPARE(td.onDisk("SELECT count(*) FROM OTRAVLENIYA"), QStringLiteral("0"));
    // The patient table ends closed after the failure.
    QVERIFY(!p.table("Table2")->isActive());
    // Both cases remain in the renamed table.
    QCOMPARE(td.onDisk("SELECT count(*) FROM FIO_AWAY"), QStringLiteral("2"));
}

void TestMainWindow::therapyStartsOpenWithNoForms()
{
    TestDatabase td;
    // One case under no form and one linked to a form that does not exist.
    td.exec("INSERT INTO FIO (ID_OBS, FIO) VALUES (NULL, 'Без формы'), (4, 'С формой')");
    Program p;
    p.action("N7")->trigger();
    // With no forms the patient table still opens.
    QVERIFY(p.table("Table2")->isActive());
    DataGrid *cases = p.grid("cxGrid2");
    // Only the case under no form is shown; the one linked to 4 has no form to appear under.
    QCOMPARE(cases->model()->rowCount(), 1);
    QCOMPARE(cases->model()->displayText(0, cases->columnOfField("FIO")), QStringLiteral("Без формы"));
}

namespace {

// The filter button of a grid's column: the popup it opens, or null.
ValueFilterPopup *openFilter(DataGrid *g, const QString &field)
{
    Program::settle();
    // The filter button is clicked at the centre of its rectangle in the column's header section.
    GridHeader *header = g->header();
    const int c = g->columnOfField(field);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->filterButtonRect(c).center());
    Program::settle();
    // The popup is looked up among the grid's children; if none opened, the result is null.
    return g->findChild<ValueFilterPopup *>();
}

}  // namespace

void TestMainWindow::valueFilterDoesNotHideCasesFromTheGuard_data()
{
    // True clears the filter while the patient table is closed; false clears it after the guard
    // has reopened the table.
    QTest::addColumn<bool>("clearWhileClosed");
    QTest::newRow("filter cleared after the guard reopened the table") << false;
    QTest::newRow("filter cleared while the table is closed") << true;
}

// "Пол" filtered to "Ж" in the Therapy patient grid hides two male cases filed under no form.
// The rules and the guard count every case under the link whatever the grid shows: once the last
// form is deleted and the About window closed, the guard opens the patient table on those two
// cases, and the filter, cleared with the table open or closed, lets the grid show them.
void TestMainWindow::valueFilterDoesNotHideCasesFromTheGuard()
{
    QFETCH(bool, clearWhileClosed);

    TestDatabase td;
    td.exec("INSERT INTO OTRAVLENIYA (ID_OTR, NAME_LONG) VALUES (3, 'Единственная')");
    // Two cases under form 3, a woman and a man, and two men under no form.
    td.exec("INSERT INTO FIO (ID_OBS, FIO, SEX) VALUES (3, 'Остаётся', 'Ж'), (3, 'Ушедший', 'М'), "
            "(NULL, 'Белов', 'М'), (NULL, 'Орлов', 'М')");
    Program p;
    p.action("N7")->trigger();
    Dataset *patients = p.table("Table2");
    DataGrid *cases = p.grid("cxGrid2");
    RecordNavigator *casesNav = p.navigator("bsSkinDBNavigator2");
    const int fio = cases->columnOfField("FIO");
    // The names the grid shows, top to bottom.
    auto shown = [&] {
        QStringList names;
        for (int r = 0; r < cases->model()->rowCount(); ++r)
            names << cases->model()->displayText(r, fio);
        return names;
    };
    // Only the form's two cases show; the cases under no form do not.
    QCOMPARE(shown(), (QStringList{"Остаётся", "Ушедший"}));

    // The user keeps only the women.
    QPointer<ValueFilterPopup> popup = openFilter(cases, "SEX");
    // The QPointer reads as null if the popup has been deleted.
    QVERIFY(popup);
    QListWidget *list = popup->list();
    // Exactly one list item reads "Ж".
    const QList<QListWidgetItem *> women = list->findItems(QStringLiteral("Ж"), Qt::MatchExactly);
    QCOMPARE(women.size(), 1);
    list->setCurrentItem(women[0]);
    // Space toggles the current item's check.
    QTest::keyClick(list, Qt::Key_Space);
    QTest::mouseClick(popup->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    Program::settle();
    // Only the woman is shown.
    QCOMPARE(shown(), QStringList{"Остаётся"});
    // The dataset still holds both cases; only the grid hides the man.
    QCOMPARE(patients->recordCount(), 2);  // the form's cases, whatever the grid shows
    // The header marks the SEX column as filtered.
    QVERIFY(cases->header()->isFiltered(cases->columnOfField("SEX")));

    {
        DialogAnswerer answers{QMessageBox::Ok};
        // Deletes the last form; OK answers the confirmation.
        p.press(p.navigator("bsSkinDBNavigator1"), RecordNavigator::Delete);
        QCOMPARE(answers.count(), 1);
    }
    QCOMPARE(td.onDisk("SELECT count(*) FROM OTRAVLENIYA"), QStringLiteral("0"));
    // With no form left, the rule closes the patient table.
    QVERIFY(!patients->isActive());
    // The grid shows nothing while the table is closed.
    QCOMPARE(cases->model()->rowCount(), 0);

    if (clearWhileClosed) {
        popup = openFilter(cases, "SEX");
        QVERIFY(popup);
        list = popup->list();
        // The first list item is the entry that selects every value.
        QCOMPARE(list->item(0)->text(), ValueFilterPopup::allText());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        Program::settle();
        // Clicking it clears the filter.
        QVERIFY(!cases->header()->isFiltered(cases->columnOfField("SEX")));
        // Clearing the filter does not open the table.
        QVERIFY(!patients->isActive());
    }

    // A fresh answerer; it must see no box at all in what follows.
    DialogAnswerer none;
    // Closing the About window runs the guard, which opens the table on the two cases under no
    // form.
    QCOMPARE(p.runMenuCommand("N14"), QStringLiteral("TForm12"));
    QVERIFY(patients->isActive());
    // The guard counts both cases whatever the filter shows.
    QCOMPARE(patients->recordCount(), 2);
    QVERIFY(casesNav->button(RecordNavigator::Insert)->isEnabled());
    QVERIFY(casesNav->button(RecordNavigator::Refresh)->isEnabled());
    if (!clearWhileClosed) {
        // If the filter was kept, it still hides both men.
        QCOMPARE(shown(), QStringList{});  // both are men: the filter still hides them
        popup = openFilter(cases, "SEX");
        QVERIFY(popup);
        list = popup->list();
        // Clearing the filter now shows both cases.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        Program::settle();
    }
    // Both men are shown in name order.
    QCOMPARE(shown(), (QStringList{"Белов", "Орлов"}));
    // The navigator steps through the rows shown.
    p.press(casesNav, RecordNavigator::Last);
    // Last moves to the last shown row, so the dataset's current row follows the grid's order.
    QCOMPARE(patients->value("FIO").toString(), QStringLiteral("Орлов"));
    QCOMPARE(none.count(), 0);
}

void TestMainWindow::textIsCutAndNumbersRefuseText()
{
    TestDatabase td;
    seedForms(td);
    Program p;
    p.action("N7")->trigger();
    // A form must be current so the new case has a form to go under.
    p.click(p.grid("cxGrid1"), 0);
    DataGrid *cases = p.grid("cxGrid2");
    p.press(p.navigator("bsSkinDBNavigator2"), RecordNavigator::Insert);
    // Forty-five letters into a field that holds forty.
    p.type(cases, 0, "FIO", QString(45, QChar(u'Ф')));
    p.type(cases, 0, "VOZ", QStringLiteral("30"));
    p.press(p.navigator("bsSkinDBNavigator2"), RecordNavigator::Post);
    // The name is cut to 40 characters and the age stored as 30; onDisk joins the columns with
    // "|".
    QCOMPARE(td.onDisk("SELECT length(FIO), VOZ FROM FIO"), QStringLiteral("40|30"));

    DialogAnswerer answers;
    // Text in the integer age field.
    p.type(cases, 0, "VOZ", QStringLiteral("тридцать"));
    // The error box comes up after the commit, so the count is polled.
    QTRY_COMPARE(answers.count(), 1);
    QCOMPARE(answers.seen()[0].title, QStringLiteral("Orvelan 1.0"));
    QCOMPARE(answers.seen()[0].icon, QMessageBox::Critical);
    // The column as the user sees it, not the stored field's name.
    QCOMPARE(answers.seen()[0].text, QStringLiteral("Поле «Возраст»: значение «тридцать» не является целым числом"));
    // The refused value never reaches the disk.
    QCOMPARE(td.onDisk("SELECT VOZ FROM FIO"), QStringLiteral("30"));
    // The grid still shows the old value.
    QCOMPARE(cases->model()->displayText(0, cases->columnOfField("VOZ")), QStringLiteral("30"));
    // The editor stays on the cell with the text as typed and selected: the next keys correct it.
    // (The editor gets the focus back once the error box has closed, a moment after the answer.)
    auto *line = cases->view()->findChild<QLineEdit *>(QStringLiteral("editor_VOZ"));
    QVERIFY(line);
    // Focus comes back to the editor once the box has closed, a moment after the answer, so it is
    // polled.
    QTRY_COMPARE(QApplication::focusWidget(), line);
    QTRY_COMPARE(line->selectedText(), QStringLiteral("тридцать"));
    // The typed digits replace the selected refused text.
    typeText(QApplication::focusWidget(), QStringLiteral("31"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    Program::settle();
    p.press(p.navigator("bsSkinDBNavigator2"), RecordNavigator::Post);
    // The corrected age is stored with the name still 40 long.
    QCOMPARE(td.onDisk("SELECT length(FIO), VOZ FROM FIO"), QStringLiteral("40|31"));
    // The corrected value raised no further box.
    QCOMPARE(answers.count(), 1);

    // Closing the window while a refused value waits in its cell keeps the window and the text.
    p.type(cases, 0, "VOZ", QStringLiteral("сорок"));
    // A second refused value raises a second box.
    QTRY_COMPARE(answers.count(), 2);
    // Closing is refused while the refused text waits in its cell.
    QVERIFY(!p.main->close());
    line = cases->view()->findChild<QLineEdit *>(QStringLiteral("editor_VOZ"));
    QVERIFY(line);
    // The editor still holds the text as typed.
    QCOMPARE(line->text(), QStringLiteral("сорок"));
    // The disk still has the last good age.
    QCOMPARE(td.onDisk("SELECT VOZ FROM FIO"), QStringLiteral("31"));
    // Esc abandons the text; then the window closes.
    QTest::keyClick(line, Qt::Key_Escape);
    // Escape abandons the edit.
    Program::settle();
    // With no pending text, the window closes.
    QVERIFY(p.main->close());
    // Abandoning the text leaves the stored age as it was.
    QCOMPARE(td.onDisk("SELECT VOZ FROM FIO"), QStringLiteral("31"));
}

void TestMainWindow::closingPostsTypingAndClosesTherapyTables()
{
    TestDatabase td;
    seedForms(td);
    Program p;
    DataGrid *cases = p.grid("cxGrid4");
    // The name is typed and committed to the row but not posted, since the row is never left.
    p.type(cases, 0, "FIO", QStringLiteral("Иванов Иван"));
    // Nothing is on disk yet.
    QCOMPARE(td.onDisk("SELECT count(*) FROM OTR3 WHERE FIO = 'Иванов Иван'"), QStringLiteral("0"));
    // The patient table is closed first, so closing the window must cope with a table already
    // closed.
    p.table("Table2")->close();
    DialogAnswerer answers;
    QVERIFY(p.main->close());
    // Closing shows no box, even with a table already closed.
    QCOMPARE(answers.count(), 0);
    // Closing the window posts the pending typing.
    QCOMPARE(td.onDisk("SELECT count(*) FROM OTR3 WHERE FIO = 'Иванов Иван'"), QStringLiteral("1"));
    QVERIFY(!p.table("Table1")->isActive());
    // Both therapy tables end closed.
    QVERIFY(!p.table("Table2")->isActive());
}

void TestMainWindow::startupFailureEndsBeforeAnyWindow()
{
    // A temporary home with no database file, so the program cannot find its data.
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Config and data locations are moved into the temporary directory for this run.
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");  // no database file there
    // Runs without a display, like the tests themselves.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    // The program to run is named by the ORVELAN_APP macro, started with no arguments.
    program.start(QStringLiteral(ORVELAN_APP), {});
    // Fails if the program has not ended within 20 seconds.
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // A normal exit with a non-zero code: the program reports failure instead of crashing.
    QVERIFY(program.exitCode() != 0);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    // The error output names the database file that was not found.
    QVERIFY2(err.contains(QStringLiteral("Orvelan.sqlite")), qPrintable(err));
}

// These tests drive widgets, so a full QApplication is created.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
