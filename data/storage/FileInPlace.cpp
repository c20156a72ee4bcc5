/*
 * Turns SQLite's report that the main database file has moved, been deleted or been replaced into
 * an EngineError naming that file.
 */
#include "FileInPlace.h"
#include "EngineError.h"

#include <QDir>
#include <sqlite3.h>

namespace orvelan {

void requireFileInPlace(sqlite3 *db)
{
    int moved = 0;
    // A failing file-control call counts as an unmoved file, so the check never refuses a write
    // because of its own error.
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || !moved)
        return;
    const char *file = sqlite3_db_filename(db, "main");
    throw EngineError(QStringLiteral("Файл базы данных %1 перемещён, удалён или заменён другим, пока база данных была "
                                     "открыта: запись не сделана. Закройте программу и "
                                     "откройте базу данных снова.")
                          .arg(QDir::toNativeSeparators(QString::fromUtf8(file ? file : ""))));
}

}  // namespace orvelan
