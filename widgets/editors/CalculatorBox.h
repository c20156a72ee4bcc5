#pragma once

#include "PocketCalculator.h"

#include <QFrame>
#include <QWidget>
#include <map>

class QLabel;
class QLineEdit;
class QToolButton;

namespace orvelan {

// The pocket calculator that drops down from a calculator box: a display over a block of keys,
// worked by mouse or keyboard (digits, + - * /, Enter or = for the result, % , F9 for the sign,
// Backspace, Delete or C to clear, Ctrl+M/R/L/P for the memory, Esc to close). "=" puts the
// result into the box and closes the calculator.
class CalculatorPopup : public QFrame {
    Q_OBJECT
public:
    explicit CalculatorPopup(QWidget *parent = nullptr);

    void start(double value);  // the calculation starts from the box's value
    QString display() const;
    // The width the display gives its text.
    double displayRoom() const;
    QToolButton *key(const QString &name) const;  // "7", "+", "=", "MC", ...
    PocketCalculator &calculator() { return m_calc; }

signals:
    void resultReady(double value);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;  // the display's width is known now

private:
    void press(const QString &name);
    void refresh();

    PocketCalculator m_calc;
    QLabel *m_display;
    QLabel *m_memory;
    std::map<QString, QToolButton *> m_keys;
};

// A numeric box with a button that drops down a pocket calculator; the result of the
// calculation lands in the box. The value is the program's for as long as it runs: it is
// bound to no data and never stored.
class CalculatorBox : public QWidget {
    Q_OBJECT
public:
    explicit CalculatorBox(const QString &objectName, QWidget *parent = nullptr);

    // The value: the calculator's result to its full precision while the box shows it rounded
    // to its width, else the number typed.
    double value() const;
    void setValue(double value);
    QString text() const;
    // The width the box gives its text, as its line editor lays it out.
    double textRoom() const;
    QLineEdit *editor() const { return m_edit; }
    QToolButton *dropButton() const { return m_button; }
    CalculatorPopup *popup() const { return m_popup; }
    void showPopup();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showValue();

    QLineEdit *m_edit;
    QToolButton *m_button;
    CalculatorPopup *m_popup;
    double m_value = 0;
    QString m_shown;  // the text m_value was shown as
};

}  // namespace orvelan
