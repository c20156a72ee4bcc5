/*
 * Writes the period report to a file. Options are read in pairs, and each date is checked by
 * dateArgument. The format comes from --format, or else from the output file's suffix. The default
 * alias's database is then counted over the period, the file is written, and the tool prints the
 * file's absolute path followed by one line per register with its case count.
 */
#include "ReportCommand.h"

#include "Alias.h"
#include "Database.h"
#include "EngineError.h"
#include "FieldValue.h"
#include "ReportFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace orvelan {

namespace {

// Uses parseDate and throws EngineError naming both the option and the rejected text when the date
// it gives is invalid, so the message says which of --from and --to was wrong.
QDate dateArgument(const QString &option, const QString &text)
{
    const QDate d = parseDate(text);
    if (!d.isValid())
        throw EngineError(QStringLiteral("%1: «%2» не является датой (ГГГГ-ММ-ДД или ДД.ММ.ГГГГ)").arg(option, text));
    return d;
}

}  // namespace

int reportCommand(const QStringList &args, QTextStream &out)
{
    QDate from, to;
    QString path, format;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Every option takes a value, so any option given as the last argument fails here before
        // it is even matched, an unknown one included.
        if (i + 1 >= args.size())
            throw EngineError(QStringLiteral("%1: не хватает значения").arg(a));
        if (a == QLatin1String("--from"))
            from = dateArgument(a, args[++i]);
        else if (a == QLatin1String("--to"))
            to = dateArgument(a, args[++i]);
        else if (a == QLatin1String("--format"))
            format = args[++i];
        else if (a == QLatin1String("-o") || a == QLatin1String("--output"))
            path = args[++i];
        else
            throw EngineError(QStringLiteral("Непонятный параметр «%1»").arg(a));
    }
    // Both dates and the output path are required; the format alone may be left out.
    if (!from.isValid() || !to.isValid() || path.isEmpty())
        throw EngineError(QStringLiteral("Нужны --from ДАТА, --to ДАТА и -o ФАЙЛ"));
    const ReportFormat kind = format.isEmpty() ? reportFormatOfFile(path) : reportFormatNamed(format);
    auto db = Database::open(Alias::kDefault);
    const PeriodReport report = countPeriod(*db, from, to);
    writeReportFile(path, kind, report);
    // The absolute path with the platform's separators tells where the file went, even when -o was
    // relative.
    out << reportHeading(report) << ": " << QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) << "\n";
    for (const RegisterReport &r : report.registers)
        out << "  " << r.name << ": " << r.cases << "\n";
    return 0;
}

}  // namespace orvelan
