// A department in a test: several processes act as workstations on one database at once. Clerks
// change the same few patients as fast as they can; a ward holds a sorted, filtered view and
// reads it again and again. Afterwards every acknowledged post must stand in an unbroken chain
// per patient (each one read the value the one before it wrote: nothing was written over
// unawares), the last of each chain is what the table holds, the view never showed a row
// twice nor lost one, and on a server the change record holds one entry per post.
#include "Dataset.h"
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
constexpr int kOperations = 250;

struct Post {
    QString read, written;
};

}  // namespace

class TestDepartment : public QObject {
    Q_OBJECT
private slots:
    void noAcknowledgedPostIsLost();
};

void TestDepartment::noAcknowledgedPostIsLost()
{
    TestDatabase t;
    for (int i = 0; i < kPatients; ++i)
        t.exec(QStringLiteral("INSERT INTO OTR3 (FIO, VOZRAST, DIA) VALUES ('Пациент %1', %2, 'start-%1')").arg(i).arg(20 + i));
    t.close();

    QTemporaryDir logs;
    std::vector<std::unique_ptr<QProcess>> clerks;
    for (int c = 0; c < kClerks; ++c) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(ORVELAN_CLERK),
                 {t.path(), QStringLiteral("c%1").arg(c), QString::number(kOperations), QString::number(100 + c),
                  logs.filePath(QStringLiteral("c%1.log").arg(c))});
        QVERIFY(p->waitForStarted());
        clerks.push_back(std::move(p));
    }

    // The ward: a view sorted by name and filtered to some ages, read again while the clerks work.
    Dataset ward;
    ward.setTableName(QStringLiteral("OTR3.db"));
    ward.open();
    ward.setSortField(QStringLiteral("FIO"), false);
    ward.setValueFilter(QStringLiteral("VOZRAST"), {20, 22, 23, 25});
    int reads = 0;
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
            names << ward.rowValue(r, ward.fieldIndex(QStringLiteral("FIO"))).toString();
        }
        QCOMPARE(names, QStringList({"Пациент 5", "Пациент 3", "Пациент 2", "Пациент 0"}));
        ++reads;
        QTest::qWait(20);
    }
    QVERIFY(reads > 0);
    for (auto &p : clerks) {
        QVERIFY(p->state() == QProcess::NotRunning || p->waitForFinished(120000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }

    // Every acknowledged post, per patient, keyed by the value it read.
    std::map<qint64, std::map<QString, Post>> chains;
    int posts = 0, conflicts = 0;
    for (int c = 0; c < kClerks; ++c) {
        QFile f(logs.filePath(QStringLiteral("c%1.log").arg(c)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.last(), QStringLiteral("done"));
        for (const QString &line : lines) {
            const QStringList w = line.split(QLatin1Char(' '));
            if (w[0] == QLatin1String("post")) {
                ++posts;
                auto &chain = chains[w[1].toLongLong()];
                // Two acknowledged posts that read the same value: one wrote over the other.
                QVERIFY2(chain.emplace(w[2], Post{w[2], w[3]}).second,
                         qPrintable(QStringLiteral("row %1: two posts over «%2»").arg(w[1], w[2])));
            } else if (w[0] == QLatin1String("conflict")) {
                ++conflicts;
            }
        }
    }
    qInfo("%d posts acknowledged, %d refused as changed elsewhere, %d reads of the ward's view", posts, conflicts, reads);
    QVERIFY(posts > kOperations);  // the clerks got on with their work
    QVERIFY(conflicts > 0);        // and did meet each other

    // Each patient's chain runs unbroken from its first value to what the table holds now.
    const QStringList stored = t.onDisk(QStringLiteral("SELECT rowid, DIA FROM OTR3 ORDER BY rowid")).split(QLatin1Char('\n'));
    QCOMPARE(stored.size(), kPatients);
    int i = 0;
    for (const QString &row : stored) {
        const qint64 key = row.section(QLatin1Char('|'), 0, 0).toLongLong();
        QString value = QStringLiteral("start-%1").arg(i++);
        auto &chain = chains[key];
        size_t followed = 0;
        for (auto it = chain.find(value); it != chain.end(); it = chain.find(value)) {
            value = it->second.written;
            ++followed;
        }
        QCOMPARE(followed, chain.size());  // every acknowledged post is a link of the chain
        QCOMPARE(row.section(QLatin1Char('|'), 1), value);
    }

    // The server's change record: one entry for each acknowledged post, none for a refused one.
    if (TestDatabase::onServer())
        QCOMPARE(t.scalar(QStringLiteral("SELECT count(*) FROM orvelan_audit WHERE table_name = 'OTR3' AND action = 'update'")),
                 QString::number(posts));
}

QTEST_GUILESS_MAIN(TestDepartment)
#include "test_department.moc"
