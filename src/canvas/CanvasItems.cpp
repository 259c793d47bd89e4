/*
 * Turns scene items held as JSON into geometry and paints them, together with the field, zoom,
 * grid and scale bar arithmetic the canvas needs. The item's shape path is the common base:
 * painting, wall outlines, repaint bounds and the selection frame all start from it, so a change
 * to the path moves them together. Sizes divided by zoom stay constant on screen, provided the
 * painter is already scaled by that zoom. Numbers that are missing or of the wrong type fall back
 * to defaults instead of failing. Pictures come through a byte-limited cache that drops the least
 * recently used entry first.
 */
#include "canvas/CanvasDetail.h"

#include "core/JsonRead.h"
#include "core/Localization.h"
#include "devices/CurvedWalls.h"
#include "world/FloorImage.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace studio::canvasdetail {

namespace {

// Accepts JSON numbers only: a missing key, null or a string such as "12" gives the fallback.
double num(const QJsonObject &o, const char *key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

// A missing or non-array value comes back as an empty array, which callers read as "this item has
// no point list".
QJsonArray pointsOf(const QJsonObject &item)
{
    return item.value(QLatin1String("points")).toArray();
}

bool isCurve(const QString &type)
{
    return type == QLatin1String("curve") || type == QLatin1String("curvedWall");
}

QPen solidPen(const QColor &color, double width, Qt::PenCapStyle cap = Qt::SquareCap,
              Qt::PenJoinStyle join = Qt::BevelJoin)
{
    return QPen(QBrush(color), width, Qt::SolidLine, cap, join);
}

void paintRoundObject(QPainter &p, const QJsonObject &item, const QString &type)
{
    const bool can = type == QLatin1String("can");
    // These default radii are repeated in itemShapePath; both places must agree or the selection
    // outline will not match the drawn disc.
    const double r = num(item, "radius", can ? 33 : 34);
    const QPointF c(num(item, "x", 0), num(item, "y", 0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 36));
    p.drawEllipse(c + QPointF(3, 5), r + 2, r + 2);
    // The highlight sits up and to the left. The farthest rim point is about 1.42 r from the
    // gradient's centre, so a radius of 1.5 r covers the whole disc and the last colour is not
    // quite reached.
    QRadialGradient g(c - QPointF(0.3 * r, 0.3 * r), 1.5 * r);
    if (can) {
        const QJsonValue appearance = item.value(QLatin1String("appearance"));
        if (appearance == QJsonValue(QStringLiteral("smooth-cylinder"))) {
            const QColor base = jsonColor(item, QStringLiteral("color"), QColor("#eeeeee"));
            g.setColorAt(0, base.lighter(108));
            g.setColorAt(1, base.darker(123));
            p.setPen(solidPen(base.darker(145), 2));
            p.setBrush(g);
            p.drawEllipse(c, r, r);
        } else if (appearance == QJsonValue(QStringLiteral("relay-baton"))) {
            // This look uses flat colours and leaves the gradient unused; the darker inner disc is
            // 0.72 of the radius.
            const QColor base = jsonColor(item, QStringLiteral("color"), QColor("#959aa0"));
            p.setPen(solidPen(base.darker(150), 2));
            p.setBrush(base);
            p.drawEllipse(c, r, r);
            p.setBrush(base.darker(185));
            p.drawEllipse(c, 0.72 * r, 0.72 * r);
        } else {
            g.setColorAt(0, QColor("#f3f6f7"));
            g.setColorAt(0.6, QColor("#b7c5cb"));
            g.setColorAt(1, QColor("#6d7c84"));
            // The item's own colour tints just the rim here, while the metal shades of the body
            // are fixed.
            p.setPen(solidPen(jsonColor(item, QStringLiteral("color"), QColor("#c73f44")), 5));
            p.setBrush(g);
            p.drawEllipse(c, r, r);
            p.setBrush(Qt::NoBrush);
            p.setPen(solidPen(QColor("#6d7b83"), 1.6));
            p.drawEllipse(c, 0.73 * r, 0.73 * r);
            // The thin grey pen set for the inner ring is still active, so the two small ellipses
            // below are outlined with it as well.
            p.setBrush(QColor("#edf2f4"));
            p.drawEllipse(c + QPointF(0, 3), 0.19 * r, 0.32 * r);
            p.setBrush(QColor("#71818a"));
            p.drawEllipse(c + QPointF(0, 7), 0.095 * r, 0.12 * r);
        }
        return;
    }
    // A string ballType wins, then a string profile, then "tennis". An unrecognised kind gets the
    // tennis colour as its fallback but no seam, because the seam needs an exact match.
    QString kind = str(item, "ballType");
    if (!item.value(QLatin1String("ballType")).isString())
        kind = item.value(QLatin1String("profile")).isString() ? str(item, "profile") : QStringLiteral("tennis");
    const QColor fallback = kind == QLatin1String("plastic")    ? QColor("#e34743")
                            : kind == QLatin1String("pingpong") ? QColor("#ef9c44")
                                                                : QColor("#bdcf45");
    const QColor base = jsonColor(item, QStringLiteral("color"), fallback);
    g.setColorAt(0, base.lighter(130));
    g.setColorAt(0.65, base);
    g.setColorAt(1, base.darker(140));
    p.setPen(solidPen(base.darker(150), 1.5));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    if (kind == QLatin1String("tennis")) {
        // The seam is one S-shaped cubic. Its ends lie about 0.95 r from the centre, just inside
        // the rim, and its points are symmetrical about that centre.
        QPainterPath seam(c + QPointF(-0.92 * r, -0.25 * r));
        seam.cubicTo(c + QPointF(0.2 * r, -0.98 * r), c + QPointF(-0.2 * r, 0.98 * r), c + QPointF(0.92 * r, 0.25 * r));
        p.setBrush(Qt::NoBrush);
        p.setPen(solidPen(QColor("#f3f7c8"), 2.6));
        p.drawPath(seam);
    }
}

} // namespace

// A scene without these keys is a 2400 by 1600 field with its corner at (0, 0).
QRectF fieldRect(const QJsonObject &scene)
{
    return QRectF(
        scene.value(QLatin1String("fieldOriginX")).toDouble(0), scene.value(QLatin1String("fieldOriginY")).toDouble(0),
        scene.value(QLatin1String("width")).toDouble(2400), scene.value(QLatin1String("height")).toDouble(1600));
}

// Keeps 20 pixels free on each axis and takes the tighter fit. A 1220 by 420 widget on a 2400 by
// 1600 field gives min(0.5, 0.25) = 0.25. The field's width and height must not be zero, as both
// are divisors.
double fitZoom(const QSize &widgetSize, const QRectF &field)
{
    return std::min((widgetSize.width() - 20) / field.width(), (widgetSize.height() - 20) / field.height());
}

QPointF jsonPoint(const QJsonObject &object, const QString &xKey, const QString &yKey)
{
    return QPointF(object.value(xKey).toDouble(0), object.value(yKey).toDouble(0));
}

// Anything other than an array of at least two entries yields (0, 0); entries after the second are
// ignored.
QPointF jsonArrayPoint(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    if (!value.isArray() || a.size() < 2)
        return QPointF();
    return QPointF(a.at(0).toDouble(0), a.at(1).toDouble(0));
}

// Turns (1, 0) by 90 degrees into (0, 1), which is clockwise on screen with y pointing down and so
// agrees with QPainter::rotate.
QPointF rotateVector(const QPointF &v, double degrees)
{
    const double a = degrees * 0.017453292519943295;
    return QPointF(v.x() * std::cos(a) - v.y() * std::sin(a), v.x() * std::sin(a) + v.y() * std::cos(a));
}

double vectorLength(const QPointF &v)
{
    return std::hypot(v.x(), v.y());
}

// Brings an angle into -180 to 180 by subtracting the nearest whole number of turns: 270 becomes
// -90. Ties go to the even turn count, so 180 stays 180 while 540 becomes -180.
double reduceAngle(double degrees)
{
    return std::remainder(degrees, 360.0);
}

// With a radius and no width, x and y are the centre; otherwise they are a corner. Normalising
// handles negative sizes: x 10 with width -4 covers 6 to 10.
QRectF itemBounds(const QJsonObject &item)
{
    if (item.contains(QLatin1String("radius")) && !item.contains(QLatin1String("width"))) {
        const double r = num(item, "radius", 50);
        return QRectF(num(item, "x", 0) - r, num(item, "y", 0) - r, 2 * r, 2 * r);
    }
    return QRectF(num(item, "x", 0), num(item, "y", 0), num(item, "width", 100), num(item, "height", 100)).normalized();
}

// The order of the tests decides the shape: curves first, then any item with a point list whatever
// its type, then the type-specific forms. What remains, including images and walls without x2,
// becomes a rectangle.
QPainterPath itemShapePath(const QJsonObject &item)
{
    const QString type = str(item, "type");
    if (isCurve(type))
        return curvedWallPath(item);
    QPainterPath path;
    const QJsonArray points = pointsOf(item);
    if (!points.isEmpty()) {
        path.moveTo(jsonArrayPoint(points.at(0)));
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(jsonArrayPoint(points.at(i)));
        // Other types with points stay open polylines, so their last point is not joined to the
        // first.
        if (type == QLatin1String("polygon"))
            path.closeSubpath();
        return path;
    }
    if (type == QLatin1String("line") || (type == QLatin1String("wall") && item.contains(QLatin1String("x2")))) {
        path.moveTo(num(item, "x", 0), num(item, "y", 0));
        path.lineTo(num(item, "x2", 0), num(item, "y2", 0));
        return path;
    }
    if (type == QLatin1String("can") || type == QLatin1String("ball")) {
        const double r = num(item, "radius", type == QLatin1String("can") ? 33 : 34);
        path.addEllipse(QPointF(num(item, "x", 0), num(item, "y", 0)), r, r);
        return path;
    }
    if (type == QLatin1String("circle") || type == QLatin1String("ellipse")
        || (type == QLatin1String("zone") && str(item, "kind") == QLatin1String("ellipse"))) {
        path.addEllipse(itemBounds(item));
        return path;
    }
    path.addRect(itemBounds(item));
    return path;
}

double itemStrokeWidth(const QJsonObject &item)
{
    const QString type = str(item, "type");
    // A wall with neither x2 nor points is a rectangle whose "width" is its size, not a thickness,
    // so it must leave before "width" is read as a stroke below.
    if (type == QLatin1String("wall") && !item.contains(QLatin1String("x2")) && pointsOf(item).isEmpty())
        return 0;
    if (item.contains(QLatin1String("strokeWidth")))
        return num(item, "strokeWidth", 20);
    // Line-like items may give their thickness as "width"; an explicit strokeWidth has already
    // taken precedence.
    if (type == QLatin1String("line") || isCurve(type) || type == QLatin1String("wall"))
        return num(item, "width", 20);
    return 0;
}

// The order of the returned points matters. A curve without a point list gives start, end, first
// control, second control, and paintSelection pairs them by index.
QList<QPointF> itemHandles(const QJsonObject &item)
{
    const QString type = str(item, "type");
    QList<QPointF> handles;
    const QJsonArray points = pointsOf(item);
    if (!points.isEmpty()) {
        for (const QJsonValue &p : points)
            handles.append(jsonArrayPoint(p));
        return handles;
    }
    const QPointF start(num(item, "x", 0), num(item, "y", 0));
    const QPointF end(num(item, "x2", 0), num(item, "y2", 0));
    if (type == QLatin1String("line") || (type == QLatin1String("wall") && item.contains(QLatin1String("x2"))))
        return {start, end};
    if (isCurve(type))
        return {start, end, QPointF(num(item, "cx1", 0), num(item, "cy1", 0)),
                QPointF(num(item, "cx2", 0), num(item, "cy2", 0))};
    // Round objects offer no handles, so selecting one shows just its outline.
    if (type == QLatin1String("ball") || type == QLatin1String("can"))
        return {};
    const QRectF b = itemBounds(item);
    return {b.topLeft(), b.bottomRight()};
}

// Gives the filled area of a wall. Segments, curves and polylines are widened into an outline at
// least 4 screen pixels thick: at zoom 0.1 that is 40 units, so a wall 20 thick is drawn 40 thick.
// A rectangular wall is already an area and is returned unchanged.
QPainterPath wallShape(const QJsonObject &item, double zoom)
{
    const QPainterPath path = itemShapePath(item);
    if (str(item, "type") == QLatin1String("curvedWall") || item.contains(QLatin1String("x2"))
        || !pointsOf(item).isEmpty()) {
        QPainterPathStroker stroker;
        stroker.setWidth(std::max(itemStrokeWidth(item), 4.0 / zoom));
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        return stroker.createStroke(path);
    }
    return path;
}

// "none" gives the fallback just as an invalid colour does, so a caller for whom "none" means "do
// not paint" must test for it before calling.
QColor jsonColor(const QJsonObject &object, const QString &key, const QColor &fallback)
{
    const QJsonValue v = object.value(key);
    if (!v.isString() || v.toString() == QLatin1String("none"))
        return fallback;
    const QColor c = QColor::fromString(v.toString());
    return c.isValid() ? c : fallback;
}

// The clip array is x, y, width, height; with fewer than four entries nothing is clipped.
// Intersecting keeps a clip already set on the painter in force, and the caller's save and restore
// end this one.
void applyItemClip(QPainter &painter, const QJsonObject &item)
{
    const QJsonArray clip = item.value(QLatin1String("clip")).toArray();
    if (clip.size() < 4)
        return;
    const QRectF r(clip.at(0).toDouble(0), clip.at(1).toDouble(0), clip.at(2).toDouble(0), clip.at(3).toDouble(0));
    painter.setClipRect(r, Qt::IntersectClip);
}

// Either flag, "solid" or "guide", raises an item of any type, but it has to be a JSON true; a
// number or string counts as false.
bool isRaisedItem(const QJsonObject &item)
{
    static const QStringList raised = {QStringLiteral("wall"), QStringLiteral("curvedWall"), QStringLiteral("can"),
                                       QStringLiteral("ball"), QStringLiteral("zone")};
    return raised.contains(str(item, "type")) || item.value(QLatin1String("solid")).toBool()
           || item.value(QLatin1String("guide")).toBool();
}

QRectF itemPaintBounds(const QJsonObject &item, double zoom)
{
    const QString type = str(item, "type");
    const QRectF shape = itemShapePath(item).boundingRect();
    QRectF r = shape | itemBounds(item);
    for (const QPointF &pt : itemHandles(item))
        r |= QRectF(pt, QSizeF(0, 0));
    if (type == QLatin1String("zone")) {
        const QString label = item.value(QLatin1String("name")).isString()   ? str(item, "name")
                              : item.value(QLatin1String("role")).isString() ? str(item, "role")
                                                                             : Localization::tr("Зона");
        QFont font(QStringLiteral("Segoe UI"));
        font.setPointSizeF(9);
        const QRectF text = QFontMetricsF(font).boundingRect(label);
        const QPointF origin = shape.topLeft() + QPointF(8 / zoom, 8 / zoom);
        // Repeats paintZone's label layout in scene units: 8 pixels in from the corner, baseline
        // 11 pixels further down. At zoom 0.5 those become 16 and 22 units. Font, label choice and
        // offsets must change in both places, or a long label could reach outside the bounds.
        r |= QRectF(origin + QPointF(text.left() / zoom, (11 + text.top()) / zoom), text.size() / zoom);
    }
    // Strokes, wall outlines and the selection's outline and handles stay
    // within the widest stroke and a few pixels around the shape.
    const double stroke = std::max({itemStrokeWidth(item), num(item, "strokeWidth", 0), 4 / zoom});
    // The stroke is in scene units and the extra in pixels: a stroke of 20 at zoom 0.5 gives 20 +
    // 24 = 44 units on each side.
    const double margin = stroke + 12 / zoom;
    r.adjust(-margin, -margin, margin, margin);
    // Coordinates that overflow to infinity or NaN give an empty rectangle instead of spreading
    // into the caller's arithmetic.
    const bool finite =
        std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.width()) && std::isfinite(r.height());
    return finite ? r : QRectF();
}

// Returns the picture for a path or an embedded "data:" string, loading it on first use. The asset
// folder matters just for that load: a cached entry is returned for its source whatever folder is
// passed, until it is evicted or the cache is cleared.
QPixmap FieldPixmapCache::pixmap(const QString &source, const QString &assetFolder)
{
    const size_t key = qHash(source, 0);
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        // The growing tick marks this entry as the most recently used, which puts it last in line
        // for eviction.
        it->used = ++m_tick;
        return it->pixmap;
    }
    QJsonObject item;
    item.insert(source.startsWith(QLatin1String("data:")) ? QStringLiteral("data") : QStringLiteral("path"), source);
    const QImage image = loadItemImage(item, assetFolder);
    // A failed load is not remembered, so the next request for the same source tries again.
    if (image.isNull())
        return {};
    Entry entry;
    entry.pixmap = QPixmap::fromImage(image);
    entry.bytes = image.sizeInBytes();
    entry.used = ++m_tick;
    // A picture larger than the whole limit is handed out uncached; letting it through would make
    // the loop below evict everything and still not fit it.
    if (entry.bytes > m_maxBytes)
        return entry.pixmap;
    // Drops the entry with the lowest tick until the new one fits. With a limit of 100, entries of
    // 60 (older) and 30, and 50 arriving, the 60 goes and the total ends at 80.
    while (m_bytes + entry.bytes > m_maxBytes && !m_entries.isEmpty()) {
        auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                       [](const Entry &a, const Entry &b) { return a.used < b.used; });
        m_bytes -= oldest->bytes;
        m_entries.erase(oldest);
    }
    m_bytes += entry.bytes;
    m_entries.insert(key, entry);
    return entry.pixmap;
}

void FieldPixmapCache::clear()
{
    // The entries and the byte total must be reset together, since eviction relies on the total
    // matching what is stored.
    m_entries.clear();
    m_bytes = 0;
}

// Builds the brick tile on the first call and returns the same one afterwards. Being a QPixmap, it
// needs the GUI application object to exist by then.
QPixmap wallTexture()
{
    static const QPixmap tile = [] {
        QPixmap pm(40, 20);
        pm.fill(QColor("#aeb8c1"));
        QPainter p(&pm);
        p.fillRect(20, 0, 20, 10, QColor("#bec6cd"));
        // The lower course is shifted by half a brick. This piece and the one at x 30 share a
        // colour because they are two halves of one brick that meets across the edge when the tile
        // repeats.
        p.fillRect(0, 10, 10, 10, QColor("#bac3cb"));
        p.fillRect(10, 10, 20, 10, QColor("#b4bec7"));
        p.fillRect(30, 10, 10, 10, QColor("#bac3cb"));
        p.setPen(solidPen(QColor("#edf0f3"), 1));
        p.drawLine(0, 0, 39, 0);
        p.drawLine(0, 10, 39, 10);
        p.drawLine(0, 0, 0, 10);
        p.drawLine(20, 0, 20, 10);
        p.drawLine(10, 10, 10, 19);
        p.drawLine(30, 10, 30, 19);
        return pm;
    }();
    return tile;
}

void paintWall(QPainter &painter, const QJsonObject &item, double zoom)
{
    QBrush brush(wallTexture());
    // Undoes the painter's zoom so bricks keep their screen size: at zoom 0.25 the 40-pixel tile
    // spans 160 units, which is 40 pixels again.
    brush.setTransform(QTransform::fromScale(1 / zoom, 1 / zoom));
    painter.setBrush(brush);
    painter.setPen(solidPen(QColor("#485765"), 1.25 / zoom, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(wallShape(item, zoom));
}

namespace {

void paintImageItem(QPainter &painter, const QJsonObject &item, FieldPixmapCache *pictures, const QString &assetFolder)
{
    // Embedded data takes precedence over a path. With no cache, no source or a failed load,
    // nothing is drawn; otherwise the picture is stretched to the item's bounds without keeping
    // its proportions.
    const QString source = item.value(QLatin1String("data")).isString() ? str(item, "data") : str(item, "path");
    const QPixmap pm = pictures && !source.isEmpty() ? pictures->pixmap(source, assetFolder) : QPixmap();
    if (!pm.isNull())
        painter.drawPixmap(itemBounds(item), pm, QRectF(pm.rect()));
}

// A line or curve: its stroke, and its fill where it names one.
void paintLineItem(QPainter &painter, const QJsonObject &item, const QPainterPath &path, const QColor &color)
{
    const QJsonValue fill = item.value(QLatin1String("fill"));
    // A line is filled only when it names a fill, and "none" has to be caught here because
    // jsonColor would turn it into the fallback colour.
    if (fill.isString() && fill.toString() != QLatin1String("none"))
        painter.fillPath(path, jsonColor(item, QStringLiteral("fill"), color));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(
        solidPen(jsonColor(item, QStringLiteral("stroke"), color), itemStrokeWidth(item), Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

// A zone: a faint fill, a dashed border and its name (or role) at the top left.
void paintZone(QPainter &painter, const QJsonObject &item, const QPainterPath &path, double zoom)
{
    const QColor zone = jsonColor(item, QStringLiteral("color"), QColor("#4b9ade"));
    QColor fill = zone;
    fill.setAlpha(38);
    painter.setBrush(fill);
    painter.setPen(QPen(QBrush(zone), 1.5 / zoom, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawPath(path);
    const QString label = item.value(QLatin1String("name")).isString()   ? str(item, "name")
                          : item.value(QLatin1String("role")).isString() ? str(item, "role")
                                                                         : Localization::tr("Зона");
    painter.save();
    // Moves to the corner first and then cancels the zoom, so the text and its baseline offset are
    // in pixels. itemPaintBounds computes the same placement.
    painter.translate(path.boundingRect().topLeft() + QPointF(8 / zoom, 8 / zoom));
    painter.scale(1 / zoom, 1 / zoom);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(9);
    painter.setFont(font);
    painter.setPen(zone.darker(135));
    painter.drawText(QPointF(0, 11), label);
    painter.restore();
}

// Any other shape: filled unless "none", stroked where it has a width.
void paintShapeItem(QPainter &painter, const QJsonObject &item, const QPainterPath &path, const QColor &color)
{
    const QJsonValue fill = item.value(QLatin1String("fill"));
    // Unlike a line, a shape with no "fill" at all is filled with the item's colour; just an
    // explicit "none" leaves it empty.
    if (fill == QJsonValue(QStringLiteral("none")))
        painter.setBrush(Qt::NoBrush);
    else
        painter.setBrush(jsonColor(item, QStringLiteral("fill"), color));
    const double width = num(item, "strokeWidth", 0);
    if (width > 0)
        painter.setPen(solidPen(jsonColor(item, QStringLiteral("stroke"), color), width));
    else
        painter.setPen(Qt::NoPen);
    painter.drawPath(path);
}

// The dashed outline of a selected item, a curve's control lines and the handles.
void paintSelection(QPainter &painter, const QJsonObject &item, const QString &type, const QPainterPath &path,
                    double zoom)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const QPalette palette;
    const double stroke = itemStrokeWidth(item);
    QPainterPath outline = path;
    // Stroked items get a frame around the stroke itself, 3.5 pixels clear on each side: a stroke
    // of 20 at zoom 0.5 gives an outline 34 wide. Items without a stroke are framed along their
    // own path.
    if (stroke > 0) {
        QPainterPathStroker stroker;
        stroker.setWidth(std::max(stroke, 1.0) + 7 / zoom);
        stroker.setCapStyle(Qt::SquareCap);
        stroker.setJoinStyle(Qt::BevelJoin);
        outline = stroker.createStroke(path);
    }
    painter.setPen(QPen(palette.color(QPalette::Highlight), 1.5 / zoom, Qt::DashLine));
    painter.drawPath(outline);
    const QList<QPointF> handles = itemHandles(item);
    if (isCurve(type) && handles.size() == 4) {
        painter.setPen(QPen(QColor("#8b9baf"), 1 / zoom, Qt::DashLine));
        // Links the ends of the curve to their control points. From separate fields the handles
        // run start, end, control, control, so 0 pairs with 2 and 1 with 3; a point list runs
        // along the curve, so neighbours pair up.
        if (pointsOf(item).isEmpty()) {
            painter.drawLine(handles[0], handles[2]);
            painter.drawLine(handles[1], handles[3]);
        } else {
            painter.drawLine(handles[0], handles[1]);
            painter.drawLine(handles[2], handles[3]);
        }
    }
    painter.setPen(QPen(palette.color(QPalette::Highlight), 1 / zoom));
    painter.setBrush(palette.color(QPalette::Base));
    const double h = 7 / zoom;
    for (const QPointF &pt : handles)
        painter.drawRect(QRectF(pt.x() - h / 2, pt.y() - h / 2, h, h));
    painter.restore();
}

} // namespace

// Picks the painter by type, with unknown types drawn as plain shapes. A zone returns early when
// regions are hidden, so it shows no selection either.
void paintItem(QPainter &painter, const QJsonObject &item, bool selected, bool showRegions, double zoom,
               FieldPixmapCache *pictures, const QString &assetFolder)
{
    const QString type = str(item, "type");
    if (type == QLatin1String("zone") && !showRegions)
        return;
    painter.save();
    applyItemClip(painter, item);
    const QPainterPath path = itemShapePath(item);
    const QColor color = jsonColor(item, QStringLiteral("color"), QColor("#20232a"));
    if (type == QLatin1String("image"))
        paintImageItem(painter, item, pictures, assetFolder);
    else if (type == QLatin1String("wall") || type == QLatin1String("curvedWall"))
        paintWall(painter, item, zoom);
    else if (type == QLatin1String("line") || type == QLatin1String("curve"))
        paintLineItem(painter, item, path, color);
    else if (type == QLatin1String("can") || type == QLatin1String("ball"))
        paintRoundObject(painter, item, type);
    else if (type == QLatin1String("zone"))
        paintZone(painter, item, path, zoom);
    else
        paintShapeItem(painter, item, path, color);
    painter.restore();
    // Drawn after the restore so that the item's own clip does not cut off the outline or the
    // handles.
    if (selected)
        paintSelection(painter, item, type, path, zoom);
}

// Coarser steps at low zoom keep the lines apart: 500 units at zoom 0.05 are 25 pixels, 200 at
// 0.15 are 30, and 100 at 0.5 are 50.
double gridStep(double zoom)
{
    return zoom < 0.1 ? 500 : zoom < 0.22 ? 200 : 100;
}

// The list runs from longest to shortest, so the first length within 100 pixels is the longest
// that fits. At zoom 0.3, 500 would take 150 pixels and 200 takes 60, so 200 is chosen. Above zoom
// 50 not even 2 fits and the result is 1.
double scaleBarLength(double zoom)
{
    static const double lengths[] = {10000, 5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2};
    for (double l : lengths) {
        if (zoom * l <= 100)
            return l;
    }
    return 1;
}

QString scaleBarLabel(double lengthMm)
{
    // Ten millimetres make a centimetre, and the 'g' format drops trailing zeros: 200 reads as 20
    // and 5 as 0.5.
    return Localization::tr("%1 см").arg(QString::number(lengthMm / 10, 'g'));
}

} // namespace studio::canvasdetail
