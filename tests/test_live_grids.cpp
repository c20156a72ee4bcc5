// Grids stay current on a server: another workstation's insert, change or delete shows in an
// open grid within a moment, at its sorted place, without anyone asking; the current row and
// the scroll stay, and a row being typed is never read over. A file has no notifications: there
// others' rows show when the view is read again (refresh, sort, reopening). What one window of
// this program writes shows in its other windows over the same table on either storage.
#include "Alias.h"
#include "DataGrid.h"
#include "Database.h"
#include "DataSource.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "TestDatabase.h"
#include "WindowDriver.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocalSocket>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <memory>

using namespace orvelan;

namespace {

// A window with a grid over OTR3 sorted by name, as a register shows it.
struct GridWindow {
    Dataset table;
    DataSource source{&table};
    QWidget window;
    DataGrid *grid = nullptr;

    GridWindow()
    {
        table.setTableName("OTR3.db");
        table.setSortField("FIO");
        table.open();
        auto *layout = new QVBoxLayout(&window);
        grid = new DataGrid("cxGrid1", &source,
                            {{"Ф.И.О.", "FIO", EditorKind::Text, kHeaderCentred, 20, 0, {}},
                             {"Возраст", "VOZRAST", EditorKind::Text, kHeaderCentred, 8, 0, {}}},
                            {}, &window);
        layout->addWidget(grid);
        window.resize(500, 260);
        window.show();
    }
    QString shown(int row) const
    {
        return grid->model()->data(grid->model()->index(row, grid->columnOfField("FIO")), Qt::DisplayRole).toString();
    }
    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << shown(r);
        return out;
    }
};

// The server as seen over a network that can fail: a TCP port passing everything on to the test
// server's local socket, which can cut every connection and then fall silent (it accepts, and
// answers nothing: a host gone from the network as a client meets it), and come back. It runs on
// a thread of its own, since the program connects without turning the test's event loop.
class Relay : public QObject {
public:
    explicit Relay(const QString &socketPath) : m_socketPath(socketPath) {}
    quint16 listen()
    {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &Relay::accept);
        return m_server->listen(QHostAddress::LocalHost) ? m_server->serverPort() : 0;
    }
    void cutAndFallSilent()
    {
        m_silent = true;
        for (auto &[client, server] : m_links) {
            client->abort();
            server->abort();
        }
    }
    void comeBack() { m_silent = false; }

private:
    void accept()
    {
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            client->setParent(this);
            auto *server = new QLocalSocket(this);
            m_links.push_back({client, server});
            if (m_silent)
                continue;  // the handshake goes unanswered
            server->connectToServer(m_socketPath);
            connect(client, &QTcpSocket::readyRead, server, [client, server] { server->write(client->readAll()); });
            connect(server, &QLocalSocket::readyRead, client, [client, server] { client->write(server->readAll()); });
            connect(server, &QLocalSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            connect(client, &QTcpSocket::disconnected, server, &QLocalSocket::disconnectFromServer);
        }
    }

    QString m_socketPath;
    QTcpServer *m_server = nullptr;
    bool m_silent = false;
    std::vector<std::pair<QTcpSocket *, QLocalSocket *>> m_links;
};

class FlakyNetwork {
public:
    explicit FlakyNetwork(const QString &serverUri)
    {
        const QUrlQuery query(QUrl(serverUri).query());
        const QString port = query.hasQueryItem("port") ? query.queryItemValue("port") : QStringLiteral("5432");
        m_user = query.queryItemValue("user");
        m_password = query.queryItemValue("password");
        m_local = query.queryItemValue("host").startsWith(QLatin1Char('/'));
        m_relay = new Relay(query.queryItemValue("host") + QStringLiteral("/.s.PGSQL.") + port);
        m_relay->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_relay, &QObject::deleteLater);
        m_thread.start();
        QMetaObject::invokeMethod(m_relay, [this] { m_port = m_relay->listen(); }, Qt::BlockingQueuedConnection);
    }
    ~FlakyNetwork()
    {
        m_thread.quit();
        m_thread.wait();
    }
    // Only a server on a local socket, as the test clusters are, can be relayed here.
    bool isLocal() const { return m_local; }
    bool isListening() const { return m_port != 0; }
    // The URI of a database reached through this port, giving up a connection after 4 s.
    QString uri(const QString &database) const
    {
        QString uri = QStringLiteral("postgresql://127.0.0.1:%1/%2?user=%3&sslmode=disable&connect_timeout=4").arg(m_port).arg(database, m_user);
        if (!m_password.isEmpty())
            uri += QStringLiteral("&password=") + QString::fromLatin1(QUrl::toPercentEncoding(m_password));
        return uri;
    }
    void cutAndFallSilent() { QMetaObject::invokeMethod(m_relay, &Relay::cutAndFallSilent, Qt::BlockingQueuedConnection); }
    void comeBack() { QMetaObject::invokeMethod(m_relay, &Relay::comeBack, Qt::BlockingQueuedConnection); }

private:
    QThread m_thread;
    Relay *m_relay = nullptr;
    quint16 m_port = 0;
    QString m_user, m_password;
    bool m_local = false;
};

#define REQUIRE_SERVER() ORVELAN_SERVER_ONLY("a server tells of others' writes; on a file they show when the view is read again")

}  // namespace

class TestLiveGrids : public QObject {
    Q_OBJECT
private slots:
    void othersWritesShowInTheGrid();
    void typingIsNotReadOver();
    void ownPostsAreNotReadTwice();
    void listeningComesBackAfterALoss();
    void anotherWindowOfThisProgramFollowsItsWrites();
    void aSilentServerNeverHoldsUpTheWindows();
};

void TestLiveGrids::othersWritesShowInTheGrid()
{
    REQUIRE_SERVER();
    TestDatabase t;
    QStringList values;
    for (int i = 0; i < 60; ++i)
        values << QStringLiteral("('Пациент %1', %2)").arg(i * 2 + 10, 3, 10, QLatin1Char('0')).arg(i);
    t.exec("INSERT INTO OTR3 (FIO, VOZRAST) VALUES " + values.join(", "));
    GridWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QTableView *view = w.grid->view();

    // Standing in the middle, scrolled there.
    driver::click(w.grid, 0);
    w.table.moveTo(30);
    QTRY_COMPARE(view->currentIndex().row(), 30);
    const qint64 key = w.table.currentKey();
    const QString current = w.shown(30);
    view->scrollTo(view->currentIndex(), QAbstractItemView::PositionAtCenter);
    QVERIFY(view->verticalScrollBar()->value() > 0);
    // The current row's line in the grid: it stays there while rows come and go above it.
    auto lineOfCurrent = [&] { return view->visualRect(view->currentIndex()).top(); };
    const int line = lineOfCurrent();
    QVERIFY(line >= 0 && line < view->viewport()->height());

    // Inserted elsewhere: each appears at its sorted place; the cursor and the scroll stay.
    QVERIFY(t.execElsewhere("INSERT INTO OTR3 (FIO, VOZRAST) VALUES ('Пациент 011', 1), ('Пациент 101', 2)"));
    QTRY_COMPARE_WITH_TIMEOUT(w.grid->model()->rowCount(), 62, 2000);
    QCOMPARE(w.shown(1), QStringLiteral("Пациент 011"));
    QCOMPARE(w.names().indexOf("Пациент 101"), 47);  // after 100, before 102
    QCOMPARE(w.table.currentKey(), key);
    QCOMPARE(w.table.value("FIO").toString(), current);
    QCOMPARE(view->currentIndex().row(), w.table.recNo());
    QCOMPARE(lineOfCurrent(), line);

    // Changed elsewhere: the new text, moved to its place; the current row's own change shows too.
    QVERIFY(t.execElsewhere("UPDATE OTR3 SET FIO = 'Абрамов' WHERE FIO = 'Пациент 012'"));
    QVERIFY(t.execElsewhere(QStringLiteral("UPDATE OTR3 SET VOZRAST = 99 WHERE FIO = '%1'").arg(current)));
    QTRY_COMPARE_WITH_TIMEOUT(w.shown(0), QStringLiteral("Абрамов"), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(w.table.value("VOZRAST").toInt(), 99, 2000);
    QVERIFY(!w.names().contains("Пациент 012"));
    QCOMPARE(w.table.currentKey(), key);

    // Deleted elsewhere: gone from the grid, the cursor still on its row.
    QVERIFY(t.execElsewhere("DELETE FROM OTR3 WHERE FIO IN ('Абрамов', 'Пациент 011', 'Пациент 014')"));
    QTRY_COMPARE_WITH_TIMEOUT(w.grid->model()->rowCount(), 59, 2000);
    QVERIFY(!w.names().contains("Абрамов") && !w.names().contains("Пациент 014"));
    QCOMPARE(w.table.currentKey(), key);
    QCOMPARE(w.shown(w.table.recNo()), current);
    QCOMPARE(view->currentIndex().row(), w.table.recNo());
    QCOMPARE(lineOfCurrent(), line);
}

void TestLiveGrids::typingIsNotReadOver()
{
    REQUIRE_SERVER();
    TestDatabase t;
    t.exec("INSERT INTO OTR3 (FIO, VOZRAST) VALUES ('Борисов', 41), ('Громов', 50)");
    GridWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QTableView *view = w.grid->view();
    const int fio = w.grid->columnOfField("FIO");

    view->setCurrentIndex(w.grid->model()->index(1, fio));
    QTest::keyClick(view, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(w.grid->model()->index(1, fio)));
    QVERIFY(editor);
    editor->selectAll();
    driver::typeText(editor, QStringLiteral("Громова"));
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(w.table.state(), Dataset::State::Edit);

    // Written elsewhere while this row is edited: nothing moves, nothing typed is lost.
    QSignalSpy resets(&w.table, &Dataset::rowsReset);
    QVERIFY(t.execElsewhere("INSERT INTO OTR3 (FIO, VOZRAST) VALUES ('Андреев', 20)"));
    QVERIFY(t.execElsewhere("UPDATE OTR3 SET VOZRAST = 42 WHERE FIO = 'Борисов'"));
    QTest::qWait(800);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(w.table.state(), Dataset::State::Edit);
    QCOMPARE(w.table.value("FIO").toString(), QStringLiteral("Громова"));
    QCOMPARE(w.names(), QStringList({"Борисов", "Громова"}));

    // Posted: the typed name is stored, and then what others wrote shows.
    w.table.post();
    QCOMPARE(t.onDisk("SELECT FIO FROM OTR3 WHERE VOZRAST = 50"), QStringLiteral("Громова"));
    QTRY_COMPARE_WITH_TIMEOUT(w.names(), QStringList({"Андреев", "Борисов", "Громова"}), 2000);
    QCOMPARE(w.table.value("FIO").toString(), QStringLiteral("Громова"));
    QCOMPARE(w.table.rowValue(1, w.table.fieldIndex("VOZRAST")).toInt(), 42);
}

void TestLiveGrids::ownPostsAreNotReadTwice()
{
    REQUIRE_SERVER();
    TestDatabase t;
    t.exec("INSERT INTO OTR3 (FIO, VOZRAST) VALUES ('Борисов', 41)");
    GridWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QSignalSpy resets(&w.table, &Dataset::rowsReset);
    w.table.insert();
    w.table.setValue("FIO", "Андреев");
    w.table.post();
    const int afterPost = resets.count();
    QTest::qWait(600);
    QCOMPARE(resets.count(), afterPost);

    // Another workstation's write is read once, however many statements it took.
    QVERIFY(t.execElsewhere("INSERT INTO OTR3 (FIO) VALUES ('Васильев')"));
    QVERIFY(t.execElsewhere("INSERT INTO OTR3 (FIO) VALUES ('Гусев')"));
    QVERIFY(t.execElsewhere("UPDATE OTR3 SET VOZRAST = 1"));
    QTRY_COMPARE_WITH_TIMEOUT(w.grid->model()->rowCount(), 4, 2000);
    QTest::qWait(400);
    QVERIFY2(resets.count() - afterPost <= 2, qPrintable(QString::number(resets.count() - afterPost)));
    QCOMPARE(w.table.value("FIO").toString(), QStringLiteral("Андреев"));
}

// The server ends this program's sessions (a restart, an administrator): once the listener is
// connected again, the grid reads its rows, so what was written while nobody listened shows too.
void TestLiveGrids::listeningComesBackAfterALoss()
{
    REQUIRE_SERVER();
    TestDatabase t;
    t.exec("INSERT INTO OTR3 (FIO) VALUES ('Борисов')");
    GridWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QVERIFY(t.execElsewhere("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                            "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    QVERIFY(t.execElsewhere("INSERT INTO OTR3 (FIO) VALUES ('Андреев')"));
    QTRY_COMPARE_WITH_TIMEOUT(w.names(), QStringList({"Андреев", "Борисов"}), 6000);
    QCOMPARE(w.table.value("FIO").toString(), QStringLiteral("Борисов"));

    // Listening again: the next write elsewhere shows as before.
    QVERIFY(t.execElsewhere("INSERT INTO OTR3 (FIO) VALUES ('Васильев')"));
    QTRY_COMPARE_WITH_TIMEOUT(w.names(), QStringList({"Андреев", "Борисов", "Васильев"}), 2000);
}

void TestLiveGrids::anotherWindowOfThisProgramFollowsItsWrites()
{
    TestDatabase t;
    t.exec("INSERT INTO OTR3 (FIO, VOZRAST) VALUES ('Борисов', 41), ('Громов', 50), ('Жуков', 33)");
    GridWindow writer, reader;
    QVERIFY(QTest::qWaitForWindowExposed(&reader.window));
    const int age = reader.grid->columnOfField("VOZRAST");
    driver::click(reader.grid, 2, age);
    QCOMPARE(reader.table.value("FIO").toString(), QStringLiteral("Жуков"));
    const qint64 current = reader.table.currentKey();

    // Typed and posted in one window: the other shows it at its sorted place, its cursor kept.
    QVERIFY(driver::typeCell(writer.grid, 1, "FIO", QStringLiteral("Аксёнов")));
    QTest::keyClick(writer.grid->view(), Qt::Key_Down);
    driver::settle();
    QCOMPARE(writer.table.state(), Dataset::State::Browse);
    QCOMPARE(t.onDisk("SELECT FIO FROM OTR3 WHERE VOZRAST = 50"), QStringLiteral("Аксёнов"));
    QTRY_COMPARE_WITH_TIMEOUT(reader.names(), QStringList({"Аксёнов", "Борисов", "Жуков"}), 2000);
    QCOMPARE(reader.table.currentKey(), current);
    QCOMPARE(reader.grid->view()->currentIndex().column(), age);  // the cell, not just the row

    writer.table.insert();
    writer.table.setValue("FIO", "Воронов");
    writer.table.post();
    QTRY_COMPARE_WITH_TIMEOUT(reader.names(), QStringList({"Аксёнов", "Борисов", "Воронов", "Жуков"}), 2000);

    // A cell editor open in the other window, nothing typed yet: it stays open over the write, and
    // the row goes once it is closed.
    QTableView *view = reader.grid->view();
    QTest::keyClick(view, Qt::Key_F2);
    QVERIFY(view->indexWidget(view->currentIndex()));
    standOnPatient(writer.table, QStringLiteral("Борисов"));
    writer.table.deleteRecord();
    QTest::qWait(600);
    QVERIFY2(view->indexWidget(view->currentIndex()), "the editor was closed under the user");
    QCOMPARE(reader.names(), QStringList({"Аксёнов", "Борисов", "Воронов", "Жуков"}));
    QTest::keyClick(view->indexWidget(view->currentIndex()), Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(reader.names(), QStringList({"Аксёнов", "Воронов", "Жуков"}), 2000);
    QCOMPARE(reader.table.currentKey(), current);
    QCOMPARE(view->currentIndex().row(), reader.table.recNo());
}

// The network goes while the grid is open, and the server's host then answers nothing: trying to
// listen again must not hold up the windows; once the server is back, what was written meanwhile shows.
void TestLiveGrids::aSilentServerNeverHoldsUpTheWindows()
{
    REQUIRE_SERVER();
    TestDatabase t;
    t.exec("INSERT INTO OTR3 (FIO) VALUES ('Борисов')");
    FlakyNetwork network(TestDatabase::testServer());
    if (!network.isLocal())
        QSKIP("the relay reaches a server on a local socket only");
    QVERIFY(network.isListening());
    Database::closeAll();
    Alias::setPath(Alias::kDefault, network.uri(QUrl(t.path()).path().mid(1)));
    GridWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QCOMPARE(w.names(), QStringList({"Борисов"}));

    network.cutAndFallSilent();
    // The event loop keeps turning while the listener tries to connect (each try waits 4 s).
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longestPause = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] {
        longestPause = std::max(longestPause, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(20);
    QTest::qWait(9000);  // the loss seen, then a try that waits its 4 s out
    tick.stop();
    // A try on the windows' thread would stand them still for the whole 4 s.
    QVERIFY2(longestPause < 2500, qPrintable(QStringLiteral("the windows stood still for %1 ms").arg(longestPause)));

    QVERIFY(t.execElsewhere("INSERT INTO OTR3 (FIO) VALUES ('Андреев')"));
    network.comeBack();
    QTRY_COMPARE_WITH_TIMEOUT(w.names(), QStringList({"Андреев", "Борисов"}), 15000);
}

QTEST_MAIN(TestLiveGrids)
#include "test_live_grids.moc"
