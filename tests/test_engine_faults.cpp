// The engine under hostile input: search patterns that would make a backtracking matcher run for
// minutes, damaged alias settings, values a field cannot hold, monstrous values in messages, and
// SQL texts that hide a second statement or a table name behind a comment.
#include "Alias.h"
#include "Database.h"
#include "Dataset.h"
#include "EngineError.h"
#include "FieldValue.h"
#include "RussianCollation.h"
#include "Schema.h"
#include "SqlLike.h"
#include "SqlTranslator.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <sqlite3.h>

using namespace orvelan;

namespace {

QString engineMessage(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EngineError &e) {
        return e.message();
    }
    return {};
}

qsizetype characters(const QString &s) { return s.toUcs4().size(); }

// LIKE through SQL on the engine's connection, with or without an escape character.
bool sqlLike(TestDatabase &t, const QString &text, const QString &pattern, const QString &escape = {})
{
    Statement st(t.db(), escape.isEmpty() ? QStringLiteral("SELECT ?1 LIKE ?2")
                                                   : QStringLiteral("SELECT ?1 LIKE ?2 ESCAPE ?3"));
    st.bind(1, text);
    st.bind(2, pattern);
    if (!escape.isEmpty())
        st.bind(3, escape);
    if (!st.step())
        return false;
    return st.column(0).toInt() == 1;
}

// What LIKE means, written independently: case folded as QString folds it, Ё taken for Е,
// "%" any run of characters, "_" one character, blanks at the end of the text not counting.
bool referenceLike(const QString &pattern, const QString &text)
{
    const auto fold = [](QString s) { return s.toLower().replace(QChar(0x0451), QChar(0x0435)); };
    QString re;
    for (const QChar c : fold(pattern))
        re += c == QLatin1Char('%') ? QStringLiteral(".*")
              : c == QLatin1Char('_') ? QStringLiteral(".")
                                      : QRegularExpression::escape(QString(c));
    const QRegularExpression rx(QStringLiteral("^(?:%1) *$").arg(re), QRegularExpression::DotMatchesEverythingOption);
    return rx.match(fold(text)).hasMatch();
}

FieldDef field(const char *name, FieldKind kind, int width = 0) { return FieldDef{QString::fromUtf8(name), kind, width}; }

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Damages the stored record whose text field starts with `text` (a table of a counter and one
// text, such as OTR4): its header is made to claim more bytes than the record holds, which
// SQLite reports as a damaged file when the record is read. The rows must be in the main file
// (checkpointed), and connections opened afterwards see the damage.
void breakRecordHeader(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const QByteArray bytes = f.readAll();
    const qsizetype at = bytes.indexOf(text);
    QVERIFY(at >= 3 && bytes.indexOf(text, at + 1) < 0);
    QCOMPARE(int(bytes[at - 3]), 3);  // header length: itself, the null counter, the text's type
    QCOMPARE(int(bytes[at - 2]), 0);
    QVERIFY(f.seek(at - 3));
    QCOMPARE(f.write("\x7f", 1), qint64(1));
}

}  // namespace

class TestEngineFaults : public QObject {
    Q_OBJECT
private slots:
    void likeCostStaysWithinItsBudget_data();
    void likeCostStaysWithinItsBudget();
    void likeAgreesWithAnIndependentReading();
    void likeTakesYoForYe_data();
    void likeTakesYoForYe();
    void unreadableAliasSettingsAreAnError_data();
    void unreadableAliasSettingsAreAnError();
    void readableAliasSettingsStillResolve();
    void valuesAFieldCannotHoldAreRefused_data();
    void valuesAFieldCannotHoldAreRefused();
    void datesAtTheEndsOfTheRangeAreKept();
    void textIsCutWhereACharacterEnds_data();
    void textIsCutWhereACharacterEnds();
    void refusedValuesAreQuotedShort();
    void severalStatementsAreRefusedBeforeAnyRuns();
    void commentsDoNotHideTableNames_data();
    void commentsDoNotHideTableNames();
    void failedOpenLeavesTheDatasetClosed();
    void committedPostStandsOnTheStoredRow();
    void failedMoveLeavesTheCursorWhereItWas();
    void integersPast32BitsAreShownAsStored();
    void writesIntoAFileMovedAwayAreRefused_data();
    void writesIntoAFileMovedAwayAreRefused();
    void textsSqliteWouldReadOtherwiseAreRefused();
    void liveQueryConditionsAreReadNotCut_data();
    void liveQueryConditionsAreReadNotCut();
};

void TestEngineFaults::likeCostStaysWithinItsBudget_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    const QString tenA = QString::fromUtf8("%а%а%а%а%а%а%а%а%а%а%я");
    // A matcher that retries every "%" tries each way of placing ten а among forty letters
    // (about 850 million); one that retries only the last "%" stays near pattern × text.
    QTest::newRow("forty letters") << tenA << QString(40, QChar(0x0430)) << false;
    QTest::newRow("four thousand letters") << tenA << QString(4000, QChar(0x0430)) << false;
    QTest::newRow("a real name") << tenA << QString::fromUtf8("Абдурахманова Амина Абдулкадыровна Ааа") << false;
    QTest::newRow("found at the very end") << tenA << QString(39, QChar(0x0430)) + QChar(0x044F) << true;
    QTest::newRow("underscores after percents") << QString::fromUtf8("%_%_%_%_%_%_%_%_%я") << QString(40, QChar(0x0451))
                                                << false;
    QTest::newRow("pairs") << QString::fromUtf8("%аа%аа%аа%аа%б") << QString(400, QChar(0x0430)) << false;
    QTest::newRow("latin") << QStringLiteral("%a%a%a%a%a%a%a%a%a%a%b") << QString(400, QLatin1Char('a')) << false;
    QTest::newRow("trailing blanks") << QString::fromUtf8("%а%а%а%а%а%я") << QString(40, QChar(0x0430)) + QString(40, QLatin1Char(' '))
                                     << false;
}

void TestEngineFaults::likeCostStaysWithinItsBudget()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    long long steps = 0;
    QCOMPARE(likeMatch(pattern.toUtf8().toStdString(), text.toUtf8().toStdString(), 0, &steps), matches);
    const long long budget = (characters(pattern) + 1) * (characters(text) + 1);
    QVERIFY2(steps > 0 && steps <= budget, qPrintable(QStringLiteral("%1 steps, budget %2").arg(steps).arg(budget)));
    // The same pattern through SQL, as the surname search sends it.
    TestDatabase t;
    QCOMPARE(sqlLike(t, text, pattern), matches);
}

void TestEngineFaults::likeAgreesWithAnIndependentReading()
{
    // Random short patterns and names over a few letters, both cases, Ё and Е, blanks and
    // wildcards: every answer must agree with the regular expression, within the budget.
    QRandomGenerator random(20240301);
    const QString letters = QString::fromUtf8("аАеЕёЁя ");
    const QString wildcards = QStringLiteral("%_");
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        QString pattern, text;
        const int patternLength = random.bounded(8);
        for (int i = 0; i < patternLength; ++i)
            pattern += random.bounded(3) == 0 ? wildcards[random.bounded(2)] : letters[random.bounded(letters.size())];
        const int textLength = random.bounded(10);
        for (int i = 0; i < textLength; ++i)
            text += letters[random.bounded(letters.size())];
        long long steps = 0;
        const bool ours = likeMatch(pattern.toUtf8().toStdString(), text.toUtf8().toStdString(), 0, &steps);
        const bool expected = referenceLike(pattern, text);
        QVERIFY2(ours == expected, qPrintable(QStringLiteral("«%1» LIKE «%2»: %3").arg(text, pattern).arg(ours)));
        QVERIFY(steps <= (characters(pattern) + 1) * (characters(text) + 1));
        found += ours ? 1 : 0;
    }
    QVERIFY(found > 1000 && found < 19000);  // the sample holds both answers in number
}

void TestEngineFaults::likeTakesYoForYe_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("escape");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("е finds ё") << "Семенов" << "" << "Семёнов" << true;
    QTest::newRow("ё finds е") << "Семёнов" << "" << "Семенов" << true;
    QTest::newRow("upper Ё finds lower е") << "СЕМЁНОВ%" << "" << "семенова" << true;
    QTest::newRow("Ё at the start") << "Ёлкин" << "" << "елкин" << true;
    QTest::newRow("ё inside percents") << "%ё%" << "" << "Петров" << true;
    QTest::newRow("ё is still no other letter") << "Сёмин" << "" << "Сомин" << false;
    QTest::newRow("_ takes Ё as one character") << "Сем_нов" << "" << "СемЁнов" << true;
    QTest::newRow("_ _ is two characters") << "Сем__нов" << "" << "Семёнов" << false;
    QTest::newRow("escaped _ is itself") << "Сем\\_нов" << "\\" << "Сем_нов" << true;
    QTest::newRow("escaped _ is no wildcard") << "Сем\\_нов" << "\\" << "Семенов" << false;
    QTest::newRow("escaped %") << "100\\%" << "\\" << "100%" << true;
    QTest::newRow("escaped % is no wildcard") << "100\\%" << "\\" << "1000" << false;
}

void TestEngineFaults::likeTakesYoForYe()
{
    QFETCH(QString, pattern);
    QFETCH(QString, escape);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(likeMatch(pattern.toUtf8().toStdString(), text.toUtf8().toStdString(), escape.isEmpty() ? 0 : escape[0].unicode()),
             matches);
    TestDatabase t;
    QCOMPARE(sqlLike(t, text, pattern, escape), matches);
    // And as the surname search meets it: a stored name, a typed beginning.
    if (escape.isEmpty()) {
        t.exec(QStringLiteral("INSERT INTO OTR3 (FIO) VALUES ('%1')").arg(text));
        Statement st(t.db(), QStringLiteral("SELECT count(*) FROM OTR3 WHERE FIO LIKE ?1"));
        st.bind(1, pattern);
        QVERIFY(st.step());
        QCOMPARE(st.column(0).toInt(), matches ? 1 : 0);
    }
}

void TestEngineFaults::unreadableAliasSettingsAreAnError_data()
{
    QTest::addColumn<QString>("place");       // what stands at the settings file's name
    QTest::addColumn<QByteArray>("content");  // for a file
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("mendable");       // setting the alias writes what was missing
    QTest::newRow("a folder in its place") << "folder" << QByteArray() << "это папка" << false;
    QTest::newRow("section never closed") << "file" << QByteArray("[aliases\nOrvelan=/tmp/x.sqlite\n") << "строка 1" << false;
    QTest::newRow("no equals sign") << "file" << QByteArray("[aliases]\nOrvelan /tmp/x.sqlite\n") << "строка 2" << false;
    QTest::newRow("not UTF-8") << "file" << QByteArray("[aliases]\nOrvelan=/tmp/\xff\xfe.sqlite\n") << "строка 2" << false;
    QTest::newRow("binary garbage") << "file" << QByteArray("\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00", 10) << "строка 1" << false;
    QTest::newRow("an empty file") << "file" << QByteArray() << "пусты: нет псевдонима Orvelan" << true;
    QTest::newRow("without the alias") << "file" << QByteArray("; moved elsewhere\n[aliases]\nOther=/tmp/x.sqlite\n")
                                       << "нет строки «Orvelan=" << true;
    QTest::newRow("the alias in another section") << "file" << QByteArray("[paths]\nOrvelan=/tmp/x.sqlite\n")
                                                  << "нет строки «Orvelan=" << true;
    QTest::newRow("a link to nothing") << "dangling link" << QByteArray() << "ссылка на несуществующий файл" << false;
}

void TestEngineFaults::unreadableAliasSettingsAreAnError()
{
    QFETCH(QString, place);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(bool, mendable);
    // The default database exists: falling back to it silently would look like success.
    TestDatabase t;
    Database::closeAll();
    const QString settings = Alias::settingsFile();
    QFile::remove(settings);  // the one naming the test's database on a server
    if (place == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(settings));
    } else if (place == QLatin1String("file")) {
        writeFile(settings, content);
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
        QVERIFY(QFile::link(settings + QStringLiteral(".gone"), settings));
    }

    std::vector<std::function<void()>> attempts{[] { Alias::resolve(Alias::kDefault); }, [] { Database::open(Alias::kDefault); }};
    if (!mendable)
        attempts.push_back([] { Alias::setPath(Alias::kDefault, QStringLiteral("/tmp/elsewhere.sqlite")); });
    for (const auto &attempt : attempts) {
        const QString msg = engineMessage(attempt);
        QVERIFY2(msg.contains(settings), qPrintable(msg));
        QVERIFY2(msg.contains(message), qPrintable(msg));
    }
    if (mendable) {
        // What was missing is what setting the alias writes; the rest of the file stays.
        Alias::setPath(Alias::kDefault, t.path());
        QCOMPARE(Alias::resolve(Alias::kDefault), t.path());
        QCOMPARE(Database::open(Alias::kDefault)->path(), t.path());
    } else if (place == QLatin1String("file")) {
        // The damaged file was not rewritten by setPath: what it held is still there to mend.
        QFile f(settings);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
}

void TestEngineFaults::readableAliasSettingsStillResolve()
{
    TestDatabase t;
    QFile::remove(Alias::settingsFile());  // the one naming the test's database on a server
    QCOMPARE(Alias::resolve(Alias::kDefault), Alias::defaultDatabaseFile());  // no settings file at all
    const QString other = QDir::tempPath() + QStringLiteral("/other,department.sqlite");
    writeFile(Alias::settingsFile(), QByteArray("; written by hand\r\n\r\n[aliases]\r\nOrvelan=") + other.toUtf8() + "\r\n");
    QCOMPARE(Alias::resolve(Alias::kDefault), other);
    QVERIFY(engineMessage([] { Alias::resolve(QStringLiteral("Другая")); }).contains(QString::fromUtf8("Неизвестный псевдоним")));
    // An alias without a file is an error too, one that setting the alias mends.
    writeFile(Alias::settingsFile(), "[aliases]\nOrvelan=\n");
    const QString msg = engineMessage([] { Database::open(Alias::kDefault); });
    QVERIFY2(msg.contains(Alias::settingsFile()) && msg.contains(QString::fromUtf8("не указан файл")), qPrintable(msg));
    Alias::setPath(Alias::kDefault, t.path());
    QCOMPARE(Alias::resolve(Alias::kDefault), t.path());
    QCOMPARE(Database::open(Alias::kDefault)->path(), t.path());
}

void TestEngineFaults::valuesAFieldCannotHoldAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("quoted");
    QTest::addColumn<QString>("why");
    const QString nul = QStringLiteral("содержит недопустимый нулевой символ");
    const QString range = QStringLiteral("вне допустимого диапазона (от 01.01.0001 до 31.12.9999)");
    QTest::newRow("integer text with a NUL") << "VOZRAST" << int(FieldKind::Integer)
                                             << QVariant(QString::fromUtf8("12\0abc", 6)) << "12␀abc" << nul;
    QTest::newRow("text with a NUL") << "FIO" << int(FieldKind::Text) << QVariant(QString::fromUtf8("Иван\0ов", 13))
                                     << "Иван␀ов" << nul;
    QTest::newRow("memo with a NUL") << "DIA" << int(FieldKind::Memo) << QVariant(QString::fromUtf8("\0", 1)) << "␀" << nul;
    QTest::newRow("number with a NUL") << "%ALC" << int(FieldKind::Number) << QVariant(QString::fromUtf8("1.5\0", 4))
                                       << "1.5␀" << nul;
    QTest::newRow("date with a NUL") << "DATAPOST" << int(FieldKind::Date)
                                     << QVariant(QString::fromUtf8("01.02.2024\0", 11)) << "01.02.2024␀" << nul;
    QTest::newRow("year 10000") << "DATAPOST" << int(FieldKind::Date) << QVariant(QDate(10000, 1, 1)) << "10000-01-01"
                                << range;
    QTest::newRow("year before 1") << "DataVIP" << int(FieldKind::Date) << QVariant(QDate(-1, 12, 31)) << "-0001-12-31"
                                   << range;
    QTest::newRow("year before 1 typed") << "DataVIP" << int(FieldKind::Date) << QVariant(QStringLiteral("-0044-03-15"))
                                         << "-0044-03-15" << range;
}

void TestEngineFaults::valuesAFieldCannotHoldAreRefused()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, quoted);
    QFETCH(QString, why);
    const FieldDef def{name, FieldKind(kind), kind == int(FieldKind::Text) ? 40 : 0};
    const QString msg = engineMessage([&] { toFieldValue(def, value); });
    QCOMPARE(msg, QStringLiteral("Поле «%1»: значение «%2» %3").arg(name, quoted, why));
}

void TestEngineFaults::datesAtTheEndsOfTheRangeAreKept()
{
    const FieldDef date = field("DATAPOST", FieldKind::Date);
    for (const QDate d : {QDate(1, 1, 1), QDate(9999, 12, 31)}) {
        const QVariant stored = toStorage(date, toFieldValue(date, d));
        QCOMPARE(fromStorage(date, stored), QVariant(d));
        QCOMPARE(stored.toString().size(), 10);  // four-digit year: sorts as text among the others
    }
    QCOMPARE(toFieldValue(date, QStringLiteral("31.12.9999")), QVariant(QDate(9999, 12, 31)));
}

void TestEngineFaults::textIsCutWhereACharacterEnds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("stored");
    const QString acuteE = QString::fromUtf8("Пе\u0301тров");        // е with a combining acute: 7 code points
    const QString family = QString::fromUtf8("ab\U0001F468\u200D\U0001F469\u200D\U0001F467");  // one joined emoji
    QTest::newRow("accent kept with its letter") << acuteE << 3 << QString::fromUtf8("Пе\u0301");
    QTest::newRow("a cut between letter and accent drops both") << acuteE << 2 << QString::fromUtf8("П");
    QTest::newRow("diaeresis") << QString::fromUtf8("Але\u0308на") << 3 << QString::fromUtf8("Ал");
    QTest::newRow("joined emoji kept whole") << family << 7 << family;
    QTest::newRow("joined emoji not split") << family << 4 << QStringLiteral("ab");
    QTest::newRow("flag not split") << QString::fromUtf8("x\U0001F1F7\U0001F1FA") << 2 << QStringLiteral("x");
    QTest::newRow("surrogate pair") << QString::fromUtf8("a\U0001F600b") << 2 << QString::fromUtf8("a\U0001F600");
    QTest::newRow("plain Cyrillic") << QString(45, QChar(0x0416)) << 40 << QString(40, QChar(0x0416));
    // Only a single character longer than the whole width is cut inside, rather than lost.
    QTest::newRow("one accented letter in a one-letter field") << QString::fromUtf8("е\u0301") << 1 << QString::fromUtf8("е");
}

void TestEngineFaults::textIsCutWhereACharacterEnds()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, stored);
    QCOMPARE(toFieldValue(FieldDef{QStringLiteral("FIO"), FieldKind::Text, width}, text).toString(), stored);
    QVERIFY(characters(stored) <= width);
}

void TestEngineFaults::refusedValuesAreQuotedShort()
{
    const FieldDef number = field("N IST", FieldKind::Integer);
    const QString million(1000000, QLatin1Char('7'));
    const QString msg = engineMessage([&] { toFieldValue(number, million); });
    QCOMPARE(msg, QStringLiteral("Поле «N IST»: значение «%1…» не является целым числом").arg(QString(60, QLatin1Char('7'))));
    // The cut keeps an accent with its letter.
    const QString accented = QString(59, QLatin1Char('x')) + QString::fromUtf8("е\u0301 и ещё много букв");
    const QString dateMsg = engineMessage([&] { toFieldValue(field("DATAPOST", FieldKind::Date), accented); });
    QVERIFY2(dateMsg.contains(QStringLiteral("«%1…»").arg(QString(59, QLatin1Char('x')))), qPrintable(dateMsg));
    // A value short enough is quoted whole, without the ellipsis.
    const QString sixty(60, QLatin1Char('9'));
    QVERIFY(engineMessage([&] { toFieldValue(number, sixty); }).contains(QStringLiteral("«%1»").arg(sixty)));
}

void TestEngineFaults::severalStatementsAreRefusedBeforeAnyRuns()
{
    TestDatabase t;
    t.exec("INSERT INTO PLATA (FIO, SUMMA) VALUES ('a', 1)");
    for (const char *sql : {"DELETE FROM PLATA WHERE 0; DELETE FROM PLATA",
                            "INSERT INTO PLATA (FIO) VALUES ('b');\n-- and then\nDELETE FROM PLATA",
                            "DELETE FROM PLATA WHERE 0; nonsense"}) {
        const QString msg = engineMessage([&] { Statement st(t.db(), QString::fromUtf8(sql)); st.step(); });
        QVERIFY2(msg.contains(QString::fromUtf8("больше одного оператора")), qPrintable(msg));
    }
    QCOMPARE(t.onDisk("SELECT FIO FROM PLATA"), QStringLiteral("a"));
    // A closing semicolon or comment is no second statement, nor one inside a literal, a quoted
    // name or a comment.
    for (const char *sql : {"SELECT count(*) FROM PLATA;", "SELECT count(*) FROM PLATA; -- it's all\n ; /* done */",
                            "SELECT count(*) AS \"a;b\" FROM PLATA WHERE FIO <> 'x; DELETE FROM PLATA' /* ; */ -- ;\n"}) {
        Statement st(t.db(), QString::fromUtf8(sql));
        QVERIFY(st.step());
        QCOMPARE(st.column(0).toInt(), 1);
    }
    // The engine's own scripts run every statement, not only the first.
    t.db().exec(QStringLiteral("INSERT INTO PLATA (FIO) VALUES ('c'); INSERT INTO PLATA (FIO) VALUES ('d');"));
    QCOMPARE(t.onDisk("SELECT group_concat(FIO) FROM PLATA"), QStringLiteral("a,c,d"));
}

void TestEngineFaults::commentsDoNotHideTableNames_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("sqlite");
    QTest::newRow("block comment") << "SELECT /* it's */ * FROM PLATA.db" << "SELECT /* it's */ * FROM \"PLATA\"";
    QTest::newRow("line comment") << "SELECT * -- the client's\nFROM PLATA.db WHERE FIO = 'a'"
                                  << "SELECT * -- the client's\nFROM \"PLATA\" WHERE FIO = 'a'";
    QTest::newRow("comment never closed") << "SELECT * FROM PLATA.db /* it's" << "SELECT * FROM \"PLATA\" /* it's";
    QTest::newRow("comment marks inside a literal") << "SELECT '/*' AS x, '--' AS y FROM PLATA.db"
                                                    << "SELECT '/*' AS x, '--' AS y FROM \"PLATA\"";
    QTest::newRow("bracketed name") << "SELECT [it's] FROM PLATA.db" << "SELECT [it's] FROM \"PLATA\"";
}

void TestEngineFaults::commentsDoNotHideTableNames()
{
    QFETCH(QString, local);
    QFETCH(QString, sqlite);
    const TranslatedSql tr = translateSql(local, [](const QString &) { return QStringList{QStringLiteral("FIO")}; });
    QCOMPARE(tr.sql, sqlite);
    QCOMPARE(tr.tables, QStringList{QStringLiteral("PLATA")});
}

void TestEngineFaults::failedOpenLeavesTheDatasetClosed()
{
    ORVELAN_FILE_ONLY("a record damaged inside the file's pages");
    TestDatabase t;
    t.exec("INSERT INTO OTR4 (NAME_LONG) VALUES ('broken-first'), ('second')");
    t.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    breakRecordHeader(t.path(), "broken-first");
    if (QTest::currentTestFailed())
        return;
    Database::closeAll();
    Dataset d;
    d.setTableName(QStringLiteral("OTR4.db"));
    const QString msg = engineMessage([&] { d.open(); });
    QVERIFY2(msg.contains(QString::fromUtf8("повреждён")), qPrintable(msg));
    QVERIFY(!d.isActive());
    QCOMPARE(d.recordCount(), 0);
    QCOMPARE(d.recNo(), -1);
    // What crashed the program: typing into the table the failed open left behind.
    QVERIFY(engineMessage([&] { d.setValue("NAME_LONG", QStringLiteral("x")); }).contains(QString::fromUtf8("закрыт")));
    QVERIFY(engineMessage([&] { d.insert(); }).contains(QString::fromUtf8("закрыт")));
    QCOMPARE(t.onDisk("SELECT count(*) FROM OTR4"), QStringLiteral("2"));
}

// The row is written, then reading it back fails (on a file a damaged dictionary entry its lookup
// reads; on the server the dictionary's field renamed by another program, a statement error).
// The post has happened: no retry may store it twice, and the next edit goes to it.
void TestEngineFaults::committedPostStandsOnTheStoredRow()
{
    TestDatabase t;
    t.exec("INSERT INTO PATANATOM (NAME_LONG) VALUES ('broken-entry')");
    const bool onServer = TestDatabase::onServer();
    if (!onServer) {
        t.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        breakRecordHeader(t.path(), "broken-entry");
        if (QTest::currentTestFailed())
            return;
    }
    const QString failure = onServer ? QString::fromUtf8("NAME_LONG") : QString::fromUtf8("повреждён");
    Database::closeAll();
    Dataset dict, dead;
    dict.setTableName(QStringLiteral("PATANATOM.db"));
    dead.setTableName(QStringLiteral("MORE.db"));
    dead.addField(field("FIO", FieldKind::Text, 50));
    dead.addField(field("DIAGN PAT", FieldKind::Text, 70));
    dead.addLookup({"PAT", 50, "DIAGN PAT", &dict, "NAME_LONG", "NAME_LONG"});
    dead.setLookupsWhileEditing(false);
    dead.open();
    if (onServer)
        QVERIFY(t.execElsewhere("ALTER TABLE \"PATANATOM\" RENAME COLUMN \"NAME_LONG\" TO \"NAME_GONE\""));
    int posts = 0;
    dead.addAfterPost([&](Dataset &) { ++posts; });
    dead.insert();
    dead.setValue("FIO", QString::fromUtf8("Новиков"));
    dead.setValue("DIAGN PAT", QString::fromUtf8("Отёк мозга"));
    const QString msg = engineMessage([&] { dead.post(); });
    QVERIFY2(msg.contains(QString::fromUtf8("сохранена")) && msg.contains(failure), qPrintable(msg));
    QCOMPARE(dead.state(), Dataset::State::Browse);
    QVERIFY(!dead.isModified());
    QCOMPARE(posts, 1);
    QCOMPARE(dead.currentKey(), t.onDisk("SELECT ID FROM MORE").toLongLong());
    QCOMPARE(dead.rowKey(dead.recNo()), dead.currentKey());
    QCOMPARE(dead.value("FIO").toString(), QString::fromUtf8("Новиков"));
    dead.post();  // nothing left to post
    QCOMPARE(t.onDisk("SELECT count(*) FROM MORE"), QStringLiteral("1"));
    dead.setValue("FIO", QString::fromUtf8("Новикова"));
    QVERIFY(engineMessage([&] { dead.post(); }).contains(QString::fromUtf8("сохранена")));
    QCOMPARE(t.onDisk("SELECT count(*) || ' ' || max(FIO) FROM MORE"), QString::fromUtf8("1 Новикова"));
}

void TestEngineFaults::failedMoveLeavesTheCursorWhereItWas()
{
    ORVELAN_FILE_ONLY("a record damaged inside the file's pages");
    TestDatabase t;
    t.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 450) "
           "INSERT INTO OTR4 (NAME_LONG) SELECT CASE i WHEN 301 THEN 'broken-301' ELSE 'r' || i END FROM n");
    t.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    breakRecordHeader(t.path(), "broken-301");
    if (QTest::currentTestFailed())
        return;
    Database::closeAll();
    Dataset d;
    d.setTableName(QStringLiteral("OTR4.db"));
    d.open();
    d.moveTo(5);
    const QString msg = engineMessage([&] { d.moveTo(300); });
    QVERIFY2(msg.contains(QString::fromUtf8("повреждён")), qPrintable(msg));
    QCOMPARE(d.recNo(), 5);
    QCOMPARE(d.currentKey(), qint64(6));
    QCOMPARE(d.value("NAME_LONG").toString(), QStringLiteral("r6"));
    d.setValue("NAME_LONG", QStringLiteral("edited"));
    d.post();
    QCOMPARE(t.onDisk("SELECT ID_OTR FROM OTR4 WHERE NAME_LONG = 'edited'"), QStringLiteral("6"));
}

// Another tool wrote a value past 32 bits into a file: it is shown as stored, stays stored while
// the row is edited in other fields, and typing it gets the field's usual check. The server's
// integer column refuses such a value from any writer, and the typing meets the same check.
void TestEngineFaults::integersPast32BitsAreShownAsStored()
{
    TestDatabase t;
    t.exec("INSERT INTO OTR3 (FIO, VOZRAST) VALUES ('a', 30)");
    qint64 stored = 3000000000LL;
    if (TestDatabase::onServer()) {
        QVERIFY(!t.execElsewhere("UPDATE OTR3 SET VOZRAST = 3000000000"));
        stored = 30;
    } else {
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(t.path().toUtf8().constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "UPDATE OTR3 SET VOZRAST = 3000000000", nullptr, nullptr, nullptr), SQLITE_OK);
        // Nothing stored needs the program's collation: a writer without it is served.
        QVERIFY2(sqlite3_exec(other, "INSERT INTO OTR2 (OTR) VALUES ('x')", nullptr, nullptr, nullptr) == SQLITE_OK,
                 sqlite3_errmsg(other));
        sqlite3_close(other);
    }
    Dataset d;
    d.setTableName(QStringLiteral("OTR3.db"));
    d.open();
    QCOMPARE(d.value("VOZRAST").toLongLong(), stored);
    QCOMPARE(d.rowValue(0, d.fieldIndex("VOZRAST")).toLongLong(), stored);
    d.setValue("FIO", QStringLiteral("b"));
    d.post();
    QCOMPARE(t.onDisk("SELECT VOZRAST || FIO FROM OTR3"), QString::number(stored) + QStringLiteral("b"));
    QCOMPARE(d.value("VOZRAST").toLongLong(), stored);
    const QString msg = engineMessage([&] { d.setValue("VOZRAST", QStringLiteral("3000000000")); });
    QVERIFY2(msg.contains(QString::fromUtf8("вне допустимого диапазона")), qPrintable(msg));
    QCOMPARE(t.onDisk("SELECT VOZRAST FROM OTR3"), QString::number(stored));
    d.setValue("VOZRAST", 45);
    d.post();
    QCOMPARE(t.onDisk("SELECT VOZRAST FROM OTR3"), QStringLiteral("45"));
}

void TestEngineFaults::writesIntoAFileMovedAwayAreRefused_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("deleted") << "deleted";
    QTest::newRow("moved to another name") << "moved";
    QTest::newRow("replaced by a copy") << "replaced";
}

// A file taken from under an open dataset would swallow every later write, each one reported
// done. The write is refused before it runs, and the typing stays in the dataset's buffer.
void TestEngineFaults::writesIntoAFileMovedAwayAreRefused()
{
    ORVELAN_FILE_ONLY("the file deleted, moved or replaced under the open database");
    QFETCH(QString, how);
    TestDatabase t;
    t.exec("INSERT INTO PLATA (FIO, SUMMA) VALUES ('a', 1)");
    t.close();
    Dataset d;
    d.setTableName(QStringLiteral("PLATA.db"));
    d.open();
    d.edit();
    d.setValue("FIO", QString::fromUtf8("Иванов"));

    const QString aside = t.path() + QStringLiteral(".aside");
    if (how == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(t.path()));
    } else if (how == QLatin1String("moved")) {
        QVERIFY(QFile::rename(t.path(), aside));
    } else {
        QVERIFY(QFile::copy(t.path(), aside));
        QVERIFY(QFile::remove(t.path()));
        QVERIFY(QFile::rename(aside, t.path()));
    }
    const QString moved = QString::fromUtf8("перемещён, удалён или заменён");
    QString msg = engineMessage([&] { d.post(); });
    QVERIFY2(msg.contains(moved) && msg.contains(t.path()), qPrintable(msg));
    QCOMPARE(d.state(), Dataset::State::Edit);
    QVERIFY(d.isModified());
    QCOMPARE(d.value("FIO").toString(), QString::fromUtf8("Иванов"));

    d.cancel();
    d.insert();
    d.setValue("FIO", QString::fromUtf8("Петров"));
    msg = engineMessage([&] { d.post(); });
    QVERIFY2(msg.contains(moved), qPrintable(msg));
    QCOMPARE(d.state(), Dataset::State::Insert);
    QCOMPARE(d.value("FIO").toString(), QString::fromUtf8("Петров"));
    d.cancel();
    msg = engineMessage([&] { d.deleteRecord(); });
    QVERIFY2(msg.contains(moved), qPrintable(msg));

    // No write reached the file under either name.
    d.close();
    Database::closeAll();
    const QString left = how == QLatin1String("moved") ? aside : t.path();
    if (how != QLatin1String("deleted")) {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(left).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT group_concat(FIO) FROM PLATA", -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        const QString stored = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        QCOMPARE(stored, QStringLiteral("a"));
    }
}

// SQLite reads a text only up to a NUL and stores a lone surrogate as "?": what it would run
// or store is then not what was written. Such texts and values are refused before anything runs.
void TestEngineFaults::textsSqliteWouldReadOtherwiseAreRefused()
{
    TestDatabase t;
    t.exec("INSERT INTO PLATA (FIO, SUMMA) VALUES ('a', 1)");
    const QString nul = QString::fromUtf8("нулевой символ");
    const QString lone = QString::fromUtf8("непарный суррогат");
    const struct {
        QString sql;
        QString why;
    } cases[] = {
        {QStringLiteral("SELECT count(*) FROM PLATA;") + QChar(0) + QStringLiteral("; DELETE FROM PLATA"), nul},
        {QStringLiteral("DELETE FROM PLATA WHERE 0") + QChar(0) + QStringLiteral(" OR 1"), nul},
        {QStringLiteral("INSERT INTO PLATA (FIO) VALUES ('x") + QChar(0xD800) + QStringLiteral("')"), lone},
        {QStringLiteral("INSERT INTO PLATA (FIO) VALUES ('") + QChar(0xDC00) + QStringLiteral("x')"), lone},
    };
    for (const auto &c : cases) {
        const QString viaStatement = engineMessage([&] { Statement st(t.db(), c.sql); st.step(); });
        QVERIFY2(viaStatement.contains(c.why), qPrintable(c.sql + QStringLiteral(": ") + viaStatement));
        const QString viaScript = engineMessage([&] { t.db().exec(c.sql); });
        QVERIFY2(viaScript.contains(c.why), qPrintable(viaScript));
    }
    const QString bound = engineMessage([&] {
        Statement st(t.db(), QStringLiteral("INSERT INTO PLATA (FIO) VALUES (?1)"));
        st.bind(1, QStringLiteral("y") + QChar(0xD83D));
        st.step();
    });
    QVERIFY2(bound.contains(lone), qPrintable(bound));
    const QString field = engineMessage([] { toFieldValue(FieldDef{QStringLiteral("FIO"), FieldKind::Text, 50}, QStringLiteral("z") + QChar(0xDE00)); });
    QVERIFY2(field.contains(lone) && field.contains(QStringLiteral("FIO")), qPrintable(field));
    QCOMPARE(t.onDisk("SELECT group_concat(FIO) FROM PLATA"), QStringLiteral("a"));
    // A pair is one character and goes through.
    t.exec(QStringLiteral("INSERT INTO PLATA (FIO) VALUES ('") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("')"));
    QCOMPARE(t.onDisk("SELECT count(*) FROM PLATA"), QStringLiteral("2"));
}

void TestEngineFaults::liveQueryConditionsAreReadNotCut_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("shown");  // FIO of the rows the view shows under its filter, or the refusal
    const QString base = QStringLiteral("SELECT * FROM OTR3.db WHERE ");
    // Rows: (1,'a') (2,'b') (3,'b'); the view's own filter keeps FIO 'b'.
    QTest::newRow("trailing line comment") << base + "OT <= 2 -- the first two" << "2";
    QTest::newRow("comment holding a parenthesis") << base + "OT <= 2 /* ) or 1 = 1 -- */" << "2";
    QTest::newRow("nested parentheses") << base + "(OT = 1 OR (OT = 2 AND (FIO = 'b')))" << "2";
    QTest::newRow("string holding keywords") << base + "FIO <> 'ORDER BY ) OR (' AND OT > 1" << "2,3";
    QTest::newRow("closing semicolon") << base + "OT = 3;" << "3";
    QTest::newRow("balanced to the eye only") << base + "OT = 1) OR (OT = 2" << "!скобка";
    QTest::newRow("left open") << base + "(OT = 1 OR OT = 2" << "!скобка";
    QTest::newRow("string left open") << base + "FIO = 'a" << "!";
    QTest::newRow("comment left open") << base + "OT = 1 /* to the end" << "!";
}

void TestEngineFaults::liveQueryConditionsAreReadNotCut()
{
    QFETCH(QString, where);
    QFETCH(QString, shown);
    TestDatabase t;
    t.exec("INSERT INTO OTR3 (OT, FIO) VALUES (1, 'a'), (2, 'b'), (3, 'b')");
    Dataset d;
    d.setSql(where);
    d.setRequestLive(true);
    d.setValueFilter(QStringLiteral("FIO"), {QStringLiteral("b")});
    if (shown.startsWith(QLatin1Char('!'))) {
        const QString msg = engineMessage([&] { d.open(); });
        QVERIFY2(!msg.isEmpty() && msg.contains(shown.mid(1)), qPrintable(msg));
        QVERIFY(!d.isActive());
        return;
    }
    d.open();
    QVERIFY(d.canModify());
    QStringList ots;
    for (int i = 0; i < d.viewCount(); ++i) {
        d.moveTo(i);
        ots << d.value("OT").toString();
    }
    QCOMPARE(ots.join(QLatin1Char(',')), shown);
}

QTEST_GUILESS_MAIN(TestEngineFaults)
#include "test_engine_faults.moc"
