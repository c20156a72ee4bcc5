/*
 * The state of a calculator: while a number is typed it lives as text in m_entry with its sign in
 * m_negative, otherwise the shown value is m_result. operation folds any pending operation into
 * m_result and records the next one as pending with m_left as its first operand; equals applies
 * the pending operation or repeats the last one with its saved right operand. fail enters an error
 * state in which operations, equals, percent and negate are ignored until clear, clearEntry,
 * backspace or a new entry resets it. The memory outlives both clear and errors.
 */
#include "PocketCalculator.h"

#include <QFontMetricsF>
#include <QLocale>
#include <cmath>

namespace orvelan {

QString calculatorText(double value)
{
    if (value == 0)
        value = 0;  // no "-0"
    QString s = QLocale::system().toString(value, 'g', PocketCalculator::kMaxDigits);
    // Group separators are dropped so a long integer shows as bare digits.
    return s.remove(QLocale::system().groupSeparator());
}

QString calculatorText(double value, const QFontMetricsF &metrics, double width)
{
    if (value == 0)
        value = 0;
    const QLocale locale = QLocale::system();
    QString text;
    // 'g' rounds to the digits asked and turns to exponent form once the integer part has more.
    for (int digits = PocketCalculator::kMaxDigits; digits >= 1; --digits) {
        text = locale.toString(value, 'g', digits).remove(locale.groupSeparator());
        // Tries 15 significant digits, then 14 and so on; the first text that fits the width is
        // returned.
        if (metrics.horizontalAdvance(text) <= width)
            return text;
    }
    // Too narrow even for one digit in its plain form: the shortest exponent form.
    return locale.toString(value, 'e', 0);
}

double PocketCalculator::current() const
{
    // When no number is being typed, the last result stands as the current value.
    if (!m_entering)
        return m_result;
    const double v = m_entry.toDouble();
    return m_negative ? -v : v;
}

void PocketCalculator::startEntry()
{
    // After an error a new number starts from a cleared calculator.
    if (m_error)
        clear();
    // The first key of a new number starts from "0" instead of editing the shown result.
    if (!m_entering) {
        m_entry = QStringLiteral("0");
        m_negative = false;
        m_entering = true;
    }
}

void PocketCalculator::digit(int d)
{
    startEntry();
    int digits = 0;
    // Only digits count, not the point: "123.45" counts 5, so a 15-digit entry takes no more
    // digits.
    for (QChar c : m_entry)
        digits += c.isDigit() ? 1 : 0;
    if (digits >= kMaxDigits)
        return;
    // "0" followed by 5 becomes "5", while "0." followed by 5 becomes "0.5".
    if (m_entry == QLatin1String("0"))
        m_entry.clear();
    m_entry += QChar(u'0' + d);
}

void PocketCalculator::point()
{
    startEntry();
    if (!m_entry.contains(QLatin1Char('.')))
        m_entry += QLatin1Char('.');
}

void PocketCalculator::backspace()
{
    if (m_error) {
        clear();
        return;
    }
    // A shown result cannot be shortened; only a number being typed can.
    if (!m_entering)
        return;
    m_entry.chop(1);
    // Removing the last character leaves "0", never an empty entry.
    if (m_entry.isEmpty() || m_entry == QLatin1String("-"))
        m_entry = QStringLiteral("0");
}

bool PocketCalculator::apply(Op op, double left, double right, double &out)
{
    switch (op) {
    case Op::Add: out = left + right; break;
    case Op::Subtract: out = left - right; break;
    case Op::Multiply: out = left * right; break;
    case Op::Divide:
        // Division by zero returns false, and the caller puts the calculator into its error state.
        if (right == 0)
            return false;
        out = left / right;
        break;
    case Op::None: out = right; break;
    }
    // An overflow such as 1e308 × 10 gives infinity, which is also refused.
    return std::isfinite(out);
}

void PocketCalculator::fail()
{
    m_error = true;
    m_entering = false;
    m_pending = Op::None;
    m_lastOp = Op::None;
    m_result = 0;
}

void PocketCalculator::operation(Op op)
{
    if (m_error)
        return;
    // Chains left to right: in 2 + 3 ×, the press of × turns the pending 2 + 3 into 5, which
    // becomes the left operand of ×.
    if (m_entering && m_pending != Op::None) {
        double out = 0;
        if (!apply(m_pending, m_left, current(), out))
            return fail();
        m_result = out;
    } else if (m_entering) {
        m_result = current();
    }
    // Without a new number, a second operation key only replaces the pending one: "2 + ×"
    // multiplies 2.
    m_entering = false;
    m_left = m_result;
    m_pending = op;
    // Forgets the operation to repeat, so "=" after a new operation does not repeat an older one.
    m_lastOp = Op::None;
}

void PocketCalculator::equals()
{
    if (m_error)
        return;
    double out = current();
    if (m_pending != Op::None) {
        m_lastRight = m_entering ? current() : m_left;  // "5 × =" squares
        m_lastOp = m_pending;
        if (!apply(m_pending, m_left, m_lastRight, out))
            return fail();
        m_pending = Op::None;
    } else if (m_lastOp != Op::None) {
        if (!apply(m_lastOp, current(), m_lastRight, out))
            return fail();
    }
    m_result = out;
    m_entering = false;
}

void PocketCalculator::percent()
{
    if (m_error)
        return;
    const double x = current();
    // With a pending + or −, the share is taken of the left operand: 200 + 10 gives 20. Otherwise
    // 10 % gives 0.1.
    double share = x / 100;
    if (m_pending == Op::Add || m_pending == Op::Subtract)
        share = m_left * x / 100;
    m_result = share;
    m_entering = false;
    // 200 × 10 % multiplies by the share 0.1 and finishes at once with 20.
    if (m_pending == Op::Multiply || m_pending == Op::Divide) {
        double out = 0;
        if (!apply(m_pending, m_left, share, out))
            return fail();
        m_result = out;
        m_pending = Op::None;
        return;
    }
    if (m_pending != Op::None) {
        // The share stands as the second operand: "=" completes the operation with it.
        enterValue(share);
    }
}

void PocketCalculator::negate()
{
    if (m_error)
        return;
    // While typing only the sign flag flips; a shown result is negated in place.
    if (m_entering) {
        m_negative = !m_negative;
    } else {
        m_result = -m_result;
    }
}

void PocketCalculator::clear()
{
    m_entry = QStringLiteral("0");
    m_negative = false;
    m_entering = false;
    m_result = 0;
    m_left = 0;
    m_pending = Op::None;
    m_lastOp = Op::None;
    m_error = false;
}

void PocketCalculator::clearEntry()
{
    if (m_error)
        return clear();
    m_entry = QStringLiteral("0");
    m_negative = false;
    // Pending operations stay, so the next number replaces only the entry.
    m_entering = true;
}

void PocketCalculator::memoryRecall()
{
    if (m_error)
        clear();
    enterValue(m_memory);
}

void PocketCalculator::enterValue(double value)
{
    // The entry holds the magnitude with a '.' decimal point, the form current() reads back; the
    // sign goes to m_negative.
    m_entry = QString::number(std::fabs(value), 'g', kMaxDigits);
    m_negative = value < 0;
    m_entering = true;
}

void PocketCalculator::setValue(double value)
{
    m_error = false;
    m_entering = false;
    // A non-finite value shows as 0 instead of an error.
    m_result = std::isfinite(value) ? value : 0;
}

QString PocketCalculator::display(const QFontMetricsF &metrics, double width) const
{
    // An entry, or the error text, shows as it is whatever the width; only results are rounded to
    // fit.
    if (m_error || m_entering)
        return display();
    return calculatorText(m_result, metrics, width);
}

QString PocketCalculator::display() const
{
    if (m_error)
        return QStringLiteral("Ошибка");
    if (!m_entering)
        return calculatorText(m_result);
    QString shown = m_entry;
    // The entry keeps '.' for parsing and shows the system's decimal sign.
    shown.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
    return m_negative && shown != QLatin1String("0") ? QLatin1Char('-') + shown : shown;
}

}  // namespace orvelan
