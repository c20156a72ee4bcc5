// The database tool and the engine's messages under faults of the file system, run as a user
// runs the tool: several statements in one text, a comment with an apostrophe, Ctrl+C on a
// runaway query, folders and files without the right to write, a full disk.
//
// Permissions do not stop root, so when the suite runs as root the tool runs as user "nobody"
// (setpriv); a full disk is a small tmpfs mounted in a mount namespace of the tool's own (unshare).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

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
    }
    // The program and arguments that run the tool, as another user when asked and we are root.
    QStringList command(const QStringList &args) const
    {
        QStringList c{QStringLiteral(ORVELAN_DB_TOOL)};
        if (asNobody && geteuid() == 0)
            c = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(kNobody),
                            QStringLiteral("--regid=%1").arg(kNobody), QStringLiteral("--clear-groups")} + c;
        return c + args;
    }
    Run operator()(const QStringList &args) const
    {
        const QStringList c = command(args);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(c.first(), c.mid(1));
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // Everything under the test folder belongs to the user the tool runs as.
    void handOver() const
    {
        if (geteuid() != 0)
            return;
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(kNobody), dir.path()});
    }
    QString database() const { return dir.path() + "/data/Orvelan/Orvelan.sqlite"; }
    QString settings() const { return dir.path() + "/config/Orvelan/aliases.ini"; }

    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    bool asNobody = false;
};

void setMode(const QString &path, QFile::Permissions mode) { QVERIFY(QFile::setPermissions(path, mode)); }

const QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions kReadWrite = kReadOnly | QFile::WriteOwner;
const QFile::Permissions kFolderReadOnly = kReadOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

}  // namespace

class TestToolFaults : public QObject {
    Q_OBJECT
private slots:
    void severalStatementsAreRefusedAndNoneRuns();
    void commentWithApostropheKeepsTableNames();
    void ctrlCStopsARunawayQuery();
    void refusedWritesSayWhatStandsInTheWay();
    void unreadableAliasSettingsStopTheTool();
    void fullDiskAtOpenIsAFullDisk();
};

void TestToolFaults::severalStatementsAreRefusedAndNoneRuns()
{
    Tool tool;
    QCOMPARE(tool({"create"}).code, 0);
    QCOMPARE(tool({"query", "INSERT INTO PLATA.db (FIO, SUMMA) VALUES ('a', 100)"}).code, 0);
    for (const char *sql : {"DELETE FROM PLATA.db WHERE 0; DELETE FROM PLATA.db",
                            "INSERT INTO PLATA.db (FIO) VALUES ('b'); DELETE FROM PLATA.db WHERE FIO = 'a'"}) {
        const Run r = tool({"query", QString::fromUtf8(sql)});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QString::fromUtf8("больше одного оператора; ни один не выполнен")), qPrintable(r.err));
        QVERIFY2(!r.out.contains(QString::fromUtf8("Изменено строк")), qPrintable(r.out));
    }
    QCOMPARE(tool({"query", "SELECT FIO, SUMMA FROM PLATA.db"}).out, QStringLiteral("FIO\tSUMMA\na\t100\n"));
    // A closing semicolon is still one statement.
    const Run one = tool({"query", "DELETE FROM PLATA.db WHERE FIO = 'zz';"});
    QCOMPARE(one.code, 0);
    QCOMPARE(one.out, QString::fromUtf8("Изменено строк: 0\n"));
}

void TestToolFaults::commentWithApostropheKeepsTableNames()
{
    Tool tool;
    QCOMPARE(tool({"create"}).code, 0);
    const Run r = tool({"query", "SELECT /* it's */ count(*) AS N FROM PLATA.db -- and that's all"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("N\n0\n"));
}

void TestToolFaults::ctrlCStopsARunawayQuery()
{
    Tool tool;
    QCOMPARE(tool({"create"}).code, 0);
    QProcess p;
    p.setProcessEnvironment(tool.env);
    p.start(QStringLiteral(ORVELAN_DB_TOOL),
            {"query", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) AS N FROM n"});
    // The header comes before the first step: from then on Ctrl+C reaches the query.
    QString out;
    while (!out.contains(QLatin1Char('\n')) && p.waitForReadyRead(30000))
        out += QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(out, QStringLiteral("N\n"));
    QTest::qWait(300);
    QCOMPARE(p.state(), QProcess::Running);  // a runaway indeed
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY2(p.waitForFinished(20000), "the query did not stop");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);  // it ended by itself, not killed by the signal
    QCOMPARE(p.exitCode(), 130);
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString::fromUtf8("orvelan-db: запрос прерван (Ctrl+C)\n"));
    // The database is as sound as before.
    QCOMPARE(tool({"query", "PRAGMA integrity_check"}).out, QStringLiteral("integrity_check\nok\n"));
}

void TestToolFaults::refusedWritesSayWhatStandsInTheWay()
{
    if (geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("running as root without setpriv: file permissions cannot be shown");
    const QString insert = QStringLiteral("INSERT INTO SEX.db (SEX1) VALUES ('x')");
    const QString openedReadOnly = QString::fromUtf8("открыта только для чтения");
    {
        // A folder without the right to write: the -wal and -shm files cannot be made there.
        Tool tool;
        tool.asNobody = true;
        tool.handOver();
        QCOMPARE(tool({"create"}).code, 0);
        const QString folder = QFileInfo(tool.database()).absolutePath();
        setMode(folder, kFolderReadOnly);
        const Run r = tool({"query", insert});
        setMode(folder, kFolderReadOnly | QFile::WriteOwner);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QString::fromUtf8("Нет права записи в папку %1").arg(folder)), qPrintable(r.err));
        QVERIFY2(!r.err.contains(openedReadOnly), qPrintable(r.err));
    }
    {
        // A session that could only read (the file was write-protected then) leaves its -shm
        // behind with the file's permissions; once the file is writable again, that -shm is why
        // nothing can be written.
        Tool tool;
        tool.asNobody = true;
        tool.handOver();
        QCOMPARE(tool({"create"}).code, 0);
        setMode(tool.database(), kReadOnly);
        QCOMPARE(tool({"query", "SELECT count(*) AS N FROM SEX.db"}).out, QStringLiteral("N\n2\n"));
        QVERIFY(QFile::exists(tool.database() + "-shm"));
        setMode(tool.database(), kReadWrite);
        const Run r = tool({"query", insert});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QString::fromUtf8("Служебный файл %1-shm доступен только для чтения: его оставил сеанс")
                                    .arg(tool.database())),
                 qPrintable(r.err));
        // Doing what the message says mends it.
        QVERIFY(QFile::remove(tool.database() + "-shm"));
        QFile::remove(tool.database() + "-wal");
        QCOMPARE(tool({"query", insert}).code, 0);
    }
    {
        // A write-protected database file.
        Tool tool;
        tool.asNobody = true;
        tool.handOver();
        QCOMPARE(tool({"create"}).code, 0);
        setMode(tool.database(), kReadOnly);
        const Run r = tool({"query", insert});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QString::fromUtf8("Нет права записи в файл базы данных %1").arg(tool.database())),
                 qPrintable(r.err));
    }
}

void TestToolFaults::unreadableAliasSettingsStopTheTool()
{
    if (geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("running as root without setpriv: file permissions cannot be shown");
    Tool tool;
    tool.asNobody = true;
    tool.handOver();
    // The default database exists and holds tables; the alias points elsewhere, but its
    // settings cannot be read: the tool must not quietly work on the default one.
    QCOMPARE(tool({"create"}).code, 0);
    const QString other = tool.dir.path() + "/data/other.sqlite";
    QCOMPARE(tool({"alias", other}).code, 0);
    setMode(tool.settings(), {});
    const Run r = tool({"query", "SELECT count(*) AS N FROM SEX.db"});
    setMode(tool.settings(), kReadWrite);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QString::fromUtf8("Не удалось прочитать настройки псевдонимов %1").arg(tool.settings())),
             qPrintable(r.err));
    QCOMPARE(r.out, QString());
}

void TestToolFaults::fullDiskAtOpenIsAFullDisk()
{
    Tool tool;
    QCOMPARE(tool({"create"}).code, 0);
    const QString disk = tool.dir.path() + "/disk";
    QVERIFY(QDir().mkpath(disk));
    QCOMPARE(tool({"alias", disk + "/Orvelan.sqlite"}).code, 0);
    // A 1 MB tmpfs holding a copy of the database and a file that takes the rest: the first
    // thing the open writes (the -shm file's pages) finds no room.
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=1m tmpfs \"$1\" || exit 97\n"
        "cp \"$2\" \"$1/Orvelan.sqlite\" || exit 98\n"
        "dd if=/dev/zero of=\"$1/fill\" bs=4k 2>/dev/null\n"
        "exec \"$3\" query 'SELECT count(*) AS N FROM SEX.db'\n");
    QStringList args{QStringLiteral("--mount")};
    if (geteuid() != 0)
        args.prepend(QStringLiteral("--map-root-user"));
    args << QStringLiteral("sh") << QStringLiteral("-c") << script << QStringLiteral("sh") << disk << tool.database()
         << QStringLiteral(ORVELAN_DB_TOOL);
    QProcess p;
    p.setProcessEnvironment(tool.env);
    p.start(QStringLiteral("unshare"), args);
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitCode() == 97 || (p.error() == QProcess::FailedToStart) || err.contains(QLatin1String("unshare:")))
        QSKIP(qPrintable(QStringLiteral("no small file system can be mounted here: %1").arg(err.trimmed())));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains(QString::fromUtf8("Не удалось открыть базу данных %1/Orvelan.sqlite: Нет места на диске").arg(disk)),
             qPrintable(err));
}

QTEST_GUILESS_MAIN(TestToolFaults)
#include "test_tool_faults.moc"
