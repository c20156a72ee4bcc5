#include "TableCopy.h"
#include "Database.h"
#include "EngineError.h"
#include "FieldValue.h"
#include "SqlDialect.h"
#include "TableProgress.h"

#include <QDate>
#include <algorithm>
#include <limits>

namespace orvelan {

namespace {



QString autoIncField(const TableDef &t)
{
    for (const FieldDef &f : t.fields)
        if (f.kind == FieldKind::AutoInc)
            return f.name;
    return {};
}

// Every row of a table is read by its key, `rowid` on both storages: the auto-increment field

// where the table has one, else the key of its own the row was stored under.

QString batchSql(const TableDef &t)
{
    QStringList cols{QStringLiteral("rowid")};
    for (const FieldDef &f : t.fields)
        cols << quoteIdent(f.name);
    return QStringLiteral("SELECT %1 FROM %2 WHERE rowid > ? ORDER BY rowid LIMIT %3")
        .arg(cols.join(QLatin1String(", ")), quoteIdent(t.sqlName()))
        .arg(kCopyBatch);
}

// A date as the server writes one before year 1 ("0044-03-15 BC"), else as the engine stores it.

QDate storedDate(const QString &text)
{
    if (text.endsWith(QLatin1String(" BC"))) {
        const QDate d = parseDate(text.chopped(3));
        return d.isValid() ? QDate(-d.year(), d.month(), d.day()) : QDate();
    }
    return parseDate(text);
}

// A stored value taken by the kind of its field, never through the text a window shows.

QVariant valueOf(const TableDef &t, const FieldDef &f, qint64 key, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    const auto refuse = [&]() {
        return EngineError(QStringLiteral("Таблица %1, строка с ключом %2: в поле %3 значение «%4» не подходит "
                                          "к типу поля; перенос отменён")
                               .arg(t.sqlName())
                               .arg(key)
                               .arg(f.name, v.toString()));
    };
    bool ok = true;
    switch (f.kind) {
    case FieldKind::AutoInc:
    case FieldKind::Integer: {
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            return QVariant(v.toLongLong());
        if (v.typeId() == QMetaType::Double) {
            const double d = v.toDouble();
            if (d == double(qlonglong(d)))
                return QVariant(qlonglong(d));
            throw refuse();
        }
        const qlonglong n = v.toString().toLongLong(&ok);
        if (!ok)
            throw refuse();
        return QVariant(n);
    }
    case FieldKind::Number: {
        const double d = v.typeId() == QMetaType::QString ? v.toString().toDouble(&ok) : v.toDouble(&ok);
        if (!ok)
            throw refuse();
        return QVariant(d);
    }
    case FieldKind::Date: {
        const QDate d = storedDate(v.toString());
        if (!d.isValid())
            throw refuse();
        return QVariant(d);
    }
    case FieldKind::Text:
    case FieldKind::Memo: return QVariant(v.toString());
    }
    return v;
}

// Reads a table in key order, a batch at a time, handing each row (key first, then the fields'

// values by kind) to `row`.

// The column whose counter hands out new keys: the auto-increment field, else the server's own key.

QString counterColumn(const TableDef &t)
{
    const QString a = autoIncField(t);
    return a.isEmpty() ? QStringLiteral("rowid") : a;
}

// The last key a table's counter handed out (0 when none): SQLite keeps it in sqlite_sequence

// for an auto-increment field only (other tables take the highest key plus one), the server in

// each identity's sequence.

qint64 counterOf(Database &db, const TableDef &t)
{
    if (db.onServer())
        return scalarInt(db, QStringLiteral("SELECT coalesce(pg_sequence_last_value(pg_get_serial_sequence(?, ?)::regclass), 0)"),
                         {quoteIdent(t.sqlName()), counterColumn(t)});
    if (autoIncField(t).isEmpty())
        return 0;
    return scalarInt(db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {t.sqlName()});
}

void setCounter(Database &db, const TableDef &t, qint64 value)
{
    if (db.onServer()) {
        // setval(…, 1, false) is a sequence that has handed out nothing yet.
        Statement st(db, QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?)::regclass, ?, ?)"));
        st.bind(1, quoteIdent(t.sqlName()));
        st.bind(2, counterColumn(t));
        st.bind(3, QVariant(qlonglong(std::max<qint64>(value, 1))));
        st.bind(4, QVariant(value > 0 ? QStringLiteral("true") : QStringLiteral("false")));
        st.step();
        return;
    }
    if (autoIncField(t).isEmpty())
        return;
    Statement del(db, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
    del.bind(1, t.sqlName());
    del.step();
    if (value <= 0)
        return;
    Statement ins(db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
    ins.bind(1, t.sqlName());
    ins.bind(2, QVariant(qlonglong(value)));
    ins.step();
}

// The insert of one row, the key included where the storage takes it: a server's key of a table

// with an auto-increment field is computed from that field.

QString insertSql(const TableDef &t, bool &withKey)
{
    withKey = autoIncField(t).isEmpty();
    QStringList cols, marks;
    if (withKey) {
        cols << QStringLiteral("rowid");
        marks << QStringLiteral("?");
    }
    for (const FieldDef &f : t.fields) {
        cols << quoteIdent(f.name);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoteIdent(t.sqlName()), cols.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
}

}  // namespace

void readTable(Database &db, const TableDef &t, const std::function<void(qint64, const std::vector<QVariant> &)> &row)
{
    Statement st(db, batchSql(t));
    qint64 last = std::numeric_limits<qint64>::min();
    std::vector<QVariant> values(t.fields.size());
    for (;;) {
        st.reset();
        st.bind(1, QVariant(qlonglong(last)));
        int n = 0;
        while (st.step()) {
            ++n;
            last = st.columnInt64(0);
            for (size_t i = 0; i < t.fields.size(); ++i)
                values[i] = valueOf(t, t.fields[i], last, st.column(int(i) + 1));
            row(last, values);
        }
        if (n < kCopyBatch)
            return;
    }
}

qint64 scalarInt(Database &db, const QString &sql, const QVariantList &params)
{
    Statement st(db, sql);
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    return st.step() ? st.columnInt64(0) : 0;
}

qint64 rowCount(Database &db, const TableDef &t)
{
    return scalarInt(db, QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdent(t.sqlName())));
}

void copyTable(Database &from, Database &to, const TableDef &t, TableProgress &progress)
{
    const qint64 total = rowCount(from, t);
    progress(t.sqlName(), 0, total, total, false);
    bool withKey = false;
    Statement ins(to, insertSql(t, withKey));
    qint64 done = 0, maxKey = 0;
    readTable(from, t, [&](qint64 key, const std::vector<QVariant> &values) {
        ins.reset();
        int p = 1;
        if (withKey)
            ins.bind(p++, QVariant(qlonglong(key)));
        for (const QVariant &v : values)
            ins.bind(p++, v);
        try {
            ins.step();
        } catch (const EngineError &e) {
            throw EngineError(QStringLiteral("Таблица %1, строка с ключом %2: %3; перенос отменён")
                                  .arg(t.sqlName())
                                  .arg(key)
                                  .arg(e.message()));
        }
        maxKey = std::max(maxKey, key);
        if (++done % kCopyBatch == 0)
            progress(t.sqlName(), done, total, total, false);
    });
    progress(t.sqlName(), done, total, total, true);
    // Past the target's own counter too: keys of rows a replace removed are not handed out again.
    setCounter(to, t, std::max({maxKey, counterOf(from, t), counterOf(to, t)}));
}

}  // namespace orvelan
