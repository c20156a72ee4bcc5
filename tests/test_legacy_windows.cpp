// A whole folder of the old workstation's tables imported, then the program's own windows
// opened on the result: the registers show their cases, lookups their diagnoses, and the
// statistics count them.
#include "DataGrid.h"
#include "Database.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "LegacyFixture.h"
#include "LegacyImport.h"
#include "MainWindow.h"
#include "ProgramWindows.h"
#include "Schema.h"
#include "StatisticsQueries.h"
#include "TestDatabase.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <memory>

using namespace orvelan;
using namespace orvelan::fixture;

namespace {

using Row = QMap<QString, QVariant>;

// An old table laid out as the program's table is, fields in reverse order for good measure,
// with the kinds the old program used for ours.
void writeOldTable(const QString &folder, const TableDef &def, const std::vector<Row> &rows, int codePage = 1251)
{
    // Fields are taken from the table definition in reverse order, so the import has to match the
    // old file's fields to the program's by name rather than by position.
    std::vector<OldField> fields;
    for (auto f = def.fields.rbegin(); f != def.fields.rend(); ++f) {
        switch (f->kind) {
        case FieldKind::AutoInc: fields.push_back({f->name, OldKind::AutoInc}); break;
        case FieldKind::Integer: fields.push_back({f->name, OldKind::Long}); break;
        // Only text and memo fields are given a width; the other old kinds are written without
        // one.
        case FieldKind::Text: fields.push_back({f->name, OldKind::Alpha, f->width}); break;
        case FieldKind::Date: fields.push_back({f->name, OldKind::Date}); break;
        case FieldKind::Number: fields.push_back({f->name, OldKind::Number}); break;
        case FieldKind::Memo: fields.push_back({f->name, OldKind::Memo, 240}); break;
        }
    }
    // The file goes into the folder under the table's SQL name in capitals with a ".DB" suffix.
    OldTableWriter w(folder + "/" + sqlTableName(def.fileName).toUpper() + ".DB", fields, codePage);
    // Each row's values are gathered in the writer's field order. A field the row does not name
    // gets the default-constructed QVariant that QMap::value returns, as with the OTR3 rows that
    // have no DATAPOST.
    for (const Row &r : rows) {
        QVariantList values;
        for (const OldField &f : fields)
            values << r.value(f.name);
        w.add(values);
    }
}

// Builds a Row from UTF-8 key literals. If a key is repeated, the later value replaces the earlier
// one, because QMap::insert overwrites.
Row row(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    Row r;
    for (const auto &[k, v] : values)
        r.insert(QString::fromUtf8(k), v);
    return r;
}

// Source literals here are Cyrillic UTF-8, so every text value is converted explicitly.
QString u(const char *s) { return QString::fromUtf8(s); }

// Writes one old table for each program table, with rows whose keys tie them together; the checks
// in the test trace these keys.
void writeDepartmentFolder(const QString &folder)
{
    // A std::map keyed by file name, so the tables are written in name order and each name appears
    // once.
    const std::map<QString, std::vector<Row>> tables = {
        {"OTR2.db", {row({{"ID", 1}, {"OTR", u("Отравления алкоголем")}}), row({{"ID", 3}, {"OTR", u("Отравления грибами")}}),
                     row({{"ID", 8}, {"OTR", u("Отравления угарным газом")}})}},
        {"OTR3.db", {row({{"ID_O1", 2}, {"OT", 1}, {"FIO", u("Иванов Иван")}, {"SEX", u("М")}, {"DIADNOZ", "12"},
                          {"DATAPOST", QDate(1899, 12, 31)}, {"%ALC", 0.0}}),
                     row({{"ID_O1", 4}, {"OT", 1}, {"FIO", u("Петрова Анна")}, {"SEX", u("Ж")}, {"DIADNOZ", "5"}}),
                     row({{"ID_O1", 7}, {"OT", 3}, {"FIO", u("Сидоров Олег")}, {"SEX", u("М")}}),
                     row({{"ID_O1", 11}, {"OT", 8}, {"FIO", u("Ёжиков Пётр")}, {"SEX", u("М")}, {"DIADNOZ", "12"},
                          {"DATAPOST", QDate(2030, 1, 1)}})}},
        {"OT_R.db", {row({{"ID", 5}, {"MKB", u("T40.2 Опиоиды")}}), row({{"ID", 12}, {"MKB", u("T51.0 Этанол")}})}},
        {"OTRAVLENIYA.db", {row({{"ID_OTR", 2}, {"NAME_LONG", u("Бронхит")}})}},
        {"FIO.db", {row({{"ID", 1}, {"ID_OBS", 2}, {"FIO", u("Кузнецов")}, {"SEX", u("М")}, {"DIAGNOZ", 4}})}},
        {"DIAGNOZ.db", {row({{"ID", 4}, {"NAME_DIAGNOZ", u("Хронический бронхит")}, {"KOD_DIAGNOZ", "J42"}})}},
        {"OTR4.db", {row({{"ID_OTR", 1}, {"NAME_LONG", u("Кома")}})}},
        {"OTR5.db", {row({{"ID", 3}, {"ID_OBS", 1}, {"FIO", u("Морозов")}, {"SEX", u("М")}, {"DIAGNOZ", 5}})}},
        {"OT_R1.db", {row({{"ID", 5}, {"MKB", u("T42.4 Бензодиазепины")}})}},
        {"OTR6.db", {row({{"ID_OTR", 1}, {"NAME_LONG", u("Асфиксия")}}), row({{"ID_OTR", 2}, {"NAME_LONG", u("Яды")}})}},
        {"MORE.db", {row({{"ID", 6}, {"MOR", 2}, {"FIO", u("Яковлев")}, {"SEX", u("М")}, {"DIAGN PAT", u("Отёк мозга")},
                          {"DIAGN KLIN", u("Кома токсическая")}})}},
        {"PATANATOM.db", {row({{"ID", 1}, {"NAME_LONG", u("Отёк мозга")}})}},
        {"TYPE_WORK.db", {row({{"ID", 1}, {"NAME_LONG", u("Кома токсическая")}})}},
        {"SEX.db", {row({{"SEX1", u("Мужчины")}}), row({{"SEX1", u("Женщины")}})}},
        {"OTDEL.db", {row({{"OTDEL", u("Отравления")}, {"KOL_VO", 0.0}}), row({{"OTDEL", u("Терапия")}, {"KOL_VO", 0.0}}),
                      row({{"OTDEL", u("Реанимация")}, {"KOL_VO", 0.0}}), row({{"OTDEL", u("Умершие")}, {"KOL_VO", 0.0}})}},
        {"PLATA.db", {row({{"ID", 1}, {"DATA", QDate(2004, 3, 1)}, {"FIO", u("Иванов Иван")}, {"IST", 101}, {"SUMMA", 650}})}},
        {"KATEGOR.db", {row({{"ID", 1}, {"KATEGOR", u("Лабораторные исследования")}})}},
        {"USLUGA.db", {row({{"ID", 1}, {"USLUGA", u("Алкоголь в крови")}, {"CENA", 650}, {"CENA1", 1}})}},
        {"OTDEL1.db", {row({{"ID", 1}, {"OTDEL", u("Реанимация")}})}},
        {"SOTR.db", {row({{"ID", 1}, {"FIO", u("Орлова Вера")}, {"DOL", u("Медсестра")}, {"SOTR", 1}})}},
        {"BOL.db", {row({{"ID", 1}, {"BOL", u("Областная больница")}})}},
        {"BOL1.db", {row({{"ID", 1}, {"BOL1", 1}, {"BOL2", u("Приемный покой")}, {"TELEPHONE", 2234567}})}},
        {"TEMA.db", {row({{"ID", 1}, {"DATA", QDate(2003, 5, 6)}, {"TEMA", u("Совещание")}})}},
        {"KNIGA.db", {row({{"ID", 1}, {"ID_TEMA", 1}, {"ZAP", QString(3000, QChar(u'з'))}})}},
    };
    // Ensures every program table gets an old file, so the import can report none missing. Because
    // QCOMPARE sits in a helper, a failure returns from this function only.
    QCOMPARE(tables.size(), allTables().size());
    for (const auto &[name, rows] : tables)
        writeOldTable(folder, *findTable(name), rows, name == "FIO.db" ? 866 : 1251);
}

// Scans the grid top to bottom and returns the first row whose display text in the field's column
// equals the text, or -1 if there is none.
int rowOf(DataGrid *g, const QString &field, const QString &text)
{
    for (int r = 0; r < g->model()->rowCount(); ++r)
        if (g->model()->displayText(r, g->columnOfField(field)) == text)
            return r;
    return -1;
}

void click(DataGrid *g, int row)
{
    // The short waits before and after let the view handle pending layout and selection events, so
    // the dependent grid has followed the click before it is read.
    QTest::qWait(15);
    QTableView *v = g->view();
    const QModelIndex index = g->model()->index(row, 0);
    v->scrollTo(index);
    // Clicks only when the row is not already current, so a row already standing is left as it is.
    if (v->currentIndex() != index)
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(index).center());
    QTest::qWait(15);
}

// The column of a grid, top to bottom.
QStringList column(DataGrid *g, const QString &field)
{
    QStringList out;
    for (int r = 0; r < g->model()->rowCount(); ++r)
        out << g->model()->displayText(r, g->columnOfField(field));
    return out;
}

// Label and count of every bar a statistics query gives.
QMap<QString, int> counts(const QString &queryName)
{
    QMap<QString, int> out;
    // Runs every statistics query with the given name; a label that repeats overwrites the earlier
    // count. If no query matches, the map is empty, and value() then gives 0.
    for (const StatisticsQuery &q : statisticsQueries()) {
        if (q.name != queryName)
            continue;
        Dataset d;
        d.setSql(q.sql);
        d.open();
        // Walks the rows from first() and stops after isLast(), instead of relying on next() to
        // move past the end.
        for (d.first(); d.recNo() >= 0; d.next()) {
            // Labels are trimmed, so padded text from the dataset compares equal to the plain
            // names in the checks.
            out.insert(d.value(q.labelColumn).toString().trimmed(), d.value(q.countColumn).toInt());
            if (d.isLast())
                break;
        }
    }
    return out;
}

}  // namespace

// Opens the program's windows on a database imported from a generated folder of old tables.
class TestLegacyWindows : public QObject {
    Q_OBJECT
private slots:
    void importedFolderOpensInTheProgram();
};

void TestLegacyWindows::importedFolderOpensInTheProgram()
{
    TestDatabase td(false);
    // The temporary folder and its files are removed when the test ends.
    QTemporaryDir old;
    writeDepartmentFolder(old.path());
    // On a file, the import writes straight into the test database. The report must list every
    // table and none missing.
    if (!TestDatabase::onServer()) {
        const legacy::ImportReport report = legacy::importFolder(td.db(), {old.path()});
        QCOMPARE(int(report.tables.size()), int(allTables().size()));
        QVERIFY(report.missingTables.isEmpty());
    } else {
        // The import writes a file; a department working on a server moves that file there.
        QTemporaryDir staging;
        const QString file = staging.filePath(QStringLiteral("imported.sqlite"));
        {
            // The scope releases this handle on the imported file before the migrate tool reads
            // it.
            const std::shared_ptr<Database> imported = Database::openFile(file, true);
            const legacy::ImportReport report = legacy::importFolder(*imported, {old.path()});
            QCOMPARE(int(report.tables.size()), int(allTables().size()));
            QVERIFY(report.missingTables.isEmpty());
        }
        // The test database is closed before the tool migrates the imported file into it at
        // td.path().
        td.close();
        QProcess migrate;
        migrate.start(QStringLiteral(ORVELAN_DB_TOOL), {QStringLiteral("migrate"), file, td.path()});
        // Allows the tool up to 120000 ms; its standard error becomes the failure message.
        QVERIFY(migrate.waitForFinished(120000));
        QVERIFY2(migrate.exitStatus() == QProcess::NormalExit && migrate.exitCode() == 0,
                 migrate.readAllStandardError().constData());
    }

    // The main window returned by createProgramWindows is owned here and destroyed at reset().
    std::unique_ptr<TForm1> main(createProgramWindows());
    main->resize(1000, 600);
    main->show();
    QTest::qWait(15);

    // Intoxications: each form shows its own cases, with the diagnosis looked up by key.
    DataGrid *forms = main->findChild<DataGrid *>("cxGrid3");
    DataGrid *cases = main->findChild<DataGrid *>("cxGrid4");
    QVERIFY(forms && cases);
    // Each form's cases with their expected diagnoses in matching order. OTR3's OT value picks the
    // form by OTR2's ID (1, 3, 8), and DIADNOZ picks OT_R's ID: "12" gives "T51.0 Этанол" and "5"
    // gives "T40.2 Опиоиды"; Сидоров has no DIADNOZ, so his diagnosis is empty.
    const struct {
        const char *form;
        QStringList names, diagnoses;
    } registers[] = {
        {"Отравления алкоголем", {u("Иванов Иван"), u("Петрова Анна")}, {u("T51.0 Этанол"), u("T40.2 Опиоиды")}},
        {"Отравления грибами", {u("Сидоров Олег")}, {QString()}},
        {"Отравления угарным газом", {u("Ёжиков Пётр")}, {u("T51.0 Этанол")}},
    };
    for (const auto &r : registers) {
        const int at = rowOf(forms, "OTR", u(r.form));
        QVERIFY2(at >= 0, r.form);
        click(forms, at);
        // A diagnosis is found at the position of its patient's name, so the order of the grid's
        // rows does not matter.
        QStringList names = column(cases, "FIO"), diagnoses = column(cases, "DIAGNOZ3");
        QCOMPARE(names.size(), r.names.size());
        for (int i = 0; i < r.names.size(); ++i)
            QCOMPARE(diagnoses.value(names.indexOf(r.names[i])), r.diagnoses[i]);
    }

    // Therapy, from a DOS table: the diagnosis by key from its dictionary.
    main->findChild<QAction *>("N7")->trigger();
    QTest::qWait(15);
    DataGrid *therapy = main->findChild<DataGrid *>("cxGrid2");
    click(main->findChild<DataGrid *>("cxGrid1"), 0);
    QCOMPARE(column(therapy, "FIO"), QStringList{u("Кузнецов")});
    QCOMPARE(column(therapy, "DIAGNOZ1"), QStringList{u("Хронический бронхит")});

    // Deceased: the autopsy diagnosis looked up by its text.
    main->findChild<QAction *>("N9")->trigger();
    QTest::qWait(15);
    DataGrid *deadForms = main->findChild<DataGrid *>("cxGrid7");
    DataGrid *dead = main->findChild<DataGrid *>("cxGrid8");
    click(deadForms, rowOf(deadForms, "NAME_LONG", u("Яды")));
    QCOMPARE(column(dead, "FIO"), QStringList{u("Яковлев")});
    QCOMPARE(column(dead, "PAT"), QStringList{u("Отёк мозга")});
    QCOMPARE(column(dead, "KLIN"), QStringList{u("Кома токсическая")});

    // The statistics count the imported cases, per form and by sex.
    const QMap<QString, int> perForm = counts("Query16");
    QCOMPARE(perForm.value(u("Отравления алкоголем")), 2);
    QCOMPARE(perForm.value(u("Отравления грибами")), 1);
    QCOMPARE(perForm.value(u("Отравления угарным газом")), 1);
    const QMap<QString, int> bySex = counts("Query2");
    // The 3 men and 1 woman match OTR3's SEX column of М, Ж, М and М, labelled with SEX.db's
    // names.
    QCOMPARE(bySex.value(u("Мужчины")), 3);
    QCOMPARE(bySex.value(u("Женщины")), 1);

    // Closes the windows before the test database is released at the end of the scope.
    main.reset();
}

// Generates the main() that runs the slot under QTest.
QTEST_MAIN(TestLegacyWindows)
#include "test_legacy_windows.moc"
