#pragma once

#include <QDate>
#include <QString>

namespace orvelan {

// What a person typed or pasted into a date input, read one way everywhere: day first, then
// month, then year, separated by dots, slashes, dashes or blanks ("15.06.2007", "1/6/2007",
// "15 06 07"), or digits only ("15062007", "150607"). A four-digit group first reads as year,
// month, day ("2007-06-15"). A two-digit year is the year with those last two digits that lies
// from 80 years before to 19 years after the current year.
struct TypedDate {
    enum class Kind { Empty, Date, NotADate };
    Kind kind = Kind::Empty;
    QDate date;  // valid only for Kind::Date

    bool isEmpty() const { return kind == Kind::Empty; }
    bool isDate() const { return kind == Kind::Date; }
};

TypedDate readTypedDate(const QString &text, int currentYear = QDate::currentDate().year());

// The full year that a two-digit year stands for, by the rule above.
int fullYearOf(int twoDigitYear, int currentYear);

// How every date input shows a date: dd.MM.yyyy.
QString shownDate(const QDate &date);

}  // namespace orvelan
