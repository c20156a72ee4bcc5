/*
 * Renders every tab of the statistics window to PNG files. The first overload builds a fresh demo
 * database, statistics.sqlite, in the folder of the alias's file, with 1000 patients from seed 11,
 * and passes it to the second. The second points the alias at the given file and sets a Russian
 * locale. It then creates the program windows, waits for the statistics counter to finish, and
 * grabs each tab in turn.
 */
#include "StatisticsScreens.h"

#include "Alias.h"
#include "BarChart.h"
#include "Database.h"
#include "DemoData.h"
#include "MainWindow.h"
#include "ProgramWindows.h"
#include "SchemaBuilder.h"
#include "StatisticsCounter.h"
#include "StatisticsWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <memory>

namespace orvelan {

bool saveStatisticsScreens(const QString &outDir)
{
    const QString file = QFileInfo(Alias::resolve(Alias::kDefault)).absolutePath() + QStringLiteral("/statistics.sqlite");
    // Removing the old file makes the demo start from empty tables; closing all databases drops
    // connections that may still be open.
    QFile::remove(file);
    Database::closeAll();
    {
        auto db = Database::openFile(file, true);
        createAllTables(*db);
        // The block releases this connection before the windows open the file through the alias.
        fillDemo(*db, {1000, 11});
    }
    return saveStatisticsScreens(file, outDir, QStringLiteral("statistics"));
}

bool saveStatisticsScreens(const QString &databaseFile, const QString &outDir, const QString &name)
{
    const QString file = QFileInfo(databaseFile).absoluteFilePath();
    // Existing connections are closed before the alias is repointed, so the windows created below
    // work on this file.
    Database::closeAll();
    Alias::setPath(Alias::kDefault, file);
    // The department's machines write numbers the Russian way: "33,33 %", "1 000".
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    std::unique_ptr<TForm1> main(createProgramWindows());
    auto *form8 = main->findChild<TForm8 *>(QStringLiteral("TForm8"));
    if (!form8)
        return false;
    // Waits up to 600000 ms, which is 10 minutes; a counter that has not finished by then gives
    // false with no pictures.
    if (!QTest::qWaitFor([form8] { return form8->counter()->isFinished(); }, 600000))
        return false;
    form8->show();
    QTest::qWait(60);
    QTabWidget *pages = form8->pageControl();
    bool ok = true;
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        QTest::qWait(40);
        // Tabs are numbered from 1 with two digits; for example, name "statistics" and the third
        // tab give statistics-03.png.
        const QString path = outDir + QStringLiteral("/%1-%2.png").arg(name).arg(i + 1, 2, 10, QLatin1Char('0'));
        const bool saved = form8->grab().save(path);
        std::fprintf(saved ? stdout : stderr, saved ? "%s\n" : "cannot write %s\n", path.toUtf8().constData());
        ok = ok && saved;
    }
    form8->hide();
    // The first tab is selected again after hiding.
    pages->setCurrentIndex(0);
    main->close();
    return ok;
}

}  // namespace orvelan
