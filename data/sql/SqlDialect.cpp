#include "SqlDialect.h"
#include "Schema.h"

#include <QHash>
#include <QRegularExpression>

namespace orvelan {

bool isServerUri(const QString &aliasValue)
{
    return aliasValue.startsWith(QLatin1String("postgresql://")) || aliasValue.startsWith(QLatin1String("postgres://"));
}

namespace {

QString foldedLike(const QString &text, const QString &op, const QString &pattern)
{
    // The text loses its trailing blanks (SQLite's LIKE ignores them), the pattern keeps them.
    return QStringLiteral("%1(%2) %3 lower(translate(%4, 'Ёё', 'Ее') COLLATE ru)")
        .arg(QLatin1String(kServerFold), text, op, pattern);
}

// Every `a LIKE b` of plain operands (a name, a parameter, a literal) as the folding LIKE.
QString serverLike(const QString &sql)
{
    static const QString operand = QStringLiteral(R"((?:(?:\w+\.)?(?:"(?:[^"]|"")+"|\w+)|\$\d+|'(?:[^']|'')*'))");
    static const QRegularExpression like(QStringLiteral("(%1)\\s+((?:NOT\\s+)?LIKE)\\s+(%1)").arg(operand),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::UseUnicodePropertiesOption);
    // Literals are set aside first, so a LIKE inside one stays text; each is then one short
    // literal of its number, still an operand, and comes back whole at the end.
    QStringList literals;
    QString masked;
    for (qsizetype i = 0; i < sql.size();) {
        if (sql[i] != QLatin1Char('\'')) {
            masked += sql[i++];
            continue;
        }
        qsizetype j = i + 1;
        while (j < sql.size() && (sql[j] != QLatin1Char('\'') || (j + 1 < sql.size() && sql[j + 1] == QLatin1Char('\'') && ++j)))
            ++j;
        literals << sql.mid(i, j + 1 - i);
        masked += QStringLiteral("'\x01%1'").arg(literals.size() - 1);
        i = j + 1;
    }
    QString out;
    qsizetype from = 0;
    for (auto it = like.globalMatch(masked); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(masked).mid(from, m.capturedStart() - from);
        out += foldedLike(m.captured(1), m.captured(2), m.captured(3));
        from = m.capturedEnd();
    }
    out += QStringView(masked).mid(from);
    static const QRegularExpression mark(QStringLiteral("'\x01(\\d+)'"));
    QString restored;
    from = 0;
    for (auto it = mark.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        restored += QStringView(out).mid(from, m.capturedStart() - from);
        restored += literals.value(m.captured(1).toInt());
        from = m.capturedEnd();
    }
    restored += QStringView(out).mid(from);
    return restored;
}

}  // namespace

QString SqlDialect::like(const QString &text, const QString &pattern) const
{
    if (!onServer())
        return text + QStringLiteral(" LIKE ") + pattern;
    return foldedLike(text, QStringLiteral("LIKE"), pattern);
}

QString SqlDialect::russianOrder(const QString &expr, bool descending) const
{
    const QString desc = descending ? QStringLiteral(" DESC") : QString();
    if (!onServer())
        return expr + QStringLiteral(" COLLATE RU") + desc;
    return QStringLiteral("%1 COLLATE ru_primary%2%3, translate(%1, 'Ё', 'ѐ') COLLATE \"C\"%2")
        .arg(expr, desc, nulls(descending));
}

QString SqlDialect::textAsNumber(const QString &text) const
{
    if (!onServer())
        return text;
    return QStringLiteral("(CASE WHEN btrim(%1) ~ '^[+-]?[0-9]{1,18}$' THEN btrim(%1)::bigint END)").arg(text);
}

namespace {

// Every stored name of the schema by its small-letter form.
const QHash<QString, QString> &storedNames()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> out;
        for (const TableDef &t : allTables()) {
            out.insert(t.sqlName().toLower(), t.sqlName());
            for (const FieldDef &f : t.fields)
                out.insert(f.name.toLower(), f.name);
        }
        return out;
    }();
    return names;
}

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

}  // namespace

QString serverSql(const QString &sql, int *highest)
{
    QString out;
    out.reserve(sql.size() + 8);
    int top = 0;
    QHash<QString, int> named;  // :NAME takes a number at its first appearance, as in SQLite
    QList<QPair<int, QString>> namedAt;  // where a named parameter's number is still to be written
    const int n = sql.size();
    int i = 0;
    // Copies up to and including the closing character of a quoted run (a doubled one stays inside).
    auto copyQuoted = [&](QChar close) {
        out += sql[i++];
        while (i < n) {
            const QChar c = sql[i++];
            out += c;
            if (c == close) {
                if (i < n && sql[i] == close && close != QLatin1Char(']')) {
                    out += sql[i++];
                    continue;
                }
                return;
            }
        }
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('"')) {
            // A quoted name in another letter case than stored is the stored one, as in SQLite.
            const int start = int(out.size());
            copyQuoted(c);
            const QString inner = out.mid(start + 1, out.size() - start - 2);
            if (!inner.contains(QLatin1Char('"'))) {
                const auto it = storedNames().constFind(inner.toLower());
                if (it != storedNames().constEnd()) {
                    out.truncate(start);
                    out += quoteIdent(*it);
                }
            }
        } else if (c == QLatin1Char('\'')) {
            copyQuoted(c);
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i + 1;
            while (j < n && isWordChar(sql[j]))
                ++j;
            const QString word = sql.mid(i, j - i);
            const auto it = storedNames().constFind(word.toLower());
            int k = j;
            while (k < n && sql[k].isSpace())
                ++k;
            if (it != storedNames().constEnd())
                out += quoteIdent(*it);
            else if (k < n && sql[k] == QLatin1Char('(') && word.compare(QLatin1String("ifnull"), Qt::CaseInsensitive) == 0)
                out += QStringLiteral("coalesce");  // SQLite's other name of it
            else
                out += word;
            i = j;
        } else if (c.isDigit()) {
            // A number (1e5, 0x1F) is no name.
            int j = i + 1;
            while (j < n && isWordChar(sql[j]))
                ++j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const int end = sql.indexOf(QLatin1Char('\n'), i);
            const int stop = end < 0 ? n : end;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            const int stop = end < 0 ? n : end + 2;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            out += QStringLiteral("::");  // the server's cast
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
            int j = i + 1;
            while (j < n && isWordChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            // The number is written once the whole text is read (see below).
            namedAt.append({int(out.size()), name});
            if (!named.contains(name))
                named.insert(name, int(named.size()));
            i = j;
        } else if (c == QLatin1Char('?')) {
            int j = i + 1;
            while (j < n && sql[j].isDigit())
                ++j;
            const int number = j > i + 1 ? QStringView(sql).mid(i + 1, j - i - 1).toInt() : top + 1;
            top = std::max(top, number);
            out += QLatin1Char('$') + QString::number(number);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    // SQLite gives a name the next number after those met before it; the engine never mixes
    // ?N with names in one text beyond its own trailing ?N, so names come first.
    if (!namedAt.isEmpty()) {
        for (auto it = namedAt.crbegin(); it != namedAt.crend(); ++it)
            out.insert(it->first, QLatin1Char('$') + QString::number(named.value(it->second) + 1));
        top = std::max(top, int(named.size()));
    }
    if (highest)
        *highest = top;
    return out.contains(QLatin1String("LIKE"), Qt::CaseInsensitive) ? serverLike(out) : out;
}

}  // namespace orvelan
