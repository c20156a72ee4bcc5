// A department in a test: several processes act as workstations on one database at once. Clerks
// change the same few patients as fast as they can, and file and delete passing cases; a ward
// holds a sorted, filtered view and a view of everyone and reads them again and again, and counts
// the statistics as the statistics window does. Afterwards every acknowledged post must stand in
// an unbroken chain per patient (each one read the value the one before it wrote: nothing was
// written over unawares), the last of each chain is what the table holds, every passing case is
// stored unless one delete was acknowledged for it, no view showed a row twice or a row gone,
// every count was of one moment, and on a server the change record holds one entry per change.
#include "Alias.h"
#include "Dataset.h"
#include "ReadSnapshot.h"
#include "StatisticsQueries.h"
#include "TestDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <map>
#include <set>

using namespace orvelan;

namespace {

constexpr int kPatients = 6;
constexpr int kClerks = 4;
constexpr int kOperations = 500;

struct Post {
    QString read, written;
};

// What all the clerks' logs say they did.
struct Logs {
    std::map<qint64, std::map<QString, Post>> chains;  // per patient, keyed by the value read
    std::set<qint64> inserted, deleted;
    int posts = 0, conflicts = 0, refused = 0;
};

// The statistics as the window counts them, with the register's rows counted in the same snapshot:
// the two agree only when every count is of one moment.
void countStatisticsOnce()
{
    const StatisticsQuery *perRegister = nullptr;
    for (const StatisticsQuery &q : statisticsQueries())
        if (q.name == QLatin1String("Query1"))
            perRegister = &q;
    QVERIFY(perRegister);
    ReadSnapshot snapshot(Alias::kDefault);
    const int counts = snapshot.prepare(perRegister->sql);
    const int rows = snapshot.prepare(QStringLiteral("SELECT count(*) AS N FROM OTR3.db"));
    const ReadSnapshot::Result byRegister = snapshot.run(counts);
    QTest::qWait(5);  // the clerks write on meanwhile
    const ReadSnapshot::Result all = snapshot.run(rows);
    snapshot.release();
    qint64 poisonings = -1;
    for (const auto &row : byRegister.rows)
        if (row[size_t(byRegister.column(perRegister->labelColumn))].toString() == QStringLiteral("Отравления"))
            poisonings = row[size_t(byRegister.column(perRegister->countColumn))].toLongLong();
    QCOMPARE(poisonings, all.rows.at(0).at(0).toLongLong());
}

}  // namespace

class TestDepartment : public QObject {
    Q_OBJECT
private slots:
    void noAcknowledgedWriteIsLost();
};

void TestDepartment::noAcknowledgedWriteIsLost()
{
    TestDatabase t;
    for (int i = 0; i < kPatients; ++i)
        t.exec(QStringLiteral("INSERT INTO OTR3 (FIO, VOZRAST, DIA) VALUES ('Пациент %1', %2, 'start-%1')").arg(i).arg(20 + i));
    t.close();

    QTemporaryDir logDir;
    logDir.setAutoRemove(qEnvironmentVariableIsEmpty("KEEPLOGS"));
    std::vector<std::unique_ptr<QProcess>> clerks;
    for (int c = 0; c < kClerks; ++c) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(ORVELAN_CLERK),
                 {t.path(), QStringLiteral("c%1").arg(c), QString::number(kOperations), QString::number(100 + c),
                  logDir.filePath(QStringLiteral("c%1.log").arg(c)), QStringLiteral("passing")});
        QVERIFY(p->waitForStarted());
        clerks.push_back(std::move(p));
    }

    // The ward: a view sorted by name and filtered to some ages, and everyone sorted by name,
    // read again while the clerks work; and the statistics counted now and then.
    Dataset ward, everyone;
    ward.setTableName(QStringLiteral("OTR3.db"));
    ward.open();
    ward.setSortField(QStringLiteral("FIO"), false);
    ward.setValueFilter(QStringLiteral("VOZRAST"), {20, 22, 23, 25});
    everyone.setTableName(QStringLiteral("OTR3.db"));
    everyone.open();
    everyone.setSortField(QStringLiteral("FIO"), true);
    const int fio = everyone.fieldIndex(QStringLiteral("FIO"));
    int reads = 0, countings = 0;
    const auto running = [&] {
        for (auto &p : clerks)
            if (p->state() != QProcess::NotRunning)
                return true;
        return false;
    };
    while (running()) {
        ward.refresh();
        std::set<qint64> keys;
        QStringList names;
        for (int r = 0; r < ward.viewCount(); ++r) {
            QVERIFY2(keys.insert(ward.rowKey(r)).second, "a row shown twice");
            names << ward.rowValue(r, fio).toString();
        }
        QCOMPARE(names, QStringList({"Пациент 5", "Пациент 3", "Пациент 2", "Пациент 0"}));

        everyone.refresh();
        keys.clear();
        for (int r = 0; r < everyone.viewCount(); ++r) {
            QVERIFY2(keys.insert(everyone.rowKey(r)).second, "a row shown twice");
            // A row deleted between reading the keys and reading the rows would show empty.
            QVERIFY2(!everyone.rowValue(r, fio).toString().isEmpty(), "a row gone shown");
        }
        if (reads++ % 5 == 0) {
            countStatisticsOnce();
            if (QTest::currentTestFailed())
                return;
            ++countings;
        }
        QTest::qWait(20);
    }
    QVERIFY(reads > 1);
    for (auto &p : clerks) {
        QVERIFY(p->state() == QProcess::NotRunning || p->waitForFinished(120000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }

    Logs logs;
    for (int c = 0; c < kClerks; ++c) {
        QFile f(logDir.filePath(QStringLiteral("c%1.log").arg(c)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.last(), QStringLiteral("done"));
        for (const QString &line : lines) {
            const QStringList w = line.split(QLatin1Char(' '));
            const qint64 key = w.value(1).toLongLong();
            if (w[0] == QLatin1String("post")) {
                ++logs.posts;
                // Two acknowledged posts that read the same value: one wrote over the other.
                QVERIFY2(logs.chains[key].emplace(w[2], Post{w[2], w[3]}).second,
                         qPrintable(QStringLiteral("row %1: two posts over «%2»").arg(w[1], w[2])));
            } else if (w[0] == QLatin1String("insert")) {
                QVERIFY2(logs.inserted.insert(key).second, qPrintable(QStringLiteral("key %1 given to two new rows").arg(key)));
            } else if (w[0] == QLatin1String("delete")) {
                QVERIFY2(logs.deleted.insert(key).second, qPrintable(QStringLiteral("row %1 deleted twice").arg(key)));
            } else if (w[0] == QLatin1String("conflict")) {
                ++logs.conflicts;
            } else if (w[0] == QLatin1String("refused")) {
                ++logs.refused;
            }
        }
    }
    qInfo("%d posts, %zu cases filed and %zu deleted, %d refused as changed elsewhere, %d other refusals, "
          "%d reads of the views, %d countings of the statistics",
          logs.posts, logs.inserted.size(), logs.deleted.size(), logs.conflicts, logs.refused, reads, countings);
    QVERIFY(logs.posts > kOperations);  // the clerks got on with their work
    QVERIFY(logs.conflicts > 0);        // and did meet each other
    QVERIFY(!logs.deleted.empty());
    QVERIFY(countings > 0);

    // Each patient's chain runs unbroken from its first value to what the table holds now.
    const QStringList stored =
        t.onDisk(QStringLiteral("SELECT rowid, DIA FROM OTR3 WHERE VOZRAST < 90 ORDER BY rowid")).split(QLatin1Char('\n'));
    QCOMPARE(stored.size(), kPatients);
    int i = 0;
    for (const QString &row : stored) {
        const qint64 key = row.section(QLatin1Char('|'), 0, 0).toLongLong();
        QString value = QStringLiteral("start-%1").arg(i++);
        auto &chain = logs.chains[key];
        size_t followed = 0;
        for (auto it = chain.find(value); it != chain.end(); it = chain.find(value)) {
            value = it->second.written;
            ++followed;
        }
        QCOMPARE(followed, chain.size());  // every acknowledged post is a link of the chain
        QCOMPARE(row.section(QLatin1Char('|'), 1), value);
    }

    // The passing cases stored are exactly those filed and not deleted.
    std::set<qint64> expected;
    for (qint64 key : logs.inserted)
        if (!logs.deleted.count(key))
            expected.insert(key);
    for (qint64 key : logs.deleted)
        QVERIFY2(logs.inserted.count(key), "a row deleted that no clerk filed");
    std::set<qint64> passing;
    const QString passingKeys = t.onDisk(QStringLiteral("SELECT rowid FROM OTR3 WHERE VOZRAST = 90"));
    for (const QString &key : passingKeys.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        passing.insert(key.toLongLong());
    QVERIFY(passing == expected);

    // The server's change record: one entry for each acknowledged change, none for a refused one.
    if (TestDatabase::onServer()) {
        const auto audited = [&](const char *action) {
            return t.scalar(QStringLiteral("SELECT count(*) FROM orvelan_audit WHERE table_name = 'OTR3' AND action = '%1'")
                                .arg(QLatin1String(action)))
                .toLongLong();
        };
        QCOMPARE(audited("update"), qint64(logs.posts));
        QCOMPARE(audited("insert"), qint64(kPatients + logs.inserted.size()));
        QCOMPARE(audited("delete"), qint64(logs.deleted.size()));
    }
}

QTEST_GUILESS_MAIN(TestDepartment)
#include "test_department.moc"
