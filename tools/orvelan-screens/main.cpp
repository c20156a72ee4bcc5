// Renders the main window with each register shown, on a small demo database made in a
// temporary folder, to PNG files: orvelan-screens OUTDIR [WIDTH HEIGHT]
// Or only the statistics tabs over a database of one's own (a large demo, say):
// orvelan-screens --statistics DATABASE OUTDIR NAME writes OUTDIR/NAME-01.png …
#include "Alias.h"
#include "DataGrid.h"
#include "Database.h"
#include "DemoData.h"
#include "MainWindow.h"
#include "OfficeScreens.h"
#include "OrvelanApplication.h"
#include "ProgramWindows.h"
#include "Dataset.h"
#include "RegisterView.h"
#include "ReportScreens.h"
#include "SchemaBuilder.h"
#include "SearchScreens.h"
#include "StatisticsScreens.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace orvelan;

int main(int argc, char **argv)
{
    // The --statistics form needs exactly three values after it: DATABASE, OUTDIR and NAME, making
    // argc 5.
    const bool statisticsOnly = argc > 1 && qstrcmp(argv[1], "--statistics") == 0;
    if (argc < 2 || (statisticsOnly && argc != 5)) {
        std::fprintf(stderr, "usage: orvelan-screens OUTDIR [WIDTH HEIGHT]\n"
                             "       orvelan-screens --statistics DATABASE OUTDIR NAME\n");
        return 2;
    }
    // The XDG config and data homes point into a temporary folder before the application starts,
    // so settings and data written there are removed when home is destroyed at exit.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    OrvelanApplication app(argc, argv);
    if (statisticsOnly) {
        const QString database = QString::fromLocal8Bit(argv[2]);
        const QString outDir = QString::fromLocal8Bit(argv[3]);
        if (!QFileInfo(database).isFile()) {
            std::fprintf(stderr, "no database file %s\n", argv[2]);
            return 1;
        }
        QDir().mkpath(outDir);
        try {
            return saveStatisticsScreens(database, outDir, QString::fromLocal8Bit(argv[4])) ? 0 : 1;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // WIDTH and HEIGHT are used only when both are given; otherwise the window is 1280 by 720, and
    // a non-numeric value becomes 0 through atoi.
    const int width = argc > 3 ? atoi(argv[2]) : 1280;
    const int height = argc > 3 ? atoi(argv[3]) : 720;
    QDir().mkpath(out);
    try {
        const QString file = Alias::resolve(Alias::kDefault);
        QDir().mkpath(QFileInfo(file).absolutePath());
        {
            auto db = Database::openFile(file, true);
            createAllTables(*db);
            // 400 patients with seed 7; the block closes the connection before the windows open
            // the database.
            fillDemo(*db, {400, 7});
        }
        // Created as a raw pointer and deleted by hand after the dialog, office and report
        // pictures, before the statistics run, which builds its own windows.
        TForm1 *main = createProgramWindows();
        main->resize(width, height);
        main->show();
        QTest::qWait(50);
        const struct {
            void (TForm1::*show)();
            const char *file;
        } shots[] = {{&TForm1::N6Click, "intoxications.png"}, {&TForm1::N7Click, "therapy.png"},
                     {&TForm1::N8Click, "reanimation.png"}, {&TForm1::N9Click, "deceased.png"}};
        for (const auto &s : shots) {
            (main->*s.show)();
            // Show a form that has cases.
            RegisterView *shown = main->shownRegister();
            // Steps the group table forward, up to 100 times, until the shown group has patient
            // rows or the last group is reached, so the picture is not of an empty grid.
            for (int i = 0; i < 100 && shown->patientTable()->recordCount() == 0 && !shown->groupTable()->isLast(); ++i)
                shown->groupTable()->next();
            QTest::qWait(50);
            const QString path = out + QLatin1Char('/') + QLatin1String(s.file);
            if (!main->grab().save(path)) {
                std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
                return 1;
            }
            std::printf("%s\n", path.toUtf8().constData());
        }
        if (!saveDictionaryAndSearchScreens(main, out))
            return 1;
        if (!saveOfficeScreens(main, out))
            return 1;
        if (!saveReportScreens(main, out))
            return 1;
        main->close();
        delete main;
        // Runs last, after the main window is gone, because it repoints the alias at a new
        // database and creates its own windows.
        if (!saveStatisticsScreens(out))
            return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
