/*
 * Pictures two modal windows opened from the main window. grabModal starts a 20 ms polling timer
 * before calling open(), because open() blocks inside the modal window's event loop until the
 * window closes. The timer fires inside that loop: it waits for a visible modal widget, resizes
 * and prepares it, lets it paint, grabs it and closes it, which lets open() return with the
 * result.
 */
#include "ReportScreens.h"

#include "DataGrid.h"
#include "DateBox.h"
#include "GridExport.h"
#include "MainWindow.h"
#include "PeriodReportWindow.h"
#include "RegisterView.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace orvelan {

namespace {

// Pictures a modal window once it shows, then closes it.
bool grabModal(const QString &path, QSize size, const std::function<void(QWidget *)> &prepare,
               const std::function<void()> &open)
{
    bool saved = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        // Stopped first, because the wait below runs the event loop and could otherwise fire this
        // handler again and grab twice.
        poll.stop();
        if (size.isValid())
            w->resize(size);
        prepare(w);
        // 300 ms lets the window lay itself out and paint after the resize and the preparation.
        QTest::qWait(300);
        saved = w->grab().save(path);
        w->close();
    });
    poll.start(20);
    open();
    // If open() returns without a modal window ever appearing, saved is still false and the
    // picture is reported as not written.
    if (saved)
        std::printf("%s\n", path.toUtf8().constData());
    else
        std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
    return saved;
}

}  // namespace

bool saveReportScreens(TForm1 *main, const QString &outDir)
{
    // Shows the register whose patient grid is printed; its GridExport child provides the print
    // preview.
    main->N6Click();
    DataGrid *grid = main->shownRegister()->patientGrid();
    GridExport *exporter = grid->findChild<GridExport *>();
    if (!exporter)
        return false;
    if (!grabModal(outDir + QStringLiteral("/print-preview.png"), QSize(1100, 800), [](QWidget *) {},
                   [&] { exporter->printWithPreview(); }))
        return false;
    return grabModal(
        outDir + QStringLiteral("/period-report.png"), QSize(),
        [](QWidget *w) {
            auto *report = qobject_cast<PeriodReportWindow *>(w);
            if (!report)
                return;
            // Counts 2020 through 2024 with the count button, then shows the report's second page
            // before the grab.
            report->fromBox()->setValue(QDate(2020, 1, 1));
            report->toBox()->setValue(QDate(2024, 12, 31));
            QTest::mouseClick(report->findChild<QPushButton *>(QStringLiteral("countButton")), Qt::LeftButton);
            report->pages()->setCurrentIndex(1);
        },
        [&] { main->findChild<QAction *>(QStringLiteral("N15"))->trigger(); });
}

}  // namespace orvelan
