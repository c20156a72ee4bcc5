#include "TypedDate.h"

#include <QStringList>

namespace orvelan {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char(',') ||
           c.isSpace();
}

bool allDigits(const QString &s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !s.isEmpty();
}

TypedDate dateOf(int year, int month, int day)
{
    const QDate d(year, month, day);
    if (!d.isValid() || year < 1 || year > 9999)
        return {TypedDate::Kind::NotADate, {}};
    return {TypedDate::Kind::Date, d};
}

// Day, month and year as typed, each group checked for its number of digits.
TypedDate fromGroups(const QString &day, const QString &month, const QString &year, int currentYear)
{
    if (day.size() > 2 || month.size() > 2 || (year.size() != 2 && year.size() != 4))
        return {TypedDate::Kind::NotADate, {}};
    int y = year.toInt();
    if (year.size() == 2)
        y = fullYearOf(y, currentYear);
    return dateOf(y, month.toInt(), day.toInt());
}

}  // namespace

int fullYearOf(int twoDigitYear, int currentYear)
{
    const int earliest = currentYear - 80;
    int year = earliest - earliest % 100 + twoDigitYear;
    if (year < earliest)
        year += 100;
    return year;
}

TypedDate readTypedDate(const QString &text, int currentYear)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    if (allDigits(t)) {
        if (t.size() == 8)
            return fromGroups(t.mid(0, 2), t.mid(2, 2), t.mid(4, 4), currentYear);
        if (t.size() == 6)
            return fromGroups(t.mid(0, 2), t.mid(2, 2), t.mid(4, 2), currentYear);
        return {TypedDate::Kind::NotADate, {}};
    }
    // Groups of digits, each pair parted by one separator, blanks around it allowed
    // ("15 . 06 . 2007"); anything else is no date ("15..06", "15.06.", letters).
    QStringList groups;
    QString group;
    bool marked = false;  // the separator between the last group and the next is a mark, not a blank
    for (QChar c : t) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            group += c;
            continue;
        }
        if (!isSeparator(c))
            return {TypedDate::Kind::NotADate, {}};
        if (!group.isEmpty()) {
            groups << group;
            group.clear();
            marked = false;
        }
        if (!c.isSpace()) {
            if (marked || groups.isEmpty())
                return {TypedDate::Kind::NotADate, {}};
            marked = true;
        }
    }
    if (group.isEmpty() || groups.size() != 2)
        return {TypedDate::Kind::NotADate, {}};  // a trailing separator ("15.06.") or not three groups
    groups << group;
    if (groups[0].size() == 4)
        return groups[1].size() <= 2 && groups[2].size() <= 2
                   ? dateOf(groups[0].toInt(), groups[1].toInt(), groups[2].toInt())
                   : TypedDate{TypedDate::Kind::NotADate, {}};
    return fromGroups(groups[0], groups[1], groups[2], currentYear);
}

QString shownDate(const QDate &date) { return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

}  // namespace orvelan
