// Floor images: the painted floor, the reflectance overlay and the dirt.

#include "world/World.h"

#include "devices/CarGeometry.h"
#include "world/FloorImage.h"
#include "world/WorldHelpers.h"

#include <QJsonArray>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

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

void World::renderFloorPart(const QRectF &changedMm)
{
    ++m_stateSerial;
    const double w = m_model.width;
    const double h = m_model.height;
    const double ox = m_model.originX;
    const double oy = m_model.originY;
    const double dirt = m_model.dirt;
    const double scale = std::min(1.0, 2600.0 / std::max(w, h));
    const QSize size(std::max(1, int(std::ceil(scale * w))), std::max(1, int(std::ceil(scale * h))));
    const QColor background =
        colorValue(m_model.rest(), QStringLiteral("backgroundColor"), QColor(QStringLiteral("#fafaf8")));
    QTransform toPixels;
    toPixels.scale(scale, scale);
    toPixels.translate(-ox, -oy);

    // Which items the floor and the reflectance overlay paint, in order. An
    // edit of one item in place reads that item's part again, and only it.
    const std::vector<FieldItem> &items = m_model.items();
    const auto roleOf = [](const FieldItem &entry) -> std::uint8_t {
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
    };
    if (!changedMm.isNull() && m_floorRoles.size() == items.size() && m_floorChangeIndex >= 0
        && m_floorChangeIndex < int(items.size())) {
        m_floorRoles[size_t(m_floorChangeIndex)] = roleOf(items[size_t(m_floorChangeIndex)]);
    } else {
        m_floorRoles.resize(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            m_floorRoles[i] = roleOf(items[i]);
    }
    QList<int> painted;
    QList<int> reflective;
    bool pictures = false;
    for (int i = 0; i < int(items.size()); ++i) {
        const std::uint8_t role = m_floorRoles[size_t(i)];
        if (!(role & kPaintedRole))
            continue;
        painted.append(i);
        pictures = pictures || (role & kPictureRole);
        if (role & kReflectiveRole)
            reflective.append(i);
    }

    // A change of one place repaints only the pixels it touches, when the
    // images are those of the same floor. The dirt is blended from its copy
    // scaled once, so any part of it comes out as in a whole paint; a scaled
    // picture item comes out the same only where whole rows are drawn, so a
    // change that reaches one repaints whole rows.
    QRect region;
    const bool sameFloor = !changedMm.isNull() && floorImage.size() == size && floorScale == scale && m_dirtKey[0] == w
                           && m_dirtKey[1] == h && m_dirtKey[2] == dirt
                           && reflective.isEmpty() == reflectanceImage.isNull()
                           && m_floorExtents.size() == items.size();
    if (sameFloor) {
        const QRect touched = toPixels.mapRect(changedMm).toAlignedRect().adjusted(-2, -2, 2, 2);
        bool rows = false;
        if (pictures) {
            const double grow = 4 / scale;
            const QRectF touchedMm = toPixels.inverted().mapRect(QRectF(touched)).adjusted(-grow, -grow, grow, grow);
            for (int i : std::as_const(painted)) {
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
        region = (rows ? QRect(0, touched.top(), size.width(), touched.height()) : touched) & QRect(QPoint(0, 0), size);
        if (region.isEmpty())
            return;
    } else {
        if (m_dirtKey[0] != w || m_dirtKey[1] != h || m_dirtKey[2] != dirt) {
            m_dirtCache = dirtTexture(w, h, dirt);
            m_dirtKey[0] = w;
            m_dirtKey[1] = h;
            m_dirtKey[2] = dirt;
            m_dirtScaled = QImage();
        }
        dirtImage = m_dirtCache;
        floorScale = scale;
        floorImage = QImage(size, QImage::Format_RGB32);
        region = QRect(QPoint(0, 0), size);
        if (dirtImage.isNull()) {
            m_dirtScaled = QImage();
        } else if (m_dirtScaled.size() != size) {
            m_dirtScaled = QImage(size, QImage::Format_ARGB32_Premultiplied);
            m_dirtScaled.fill(Qt::transparent);
            QPainter scaled(&m_dirtScaled);
            scaled.setRenderHint(QPainter::SmoothPixmapTransform);
            scaled.drawImage(QRectF(m_dirtScaled.rect()), dirtImage);
        }
    }
    const bool whole = region == QRect(QPoint(0, 0), size);
    // The region in millimetres, to skip items far from it and to bound the
    // items' own clips.
    const QRectF regionMm = toPixels.inverted().mapRect(QRectF(region));
    // The extent of each item as last painted, kept for the next change.
    if (whole)
        m_floorExtents.assign(items.size(), QRectF());
    else if (m_floorChangeIndex >= 0 && m_floorChangeIndex < int(items.size()))
        m_floorExtents[size_t(m_floorChangeIndex)] = floorItemExtent(items[size_t(m_floorChangeIndex)].source);
    const double reach = 4 / scale;
    const auto reaches = [&](int i) {
        if (whole)
            return true;
        const QRectF box = m_floorExtents[size_t(i)].adjusted(-reach, -reach, reach, reach);
        return !std::isfinite(box.width()) || !std::isfinite(box.height()) || box.intersects(regionMm);
    };
    const auto clipTo = [&](QPainter &painter, const QJsonObject &item) {
        applyClip(painter, item);
        if (!whole && item.value(QStringLiteral("clip")).isArray())
            painter.setClipRect(regionMm, Qt::IntersectClip);
    };

    {
        QPainter painter(&floorImage);
        if (!whole)
            painter.setClipRect(region);
        painter.fillRect(region, background);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(toPixels);
        for (int i : std::as_const(painted)) {
            const QJsonObject &item = items[size_t(i)].source;
            if (!reaches(i))
                continue;
            const ItemKind kind = items[size_t(i)].kind;
            painter.save();
            clipTo(painter, item);
            if (kind == ItemKind::Image) {
                if (whole)
                    m_floorExtents[size_t(i)] = floorItemExtent(item);
                const QImage picture = loadItemImage(item, m_assetFolder);
                if (!picture.isNull())
                    painter.drawImage(itemRect(item), picture);
                painter.restore();
                continue;
            }
            const bool stroke = kind == ItemKind::Line || kind == ItemKind::Curve;
            // Only strokes fall back to the item's width; for shapes "width" is their size.
            const double width =
                stroke ? strokeWidthOf(item, 20) : item.value(QStringLiteral("strokeWidth")).toDouble(0);
            const QColor penColor = textColor(item, {"stroke", "color"}, QColor(QStringLiteral("#111111")));
            painter.setPen(itemPen(item, width, penColor));
            QColor fill = colorValue(item, QStringLiteral("fill"), QColor());
            if (!fill.isValid())
                fill = stroke ? QColor(Qt::transparent) : textColor(item, {"color"}, QColor(QStringLiteral("#111111")));
            painter.setBrush(fill.alpha() == 0 ? QBrush(Qt::NoBrush) : QBrush(fill));
            const QPainterPath path = itemPath(item);
            if (whole)
                m_floorExtents[size_t(i)] = floorItemExtent(item, path);
            painter.drawPath(path);
            painter.restore();
        }
        if (!dirtImage.isNull()) {
            painter.resetTransform();
            painter.drawImage(region.topLeft(), m_dirtScaled, region);
        }
    }
    if (reflective.isEmpty()) {
        reflectanceImage = QImage();
        return;
    }
    if (whole) {
        reflectanceImage = QImage(floorImage.size(), QImage::Format_ARGB32);
        reflectanceImage.fill(Qt::transparent);
    }
    QPainter painter(&reflectanceImage);
    if (!whole) {
        painter.setClipRect(region);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(region, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(toPixels);
    for (int i : std::as_const(reflective)) {
        const QJsonObject &item = items[size_t(i)].source;
        if (!reaches(i))
            continue;
        painter.save();
        clipTo(painter, item);
        const int g = int(std::lround(item.value(QStringLiteral("reflectance")).toDouble() * 255 / 100));
        const QColor grey(g, g, g);
        const ItemKind kind = items[size_t(i)].kind;
        const bool stroke = kind == ItemKind::Line || kind == ItemKind::Curve;
        const double width = strokeWidthOf(item, 20);
        painter.setPen(stroke ? itemPen(item, width, grey) : QPen(Qt::NoPen));
        painter.setBrush(stroke ? QBrush(Qt::NoBrush) : QBrush(grey));
        painter.drawPath(itemPath(item));
        painter.restore();
    }
    if (!dirtImage.isNull()) {
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.drawImage(region.topLeft(), m_dirtScaled, region);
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
