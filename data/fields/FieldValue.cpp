#include "FieldValue.h"

#include "TypedDate.h"
#include "EngineError.h"

#include <QLocale>
#include <QTextBoundaryFinder>
#include <cmath>
#include <limits>

namespace orvelan {

namespace {

// A value as a message quotes it: control characters made visible (a NUL would end the text
// for some readers), and at most about 60 characters, so a pasted megabyte stays a one-line message.
QString quoted(const QVariant &input)
{
    constexpr int kLongest = 60;
    const QString whole = input.typeId() == QMetaType::QDate ? isoDate(input.toDate()) : input.toString();
    QString s = cutToWidth(whole.left(2 * kLongest), kLongest);
    const bool longer = s.size() < whole.size();
    for (QChar &c : s)
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());  // ␀, ␁, … the control pictures
    return longer ? s + QChar(0x2026) : s;
}

[[noreturn]] void refuse(const FieldDef &field, const QVariant &input, const QString &why)
{
    throw EngineError(QStringLiteral("Поле «%1»: значение «%2» %3").arg(field.name, quoted(input), why));
}

bool isBlank(const QString &s)
{
    for (QChar c : s)
        if (!c.isSpace())
            return false;
    return true;
}

bool hasNul(const QVariant &input)
{
    const int type = input.typeId();
    return (type == QMetaType::QString || type == QMetaType::QByteArray) && input.toString().contains(QChar(0));
}

}  // namespace

qsizetype loneSurrogateAt(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            return i;
    }
    return -1;
}

QString cutToWidth(const QString &s, int width)
{
    if (width <= 0)
        return s;
    // Where `width` characters end, counting a surrogate pair as one.
    int units = 0;
    for (int chars = 0; units < s.size() && chars < width; ++chars)
        units += (s[units].isHighSurrogate() && units + 1 < s.size() && s[units + 1].isLowSurrogate()) ? 2 : 1;
    if (units >= s.size())
        return s;
    // Never leave a letter without its accent or half of a joined emoji: cut before the whole
    // cluster. Only a single cluster longer than the width itself is cut inside.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, s);
    graphemes.setPosition(units);
    if (graphemes.isAtBoundary())
        return s.left(units);
    const qsizetype start = graphemes.toPreviousBoundary();
    return s.left(start > 0 ? start : units);
}

QString isoDate(const QDate &date)
{
    if (!date.isValid())
        return {};
    const int y = date.year();
    return QStringLiteral("%1%2-%3-%4")
        .arg(y < 1 ? QStringLiteral("-") : QString())
        .arg(std::abs(y), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QDate parseDate(const QString &text)
{
    // Stored dates are "yyyy-MM-dd": read those digit by digit, since every row read goes
    // through here and the general parser costs more than the rest of the row.
    if (text.size() == 10 && text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-')) {
        int v[3] = {0, 0, 0};
        bool digits = true;
        for (int i = 0, part = 0; i < 10 && digits; ++i) {
            if (i == 4 || i == 7) {
                ++part;
                continue;
            }
            const char16_t c = text[i].unicode();
            digits = c >= u'0' && c <= u'9';
            v[part] = v[part] * 10 + (c - u'0');
        }
        if (digits)
            return QDate(v[0], v[1], v[2]);  // invalid for a month 13 or a 30 February, as the parser
    }
    const QString t = text.trimmed();
    for (const char *fmt : {"yyyy-MM-dd", "dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy"}) {
        QDate d = QDate::fromString(t, QLatin1String(fmt));
        if (d.isValid())
            return fmt == std::string_view("dd.MM.yy") && d.year() < 1930 ? d.addYears(100) : d;
    }
    if (t.startsWith(QLatin1Char('-'))) {  // years before 1, as isoDate writes them
        const QStringList p = t.mid(1).split(QLatin1Char('-'));
        if (p.size() == 3)
            return QDate(-p[0].toInt(), p[1].toInt(), p[2].toInt());
    }
    return {};
}

QVariant toFieldValue(const FieldDef &field, const QVariant &input)
{
    const bool nullInput = !input.isValid() || input.isNull();
    // Stored as it is, a NUL cuts the text for some readers and an integer at it ("12\0abc" as 12).
    if (field.kind != FieldKind::AutoInc && !nullInput && hasNul(input))
        refuse(field, input, QStringLiteral("содержит недопустимый нулевой символ"));
    if (!nullInput && input.typeId() == QMetaType::QString && loneSurrogateAt(input.toString()) >= 0)
        refuse(field, input, QStringLiteral("содержит непарный суррогат UTF-16, который не является символом"));
    switch (field.kind) {
    case FieldKind::AutoInc:
        throw EngineError(QStringLiteral("Поле «%1» заполняется автоматически и не изменяется").arg(field.name));
    case FieldKind::Text:
    case FieldKind::Memo: {
        if (nullInput)
            return {};
        const QString s = field.kind == FieldKind::Text ? cutToWidth(input.toString(), field.width) : input.toString();
        if (isBlank(s))
            return {};
        return s;
    }
    case FieldKind::Integer: {
        if (nullInput)
            return {};
        qlonglong v = 0;
        bool ok = false;
        switch (input.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Short:
            v = input.toLongLong(&ok);
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = input.toDouble();
            ok = std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15;
            v = ok ? qlonglong(d) : 0;
            break;
        }
        default: {
            const QString s = input.toString().trimmed();
            if (s.isEmpty())
                return {};
            v = s.toLongLong(&ok);
        }
        }
        if (!ok)
            refuse(field, input, QStringLiteral("не является целым числом"));
        if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            refuse(field, input, QStringLiteral("вне допустимого диапазона (от -2147483648 до 2147483647)"));
        return QVariant(int(v));
    }
    case FieldKind::Number: {
        if (nullInput)
            return {};
        bool ok = false;
        double d = 0;
        if (input.typeId() == QMetaType::QString) {
            QString s = input.toString().trimmed();
            if (s.isEmpty())
                return {};
            s.replace(QLatin1Char(','), QLatin1Char('.'));
            d = QLocale::c().toDouble(s, &ok);
        } else {
            d = input.toDouble(&ok);
        }
        if (!ok || !std::isfinite(d))
            refuse(field, input, QStringLiteral("не является числом"));
        return QVariant(d);
    }
    case FieldKind::Date: {
        if (nullInput)
            return {};
        QDate d;
        if (input.typeId() == QMetaType::QDate)
            d = input.toDate();
        else if (input.typeId() == QMetaType::QDateTime)
            d = input.toDateTime().date();
        else {
            const QString s = input.toString();
            if (isBlank(s))
                return {};
            // As a person types it: the same reading as every date input. A year before 1, as
            // isoDate writes it, is read so that it is refused for its range.
            d = readTypedDate(s).date;
            if (!d.isValid() && s.trimmed().startsWith(QLatin1Char('-')))
                d = parseDate(s);
        }
        if (!d.isValid())
            refuse(field, input, QStringLiteral("не является датой"));
        // Four-digit years only: their ISO text sorts and reads back as a date.
        if (d.year() < 1 || d.year() > 9999)
            refuse(field, input, QStringLiteral("вне допустимого диапазона (от 01.01.0001 до 31.12.9999)"));
        return QVariant(d);
    }
    }
    return {};
}

bool sameFieldValue(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    return a == b;
}

QVariant toStorage(const FieldDef &field, const QVariant &value)
{
    if (field.kind == FieldKind::Date && value.typeId() == QMetaType::QDate)
        return isoDate(value.toDate());
    return value;
}

QVariant fromStorage(const FieldDef &field, const QVariant &stored)
{
    if (!stored.isValid() || stored.isNull())
        return {};
    switch (field.kind) {
    case FieldKind::Date: {
        const QDate d = parseDate(stored.toString());
        return d.isValid() ? QVariant(d) : stored;
    }
    case FieldKind::AutoInc:
    case FieldKind::Integer: {
        // A value past 32 bits written by another program is shown as it is stored, never wrapped.
        if (stored.typeId() != QMetaType::LongLong)
            return stored;
        const qlonglong v = stored.toLongLong();
        return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max() ? QVariant(int(v)) : stored;
    }
    case FieldKind::Number:
        return stored.typeId() == QMetaType::LongLong ? QVariant(stored.toDouble()) : stored;
    default:
        return stored.typeId() == QMetaType::QString ? stored : QVariant(stored.toString());
    }
}

}  // namespace orvelan
