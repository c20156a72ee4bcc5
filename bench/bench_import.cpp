// Import of the old workstation's tables against `orvelan-db demo` writing the same number of
// patient rows, both run as the tool a user runs, each in a process of its own (its peak
// resident memory read from the kernel as it runs); beside them, plain SQLite inserting the
// same rows with constant values (the floor of the write) and our reader alone scanning the files.
//   bench_import [ROWS]   patient rows across the four patient tables (default 1000000)
// The old files are written with pxlib into $TMPDIR/orvelan-bench-import and kept for a rerun.
#include "BenchSupport.h"
#include "LegacyFixture.h"
#include "ParadoxTable.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <unistd.h>
#include <sys/wait.h>

extern char **environ;

using namespace orvelan;
using namespace orvelan::fixture;
using bench::ms;

namespace {

struct Child {
    int code = -1;
    double seconds = 0;
    double peakMB = 0;
};

// Runs the tool with its database under `home`; wall time and the child's own peak memory.
Child runTool(const QString &home, const QStringList &args)
{
    QDir().mkpath(home);
    qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    std::vector<QByteArray> storage{QByteArray(ORVELAN_DB_TOOL)};
    for (const QString &a : args)
        storage.push_back(a.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    Child c;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        // The child's peak is read from the kernel while it runs (VmHWM): the peak that wait4 gives
        // a spawned child starts at the parent's own, here the old tables built in memory.
        int status = 0;
        qint64 peakKiB = 0;
        const QString statusFile = QStringLiteral("/proc/%1/status").arg(pid);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            QFile f(statusFile);
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray &line : f.readAll().split('\n'))
                    if (line.startsWith("VmHWM:"))
                        peakKiB = std::max(peakKiB, line.mid(6).trimmed().split(' ').value(0).toLongLong());
            usleep(20000);
        }
        c.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        c.peakMB = double(peakKiB) / 1024.0;
    }
    c.seconds = ms(t) / 1000.0;
    posix_spawn_file_actions_destroy(&actions);
    return c;
}

// Plausible values by kind, cheap to make: the bench is about reading and writing them.
class Values {
public:
    QVariant next(const FieldDef &f, qint64 key, int groups)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        const quint32 r = quint32(m_state >> 33);
        switch (f.kind) {
        case FieldKind::AutoInc: return QVariant(qlonglong(key));
        case FieldKind::Integer:
            if (f.name == "OT" || f.name == "ID_OBS" || f.name == "MOR")
                return int(r % quint32(groups)) + 1;
            return r % 10 == 0 ? QVariant() : QVariant(int(r % 90000));
        case FieldKind::Date: return r % 20 == 0 ? QVariant() : QVariant(QDate(1995, 1, 1).addDays(r % 5000));
        case FieldKind::Number: return r % 3 == 0 ? QVariant() : QVariant(double(r % 500) / 100.0);
        case FieldKind::Memo: return {};
        case FieldKind::Text: {
            static const QStringList words = QString::fromUtf8(
                "Иванов Петрова Сидоров Кузнецова Смирнов Ёлкина Морозов Щукин Отравление этанолом средней "
                "тяжести Доставлен скорой помощью Выздоровление Улучшение Переведен Мужской Женский").split(' ');
            QString s = words[int(r % quint32(words.size()))];
            if (f.width > 60)  // the full diagnosis: a sentence or so
                for (int i = 0; i < 6; ++i)
                    s += ' ' + words[int((r >> (i * 4)) % quint32(words.size()))];
            return s.left(f.width);
        }
        }
        return {};
    }

private:
    quint64 m_state = 12345;
};

std::vector<OldField> oldLayout(const TableDef &def)
{
    std::vector<OldField> fields;
    for (const FieldDef &f : def.fields) {
        switch (f.kind) {
        case FieldKind::AutoInc: fields.push_back({f.name, OldKind::AutoInc}); break;
        case FieldKind::Integer: fields.push_back({f.name, OldKind::Long}); break;
        case FieldKind::Text: fields.push_back({f.name, OldKind::Alpha, f.width}); break;
        case FieldKind::Date: fields.push_back({f.name, OldKind::Date}); break;
        case FieldKind::Number: fields.push_back({f.name, OldKind::Number}); break;
        case FieldKind::Memo: fields.push_back({f.name, OldKind::Memo, 240}); break;
        }
    }
    return fields;
}

struct Part {
    const char *group, *patients;
    int percent;
};
const Part kParts[] = {{"OTR2.db", "OTR3.db", 40}, {"OTRAVLENIYA.db", "FIO.db", 25}, {"OTR4.db", "OTR5.db", 25}, {"OTR6.db", "MORE.db", 10}};
constexpr int kGroups = 30;

void writeFolder(const QString &folder, qint64 rows)
{
    QDir().mkpath(folder);
    Values values;
    qint64 left = rows;
    for (const Part &p : kParts) {
        const qint64 n = &p == &kParts[3] ? left : rows * p.percent / 100;
        left -= n;
        for (const auto &[name, count] : {std::pair{p.group, qint64(kGroups)}, std::pair{p.patients, n}}) {
            const TableDef &def = *findTable(QString::fromLatin1(name));
            OldTableWriter w(folder + "/" + sqlTableName(def.fileName).toUpper() + ".DB", oldLayout(def), 1251, count);
            QVariantList row;
            for (qint64 i = 0; i < count; ++i) {
                row.clear();
                for (const FieldDef &f : def.fields)
                    row << values.next(f, i + 1 + i / 50, kGroups);  // keys with a gap now and then
                w.add(row);
            }
        }
    }
}

// Our reader alone, every record of every file, touching each value.
double scanFolder(const QString &folder, qint64 &records)
{
    QElapsedTimer t;
    t.start();
    quint64 sum = 0;
    for (const QString &name : QDir(folder).entryList({"*.DB"}, QDir::Files)) {
        legacy::ParadoxTable table(folder + "/" + name);
        while (table.next()) {
            ++records;
            sum += table.record()[0];
        }
    }
    std::fprintf(stderr, "%s", sum == 1 ? " " : "");  // keeps the reads from being optimised away
    return ms(t) / 1000.0;
}

// Plain SQLite: the same tables, the same number of rows, constant values, prepared inserts in
// one transaction with the program's settings (WAL, full sync).
double plainInserts(const QString &path, qint64 rows)
{
    QFile::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const TableDef &def : allTables())
        for (const QString &sql : createStatements(def))
            sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    qint64 left = rows;
    Values values;
    for (const Part &p : kParts) {
        const qint64 n = &p == &kParts[3] ? left : rows * p.percent / 100;
        left -= n;
        const TableDef &def = *findTable(QString::fromLatin1(p.patients));
        QStringList names, marks;
        std::vector<QByteArray> texts;
        for (const FieldDef &f : def.fields) {
            names << quoteIdent(f.name);
            marks << "?";
            texts.push_back(values.next(f, 1, kGroups).toString().toUtf8());
        }
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(quoteIdent(def.sqlName()),
                                   names.join(','), marks.join(',')).toUtf8().constData(), -1, &st, nullptr);
        for (qint64 i = 0; i < n; ++i) {
            for (int c = 0; c < int(def.fields.size()); ++c) {
                if (def.fields[size_t(c)].kind == FieldKind::AutoInc)
                    sqlite3_bind_int64(st, c + 1, i + 1);
                else
                    sqlite3_bind_text(st, c + 1, texts[size_t(c)].constData(), int(texts[size_t(c)].size()), SQLITE_STATIC);
            }
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double s = ms(t) / 1000.0;
    sqlite3_close(db);
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const qint64 rows = app.arguments().size() > 1 ? app.arguments()[1].toLongLong() : 1000000;
    const QString base = QDir::tempPath() + "/orvelan-bench-import";
    const QString folder = base + QStringLiteral("/old-%1").arg(rows);
    if (!QFileInfo::exists(folder + "/MORE.DB")) {
        QElapsedTimer t;
        t.start();
        writeFolder(folder, rows);
        out << QStringLiteral("wrote %1 old patient rows with pxlib in %2 s\n").arg(rows).arg(ms(t) / 1000, 0, 'f', 1);
    }
    qint64 oldBytes = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files))
        oldBytes += f.size();
    out.flush();

    qint64 records = 0;
    const double scan = scanFolder(folder, records);
    QDir(base + "/import").removeRecursively();
    const Child imported = runTool(base + "/import", {"import", folder});
    QDir(base + "/demo").removeRecursively();
    const Child demo = runTool(base + "/demo", {"demo", "--patients", QString::number(rows)});
    const double plain = plainInserts(base + "/plain.sqlite", rows);

    out << QStringLiteral("\n%1 patient rows (%2 MB of old table files)\n").arg(rows).arg(double(oldBytes) / 1048576.0, 0, 'f', 0);
    out << QStringLiteral("%1 %2 %3 %4\n").arg("what", -46).arg("seconds", 8).arg("rows/s", 9).arg("peak MB", 8);
    auto line = [&](const QString &what, double s, double peak) {
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(what, -46)
                   .arg(s, 8, 'f', 1)
                   .arg(s > 0 ? double(rows) / s : 0, 9, 'f', 0)
                   .arg(peak > 0 ? QString::number(peak, 'f', 1) : QStringLiteral("-"), 8);
    };
    line(QStringLiteral("orvelan-db import (exit %1)").arg(imported.code), imported.seconds, imported.peakMB);
    line(QStringLiteral("orvelan-db demo --patients %1 (exit %2)").arg(rows).arg(demo.code), demo.seconds, demo.peakMB);
    line(QStringLiteral("plain SQLite, same rows, constant values"), plain, 0);
    line(QStringLiteral("our reader alone (%1 records)").arg(records), scan, 0);
    out << QStringLiteral("import speed relative to demo: %1 (at least 0.5 wanted)\n").arg(demo.seconds / imported.seconds, 0, 'f', 2);
    return imported.code == 0 && demo.code == 0 ? 0 : 1;
}
