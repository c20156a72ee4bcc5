// orvelan-db backup, restore and check run as a user runs them, beside the real program.
#include "ToolProcess.h"
#include "DatabaseUseLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace orvelan;

namespace {

using Run = ToolRun;

class Tool : public ToolProcess {
public:
    Tool() : ToolProcess(QStringLiteral(ORVELAN_DB_TOOL)) { env.insert("QT_QPA_PLATFORM", "offscreen"); }
    QString count(const QString &sql) const
    {
        const QStringList lines = (*this)({"query", sql}).out.split('\n');
        return lines.value(1);
    }
};

// The number after a table's name in a report's "Строк в таблицах" list.
QString rowsIn(const QString &report, const QString &table)
{
    const QRegularExpression line(QStringLiteral("^  %1\\t(\\S+)$").arg(table), QRegularExpression::MultilineOption);
    return line.match(report).captured(1);
}

}  // namespace

class TestBackupTool : public QObject {
    Q_OBJECT
private slots:
    void backupReportsAndCheckAgrees();
    void checkTellsDamageInWords();
    void restoreWaitsForTheProgram();
    void interruptedRestoreLeavesAWholeDatabase();
    void restoreWaitsForTheToolsOwnWrite();
    void killedBackupsLeaveNothingBehind();
};

void TestBackupTool::backupReportsAndCheckAgrees()
{
    Tool tool;
    QCOMPARE(tool({"demo", "--patients", "300", "--seed", "3"}).code, 0);
    const Run dated = tool({"backup"});
    QCOMPARE(dated.code, 0);
    const QStringList made = QDir(tool.backups()).entryList({"Orvelan-*.sqlite"}, QDir::Files);
    QCOMPARE(made.size(), 1);
    QVERIFY(QRegularExpression("^Orvelan-\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.sqlite$").match(made[0]).hasMatch());
    QVERIFY2(dated.out.contains(made[0]), qPrintable(dated.out));
    QVERIFY2(dated.out.contains(QString::fromUtf8("нарушений нет")), qPrintable(dated.out));
    const qint64 size = QFileInfo(QDir(tool.backups()).filePath(made[0])).size();
    QVERIFY2(dated.out.contains(QLocale(QLocale::Russian).toString(size) + QString::fromUtf8(" байт")), qPrintable(dated.out));

    const QString named = tool.dir.path() + "/to-take-home.sqlite";
    const Run toFile = tool({"backup", named});
    QCOMPARE(toFile.code, 0);
    QVERIFY(QFileInfo(named).isFile());
    QCOMPARE(tool({"backup", named}).code, 1);  // never over an existing file

    const Run check = tool({"check"});
    QCOMPARE(check.code, 0);
    QVERIFY2(check.out.contains(QString::fromUtf8("Все таблицы и поля на месте")), qPrintable(check.out));
    // The counts of every report are the database's own.
    for (const char *table : {"OTR3", "FIO", "OTR5", "MORE", "PLATA", "SEX"}) {
        const QString rows = tool.count(QStringLiteral("SELECT count(*) FROM %1.db").arg(table));
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rowsIn(check.out, table), rows);
        QCOMPARE(rowsIn(dated.out, table), rows);
        QCOMPARE(rowsIn(toFile.out, table), rows);
    }
}

void TestBackupTool::checkTellsDamageInWords()
{
    Tool tool;
    QCOMPARE(tool({"demo", "--patients", "2000", "--seed", "1"}).code, 0);
    QString rootPage = tool.count("SELECT rootpage FROM sqlite_master WHERE name = 'OTR3'");
    QVERIFY(rootPage.toInt() > 1);
    {
        QFile f(tool.database());
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek((rootPage.toInt() - 1) * 4096);
        f.write(QByteArray(4096, '\x5a'));
    }
    const Run damaged = tool({"check"});
    QCOMPARE(damaged.code, 1);
    QVERIFY2(damaged.out.contains(QString::fromUtf8("повреждён")), qPrintable(damaged.out));
    QVERIFY2(damaged.out.contains(QString::fromUtf8("orvelan-db restore")), qPrintable(damaged.out));

    Tool empty;
    QCOMPARE(empty({"alias", empty.dir.path() + "/notes.sqlite"}).code, 0);
    sqlite3 *db = nullptr;
    sqlite3_open((empty.dir.path() + "/notes.sqlite").toUtf8().constData(), &db);
    sqlite3_exec(db, "CREATE TABLE OTR3 (ID_O1 INTEGER PRIMARY KEY, OT INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const Run partial = empty({"check"});
    QCOMPARE(partial.code, 1);
    QVERIFY2(partial.out.contains(QString::fromUtf8("В таблице OTR3 нет поля «FIO»")), qPrintable(partial.out));
    QVERIFY2(partial.out.contains(QString::fromUtf8("Нет таблицы SEX")), qPrintable(partial.out));
    QVERIFY2(!partial.out.contains(QString::fromUtf8("Файл повреждён")), qPrintable(partial.out));
}

void TestBackupTool::restoreWaitsForTheProgram()
{
    Tool tool;
    QCOMPARE(tool({"demo", "--patients", "300", "--seed", "5"}).code, 0);
    const QString saved = tool.dir.path() + "/saved.sqlite";
    QCOMPARE(tool({"backup", saved}).code, 0);
    QCOMPARE(tool({"query", "DELETE FROM OTR3.db"}).code, 0);

    QProcess program;
    program.setProcessEnvironment(tool.env);
    program.start(QStringLiteral(ORVELAN_APP), {});
    QVERIFY(program.waitForStarted());
    // The program's own backup of the day, made after its main window shows, tells it is up.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(tool.backups()).entryList({"Orvelan-2*.sqlite"}, QDir::Files).isEmpty(), 30000);
    QCOMPARE(program.state(), QProcess::Running);

    const Run refused = tool({"restore", saved});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(QString::fromUtf8("открыта другой программой: процесс")), qPrintable(refused.err));
    QCOMPARE(tool.count("SELECT count(*) FROM OTR3.db"), QStringLiteral("0"));

    program.kill();  // even a program that dies leaves the database free
    QVERIFY(program.waitForFinished());
    const Run restored = tool({"restore", saved});
    QCOMPARE(restored.code, 0);
    QVERIFY2(restored.out.contains(QString::fromUtf8("Прежняя база данных сохранена в")), qPrintable(restored.out));
    QVERIFY(tool.count("SELECT count(*) FROM OTR3.db").toInt() > 0);
    QCOMPARE(rowsIn(restored.out, "OTR3"), tool.count("SELECT count(*) FROM OTR3.db"));
    const QStringList kept = QDir(tool.backups()).entryList({"Orvelan-before-restore-*.sqlite"}, QDir::Files);
    QCOMPARE(kept.size(), 1);

    // While the restore holds the database the program does not start on it: tested through the
    // lock in test_program_backup; here the program starts again on the restored database.
    program.start(QStringLiteral(ORVELAN_APP), {});
    QVERIFY(program.waitForStarted());
    QTest::qWait(1500);
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished();
}

void TestBackupTool::interruptedRestoreLeavesAWholeDatabase()
{
    // A restore killed at any moment leaves at the alias either the old database or the new one,
    // whole. The kills are spread over the length of one restore.
    Tool tool;
    QCOMPARE(tool({"demo", "--patients", "20000", "--seed", "2"}).code, 0);
    const QString saved = tool.dir.path() + "/saved.sqlite";
    QCOMPARE(tool({"backup", saved}).code, 0);
    const QString full = tool.count("SELECT count(*) FROM OTR3.db");
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(tool({"restore", saved}).code, 0);
    const qint64 length = qMax<qint64>(clock.elapsed(), 20);

    for (int i = 0; i <= 10; ++i) {
        QCOMPARE(tool({"query", "DELETE FROM OTR3.db WHERE ID_O1 > 10"}).code, 0);
        QProcess restore;
        restore.setProcessEnvironment(tool.env);
        restore.start(QStringLiteral(ORVELAN_DB_TOOL), {"restore", saved});
        QVERIFY(restore.waitForStarted());
        QTest::qWait(int(length * i / 10));
        restore.kill();
        restore.waitForFinished();
        const Run check = tool({"check"});
        QVERIFY2(check.code == 0, qPrintable(QStringLiteral("after %1 ms: %2").arg(length * i / 10).arg(check.out)));
        const QString rows = rowsIn(check.out, "OTR3");
        QVERIFY2(rows == QStringLiteral("10") || rows == full, qPrintable(rows));
    }
    // What the killed restores left behind is cleared by the next one, which goes through.
    QCOMPARE(tool({"restore", saved}).code, 0);
    QCOMPARE(QDir(tool.backups()).entryList({"*.part"}, QDir::Files), QStringList());
    QVERIFY(!QFileInfo::exists(tool.database() + ".restoring"));
}

// A write the tool reports done must be in the database afterwards. Here the tool's INSERT waits
// for another program's transaction (plain SQLite, holding the write lock) when a restore is
// asked for: the restore is refused, naming the tool's process, and the INSERT lands.
void TestBackupTool::restoreWaitsForTheToolsOwnWrite()
{
    Tool tool;
    QCOMPARE(tool({"demo", "--patients", "50", "--seed", "4"}).code, 0);
    const QString saved = tool.dir.path() + "/saved.sqlite";
    QCOMPARE(tool({"backup", saved}).code, 0);

    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(tool.database()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QProcess writer;
    writer.setProcessEnvironment(tool.env);
    writer.start(QStringLiteral(ORVELAN_DB_TOOL), {"query", "INSERT INTO SEX.db (SEX1) VALUES ('во время восстановления')"});
    QVERIFY(writer.waitForStarted());
    const qint64 writerPid = writer.processId();
    QTRY_VERIFY_WITH_TIMEOUT(orvelan::DatabaseUseLock::holderPids(tool.database()).contains(writerPid), 5000);

    const Run refused = tool({"restore", saved});
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(writer.waitForFinished(20000));
    const QString written = QString::fromUtf8(writer.readAllStandardOutput() + writer.readAllStandardError());
    QCOMPARE(refused.code, 1);
    const QString named = QString::fromUtf8("открыта другой программой: процесс %1 (orvelan-db)").arg(writerPid);
    QVERIFY2(refused.err.contains(named), qPrintable(refused.err + named));
    QCOMPARE(writer.exitCode(), 0);
    QVERIFY2(written.contains(QString::fromUtf8("Изменено строк: 1")), qPrintable(written));
    QCOMPARE(tool.count("SELECT count(*) FROM SEX.db WHERE SEX1 = 'во время восстановления'"), QStringLiteral("1"));
    QCOMPARE(QDir(tool.backups()).entryList(QDir::Files), QStringList());
}

// Backups killed at moments spread over the length of one: the next backup clears what they
// left and is made under the name of its second.
void TestBackupTool::killedBackupsLeaveNothingBehind()
{
    Tool tool;
    QCOMPARE(tool({"demo", "--patients", "20000", "--seed", "6"}).code, 0);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(tool({"backup", tool.dir.path() + "/timed.sqlite"}).code, 0);
    const qint64 length = qMax<qint64>(clock.elapsed(), 20);
    bool leftBehind = false;
    for (int i = 1; i <= 8; ++i) {
        QProcess backup;
        backup.setProcessEnvironment(tool.env);
        backup.start(QStringLiteral(ORVELAN_DB_TOOL), {"backup"});
        QVERIFY(backup.waitForStarted());
        QTest::qWait(int(length * i / 10));
        backup.kill();
        backup.waitForFinished();
        leftBehind = leftBehind || !QDir(tool.backups()).entryList({"*.part"}, QDir::Files).isEmpty();
        QTest::qWait(1000 / 8);  // the kills fall into different seconds, so under different names
    }
    QVERIFY2(leftBehind, "no kill fell into a copy");
    const Run made = tool({"backup"});
    QCOMPARE(made.code, 0);
    QCOMPARE(QDir(tool.backups()).entryList({"*.part"}, QDir::Files), QStringList());
    QVERIFY(!QDir(tool.backups()).entryList({"Orvelan-*.sqlite"}, QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestBackupTool)
#include "test_backup_tool.moc"
