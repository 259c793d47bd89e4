// The field view: view transform, tools and modes, selection, and the edit
// history of whole scenes.

#include "canvas/Canvas.h"

#include "canvas/CanvasDetail.h"
#include "canvas/CanvasInternal.h"
#include "core/Clock.h"
#include "core/Localization.h"
#include "world/World.h"

#include <QFrame>
#include <QJsonArray>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace studio {

using namespace canvasdetail;
using namespace canvasinternal;

Canvas::Canvas(World *world, QWidget *parent)
    : QWidget(parent)
    , m_world(world)
    , m_pictures(std::make_unique<Pictures>())
{
    Q_ASSERT_X(m_world->services().clock, "Canvas", "no clock in the world's services");
    Q_ASSERT_X(m_world->services().prompts, "Canvas", "no prompts in the world's services");
    setMinimumSize(320, 260);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setObjectName(QStringLiteral("simulationCanvas"));
    m_textFont = QFont(QStringLiteral("Segoe UI"));
    m_textFont.setPointSizeF(8);
    updateOpaquePaint();
    connect(m_world, &World::advanced, this, &Canvas::onAdvanced);
    connect(m_world, &World::sceneChanged, this, &Canvas::onSceneChanged);
    connect(m_world, &World::fieldEdited, this, &Canvas::onFieldEdited);
    // Whoever emits selectionChanged thereby closes the popup, whose rows belong to the former
    // selection.
    connect(this, &Canvas::selectionChanged, this, &Canvas::hidePropertyPopup);
}

Canvas::~Canvas() = default;

QSize Canvas::sizeHint() const
{
    return QSize(900, 620);
}

int Canvas::cachedPictureCount() const
{
    return m_pictures->cache.count();
}

QPointF Canvas::toField(const QPointF &widgetPoint) const
{
    // The exact inverse of toWidget: with zoom 0.35 and pan (30, 30), widget point (100, 30) is
    // field point (200, 0).
    return (widgetPoint - m_pan) / m_zoom;
}

QPointF Canvas::toWidget(const QPointF &fieldPoint) const
{
    return fieldPoint * m_zoom + m_pan;
}

QPointF Canvas::snapPoint(const QPointF &fieldPoint) const
{
    if (!m_snapToGrid)
        return fieldPoint;
    // Rounds to the nearest 100 mm, halves away from zero: 149 gives 100, 150 gives 200 and -150
    // gives -200.
    return QPointF(std::round(fieldPoint.x() / 100) * 100, std::round(fieldPoint.y() / 100) * 100);
}

void Canvas::onAdvanced()
{
    // The paint under way already shows this change; an update here would ask for a second one.
    if (m_applyingInPaint)
        return;
    if (!m_running) {
        update();
        return;
    }
    const Clock *clock = m_world->services().clock.get();
    const qint64 now = clock ? clock->nowMs() : 0;
    // The initial -1 lets the first step of a run paint at once. Later steps paint directly when
    // more than kRunRepaintMs has passed.
    if (m_lastRunRepaintMs < 0 || now - m_lastRunRepaintMs > kRunRepaintMs) {
        m_lastRunRepaintMs = now;
        if (!paintRunFrame())
            update();
        return;
    }
    // A step inside the window still shows: one repaint at its end.
    if (m_runRepaintPending || !m_world->services().clock)
        return;
    m_runRepaintPending = true;
    // The wait is the rest of the window plus 1 ms, so the strict comparison above would hold when
    // it fires. The pending flag makes further steps in the window share this one timer.
    m_world->services().clock->singleShot(kRunRepaintMs + 1 - (now - m_lastRunRepaintMs), this, [this] {
        m_runRepaintPending = false;
        m_lastRunRepaintMs = m_world->services().clock->nowMs();
        if (!paintRunFrame())
            update();
    });
}

void Canvas::onSceneChanged()
{
    ++m_sceneSerial;
    if (!m_keepPictures)
        m_pictures->cache.clear();
    if (!m_applyingInPaint)
        update();
    // The new scene may have another field size; a view the user has zoomed by hand is left alone.
    if (m_autoFit)
        scheduleFit();
}

void Canvas::hidePropertyPopup()
{
    if (m_propertyPopup)
        m_propertyPopup->hide();
}

void Canvas::setTool(QString tool)
{
    hidePropertyPopup();
    static const QHash<QString, QString> aliases = {{QStringLiteral("pan"), QStringLiteral("select")},
                                                    {QStringLiteral("paint"), QStringLiteral("rect")},
                                                    {QStringLiteral("ellipse"), QStringLiteral("circle")},
                                                    {QStringLiteral("regionRect"), QStringLiteral("zone")},
                                                    {QStringLiteral("regionEllipse"), QStringLiteral("zoneEllipse")}};
    // Kept so that toolChanged goes out for a real change only: "ellipse" while "circle" is active
    // resolves to the same tool and emits nothing. The gesture, cursor and message are still
    // renewed.
    const QString previous = m_tool;
    m_tool = aliases.value(tool, tool);
    endGesture();
    // A zone drawn while zones are hidden would not be seen.
    if (m_tool == QLatin1String("zone") || m_tool == QLatin1String("zoneEllipse"))
        setShowRegions(true);
    const bool select = m_tool == QLatin1String("select");
    setCursor(select ? Qt::ArrowCursor : Qt::CrossCursor);
    emit statusMessage(select
                           ? Localization::tr("Выделение: перетащи объект. Стрелка — поворот; Ctrl — 45°, Shift — 90°.")
                           : Localization::tr("Нарисуй объект мышью. Escape — вернуться к выделению."));
    update();
    if (m_tool != previous)
        emit toolChanged(m_tool);
    if (!select)
        showToolProperties();
}

void Canvas::endGesture()
{
    // A drag in progress is recorded as its release would record it; a turn
    // keeps its last move, unrecorded.
    applyPendingDrag();
    if (m_draggingSelection)
        finishDrag();
    m_drawing = false;
    m_draggingSelection = false;
    m_rotating = false;
    m_startPoseDragRobot = -1;
}

void Canvas::fitToView()
{
    m_autoFit = true;
    // A hidden or tiny widget gives no useful scale. m_autoFit stays set, so a later call can
    // still fit the field.
    if (!isVisible() || width() < 100 || height() < 100) {
        m_viewFitted = false;
        return;
    }
    const QRectF field = fieldRect(m_world->scene());
    m_zoom = fitZoom(size(), field);
    // Solves toWidget(centre) = widget middle for the pan: in a 900 by 620 view at zoom 0.35,
    // centre (1000, 500) gives pan (100, 135).
    m_pan = QPointF(width() / 2.0, height() / 2.0) - field.center() * m_zoom;
    m_viewFitted = true;
    update();
    emit zoomChanged(m_zoom);
}

void Canvas::scheduleFit()
{
    if (m_fitScheduled || !isVisible())
        return;
    m_fitScheduled = true;
    // The zero timer runs once control is back in the event loop, so several scene changes in a
    // row lead to one fit. The conditions are tested again there, because a zoom by hand or hiding
    // the view may have come in between.
    QTimer::singleShot(0, this, [this] {
        m_fitScheduled = false;
        if (m_autoFit && isVisible())
            fitToView();
    });
}

void Canvas::zoomAt(const QPointF &anchor, double factor)
{
    m_autoFit = false;
    // Must be read before m_zoom changes: the pan below is solved so that this field point stays
    // under the anchor.
    const QPointF p = toField(anchor);
    const double fit = fitZoom(size(), fieldRect(m_world->scene()));
    // The usual limits 0.025 and 8 widen to take in the fitting and the current zoom. A huge field
    // that fits at 0.01 can thus be zoomed out that far, and a zoom already outside the limits
    // does not jump.
    const double lower = std::min({0.025, fit, m_zoom});
    const double upper = std::max({8.0, fit, m_zoom});
    if (std::isfinite(factor))
        m_zoom = std::min(std::max(m_zoom * factor, lower), upper);
    m_pan = anchor - p * m_zoom;
    update();
    emit zoomChanged(m_zoom);
}

void Canvas::setGrid(bool enabled)
{
    m_gridVisible = enabled;
    update();
}

void Canvas::setSnap(bool enabled)
{
    m_snapToGrid = enabled;
}

void Canvas::setLocked(bool locked)
{
    m_locked = locked;
    m_drawing = false;
    update();
}

void Canvas::setRunning(bool running)
{
    hidePropertyPopup();
    // m_running still holds the state being left, so it must not be assigned before the gesture is
    // settled. Leaving edit mode applies the last move and records the drag as an undo step; in a
    // run the pending move is dropped.
    if (m_running)
        dropPendingDrag();
    else
        applyPendingDrag();
    if (m_draggingSelection && !m_running)
        finishDrag();
    m_rotating = false;
    m_startPoseDragRobot = -1;
    m_running = running;
    m_drawing = false;
    m_draggingSelection = false;
    update();
}

void Canvas::setShowRegions(bool enabled)
{
    if (enabled == m_showRegions)
        return;
    m_showRegions = enabled;
    // A hidden zone must not stay selected, where edits would reach something the user cannot see.
    // The size test guards against an index the scene no longer has.
    if (!enabled && m_selectedItem >= 0) {
        const QJsonArray items = m_world->scene().value(QLatin1String("items")).toArray();
        if (m_selectedItem < items.size()
            && items.at(m_selectedItem).toObject().value(QLatin1String("type")).toString() == QLatin1String("zone")) {
            m_selectedItem = -1;
            m_selectedPoint = -1;
            m_draggingSelection = false;
            emit selectionChanged();
        }
    }
    update();
    emit showRegionsChanged(enabled);
}

void Canvas::setColor(QColor color)
{
    // An unchanged colour emits nothing, so a colour control connected in both directions does not
    // loop.
    if (!color.isValid() || color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged(m_color);
}

void Canvas::setStrokeWidth(double millimetres)
{
    // NaN has to be turned away first, since std::clamp would pass it through.
    if (!std::isfinite(millimetres))
        return;
    const double w = std::clamp(millimetres, 1.0, 500.0);
    // Compared after clamping: 600 and then 900 both mean 500, and the second call emits nothing.
    if (qFuzzyCompare(w, m_strokeWidth))
        return;
    m_strokeWidth = w;
    update();
    emit strokeWidthChanged(w);
}

void Canvas::zoomIn()
{
    zoomAt(QPointF((width() - 1) / 2, (height() - 1) / 2), 1.2);
}

void Canvas::zoomOut()
{
    // The factor is 1/1.2, so zooming in and then out returns to the same scale unless a limit
    // intervened.
    zoomAt(QPointF((width() - 1) / 2, (height() - 1) / 2), 0.8333333333333334);
}

void Canvas::setSelectedRobot(int robotId)
{
    // With an item selected, even the same robot goes on below, to clear the item and announce it.
    if (robotId == m_selectedRobot && m_selectedItem < 0) {
        update();
        return;
    }
    m_selectedRobot = robotId;
    m_selectedItem = -1;
    m_selectedSensorPort = -1;
    update();
    emit selectedRobotChanged(robotId);
    emit selectionChanged();
}

void Canvas::selectSensor(int robotId, int port)
{
    const QJsonObject robot = m_world->robot(robotId);
    // Port 0 must be refused here: a sensor record without a port reads as 0 below and would match
    // it. A port with no sensor fitted leaves the selection as it was and emits nothing.
    if (port < 1 || port > canvasSensorPortCount(robot))
        return;
    for (const QJsonValue &v : robot.value(QLatin1String("sensors")).toArray()) {
        if (v.toObject().value(QLatin1String("port")).toInt(0) != port)
            continue;
        m_selectedRobot = robotId;
        m_selectedItem = -1;
        m_selectedSensorPort = port;
        m_selectedPoint = -1;
        m_robotHit = true;
        emit selectedRobotChanged(robotId);
        emit selectionChanged();
        update();
        return;
    }
}

// History.

void Canvas::commitScene(const QJsonObject &scene, int editedRobotId)
{
    QString error;
    // A refusal reaches the user as a message, not the caller as a result; recordUndo finds out by
    // comparing scenes.
    if (!m_world->updateScene(scene, &error, editedRobotId))
        emit statusMessage(error);
    update();
}

void Canvas::recordUndo(const QJsonObject &before)
{
    // Compares with the world's present scene, so it belongs after the commit. An edit that
    // changed nothing adds no step and keeps the redo stack.
    if (before == m_world->scene())
        return;
    m_undoStack.append(before);
    while (m_undoStack.size() > kMaxUndo)
        m_undoStack.removeFirst();
    // Redo snapshots are whole scenes from before this edit; restoring one would wipe the edit
    // out.
    m_redoStack.clear();
    emit sceneEdited();
}

// Serves undo and redo alike, with the stacks swapped. The source stack must not be empty, as
// takeLast needs an element; both callers test that first. The present scene is read before
// updateScene replaces it, and becomes the step back in the other direction.
bool Canvas::restoreSnapshot(QList<QJsonObject> &from, QList<QJsonObject> &to)
{
    const QJsonObject current = m_world->scene();
    const QJsonObject snapshot = from.takeLast();
    QString error;
    if (!m_world->updateScene(snapshot, &error, -1)) {
        // Refused: both stacks stay as they were.
        from.append(snapshot);
        emit statusMessage(error);
        update();
        return false;
    }
    to.append(current);
    return true;
}

void Canvas::undo()
{
    if (m_running || m_undoStack.isEmpty() || !restoreSnapshot(m_undoStack, m_redoStack))
        return;
    update();
    emit sceneEdited();
    // Sent although the selected indices are unchanged, because what they point at may differ in
    // the restored scene.
    emit selectionChanged();
}

void Canvas::redo()
{
    if (m_running || m_redoStack.isEmpty() || !restoreSnapshot(m_redoStack, m_undoStack))
        return;
    update();
    emit sceneEdited();
    emit selectionChanged();
}

void Canvas::clearHistory()
{
    // No selectionChanged is emitted here, so the popup has to be closed directly.
    hidePropertyPopup();
    m_undoStack.clear();
    m_redoStack.clear();
    m_selectedItem = -1;
    m_selectedSensorPort = -1;
    update();
}

} // namespace studio
