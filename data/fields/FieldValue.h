#pragma once

#include "Schema.h"

#include <QDate>
#include <QVariant>

namespace orvelan {

// Turns what a user or a caller offers into the value a field stores, or refuses it with a
// message naming field and value (quoted short). Empty text is null; text is cut to the field's
// width.
QVariant toFieldValue(const FieldDef &field, const QVariant &input);

// Equal values, nulls (invalid or null variants) equal only to each other.
bool sameFieldValue(const QVariant &a, const QVariant &b);

// The stored form of a value (dates become ISO 8601 text).
QVariant toStorage(const FieldDef &field, const QVariant &value);
// The value of a stored column as the field's kind reads it.
QVariant fromStorage(const FieldDef &field, const QVariant &stored);

// At most `width` characters of a text, cut where a character ends as a reader sees it: an
// accent stays with its letter and a joined emoji stays whole, even if that leaves fewer.
QString cutToWidth(const QString &s, int width);
// Index of the first UTF-16 surrogate without its pair, or -1: no character, it would be stored
// as "?" or U+FFFD.
qsizetype loneSurrogateAt(const QString &s);

// ISO 8601 text for any date, years before 1 included (they sort before every later date).
QString isoDate(const QDate &date);
QDate parseDate(const QString &text);

}  // namespace orvelan
