#pragma once

#include <QColor>
#include <QPushButton>

namespace orvelan {

// A push button of fixed size whose caption is drawn in a colour of its own. It is never a
// dialog's default button, so Enter in a text box beside it does not press it.
class CaptionButton : public QPushButton {
    Q_OBJECT
public:
    CaptionButton(const QString &objectName, const QString &text, QSize size, QWidget *parent = nullptr,
                  const QColor &captionColor = QColor(Qt::black));

    QColor captionColor() const;
};

}  // namespace orvelan
