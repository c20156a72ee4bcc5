// One workstation of the department test: a clerk who keeps changing the diagnosis of the same
// patients as fast as the engine lets them, through datasets as the grids use them; with
// "passing", one change in five instead files a passing case and one in five deletes one (any
// clerk's). Every write the engine acknowledged is written to the log, a post with the value the
// clerk had read and the value written, so the test can tell that nothing acknowledged was
// written over or deleted twice.
//   department_clerk DATABASE CLERK OPERATIONS SEED LOG [passing]   (DATABASE: a file or a server URI)
// Log lines: "post KEY READ WRITTEN", "insert KEY", "delete KEY", "conflict KEY",
// "refused KEY MESSAGE", "done". The patients are those aged 20 to 25, the passing cases 90.
#include "Alias.h"
#include "Database.h"
#include "Dataset.h"
#include "EngineError.h"
#include "RowConflict.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

using namespace orvelan;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6 && (args.size() != 7 || args[6] != QLatin1String("passing")))
        return 2;
    const bool withPassingCases = args.size() == 7;
    Alias::setPath(Alias::kDefault, args[1]);
    const QString clerk = args[2];
    const int operations = args[3].toInt();
    QRandomGenerator random(args[4].toUInt());
    QFile logFile(args[5]);
    if (!logFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 2;
    QTextStream log(&logFile);
    const auto oneLine = [](const EngineError &e) { return QString(e.message()).replace(QLatin1Char('\n'), QLatin1Char(' ')); };
    try {
        Dataset patients, passing;
        patients.setTableName(QStringLiteral("OTR3.db"));
        patients.open();
        patients.setValueFilter(QStringLiteral("VOZRAST"), {20, 21, 22, 23, 24, 25});
        passing.setTableName(QStringLiteral("OTR3.db"));
        passing.open();
        passing.setValueFilter(QStringLiteral("VOZRAST"), {90});
        const std::shared_ptr<Database> database = Database::open(Alias::kDefault);
        if (patients.viewCount() == 0)
            return 2;
        for (int n = 0; n < operations; ++n) {
            // The row the write is about, and what to do with it when the store refuses.
            Dataset *on = &patients;
            qint64 key = 0;
            try {
                // Reading the grid as it stands now: another clerk's case may have come or gone.
                const int turn = withPassingCases ? n % 5 : 0;
                if (turn == 2)
                    passing.refresh();
                if (turn == 4) {
                    on = &passing;
                    passing.insert();
                    passing.setValue(QStringLiteral("FIO"), QStringLiteral("Проездом %1-%2").arg(clerk).arg(n));
                    passing.setValue(QStringLiteral("VOZRAST"), 90);
                    passing.post();
                    // Not the current key: deleted by another clerk at once, the row has left the
                    // view and the cursor stands on its neighbour.
                    log << "insert " << database->lastInsertId() << '\n';
                } else if (turn == 2 && passing.viewCount() > 0) {
                    on = &passing;
                    passing.moveTo(int(random.bounded(passing.viewCount())));
                    key = passing.currentKey();
                    passing.deleteRecord();
                    log << "delete " << key << '\n';
                } else {
                    patients.moveTo(int(random.bounded(patients.viewCount())));
                    key = patients.currentKey();
                    const QString read = patients.value(QStringLiteral("DIA")).toString();
                    const QString written = QStringLiteral("%1-%2").arg(clerk).arg(n);
                    patients.setValue(QStringLiteral("DIA"), written);
                    patients.post();
                    log << "post " << key << ' ' << read << ' ' << written << '\n';
                }
            } catch (const RowConflict &) {
                log << "conflict " << key << '\n';
                on->takeStoredRow();
            } catch (const EngineError &e) {
                log << "refused " << key << ' ' << oneLine(e) << '\n';
                on->cancel();
                on->refresh();
            }
            log.flush();
        }
    } catch (const EngineError &e) {
        log << "failed " << oneLine(e) << '\n';
        return 1;
    }
    log << "done\n";
    return 0;
}
