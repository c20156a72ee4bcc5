/*
 * A line edit for a day-first date with a down arrow drawn at its right end that opens a calendar
 * in a popup frame owned by the field. F4, Alt+Down or a left click on the arrow call
 * showCalendar, which selects the field's date (or today), places the popup under the field, or
 * above it near the screen bottom, and focuses the calendar. A click or activation in the calendar
 * goes through choose, which hides the popup, writes the day in full, gives focus back and emits
 * dateChosen. When editing finishes, a typed date is rewritten in full.
 */
#include "DateField.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

namespace orvelan {

namespace {

// The style's scroll bar extent plus 2 pixels; the text margin, the size hint and the arrow's
// click and paint rectangle all use it, so they stay in line.
int arrowWidth(const QWidget *w) { return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w) + 2; }

}  // namespace

DateField::DateField(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(20);  // room for a pasted date with blanks; what is no date is refused when taken
    // The right margin keeps typed text from running under the arrow that paintEvent draws.
    setTextMargins(0, 0, arrowWidth(this), 0);
    // The calendar is the field's own child, so focus moving into it stays within the field
    // (a grid's cell editor is not closed by it).
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::Box);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setObjectName(QStringLiteral("calendar"));
    m_calendar->setGridVisible(true);
    m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));  // month and day names in Russian
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    layout->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::activated, this, &DateField::choose);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateField::choose);
    connect(this, &QLineEdit::editingFinished, this, &DateField::showInFull);
}

void DateField::setDate(const QDate &date) { setText(shownDate(date)); }

void DateField::showInFull()
{
    const TypedDate t = typed();
    // Skips setText when the text already reads as the full date, so no textChanged is emitted and
    // the cursor and undo history stay as they are.
    if (t.isDate() && text() != shownDate(t.date))
        setText(shownDate(t.date));
}

bool DateField::isCalendarShown() const { return m_popup->isVisible(); }

void DateField::showCalendar()
{
    // Empty or unreadable text opens the calendar on today.
    const QDate shown = date().isValid() ? date() : QDate::currentDate();
    m_calendar->setSelectedDate(shown);
    // Turns the calendar to the selected date's month.
    m_calendar->setCurrentPage(shown.year(), shown.month());
    // The popup is sized before its height and width are used for placement.
    m_popup->adjustSize();
    QPoint at = mapToGlobal(rect().bottomLeft());
    if (const QScreen *s = screen()) {
        const QRect area = s->availableGeometry();
        if (at.y() + m_popup->height() > area.bottom())
            at.setY(mapToGlobal(rect().topLeft()).y() - m_popup->height());
        // Keeps the popup inside the screen horizontally. With the area from 0 to 1919, a popup
        // 300 wide and the field at x 1800, x becomes 1619. The std::max keeps clamp's upper bound
        // no lower than its lower bound when the popup is wider than the area.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
    // With focus in the calendar, arrow keys move between days and Enter activates one.
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateField::choose(const QDate &date)
{
    m_popup->hide();
    setDate(date);
    // Focus returns to the field before dateChosen, so handlers see the field focused with the new
    // text.
    setFocus(Qt::PopupFocusReason);
    emit dateChosen(date);
}

QSize DateField::sizeHint() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QFontMetrics fm(font());
    // A whole date, the cursor and the arrow.
    const QSize text(fm.horizontalAdvance(QStringLiteral("00.00.0000")) + 2 * 2 + 4 + arrowWidth(this),
                     fm.height() + 4);
    // The style adds the line edit's frame and padding to the text size; minimumSizeHint returns
    // the same, so the field never shrinks below a whole date.
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, this);
}

QRect DateField::arrowRect() const
{
    const int w = arrowWidth(this);
    // Inset one pixel so the arrow stays inside the frame.
    return QRect(width() - w - 1, 1, w, height() - 2);
}

void DateField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F4 || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        showCalendar();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DateField::mousePressEvent(QMouseEvent *event)
{
    // Only a left click on the arrow opens the calendar; other clicks place the cursor as usual.
    if (event->button() == Qt::LeftButton && arrowRect().contains(event->position().toPoint())) {
        showCalendar();
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void DateField::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    QPainter p(this);
    QStyleOption option;
    option.initFrom(this);
    // Narrowed by 3 pixels on each side so the arrow glyph does not fill the whole strip.
    option.rect = arrowRect().adjusted(3, 0, -3, 0);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &p, this);
}

}  // namespace orvelan
