#pragma once

#include <QString>

class QFontMetricsF;

namespace orvelan {

// The arithmetic of a pocket calculator: operations apply left to right as they are entered
// (2 + 3 × 4 = 20), "=" repeats the last operation, per cent takes a share of the first
// operand (200 + 10 % = 220, 200 × 10 % = 20), and a memory holds one number.
class PocketCalculator {
public:
    enum class Op { None, Add, Subtract, Multiply, Divide };

    void digit(int d);
    void point();
    void backspace();
    void operation(Op op);
    void equals();
    void percent();
    void negate();
    void clear();       // everything but the memory
    void clearEntry();  // the number being entered
    void memoryClear() { m_memory = 0; }
    void memoryRecall();
    void memoryStore() { m_memory = current(); }
    void memoryAdd() { m_memory += current(); }

    void setValue(double value);
    double value() const { return current(); }
    bool hasError() const { return m_error; }
    bool hasMemory() const { return m_memory != 0; }
    // What the display shows: the number being entered as typed, a result to 15 digits.
    QString display() const;
    // The same in a display of this width: a result rounded to the digits that fit.
    QString display(const QFontMetricsF &metrics, double width) const;

    static constexpr int kMaxDigits = 15;

private:
    double current() const;
    void startEntry();
    void enterValue(double value);  // as if typed
    bool apply(Op op, double left, double right, double &out);
    void fail();

    QString m_entry = QStringLiteral("0");  // digits and '.', as typed, sign aside
    bool m_negative = false;
    bool m_entering = false;   // digits typed since the last operation
    double m_result = 0;       // the value shown when not entering
    double m_left = 0;         // first operand of the pending operation
    Op m_pending = Op::None;
    Op m_lastOp = Op::None;    // for repeated "="
    double m_lastRight = 0;
    double m_memory = 0;
    bool m_error = false;
};

// A number as the calculator and its box show it, with the system's decimal sign.
QString calculatorText(double value);
// The same rounded to as many significant digits as fit the width in that font (a large or
// tiny number in exponent form): never cut, so what shows is the value to its last digit.
QString calculatorText(double value, const QFontMetricsF &metrics, double width);

}  // namespace orvelan
