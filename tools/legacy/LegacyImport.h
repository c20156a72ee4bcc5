#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace orvelan {
class Database;
}

namespace orvelan::legacy {

struct ImportOptions {
    QString folder;        // the old workstation's data folder
    bool replace = false;  // replace the tables found in the folder even if the database holds rows
    int codePage = 0;      // 866 or 1251 for every file; 0 reads it from each file's header
};

// What became of one table.
struct TableImport {
    QString table;  // as the program names it: `OTR3.db`
    QString file;   // as found in the folder: `otr3.DB`
    int codePage = 0;
    qint64 headerRows = 0;
    qint64 read = 0;
    qint64 imported = 0;
    qint64 skipped = 0;
    qint64 cut = 0;     // text values cut to the width of our field
    qint64 blanks = 0;  // values stored blank
    QMap<QString, qint64> skipReasons;  // why rows were skipped, with how many
    QStringList notes;                  // fields skipped or missing, values that could not be read
};

struct ImportReport {
    std::vector<TableImport> tables;
    QStringList unknownFiles;   // table files of no table the program knows, skipped
    QStringList missingTables;  // tables the program knows that the folder lacks
};

// Called when a table starts (done 0), while its rows are read, and once more when it ends.
using ImportProgress = std::function<void(const TableImport &table, qint64 done, bool finished)>;

// Brings every known table of the folder into the database in one transaction. A damaged file,
// a database that already holds rows (unless replacing) or any other failure throws
// EngineError and leaves the database as it was. Creates the tables when the database has none.
ImportReport importFolder(Database &db, const ImportOptions &options, const ImportProgress &progress = {});

// `orvelan-db import DIR [--replace] [--codepage N]`; returns the exit code, throws EngineError.
int runImportCommand(const QStringList &args);

}  // namespace orvelan::legacy
