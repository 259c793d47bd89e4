// Floor images: the painted floor, the reflectance overlay and the dirt.

#include "world/World.h"

#include "devices/CarGeometry.h"
#include "world/FloorImage.h"
#include "world/WorldHelpers.h"

#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace studio {

namespace {

// An item's part in the floor images (World::m_floorRoles).
constexpr std::uint8_t kPaintedRole = 1, kReflectiveRole = 2, kPictureRole = 4;

QColor textColor(const QJsonObject &item, std::initializer_list<const char *> keys, const QColor &fallback)
{
    for (const char *k : keys) {
        const QColor c = colorValue(item, QLatin1String(k), QColor());
        if (c.isValid())
            return c;
    }
    return fallback;
}

void applyClip(QPainter &painter, const QJsonObject &item)
{
    const QJsonArray c = item.value(QStringLiteral("clip")).toArray();
    if (item.value(QStringLiteral("clip")).isArray() && c.size() == 4)
        painter.setClipRect(QRectF(c.at(0).toDouble(0), c.at(1).toDouble(0), c.at(2).toDouble(0), c.at(3).toDouble(0)),
                            Qt::ReplaceClip);
}

double strokeWidthOf(const QJsonObject &item, double fallback)
{
    const QJsonValue sw = item.value(QStringLiteral("strokeWidth"));
    if (sw.isDouble())
        return sw.toDouble();
    return item.value(QStringLiteral("width")).toDouble(fallback);
}

QPen itemPen(const QJsonObject &item, double width, const QColor &color)
{
    if (!(width > 0))
        return Qt::NoPen;
    QPen pen(color, width, Qt::SolidLine,
             item.value(QStringLiteral("lineCap")) == QJsonValue(QStringLiteral("butt")) ? Qt::FlatCap : Qt::RoundCap,
             Qt::RoundJoin);
    return pen;
}

} // namespace

QRectF floorItemExtent(const QJsonObject &item, const QPainterPath &path)
{
    const double margin =
        std::max({0.0, strokeWidthOf(item, 20), item.value(QStringLiteral("strokeWidth")).toDouble(0)});
    // Items given by points are drawn by their path alone; only pictures and
    // shapes drawn in their box reach it (itemRect's default box lies at 0, 0).
    const QString type = item.value(QStringLiteral("type")).toString();
    const bool byPoints = type == QLatin1String("line") || type == QLatin1String("polygon") || isCurveType(type);
    const QRectF box = byPoints ? path.boundingRect() : path.boundingRect() | itemRect(item);
    return box.adjusted(-margin, -margin, margin, margin);
}

QRectF floorItemExtent(const QJsonObject &item)
{
    return floorItemExtent(item, itemPath(item));
}

void World::setAssetFolder(const QString &folder)
{
    ++m_stateSerial;
    m_assetFolder = folder;
}
QString World::assetFolder() const
{
    return m_assetFolder;
}

void World::renderFloor()
{
    renderFloorPart(QRectF());
}

// One repaint of the floor images: their frame, the items they paint and
// the region it covers.
struct FloorRepaint
{
    double scale = 1;
    QSize size;
    QTransform toPixels;
    QList<int> painted;    // the items the floor paints, in order
    QList<int> reflective; // those of them the reflectance overlay paints
    bool pictures = false; // a picture item is among them
    QRect region;
    // The region in millimetres, to skip items far from it and to bound the
    // items' own clips.
    QRectF regionMm;
    bool whole = false;

    // Whether item i, with the extent it had when last painted, may show in the region.
    bool reaches(const std::vector<QRectF> &extents, int i) const
    {
        if (whole)
            return true;
        const double reach = 4 / scale;
        const QRectF box = extents[size_t(i)].adjusted(-reach, -reach, reach, reach);
        return !std::isfinite(box.width()) || !std::isfinite(box.height()) || box.intersects(regionMm);
    }
    // What of a polyline stroked `width` wide (round or flat caps, round
    // joins) may show in the region: its segments near the region with their
    // neighbours, each run of them a subpath of its own, so that every cap
    // and join the region shows is the whole path's. The whole path when it
    // has curves or several subpaths, when every segment is near, or when a
    // run reaches an end that may join the other (the stroke closes it).
    QPainterPath strokedPart(const QPainterPath &path, double width) const
    {
        const int n = path.elementCount();
        if (whole || n < 3 || !path.elementAt(0).isMoveTo())
            return path;
        for (int i = 1; i < n; ++i)
            if (!path.elementAt(i).isLineTo())
                return path;
        const double reach = width + 8 / scale;
        const QRectF near = regionMm.adjusted(-reach, -reach, reach, reach);
        const auto point = [&path](int i) { return QPointF(path.elementAt(i)); };
        std::vector<bool> nearSegment(size_t(n - 1));
        for (int k = 0; k + 1 < n; ++k) {
            const QPointF a = point(k), b = point(k + 1);
            const QRectF box(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                             QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
            if (!std::isfinite(box.width()) || !std::isfinite(box.height()))
                return path;
            // A box of no width or height intersects nothing: compare the spans.
            nearSegment[size_t(k)] = box.left() <= near.right() && box.right() >= near.left()
                                     && box.top() <= near.bottom() && box.bottom() >= near.top();
        }
        const auto kept = [&](int k) {
            return k >= 0 && k + 1 < n
                   && (nearSegment[size_t(k)] || (k > 0 && nearSegment[size_t(k - 1)])
                       || (k + 2 < n && nearSegment[size_t(k + 1)]));
        };
        const bool ends = kept(0) || kept(n - 2);
        const QPointF gap = point(n - 1) - point(0);
        if (ends && std::abs(gap.x()) <= reach && std::abs(gap.y()) <= reach)
            return path;
        QPainterPath part;
        int segments = 0;
        for (int k = 0; k + 1 < n; ++k) {
            if (!kept(k))
                continue;
            if (!kept(k - 1))
                part.moveTo(point(k));
            part.lineTo(point(k + 1));
            ++segments;
        }
        return segments == n - 1 ? path : part;
    }
    void clipTo(QPainter &painter, const QJsonObject &item) const
    {
        applyClip(painter, item);
        if (!whole && item.value(QStringLiteral("clip")).isArray())
            painter.setClipRect(regionMm, Qt::IntersectClip);
    }
};

namespace {

// The floor's scale (at most 2600 pixels along the longer side), its size
// in pixels and the map from millimetres to them.
FloorRepaint floorFrame(const FieldModel &model)
{
    FloorRepaint pass;
    pass.scale = std::min(1.0, 2600.0 / std::max(model.width, model.height));
    pass.size = QSize(std::max(1, int(std::ceil(pass.scale * model.width))),
                      std::max(1, int(std::ceil(pass.scale * model.height))));
    pass.toPixels.scale(pass.scale, pass.scale);
    pass.toPixels.translate(-model.originX, -model.originY);
    return pass;
}

std::uint8_t floorRole(const FieldItem &entry)
{
    const ItemKind kind = entry.kind;
    if (kind == ItemKind::Can || kind == ItemKind::Ball || kind == ItemKind::Wall || kind == ItemKind::CurvedWall
        || kind == ItemKind::Zone)
        return 0;
    if (entry.source.value(QLatin1String("guide")).toBool(false))
        return 0;
    std::uint8_t role = kPaintedRole;
    if (kind == ItemKind::Image)
        role |= kPictureRole;
    const QJsonValue r = entry.source.value(QLatin1String("reflectance"));
    if (r.isDouble() && r.toDouble() >= 0 && r.toDouble() <= 100)
        role |= kReflectiveRole;
    return role;
}

// Fills the pass's lists of painted and reflective items from their roles.
void listFloorItems(FloorRepaint &pass, const std::vector<std::uint8_t> &roles)
{
    for (int i = 0; i < int(roles.size()); ++i) {
        const std::uint8_t role = roles[size_t(i)];
        if (!(role & kPaintedRole))
            continue;
        pass.painted.append(i);
        pass.pictures = pass.pictures || (role & kPictureRole);
        if (role & kReflectiveRole)
            pass.reflective.append(i);
    }
}

// Paints one item on the floor; sets its extent when one is asked for.
void paintFloorItem(QPainter &painter, const FloorRepaint &pass, const FieldItem &entry, const QString &assetFolder,
                    QRectF *extent)
{
    const QJsonObject &item = entry.source;
    const ItemKind kind = entry.kind;
    painter.save();
    pass.clipTo(painter, item);
    if (kind == ItemKind::Image) {
        if (extent)
            *extent = floorItemExtent(item);
        const QImage picture = loadItemImage(item, assetFolder);
        if (!picture.isNull())
            painter.drawImage(itemRect(item), picture);
        painter.restore();
        return;
    }
    const bool stroke = kind == ItemKind::Line || kind == ItemKind::Curve;
    // Only strokes fall back to the item's width; for shapes "width" is their size.
    const double width = stroke ? strokeWidthOf(item, 20) : item.value(QStringLiteral("strokeWidth")).toDouble(0);
    const QColor penColor = textColor(item, {"stroke", "color"}, QColor(QStringLiteral("#111111")));
    painter.setPen(itemPen(item, width, penColor));
    QColor fill = colorValue(item, QStringLiteral("fill"), QColor());
    if (!fill.isValid())
        fill = stroke ? QColor(Qt::transparent) : textColor(item, {"color"}, QColor(QStringLiteral("#111111")));
    painter.setBrush(fill.alpha() == 0 ? QBrush(Qt::NoBrush) : QBrush(fill));
    const QPainterPath path = itemPath(item);
    if (extent)
        *extent = floorItemExtent(item, path);
    painter.drawPath(stroke && painter.brush().style() == Qt::NoBrush ? pass.strokedPart(path, width) : path);
    painter.restore();
}

// Paints one item on the reflectance overlay in the grey of its reflectance.
void paintReflectanceItem(QPainter &painter, const FloorRepaint &pass, const FieldItem &entry)
{
    const QJsonObject &item = entry.source;
    painter.save();
    pass.clipTo(painter, item);
    const int g = int(std::lround(item.value(QStringLiteral("reflectance")).toDouble() * 255 / 100));
    const QColor grey(g, g, g);
    const bool stroke = entry.kind == ItemKind::Line || entry.kind == ItemKind::Curve;
    const double width = strokeWidthOf(item, 20);
    painter.setPen(stroke ? itemPen(item, width, grey) : QPen(Qt::NoPen));
    painter.setBrush(stroke ? QBrush(Qt::NoBrush) : QBrush(grey));
    const QPainterPath path = itemPath(item);
    painter.drawPath(stroke ? pass.strokedPart(path, width) : path);
    painter.restore();
}

} // namespace

void World::renderFloorPart(const QRectF &changedMm)
{
    ++m_stateSerial;
    FloorRepaint pass = floorFrame(m_model);
    readFloorRoles(!changedMm.isNull());
    listFloorItems(pass, m_floorRoles);
    // A change of one place repaints only the pixels it touches, when the
    // images are those of the same floor.
    if (!changedMm.isNull() && floorImagesFit(pass)) {
        pass.region = changedFloorRegion(pass, changedMm);
        if (pass.region.isEmpty())
            return;
    } else {
        startFloorImages(pass);
        pass.region = QRect(QPoint(0, 0), pass.size);
    }
    pass.whole = pass.region == QRect(QPoint(0, 0), pass.size);
    pass.regionMm = pass.toPixels.inverted().mapRect(QRectF(pass.region));
    keepFloorExtents(pass);
    paintFloorImage(pass);
    paintReflectanceImage(pass);
}

// Reads the items' parts in the floor again: after an edit of one item in
// place that item's, else every item's.
void World::readFloorRoles(bool oneChanged)
{
    const std::vector<FieldItem> &items = m_model.items();
    if (oneChanged && m_floorRoles.size() == items.size() && m_floorChangeIndex >= 0
        && m_floorChangeIndex < int(items.size())) {
        m_floorRoles[size_t(m_floorChangeIndex)] = floorRole(items[size_t(m_floorChangeIndex)]);
    } else {
        m_floorRoles.resize(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            m_floorRoles[i] = floorRole(items[i]);
    }
}

// Whether the floor images are those of the pass's floor, so that a part of
// them can be painted again.
bool World::floorImagesFit(const FloorRepaint &pass) const
{
    return floorImage.size() == pass.size && floorScale == pass.scale && m_dirtKey[0] == m_model.width
           && m_dirtKey[1] == m_model.height && m_dirtKey[2] == m_model.dirt
           && pass.reflective.isEmpty() == reflectanceImage.isNull() && m_floorExtents.size() == m_model.items().size();
}

// The pixels a change of the given area touches. The dirt is blended from its
// copy scaled once, so any part of it comes out as in a whole paint; a scaled
// picture item comes out the same only where whole rows are drawn, so a
// change that reaches one repaints whole rows.
QRect World::changedFloorRegion(const FloorRepaint &pass, const QRectF &changedMm) const
{
    const std::vector<FieldItem> &items = m_model.items();
    const QRect touched = pass.toPixels.mapRect(changedMm).toAlignedRect().adjusted(-2, -2, 2, 2);
    bool rows = false;
    if (pass.pictures) {
        const double grow = 4 / pass.scale;
        const QRectF touchedMm = pass.toPixels.inverted().mapRect(QRectF(touched)).adjusted(-grow, -grow, grow, grow);
        for (int i : std::as_const(pass.painted)) {
            if (items[size_t(i)].kind != ItemKind::Image)
                continue;
            const QRectF box =
                i == m_floorChangeIndex ? floorItemExtent(items[size_t(i)].source) : m_floorExtents[size_t(i)];
            if (!std::isfinite(box.width()) || !std::isfinite(box.height()) || box.intersects(touchedMm)) {
                rows = true;
                break;
            }
        }
    }
    const QRect full(QPoint(0, 0), pass.size);
    // A pen of a pixel or less is drawn segment by segment from where the
    // clip cuts it, so a part comes out as in a whole paint only when the
    // whole floor is painted.
    const QRectF touchedMm = pass.toPixels.inverted().mapRect(QRectF(touched));
    for (int i : std::as_const(pass.painted)) {
        const FieldItem &entry = items[size_t(i)];
        const QRectF box = i == m_floorChangeIndex ? floorItemExtent(entry.source) : m_floorExtents[size_t(i)];
        if (std::isfinite(box.width()) && std::isfinite(box.height()) && !box.intersects(touchedMm))
            continue;
        const bool stroke = entry.kind == ItemKind::Line || entry.kind == ItemKind::Curve;
        const double width =
            stroke ? strokeWidthOf(entry.source, 20) : entry.source.value(QStringLiteral("strokeWidth")).toDouble(0);
        if (width > 0 && width * pass.scale <= 1.5)
            return full;
    }
    return (rows ? QRect(0, touched.top(), pass.size.width(), touched.height()) : touched) & full;
}

// New floor images of the pass's size, with the dirt made again when the
// field's size or dirt changed and scaled again when the floor's size did.
void World::startFloorImages(const FloorRepaint &pass)
{
    const double w = m_model.width;
    const double h = m_model.height;
    const double dirt = m_model.dirt;
    if (m_dirtKey[0] != w || m_dirtKey[1] != h || m_dirtKey[2] != dirt) {
        m_dirtCache = dirtTexture(w, h, dirt);
        m_dirtKey[0] = w;
        m_dirtKey[1] = h;
        m_dirtKey[2] = dirt;
        m_dirtScaled = QImage();
    }
    dirtImage = m_dirtCache;
    floorScale = pass.scale;
    floorImage = QImage(pass.size, QImage::Format_RGB32);
    if (dirtImage.isNull()) {
        m_dirtScaled = QImage();
    } else if (m_dirtScaled.size() != pass.size) {
        m_dirtScaled = QImage(pass.size, QImage::Format_ARGB32_Premultiplied);
        m_dirtScaled.fill(Qt::transparent);
        QPainter scaled(&m_dirtScaled);
        scaled.setRenderHint(QPainter::SmoothPixmapTransform);
        scaled.drawImage(QRectF(m_dirtScaled.rect()), dirtImage);
    }
}

// The extent of each item as last painted, kept for the next change: a whole
// paint sets them all as it paints, a part sets the changed item's.
void World::keepFloorExtents(const FloorRepaint &pass)
{
    const std::vector<FieldItem> &items = m_model.items();
    if (pass.whole)
        m_floorExtents.assign(items.size(), QRectF());
    else if (m_floorChangeIndex >= 0 && m_floorChangeIndex < int(items.size()))
        m_floorExtents[size_t(m_floorChangeIndex)] = floorItemExtent(items[size_t(m_floorChangeIndex)].source);
}

// The background, the painted items and the dirt over them, in the region.
void World::paintFloorImage(const FloorRepaint &pass)
{
    const std::vector<FieldItem> &items = m_model.items();
    const QColor background =
        colorValue(m_model.rest(), QStringLiteral("backgroundColor"), QColor(QStringLiteral("#fafaf8")));
    QPainter painter(&floorImage);
    if (!pass.whole)
        painter.setClipRect(pass.region);
    painter.fillRect(pass.region, background);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(pass.toPixels);
    for (int i : std::as_const(pass.painted)) {
        if (!pass.reaches(m_floorExtents, i))
            continue;
        paintFloorItem(painter, pass, items[size_t(i)], m_assetFolder,
                       pass.whole ? &m_floorExtents[size_t(i)] : nullptr);
    }
    if (!dirtImage.isNull()) {
        painter.resetTransform();
        painter.drawImage(pass.region.topLeft(), m_dirtScaled, pass.region);
    }
}

// The reflective items in their greys over a transparent ground, with the
// dirt over them, in the region; no overlay when no item has a reflectance.
void World::paintReflectanceImage(const FloorRepaint &pass)
{
    if (pass.reflective.isEmpty()) {
        reflectanceImage = QImage();
        return;
    }
    if (pass.whole) {
        reflectanceImage = QImage(floorImage.size(), QImage::Format_ARGB32);
        reflectanceImage.fill(Qt::transparent);
    }
    QPainter painter(&reflectanceImage);
    if (!pass.whole) {
        painter.setClipRect(pass.region);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(pass.region, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(pass.toPixels);
    for (int i : std::as_const(pass.reflective)) {
        if (pass.reaches(m_floorExtents, i))
            paintReflectanceItem(painter, pass, m_model.items()[size_t(i)]);
    }
    if (!dirtImage.isNull()) {
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.drawImage(pass.region.topLeft(), m_dirtScaled, pass.region);
    }
}

double World::dirtAt(const QPointF &p) const
{
    if (dirtImage.isNull())
        return 0;
    const double w = m_model.width;
    const double h = m_model.height;
    const double ox = m_model.originX;
    const double oy = m_model.originY;
    if (!(w > 0) || !(h > 0))
        return 0;
    const double fx = std::floor(dirtImage.width() * (p.x() - ox) / w);
    const double fy = std::floor(dirtImage.height() * (p.y() - oy) / h);
    if (!(fx >= 0 && fy >= 0 && fx < dirtImage.width() && fy < dirtImage.height()))
        return 0;
    return qAlpha(dirtImage.pixel(int(fx), int(fy))) / 255.0;
}

void World::collectWheelDirt(RobotRuntime &runtime, const QPointF &newPosition, double newAngle)
{
    ++m_stateSerial;
    if (dirtImage.isNull() || (newPosition == runtime.position && newAngle == runtime.angle))
        return;
    double x = 0;
    double track = finiteNumber(runtime.robot, QStringLiteral("track"), 120);
    if (isCarDrive(runtime.robot)) {
        x = carRearAxleX(runtime.robot);
        track = finiteNumber(robotDrive(runtime.robot), QStringLiteral("rearTrack"), 134.456);
    }
    for (int i = 0; i < 2; ++i) {
        const QPointF wheel(x, i == 0 ? -track / 2 : track / 2);
        const QPointF n = newPosition + rotatePoint(wheel, newAngle);
        const QPointF o = runtime.position + rotatePoint(wheel, runtime.angle);
        const double d = dirtAt((n + o) / 2);
        const double length = pointLength(o - n);
        const double p = 1 - std::pow(2.0, -d * length / 10000);
        runtime.wheelDirt[i] = runtime.wheelDirt[i] + (1 - runtime.wheelDirt[i]) * p;
    }
}

} // namespace studio
