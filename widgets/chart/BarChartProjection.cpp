#include "BarChartProjection.h"

#include <QtMath>

namespace orvelan {

ChartProjection ChartProjection::oblique(QPointF origin)
{
    ChartProjection p;
    p.m_oblique = true;
    p.m_origin = origin;
    return p;
}

ChartProjection ChartProjection::turned(double rotation, double elevation, QVector3D sceneCentre, double scale,
                                        QPointF screenCentre)
{
    ChartProjection p;
    p.m_oblique = false;
    p.m_origin = screenCentre;
    p.m_scale = scale;
    p.m_centre = sceneCentre;
    // 360 is straight on; less turns the right-hand side towards the viewer and raises the eye.
    const double a = qDegreesToRadians(360.0 - rotation);
    const double e = qDegreesToRadians(360.0 - elevation);
    p.m_cosA = std::cos(a);
    p.m_sinA = std::sin(a);
    p.m_cosE = std::cos(e);
    p.m_sinE = std::sin(e);
    return p;
}

QVector3D ChartProjection::turn(const QVector3D &q) const
{
    const QVector3D p = q - m_centre;
    // About the vertical axis: +x comes towards the viewer (z decreases).
    const double x1 = p.x() * m_cosA + p.z() * m_sinA;
    const double z1 = -p.x() * m_sinA + p.z() * m_cosA;
    // Tilt: +y comes towards the viewer, so tops are seen from above.
    const double y2 = p.y() * m_cosE + z1 * m_sinE;
    const double z2 = -p.y() * m_sinE + z1 * m_cosE;
    return QVector3D(float(x1), float(y2), float(z2));
}

QPointF ChartProjection::map(const QVector3D &p) const
{
    if (m_oblique)
        return {m_origin.x() + m_scale * (p.x() + p.z()), m_origin.y() - m_scale * (p.y() + p.z())};
    const QVector3D t = turn(p);
    return {m_origin.x() + m_scale * t.x(), m_origin.y() - m_scale * t.y()};
}

QPolygonF ChartProjection::map(const std::vector<QVector3D> &points) const
{
    QPolygonF out;
    out.reserve(qsizetype(points.size()));
    for (const QVector3D &p : points)
        out << map(p);
    return out;
}

bool ChartProjection::faces(const QVector3D &normal) const
{
    // Oblique: the eye sits to the right, above and in front, along (1, 1, -1).
    if (m_oblique)
        return normal.x() + normal.y() - normal.z() > 1e-4f;
    return turn(normal + m_centre).z() < -1e-4f;
}

double ChartProjection::nearness(const QVector3D &p) const
{
    if (m_oblique)
        return double(p.x() + p.y() - p.z());
    return -double(turn(p).z());
}

ChartProjection ChartProjection::scaledAbout(QPointF fixed, double factor) const
{
    ChartProjection p = *this;
    p.m_scale = m_scale * factor;
    p.m_origin = fixed + (m_origin - fixed) * factor;
    return p;
}

ChartProjection ChartProjection::translated(QPointF by) const
{
    ChartProjection p = *this;
    p.m_origin += by;
    return p;
}

QVector3D Prism::centre() const
{
    QVector3D c;
    for (const QVector3D &p : base)
        c += p;
    return base.empty() ? c : c / float(base.size()) + sweep / 2;
}

std::vector<Prism::Face> Prism::faces() const
{
    std::vector<Face> out;
    const size_t n = base.size();
    if (n < 3 || sweep.lengthSquared() <= 0)
        return out;
    // Newell's normal follows the outline's winding, so the sides' outward normals come from
    // the edges even where the outline is not convex (an arrow's shoulders).
    QVector3D winding;
    for (size_t i = 0; i < n; ++i) {
        const QVector3D &a = base[i], &b = base[(i + 1) % n];
        winding += QVector3D((a.y() - b.y()) * (a.z() + b.z()), (a.z() - b.z()) * (a.x() + b.x()),
                             (a.x() - b.x()) * (a.y() + b.y()));
    }
    if (winding.lengthSquared() <= 0)
        return out;
    winding.normalize();
    const QVector3D along = sweep.normalized();
    out.push_back({base, -along});
    std::vector<QVector3D> top;
    for (const QVector3D &p : base)
        top.push_back(p + sweep);
    out.push_back({std::move(top), along});
    for (size_t i = 0; i < n; ++i) {
        const QVector3D &a = base[i], &b = base[(i + 1) % n];
        const QVector3D normal = QVector3D::crossProduct(b - a, winding).normalized();
        if (normal.lengthSquared() > 0)
            out.push_back({{a, b, b + sweep, a + sweep}, normal});
    }
    return out;
}

}  // namespace orvelan
