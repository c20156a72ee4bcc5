/*
 * Implements the drop-down calculator and the box it serves. CalculatorPopup builds its keys from
 * kKeys and turns clicks and keystrokes into key names. press() maps each name to a
 * PocketCalculator call, refreshes the display and, on an error-free "=", emits resultReady and
 * hides. CalculatorBox pairs a line editor with a drop button, starts the popup from value() and
 * takes each result back through setValue(). The box keeps the exact result in m_value and its
 * rounded text in m_shown, and returns the exact number for as long as the editor still shows that
 * text.
 */
#include "CalculatorBox.h"

#include <QDoubleValidator>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace orvelan {

namespace {

// One key of the block: name is what press() dispatches on and the suffix of the button's object
// name; row and column give its grid cell.
struct KeyDef {
    const char *name;   // also the key's face
    const char *spoken; // accessible name
    int row, column;
};

// The key block, five columns wide.
constexpr KeyDef kKeys[] = {
    {"MC", "Очистить память", 0, 0}, {"MR", "Вызвать из памяти", 0, 1}, {"MS", "Занести в память", 0, 2},
    {"M+", "Прибавить к памяти", 0, 3}, {"C", "Сброс", 0, 4},
    {"7", "7", 1, 0}, {"8", "8", 1, 1}, {"9", "9", 1, 2}, {"/", "Разделить", 1, 3}, {"←", "Стереть цифру", 1, 4},
    {"4", "4", 2, 0}, {"5", "5", 2, 1}, {"6", "6", 2, 2}, {"*", "Умножить", 2, 3}, {"%", "Процент", 2, 4},
    {"1", "1", 3, 0}, {"2", "2", 3, 1}, {"3", "3", 3, 2}, {"-", "Вычесть", 3, 3}, {"±", "Сменить знак", 3, 4},
    {"0", "0", 4, 0}, {",", "Десятичная запятая", 4, 1}, {"CE", "Сбросить число", 4, 2}, {"+", "Сложить", 4, 3},
    {"=", "Равно", 4, 4},
};

// Changes only the text on the button; the key keeps its ASCII name in m_keys and in press(). The
// decimal key shows the system locale's decimal point, for example "." under an English locale.
QString faceOf(const QString &name)
{
    if (name == QLatin1String("/"))
        return QStringLiteral("÷");
    if (name == QLatin1String("*"))
        return QStringLiteral("×");
    if (name == QLatin1String("-"))
        return QStringLiteral("−");
    if (name == QLatin1String(","))
        return QString(QLocale::system().decimalPoint());
    return name;
}

}  // namespace

CalculatorPopup::CalculatorPopup(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("CalculatorPopup"));
    setAccessibleName(QStringLiteral("Калькулятор"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    auto *top = new QHBoxLayout;
    m_memory = new QLabel(this);
    // A narrow fixed column for the memory marker, so showing or hiding "M" never shifts the
    // display.
    m_memory->setFixedWidth(14);
    m_memory->setAccessibleName(QStringLiteral("Память"));
    m_display = new QLabel(this);
    m_display->setObjectName(QStringLiteral("display"));
    m_display->setAccessibleName(QStringLiteral("Показания калькулятора"));
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display->setFrameShape(QFrame::Panel);
    m_display->setFrameShadow(QFrame::Sunken);
    m_display->setAutoFillBackground(true);
    QPalette pal = m_display->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_display->setPalette(pal);
    m_display->setMinimumHeight(22);
    // As wide as the keys below, whatever it shows: a long result is rounded to fit, not widened.
    m_display->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(m_memory);
    top->addWidget(m_display, 1);
    layout->addLayout(top);
    auto *grid = new QGridLayout;
    grid->setSpacing(2);
    for (const KeyDef &k : kKeys) {
        const QString name = QString::fromUtf8(k.name);
        auto *b = new QToolButton(this);
        b->setObjectName(QStringLiteral("key_") + name);
        b->setText(faceOf(name));
        b->setAccessibleName(QString::fromUtf8(k.spoken));
        b->setFixedSize(30, 24);
        b->setFocusPolicy(Qt::NoFocus);  // the keyboard goes to the calculator, not to a key
        // Only the one-character operator keys are drawn bold and dark blue; the length test stops
        // a longer name that merely occurs inside the string from matching.
        if (QStringLiteral("/*-+=").contains(name) && name.size() == 1)
            b->setStyleSheet(QStringLiteral("color: darkblue; font-weight: bold;"));
        grid->addWidget(b, k.row, k.column);
        m_keys[name] = b;
        // The name is captured by value, so each button dispatches its own key.
        connect(b, &QToolButton::clicked, this, [this, name] { press(name); });
    }
    layout->addLayout(grid);
    // The frame takes keyboard focus itself, because none of its keys can.
    setFocusPolicy(Qt::StrongFocus);
    // Fills the display before the first show; showEvent refreshes again once the label has its
    // laid-out width.
    refresh();
}

QToolButton *CalculatorPopup::key(const QString &name) const
{
    const auto it = m_keys.find(name);
    // Null for a name that has no key.
    return it == m_keys.end() ? nullptr : it->second;
}

QString CalculatorPopup::display() const { return m_display->text(); }

void CalculatorPopup::start(double value)
{
    // Clearing first keeps an operation left pending from an earlier use out of this calculation.
    m_calc.clear();
    m_calc.setValue(value);
    refresh();
}

double CalculatorPopup::displayRoom() const
{
    // QLabel lays its text out in the contents rectangle, less its margin and indent.
    const int indent = m_display->indent() < 0 ? 0 : m_display->indent();
    // Two pixels are kept back as slack beyond the label's margin and indent.
    return m_display->contentsRect().width() - 2 * m_display->margin() - indent - 2;
}

void CalculatorPopup::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    refresh();
}

void CalculatorPopup::refresh()
{
    // The calculator formats the number to the pixel room it is given, so a long result is rounded
    // to fit the label.
    m_display->setText(m_calc.display(QFontMetricsF(m_display->font()), displayRoom()));
    m_memory->setText(m_calc.hasMemory() ? QStringLiteral("M") : QString());
}

void CalculatorPopup::press(const QString &name)
{
    using Op = PocketCalculator::Op;
    // A one-character digit name goes in by its numeric value.
    if (name.size() == 1 && name[0].isDigit())
        m_calc.digit(name[0].digitValue());
    else if (name == QLatin1String(","))
        m_calc.point();
    else if (name == QLatin1String("+"))
        m_calc.operation(Op::Add);
    else if (name == QLatin1String("-"))
        m_calc.operation(Op::Subtract);
    else if (name == QLatin1String("*"))
        m_calc.operation(Op::Multiply);
    else if (name == QLatin1String("/"))
        m_calc.operation(Op::Divide);
    else if (name == QLatin1String("%"))
        m_calc.percent();
    else if (name == QStringLiteral("±"))
        m_calc.negate();
    else if (name == QLatin1String("C"))
        m_calc.clear();
    else if (name == QLatin1String("CE"))
        m_calc.clearEntry();
    else if (name == QStringLiteral("←"))
        m_calc.backspace();
    else if (name == QLatin1String("MC"))
        m_calc.memoryClear();
    else if (name == QLatin1String("MR"))
        m_calc.memoryRecall();
    else if (name == QLatin1String("MS"))
        m_calc.memoryStore();
    else if (name == QLatin1String("M+"))
        m_calc.memoryAdd();
    else if (name == QLatin1String("=")) {
        m_calc.equals();
        // The display is refreshed before the error check, so an error shows in the display and
        // the popup stays open; only an error-free result goes to the box and closes the popup.
        refresh();
        if (!m_calc.hasError()) {
            emit resultReady(m_calc.value());
            hide();
        }
        return;
    }
    refresh();
}

void CalculatorPopup::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // The memory combinations are checked before anything else; a Ctrl key not in this table goes
    // on to the tests below.
    if (ctrl) {
        const std::pair<int, const char *> memory[] = {
            {Qt::Key_L, "MC"}, {Qt::Key_R, "MR"}, {Qt::Key_M, "MS"}, {Qt::Key_P, "M+"}};
        for (const auto &[key, name] : memory)
            if (event->key() == key)
                return press(QString::fromLatin1(name));
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return press(QStringLiteral("="));
    case Qt::Key_Escape:
        // Esc only hides the popup: nothing is sent, so the box keeps its old value.
        hide();
        return;
    case Qt::Key_Backspace:
        return press(QStringLiteral("←"));
    case Qt::Key_Delete:
        return press(QStringLiteral("C"));
    case Qt::Key_F9:
        return press(QStringLiteral("±"));
    default:
        break;
    }
    // Characters typed after the named keys: both '.' and ',' mean the decimal key whatever the
    // locale, and c in either case, Latin or Cyrillic, clears.
    const QString t = event->text();
    if (t.size() == 1) {
        const QChar c = t[0];
        if (c.isDigit())
            return press(t);
        if (c == QLatin1Char('.') || c == QLatin1Char(','))
            return press(QStringLiteral(","));
        if (QStringLiteral("+-*/%=").contains(c))
            return press(t);
        if (c == QLatin1Char('c') || c == QLatin1Char('C') || c == QChar(u'с') || c == QChar(u'С'))
            return press(QStringLiteral("C"));
    }
    // Anything else is left to QFrame.
    QFrame::keyPressEvent(event);
}

CalculatorBox::CalculatorBox(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    setAccessibleName(QStringLiteral("Калькулятор"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("value"));
    m_edit->setAccessibleName(QStringLiteral("Калькулятор: число"));
    m_edit->setAlignment(Qt::AlignRight);
    // The validator takes plain decimal notation in the system locale, which is the locale value()
    // parses with.
    auto *validator = new QDoubleValidator(m_edit);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::system());
    m_edit->setValidator(validator);
    // Runs through showValue, so m_value and m_shown both start at 0 and its text.
    setValue(0);
    m_edit->installEventFilter(this);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("dropDown"));
    m_button->setText(QStringLiteral("▾"));
    m_button->setAccessibleName(QStringLiteral("Открыть калькулятор"));
    m_button->setToolTip(QStringLiteral("Калькулятор (Alt+↓)"));
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setFixedWidth(18);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    // Focusing the box focuses its editor.
    setFocusProxy(m_edit);
    // Created once as a child of the box and reused for every drop-down.
    m_popup = new CalculatorPopup(this);
    connect(m_button, &QToolButton::clicked, this, &CalculatorBox::showPopup);
    connect(m_popup, &CalculatorPopup::resultReady, this, [this](double v) {
        setValue(v);
        m_edit->setFocus();
    });
}

double CalculatorBox::value() const
{
    // Untouched text is the rounded picture of m_value, so the exact number comes back: a third
    // shown with only a few digits still reads back as the full double. Text that does not parse,
    // including empty text, reads as 0.
    if (m_edit->text() == m_shown)
        return m_value;
    bool ok = false;
    const double v = QLocale::system().toDouble(m_edit->text(), &ok);
    return ok ? v : 0;
}

void CalculatorBox::setValue(double value)
{
    // NaN and the infinities become 0, so the box only ever holds a finite value.
    m_value = std::isfinite(value) ? value : 0;
    showValue();
}

void CalculatorBox::showValue()
{
    // m_shown records exactly what was written, so value() and the resize filter can tell whether
    // the user has changed it.
    m_shown = calculatorText(m_value, QFontMetricsF(m_edit->font()), textRoom());
    m_edit->setText(m_shown);
}

double CalculatorBox::textRoom() const
{
    // The line editor's own arithmetic: the style's contents rectangle, less the text margins,
    // a fixed margin of 2 pixels each side and room for the cursor.
    QStyleOptionFrame option;
    option.initFrom(m_edit);
    option.rect = m_edit->rect();
    option.lineWidth = m_edit->hasFrame() ? m_edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, m_edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = m_edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, m_edit)
                               .marginsRemoved(m_edit->textMargins());
    // For example, a 100-pixel content width and a 1-pixel cursor leave 100 − 4 − 1 − 1 = 94
    // pixels.
    return contents.width() - 2 * 2 - m_edit->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, m_edit) - 1;
}

QString CalculatorBox::text() const { return m_edit->text(); }

void CalculatorBox::showPopup()
{
    m_popup->start(value());
    m_popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *s = screen()) {
        const QRect area = s->availableGeometry();
        // Opens below the box unless its bottom would pass the screen's available area; then its
        // bottom meets the box's top.
        if (at.y() + m_popup->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());  // opens upwards near the bottom
    }
    m_popup->move(at);
    m_popup->show();
    // Focus moves to the popup, so the keyboard works the calculator at once.
    m_popup->setFocus();
}

bool CalculatorBox::eventFilter(QObject *watched, QEvent *event)
{
    // A shown result is rounded again to the box's new width.
    if (watched == m_edit && event->type() == QEvent::Resize && m_edit->text() == m_shown)
        showValue();
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Alt+Down or F4 opens the popup, and the key is consumed there.
        if ((key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) || key->key() == Qt::Key_F4) {
            showPopup();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvelan
