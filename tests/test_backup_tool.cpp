// orvelan-db backup, restore and check run as a user runs them, beside the real program.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

namespace {

struct Run {
    int code;
    QString out;
    QString err;
};

class Tool {
public:
    Tool()
    {
        env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
        env.insert("XDG_DATA_HOME", dir.path() + "/data");
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    Run operator()(const QStringList &args) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORVELAN_DB_TOOL), args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QString database() const { return dir.path() + "/data/Orvelan/Orvelan.sqlite"; }
    QString backups() const { return dir.path() + "/data/Orvelan/backups"; }
    QString count(const QString &sql) const
    {
        const QStringList lines = (*this)({"query", sql}).out.split('\n');
        return lines.value(1);
    }
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
}

QTEST_GUILESS_MAIN(TestBackupTool)
#include "test_backup_tool.moc"
