// The fire of a part destroyed by overload: a pure function of the part's
// type, its pins and the animation time.
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentPainter.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace studio::arduino {

namespace {

int round(double v)
{
    return int(std::lround(v));
}

QRadialGradient radial(const QPointF &centre, double radius, std::initializer_list<std::pair<double, QColor>> stops)
{
    QRadialGradient g(centre, radius);
    for (const auto &[at, colour] : stops)
        g.setColorAt(at, colour);
    return g;
}

} // namespace

// A missing, non-numeric, non-finite or negative time becomes 0. The check comes before fmod,
// since fmod of infinity is NaN and would spread into every position computed from it. Time wraps
// at 120, so 125 gives 5.
double failureTime(const QJsonObject &merged)
{
    double t = merged.value(QLatin1String("_failureAnimationTime")).toDouble(0);
    if (!std::isfinite(t) || t < 0)
        t = 0;
    return std::fmod(t, 120.0);
}

// The scale follows the square root of the part's area, so a long thin part and a square one of
// equal area burn alike. Bounds of 100 by 60 give 0.13 * 77.5, about 10.1; areas below roughly 950
// stay at 4 and those above roughly 21400 at 19. The inner max keeps the root's argument positive
// for empty bounds.
FailureGeometry failureGeometry(const QString &type)
{
    const QRectF b = componentBounds(type);
    FailureGeometry g;
    g.center = b.center();
    g.scale = std::clamp(0.13 * std::sqrt(std::max(1.0, b.width() * b.height())), 4.0, 19.0);
    const double s = g.scale;
    // With y downwards the box reaches 8.5 s above the centre and 1.2 s below it. The highest
    // smoke puff tops out near 7.74 s, so it fits; taller effects need a larger box, because this
    // one also serves as the flame clip.
    g.flames = QRectF(g.center.x() - 3.8 * s, g.center.y() - 8.5 * s, 7.6 * s, 9.7 * s);
    return g;
}

QRectF failureBounds(const QString &type)
{
    return failureGeometry(type).flames;
}

// Subtracting paths is costly, so the result is kept per type. The pin positions are stored with
// it and compared on each call: a definition of the same type with other pins rebuilds the entry
// and replaces it.
FailureClip failureClip(const ComponentDefinition &d)
{
    static QHash<QString, FailureClip> cache;
    QList<QPointF> positions;
    positions.reserve(d.pins.size());
    for (const PinDefinition &pin : d.pins)
        positions.append(pin.offset);
    const auto hit = cache.constFind(d.type);
    if (hit != cache.constEnd() && hit->pinPositions == positions)
        return hit.value();
    QPainterPath discs;
    for (const QPointF &p : positions)
        discs.addEllipse(p, 2.4, 2.4);
    // Under the default odd-even rule, discs of pins closer than 4.8 units would cancel out where
    // they overlap, leaving the fire to cover that spot.
    discs.setFillRule(Qt::WindingFill);
    FailureClip clip;
    clip.bodyClip = componentOutline(d.type).subtracted(discs);
    QPainterPath flames;
    flames.addRect(failureGeometry(d.type).flames);
    clip.flameClip = flames.subtracted(discs);
    clip.pinPositions = positions;
    return cache.insert(d.type, clip).value();
}

// Traces the left side up to the tip, the right side down, then the base back. The base is 1.1 * W
// wide at y = 0 and the tip lies at (c, -H); c shifts the tip and d bends the sides. W = 10, H =
// 40 runs from (-5.5, 0) through (c, -40) to (5.5, 0), with the base bulging slightly below zero.
QPainterPath flamePath(double W, double H, double c, double d)
{
    QPainterPath path;
    path.moveTo(-0.55 * W, 0);
    path.cubicTo(-0.88 * W, -0.22 * H, -0.43 * W + d, -0.56 * H, c, -H);
    path.cubicTo(0.34 * W + c + 0.25 * d, -0.73 * H, 0.78 * W, -0.27 * H, 0.55 * W, 0);
    path.cubicTo(0.25 * W, 0.1 * H, -0.28 * W, 0.09 * H, -0.55 * W, 0);
    path.closeSubpath();
    return path;
}

namespace {

// Scorch and soot, inside the body.
void paintScorch(QPainter *p, const FailureClip &clip, const QRectF &bounds, const QPointF &c, double s)
{
    p->save();
    // Replaces the clip in force rather than narrowing it; restore() brings the earlier one back
    // before the fire is drawn.
    p->setClipPath(clip.bodyClip, Qt::ReplaceClip);
    p->fillRect(bounds, QColor(31, 25, 22, 75));
    p->setBrush(
        radial(c, 1.8 * s, {{0, QColor(20, 15, 13, 220)}, {0.5, QColor(45, 29, 20, 165)}, {1, QColor(40, 28, 20, 0)}}));
    p->drawEllipse(c, 1.8 * s, 1.3 * s);
    p->restore();
}

// Puffs of smoke rising and fading.
void paintSmoke(QPainter *p, double t, double s, bool light)
{
    for (int i = 0; i < 6; ++i) {
        // Each puff's age a runs from 0 to 1 and wraps, the six being offset by 0.173. For i = 2
        // and t = 1, a is 0.576: the puff is 4.95 s up and its dark-theme alpha is round(45 *
        // 0.424) = 19. Alpha nears 0 as a nears 1, so the jump back down is not seen.
        const double a = std::fmod(0.23 * t + 0.173 * i, 1.0);
        const double r = (0.27 + 0.72 * a) * s;
        const QPointF at((0.65 * a + 0.35 * std::sin(0.9 * t + 1.7 * i)) * s, -(2.3 + 4.6 * a) * s);
        const int q = round((light ? 35 : 45) * (1 - a));
        p->setBrush(radial(at, r,
                           {{0, light ? QColor(87, 75, 66, q) : QColor(167, 151, 131, q)},
                            {0.65, light ? QColor(91, 79, 69, q / 2) : QColor(146, 137, 123, q / 2)},
                            {1, QColor(108, 96, 82, 0)}}));
        p->drawEllipse(at, r, 0.85 * r);
    }
}

// The flickering glow under the flames.
void paintGlow(QPainter *p, double t, double s)
{
    // f stays between 0.785 and 1.035, which keeps the centre alpha within 75 to 98.
    const double f = 0.91 + 0.09 * std::sin(8.2 * t) + 0.035 * std::sin(16.7 * t + 1.3);
    const QPointF glow(0, -0.48 * s);
    p->setBrush(radial(glow, 2.7 * s,
                       {{0, QColor(255, 170, 53, round(95 * f))},
                        {0.45, QColor(255, 111, 29, round(65 * f))},
                        {1, QColor(255, 77, 20, 0)}}));
    p->drawEllipse(glow, 2.7 * s, 1.35 * s);
}

// Five tongues of flame, the middle one tallest, each an outer and an
// inner flame.
void paintFlames(QPainter *p, double t, double s)
{
    for (int j = 0; j < 5; ++j) {
        const int k = j - 2;
        // Both offset and speed depend on j, so the tongues do not sway in step. Base heights are
        // 4.2 in the middle, 2.78 beside it and 2.54 at the ends.
        const double phase = 1.73 * j + (5.5 + 0.38 * j) * t;
        const double base = k == 0 ? 4.2 : 3.02 - 0.24 * std::abs(k);
        const double H = (base + 0.32 * std::sin(phase) + 0.12 * std::sin(1.91 * phase)) * s;
        const double W = (k == 0 ? 1.55 : 1.15) * s * (0.97 + 0.08 * std::sin(0.87 * phase));
        const double tip = (0.1 * k + 0.3 * std::sin(0.61 * phase)) * s;
        const double lean = 0.28 * s * std::sin(1.15 * phase + 1);
        p->save();
        p->translate(0.43 * k * s, 0);
        QLinearGradient outer(QPointF(0, -H), QPointF(0, 0.1 * s));
        outer.setColorAt(0, QColor(255, 65, 19, 15));
        outer.setColorAt(0.13, QColor(241, 73, 19, 205));
        outer.setColorAt(0.44, QColor(255, 123, 20, 238));
        outer.setColorAt(0.79, QColor(255, 194, 53, 245));
        outer.setColorAt(1, QColor(255, 224, 114, 250));
        p->fillPath(flamePath(W, H, tip, lean), outer);
        QLinearGradient inner(QPointF(0, -0.72 * H), QPointF(0, 0.1 * s));
        inner.setColorAt(0, QColor(255, 202, 66, 0));
        inner.setColorAt(0.28, QColor(255, 201, 55, 220));
        inner.setColorAt(0.76, QColor(255, 235, 142, 245));
        inner.setColorAt(1, QColor(255, 248, 205, 250));
        // The inner flame leans the other way at a quarter of the strength, so the two outlines do
        // not move as one shape.
        p->fillPath(flamePath(0.48 * W, 0.72 * H, 0.48 * tip, -0.25 * lean), inner);
        p->restore();
    }
}

// Sparks flying up to either side.
void paintSparks(QPainter *p, double t, double s)
{
    for (int k = 0; k < 7; ++k) {
        const double a = std::fmod((0.36 + 0.014 * k) * t + 0.147 * k, 1.0);
        const double side = k % 2 ? 1 : -1;
        const QPointF at((side * (0.13 + 0.75 * a) + 0.21 * std::sin(2.1 * t + 1.8 * k)) * s, -(0.7 + 5.9 * a) * s);
        // At s = 10 the radius would swing between 0.07 and 0.43; the floor keeps a spark from
        // shrinking below 0.16.
        const double r = std::max(0.16, (0.025 + 0.018 * std::sin(k + t)) * s);
        p->setBrush(QColor(255, 205, 104, round(210 * (1 - a))));
        p->drawEllipse(at, r, 1.8 * r);
    }
}

} // namespace

// Still paints only the scorch, Fire only the moving parts, and any other layer both.
// ComponentImageCache relies on this split: it keeps the still layer as an image and paints the
// fire over a copy, so nothing that depends on time may move into the scorch.
void paintFailure(QPainter *p, const ComponentDefinition &d, const QRectF &bounds, const QJsonObject &merged,
                  bool light, ComponentLayer layer)
{
    const double t = failureTime(merged);
    const FailureGeometry geometry = failureGeometry(d.type);
    const double s = geometry.scale;
    const QPointF c = geometry.center;
    const FailureClip clip = failureClip(d);
    const PainterStateGuard guard(p);
    p->setPen(Qt::NoPen);

    if (layer != ComponentLayer::Fire)
        paintScorch(p, clip, bounds, c, s);
    if (layer == ComponentLayer::Still)
        return;

    // Set before the translation, because the clip path is in the part's own coordinates.
    // Intersecting keeps the caller's clip in force.
    p->setClipPath(clip.flameClip, Qt::IntersectClip);
    // From here the origin is the centre of the part, which the four calls below count on. Their
    // order stacks smoke at the back and sparks in front.
    p->translate(c);
    paintSmoke(p, t, s, light);
    paintGlow(p, t, s);
    paintFlames(p, t, s);
    paintSparks(p, t, s);
}

} // namespace studio::arduino
