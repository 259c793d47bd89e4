// What the field view draws: the field and its items, start markers, robots,
// the border, and the overlays in widget pixels.

#include "canvas/Canvas.h"

#include "canvas/CanvasDetail.h"
#include "canvas/CanvasInternal.h"
#include "core/Localization.h"
#include "core/StepTimes.h"
#include "devices/MechanismGeometry.h"
#include "world/World.h"

#include <QBackingStore>
#include <QEvent>
#include <QJsonArray>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstring>
#include <functional>
#include <optional>

namespace studio {

using namespace canvasdetail;
using namespace canvasinternal;

void Canvas::paintStartMarkers(QPainter &p, const QJsonObject &scene, const QRect *damage) const
{
    for (const QJsonValue &v : scene.value(QLatin1String("robots")).toArray())
        paintStartMarker(p, v.toObject(), damage);
}

void Canvas::paintStartMarker(QPainter &p, const QJsonObject &robot, const QRect *damage) const
{
    const steptimes::Scope timed(steptimes::Step::Robots);
    const QRect area = rect().adjusted(-12, -12, 12, 12);
    const int id = robot.value(QLatin1String("id")).toInt(0);
    const QJsonObject pose = id == m_startPoseDragRobot ? m_startPoseDragged : startPoseOf(robot);
    const QPointF at = toWidget(QPointF(num(pose, "x", 0), num(pose, "y", 0)));
    if (!area.contains(at.toPoint()))
        return;
    const QColor colour = startMarkerColor(id);
    const double length = startMarkerLength(robot, m_zoom);
    if (damage) {
        // Lines, caps and arrowhead lie within this disc about the pose.
        const double reach = std::max(std::abs(length), 9.0) + 8;
        if (!QRectF(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach).intersects(QRectF(*damage)))
            return;
    }
    const double angle = num(pose, "angle", 0);
    const auto draw = [&](QPainter &on, const QPointF &centre) {
        on.translate(centre);
        on.rotate(angle);
        for (const QPen &pen : {QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin),
                                QPen(colour, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin)}) {
            on.setPen(pen);
            on.drawLine(QPointF(-9, 0), QPointF(length, 0));
            on.drawLine(QPointF(0, -9), QPointF(0, 9));
        }
        on.setBrush(colour);
        on.drawPolygon(QPolygonF{QPointF(length, 0), QPointF(length - 7, -4), QPointF(length - 7, 4)});
    };
    p.save();
    // A marker stands still while robots move: it is painted once per
    // look into a picture and copied to whole pixels.
    const double reach = std::max(std::abs(length), 9.0) + 8;
    if (p.deviceTransform().type() <= QTransform::TxTranslate && reach < 2048) {
        const MarkerKey key{colour.rgba(), length, angle, int(p.renderHints())};
        QMutexLocker locked(&m_markerLock);
        QImage picture = m_markerPictures.value(key);
        if (picture.isNull()) {
            const int side = 2 * int(std::ceil(reach)) + 1;
            picture = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter on(&picture);
            on.setRenderHints(p.renderHints());
            draw(on, QPointF(side / 2 + 0.5, side / 2 + 0.5));
            on.end();
            if (m_markerPictures.size() >= 64)
                m_markerPictures.clear();
            m_markerPictures.insert(key, picture);
        }
        locked.unlock();
        const QPointF corner =
            p.deviceTransform().map(at) - QPointF(picture.width() / 2 + 0.5, picture.height() / 2 + 0.5);
        p.resetTransform();
        p.drawImage(QPointF(std::round(corner.x()), std::round(corner.y())), picture);
    } else {
        draw(p, at);
    }
    p.restore();
}

namespace {

// The grid lines of the field; with damage, only the lines through it, each
// cut a few pixels past it: the pixels inside stay those of the whole line.
void paintGrid(QPainter &p, const QRectF &field, double z, const QPointF &pan, const QRect *damage)
{
    const double step = gridStep(z);
    p.setPen(QPen(QColor("#e8edf1"), 0.7 / z));
    QRectF span = field;
    if (damage) {
        const QRectF d((QPointF(damage->topLeft()) - pan) / z, QSizeF(damage->size()) / z);
        span = field & d.adjusted(-8 / z, -8 / z, 8 / z, 8 / z);
    }
    if (span.isEmpty())
        return;
    for (double k = std::floor(field.left() / step);; ++k) {
        const double x = k * step;
        if (x >= field.right())
            break;
        if (x >= span.left() - 2 / z && x <= span.right() + 2 / z)
            p.drawLine(QPointF(x, span.top()), QPointF(x, span.bottom()));
    }
    for (double k = std::floor(field.top() / step);; ++k) {
        const double y = k * step;
        if (y >= field.bottom())
            break;
        if (y >= span.top() - 2 / z && y <= span.bottom() + 2 / z)
            p.drawLine(QPointF(span.left(), y), QPointF(span.right(), y));
    }
}

} // namespace

void Canvas::paintStaticLayer(QPainter &p, const QJsonObject &scene, const QJsonArray &items,
                              const QList<qsizetype> &moving, bool withMoving, const QRect *damage,
                              bool wholeGrid) const
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QRectF field = fieldRect(scene);
    const double z = m_zoom;
    p.translate(m_pan);
    p.scale(z, z);
    paintGround(p, scene, field);
    if (m_gridVisible)
        paintGrid(p, field, z, m_pan, wholeGrid ? nullptr : damage);
    std::vector<bool> isMoving(size_t(items.size()), false);
    for (qsizetype i : moving) {
        if (i >= 0 && i < items.size())
            isMoving[size_t(i)] = true;
    }
    const StillItems still{items, isMoving, withMoving, damage};
    // With dirt, the floor markings lie under it; raised items follow it.
    const QImage &dirt = m_world->dirtImage;
    if (dirt.isNull()) {
        paintStillItems(p, still, false, true);
        return;
    }
    paintStillItems(p, still, false, false);
    p.save();
    p.resetTransform();
    p.drawImage(QPointF(0, 0), dirtLayer(field));
    p.restore();
    paintStillItems(p, still, true, false);
}

// The shadow, the background colour and picture; the field clips what follows.
void Canvas::paintGround(QPainter &p, const QJsonObject &scene, const QRectF &field) const
{
    const double z = m_zoom;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 55));
    p.drawRoundedRect(field.translated(8 / z, 8 / z), 4 / z, 4 / z);
    p.fillRect(field, jsonColor(scene, QStringLiteral("backgroundColor"), Qt::white));
    p.setClipRect(field, Qt::IntersectClip);
    const QString background = scene.value(QLatin1String("backgroundImage")).toString();
    if (!background.isEmpty()) {
        const QPixmap pm = m_pictures->cache.pixmap(background, m_world->assetFolder());
        if (!pm.isNull())
            p.drawPixmap(field, pm, QRectF(pm.rect()));
    }
}

// The items in order: all of them (any), or the raised or the floor ones.
void Canvas::paintStillItems(QPainter &p, const StillItems &still, bool raised, bool any) const
{
    const QJsonArray &items = still.items;
    const QRect *damage = still.damage;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const bool movable = still.isMoving[size_t(i)];
        if (movable && !still.withMoving)
            continue;
        // Movable items are where the run put them, not where the still
        // picture's bounds were taken.
        if (damage && !movable && (i >= m_staticBounds.size() || !m_staticBounds.at(i).intersects(*damage)))
            continue;
        const QJsonObject item = items.at(i).toObject();
        if (item.value(QLatin1String("inactive")).toBool() || (!any && isRaisedItem(item) != raised))
            continue;
        if (damage && movable && !itemWidgetBounds(item).intersects(*damage))
            continue;
        paintItem(p, item, i == m_selectedItem, m_showRegions, m_zoom, &m_pictures->cache, m_world->assetFolder());
    }
}

namespace {

// The smallest rectangle holding every pixel that is not fully transparent.
QRect paintedBounds(const QImage &image)
{
    const int width = image.width(), height = image.height();
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        int first = 0;
        while (first < width && row[first] == 0)
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        while (row[last] == 0)
            --last;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = y;
    }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

} // namespace

void Canvas::paintField(QPainter &p, const QJsonObject &scene, const QJsonObject &run, const QJsonArray &items,
                        const QRect *damage, bool overStill, bool border)
{
    const QRectF field = fieldRect(scene);
    const double z = m_zoom;
    const QString assets = m_world->assetFolder();
    if (overStill)
        repaintAroundMoving(p, scene, items, damage);
    p.save();
    p.translate(m_pan);
    p.scale(z, z);
    p.save();
    p.setClipRect(field, Qt::IntersectClip);
    if (m_drawing) {
        p.setOpacity(0.65);
        paintItem(p, newItemFromDrag(m_pressFieldPos, m_currentFieldPos), true, true, z, &m_pictures->cache, assets);
        p.setOpacity(1);
    }
    p.save();
    p.resetTransform();
    paintStartMarkers(p, scene, damage);
    p.restore();
    paintRobots(p, scene, run, damage);
    p.restore();
    if (border)
        paintBorder(p, field);
    p.restore();
}

// Where the movable items are, the field is painted again with every item in
// order, so an item after one of them still lies above it.
void Canvas::repaintAroundMoving(QPainter &p, const QJsonObject &scene, const QJsonArray &items, const QRect *damage)
{
    QRect around = movingItemsArea(items);
    if (damage)
        around &= *damage;
    if (around.isEmpty())
        return;
    // On the kept field, exactly as a whole paint would.
    std::optional<PartPaint> part;
    if (p.device() == &m_frameLayer)
        part.emplace(m_frameLayer, around);
    p.save();
    p.setClipRect(part ? part->clip() : around, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    paintStaticLayer(p, scene, items, m_staticKey.moving, true, &around);
    p.restore();
    if (part)
        part->restore();
}

// The run's robots (the scene's before a run); a whole paint of the kept
// field measures each robot's pixels again.
void Canvas::paintRobots(QPainter &p, const QJsonObject &scene, const QJsonObject &run, const QRect *damage)
{
    const QJsonValue runRobots = run.value(QLatin1String("robots"));
    const QJsonArray robots =
        runRobots.isArray() ? runRobots.toArray() : scene.value(QLatin1String("robots")).toArray();
    const bool measure = !damage && p.device() == &m_frameLayer && !m_keepRobotBounds;
    if (!damage && !m_keepRobotBounds) {
        m_robotBounds.clear();
        m_robotPictures.clear();
    }
    QImage footprint;
    for (qsizetype i = 0; i < robots.size(); ++i) {
        const QJsonObject robot = robots.at(i).toObject();
        if (damage && i < m_robotBounds.size() && !m_robotBounds.at(i).intersects(QRectF(*damage)))
            continue;
        if (measure)
            measureRobot(p, robot, footprint);
        paintRobot(p, robot, palette());
    }
}

// The pixels the robot paints, found on a clear picture once per kept field,
// with a margin, and its pictures whole with their clear margins: a clip that
// starts inside a turned picture shifts the pixels it shows.
void Canvas::measureRobot(QPainter &p, const QJsonObject &robot, QImage &footprint)
{
    if (footprint.size() != m_frameLayer.size())
        footprint = QImage(m_frameLayer.size(), QImage::Format_ARGB32_Premultiplied);
    footprint.fill(Qt::transparent);
    BoundsDevice pictures(m_frameLayer);
    for (QPaintDevice *device : {static_cast<QPaintDevice *>(&footprint), static_cast<QPaintDevice *>(&pictures)}) {
        QPainter alone(device);
        alone.setRenderHints(p.renderHints());
        alone.setFont(p.font());
        alone.setPen(p.pen());
        alone.setBrush(p.brush());
        alone.setTransform(p.transform());
        paintRobot(alone, robot, palette());
    }
    m_robotBounds.append(QRectF(paintedBounds(footprint)).adjusted(-2, -2, 2, 2) | QRectF(pictures.pictureBounds()));
    m_robotPictures.append(QRectF(pictures.pictureBounds()));
}

void Canvas::paintBorder(QPainter &p, const QRectF &field) const
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor("#748094"), 1 / m_zoom));
    p.drawRect(field);
}

QRegion Canvas::borderBand(const QRectF &field) const
{
    const double z = m_zoom;
    const QRect outer = QRectF(m_pan + field.topLeft() * z, field.size() * z).toAlignedRect().adjusted(-3, -3, 3, 3);
    return QRegion(outer).subtracted(QRegion(outer.adjusted(6, 6, -6, -6)));
}

void Canvas::paintBorderOver(QImage &image, const QRectF &field, const QRegion &only,
                             const std::function<void(QPainter &)> &begin) const
{
    // A stroke under a clip comes out a shade apart from the same stroke
    // without one, so the border is drawn whole and its pixels outside
    // `only`, which hold it already, are put back.
    // The pixels outside `only` change for a while: no other thread may
    // read the band meanwhile.
    const double z = m_zoom;
    const QRegion band = borderBand(field) & image.rect();
    if (!band.intersects(only))
        return;
    std::vector<std::pair<QRect, QImage>> kept;
    for (const QRect &r : band.subtracted(only))
        kept.emplace_back(r, image.copy(r));
    {
        QPainter p(&image);
        begin(p);
        p.translate(m_pan);
        p.scale(z, z);
        paintBorder(p, field);
    }
    uchar *const bits = image.bits();
    const int bytes = image.depth() / 8;
    for (const auto &[r, pixels] : kept) {
        for (int y = 0; y < r.height(); ++y)
            std::memcpy(bits + qsizetype(r.top() + y) * image.bytesPerLine() + qsizetype(r.left()) * bytes,
                        pixels.constScanLine(y), size_t(r.width()) * bytes);
    }
}

void Canvas::paintRobot(QPainter &p, const QJsonObject &robot, const QPalette &palette) const
{
    const steptimes::Scope timed(steptimes::Step::Robots);
    const int id = robot.value(QLatin1String("id")).toInt(0);
    const RobotRuntime *runtime = m_world->findRobot(id);
    drawRobot(p, robot, id == m_selectedRobot && m_selectedItem < 0, id == m_selectedRobot ? m_selectedSensorPort : -1,
              palette, m_zoom, runtime && runtime->desc ? &runtime->desc->mechanismShape : nullptr);
}

void Canvas::paintEvent(QPaintEvent *event)
{
    const steptimes::Scope timed(steptimes::Step::FieldPaint);
    QPainter p(this);
    // On the window's own picture of the view (not a grab or a render).
    QBackingStore *store = backingStore();
    const bool onWindow = store && p.paintEngine() && p.paintEngine()->paintDevice() == store->paintDevice();
    const QRegion exposed = event->region() & rect();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (m_paintingAhead && onWindow) {
        // The frame was put together just now: its exposed part is copied.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : exposed)
            p.drawImage(r.topLeft(), lastFrame(), r);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_unshown -= exposed;
        // The rotation handle is not drawn while running.
        paintScaleBar(p);
        paintStatusText(p);
        return;
    }
    m_applyingInPaint = true;
    applyPendingDrag();
    m_applyingInPaint = false;
    const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
    PaintLook look(p);
    look.palette = palette().cacheKey();
    look.fontKey = font().key();
    look.widgetDirection = layoutDirection();
    const QJsonObject scene = m_world->scene();
    const QJsonObject run = m_world->snapshot();
    const QJsonValue runItems = run.value(QLatin1String("items"));
    const QJsonArray items = runItems.isArray() ? runItems.toArray() : scene.value(QLatin1String("items")).toArray();
    updateStaticLayer(scene, items);
    FramePaint frame(&p, look, scene, run, items, exposed);
    m_unshown |= makeFrame(frame, raster);
    if (onWindow) {
        m_unshown -= exposed;
        if (raster)
            m_look = std::make_unique<PaintLook>(look);
        // What this paint changed beyond its part of the window follows.
        if (!m_unshown.isEmpty())
            update(m_unshown);
    }

    paintRotationHandle(p, run);
    paintScaleBar(p);
    paintStatusText(p);
}

QRegion Canvas::makeFrame(FramePaint &f, bool raster)
{
    // The kept field is blitted over an opaque still picture, which the
    // direct paint would have blitted too: the pixels come out the same.
    const bool opaque = opaqueField();
    const bool keep = m_layerCaching && opaque;
    FrameKey key;
    if (keep)
        key = frameKey(f.scene, f.run, f.items);
    const bool same = keep && m_frameKeyValid && key == m_frameKey;
    const bool stillAsBefore = m_staticVersion == m_lastFrameStillVersion;
    QRegion changed = rect();
    if (same && stillAsBefore && m_running && m_frameLayer.isNull() && m_composedValid) {
        // While running, a frame shown again is the one put together last
        // (its robots are about to move: no kept field is painted for it).
        f.copyOut(m_composed);
    } else if (same)
        changed = paintKeptField(f);
    else if (opaque && raster)
        changed = paintComposedFrame(f);
    else
        paintFieldDirect(f);
    // The frame of the same key over the same still picture is the one before.
    if (same && stillAsBefore)
        changed = QRegion();
    m_frameKey = std::move(key);
    m_frameKeyValid = keep;
    m_lastFrameStillVersion = m_staticVersion;
    return changed;
}

const QImage &Canvas::lastFrame() const
{
    // A composed frame drops the kept field; a kept one is the last frame.
    return m_frameLayer.isNull() ? m_composed : m_frameLayer;
}

bool Canvas::paintRunFrame()
{
    // Put together as a paint on the window would, with its painter's look;
    // a view that is not shown, not opaque or whose look changed since is
    // painted whole as before.
    if (!m_running || !m_layerCaching || !opaqueField() || !m_look || m_paintingAhead || m_drawing || !isVisible()
        || !updatesEnabled() || m_look->palette != palette().cacheKey() || m_look->fontKey != font().key()
        || m_look->widgetDirection != layoutDirection() || m_unshown == QRegion(rect()))
        return false;
    const steptimes::Scope timed(steptimes::Step::FieldPaint);
    m_applyingInPaint = true;
    applyPendingDrag();
    m_applyingInPaint = false;
    const QJsonObject scene = m_world->scene();
    const QJsonObject run = m_world->snapshot();
    const QJsonValue runItems = run.value(QLatin1String("items"));
    const QJsonArray items = runItems.isArray() ? runItems.toArray() : scene.value(QLatin1String("items")).toArray();
    updateStaticLayer(scene, items);
    FramePaint frame(nullptr, *m_look, scene, run, items, QRegion());
    m_unshown |= makeFrame(frame, true);
    m_unshown &= rect();
    if (!m_unshown.isEmpty()) {
        // Painted now, while the frame is the view's state.
        const QScopedValueRollback ahead(m_paintingAhead, true);
        repaint(m_unshown);
    }
    return true;
}

void Canvas::paintFieldDirect(FramePaint &f)
{
    // Only on the widget's painter (a frame put together ahead never comes here).
    m_frameLayer = QImage();
    m_composedValid = false;
    QPainter &p = *f.p;
    if (m_layerCaching) {
        p.drawImage(0, 0, m_staticLayer);
    } else {
        p.save();
        paintStaticLayer(p, f.scene, f.items, m_staticKey.moving, true, nullptr);
        p.restore();
    }
    paintField(p, f.scene, f.run, f.items, nullptr, m_layerCaching);
}

void Canvas::paintRotationHandle(QPainter &p, const QJsonObject &run)
{
    if (m_tool != QLatin1String("select") || m_running || m_selectedItem >= 0)
        return;
    // The selected robot's record comes from this frame's snapshot.
    const RobotRuntime *runtime = m_world->findRobot(m_selectedRobot);
    const QJsonValue runRobots = run.value(QLatin1String("robots"));
    const qsizetype index = runtime ? runtime - m_world->robots.constData() : -1;
    const QJsonObject selected = runtime && runRobots.isArray() && runRobots.toArray().size() == m_world->robots.size()
                                     ? runRobots.toArray().at(index).toObject()
                                     : m_world->robotTelemetry(m_selectedRobot);
    if (!rotationFrameOf(selected, nullptr))
        return;
    p.save();
    p.translate(rotationHandlePosOf(selected));
    p.setPen(QPen(QColor("#218df0"), 2));
    p.setBrush(QColor("#eef7ff"));
    p.drawEllipse(QPointF(0, 0), 12, 12);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(-7, -7, 14, 14), 560, 4560);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#218df0"));
    p.drawPolygon(QPolygonF{QPointF(7, -7), QPointF(8, 0), QPointF(1, -4)}, Qt::OddEvenFill);
    p.restore();
}

const Canvas::LaidOutText &Canvas::laidOut(LaidOutText &cache, const QString &text, const QPainter &p)
{
    if (cache.text != text) {
        cache.text = text;
        cache.laidOut = QStaticText(text);
        cache.laidOut.setTextFormat(Qt::PlainText);
        cache.laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
        cache.advance = p.fontMetrics().horizontalAdvance(text);
    }
    return cache;
}

void Canvas::paintScaleBar(QPainter &p)
{
    const double z = m_zoom;
    const double bar = scaleBarLength(z);
    p.setFont(m_textFont);
    const LaidOutText &label = laidOut(m_scaleText, scaleBarLabel(bar), p);
    const QPointF anchor(22, height() - 20);
    const double w = std::max(z * bar, double(label.advance));
    QColor panel = palette().color(QPalette::Window);
    panel.setAlpha(240);
    p.setPen(Qt::NoPen);
    p.setBrush(panel);
    p.drawRoundedRect(QRectF(anchor.x() - 8, anchor.y() - 26, w + 16, 35), 3, 3);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
    p.drawLine(anchor, anchor + QPointF(z * bar, 0));
    p.drawLine(anchor + QPointF(0, -4), anchor + QPointF(0, 4));
    p.drawLine(anchor + QPointF(z * bar, -4), anchor + QPointF(z * bar, 4));
    // Its baseline starts at (anchor.x, anchor.y - 8).
    p.drawStaticText(QPointF(anchor.x(), anchor.y() - 8 - p.fontMetrics().ascent()), label.laidOut);
}

void Canvas::paintStatusText(QPainter &p)
{
    // In the scale bar's font.
    p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    const QString status = m_running ? Localization::tr("Программа выполняется")
                           : m_locked ? Localization::tr("Поле заблокировано · объекты и роботы доступны")
                                      : Localization::tr("Крестик: старт · стрелка: поворот · Ctrl 45° · Shift 90°");
    // Right-aligned and centred in the height of its box, clipped to it.
    const QRectF box(150, height() - 26, width() - 165, 18);
    const LaidOutText &text = laidOut(m_statusText, status, p);
    const QFontMetrics metrics = p.fontMetrics();
    const QPointF at(box.right() - text.advance, box.top() + (box.height() - metrics.height()) / 2);
    if (text.advance <= box.width()) {
        p.drawStaticText(at, text.laidOut);
        return;
    }
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    p.drawStaticText(at, text.laidOut);
    p.restore();
}

void Canvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_unshown = rect();
    if (m_autoFit)
        scheduleFit();
}

void Canvas::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_unshown = rect();
    if (!m_viewFitted || m_autoFit)
        scheduleFit();
}

void Canvas::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateOpaquePaint();
}

void Canvas::updateOpaquePaint()
{
    // Every paint covers the whole widget in the opaque window colour, so
    // the background Qt would fill first is painted over anyway.
    setAttribute(Qt::WA_OpaquePaintEvent, palette().color(QPalette::Window).alpha() == 255);
}

} // namespace studio
