#include "DateBox.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>

namespace orvelan {

DateBox::DateBox(const QString &objectName, QWidget *parent) : QDateEdit(parent)
{
    setObjectName(objectName);
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The lowest date the box can hold stands for "empty" and shows blank.
    setMinimumDate(blank());
    setSpecialValueText(QStringLiteral(" "));
    setDate(blank());
}

QDate DateBox::blank() { return QDate(100, 1, 1); }

QDate DateBox::nullDate() { return QDate(1899, 12, 30).addDays(-700000); }

bool DateBox::isEmpty() const { return date() == blank(); }

QDate DateBox::value() const { return isEmpty() ? nullDate() : date(); }

void DateBox::setValue(const QDate &date) { setDate(date.isValid() && date > blank() ? date : blank()); }

void DateBox::clearValue() { setDate(blank()); }

void DateBox::keyPressEvent(QKeyEvent *event)
{
    const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    if (erase && (isEmpty() || lineEdit()->selectedText() == lineEdit()->text())) {
        m_typedDay = 0;
        clearValue();
        event->accept();
        return;
    }
    const QChar typed = event->text().isEmpty() ? QChar() : event->text()[0];
    // A full section moves on to the next by itself; the separator typed after it by habit
    // ("01.03.2024") must not skip a second section.
    if (m_advanced && (typed == QLatin1Char('.') || typed == QLatin1Char(',') || typed == QLatin1Char('/'))) {
        m_advanced = false;
        event->accept();
        return;
    }
    // Digits typed into an empty box start from today's date, day first.
    if (isEmpty() && typed.isDigit()) {
        setDate(QDate::currentDate());
        setSelectedSection(QDateTimeEdit::DaySection);
    }
    const Section before = currentSection();
    QDateEdit::keyPressEvent(event);
    showTodayIfEmpty();
    m_advanced = typed.isDigit() && currentSection() != before;
    // A day the month of the moment cannot hold (29 on the way to 29.02.2024) is cut to the
    // month's last day while month and year are typed; it comes back once the date can hold it.
    if (typed.isDigit() && before == QDateTimeEdit::DaySection) {
        m_typedDay = date().day();
    } else if (typed.isDigit() && m_typedDay > date().day()) {
        const QDate wanted(date().year(), date().month(), m_typedDay);
        if (wanted.isValid()) {
            const Section at = currentSection();
            setDate(wanted);
            setCurrentSection(at);
        }
    }
}

}  // namespace orvelan

namespace orvelan {

void DateBox::mousePressEvent(QMouseEvent *event)
{
    QDateEdit::mousePressEvent(event);
    showTodayIfEmpty();
}

// The calendar of an empty box opens on the current month, not on the blank date's.
void DateBox::showTodayIfEmpty()
{
    QCalendarWidget *calendar = calendarWidget();
    if (isEmpty() && calendar && calendar->isVisible()) {
        const QDate today = QDate::currentDate();
        calendar->setCurrentPage(today.year(), today.month());
    }
}

}  // namespace orvelan
