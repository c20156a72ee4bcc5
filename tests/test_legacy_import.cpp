// `orvelan-db import` run as a department runs it, on old table files written by pxlib.
#include "ToolProcess.h"
#include "CodePages.h"
#include "DatabaseUseLock.h"
#include "LegacyFixture.h"
#include "Database.h"
#include "Schema.h"
#include "TestDatabase.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>
#include <QTime>
#include <functional>
#include <iconv.h>
#include <pty.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvelan::fixture;

using namespace orvelan;

namespace {

using Run = ToolRun;

class Tool : public ToolProcess {
public:
    Tool() : ToolProcess(QStringLiteral(ORVELAN_DB_TOOL)) { QDir().mkpath(old()); }
    Run import(const QStringList &extra = {}) const { return (*this)(QStringList{"import", old()} + extra); }
    QString old() const { return dir.path() + "/old"; }
    QString file(const QString &name) const { return old() + "/" + name; }
    QString database() const { return (*this)({"alias"}).out.section('\t', 1).trimmed(); }

    // Rows of a query on the database file, columns joined by '|', rows by '\n'.
    QString rows(const QString &sql) const
    {
        sqlite3 *db = nullptr;
        QString out;
        if (sqlite3_open_v2(database().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
                out = QStringLiteral("SQL error: ") + QString::fromUtf8(sqlite3_errmsg(db));
            QStringList lines;
            while (st && sqlite3_step(st) == SQLITE_ROW) {
                QStringList cols;
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    cols << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
                lines << cols.join('|');
            }
            sqlite3_finalize(st);
            if (out.isEmpty())
                out = lines.join('\n');
        }
        sqlite3_close(db);
        return out;
    }

    // Every file of the old folder with a digest of its bytes.
    QMap<QString, QByteArray> digests() const
    {
        QMap<QString, QByteArray> out;
        for (const QString &name : QDir(old()).entryList(QDir::Files)) {
            QFile f(file(name));
            f.open(QIODevice::ReadOnly);
            out.insert(name, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
        }
        return out;
    }

    // Runs the tool on a terminal of its own (a pseudo-terminal); what the terminal showed.
    QString onTerminal(const QStringList &args) const
    {
        std::vector<QByteArray> storage{QByteArray(ORVELAN_DB_TOOL)}, environment;
        for (const QString &a : args)
            storage.push_back(a.toUtf8());
        for (const QString &e : env.toStringList())
            environment.push_back(e.toUtf8());
        std::vector<char *> argv, envp;
        for (QByteArray &a : storage)
            argv.push_back(a.data());
        for (QByteArray &e : environment)
            envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        int terminal = -1;
        const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid == 0) {
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        QByteArray shown;
        char buffer[4096];
        for (ssize_t n; pid > 0 && (n = read(terminal, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, int(n));
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
            close(terminal);
        }
        return QString::fromUtf8(shown);
    }
};

const QDate kBefore1900(1899, 12, 31);
const QDate k2030(2030, 6, 15);

// The intoxication cases, with fields in an order of their own, kinds the program does not
// keep, a field it does not know, and keys with gaps.
void writeCases(const QString &path, int codePage = 1251)
{
    OldTableWriter w(path,
                     {{"DIA", OldKind::Alpha, 250}, {"FIO", OldKind::Alpha, 40}, {"ID_O1", OldKind::AutoInc},
                      {"OT", OldKind::Long}, {"KOIKO", OldKind::Short}, {"SEX", OldKind::Alpha, 2},
                      {"DATAPOST", OldKind::Date}, {"DataVIP", OldKind::Date}, {"%ALC", OldKind::Number},
                      {"N IST", OldKind::Long}, {"DIADNOZ", OldKind::Alpha, 40}, {"LIST NETR", OldKind::Logical},
                      {"VREMIA_OTR", OldKind::Time}, {"IAG", OldKind::Timestamp}, {"OLDNOTE", OldKind::Alpha, 10}},
                     codePage);
    const QVariant blank;
    w.add({QString::fromUtf8("Отравление «№1» — ёж"), QString::fromUtf8("Иванов Иван Иванович"), 1, 1, 0,
           QString::fromUtf8("М"), kBefore1900, QDate(1900, 1, 10), 0.0, 101, "12", true, QTime(10, 30),
           QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), "x"});
    w.add({blank, QString::fromUtf8("Петрова Ёлка"), 5, 2, blank, QString::fromUtf8("Ж"), k2030, blank, blank, blank,
           blank, blank, blank, blank, blank});
    w.add({QString::fromUtf8("Этанол"), "O'Brien", 9, 1, -3, blank, QDate(1, 1, 1), QDate(9999, 12, 31), -2.5, 0, "7",
           false, blank, blank, blank});
}

// Text written in one code page as it reads in another, through iconv.
QString misread(const QString &text, int written, int read)
{
    QByteArray bytes = encode(text, written);
    iconv_t cd = iconv_open("UTF-8", ("CP" + std::to_string(read)).c_str());
    QByteArray out(bytes.size() * 4, '\0');
    char *src = bytes.data(), *dst = out.data();
    size_t inLeft = size_t(bytes.size()), outLeft = size_t(out.size());
    iconv(cd, &src, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    return QString::fromUtf8(out.constData(), int(out.size() - int(outLeft)));
}

QString repeatTo(const QString &unit, int n)
{
    QString s;
    while (s.size() < n)
        s += unit;
    return s.left(n);
}

}  // namespace

class TestLegacyImport : public QObject {
    Q_OBJECT
private slots:
    void valuesOfEveryKindComeOverAsTheyWere();
    void memosComeWholeInTheirCodePage();
    void keysKeptAndCountersContinue();
    void refusesAFilledDatabaseAndReplacesOnRequest();
    void damagedFilesStopTheImportAndChangeNothing();
    void progressIsABarOnATerminal();
    void codePageTablesAgreeWithIconv();
    void tableNamesThatAreNoFilesStopTheImport();
    void killedFirstImportLeavesNoDatabase();
    void ontoAServerAsIntoAFile();
};

void TestLegacyImport::valuesOfEveryKindComeOverAsTheyWere()
{
    Tool tool;
    writeCases(tool.file("OTR3.DB"));
    // A therapy table from a DOS machine: its header says 866.
    {
        OldTableWriter w(tool.file("fio.db"), {{"ID", OldKind::AutoInc}, {"FIO", OldKind::Alpha, 40}, {"ID_OBS", OldKind::Short},
                                               {"DATA_TO", OldKind::Date}, {"N IST", OldKind::Long}},
                         866);
        w.add({3, QString::fromUtf8("Щукин Ёж Эдуардович №2"), 4, QDate(1996, 5, 4), 2147483647});
    }
    // Payments kept their sums as money; the program keeps whole units.
    {
        OldTableWriter w(tool.file("Plata.DB"), {{"ID", OldKind::AutoInc}, {"SUMMA", OldKind::Money}, {"CHEK", OldKind::Long}});
        w.add({1, 1500.0, 7});
        w.add({2, 0.0, QVariant()});
        w.add({3, 99.5, -1});
        w.add({4, QVariant(), 0});
    }
    QFile::copy(tool.file("Plata.DB"), tool.file("OLDSTUFF.DB"));  // a table no one knows
    const auto before = tool.digests();

    const Run run = tool.import();
    QVERIFY2(run.code == 0, qPrintable(run.err + run.out));
    QCOMPARE(tool.digests(), before);  // the old files are only read

    // quote() tells a blank (NULL) from zero and a whole number from a fraction.
    const QString cases = tool.rows("SELECT ID_O1, quote(FIO), quote(OT), quote(KOIKO), quote(SEX), quote(DATAPOST), "
                                    "quote(DataVIP), quote(\"%ALC\"), quote(\"N IST\"), quote(DIADNOZ), quote(DIA), "
                                    "quote(PRICHINY) FROM OTR3 ORDER BY ID_O1");
    const QStringList expected = {
        QString::fromUtf8("1|'Иванов Иван Иванович'|1|0|'М'|'1899-12-31'|'1900-01-10'|0.0|101|'12'|'Отравление «№1» — ёж'|NULL"),
        QString::fromUtf8("5|'Петрова Ёлка'|2|NULL|'Ж'|'2030-06-15'|NULL|NULL|NULL|NULL|NULL|NULL"),
        QString::fromUtf8("9|'O''Brien'|1|-3|NULL|'0001-01-01'|'9999-12-31'|-2.5|0|'7'|'Этанол'|NULL"),
    };
    QCOMPARE(cases, expected.join('\n'));
    QCOMPARE(tool.rows("SELECT ID, FIO, ID_OBS, DATA_TO, \"N IST\" FROM FIO"),
             QString::fromUtf8("3|Щукин Ёж Эдуардович №2|4|1996-05-04|2147483647"));
    QCOMPARE(tool.rows("SELECT ID, quote(SUMMA), quote(CHEK) FROM PLATA ORDER BY ID"),
             QStringLiteral("1|1500|7\n2|0|NULL\n3|NULL|-1\n4|NULL|0"));

    // The report: counts per table, and every field that did not come over, named once.
    const QStringList lines = run.out.split('\n');
    auto line = [&](const QString &start) {
        for (const QString &l : lines)
            if (l.startsWith(start))
                return l.simplified();
        return QString();
    };
    // Blanks: the ten fields not brought over (three of kinds not kept, seven missing) in each row, and the blank values of rows 5 (six) and 9 (one).
    QCOMPARE(line("OTR3.db "), QStringLiteral("OTR3.db OTR3.DB 1251 3 3 3 0 0 37"));
    QCOMPARE(line("FIO.db "), QStringLiteral("FIO.db fio.db 866 1 1 1 0 0 9"));
    for (const char *note : {"поле «LIST NETR» вида «логическое» не переносится", "поле «VREMIA_OTR» вида «время» не переносится",
                             "поле «IAG» вида «дата и время» не переносится", "поле «OLDNOTE» есть только в старом файле",
                             "поля «PRICHINY» нет в старом файле: оставлено пустым",
                             "поле «SUMMA»: значений, которые не читаются как целое, оставлено пустыми: 1",
                             "Файлы неизвестных таблиц, пропущены: OLDSTUFF.DB"})
        QVERIFY2(run.out.count(QString::fromUtf8(note)) == 1, note);
    QVERIFY(!run.out.contains(QString::fromUtf8("поля «LIST NETR» нет")));  // it is there, of a kind not kept
    QVERIFY(run.out.contains(QStringLiteral("OTDEL1.db")));  // named among the tables the folder lacks
    // Without a terminal the progress is plain lines.
    QVERIFY2(run.err.contains(QString::fromUtf8("OTR3.DB: прочитано строк 3")), qPrintable(run.err));
    QVERIFY(!run.err.contains('\r'));
}

void TestLegacyImport::memosComeWholeInTheirCodePage()
{
    Tool tool;
    const QString longNote = repeatTo(QString::fromUtf8("Запись о лечении, строка с Ё и №.\r\n"), 5000);
    const QString atLeader = repeatTo(QString::fromUtf8("ж"), 240), pastLeader = repeatTo(QString::fromUtf8("щ"), 241);
    {
        // Lower-case names, memo file beside as .mb, DOS code page.
        OldTableWriter w(tool.file("kniga.db"), {{"ID", OldKind::AutoInc}, {"ID_TEMA", OldKind::Short}, {"ZAP", OldKind::Memo, 240}}, 866);
        w.add({1, 1, longNote});
        w.add({2, 1, QString::fromUtf8("Короткая запись")});
        w.add({3, 2, QVariant()});
        w.add({4, 2, atLeader});
        w.add({6, 2, pastLeader});
    }
    // Windows bytes under a header that says DOS, as a wrongly set up old machine left them.
    {
        OldTableWriter w(tool.file("TEMA.DB"), {{"ID", OldKind::AutoInc}, {"TEMA", OldKind::Alpha, 50}}, 1251);
        w.add({1, QString::fromUtf8("Совещание")});
    }
    {
        QFile f(tool.file("TEMA.DB"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(0x6A);
        f.write("\x62\x03", 2);  // 866
    }
    const auto before = tool.digests();
    const Run run = tool.import();
    QVERIFY2(run.code == 0, qPrintable(run.err + run.out));
    QCOMPARE(tool.digests(), before);

    QString expectedLong = longNote;
    expectedLong.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(tool.rows("SELECT ZAP FROM KNIGA WHERE ID = 1"), expectedLong);
    QCOMPARE(tool.rows("SELECT length(ZAP) FROM KNIGA WHERE ID = 1").toInt(), expectedLong.size());
    QCOMPARE(tool.rows("SELECT ID, quote(ZAP) FROM KNIGA WHERE ID IN (2, 3) ORDER BY ID"),
             QString::fromUtf8("2|'Короткая запись'\n3|NULL"));
    QCOMPARE(tool.rows("SELECT ZAP FROM KNIGA WHERE ID = 4"), atLeader);
    QCOMPARE(tool.rows("SELECT ZAP FROM KNIGA WHERE ID = 6"), pastLeader);
    QCOMPARE(tool.rows("SELECT TEMA FROM TEMA"), misread(QString::fromUtf8("Совещание"), 1251, 866));

    // Told the code page, every file is read in it, memos included.
    QVERIFY(tool.import({"--replace", "--codepage", "1251"}).code == 0);
    QCOMPARE(tool.rows("SELECT TEMA FROM TEMA"), QString::fromUtf8("Совещание"));
    QCOMPARE(tool.rows("SELECT ZAP FROM KNIGA WHERE ID = 2"), misread(QString::fromUtf8("Короткая запись"), 866, 1251));
}

void TestLegacyImport::keysKeptAndCountersContinue()
{
    Tool tool;
    writeCases(tool.file("OTR3.DB"));
    {
        OldTableWriter w(tool.file("OT_R.DB"), {{"ID", OldKind::AutoInc}, {"MKB", OldKind::Alpha, 40}});
        w.add({7, "T51.0"});
        w.add({9, "T42.4"});
        w.add({12, "T40.2"});
        w.remove(1);  // entry 9 deleted; a stale copy of entry 12 stays behind the block's used part
    }
    setHeaderAutoIncrement(tool.file("OT_R.DB"), 40);  // entries up to 39 existed once
    {
        // Wider than our field: cut, and reported; a key given twice: the second row is skipped.
        OldTableWriter w(tool.file("SOTR.DB"), {{"ID", OldKind::AutoInc}, {"FIO", OldKind::Alpha, 60}});
        w.add({1, repeatTo(QString::fromUtf8("Ю"), 45)});
        w.add({2, QString::fromUtf8("Короткое") + QString(35, ' ')});  // only blanks past 40: not reported
        w.add({1, QString::fromUtf8("Двойник")});
    }
    const Run run = tool.import();
    QVERIFY2(run.code == 0, qPrintable(run.err + run.out));
    QCOMPARE(tool.rows("SELECT group_concat(ID) FROM (SELECT ID FROM OT_R ORDER BY ID)"), QStringLiteral("7,12"));
    QVERIFY(!run.out.contains("OT_R.db: пропущено"));
    QCOMPARE(tool.rows("SELECT FIO FROM SOTR ORDER BY ID"), repeatTo(QString::fromUtf8("Ю"), 40) + "\n" + QString::fromUtf8("Короткое") + QString(32, ' '));
    QVERIFY2(run.out.contains(QString::fromUtf8("SOTR.db: пропущено строк 1: ключ ID повторяется")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("SOTR.db\\s+SOTR.DB\\s+1251\\s+3\\s+3\\s+2\\s+1\\s+1\\s"))),
             qPrintable(run.out));

    // New rows take keys after the highest imported one, or after the old counter when higher.
    QVERIFY(tool({"query", "INSERT INTO OTR3.db (FIO) VALUES ('Новый')"}).code == 0);
    QVERIFY(tool({"query", "INSERT INTO OT_R.db (MKB) VALUES ('T52')"}).code == 0);
    QVERIFY(tool({"query", "INSERT INTO SOTR.db (FIO) VALUES ('Новый')"}).code == 0);
    QCOMPARE(tool.rows("SELECT max(ID_O1) FROM OTR3"), QStringLiteral("10"));
    QCOMPARE(tool.rows("SELECT max(ID) FROM OT_R"), QStringLiteral("41"));
    QCOMPARE(tool.rows("SELECT max(ID) FROM SOTR"), QStringLiteral("3"));
    // The links between them hold: case 1 still names entry 12.
    QCOMPARE(tool.rows("SELECT MKB FROM OTR3, OT_R WHERE ID_O1 = 1 AND CAST(DIADNOZ AS INTEGER) = ID"), QStringLiteral("T40.2"));
}

void TestLegacyImport::refusesAFilledDatabaseAndReplacesOnRequest()
{
    Tool tool;
    QVERIFY(tool({"demo", "--patients", "50"}).code == 0);
    const QString demoCases = tool.rows("SELECT * FROM OTR3 ORDER BY ID_O1");
    const QString demoStaff = tool.rows("SELECT * FROM SOTR ORDER BY ID");
    writeCases(tool.file("OTR3.DB"));

    const Run refused = tool.import();
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains("--replace") && refused.err.contains("OTR3.db"), qPrintable(refused.err));
    QCOMPARE(tool.rows("SELECT * FROM OTR3 ORDER BY ID_O1"), demoCases);

    {
        // While the program runs, its database is not replaced under it.
        const auto running = orvelan::DatabaseUseLock::tryLock(tool.database(), orvelan::DatabaseUseLock::Shared);
        QVERIFY(running);
        const Run busy = tool.import({"--replace"});
        QCOMPARE(busy.code, 1);
        QVERIFY2(busy.err.contains(QString::fromUtf8("открыта другой программой: процесс")), qPrintable(busy.err));
        QCOMPARE(tool.rows("SELECT * FROM OTR3 ORDER BY ID_O1"), demoCases);
    }
    {
        // A damaged file met after the cases were replaced takes the whole replacement back.
        const QString demoNotes = tool.rows("SELECT * FROM KNIGA ORDER BY ID");
        {
            OldTableWriter w(tool.file("KNIGA.DB"), {{"ID", OldKind::AutoInc}, {"ZAP", OldKind::Memo, 20}});
            w.add({1, repeatTo(QString::fromUtf8("текст "), 600)});
        }
        QVERIFY(QFile::remove(tool.file("KNIGA.MB")));
        const Run broken = tool.import({"--replace"});
        QCOMPARE(broken.code, 1);
        QVERIFY2(broken.err.contains("KNIGA"), qPrintable(broken.err));
        QCOMPARE(tool.rows("SELECT * FROM OTR3 ORDER BY ID_O1"), demoCases);
        QCOMPARE(tool.rows("SELECT * FROM KNIGA ORDER BY ID"), demoNotes);
        QVERIFY(QFile::remove(tool.file("KNIGA.DB")));
    }
    const Run replaced = tool.import({"--replace"});
    QVERIFY2(replaced.code == 0, qPrintable(replaced.err));
    QCOMPARE(tool.rows("SELECT group_concat(ID_O1) FROM (SELECT ID_O1 FROM OTR3 ORDER BY ID_O1)"), QStringLiteral("1,5,9"));
    QCOMPARE(tool.rows("SELECT * FROM SOTR ORDER BY ID"), demoStaff);  // not in the folder: kept
    // The counter never goes back: the demo's cases had handed out higher keys.
    QVERIFY(tool({"query", "INSERT INTO OTR3.db (FIO) VALUES ('Новый')"}).code == 0);
    QVERIFY(tool.rows("SELECT max(ID_O1) FROM OTR3").toInt() > 20);
}

void TestLegacyImport::damagedFilesStopTheImportAndChangeNothing()
{
    struct Case {
        const char *name;
        const char *file;   // the file the message must name
        std::function<void(Tool &)> damage;
        std::function<qint64(Tool &)> offset;  // where the fault is, from the format's layout
    };
    const QString memo = repeatTo(QString::fromUtf8("текст "), 600);
    auto writeNotes = [&](Tool &t) {
        OldTableWriter w(t.file("KNIGA.DB"), {{"ID", OldKind::AutoInc}, {"ZAP", OldKind::Memo, 20}});
        w.add({1, memo});
    };
    auto patch = [](const QString &path, qint64 at, const QByteArray &bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(at);
        f.write(bytes);
    };
    // The table header's length (bytes 2-3) and its block size in KiB (byte 5).
    auto header = [](const QString &path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray h = f.read(6);
        return std::pair<qint64, qint64>(uchar(h[2]) | (uchar(h[3]) << 8), uchar(h[5]) * 1024);
    };
    const Case cases[] = {
        {"header cut short", "OTR3.DB", [](Tool &t) { QFile::resize(t.file("OTR3.DB"), 60); }, [](Tool &) { return 60; }},
        {"header longer than the file", "OTR3.DB", [&](Tool &t) { patch(t.file("OTR3.DB"), 2, QByteArray("\x00\xF0", 2)); },
         [](Tool &) { return 2; }},
        {"data block cut", "OTR3.DB", [&](Tool &t) { QFile::resize(t.file("OTR3.DB"), header(t.file("OTR3.DB")).first + 100); },
         [&](Tool &t) { return header(t.file("OTR3.DB")).first + 100; }},  // where the file ends inside the block
        {"block chain pointing past the end", "OTR3.DB", [&](Tool &t) { patch(t.file("OTR3.DB"), 0x0E, QByteArray("\x09\x00", 2)); },
         [&](Tool &t) {
             const auto [length, block] = header(t.file("OTR3.DB"));
             return length + 8 * block;  // where block 9 would start
         }},
        // The first record's memo pointer: after the block's 6-byte header, the 4-byte key and the 20 characters kept in the row.
        {"memo file missing", "KNIGA", [&](Tool &t) { writeNotes(t); QFile::remove(t.file("KNIGA.MB")); },
         [&](Tool &t) { return header(t.file("KNIGA.DB")).first + 6 + 4 + 20; }},
        // What the record points at lies past the cut: the memo's text after the 9-byte header of a block
        // of its own, or its entry (5 bytes each from byte 12) in a block shared by short memos.
        {"memo file cut", "KNIGA.MB", [&](Tool &t) { writeNotes(t); QFile::resize(t.file("KNIGA.MB"), 4096 + 100); },
         [&](Tool &t) {
             QFile f(t.file("KNIGA.DB"));
             f.open(QIODevice::ReadOnly);
             f.seek(header(t.file("KNIGA.DB")).first + 6 + 4 + 20);
             const QByteArray p = f.read(4);
             const qint64 block = (uchar(p[1]) << 8) | (uchar(p[2]) << 16) | (qint64(uchar(p[3])) << 24), index = uchar(p[0]);
             return index == 0xFF ? block + 9 : block + 12 + 5 * index;
         }},
        {"memo pointer to garbage", "KNIGA.MB", [&](Tool &t) {
             writeNotes(t);
             patch(t.file("KNIGA.MB"), 4096, QByteArray("\x07", 1));
         }, [](Tool &) { return 4096; }},  // the block's kind
    };
    for (const Case &c : cases) {
        for (const bool existing : {false, true}) {
            Tool tool;
            if (existing)
                QVERIFY(tool({"create"}).code == 0);
            writeCases(tool.file("OTR3.DB"));
            {
                OldTableWriter w(tool.file("OT_R.DB"), {{"ID", OldKind::AutoInc}, {"MKB", OldKind::Alpha, 40}});
                w.add({1, "T51.0"});
            }
            c.damage(tool);
            const Run run = tool.import();
            QVERIFY2(run.code == 1, c.name);
            const QString at = QString::fromUtf8("смещение %1,").arg(c.offset(tool));
            QVERIFY2(run.err.contains(QString::fromUtf8(c.file)) && run.err.contains(at),
                     qPrintable(QString::fromUtf8(c.name) + ": " + run.err + " wanted " + at));
            // Nothing came over: no database where there was none, no row where there was an empty one.
            if (existing)
                QCOMPARE(tool.rows("SELECT (SELECT count(*) FROM OT_R) + (SELECT count(*) FROM OTR3)"), QStringLiteral("0"));
            else
                QVERIFY2(!QFileInfo::exists(tool.database()), c.name);
        }
    }
}

void TestLegacyImport::progressIsABarOnATerminal()
{
    Tool tool;
    {
        OldTableWriter w(tool.file("OT_R.DB"), {{"ID", OldKind::AutoInc}, {"MKB", OldKind::Alpha, 40}});
        for (int i = 1; i <= 9000; ++i)
            w.add({i, QStringLiteral("T%1").arg(i)});
    }
    const QString shown = tool.onTerminal({"import", tool.old()});
    QVERIFY2(shown.contains(QString::fromUtf8("Перенесено таблиц: 1, строк: 9000")), qPrintable(shown));
    // One line redrawn in place as the rows are read, ending full, not a line per step.
    const QString bar = QStringLiteral("OT_R.DB").leftJustified(16) + QStringLiteral(" [%1%2] %3 / 9000");
    QVERIFY2(shown.contains("\r" + bar.arg(QString(), QString(30, '.')).arg(0)), qPrintable(shown));
    QVERIFY2(shown.contains("\r" + bar.arg(QString(30, '#'), QString()).arg(9000)), qPrintable(shown));
    QVERIFY(shown.count('\r') - shown.count("\r\n") >= 3);  // the start, rows between, the end
    QVERIFY(!shown.contains(QString::fromUtf8("прочитано")));
}

void TestLegacyImport::codePageTablesAgreeWithIconv()
{
    for (const int page : {866, 1251}) {
        const orvelan::legacy::CodePage cp(page);
        QVERIFY(cp.isValid());
        iconv_t cd = iconv_open("UTF-8", ("CP" + std::to_string(page)).c_str());
        QVERIFY(cd != iconv_t(-1));
        int compared = 0;
        for (int b = 0; b < 256; ++b) {
            char in[1] = {char(b)}, out[8] = {};
            char *src = in, *dst = out;
            size_t inLeft = 1, outLeft = sizeof out;
            if (iconv(cd, &src, &inLeft, &dst, &outLeft) == size_t(-1))
                continue;  // a byte the code page leaves unassigned
            const unsigned char byte = static_cast<unsigned char>(b);
            std::string ours;
            cp.appendUtf8(ours, &byte, 1);
            QCOMPARE(QString::fromStdString(ours), QString::fromUtf8(out, int(sizeof out - outLeft)));
            QCOMPARE(cp.toQString(&byte, 1), QString::fromUtf8(out, int(sizeof out - outLeft)));
            ++compared;
        }
        iconv_close(cd);
        QVERIFY(compared >= 255);
    }
}

// A table's file that is there but is no file to read (a folder, a link to nothing) is not a
// table the folder lacks: the import stops, as for a damaged file, and replaces nothing.
void TestLegacyImport::tableNamesThatAreNoFilesStopTheImport()
{
    for (const bool existing : {false, true}) {
        for (const char *kind : {"folder", "dangling link"}) {
            const QString what = QString::fromLatin1(kind);
            Tool tool;
            if (existing)
                QVERIFY(tool({"demo", "--patients", "20", "--seed", "8"}).code == 0);
            const QString before = existing ? tool.rows("SELECT count(*) FROM OT_R") : QString();
            {
                OldTableWriter w(tool.file("OT_R.DB"), {{"ID", OldKind::AutoInc}, {"MKB", OldKind::Alpha, 40}});
                w.add({1, "T51.0"});
            }
            if (what == QLatin1String("folder"))
                QVERIFY(QDir().mkpath(tool.file("OTR3.DB")));
            else
                QVERIFY(QFile::link(tool.file("gone.DB"), tool.file("OTR3.DB")));
            const Run run = tool.import({"--replace"});
            const QString name = existing ? QStringLiteral("into a database, ") + what : what;
            QVERIFY2(run.code == 1, qPrintable(name));
            QVERIFY2(run.err.contains("OTR3.DB") && run.err.contains(what == QLatin1String("folder") ? QString::fromUtf8("папка")
                                                                                                    : QString::fromUtf8("ссылка")),
                     qPrintable(name + ": " + run.err));
            if (existing)
                QCOMPARE(tool.rows("SELECT count(*) FROM OT_R"), before);
            else
                QVERIFY2(!QFileInfo::exists(tool.database()), qPrintable(name));
        }
    }
}

// A first import killed while it writes leaves no database at the alias (a file without tables
// would open as an empty department); the next import clears what it left and goes through.
void TestLegacyImport::killedFirstImportLeavesNoDatabase()
{
    Tool tool;
    {
        OldTableWriter w(tool.file("OT_R.DB"), {{"ID", OldKind::AutoInc}, {"MKB", OldKind::Alpha, 40}});
        for (int i = 1; i <= 20000; ++i)
            w.add({i, QStringLiteral("T%1").arg(i)});
    }
    writeCases(tool.file("OTR3.DB"));
    const QString database = tool.database();
    QProcess import;
    import.setProcessEnvironment(tool.env);
    import.setReadChannel(QProcess::StandardError);
    import.start(QStringLiteral(ORVELAN_DB_TOOL), {"import", tool.old()});
    QVERIFY(import.waitForStarted());
    // The first table has begun: its tables are made and rows are going in.
    QByteArray said;
    while (!said.contains("строк в заголовке") && import.waitForReadyRead(20000))
        said += import.readAllStandardError();
    import.kill();
    QVERIFY(import.waitForFinished());
    QVERIFY2(said.contains("строк в заголовке"), said.constData());
    QVERIFY2(!QFileInfo::exists(database), "a database without its tables was left");

    const Run again = tool.import();
    QCOMPARE(again.code, 0);
    QCOMPARE(tool.rows("SELECT count(*) FROM OT_R"), QStringLiteral("20000"));
    QCOMPARE(QDir(QFileInfo(database).absolutePath()).entryList({"*.importing*"}, QDir::Files), QStringList());
}

// Every row of a table through the engine, in key order, each value as text with its kind; dates
// and numbers compare alike on both storages.
QString engineRows(const QString &where, const QString &table, const QString &fields)
{
    auto db = Database::openFile(where);
    Statement st(*db, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(fields, quoteIdent(table)));
    QStringList lines;
    while (st.step()) {
        QStringList cols;
        for (int i = 0; i < st.columnCount(); ++i) {
            const QVariant v = st.column(i);
            cols << (v.isNull() ? QStringLiteral("NULL")
                     : v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int
                         ? QString::number(v.toDouble())
                         : QLatin1Char('\'') + v.toString() + QLatin1Char('\''));
        }
        lines << cols.join('|');
    }
    return lines.join('\n');
}

// The same old folder imported onto a server database holds what it holds in a file: values,
// keys and counters; a filled server database is refused, replaced on request, and its counters
// never go back.
void TestLegacyImport::ontoAServerAsIntoAFile()
{
    if (!TestDatabase::onServer())
        QSKIP("needs a server: ORVELAN_TEST_SERVER");
    TestDatabase server(false);
    Tool intoFile, ontoServer;
    for (const Tool *tool : {&intoFile, &ontoServer}) {
        writeCases(tool->file("OTR3.DB"));
        {
            OldTableWriter w(tool->file("OT_R.DB"), {{"ID", OldKind::AutoInc}, {"MKB", OldKind::Alpha, 40}});
            w.add({7, "T51.0"});
            w.add({12, "T40.2"});
        }
        setHeaderAutoIncrement(tool->file("OT_R.DB"), 40);
    }
    QCOMPARE(ontoServer({"alias", server.path()}).code, 0);
    Database::closeAll();
    const Run file = intoFile.import();
    QVERIFY2(file.code == 0, qPrintable(file.err + file.out));
    const Run run = ontoServer.import();
    QVERIFY2(run.code == 0, qPrintable(run.err + run.out));
    QVERIFY2(run.out.contains(server.path()), qPrintable(run.out));
    QVERIFY2(run.err.contains(QString::fromUtf8("OTR3: записано на сервер строк 3")), qPrintable(run.err));

    const QString cases = QStringLiteral("ID_O1, FIO, OT, KOIKO, SEX, DATAPOST, DataVIP, \"%ALC\", \"N IST\", DIADNOZ, DIA, PRICHINY");
    const QString expected = engineRows(intoFile.database(), "OTR3", cases);
    QVERIFY(expected.count('\n') == 2);
    QCOMPARE(engineRows(server.path(), "OTR3", cases), expected);
    QCOMPARE(engineRows(server.path(), "OT_R", "ID, MKB"), engineRows(intoFile.database(), "OT_R", "ID, MKB"));
    Database::closeAll();

    // New keys after the highest imported one, or after the old counter when higher.
    QVERIFY(ontoServer({"query", "INSERT INTO OTR3.db (FIO) VALUES ('Новый')"}).code == 0);
    QVERIFY(ontoServer({"query", "INSERT INTO OT_R.db (MKB) VALUES ('T52')"}).code == 0);
    QCOMPARE(server.scalar("SELECT max(ID_O1) FROM OTR3"), QStringLiteral("10"));
    QCOMPARE(server.scalar("SELECT max(ID) FROM OT_R"), QStringLiteral("41"));

    const Run refused = ontoServer.import();
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains("--replace") && refused.err.contains("OTR3.db"), qPrintable(refused.err));
    QCOMPARE(server.scalar("SELECT count(*) FROM OTR3"), QStringLiteral("4"));
    Database::closeAll();

    const Run replaced = ontoServer.import({"--replace"});
    QVERIFY2(replaced.code == 0, qPrintable(replaced.err + replaced.out));
    QCOMPARE(engineRows(server.path(), "OTR3", cases), expected);
    Database::closeAll();
    QVERIFY(ontoServer({"query", "INSERT INTO OT_R.db (MKB) VALUES ('T53')"}).code == 0);
    QCOMPARE(server.scalar("SELECT max(ID) FROM OT_R"), QStringLiteral("42"));  // 41 was handed out before
}

QTEST_GUILESS_MAIN(TestLegacyImport)
#include "test_legacy_import.moc"
