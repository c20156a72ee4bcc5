// The notebook with its calculator, over a small database, driven through its real widgets.
#include "CalculatorBox.h"
#include "CaptionBar.h"
#include "CaptionPlate.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "DialogAnswerer.h"
#include "MemoField.h"
#include "NotebookWindow.h"
#include "TestDatabase.h"
#include "WindowDriver.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>
#include <cmath>
#include <memory>

using namespace orvelan;
using namespace orvelan::driver;

namespace {

// Three topics, the third without a date, and three notes: two under topic 1, one under topic 3
// and none under topic 2. The tests below rely on this shape, so grid row 1 (topic 2) shows an
// empty memo and row 2 (topic 3) shows "Налоксон получен.".
void seed(TestDatabase &td)
{
    td.exec("INSERT INTO TEMA (ID, DATA, TEMA) VALUES (1, '2024-01-15', 'Совещание'), (2, '2024-02-01', 'Дежурства'), "
            "(3, NULL, 'Антидоты')");
    td.exec("INSERT INTO KNIGA (ID, ID_TEMA, ZAP) VALUES (1, 1, 'Обсудили загрузку коек.'), (2, 1, 'График отпусков.'), "
            "(3, 3, 'Налоксон получен.')");
}

// Owns one notebook form, shown and settled before any test reads its widgets. The form is
// destroyed when the Window leaves scope, which lets a test open a second window afresh.
struct Window {
    std::unique_ptr<TForm11> form{new TForm11};
    Window()
    {
        form->show();
        settle();
    }
    DataGrid *topics() const { return form->topicsGrid(); }
    // The notes' navigator is the second one; the topics' navigator is "bsSkinDBNavigator1".
    RecordNavigator *notes() const { return form->navigator(QStringLiteral("bsSkinDBNavigator2")); }
    // Types at the end of the memo, as the keyboard does.
    void typeNote(const QString &text)
    {
        MemoField *memo = form->memo();
        memo->setFocus();
        // Ctrl+End puts the cursor after the existing text, so typing appends. For example, "
        // Решено." added to "Обсудили загрузку коек." gives "Обсудили загрузку коек. Решено.".
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        typeText(memo, text);
        settle();
    }
};

// The tests use this to check what was stored in the tables, apart from what the memo shows.
QString disk(TestDatabase &td, const QString &sql) { return td.onDisk(sql); }

}  // namespace

class TestNotebook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Orvelan 1.0")); }
    void arrangedAsDeclared();
    void typingStartsANoteUnderATopicWithoutOne();
    void noteSwitchedAwayWhileEditedIsStoredUnderItsOwnTopic();
    void notesAreSteppedAddedAndStoredWhole();
    void deletingATopicKeepsItsNotes();
    void stateSurvivesClosingButNotARestart();
    void calculatorFromKeyPresses_data();
    void calculatorFromKeyPresses();
    void calculatorByMouse();
};

void TestNotebook::arrangedAsDeclared()
{
    TestDatabase td;
    seed(td);
    Window w;
    TForm11 *f = w.form.get();
    QCOMPARE(f->windowTitle(), QStringLiteral("Записная книжка"));
    QCOMPARE(f->size(), QSize(868, 625));
    QCOMPARE(f->splitter()->geometry(), f->rect());
    QCOMPARE(f->splitter()->sizes().value(0), 420);

    QList<CaptionBar *> found = f->findChildren<CaptionBar *>();
    // findChildren gives no order on screen, so the bars are sorted by their x in form
    // coordinates. The expected list then reads left to right: topics first, notes second.
    std::sort(found.begin(), found.end(), [f](CaptionBar *a, CaptionBar *b) { return a->mapTo(f, QPoint()).x() < b->mapTo(f, QPoint()).x(); });
    QStringList bars;
    for (CaptionBar *b : found) {
        bars << b->text();
        QVERIFY(b->font().italic());
        QCOMPARE(b->font().pixelSize(), 13);
        QCOMPARE(b->palette().color(QPalette::Window), QColor(Qt::darkBlue));
    }
    QCOMPARE(bars, (QStringList{"Темы записей", "Записи"}));

    Dataset *topics = f->table("Table2");
    Dataset *notes = f->table("Table1");
    QCOMPARE(topics->tableName(), QStringLiteral("TEMA.db"));
    QCOMPARE(notes->tableName(), QStringLiteral("KNIGA.db"));
    QCOMPARE(notes->indexName(), QStringLiteral("TEM"));
    QCOMPARE(notes->masterSource(), topics);
    QVERIFY(topics->isActive() && notes->isActive());

    DataGrid *grid = w.topics();
    QCOMPARE(grid->objectName(), QStringLiteral("cxGrid1"));
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Дата записи"));
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Темы"));
    QVERIFY(grid->settings().columnFiltering);
    const int zero = grid->view()->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // The width comes from the font's digit width, so the check holds under any font. If '0' is 7
    // px wide, the column is 15 * 7 + 4 = 109 px.
    QCOMPARE(grid->view()->columnWidth(0), 15 * zero + 4);
    // Dates show as dd.MM.yyyy, and the topic stored with a NULL date shows an empty cell.
    QCOMPARE(columnTexts(grid, "DATA"), (QStringList{"15.01.2024", "01.02.2024", ""}));

    MemoField *memo = f->memo();
    QCOMPARE(memo->objectName(), QStringLiteral("bsSkinDBMemo1"));
    // On opening, the first topic is current and its first note is in the memo.
    QCOMPARE(memo->toPlainText(), QStringLiteral("Обсудили загрузку коек."));
    QCOMPARE(memo->font().pixelSize(), 14);
    QVERIFY(memo->font().families().contains(QStringLiteral("Arial")));
    QCOMPARE(memo->palette().color(QPalette::Base), memo->palette().color(QPalette::ToolTipBase));
    RecordNavigator *left = f->navigator("bsSkinDBNavigator1");
    RecordNavigator *right = w.notes();
    QVERIFY(left->geometry().top() >= grid->geometry().bottom());
    QCOMPARE(right->parentWidget(), memo->parentWidget());
    QVERIFY(right->geometry().top() >= memo->geometry().bottom());

    // The calculator floats over the memo's lower left corner, just above the navigator.
    CalculatorBox *calc = f->calculator();
    auto *plate = memo->parentWidget()->findChild<CaptionPlate *>();
    QCOMPARE(calc->objectName(), QStringLiteral("cxCalcEdit1"));
    QCOMPARE(plate->text(), QStringLiteral("Калькулятор"));
    QCOMPARE(calc->width(), 137);
    QCOMPARE(plate->width(), 137);
    QCOMPARE(calc->x(), 16);
    QCOMPARE(plate->x(), 16);
    QVERIFY(plate->geometry().bottom() < calc->geometry().top());
    QVERIFY(calc->geometry().bottom() < right->geometry().top());
    // The calculator sits no more than 6 px above the notes' navigator.
    QVERIFY(right->geometry().top() - calc->geometry().bottom() <= 6);
    QVERIFY(memo->geometry().contains(calc->geometry()));
    QVERIFY(calc->isVisible() && plate->isVisible());

    for (QWidget *x : {static_cast<QWidget *>(grid), static_cast<QWidget *>(left), static_cast<QWidget *>(right),
                       static_cast<QWidget *>(memo), static_cast<QWidget *>(calc)})
        QVERIFY2(!x->accessibleName().isEmpty(), qPrintable(x->objectName()));
    QVERIFY(left->accessibleName() != right->accessibleName());
}

void TestNotebook::typingStartsANoteUnderATopicWithoutOne()
{
    TestDatabase td;
    seed(td);
    Window w;
    // Row 1 is topic 2, which seed left without notes.
    click(w.topics(), 1);
    QCOMPARE(w.form->memo()->toPlainText(), QString());
    w.typeNote("Замена в ночь на субботу");
    // Typing into an empty memo starts a new note row rather than editing one.
    QCOMPARE(w.form->table("Table1")->state(), Dataset::State::Insert);
    QVERIFY(w.notes()->button(RecordNavigator::Post)->isEnabled());
    QCOMPARE(disk(td, "SELECT count(*) FROM KNIGA WHERE ID_TEMA = 2"), QStringLiteral("0"));  // not before the post
    press(w.notes(), RecordNavigator::Post);
    QCOMPARE(disk(td, "SELECT ZAP FROM KNIGA WHERE ID_TEMA = 2"), QStringLiteral("Замена в ночь на субботу"));
    QCOMPARE(w.form->memo()->toPlainText(), QStringLiteral("Замена в ночь на субботу"));

    // Cancel takes back typing into a stored note.
    w.typeNote(" и воскресенье");
    // Cancel drops the appended text both in the memo and in storage.
    press(w.notes(), RecordNavigator::Cancel);
    QCOMPARE(w.form->memo()->toPlainText(), QStringLiteral("Замена в ночь на субботу"));
    QCOMPARE(disk(td, "SELECT ZAP FROM KNIGA WHERE ID_TEMA = 2"), QStringLiteral("Замена в ночь на субботу"));
}

void TestNotebook::noteSwitchedAwayWhileEditedIsStoredUnderItsOwnTopic()
{
    TestDatabase td;
    seed(td);
    Window w;
    // This appends to note 1 of topic 1 and leaves the note in edit.
    w.typeNote(" Решено.");
    // Row 2 is topic 3. Leaving topic 1 must store the edit under topic 1 (ID_TEMA 1), and the
    // count of 3 shows that no extra row was made.
    click(w.topics(), 2);  // another topic while the note is being edited
    QCOMPARE(disk(td, "SELECT ID_TEMA || ':' || ZAP FROM KNIGA WHERE ID = 1"), QStringLiteral("1:Обсудили загрузку коек. Решено."));
    QCOMPARE(w.form->memo()->toPlainText(), QStringLiteral("Налоксон получен."));
    QCOMPARE(disk(td, "SELECT count(*) FROM KNIGA"), QStringLiteral("3"));

    // A new note under a topic, switched away from before any post, is stored under that topic.
    click(w.topics(), 1);
    // Topic 2 again, still without a stored note.
    QCOMPARE(w.form->memo()->toPlainText(), QString());
    w.typeNote("Новая запись");
    // Switching to row 0 posts the pending insert, keyed to topic 2 where it was typed.
    click(w.topics(), 0);
    QCOMPARE(disk(td, "SELECT ZAP FROM KNIGA WHERE ID_TEMA = 2"), QStringLiteral("Новая запись"));
    QCOMPARE(w.form->memo()->toPlainText(), QStringLiteral("Обсудили загрузку коек. Решено."));
}

void TestNotebook::notesAreSteppedAddedAndStoredWhole()
{
    TestDatabase td;
    seed(td);
    Window w;
    MemoField *memo = w.form->memo();
    press(w.notes(), RecordNavigator::Next);
    QCOMPARE(memo->toPlainText(), QStringLiteral("График отпусков."));
    press(w.notes(), RecordNavigator::Insert);
    QCOMPARE(memo->toPlainText(), QString());

    // A long note, typed in part and pasted in part, is stored whole.
    QString text;
    // Lines are appended until the text holds at least 10000 characters. It is then cut to exactly
    // 10000, so the last line ends midway.
    for (int i = 0; text.size() < 10000; ++i)
        text += QStringLiteral("Строка %1: наблюдение за больным.\n").arg(i);
    text.truncate(10000);
    // The first 20 characters go through key presses and the rest through insertPlainText, so both
    // ways of input feed the same note.
    w.typeNote(text.left(20));
    memo->insertPlainText(text.mid(20));
    settle();
    press(w.notes(), RecordNavigator::Prior);  // moving to another note stores it
    // Seed used IDs 1 to 3, so the new note is the one with ID above 3. Topic 1 then holds three
    // notes: two seeded plus this one.
    QCOMPARE(disk(td, "SELECT length(ZAP) FROM KNIGA WHERE ID_TEMA = 1 AND ID > 3"), QStringLiteral("10000"));
    QVERIFY(disk(td, "SELECT ZAP FROM KNIGA WHERE ID_TEMA = 1 AND ID > 3") == text);
    QCOMPARE(disk(td, "SELECT count(*) FROM KNIGA WHERE ID_TEMA = 1"), QStringLiteral("3"));
    // The new note is the last of topic 1, so Last brings it back into the memo whole.
    press(w.notes(), RecordNavigator::Last);
    QCOMPARE(memo->toPlainText(), text);
}

void TestNotebook::deletingATopicKeepsItsNotes()
{
    TestDatabase td;
    seed(td);
    Window w;
    {
        // The confirmation is answered with Ok. A count of 1 shows that exactly one question was
        // asked.
        DialogAnswerer answer({QMessageBox::Ok});
        press(w.form->navigator("bsSkinDBNavigator1"), RecordNavigator::Delete);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen()[0].text, QStringLiteral("Delete record?"));
    }
    // The topic row is gone, but both notes of topic 1 remain in KNIGA.
    QCOMPARE(disk(td, "SELECT count(*) FROM TEMA"), QStringLiteral("2"));
    QCOMPARE(disk(td, "SELECT count(*) FROM KNIGA WHERE ID_TEMA = 1"), QStringLiteral("2"));
    // None of the remaining topics may show the notes left behind by the deleted one.
    for (int r = 0; r < w.topics()->model()->rowCount(); ++r) {
        click(w.topics(), r);
        QVERIFY(!w.form->memo()->toPlainText().startsWith(QStringLiteral("Обсудили")));
    }
    // A note deleted through its navigator asks too, and goes.
    {
        DialogAnswerer answer({QMessageBox::Ok});
        // The loop above leaves the last grid row current, which is topic 3. Its only note is the
        // one deleted here.
        press(w.notes(), RecordNavigator::Delete);
        QCOMPARE(answer.count(), 1);
    }
    QCOMPARE(disk(td, "SELECT count(*) FROM KNIGA WHERE ID_TEMA = 3"), QStringLiteral("0"));
    QCOMPARE(w.form->memo()->toPlainText(), QString());
}

void TestNotebook::stateSurvivesClosingButNotARestart()
{
    TestDatabase td;
    seed(td);
    {
        Window w;
        // 300 + 564 = 864, in place of the declared 420 for the left pane.
        w.form->splitter()->setSizes({300, 564});
        click(w.topics(), 0);
        press(w.notes(), RecordNavigator::Next);
        w.form->calculator()->editor()->setFocus();
        // Alt+Down opens the calculator's popup, where "6*7=" puts 42 into the box.
        QTest::keyClick(w.form->calculator()->editor(), Qt::Key_Down, Qt::AltModifier);
        QVERIFY(w.form->calculator()->popup()->isVisible());
        typeText(w.form->calculator()->popup(), "6*7=");
        QCOMPARE(w.form->calculator()->value(), 42.0);
        // Closing only hides the same form object, so showing it again must give back the split,
        // the current topic, the current note and the calculator value.
        w.form->close();
        QVERIFY(w.form->isHidden());
        w.form->show();
        settle();
        QCOMPARE(w.form->splitter()->sizes().value(0), 300);
        QCOMPARE(w.topics()->view()->currentIndex().row(), 0);
        QCOMPARE(w.form->memo()->toPlainText(), QStringLiteral("График отпусков."));
        QCOMPARE(w.form->calculator()->value(), 42.0);
    }
    // A new start: nothing of it was kept, and the calculator left no trace in the tables.
    QCOMPARE(disk(td, "SELECT count(*) FROM KNIGA") + disk(td, "SELECT count(*) FROM TEMA"), QStringLiteral("33"));
    Window again;
    // A window built anew starts from the declared layout, a zero calculator and the first note.
    QCOMPARE(again.form->splitter()->sizes().value(0), 420);
    QCOMPARE(again.form->calculator()->value(), 0.0);
    QCOMPARE(again.form->memo()->toPlainText(), QStringLiteral("Обсудили загрузку коек."));
}

void TestNotebook::calculatorFromKeyPresses_data()
{
    // Keys: digits, . + - * / % = as typed; '#' F9 (sign), '<' Backspace, 'D' Delete (clear),
    // 'S' Ctrl+M (store), 'R' Ctrl+R (recall), 'P' Ctrl+P (add to memory), '\n' Enter.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("result");  // NAN: an error, the box keeps its value
    // Operators apply left to right: in "2+3*4=", 2 + 3 = 5, then 5 * 4 = 20. "%" takes a share of
    // the first operand: 200 + 10% of 200 = 220. "#" flips 7 to -7, so -7 + 10 = 3. "memory add"
    // stores 5, clears, adds 2 to memory, then clears and recalls 7.
    QTest::newRow("sum") << "12+7=" << 19.0;
    QTest::newRow("left to right") << "2+3*4=" << 20.0;
    QTest::newRow("fraction") << "10/4\n" << 2.5;
    QTest::newRow("decimal point") << "1.5*1.5=" << 2.25;
    QTest::newRow("below zero") << "5-8=" << -3.0;
    QTest::newRow("sign") << "7#+10=" << 3.0;
    QTest::newRow("per cent added") << "200+10%=" << 220.0;
    QTest::newRow("per cent taken") << "200-10%=" << 180.0;
    QTest::newRow("per cent of") << "200*10%=" << 20.0;
    QTest::newRow("backspace") << "94<5=" << 95.0;
    QTest::newRow("clear") << "99D3+4=" << 7.0;
    QTest::newRow("memory") << "12SD3+R=" << 15.0;
    QTest::newRow("memory add") << "5SD2P DR=" << 7.0;
    // The 1/0 row is the only error case.
    QTest::newRow("division by zero") << "1/0=" << double(NAN);
}

void TestNotebook::calculatorFromKeyPresses()
{
    QFETCH(QString, keys);
    QFETCH(double, result);
    TestDatabase td;
    Window w;
    CalculatorBox *calc = w.form->calculator();
    // The box starts at 5, so the popup's first display and the error case's kept value can both
    // be checked against it.
    calc->setValue(5);
    calc->editor()->setFocus();
    // F4 opens the popup from the editor.
    QTest::keyClick(calc->editor(), Qt::Key_F4);
    CalculatorPopup *popup = calc->popup();
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->display(), calculatorText(5));  // the calculation starts from the box's value
    for (QChar k : keys) {
        switch (k.unicode()) {
        case '#': QTest::keyClick(popup, Qt::Key_F9); break;
        case '<': QTest::keyClick(popup, Qt::Key_Backspace); break;
        case 'D': QTest::keyClick(popup, Qt::Key_Delete); break;
        case 'S': QTest::keyClick(popup, Qt::Key_M, Qt::ControlModifier); break;
        case 'R': QTest::keyClick(popup, Qt::Key_R, Qt::ControlModifier); break;
        case 'P': QTest::keyClick(popup, Qt::Key_P, Qt::ControlModifier); break;
        // A space presses nothing and only separates keys in the data.
        case ' ': break;
        case '\n': QTest::keyClick(popup, Qt::Key_Return); break;
        // Digits, the point and the operators are typed as text.
        default: typeText(popup, QString(k));
        }
    }
    // On an error the popup stays open showing "Ошибка", and Escape closes it without writing to
    // the box.
    if (std::isnan(result)) {
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->display(), QStringLiteral("Ошибка"));
        QTest::keyClick(popup, Qt::Key_Escape);
        QVERIFY(!popup->isVisible());
        QCOMPARE(calc->value(), 5.0);
    } else {
        QVERIFY(!popup->isVisible());  // the result went into the box
        QCOMPARE(calc->value(), result);
        // The box's text uses the same formatting as the popup's display.
        QCOMPARE(calc->text(), calculatorText(result));
    }
}

void TestNotebook::calculatorByMouse()
{
    TestDatabase td;
    Window w;
    CalculatorBox *calc = w.form->calculator();
    QTest::mouseClick(calc->dropButton(), Qt::LeftButton);
    CalculatorPopup *popup = calc->popup();
    QVERIFY(popup->isVisible());
    // "C" clears the display first, so 125 / 5 = 25 whatever the box held.
    for (const char *k : {"C", "1", "2", "5", "/", "5", "="})
        QTest::mouseClick(popup->key(QString::fromLatin1(k)), Qt::LeftButton);
    QVERIFY(!popup->isVisible());
    QCOMPARE(calc->value(), 25.0);
    // Each of these keys exists in the popup and has an accessible name.
    for (const char *k : {"MC", "MR", "MS", "M+", "C", "CE", "%", "±", "←", ","})
        QVERIFY2(popup->key(QString::fromUtf8(k)) && !popup->key(QString::fromUtf8(k))->accessibleName().isEmpty(), k);
    // A number typed straight into the box is its value too.
    calc->editor()->selectAll();
    typeText(calc->editor(), "123");
    QCOMPARE(calc->value(), 123.0);
}

QTEST_MAIN(TestNotebook)
#include "test_notebook.moc"
