#include "canvas/Canvas.h"

#include "canvas/CanvasDetail.h"
#include "core/Clock.h"
#include "core/Localization.h"
#include "devices/CarGeometry.h"
#include "devices/CurvedWalls.h"
#include "devices/MechanismGeometry.h"
#include "devices/QueltaPresets.h"
#include "devices/SensorCatalog.h"
#include "devices/RobotGeometry.h"
#include "world/SensorGeometry.h"
#include "world/FloorImage.h"
#include "world/World.h"
#include "world/model/RobotRecord.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QJsonArray>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPathStroker>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>

namespace studio {

using namespace canvasdetail;

namespace {

constexpr int kMaxUndo = 80;
constexpr qint64 kRunRepaintMs = 15;
constexpr qint64 kMaxBackgroundBytes = 20ll * 1024 * 1024;
// Pool threads that put one frame together at most.
constexpr int kPaintThreads = 4;

double num(const QJsonObject &o, const char *key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

int robotIndex(const QJsonArray &robots, int id)
{
    for (qsizetype i = 0; i < robots.size(); ++i) {
        if (robots.at(i).toObject().value(QLatin1String("id")).toInt(0) == id)
            return int(i);
    }
    return -1;
}

const char *const kPairs[4][2] = {{"x", "y"}, {"x2", "y2"}, {"cx1", "cy1"}, {"cx2", "cy2"}};

bool hasPair(const QJsonObject &o, int k)
{
    return o.contains(QLatin1String(kPairs[k][0])) || o.contains(QLatin1String(kPairs[k][1]));
}

void setPair(QJsonObject &o, int k, const QPointF &p)
{
    o.insert(QLatin1String(kPairs[k][0]), p.x());
    o.insert(QLatin1String(kPairs[k][1]), p.y());
}

QPointF pairOf(const QJsonObject &o, int k)
{
    return QPointF(num(o, kPairs[k][0], 0), num(o, kPairs[k][1], 0));
}

QJsonArray pointArray(const QPointF &p)
{
    return QJsonArray{p.x(), p.y()};
}

double directionDegrees(const QPointF &a, const QPointF &b)
{
    return std::atan2(b.y() - a.y(), b.x() - a.x()) * 180.0 / M_PI;
}

double angleStep(Qt::KeyboardModifiers mods)
{
    return (mods & Qt::ShiftModifier) ? 90 : (mods & Qt::ControlModifier) ? 45 : 0;
}

bool strokedContains(const QPainterPath &path, double width, const QPointF &p)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    return stroker.createStroke(path).contains(p);
}

} // namespace

struct Canvas::Pictures
{
    FieldPixmapCache cache;
};

Canvas::Canvas(World *world, QWidget *parent)
    : QWidget(parent), m_world(world), m_pictures(std::make_unique<Pictures>())
{
    Q_ASSERT_X(m_world->services().clock, "Canvas", "no clock in the world's services");
    Q_ASSERT_X(m_world->services().prompts, "Canvas", "no prompts in the world's services");
    setMinimumSize(320, 260);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setObjectName(QStringLiteral("simulationCanvas"));
    updateOpaquePaint();
    connect(m_world, &World::advanced, this, &Canvas::onAdvanced);
    connect(m_world, &World::sceneChanged, this, &Canvas::onSceneChanged);
    connect(m_world, &World::fieldEdited, this, &Canvas::onFieldEdited);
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
    return QPointF(std::round(fieldPoint.x() / 100) * 100, std::round(fieldPoint.y() / 100) * 100);
}

void Canvas::onAdvanced()
{
    if (m_applyingInPaint)
        return;
    if (!m_running) {
        update();
        return;
    }
    const Clock *clock = m_world->services().clock.get();
    const qint64 now = clock ? clock->nowMs() : 0;
    if (m_lastRunRepaintMs < 0 || now - m_lastRunRepaintMs > kRunRepaintMs) {
        m_lastRunRepaintMs = now;
        update();
        return;
    }
    // A step inside the window still shows: one repaint at its end.
    if (m_runRepaintPending || !m_world->services().clock)
        return;
    m_runRepaintPending = true;
    m_world->services().clock->singleShot(kRunRepaintMs + 1 - (now - m_lastRunRepaintMs), this, [this] {
        m_runRepaintPending = false;
        m_lastRunRepaintMs = m_world->services().clock->nowMs();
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
    const QString previous = m_tool;
    m_tool = aliases.value(tool, tool);
    endGesture();
    if (m_tool == QLatin1String("zone") || m_tool == QLatin1String("zoneEllipse"))
        setShowRegions(true);
    const bool select = m_tool == QLatin1String("select");
    setCursor(select ? Qt::ArrowCursor : Qt::CrossCursor);
    emit statusMessage(select ? Localization::tr("Выделение: перетащи объект. Стрелка — поворот; Ctrl — 45°, Shift — 90°.")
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
    if (!isVisible() || width() < 100 || height() < 100) {
        m_viewFitted = false;
        return;
    }
    const QRectF field = fieldRect(m_world->scene());
    m_zoom = fitZoom(size(), field);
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
    QTimer::singleShot(0, this, [this] {
        m_fitScheduled = false;
        if (m_autoFit && isVisible())
            fitToView();
    });
}

void Canvas::zoomAt(const QPointF &anchor, double factor)
{
    m_autoFit = false;
    const QPointF p = toField(anchor);
    const double fit = fitZoom(size(), fieldRect(m_world->scene()));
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
    if (!color.isValid() || color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged(m_color);
}

void Canvas::setStrokeWidth(double millimetres)
{
    if (!std::isfinite(millimetres))
        return;
    const double w = std::clamp(millimetres, 1.0, 500.0);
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
    zoomAt(QPointF((width() - 1) / 2, (height() - 1) / 2), 0.8333333333333334);
}

void Canvas::setSelectedRobot(int robotId)
{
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

bool Canvas::applyRobotConfiguration(int robotId, QJsonObject configuration)
{
    if (m_running)
        return false;
    const QJsonObject before = m_world->scene();
    QJsonObject after = before;
    QJsonArray robots = after.value(QLatin1String("robots")).toArray();
    const int i = robotIndex(robots, robotId);
    if (i < 0)
        return false;
    const QJsonObject existing = robots.at(i).toObject();
    QJsonObject updated = configuration;
    updated.insert(QStringLiteral("id"), robotId);
    for (const char *key : {"x", "y", "angle", "startPose"}) {
        if (existing.contains(QLatin1String(key)))
            updated.insert(QLatin1String(key), existing.value(QLatin1String(key)));
        else
            updated.remove(QLatin1String(key));
    }
    if (updated == existing)
        return true;
    robots.replace(i, updated);
    after.insert(QStringLiteral("robots"), robots);
    QString error;
    if (!m_world->updateScene(after, &error, -1)) {
        emit statusMessage(error);
        return false;
    }
    recordUndo(before);
    emit selectionChanged();
    update();
    return true;
}

void Canvas::selectRobotPart(int robotId, int port)
{
    m_selectedRobot = robotId;
    m_selectedItem = -1;
    m_selectedSensorPort = port;
    setTool(QStringLiteral("select"));
    emit selectedRobotChanged(robotId);
    emit selectionChanged();
}

bool Canvas::editRobotDescription(int robotId, const std::function<bool(QJsonObject &robot)> &edit)
{
    const QJsonObject before = m_world->scene();
    QJsonObject after = before;
    QJsonArray robots = after.value(QLatin1String("robots")).toArray();
    const int i = robotIndex(robots, robotId);
    if (i < 0)
        return false;
    QJsonObject robot = robots.at(i).toObject();
    if (!edit(robot))
        return false;
    robots.replace(i, robot);
    after.insert(QStringLiteral("robots"), robots);
    commitScene(after, -1);
    recordUndo(before);
    return true;
}

void Canvas::installSensor(int robotId, int port, QString type)
{
    const QJsonObject current = m_world->robot(robotId);
    if (m_running || port < 1 || port > canvasSensorPortCount(current))
        return;
    const QString t = type.toLower();
    const bool none = t.isEmpty() || t == QLatin1String("none");
    if (!none) {
        QStringList accepted;
        const QString controller = current.value(QLatin1String("controller")).toString();
        if (isQueltaRobot(current) || controller == QLatin1String("NXT") || controller == QLatin1String("SPIKE")) {
            for (const SensorKind &kind : sensorCatalog(current))
                accepted.append(kind.id);
        } else {
            accepted = {"color", "light", "nxt_light", "ultrasonic", "sonar", "touch", "nxt_touch", "nxt_sound",
                        "gyro", "ir", "energy", "i2c", "nxt_color", "nxt_ultrasonic", "nxt_i2c", "irseeker", "compass"};
        }
        if (!accepted.contains(t))
            return;
    }
    const bool edited = editRobotDescription(robotId, [&](QJsonObject &robot) {
        QJsonArray sensors = robot.value(QLatin1String("sensors")).toArray();
        QJsonObject profiles = robot.value(QLatin1String("sensorPortProfiles")).toObject();
        const QString key = QString::number(port);
        QJsonObject record = profiles.value(key).toObject();
        if (!record.isEmpty()) {
            record.insert(QStringLiteral("port"), port);
            record.insert(QStringLiteral("type"), t);
        } else {
            record = QJsonObject{{QStringLiteral("port"), port},
                                 {QStringLiteral("type"), t},
                                 {QStringLiteral("x"), num(robot, "bodyOffsetX", 0) + num(robot, "bodyLength", 160) / 2 + 70},
                                 {QStringLiteral("y"), 45 * (port - 2.5)},
                                 {QStringLiteral("angle"), 0}};
        }
        const QString portName = robot.value(QLatin1String("sensorNames")).toObject().value(key).toString();
        if (!portName.isEmpty())
            record.insert(QStringLiteral("name"), portName);
        int existing = -1;
        for (qsizetype k = 0; k < sensors.size(); ++k) {
            if (sensors.at(k).toObject().value(QLatin1String("port")).toInt(0) == port) {
                existing = int(k);
                record = sensors.at(k).toObject();
                if (!none)
                    record.insert(QStringLiteral("type"), t);
                break;
            }
        }
        if (record.value(QLatin1String("name")).toString().isEmpty() && !portName.isEmpty())
            record.insert(QStringLiteral("name"), portName);
        record.insert(QStringLiteral("platform"), robot.value(QLatin1String("platform")).toString(QStringLiteral("ev3")));
        record.insert(QStringLiteral("controller"), robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3")));
        if (existing >= 0 || !none)
            profiles.insert(key, record);
        robot.insert(QStringLiteral("sensorPortProfiles"), profiles);
        if (none && existing >= 0)
            sensors.removeAt(existing);
        else if (!none && existing >= 0)
            sensors.replace(existing, record);
        else if (!none)
            sensors.append(record);
        robot.insert(QStringLiteral("sensors"), sensors);
        return true;
    });
    if (edited)
        selectRobotPart(robotId, none ? -1 : port);
}

void Canvas::installMotor(int robotId, QString port, QString type)
{
    const QString letter = port.toUpper();
    const QString t = type.toLower();
    const bool none = t.isEmpty() || t == QLatin1String("none");
    const QJsonObject current = m_world->robot(robotId);
    if (m_running || letter.size() != 1 || letter.at(0) < QLatin1Char('A')
        || letter.at(0).unicode() - u'A' + 1 > canvasMotorPortCount(current))
        return;
    const QStringList accepted = isQueltaRobot(current) ? QStringList{"standard", "sport"} + queltaMotorPartNumbers()
                                                        : QStringList{"large", "medium"};
    if (!none && !accepted.contains(t))
        return;
    const bool edited = editRobotDescription(robotId, [&](QJsonObject &robot) {
        QJsonArray devices = robot.value(QLatin1String("motorDevices")).toArray();
        const QString role = letter == robot.value(QLatin1String("leftPort")).toString()    ? QStringLiteral("left")
                             : letter == robot.value(QLatin1String("rightPort")).toString() ? QStringLiteral("right")
                                                                                           : QStringLiteral("aux");
        const double track = num(robot, "track", 120);
        const double x = role == QLatin1String("aux") ? num(robot, "bodyOffsetX", 0) - num(robot, "bodyLength", 160) / 2 - 65 : 0;
        const double y = role == QLatin1String("left")    ? -(38 + track / 2)
                         : role == QLatin1String("right") ? 38 + track / 2
                                                          : 42 * (letter.at(0).unicode() - u'A' - 1.5);
        const bool reverse = role == QLatin1String("left")    ? robot.value(QLatin1String("reverseLeft")).toBool(false)
                             : role == QLatin1String("right") ? robot.value(QLatin1String("reverseRight")).toBool(false)
                                                              : false;
        QJsonObject record{{QStringLiteral("port"), letter}, {QStringLiteral("type"), t}, {QStringLiteral("role"), role},
                           {QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("angle"), 0},
                           {QStringLiteral("reverse"), reverse}};
        int existing = -1;
        for (qsizetype k = 0; k < devices.size(); ++k) {
            if (devices.at(k).toObject().value(QLatin1String("port")).toString() == letter) {
                existing = int(k);
                record = devices.at(k).toObject();
                record.insert(QStringLiteral("type"), t);
                break;
            }
        }
        QJsonObject types = robot.value(QLatin1String("motorTypes")).toObject();
        if (none) {
            if (existing >= 0)
                devices.removeAt(existing);
            types.insert(letter, QStringLiteral("none"));
        } else {
            if (existing >= 0)
                devices.replace(existing, record);
            else
                devices.append(record);
            types.insert(letter, t);
        }
        robot.insert(QStringLiteral("motorDevices"), devices);
        robot.insert(QStringLiteral("motorTypes"), types);
        return true;
    });
    if (edited)
        selectRobotPart(robotId, -1);
}

void Canvas::applySensorSettings(int robotId, int port, QJsonObject sensor)
{
    if (m_running || port < 1 || port > canvasSensorPortCount(m_world->robot(robotId)))
        return;
    const bool edited = editRobotDescription(robotId, [&](QJsonObject &robot) {
        QJsonArray sensors = robot.value(QLatin1String("sensors")).toArray();
        for (qsizetype k = 0; k < sensors.size(); ++k) {
            QJsonObject record = sensors.at(k).toObject();
            if (record.value(QLatin1String("port")).toInt(0) != port)
                continue;
            for (auto it = sensor.begin(); it != sensor.end(); ++it) {
                static const QStringList kept{"port", "x", "y", "angle", "platform"};
                if (!kept.contains(it.key()))
                    record.insert(it.key(), it.value());
            }
            const QString key = QString::number(port);
            if (sensor.contains(QLatin1String("name"))) {
                QJsonObject names = robot.value(QLatin1String("sensorNames")).toObject();
                names.insert(key, record.value(QLatin1String("name")));
                robot.insert(QStringLiteral("sensorNames"), names);
            }
            sensors.replace(k, record);
            robot.insert(QStringLiteral("sensors"), sensors);
            QJsonObject profiles = robot.value(QLatin1String("sensorPortProfiles")).toObject();
            profiles.insert(key, record);
            robot.insert(QStringLiteral("sensorPortProfiles"), profiles);
            return true;
        }
        return false;
    });
    if (edited)
        emit selectionChanged();
}

void Canvas::contextMenuEvent(QContextMenuEvent *event)
{
    if (vectorLength(QPointF(event->pos()) - m_pressPos) > 5)
        return;
    selectAt(toField(QPointF(event->pos())));
    showContextMenu(event->globalPos());
    event->accept();
}

QMenu *Canvas::buildContextMenu(const QPoint &globalPosition)
{
    auto *menu = new QMenu(this);
    const QJsonArray items = m_world->scene().value(QLatin1String("items")).toArray();
    if (m_selectedItem >= 0) {
        const bool exists = m_selectedItem < items.size();
        const QJsonObject item = exists ? items.at(m_selectedItem).toObject() : QJsonObject();
        const bool editable = exists && canEditItem(item);
        menu->addAction(Localization::tr("Свойства…"), this, &Canvas::showSelectionProperties)->setEnabled(editable);
        menu->addAction(Localization::tr("Дублировать · Ctrl+D"), this, &Canvas::duplicateSelection)->setEnabled(editable);
        menu->addAction(Localization::tr("Удалить · Delete"), this, &Canvas::deleteSelection)->setEnabled(editable);
        if (item.value(QLatin1String("type")).toString() == QLatin1String("ball")) {
            QMenu *balls = menu->addMenu(Localization::tr("Тип мяча"));
            balls->setEnabled(editable);
            const std::pair<const char *, QString> types[] = {{"tennis", Localization::tr("Теннисный · 67 мм")},
                                                              {"plastic", Localization::tr("Пластиковый · 50 мм")},
                                                              {"pingpong", Localization::tr("Пинг-понг · 40 мм")}};
            for (const auto &[key, text] : types) {
                const QString k = QString::fromLatin1(key);
                balls->addAction(text, this, [this, k] { setBallType(k); });
            }
        }
        menu->addSeparator();
    } else if (m_selectedSensorPort > 0) {
        const int robot = m_selectedRobot, port = m_selectedSensorPort;
        menu->addAction(Localization::tr("Настройки датчика…"), this, [this, robot, port, globalPosition] {
                emit sensorSettingsRequested(robot, port, globalPosition);
            })->setEnabled(!m_running);
        menu->addAction(Localization::tr("Выровнять датчики симметрично"), this, &Canvas::alignSensorsSymmetrically)
            ->setEnabled(!m_running);
        menu->addAction(Localization::tr("Удалить датчик · Delete"), this, &Canvas::deleteSelection)->setEnabled(!m_running);
        menu->addSeparator();
    } else if (m_selectedSensorPort == -2) {
        menu->addAction(Localization::tr("Удалить механизм · Delete"), this, &Canvas::deleteSelection)->setEnabled(!m_running);
        menu->addSeparator();
    }
    return menu;
}

void Canvas::showContextMenu(const QPoint &globalPosition)
{
    QMenu *menu = buildContextMenu(globalPosition);
    bool any = false;
    for (QAction *action : menu->actions())
        any |= !action->isSeparator();
    if (any)
        menu->exec(globalPosition);
    delete menu;
}

void Canvas::setBallType(const QString &key)
{
    const QJsonObject before = m_world->scene();
    QJsonObject after = before;
    QJsonArray items = after.value(QLatin1String("items")).toArray();
    if (m_selectedItem < 0 || m_selectedItem >= items.size())
        return;
    QJsonObject item = items.at(m_selectedItem).toObject();
    const double radius = key == QLatin1String("tennis") ? 33.5 : key == QLatin1String("plastic") ? 25 : 20;
    const QString colour = key == QLatin1String("tennis")    ? QStringLiteral("#bdcf45")
                           : key == QLatin1String("plastic") ? QStringLiteral("#e34743")
                                                             : QStringLiteral("#ef9c44");
    item.insert(QStringLiteral("profile"), key);
    item.insert(QStringLiteral("ballType"), key);
    item.insert(QStringLiteral("radius"), radius);
    item.insert(QStringLiteral("color"), colour);
    items.replace(m_selectedItem, item);
    after.insert(QStringLiteral("items"), items);
    commitScene(after, -1);
    recordUndo(before);
}

void Canvas::alignSensorsSymmetrically()
{
    if (m_running || m_selectedSensorPort < 0)
        return;
    const QJsonObject before = m_world->scene();
    QJsonObject after = before;
    QJsonArray robots = after.value(QLatin1String("robots")).toArray();
    const int i = robotIndex(robots, m_selectedRobot);
    if (i >= 0) {
        QJsonObject robot = robots.at(i).toObject();
        QJsonArray sensors = robot.value(QLatin1String("sensors")).toArray();
        int selected = -1;
        for (qsizetype k = 0; k < sensors.size(); ++k) {
            if (sensors.at(k).toObject().value(QLatin1String("port")).toInt(0) == m_selectedSensorPort)
                selected = int(k);
        }
        if (selected >= 0) {
            const QJsonObject s = sensors.at(selected).toObject();
            for (qsizetype k = 0; k < sensors.size(); ++k) {
                QJsonObject other = sensors.at(k).toObject();
                if (other.value(QLatin1String("port")).toInt(0) == m_selectedSensorPort
                    || other.value(QLatin1String("type")) != s.value(QLatin1String("type")))
                    continue;
                other.insert(QStringLiteral("x"), num(s, "x", 0));
                other.insert(QStringLiteral("y"), -num(s, "y", 0));
                other.insert(QStringLiteral("angle"), -num(s, "angle", 0));
                sensors.replace(k, other);
                robot.insert(QStringLiteral("sensors"), sensors);
                robots.replace(i, robot);
                after.insert(QStringLiteral("robots"), robots);
                break;
            }
        }
    }
    commitScene(after, -1);
    recordUndo(before);
    emit selectionChanged();
}

bool Canvas::rotationFrame(RotationFrame *frame) const
{
    if (m_selectedItem >= 0)
        return false;
    // The selected robot as currently shown (its run-time record).
    return rotationFrameOf(m_world->robotTelemetry(m_selectedRobot), frame);
}

bool Canvas::rotationFrameOf(const QJsonObject &robot, RotationFrame *frame) const
{
    if (m_selectedItem >= 0 || robot.isEmpty())
        return false;
    const bool car = isCarDrive(robot);
    const double length = num(robot, "bodyLength", car ? 311.6 : 124);
    const double width = num(robot, "bodyWidth", car ? 180 : 164);
    const QPointF pos(num(robot, "x", 0), num(robot, "y", 0));
    const double heading = num(robot, "angle", 0);
    RotationFrame f{pos, heading, std::max(0.65 * length, 0.5 * width) + 24 / m_zoom};
    if (m_selectedSensorPort >= 0) {
        bool found = false;
        for (const QJsonValue &v : robot.value(QLatin1String("sensors")).toArray()) {
            const QJsonObject s = v.toObject();
            if (s.value(QLatin1String("port")).toInt(0) != m_selectedSensorPort)
                continue;
            const QRectF r = sensorBoundingRect(s);
            f = {pos + rotateVector(QPointF(num(s, "x", 0), num(s, "y", 0)), heading), num(s, "angle", 0),
                 std::hypot(r.width(), r.height()) / 2 + 22 / m_zoom};
            found = true;
            break;
        }
        if (!found)
            return false;
    } else if (m_selectedSensorPort == -2) {
        const QJsonObject mech = robot.value(QLatin1String("mechanism")).toObject();
        if (mech.isEmpty())
            return false;
        const QPointF m(num(mech, "x", length / 2 + num(robot, "bodyOffsetX", 0)), num(mech, "y", 0));
        const double opening = num(robot, "mechanismAngle", num(mech, "initialAngle", 0));
        const RobotRuntime *runtime = m_world->findRobot(m_selectedRobot);
        const QRectF outline = polygonsToPath(runtime && runtime->desc
                                                  ? mechanismShapePolygons(runtime->desc->mechanismShape, opening, 0)
                                                  : mechanismPolygons(robot, opening, 0))
                                   .boundingRect();
        double reach = 0;
        for (const QPointF &c : {outline.topLeft(), outline.topRight(), outline.bottomLeft(), outline.bottomRight()})
            reach = std::max(reach, vectorLength(c - m));
        f = {pos + rotateVector(m, heading), num(mech, "angle", 0), reach + 22 / m_zoom};
    }
    if (frame)
        *frame = f;
    return true;
}

QPointF Canvas::rotationHandlePos() const
{
    if (m_selectedItem >= 0)
        return QPointF(-1000, -1000);
    return rotationHandlePosOf(m_world->robotTelemetry(m_selectedRobot));
}

QPointF Canvas::rotationHandlePosOf(const QJsonObject &robot) const
{
    RotationFrame frame;
    if (!rotationFrameOf(robot, &frame))
        return QPointF(-1000, -1000);
    double direction = frame.angle;
    if (m_selectedSensorPort != -1)
        direction += num(robot, "angle", 0);
    return toWidget(frame.pivot + rotateVector(QPointF(frame.radius, 0), direction));
}

QJsonObject Canvas::rotateSelectionTo(QJsonObject scene, const QPointF &position, double angle) const
{
    const double a = reduceAngle(angle);
    QJsonArray robots = scene.value(QLatin1String("robots")).toArray();
    const int i = robotIndex(robots, m_selectedRobot);
    if (i < 0)
        return scene;
    QJsonObject robot = robots.at(i).toObject();
    if (m_selectedSensorPort >= 0) {
        QJsonArray sensors = robot.value(QLatin1String("sensors")).toArray();
        for (qsizetype k = 0; k < sensors.size(); ++k) {
            QJsonObject s = sensors.at(k).toObject();
            if (s.value(QLatin1String("port")).toInt(0) == m_selectedSensorPort) {
                s.insert(QStringLiteral("angle"), a);
                sensors.replace(k, s);
            }
        }
        robot.insert(QStringLiteral("sensors"), sensors);
    } else if (m_selectedSensorPort == -2) {
        QJsonObject mech = robot.value(QLatin1String("mechanism")).toObject();
        mech.insert(QStringLiteral("angle"), a);
        robot.insert(QStringLiteral("mechanism"), mech);
    } else {
        robot.insert(QStringLiteral("startPose"), startPoseOf(robot));
        robot.insert(QStringLiteral("x"), position.x());
        robot.insert(QStringLiteral("y"), position.y());
        robot.insert(QStringLiteral("angle"), a);
    }
    robots.replace(i, robot);
    scene.insert(QStringLiteral("robots"), robots);
    return scene;
}

void Canvas::paintStartMarkers(QPainter &p, const QJsonObject &scene, const QRect *damage) const
{
    for (const QJsonValue &v : scene.value(QLatin1String("robots")).toArray())
        paintStartMarker(p, v.toObject(), damage);
}

void Canvas::paintStartMarker(QPainter &p, const QJsonObject &robot, const QRect *damage) const
{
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
        const QPointF corner = p.deviceTransform().map(at) - QPointF(picture.width() / 2 + 0.5, picture.height() / 2 + 0.5);
        p.resetTransform();
        p.drawImage(QPointF(std::round(corner.x()), std::round(corner.y())), picture);
    } else {
        draw(p, at);
    }
    p.restore();
}

bool Canvas::startPoseMarkerHit(const QPointF &w)
{
    const QJsonArray robots = m_sceneAtPress.value(QLatin1String("robots")).toArray();
    for (qsizetype i = robots.size() - 1; i >= 0; --i) {
        const QJsonObject robot = robots.at(i).toObject();
        const QJsonObject pose = startPoseOf(robot);
        const QPointF local =
            rotateVector(w - toWidget(QPointF(num(pose, "x", 0), num(pose, "y", 0))), -num(pose, "angle", 0));
        const double length = startMarkerLength(robot, m_zoom);
        const bool tip = vectorLength(local - QPointF(length - 3, 0)) <= 10;
        const double ax = std::abs(local.x()), ay = std::abs(local.y());
        const bool body = (ax <= 13 && ay <= 6) || (ay <= 13 && ax <= 6)
                          || (local.x() >= 0 && local.x() < length - 10 && ay <= 6);
        if (!tip && !body)
            continue;
        const int id = robot.value(QLatin1String("id")).toInt(0);
        setSelectedRobot(id);
        m_selectedSensorPort = -1;
        m_startPoseDragRobot = id;
        m_startPoseRotating = tip;
        m_startPoseAtPress = m_startPoseDragged = pose;
        setCursor(Qt::ClosedHandCursor);
        return true;
    }
    return false;
}

// History.

void Canvas::commitScene(const QJsonObject &scene, int editedRobotId)
{
    QString error;
    if (!m_world->updateScene(scene, &error, editedRobotId))
        emit statusMessage(error);
    update();
}

void Canvas::recordUndo(const QJsonObject &before)
{
    if (before == m_world->scene())
        return;
    m_undoStack.append(before);
    while (m_undoStack.size() > kMaxUndo)
        m_undoStack.removeFirst();
    m_redoStack.clear();
    emit sceneEdited();
}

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
    hidePropertyPopup();
    m_undoStack.clear();
    m_redoStack.clear();
    m_selectedItem = -1;
    m_selectedSensorPort = -1;
    update();
}

// Items.

bool Canvas::canEditItem(const QJsonObject &item) const
{
    if (m_running)
        return false;
    if (m_locked) {
        const QString type = item.value(QLatin1String("type")).toString();
        return type == QLatin1String("can") || type == QLatin1String("ball");
    }
    return true;
}

QJsonObject Canvas::newItemFromDrag(const QPointF &start, const QPointF &end) const
{
    const QString colorName = m_color.name(QColor::HexRgb);
    QJsonObject item{{QStringLiteral("type"), m_tool}, {QStringLiteral("color"), colorName}};
    const bool curve = m_tool == QLatin1String("curve") || m_tool == QLatin1String("curvedWall");
    if (m_tool == QLatin1String("line") || m_tool == QLatin1String("wall") || curve) {
        setPair(item, 0, start);
        setPair(item, 1, end);
        item.insert(QStringLiteral("width"), m_strokeWidth);
        if (curve) {
            const QPointF d = end - start;
            const QPointF o(-0.35 * d.y(), 0.35 * d.x());
            setPair(item, 2, start + d / 3 + o);
            setPair(item, 3, start + 2 * d / 3 - o);
        }
        if (m_tool == QLatin1String("curvedWall"))
            item.insert(QStringLiteral("strokeWidth"), m_strokeWidth);
        return item;
    }
    if (m_tool == QLatin1String("can") || m_tool == QLatin1String("ball")) {
        setPair(item, 0, start);
        item.insert(QStringLiteral("radius"), m_tool == QLatin1String("can") ? 33 : 34);
        if (m_tool == QLatin1String("ball")) {
            item.insert(QStringLiteral("profile"), QStringLiteral("tennis"));
            item.insert(QStringLiteral("ballType"), QStringLiteral("tennis"));
        }
        return item;
    }
    const QRectF r = QRectF(start, end).normalized();
    item.insert(QStringLiteral("x"), r.x());
    item.insert(QStringLiteral("y"), r.y());
    item.insert(QStringLiteral("width"), std::max(r.width(), 10.0));
    item.insert(QStringLiteral("height"), std::max(r.height(), 10.0));
    if (m_tool == QLatin1String("zone") || m_tool == QLatin1String("zoneEllipse")) {
        item.insert(QStringLiteral("type"), QStringLiteral("zone"));
        item.insert(QStringLiteral("name"), QStringLiteral("Зона"));
        item.insert(QStringLiteral("kind"),
                    m_tool == QLatin1String("zone") ? QStringLiteral("rectangle") : QStringLiteral("ellipse"));
    }
    return item;
}

// Selection commands.

void Canvas::deleteSelection()
{
    if (m_running)
        return;
    const QJsonObject before = m_world->scene();
    QJsonObject after = before;
    QJsonArray items = after.value(QLatin1String("items")).toArray();
    QJsonArray robots = after.value(QLatin1String("robots")).toArray();
    if (m_selectedItem >= 0) {
        if (m_selectedItem < items.size() && canEditItem(items.at(m_selectedItem).toObject())) {
            items.removeAt(m_selectedItem);
            after.insert(QStringLiteral("items"), items);
            m_selectedItem = -1;
        }
    } else if (m_selectedSensorPort == -2 || m_selectedSensorPort >= 0) {
        const int i = robotIndex(robots, m_selectedRobot);
        if (i >= 0) {
            QJsonObject robot = robots.at(i).toObject();
            if (m_selectedSensorPort == -2) {
                robot.remove(QStringLiteral("mechanism"));
            } else {
                QJsonArray sensors = robot.value(QLatin1String("sensors")).toArray();
                QJsonObject profiles = robot.value(QLatin1String("sensorPortProfiles")).toObject();
                for (qsizetype k = sensors.size() - 1; k >= 0; --k) {
                    const QJsonObject s = sensors.at(k).toObject();
                    if (s.value(QLatin1String("port")).toInt(0) == m_selectedSensorPort) {
                        profiles.insert(QString::number(m_selectedSensorPort), s);
                        sensors.removeAt(k);
                    }
                }
                robot.insert(QStringLiteral("sensors"), sensors);
                robot.insert(QStringLiteral("sensorPortProfiles"), profiles);
            }
            robots.replace(i, robot);
            after.insert(QStringLiteral("robots"), robots);
        }
        m_selectedSensorPort = -1;
    }
    if (after == before)
        return;
    commitScene(after, -1);
    recordUndo(before);
    emit selectionChanged();
}

void Canvas::duplicateSelection()
{
    if (m_running || m_selectedItem < 0)
        return;
    const QJsonObject before = m_world->scene();
    QJsonObject after = before;
    QJsonArray items = after.value(QLatin1String("items")).toArray();
    if (m_selectedItem >= items.size() || !canEditItem(items.at(m_selectedItem).toObject()))
        return;
    QJsonObject copy = items.at(m_selectedItem).toObject();
    for (int k = 0; k < 4; ++k) {
        if (hasPair(copy, k))
            setPair(copy, k, pairOf(copy, k) + QPointF(50, 50));
    }
    const QJsonArray points = copy.value(QLatin1String("points")).toArray();
    if (!points.isEmpty()) {
        QJsonArray moved;
        for (const QJsonValue &p : points)
            moved.append(pointArray(jsonArrayPoint(p) + QPointF(50, 50)));
        copy.insert(QStringLiteral("points"), moved);
    }
    items.append(copy);
    after.insert(QStringLiteral("items"), items);
    m_selectedItem = int(items.size() - 1);
    commitScene(after, -1);
    recordUndo(before);
    emit selectionChanged();
}

void Canvas::rotateSelection()
{
    rotateSelection(15);
}

void Canvas::rotateSelection(double degrees)
{
    if (m_running || !std::isfinite(degrees))
        return;
    const QJsonObject before = m_world->scene();
    QJsonObject after = before;
    if (m_selectedItem < 0) {
        RotationFrame frame;
        const bool found = rotationFrame(&frame);
        const bool body = found && m_selectedSensorPort == -1;
        if (found)
            after = rotateSelectionTo(after, frame.pivot, frame.angle + degrees);
        commitScene(after, body ? m_selectedRobot : -1);
        if (found)
            recordUndo(body ? withRobotPose(before, m_selectedRobot, frame.pivot, frame.angle) : before);
        emit selectionChanged();
        return;
    }
    QJsonArray items = after.value(QLatin1String("items")).toArray();
    if (m_selectedItem >= items.size() || !canEditItem(items.at(m_selectedItem).toObject()))
        return;
    QJsonObject item = items.at(m_selectedItem).toObject();
    const QString type = item.value(QLatin1String("type")).toString();
    const QPointF c = itemShapePath(item).boundingRect().center();
    auto turn = [&](const QPointF &p) { return c + rotateVector(p - c, degrees); };
    const QJsonArray points = item.value(QLatin1String("points")).toArray();
    if (!points.isEmpty()) {
        QJsonArray turned;
        for (const QJsonValue &p : points)
            turned.append(pointArray(turn(jsonArrayPoint(p))));
        item.insert(QStringLiteral("points"), turned);
    } else if (type == QLatin1String("line") || type == QLatin1String("curve") || type == QLatin1String("curvedWall")
               || (type == QLatin1String("wall") && item.contains(QLatin1String("x2")))) {
        for (int k = 0; k < 4; ++k) {
            if (hasPair(item, k))
                setPair(item, k, turn(pairOf(item, k)));
        }
    } else if (type == QLatin1String("rect") || type == QLatin1String("wall") || type == QLatin1String("polygon")) {
        const QRectF b = itemBounds(item);
        item.insert(QStringLiteral("points"), QJsonArray{pointArray(turn(b.topLeft())), pointArray(turn(b.topRight())),
                                                          pointArray(turn(b.bottomRight())),
                                                          pointArray(turn(b.bottomLeft()))});
        item.insert(QStringLiteral("type"), QStringLiteral("polygon"));
        if (type == QLatin1String("wall")) {
            item.insert(QStringLiteral("solid"), true);
            item.insert(QStringLiteral("fill"), item.value(QLatin1String("color")).toString(QStringLiteral("#a66440")));
            item.insert(QStringLiteral("strokeWidth"), 0);
        }
    } else {
        return;
    }
    items.replace(m_selectedItem, item);
    after.insert(QStringLiteral("items"), items);
    commitScene(after, -1);
    recordUndo(before);
    emit selectionChanged();
}

// Background picture.

void Canvas::setBackgroundImage(QString fileName)
{
    if (m_locked || m_running)
        return;
    QFile file(fileName);
    const QFileInfo info(fileName);
    // Size and format are checked before anything is decoded.
    if (!info.isFile() || !QImageReader(fileName).canRead()) {
        emit statusMessage(Localization::tr("Не удалось прочитать изображение поля."));
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (file.size() > kMaxBackgroundBytes) {
        emit statusMessage(Localization::tr("Выбери изображение размером до 20 МБ."));
        return;
    }
    const QByteArray bytes = file.readAll();
    // The floor's own decoder decides: a picture it would not draw (another
    // format, a side over its limit, text under a picture's name) is no edit.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QByteArray format = QImageReader(&buffer).format().toLower();
    if (format == "jpg")
        format = "jpeg";
    const QString dataUrl = QStringLiteral("data:image/%1;base64,%2")
                                .arg(QString::fromLatin1(format), QString::fromLatin1(bytes.toBase64()));
    if (format.isEmpty()
        || loadItemImage(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")}, {QStringLiteral("data"), dataUrl}},
                         QString())
               .isNull()) {
        emit statusMessage(Localization::tr("Не удалось прочитать изображение поля."));
        return;
    }
    const QJsonObject before = m_world->scene();
    QJsonObject after = before;
    QJsonArray items = after.value(QLatin1String("items")).toArray();
    int selected = m_selectedItem;
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (items.at(i).toObject().value(QLatin1String("background")).toBool()) {
            items.removeAt(i);
            if (selected == i)
                selected = -1;
            else if (selected > i)
                --selected;
        }
    }
    QJsonObject item{{QStringLiteral("type"), QStringLiteral("image")},
                     {QStringLiteral("background"), true},
                     {QStringLiteral("x"), before.value(QLatin1String("fieldOriginX")).toDouble(0)},
                     {QStringLiteral("y"), before.value(QLatin1String("fieldOriginY")).toDouble(0)}};
    if (before.contains(QLatin1String("width")))
        item.insert(QStringLiteral("width"), before.value(QLatin1String("width")));
    if (before.contains(QLatin1String("height")))
        item.insert(QStringLiteral("height"), before.value(QLatin1String("height")));
    item.insert(QStringLiteral("data"), dataUrl);
    items.prepend(item);
    if (selected >= 0)
        ++selected;
    after.insert(QStringLiteral("items"), items);
    commitScene(after, -1);
    if (m_world->scene() != before)
        m_selectedItem = selected;
    recordUndo(before);
}

void Canvas::clearBackgroundImage()
{
    if (m_locked || m_running)
        return;
    const QJsonObject before = m_world->scene();
    QJsonObject after = before;
    after.remove(QStringLiteral("backgroundImage"));
    QJsonArray items = after.value(QLatin1String("items")).toArray();
    int selected = m_selectedItem;
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (items.at(i).toObject().value(QLatin1String("background")).toBool()) {
            items.removeAt(i);
            if (selected == i)
                selected = -1;
            else if (selected > i)
                --selected;
        }
    }
    if (after.contains(QLatin1String("items")))
        after.insert(QStringLiteral("items"), items);
    commitScene(after, -1);
    if (m_world->scene() != before)
        m_selectedItem = selected;
    recordUndo(before);
}

// Painting.

namespace {

// A paint device that draws nothing and collects, in device pixels, a
// rectangle holding every pixel the painter's calls would cover (strokes,
// joins, text and smoothing margins included).
class BoundsEngine : public QPaintEngine
{
public:
    BoundsEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
        if (state.state() & DirtyPen)
            m_pen = state.pen();
    }
    void drawPath(const QPainterPath &path) override { add(path.controlPointRect(), true); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override { addPoints(points, count); }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(points[i], QSizeF(0, 0)), true);
    }
    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(lines[i].p1(), lines[i].p2()).normalized(), true);
    }
    void drawLines(const QLine *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(QRect(lines[i].p1(), lines[i].p2()).normalized()), true);
    }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(rects[i].normalized(), true);
    }
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(rects[i].normalized()), true);
    }
    void drawEllipse(const QRectF &r) override { add(r.normalized(), true); }
    void drawEllipse(const QRect &r) override { add(QRectF(r.normalized()), true); }
    void drawPoints(const QPointF *points, int count) override { addPoints(points, count); }
    void drawPoints(const QPoint *points, int count) override { drawPolygon(points, count, PolylineMode); }
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { add(r.normalized(), false); }
    void drawTiledPixmap(const QRectF &r, const QPixmap &, const QPointF &) override { add(r.normalized(), false); }
    void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {
        add(r.normalized(), false);
    }
    void drawTextItem(const QPointF &at, const QTextItem &text) override
    {
        // Glyphs may reach past their advance and line by a part of the size.
        const double h = text.ascent() + text.descent();
        add(QRectF(at.x() - h, at.y() - text.ascent() - h / 2, text.width() + 2 * h, 2 * h), false);
    }
    QRectF bounds() const { return m_bounds; }
    // The device rectangle of every call, in the order drawn.
    const QList<QRect> &pieces() const { return m_pieces; }

private:
    void addPoints(const QPointF *points, int count)
    {
        if (count <= 0)
            return;
        double x0 = points[0].x(), x1 = x0, y0 = points[0].y(), y1 = y0;
        for (int i = 1; i < count; ++i) {
            x0 = std::min(x0, points[i].x());
            x1 = std::max(x1, points[i].x());
            y0 = std::min(y0, points[i].y());
            y1 = std::max(y1, points[i].y());
        }
        add(QRectF(QPointF(x0, y0), QPointF(x1, y1)), true);
    }
    void add(QRectF r, bool stroked)
    {
        double devicePen = 0;
        if (stroked && m_pen.style() != Qt::NoPen) {
            // A miter reaches at most the pen's width past the outline here.
            const double w = std::max(m_pen.widthF(), 1.0) * std::max(1.0, m_pen.miterLimit() / 2);
            if (m_pen.isCosmetic())
                devicePen = w;
            else
                r.adjust(-w, -w, w, w);
        }
        QRectF d = m_transform.mapRect(r);
        d.adjust(-devicePen - 2, -devicePen - 2, devicePen + 2, devicePen + 2);
        if (!(std::isfinite(d.left()) && std::isfinite(d.top()) && std::isfinite(d.right())
              && std::isfinite(d.bottom())))
            d = QRectF(-1e7, -1e7, 2e7, 2e7);
        m_bounds = m_bounds.isNull() ? d : m_bounds.united(d);
        const QRect piece = d.toAlignedRect();
        if (m_pieces.isEmpty() || !m_pieces.constLast().contains(piece))
            m_pieces.append(piece);
    }
    QTransform m_transform;
    QPen m_pen;
    QRectF m_bounds;
    QList<QRect> m_pieces;
};

class BoundsDevice : public QPaintDevice
{
public:
    // Text is laid out as on the picture that is painted in the end.
    explicit BoundsDevice(const QImage &like) : m_like(like) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QRect bounds() const { return m_engine.bounds().toAlignedRect(); }
    const QList<QRect> &pieces() const { return m_engine.pieces(); }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_like.width();
        case PdmHeight: return m_like.height();
        case PdmWidthMM: return m_like.widthMM();
        case PdmHeightMM: return m_like.heightMM();
        case PdmNumColors: return m_like.colorCount();
        case PdmDepth: return m_like.depth();
        case PdmDpiX: return m_like.logicalDpiX();
        case PdmDpiY: return m_like.logicalDpiY();
        case PdmPhysicalDpiX: return m_like.physicalDpiX();
        case PdmPhysicalDpiY: return m_like.physicalDpiY();
        case PdmDevicePixelRatio: return int(m_like.devicePixelRatio());
        case PdmDevicePixelRatioScaled: return int(m_like.devicePixelRatio() * devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }

private:
    const QImage &m_like;
    mutable BoundsEngine m_engine;
};

// Copies the region's pixels of one picture into another of its size and format.
void copyRegion(QImage &to, const QImage &from, const QRegion &region)
{
    const int bytes = from.depth() / 8;
    for (const QRect &r : region) {
        const QRect c = r & from.rect();
        for (int y = c.top(); y <= c.bottom(); ++y)
            std::memcpy(to.scanLine(y) + c.left() * bytes, from.constScanLine(y) + c.left() * bytes,
                        size_t(c.width()) * bytes);
    }
}

// Qt's raster engine hands every large fill out to the global thread pool
// in pieces and waits for them; at field sizes the hand-over costs more than
// the fill. On one of the pool's own threads the fills run in one piece, so
// a layer is painted there whole while the caller waits (as it waited for
// the pieces: the paint depends on the pool no more than before).
// `meanwhile` runs on the calling thread while the pool paints; the two must
// touch no pixel in common.
void paintOnPoolThread(const std::function<void()> &paint, const std::function<void()> &meanwhile = {})
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        paint();
        if (meanwhile)
            meanwhile();
        return;
    }
    QSemaphore done;
    pool->start(
        [&] {
            paint();
            done.release();
        },
        std::numeric_limits<int>::max());
    if (meanwhile)
        meanwhile();
    done.acquire();
}

// Runs parts 0..count-1 of work that paints nothing on the calling thread and
// up to threads - 1 pool threads at once. The caller takes parts too, so a
// pool thread that starts late finds none left and costs the caller nothing.
void runSideBySide(int count, int threads, const std::function<void(int)> &part)
{
    struct Shared
    {
        std::atomic<int> next{0};
        std::atomic<int> done{0};
    };
    const auto shared = std::make_shared<Shared>();
    // A pool thread runs a part only while the caller waits for it.
    const auto work = [shared, count, &part] {
        int mine = 0;
        for (int i = shared->next.fetch_add(1); i < count; i = shared->next.fetch_add(1)) {
            part(i);
            ++mine;
        }
        if (mine > 0 && shared->done.fetch_add(mine) + mine == count)
            shared->done.notify_all();
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool->contains(QThread::currentThread())) {
        for (int t = 1; t < std::min(threads, count); ++t) {
            if (!pool->tryStart(work))
                break;
        }
    }
    work();
    for (int d = shared->done.load(); d < count; d = shared->done.load())
        shared->done.wait(d);
}

// As paintOnPoolThread, for work in parts. A part starts once the parts it
// waits for are done (they come before it in the list, which is an order to
// run them in one by one); parts that wait for none of each other touch no
// pixel in common and run on up to `threads` pool threads at once, the
// earliest ready first. `meanwhile` runs on the calling thread, which waits
// for all.
struct PaintPart
{
    std::function<void()> run;
    std::vector<int> then;   // the later parts that wait for this one
    int waits = 0;           // how many parts this one waits for
};

void paintOnPoolThreads(int threads, std::vector<PaintPart> &parts, const std::function<void()> &meanwhile)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int count = int(parts.size());
    threads = std::clamp(std::min(threads, count), 1, std::max(1, pool->maxThreadCount()));
    if (threads == 1 || pool->contains(QThread::currentThread())) {
        paintOnPoolThread(
            [&] {
                for (PaintPart &part : parts)
                    part.run();
            },
            meanwhile);
        return;
    }
    QMutex lock;
    QWaitCondition changed;
    std::vector<int> ready;   // a heap, the earliest part on top
    for (int i = 0; i < count; ++i) {
        if (parts[size_t(i)].waits == 0)
            ready.push_back(i);
    }
    std::make_heap(ready.begin(), ready.end(), std::greater<>());
    int left = count;
    int working = threads;
    QSemaphore finished;
    const auto work = [&] {
        QMutexLocker locked(&lock);
        while (left > 0) {
            if (ready.empty()) {
                changed.wait(&lock);
                continue;
            }
            std::pop_heap(ready.begin(), ready.end(), std::greater<>());
            const int i = ready.back();
            ready.pop_back();
            locked.unlock();
            parts[size_t(i)].run();
            locked.relock();
            --left;
            int woken = 0;
            for (int next : parts[size_t(i)].then) {
                if (--parts[size_t(next)].waits == 0) {
                    ready.push_back(next);
                    std::push_heap(ready.begin(), ready.end(), std::greater<>());
                    ++woken;
                }
            }
            if (left == 0)
                changed.wakeAll();
            else
                for (; woken > 1; --woken)
                    changed.wakeOne();
        }
        // The caller may return as soon as the last thread is out: nothing
        // here is touched after that.
        const bool lastOut = --working == 0;
        locked.unlock();
        if (lastOut)
            finished.release();
    };
    pool->start(work, std::numeric_limits<int>::max());
    // A thread the pool cannot give now is not waited for: the others take
    // its parts.
    for (int t = 1; t < threads; ++t) {
        if (!pool->tryStart(work)) {
            lock.lock();
            const bool lastOut = --working == 0;
            lock.unlock();
            if (lastOut)
                finished.release();
        }
    }
    if (meanwhile)
        meanwhile();
    finished.acquire();
}

} // namespace

bool Canvas::opaqueField() const
{
    return devicePixelRatioF() == 1 && palette().color(QPalette::Window).alpha() == 255;
}

void Canvas::paintStaticLayer(QPainter &p, const QJsonObject &scene, const QJsonArray &items,
                              const QList<qsizetype> &moving, bool withMoving, const QRect *damage) const
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QRectF field = fieldRect(scene);
    const double z = m_zoom;
    p.translate(m_pan);
    p.scale(z, z);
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
    if (m_gridVisible) {
        const double step = gridStep(z);
        p.setPen(QPen(QColor("#e8edf1"), 0.7 / z));
        // With damage, only the lines through it, each cut a few pixels
        // past it: the pixels inside stay those of the whole line.
        QRectF span = field;
        if (damage) {
            const QRectF d((QPointF(damage->topLeft()) - m_pan) / z, QSizeF(damage->size()) / z);
            span = field & d.adjusted(-8 / z, -8 / z, 8 / z, 8 / z);
        }
        if (!span.isEmpty()) {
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
    }
    std::vector<bool> isMoving(size_t(items.size()), false);
    for (qsizetype i : moving) {
        if (i >= 0 && i < items.size())
            isMoving[size_t(i)] = true;
    }
    const auto paintRange = [&](bool raised, bool any) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            const bool movable = isMoving[size_t(i)];
            if (movable && !withMoving)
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
            paintItem(p, item, i == m_selectedItem, m_showRegions, z, &m_pictures->cache, m_world->assetFolder());
        }
    };
    // With dirt, the floor markings lie under it; raised items follow it.
    const QImage &dirt = m_world->dirtImage;
    if (dirt.isNull()) {
        paintRange(false, true);
        return;
    }
    paintRange(false, false);
    p.save();
    p.resetTransform();
    p.drawImage(QPointF(0, 0), dirtLayer(field));
    p.restore();
    paintRange(true, false);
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
    const bool robot = change.kind == Kind::SetRobotPose || change.kind == Kind::SetRobotProperty
                       || change.kind == Kind::ReplaceRobot;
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
    // Movable items are painted on every frame, every other item once here.
    QList<qsizetype> moving;
    for (const CourseItemState &state : m_world->items) {
        if (state.index >= 0 && state.index < items.size())
            moving.append(state.index);
    }
    std::sort(moving.begin(), moving.end());
    moving.erase(std::unique(moving.begin(), moving.end()), moving.end());
    const qreal ratio = devicePixelRatioF();
    const StaticKey key{m_zoom,         m_pan,
                        size(),         ratio,
                        m_showRegions,  m_gridVisible,
                        !m_world->dirtImage.isNull(), palette().cacheKey(),
                        moving};
    m_stillWhole = false;
    m_stillDamage = QRect();
    if (!m_layerCaching) {
        m_staticKey = key;
        return;
    }
    bool whole = m_staticLayer.isNull() || !(key == m_staticKey)
                       || m_staticSerial != m_sceneSerial || m_staticBounds.size() != items.size();
    QRect damage;
    if (!whole) {
        damage = m_staticDamage;
        for (int i : std::as_const(m_staticDirty)) {
            m_staticBounds[i] = itemWidgetBounds(items.at(i).toObject());
            damage |= m_staticBounds.at(i);
        }
        if (m_staticSelected != m_selectedItem) {
            for (int i : {m_staticSelected, m_selectedItem}) {
                if (i >= 0 && i < m_staticBounds.size())
                    damage |= m_staticBounds.at(i);
            }
        }
        damage &= rect();
        // Smoothed shapes that run past the picture's edge come out a shade
        // apart there when painted under a clip that starts inside it: a
        // part at the edge is painted whole.
        if (!damage.isEmpty() && !rect().adjusted(1, 1, -1, -1).contains(damage))
            whole = true;
    }
    if (whole) {
        m_staticBounds.resize(items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            m_staticBounds[i] = itemWidgetBounds(items.at(i).toObject());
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
    } else if (!damage.isEmpty()) {
        {
            const auto paint = [&] {
                QPainter layer(&m_staticLayer);
                layer.setClipRect(damage);
                layer.setCompositionMode(QPainter::CompositionMode_Source);
                layer.fillRect(damage, Qt::transparent);
                layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
                paintStaticLayer(layer, scene, items, moving, false, &damage);
            };
            if (opaqueField())
                paintOnPoolThread(paint);
            else
                paint();
            ++m_staticPartialPaints;
            ++m_staticVersion;
            m_stillDamage = damage;
        }
    }
    m_staticKey = key;
    m_staticSerial = m_sceneSerial;
    m_staticSelected = m_selectedItem;
    m_staticDamage = QRect();
    m_staticDirty.clear();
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
                              || robot.value(QLatin1String("devices")).toObject().value(QLatin1String("sound")).toObject()
                                     .value(QLatin1String("active")).toBool();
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

void Canvas::paintField(QPainter &p, const QJsonObject &scene, const QJsonObject &run, const QJsonArray &items,
                        const QRect *damage, bool overStill, bool border)
{
    const QRectF field = fieldRect(scene);
    const double z = m_zoom;
    const QString assets = m_world->assetFolder();
    if (overStill) {
        // Where the movable items are, the field is painted again with every
        // item in order, so an item after one of them still lies above it.
        QRect around = movingItemsArea(items);
        if (damage)
            around &= *damage;
        if (!around.isEmpty()) {
            p.save();
            p.setClipRect(around, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
            paintStaticLayer(p, scene, items, m_staticKey.moving, true, &around);
            p.restore();
        }
    }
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
    const QJsonValue runRobots = run.value(QLatin1String("robots"));
    const QJsonArray robots = runRobots.isArray() ? runRobots.toArray() : scene.value(QLatin1String("robots")).toArray();
    if (!damage)
        m_robotBounds.clear();
    for (qsizetype i = 0; i < robots.size(); ++i) {
        const QJsonObject robot = robots.at(i).toObject();
        const auto draw = [&](QPainter &on) { paintRobot(on, robot, palette()); };
        if (damage && i < m_robotBounds.size() && !m_robotBounds.at(i).intersects(QRectF(*damage)))
            continue;
        if (!damage && p.device() == &m_frameLayer) {
            // Once per kept field, every pixel the robot's calls may reach,
            // whole pictures with their clear margins too: a clip that
            // starts inside a turned picture shifts the pixels it shows.
            BoundsDevice device(m_frameLayer);
            QPainter alone(&device);
            alone.setRenderHints(p.renderHints());
            alone.setFont(p.font());
            alone.setPen(p.pen());
            alone.setBrush(p.brush());
            alone.setTransform(p.transform());
            draw(alone);
            alone.end();
            m_robotBounds.append(QRectF(device.bounds()));
        }
        draw(p);
    }
    p.restore();
    if (border)
        paintBorder(p, field);
    p.restore();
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
    const int id = robot.value(QLatin1String("id")).toInt(0);
    const RobotRuntime *runtime = m_world->findRobot(id);
    drawRobot(p, robot, id == m_selectedRobot && m_selectedItem < 0, id == m_selectedRobot ? m_selectedSensorPort : -1,
              palette, m_zoom, runtime && runtime->desc ? &runtime->desc->mechanismShape : nullptr);
}

QRect Canvas::movingItemsArea(const QJsonArray &items) const
{
    QRect around;
    for (qsizetype i : m_staticKey.moving) {
        const QJsonObject item = items.at(i).toObject();
        if (!item.value(QLatin1String("inactive")).toBool())
            around |= itemWidgetBounds(item);
    }
    return around & rect();
}

QRegion Canvas::fieldOverlayArea(const QJsonObject &scene, const QJsonObject &run, const QJsonArray &items,
                                 const QImage &like, std::vector<OverlayPart> *parts) const
{
    QRegion area;
    // Start markers: lines, caps and arrowhead lie within a disc about the pose.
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
    // The robots, clipped to the field as they are painted.
    const QRectF field = fieldRect(scene);
    const QRect fieldArea =
        QRectF(m_pan + field.topLeft() * m_zoom, field.size() * m_zoom).toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
    const QJsonValue runRobots = run.value(QLatin1String("robots"));
    const QJsonArray robots = runRobots.isArray() ? runRobots.toArray() : scene.value(QLatin1String("robots")).toArray();
    // A robot whose record and look are those of the last frame covers the
    // same pixels: only the others are measured again.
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
    // The robots measured again are measured side by side.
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

void Canvas::paintOverLastFrame(const QJsonObject &scene, const QJsonObject &run,
                                const std::vector<OverlayPart> &parts, const QRegion &restored,
                                const std::function<void()> &paintBase,
                                const std::function<void(QPainter &)> &begin, const std::function<void()> &meanwhile)
{
    // In the order of a whole paint: the base, the restore (in bands), the
    // markers and robots, the border. A marker or robot waits for the bands
    // under it and for the earlier ones whose pixels its own meet; the rest
    // runs side by side.
    std::vector<QRegion> bands;
    if (!restored.isEmpty()) {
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
    }
    std::vector<qsizetype> painted;   // the parts that reach the picture's field
    for (qsizetype i = 0; i < qsizetype(parts.size()); ++i) {
        if (!parts[size_t(i)].area.isEmpty())
            painted.push_back(i);
    }

    // Each thread paints through a picture of its own over the frame's memory.
    uchar *const bits = m_composed.bits();
    const auto frame = [this, bits] {
        QImage on(bits, m_composed.width(), m_composed.height(), m_composed.bytesPerLine(), m_composed.format());
        on.setDevicePixelRatio(m_composed.devicePixelRatio());
        on.setDotsPerMeterX(m_composed.dotsPerMeterX());
        on.setDotsPerMeterY(m_composed.dotsPerMeterY());
        return on;
    };
    const QRectF field = fieldRect(scene);
    const QJsonArray sceneRobots = scene.value(QLatin1String("robots")).toArray();
    const QJsonValue runRobots = run.value(QLatin1String("robots"));
    const QJsonArray robots = runRobots.isArray() ? runRobots.toArray() : sceneRobots;
    const QPalette colours = palette();
    m_robotBounds.clear();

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
        work.push_back(PaintPart{[&frame, &band, this] {
                                     QImage on = frame();
                                     copyRegion(on, m_baseLayer, band);
                                 },
                                 {}, 0});
        waitFor(0, at);
    }
    const int firstPart = int(work.size());
    for (size_t k = 0; k < painted.size(); ++k) {
        const OverlayPart &part = parts[size_t(painted[k])];
        const int at = int(work.size());
        work.push_back(PaintPart{[&, shown = &part] {
                                     const OverlayPart &part = *shown;
                                     QImage on = frame();
                                     QPainter layer(&on);
                                     begin(layer);
                                     layer.translate(m_pan);
                                     layer.scale(m_zoom, m_zoom);
                                     layer.setClipRect(field, Qt::IntersectClip);
                                     if (part.marker >= 0) {
                                         layer.resetTransform();
                                         paintStartMarker(layer, sceneRobots.at(part.marker).toObject(), nullptr);
                                     } else {
                                         paintRobot(layer, robots.at(part.robot).toObject(), colours);
                                     }
                                 },
                                 {}, 0});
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
                                 QImage on = frame();
                                 paintBorderOver(on, field, restored, begin);
                             },
                             {}, 0});
    for (int i = 0; i < last; ++i)
        waitFor(i, last);
    paintOnPoolThreads(kPaintThreads, work, meanwhile);
}

void Canvas::paintEvent(QPaintEvent *event)
{
    m_applyingInPaint = true;
    applyPendingDrag();
    m_applyingInPaint = false;
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QJsonObject scene = m_world->scene();
    const QJsonObject run = m_world->snapshot();
    const double z = m_zoom;
    const QJsonValue runItems = run.value(QLatin1String("items"));
    const QJsonArray items = runItems.isArray() ? runItems.toArray() : scene.value(QLatin1String("items")).toArray();
    updateStaticLayer(scene, items);
    // The kept field is blitted over an opaque still picture, which the
    // direct paint would have blitted too: the pixels come out the same.
    const bool opaque = opaqueField();
    const bool keep = m_layerCaching && opaque;
    // As a painter on the widget starts.
    const QPainter::RenderHints hints = p.renderHints();
    const QFont startFont = p.font();
    const QPen startPen = p.pen();
    const QBrush startBrush = p.brush(), startBackground = p.background();
    const Qt::LayoutDirection direction = p.layoutDirection();
    auto begin = [&](QPainter &layer) {
        layer.setRenderHints(hints);
        layer.setFont(startFont);
        layer.setPen(startPen);
        layer.setBrush(startBrush);
        layer.setBackground(startBackground);
        layer.setLayoutDirection(direction);
    };
    // Every pixel of a kept or put-together field is opaque, so copying it
    // gives what blending it would; only the exposed part is copied.
    const QRect exposed = event->rect() & rect();
    auto copyOut = [&](const QImage &field) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(exposed.topLeft(), field, exposed);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    // The part of a frame that a paint on the pool leaves alone is copied out
    // while the pool paints the rest, which is copied after. The copy reads
    // the frame's memory through a picture of its own, so the two threads
    // never share the frame's data.
    auto copyOutAround = [&](const QImage &field, const QRegion &changing) {
        const QImage view(field.constBits(), field.width(), field.height(), field.bytesPerLine(), field.format());
        return [&p, exposed, changing, view] {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect &r : QRegion(exposed).subtracted(changing))
                p.drawImage(r.topLeft(), view, r);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        };
    };
    auto copyOutPart = [&](const QImage &field, const QRegion &changing) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : changing & exposed)
            p.drawImage(r.topLeft(), field, r);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    // The still picture with the movable items where they lie (the base) is
    // kept too, repainted only where the still picture or those items
    // changed. `prepareBase` finds what to repaint, `paintBase` (on the
    // pool) repaints it.
    bool baseWhole = false;
    QRegion baseDamage;
    QRect around;
    QJsonArray movingNow;
    auto prepareBase = [&] {
        around = movingItemsArea(items);
        for (qsizetype i : m_staticKey.moving)
            movingNow.append(items.at(i));
        if (!m_baseValid || m_baseLayer.size() != m_staticLayer.size()
            || m_baseLayer.format() != m_staticLayer.format()) {
            baseWhole = true;
        } else if (m_baseStillVersion != m_staticVersion) {
            // The still picture may have been repainted in part by this
            // paint only; any other change repaints the base whole.
            if (m_stillWhole || m_stillDamage.isEmpty() || m_staticVersion != m_baseStillVersion + 1)
                baseWhole = true;
            else
                baseDamage |= m_stillDamage;
        }
        if (!baseWhole && (movingNow != m_baseMoving || around != m_baseArea))
            baseDamage |= QRegion(m_baseArea) | QRegion(around);
        if (!baseWhole)
            baseDamage &= m_baseLayer.rect();
    };
    auto paintBase = [&] {
        if (baseWhole)
            m_baseLayer = m_staticLayer.copy();
        else
            copyRegion(m_baseLayer, m_staticLayer, baseDamage);
        if (!around.isEmpty() && (baseWhole || baseDamage.intersects(around))) {
            QPainter base(&m_baseLayer);
            begin(base);
            base.setClipRect(around);
            paintStaticLayer(base, scene, items, m_staticKey.moving, true, &around);
        }
        m_baseValid = true;
        m_baseStillVersion = m_staticVersion;
        m_baseMoving = movingNow;
        m_baseArea = around;
    };
    FrameKey key;
    if (keep)
        key = frameKey(scene, run, items);
    if (keep && m_frameKeyValid && key == m_frameKey) {
        // Only the still picture may have changed since the last paint.
        QRect damage;
        bool copied = false;
        if (m_frameLayer.isNull() || m_stillWhole)
            m_frameLayer = QImage();
        else if (m_frameStillVersion != m_staticVersion)
            damage = m_stillDamage;
        // A robot the damage meets is painted again whole: turned pictures
        // and rectangles come out otherwise when a clip starts inside them.
        for (bool grown = !damage.isEmpty(); grown;) {
            grown = false;
            for (const QRectF &bounds : std::as_const(m_robotBounds)) {
                const QRect whole = bounds.toAlignedRect() & rect();
                if (whole.intersects(damage) && !damage.contains(whole)) {
                    damage |= whole;
                    grown = true;
                }
            }
        }
        // As for the still picture, a part at the edge is painted whole.
        if (!damage.isEmpty() && !rect().adjusted(1, 1, -1, -1).contains(damage & rect()))
            m_frameLayer = QImage();
        if (m_frameLayer.isNull()) {
            m_frameLayer = m_staticLayer.copy();
            paintOnPoolThread([&] {
                QPainter layer(&m_frameLayer);
                begin(layer);
                paintField(layer, scene, run, items, nullptr, true);
            });
            ++m_frameLayerPaints;
        } else if (!damage.isEmpty()) {
            // Restored from the base, which holds the movable items already:
            // only the start markers and robots are painted again.
            damage &= m_frameLayer.rect();
            // The border is drawn over the band it lies in.
            const QRegion changing = QRegion(damage) | borderBand(fieldRect(scene));
            prepareBase();
            // The frame put together over the last one no longer starts
            // from the base it was made from.
            m_composedValid = false;
            paintOnPoolThread(
                [&] {
                    paintBase();
                    QPainter layer(&m_frameLayer);
                    layer.setCompositionMode(QPainter::CompositionMode_Source);
                    layer.drawImage(damage, m_baseLayer, damage);
                    layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
                    begin(layer);
                    layer.setClipRect(damage);
                    paintField(layer, scene, run, items, &damage, false, false);
                    layer.end();
                    paintBorderOver(m_frameLayer, fieldRect(scene), QRegion(damage), begin);
                },
                copyOutAround(m_frameLayer, changing));
            copyOutPart(m_frameLayer, changing);
            ++m_frameLayerPaints;
            copied = true;
        }
        m_frameStillVersion = m_staticVersion;
        if (!copied)
            copyOut(m_frameLayer);
    } else if (opaque && p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster) {
        // A frame that will not be kept (a running field changes each time)
        // is put together whole in a picture of its own and copied out.
        m_frameLayer = QImage();
        // The still picture with the movable items where they lie is kept
        // too (the base), repainted only where the still picture or those
        // items changed. Over the last frame put together, the base is
        // restored only where that frame or this one paints over it: start
        // markers and robots, each whole.
        const bool caching = m_layerCaching;
        if (caching)
            prepareBase();
        bool whole = !caching || !m_composedValid || m_drawing || baseWhole;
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
            over = fieldOverlayArea(scene, run, items, m_composed, &parts);
        // A frame put together over the last one changes only where it is
        // restored.
        QRegion restored;
        if (caching && !whole)
            restored = m_composedOver | over | baseDamage;
        const auto paintFrame = [&] {
            if (caching)
                paintBase();
            if (caching && whole) {
                // The picture's memory is reused from frame to frame.
                std::memcpy(m_composed.bits(), m_baseLayer.constBits(), size_t(m_composed.sizeInBytes()));
            } else if (caching) {
                copyRegion(m_composed, m_baseLayer, restored);
            }
            QPainter layer(&m_composed);
            begin(layer);
            if (!caching) {
                layer.save();
                paintStaticLayer(layer, scene, items, m_staticKey.moving, true, nullptr);
                layer.restore();
            }
            paintField(layer, scene, run, items, nullptr, false);
        };
        if (whole) {
            paintOnPoolThread(paintFrame);
            copyOut(m_composed);
        } else {
            const QRegion changing = restored | borderBand(fieldRect(scene));
            paintOverLastFrame(scene, run, parts, restored, paintBase, begin, copyOutAround(m_composed, changing));
            copyOutPart(m_composed, changing);
            ++m_partialFrames;
        }
        m_composedOver = over;
        m_composedValid = caching && !m_drawing;
    } else {
        m_frameLayer = QImage();
        if (m_layerCaching) {
            p.drawImage(0, 0, m_staticLayer);
        } else {
            p.save();
            paintStaticLayer(p, scene, items, m_staticKey.moving, true, nullptr);
            p.restore();
        }
        paintField(p, scene, run, items, nullptr, m_layerCaching);
    }
    m_frameKey = std::move(key);
    m_frameKeyValid = keep;

    // The selected robot's record comes from this frame's snapshot.
    QJsonObject selected;
    if (m_tool == QLatin1String("select") && !m_running && m_selectedItem < 0) {
        const RobotRuntime *runtime = m_world->findRobot(m_selectedRobot);
        const QJsonValue runRobots = run.value(QLatin1String("robots"));
        const qsizetype index = runtime ? runtime - m_world->robots.constData() : -1;
        selected = runtime && runRobots.isArray() && runRobots.toArray().size() == m_world->robots.size()
            ? runRobots.toArray().at(index).toObject()
            : m_world->robotTelemetry(m_selectedRobot);
    }
    if (m_tool == QLatin1String("select") && !m_running && m_selectedItem < 0 && rotationFrameOf(selected, nullptr)) {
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

    const double bar = scaleBarLength(z);
    const QString label = scaleBarLabel(bar);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(8);
    p.setFont(font);
    const QPointF anchor(22, height() - 20);
    const double w = std::max(z * bar, double(p.fontMetrics().horizontalAdvance(label)));
    QColor panel = palette().color(QPalette::Window);
    panel.setAlpha(240);
    p.setPen(Qt::NoPen);
    p.setBrush(panel);
    p.drawRoundedRect(QRectF(anchor.x() - 8, anchor.y() - 26, w + 16, 35), 3, 3);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
    p.drawLine(anchor, anchor + QPointF(z * bar, 0));
    p.drawLine(anchor + QPointF(0, -4), anchor + QPointF(0, 4));
    p.drawLine(anchor + QPointF(z * bar, -4), anchor + QPointF(z * bar, 4));
    p.drawText(QPointF(anchor.x(), anchor.y() - 8), label);
    p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    const QString status = m_running  ? Localization::tr("Программа выполняется")
                           : m_locked ? Localization::tr("Поле заблокировано · объекты и роботы доступны")
                                      : Localization::tr("Крестик: старт · стрелка: поворот · Ctrl 45° · Shift 90°");
    p.drawText(QRectF(150, height() - 26, width() - 165, 18), Qt::AlignRight | Qt::AlignVCenter, status);
}

void Canvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_autoFit)
        scheduleFit();
}

void Canvas::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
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

// Input.

int Canvas::handleAt(const QJsonObject &item, const QPointF &fieldPoint) const
{
    const QList<QPointF> handles = itemHandles(item);
    for (qsizetype i = 0; i < handles.size(); ++i) {
        if (vectorLength(handles[i] - fieldPoint) < 8 / m_zoom)
            return int(i);
    }
    return -1;
}

int Canvas::itemAt(const QJsonObject &scene, const QPointF &p) const
{
    const QJsonArray items = scene.value(QLatin1String("items")).toArray();
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const QJsonObject item = items.at(i).toObject();
        const QString type = item.value(QLatin1String("type")).toString();
        if (type == QLatin1String("zone") && !m_showRegions)
            continue;
        if (handleAt(item, p) >= 0)
            return int(i);
        const bool curvedWall = type == QLatin1String("curvedWall");
        const QPainterPath path = curvedWall ? curvedWallStroke(item) : itemShapePath(item);
        const double width = curvedWall ? 8 / m_zoom : std::max(itemStrokeWidth(item), 8 / m_zoom);
        if (path.contains(p) || strokedContains(path, width, p))
            return int(i);
    }
    return -1;
}

void Canvas::selectAt(const QPointF &p)
{
    m_selectedItem = -1;
    m_selectedSensorPort = -1;
    m_selectedPoint = -1;
    m_robotHit = false;
    const QJsonArray robots = m_world->snapshot().value(QLatin1String("robots")).toArray();
    const double tol = 10 / m_zoom;
    for (qsizetype r = robots.size() - 1; r >= 0; --r) {
        const QJsonObject robot = robots.at(r).toObject();
        const QPointF q = rotateVector(p - QPointF(num(robot, "x", 0), num(robot, "y", 0)), -num(robot, "angle", 0));
        int bestPort = 0;
        double best = -1;
        bool any = false;
        for (const QJsonValue &sv : robot.value(QLatin1String("sensors")).toArray()) {
            const QJsonObject s = sv.toObject();
            const QPointF sp = rotateVector(q - QPointF(num(s, "x", 0), num(s, "y", 0)), -num(s, "angle", 0));
            const double d = vectorLength(sp);
            const QPainterPath shape = sensorShape(s);
            if (!(shape.contains(sp) || strokedContains(shape, tol, sp) || d <= 14 / m_zoom))
                continue;
            if (!any || d < best) {
                any = true;
                best = d;
                bestPort = s.value(QLatin1String("port")).toInt(0);
            }
        }
        bool hit = false;
        if (any && bestPort >= 1) {
            hit = true;
            m_selectedSensorPort = bestPort;
        }
        const QJsonObject mech = robot.value(QLatin1String("mechanism")).toObject();
        if (!hit && !mech.isEmpty()) {
            const RobotRuntime *runtime = m_world->findRobot(robot.value(QLatin1String("id")).toInt(0));
            const double opening = num(robot, "mechanismAngle", num(mech, "initialAngle", 0));
            const double lift = num(robot, "unoLiftAngle", 0);
            const QPainterPath path = polygonsToPath(runtime && runtime->desc
                                                         ? mechanismShapePolygons(runtime->desc->mechanismShape, opening, lift)
                                                         : mechanismPolygons(robot, opening, lift));
            if (path.contains(q) || strokedContains(path, tol, q)) {
                hit = true;
                m_selectedSensorPort = -2;
            }
        }
        if (!hit) {
            const double steering = num(robot.value(QLatin1String("car")).toObject(), "steering", 0);
            hit = polygonsToPath(robotBodyPolygons(robot, steering)).contains(q);
        }
        if (hit) {
            m_selectedRobot = robot.value(QLatin1String("id")).toInt(0);
            m_robotHit = true;
            emit selectedRobotChanged(m_selectedRobot);
            emit selectionChanged();
            update();
            return;
        }
    }
    const QJsonObject scene = m_world->scene();
    const int item = itemAt(scene, p);
    if (item >= 0) {
        m_selectedItem = item;
        m_selectedPoint = handleAt(scene.value(QLatin1String("items")).toArray().at(item).toObject(), p);
        emit selectionChanged();
        update();
        return;
    }
    emit selectionChanged();
    update();
}

void Canvas::mousePressEvent(QMouseEvent *event)
{
    applyPendingDrag();
    hidePropertyPopup();
    setFocus(Qt::MouseFocusReason);
    const QPointF pos = event->position();
    m_pressPos = m_lastPos = pos;
    m_pressFieldPos = m_currentFieldPos = snapPoint(toField(pos));
    if (event->button() == Qt::MiddleButton || event->button() == Qt::RightButton
        || (event->button() == Qt::LeftButton && (event->modifiers() & Qt::AltModifier))) {
        m_panning = true;
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || m_running)
        return;
    m_sceneAtPress = m_world->scene();
    if (m_tool == QLatin1String("select")) {
        RotationFrame frame;
        if (rotationFrame(&frame) && vectorLength(pos - rotationHandlePos()) <= 14) {
            m_rotating = true;
            m_rotationPivot = frame.pivot;
            m_rotationStartAngle = frame.angle;
            m_rotationGrabAngle = directionDegrees(frame.pivot, toField(pos));
            setCursor(Qt::ClosedHandCursor);
            event->accept();
            return;
        }
        selectAt(toField(pos));
        if (!m_robotHit && startPoseMarkerHit(pos)) {
            event->accept();
            return;
        }
        if (m_robotHit) {
            const QJsonObject t = m_world->robotTelemetry(m_selectedRobot);
            m_robotPosAtPress = QPointF(num(t, "x", 0), num(t, "y", 0));
            m_robotAngleAtPress = num(t, "angle", 0);
        }
        const QJsonArray items = m_sceneAtPress.value(QLatin1String("items")).toArray();
        if (m_selectedItem >= 0 && m_selectedItem < items.size())
            m_draggingSelection = canEditItem(items.at(m_selectedItem).toObject());
        else
            m_draggingSelection = m_robotHit;
    } else if (!m_locked) {
        m_drawing = true;
        if (m_tool == QLatin1String("can") || m_tool == QLatin1String("ball")) {
            QJsonObject after = m_sceneAtPress;
            QJsonArray items = after.value(QLatin1String("items")).toArray();
            items.append(newItemFromDrag(m_pressFieldPos, m_pressFieldPos));
            after.insert(QStringLiteral("items"), items);
            commitScene(after, -1);
            recordUndo(m_sceneAtPress);
            m_selectedItem = int(items.size() - 1);
            m_selectedSensorPort = -1;
            m_drawing = false;
            emit selectionChanged();
        }
    }
    update();
}

QJsonObject Canvas::movedItem(const QJsonObject &source, const QPointF &d) const
{
    QJsonObject item = source;
    const QString type = item.value(QLatin1String("type")).toString();
    const QJsonArray points = item.value(QLatin1String("points")).toArray();
    if (!points.isEmpty()) {
        QJsonArray moved = points;
        if (m_selectedPoint < 0) {
            for (qsizetype i = 0; i < moved.size(); ++i)
                moved.replace(i, pointArray(jsonArrayPoint(points.at(i)) + d));
        } else if (m_selectedPoint < moved.size()) {
            moved.replace(m_selectedPoint, pointArray(m_currentFieldPos));
        }
        item.insert(QStringLiteral("points"), moved);
        return item;
    }
    if (m_selectedPoint < 0) {
        setPair(item, 0, pairOf(item, 0) + d);
        for (int k = 1; k < 4; ++k) {
            if (hasPair(item, k))
                setPair(item, k, pairOf(item, k) + d);
        }
        return item;
    }
    if (type == QLatin1String("line") || type == QLatin1String("curve") || type == QLatin1String("curvedWall")
        || (type == QLatin1String("wall") && item.contains(QLatin1String("x2")))) {
        if (m_selectedPoint < 4)
            setPair(item, m_selectedPoint, m_currentFieldPos);
        return item;
    }
    const QRectF b = itemBounds(item);
    const QRectF r = (m_selectedPoint == 0 ? QRectF(m_currentFieldPos, b.bottomRight())
                                           : QRectF(b.topLeft(), m_currentFieldPos))
                         .normalized();
    item.insert(QStringLiteral("x"), r.x());
    item.insert(QStringLiteral("y"), r.y());
    item.insert(QStringLiteral("width"), std::max(r.width(), 10.0));
    item.insert(QStringLiteral("height"), std::max(r.height(), 10.0));
    return item;
}

void Canvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    const QPointF f = toField(pos);
    emit cursorPositionChanged(f.x(), f.y());
    if (m_panning) {
        m_autoFit = false;
        m_pan += pos - m_lastPos;
        m_lastPos = pos;
        update();
        return;
    }
    if (m_startPoseDragRobot >= 0 && !m_running && (event->buttons() & Qt::LeftButton)) {
        const QPointF c(num(m_startPoseAtPress, "x", 0), num(m_startPoseAtPress, "y", 0));
        if (m_startPoseRotating) {
            double angle = num(m_startPoseAtPress, "angle", 0) + directionDegrees(c, f)
                           - directionDegrees(c, toField(m_pressPos));
            const double step = angleStep(event->modifiers());
            if (step > 0)
                angle = std::round(angle / step) * step;
            m_startPoseDragged.insert(QStringLiteral("angle"), reduceAngle(angle));
        } else {
            const QRectF field = fieldRect(m_sceneAtPress);
            const QPointF n = c + snapPoint(f) - m_pressFieldPos;
            m_startPoseDragged.insert(QStringLiteral("x"), std::clamp(n.x(), field.left(), field.left() + field.width()));
            m_startPoseDragged.insert(QStringLiteral("y"), std::clamp(n.y(), field.top(), field.top() + field.height()));
        }
        update();
        return;
    }
    if (m_tool == QLatin1String("select") && !m_running && !m_rotating && !m_draggingSelection && !m_drawing)
        setCursor(vectorLength(pos - rotationHandlePos()) <= 14 ? Qt::OpenHandCursor : Qt::ArrowCursor);
    m_currentFieldPos = snapPoint(f);
    if (m_rotating) {
        if (m_running || !(event->buttons() & Qt::LeftButton))
            return;
        double angle = m_rotationStartAngle + reduceAngle(directionDegrees(m_rotationPivot, f) - m_rotationGrabAngle);
        const double step = angleStep(event->modifiers());
        if (step > 0)
            angle = std::round(angle / step) * step;
        setPendingRobot(rotateSelectionTo(m_sceneAtPress, m_rotationPivot, angle),
                        m_selectedSensorPort == -1 ? m_selectedRobot : -1);
        return;
    }
    if (m_drawing) {
        update();
        return;
    }
    if (!m_draggingSelection || !(event->buttons() & Qt::LeftButton) || m_running)
        return;
    const QPointF d = m_currentFieldPos - m_pressFieldPos;
    QJsonObject after = m_sceneAtPress;
    if (m_selectedItem < 0) {
        QJsonArray robots = after.value(QLatin1String("robots")).toArray();
        const int i = robotIndex(robots, m_selectedRobot);
        if (i < 0)
            return;
        QJsonObject robot = robots.at(i).toObject();
        const QPointF ld = rotateVector(d, -m_robotAngleAtPress);
        if (m_selectedSensorPort == -2) {
            QJsonObject mech = robot.value(QLatin1String("mechanism")).toObject();
            mech.insert(QStringLiteral("x"),
                        num(mech, "x", num(robot, "bodyLength", 124) / 2 + num(robot, "bodyOffsetX", 0)) + ld.x());
            mech.insert(QStringLiteral("y"), num(mech, "y", 0) + ld.y());
            robot.insert(QStringLiteral("mechanism"), mech);
        } else if (m_selectedSensorPort == -1) {
            const QRectF field = fieldRect(m_sceneAtPress);
            robot.insert(QStringLiteral("startPose"), startPoseOf(robot));
            robot.insert(QStringLiteral("x"),
                         std::clamp(m_robotPosAtPress.x() + d.x(), field.left(), field.left() + field.width()));
            robot.insert(QStringLiteral("y"),
                         std::clamp(m_robotPosAtPress.y() + d.y(), field.top(), field.top() + field.height()));
            robot.insert(QStringLiteral("angle"), m_robotAngleAtPress);
        } else {
            QJsonArray sensors = robot.value(QLatin1String("sensors")).toArray();
            for (qsizetype k = 0; k < sensors.size(); ++k) {
                QJsonObject s = sensors.at(k).toObject();
                if (s.value(QLatin1String("port")).toInt(0) != m_selectedSensorPort)
                    continue;
                s.insert(QStringLiteral("x"), num(s, "x", 0) + ld.x());
                s.insert(QStringLiteral("y"), num(s, "y", 0) + ld.y());
                sensors.replace(k, s);
            }
            robot.insert(QStringLiteral("sensors"), sensors);
        }
        robots.replace(i, robot);
        after.insert(QStringLiteral("robots"), robots);
        setPendingRobot(after, m_selectedSensorPort == -1 ? m_selectedRobot : -1);
        return;
    }
    const QJsonArray items = m_sceneAtPress.value(QLatin1String("items")).toArray();
    if (m_selectedItem >= items.size())
        return;
    // The move is applied before the next paint (or the release), so moves
    // that come faster than frames cost one edit per frame; the last wins.
    m_pendingDragIndex = m_selectedItem;
    m_pendingRobotId = -1;
    m_pendingDragItem = movedItem(items.at(m_selectedItem).toObject(), d);
    m_dragPending = true;
    update();
}

void Canvas::setPendingRobot(const QJsonObject &scene, int editedRobotId)
{
    // Only the selected robot's description differs from the press's scene.
    const QJsonArray robots = scene.value(QLatin1String("robots")).toArray();
    const int i = robotIndex(robots, m_selectedRobot);
    if (i < 0)
        return;
    m_pendingRobotId = m_selectedRobot;
    m_pendingEditedRobot = editedRobotId;
    m_pendingDragItem = robots.at(i).toObject();
    m_dragPending = true;
    update();
}

void Canvas::dropPendingDrag()
{
    m_dragPending = false;
    m_pendingDragItem = QJsonObject();
}

void Canvas::applyPendingDrag()
{
    if (!m_dragPending)
        return;
    m_dragPending = false;
    const QJsonObject object = std::exchange(m_pendingDragItem, QJsonObject());
    // One typed edit of the dragged item or robot, so a move stays cheap on a
    // large field; the pictures stay decoded, as the drag changes none of them.
    m_keepPictures = true;
    FieldEditResult result;
    if (m_pendingRobotId < 0) {
        result = m_world->apply(FieldEdit::replaceItem(m_pendingDragIndex, object));
    } else {
        result = m_world->apply(FieldEdit::replaceRobot(m_pendingRobotId, object));
        // The typed edit commits as a whole scene with no robot edited, which
        // keeps a robot's run-time pose while its described pose stays; the
        // edited robot is placed at its described pose, as commitScene does.
        const RobotRuntime *runtime = m_world->findRobot(m_pendingRobotId);
        if (result.ok && m_pendingEditedRobot >= 0 && runtime) {
            const QJsonObject &d = runtime->robot;
            const QPointF pos(d.value(QLatin1String("x")).toDouble(0), d.value(QLatin1String("y")).toDouble(0));
            if (runtime->position != pos || runtime->angle != d.value(QLatin1String("angle")).toDouble(0)) {
                QJsonObject scene = m_sceneAtPress;
                QJsonArray robots = scene.value(QLatin1String("robots")).toArray();
                const int i = robotIndex(robots, m_pendingRobotId);
                if (i >= 0) {
                    robots.replace(i, object);
                    scene.insert(QStringLiteral("robots"), robots);
                    result.ok = m_world->updateScene(scene, &result.error, m_pendingEditedRobot);
                }
            }
        }
    }
    m_keepPictures = false;
    if (!result.ok)
        emit statusMessage(result.error);
}

void Canvas::finishDrag()
{
    applyPendingDrag();
    m_draggingSelection = false;
    if (m_world->scene() != m_sceneAtPress) {
        const bool body = m_selectedItem < 0 && m_selectedSensorPort == -1;
        recordUndo(body ? withRobotPose(m_sceneAtPress, m_selectedRobot, m_robotPosAtPress, m_robotAngleAtPress)
                        : m_sceneAtPress);
    }
    emit selectionChanged();
}

void Canvas::mouseReleaseEvent(QMouseEvent *event)
{
    const bool panned = m_panning;
    m_panning = false;
    setCursor(m_tool == QLatin1String("select") ? Qt::ArrowCursor : Qt::CrossCursor);
    if (panned) {
        event->accept();
        return;
    }
    const bool left = event->button() == Qt::LeftButton;
    if (m_startPoseDragRobot >= 0 && left) {
        const int robot = m_startPoseDragRobot;
        m_startPoseDragRobot = -1;
        if (m_startPoseDragged != m_startPoseAtPress
            && m_world->placeRobot(robot, QPointF(num(m_startPoseDragged, "x", 0), num(m_startPoseDragged, "y", 0)),
                                   num(m_startPoseDragged, "angle", 0)))
            recordUndo(m_sceneAtPress);
        update();
        event->accept();
        return;
    }
    if (m_rotating && left) {
        applyPendingDrag();
        m_rotating = false;
        if (m_world->scene() != m_sceneAtPress)
            recordUndo(m_selectedSensorPort == -1
                           ? withRobotPose(m_sceneAtPress, m_selectedRobot, m_rotationPivot, m_rotationStartAngle)
                           : m_sceneAtPress);
        emit selectionChanged();
    }
    if (m_draggingSelection)
        finishDrag();
    if (m_drawing && left) {
        m_drawing = false;
        if (vectorLength(m_currentFieldPos - m_pressFieldPos) > 4 / m_zoom) {
            QJsonObject after = m_sceneAtPress;
            QJsonArray items = after.value(QLatin1String("items")).toArray();
            items.append(newItemFromDrag(m_pressFieldPos, m_currentFieldPos));
            after.insert(QStringLiteral("items"), items);
            commitScene(after, -1);
            recordUndo(m_sceneAtPress);
            m_selectedItem = int(items.size() - 1);
            m_selectedSensorPort = -1;
            emit selectionChanged();
        }
    }
    if (left && !m_running && vectorLength(event->position() - m_pressPos) < 4) {
        if (m_selectedSensorPort > 0 && m_selectedItem < 0)
            emit sensorSettingsRequested(m_selectedRobot, m_selectedSensorPort, event->globalPosition().toPoint());
        else if (m_selectedItem >= 0)
            showSelectionProperties();
    }
    update();
}

void Canvas::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    zoomAt(event->position(), std::pow(1.0015, event->angleDelta().y()));
    event->accept();
}

void Canvas::keyPressEvent(QKeyEvent *event)
{
    // Keys act on the scene the drag shows; Escape takes a drag back instead.
    if (event->key() != Qt::Key_Escape)
        applyPendingDrag();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const double step = (mods & Qt::ShiftModifier) ? 90 : (mods & Qt::ControlModifier) ? 45 : 1;
    if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        deleteSelection();
    } else if (event->key() == Qt::Key_Escape) {
        // A drag in progress goes back to the scene of its press, unrecorded.
        if (m_draggingSelection) {
            dropPendingDrag();
            if (!m_running && m_world->scene() != m_sceneAtPress)
                commitScene(m_sceneAtPress, -1);
        }
        m_drawing = false;
        m_draggingSelection = false;
        setTool(QStringLiteral("select"));
    } else if (event->key() == Qt::Key_R || event->key() == Qt::Key_Right) {
        rotateSelection(step);
    } else if (event->key() == Qt::Key_Left) {
        rotateSelection(-step);
    } else if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal) {
        zoomIn();
    } else if (event->key() == Qt::Key_Minus) {
        zoomOut();
    } else if (event->key() == Qt::Key_0) {
        fitToView();
    } else if (event->key() == Qt::Key_D && (mods & Qt::ControlModifier)) {
        duplicateSelection();
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace studio
