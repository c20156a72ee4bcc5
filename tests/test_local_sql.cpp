// The department's queries: surname search, the statistics reports and the paid-services totals,
// run as the forms run them, through a query object with local SQL and positional parameters.
#include "Dataset.h"
#include "TestDatabase.h"

#include <QDate>
#include <QTest>

using namespace orvelan;

namespace {

// Joins the pieces with newlines, so each string becomes one line of the SQL text; {"SELECT*",
// "FROM X.db"} gives "SELECT*\nFROM X.db".
QString lines(const QStringList &l) { return l.join(QLatin1Char('\n')); }

// A text literal for direct SQL.
QString literal(const QVariant &v)
{
    // A null becomes the bare keyword NULL, so the inserted column stays null rather than holding
    // a quoted word.
    if (v.isNull())
        return QStringLiteral("NULL");
    QString s = v.toString();
    // Doubles each single quote so a value such as "О'Коннор" is written as 'О''Коннор' and the
    // statement still parses.
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Rows of one text field, one row per value (a null value makes a row without it).
void insertValues(TestDatabase &t, const QString &table, const QString &field, const QVariantList &values)
{
    // One INSERT per value, so duplicates give duplicate rows and every other column is left to
    // its default. The table name goes in unquoted and the field name double-quoted.
    for (const QVariant &v : values)
        t.exec(QStringLiteral("INSERT INTO %1 (\"%2\") VALUES (%3)").arg(table, field, literal(v)));
}

QStringList columnNames(Dataset &d)
{
    QStringList names;
    // Names are read in the dataset's own column order, and callers compare them to an exact list
    // such as {"SEX1", "SEX", "COUNT OF SEX"}.
    for (int c = 0; c < d.fieldCount(); ++c)
        names << d.fieldName(c);
    return names;
}

// The label as a report shows it: a trailing blank stored by a pick list is not seen.
QString shownLabel(const QVariant &v)
{
    QString s = v.toString();
    // Only trailing whitespace is removed; a leading blank stays, so " Смирнов" keeps its blank
    // and "Посторонними " reads as "Посторонними".
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

// The result as sorted "label=count" lines; the engine's row order is its own.
QStringList labelCounts(Dataset &d, const QStringList &labelFields, const QString &countField)
{
    // The count column is looked up once by name, outside the row loop, because it is the same for
    // every row.
    const int count = d.fieldIndex(countField);
    QStringList out;
    for (int r = 0; r < d.recordCount(); ++r) {
        QStringList label;
        for (const QString &f : labelFields) {
            const int c = d.fieldIndex(f);
            // A missing label column ends the walk with a one-line list naming it, so the
            // comparison fails with a readable message instead of reading a bad column.
            if (c < 0)
                return {QStringLiteral("no column ") + f};
            label << shownLabel(d.rowValue(r, c));
        }
        const QVariant n = d.rowValue(r, count);
        // Each row becomes one line, its labels joined by "|" and then "=" and the count; a row
        // with labels "Женщины" and "Ж" and count 2 gives "Женщины|Ж=2", and a null count is
        // written "null".
        out << label.join(QLatin1Char('|')) + QLatin1Char('=') + (n.isNull() ? QStringLiteral("null") : n.toString());
    }
    // Sorting the lines makes the check independent of row order; the expected side is sorted the
    // same way through sorted().
    out.sort();
    return out;
}

// Takes the list by value and returns a sorted copy, leaving the caller's list as it was.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

QStringList sortedColumn(Dataset &d, const QString &field)
{
    const int c = d.fieldIndex(field);
    QStringList out;
    // A null value reads as an empty string through toString().
    for (int r = 0; r < d.recordCount(); ++r)
        out << d.rowValue(r, c).toString();
    // The engine's row order is not part of what the search tests check, so the column is compared
    // sorted.
    out.sort();
    return out;
}

// The single named marker :FIO is the one positional parameter, bound at index 0; the caller
// supplies the typed text with "%" already appended.
QString searchSql(const QString &file) { return lines({"SELECT*", "FROM " + file, "WHERE FIO LIKE :FIO"}); }

// A statistics report: one branch per listed value, joined by UNION.
QString valueChain(const QString &select, const QString &file, const QStringList &wheres, const QString &field)
{
    // Builds one SELECT/FROM/WHERE/GROUP BY branch per WHERE clause, with UNION only between
    // branches; two clauses give nine lines, one clause gives four, and an empty list gives an
    // empty string.
    QStringList out;
    for (const QString &w : wheres) {
        // The first branch has nothing before it, so UNION is added only once a branch already
        // exists.
        if (!out.isEmpty())
            out << QStringLiteral("UNION");
        out << select << "FROM " + file << w << "GROUP BY " + field;
    }
    return lines(out);
}

QStringList deliveredWheres(const QString &field)
{
    // Five fixed delivery values, each quoted without escaping; the listed "Посторонними" has no
    // trailing blank, unlike the value some pick lists store.
    QStringList w;
    for (const char *v : {"Скорой помощью", "Самостоятельно", "Милицией", "Посторонними", "Родственниками"})
        w << QStringLiteral("WHERE %1 = '%2'").arg(field, QString::fromUtf8(v));
    return w;
}

QString perRegisterSql()
{
    // Each pair is a register file and the department name its branch keeps; the branch joins the
    // register with OTDEL.db, so the label comes from OTDEL.db and the count from the register's
    // FIO.
    const std::pair<const char *, const char *> registers[] = {
        {"OTR3.db", "Отравления"}, {"FIO.db", "Терапия"}, {"OTR5.db", "Реанимация"}, {"MORE.db", "Умершие"}};
    QStringList out;
    // Four branches are joined by UNION in the order Отравления, Терапия, Реанимация, Умершие, the
    // order the row-order test names.
    for (const auto &[file, name] : registers) {
        if (!out.isEmpty())
            out << QStringLiteral("UNION");
        out << QStringLiteral("SELECT OTDEL,COUNT(FIO) AS KOL_VO") << QStringLiteral("FROM %1,OTDEL.db").arg(file)
            << QStringLiteral("WHERE OTDEL='%1'").arg(QString::fromUtf8(name)) << QStringLiteral("GROUP BY OTDEL,KOL_VO");
    }
    return lines(out);
}

QString bySexSql(const QString &file)
{
    // Two branches, one per sex: each joins the register with SEX.db and keeps only the Cyrillic
    // letter paired with its label. A Latin "M" and a null match neither branch, so they are never
    // counted.
    return lines({"SELECT SEX1,SEX,COUNT(SEX)", "FROM " + file + ",SEX.db", "WHERE SEX='М' and SEX1='Мужчины'",
                  "GROUP BY SEX,SEX1", "UNION", "SELECT SEX1,SEX,COUNT(SEX)", "FROM " + file + ",SEX.db",
                  "WHERE SEX='Ж'and SEX1='Женщины'", "GROUP BY SEX,SEX1"});
}

// Two positional parameters: :SUM at index 0 is the upper bound and :SUM1 at index 1 the lower,
// both ends inclusive. count(SUMMA) skips rows whose sum is null.
const QString kPeriodSql = lines({"select count(SUMMA),sum(SUMMA)", "from PLATA.db", "where DATA <=(:SUM) and DATA >=(:SUM1)"});
// No parameters: counts and totals every payment that has a sum, dated or not.
const QString kAllPaymentsSql = lines({"select count(SUMMA),sum(SUMMA)", "from PLATA.db"});

// An empty "from" date as the payment form passes it: far before any stored date.
QDate emptyFromDate() { return QDate(1899, 12, 30).addDays(-700000); }

}  // namespace

// Every *_data slot fills a data table that QTest feeds, row by row, to the slot with the same
// name without the suffix.
class TestLocalSql : public QObject {
    Q_OBJECT
private slots:
    void surnameSearch_data();
    void surnameSearch();
    void surnameSearchBeforeFirstSearchFindsNothing_data();
    void surnameSearchBeforeFirstSearchFindsNothing();
    void surnameSearchIsLiveAndReruns_data();
    void surnameSearchIsLiveAndReruns();
    void patientsPerRegister_data();
    void patientsPerRegister();
    void patientsBySex_data();
    void patientsBySex();
    void patientsByCategory_data();
    void patientsByCategory();
    void patientsPerNosologicalForm_data();
    void patientsPerNosologicalForm();
    void paidServicesInPeriod_data();
    void paidServicesInPeriod();
    // Has no data table, so it runs once.
    void paidServicesOverall();
    void compoundRowOrder_data();
    void compoundRowOrder();
};

// --- surname search --------------------------------------------------------------------------

void TestLocalSql::surnameSearch_data()
{
    // Each row gives a register, the text as typed in the search box, and the exact set of names
    // the search must return.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    // The three names that start with "Иванов"; "Кузнецова-Иванова" contains it but does not start
    // with it, so the prefix rows leave it out.
    const QStringList ivanov{"Иванов", "Иванова", "Ивановский"};
    // All nine named rows; the two rows with a null FIO never match LIKE, not even "%", so an
    // empty search lists exactly these.
    const QStringList everyone{" Смирнов", "Ёлкин", "Иванов", "Иванова", "Ивановский",
                               "Кузнецова-Иванова", "О'Коннор", "Петров", "Сванов"};
    // Every case is repeated for each of the four registers, since each has its own search.
    for (const char *table : {"FIO", "OTR3", "OTR5", "MORE"}) {
        // Returns a pointer to the new row so the chained << lines below read alike; a row is
        // named like "FIO: prefix".
        auto row = [&](const char *name) { return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(table, name))); };
        *row("prefix") << table << "Иванов" << ivanov;
        *row("lower case") << table << "иванов" << ivanov;
        *row("upper case") << table << "ИВАНОВ" << ivanov;
        *row("yo folds") << table << "ёлкин" << QStringList{"Ёлкин"};
        *row("underscore") << table << "_ванов" << QStringList{"Иванов", "Иванова", "Ивановский", "Сванов"};
        *row("containing") << table << "%ванов"
                           << QStringList{"Иванов", "Иванова", "Ивановский", "Кузнецова-Иванова", "Сванов"};
        *row("leading blank before a letter") << table << " Иванов" << QStringList{};
        *row("leading blank") << table << " " << QStringList{" Смирнов"};
        *row("stored leading blank not found by letter") << table << "Смирнов" << QStringList{};
        *row("apostrophe") << table << "О'Коннор" << QStringList{"О'Коннор"};
        *row("empty text lists everyone named") << table << "" << everyone;
        *row("no match") << table << "Яковлев" << QStringList{};
    }
}

void TestLocalSql::surnameSearch()
{
    QFETCH(QString, table);
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    // The table and the inserts below are built again for each data row, so the rows share no
    // state.
    TestDatabase t;
    // Eleven rows: nine names, one of them with an apostrophe and one with a leading blank, plus
    // two null names.
    insertValues(t, table, "FIO",
                 {"Иванов", "Иванова", "Ивановский", "Сванов", "Петров", "Кузнецова-Иванова", "О'Коннор",
                  " Смирнов", "Ёлкин", QVariant(), QVariant()});
    Dataset d;
    // The register's file name goes into the query text: "FIO" gives "FROM FIO.db".
    d.setSql(searchSql(table + ".db"));
    d.setRequestLive(true);
    // The ":FIO" marker must be found as exactly one positional parameter before a value can be
    // bound at index 0.
    QCOMPARE(d.paramCount(), 1);
    // The form appends "%", so "Иванов" searches "Иванов%" (a prefix), "%ванов" searches "%ванов%"
    // (containing), "_ванов" lets any one letter stand first, and an empty box searches "%".
    d.setParam(0, QVariant(typed + "%"));
    d.open();
    QCOMPARE(sortedColumn(d, "FIO"), sorted(expected));
    // The count is checked on its own as well, since the sorted column alone would not show the
    // result's length on the dataset side.
    QCOMPARE(d.recordCount(), expected.size());
}

void TestLocalSql::surnameSearchBeforeFirstSearchFindsNothing_data()
{
    QTest::addColumn<QString>("table");
    // One row per register, named by the register.
    for (const char *table : {"FIO", "OTR3", "OTR5", "MORE"})
        QTest::newRow(table) << table;
}

void TestLocalSql::surnameSearchBeforeFirstSearchFindsNothing()
{
    QFETCH(QString, table);
    TestDatabase t;
    insertValues(t, table, "FIO", {"Иванов", "Петров"});
    Dataset d;
    d.setSql(searchSql(table + ".db"));
    d.setRequestLive(true);
    // Opened without any parameter value set, as the form does before the first search.
    d.open();
    // The query still opens without a value: the dataset is active.
    QVERIFY(d.isActive());
    QCOMPARE(d.recordCount(), 0);
    // recNo() of -1 here stands for an empty result with no current record.
    QCOMPARE(d.recNo(), -1);
    // The same query with the parameter given does see the rows, so the empty result is the null's.
    d.close();
    // "%" alone matches both named rows, which shows the rows were there all along.
    d.setParam(0, QStringLiteral("%"));
    d.open();
    QCOMPARE(d.recordCount(), 2);
}

void TestLocalSql::surnameSearchIsLiveAndReruns_data()
{
    QTest::addColumn<QString>("table");
    for (const char *table : {"FIO", "OTR3", "OTR5", "MORE"})
        QTest::newRow(table) << table;
}

void TestLocalSql::surnameSearchIsLiveAndReruns()
{
    QFETCH(QString, table);
    TestDatabase t;
    // SEX is filled as well so the test can show that the search returns whole rows.
    t.exec(QStringLiteral("INSERT INTO %1 (FIO, SEX) VALUES ('Иванов', 'М'), ('Петров', 'М')").arg(table));
    // Reads the register's names in rowid order, comma-joined; an edit should keep its place and
    // an insert should come last, so the order shows which happened.
    const QString names = QStringLiteral("SELECT group_concat(FIO, ',') FROM (SELECT FIO FROM %1 ORDER BY rowid) AS r").arg(table);
    Dataset d;
    d.setSql(searchSql(table + ".db"));
    d.setRequestLive(true);
    // Lower-case text with the wildcard; case folding lets it find the capitalised name.
    d.setParam(0, QString::fromUtf8("иван%"));
    d.open();
    QCOMPARE(d.recordCount(), 1);
    // A live request on this single-register query must give a result that can be edited.
    QVERIFY(d.canModify());
    QCOMPARE(d.value("FIO").toString(), QString::fromUtf8("Иванов"));
    QCOMPARE(d.value("SEX").toString(), QString::fromUtf8("М"));  // the whole row, not just the searched field

    // Correcting the found patient writes into the register itself.
    d.setValue("FIO", QString::fromUtf8("Иваненко"));
    // post() writes the edit to the register; the first name changes in place and the second stays
    // second.
    d.post();
    QCOMPARE(t.scalar(names), QString::fromUtf8("Иваненко,Петров"));
    // Only FIO was set, so SEX must be unchanged in the stored row.
    QCOMPARE(t.scalar(QStringLiteral("SELECT SEX FROM %1 WHERE FIO = 'Иваненко'").arg(table)), QString::fromUtf8("М"));

    // A patient added from the search window lands in the register too.
    d.insert();
    d.setValue("FIO", QString::fromUtf8("Иванова"));
    d.setValue("SEX", QString::fromUtf8("Ж"));
    // The new row is posted through the same search dataset, so it is appended to the register
    // after the two existing rows.
    d.post();
    // Three names in rowid order: the edited one, the untouched one, then the new one.
    QCOMPARE(t.scalar(names), QString::fromUtf8("Иваненко,Петров,Иванова"));

    // Searching again with other text shows the new result, including rows written meanwhile.
    d.close();
    // A new parameter value takes effect only after close() and open(), as the form reruns the
    // search.
    d.setParam(0, QString::fromUtf8("Петров%"));
    d.open();
    QCOMPARE(sortedColumn(d, "FIO"), QStringList{"Петров"});
    // Written directly, past the dataset; the next open must still see it.
    t.exec(QStringLiteral("INSERT INTO %1 (FIO) VALUES ('Иванчук')").arg(table));
    d.close();
    d.setParam(0, QString::fromUtf8("Иван%"));
    d.open();
    // "Иван%" matches the edited name, the inserted one and the one written directly, but not the
    // untouched one.
    QCOMPARE(sortedColumn(d, "FIO"), sorted({"Иваненко", "Иванова", "Иванчук"}));
}

// --- statistics ------------------------------------------------------------------------------

void TestLocalSql::patientsPerRegister_data()
{
    // Each row gives SQL inserts to run and the "department=count" lines the report must show.
    QTest::addColumn<QStringList>("inserts");
    QTest::addColumn<QStringList>("expected");
    // No patients anywhere: no branch yields a group, so the report has no rows at all.
    QTest::newRow("no patients anywhere") << QStringList{} << QStringList{};
    QTest::newRow("therapy only") << QStringList{"INSERT INTO FIO (FIO) VALUES ('А'), ('Б')"} << QStringList{"Терапия=2"};
    // The poisonings register holds three names and one null; COUNT(FIO) skips the null, so it
    // shows 3.
    QTest::newRow("every register")
        << QStringList{"INSERT INTO OTR3 (FIO) VALUES ('А'), ('Б'), ('В'), (NULL)",
                       "INSERT INTO FIO (FIO) VALUES ('Г')",
                       "INSERT INTO OTR5 (FIO) VALUES ('Д'), ('Е')",
                       "INSERT INTO MORE (FIO) VALUES ('Ж'), ('З'), ('И'), ('К'), ('Л')"}
        << QStringList{"Отравления=3", "Реанимация=2", "Терапия=1", "Умершие=5"};
    // Rows without a name still make the register appear, with nobody counted.
    QTest::newRow("nameless rows and an empty register")
        << QStringList{"INSERT INTO OTR5 (SEX) VALUES ('М'), ('Ж')", "INSERT INTO MORE (FIO) VALUES ('Ж')"}
        << QStringList{"Реанимация=0", "Умершие=1"};
    // Equal counts in two registers stay two rows.
    QTest::newRow("same count twice")
        << QStringList{"INSERT INTO OTR3 (FIO) VALUES ('А')", "INSERT INTO FIO (FIO) VALUES ('Б')"}
        << QStringList{"Отравления=1", "Терапия=1"};
}

void TestLocalSql::patientsPerRegister()
{
    QFETCH(QStringList, inserts);
    QFETCH(QStringList, expected);
    TestDatabase t;
    // Inserts run in list order against the freshly built tables.
    for (const QString &sql : inserts)
        t.exec(sql);
    Dataset d;
    d.setSql(perRegisterSql());
    d.open();
    // The count column comes out under its alias KOL_VO.
    QCOMPARE(columnNames(d), QStringList({"OTDEL", "KOL_VO"}));
    // OTDEL is the only label; e.g. two therapy names give "Терапия=2".
    QCOMPARE(labelCounts(d, {"OTDEL"}, "KOL_VO"), sorted(expected));
}

void TestLocalSql::patientsBySex_data()
{
    // Each row gives a register, the SEX values to insert and the expected "label|letter=count"
    // lines.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QVariantList>("sexes");
    QTest::addColumn<QStringList>("expected");
    // The same four cases for each register, since each register's report has its own query.
    for (const char *table : {"OTR3", "OTR5", "FIO", "MORE"}) {
        // Row names are prefixed with the register, as in "OTR3: nobody".
        auto row = [&](const char *name) { return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(table, name))); };
        // "M" below is the Latin letter, typed on the wrong keyboard layout.
        *row("men and women") << table << QVariantList{"М", "Ж", "М", "M", "Ж", QVariant(), "М"}
                              << QStringList{"Женщины|Ж=2", "Мужчины|М=3"};
        *row("women only") << table << QVariantList{"Ж", QVariant()} << QStringList{"Женщины|Ж=1"};
        *row("latin letter only") << table << QVariantList{"M", "M"} << QStringList{};
        *row("nobody") << table << QVariantList{} << QStringList{};
    }
}

void TestLocalSql::patientsBySex()
{
    QFETCH(QString, table);
    QFETCH(QVariantList, sexes);
    QFETCH(QStringList, expected);
    TestDatabase t;
    // In "men and women", three Cyrillic М, two Ж, one Latin M and one null give Мужчины 3 and
    // Женщины 2, and the Latin letter and the null are counted nowhere.
    insertValues(t, table, "SEX", sexes);
    Dataset d;
    d.setSql(bySexSql(table + ".db"));
    d.open();
    // The engine names the aggregate column "COUNT OF SEX", and the test compares against that
    // name.
    QCOMPARE(columnNames(d), QStringList({"SEX1", "SEX", "COUNT OF SEX"}));
    // Two label columns, so each line reads like "Мужчины|М=3".
    QCOMPARE(labelCounts(d, {"SEX1", "SEX"}, "COUNT OF SEX"), sorted(expected));
}

void TestLocalSql::patientsByCategory_data()
{
    // Each row gives the report SQL, the register and field it counts, the values to insert and
    // the expected "value=count" lines.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QStringList>("expected");

    // The compact form of the report text, with no blank before "=" or after the comma.
    auto plain = [](const QString &field, const QStringList &listed) {
        QStringList w;
        for (const QString &v : listed)
            w << QStringLiteral("WHERE %1='%2'").arg(field, v);
        return valueChain(QStringLiteral("SELECT %1,COUNT(%1)").arg(field), "OTR3.db", w, field);
    };
    // The spaced form, with a blank before "=" and after the comma in SELECT, as other reports
    // write it.
    auto spaced = [](const QString &field, const QString &file, const QStringList &listed) {
        QStringList w;
        for (const QString &v : listed)
            w << QStringLiteral("WHERE %1 ='%2'").arg(field, v);
        return valueChain(QStringLiteral("SELECT %1, COUNT(%1)").arg(field), file, w, field);
    };
    // Delivery reports always use the five fixed values from deliveredWheres.
    auto delivered = [](const QString &field, const QString &file) {
        return valueChain(QStringLiteral("SELECT %1, COUNT(%1)").arg(field), file, deliveredWheres(field), field);
    };
    // Three branches; the inserted "Прочее", null and empty values fall in none of them.
    const QString reasons = plain("PRICHINY", {"Суицидальное", "Случайное", "Криминальное"});
    const QString severity = plain("ST_TIAG", {"Легкая", "Средняя", "Тяжелая", "Крайне тяжелая"});
    // Each listed value must match exactly; an inserted "6-12 часов" without the blank is not
    // counted under "6 -12 часов".
    const QString delay = plain("VREMIA_OTR", {"Первые 6 часов", "6 -12 часов", "12 -24 часа", "Более 24 часов"});
    const QStringList agreement{"Совпадение", "Расхождение"};

    // Two Суицидальное and one Случайное match branches, while Прочее, null and "" match none: two
    // result lines.
    QTest::newRow("reasons") << reasons << "OTR3" << "PRICHINY"
                             << QVariantList{"Суицидальное", "Случайное", "Суицидальное", "Прочее", QVariant(), ""}
                             << QStringList{"Случайное=1", "Суицидальное=2"};
    // A register holding only a null value gives no rows rather than zero counts.
    QTest::newRow("reasons, none recorded") << reasons << "OTR3" << "PRICHINY" << QVariantList{QVariant()} << QStringList{};
    // "Тяжелая" is the end of "Крайне тяжелая": each is counted only under itself.
    QTest::newRow("severity") << severity << "OTR3" << "ST_TIAG"
                              << QVariantList{"Крайне тяжелая", "Легкая", "Тяжелая", "Крайне тяжелая", QVariant()}
                              << QStringList{"Крайне тяжелая=2", "Легкая=1", "Тяжелая=1"};
    // Three "Более 24 часов", two "6 -12 часов", one each of the others, and the unspaced variant
    // counted nowhere.
    QTest::newRow("time to admission")
        << delay << "OTR3" << "VREMIA_OTR"
        << QVariantList{"Более 24 часов", "6 -12 часов", "Первые 6 часов", "Более 24 часов", "12 -24 часа",
                        "6 -12 часов", "Более 24 часов", "6-12 часов"}
        << QStringList{"12 -24 часа=1", "6 -12 часов=2", "Более 24 часов=3", "Первые 6 часов=1"};
    // Two Совпадение, one Расхождение, one null: the null is not counted.
    QTest::newRow("diagnosis agreement, poisonings")
        << spaced("DIAGNOZSOVP", "OTR3.db", agreement) << "OTR3" << "DIAGNOZSOVP"
        << QVariantList{"Совпадение", "Расхождение", "Совпадение", QVariant()}
        << QStringList{"Расхождение=1", "Совпадение=2"};
    // "Несовпадение" is not one of the two listed values, so only the two Расхождение are counted.
    QTest::newRow("diagnosis agreement, deceased")
        << spaced("COVP", "MORE.db", agreement) << "MORE" << "COVP"
        << QVariantList{"Расхождение", QVariant(), "Расхождение", "Несовпадение"} << QStringList{"Расхождение=2"};
    // The therapy and reanimation pick lists write "Посторонними " with a trailing blank.
    QTest::newRow("delivered, therapy")
        << delivered("KEM_DOST", "FIO.db") << "FIO" << "KEM_DOST"
        << QVariantList{"Скорой помощью", "Посторонними ", "Милицией", "Посторонними", "Скорой помощью",
                        "Родственниками", "Соседями", QVariant()}
        << QStringList{"Милицией=1", "Посторонними=2", "Родственниками=1", "Скорой помощью=2"};
    // Both stored values end in a blank, yet the expected result counts them under "Посторонними",
    // shown without the blank through shownLabel.
    QTest::newRow("delivered, reanimation")
        << delivered("KEM_DOST", "OTR5.db") << "OTR5" << "KEM_DOST"
        << QVariantList{"Посторонними ", "Самостоятельно", "Посторонними "}
        << QStringList{"Посторонними=2", "Самостоятельно=1"};
    // Three "Милицией" give 3; the blank-ended "Посторонними " counts once.
    QTest::newRow("delivered, poisonings")
        << delivered("KEM", "OTR3.db") << "OTR3" << "KEM"
        << QVariantList{"Самостоятельно", "Посторонними ", "Скорой помощью", "Самостоятельно", "Милицией", "Милицией",
                        "Милицией"}
        << QStringList{"Милицией=3", "Посторонними=1", "Самостоятельно=2", "Скорой помощью=1"};
    // An empty register gives no rows at all.
    QTest::newRow("delivered, empty register") << delivered("KEM", "OTR3.db") << "OTR3" << "KEM" << QVariantList{}
                                               << QStringList{};
}

void TestLocalSql::patientsByCategory()
{
    QFETCH(QString, sql);
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QVariantList, values);
    QFETCH(QStringList, expected);
    TestDatabase t;
    // Values go into the one field the report counts; every other column stays at its default.
    insertValues(t, table, field, values);
    Dataset d;
    d.setSql(sql);
    d.open();
    // Two columns are expected: the field and "COUNT OF " plus its name.
    QCOMPARE(columnNames(d), QStringList({field, "COUNT OF " + field}));
    QCOMPARE(labelCounts(d, {field}, "COUNT OF " + field), sorted(expected));
}

void TestLocalSql::patientsPerNosologicalForm_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("forms");      // the table of forms
    QTest::addColumn<QString>("formKey");    // its key field
    QTest::addColumn<QString>("formName");   // its name field
    QTest::addColumn<QString>("patients");   // the register
    QTest::addColumn<QString>("link");       // the register's link to a form
    QTest::addColumn<QStringList>("columns");
    // Joins the forms with the register on the key, groups by name and both keys, and counts the
    // name per form.
    QTest::newRow("therapy")
        << lines({"select ID_OBS ,ID_OTR,NAME_LONG,  COUNT (NAME_LONG)", "from OTRAVLENIYA.db,FIO.db",
                  "where ID_OTR = ID_OBS", "GROUP BY NAME_LONG ,ID_OTR,ID_OBS"})
        << "OTRAVLENIYA" << "ID_OTR" << "NAME_LONG" << "FIO" << "ID_OBS"
        << QStringList{"ID_OBS", "ID_OTR", "NAME_LONG", "COUNT OF NAME_LONG"};
    // Poisonings use other names: forms OTR2 keyed by ID with name OTR, linked by OT in the
    // register.
    QTest::newRow("poisonings")
        << lines({"select ID ,OT,OTR,  COUNT (OTR)", "from OTR2.db,OTR3.db", "where ID = OT", "GROUP BY OTR ,OT,ID"})
        << "OTR2" << "ID" << "OTR" << "OTR3" << "OT" << QStringList{"ID", "OT", "OTR", "COUNT OF OTR"};
    // The same shape as therapy but grouped with the keys first.
    QTest::newRow("reanimation")
        << lines({"select ID_OBS ,ID_OTR,NAME_LONG ,COUNT (NAME_LONG)", "from OTR4.db,OTR5.db", "where ID_OTR = ID_OBS",
                  "GROUP BY ID_OBS ,ID_OTR,NAME_LONG"})
        << "OTR4" << "ID_OTR" << "NAME_LONG" << "OTR5" << "ID_OBS"
        << QStringList{"ID_OBS", "ID_OTR", "NAME_LONG", "COUNT OF NAME_LONG"};
    // Deceased link to their form through MOR.
    QTest::newRow("deceased")
        << lines({"select MOR ,ID_OTR,NAME_LONG ,COUNT (NAME_LONG)", "from OTR6.db,MORE.db", "where ID_OTR = MOR",
                  "GROUP BY MOR ,ID_OTR,NAME_LONG"})
        << "OTR6" << "ID_OTR" << "NAME_LONG" << "MORE" << "MOR"
        << QStringList{"MOR", "ID_OTR", "NAME_LONG", "COUNT OF NAME_LONG"};
}

void TestLocalSql::patientsPerNosologicalForm()
{
    QFETCH(QString, sql);
    QFETCH(QString, forms);
    QFETCH(QString, formKey);
    QFETCH(QString, formName);
    QFETCH(QString, patients);
    QFETCH(QString, link);
    QFETCH(QStringList, columns);
    TestDatabase t;
    // Two forms share a name; form 4 has no name; form 5 has nobody.
    t.exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (1, 'Метанол'), (2, 'Метанол'), (3, 'Угарный газ'), "
                          "(4, NULL), (5, 'Уксусная кислота')")
               .arg(forms, formKey, formName));
    // Patients of forms 1 (twice), 2, 3 (three times), 4 (twice); one of a form that is gone, one of none.
    t.exec(QStringLiteral("INSERT INTO %1 (%2, FIO) VALUES (1, 'а'), (3, 'б'), (1, 'в'), (2, 'г'), (3, 'д'), "
                          "(4, 'е'), (3, 'ж'), (9, 'з'), (NULL, 'и'), (4, NULL)")
               .arg(patients, link));
    // Seven cases reach a named form, and the ones linked to 9 or to null find no form in the
    // join.
    Dataset d;
    d.setSql(sql);
    d.open();
    // The aggregate column is named after the form's name field, e.g. "COUNT OF NAME_LONG".
    const QString count = "COUNT OF " + formName;
    QCOMPARE(columnNames(d), columns);
    // Each row names its form by key: the link in the register and the form's own key agree.
    QStringList got;
    for (int r = 0; r < d.recordCount(); ++r) {
        // The first two columns are the register's link and the form's key (in either order, per
        // query), and the join makes them equal in every row.
        QCOMPARE(d.rowValue(r, 0).toInt(), d.rowValue(r, 1).toInt());
        // Each row becomes "key:name=count", read by column name so the column order of each query
        // does not matter.
        got << QStringLiteral("%1:%2=%3")
                   .arg(d.rowValue(r, d.fieldIndex(formKey)).toString(), d.rowValue(r, d.fieldIndex(formName)).toString(),
                        d.rowValue(r, d.fieldIndex(count)).toString());
    }
    got.sort();
    // Form 1 has two cases and form 2 one, kept apart by key though both share a name. Form 3 has
    // three; form 4's two cases count 0 because its name is null. Form 5 has no cases and is
    // absent.
    QCOMPARE(got, sorted({"1:Метанол=2", "2:Метанол=1", "3:Угарный газ=3", "4:=0"}));
}

// --- paid services ---------------------------------------------------------------------------

void TestLocalSql::paidServicesInPeriod_data()
{
    QTest::addColumn<QVariant>("from");
    QTest::addColumn<QVariant>("to");
    QTest::addColumn<int>("count");
    QTest::addColumn<QVariant>("sum");
    // All days are in 2024, a leap year, so the 29th of month 2 exists.
    const auto day = [](int m, int d) { return QVariant(QDate(2024, m, d)); };
    const QVariant none;
    // Both bounds are inclusive: the four month-3 payments that have a sum (500+1000+300+200) give
    // 2000; the day-10 payment has no sum and is not counted.
    QTest::newRow("whole month, both ends kept") << day(3, 1) << day(3, 31) << 4 << QVariant(2000);
    // Two payments on the month's first day: 500+300 = 800.
    QTest::newRow("one day, one person twice") << day(3, 1) << day(3, 1) << 2 << QVariant(800);
    // Moving each end one day inward drops the first and last days, leaving the single 1000.
    QTest::newRow("inside the ends") << day(3, 2) << day(3, 30) << 1 << QVariant(1000);
    // The last day of month 3 (200) and the first of month 4 (700) give 900.
    QTest::newRow("across a month end") << day(3, 31) << day(4, 1) << 2 << QVariant(900);
    QTest::newRow("leap day") << day(2, 29) << day(2, 29) << 1 << QVariant(50);
    // A lower bound after the upper bound satisfies no row; count 0 and the sum null.
    QTest::newRow("from after to") << day(3, 31) << day(3, 1) << 0 << none;
    // A matching row whose sum is null is not counted, and the sum stays null.
    QTest::newRow("only a payment without sum") << day(3, 10) << day(3, 10) << 0 << none;
    // No payment falls in month 5, so count(SUMMA) gives 0 and sum(SUMMA) gives null.
    QTest::newRow("nothing paid") << day(5, 1) << day(5, 31) << 0 << none;
    // A null bound makes its comparison match nothing, so any missing date gives an empty result.
    QTest::newRow("no dates given") << none << none << 0 << none;
    QTest::newRow("no from date") << none << day(3, 31) << 0 << none;
    QTest::newRow("no to date") << day(3, 1) << none << 0 << none;
    // Everything dated up to day 15: 500, 1000, 300 and 50 give four payments and 1850.
    QTest::newRow("empty from date opens the start") << QVariant(emptyFromDate()) << day(3, 15) << 4 << QVariant(1850);
    // All six dated payments with a sum: 500+1000+300+200+700+50 = 2750; the undated 400 and the
    // sumless row stay out.
    QTest::newRow("every dated payment") << QVariant(emptyFromDate()) << QVariant(QDate(2100, 1, 1)) << 6 << QVariant(2750);
}

void TestLocalSql::paidServicesInPeriod()
{
    QFETCH(QVariant, from);
    QFETCH(QVariant, to);
    QFETCH(int, count);
    QFETCH(QVariant, sum);
    TestDatabase t;
    {
        // Entered through the payments table, as the form does, so dates are stored its way.
        Dataset plata;
        // The dataset is opened on the payments table itself, not on a query, so inserts and posts
        // go straight to the table.
        plata.setTableName(QStringLiteral("PLATA.db"));
        plata.open();
        // Eight payments: one undated, one with no sum, two on the same day for the same name, one
        // on the leap day.
        const struct {
            QVariant date;
            const char *who;
            QVariant summa;
        } payments[] = {
            {QDate(2024, 3, 1), "Иванов", 500},   {QDate(2024, 3, 15), "Петров", 1000},
            {QDate(2024, 3, 1), "Иванов", 300},   {QDate(2024, 3, 31), "Сидоров", 200},
            {QDate(2024, 4, 1), "Козлов", 700},   {QVariant(), "Орлов", 400},
            {QDate(2024, 3, 10), "Белов", QVariant()}, {QDate(2024, 2, 29), "Зайцев", 50},
        };
        // Each payment is inserted, filled and posted before the next; the inner scope closes this
        // dataset before the query opens.
        for (const auto &p : payments) {
            plata.insert();
            plata.setValue("DATA", p.date);
            plata.setValue("FIO", QString::fromUtf8(p.who));
            // The service is the same for every row; the report does not look at it.
            plata.setValue("USLUGA", QString::fromUtf8("Анализ крови"));
            plata.setValue("SUMMA", p.summa);
            plata.post();
        }
    }
    // All eight rows were stored, including the undated one and the one without a sum.
    QCOMPARE(t.scalar("SELECT count(*) FROM PLATA"), QStringLiteral("8"));
    Dataset d;
    d.setSql(kPeriodSql);
    QCOMPARE(d.paramCount(), 2);
    // The upper bound is bound first because :SUM comes first in the text; the "from" value goes
    // to index 1.
    d.setParam(0, to);
    d.setParam(1, from);
    d.open();
    QCOMPARE(columnNames(d), QStringList({"COUNT OF SUMMA", "SUM OF SUMMA"}));
    // An aggregate with no GROUP BY always returns exactly one row, even when nothing matches.
    QCOMPARE(d.recordCount(), 1);
    QCOMPARE(d.rowValue(0, d.fieldIndex("COUNT OF SUMMA")).toInt(), count);
    const QVariant got = d.rowValue(0, d.fieldIndex("SUM OF SUMMA"));
    // Null-ness is compared first, so a null total never passes as zero; the values are compared
    // only when a total is expected.
    QCOMPARE(got.isNull(), sum.isNull());
    if (!sum.isNull())
        QCOMPARE(got.toLongLong(), sum.toLongLong());
}

void TestLocalSql::paidServicesOverall()
{
    TestDatabase t;
    // Five rows written directly with text dates: one undated with a sum, one dated with no sum.
    t.exec("INSERT INTO PLATA (DATA, FIO, SUMMA) VALUES ('2024-03-01', 'Иванов', 500), ('2024-03-01', 'Иванов', 300), "
           "(NULL, 'Орлов', 400), ('2023-12-31', 'Белов', NULL), ('2024-06-30', 'Зайцев', 50)");
    Dataset d;
    d.setSql(kAllPaymentsSql);
    QCOMPARE(d.paramCount(), 0);
    d.open();
    QCOMPARE(columnNames(d), QStringList({"COUNT OF SUMMA", "SUM OF SUMMA"}));
    QCOMPARE(d.recordCount(), 1);
    QCOMPARE(d.rowValue(0, 0).toInt(), 4);  // the undated payment counts, the one without a sum does not
    // 500 + 300 + 400 + 50 = 1250; the null sum adds nothing.
    QCOMPARE(d.rowValue(0, 1).toLongLong(), 1250LL);

    // Once nothing is left with a sum, the total is empty rather than zero.
    t.exec("DELETE FROM PLATA WHERE SUMMA IS NOT NULL");
    // Closing and reopening runs the query again on the current table contents.
    d.close();
    d.open();
    QCOMPARE(d.recordCount(), 1);
    // Only the row with a null sum remains: count(SUMMA) is 0 and sum(SUMMA) is null.
    QCOMPARE(d.rowValue(0, 0).toInt(), 0);
    QVERIFY(d.rowValue(0, 1).isNull());
}

// A chart draws its bars in the order of its query's rows: an unordered UNION comes sorted by
// every column on either storage (as SQLite gives it), UNION ALL in the order of its branches.
void TestLocalSql::compoundRowOrder_data()
{
    // Each row gives a compound query and its rows as "values;values", in the exact order
    // expected.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    // The UNION sorts by department name first, so Реанимация comes before Терапия although its
    // branch comes later.
    QTest::newRow("registers, in their text's order Отравления, Терапия, Реанимация, Умершие")
        << perRegisterSql() << "Отравления 3;Реанимация 2;Терапия 1;Умершие 5";
    // Null sorts before every number, and the numbers sort by value, not as text.
    QTest::newRow("numbers by value, none first")
        << "SELECT 10 AS N UNION SELECT 9 UNION SELECT NULL UNION SELECT 5 UNION SELECT 7 UNION SELECT 1" << "-;1;5;7;9;10";
    // Text sorts by character code: the Latin letter first, then the capital Я, then the
    // lower-case letters.
    QTest::newRow("text by its characters")
        << "SELECT 'б' AS A UNION SELECT 'в' UNION SELECT 'а' UNION SELECT 'Я' UNION SELECT 'z'" << "z;Я;а;б;в";
    // Two rows share "б" in the first column; the second column then puts 1 before 2.
    QTest::newRow("second column decides a tie")
        << "SELECT 'б' AS A, 2 AS B UNION SELECT 'а', 3 UNION SELECT 'б', 1" << "а 3;б 1;б 2";
    // An explicit ORDER BY replaces the default sorting.
    QTest::newRow("an order of its own holds") << "SELECT 1 AS N UNION SELECT 2 ORDER BY 1 DESC" << "2;1";
    // UNION ALL keeps duplicates and leaves rows in branch order, unsorted.
    QTest::newRow("union all keeps its branches") << "SELECT 2 AS N UNION ALL SELECT 1 UNION ALL SELECT 3" << "2;1;3";
}

void TestLocalSql::compoundRowOrder()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    TestDatabase t;
    // The same four registers as the "every register" report row, without the null name, so the
    // per-register query gives 3, 1, 2 and 5.
    for (const char *insert : {"INSERT INTO OTR3 (FIO) VALUES ('А'), ('Б'), ('В')", "INSERT INTO FIO (FIO) VALUES ('Г')",
                               "INSERT INTO OTR5 (FIO) VALUES ('Д'), ('Е')",
                               "INSERT INTO MORE (FIO) VALUES ('Ж'), ('З'), ('И'), ('К'), ('Л')"})
        t.exec(QString::fromUtf8(insert));
    Dataset d;
    d.setSql(sql);
    d.open();
    QStringList rows;
    for (int r = 0; r < d.recordCount(); ++r) {
        QStringList values;
        for (int c = 0; c < d.fieldCount(); ++c)
            values << (d.rowValue(r, c).isNull() ? QStringLiteral("-") : d.rowValue(r, c).toString());
        rows << values.join(QLatin1Char(' '));
    }
    // The whole result is compared as one string, so here, unlike the report checks, row order
    // matters.
    QCOMPARE(rows.join(QLatin1Char(';')), expected);
}

// The local SQL tests need no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestLocalSql)
#include "test_local_sql.moc"
