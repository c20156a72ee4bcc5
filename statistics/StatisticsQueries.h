#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace orvelan {

// A counting query of the statistics window, with the columns its chart reads.
struct StatisticsQuery {
    QString name;         // `Query1` …
    QString sql;          // local SQL, lines joined by line breaks
    QString labelColumn;
    QString countColumn;
};

// The counting queries in the order they open (there is no `Query14`).
const std::vector<StatisticsQuery> &statisticsQueries();
// The stored names of the tables those queries read, each once.
QStringList statisticsTables();

}  // namespace orvelan
