// The view of a table object: rows read by key in Russian alphabetical order, page boundaries
// under posts, inserts and deletes, value filters that the rules' counts ignore, and another
// program writing to the same table meanwhile.
#include "Database.h"
#include "Dataset.h"
#include "EngineError.h"
#include "RussianCollation.h"
#include "TestDatabase.h"

#include <QDate>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <numeric>
#include <sqlite3.h>

using namespace orvelan;

namespace {

QStringList shownKeys(Dataset &d)
{
    QStringList keys;
    for (int r = 0; r < d.viewCount(); ++r)
        keys << QString::number(d.rowKey(r));
    return keys;
}

QStringList shownNames(Dataset &d)
{
    QStringList names;
    const int fio = d.fieldIndex("FIO");
    for (int r = 0; r < d.viewCount(); ++r)
        names << d.rowValue(r, fio).toString();
    return names;
}

}  // namespace

class TestEnginePaging : public QObject {
    Q_OBJECT
private slots:
    void namesSortInRussianOrder_data();
    void namesSortInRussianOrder();
    void russianOrderIsATotalOrder();
    void storedOrderIsTheEnginesOrder();
    void filterLeavesTheRecordCountAlone();
    void pageBoundariesHoldAfterPostsInsertsAndDeletes();
    void anotherWriterNeitherShiftsNorSwapsRows();
    void aViewIsReadAtOneMoment();
    void fieldsOfKeysAreTheRowsValues();
};

void TestEnginePaging::namesSortInRussianOrder_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("ascending");
    QTest::newRow("Ё with Е, small letters among capitals")
        << "Яковлев,иванов,Ёлкин,Жуков,Ежов,Абрамов" << "Абрамов,Ежов,Ёлкин,Жуков,иванов,Яковлев";
    QTest::newRow("ties: the letter before Ё, capital before small") << "ёж,Еж,Ёж,еж" << "Еж,еж,Ёж,ёж";
    QTest::newRow("digits, Latin, Cyrillic") << "бета,Alpha,12,alpha2,Бета,Zulu" << "12,Alpha,alpha2,Zulu,Бета,бета";
    QTest::newRow("a shorter name first") << "Иванова,иванов,Иванов,Иванов-Петров" << "Иванов,иванов,Иванов-Петров,Иванова";
    QTest::newRow("same name: by key") << "Петров,Петров,петров,Петров" << "Петров,Петров,Петров,петров";
}

// A header sort, the value filter's list and SQL with the collation agree; descending is the
// exact mirror, rows of the same name included.
void TestEnginePaging::namesSortInRussianOrder()
{
    QFETCH(QString, stored);
    QFETCH(QString, ascending);
    TestDatabase t;
    for (const QString &name : stored.split(','))
        t.exec(QStringLiteral("INSERT INTO MORE (FIO) VALUES ('%1')").arg(name));
    Dataset d;
    d.setTableName(QStringLiteral("MORE.db"));
    d.setSortField(QStringLiteral("FIO"), true);
    d.open();
    QCOMPARE(shownNames(d).join(','), ascending);
    QCOMPARE(t.rows("SELECT FIO FROM MORE ORDER BY " + t.russianOrder("FIO") + ", ID").replace('\n', ','), ascending);
    const QStringList up = shownKeys(d);
    d.setSortField(QStringLiteral("FIO"), false);
    QStringList down = shownKeys(d);
    std::reverse(down.begin(), down.end());
    QCOMPARE(down, up);
    QStringList distinct;
    for (const QVariant &v : d.distinctValues(QStringLiteral("FIO")))
        distinct << v.toString();
    QStringList once = ascending.split(',');
    once.removeDuplicates();
    QCOMPARE(distinct, once);
}

// Random texts of capitals, small letters, Ё, Latin, digits, blanks and hyphens: different texts
// never compare equal, swapping the texts swaps the answer, and once sorted the texts run in the
// order of their case-folded form with Ё read as Е, which for these characters is the order of
// the character codes (blank, hyphen, digit, Latin, then а to я).
void TestEnginePaging::russianOrderIsATotalOrder()
{
    const QString alphabet = QString::fromUtf8("АаЕеЁёЖжЯяAazZ1 -");
    QRandomGenerator random(20260512);
    std::vector<QByteArray> texts;
    for (int i = 0; i < 3000; ++i) {
        QString s;
        for (int n = int(random.bounded(7)); n > 0; --n)
            s += alphabet[int(random.bounded(alphabet.size()))];
        texts.push_back(s.toUtf8());
    }
    auto cmp = [](const QByteArray &a, const QByteArray &b) {
        return russianCompare(a.constData(), int(a.size()), b.constData(), int(b.size()));
    };
    auto folded = [](const QByteArray &a) { return QString::fromUtf8(a).toLower().replace(QChar(0x0451), QChar(0x0435)); };
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
        const QByteArray &a = texts[i], &b = texts[i + 1];
        const int c = cmp(a, b);
        QCOMPARE(c == 0, a == b);
        QCOMPARE(cmp(b, a), -c);
        const int f = folded(a).compare(folded(b));
        if (f != 0)
            QCOMPARE(c < 0, f < 0);
    }
    std::sort(texts.begin(), texts.end(), [&](const QByteArray &a, const QByteArray &b) { return cmp(a, b) < 0; });
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
        QVERIFY(folded(texts[i]).compare(folded(texts[i + 1])) <= 0);
        QVERIFY(cmp(texts[i], texts[i + 1]) <= 0);
        QVERIFY(cmp(texts[i], texts.back()) <= 0);
    }
}

// The storage sorts as the engine compares (a posted row is placed by the engine's comparison
// among rows the storage sorted): on a file the collation RU is the engine's own; on the server it
// is ICU's, set up by the schema. Random names of the characters above, none with a trailing
// blank (the server stores none), sorted both ways, ties by key.
void TestEnginePaging::storedOrderIsTheEnginesOrder()
{
    TestDatabase t;
    const QString alphabet = QString::fromUtf8("АаЕеЁёЖжЯяAazZ1 -");
    QRandomGenerator random(20261213);
    QStringList names, values;
    for (int i = 0; i < 1500; ++i) {
        QString s;
        for (int n = int(random.bounded(6)); n > 0; --n)
            s += alphabet[int(random.bounded(alphabet.size()))];
        s += alphabet[int(random.bounded(alphabet.size() - 2))];  // neither blank nor hyphen last
        names << s;
        values << QStringLiteral("('%1')").arg(s);
    }
    t.exec(QStringLiteral("INSERT INTO MORE (FIO) VALUES ") + values.join(','));
    std::vector<int> order(size_t(names.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QByteArray x = names[a].toUtf8(), y = names[b].toUtf8();
        return russianCompare(x.constData(), int(x.size()), y.constData(), int(y.size())) < 0;
    });
    QStringList expected;
    for (int i : order)
        expected << names[i];
    QCOMPARE(t.rows("SELECT FIO FROM MORE ORDER BY " + t.russianOrder("FIO") + ", ID").split('\n'), expected);
}

// The Therapy register's case: two male cases with a blank link, the grid filtered to "Ж". The
// view is empty, the rules still count two rows; the filter is kept, shown and cleared while
// the table is closed.
void TestEnginePaging::filterLeavesTheRecordCountAlone()
{
    TestDatabase t;
    t.exec(QString::fromUtf8("INSERT INTO FIO (ID_OBS, FIO, SEX) VALUES (NULL, 'Орлов', 'М'), (NULL, 'Котов', 'М'), (7, 'Другая', 'Ж')"));
    Dataset master, cases;
    master.setTableName(QStringLiteral("OTRAVLENIYA.db"));
    cases.setTableName(QStringLiteral("FIO.db"));
    cases.setIndexName(QStringLiteral("ID_OBS"));
    cases.setMasterSource(&master);
    cases.setMasterFields(QStringLiteral("ID_OTR"));
    cases.setValueFilter(QStringLiteral("SEX"), {QString::fromUtf8("Ж")});
    QCOMPARE(cases.filteredFields(), QStringList{"SEX"});
    QCOMPARE(cases.valueFilter(QStringLiteral("sex")), QVariantList{QString::fromUtf8("Ж")});
    QVERIFY(cases.distinctValues(QStringLiteral("SEX")).isEmpty());  // closed: nothing to offer
    master.open();
    cases.open();
    QCOMPARE(cases.recordCount(), 2);
    QCOMPARE(cases.viewCount(), 0);
    QVERIFY(cases.isEmpty());
    QCOMPARE(cases.recNo(), -1);
    QCOMPARE(cases.distinctValues(QStringLiteral("SEX")), QVariantList{QString::fromUtf8("М")});
    cases.close();
    cases.setValueFilter(QStringLiteral("SEX"), {});
    QVERIFY(cases.filteredFields().isEmpty());
    cases.open();
    QCOMPARE(cases.viewCount(), 2);
    QCOMPARE(cases.recordCount(), 2);
}

// A sorted, filtered view of 700 cases walked row by row after each change, against the same
// rows read by SQL: no row twice, none lost, each shown with its own values.
void TestEnginePaging::pageBoundariesHoldAfterPostsInsertsAndDeletes()
{
    TestDatabase t;
    t.exec("INSERT INTO OTR2 (OTR) VALUES ('A')");
    const QStringList pool = QString::fromUtf8("Ёлкин,елкин,Ежов,Абрамов,жуков,Яковлев,Иванов,иванов,Smith,Пётр").split(',');
    for (int i = 0; i < 700; ++i)
        t.exec(QStringLiteral("INSERT INTO OTR3 (OT, FIO, SEX) VALUES (1, '%1', %2)")
                   .arg(pool[(i * 7) % pool.size()] + (i % 3 ? QString::number(i % 50) : QString()))
                   .arg(i % 3 == 0 ? QStringLiteral("'М'") : i % 3 == 1 ? QStringLiteral("'Ж'") : QStringLiteral("NULL")));
    Dataset master, d;
    master.setTableName(QStringLiteral("OTR2.db"));
    d.setTableName(QStringLiteral("OTR3.db"));
    d.setIndexName(QStringLiteral("OT"));
    d.setMasterSource(&master);
    d.setMasterFields(QStringLiteral("ID"));
    d.setSortField(QStringLiteral("FIO"), true);
    d.setValueFilter(QStringLiteral("SEX"), {QString::fromUtf8("М"), QVariant()});
    master.open();
    d.open();
    const QString where = QString::fromUtf8(" FROM OTR3 WHERE OT = 1 AND (SEX = 'М' OR SEX IS NULL) ORDER BY ") +
                          t.russianOrder("FIO") + ", ID_O1";
    auto check = [&](const char *step) {
        const QStringList keys = shownKeys(d);
        QVERIFY2(keys.join(',') == t.rows("SELECT ID_O1" + where).replace('\n', ','), step);
        QVERIFY2(QSet<QString>(keys.begin(), keys.end()).size() == keys.size(), step);
        QVERIFY2(shownNames(d).join(',') == t.rows("SELECT ifnull(FIO, '')" + where).replace('\n', ','), step);
        QVERIFY2(d.recordCount() == t.scalar("SELECT count(*) FROM OTR3 WHERE OT = 1").toInt(), step);
        QVERIFY2(d.recNo() < 0 || d.rowKey(d.recNo()) == d.currentKey(), step);
    };
    check("opened");
    QVERIFY(d.viewCount() > 401);
    struct Edit {
        int row;
        const char *name;
    } edits[] = {{199, "Аааа"}, {200, "Яяяя"}, {201, "Ёёё"}, {399, "абрамов"}, {400, "Ежов"}};
    for (const Edit &e : edits) {
        d.moveTo(e.row);
        const qint64 key = d.currentKey();
        d.setValue("FIO", QString::fromUtf8(e.name));
        d.post();
        QCOMPARE(d.currentKey(), key);  // the cursor follows the row to its new place
        QCOMPARE(d.value("FIO").toString(), QString::fromUtf8(e.name));
        check(e.name);
        if (QTest::currentTestFailed())
            return;
    }
    for (int row : {200, 199, 399}) {
        d.moveTo(row);
        d.deleteRecord();
        QCOMPARE(d.recNo(), row);
        check("deleted");
    }
    d.moveTo(200);
    d.insert();
    d.setValue("FIO", QString::fromUtf8("Ёлкин-новый"));
    d.setValue("SEX", QString::fromUtf8("М"));
    d.post();
    QCOMPARE(d.currentKey(), t.scalar("SELECT max(ID_O1) FROM OTR3").toLongLong());
    QCOMPARE(d.value("FIO").toString(), QString::fromUtf8("Ёлкин-новый"));
    check("inserted");
    // Rows that leave the filter leave the view; the count of the rules keeps them.
    d.moveTo(400);
    d.setValue("SEX", QString::fromUtf8("Ж"));
    d.post();
    QCOMPARE(d.recNo(), 400);
    check("filtered out");
    d.insert();
    d.setValue("FIO", QString::fromUtf8("Вне фильтра"));
    d.setValue("SEX", QString::fromUtf8("Ж"));
    d.post();
    check("inserted outside the filter");
    d.last();
    d.refresh();
    check("refreshed");
}

// Another program inserts and deletes rows while the grid is open: each position keeps its key
// until a refresh, a row deleted meanwhile shows nothing rather than another row's values, and
// after each post the cursor is on the row posted, never on the other program's.
void TestEnginePaging::anotherWriterNeitherShiftsNorSwapsRows()
{
    TestDatabase t;
    for (int i = 0; i < 500; ++i)
        t.exec(QStringLiteral("INSERT INTO OTR4 (NAME_LONG) VALUES ('n%1')").arg((i * 37) % 500, 3, 10, QLatin1Char('0')));
    Dataset d;
    d.setTableName(QStringLiteral("OTR4.db"));
    d.setSortField(QStringLiteral("NAME_LONG"), true);
    d.open();
    const QStringList before = shownKeys(d);
    for (int i = 0; i < 50; ++i)
        QVERIFY(t.execElsewhere(QStringLiteral("INSERT INTO OTR4 (NAME_LONG) VALUES ('n%1x')").arg(i * 10, 3, 10, QLatin1Char('0'))));
    const qint64 gone = d.rowKey(250);
    QVERIFY(t.execElsewhere(QStringLiteral("DELETE FROM OTR4 WHERE ID_OTR = %1").arg(gone)));
    QCOMPARE(shownKeys(d), before);
    const int name = d.fieldIndex("NAME_LONG");
    for (int r = 0; r < d.viewCount(); ++r) {
        const qint64 key = d.rowKey(r);
        const QString stored = t.scalar(QStringLiteral("SELECT NAME_LONG FROM OTR4 WHERE ID_OTR = %1").arg(key));
        QCOMPARE(d.rowValue(r, name).toString(), stored);  // "" for the row deleted meanwhile
    }
    QVERIFY(d.rowValue(250, name).isNull());
    for (int i = 0; i < 20; ++i) {
        QVERIFY(t.execElsewhere(QStringLiteral("INSERT INTO OTR4 (NAME_LONG) VALUES ('n%1y')").arg(i * 20, 3, 10, QLatin1Char('0'))));
        if (i % 2) {
            d.moveTo(i * 20);
            d.setValue("NAME_LONG", QStringLiteral("n%1z").arg(i * 19, 3, 10, QLatin1Char('0')));
        } else {
            d.insert();
            d.setValue("NAME_LONG", QStringLiteral("n%1w").arg(i * 23, 3, 10, QLatin1Char('0')));
        }
        const QString mine = d.value("NAME_LONG").toString();
        d.post();
        QCOMPARE(d.value("NAME_LONG").toString(), mine);
        QCOMPARE(t.scalar(QStringLiteral("SELECT NAME_LONG FROM OTR4 WHERE ID_OTR = %1").arg(d.currentKey())), mine);
        QCOMPARE(d.rowKey(d.recNo()), d.currentKey());
    }
    QCOMPARE(d.viewCount(), 500 + 10);  // our ten new rows; the other program's wait for a refresh
    d.refresh();
    QCOMPARE(shownKeys(d).join(','), t.rows("SELECT ID_OTR FROM OTR4 ORDER BY " + t.russianOrder("NAME_LONG") + ", ID_OTR").replace('\n', ','));
}

// A reader of a few fields (an export) gets what the rows show: in key order, where the view's keys
// lie between another form's, sorted, and with a row another program deleted meanwhile.
void TestEnginePaging::fieldsOfKeysAreTheRowsValues()
{
    TestDatabase t;
    t.exec("INSERT INTO OTR2 (ID, OTR) VALUES (1, 'Первая'), (2, 'Вторая')");
    // Forms 1 and 2 take turns, with now and then two of form 1 together.
    QStringList rows;
    for (int i = 1; i <= 900; ++i)
        rows << QStringLiteral("(%1, 'Пациент %2', %3, '%4')")
                    .arg(i % 2 == 0 || i % 7 == 0 ? 1 : 2)
                    .arg(i * 37 % 900)
                    .arg(i % 90)
                    .arg(QDate(2020, 1, 1).addDays(i).toString(Qt::ISODate));
    t.exec(QStringLiteral("INSERT INTO OTR3 (OT, FIO, VOZRAST, DATAPOST) VALUES ") + rows.join(','));
    Dataset forms, cases;
    forms.setTableName(QStringLiteral("OTR2.db"));
    cases.setTableName(QStringLiteral("OTR3.db"));
    cases.setIndexName(QStringLiteral("OT"));
    cases.setMasterSource(&forms);
    cases.setMasterFields(QStringLiteral("ID"));
    forms.open();
    cases.open();
    QCOMPARE(cases.viewCount(), 514);
    const std::vector<int> fields{cases.fieldIndex("DATAPOST"), cases.fieldIndex("FIO"), cases.fieldIndex("VOZRAST")};
    auto check = [&](const char *what) {
        QVERIFY(cases.readsByKey());
        for (int start = 0; start < cases.viewCount(); start += 150) {
            std::vector<qint64> keys;
            for (int r = start; r < std::min(start + 150, cases.viewCount()); ++r)
                keys.push_back(cases.rowKey(r));
            const auto read = cases.fieldsOfKeys(fields, keys);
            QCOMPARE(read.size(), keys.size());
            for (size_t i = 0; i < keys.size(); ++i)
                for (size_t j = 0; j < fields.size(); ++j)
                    QVERIFY2(read[i][j] == cases.rowValue(start + int(i), fields[j]),
                             qPrintable(QStringLiteral("%1: row %2, field %3").arg(what).arg(start + int(i)).arg(j)));
        }
    };
    check("key order");
    const qint64 gone = cases.rowKey(10);
    t.exec(QStringLiteral("DELETE FROM OTR3 WHERE rowid = %1").arg(gone));
    const auto deleted = cases.fieldsOfKeys(fields, {cases.rowKey(9), gone, cases.rowKey(11)});
    QVERIFY(deleted[1][1].isNull() && !deleted[0][1].isNull() && !deleted[2][1].isNull());
    cases.refresh();
    cases.setSortField(QStringLiteral("FIO"), false);
    check("sorted by name, descending");
}

// Another program deletes a row just as a view is read again: after its keys, before their rows.
// The view read at one moment shows the row as it stood then, never a line left empty.
void TestEnginePaging::aViewIsReadAtOneMoment()
{
    ORVELAN_FILE_ONLY("a hook on SQLite's own connection lets the other program in between the two reads");
    TestDatabase t;
    t.exec(QStringLiteral("INSERT INTO OTR4 (NAME_LONG) VALUES ('Альфа'), ('Бета'), ('Гамма')"));
    Dataset d;
    d.setTableName(QStringLiteral("OTR4.db"));
    d.setSortField(QStringLiteral("NAME_LONG"), true);
    d.open();
    struct Between {
        TestDatabase *t;
        bool deleted = false;
    } between{&t};
    const auto onRow = [](unsigned, void *context, void *statement, void *) -> int {
        auto *b = static_cast<Between *>(context);
        // The first key of the view's key list is in hand: the other program deletes now.
        if (!b->deleted && QByteArray(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))).startsWith("SELECT t.rowid FROM")) {
            b->deleted = true;
            b->t->execElsewhere(QStringLiteral("DELETE FROM OTR4 WHERE NAME_LONG = 'Бета'"));
        }
        return 0;
    };
    sqlite3 *connection = t.db().handle();
    sqlite3_trace_v2(connection, SQLITE_TRACE_ROW, onRow, &between);
    d.refresh();
    sqlite3_trace_v2(connection, 0, nullptr, nullptr);
    QVERIFY(between.deleted);
    QCOMPARE(t.onDisk(QStringLiteral("SELECT count(*) FROM OTR4 WHERE NAME_LONG = 'Бета'")), QStringLiteral("0"));
    const int name = d.fieldIndex(QStringLiteral("NAME_LONG"));
    QStringList shown;
    for (int r = 0; r < d.viewCount(); ++r)
        shown << d.rowValue(r, name).toString();
    QCOMPARE(shown, QStringList({"Альфа", "Бета", "Гамма"}));
    d.refresh();
    QCOMPARE(d.viewCount(), 2);
}

QTEST_GUILESS_MAIN(TestEnginePaging)
#include "test_engine_paging.moc"
