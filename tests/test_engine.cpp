// The data engine: aliases, schemas, field objects, cursors, master-detail, lookups, failures.
#include "Alias.h"
#include "Database.h"
#include "Dataset.h"
#include "EngineError.h"
#include "Schema.h"
#include "SchemaBuilder.h"
#include "ServerConnection.h"
#include "SqlLike.h"
#include "TestDatabase.h"

#include <QFile>
#include <memory>
#include <QSignalSpy>
#include <QTest>
#include <sqlite3.h>

using namespace orvelan;

namespace {

// Runs f and returns the message of any EngineError it throws, or an empty string if f returns
// normally. Other exception types pass through. The tests use an empty result to mean no error was
// raised.
QString engineMessage(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EngineError &e) {
        return e.message();
    }
    return {};
}

}  // namespace

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    void createsEveryTableOnceWithFixedRows();
    void aliasResolvesThroughStandardLocations();
    void openRefusesMissingOrMistypedObjects();
    void textIsCutToWidthAndEmptyIsNull();
    void refusedValuesStoreNothing_data();
    void refusedValuesStoreNothing();
    void autoIncrementNeverReused();
    void autoIncrementGoesPastAGivenKey();
    void keysWrittenElsewhereAreNotHandedOutAgain();
    void cursorMovesAndEvents();
    void masterDetailFollowsAndFiles();
    void masterMovePostsChangedDetailAndDropsUntouchedInsert();
    void lookupsMatchByKeyOrExactText();
    void lookupNotRecomputedWhileEditingWhenOff();
    void unchangedRowIsNotWritten();
    void likeFoldsCyrillicAndLatin_data();
    void likeFoldsCyrillicAndLatin();
    void surnamePrefixIsServedByAnIndex();
    void serverErrorsInPlainWords();
    void pagingReadsOnlyWhatIsShown();
    void sortAndValueFilterKeepCurrentRow();
    void corruptAndLockedFilesGiveErrors();
    void beforeDeleteFailureAbortsDeletion();
    void earlyDatesBindBeforeEveryStoredDate();
    void postedRowIsOnDiskWhenPostReturns();
    void namedIndexOrdersRowsAndLookupsOutliveTheirDictionary();
};

// One TestDatabase holds every table in allTables(), with fixed rows in SEX and OTDEL and the
// named indexes. A second createAllTables on it is refused.
void TestEngine::createsEveryTableOnceWithFixedRows()
{
    TestDatabase t;
    QCOMPARE(t.db().tableNames().size(), int(allTables().size()));
    // rows() joins result rows with newlines, so this fixes both the values and their stored
    // order.
    QCOMPARE(t.rows("SELECT SEX1 FROM SEX ORDER BY rowid"), QString::fromUtf8("Мужчины\nЖенщины"));
    QCOMPARE(t.rows("SELECT OTDEL FROM OTDEL ORDER BY rowid"), QString::fromUtf8("Отравления\nТерапия\nРеанимация\nУмершие"));
    QVERIFY(t.db().hasIndex(QStringLiteral("OTR3.OT")));
    QVERIFY(t.db().hasIndex(QStringLiteral("FIO.ID_OBS")));
    QVERIFY(t.db().hasIndex(QStringLiteral("OTR5.ID_OBS")));
    QVERIFY(t.db().hasIndex(QStringLiteral("OTR2.ot")));
    // The index fields are compared in order: ID first, then OTR.
    QCOMPARE(t.db().indexFields(QStringLiteral("OTR2.ot")), QStringList({"ID", "OTR"}));
    // The widened diagnosis fields of the deceased hold a whole dictionary entry.
    for (const FieldDef &f : t.db().storedFields(QStringLiteral("MORE")))
        if (f.name.startsWith(QLatin1String("DIAGN")))
            QCOMPARE(f.width, 70);
    // The database already has its tables, so creating them again must fail with a message saying
    // so.
    const QString msg = engineMessage([&] { createAllTables(t.db()); });
    QVERIFY2(msg.contains(QString::fromUtf8("уже содержит таблицы")), qPrintable(msg));
}

void TestEngine::aliasResolvesThroughStandardLocations()
{
    ORVELAN_FILE_ONLY("the default database file and a missing file");
    // Built with false: the checks below expect opening the default alias to find no database
    // file.
    TestDatabase t(false);
    // The default file lives under XDG_DATA_HOME, so setting that variable moves it.
    QVERIFY(Alias::defaultDatabaseFile().startsWith(QString::fromUtf8(qgetenv("XDG_DATA_HOME"))));
    QVERIFY(engineMessage([] { Alias::resolve(QStringLiteral("Другая")); }).contains(QString::fromUtf8("Неизвестный псевдоним")));
    QVERIFY(engineMessage([] { Database::open(Alias::kDefault); }).contains(QString::fromUtf8("Нет файла базы данных")));
    // Pointing the alias at another file, as a second department would.
    const QString other = QString::fromUtf8(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/other.sqlite");
    // After setPath, resolve returns the new file. A Dataset given no database then opens through
    // the default alias and finds SEX's two fixed rows in the new file.
    Alias::setPath(Alias::kDefault, other);
    QCOMPARE(Alias::resolve(Alias::kDefault), other);
    createAllTables(*Database::openFile(other, true));
    Dataset d;
    d.setTableName(QStringLiteral("SEX.db"));
    d.open();
    QCOMPARE(d.recordCount(), 2);
}

// Each case declares a table, one field and an index. open() must fail with the expected words and
// leave the dataset inactive. The cases are an unknown table, an unknown field, text declared as
// integer, an auto-increment field declared as integer, and an unknown index.
void TestEngine::openRefusesMissingOrMistypedObjects()
{
    TestDatabase t;
    struct Case {
        const char *table;
        FieldDef field;
        const char *index;
        const char *expected;
    } cases[] = {
        {"NOPE.db", {"ID", FieldKind::AutoInc}, "", "Таблица «NOPE.db» не найдена"},
        {"OTR3.db", {"NOFIELD", FieldKind::Text, 5}, "", "Поле «NOFIELD» не найдено"},
        {"OTR3.db", {"FIO", FieldKind::Integer}, "", "имеет тип «текст», а ожидался «целое»"},
        {"OTR3.db", {"ID_O1", FieldKind::Integer}, "", "имеет тип «счётчик»"},
        {"OTR3.db", {"FIO", FieldKind::Text, 10}, "NOINDEX", "Индекс «NOINDEX»"},
    };
    for (const Case &c : cases) {
        Dataset d;
        d.setTableName(QString::fromUtf8(c.table));
        d.addField(c.field);
        d.setIndexName(QString::fromUtf8(c.index));
        const QString msg = engineMessage([&] { d.open(); });
        QVERIFY2(msg.contains(QString::fromUtf8(c.expected)), qPrintable(msg));
        QVERIFY(!d.isActive());
    }
    // Widths are not compared: a narrower declaration opens and cuts to its own width.
    Dataset d;
    d.setTableName(QStringLiteral("OTR3.db"));
    d.addField({"FIO", FieldKind::Text, 5});
    d.open();
    d.insert();
    d.setValue("FIO", QString::fromUtf8("Петров"));
    d.post();
    // Six letters typed into a field declared 5 wide leave five on disk.
    QCOMPARE(t.scalar("SELECT FIO FROM OTR3"), QString::fromUtf8("Петро"));
}

// Text longer than the field is cut, text of blanks only is stored as NULL, and setting an empty
// QString stores NULL.
void TestEngine::textIsCutToWidthAndEmptyIsNull()
{
    TestDatabase t;
    Dataset d;
    d.setTableName(QStringLiteral("OTR3.db"));
    d.open();
    d.insert();
    d.setValue("FIO", QString(45, QChar(0x0416)));  // 45 × «Ж»
    d.setValue("ST_TIAG", QString::fromUtf8("Крайне тяжелая"));
    d.setValue("GHITEL", QString::fromUtf8("   "));
    d.setValue("KEM", QString::fromUtf8("Посторонними "));
    d.post();
    // The 45 letters come back as 40, which is FIO's width in the table.
    QCOMPARE(t.scalar("SELECT length(FIO) FROM OTR3"), QStringLiteral("40"));
    QCOMPARE(t.scalar("SELECT ST_TIAG FROM OTR3"), QString::fromUtf8("Крайне тяжелая"));
    QCOMPARE(t.scalar("SELECT GHITEL IS NULL FROM OTR3"), QStringLiteral("1"));
    // Trailing blanks are kept as typed but ignored when text is compared.
    QCOMPARE(t.scalar(QString::fromUtf8("SELECT count(*) FROM OTR3 WHERE KEM = 'Посторонними'")), QStringLiteral("1"));
    d.insert();
    d.setValue("FIO", QString::fromUtf8("Сидоров"));
    d.post();
    d.edit();
    d.setValue("FIO", QString());  // emptied
    d.post();
    // count(FIO) skips NULLs, so 1 of the 2 rows still has a name once the second is emptied.
    QCOMPARE(t.scalar("SELECT count(FIO) FROM OTR3"), QStringLiteral("1"));
    QCOMPARE(t.scalar("SELECT count(*) FROM OTR3"), QStringLiteral("2"));
}

// Each row gives a field of OTR3, a value it must refuse and part of the expected message. "N IST"
// and "%ALC" are quoted in SQL because of the blank and the percent sign.
void TestEngine::refusedValuesStoreNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("text in integer") << "VOZRAST" << QVariant(QString::fromUtf8("сорок")) << "не является целым числом";
    QTest::newRow("fraction in integer") << "KOIKO" << QVariant(2.5) << "не является целым числом";
    QTest::newRow("decimal text in integer") << "KOIKO" << QVariant(QStringLiteral("2.5")) << "не является целым числом";
    // 2147483648 is one above the largest signed 32-bit value, and -2147483649 is one below the
    // smallest.
    QTest::newRow("over 32 bits") << "N IST" << QVariant(QStringLiteral("2147483648")) << "вне допустимого диапазона";
    QTest::newRow("under 32 bits") << "N IST" << QVariant(qlonglong(-2147483649LL)) << "вне допустимого диапазона";
    QTest::newRow("no date") << "DATAPOST" << QVariant(QStringLiteral("31.02.2024")) << "не является датой";
    QTest::newRow("words for a date") << "DataVIP" << QVariant(QString::fromUtf8("вчера")) << "не является датой";
    QTest::newRow("text in number") << "%ALC" << QVariant(QStringLiteral("1,2,3")) << "не является числом";
    QTest::newRow("key is the engine's") << "ID_O1" << QVariant(5) << "заполняется автоматически";
}

// The whole table is taken as text before the refused setValue. After it the field keeps its old
// value, and a post changes nothing on disk, so the refusal left no partial edit behind.
void TestEngine::refusedValuesStoreNothing()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    TestDatabase t;
    t.exec(QString::fromUtf8("INSERT INTO OTR3 (FIO, VOZRAST, KOIKO, \"N IST\", DATAPOST, DataVIP, \"%ALC\") "
                             "VALUES ('Иванов', 40, 3, 17, '2024-01-02', '2024-01-05', 0.5)"));
    const QString before = t.rows("SELECT * FROM OTR3");
    Dataset d;
    d.setTableName(QStringLiteral("OTR3.db"));
    d.open();
    const QVariant was = d.value(field);
    const QString msg = engineMessage([&] { d.setValue(field, value); });
    // Converting to UTF-8 and back gives the same string.
    QVERIFY2(msg.contains(QString::fromUtf8(message.toUtf8())), qPrintable(msg));
    QVERIFY2(msg.contains(field), qPrintable(msg));  // the message names the field
    QCOMPARE(d.value(field), was);
    d.post();
    QCOMPARE(t.rows("SELECT * FROM OTR3"), before);
}

void TestEngine::autoIncrementNeverReused()
{
    TestDatabase t;
    Dataset d;
    d.setTableName(QStringLiteral("OT_R.db"));
    d.open();
    // The first three rows get keys 1, 2 and 3.
    for (const char *name : {"T40.2", "T51.0", "T42.4"}) {
        d.insert();
        d.setValue("MKB", QString::fromUtf8(name));
        d.post();
    }
    QCOMPARE(d.value("ID").toInt(), 3);
    d.last();
    // This deletes key 3, the highest. The next insert still gets 4, so a deleted key is never
    // given out again.
    d.deleteRecord();
    d.insert();
    d.setValue("MKB", QStringLiteral("T39.0"));
    d.post();
    QCOMPARE(d.value("ID").toInt(), 4);
    QCOMPARE(t.rows("SELECT ID FROM OT_R ORDER BY ID"), QStringLiteral("1\n2\n4"));
}

// Keys given in SQL (typed by hand, copied from elsewhere) are never handed out again: the next
// row added takes the key after the highest one, on either storage.
void TestEngine::autoIncrementGoesPastAGivenKey()
{
    TestDatabase t;
    t.exec("INSERT INTO OT_R (ID, MKB) VALUES (1, 'T40.2'), (10, 'T51.0')");
    Dataset d;
    d.setTableName(QStringLiteral("OT_R.db"));
    d.open();
    d.insert();
    d.setValue("MKB", QStringLiteral("T42.4"));
    d.post();
    // The keys given in SQL were 1 and 10, so the engine's next key is 11.
    QCOMPARE(d.value("ID").toInt(), 11);
    t.exec("UPDATE OT_R SET ID = 20 WHERE ID = 10");
    // Key 10 is moved to 20, then an SQL insert with no key takes 21. After refresh the engine's
    // next row must take 22, one past the highest now present.
    t.exec("INSERT INTO OT_R (MKB) VALUES ('T39.0')");
    d.refresh();
    d.insert();
    d.setValue("MKB", QStringLiteral("T58"));
    d.post();
    QCOMPARE(d.value("ID").toInt(), 22);
    QCOMPARE(t.rows("SELECT ID, MKB FROM OT_R ORDER BY ID"), QStringLiteral("1|T40.2\n11|T42.4\n20|T51.0\n21|T39.0\n22|T58"));
}

// Rows another tool wrote with their keys: the next row the engine adds takes the key after the
// highest ever written, even once that row is gone, whatever order the keys came in.
void TestEngine::keysWrittenElsewhereAreNotHandedOutAgain()
{
    TestDatabase t;
    // Keys 7 and 3 come in that order, then 5 comes below the highest, then 7 is deleted. The
    // engine's next key is still 8, one past the highest ever written.
    QVERIFY(t.execElsewhere(QStringLiteral("INSERT INTO OT_R (ID, MKB) VALUES (7, 'T40.2'), (3, 'T51.0')")));
    QVERIFY(t.execElsewhere(QStringLiteral("INSERT INTO OT_R (ID, MKB) VALUES (5, 'T42.4')")));  // below the highest
    QVERIFY(t.execElsewhere(QStringLiteral("DELETE FROM OT_R WHERE ID = 7")));
    Dataset d;
    d.setTableName(QStringLiteral("OT_R.db"));
    d.open();
    d.insert();
    d.setValue("MKB", QStringLiteral("T39.0"));
    d.post();
    QCOMPARE(d.value("ID").toInt(), 8);
    // A later outside key of 20 moves the engine's next key to 21.
    QVERIFY(t.execElsewhere(QStringLiteral("INSERT INTO OT_R (ID, MKB) VALUES (20, 'T43.6')")));
    d.insert();
    d.setValue("MKB", QStringLiteral("T44.7"));
    d.post();
    QCOMPARE(d.value("ID").toInt(), 21);
    QCOMPARE(t.onDisk(QStringLiteral("SELECT ID FROM OT_R ORDER BY ID")), QStringLiteral("3\n5\n8\n20\n21"));
}

// Walks the cursor over five rows and checks the states it passes through, that typing starts an
// edit, that moving posts, the order of the event hooks, refresh and close.
void TestEngine::cursorMovesAndEvents()
{
    TestDatabase t;
    for (int i = 1; i <= 5; ++i)
        t.exec(QStringLiteral("INSERT INTO OTR4 (NAME_LONG) VALUES ('F%1')").arg(i));
    Dataset d;
    d.setTableName(QStringLiteral("OTR4.db"));
    QCOMPARE(d.state(), Dataset::State::Inactive);
    d.open();
    QStringList log;
    // The hooks are added after open(), so only the post and delete below can log lines.
    d.addAfterPost([&](Dataset &) { log << "post"; });
    d.addBeforeDelete([&](Dataset &ds) { log << "before " + ds.value("NAME_LONG").toString(); });
    d.addAfterDelete([&](Dataset &ds) { log << QStringLiteral("after %1").arg(ds.recordCount()); });
    QCOMPARE(d.recordCount(), 5);
    QVERIFY(d.isFirst());
    d.last();
    QVERIFY(d.isLast());
    QCOMPARE(d.value("NAME_LONG").toString(), QStringLiteral("F5"));
    d.prior();
    QCOMPARE(d.value("NAME_LONG").toString(), QStringLiteral("F4"));
    d.edit();
    QCOMPARE(d.state(), Dataset::State::Edit);
    d.setValue("NAME_LONG", QStringLiteral("changed"));
    d.cancel();
    QCOMPARE(d.value("NAME_LONG").toString(), QStringLiteral("F4"));
    d.setValue("NAME_LONG", QStringLiteral("F4b"));  // typing starts editing
    QCOMPARE(d.state(), Dataset::State::Edit);
    // Moving to F5 posts F4b, which logs "post".
    d.next();  // moving posts
    QCOMPARE(t.scalar("SELECT NAME_LONG FROM OTR4 WHERE ID_OTR = 4"), QStringLiteral("F4b"));
    // F5 is the last row, so deleting it logs its name before the delete and the count of 4 after.
    // The cursor then lands on the row before it, F4b.
    d.deleteRecord();
    QCOMPARE(log, QStringList({"post", "before F5", "after 4"}));
    QCOMPARE(d.value("NAME_LONG").toString(), QStringLiteral("F4b"));
    // Refresh sees what another writer did and keeps the current row.
    t.exec("INSERT INTO OTR4 (NAME_LONG) VALUES ('F6')");
    d.first();
    d.refresh();
    QCOMPARE(d.recordCount(), 5);
    QCOMPARE(d.value("NAME_LONG").toString(), QStringLiteral("F1"));
    d.close();
    QVERIFY(!d.isActive());
    QCOMPARE(d.recordCount(), 0);
}

// The detail is OTR3 on its OT index, linked to master OTR2 by ID. The seed puts two cases under
// master 1, one under master 2, none under master 3 and one with no link.
void TestEngine::masterDetailFollowsAndFiles()
{
    TestDatabase t;
    t.exec("INSERT INTO OTR2 (OTR) VALUES ('A'), ('B'), ('C')");
    t.exec("INSERT INTO OTR3 (OT, FIO) VALUES (1, 'a1'), (2, 'b1'), (1, 'a2'), (NULL, 'orphan')");
    Dataset master, detail;
    master.setTableName(QStringLiteral("OTR2.db"));
    detail.setTableName(QStringLiteral("OTR3.db"));
    detail.setIndexName(QStringLiteral("OT"));
    detail.setMasterSource(&master);
    detail.setMasterFields(QStringLiteral("ID"));
    master.open();
    detail.open();
    QCOMPARE(detail.recordCount(), 2);
    QCOMPARE(detail.value("FIO").toString(), QStringLiteral("a1"));
    master.next();
    QCOMPARE(detail.recordCount(), 1);
    QCOMPARE(detail.value("FIO").toString(), QStringLiteral("b1"));
    master.next();  // a form with no cases
    QCOMPARE(detail.recordCount(), 0);
    detail.insert();
    // OT is filled from the current master (key 3) as soon as insert() starts, before anything is
    // typed.
    QCOMPARE(detail.value("OT").toInt(), 3);  // the key is filed at once
    detail.setValue("FIO", QStringLiteral("c1"));
    detail.post();
    QCOMPARE(t.scalar("SELECT OT FROM OTR3 WHERE FIO = 'c1'"), QStringLiteral("3"));
    // Deleting a form leaves its cases.
    master.first();
    // Master 1 is deleted, but its two cases stay. The detail moves to the new first master, key
    // 2, and shows b1.
    master.deleteRecord();
    QCOMPARE(t.scalar("SELECT count(*) FROM OTR3 WHERE OT = 1"), QStringLiteral("2"));
    QCOMPARE(detail.value("FIO").toString(), QStringLiteral("b1"));
    // With no form left, the detail shows the cases with a blank link and files new ones blank.
    master.deleteRecord();
    master.deleteRecord();
    QCOMPARE(master.recordCount(), 0);
    // With no master rows left, the detail shows only the rows whose OT is NULL, here the orphan.
    // A row inserted now is filed with a NULL link.
    QCOMPARE(detail.recordCount(), 1);
    QCOMPARE(detail.value("FIO").toString(), QStringLiteral("orphan"));
    detail.insert();
    detail.setValue("FIO", QStringLiteral("blank"));
    detail.post();
    QCOMPARE(t.scalar("SELECT OT IS NULL FROM OTR3 WHERE FIO = 'blank'"), QStringLiteral("1"));
}

// The detail is FIO on ID_OBS, linked to OTRAVLENIYA by ID_OTR. The seed gives master 1 one row.
void TestEngine::masterMovePostsChangedDetailAndDropsUntouchedInsert()
{
    TestDatabase t;
    t.exec("INSERT INTO OTRAVLENIYA (NAME_LONG) VALUES ('A'), ('B')");
    t.exec("INSERT INTO FIO (ID_OBS, FIO) VALUES (1, 'a1')");
    Dataset master, detail;
    master.setTableName(QStringLiteral("OTRAVLENIYA.db"));
    detail.setTableName(QStringLiteral("FIO.db"));
    detail.setIndexName(QStringLiteral("ID_OBS"));
    detail.setMasterSource(&master);
    detail.setMasterFields(QStringLiteral("ID_OTR"));
    master.open();
    detail.open();
    // Setting a value starts an edit on a1. Moving the master posts it, so 33 is on disk.
    detail.setValue("VOZ", 33);
    master.next();
    QCOMPARE(t.scalar("SELECT VOZ FROM FIO WHERE ID = 1"), QStringLiteral("33"));
    detail.insert();  // untouched
    master.prior();
    // An insert with nothing typed is dropped when the master moves back: no row is added and the
    // detail returns to Browse.
    QCOMPARE(t.scalar("SELECT count(*) FROM FIO"), QStringLiteral("1"));
    QCOMPARE(detail.state(), Dataset::State::Browse);
    // A detail row the engine refuses keeps the master where it is and the typing intact.
    detail.insert();
    detail.setValue("FIO", QStringLiteral("new"));
    // From here on, inserts are refused with the word "refused".
    t.addRefusal(QStringLiteral("refuse"), QStringLiteral("BEFORE INSERT"), QStringLiteral("FIO"), QStringLiteral("refused"));
    const QString msg = engineMessage([&] { master.next(); });
    QVERIFY2(msg.contains("refused"), qPrintable(msg));
    // The failed post stops the master's move; it stays on A, the row it reached with prior()
    // above, and the detail keeps its insert and typed text.
    QCOMPARE(master.value("NAME_LONG").toString(), QStringLiteral("A"));
    QCOMPARE(detail.state(), Dataset::State::Insert);
    QCOMPARE(detail.value("FIO").toString(), QStringLiteral("new"));
}

// Checks two kinds of lookup. DIAGNOZ3 matches the text of DIADNOZ against the dictionary's ID key
// and shows MKB. PAT matches "DIAGN PAT" against NAME_LONG by exact text and shows it cut to 50.
void TestEngine::lookupsMatchByKeyOrExactText()
{
    TestDatabase t;
    t.exec(QString::fromUtf8("INSERT INTO OT_R (MKB) VALUES ('T40.2 Опиоиды'), ('T51.0 Этанол')"));
    t.exec(QString::fromUtf8("INSERT INTO PATANATOM (NAME_LONG) VALUES ('Отёк мозга'), ('%1')").arg(QString(60, QChar(0x0429))));
    t.exec("INSERT INTO OTR3 (FIO, DIADNOZ) VALUES ('p1', '2'), ('p2', '7'), ('p3', NULL), ('p4', '2x')");
    t.exec(QString::fromUtf8("INSERT INTO MORE (FIO, \"DIAGN PAT\") VALUES ('d1', 'Отёк мозга'), ('d2', 'отёк мозга')"));
    Dataset dict, dict2, cases, dead;
    dict.setTableName(QStringLiteral("OT_R.db"));
    dict2.setTableName(QStringLiteral("PATANATOM.db"));
    cases.setTableName(QStringLiteral("OTR3.db"));
    cases.addField({"FIO", FieldKind::Text, 40});
    cases.addField({"DIADNOZ", FieldKind::Text, 40});
    cases.addLookup({"DIAGNOZ3", 40, "DIADNOZ", &dict, "ID", "MKB"});
    dead.setTableName(QStringLiteral("MORE.db"));
    dead.addField({"FIO", FieldKind::Text, 50});
    dead.addField({"DIAGN PAT", FieldKind::Text, 70});
    dead.addLookup({"PAT", 50, "DIAGN PAT", &dict2, "NAME_LONG", "NAME_LONG"});
    dict.open();
    dict2.open();
    cases.open();
    dead.open();
    QStringList shown;
    for (int r = 0; r < cases.recordCount(); ++r)
        shown << cases.rowValue(r, cases.fieldIndex("DIAGNOZ3")).toString();
    // '2' finds the second dictionary row. '7' has no entry, NULL shows empty, and '2x' is not
    // read as key 2.
    QCOMPARE(shown, QStringList({QString::fromUtf8("T51.0 Этанол"), "", "", ""}));
    // Column 2 is the lookup, after the two declared fields.
    QCOMPARE(dead.rowValue(0, 2).toString(), QString::fromUtf8("Отёк мозга"));
    QVERIFY(dead.rowValue(1, 2).isNull());  // letter case differs: no match
    // Choosing an entry writes its key as decimal text into the text field.
    cases.moveTo(2);
    cases.setLookupValue("DIAGNOZ3", 1);
    QCOMPARE(cases.value("DIAGNOZ3").toString(), QString::fromUtf8("T40.2 Опиоиды"));
    cases.post();
    // The key is stored as the text "1"; storedKindSql reads its stored type.
    QCOMPARE(t.scalar("SELECT DIADNOZ || ':' || " + t.storedKindSql("DIADNOZ") + " FROM OTR3 WHERE FIO = 'p3'"),
             QStringLiteral("1:text"));
    // A key the dictionary lacks is refused.
    QVERIFY(engineMessage([&] { cases.setLookupValue("DIAGNOZ3", 99); }).contains(QString::fromUtf8("нет в справочнике")));
    // A 60-character diagnosis is stored whole and shown cut to the lookup's 50.
    dead.moveTo(1);
    // The two entries come back in the dictionary's row order, so entries[1] is the 60-character
    // one.
    const auto entries = dead.lookupEntries("PAT");
    QCOMPARE(int(entries.size()), 2);
    dead.setLookupValue("PAT", entries[1].key);
    dead.post();
    QCOMPARE(t.scalar("SELECT length(\"DIAGN PAT\") FROM MORE WHERE FIO = 'd2'"), QStringLiteral("60"));
    QCOMPARE(dead.value("PAT").toString(), QString(50, QChar(0x0429)));
    // Renaming an entry shows at once for key lookups.
    dict.first();
    dict.setValue("MKB", QStringLiteral("T40.1"));
    dict.post();
    cases.refresh();
    QCOMPARE(cases.value("DIAGNOZ3").toString(), QStringLiteral("T40.1"));
}

void TestEngine::lookupNotRecomputedWhileEditingWhenOff()
{
    // The Deceased object computes its lookups only when rows are read: while a row is edited
    // it shows the old text, whether the key is typed or chosen from the dictionary.
    TestDatabase t;
    t.exec("INSERT INTO TYPE_WORK (NAME_LONG) VALUES ('K1'), ('K2')");
    t.exec("INSERT INTO MORE (FIO, \"DIAGN KLIN\") VALUES ('d', 'K1')");
    Dataset dict;
    dict.setTableName(QStringLiteral("TYPE_WORK.db"));
    // Runs once with lookups following the edit and once without. MORE is reset to K1 at the start
    // of each pass because the previous pass posts K2.
    for (bool follow : {true, false}) {
        t.exec("UPDATE MORE SET \"DIAGN KLIN\" = 'K1'");
        Dataset dead;
        dead.setTableName(QStringLiteral("MORE.db"));
        dead.addField({"DIAGN KLIN", FieldKind::Text, 70});
        dead.addLookup({"KLIN", 50, "DIAGN KLIN", &dict, "NAME_LONG", "NAME_LONG"});
        dead.setLookupsWhileEditing(follow);
        dead.open();
        const int klin = dead.fieldIndex("KLIN");
        // Setting the key field starts an edit. The lookup shows K2 only when it follows edits;
        // otherwise it keeps the text read with the row.
        dead.setValue("DIAGN KLIN", QStringLiteral("K2"));
        QCOMPARE(dead.value("KLIN").toString(), follow ? QStringLiteral("K2") : QStringLiteral("K1"));
        dead.cancel();
        QCOMPARE(dead.value("KLIN").toString(), QStringLiteral("K1"));
        const auto entries = dead.lookupEntries("KLIN");
        // Choosing the entry writes its NAME_LONG into the key field. The lookup then behaves as
        // when typing, and value() and rowValue() agree.
        dead.setLookupValue("KLIN", entries[1].key);
        QCOMPARE(dead.value("DIAGN KLIN").toString(), QStringLiteral("K2"));
        QCOMPARE(dead.value("KLIN").toString(), follow ? QStringLiteral("K2") : QStringLiteral("K1"));
        QCOMPARE(dead.rowValue(0, klin).toString(), follow ? QStringLiteral("K2") : QStringLiteral("K1"));
        dead.post();  // read again: the new text
        QCOMPARE(dead.value("KLIN").toString(), QStringLiteral("K2"));
        QCOMPARE(dead.rowValue(0, klin).toString(), QStringLiteral("K2"));
    }
}

// No UPDATE may be sent, and no after-post hook run, unless a field's value really changed.
void TestEngine::unchangedRowIsNotWritten()
{
    TestDatabase t;
    t.exec("INSERT INTO OTR4 (NAME_LONG) VALUES ('F1'), ('F2'), ('F3')");
    // Every UPDATE that reaches the file leaves a line in another table.
    t.addTrigger(QStringLiteral("seen"), QStringLiteral("AFTER UPDATE"), QStringLiteral("OTR4"),
                 QStringLiteral("INSERT INTO OTR6 (NAME_LONG) VALUES (new.NAME_LONG)"));
    Dataset d;
    d.setTableName(QStringLiteral("OTR4.db"));
    d.open();
    int posts = 0;
    d.addAfterPost([&](Dataset &) { ++posts; });
    d.edit();
    // An edit with no changes left by moving is not written.
    d.next();  // left unchanged
    d.edit();
    d.post();
    // Setting a field to the value it already holds still puts the dataset in Edit.
    // checkBrowseMode then returns it to Browse without writing.
    d.setValue("NAME_LONG", QStringLiteral("F2"));  // the value it already holds
    QCOMPARE(d.state(), Dataset::State::Edit);
    d.checkBrowseMode();
    QCOMPARE(d.state(), Dataset::State::Browse);
    QCOMPARE(posts, 0);
    QCOMPARE(t.scalar("SELECT count(*) FROM OTR6"), QStringLiteral("0"));
    d.setValue("NAME_LONG", QStringLiteral("F2b"));
    // A real change is posted by the move: one hook call and one logged UPDATE.
    d.next();
    QCOMPARE(posts, 1);
    QCOMPARE(t.rows("SELECT NAME_LONG FROM OTR6"), QStringLiteral("F2b"));
}

// Letter case is folded for Cyrillic and Latin. _ stands for exactly one character. A pattern
// without % must match the whole text. Trailing blanks of the text are ignored, but those of the
// pattern are not.
void TestEngine::likeFoldsCyrillicAndLatin_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("prefix") << "Иванов%" << "Иванова Мария" << true;
    QTest::newRow("lower case typed") << "иванов%" << "Иванов Пётр" << true;
    QTest::newRow("upper case typed") << "ИВАНОВ%" << "Иванов Пётр" << true;
    QTest::newRow("yo") << "ёлкин%" << "Ёлкин" << true;
    QTest::newRow("latin") << "smith%" << "SMITH John" << true;
    QTest::newRow("underscore one char") << "_ванов%" << "Сванов" << true;
    QTest::newRow("underscore not empty") << "_ванов%" << "ванов" << false;
    QTest::newRow("inner percent") << "%ванов%" << "Петр Иванович Иванов" << true;
    QTest::newRow("leading blank") << " Иванов%" << "Иванов" << false;
    QTest::newRow("apostrophe") << "О'Коннор%" << "о'коннор" << true;
    QTest::newRow("no match") << "Петров%" << "Иванов" << false;
    QTest::newRow("whole text") << "Иванов" << "Иванова" << false;
    QTest::newRow("percent alone") << "%" << "" << true;
    QTest::newRow("trailing blank of the text") << "Посторонними" << "Посторонними " << true;
    QTest::newRow("trailing blank of the pattern") << "Посторонними " << "Посторонними" << false;
}

void TestEngine::likeFoldsCyrillicAndLatin()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(likeMatch(pattern.toUtf8().constData(), text.toUtf8().constData()), matches);
    // The same through SQL, with the pattern bound as a parameter.
    TestDatabase t;
    // Builds the dialect's LIKE with ?1 as the text and ?2 as the pattern, so both are bound
    // rather than spliced into the SQL.
    Statement st(t.db(), QStringLiteral("SELECT ") + t.db().dialect().like(QStringLiteral("?1"), QStringLiteral("?2")));
    st.bind(1, text);
    st.bind(2, pattern);
    QVERIFY(st.step());
    QCOMPARE(st.column(0).toInt(), matches ? 1 : 0);
}

// The surname search's prefix pattern reaches the rows through an index of the folded surname,
// whatever letter case or Ё was typed (the planner is kept from reading the table instead, which
// it would prefer for a handful of rows).
void TestEngine::surnamePrefixIsServedByAnIndex()
{
    if (!TestDatabase::onServer())
        QSKIP("the file's LIKE is the program's own function, which no SQLite index serves");
    TestDatabase t;
    // The counts below show that Ё in the table matches a typed е, as well as letter case being
    // folded.
    t.exec(QString::fromUtf8("INSERT INTO OTR3 (FIO) VALUES ('Ёлкин'), ('Иванов'), ('иванова'), ('Петров')"));
    t.exec("SET enable_seqscan = off");
    const struct {
        const char *typed;
        const char *found;
    } cases[] = {{"ИВАНОВ%", "2"}, {"елкин%", "1"}, {"петр%", "1"}};
    for (const auto &c : cases) {
        // The pattern is spliced into the SQL as a quoted literal so the plan can be shown for it.
        const QString where = " FROM OTR3 WHERE " + t.db().dialect().like("FIO", "'" + QString::fromUtf8(c.typed) + "'");
        const QString plan = t.rows("EXPLAIN SELECT rowid" + where);
        QVERIFY2(plan.contains("OTR3.FIO_FOLD"), qPrintable(plan));
        // ИВАНОВ% finds both Иванов and иванова, елкин% finds Ёлкин, and петр% finds Петров.
        QCOMPARE(t.scalar("SELECT count(*)" + where), QString::fromLatin1(c.found));
    }
}

// A server that is not there, a database that is not on it, a table the login may not read: each
// in words a user can act on.
void TestEngine::serverErrorsInPlainWords()
{
    if (!TestDatabase::onServer())
        QSKIP("the file's own faults are tested in corruptAndLockedFilesGiveErrors and test_engine_faults");
    // The host is an empty temporary directory, so no server is found there.
    QTemporaryDir empty;
    QString msg = engineMessage([&] { ServerConnection(QStringLiteral("postgresql:///x?host=") + empty.path()); });
    QVERIFY2(msg.contains(QString::fromUtf8("недоступен")), qPrintable(msg));
    TestDatabase t;
    const QString uri = t.path();
    // Renaming the test database in the URI points at a database the server lacks.
    msg = engineMessage([&] { ServerConnection(QString(uri).replace("/orvelan_test_", "/no_such_")); });
    QVERIFY2(msg.contains(QString::fromUtf8("нет базы данных")), qPrintable(msg));
    // The process id keeps the role name from clashing with others. The role is reset and dropped
    // before the message is checked, because a failing QVERIFY returns at once and would otherwise
    // leave the session in that role.
    const QString role = QStringLiteral("orvelan_reader_%1").arg(QCoreApplication::applicationPid());
    t.exec("CREATE ROLE " + role + " NOLOGIN");
    t.exec("SET ROLE " + role);
    Dataset d;
    d.setTableName(QStringLiteral("OTR4.db"));
    msg = engineMessage([&] { d.open(); });
    t.exec("RESET ROLE");
    t.exec("DROP ROLE " + role);
    QVERIFY2(msg.contains(QString::fromUtf8("Нет права доступа к таблице")), qPrintable(msg));
    QVERIFY(!d.isActive());
}

// 20000 detail rows under one master. The engine must count them all while holding only a bounded
// cache, reach any row on demand, and post an edit to the right row.
void TestEngine::pagingReadsOnlyWhatIsShown()
{
    TestDatabase t;
    t.exec("INSERT INTO OTR2 (OTR) VALUES ('A')");
    // The recursive query names the rows P1 to P20000 in insertion order.
    t.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
           "INSERT INTO OTR3 (OT, FIO) SELECT 1, 'P' || i FROM n");
    Dataset master, detail;
    master.setTableName(QStringLiteral("OTR2.db"));
    detail.setTableName(QStringLiteral("OTR3.db"));
    detail.setIndexName(QStringLiteral("OT"));
    detail.setMasterSource(&master);
    detail.setMasterFields(QStringLiteral("ID"));
    master.open();
    detail.open();
    QCOMPARE(detail.recordCount(), 20000);
    QVERIFY(detail.cachedRowCount() <= 200);
    detail.last();
    QCOMPARE(detail.value("FIO").toString(), QStringLiteral("P20000"));
    detail.prior();
    QCOMPARE(detail.value("FIO").toString(), QStringLiteral("P19999"));
    for (int r = 0; r < 20000; r += 97)
        QCOMPARE(detail.rowValue(r, detail.fieldIndex("FIO")).toString(), QStringLiteral("P%1").arg(r + 1));
    QVERIFY(detail.cachedRowCount() <= 40 * 200);
    detail.setValue("FIO", QStringLiteral("edited"));
    detail.post();
    // recNo counts from 0, so prior() from the last row gives 19998. That is P19999, key 19999 on
    // disk.
    QCOMPARE(detail.recNo(), 19998);
    QCOMPARE(t.scalar("SELECT FIO FROM OTR3 WHERE ID_O1 = 19999"), QStringLiteral("edited"));
}

// Sorting must keep the current row current. The value filter changes what the view shows, but not
// recordCount.
void TestEngine::sortAndValueFilterKeepCurrentRow()
{
    TestDatabase t;
    t.exec(QString::fromUtf8("INSERT INTO MORE (FIO, SEX) VALUES ('Яковлев', 'М'), ('Андреева', 'Ж'), (NULL, 'М'), ('Борисов', NULL)"));
    Dataset d;
    d.setTableName(QStringLiteral("MORE.db"));
    d.open();
    d.moveTo(1);  // Андреева
    // Sorting ascending keeps Андреева current. The NULL name sorts first, so she moves to
    // position 1.
    d.setSortField("FIO", true);
    QCOMPARE(d.value("FIO").toString(), QString::fromUtf8("Андреева"));
    QCOMPARE(d.recNo(), 1);  // the blank name sorts first
    QStringList order;
    for (int r = 0; r < d.recordCount(); ++r)
        order << d.rowValue(r, d.fieldIndex("FIO")).toString();
    QCOMPARE(order, QStringList({"", QString::fromUtf8("Андреева"), QString::fromUtf8("Борисов"), QString::fromUtf8("Яковлев")}));
    d.setSortField("FIO", false);
    QCOMPARE(d.rowValue(0, d.fieldIndex("FIO")).toString(), QString::fromUtf8("Яковлев"));
    // distinctValues puts NULL first, then the values in order.
    QCOMPARE(d.distinctValues("SEX"), QVariantList({QVariant(), QString::fromUtf8("Ж"), QString::fromUtf8("М")}));
    // The filter decides what the view shows; the rows under the link are still all counted.
    d.setValueFilter("SEX", {QString::fromUtf8("М")});
    QCOMPARE(d.viewCount(), 2);
    QCOMPARE(d.recordCount(), 4);
    // Ж together with NULL selects Андреева and Борисов; an empty list clears the filter.
    d.setValueFilter("SEX", {QString::fromUtf8("Ж"), QVariant()});
    QCOMPARE(d.viewCount(), 2);
    QCOMPARE(d.recordCount(), 4);
    d.setValueFilter("SEX", {});
    QCOMPARE(d.viewCount(), 4);
}

void TestEngine::corruptAndLockedFilesGiveErrors()
{
    ORVELAN_FILE_ONLY("a damaged file and SQLite's write lock");
    {
        // The block scope ends the damaged database before the next TestDatabase is made.
        TestDatabase t(false);
        QFile f(t.path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' replace the file, so it no longer reads as a database.
        f.write(QByteArray(8192, 'x'));
        f.close();
        const QString msg = engineMessage([] { Database::open(Alias::kDefault); });
        QVERIFY2(msg.contains(QString::fromUtf8("повреждён")), qPrintable(msg));
    }
    TestDatabase t;
    Dataset d;
    d.setTableName(QStringLiteral("OTR4.db"));
    d.open();
    // Another process holds the write lock.
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(t.path().toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE on a second SQLite connection takes the write lock at once, so the engine's
    // post cannot write.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    d.insert();
    d.setValue("NAME_LONG", QStringLiteral("x"));
    const QString msg = engineMessage([&] { d.post(); });
    QVERIFY2(msg.contains(QString::fromUtf8("занята")), qPrintable(msg));
    QCOMPARE(d.state(), Dataset::State::Insert);  // the typing is still there
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the other connection has rolled back and closed, the same pending insert posts.
    d.post();
    QCOMPARE(t.scalar("SELECT NAME_LONG FROM OTR4"), QStringLiteral("x"));
}

void TestEngine::beforeDeleteFailureAbortsDeletion()
{
    TestDatabase t;
    t.exec("INSERT INTO OTR6 (NAME_LONG) VALUES ('A')");
    Dataset d;
    d.setTableName(QStringLiteral("OTR6.db"));
    d.open();
    // The hook throws; deleteRecord must pass the message through unchanged and keep the row.
    d.addBeforeDelete([](Dataset &) { throw EngineError(QStringLiteral("stop")); });
    QCOMPARE(engineMessage([&] { d.deleteRecord(); }), QStringLiteral("stop"));
    QCOMPARE(t.scalar("SELECT count(*) FROM OTR6"), QStringLiteral("1"));
    // A row being inserted is only abandoned: no event runs.
    d.insert();
    // If the throwing hook ran here, its exception would escape the test, so finishing normally
    // shows that no hook ran.
    d.deleteRecord();
    QCOMPARE(d.state(), Dataset::State::Browse);
}

void TestEngine::earlyDatesBindBeforeEveryStoredDate()
{
    // A date editor's empty date lies about 1917 years before year 1; it must still be a date
    // that sorts before every stored one, not an empty text.
    TestDatabase t;
    // The date is counted 700000 days back from 1899-12-30.
    const QDate early = QDate(1899, 12, 30).addDays(-700000);
    Statement add(t.db(), QStringLiteral("INSERT INTO OTR3 (FIO, DATAPOST) VALUES ('first', ?1)"));
    add.bind(1, QDate(1, 1, 1));
    add.step();
    Statement later(t.db(), QStringLiteral("SELECT count(*) FROM OTR3 WHERE DATAPOST > ?1"));
    // The only stored date is year 1, and it must still count as later than the early date.
    later.bind(1, early);
    QVERIFY(later.step());
    QCOMPARE(later.column(0).toInt(), 1);
    if (TestDatabase::onServer())
        return;  // the server's dates are typed; the file holds them as text
    Statement st(t.db(), QStringLiteral("SELECT ?1, ?1 < '0001-01-01', ?1 < ?2"));
    st.bind(1, early);
    st.bind(2, QDate(1, 1, 1));
    QVERIFY(st.step());
    // On the file the early date binds as text starting with '-'. It sorts before '0001-01-01'
    // both as text and against a bound year-1 date.
    QVERIFY(st.column(0).toString().startsWith(QLatin1Char('-')));
    QCOMPARE(st.column(1).toInt(), 1);
    QCOMPARE(st.column(2).toInt(), 1);
}

void TestEngine::postedRowIsOnDiskWhenPostReturns()
{
    // Copying the files while the connection is still open is what a power cut leaves behind.
    TestDatabase t;
    Dataset d;
    d.setTableName(QStringLiteral("OTR4.db"));
    d.open();
    d.insert();
    d.setValue("NAME_LONG", QString::fromUtf8("Отравления угарным газом"));
    d.post();
    // Committed: another connection reads it.
    QCOMPARE(t.onDisk("SELECT NAME_LONG FROM OTR4"), QString::fromUtf8("Отравления угарным газом"));
    if (TestDatabase::onServer())
        return;  // the rest is the file's journal, which the server keeps its own way
    // The file is in WAL mode with synchronous 2.
    QCOMPARE(t.scalar("PRAGMA journal_mode"), QStringLiteral("wal"));
    QCOMPARE(t.scalar("PRAGMA synchronous"), QStringLiteral("2"));  // FULL
    const QString copy = t.path() + QStringLiteral(".crash");
    // The database and its -wal file are copied while the connection is still open. A fresh raw
    // SQLite connection must find the row in the copy.
    QVERIFY(QFile::copy(t.path(), copy));
    QVERIFY(QFile::copy(t.path() + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
    sqlite3 *after = nullptr;
    QCOMPARE(sqlite3_open(copy.toUtf8().constData(), &after), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    QCOMPARE(sqlite3_prepare_v2(after, "SELECT NAME_LONG FROM OTR4", -1, &st, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    QCOMPARE(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))),
             QString::fromUtf8("Отравления угарным газом"));
    sqlite3_finalize(st);
    sqlite3_close(after);
}

// The rows are ordered by the OT index, a posted row stays where it was in that order, and a
// lookup still shows its text after its dictionary Dataset is destroyed.
void TestEngine::namedIndexOrdersRowsAndLookupsOutliveTheirDictionary()
{
    TestDatabase t;
    t.exec(QString::fromUtf8("INSERT INTO OTR3 (OT, FIO, DIADNOZ) VALUES (2, 'Б', '1'), (1, 'А', '1'), (3, 'В', '1'), (1, 'Г', NULL)"));
    t.exec("INSERT INTO OT_R (MKB) VALUES ('T51.0')");
    Dataset d;
    auto dict = std::make_unique<Dataset>();
    dict->setTableName(QStringLiteral("OT_R.db"));
    d.setTableName(QStringLiteral("OTR3.db"));
    d.setIndexName(QStringLiteral("OT"));
    d.addLookup({"DIAGNOZ3", 40, "DIADNOZ", dict.get(), "ID", "MKB"});
    d.open();
    QStringList order;
    for (int r = 0; r < d.recordCount(); ++r)
        order << d.rowValue(r, d.fieldIndex("FIO")).toString();
    // The rows come in OT order 1, 1, 2, 3, with the two OT 1 rows in insertion order.
    QCOMPARE(order, QString::fromUtf8("А,Г,Б,В").split(','));
    d.moveTo(2);
    d.setValue("FIO", QString::fromUtf8("Б2"));
    d.post();
    QCOMPARE(d.recNo(), 2);  // found again by its place in the index order
    // The dictionary object is destroyed before the refresh. The refreshed row, whose key is '1',
    // still shows that entry's MKB.
    dict.reset();
    d.refresh();
    QCOMPARE(d.value("DIAGNOZ3").toString(), QStringLiteral("T51.0"));
}

// Nothing here needs widgets, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"
