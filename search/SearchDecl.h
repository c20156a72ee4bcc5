#pragma once

#include "GridColumn.h"

#include <QString>
#include <vector>

namespace orvelan {

// A dictionary table object of the search window: it serves the result grids' lookups only.
struct SearchDictionary {
    QString object;   // object name
    QString file;
};

// A lookup field of a result query, naming one of the window's dictionary table objects.
struct SearchLookup {
    QString name;
    int width;
    QString keyField;
    QString dictionary;
    QString lookupKeyField;
    QString resultField;
};

// One register's query, its data source and the grid that shows its result.
struct SearchQueryDecl {
    QString query, source, grid;
    QString registerName;    // names the grid for assistive tools
    QString file;            // the patient table the live result writes to
    QString sql;             // local SQL with the one parameter :FIO
    std::vector<SearchLookup> lookups;
    std::vector<GridColumn> columns;
    int height = 0;          // in pixels; 0 takes what the other grids leave
};

// The window's dictionary table objects, opened before the queries.
const std::vector<SearchDictionary> &searchDictionaries();
// The four queries in the order a search runs them: Therapy, Intoxications, Reanimation, Deceased.
const std::vector<SearchQueryDecl> &searchQueries();

}  // namespace orvelan
