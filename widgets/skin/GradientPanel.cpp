/*
 * Paints a gradient face with an optional frame and drop shadow. setShadow and setFramed recompute
 * the contents margins so children stay inside the face.
 */
#include "GradientPanel.h"

#include <QLinearGradient>
#include <QPainter>

namespace orvelan {

GradientPanel::GradientPanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
}

GradientPanel::GradientPanel(const QString &objectName, QWidget *parent) : GradientPanel(parent)
{
    setObjectName(objectName);
}

void GradientPanel::setGradient(const QColor &top, const QColor &bottom)
{
    m_top = top;
    m_bottom = bottom;
    update();
}

void GradientPanel::setShadow(int depth)
{
    m_shadow = qMax(0, depth);
    // A shadow forces the frame on, though a later setFramed(false) still removes it.
    if (m_shadow > 0)
        m_framed = true;
    updateMargins();
}

void GradientPanel::setFramed(bool framed)
{
    m_framed = framed;
    updateMargins();
}

void GradientPanel::updateMargins()
{
    const int frame = m_framed ? 1 : 0;
    // Example: framed with a shadow of 3 gives margins of 1, 1, 4 and 4.
    setContentsMargins(frame, frame, frame + m_shadow, frame + m_shadow);
    update();
}

QRect GradientPanel::faceRect() const
{
    return rect().adjusted(0, 0, -m_shadow, -m_shadow);
}

void GradientPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect face = faceRect();
    if (m_shadow > 0) {
        // A soft shadow: a few translucent layers, darkest nearest the panel.
        p.setPen(Qt::NoPen);
        for (int i = m_shadow; i >= 1; --i) {
            // With a shadow of 3, the alpha is 41 for the layer at offset 3 and 63 for the layer
            // at offset 1. That layer is drawn last, so the overlap darkens it most.
            p.setBrush(QColor(0, 0, 0, 30 + 90 * (m_shadow - i + 1) / (m_shadow + 1) / 2));
            p.drawRoundedRect(face.translated(i, i), 2, 2);
        }
    }
    QLinearGradient gradient(face.topLeft(), face.bottomLeft());
    gradient.setColorAt(0, m_top);
    gradient.setColorAt(1, m_bottom);
    p.fillRect(face, gradient);
    if (m_framed) {
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.setBrush(Qt::NoBrush);
        // The outline is drawn on the face only, not over the shadow.
        p.drawRect(face.adjusted(0, 0, -1, -1));
    }
}

}  // namespace orvelan
