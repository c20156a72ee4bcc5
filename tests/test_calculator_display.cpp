// The calculator box of the notebook (137 pixels wide) and its drop-down display show a result
// rounded to the digits that fit, never cut, while the box keeps the value to full precision.
#include "CalculatorBox.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <cmath>

using namespace orvelan;

namespace {

// Significant digits of a number as shown: the mantissa's digits without leading zeros.
int significantDigits(QString text)
{
    const QLocale l = QLocale::system();
    text = text.section(QLatin1Char('e'), 0, 0).section(QLatin1Char('E'), 0, 0);
    text.remove(l.decimalPoint()).remove(QLatin1Char('-'));
    while (text.startsWith(QLatin1Char('0')))
        text.remove(0, 1);
    return int(text.size());
}

}  // namespace

class TestCalculatorDisplay : public QObject {
    Q_OBJECT
private slots:
    void resultsFitTheBoxRounded_data();
    void resultsFitTheBoxRounded();
};

void TestCalculatorDisplay::resultsFitTheBoxRounded_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("fewestDigits");  // a plain result keeps at least this many digits
    QTest::newRow("10/3") << "10/3=" << 10.0 / 3 << 9;
    QTest::newRow("2/3 rounds up") << "2/3=" << 2.0 / 3 << 9;
    QTest::newRow("below zero") << "0-10/3=" << -10.0 / 3 << 9;
    QTest::newRow("whole and short") << "125/5=" << 25.0 << 2;
    QTest::newRow("large: exponent form") << "99999999*99999999=" << 99999999.0 * 99999999.0 << 4;
    QTest::newRow("tiny: exponent form") << "1/3000000=" << 1.0 / 3000000 << 4;
    QTest::newRow("fifteen digits") << "123456789*1000000=" << 123456789e6 << 9;
}

void TestCalculatorDisplay::resultsFitTheBoxRounded()
{
    QFETCH(QString, keys);
    QFETCH(double, value);
    QFETCH(int, fewestDigits);
    QWidget window;
    auto *calc = new CalculatorBox(QStringLiteral("cxCalcEdit1"), &window);
    calc->setFixedWidth(137);
    window.resize(200, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    calc->showPopup();
    CalculatorPopup *popup = calc->popup();
    QVERIFY(popup->isVisible());
    // The display fits each result on the way, too.
    for (QChar k : keys) {
        QTest::keyClicks(popup, QString(k));
        if (popup->isVisible())
            QVERIFY2(QFontMetricsF(popup->font()).horizontalAdvance(popup->display()) <= popup->displayRoom(),
                     qPrintable(popup->display()));
    }
    QVERIFY(!popup->isVisible());  // "=" put the result into the box

    // The box keeps the value whole and shows it rounded to what fits.
    QCOMPARE(calc->value(), value);
    const QString text = calc->text();
    QLineEdit *edit = calc->editor();
    QVERIFY2(QFontMetricsF(edit->font()).horizontalAdvance(text) <= calc->textRoom(), qPrintable(text));
    QVERIFY(calc->textRoom() < 137 - calc->dropButton()->width());
    // Not cut: as the box paints it, the first character stands at its left edge or right of it.
    edit->grab();
    QCOMPARE(edit->cursorPosition(), int(text.size()));
    QCOMPARE(edit->cursorPositionAt(QPoint(edit->contentsRect().left() + 3, edit->height() / 2)), 0);
    // Rounded, not cut: off by at most half a unit of the last digit shown.
    bool ok = false;
    const double shown = QLocale::system().toDouble(text, &ok);
    QVERIFY2(ok, qPrintable(text));
    const int digits = significantDigits(text);
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(value))) - digits + 1);
    QVERIFY2(std::fabs(shown - value) <= unit / 2 * (1 + 1e-9), qPrintable(text));
    QVERIFY2(digits >= fewestDigits, qPrintable(text));
    // And no digit was given up that would have fitted: every longer rounding is too wide.
    const QLocale l = QLocale::system();
    for (int p = digits + 1; p <= PocketCalculator::kMaxDigits; ++p) {
        const QString longer = l.toString(value, 'g', p).remove(l.groupSeparator());
        if (longer != text)
            QVERIFY2(QFontMetricsF(edit->font()).horizontalAdvance(longer) > calc->textRoom(), qPrintable(text + " / " + longer));
    }
}

QTEST_MAIN(TestCalculatorDisplay)
#include "test_calculator_display.moc"
