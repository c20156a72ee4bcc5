/*
 * Builds the fixed-size About dialog. The window is painted white and covered by a frame with a
 * two-pixel border, and that frame parents every label. The title word-wraps inside a 260-pixel
 * box, and the other captions are placed at fixed pixel points. Plain labels and hover labels
 * share one font, so the text looks the same everywhere.
 */
#include "AboutWindow.h"

#include "HoverLabel.h"
#include "SkinFont.h"

#include <QFrame>
#include <QLabel>
#include <algorithm>

namespace orvelan {

namespace {

// Every label here gets this one font, and the title's wrapped height is measured with it below.
QFont labelFont() { return skinFont(QStringLiteral("MS Sans Serif"), 11); }

// Plain-text format shows the text literally, with no rich-text parsing. The accessible name
// repeats the visible words, and the colour reaches the text through the palette's WindowText
// role.
QLabel *plainLabel(const QString &name, const QString &text, QWidget *parent, const QColor &color)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(labelFont());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setAccessibleName(text);
    return label;
}

// adjustSize runs after setFont, so the label is sized for the font it actually draws with. `at`
// is in the parent's coordinates, which here is the panel.
HoverLabel *hoverLabel(const QString &name, const QString &text, QWidget *parent, const QColor &hover, QPoint at)
{
    auto *label = new HoverLabel(name, text, QColor(Qt::red), hover, parent);
    label->setFont(labelFont());
    label->adjustSize();
    label->move(at);
    return label;
}

}  // namespace

// The returned text ends in a newline, which is kept as part of the string.
QString TForm12::titleText()
{
    return QStringLiteral("Orvelan 1.0 (Автоматизированное Рабочее Место Отделения  Интенсивной Терапии и Реанимации )\n");
}

TForm12::TForm12(QWidget *parent)
    : FixedDialog(QStringLiteral("TForm12"), QStringLiteral("О программе"), QSize(329, 269), parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("mxFlatPanel1"));
    // The panel spans the dialog's whole rectangle. Its background takes the Window colour, which
    // was set to white just above, and its border takes the palette's Dark colour.
    panel->setGeometry(rect());
    panel->setStyleSheet(QStringLiteral("#mxFlatPanel1 { background: %1; border: 2px solid %2; }")
                             .arg(palette().color(QPalette::Window).name(), palette().color(QPalette::Dark).name()));

    QLabel *title = plainLabel(QStringLiteral("LMDTextLabel1"), titleText(), panel, QColor(Qt::darkBlue));
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A wider font than the title was laid out for may need a third line: the box grows rather
    // than cut the name off.
    title->setGeometry(35, 24, 260, std::max(33, title->heightForWidth(260)));

    // "Автор:" starts at x 24 and its value label at x 64, both at y 104, so they read as one
    // line.
    hoverLabel(QStringLiteral("mxFlatLabel2"), QStringLiteral("Автор:"), panel, QColor(0x80, 0, 0), {24, 104});
    QLabel *author = plainLabel(QStringLiteral("Label1"), QStringLiteral("Группа АРМ отделения токсикологии"), panel,
                                QColor(Qt::darkBlue));
    author->adjustSize();
    author->move(64, 104);
    hoverLabel(QStringLiteral("mxFlatLabel4"), QStringLiteral("Связь: ординаторская отделения"), panel,
               QColor(Qt::darkBlue), {96, 144});
    hoverLabel(QStringLiteral("mxFlatLabel5"), QStringLiteral("Отделение токсикологии"), panel, QColor(Qt::darkBlue),
               {112, 240});
}

}  // namespace orvelan
