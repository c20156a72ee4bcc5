// The period report: a hand-made fixture of cases around the period's edges, counted here by
// plain loops over the fixture and compared with the report of the data layer, of the database
// tool (Excel, CSV, PDF read back) and of the window opened from the main menu.
#include "CsvWriter.h"
#include "EngineError.h"
#include "DateBox.h"
#include "DialogAnswerer.h"
#include "MainWindow.h"
#include "PeriodReport.h"
#include "PeriodReportWindow.h"
#include "ProgramWindows.h"
#include "TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

using namespace orvelan;

namespace {

// The period is the whole of March 2024, and inPeriod counts both end days.
const QDate kFrom(2024, 3, 1);
const QDate kTo(2024, 3, 31);

// One intoxication case of the fixture; an empty text or a null stands for a blank field.
struct Poisoning {
    // An ISO date string; an empty string becomes NULL.
    const char *admitted;  // DATAPOST
    const char *sex;
    std::optional<int> age;
    const char *cause, *severity, *time, *agreement, *brought, *residence, *outcome;
    std::optional<int> bedDays;
    // Every fixture case has form 1 or 2, so form 3 never appears.
    int form;  // OTR2.ID
};

// Around the period: the day before and the day after, its first and last days, no date at all;
// a Latin "M", a trailing blank, blanks everywhere, an age on each side of a group's edge.
const std::vector<Poisoning> kPoisonings{
    {"2024-02-29", "М", 30, "Суицидальное", "Легкая", "Первые 6 часов", "Совпадение", "Скорой помощью", "Город", "Выздоровление", 5, 1},
    {"2024-03-01", "М", 17, "Случайное", "Средняя", "6 -12 часов", "Расхождение", "Самостоятельно", "Город", "Улучшение", 3, 1},
    {"2024-03-15", "Ж", 45, "Суицидальное", "Тяжелая", "Более 24 часов", "Совпадение", "Посторонними ", "Село", "", {}, 2},
    {"2024-03-31", "", {}, "", "", "", "", "", "", "", 10, 2},
    {"2024-04-01", "Ж", 80, "Криминальное", "Легкая", "Первые 6 часов", "Совпадение", "Милицией", "Город", "Переведен", 7, 1},
    {"", "М", 50, "Случайное", "Легкая", "Первые 6 часов", "Совпадение", "Милицией", "Город", "Переведен", 7, 1},
    {"2024-03-20", "M", 75, "Криминальное", "Крайне тяжелая", "12 -24 часа", "Совпадение", "Родственниками", "Район", "Переведен", 4, 1},
    {"2024-03-21", "Ж", 29, "Случайное", "Средняя", "Первые 6 часов", "Совпадение", "Скорой помощью", "Город", "Выздоровление", 2, 2},
};

QString sqlText(const char *s)
{
    // An empty C string becomes NULL; anything else is inserted single-quoted.
    return *s ? QStringLiteral("'%1'").arg(QString::fromUtf8(s)) : QStringLiteral("NULL");
}
QString sqlInt(const std::optional<int> &v) { return v ? QString::number(*v) : QStringLiteral("NULL"); }

void seed(TestDatabase &td)
{
    td.exec("INSERT INTO OTR2 (ID, OTR) VALUES (1, 'Отравления алкоголем'), (2, 'Отравления угарным газом'), "
            "(3, 'Укусы змей')");
    // One insert per fixture case, in the column order of the statement. The last arg call takes
    // the remaining three placeholders.
    for (const Poisoning &p : kPoisonings)
        td.exec(QStringLiteral("INSERT INTO OTR3 (OT, FIO, DATAPOST, SEX, VOZRAST, PRICHINY, ST_TIAG, VREMIA_OTR, "
                               "DIAGNOZSOVP, KEM, GHITEL, ISHOD, KOIKO) VALUES (%1, 'Пациент', %2, %3, %4, %5, %6, "
                               "%7, %8, %9, %10, %11, %12)")
                    .arg(p.form)
                    .arg(sqlText(p.admitted), sqlText(p.sex), sqlInt(p.age), sqlText(p.cause), sqlText(p.severity),
                         sqlText(p.time), sqlText(p.agreement), sqlText(p.brought))
                    .arg(sqlText(p.residence), sqlText(p.outcome), sqlInt(p.bedDays)));
    // Therapy: bed-days from admission to discharge; one without discharge, one after the period.
    td.exec("INSERT INTO OTRAVLENIYA (ID_OTR, NAME_LONG) VALUES (1, 'Гастрит')");
    // Admission dates in March put А and Б in the period, while В, admitted 1 April, is out. Only
    // А has both dates: 10 to 20 March, 10 bed-days.
    td.exec("INSERT INTO FIO (ID_OBS, FIO, SEX, VOZ, KEM_DOST, DATA_TO, DATA_FROM) VALUES "
            "(1, 'А', 'М', 60, 'Скорой помощью', '2024-03-10', '2024-03-20'),"
            "(1, 'Б', 'Ж', 61, 'Самостоятельно', '2024-03-31', NULL),"
            "(1, 'В', 'Ж', 62, 'Самостоятельно', '2024-04-01', '2024-04-03')");
    // Deceased: one admitted before the period who died in it, one admitted and died in it.
    td.exec("INSERT INTO OTR6 (ID_OTR, NAME_LONG) VALUES (1, 'Отравления')");
    // Г came in February and died on 2 March; Д came on 5 March and died on the 6th. Two deaths
    // fall in the period, but only Д's admission does.
    td.exec("INSERT INTO MORE (MOR, FIO, SEX, VOZRAST, KATEGOR, COVP, DATA_P, DATA_S) VALUES "
            "(1, 'Г', 'М', 40, 'Отравления', 'Совпадение', '2024-02-20', '2024-03-02'),"
            "(1, 'Д', 'Ж', 41, 'Реанимация', 'Расхождение', '2024-03-05', '2024-03-06')");
}

bool inPeriod(const Poisoning &p)
{
    // An empty or unparsable date gives an invalid QDate, so the undated case is out.
    const QDate d = QDate::fromString(QString::fromUtf8(p.admitted), Qt::ISODate);
    return d.isValid() && d >= kFrom && d <= kTo;
}

QString ageGroup(const std::optional<int> &age)
{
    if (!age)
        return "(не указан)";
    const int a = *age;
    // Bounds are exclusive above. In the fixture, 17 falls in the youngest group, 29 in 18–29, 45
    // in 45–59 and 75 in the oldest.
    return a < 18 ? "до 18 лет" : a < 30 ? "18–29 лет" : a < 45 ? "30–44 года" : a < 60 ? "45–59 лет"
                                 : a < 75 ? "60–74 года" : "75 лет и старше";
}

using Counts = std::map<QString, qint64>;

// The lines of one breakdown of a register, as value → figure.
Counts linesOf(const RegisterReport &r, const QString &breakdown)
{
    Counts out;
    for (const ReportLine &l : r.lines)
        if (l.breakdown == breakdown)
            out[l.value] = l.figure.toLongLong();
    return out;
}

// Counted here: one loop per breakdown over the fixture.
std::vector<std::pair<QString, Counts>> expectedPoisonings()
{
    // For one breakdown: its title, how a case's value is read, the values listed even when zero,
    // and the label used for a blank value.
    struct Breakdown {
        QString title;
        std::function<QString(const Poisoning &)> value;
        QStringList listed;
        QString none;
    };
    // Trimming merges the trailing-blank entry with the listed value of the same text.
    auto text = [](const char *s) { return QString::fromUtf8(s).trimmed(); };
    const std::vector<Breakdown> breakdowns{
        {"Пол", [&](const Poisoning &p) {
             const QString s = text(p.sex);
             // Only Cyrillic letters are mapped, so the Latin "M" of 20 March keeps its own line.
             // The March sexes come to Мужчины 1, Женщины 2, M 1 and (не указан) 1, five in all.
             return s == "М" ? QString("Мужчины") : s == "Ж" ? QString("Женщины") : s;
         }, {"Мужчины", "Женщины"}, "(не указан)"},
        {"Причина отравления", [&](const Poisoning &p) { return text(p.cause); },
         {"Суицидальное", "Случайное", "Криминальное"}, "(не указано)"},
        {"Степень тяжести", [&](const Poisoning &p) { return text(p.severity); },
         {"Легкая", "Средняя", "Тяжелая", "Крайне тяжелая"}, "(не указано)"},
        {"Время от отравления", [&](const Poisoning &p) { return text(p.time); },
         {"Первые 6 часов", "6 -12 часов", "12 -24 часа", "Более 24 часов"}, "(не указано)"},
        {"Совпадение диагнозов", [&](const Poisoning &p) { return text(p.agreement); },
         {"Совпадение", "Расхождение"}, "(не указано)"},
        {"Кем доставлен", [&](const Poisoning &p) { return text(p.brought); },
         {"Скорой помощью", "Самостоятельно", "Милицией", "Посторонними", "Родственниками"}, "(не указано)"},
        {"Житель", [&](const Poisoning &p) { return text(p.residence); }, {}, "(не указано)"},
        {"Исход", [&](const Poisoning &p) { return text(p.outcome); }, {"Выздоровление", "Улучшение", "Переведен"},
         "(не указано)"},
        {"Возраст", [&](const Poisoning &p) { const QString g = ageGroup(p.age); return g == "(не указан)" ? QString() : g; },
         {"до 18 лет", "18–29 лет", "30–44 года", "45–59 лет", "60–74 года", "75 лет и старше"}, "(не указан)"},
        {"Нозологическая форма", [](const Poisoning &p) {
             // Form 1 maps to the first name and any other number to the second.
             return p.form == 1 ? QString("Отравления алкоголем") : QString("Отравления угарным газом");
         }, {}, ""},
    };
    std::vector<std::pair<QString, Counts>> out;
    for (const Breakdown &b : breakdowns) {
        Counts c;
        for (const QString &l : b.listed)
            c[l] = 0;
        for (const Poisoning &p : kPoisonings)
            if (inPeriod(p)) {
                const QString v = b.value(p);
                // A blank value is counted under the breakdown's blank label; for the form
                // breakdown that label is empty.
                ++c[v.isEmpty() ? b.none : v];
            }
        out.emplace_back(b.title, c);
    }
    return out;
}

QString python(const QStringList &args, QString *error)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    // Waits up to a minute. On a timeout or a nonzero exit, stderr goes to *error and the result
    // is empty.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every sheet of a workbook: "== name" then its rows, cells by tab, numbers as numbers.
QString workbookText(const QString &path, QString *error)
{
    // Prints None as empty, numbers through repr so 10 and 4.8 stay unquoted, and everything else
    // as text.
    const char *script = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    print('== ' + ws.title)
    for row in ws.iter_rows(values_only=True):
        print('\t'.join('' if v is None else (repr(v) if isinstance(v, (int, float)) else str(v)) for v in row))
)";
    return python({"-c", QString::fromUtf8(script), path}, error);
}

// The same lines as the report holds them, in the workbook's way.
QString reportText(const PeriodReport &report)
{
    QString out;
    for (const RegisterReport &r : report.registers) {
        out += "== " + r.name + "\n" + "Показатель\tЗначение\tЧисло\n";
        for (const ReportLine &l : r.lines) {
            // A null figure becomes an empty cell, a double prints as a decimal and anything else
            // as an integer, matching the script's output.
            const QString figure = l.figure.isNull() ? QString()
                                   : l.figure.typeId() == QMetaType::Double ? QString::number(l.figure.toDouble())
                                                                            : QString::number(l.figure.toLongLong());
            out += l.breakdown + "\t" + l.value + "\t" + figure + "\n";
        }
    }
    return out;
}

template <class W>
void whenShown(std::function<void(W *)> act)
{
    // Triggering a menu action or clicking Export blocks in a modal loop, so the checks must be
    // queued in advance. A 10 ms timer polls for the dialog, and its parent deletes it if the
    // dialog never shows.
    auto *timer = new QTimer(qApp);  // goes with the application if no window ever shows
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *w = qobject_cast<W *>(QApplication::activeModalWidget());
        // Keeps polling until the active modal widget is a visible W.
        if (!w || !w->isVisible())
            return;
        // The timer is stopped before act runs, so a long act cannot be entered twice.
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start(10);
}

}  // namespace

class TestPeriodReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Orvelan 1.0")); }
    void countsEachBreakdownWithinTheEdges();
    void otherRegistersCountTheirOwnDates();
    void periodMustNotEndBeforeItBegins();
    void toolWritesTheSameReport_data();
    void toolWritesTheSameReport();
    void windowFromTheMenuShowsAndExportsTheReport();
};

void TestPeriodReport::countsEachBreakdownWithinTheEdges()
{
    TestDatabase td;
    seed(td);
    const PeriodReport report = countPeriod(td.db(), kFrom, kTo);
    QCOMPARE(int(report.registers.size()), 5);
    const RegisterReport &r = report.registers[1];
    QCOMPARE(r.name, QStringLiteral("Отравления"));
    qint64 cases = 0;
    for (const Poisoning &p : kPoisonings)
        cases += inPeriod(p);
    // Out of the eight cases, 1, 15, 20, 21 and 31 March fall in the period; 29 Feb, 1 Apr and the
    // undated one do not.
    QCOMPARE(cases, 5);  // the first and the last day are in, the day before and after are out
    QCOMPARE(r.cases, cases);
    for (const auto &[title, expected] : expectedPoisonings()) {
        const Counts got = linesOf(r, title);
        QCOMPARE(got, expected);
        qint64 sum = 0;
        for (const auto &[value, n] : got)
            sum += n;
        // Each breakdown partitions the cases, so its lines add up to 5.
        QVERIFY2(sum == cases, qPrintable(title));  // every breakdown adds up to the cases
    }
    // Listed values come first and in their order, at 0 too; the blank ones last.
    QStringList order;
    for (const ReportLine &l : r.lines)
        if (l.breakdown == "Кем доставлен")
            order << l.value;
    // Listed values come in their declared order, including zeros, and the blank label comes last.
    QCOMPARE(order, (QStringList{"Скорой помощью", "Самостоятельно", "Милицией", "Посторонними", "Родственниками",
                                 "(не указано)"}));
    // Bed-days: the mean over the cases that hold them.
    double sum = 0;
    // Bed-days known in the period are 3, 10, 4 and 2, which sum to 19 over 4. The mean 4.75
    // rounds to one decimal: round(47.5)/10 = 4.8.
    int known = 0;
    for (const Poisoning &p : kPoisonings)
        if (inPeriod(p) && p.bedDays) {
            sum += *p.bedDays;
            ++known;
        }
    QCOMPARE(linesOf(r, "Койко-дни")["Случаев с известным числом"], known);
    for (const ReportLine &l : r.lines)
        if (l.value == "Среднее на случай")
            QCOMPARE(l.figure.toDouble(), std::round(sum / known * 10) / 10);
}

void TestPeriodReport::otherRegistersCountTheirOwnDates()
{
    TestDatabase td;
    seed(td);
    const PeriodReport report = countPeriod(td.db(), kFrom, kTo);
    const RegisterReport &therapy = report.registers[2];
    QCOMPARE(therapy.name, QStringLiteral("Терапия"));
    // Two therapy cases, one of each sex; one known bed count, А's 10 days, so the mean is 10.0.
    QCOMPARE(therapy.cases, 2);
    QCOMPARE(linesOf(therapy, "Пол"), (Counts{{"Мужчины", 1}, {"Женщины", 1}}));
    QCOMPARE(linesOf(therapy, "Койко-дни")["Случаев с известным числом"], 1);
    for (const ReportLine &l : therapy.lines)
        if (l.value == "Среднее на случай")
            QCOMPARE(l.figure.toDouble(), 10.0);
    const RegisterReport &deceased = report.registers[4];
    QCOMPARE(deceased.name, QStringLiteral("Умершие"));
    // Only Д counts as a case by admission, but both deaths count by their dates of death.
    QCOMPARE(deceased.cases, 1);
    // Deaths go by the date of death, whenever the patient came.
    QCOMPARE(linesOf(deceased, "Случаев")["Умерло в периоде (по дате смерти)"], 2);
    // The category line counts only Д, the case admitted in the period; the other categories are
    // listed at zero.
    QCOMPARE(linesOf(deceased, "Категория"), (Counts{{"Отравления", 0}, {"Терапия", 0}, {"Реанимация", 1}}));
    const RegisterReport &summary = report.registers[0];
    // The total is 5+2+0+1 = 8.
    QCOMPARE(linesOf(summary, "По отделениям"),
             (Counts{{"Отравления", 5}, {"Терапия", 2}, {"Реанимация", 0}, {"Умершие", 1}, {"Всего", 8}}));
}

void TestPeriodReport::periodMustNotEndBeforeItBegins()
{
    TestDatabase td;
    try {
        // A reversed period throws instead of returning an empty report, and the message names
        // both dates.
        countPeriod(td.db(), kTo, kFrom);
        QFAIL("a period ending before it begins was counted");
    } catch (const EngineError &e) {
        QVERIFY2(e.message().contains("31.03.2024") && e.message().contains("01.03.2024"), qPrintable(e.message()));
    }
    // A one-day period holds that day.
    QCOMPARE(countPeriod(td.db(), kFrom, kFrom).registers[1].cases, 0);
    // On an empty database a one-day period finds nothing; after seeding it finds the 1 March
    // case.
    seed(td);
    QCOMPARE(countPeriod(td.db(), kFrom, kFrom).registers[1].cases, 1);
}

void TestPeriodReport::toolWritesTheSameReport_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("csv") << "csv";
    QTest::newRow("pdf") << "pdf";
}

void TestPeriodReport::toolWritesTheSameReport()
{
    QFETCH(QString, format);
    TestDatabase td;
    seed(td);
    const PeriodReport report = countPeriod(td.db(), kFrom, kTo);
    QTemporaryDir dir;
    const QString path = dir.filePath("отчёт." + format);
    QProcess tool;
    // The start is given day first and the end in ISO, so both date forms must be accepted.
    tool.start(ORVELAN_DB_TOOL, {"report", "--from", "01.03.2024", "--to", "2024-03-31", "--format", format, "-o", path});
    QVERIFY(tool.waitForFinished(60000));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
    QVERIFY(QString::fromUtf8(tool.readAllStandardOutput()).contains("Отчёт за период с 01.03.2024 по 31.03.2024"));
    QString error;
    if (format == "xlsx") {
        const QString text = workbookText(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(text, reportText(report));
    } else if (format == "csv") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The CSV starts with a UTF-8 byte order mark, which is stripped before comparing.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QStringList expected{"Регистр;Показатель;Значение;Число"};
        for (const RegisterReport &r : report.registers)
            for (const ReportLine &l : r.lines)
                expected << QStringList{r.name, l.breakdown, l.value, csvValueText(l.figure)}.join(';');
        // Lines use semicolons and CRLF endings, including a CRLF after the last line.
        QCOMPARE(QString::fromUtf8(bytes.mid(3)), expected.join("\r\n") + "\r\n");
    } else {
        QProcess p;
        p.start("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"});
        QVERIFY(p.waitForFinished(60000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY(text.contains("Отчёт за период с 01.03.2024 по 31.03.2024"));
        QVERIFY(text.contains("Отравления (по дате «Поступление»)"));
        QVERIFY(text.contains("Умершие (по дате «Дата поступления»)"));
        QVERIFY(text.contains("стр. 1 из"));
        // The trailing blank of the fixture is trimmed in the PDF too: exactly one case on the
        // "Посторонними" line.
        QVERIFY(QRegularExpression("Кем доставлен\\s+Посторонними\\s+1\\b").match(text).hasMatch());
    }
    // A refused period writes nothing.
    const QString refused = dir.filePath("нет.xlsx");
    // A reversed period exits with code 1 and a message, and leaves no output file.
    tool.start(ORVELAN_DB_TOOL, {"report", "--from", "2024-03-31", "--to", "2024-03-01", "-o", refused});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 1);
    QVERIFY(QString::fromUtf8(tool.readAllStandardError()).contains("позже его конца"));
    QVERIFY(!QFile::exists(refused));
}

void TestPeriodReport::windowFromTheMenuShowsAndExportsTheReport()
{
    TestDatabase td;
    seed(td);
    std::unique_ptr<TForm1> main(createProgramWindows());
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QTemporaryDir dir;
    const QString path = dir.filePath("отчёт.xlsx");
    QStringList tabs;
    QString cell, summary;
    // Registered before the trigger, because the trigger does not return until the report window
    // closes.
    whenShown<PeriodReportWindow>([&](PeriodReportWindow *w) {
        w->fromBox()->setValue(kFrom);
        w->toBox()->setValue(kTo);
        QTest::mouseClick(w->findChild<QPushButton *>("countButton"), Qt::LeftButton);
        for (int i = 0; i < w->pages()->count(); ++i)
            tabs << w->pages()->tabText(i);
        if (auto *table = w->findChild<QTableWidget *>("Отравления"))
            cell = table->item(0, 1)->text() + "=" + table->item(0, 2)->text();
        summary = w->findChild<QLabel *>("summaryLabel")->text();
        // Export opens a file dialog modally, so its filler must be queued before the button is
        // clicked.
        whenShown<QFileDialog>([&](QFileDialog *d) {
            auto *name = d->findChild<QLineEdit *>("fileNameEdit");
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::mouseClick(w->findChild<QPushButton *>("exportButton"), Qt::LeftButton);
        // Closing the window ends its modal loop, and the trigger call returns.
        w->close();
    });
    DialogAnswerer answers;
    main->findChild<QAction *>("N15")->trigger();
    // No message box may have appeared during the whole run through the window.
    QVERIFY2(answers.count() == 0, qPrintable(answers.describe()));
    QCOMPARE(tabs, (QStringList{"Все регистры", "Отравления", "Терапия", "Реанимация", "Умершие"}));
    // The first row of the poisoning tab holds the admissions in the period, 5.
    QCOMPARE(cell, QStringLiteral("Поступило в периоде=5"));
    QVERIFY2(summary.contains("Отравления — «Поступление»"), qPrintable(summary));
    QString error;
    const QString text = workbookText(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(text, reportText(countPeriod(td.db(), kFrom, kTo)));
}

QTEST_MAIN(TestPeriodReport)
#include "test_period_report.moc"
