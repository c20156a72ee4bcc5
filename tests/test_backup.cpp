// Backups of a database in use, their rotation over the days, the lock a restore respects, and
// restores refused or interrupted.
#include "Alias.h"
#include "Backup.h"
#include "BackupRotation.h"
#include "Database.h"
#include "DatabaseUseLock.h"
#include "EngineError.h"
#include "SchemaBuilder.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace orvelan;

namespace {

// A connection of another program: plain SQLite, no engine.
class Other {
public:
    explicit Other(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_busy_timeout(db, 5000);
    }
    ~Other() { sqlite3_close_v2(db); }
    void exec(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const QString message = QString::fromUtf8(error);
            sqlite3_free(error);
            throw EngineError(message);
        }
    }
    qint64 number(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }
    sqlite3 *db = nullptr;
};

qint64 number(const QString &path, const char *sql) { return Other(path).number(sql); }

struct ToolResult {
    int code;
    QString out, err;
};

// The database tool on the alias of the test's database (its settings are the test's).
ToolResult runTool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(ORVELAN_DB_TOOL), args);
    if (!p.waitForFinished(120000))
        return {-1, {}, {}};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

qint64 rowsOf(const DatabaseCheck &check, const QString &table)
{
    for (const TableRows &t : check.tables)
        if (t.table == table)
            return t.rows;
    return -2;
}

// Fills OTR3 with wide rows so that a copy takes several steps.
void fillPatients(Database &db, int rows)
{
    db.exec(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                           "INSERT INTO OTR3 (OT, FIO, DIA) SELECT 1, 'Пациент ' || x, hex(randomblob(125)) FROM n")
                .arg(rows));
}

QDateTime at(const char *when) { return QDateTime::fromString(QString::fromLatin1(when), QStringLiteral("yyyy-MM-dd HH:mm")); }

void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

}  // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void backupWhileAnotherConnectionWrites();
    void backupTakesWhatOnlyTheLogHolds();
    void checkFindsDamageAndMissingFields();
    void rotationOverSimulatedDays_data();
    void rotationOverSimulatedDays();
    void dailyBackupRotatesOnlyItsOwnFiles();
    void lockModes();
    void restoreRefuses_data();
    void restoreRefuses();
    void restoreReplacesAndKeepsTheOld();
    void restoreWaitsForALongLivedWriter();
    void leftoversOfKilledCopiesNeverStopABackup();
    void toolChecksEitherStorage();
    void serverCopiesAreLeftToTheServersTools();
};

void TestBackup::backupWhileAnotherConnectionWrites()
{
    ORVELAN_FILE_ONLY("SQLite's online backup of the file");
    TestDatabase t;
    fillPatients(t.db(), 40000);  // about 12 MB: the copy takes several steps of 1024 pages
    // Each transaction files one form and one case under it: a copy is consistent when the two
    // counts agree and no case points at a missing form.
    std::atomic<bool> done{false};
    std::atomic<int> commits{0};
    std::thread writer([&] {
        Other w(t.path());
        while (!done) {
            w.exec("BEGIN IMMEDIATE; INSERT INTO OTR2 (OTR) VALUES ('w'); "
                   "INSERT INTO OTR3 (OT, FIO, DIA) VALUES (last_insert_rowid(), 'w', hex(randomblob(125))); COMMIT");
            ++commits;
        }
    });
    while (commits < 5)
        std::this_thread::yield();
    const int before = commits;
    const QString target = QDir(QFileInfo(t.path()).absolutePath()).filePath(QStringLiteral("copy.sqlite"));
    DatabaseCheck check;
    try {
        check = backupDatabase(t.path(), target);
    } catch (...) {
        done = true;
        writer.join();
        throw;
    }
    const int after = commits;
    done = true;
    writer.join();
    QVERIFY2(after > before, "the writer went on during the copy");

    QVERIFY2(check.ok(), qPrintable(describeProblems(check)));
    const qint64 forms = number(target, "SELECT count(*) FROM OTR2 WHERE OTR = 'w'");
    QCOMPARE(number(target, "SELECT count(*) FROM OTR3 WHERE FIO = 'w'"), forms);
    QCOMPARE(number(target, "SELECT count(*) FROM OTR3 WHERE OT NOT IN (SELECT ID FROM OTR2) AND FIO = 'w'"), 0);
    QVERIFY(forms >= before && forms <= after);
    QCOMPARE(rowsOf(check, QStringLiteral("OTR3")), 40000 + forms);
    QCOMPARE(check.bytes, QFileInfo(target).size());
    // One file: no log beside it, nothing left of the temporary name.
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("-wal")));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
}

void TestBackup::backupTakesWhatOnlyTheLogHolds()
{
    ORVELAN_FILE_ONLY("the file's write-ahead log");
    TestDatabase t;
    Other w(t.path());
    w.exec("PRAGMA wal_autocheckpoint=0");
    w.exec("INSERT INTO SEX (SEX1) VALUES ('только в журнале')");
    QVERIFY(QFileInfo(t.path() + QStringLiteral("-wal")).size() > 0);
    const QString target = QDir(QFileInfo(t.path()).absolutePath()).filePath(QStringLiteral("copy.sqlite"));
    backupDatabase(t.path(), target);
    QCOMPARE(number(target, "SELECT count(*) FROM SEX WHERE SEX1 = 'только в журнале'"), 1);
}

void TestBackup::checkFindsDamageAndMissingFields()
{
    ORVELAN_FILE_ONLY("the integrity check of the file's pages");
    TestDatabase t;
    fillPatients(t.db(), 3000);
    const DatabaseCheck good = checkDatabaseFile(t.path());
    QVERIFY2(good.ok(), qPrintable(describeProblems(good)));
    QCOMPARE(rowsOf(good, QStringLiteral("OTR3")), 3000);
    QCOMPARE(rowsOf(good, QStringLiteral("SEX")), 2);

    const QString folder = QFileInfo(t.path()).absolutePath();
    // A table of the department without one of its fields.
    const QString shorter = folder + QStringLiteral("/shorter.sqlite");
    backupDatabase(t.path(), shorter);
    Other(shorter).exec("ALTER TABLE KNIGA RENAME TO KNIGA_OLD; CREATE TABLE KNIGA (ID INTEGER)");
    const DatabaseCheck missing = checkDatabaseFile(shorter);
    QVERIFY(missing.damage.isEmpty());
    QVERIFY2(missing.missing.size() >= 1 && missing.missing.first().startsWith(QStringLiteral("В таблице KNIGA нет поля")),
             qPrintable(missing.missing.join(QLatin1Char('\n'))));

    // Garbage over the root page of the biggest table.
    const QString damaged = folder + QStringLiteral("/damaged.sqlite");
    backupDatabase(t.path(), damaged);
    const qint64 root = number(damaged, "SELECT rootpage FROM sqlite_master WHERE name = 'OTR3'");
    const qint64 pageSize = number(damaged, "PRAGMA page_size");
    {
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek((root - 1) * pageSize);
        f.write(QByteArray(int(pageSize), '\x5a'));
    }
    const DatabaseCheck broken = checkDatabaseFile(damaged);
    QVERIFY(!broken.ok());
    QVERIFY2(broken.damage.join(QLatin1Char('\n')).contains(QStringLiteral("повреждён")), qPrintable(broken.damage.join(QLatin1Char('\n'))));
    // A damaged source gives no backup at all, not a damaged one.
    const QString copy = folder + QStringLiteral("/copy-of-damaged.sqlite");
    QVERIFY_THROWS_EXCEPTION(EngineError, backupDatabase(damaged, copy));
    QVERIFY(!QFileInfo::exists(copy));
    QVERIFY(!QFileInfo::exists(copy + QStringLiteral(".part")));
}

void TestBackup::rotationOverSimulatedDays_data()
{
    QTest::addColumn<QStringList>("starts");  // program starts, "yyyy-MM-dd HH:mm", in order
    QTest::addColumn<QStringList>("kept");    // the days whose backups remain

    // Every day of five weeks (Monday 5 January to Sunday 8 February), twice a day: one backup a
    // day; kept are the last seven days (one whole week) and the Sundays of the three weeks before.
    QStringList twiceDaily;
    for (QDate d(2026, 1, 5); d <= QDate(2026, 2, 8); d = d.addDays(1)) {
        twiceDaily << d.toString(Qt::ISODate) + QStringLiteral(" 08:30") << d.toString(Qt::ISODate) + QStringLiteral(" 17:45");
    }
    QTest::newRow("every day") << twiceDaily
                               << QStringList{"2026-01-18", "2026-01-25", "2026-02-01", "2026-02-02", "2026-02-03", "2026-02-04",
                                              "2026-02-05", "2026-02-06", "2026-02-07", "2026-02-08"};

    // Working days only, with a month away: the last seven working days and older weekly copies
    // survive the pause; nothing is dropped for being old.
    QStringList workdays;
    for (QDate d(2026, 3, 2); d <= QDate(2026, 3, 27); d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            workdays << d.toString(Qt::ISODate) + QStringLiteral(" 09:00");
    workdays << QStringLiteral("2026-05-04 09:00") << QStringLiteral("2026-05-05 09:00");
    QTest::newRow("working days, then a month away")
        << workdays
        << QStringList{"2026-03-13", "2026-03-20", "2026-03-23", "2026-03-24", "2026-03-25", "2026-03-26", "2026-03-27",
                       "2026-05-04", "2026-05-05"};

    // 24 hours are not needed: 23:50 and 00:10 the next morning are two days.
    QTest::newRow("around midnight") << QStringList{"2026-06-01 23:50", "2026-06-02 00:10", "2026-06-02 23:59"}
                                     << QStringList{"2026-06-01", "2026-06-02"};

    // The clock set back: a copy dated in the future does not stand for today.
    QTest::newRow("clock set back") << QStringList{"2027-01-10 10:00", "2026-07-01 10:00", "2026-07-01 11:00"}
                                    << QStringList{"2026-07-01", "2027-01-10"};
}

void TestBackup::rotationOverSimulatedDays()
{
    QFETCH(QStringList, starts);
    QFETCH(QStringList, kept);
    std::vector<BackupRotation::Entry> backups;
    for (const QString &start : starts) {
        const QDateTime now = at(start.toLatin1().constData());
        QVERIFY(now.isValid());
        if (BackupRotation::due(backups, now)) {
            backups.push_back({BackupRotation::fileName(QStringLiteral("Orvelan"), now), now});
            for (const BackupRotation::Entry &gone : BackupRotation::surplus(backups))
                std::erase_if(backups, [&](const BackupRotation::Entry &e) { return e.path == gone.path; });
        }
    }
    QStringList days;
    for (const BackupRotation::Entry &e : backups)
        days << e.made.date().toString(Qt::ISODate);
    days.sort();
    QCOMPARE(days, kept);
    QCOMPARE(days.removeDuplicates(), 0);
}

void TestBackup::dailyBackupRotatesOnlyItsOwnFiles()
{
    ORVELAN_FILE_ONLY("the program's copies of the file");
    TestDatabase t;
    const QString folder = backupFolder(t.path());
    QVERIFY(QDir().mkpath(folder));
    // Ten days of older backups, and files that are not the rotation's to drop.
    for (int day = 1; day <= 10; ++day)
        touch(QDir(folder).filePath(BackupRotation::fileName(QStringLiteral("Orvelan"), QDateTime(QDate(2026, 4, day), QTime(9, 0)))));
    const QStringList foreign{QStringLiteral("Orvelan-before-restore-2026-03-01_100000.sqlite"), QStringLiteral("мой архив.sqlite"),
                              QStringLiteral("Other-2026-03-01_100000.sqlite")};
    for (const QString &name : foreign)
        touch(QDir(folder).filePath(name));

    const QDateTime now(QDate(2026, 4, 12), QTime(8, 15, 30));
    const DailyBackup made = makeDailyBackup(t.path(), now);
    QCOMPARE(made.file, QDir(folder).filePath(QStringLiteral("Orvelan-2026-04-12_081530.sqlite")));
    QVERIFY2(checkDatabaseFile(made.file).ok(), "the new backup is a whole database");
    // Kept: the seven days 12.04 and 10.04…5.04; the newest of the two weeks (12.04, 5.04) are
    // among them; so 1.04…4.04 go.
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    QStringList expected = foreign;
    expected << QStringLiteral("Orvelan-2026-04-12_081530.sqlite");
    for (int day = 5; day <= 10; ++day)
        expected << BackupRotation::fileName(QStringLiteral("Orvelan"), QDateTime(QDate(2026, 4, day), QTime(9, 0)));
    expected.sort();
    QCOMPARE(names, expected);
    QCOMPARE(made.removed.size(), 4);

    // Later the same day: nothing to do.
    const DailyBackup again = makeDailyBackup(t.path(), now.addSecs(3600));
    QVERIFY(again.file.isEmpty());
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
}

void TestBackup::lockModes()
{
    ORVELAN_FILE_ONLY("the use lock beside the file");
    TestDatabase t(false);
    const auto S = DatabaseUseLock::Shared, X = DatabaseUseLock::Exclusive;
    struct Case {
        DatabaseUseLock::Mode held, wanted;
        bool granted;
    } cases[] = {{S, S, true}, {S, X, false}, {X, S, false}, {X, X, false}};
    for (const Case &c : cases) {
        auto first = DatabaseUseLock::tryLock(t.path(), c.held);
        QVERIFY(first);
        QCOMPARE(bool(DatabaseUseLock::tryLock(t.path(), c.wanted)), c.granted);
        first.reset();
        QVERIFY2(DatabaseUseLock::tryLock(t.path(), X), "released with its holder");
    }
}

void TestBackup::restoreRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("foreign database") << "foreign" << "нет ни одной таблицы базы данных отделения";
    QTest::newRow("a field missing") << "field" << "В таблице OTR3 нет поля «FIO»";
    QTest::newRow("not a database") << "text" << "не является базой данных";
    QTest::newRow("damaged") << "damaged" << "Файл повреждён";
    QTest::newRow("database in use") << "in use" << "открыта другой программой: процесс";
}

void TestBackup::restoreRefuses()
{
    ORVELAN_FILE_ONLY("a file put in place of the file");
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TestDatabase t;
    fillPatients(t.db(), 2000);
    const QString folder = QFileInfo(t.path()).absolutePath();
    const QString file = folder + QStringLiteral("/incoming.sqlite");
    backupDatabase(t.path(), file);
    t.exec(QStringLiteral("INSERT INTO SEX (SEX1) VALUES ('текущая')"));

    std::unique_ptr<DatabaseUseLock> program;
    if (kind == QLatin1String("foreign")) {
        QFile::remove(file);
        Other(file).exec("CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('x')");
    } else if (kind == QLatin1String("field")) {
        Other(file).exec("CREATE TABLE x AS SELECT ID_O1, OT FROM OTR3; DROP TABLE OTR3; ALTER TABLE x RENAME TO OTR3");
    } else if (kind == QLatin1String("text")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("ID;FIO\n1;Иванов\n").repeated(400));
    } else if (kind == QLatin1String("damaged")) {
        const qint64 root = number(file, "SELECT rootpage FROM sqlite_master WHERE name = 'OTR3'");
        const qint64 pageSize = number(file, "PRAGMA page_size");
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek((root - 1) * pageSize);
        f.write(QByteArray(int(pageSize), '\x5a'));
    } else {
        program = DatabaseUseLock::tryLock(t.path(), DatabaseUseLock::Shared);
        QVERIFY(program);
    }
    const QByteArray original = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    try {
        restoreDatabase(file, t.path(), QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
        QFAIL("the restore went ahead");
    } catch (const EngineError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // The current database is untouched and still the program's; nothing was left behind.
    QCOMPARE(t.onDisk(QStringLiteral("SELECT count(*) FROM SEX WHERE SEX1 = 'текущая'")), QStringLiteral("1"));
    QCOMPARE(t.onDisk(QStringLiteral("SELECT count(*) FROM OTR3")), QStringLiteral("2000"));
    QVERIFY(!QFileInfo::exists(t.path() + QStringLiteral(".restoring")));
    QVERIFY(!QDir(backupFolder(t.path())).exists() || QDir(backupFolder(t.path())).isEmpty());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY2(f.readAll() == original, "the offered file is only read");
}

void TestBackup::restoreReplacesAndKeepsTheOld()
{
    ORVELAN_FILE_ONLY("a file put in place of the file");
    TestDatabase t(false);
    {
        auto db = Database::openFile(t.path(), true);
        createAllTables(*db);
        fillPatients(*db, 500);
    }
    Database::closeAll();
    const QString folder = QFileInfo(t.path()).absolutePath();
    const QString file = folder + QStringLiteral("/from-last-week.sqlite");
    backupDatabase(t.path(), file);

    // A writer that crashed: its last commits live only in the write-ahead log beside the file.
    const pid_t child = fork();
    if (child == 0) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(t.path()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const int rc = sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0; DELETE FROM OTR3 WHERE ID_O1 > 100; "
                                        "INSERT INTO SEX (SEX1) VALUES ('после копии')", nullptr, nullptr, nullptr);
        _exit(rc == SQLITE_OK ? 0 : 1);
    }
    int status = -1;
    QCOMPARE(waitpid(child, &status, 0), child);
    QCOMPARE(status, 0);
    QVERIFY(QFileInfo(t.path() + QStringLiteral("-wal")).size() > 0);

    const RestoreResult result = restoreDatabase(file, t.path(), QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
    QCOMPARE(result.keptCopy, QDir(backupFolder(t.path())).filePath(QStringLiteral("Orvelan-before-restore-2026-05-01_120000.sqlite")));
    QCOMPARE(rowsOf(result.check, QStringLiteral("OTR3")), 500);

    // The database that was replaced is kept whole, its log's commits included.
    QCOMPARE(number(result.keptCopy, "SELECT count(*) FROM OTR3"), 100);
    QCOMPARE(number(result.keptCopy, "SELECT count(*) FROM SEX WHERE SEX1 = 'после копии'"), 1);
    // The restored one is the backup's, and no page of the old log found its way into it.
    const DatabaseCheck now = checkDatabaseFile(t.path());
    QVERIFY2(now.ok(), qPrintable(describeProblems(now)));
    QCOMPARE(rowsOf(now, QStringLiteral("OTR3")), 500);
    QCOMPARE(number(t.path(), "SELECT count(*) FROM SEX WHERE SEX1 = 'после копии'"), 0);
    QVERIFY(!QFileInfo::exists(t.path() + QStringLiteral(".restoring")));
    // The engine opens it as ever.
    auto db = Database::openFile(t.path());
    Statement count(db->handle(), QStringLiteral("SELECT count(*) FROM OTR3"));
    QVERIFY(count.step());
    QCOMPARE(count.column(0).toLongLong(), 500);
}

// Another process writes through the engine, one row at a time, telling each row it was told is
// stored. A restore asked for meanwhile is refused, naming it, and every row it was told of stays.
void TestBackup::restoreWaitsForALongLivedWriter()
{
    ORVELAN_FILE_ONLY("a file put in place of the file");
    TestDatabase t;
    const QString file = QFileInfo(t.path()).absolutePath() + QStringLiteral("/older.sqlite");
    backupDatabase(t.path(), file);
    t.close();

    int acks[2], control[2];
    QCOMPARE(pipe(acks), 0);
    QCOMPARE(pipe2(control, O_NONBLOCK), 0);
    const pid_t child = fork();
    if (child == 0) {
        ::close(acks[0]);
        ::close(control[1]);
        int code = 0;
        try {
            auto db = Database::openFile(Alias::defaultDatabaseFile());
            Statement st(db->handle(), QStringLiteral("INSERT INTO SEX (SEX1) VALUES (?1)"));
            char c;
            for (int i = 1; ::read(control[0], &c, 1) < 0 && errno == EAGAIN; ++i) {
                st.reset();
                st.bind(1, QStringLiteral("w%1").arg(i));
                st.step();
                if (::write(acks[1], &i, sizeof i) != sizeof i)
                    break;
                ::usleep(1000);
            }
        } catch (...) {
            code = 1;
        }
        _exit(code);
    }
    ::close(acks[1]);
    ::close(control[0]);
    int acknowledged = 0;
    auto readAck = [&] {
        int i = 0;
        if (::read(acks[0], &i, sizeof i) != sizeof i)
            return false;
        acknowledged = i;
        return true;
    };
    while (acknowledged < 20 && readAck()) {
    }
    QString refusal;
    try {
        restoreDatabase(file, t.path(), QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
    } catch (const EngineError &e) {
        refusal = e.message();
    }
    ::close(control[1]);  // the writer stops at its next row
    while (readAck()) {
    }
    ::close(acks[0]);
    int status = -1;
    QCOMPARE(waitpid(child, &status, 0), child);
    QCOMPARE(status, 0);
    QVERIFY2(refusal.contains(QStringLiteral("открыта другой программой: процесс %1").arg(child)), qPrintable(refusal));
    QVERIFY(acknowledged >= 20);
    QCOMPARE(number(t.path(), "SELECT count(*) FROM SEX WHERE SEX1 LIKE 'w%'"), acknowledged);
    // Once the writer has gone, the restore goes through.
    restoreDatabase(file, t.path(), QDateTime(QDate(2026, 5, 1), QTime(12, 5)));
    QCOMPARE(number(t.path(), "SELECT count(*) FROM SEX WHERE SEX1 LIKE 'w%'"), 0);
}

// A copy killed while it was written leaves its temporary file. The next backup, the program's
// backup of the day and a restore clear such leftovers and never skip a name for them; a file
// another process is writing right now (it holds its lock) is left alone.
void TestBackup::leftoversOfKilledCopiesNeverStopABackup()
{
    ORVELAN_FILE_ONLY("the program's copies of the file");
    TestDatabase t;
    fillPatients(t.db(), 300);
    t.close();
    const QString folder = backupFolder(t.path());
    QVERIFY(QDir().mkpath(folder));
    const QDateTime morning(QDate(2026, 5, 4), QTime(9, 0));
    const QString today = QDir(folder).filePath(BackupRotation::fileName(QStringLiteral("Orvelan"), morning));
    const QString killedRestore = QDir(folder).filePath(QStringLiteral("Orvelan-before-restore-2026-05-03_100000.sqlite.part"));
    const QString beingWritten = QDir(folder).filePath(QStringLiteral("Orvelan-2026-05-04_085959.sqlite.part"));
    for (const QString &leftover : {today + QStringLiteral(".part"), killedRestore, beingWritten, t.path() + QStringLiteral(".restoring")})
        QVERIFY(QFile::copy(t.path(), leftover));
    const int held = ::open(QFile::encodeName(beingWritten).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    const DailyBackup made = makeDailyBackup(t.path(), morning);
    QCOMPARE(made.file, today);
    QVERIFY(checkDatabaseFile(today).ok());
    QVERIFY(!QFileInfo::exists(today + QStringLiteral(".part")));
    QVERIFY(!QFileInfo::exists(killedRestore));
    QVERIFY2(QFileInfo::exists(beingWritten), "a copy being written is not taken away");

    // A copy to a name whose leftover is there.
    const QString named = QFileInfo(t.path()).absolutePath() + QStringLiteral("/named.sqlite");
    QVERIFY(QFile::copy(t.path(), named + QStringLiteral(".part")));
    backupDatabase(t.path(), named);
    QVERIFY(!QFileInfo::exists(named + QStringLiteral(".part")));

    // A restore over a leftover of a killed one.
    const RestoreResult restored = restoreDatabase(named, t.path(), morning.addSecs(60));
    QVERIFY(restored.check.ok());
    QVERIFY(!QFileInfo::exists(t.path() + QStringLiteral(".restoring")));
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList{QFileInfo(beingWritten).fileName()});
    ::close(held);
    makeDailyBackup(t.path(), morning.addDays(1));
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
}

// `orvelan-db check` of the database the alias names, a file or a server's: the rows of every
// table, then a table left without one of its fields is found.
void TestBackup::toolChecksEitherStorage()
{
    TestDatabase t;
    t.exec(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 25) "
                          "INSERT INTO OTR3 (OT, FIO) SELECT 1, 'Пациент ' || x FROM n"));
    t.close();
    const ToolResult good = runTool({QStringLiteral("check")});
    QVERIFY2(good.code == 0, qPrintable(good.out + good.err));
    QVERIFY2(good.out.contains(QStringLiteral("  OTR3\t25\n")) && good.out.contains(QStringLiteral("  SEX\t2\n")),
             qPrintable(good.out));
    QVERIFY2(good.out.contains(QStringLiteral("Все таблицы и поля на месте")), qPrintable(good.out));
    QVERIFY(good.out.contains(t.path()));

    t.exec(QStringLiteral("ALTER TABLE KNIGA RENAME TO KNIGA_OLD"));
    t.exec(QStringLiteral("CREATE TABLE KNIGA (ID INTEGER)"));
    if (TestDatabase::onServer()) {  // what the engine's statements need of the server besides its tables
        t.exec(QStringLiteral("DROP AGGREGATE group_concat(text)"));
        t.exec(QStringLiteral("DROP TRIGGER notify_change ON OTR3"));
    }
    t.close();
    const ToolResult shorter = runTool({QStringLiteral("check")});
    QCOMPARE(shorter.code, 1);
    QVERIFY2(shorter.out.contains(QStringLiteral("В таблице KNIGA нет поля «ZAP»")), qPrintable(shorter.out));
    QVERIFY2(shorter.out.contains(QStringLiteral("  OTR3\t25\n")), qPrintable(shorter.out));
    if (TestDatabase::onServer()) {
        QVERIFY2(shorter.out.contains(QStringLiteral("Нет функции group_concat")), qPrintable(shorter.out));
        // The triggers: OTR3's notification dropped; the KNIGA made by hand has none of them.
        const auto tablesWithout = [&](const QString &what) {
            for (const QString &line : shorter.out.split(QLatin1Char('\n')))
                if (line.trimmed().startsWith(what + QStringLiteral(" у таблиц ")))
                    return line.section(QStringLiteral(" у таблиц "), 1).section(QLatin1Char(':'), 0, 0).split(QStringLiteral(", "));
            return QStringList();
        };
        QStringList notifying = tablesWithout(QStringLiteral("Нет триггера notify_change"));
        notifying.sort();
        QCOMPARE(notifying, QStringList({"KNIGA", "OTR3"}));
        QCOMPARE(tablesWithout(QStringLiteral("Нет триггера orvelan_audit")), QStringList({"KNIGA"}));
        QCOMPARE(tablesWithout(QStringLiteral("Нет индекса поиска по фамилии")), QStringList());
    }
    QCOMPARE(t.scalar(QStringLiteral("SELECT count(*) FROM OTR3")), QStringLiteral("25"));  // the check changed nothing
}

// A server's database is copied and restored by its administrator with the server's tools: the
// database tool says so and makes no file.
void TestBackup::serverCopiesAreLeftToTheServersTools()
{
    if (!TestDatabase::onServer())
        QSKIP("a server's database only; the file's copies are tested above");
    TestDatabase t;
    t.close();
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    for (const QStringList &args : {QStringList{QStringLiteral("backup")}, QStringList{QStringLiteral("backup"), copy},
                                    QStringList{QStringLiteral("restore"), copy}}) {
        const ToolResult r = runTool(args);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("указывает на сервер %1").arg(t.path())), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("делает администратор сервера")) && r.err.contains(QStringLiteral("pg_dump")) &&
                     r.err.contains(QStringLiteral("pg_restore")),
                 qPrintable(r.err));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!QFileInfo::exists(QFileInfo(Alias::defaultDatabaseFile()).absolutePath() + QStringLiteral("/backups")));
}

QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
