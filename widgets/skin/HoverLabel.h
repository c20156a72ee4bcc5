#pragma once

#include <QColor>
#include <QLabel>

namespace orvelan {

// A label whose text takes another colour while the mouse is over it.
class HoverLabel : public QLabel {
    Q_OBJECT
public:
    HoverLabel(const QString &objectName, const QString &text, const QColor &color, const QColor &hoverColor,
               QWidget *parent = nullptr);

    QColor textColor() const { return palette().color(QPalette::WindowText); }
    bool isHovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void paintIn(const QColor &color);

    QColor m_color, m_hoverColor;
    bool m_hovered = false;
};

}  // namespace orvelan
