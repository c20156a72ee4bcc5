// One workstation of the department test: a clerk who keeps changing the diagnosis of the same
// few patients as fast as the engine lets them, through a dataset as the grid uses it. Every post
// the engine acknowledged is written to the log with the value the clerk had read and the value
// written, so the test can tell that no acknowledged post was written over unawares.
//   department_clerk DATABASE CLERK OPERATIONS SEED LOG   (DATABASE: a file path or a server URI)
// Log lines: "post KEY READ WRITTEN", "conflict KEY", "refused KEY MESSAGE", "done".
#include "Alias.h"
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
    if (args.size() != 6)
        return 2;
    Alias::setPath(Alias::kDefault, args[1]);
    const QString clerk = args[2];
    const int operations = args[3].toInt();
    QRandomGenerator random(args[4].toUInt());
    QFile logFile(args[5]);
    if (!logFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 2;
    QTextStream log(&logFile);
    try {
        Dataset patients;
        patients.setTableName(QStringLiteral("OTR3.db"));
        patients.open();
        for (int n = 0; n < operations; ++n) {
            const int rows = patients.viewCount();
            if (rows == 0)
                break;
            patients.moveTo(int(random.bounded(rows)));
            const qint64 key = patients.currentKey();
            const QString read = patients.value(QStringLiteral("DIA")).toString();
            const QString written = QStringLiteral("%1-%2").arg(clerk).arg(n);
            try {
                patients.setValue(QStringLiteral("DIA"), written);
                patients.post();
                log << "post " << key << ' ' << read << ' ' << written << '\n';
            } catch (const RowConflict &) {
                log << "conflict " << key << '\n';
                patients.takeStoredRow();
            } catch (const EngineError &e) {
                log << "refused " << key << ' ' << QString(e.message()).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
                patients.cancel();
                patients.refresh();
            }
            log.flush();
        }
    } catch (const EngineError &e) {
        log << "failed " << QString(e.message()).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
        return 1;
    }
    log << "done\n";
    return 0;
}
