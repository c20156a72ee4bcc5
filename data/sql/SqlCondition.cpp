/*
 * Scans a live query's condition one character at a time and copies it to the output. Comments
 * become one blank each, quoted runs are copied whole, and the parenthesis depth is tracked.
 * Anything it cannot read goes to unreadable, which throws an EngineError quoting the condition.
 */
#include "SqlCondition.h"
#include "EngineError.h"

namespace orvelan {

namespace {

[[noreturn]] void unreadable(const QString &condition, const QString &why)
{
    // The condition is collapsed to single blanks and cut to 60 characters plus an ellipsis, so a
    // long text keeps the message short.
    QString shown = condition.simplified();
    if (shown.size() > 60)
        shown = shown.left(60) + QChar(0x2026);
    throw EngineError(QStringLiteral("Условие запроса «%1» не читается: %2. Запрос не открыт").arg(shown, why));
}

}  // namespace

QString liveQueryCondition(const QString &condition)
{
    QString out;
    out.reserve(condition.size());
    int depth = 0;
    const qsizetype n = condition.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = condition[i];
        const QChar next = i + 1 < n ? condition[i + 1] : QChar();
        // A line comment is skipped up to the newline but not including it, so the newline is
        // copied on the next pass.
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < n && condition[i] != QLatin1Char('\n'))
                ++i;
            out += QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype close = condition.indexOf(QLatin1String("*/"), i + 2);
            if (close < 0)
                unreadable(condition, QStringLiteral("комментарий /* не закрыт"));
            i = close + 2;
            out += QLatin1Char(' ');
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            // Square brackets close with "]" and cannot be doubled. For example, 'it''s' is copied
            // whole as one string.
            const QChar end = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= n)
                    unreadable(condition, c == QLatin1Char('\'') ? QStringLiteral("строка в кавычках не закрыта")
                                                                 : QStringLiteral("имя в кавычках не закрыто"));
                if (condition[j] == end) {
                    // A doubled quote stays inside (not so for "]").
                    if (end != QLatin1Char(']') && j + 1 < n && condition[j + 1] == end) {
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            out += condition.mid(i, j + 1 - i);
            i = j + 1;
        } else {
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')') && --depth < 0)
                unreadable(condition, QStringLiteral("закрывающая скобка без открывающей"));
            else if (c == QLatin1Char(';')) {
                // Only blanks may follow the statement's end.
                if (!condition.mid(i + 1).trimmed().isEmpty() && !liveQueryCondition(condition.mid(i + 1)).trimmed().isEmpty())
                    unreadable(condition, QStringLiteral("после «;» идёт ещё текст"));
                // Text after ";" is accepted only if it is blank or holds only comments, which is
                // checked by reading it recursively. The scan then stops and the ";" is dropped.
                break;
            }
            out += c;
            ++i;
        }
    }
    // A depth above zero at the end means an unclosed "(". For example, "(a = 1" ends at depth 1.
    if (depth > 0)
        unreadable(condition, QStringLiteral("открытая скобка не закрыта"));
    return out.trimmed();
}

}  // namespace orvelan
