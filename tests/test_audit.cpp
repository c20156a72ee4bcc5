// The server's change record and its two roles: every added, changed and removed row is written
// by the server itself with who did it and each field before and after, whatever client wrote;
// `orvelan-db audit` shows it; people with the reader role read the registers and are refused a
// change in plain words, keeping their typing; nobody but the owner touches the record.
// The record and the roles are the server's: on a file the command says it keeps none.
#include "Alias.h"
#include "Database.h"
#include "Dataset.h"
#include "EngineError.h"
#include "ServerAudit.h"
#include "ServerConnection.h"
#include "TestDatabase.h"
#include "ToolProcess.h"

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>
#include <QTest>

using namespace orvelan;

namespace {

const QString kPersonAlias = QStringLiteral("Person");

// The test server's URI logged in as `user` (the test cluster trusts its socket).
QString withUser(QString uri, const QString &user)
{
    static const QRegularExpression given(QStringLiteral("([?&])user=[^&]*"));
    if (uri.contains(given))
        return uri.replace(given, QStringLiteral("\\1user=") + user);
    return uri + (uri.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + QStringLiteral("user=") + user;
}

// A person with a login on the server, a member of one of the program's roles; gone at the end.
// Declared before the test's database, so it outlives it.
class Person {
public:
    explicit Person(const char *role)
        : m_name(QStringLiteral("h6_%1_%2").arg(QLatin1String(role)).arg(QCoreApplication::applicationPid()))
    {
        m_name.replace(QLatin1String("orvelan_"), QString());
        admin(QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_name));
        admin(QStringLiteral("CREATE ROLE %1 LOGIN").arg(m_name));
        m_role = QLatin1String(role);
    }
    ~Person()
    {
        Database::closeAll();
        try {
            admin(QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_name));
        } catch (const std::exception &) {
            // left to the throw-away cluster
        }
    }
    // Made a member once the database (and with it the role) exists.
    void join(const TestDatabase &t)
    {
        admin(QStringLiteral("GRANT %1 TO %2").arg(m_role, m_name));
        Alias::setPath(kPersonAlias, withUser(t.path(), m_name));
    }
    const QString &name() const { return m_name; }
    QString uri() const { return Alias::resolve(kPersonAlias); }

private:
    static void admin(const QString &sql) { ServerConnection(TestDatabase::testServer()).exec(sql); }
    QString m_name;
    QString m_role;
};

QString refusal(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EngineError &e) {
        return e.message();
    }
    return {};
}

#define SERVER_ONLY() ORVELAN_SERVER_ONLY("the change record and the roles; set ORVELAN_TEST_SERVER to a PostgreSQL URI")

}  // namespace

class TestAudit : public QObject {
    Q_OBJECT
private slots:
    void everyChangeRecordedOnce();
    void recordShownAndFiltered();
    void recordClosedToUsers();
    void rolesAndTheirRights();
    void readerRefusedAChangeKeepsTyping();
    void fileKeepsNoRecord();
};

// Through a Dataset as a member of the writer role, and through the tool as the administrator:
// one entry per change, with who, the key and each field before and after; a change that
// leaves the row as it was records nothing.
void TestAudit::everyChangeRecordedOnce()
{
    SERVER_ONLY();
    Person writer(kWriterRole);
    TestDatabase t;
    writer.join(t);
    {
        Dataset d;
        d.setDatabaseName(kPersonAlias);
        d.setTableName("OTR3.db");
        d.open();
        d.insert();
        d.setValue("FIO", "Иванов");
        d.setValue("VOZRAST", 30);
        d.post();
        d.edit();
        d.setValue("FIO", "Иванова");
        d.post();
        d.edit();
        d.setValue("VOZRAST", 30);  // as it was
        d.post();
        d.deleteRecord();
    }
    ToolProcess tool(QStringLiteral(ORVELAN_DB_TOOL));
    QCOMPARE(tool({"alias", t.path()}).code, 0);
    for (const char *sql : {"INSERT INTO OTR3 (FIO, DIA) VALUES ('Петров', 'Этанол')",
                            "UPDATE OTR3 SET DIA = 'Метанол' WHERE FIO = 'Петров'",
                            "UPDATE OTR3 SET DIA = DIA",  // changes nothing
                            "DELETE FROM OTR3 WHERE FIO = 'Петров'"}) {
        const ToolRun run = tool({"query", sql});
        QVERIFY2(run.code == 0, qPrintable(run.err));
    }
    const QString admin = t.scalar("SELECT session_user");
    const QString w = writer.name();
    const QString expected = QStringList{
        w + "|OTR3|1|insert|{\"FIO\": {\"new\": \"Иванов\"}, \"ID_O1\": {\"new\": 1}, \"VOZRAST\": {\"new\": 30}}",
        w + "|OTR3|1|update|{\"FIO\": {\"new\": \"Иванова\", \"old\": \"Иванов\"}}",
        w + "|OTR3|1|delete|{\"FIO\": {\"old\": \"Иванова\"}, \"ID_O1\": {\"old\": 1}, \"VOZRAST\": {\"old\": 30}}",
        admin + "|OTR3|2|insert|{\"DIA\": {\"new\": \"Этанол\"}, \"FIO\": {\"new\": \"Петров\"}, \"ID_O1\": {\"new\": 2}}",
        admin + "|OTR3|2|update|{\"DIA\": {\"new\": \"Метанол\", \"old\": \"Этанол\"}}",
        admin + "|OTR3|2|delete|{\"DIA\": {\"old\": \"Метанол\"}, \"FIO\": {\"old\": \"Петров\"}, \"ID_O1\": {\"old\": 2}}",
    }.join('\n');
    QCOMPARE(t.rows("SELECT who, table_name, row_key, action, changes FROM orvelan_audit ORDER BY entry"), expected);
    QCOMPARE(t.scalar("SELECT count(*) FROM orvelan_audit WHERE at > now() - interval '1 hour'"), QString("6"));
}

// `orvelan-db audit`: the table as the program names it, the action and each field in words;
// the table, the row and the date narrow it.
void TestAudit::recordShownAndFiltered()
{
    SERVER_ONLY();
    TestDatabase t;
    ToolProcess tool(QStringLiteral(ORVELAN_DB_TOOL));
    QCOMPARE(tool({"alias", t.path()}).code, 0);
    for (const char *sql : {"INSERT INTO OTR3 (FIO) VALUES ('Сидоров')", "INSERT INTO OTR3 (FIO) VALUES ('Кузнецов')",
                            "UPDATE OTR3 SET FIO = 'Сидорова' WHERE FIO = 'Сидоров'",
                            "INSERT INTO USLUGA (USLUGA) VALUES ('Осмотр')"})
        QCOMPARE(tool({"query", sql}).code, 0);
    const QString today = QDate::currentDate().toString(Qt::ISODate);

    const ToolRun all = tool({"audit"});
    QVERIFY2(all.code == 0, qPrintable(all.err));
    QVERIFY2(all.out.contains(QRegularExpression(today + " \\d\\d:\\d\\d:\\d\\d +\\w+ +OTR3\\.db +1 +изменена +FIO: Сидоров → Сидорова")),
             qPrintable(all.out));
    QVERIFY2(all.out.contains(QRegularExpression("USLUGA\\.db +\\d+ +добавлена")), qPrintable(all.out));
    QVERIFY2(all.out.contains("Записей: 4"), qPrintable(all.out));

    struct Case {
        QStringList args;
        int entries;
    };
    const QList<Case> cases{
        {{"OTR3.db"}, 3},
        {{"otr3"}, 3},
        {{"OTR3.db", "--row", "1"}, 2},
        {{"--row", "2"}, 1},  // Кузнецов; the service's key is its own table's
        {{"USLUGA.db"}, 1},
        {{"--since", today}, 4},
        {{"--since", QDate::currentDate().addDays(-1).toString("dd.MM.yyyy")}, 4},
        {{"OTR3.db", "--since", QDate::currentDate().addDays(2).toString(Qt::ISODate)}, 0},
    };
    for (const Case &c : cases) {
        const ToolRun run = tool(QStringList{"audit"} + c.args);
        QVERIFY2(run.code == 0, qPrintable(c.args.join(' ') + run.err));
        if (c.entries == 0)
            QVERIFY2(run.out.contains("Изменений не найдено"), qPrintable(run.out));
        else
            QVERIFY2(run.out.contains(QStringLiteral("Записей: %1\n").arg(c.entries)), qPrintable(c.args.join(' ') + "\n" + run.out));
    }
    const ToolRun bad = tool({"audit", "NOSUCH.db"});
    QCOMPARE(bad.code, 1);
    QVERIFY2(bad.err.contains("Нет таблицы «NOSUCH.db»"), qPrintable(bad.err));
}

// A member of either role reads the record, and can neither write, change, empty nor unhook it.
void TestAudit::recordClosedToUsers()
{
    SERVER_ONLY();
    Person writer(kWriterRole);
    TestDatabase t;
    writer.join(t);
    t.exec("INSERT INTO OTR3 (FIO) VALUES ('Орлов')");
    ServerConnection as(writer.uri());
    const auto db = Database::open(kPersonAlias);
    Statement count(*db, "SELECT count(*) FROM orvelan_audit");
    QVERIFY(count.step());
    QCOMPARE(count.column(0).toLongLong(), 1);
    for (const char *sql : {"DELETE FROM orvelan_audit", "UPDATE orvelan_audit SET who = 'никто'",
                            "INSERT INTO orvelan_audit (table_name, action, changes) VALUES ('OTR3', 'insert', '{}')",
                            "TRUNCATE orvelan_audit", "DROP TRIGGER orvelan_audit ON \"OTR3\"",
                            "ALTER TABLE \"OTR3\" DISABLE TRIGGER orvelan_audit"}) {
        const QString msg = refusal([&] { as.exec(QString::fromUtf8(sql)); });
        QVERIFY2(!msg.isEmpty(), sql);
    }
    QCOMPARE(t.rows("SELECT who, row_key, action FROM orvelan_audit"), t.scalar("SELECT session_user") + "|1|insert");
}

// The two roles, made once for the whole server (this database is at least the second the
// tests make): the writer changes every table of the department, the reader only reads;
// neither logs in; the record is not one of the department's tables.
void TestAudit::rolesAndTheirRights()
{
    SERVER_ONLY();
    TestDatabase first;
    TestDatabase t;
    QCOMPARE(t.scalar("SELECT string_agg(rolname || ':' || rolcanlogin, ',' ORDER BY rolname) FROM pg_roles "
                      "WHERE rolname IN ('orvelan_reader', 'orvelan_writer')"),
             QString("orvelan_reader:false,orvelan_writer:false"));
    const QStringList tables = t.db().tableNames();
    QVERIFY(!tables.contains(QLatin1String(kAuditTable)));
    QVERIFY(tables.contains("OTR3"));
    // Every table where a role's rights differ from its due, by the catalogue.
    const QString wrong = QStringLiteral(
        "SELECT string_agg(c.relname, ',') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relkind = 'r' AND c.relname <> 'orvelan_audit' AND NOT ("
        "has_table_privilege('orvelan_writer', c.oid, 'SELECT, INSERT, UPDATE, DELETE') "
        "AND has_table_privilege('orvelan_writer', c.oid, 'SELECT') AND has_table_privilege('orvelan_writer', c.oid, 'INSERT') "
        "AND has_table_privilege('orvelan_writer', c.oid, 'UPDATE') AND has_table_privilege('orvelan_writer', c.oid, 'DELETE') "
        "AND has_table_privilege('orvelan_reader', c.oid, 'SELECT') "
        "AND NOT has_table_privilege('orvelan_reader', c.oid, 'INSERT, UPDATE, DELETE, TRUNCATE') "
        "AND NOT has_table_privilege('orvelan_writer', c.oid, 'TRUNCATE'))");
    QCOMPARE(t.scalar(wrong), QString());
    QCOMPARE(t.scalar("SELECT count(*) FROM pg_class WHERE relkind = 'r' AND relnamespace = current_schema()::regnamespace"),
             QString::number(tables.size() + 1));
    // Each key's sequence: the writer draws from it and moves it past a key given with a row.
    QCOMPARE(t.scalar("SELECT count(*) FROM pg_class s WHERE s.relkind = 'S' AND s.relnamespace = current_schema()::regnamespace "
                      "AND s.relname <> 'orvelan_audit_entry_seq' "
                      "AND CASE WHEN s.relkind = 'S' THEN NOT has_sequence_privilege('orvelan_writer', s.oid, 'USAGE, UPDATE') END"),
             QString("0"));
    QCOMPARE(t.scalar("SELECT has_table_privilege('orvelan_writer', 'orvelan_audit', 'SELECT')::text || "
                      "has_table_privilege('orvelan_writer', 'orvelan_audit', 'INSERT')::text"),
             QString("truefalse"));
}

// A person with the reader role reads a register; a change is refused in plain words, naming the
// table, and the typing stays for the user.
void TestAudit::readerRefusedAChangeKeepsTyping()
{
    SERVER_ONLY();
    Person reader(kReaderRole);
    TestDatabase t;
    reader.join(t);
    t.exec("INSERT INTO OTR3 (FIO, VOZRAST) VALUES ('Алексеев', 30), ('Борисов', 41)");
    const QString before = t.rows("SELECT * FROM OTR3 ORDER BY rowid");

    Dataset d;
    d.setDatabaseName(kPersonAlias);
    d.setTableName("OTR3.db");
    d.open();
    QCOMPARE(d.viewCount(), 2);
    standOnPatient(d, "Борисов");
    QCOMPARE(d.value("VOZRAST").toInt(), 41);

    d.edit();
    d.setValue("VOZRAST", 42);
    QString msg = refusal([&] { d.post(); });
    QVERIFY2(msg.startsWith("Нет прав на изменение таблицы «OTR3»"), qPrintable(msg));
    QCOMPARE(d.state(), Dataset::State::Edit);
    QCOMPARE(d.value("VOZRAST").toInt(), 42);
    d.cancel();

    d.insert();
    d.setValue("FIO", "Васильев");
    msg = refusal([&] { d.post(); });
    QVERIFY2(msg.startsWith("Нет прав на изменение таблицы «OTR3»"), qPrintable(msg));
    QCOMPARE(d.state(), Dataset::State::Insert);
    QCOMPARE(d.value("FIO").toString(), QString("Васильев"));
    d.cancel();

    standOnPatient(d, "Алексеев");
    msg = refusal([&] { d.deleteRecord(); });
    QVERIFY2(msg.startsWith("Нет прав на изменение таблицы «OTR3»"), qPrintable(msg));
    QCOMPARE(t.rows("SELECT * FROM OTR3 ORDER BY rowid"), before);
    QCOMPARE(t.scalar("SELECT count(*) FROM orvelan_audit WHERE who <> session_user"), QString("0"));

    // A table the reader may not even read is refused as a read, as before.
    t.exec("REVOKE SELECT ON \"USLUGA\" FROM orvelan_reader");
    Dataset services;
    services.setDatabaseName(kPersonAlias);
    services.setTableName("USLUGA.db");
    msg = refusal([&] { services.open(); });
    QVERIFY2(msg.startsWith("Нет права доступа к таблице «USLUGA»"), qPrintable(msg));
}

// On a file the command says plainly that only a server keeps the record.
void TestAudit::fileKeepsNoRecord()
{
    if (TestDatabase::onServer())
        QSKIP("about a database file: on a server the record is kept (the other functions)");
    TestDatabase t;
    t.close();
    ToolProcess tool(QStringLiteral(ORVELAN_DB_TOOL));
    QCOMPARE(tool({"alias", t.path()}).code, 0);
    const ToolRun run = tool({"audit", "OTR3.db"});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains("Журнал изменений ведётся только в базе данных на сервере"), qPrintable(run.err));
    QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
}

QTEST_MAIN(TestAudit)
#include "test_audit.moc"
