#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QVariant>
#include <cstdio>
#include <sqlite3.h>

namespace orvelan::bench {

// Resident and peak memory in kB (Linux /proc; zero elsewhere).
inline long procStatus(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

inline double ms(QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// A statement on a benchmark's plain SQLite connection with its parameters bound by position
// (text, integer or null); nullptr, said on stderr, when SQLite refuses it.
inline sqlite3_stmt *preparePlain(sqlite3 *plain, const QString &sql, const QVariantList &params = {})
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(plain, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "plain: %s\n", sqlite3_errmsg(plain));
        sqlite3_finalize(st);
        return nullptr;
    }
    for (int i = 0; i < params.size(); ++i) {
        if (params[i].isNull()) {
            sqlite3_bind_null(st, i + 1);
        } else if (params[i].typeId() == QMetaType::QString) {
            const QByteArray p = params[i].toString().toUtf8();
            sqlite3_bind_text(st, i + 1, p.constData(), -1, SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(st, i + 1, params[i].toLongLong());
        }
    }
    return st;
}

}  // namespace orvelan::bench
