#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QVector3D>
#include <vector>

namespace orvelan {

// How a chart's 3D scene reaches the page. Scene axes: x to the right, y up, z into the depth
// (the front plane is z = 0, the back wall z = depth). Two kinds:
//  - oblique: the usual pseudo-3D, the depth drawn diagonally up and to the right at 45°, so the
//    front plane keeps its size and the back wall is the front shifted by the depth;
//  - turned: the scene turned about its vertical axis and tilted, then seen in parallel projection.
class ChartProjection {
public:
    // Scene point (0, 0, 0) lands on origin; one scene unit is one pixel.
    static ChartProjection oblique(QPointF origin);
    // rotation and elevation in degrees as a chart states them (360 = straight on); the scene's
    // centre lands on screenCentre, scaled by scale.
    static ChartProjection turned(double rotation, double elevation, QVector3D sceneCentre, double scale, QPointF screenCentre);

    QPointF map(const QVector3D &p) const;
    QPolygonF map(const std::vector<QVector3D> &points) const;
    // Whether a face with this outward normal is turned towards the viewer.
    bool faces(const QVector3D &normal) const;
    // Larger is nearer the viewer: things are drawn from the smallest up.
    double nearness(const QVector3D &p) const;
    // The same projection with the scene scaled by factor about screen point fixed.
    ChartProjection scaledAbout(QPointF fixed, double factor) const;
    ChartProjection translated(QPointF by) const;
    bool isOblique() const { return m_oblique; }

private:
    QVector3D turn(const QVector3D &p) const;  // into viewer space: x right, y up, z away

    bool m_oblique = true;
    QPointF m_origin;
    double m_scale = 1;
    double m_cosA = 1, m_sinA = 0, m_cosE = 1, m_sinE = 0;
    QVector3D m_centre;
};

// A straight prism: a convex polygon swept along a vector. Bars of every shape are prisms:
// a box or an arrow sweeps its front outline into the depth, a cylinder sweeps its round
// cross-section along the bar.
struct Prism {
    std::vector<QVector3D> base;
    QVector3D sweep;

    struct Face {
        std::vector<QVector3D> points;
        QVector3D normal;  // outward, unit length
    };
    std::vector<Face> faces() const;
    QVector3D centre() const;
};

}  // namespace orvelan
