// The field view's layers: the still picture, the kept field and frames put
// together over the last one, painted on pool threads (CanvasPoolPaint.cpp).

#include "canvas/Canvas.h"

#include "canvas/CanvasDetail.h"
#include "canvas/CanvasInternal.h"
#include "core/Localization.h"
#include "devices/RobotGeometry.h"
#include "world/World.h"

#include <QJsonArray>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstring>
#include <functional>

namespace studio {

using namespace canvasdetail;
using namespace canvasinternal;

namespace {

bool isPicture(const QJsonObject &item)
{
    return item.value(QLatin1String("type")).toString() == QLatin1String("image");
}

} // namespace

bool Canvas::opaqueField() const
{
    return devicePixelRatioF() == 1 && palette().color(QPalette::Window).alpha() == 255;
}

const QImage &Canvas::dirtLayer(const QRectF &field) const
{
    const QImage &dirt = m_world->dirtImage;
    const qreal ratio = devicePixelRatioF();
    const auto key = std::make_tuple(m_zoom, m_pan, size(), ratio, dirt.cacheKey(), field);
    if (m_dirtLayer.isNull() || key != m_dirtLayerKey) {
        m_dirtLayer = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_dirtLayer.setDevicePixelRatio(ratio);
        m_dirtLayer.fill(Qt::transparent);
        QPainter layer(&m_dirtLayer);
        layer.setRenderHint(QPainter::SmoothPixmapTransform);
        layer.translate(m_pan);
        layer.scale(m_zoom, m_zoom);
        layer.setClipRect(field);
        layer.drawImage(field, dirt);
        m_dirtLayerKey = key;
    }
    return m_dirtLayer;
}

QRect Canvas::withPictureRows(QRect part) const
{
    const auto widen = [&part](const QRect &picture) {
        if (picture.top() > part.bottom() || picture.bottom() < part.top())
            return false;
        if (picture.left() > part.right() || picture.right() < part.left())
            return false;
        if (picture.left() >= part.left() && picture.right() <= part.right())
            return false;
        part.setLeft(std::min(part.left(), picture.left()));
        part.setRight(std::max(part.right(), picture.right()));
        return true;
    };
    for (bool grown = !part.isEmpty(); grown;) {
        grown = widen(m_backgroundPicture & rect());
        for (qsizetype i = 0; i < m_staticPictures.size() && i < m_staticBounds.size(); ++i) {
            if (m_staticPictures.at(i))
                grown = widen(m_staticBounds.at(i) & rect()) || grown;
        }
    }
    return part;
}

QRect Canvas::itemWidgetBounds(const QJsonObject &item) const
{
    const QRectF r = itemPaintBounds(item, m_zoom);
    if (r.isNull())
        return rect();
    const QRectF w(m_pan + r.topLeft() * m_zoom, r.size() * m_zoom);
    if (!(std::abs(w.left()) < 1e7 && std::abs(w.top()) < 1e7 && w.width() < 1e7 && w.height() < 1e7))
        return rect();
    return w.toAlignedRect().adjusted(-3, -3, 3, 3);
}

void Canvas::setLayerCaching(bool enabled)
{
    m_layerCaching = enabled;
    m_staticLayer = QImage();
    update();
}

void Canvas::onFieldEdited(const FieldChange &change)
{
    // Only an edit of one item in place keeps the picture: it is repainted
    // where the item was and where it is now. Robot edits leave it alone.
    using Kind = FieldEdit::Kind;
    const bool oneItem = change.kind == Kind::MoveItem || change.kind == Kind::RotateItem
                         || change.kind == Kind::ResizeItem || change.kind == Kind::SetItemProperty
                         || change.kind == Kind::ReplaceItem;
    const bool robot =
        change.kind == Kind::SetRobotPose || change.kind == Kind::SetRobotProperty || change.kind == Kind::ReplaceRobot;
    if (m_staticSerial + 1 != m_sceneSerial)
        return;
    if (robot) {
        m_staticSerial = m_sceneSerial;
        return;
    }
    if (!oneItem || change.itemIndex < 0 || change.itemIndex >= m_staticBounds.size())
        return;
    m_staticDamage |= m_staticBounds.at(change.itemIndex);
    m_staticDirty.append(change.itemIndex);
    m_staticSerial = m_sceneSerial;
}

void Canvas::updateStaticLayer(const QJsonObject &scene, const QJsonArray &items)
{
    const StaticKey key = staticKey(items);
    m_stillWhole = false;
    m_stillDamage = QRect();
    if (m_layerCaching) {
        bool whole = m_staticLayer.isNull() || !(key == m_staticKey) || m_staticSerial != m_sceneSerial
                     || m_staticBounds.size() != items.size();
        bool atEdge = false;
        const QRect damage = whole ? QRect() : staticDamage(items, &whole, &atEdge);
        if (whole)
            paintStaticWhole(scene, items, key.moving);
        else if (!damage.isEmpty())
            paintStaticPart(scene, items, key.moving, damage, atEdge);
        m_staticSerial = m_sceneSerial;
        m_staticSelected = m_selectedItem;
        m_staticDamage = QRect();
        m_staticDirty.clear();
    }
    m_staticKey = key;
}

Canvas::StaticKey Canvas::staticKey(const QJsonArray &items) const
{
    // Movable items are painted on every frame, every other item once in
    // the still picture.
    QList<qsizetype> moving;
    for (const CourseItemState &state : m_world->items) {
        if (state.index >= 0 && state.index < items.size())
            moving.append(state.index);
    }
    std::sort(moving.begin(), moving.end());
    moving.erase(std::unique(moving.begin(), moving.end()), moving.end());
    return StaticKey{m_zoom,
                     m_pan,
                     size(),
                     devicePixelRatioF(),
                     m_showRegions,
                     m_gridVisible,
                     !m_world->dirtImage.isNull(),
                     palette().cacheKey(),
                     moving};
}

QRect Canvas::staticDamage(const QJsonArray &items, bool *whole, bool *atEdge)
{
    QRect damage = m_staticDamage;
    for (int i : std::as_const(m_staticDirty)) {
        const QJsonObject item = items.at(i).toObject();
        m_staticBounds[i] = itemWidgetBounds(item);
        m_staticPictures[i] = isPicture(item);
        damage |= m_staticBounds.at(i);
    }
    if (m_staticSelected != m_selectedItem) {
        for (int i : {m_staticSelected, m_selectedItem}) {
            if (i >= 0 && i < m_staticBounds.size())
                damage |= m_staticBounds.at(i);
        }
    }
    damage = withPictureRows(damage & rect());
    // Smoothed shapes that run past the picture's edge come out a shade
    // apart there when painted under a clip that starts inside it: a
    // part at the edge is painted as a whole paint would, without that
    // clip (or whole, on a picture whose pixels are not whole logical ones).
    if (!damage.isEmpty() && !rect().adjusted(1, 1, -1, -1).contains(damage)) {
        if (devicePixelRatioF() == 1)
            *atEdge = true;
        else
            *whole = true;
    }
    return damage;
}

void Canvas::paintStaticWhole(const QJsonObject &scene, const QJsonArray &items, const QList<qsizetype> &moving)
{
    m_staticBounds.resize(items.size());
    m_staticPictures.resize(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject item = items.at(i).toObject();
        m_staticBounds[i] = itemWidgetBounds(item);
        m_staticPictures[i] = isPicture(item);
    }
    const QRectF field = fieldRect(scene);
    m_backgroundPicture =
        scene.value(QLatin1String("backgroundImage")).toString().isEmpty()
            ? QRect()
            : QRectF(m_pan + field.topLeft() * m_zoom, field.size() * m_zoom).toAlignedRect().adjusted(-1, -1, 1, 1);
    const qreal ratio = devicePixelRatioF();
    m_staticLayer = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_staticLayer.setDevicePixelRatio(ratio);
    m_staticLayer.fill(Qt::transparent);
    const auto paint = [&] {
        QPainter layer(&m_staticLayer);
        layer.setClipRect(rect());
        paintStaticLayer(layer, scene, items, moving, false, nullptr);
    };
    if (opaqueField())
        paintOnPoolThread(paint);
    else
        paint();
    ++m_staticFullPaints;
    ++m_staticVersion;
    m_stillWhole = true;
}

void Canvas::paintStaticPart(const QJsonObject &scene, const QJsonArray &items, const QList<qsizetype> &moving,
                             const QRect &damage, bool atEdge)
{
    const auto paintAtEdge = [&] {
        // Under the whole paint's clip, with every item whose pixels meet
        // the part, on a clear picture of its own: the part's pixels are
        // those of a whole paint.
        QImage alone(m_staticLayer.size(), m_staticLayer.format());
        alone.fill(Qt::transparent);
        {
            QPainter layer(&alone);
            layer.setClipRect(rect());
            paintStaticLayer(layer, scene, items, moving, false, &damage, true);
        }
        copyRegion(m_staticLayer, alone, QRegion(damage & m_staticLayer.rect()));
    };
    const auto paint = [&] {
        if (atEdge) {
            paintAtEdge();
            return;
        }
        PartPaint part(m_staticLayer, damage);
        {
            QPainter layer(&m_staticLayer);
            layer.setClipRect(part.clip());
            layer.setCompositionMode(QPainter::CompositionMode_Source);
            layer.fillRect(part.clip(), Qt::transparent);
            layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
            paintStaticLayer(layer, scene, items, moving, false, &damage);
        }
        part.restore();
    };
    if (opaqueField())
        paintOnPoolThread(paint);
    else
        paint();
    ++m_staticPartialPaints;
    ++m_staticVersion;
    m_stillDamage = damage;
}

Canvas::FrameKey Canvas::frameKey(const QJsonObject &scene, const QJsonObject &run, const QJsonArray &items) const
{
    FrameKey key;
    key.scene = scene;
    key.scene.remove(QLatin1String("items"));
    key.run = run;
    key.run.remove(QLatin1String("items"));
    // The run time is drawn only by animations (tone, sound, the eye
    // devices of brand robots): without them a standing robot's frame stays.
    key.run.remove(QLatin1String("time"));
    QJsonArray robots = key.run.value(QLatin1String("robots")).toArray();
    for (qsizetype i = 0; i < robots.size(); ++i) {
        QJsonObject robot = robots.at(i).toObject();
        const bool animated = usesQueltaGeometry(robot)
                              || robot.value(QLatin1String("tone")).toObject().value(QLatin1String("active")).toBool()
                              || robot.value(QLatin1String("devices"))
                                     .toObject()
                                     .value(QLatin1String("sound"))
                                     .toObject()
                                     .value(QLatin1String("active"))
                                     .toBool();
        if (!animated && robot.contains(QLatin1String("time"))) {
            robot.remove(QLatin1String("time"));
            robots.replace(i, robot);
        }
    }
    if (key.run.contains(QLatin1String("robots")))
        key.run.insert(QLatin1String("robots"), robots);
    for (qsizetype i : m_staticKey.moving)
        key.moving.append(items.at(i));
    key.startPoseDragged = m_startPoseDragged;
    for (const RobotRuntime &r : m_world->robots)
        key.descs.push_back(r.desc);
    key.still = m_staticKey;
    key.palette = palette().cacheKey();
    key.dirt = m_world->dirtImage.cacheKey();
    key.assets = m_world->assetFolder();
    key.font = font().key();
    key.selectedItem = m_selectedItem;
    key.selectedRobot = m_selectedRobot;
    key.selectedSensorPort = m_selectedSensorPort;
    key.startPoseDragRobot = m_startPoseDragRobot;
    key.drawing = m_drawing;
    if (m_drawing) {
        key.press = m_pressFieldPos;
        key.current = m_currentFieldPos;
    }
    return key;
}

QRect Canvas::movingItemsArea(const QJsonArray &items) const
{
    QRect around;
    for (qsizetype i : m_staticKey.moving) {
        const QJsonObject item = items.at(i).toObject();
        if (!item.value(QLatin1String("inactive")).toBool())
            around |= itemWidgetBounds(item);
    }
    return withPictureRows(around & rect());
}

QRegion Canvas::fieldOverlayArea(const QJsonObject &scene, const QJsonObject &run, const QJsonArray &items,
                                 const QImage &like, std::vector<OverlayPart> *parts) const
{
    QRegion area = markersOverlayArea(scene, parts);
    // The robots, clipped to the field as they are painted.
    const QRectF field = fieldRect(scene);
    const QRect fieldArea =
        QRectF(m_pan + field.topLeft() * m_zoom, field.size() * m_zoom).toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
    const QJsonValue runRobots = run.value(QLatin1String("robots"));
    const QJsonArray robots =
        runRobots.isArray() ? runRobots.toArray() : scene.value(QLatin1String("robots")).toArray();
    std::vector<RobotArea> measured = measureRobotAreas(robots, like);
    for (size_t i = 0; i < measured.size(); ++i) {
        const RobotArea &entry = measured[i];
        area |= entry.bounds & fieldArea;
        if (parts) {
            OverlayPart part{entry.bounds & fieldArea, {}, -1, qsizetype(i)};
            for (const QRect &piece : std::as_const(entry.pieces)) {
                if (piece.intersects(part.area))
                    part.pieces.append(piece & part.area);
            }
            parts->push_back(std::move(part));
        }
    }
    m_robotAreas = std::move(measured);
    return area;
}

// Start markers: lines, caps and arrowhead lie within a disc about the pose.
QRegion Canvas::markersOverlayArea(const QJsonObject &scene, std::vector<OverlayPart> *parts) const
{
    QRegion area;
    const QJsonArray sceneRobots = scene.value(QLatin1String("robots")).toArray();
    for (qsizetype i = 0; i < sceneRobots.size(); ++i) {
        const QJsonObject robot = sceneRobots.at(i).toObject();
        const int id = robot.value(QLatin1String("id")).toInt(0);
        const QJsonObject pose = id == m_startPoseDragRobot ? m_startPoseDragged : startPoseOf(robot);
        const QPointF at = toWidget(QPointF(num(pose, "x", 0), num(pose, "y", 0)));
        const double reach = std::max(std::abs(startMarkerLength(robot, m_zoom)), 9.0) + 8;
        const QRectF disc(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach);
        const QRect marker = disc.left() > -1e7 && disc.right() < 1e7 && disc.top() > -1e7 && disc.bottom() < 1e7
                                 ? disc.toAlignedRect() & rect()
                                 : rect();
        area |= marker;
        if (parts)
            parts->push_back(OverlayPart{marker, {}, i, -1});
    }
    return area;
}

// Each robot's painted pixels (text laid out as on `like`). A robot whose
// record and look are those of the last frame covers the same pixels: only
// the others are measured again, side by side.
std::vector<Canvas::RobotArea> Canvas::measureRobotAreas(const QJsonArray &robots, const QImage &like) const
{
    std::vector<RobotArea> measured;
    measured.reserve(size_t(robots.size()));
    std::vector<size_t> toMeasure;
    for (qsizetype i = 0; i < robots.size(); ++i) {
        RobotArea entry;
        entry.record = robots.at(i).toObject();
        const int id = entry.record.value(QLatin1String("id")).toInt(0);
        entry.selected = id == m_selectedRobot && m_selectedItem < 0;
        entry.port = id == m_selectedRobot ? m_selectedSensorPort : -1;
        entry.zoom = m_zoom;
        entry.pan = m_pan;
        entry.palette = palette().cacheKey();
        const RobotRuntime *runtime = m_world->findRobot(id);
        entry.desc = runtime ? runtime->desc : nullptr;
        const RobotArea *last = size_t(i) < m_robotAreas.size() ? &m_robotAreas[size_t(i)] : nullptr;
        if (last && last->sameLook(entry)) {
            entry.bounds = last->bounds;
            entry.pieces = last->pieces;
        } else {
            entry.bounds = QRect();
            toMeasure.push_back(size_t(i));
        }
        measured.push_back(std::move(entry));
    }
    const QPalette colours = palette();
    runSideBySide(int(toMeasure.size()), kPaintThreads, [&](int k) {
        RobotArea &entry = measured[toMeasure[size_t(k)]];
        BoundsDevice device(like);
        QPainter bounds(&device);
        bounds.translate(m_pan);
        bounds.scale(m_zoom, m_zoom);
        paintRobot(bounds, entry.record, colours);
        bounds.end();
        entry.bounds = device.bounds();
        entry.pieces = device.pieces();
    });
    return measured;
}

bool Canvas::OverlayPart::meets(const OverlayPart &other) const
{
    if (!area.intersects(other.area))
        return false;
    const QList<QRect> mine = pieces.isEmpty() ? QList<QRect>{area} : pieces;
    const QList<QRect> theirs = other.pieces.isEmpty() ? QList<QRect>{other.area} : other.pieces;
    for (const QRect &a : mine) {
        if (!a.intersects(other.area))
            continue;
        for (const QRect &b : theirs) {
            if (a.intersects(b))
                return true;
        }
    }
    return false;
}

namespace {

// The restored region in bands of rows, about 64k pixels each, for up to
// twice as many threads as paint a frame.
std::vector<QRegion> restoreBands(const QRegion &restored)
{
    std::vector<QRegion> bands;
    if (restored.isEmpty())
        return bands;
    const QRect box = restored.boundingRect();
    qint64 pixels = 0;
    for (const QRect &r : restored)
        pixels += qint64(r.width()) * r.height();
    const int count = int(std::clamp<qint64>(pixels / 65536, 1, 2 * kPaintThreads));
    const int rows = (box.height() + count - 1) / count;
    for (int k = 0; k < count; ++k) {
        const QRegion band = restored & QRect(box.left(), box.top() + k * rows, box.width(), rows);
        if (!band.isEmpty())
            bands.push_back(band);
    }
    return bands;
}

} // namespace

QImage Canvas::composedView() const
{
    // A picture of its own over the frame's memory, for one thread.
    QImage on(const_cast<uchar *>(m_composed.constBits()), m_composed.width(), m_composed.height(),
              m_composed.bytesPerLine(), m_composed.format());
    on.setDevicePixelRatio(m_composed.devicePixelRatio());
    on.setDotsPerMeterX(m_composed.dotsPerMeterX());
    on.setDotsPerMeterY(m_composed.dotsPerMeterY());
    return on;
}

void Canvas::paintOverlayPart(const OverlayPart &part, const OverlayScene &shown) const
{
    QImage on = composedView();
    QPainter layer(&on);
    shown.begin(layer);
    layer.translate(m_pan);
    layer.scale(m_zoom, m_zoom);
    layer.setClipRect(shown.field, Qt::IntersectClip);
    if (part.marker >= 0) {
        layer.resetTransform();
        paintStartMarker(layer, shown.sceneRobots.at(part.marker).toObject(), nullptr);
    } else {
        paintRobot(layer, shown.robots.at(part.robot).toObject(), shown.colours);
    }
}

void Canvas::paintOverLastFrame(const QJsonObject &scene, const QJsonObject &run, const std::vector<OverlayPart> &parts,
                                const QRegion &restored, const std::function<void()> &paintBase,
                                const std::function<void(QPainter &)> &begin, const std::function<void()> &meanwhile)
{
    // In the order of a whole paint: the base, the restore (in bands), the
    // markers and robots, the border. A marker or robot waits for the bands
    // under it and for the earlier ones whose pixels its own meet; the rest
    // runs side by side.
    const std::vector<QRegion> bands = restoreBands(restored);
    // The frame's memory is its own before the threads paint over it.
    m_composed.bits();
    std::vector<qsizetype> painted; // the parts that reach the picture's field
    for (qsizetype i = 0; i < qsizetype(parts.size()); ++i) {
        if (!parts[size_t(i)].area.isEmpty())
            painted.push_back(i);
    }
    const QJsonValue runRobots = run.value(QLatin1String("robots"));
    OverlayScene shown{fieldRect(scene), scene.value(QLatin1String("robots")).toArray(), {}, palette(), begin};
    shown.robots = runRobots.isArray() ? runRobots.toArray() : shown.sceneRobots;
    m_robotBounds.clear();
    m_robotPictures.clear();

    std::vector<PaintPart> work;
    work.reserve(bands.size() + painted.size() + 2);
    const auto waitFor = [&](int earlier, int later) {
        work[size_t(earlier)].then.push_back(later);
        ++work[size_t(later)].waits;
    };
    work.push_back(PaintPart{paintBase, {}, 0});
    const int firstBand = int(work.size());
    for (const QRegion &band : bands) {
        const int at = int(work.size());
        work.push_back(PaintPart{[this, &band] {
                                     QImage on = composedView();
                                     copyRegion(on, m_baseLayer, band);
                                 },
                                 {},
                                 0});
        waitFor(0, at);
    }
    const int firstPart = int(work.size());
    for (size_t k = 0; k < painted.size(); ++k) {
        const OverlayPart &part = parts[size_t(painted[k])];
        const int at = int(work.size());
        work.push_back(PaintPart{[this, &part, &shown] { paintOverlayPart(part, shown); }, {}, 0});
        waitFor(0, at);
        for (int b = 0; b < int(bands.size()); ++b) {
            if (bands[size_t(b)].intersects(part.area))
                waitFor(firstBand + b, at);
        }
        for (size_t e = 0; e < k; ++e) {
            if (parts[size_t(painted[e])].meets(part))
                waitFor(firstPart + int(e), at);
        }
    }
    const int last = int(work.size());
    work.push_back(PaintPart{[&] {
                                 QImage on = composedView();
                                 paintBorderOver(on, shown.field, restored, begin);
                             },
                             {},
                             0});
    for (int i = 0; i < last; ++i)
        waitFor(i, last);
    paintOnPoolThreads(kPaintThreads, work, meanwhile);
}

Canvas::PaintLook::PaintLook(const QPainter &painter)
    : hints(painter.renderHints())
    , font(painter.font())
    , pen(painter.pen())
    , brush(painter.brush())
    , background(painter.background())
    , direction(painter.layoutDirection())
{}

Canvas::FramePaint::FramePaint(QPainter *painter, const PaintLook &look, const QJsonObject &scene,
                               const QJsonObject &run, const QJsonArray &items, const QRegion &exposed)
    : p(painter)
    , scene(scene)
    , run(run)
    , items(items)
    , exposed(exposed)
    , look(look)
{}

void Canvas::FramePaint::begin(QPainter &layer) const
{
    layer.setRenderHints(look.hints);
    layer.setFont(look.font);
    layer.setPen(look.pen);
    layer.setBrush(look.brush);
    layer.setBackground(look.background);
    layer.setLayoutDirection(look.direction);
}

// Every pixel of a kept or put-together field is opaque, so copying it
// gives what blending it would; only the exposed part is copied.
void Canvas::FramePaint::copyOut(const QImage &field) const
{
    if (!p)
        return;
    p->setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : exposed)
        p->drawImage(r.topLeft(), field, r);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The part of a frame that a paint on the pool leaves alone is copied out
// while the pool paints the rest, which is copied after. The copy reads
// the frame's memory through a picture of its own, so the two threads
// never share the frame's data.
std::function<void()> Canvas::FramePaint::copyOutAround(const QImage &field, const QRegion &changing) const
{
    if (!p)
        return {};
    const QImage view(field.constBits(), field.width(), field.height(), field.bytesPerLine(), field.format());
    return [p = p, exposed = exposed, changing, view] {
        p->setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : exposed.subtracted(changing))
            p->drawImage(r.topLeft(), view, r);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
}

void Canvas::FramePaint::copyOutPart(const QImage &field, const QRegion &changing) const
{
    if (!p)
        return;
    p->setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : changing &exposed)
        p->drawImage(r.topLeft(), field, r);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The still picture with the movable items where they lie (the base) is
// kept too, repainted only where the still picture or those items changed.
// prepareBase finds what to repaint, paintBase (on the pool) repaints it.
void Canvas::prepareBase(FramePaint &f)
{
    f.around = movingItemsArea(f.items);
    for (qsizetype i : m_staticKey.moving)
        f.movingNow.append(f.items.at(i));
    if (!m_baseValid || m_baseLayer.size() != m_staticLayer.size() || m_baseLayer.format() != m_staticLayer.format()) {
        f.baseWhole = true;
    } else if (m_baseStillVersion != m_staticVersion) {
        // The still picture may have been repainted in part by this
        // paint only; any other change repaints the base whole.
        if (m_stillWhole || m_stillDamage.isEmpty() || m_staticVersion != m_baseStillVersion + 1)
            f.baseWhole = true;
        else
            f.baseDamage |= m_stillDamage;
    }
    if (!f.baseWhole && (f.movingNow != m_baseMoving || f.around != m_baseArea))
        f.baseDamage |= QRegion(m_baseArea) | QRegion(f.around);
    if (!f.baseWhole)
        f.baseDamage &= m_baseLayer.rect();
}

void Canvas::paintBase(FramePaint &f)
{
    if (f.baseWhole)
        m_baseLayer = m_staticLayer.copy();
    else
        copyRegion(m_baseLayer, m_staticLayer, f.baseDamage);
    if (!f.around.isEmpty() && (f.baseWhole || f.baseDamage.intersects(f.around))) {
        PartPaint part(m_baseLayer, f.around);
        {
            QPainter base(&m_baseLayer);
            f.begin(base);
            base.setClipRect(part.clip());
            paintStaticLayer(base, f.scene, f.items, m_staticKey.moving, true, &f.around);
        }
        part.restore();
    }
    m_baseValid = true;
    m_baseStillVersion = m_staticVersion;
    m_baseMoving = f.movingNow;
    m_baseArea = f.around;
}

// Only the still picture may have changed since the last paint: the kept
// field is blitted, repainted in part where the still picture was, or whole
// (the pixels that may have changed are returned).
QRegion Canvas::paintKeptField(FramePaint &f)
{
    QRect damage;
    if (m_frameLayer.isNull() || m_stillWhole)
        m_frameLayer = QImage();
    else if (m_frameStillVersion != m_staticVersion)
        damage = keptFieldDamage();
    bool copied = false;
    QRegion changed;
    if (m_frameLayer.isNull()) {
        m_frameLayer = m_staticLayer.copy();
        paintOnPoolThread([&] {
            QPainter layer(&m_frameLayer);
            f.begin(layer);
            paintField(layer, f.scene, f.run, f.items, nullptr, true);
        });
        m_keepRobotBounds = false;
        ++m_frameLayerPaints;
        changed = rect();
    } else if (!damage.isEmpty()) {
        // Restored from the base, which holds the movable items already:
        // only the start markers and robots are painted again.
        damage &= m_frameLayer.rect();
        PartPaint part(m_frameLayer, damage);
        // The border is drawn over the band it lies in.
        const QRegion changing = QRegion(part.touched()) | borderBand(fieldRect(f.scene));
        prepareBase(f);
        // The frame put together over the last one no longer starts
        // from the base it was made from.
        m_composedValid = false;
        paintOnPoolThread(
            [&] {
                paintBase(f);
                QPainter layer(&m_frameLayer);
                layer.setCompositionMode(QPainter::CompositionMode_Source);
                layer.drawImage(damage, m_baseLayer, damage);
                layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
                f.begin(layer);
                layer.setClipRect(part.clip());
                paintField(layer, f.scene, f.run, f.items, &damage, false, false);
                layer.end();
                part.restore();
                paintBorderOver(m_frameLayer, fieldRect(f.scene), QRegion(damage), [&f](QPainter &l) { f.begin(l); });
            },
            f.copyOutAround(m_frameLayer, changing));
        f.copyOutPart(m_frameLayer, changing);
        ++m_frameLayerPaints;
        copied = true;
        changed = changing;
    }
    m_frameStillVersion = m_staticVersion;
    if (!copied)
        f.copyOut(m_frameLayer);
    return changed;
}

// The still picture's damage since the kept field was painted, grown to
// every robot it meets; none with the kept field dropped when that reaches
// the edge of the view.
QRect Canvas::keptFieldDamage()
{
    QRect damage = m_stillDamage;
    // A robot picture the damage meets is painted again whole: a clip that
    // starts inside a turned picture shifts the pixels it shows. Its
    // strokes and fills come out as in a whole paint under a PartPaint.
    for (bool grown = !damage.isEmpty(); grown;) {
        grown = false;
        for (const QRectF &bounds : std::as_const(m_robotPictures)) {
            const QRect whole = bounds.toAlignedRect() & rect();
            if (whole.intersects(damage) && !damage.contains(whole)) {
                damage |= whole;
                grown = true;
            }
        }
    }
    // As for the still picture, a part at the edge is painted whole; the
    // robots are those of the kept field, whose bounds hold.
    if (!damage.isEmpty() && !rect().adjusted(1, 1, -1, -1).contains(damage & rect())) {
        m_frameLayer = QImage();
        m_keepRobotBounds = true;
        return QRect();
    }
    return damage;
}

// A frame that will not be kept (a running field changes each time) is put
// together in a picture of its own and copied out. Over the last frame put
// together, the base is restored only where that frame or this one paints
// over it: start markers and robots, each whole. The pixels that may have
// changed are returned.
QRegion Canvas::paintComposedFrame(FramePaint &f)
{
    m_frameLayer = QImage();
    const bool caching = m_layerCaching;
    if (caching)
        prepareBase(f);
    bool whole = !caching || !m_composedValid || m_drawing || f.baseWhole;
    if (!caching) {
        if (m_composed.size() != size())
            m_composed = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    } else if (m_composed.size() != m_staticLayer.size() || m_composed.format() != m_staticLayer.format()) {
        m_composed = QImage(m_staticLayer.size(), m_staticLayer.format());
        m_composed.setDevicePixelRatio(m_staticLayer.devicePixelRatio());
        whole = true;
    }
    QRegion over;
    std::vector<OverlayPart> parts;
    if (caching && !m_drawing)
        over = fieldOverlayArea(f.scene, f.run, f.items, m_composed, &parts);
    QRegion changed = rect();
    if (whole) {
        paintOnPoolThread([&] { paintComposedWhole(f); });
        f.copyOut(m_composed);
    } else {
        // A frame put together over the last one changes only where it is
        // restored, and in the border's band.
        const QRegion restored = m_composedOver | over | f.baseDamage;
        const QRegion changing = restored | borderBand(fieldRect(f.scene));
        paintOverLastFrame(
            f.scene, f.run, parts, restored, [&] { paintBase(f); }, [&f](QPainter &l) { f.begin(l); },
            f.copyOutAround(m_composed, changing));
        f.copyOutPart(m_composed, changing);
        ++m_partialFrames;
        changed = changing;
    }
    m_composedOver = over;
    m_composedValid = caching && !m_drawing;
    return changed;
}

void Canvas::paintComposedWhole(FramePaint &f)
{
    const bool caching = m_layerCaching;
    if (caching) {
        paintBase(f);
        // The picture's memory is reused from frame to frame.
        std::memcpy(m_composed.bits(), m_baseLayer.constBits(), size_t(m_composed.sizeInBytes()));
    }
    QPainter layer(&m_composed);
    f.begin(layer);
    if (!caching) {
        layer.save();
        paintStaticLayer(layer, f.scene, f.items, m_staticKey.moving, true, nullptr);
        layer.restore();
    }
    paintField(layer, f.scene, f.run, f.items, nullptr, false);
}

} // namespace studio
