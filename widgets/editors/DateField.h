#pragma once

#include "TypedDate.h"

#include <QLineEdit>

class QCalendarWidget;
class QFrame;

namespace orvelan {

// A date typed as text, day first, read by the program's one rule for typed dates
// (readTypedDate), with a drop-down calendar behind the arrow at its right end (or Alt+Down,
// F4). What is typed stays as typed until it is taken: a text that is no date is refused by
// whoever takes it, never turned into another date. A date taken or chosen shows in full.
class DateField : public QLineEdit {
    Q_OBJECT
public:
    explicit DateField(QWidget *parent = nullptr);

    TypedDate typed() const { return readTypedDate(text()); }
    // The date shown, or an invalid date while the text is empty or no date.
    QDate date() const { return typed().date; }
    void setDate(const QDate &date);  // an invalid date empties the field
    // Shows a typed date in full ("1.6.07" as "01.06.2007"); other text stays as it is.
    void showInFull();

    QCalendarWidget *calendarWidget() const { return m_calendar; }
    bool isCalendarShown() const;
    void showCalendar();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // A day was chosen in the calendar.
    void dateChosen(const QDate &date);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect arrowRect() const;
    void choose(const QDate &date);

    QFrame *m_popup;
    QCalendarWidget *m_calendar;
};

}  // namespace orvelan
