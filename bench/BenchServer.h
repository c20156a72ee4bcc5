#pragma once

// The server side of a benchmark: which PostgreSQL server to measure on, its demo database built
// fast on the server itself, and the floor beside the engine — the same SQL sent through plain
// libpq (no engine), every value of every row read.
//   ORVELAN_BENCH_SERVER=<postgresql:// URI>, or --server=<URI> on the command line; without
//   either a benchmark measures the file only.
#include "BenchSupport.h"
#include "Database.h"
#include "DemoData.h"
#include "EngineError.h"
#include "Schema.h"
#include "SchemaBuilder.h"
#include "SqlDialect.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTextStream>
#include <QVariant>
#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <utility>
#include <vector>

namespace orvelan::bench {

// The server named on the command line (the flag is taken out of argv) or by the environment.
inline QString benchServer(int &argc, char **argv)
{
    QString uri = qEnvironmentVariable("ORVELAN_BENCH_SERVER");
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--server=")))
            uri = a.mid(9);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return uri;
}

// The URI of another database on the same server: the database part of the URI replaced.
inline QString databaseUri(const QString &uri, const QString &database)
{
    const qsizetype scheme = uri.indexOf(QLatin1String("://"));
    const qsizetype pathAt = uri.indexOf(QLatin1Char('/'), scheme + 3);
    const qsizetype queryAt = uri.indexOf(QLatin1Char('?'), scheme + 3);
    const qsizetype hostEnd = pathAt >= 0 && (queryAt < 0 || pathAt < queryAt) ? pathAt : (queryAt >= 0 ? queryAt : uri.size());
    return uri.left(hostEnd) + QLatin1Char('/') + database + (queryAt >= 0 ? uri.mid(queryAt) : QString());
}

// A plain libpq connection: what a program without the engine does with the same SQL.
class PlainServer {
public:
    explicit PlainServer(const QString &uri) : m_conn(PQconnectdb(uri.toUtf8().constData()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw EngineError(QStringLiteral("plain libpq: %1").arg(QString::fromUtf8(PQerrorMessage(m_conn))));
        PQsetNoticeProcessor(m_conn, [](void *, const char *) {}, nullptr);  // "skipping" notices
        PQsetClientEncoding(m_conn, "UTF8");
        exec("SET DateStyle = ISO, YMD");
    }
    ~PlainServer() { PQfinish(m_conn); }
    PlainServer(const PlainServer &) = delete;
    PlainServer &operator=(const PlainServer &) = delete;

    PGconn *connection() const { return m_conn; }

    // A statement without a result worth keeping; throws with the server's words.
    void exec(const QByteArray &sql)
    {
        PGresult *r = PQexec(m_conn, sql.constData());
        const ExecStatusType s = PQresultStatus(r);
        const QString error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
            throw EngineError(QStringLiteral("plain libpq: %1\n%2").arg(error, QString::fromUtf8(sql.left(300))));
    }

    // One PQexecParams of a text in the server's dialect, parameters sent as text, every value of
    // every row read; milliseconds of the wall clock (the work is the server's, in another
    // process), or -1 on an error. The keys of a key list are turned into numbers as the engine
    // keeps them.
    double run(const QString &serverText, const QVariantList &params = {}, int *rows = nullptr)
    {
        QElapsedTimer t;
        t.start();
        std::vector<QByteArray> texts;
        std::vector<const char *> values;
        for (const QVariant &p : params)
            texts.push_back(p.isNull() ? QByteArray() : p.toString().toUtf8());
        for (size_t i = 0; i < texts.size(); ++i)
            values.push_back(params[qsizetype(i)].isNull() ? nullptr : texts[i].constData());
        PGresult *r = PQexecParams(m_conn, serverText.toUtf8().constData(), int(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            std::fprintf(stderr, "plain libpq: %s\n", PQresultErrorMessage(r));
            PQclear(r);
            return -1;
        }
        const int n = PQntuples(r), columns = PQnfields(r);
        long long sum = 0;
        for (int row = 0; row < n; ++row)
            for (int c = 0; c < columns; ++c)
                sum += columns == 1 ? std::strtoll(PQgetvalue(r, row, c), nullptr, 10) : PQgetlength(r, row, c);
        PQclear(r);
        if (rows)
            *rows = n;
        m_sink += sum;
        return bench::ms(t);
    }

    // The plan of a text as the server runs it with these parameter values.
    QString explain(const QString &serverText, const QVariantList &params = {})
    {
        std::vector<QByteArray> texts;
        std::vector<const char *> values;
        for (const QVariant &p : params)
            texts.push_back(p.toString().toUtf8());
        for (const QByteArray &b : texts)
            values.push_back(b.constData());
        PGresult *r = PQexecParams(m_conn, ("EXPLAIN (ANALYZE, COSTS OFF) " + serverText).toUtf8().constData(),
                                   int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        QStringList lines;
        for (int row = 0; row < PQntuples(r); ++row)
            lines << QString::fromUtf8(PQgetvalue(r, row, 0));
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            lines << QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        return lines.join(QLatin1Char('\n'));
    }

    QString scalar(const QByteArray &sql)
    {
        PGresult *r = PQexec(m_conn, sql.constData());
        const QString v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                                                                                   : QString();
        PQclear(r);
        return v;
    }

private:
    PGconn *m_conn;
    long long m_sink = 0;
};

// Patients of each register of a server demo database, table by table.
struct ServerDemo {
    QString database;                          // its name on the server
    std::vector<std::pair<const char *, qint64>> patients;  // {"OTR3", 1000000}, …
};

// The patients of the four registers as the file's demo spreads them (intoxications 40 %,
// therapy and reanimation 25 % each, the deceased the rest), in the server demo `orvelan_bench_N`.
inline ServerDemo patientsDemo(int patients)
{
    const qint64 p = patients;
    return {QStringLiteral("orvelan_bench_%1").arg(patients),
            {{"OTR3", p * 40 / 100}, {"FIO", p * 25 / 100}, {"OTR5", p * 25 / 100}, {"MORE", p - p * 90 / 100}}};
}

// The server demo's database, built once and kept for the runs after (its URI is returned).
// The engine creates the tables (createAllTables: the server's schema with its trigger, the
// folded-name index and the collations) and writes a small demo of every table; each patient
// table is then grown on the server to its size by one INSERT … SELECT over generate_series,
// its rows copied from the small demo's with names put together anew from the demo's surnames,
// first names and patronymics, so a million names sort and search like real ones; then VACUUM ANALYZE.
inline QString ensureServerDemo(const QString &serverUri, const ServerDemo &demo, QTextStream &out)
{
    const QString uri = databaseUri(serverUri, demo.database);
    PlainServer admin(serverUri);
    const QByteArray name = demo.database.toUtf8();
    if (!admin.scalar("SELECT 1 FROM pg_database WHERE datname = '" + name + "'").isEmpty())
        return uri;
    QElapsedTimer t;
    t.start();
    // Built under another name and renamed when whole, so a broken build is never measured.
    const QByteArray building = name + "_building";
    admin.exec("DROP DATABASE IF EXISTS " + building);
    admin.exec("CREATE DATABASE " + building);
    const QString buildingUri = databaseUri(serverUri, QString::fromUtf8(building));
    {
        auto db = Database::openFile(buildingUri);
        createAllTables(*db);
        fillDemo(*db, {4000, 1});
    }
    Database::closeAll();
    {
        PlainServer plain(buildingUri);
        plain.exec("CREATE TEMP TABLE words AS SELECT "
                   "array_agg(DISTINCT split_part(f, ' ', 1)) FILTER (WHERE split_part(f, ' ', 1) <> '') AS s, "
                   "array_agg(DISTINCT split_part(f, ' ', 2)) FILTER (WHERE split_part(f, ' ', 2) <> '') AS n, "
                   "array_agg(DISTINCT split_part(f, ' ', 3)) FILTER (WHERE split_part(f, ' ', 3) <> '') AS p "
                   "FROM (SELECT \"FIO\" AS f FROM \"OTR3\" UNION ALL SELECT \"FIO\" FROM \"FIO\" "
                   "UNION ALL SELECT \"FIO\" FROM \"OTR5\" UNION ALL SELECT \"FIO\" FROM \"MORE\") x");
        for (const auto &[table, wanted] : demo.patients) {
            const TableDef *def = findTable(QString::fromLatin1(table) + QStringLiteral(".db"));
            QStringList columns, values;
            for (const FieldDef &f : def->fields) {
                if (f.kind == FieldKind::AutoInc)
                    continue;
                columns << quoteIdent(f.name);
                if (f.name == QLatin1String("FIO"))
                    values << QStringLiteral("CASE WHEN s.\"FIO\" IS NOT NULL THEN left(w.s[1 + ((g * 40503) % cardinality(w.s))::int] "
                                             "|| ' ' || w.n[1 + ((g * 7919 + 11) % cardinality(w.n))::int] || ' ' || "
                                             "w.p[1 + ((g * 104729 + 5) % cardinality(w.p))::int], ")
                                  + QString::number(f.width) + QStringLiteral(") END");
                else
                    values << QStringLiteral("s.") + quoteIdent(f.name);
            }
            const QByteArray t8 = quoteIdent(QString::fromLatin1(table)).toUtf8();
            plain.exec("DROP TABLE IF EXISTS seed");
            plain.exec("CREATE TEMP TABLE seed AS SELECT row_number() OVER (ORDER BY rowid) AS rn, * FROM " + t8);
            const qint64 seed = plain.scalar("SELECT count(*) FROM seed").toLongLong();
            if (wanted > seed)
                // One arg() call: the texts put in hold '%' signs of their own.
                plain.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM generate_series(1::bigint, %4) AS g "
                                          "JOIN seed AS s ON s.rn = 1 + g % %5 CROSS JOIN words AS w ORDER BY g")
                               .arg(QString::fromUtf8(t8), columns.join(QLatin1String(", ")), values.join(QLatin1String(", ")),
                                    QString::number(wanted - seed), QString::number(seed))
                               .toUtf8());
        }
        // Hint bits set and the visibility map made, as on a database in use for a while.
        plain.exec("VACUUM ANALYZE");
    }
    admin.exec("ALTER DATABASE " + building + " RENAME TO " + name);
    out << QStringLiteral("built the server database %1 in %2 s\n").arg(demo.database).arg(bench::ms(t) / 1000, 0, 'f', 1);
    out.flush();
    return uri;
}

// The load average of the last minute, as the figures beside it were measured.
inline QString loadAverage()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3)
        return QStringLiteral("?");
    return QStringLiteral("%1 %2 %3").arg(load[0], 0, 'f', 2).arg(load[1], 0, 'f', 2).arg(load[2], 0, 'f', 2);
}

}  // namespace orvelan::bench
