#pragma once

#include <QColor>
#include <QFrame>

namespace orvelan {

// A panel painted with a vertical gradient (white to grey unless told otherwise), optionally
// framed and casting a drop shadow. The shadow is drawn inside the panel's own rectangle, along
// its right and bottom edges, so the panel's size is the size it takes in the layout and its
// children are kept clear of the shadow by the contents margins.
class GradientPanel : public QFrame {
    Q_OBJECT
public:
    explicit GradientPanel(QWidget *parent = nullptr);
    GradientPanel(const QString &objectName, QWidget *parent);

    void setGradient(const QColor &top, const QColor &bottom);
    QColor topColor() const { return m_top; }
    QColor bottomColor() const { return m_bottom; }
    // Shadow depth in pixels; 0 draws none. A shadowed panel is also framed.
    void setShadow(int depth);
    int shadow() const { return m_shadow; }
    void setFramed(bool framed);
    bool isFramed() const { return m_framed; }
    // The rectangle inside the frame and the shadow.
    QRect faceRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateMargins();

    QColor m_top{Qt::white};
    QColor m_bottom{0xc0, 0xc0, 0xc0};
    int m_shadow = 0;
    bool m_framed = false;
};

}  // namespace orvelan
