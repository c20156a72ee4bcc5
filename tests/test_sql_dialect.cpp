// The server's reading of the engine's SQL: parameters, names in their stored case, the folding
// LIKE, and nothing touched inside literals, quoted names or comments.
#include "SqlDialect.h"

#include <QTest>

using namespace orvelan;

// Qt Test runs each private slot as a test; a slot ending in _data fills the rows that its
// namesake reads one at a time with QFETCH.
class TestSqlDialect : public QObject {
    Q_OBJECT
private slots:
    void serverSqlRewrites_data();
    void serverSqlRewrites();
    void parameterNumbers();
    void aliasValueChoosesTheStorage();
};

// Each row pairs a statement written for the file engine with the exact text serverSql must give
// the server; e.g. "SELECT ?1, ?2, ?1" becomes "SELECT $1, $2, $1", so a repeated number keeps its
// number.
void TestSqlDialect::serverSqlRewrites_data()
{
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<QString>("server");
    QTest::newRow("numbered parameters") << "SELECT ?1, ?2, ?1" << "SELECT $1, $2, $1";
    QTest::newRow("bare ? takes the next number") << "VALUES (?, ?)" << "VALUES ($1, $2)";
    // Known names are upper-cased and double-quoted wherever they stand, while the alias t stays
    // bare even when it qualifies a quoted column.
    QTest::newRow("names in any case") << "SELECT fio, Sex FROM otr3 AS t WHERE t.id_o1 = 1"
                                       << "SELECT \"FIO\", \"SEX\" FROM \"OTR3\" AS t WHERE t.\"ID_O1\" = 1";
    QTest::newRow("quoted name in another case") << "SELECT \"n ist\" FROM \"otr3\"" << "SELECT \"N IST\" FROM \"OTR3\"";
    // count, n, rowid and x come back exactly as given.
    QTest::newRow("other names untouched") << "SELECT count(*) AS n, rowid FROM x" << "SELECT count(*) AS n, rowid FROM x";
    QTest::newRow("literal untouched") << "SELECT 'fio ?1 :x -- sex' FROM SEX" << "SELECT 'fio ?1 :x -- sex' FROM \"SEX\"";
    // The doubled quote must not end the literal early, or the ?1 inside it would be renumbered;
    // only the ?1 after the literal becomes $1.
    QTest::newRow("doubled quote in a literal") << "SELECT 'it''s ?1', ?1" << "SELECT 'it''s ?1', $1";
    QTest::newRow("comments untouched") << "SELECT 1 -- fio ?1\n/* sex ?2 */ FROM SEX" << "SELECT 1 -- fio ?1\n/* sex ?2 */ FROM \"SEX\"";
    // :B is met first and becomes $1, :A becomes $2, and the second :B reuses $1.
    QTest::newRow("named parameters by first appearance") << "SELECT :B, :A, :B" << "SELECT $1, $2, $1";
    // The double colon of a cast must not be read as a colon that opens a named parameter.
    QTest::newRow("a cast is no parameter") << "SELECT x::bigint" << "SELECT x::bigint";
    QTest::newRow("ifnull") << "SELECT ifnull(FIO, '')" << "SELECT coalesce(\"FIO\", '')";
    // The column side is wrapped in orvelan_fold and the pattern side in lower(translate(...))
    // with the ru collation, so both sides are folded before they are matched.
    QTest::newRow("LIKE folds both sides") << "SELECT 1 FROM FIO WHERE FIO LIKE :F"
                                           << "SELECT 1 FROM \"FIO\" WHERE orvelan_fold(\"FIO\") LIKE "
                                              "lower(translate($1, 'Ёё', 'Ее') COLLATE ru)";
    QTest::newRow("NOT LIKE of a literal") << "SELECT 'Ёж' NOT LIKE 'еж%'"
                                           << "SELECT orvelan_fold('Ёж') NOT LIKE lower(translate('еж%', 'Ёё', 'Ее') COLLATE ru)";
    QTest::newRow("LIKE inside a literal stays") << "SELECT 'a LIKE b'" << "SELECT 'a LIKE b'";
}

void TestSqlDialect::serverSqlRewrites()
{
    QFETCH(QString, sqlite);
    QFETCH(QString, server);
    // Called without the optional second argument, which parameterNumbers uses.
    QCOMPARE(serverSql(sqlite), server);
}

// The second argument receives the highest parameter number: '?9' sits inside a literal and is
// ignored, giving 3; two names used three times give 2; no parameters give 0, so the value is
// always overwritten rather than kept from the previous call.
void TestSqlDialect::parameterNumbers()
{
    int highest = -1;
    serverSql(QStringLiteral("SELECT ?3, '?9'"), &highest);
    QCOMPARE(highest, 3);
    serverSql(QStringLiteral("SELECT :A, :B, :A"), &highest);
    QCOMPARE(highest, 2);
    serverSql(QStringLiteral("SELECT 1"), &highest);
    QCOMPARE(highest, 0);
}

void TestSqlDialect::aliasValueChoosesTheStorage()
{
    QVERIFY(isServerUri(QStringLiteral("postgresql://host/db")));
    QVERIFY(isServerUri(QStringLiteral("postgres:///db?host=/run/postgresql")));
    // The scheme only counts at the start: a path that contains it further on, or a Windows drive
    // path, is file storage.
    QVERIFY(!isServerUri(QStringLiteral("/home/u/postgresql://x.sqlite")));
    QVERIFY(!isServerUri(QStringLiteral("C:/Orvelan/Orvelan.sqlite")));
    // file is default-constructed, so the default storage returns empty RETURNING and NULLS
    // clauses; only Storage::Server adds them.
    const SqlDialect file, server{Storage::Server};
    QCOMPARE(file.returningKey(), QString());
    QCOMPARE(server.returningKey(), QStringLiteral(" RETURNING rowid"));
    QCOMPARE(file.nulls(false), QString());
    QCOMPARE(server.nulls(false), QStringLiteral(" NULLS FIRST"));
    QCOMPARE(server.nulls(true), QStringLiteral(" NULLS LAST"));
    // russianOrder adds the collation and DESC even for file storage.
    QCOMPARE(file.russianOrder(QStringLiteral("x"), true), QStringLiteral("x COLLATE RU DESC"));
}

// QTEST_GUILESS_MAIN needs no widgets, and these checks use none.
QTEST_GUILESS_MAIN(TestSqlDialect)
#include "test_sql_dialect.moc"
