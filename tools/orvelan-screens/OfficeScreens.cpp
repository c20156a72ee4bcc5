/*
 * Takes pictures of four child windows of the main window. Each window is found by object name and
 * put into a state first: a year of payments counted, a directory row advanced, or a calculator
 * value set. It is then shown, grabbed to a PNG and hidden again. A missing window, or the first
 * picture that cannot be written, ends the run with false.
 */
#include "OfficeScreens.h"

#include "AboutWindow.h"
#include "CalculatorBox.h"
#include "Dataset.h"
#include "DateBox.h"
#include "DirectoryWindow.h"
#include "MainWindow.h"
#include "NotebookWindow.h"
#include "PaidServicesWindow.h"

#include <QTest>
#include <cstdio>

namespace orvelan {

namespace {

// Shows the window, waits 60 ms for it to paint, and saves the grab; it prints the path to stdout
// or a failure line to stderr.
bool save(QWidget *window, const QString &outDir, const char *file)
{
    window->show();
    QTest::qWait(60);
    const QString path = outDir + QLatin1Char('/') + QLatin1String(file);
    const bool ok = window->grab().save(path);
    window->hide();
    std::fprintf(ok ? stdout : stderr, ok ? "%s\n" : "cannot write %s\n", path.toUtf8().constData());
    return ok;
}

}  // namespace

bool saveOfficeScreens(TForm1 *main, const QString &outDir)
{
    auto *services = main->findChild<TForm10 *>(QStringLiteral("TForm10"));
    auto *directory = main->findChild<TForm9 *>(QStringLiteral("TForm9"));
    auto *notebook = main->findChild<TForm11 *>(QStringLiteral("TForm11"));
    auto *about = main->findChild<TForm12 *>(QStringLiteral("TForm12"));
    if (!services || !directory || !notebook || !about)
        return false;

    // A period over the whole first year of payments.
    Dataset *payments = services->table(QStringLiteral("Table1"));
    // The year comes from the DATA field of the payments table's current row; for example, a first
    // payment in 2019 sets the period 2019-01-01 to 2019-12-31.
    const QDate first = payments->value(QStringLiteral("DATA")).toDate();
    services->fromDate()->setValue(QDate(first.year(), 1, 1));
    services->toDate()->setValue(QDate(first.year(), 12, 31));
    services->cxButton1Click();
    if (!save(services, outDir, "services.png"))
        return false;

    Dataset *departments = directory->table(QStringLiteral("Table2"));
    // Each table is moved one row past its current row before the picture.
    departments->next();
    Dataset *hospitals = directory->table(QStringLiteral("Table3"));
    hospitals->next();
    if (!save(directory, outDir, "directory.png"))
        return false;

    // Puts a value in the calculator so the picture shows a number instead of an empty box.
    notebook->calculator()->setValue(1250.5);
    if (!save(notebook, outDir, "notebook.png"))
        return false;
    return save(about, outDir, "about.png");
}

}  // namespace orvelan
