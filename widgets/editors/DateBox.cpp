/*
 * Gives DateField an object name and reads its typed text as a date. An empty box maps to a fixed
 * null date, and text that is not a date is refused.
 */
#include "DateBox.h"

#include "EngineError.h"

namespace orvelan {

DateBox::DateBox(const QString &objectName, QWidget *parent) : DateField(parent) { setObjectName(objectName); }

QDate DateBox::nullDate() { return QDate(1899, 12, 30).addDays(-700000); }

QDate DateBox::value() const
{
    const TypedDate t = typed();
    if (t.isEmpty())
        return nullDate();
    // The error names the caption when one was set, else the accessible name, and quotes the
    // trimmed text.
    if (!t.isDate())
        throw EngineError(QStringLiteral("Поле «%1»: значение «%2» не является датой")
                              .arg(m_caption.isEmpty() ? accessibleName() : m_caption, text().trimmed()));
    return t.date;
}

}  // namespace orvelan
