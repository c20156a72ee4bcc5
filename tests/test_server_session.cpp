// A session on a server that asks for passwords: the login box at start-up, the server gone and
// back in the middle of typing, and the server's refusals in plain words. Each test runs on a
// throw-away cluster of its own (tools/pg-test-cluster.sh with a password), started only when
// ORVELAN_TEST_SERVER says a server may be used here.

#include "Alias.h"
#include "DataGrid.h"
#include "DataSource.h"
#include "Database.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "DialogAnswerer.h"
#include "EngineError.h"
#include "LoginDialog.h"
#include "MainWindow.h"
#include "ProgramLogin.h"
#include "ProgramWindows.h"
#include "ReadSnapshot.h"
#include "RecordNavigator.h"
#include "SchemaBuilder.h"
#include "ServerConnection.h"
#include "ServerLogin.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTableView>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

using namespace orvelan;

namespace {

QString engineMessage(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EngineError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

QString withDatabase(QString uri, const QString &name) { return uri.replace(QLatin1String("/postgres?"), "/" + name + "?"); }

// A cluster that asks every login for its password; its URI holds none.
class PasswordCluster {
public:
    PasswordCluster()
    {
        password = QStringLiteral("Токс-%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
        QTemporaryDir secret;
        const QString file = secret.filePath(QStringLiteral("pw"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(password.toUtf8()) < 0)
            return;
        f.close();
        dir = QDir::tempPath() + QStringLiteral("/orvelan-pw.") + QString::number(QRandomGenerator::global()->generate(), 36);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PG_TEST_PASSWORD_FILE"), file);
        const QString out = script(QStringLiteral("start"), env);
        uri = out.trimmed();
        user = uri.section(QLatin1String("user="), 1).section(QLatin1Char('&'), 0, 0);
    }
    ~PasswordCluster()
    {
        if (!dir.isEmpty())
            script(QStringLiteral("stop"));
    }
    bool running() const { return uri.startsWith(QLatin1String("postgresql://")); }
    ServerLogin::Credentials owner() const { return {user, password}; }
    void halt() { script(QStringLiteral("halt")); }
    void resume() { script(QStringLiteral("resume")); }
    QString script(const QString &mode, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("bash"), {QStringLiteral(ORVELAN_SOURCE_DIR "/tools/pg-test-cluster.sh"), mode, dir});
        p.waitForFinished(120000);
        failure = QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QString dir, uri, user, password, failure;
};

// The program's folders (alias settings, data) in a folder of the test's, and libpq kept from
// any password file or variable of the machine: the server must get the password from the box.
class ProgramFolders {
public:
    ProgramFolders()
    {
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("PGPASSFILE", home.filePath(QStringLiteral("no-pgpass")).toUtf8());
        qunsetenv("PGPASSWORD");
        qunsetenv("PGSERVICE");
        QDir().mkpath(home.filePath(QStringLiteral("data/Orvelan")));
    }
    // Files under the folders whose bytes hold `secret`.
    QStringList filesHolding(const QByteArray &secret) const
    {
        QStringList found;
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret))
                found << f.fileName();
        }
        return found;
    }
    int fileCount() const
    {
        int n = 0;
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        for (; it.hasNext(); it.next())
            ++n;
        return n;
    }

    QTemporaryDir home;
};

// Waits for the login box and plays the user's part in it, then stops.
class LoginPlayer : public QObject {
public:
    explicit LoginPlayer(std::function<void(LoginDialog *)> play) : m_play(std::move(play))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
            if (!box)
                return;
            m_timer.stop();
            ++shown;
            m_play(box);
        });
        m_timer.start(20);
    }
    int shown = 0;

private:
    QTimer m_timer;
    std::function<void(LoginDialog *)> m_play;
};

void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Typed a key at a time as a keyboard layout gives them, Cyrillic letters too.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, edit, ch.unicode() < 128 ? Qt::Key(ch.toUpper().unicode()) : Qt::Key_unknown,
                            QString(ch), Qt::NoModifier);
}

}  // namespace

class TestServerSession : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<PasswordCluster> m_cluster;
    QString m_databaseUri;  // the department's database on the cluster, made with the program's tables

    void makeDepartment(const QString &name);
    // An engine error a test did not expect fails that test only: the run goes on and its cluster
    // is stopped at the end.
    void guarded(void (TestServerSession::*steps)())
    {
        try {
            (this->*steps)();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
    }
    void loginBoxAtStartUpSteps();
    void quitInTheLoginBoxEndsStartUpSteps();
    void serverGoneMidSessionKeepsTheTypingSteps();
    void gridPostsAgainOnceTheServerIsBackSteps();
    void serverErrorsInPlainWordsSteps();
    void requireCluster();

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void loginBoxAtStartUp() { guarded(&TestServerSession::loginBoxAtStartUpSteps); }
    void quitInTheLoginBoxEndsStartUp() { guarded(&TestServerSession::quitInTheLoginBoxEndsStartUpSteps); }
    void serverGoneMidSessionKeepsTheTyping() { guarded(&TestServerSession::serverGoneMidSessionKeepsTheTypingSteps); }
    void gridPostsAgainOnceTheServerIsBack() { guarded(&TestServerSession::gridPostsAgainOnceTheServerIsBackSteps); }
    void serverErrorsInPlainWords() { guarded(&TestServerSession::serverErrorsInPlainWordsSteps); }
};

void TestServerSession::initTestCase()
{
    if (!TestDatabase::onServer())
        QSKIP("needs PostgreSQL: set ORVELAN_TEST_SERVER (tools/orvelan.sh test does); the tests then start a "
              "password-asking cluster of their own from the same binaries");
    m_cluster = std::make_unique<PasswordCluster>();
    QVERIFY2(m_cluster->running(), qPrintable(m_cluster->failure));
}

void TestServerSession::cleanup()
{
    Database::closeAll();
    ServerLogin::forgetAll();
    ServerLogin::setPrompt(nullptr);
}

void TestServerSession::cleanupTestCase() { m_cluster.reset(); }

// A database of the cluster's with the program's tables, made as its administrator makes it:
// CREATE DATABASE, then `orvelan-db create` through the alias, the password in PGPASSWORD.
void TestServerSession::makeDepartment(const QString &name)
{
    ServerConnection(m_cluster->uri, m_cluster->owner()).exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    ServerConnection(m_cluster->uri, m_cluster->owner()).exec("CREATE DATABASE " + name);
    m_databaseUri = withDatabase(m_cluster->uri, name);
    Alias::setPath(Alias::kDefault, m_databaseUri);
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), m_cluster->password);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(ORVELAN_DB_TOOL), {QStringLiteral("create")});
    QVERIFY(tool.waitForFinished(120000));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
}

void TestServerSession::requireCluster()
{
    if (!m_cluster)
        QSKIP("no server for this run");
}

// The server wants a password nobody gave: the box asks before any window; a wrong password is
// refused in the box, which stays; the right one opens the main window, and every later
// connection of the program logs in with it. The password is written nowhere.
void TestServerSession::loginBoxAtStartUpSteps()
{
    requireCluster();
    ProgramFolders folders;
    makeDepartment(QStringLiteral("orvelan_login"));

    QString offeredUser, refusal;
    bool hidden = false, stayedAfterRefusal = false, passwordClearedAfterRefusal = false;
    LoginPlayer player([&](LoginDialog *box) {
        auto *user = box->findChild<QLineEdit *>(QStringLiteral("user"));
        auto *password = box->findChild<QLineEdit *>(QStringLiteral("password"));
        auto *said = box->findChild<QLabel *>(QStringLiteral("refusal"));
        offeredUser = user->text();
        hidden = password->echoMode() == QLineEdit::Password;
        typeInto(password, QStringLiteral("не-тот-пароль"));
        QTest::keyClick(password, Qt::Key_Return);
        refusal = said->isVisible() ? said->text() : QString();
        stayedAfterRefusal = box->isVisible() && box->result() != QDialog::Accepted;
        passwordClearedAfterRefusal = password->text().isEmpty();
        typeInto(password, m_cluster->password);
        QTest::keyClick(password, Qt::Key_Return);
    });
    std::shared_ptr<Database> connection;
    try {
        connection = logInBeforeWindows();
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    QCOMPARE(player.shown, 1);
    QCOMPARE(offeredUser, m_cluster->user);
    QVERIFY(hidden);
    QVERIFY2(refusal.contains(QString::fromUtf8("неверное имя пользователя или пароль")), qPrintable(refusal));
    QVERIFY(stayedAfterRefusal);
    QVERIFY(passwordClearedAfterRefusal);
    QVERIFY(connection && connection->onServer());

    // The windows, and every later connection (a statistics snapshot, another of the program's
    // own), log in with the typed password; nobody is asked again.
    int askedAgain = 0;
    ServerLogin::setPrompt([&](const QString &, const QString &) {
        ++askedAgain;
        return false;
    });
    std::unique_ptr<TForm1> main(createProgramWindows());
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    {
        ReadSnapshot statistics(Alias::kDefault);
        ServerConnection another(m_databaseUri);
        ServerStatement st(another, QStringLiteral("SELECT current_user"));
        QVERIFY(st.step());
        QCOMPARE(st.column(0).toString(), m_cluster->user);
    }
    QCOMPARE(askedAgain, 0);
    main.reset();
    connection.reset();
    Database::closeAll();

    QVERIFY(folders.fileCount() > 0);  // the alias settings at least: the search below looks at something
    QCOMPARE(folders.filesHolding(m_cluster->password.toUtf8()), QStringList());
}

// Quit in the box: start-up ends quietly, no connection, no window.
void TestServerSession::quitInTheLoginBoxEndsStartUpSteps()
{
    requireCluster();
    ProgramFolders folders;
    makeDepartment(QStringLiteral("orvelan_quit"));
    LoginPlayer player([](LoginDialog *box) {
        QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("quit")), Qt::LeftButton);
    });
    bool cancelled = false;
    try {
        logInBeforeWindows();
    } catch (const LoginCancelled &) {
        cancelled = true;
    }
    QCOMPARE(player.shown, 1);
    QVERIFY(cancelled);
    QVERIFY(!ServerLogin::credentials(m_databaseUri));
}

// The connection lost while a row is typed (its session ended by the server, the server stopped):
// the post is refused saying so, the typing stays, and once the server is there the same post
// stores the row, the connection made again and its statements prepared again on their own.
void TestServerSession::serverGoneMidSessionKeepsTheTypingSteps()
{
    requireCluster();
    ProgramFolders folders;
    makeDepartment(QStringLiteral("orvelan_gone"));
    ServerLogin::remember(m_databaseUri, m_cluster->owner());  // as the login box leaves it
    ServerConnection admin(m_databaseUri, m_cluster->owner());
    const auto storedCount = [&](const QString &value) {
        ServerConnection reader(m_databaseUri, m_cluster->owner());  // what any other program sees
        ServerStatement st(reader, QStringLiteral("SELECT count(*) FROM OTR2 WHERE OTR = '%1'").arg(value));
        return st.step() ? st.columnInt64(0) : -1;
    };

    auto db = Database::open(Alias::kDefault);
    Dataset d;
    d.setTableName(QStringLiteral("OTR2.db"));
    d.open();
    Statement held(*db, QStringLiteral("SELECT count(*) FROM OTR2"));  // prepared before the loss

    // 1. The session ended by the server.
    d.insert();
    d.setValue(QStringLiteral("OTR"), QStringLiteral("Отделение А"));
    qint64 pid = 0;
    {
        Statement st(*db, QStringLiteral("SELECT pg_backend_pid()"));
        QVERIFY(st.step());
        pid = st.columnInt64(0);
    }
    admin.exec(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid));
    QString msg = engineMessage([&] { d.post(); });
    QVERIFY2(msg.contains(QString::fromUtf8("Нет связи с сервером")), qPrintable(msg));
    QCOMPARE(d.state(), Dataset::State::Insert);
    QCOMPARE(d.value(QStringLiteral("OTR")).toString(), QStringLiteral("Отделение А"));
    QCOMPARE(storedCount(QStringLiteral("Отделение А")), 0);
    d.post();
    QCOMPARE(d.state(), Dataset::State::Browse);
    QCOMPARE(storedCount(QStringLiteral("Отделение А")), 1);
    {
        Statement st(*db, QStringLiteral("SELECT pg_backend_pid()"));
        QVERIFY(st.step());
        QVERIFY(st.columnInt64(0) != pid);  // a session of its own again
    }
    held.reset();
    QVERIFY(held.step());  // prepared on the lost session, prepared again here
    const qint64 rowsNow = held.columnInt64(0);
    QVERIFY(rowsNow >= 1);

    // 2. The server stopped, and started again later.
    d.edit();
    d.setValue(QStringLiteral("OTR"), QStringLiteral("Отделение Б"));
    m_cluster->halt();
    msg = engineMessage([&] { d.post(); });
    QVERIFY2(msg.contains(QString::fromUtf8("Нет связи с сервером")), qPrintable(msg));
    // Still away: the next try is refused too, the typing still there.
    msg = engineMessage([&] { d.post(); });
    QVERIFY2(msg.contains(QString::fromUtf8("Нет связи с сервером")), qPrintable(msg));
    QCOMPARE(d.state(), Dataset::State::Edit);
    QCOMPARE(d.value(QStringLiteral("OTR")).toString(), QStringLiteral("Отделение Б"));
    m_cluster->resume();
    d.post();
    QCOMPARE(d.state(), Dataset::State::Browse);
    QCOMPARE(storedCount(QStringLiteral("Отделение Б")), 1);
    QCOMPARE(storedCount(QStringLiteral("Отделение А")), 0);
    held.reset();
    QVERIFY(held.step());
    QCOMPARE(held.columnInt64(0), rowsNow);

    // 3. Lost inside a transaction: what it did is gone, and its next statement is refused rather
    // than committed on its own on the new session.
    db->exec(QStringLiteral("BEGIN"));
    db->exec(QStringLiteral("INSERT INTO OTR2 (OTR) VALUES ('Отделение В')"));
    {
        Statement st(*db, QStringLiteral("SELECT pg_backend_pid()"));
        QVERIFY(st.step());
        pid = st.columnInt64(0);
    }
    ServerConnection(m_databaseUri, m_cluster->owner()).exec(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid));
    msg = engineMessage([&] { db->exec(QStringLiteral("INSERT INTO OTR2 (OTR) VALUES ('Отделение Г')")); });
    QVERIFY2(msg.contains(QString::fromUtf8("Нет связи с сервером")), qPrintable(msg));
    msg = engineMessage([&] { db->exec(QStringLiteral("INSERT INTO OTR2 (OTR) VALUES ('Отделение Д')")); });
    QVERIFY2(msg.contains(QString::fromUtf8("начатое действие отменено")), qPrintable(msg));
    db->exec(QStringLiteral("ROLLBACK"));
    for (const char *value : {"Отделение В", "Отделение Г", "Отделение Д"})
        QCOMPARE(storedCount(QString::fromUtf8(value)), 0);
    db->exec(QStringLiteral("INSERT INTO OTR2 (OTR) VALUES ('Отделение Е')"));
    QCOMPARE(storedCount(QStringLiteral("Отделение Е")), 1);
}

// The same through a grid: a row typed into a cell, its session ended, the navigator's Post shows
// the loss in a box and the row keeps its text; Post again once the server is back stores it.
void TestServerSession::gridPostsAgainOnceTheServerIsBackSteps()
{
    requireCluster();
    ProgramFolders folders;
    makeDepartment(QStringLiteral("orvelan_grid"));
    ServerLogin::remember(m_databaseUri, m_cluster->owner());
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };

    Dataset table;
    table.setTableName(QStringLiteral("OTR2.db"));
    table.open();
    DataSource source{&table};
    DialogAnswerer answers;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new DataGrid(QStringLiteral("cxGrid1"), &source,
                              {GridColumn{QStringLiteral("Отделение"), QStringLiteral("OTR"), EditorKind::Text, kHeaderCentred, 20, 0, {}}},
                              {}, &window);
    auto *nav = new RecordNavigator(QStringLiteral("bsSkinDBNavigator1"), &source, &window);
    layout->addWidget(grid);
    layout->addWidget(nav);
    window.resize(500, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    settle();

    QTest::mouseClick(nav->button(RecordNavigator::Insert), Qt::LeftButton);
    settle();
    QCOMPARE(table.state(), Dataset::State::Insert);
    QTableView *view = grid->view();
    view->setCurrentIndex(grid->model()->index(view->currentIndex().row(), grid->columnOfField(QStringLiteral("OTR"))));
    settle();
    QTest::keyClick(view, Qt::Key_F2);
    settle();
    auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(line);
    typeInto(line, QStringLiteral("Токсикология"));
    QTest::keyClick(line, Qt::Key_Return);
    settle();
    QCOMPARE(table.value(QStringLiteral("OTR")).toString(), QStringLiteral("Токсикология"));

    auto db = Database::open(Alias::kDefault);
    Statement st(*db, QStringLiteral("SELECT pg_backend_pid()"));
    QVERIFY(st.step());
    ServerConnection(m_databaseUri, m_cluster->owner())
        .exec(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(st.columnInt64(0)));

    QTest::mouseClick(nav->button(RecordNavigator::Post), Qt::LeftButton);
    settle();
    QCOMPARE(answers.count(), 1);
    QVERIFY2(answers.seen().front().text.contains(QString::fromUtf8("Нет связи с сервером")), qPrintable(answers.describe()));
    QCOMPARE(table.state(), Dataset::State::Insert);
    QCOMPARE(table.value(QStringLiteral("OTR")).toString(), QStringLiteral("Токсикология"));

    QTest::mouseClick(nav->button(RecordNavigator::Post), Qt::LeftButton);
    settle();
    QCOMPARE(answers.count(), 1);  // no new box
    QCOMPARE(table.state(), Dataset::State::Browse);
    ServerConnection reader(m_databaseUri, m_cluster->owner());
    ServerStatement stored(reader, QStringLiteral("SELECT count(*) FROM OTR2 WHERE OTR = 'Токсикология'"));
    QVERIFY(stored.step());
    QCOMPARE(stored.columnInt64(0), 1);
}

// Each way a server refuses, in words a user can act on; none repeats the password.
void TestServerSession::serverErrorsInPlainWordsSteps()
{
    requireCluster();
    ProgramFolders folders;
    makeDepartment(QStringLiteral("orvelan_refusals"));
    // Not one of the program's roles (orvelan_reader is made and granted the tables by create).
    const QString reader = QStringLiteral("orvelan_nobody");
    const QString readerPassword = QStringLiteral("reader-") + m_cluster->password;
    {
        ServerConnection admin(m_databaseUri, m_cluster->owner());
        admin.exec("DROP ROLE IF EXISTS " + reader);
        // A login with no right granted on any table.
        admin.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(reader, readerPassword));
    }
    const QString readerUri = QString(m_databaseUri).replace("user=" + m_cluster->user, "user=" + reader);
    QTemporaryDir noServer;

    struct Case {
        const char *what;
        std::function<void()> action;
        QStringList said;  // each must be in the message
    };
    const std::vector<Case> cases = {
        {"no server at the address",
         [&] { ServerConnection("postgresql:///postgres?host=" + noServer.path(), m_cluster->owner()); },
         {QString::fromUtf8("недоступен")}},
        {"wrong password",
         [&] { ServerConnection(m_databaseUri, {m_cluster->user, QStringLiteral("не-тот")}); },
         {QString::fromUtf8("отклонил вход"), QString::fromUtf8("неверное имя пользователя или пароль")}},
        {"no password given and nobody to ask", [&] { ServerConnection c(m_databaseUri); },
         {QString::fromUtf8("требует пароль")}},
        {"no such database", [&] { ServerConnection(withDatabase(m_cluster->uri, "orvelan_nowhere"), m_cluster->owner()); },
         {QString::fromUtf8("нет базы данных"), QStringLiteral("orvelan_nowhere")}},
        {"no right to a table",
         [&] {
             Alias::setPath(Alias::kDefault, readerUri);
             ServerLogin::remember(readerUri, {reader, readerPassword});
             Dataset d;
             d.setTableName(QStringLiteral("OTR4.db"));
             d.open();
         },
         {QString::fromUtf8("Нет права доступа к таблице «OTR4»"), QString::fromUtf8("нет прав")}},
    };
    for (const Case &c : cases) {
        Database::closeAll();
        const QString msg = engineMessage(c.action);
        for (const QString &part : c.said)
            QVERIFY2(msg.contains(part), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.what), msg)));
        QVERIFY2(!msg.contains(m_cluster->password), c.what);
    }
    ServerConnection(m_databaseUri, m_cluster->owner()).exec("DROP OWNED BY " + reader);
    ServerConnection(m_cluster->uri, m_cluster->owner()).exec("DROP DATABASE orvelan_refusals WITH (FORCE)");
    ServerConnection(m_cluster->uri, m_cluster->owner()).exec("DROP ROLE " + reader);
}

QTEST_MAIN(TestServerSession)
#include "test_server_session.moc"
