// Export and printing from a data-bound grid, driven as a user drives them: the grid's keys and
// menu, the file dialog filled in and accepted, the progress box's Cancel pressed. The files are
// read back with tools of their own (a strict CSV parser here, openpyxl for Excel, pdftotext for
// PDF) and compared with what the grid shows.
#include "DataGrid.h"
#include "DataSource.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "CsvWriter.h"
#include "DialogAnswerer.h"
#include "GridExport.h"
#include "RowSource.h"
#include "TablePages.h"
#include "TestDatabase.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

using namespace orvelan;

// Drives export and printing of a filtered, sorted grid through simulated keys, menus and dialogs,
// then checks the written files against the rows the grid displays. Each grid test builds a fresh
// TestDatabase and a Screen, which opens the dataset, puts a DataGrid in a shown window and
// focuses its view. A WhenShown watcher must exist before the key that opens a modal dialog,
// because it polls top-level widgets on a timer and acts from inside that dialog's event loop. CSV
// is parsed in-process, while XLSX and PDF are read by running python3 with openpyxl, pdftotext or
// pdfinfo; the CSV quoting rule and the page renderer are also tested alone. The macro registers
// QMessageBox::StandardButton with the metatype system so it can be held in a QVariant.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// Three rounds of event processing, so that work posted while handling one event, such as a queued
// signal or a repaint, gets its own turn before the test looks.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Converts from UTF-8 so the Cyrillic captions survive; every column gets a centred header, and
// the last two members are left zero and empty.
GridColumn column(const char *caption, const char *field, EditorKind editor, int width)
{
    return {QString::fromUtf8(caption), QString::fromUtf8(field), editor, kHeaderCentred, width, 0, {}};
}

// Columns in the order kRows lists its cells; the widths 20, 12, 8, 8 and 30 set up the ordering
// the XLSX width check expects.
std::vector<GridColumn> exportColumns()
{
    return {column("Ф.И.О.", "FIO", EditorKind::Text, 20), column("Поступление", "DATAPOST", EditorKind::Date, 12),
            column("Возраст", "VOZRAST", EditorKind::Text, 8), column("% Алкоголя", "%ALC", EditorKind::Text, 8),
            column("Диагноз(полный)", "DIA", EditorKind::Text, 30)};
}

// Five cases: Cyrillic with Ё, dates and none, numbers and none, texts holding ; " and line breaks.
void seedCases(TestDatabase &td)
{
    // The percent sign makes %ALC a quoted SQL identifier. The diagnosis values hold a semicolon,
    // double quotes and a real line break, which the CSV writer must quote. The last row's age of
    // 99 is outside the filter, so it must reach no export.
    td.exec("INSERT INTO OTR3 (FIO, DATAPOST, VOZRAST, \"%ALC\", DIA) VALUES "
            "('Яковлев Пётр', '2024-03-01', 30, 0.5, 'Отравление; \"метанол\"'),"
            "('Абрамова Ёлка', '2023-12-31', 41, NULL, 'строка 1\nстрока 2'),"
            "('Жуков', NULL, 52, 1.25, NULL),"
            "('Иванов, Иван', '2024-01-15', NULL, 0, '\"в кавычках\"'),"
            "('Отфильтрованный', '2024-02-02', 99, 2, 'x')");
}

// The rows the grid must give: age 99 filtered out, names in descending Russian order.
const QStringList kCaptions{"Ф.И.О.", "Поступление", "Возраст", "% Алкоголя", "Диагноз(полный)"};
// Cells as the grid displays them: dates as dd.MM.yyyy, decimals with a comma, NULL as an empty
// string.
const std::vector<QStringList> kRows{
    {"Яковлев Пётр", "01.03.2024", "30", "0,5", "Отравление; \"метанол\""},
    {"Иванов, Иван", "15.01.2024", "", "0", "\"в кавычках\""},
    {"Жуков", "", "52", "1,25", ""},
    {"Абрамова Ёлка", "31.12.2023", "41", "", "строка 1\nстрока 2"},
};

// Members are destroyed in reverse order, so the window and the grid it owns go first, and the
// dataset outlives the DataSource that points at it.
struct Screen {
    Screen() { table.setTableName(QStringLiteral("OTR3.db")); }
    Dataset table;
    DataSource source{&table};
    // Tests read count() and describe() after an action to see whether a message box was raised,
    // and one test replaces this with an answerer given Yes in advance.
    std::unique_ptr<DialogAnswerer> answers = std::make_unique<DialogAnswerer>();
    QWidget window;
    DataGrid *grid = nullptr;

    // Returns false when the window is never exposed, so callers wrap it in QVERIFY. Focus goes to
    // the view only after exposure, because the key() helper sends every key to the view.
    bool build(std::vector<GridColumn> columns)
    {
        table.open();
        auto *layout = new QVBoxLayout(&window);
        grid = new DataGrid(QStringLiteral("cxGrid2"), &source, std::move(columns), GridSettings{}, &window);
        // This name comes back in the PDF header, the print preview title and, with its colon
        // replaced by an underscore, the XLSX sheet name.
        grid->setAccessibleName(QStringLiteral("Отравления: пациенты"));
        layout->addWidget(grid);
        // The PDF header puts this title before the grid's accessible name.
        window.setWindowTitle(QStringLiteral("База данных отделения токсикологии"));
        window.resize(900, 360);
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        grid->view()->setFocus();
        settle();
        return true;
    }
    // The view the tests export: a value filter and a descending sort, both as the header sets them.
    void filterAndSort()
    {
        // Keeps rows whose age is NULL, 30, 41 or 52. The empty QVariant is what keeps the Иванов
        // row, whose age is NULL, and the 99 row is dropped.
        grid->applyValueFilter(grid->columnOfField("VOZRAST"), {QVariant(), 30, 41, 52});
        // The same column is sorted twice, as two header clicks would, so that the final order is
        // the descending one kRows expects.
        grid->sortByColumn(grid->columnOfField("FIO"));
        grid->sortByColumn(grid->columnOfField("FIO"));
        settle();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        // Keys go to the view, not the window, and settle() lets their handlers and any dialogs
        // they open run before the call returns.
        QTest::keyClick(grid->view(), k, mods);
        settle();
    }
};

// Does `act` to a modal widget of type W as soon as one is shown, once; polls as a user looks.
template <class W>
class WhenShown : public QObject {
public:
    // Polls every 10 ms from construction on. A modal dialog's own event loop still fires this
    // timer, so the action runs while the call that opened the dialog is still blocked.
    WhenShown(std::function<void(W *)> act) : m_act(std::move(act))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            W *w = nullptr;
            // If several visible widgets of type W exist, the last one in topLevelWidgets() order
            // is taken.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *candidate = qobject_cast<W *>(top); candidate && candidate->isVisible())
                    w = candidate;
            if (!w || m_done)
                return;
            m_done = true;
            m_timer.stop();
            m_act(w);
        });
        m_timer.start(10);
    }
    // False means no visible W appeared while events were being processed.
    bool done() const { return m_done; }

private:
    QTimer m_timer;
    std::function<void(W *)> m_act;
    bool m_done = false;
};

// Types a path into the file dialog's name box and presses Enter.
std::unique_ptr<WhenShown<QFileDialog>> answerFileDialog(const QString &path, QString *title = nullptr)
{
    return std::make_unique<WhenShown<QFileDialog>>([path, title](QFileDialog *dialog) {
        if (title)
            *title = dialog->windowTitle();
        // The name box is looked up by object name, so this works only with a dialog that has a
        // child of that name.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    });
}

// A strict reader of the CSV the export writes: a BOM, ; between fields, CRLF after each record,
// quotes only around a field that needs them, quotes inside doubled. Anything else fails.
std::vector<QStringList> parseCsv(const QByteArray &bytes, QString *error)
{
    // Each loop pass reads one field, quoted or bare, and then needs a semicolon, which starts the
    // next field, or CRLF, which closes the record. For example, a;"b;c" followed by CRLF gives
    // the record a | b;c.
    std::vector<QStringList> records;
    // mid(3) below skips exactly the three bytes checked here. If nothing follows them, the result
    // is zero records and no error.
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
        *error = "no byte order mark";
        return {};
    }
    const QString text = QString::fromUtf8(bytes.mid(3));
    QStringList record;
    QString field;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        // Inside quotes, a doubled quote adds one quote and a lone quote ends the field, so "x""y"
        // reads as x"y.
        if (text[i] == QLatin1Char('"')) {
            ++i;
            for (;;) {
                if (i >= n) {
                    *error = "unclosed quote";
                    return {};
                }
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            // Quoting is allowed only when it is needed, so Иванов, Иван, whose comma needs
            // nothing, must be written bare. Any text after the closing quote fails the CRLF check
            // below.
            if (!field.contains(QRegularExpression("[;\"\r\n]"))) {
                *error = "needless quotes around " + field;
                return {};
            }
        } else {
            // A bare field runs up to a semicolon, CR or LF, so an empty field reads as an empty
            // string. A lone CR or LF then fails the CRLF check.
            while (i < n && text[i] != QLatin1Char(';') && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n')) {
                if (text[i] == QLatin1Char('"')) {
                    *error = "a bare quote in " + field;
                    return {};
                }
                field += text[i++];
            }
        }
        record << field;
        field.clear();
        if (i < n && text[i] == QLatin1Char(';')) {
            ++i;
            if (i == n) {
                record << QString();
            }
            continue;
        }
        // Only the pair CR LF closes a record, so a bare LF inside an unquoted field is rejected.
        if (i + 1 < n + 1 && text.mid(i, 2) == QLatin1String("\r\n")) {
            i += 2;
            records.push_back(record);
            record.clear();
            continue;
        }
        *error = QStringLiteral("record %1 does not end in CRLF").arg(records.size() + 1);
        return {};
    }
    // A pending record means the text ended without a closing CRLF.
    if (!record.isEmpty()) {
        *error = "the last record does not end in CRLF";
        return {};
    }
    return records;
}

// The cells of the first sheet as openpyxl reads them: one line per row, cells by tab, each
// typed (D: date as dd.mm.yyyy, N: number, S: text with line breaks as \n, empty for none),
// then the frozen cell, the date cells' format and the column widths.
QString readXlsx(const QString &path, QString *error)
{
    // Widths are looked up by the letters A to Z, which is enough for five columns. A column with
    // no set width makes the '%.1f' formatting raise, which shows up as a nonzero exit with the
    // traceback as the error.
    const char *script = R"(
import sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
out = []
formats = set()
for row in ws.iter_rows():
    cells = []
    for c in row:
        v = c.value
        if v is None: cells.append('')
        elif isinstance(v, datetime.datetime):
            cells.append('D:' + v.strftime('%d.%m.%Y')); formats.add(c.number_format)
        elif isinstance(v, (int, float)): cells.append('N:' + repr(v))
        else: cells.append('S:' + str(v).replace('\n', '\\n'))
    out.append('\t'.join(cells))
out.append('FREEZE ' + str(ws.freeze_panes))
out.append('DATEFORMAT ' + ','.join(sorted(formats)))
out.append('WIDTHS ' + ','.join('%.1f' % ws.column_dimensions[chr(65 + i)].width for i in range(ws.max_column)))
out.append('SHEETS ' + '|'.join(wb.sheetnames))
sys.stdout.write('\n'.join(out))
)";
    QProcess p;
    // The script goes in with -c and the file path becomes sys.argv[1]. A failed start, a run
    // longer than 60 s or a nonzero exit returns an empty string and puts stderr in the error.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfText(const QString &path, QString *error)
{
    QProcess p;
    // The trailing "-" sends the text to stdout, and UTF-8 output lets the Cyrillic text compare
    // directly with QString.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Files in a folder, hidden ones (a temporary file left behind) included.
QStringList filesIn(const QString &dir)
{
    // Sorted by name, so a test can compare the whole list to prove that exactly one file exists
    // and that nothing else was left behind.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class TestGridExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exportedFileHoldsWhatTheGridShows_data();
    void exportedFileHoldsWhatTheGridShows();
    void rowBeingTypedIsExportedAsTyped();
    void cancelledExportLeavesNoFile_data();
    void cancelledExportLeavesNoFile();
    void menuOpensFromKeyboardAndIsAccessible_data();
    void menuOpensFromKeyboardAndIsAccessible();
    void printPreviewShowsNumberedPages();
    void csvFieldQuoting_data();
    void csvFieldQuoting();
    void pagesFitWidthAndCutNothing_data();
    void pagesFitWidthAndCutNothing();
};

// Sets the application name before any test builds a grid.
void TestGridExport::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Orvelan 1.0"));
}

void TestGridExport::exportedFileHoldsWhatTheGridShows_data()
{
    QTest::addColumn<QString>("fileName");
    // Each row picks its format only by the extension of the name typed into the dialog.
    QTest::newRow("csv") << "пациенты.csv";
    QTest::newRow("xlsx") << "пациенты.xlsx";
    QTest::newRow("pdf") << "пациенты.pdf";
}

void TestGridExport::exportedFileHoldsWhatTheGridShows()
{
    QFETCH(QString, fileName);
    TestDatabase td;
    seedCases(td);
    Screen s;
    QVERIFY(s.build(exportColumns()));
    s.filterAndSort();
    // The test's expectation is the grid's own view.
    QCOMPARE(s.grid->model()->rowCount(), int(kRows.size()));
    for (int r = 0; r < int(kRows.size()); ++r)
        QCOMPARE(s.grid->model()->displayText(r, 0), kRows[size_t(r)][0]);

    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QString title;
    // The watcher is made before Ctrl+E, because the dialog blocks inside key() until it is
    // answered.
    auto dialog = answerFileDialog(path, &title);
    s.key(Qt::Key_E, Qt::ControlModifier);
    QVERIFY(dialog->done());
    QCOMPARE(title, QStringLiteral("Экспорт"));
    QVERIFY2(s.answers->count() == 0, qPrintable(s.answers->describe()));
    // Exactly the chosen file, with no hidden temporary file beside it.
    QCOMPARE(filesIn(dir.path()), QStringList{fileName});

    QString error;
    if (fileName.endsWith(".csv")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const auto records = parseCsv(f.readAll(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A header record plus the four displayed rows.
        QCOMPARE(int(records.size()), int(kRows.size()) + 1);
        QCOMPARE(records[0], kCaptions);
        for (size_t r = 0; r < kRows.size(); ++r)
            QCOMPARE(records[r + 1], kRows[r]);
    } else if (fileName.endsWith(".xlsx")) {
        const QStringList lines = readXlsx(path, &error).split('\n');
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(lines.value(0), "S:" + kCaptions.join("\tS:"));
        // Ages and percentages are written as numbers even though their columns use text editors,
        // and Python prints them with a dot. NULLs are empty cells, and the line break shows as
        // the script's escaped \n.
        const QStringList expected{
            "S:Яковлев Пётр\tD:01.03.2024\tN:30\tN:0.5\tS:Отравление; \"метанол\"",
            "S:Иванов, Иван\tD:15.01.2024\t\tN:0\tS:\"в кавычках\"",
            "S:Жуков\t\tN:52\tN:1.25\t",
            "S:Абрамова Ёлка\tD:31.12.2023\tN:41\t\tS:строка 1\\nстрока 2",
        };
        for (int r = 0; r < expected.size(); ++r)
            QCOMPARE(lines.value(r + 1), expected[r]);
        // A2 freezes the caption row.
        QCOMPARE(lines.value(5), "FREEZE A2");
        QCOMPARE(lines.value(6), "DATEFORMAT dd.mm.yyyy");
        // Widths follow the screen: the 30-character diagnosis column is the widest, the
        // 8-character age column narrower than the 12-character date column.
        const QStringList widths = lines.value(7).mid(7).split(',');
        QCOMPARE(widths.size(), 5);
        QVERIFY2(widths[4].toDouble() > widths[0].toDouble() && widths[0].toDouble() > widths[1].toDouble() &&
                     widths[1].toDouble() > widths[2].toDouble(),
                 qPrintable(lines.value(7)));
        // The colon in the accessible name comes back as an underscore.
        QCOMPARE(lines.value(8), "SHEETS Отравления_ пациенты");
    } else {
        const QString text = pdfText(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(text.contains("База данных отделения токсикологии — Отравления: пациенты"), qPrintable(text));
        QVERIFY2(text.contains("стр. 1 из 1"), qPrintable(text));
        QVERIFY(text.contains("Напечатано " + QDate::currentDate().toString("dd.MM.yyyy")));
        // A caption wider than its column wraps between its words.
        for (const QString &caption : kCaptions)
            for (const QString &word : caption.split(' '))
                QVERIFY2(text.contains(word), qPrintable(caption));
        // Every row's values, in the grid's order; the filtered row nowhere.
        qsizetype at = 0;
        // Each row's name must be found at or after the position of the previous row's name, so
        // the PDF keeps the grid's descending order.
        for (const QStringList &row : kRows) {
            const qsizetype found = text.indexOf(row[0], at);
            QVERIFY2(found >= at, qPrintable(row[0]));
            at = found;
            // Multi-line values are checked line by line because pdftotext can put other text
            // between them. An empty value always matches.
            for (const QString &value : row)
                for (const QString &line : value.split('\n'))
                    QVERIFY2(text.contains(line), qPrintable(line));
        }
        QVERIFY(!text.contains("Отфильтрованный"));
    }
}

void TestGridExport::rowBeingTypedIsExportedAsTyped()
{
    TestDatabase td;
    seedCases(td);
    Screen s;
    QVERIFY(s.build(exportColumns()));
    s.filterAndSort();
    // Insert a row and type a name, the editor still open, as a user would.
    s.key(Qt::Key_Insert);
    QCOMPARE(s.table.state(), Dataset::State::Insert);
    // The new row can sit anywhere in the sorted view, so its model row is read back and later
    // used, plus one for the header, as the CSV record index.
    const int insertedAt = s.grid->model()->currentModelRow();
    s.grid->view()->setCurrentIndex(s.grid->model()->index(insertedAt, 0));
    s.key(Qt::Key_F2);
    // F2 opens the cell editor, which takes focus, so the focus widget must be its line edit.
    auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(line);
    for (QChar ch : QStringLiteral("Новиков"))
        QTest::sendKeyEvent(QTest::Click, line, Qt::Key(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
    QTemporaryDir dir;
    const QString path = dir.filePath("typed.csv");
    auto dialog = answerFileDialog(path);
    // Ctrl+E goes to the open editor, not to the view, so the export shortcut must work while a
    // cell is being edited.
    QTest::keyClick(line, Qt::Key_E, Qt::ControlModifier);
    settle();
    QVERIFY(dialog->done());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QString error;
    const auto records = parseCsv(f.readAll(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Header, the four filtered rows and the new one.
    QCOMPARE(int(records.size()), int(kRows.size()) + 2);
    QCOMPARE(records[size_t(insertedAt) + 1].value(0), QStringLiteral("Новиков"));
    // The export wrote a file, not the row: it is still being typed and the table is unchanged.
    QCOMPARE(s.table.state(), Dataset::State::Insert);
    // All five seeded rows, including the one the filter hides, are still the only rows on disk.
    QCOMPARE(td.onDisk("SELECT COUNT(*) FROM OTR3"), QStringLiteral("5"));
}

void TestGridExport::cancelledExportLeavesNoFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("existedBefore");
    QTest::newRow("csv, new file") << "все.csv" << false;
    QTest::newRow("xlsx, new file") << "все.xlsx" << false;
    QTest::newRow("pdf, new file") << "все.pdf" << false;
    // The older file makes the export ask whether to overwrite it, which the answerer in the test
    // meets with Yes.
    QTest::newRow("xlsx over an older file") << "все.xlsx" << true;
}

void TestGridExport::cancelledExportLeavesNoFile()
{
    QFETCH(QString, fileName);
    QFETCH(bool, existedBefore);
    TestDatabase td;
    // Sixty thousand rows make the export last long enough for its progress box to appear and be
    // cancelled.
    td.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
            "INSERT INTO OTR3 (FIO, VOZRAST) SELECT 'Пациент ' || i, i % 90 FROM n");
    td.exec("UPDATE OTR3 SET DATAPOST = '2024-01-01'");
    Screen s;
    QVERIFY(s.build(exportColumns()));
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    if (existedBefore) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older file");
        // Preloaded with Yes for the overwrite question, so the export goes on far enough to be
        // cancelled.
        s.answers = std::make_unique<DialogAnswerer>(std::initializer_list<QMessageBox::StandardButton>{QMessageBox::Yes});
    }
    auto dialog = answerFileDialog(path);
    bool sawProgress = false;
    WhenShown<QProgressDialog> cancel([&](QProgressDialog *progress) {
        sawProgress = true;
        // The first push button found in the progress box is taken as its Cancel button, and its
        // caption confirms it.
        auto *button = progress->findChild<QPushButton *>();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Отмена"));
        QTest::mouseClick(button, Qt::LeftButton);
    });
    s.key(Qt::Key_E, Qt::ControlModifier);
    QVERIFY(dialog->done());
    QVERIFY(sawProgress);
    if (existedBefore) {
        // After the cancel, the older file is still there with its old bytes, and no temporary
        // file sits beside it.
        QCOMPARE(filesIn(dir.path()), QStringList{fileName});
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("older file"));
    } else {
        QCOMPARE(filesIn(dir.path()), QStringList());
    }
    // The grid goes on where it was.
    QCOMPARE(s.grid->model()->rowCount(), 60000);
}

void TestGridExport::menuOpensFromKeyboardAndIsAccessible_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    // A key of -1 selects the mouse path below.
    QTest::newRow("mouse") << -1 << 0;
}

void TestGridExport::menuOpensFromKeyboardAndIsAccessible()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TestDatabase td;
    seedCases(td);
    Screen s;
    QVERIFY(s.build(exportColumns()));
    if (key >= 0) {
        s.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    } else {
        // The event is built at the centre of cell (1, 1) in viewport coordinates and sent
        // straight to the viewport, as a right click there would be.
        const QPoint at = s.grid->view()->visualRect(s.grid->model()->index(1, 1)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, s.grid->view()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(s.grid->view()->viewport(), &event);
        settle();
    }
    // The menu is looked up as a child of the view with this object name.
    auto *menu = s.grid->view()->findChild<QMenu *>(QStringLiteral("gridMenu"));
    QVERIFY(menu);
    QVERIFY(menu->isVisible());
    // A screen reader finds the menu and its items, and can press them.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::PopupMenu);
    QStringList items;
    // Every item must expose the press action, so assistive tools can trigger it as well as read
    // it.
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        items << child->text(QAccessible::Name);
        QVERIFY(child->actionInterface());
        QVERIFY(child->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    // Exactly these two items in this order, with the ellipsis as the character they use.
    QCOMPARE(items, QStringList({"Экспорт…", "Печать…"}));
    // Down and Enter on the first item opens the export dialog; Esc closes it.
    QString title;
    WhenShown<QFileDialog> closeDialog([&](QFileDialog *d) {
        title = d->windowTitle();
        // Rejecting the dialog closes it without exporting anything.
        d->reject();
    });
    QTest::keyClick(menu, Qt::Key_Return);
    settle();
    // QTRY_VERIFY keeps processing events until the watcher has acted or its timeout passes.
    QTRY_VERIFY(closeDialog.done());
    QCOMPARE(title, QStringLiteral("Экспорт"));
}

void TestGridExport::printPreviewShowsNumberedPages()
{
    TestDatabase td;
    // Three hundred rows with a long diagnosis, so that wrapping in the narrow column spreads the
    // table over several pages.
    td.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
            "INSERT INTO OTR3 (FIO, VOZRAST, DIA) SELECT 'Пациент ' || i, i % 90, "
            "'Длинный диагноз, который в узкой колонке переносится на несколько строк, номер ' || i FROM n");
    Screen s;
    QVERIFY(s.build(exportColumns()));
    int pages = 0;
    QString title;
    WhenShown<QPrintPreviewDialog> look([&](QPrintPreviewDialog *preview) {
        title = preview->windowTitle();
        auto *widget = preview->findChild<QPrintPreviewWidget *>();
        if (widget) {
            // The preview is laid out again before pageCount() is read.
            widget->updatePreview();
            pages = widget->pageCount();
        }
        preview->reject();
    });
    s.key(Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY(look.done());
    QVERIFY2(s.answers->count() == 0, qPrintable(s.answers->describe()));
    QVERIFY(title.contains("Отравления: пациенты"));
    // 300 rows whose diagnosis wraps do not fit on one page; the same pages go to PDF.
    QVERIFY2(pages > 3, qPrintable(QString::number(pages)));
    QTemporaryDir dir;
    // The exporter is found as a child of the grid and called directly, so no dialog is involved.
    GridExport *exporter = s.grid->findChild<GridExport *>();
    QVERIFY(exporter);
    QVERIFY(exporter->exportTo(dir.filePath("p.pdf"), GridFileFormat::Pdf));
    QString error;
    const QString text = pdfText(dir.filePath("p.pdf"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // With pages = 5, the PDF must hold "стр. 1 из 5" and "стр. 5 из 5" but not "стр. 6 из 5", so
    // its footer count matches the preview's.
    QVERIFY2(text.contains(QStringLiteral("стр. 1 из %1").arg(pages)), qPrintable(QString::number(pages) + text.right(300)));
    QVERIFY(text.contains(QStringLiteral("стр. %1 из %1").arg(pages)));
    QVERIFY(!text.contains(QStringLiteral("стр. %1 из %2").arg(pages + 1).arg(pages)));
    // The last row must appear, so nothing at the end is lost.
    QVERIFY(text.contains("номер 300"));
}

void TestGridExport::csvFieldQuoting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "Иванов" << "Иванов";
    QTest::newRow("comma needs nothing") << "Иванов, Иван" << "Иванов, Иван";
    // Only a semicolon, a quote, CR or LF leads to quoting, the same rule parseCsv enforces.
    QTest::newRow("semicolon") << "а;б" << "\"а;б\"";
    QTest::newRow("quote doubled") << "x\"y" << "\"x\"\"y\"";
    QTest::newRow("line feed") << "a\nb" << "\"a\nb\"";
    QTest::newRow("carriage return") << "a\rb" << "\"a\rb\"";
    QTest::newRow("empty") << "" << "";
}

void TestGridExport::csvFieldQuoting()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(csvField(text), field);
}

// A table of fixed rows for the page renderer alone.
class FixedRows : public RowSource {
public:
    FixedRows(std::vector<TableColumn> columns, std::vector<std::vector<QVariant>> rows)
        : m_columns(std::move(columns)), m_rows(std::move(rows))
    {
    }
    std::vector<TableColumn> columns() const override { return m_columns; }
    qint64 rowCount() override { return qint64(m_rows.size()); }
    // Copies the stored row; callers must keep row between 0 and rowCount() - 1, since no bound is
    // checked.
    void readRow(qint64 row, std::vector<QVariant> &values) override { values = m_rows[size_t(row)]; }

private:
    std::vector<TableColumn> m_columns;
    std::vector<std::vector<QVariant>> m_rows;
};

void TestGridExport::pagesFitWidthAndCutNothing_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("orientation");
    QTest::newRow("three columns: portrait") << 3 << int(QPageLayout::Portrait);
    // Three 110-wide columns fit across a portrait A4 page, while twelve are expected to turn the
    // page to landscape.
    QTest::newRow("twelve columns: landscape") << 12 << int(QPageLayout::Landscape);
}

void TestGridExport::pagesFitWidthAndCutNothing()
{
    QFETCH(int, columns);
    QFETCH(int, orientation);
    std::vector<TableColumn> cols;
    for (int c = 0; c < columns; ++c)
        cols.push_back({QStringLiteral("Колонка %1").arg(c + 1), 110, c == 1});
    // A word far longer than its column, a text with line breaks, a date in a narrow column.
    const QString word = QString(90, QChar(u'Ж')) + QStringLiteral("конец");
    // Cells that are not set below stay as null QVariants.
    std::vector<QVariant> row(static_cast<size_t>(columns));
    row[0] = word;
    row[1] = QDate(2024, 12, 31);
    row[2] = QStringLiteral("первая строка\nвторая строка");
    FixedRows rows(cols, {row});
    TablePages pages(QStringLiteral("Проверка"), {{QStringLiteral("Таблица"), &rows}});
    // A4 with 10 mm margins, offered in portrait; preferredOrientation() decides whether the table
    // needs landscape.
    QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    QCOMPARE(int(pages.preferredOrientation(a4)), orientation);

    QTemporaryDir dir;
    const QString path = dir.filePath("t.pdf");
    QVERIFY(writePdf(path, QStringLiteral("Проверка"), {{QStringLiteral("Таблица"), &rows}}));
    QProcess info;
    info.start("pdfinfo", {path});
    QVERIFY(info.waitForFinished(60000));
    const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
    // pdfinfo gives the page size in points, and A4 is 595 by 842 points, so this shows which way
    // the page was turned.
    QVERIFY2(infoText.contains(orientation == int(QPageLayout::Landscape) ? "842 x 595" : "595 x 842"),
             qPrintable(infoText));
    QString error;
    const QString text = pdfText(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Wrapped over lines, every letter kept (the text reader puts a neighbouring cell between lines).
    QCOMPARE(text.count(QChar(u'Ж')), 90);
    // \s* allows the line break that wrapping can put between the last Ж and "конец".
    QVERIFY(text.contains(QRegularExpression("Ж\\s*конец")));
    QVERIFY2(text.contains("31.12.2024"), qPrintable(text));  // a date stays on one line
    QVERIFY(text.contains("первая строка") && text.contains("вторая строка"));
    QVERIFY(text.contains("стр. 1 из 1"));
}

QTEST_MAIN(TestGridExport)
#include "test_grid_export.moc"
