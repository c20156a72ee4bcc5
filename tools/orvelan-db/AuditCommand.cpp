/*
 * Implements the audit command, which reads the server's record of row changes and prints it as a
 * table. It first parses an optional table name, a row key and a start date from the arguments, in
 * any order. It then opens the default alias's database and refuses to go on unless that database
 * is on a server. It builds a query on the audit table whose numbered parameters are added one
 * filter at a time. changeLines turns each entry's JSON of changes into one line per field, and
 * all lines are printed as columns padded to their widest cell, followed by the entry count.
 */
#include "AuditCommand.h"

#include "Alias.h"
#include "Database.h"
#include "EngineError.h"
#include "FieldValue.h"
#include "Schema.h"
#include "ServerAudit.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace orvelan {

namespace {

// Matches either the table's file name or its SQL name, ignoring case, so both an argument and a
// stored table_name resolve. The first table of allTables() that matches wins, and nullptr means
// no table matched.
const TableDef *tableNamed(const QString &name)
{
    for (const TableDef &t : allTables())
        if (t.fileName.compare(name, Qt::CaseInsensitive) == 0 || t.sqlName().compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Null or missing values print as "(пусто)". Numbers use up to 15 significant digits, so 42 prints
// as "42" and 0.1 as "0.1". Other values, such as booleans, arrays and objects, are wrapped as
// {"v": value} because QJsonDocument serialises only objects and arrays; true therefore prints as
// {"v":true}.
QString valueText(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("(пусто)");
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isString())
        return v.toString();
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), v}}).toJson(QJsonDocument::Compact));
}

// An action other than the three known ones is shown exactly as stored.
QString actionText(const QString &action)
{
    if (action == QLatin1String("insert"))
        return QStringLiteral("добавлена");
    if (action == QLatin1String("update"))
        return QStringLiteral("изменена");
    if (action == QLatin1String("delete"))
        return QStringLiteral("удалена");
    return action;
}

// One line per changed field, in the table's field order: "FIELD: old → new".
QStringList changeLines(const QString &action, const QString &json, const TableDef *table)
{
    // Malformed JSON gives a null document whose object() is empty, so such an entry yields no
    // field lines.
    const QJsonObject changes = QJsonDocument::fromJson(json.toUtf8()).object();
    // Fields named in the table definition come first, in declaration order.
    QStringList order;
    if (table)
        for (const FieldDef &f : table->fields)
            if (changes.contains(f.name))
                order << f.name;
    // Keys the definition does not name come after the named fields, in QJsonObject's sorted key
    // order. When the table is unknown, every key is ordered this way.
    for (const QString &key : changes.keys())
        if (!order.contains(key))
            order << key;
    QStringList lines;
    for (const QString &field : order) {
        const QJsonObject c = changes.value(field).toObject();
        // An insert shows only the new value and a delete only the old one. Any other action shows
        // "old → new", and a missing side prints as "(пусто)".
        if (action == QLatin1String("insert"))
            lines << field + QStringLiteral(": ") + valueText(c.value(QLatin1String("new")));
        else if (action == QLatin1String("delete"))
            lines << field + QStringLiteral(": ") + valueText(c.value(QLatin1String("old")));
        else
            lines << field + QStringLiteral(": ") + valueText(c.value(QLatin1String("old"))) + QStringLiteral(" → ") +
                         valueText(c.value(QLatin1String("new")));
    }
    return lines;
}

}  // namespace

int auditCommand(const QStringList &args, QTextStream &out)
{
    const TableDef *table = nullptr;
    QVariant rowKey;
    QDate since;
    for (int i = 0; i < args.size(); ++i) {
        // An option given as the last argument, with no value after it, fails this test. Because
        // it starts with "--", it also fails the table test and ends in the usage error.
        if (args[i] == QLatin1String("--row") && i + 1 < args.size()) {
            bool ok = false;
            // Text such as "12a" sets ok to false and is refused. When --row is absent, rowKey
            // stays an invalid QVariant, and the row filter tests exactly that.
            rowKey = args[++i].toLongLong(&ok);
            if (!ok)
                throw EngineError(QStringLiteral("«%1» не является ключом строки (целым числом)").arg(args[i]));
        } else if (args[i] == QLatin1String("--since") && i + 1 < args.size()) {
            since = parseDate(args[++i]);
            if (!since.isValid())
                throw EngineError(QStringLiteral("«%1» не является датой").arg(args[i]));
        } else if (!table && !args[i].startsWith(QLatin1String("--"))) {
            // Only the first argument without "--" names the table. Any later one falls through to
            // the usage error.
            table = tableNamed(args[i]);
            if (!table)
                throw EngineError(QStringLiteral("Нет таблицы «%1» в базе данных").arg(args[i]));
        } else {
            throw EngineError(QStringLiteral("Использование: orvelan-db audit [ТАБЛИЦА] [--row КЛЮЧ] [--since ДАТА]"));
        }
    }

    auto db = Database::open(Alias::kDefault);
    if (!db->onServer())
        throw EngineError(QStringLiteral("Журнал изменений ведётся только в базе данных на сервере PostgreSQL; файл "
                                         "базы данных %1 его не хранит")
                              .arg(db->path()));

    // Each filter adds its parameter before its condition, so params.size() is that parameter's
    // 1-based number. With a table and --since, the conditions read "table_name = ?1" and "at >=
    // CAST(?2 AS date)". With no filters there is no WHERE clause and every entry is listed.
    QStringList where;
    QVariantList params;
    if (table) {
        params << table->sqlName();
        where << QStringLiteral("table_name = ?%1").arg(params.size());
    }
    if (rowKey.isValid()) {
        params << rowKey;
        where << QStringLiteral("row_key = ?%1").arg(params.size());
    }
    if (since.isValid()) {
        params << since;
        where << QStringLiteral("at >= CAST(?%1 AS date)").arg(params.size());
    }
    // The server formats the timestamp itself. changes::text returns the JSON as text for
    // changeLines.
    Statement st(*db, QStringLiteral("SELECT to_char(at, 'YYYY-MM-DD HH24:MI:SS'), who, table_name, row_key, action, "
                                     "changes::text FROM %1%2 ORDER BY entry")
                          .arg(QLatin1String(kAuditTable),
                               where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QLatin1String(" AND "))));
    // Binding numbers start at 1 to match the ?1, ?2 placeholders built above.
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);

    // Lines first, then columns as wide as their longest cell.
    QList<QStringList> lines{{QStringLiteral("Когда"), QStringLiteral("Кто"), QStringLiteral("Таблица"),
                              QStringLiteral("Ключ"), QStringLiteral("Действие"), QStringLiteral("Поля")}};
    int entries = 0;
    while (st.step()) {
        ++entries;
        const QString stored = st.column(2).toString();
        // When the stored name matches a known table, its file name is shown and its fields are
        // ordered. Otherwise the stored name is printed and the fields keep JSON key order.
        const TableDef *t = tableNamed(stored);
        const QString action = st.column(4).toString();
        const QStringList changes = changeLines(action, st.column(5).toString(), t);
        // The first field line shares the entry's row. changes.value(0) is an empty string when
        // the entry carries no fields.
        lines << QStringList{st.column(0).toString(), st.column(1).toString(), t ? t->fileName : stored,
                             st.column(3).toString(), actionText(action), changes.value(0)};
        // Each further field line gets a row of its own, with the first five cells blank.
        for (qsizetype i = 1; i < changes.size(); ++i)
            lines << QStringList{{}, {}, {}, {}, {}, changes[i]};
    }
    // lines always holds the header row, so entries are counted separately to detect an empty
    // result.
    if (entries == 0) {
        out << "Изменений не найдено\n";
        return 0;
    }
    QList<qsizetype> widths(lines.front().size(), 0);
    for (const QStringList &line : lines)
        for (qsizetype c = 0; c < line.size(); ++c)
            widths[c] = std::max(widths[c], line[c].size());
    for (const QStringList &line : lines) {
        QString text;
        for (qsizetype c = 0; c < line.size(); ++c)
            text += c + 1 < line.size() ? line[c].leftJustified(widths[c] + 2) : line[c];
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out << text << "\n";
    }
    out << "Записей: " << entries << "\n";
    return 0;
}

}  // namespace orvelan
