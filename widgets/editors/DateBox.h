#pragma once

#include "DateField.h"

namespace orvelan {

// A date box that can be empty, named by the caption beside it. An empty box gives the null
// date of the date editors, 700,000 days before 30 December 1899: it lies before every stored
// date, so a lower bound taken from an empty box leaves a period open at its start.
class DateBox : public DateField {
    Q_OBJECT
public:
    explicit DateBox(const QString &objectName, QWidget *parent = nullptr);

    static QDate nullDate();
    // The caption a refusal names ("С", "ПО").
    void setCaption(const QString &caption) { m_caption = caption; }
    bool isEmpty() const { return typed().isEmpty(); }
    // The date shown, or nullDate() while the box is empty. Text that is no date is refused with
    // an error naming the box; the text stays as typed.
    QDate value() const;
    void setValue(const QDate &date) { setDate(date); }  // an invalid date empties the box
    void clearValue() { clear(); }

private:
    QString m_caption;
};

}  // namespace orvelan
