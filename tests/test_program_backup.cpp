// The program's part in keeping the database: its backup of the day in the background, a failure
// told once in the status bar, and the database held in use against a restore.
#include "Alias.h"
#include "Backup.h"
#include "DatabaseUseLock.h"
#include "EngineError.h"
#include "MainWindow.h"
#include "ProgramBackup.h"
#include "ProgramWindows.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <memory>

using namespace orvelan;

class TestProgramBackup : public QObject {
    Q_OBJECT
private slots:
    void backupOnceADayAfterTheWindowShows();
    void failureIsToldOnceInTheStatusBar();
    void programDoesNotStartDuringARestore();
    void serverDatabaseIsLeftToItsAdministrator();
};

void TestProgramBackup::backupOnceADayAfterTheWindowShows()
{
    ORVELAN_FILE_ONLY("the program's daily copy of the file");
    TestDatabase t;
    t.exec(QStringLiteral("INSERT INTO SEX (SEX1) VALUES ('в копии')"));
    t.close();
    const QDateTime morning(QDate(2026, 5, 4), QTime(9, 0));
    const QString folder = backupFolder(t.path());
    {
        ProgramBackup backup;
        // Constructing ProgramBackup already takes the database's use lock, so a restore's
        // exclusive request fails while the object lives. The check after this block shows that
        // the lock is released when the object is destroyed.
        QVERIFY2(!DatabaseUseLock::tryLock(t.path(), DatabaseUseLock::Exclusive), "the program holds its database");
        std::unique_ptr<TForm1> window(createProgramWindows());
        window->show();
        // The spy is attached before start() so that a finished signal emitted at once is not
        // missed.
        QSignalSpy finished(&backup, &ProgramBackup::finished);
        backup.start(window.get(), morning);
        QVERIFY(finished.wait(30000));
        // finished carries an error text as its first argument, and an empty string means the copy
        // was made.
        QCOMPARE(finished.first().first().toString(), QString());
        // The expected file name encodes the date and time passed to start() to the second, so it
        // follows the morning value above.
        const QString made = QDir(folder).filePath(QStringLiteral("Orvelan-2026-05-04_090000.sqlite"));
        QVERIFY(checkDatabaseFile(made).ok());
        // A successful copy leaves the status bar blank.
        QVERIFY(window->findChild<QStatusBar *>(QStringLiteral("StatusBar1"))->currentMessage().isEmpty());
    }
    QVERIFY2(DatabaseUseLock::tryLock(t.path(), DatabaseUseLock::Exclusive), "released when the program ends");

    // The afternoon start of the same day makes none; the next morning's does.
    for (const auto &[when, files] : {std::pair{morning.addSecs(6 * 3600), 1}, std::pair{morning.addDays(1), 2}}) {
        // Each pass gets a fresh ProgramBackup and a bare QMainWindow, and the files in the backup
        // folder are counted. Six hours after the morning start is the same day, so the count
        // stays at 1; the next day adds a second file.
        ProgramBackup backup;
        QSignalSpy finished(&backup, &ProgramBackup::finished);
        QMainWindow window;
        backup.start(&window, when);
        QVERIFY(finished.wait(30000));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), files);
    }
}

void TestProgramBackup::failureIsToldOnceInTheStatusBar()
{
    ORVELAN_FILE_ONLY("the program's daily copy of the file");
    TestDatabase t;
    // A file where the backup folder should be: the copy cannot be made.
    QFile blocker(backupFolder(t.path()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    ProgramBackup backup;
    std::unique_ptr<TForm1> window(createProgramWindows());
    window->show();
    auto *status = window->findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
    QVERIFY(status);
    // QStatusBar emits messageChanged when a message is cleared too, so this spy counts every
    // change, not just new texts.
    QSignalSpy messages(status, &QStatusBar::messageChanged);
    QSignalSpy finished(&backup, &ProgramBackup::finished);
    backup.start(window.get());
    QVERIFY(finished.wait(30000));
    QVERIFY(!finished.first().first().toString().isEmpty());
    QCOMPARE(messages.size(), 1);
    const QString shown = status->currentMessage();
    // The shown text must begin with the fixed prefix and name the backups folder.
    QVERIFY2(shown.startsWith(QStringLiteral("Резервная копия базы данных не сделана: ")) && shown.contains(QStringLiteral("backups")),
             qPrintable(shown));
    // The program goes on: its tables are open and the window still works.
    QVERIFY(window->isVisible());
    QVERIFY(window->table(QStringLiteral("Table1")) != nullptr);
    // After a short wait the count must still be 1, which shows that the message was neither
    // repeated nor cleared.
    QTest::qWait(200);
    QCOMPARE(messages.size(), 1);
}

void TestProgramBackup::programDoesNotStartDuringARestore()
{
    ORVELAN_FILE_ONLY("the use lock beside the file that a restore takes");
    TestDatabase t;
    t.close();
    // The test holds the exclusive use lock as a restore would.
    auto restoring = DatabaseUseLock::tryLock(t.path(), DatabaseUseLock::Exclusive);
    QVERIFY(restoring);
    // With the exclusive lock held by someone else, the ProgramBackup constructor throws
    // EngineError.
    QVERIFY_THROWS_EXCEPTION(EngineError, ProgramBackup());

    // The built program is started with no arguments.
    QProcess program;
    program.start(QStringLiteral(ORVELAN_APP), {});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // A normal exit with a non-zero code means the program refused to start rather than crashed,
    // and it explains why on standard error.
    QVERIFY(program.exitCode() != 0);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("восстанавливается из резервной копии")), qPrintable(err));
    // A refused start makes no backup folder.
    QVERIFY(!QDir(backupFolder(t.path())).exists());
}

// On a server the program copies nothing and says nothing of copies: the server's administrator
// keeps them. The program's tables are open on the server all the same.
void TestProgramBackup::serverDatabaseIsLeftToItsAdministrator()
{
    if (!TestDatabase::onServer())
        QSKIP("a server's database only; the file's copies are tested above");
    TestDatabase t;
    t.exec(QStringLiteral("INSERT INTO SEX (SEX1) VALUES ('на сервере')"));
    t.close();
    ProgramBackup backup;
    std::unique_ptr<TForm1> window(createProgramWindows());
    window->show();
    auto *status = window->findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
    QVERIFY(status);
    QSignalSpy messages(status, &QStatusBar::messageChanged);
    QSignalSpy finished(&backup, &ProgramBackup::finished);
    // Even with a fixed start time that would make a file copy, no copy is made on the server.
    backup.start(window.get(), QDateTime(QDate(2026, 5, 4), QTime(9, 0)));
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toString(), QString());
    QCOMPARE(messages.size(), 0);
    const QString dataFolder = QFileInfo(Alias::defaultDatabaseFile()).absolutePath();
    // Nothing appears in the folder where a file database would live, hidden entries included.
    QCOMPARE(QDir(dataFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QVERIFY(window->table(QStringLiteral("Table1")) != nullptr);
    // The count includes the row inserted above and the rows the test database starts SEX with.
    QCOMPARE(t.scalar(QStringLiteral("SELECT count(*) FROM SEX")), QStringLiteral("3"));
}

// QTEST_MAIN creates the application object the widget tests need, then runs every private slot in
// order.
QTEST_MAIN(TestProgramBackup)
#include "test_program_backup.moc"
