#pragma once

#include "BenchSupport.h"
#include "Database.h"
#include "DemoData.h"
#include "SchemaBuilder.h"

#include <QFile>
#include <QTextStream>

namespace orvelan::bench {

// The demo database of a benchmark, written once and kept for the runs after.
inline void ensureDemoDatabase(const QString &path, int patients, QTextStream &out)
{
    if (QFile::exists(path))
        return;
    QElapsedTimer t;
    t.start();
    auto db = Database::openFile(path, true);
    createAllTables(*db);
    fillDemo(*db, {patients, 1});
    out << QStringLiteral("built %1 in %2 s\n").arg(path).arg(ms(t) / 1000, 0, 'f', 1);
}

}  // namespace orvelan::bench
