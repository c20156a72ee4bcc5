#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <vector>

namespace orvelan {

class Database;

// One figure of a report: the breakdown it belongs to ("Пол"), the value counted ("Мужчины")
// and the figure (a count, or a mean as a double).
struct ReportLine {
    QString breakdown;
    QString value;
    QVariant figure;
};

// The figures of one register, or of all of them together (the summary).
struct RegisterReport {
    QString name;            // "Отравления"
    QString dateCaption;     // the column that decides "admitted in the period"
    qint64 cases = 0;
    std::vector<ReportLine> lines;
};

struct PeriodReport {
    QDate from, to;
    std::vector<RegisterReport> registers;  // the summary first, then the four registers
};

// Counts the cases admitted from `from` to `to`, both days included, in every register: per
// register, by sex, by each category the statistics count (cause, severity, time from
// poisoning, agreement of diagnoses, who brought the patient), by nosological form, by age
// group, by place of residence and outcome, deaths, and the mean bed-days. A register's own
// admission date decides (DATAPOST, DATA_TO, DATA_TO, DATA_P); a case without one is counted in
// no period. Every breakdown shows its listed values even at 0, then any other value stored,
// then the cases with none, so each adds up to the register's cases. Plain SQL with the period
// bound as dates, on a file or on the server alike. Throws EngineError for a period that ends
// before it begins.
PeriodReport countPeriod(Database &db, const QDate &from, const QDate &to);

}  // namespace orvelan
