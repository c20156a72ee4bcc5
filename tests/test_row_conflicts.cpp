// No lost update: a row changed or deleted by another workstation (or by any other program on
// the file) since it was read here is neither written over nor deleted without the user's say.
// The engine refuses with both values of every field that differs, keeps the typing, and does
// what the user then chooses; the grid asks in a box. Runs on both storages.
#include "DataGrid.h"
#include "DataSource.h"
#include "DatasetModel.h"
#include "Dataset.h"
#include "DialogAnswerer.h"
#include "RecordNavigator.h"
#include "RowConflict.h"
#include "TestDatabase.h"
#include "WindowDriver.h"

#include <QLineEdit>
#include <QToolButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using namespace orvelan;

namespace {

void seed(TestDatabase &t)
{
    t.exec("INSERT INTO OTR3 (FIO, VOZRAST) VALUES ('Алексеев', 30), ('Борисов', 41)");
}

QString stored(TestDatabase &t) { return t.onDisk("SELECT FIO, VOZRAST, DIA FROM OTR3 ORDER BY rowid"); }

// Runs `action`, which must be refused by a RowConflict; returns it (or fails the test).
template <class Action>
std::optional<RowConflict> conflictOf(Action action)
{
    try {
        action();
    } catch (const RowConflict &c) {
        return c;
    } catch (const EngineError &e) {
        qWarning("another error: %s", qPrintable(e.message()));
    }
    return std::nullopt;
}

}  // namespace

class TestRowConflicts : public QObject {
    Q_OBJECT
private slots:
    void postOfARowChangedElsewhere();
    void deleteOfARowChangedElsewhere();
    void gridAsksTheUser_data();
    void gridAsksTheUser();
};

void TestRowConflicts::postOfARowChangedElsewhere()
{
    TestDatabase t;
    seed(t);
    Dataset d;
    d.setTableName("OTR3.db");
    d.open();
    d.setFieldLabel("DIA", "Диагноз");

    // A field nobody here touched was changed there: refused, nothing written, typing kept.
    standOnPatient(d, "Алексеев");
    d.setValue("FIO", "Алексеева");
    QVERIFY(t.execElsewhere("UPDATE OTR3 SET DIA = 'Этанол' WHERE FIO = 'Алексеев'"));
    const QString before = stored(t);
    auto c = conflictOf([&] { d.post(); });
    QVERIFY(c);
    QCOMPARE(c->action(), RowConflict::Action::Post);
    QCOMPARE(int(c->differences().size()), 1);
    QCOMPARE(c->differences()[0].label, QStringLiteral("Диагноз"));
    QVERIFY(c->differences()[0].here.isNull());
    QCOMPARE(c->differences()[0].there.toString(), QStringLiteral("Этанол"));
    QVERIFY2(c->message().contains("Запись изменена на другом рабочем месте") &&
                 c->message().contains("Диагноз: здесь пусто, там «Этанол»"),
             qPrintable(c->message()));
    QCOMPARE(d.state(), Dataset::State::Edit);
    QCOMPARE(d.value("FIO").toString(), QStringLiteral("Алексеева"));
    QCOMPARE(stored(t), before);

    // Written over knowingly: this workstation's changed field, the other's change kept.
    d.postOverwriting();
    QCOMPARE(d.state(), Dataset::State::Browse);
    QCOMPARE(stored(t), QStringLiteral("Алексеева|30|Этанол\nБорисов|41|"));

    // The same field changed on both sides: both values shown; taking the other's drops the typing.
    d.setValue("FIO", "Алексеев А.");
    d.setValue("VOZRAST", 31);
    QVERIFY(t.execElsewhere("UPDATE OTR3 SET FIO = 'Алексеева Н.' WHERE FIO = 'Алексеева'"));
    c = conflictOf([&] { d.post(); });
    QVERIFY(c);
    QCOMPARE(int(c->differences().size()), 1);  // the age changed only here
    QCOMPARE(c->differences()[0].label, QStringLiteral("FIO"));
    QCOMPARE(c->differences()[0].here.toString(), QStringLiteral("Алексеев А."));
    QCOMPARE(c->differences()[0].there.toString(), QStringLiteral("Алексеева Н."));
    d.takeStoredRow();
    QCOMPARE(d.state(), Dataset::State::Browse);
    QCOMPARE(d.value("FIO").toString(), QStringLiteral("Алексеева Н."));
    QCOMPARE(d.value("VOZRAST").toInt(), 30);
    QCOMPARE(stored(t), QStringLiteral("Алексеева Н.|30|Этанол\nБорисов|41|"));

    // Deleted there while typed here: refused in words, typing kept; no row comes back.
    d.setValue("VOZRAST", 32);
    QVERIFY(t.execElsewhere("DELETE FROM OTR3 WHERE FIO = 'Алексеева Н.'"));
    QString message;
    try {
        d.post();
    } catch (const RowConflict &) {
        message = QStringLiteral("a conflict");
    } catch (const EngineError &e) {
        message = e.message();
    }
    QVERIFY2(message.contains("её удалили на другом рабочем месте"), qPrintable(message));
    QCOMPARE(d.state(), Dataset::State::Edit);
    QCOMPARE(d.value("VOZRAST").toInt(), 32);
    QCOMPARE(stored(t), QStringLiteral("Борисов|41|"));
    d.cancel();

    // A row nobody else touched posts as before.
    standOnPatient(d, "Борисов");
    d.setValue("VOZRAST", 42);
    d.post();
    QCOMPARE(stored(t), QStringLiteral("Борисов|42|"));
}

void TestRowConflicts::deleteOfARowChangedElsewhere()
{
    TestDatabase t;
    seed(t);
    Dataset d;
    d.setTableName("OTR3.db");
    d.open();
    standOnPatient(d, "Борисов");
    QVERIFY(t.execElsewhere("UPDATE OTR3 SET VOZRAST = 44 WHERE FIO = 'Борисов'"));
    auto c = conflictOf([&] { d.deleteRecord(); });
    QVERIFY(c);
    QCOMPARE(c->action(), RowConflict::Action::Delete);
    QVERIFY2(c->message().contains("она не удалена") && c->message().contains("VOZRAST: здесь «41», там «44»"),
             qPrintable(c->message()));
    QCOMPARE(stored(t), QStringLiteral("Алексеев|30|\nБорисов|44|"));
    d.deleteOverwriting();
    QCOMPARE(stored(t), QStringLiteral("Алексеев|30|"));

    // A row already deleted there is not deleted twice, and says so.
    standOnPatient(d, "Алексеев");
    QVERIFY(t.execElsewhere("DELETE FROM OTR3"));
    QString message;
    try {
        d.deleteRecord();
    } catch (const EngineError &e) {
        message = e.message();
    }
    QVERIFY2(message.contains("уже удалена на другом рабочем месте"), qPrintable(message));
}

// Typed into the grid, changed elsewhere, posted with the navigator: the box shows both values,
// and each answer does what it says.
void TestRowConflicts::gridAsksTheUser_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("storedAfter");
    QTest::addColumn<bool>("stillEditing");
    QTest::newRow("write mine") << int(QMessageBox::Save) << "Петров|41" << false;
    QTest::newRow("take theirs") << int(QMessageBox::Discard) << "Сидоров|41" << false;
    QTest::newRow("back to my typing") << int(QMessageBox::Cancel) << "Сидоров|41" << true;
}

void TestRowConflicts::gridAsksTheUser()
{
    QFETCH(int, answer);
    QFETCH(QString, storedAfter);
    QFETCH(bool, stillEditing);
    TestDatabase t;
    t.exec("INSERT INTO OTR3 (FIO, VOZRAST) VALUES ('Борисов', 41)");
    Dataset table;
    table.setTableName("OTR3.db");
    table.open();
    DataSource source(&table);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new DataGrid("cxGrid4", &source,
                              {{"Ф.И.О.", "FIO", EditorKind::Text, kHeaderCentred, 20, 0, {}},
                               {"Возраст", "VOZRAST", EditorKind::Text, kHeaderCentred, 8, 0, {}}},
                              {}, &window);
    auto *nav = new RecordNavigator("bsSkinDBNavigator4", &source, &window);
    layout->addWidget(grid);
    layout->addWidget(nav);
    window.resize(600, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTableView *view = grid->view();
    view->setCurrentIndex(grid->model()->index(0, grid->columnOfField("FIO")));
    QTest::keyClick(view, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(grid->model()->index(0, grid->columnOfField("FIO"))));
    QVERIFY(editor);
    editor->selectAll();
    driver::typeText(editor, QStringLiteral("Петров"));
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(table.state(), Dataset::State::Edit);
    QCOMPARE(table.value("FIO").toString(), QStringLiteral("Петров"));
    QVERIFY(t.execElsewhere("UPDATE OTR3 SET FIO = 'Сидоров'"));

    DialogAnswerer answers{QMessageBox::StandardButton(answer)};
    QTest::mouseClick(nav->button(RecordNavigator::Post), Qt::LeftButton);
    QTRY_VERIFY(answers.count() >= 1);
    const auto &box = answers.seen().front();
    QCOMPARE(box.objectName, QStringLiteral("RowConflictBox"));
    QVERIFY2(box.text.contains("Ф.И.О.: здесь «Петров», там «Сидоров»"), qPrintable(answers.describe()));
    QVERIFY2(box.buttons.contains("Записать мои изменения") && box.buttons.contains("Взять изменения другого места") &&
                 box.buttons.contains("Вернуться к правке"),
             qPrintable(box.buttons.join(", ")));
    QTRY_COMPARE(t.onDisk("SELECT FIO, VOZRAST FROM OTR3"), storedAfter);
    QCOMPARE(answers.count(), 1);
    QCOMPARE(table.state() == Dataset::State::Edit, stillEditing);
    QCOMPARE(grid->model()->data(grid->model()->index(0, grid->columnOfField("FIO")), Qt::DisplayRole).toString(),
             stillEditing ? QStringLiteral("Петров") : storedAfter.section('|', 0, 0));
}

QTEST_MAIN(TestRowConflicts)
#include "test_row_conflicts.moc"
