// Item creation, selection commands, the context menu and the background
// picture.

#include "canvas/Canvas.h"

#include "canvas/CanvasDetail.h"
#include "canvas/CanvasInternal.h"
#include "core/Localization.h"
#include "world/FloorImage.h"
#include "world/World.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <utility>

namespace studio {

using namespace canvasdetail;
using namespace canvasinternal;

// Items.

bool Canvas::canEditItem(const QJsonObject &item) const
{
    // A running simulation blocks every item edit. A locked field still lets cans and balls be
    // changed, so delete, duplicate and rotate ask here per item instead of testing m_locked
    // themselves.
    if (m_running)
        return false;
    if (m_locked) {
        const QString type = item.value(QLatin1String("type")).toString();
        return type == QLatin1String("can") || type == QLatin1String("ball");
    }
    return true;
}

// Builds the JSON for the current tool from the drag's two ends and leaves the scene alone; adding
// the item is up to the caller. The tool name doubles as the item type, except for the zone tools
// below.
QJsonObject Canvas::newItemFromDrag(const QPointF &start, const QPointF &end) const
{
    const QString colorName = m_color.name(QColor::HexRgb);
    QJsonObject item{{QStringLiteral("type"), m_tool}, {QStringLiteral("color"), colorName}};
    const bool curve = m_tool == QLatin1String("curve") || m_tool == QLatin1String("curvedWall");
    if (m_tool == QLatin1String("line") || m_tool == QLatin1String("wall") || curve) {
        // Pair 0 is the start, pair 1 the end, and pairs 2 and 3 are the inner control points of a
        // curve.
        setPair(item, 0, start);
        setPair(item, 1, end);
        item.insert(QStringLiteral("width"), m_strokeWidth);
        if (curve) {
            const QPointF d = end - start;
            // The offset is the drag vector turned a quarter and scaled to 0.35 of its length.
            // Adding it at one third and subtracting it at two thirds gives an S shape: a drag
            // from (0,0) to (300,0) puts the control points at (100,105) and (200,-105).
            const QPointF o(-0.35 * d.y(), 0.35 * d.x());
            setPair(item, 2, start + d / 3 + o);
            setPair(item, 3, start + 2 * d / 3 - o);
        }
        if (m_tool == QLatin1String("curvedWall"))
            item.insert(QStringLiteral("strokeWidth"), m_strokeWidth);
        return item;
    }
    if (m_tool == QLatin1String("can") || m_tool == QLatin1String("ball")) {
        // Cans and balls sit at the point where the drag began and have a fixed radius; the end
        // point is ignored.
        setPair(item, 0, start);
        item.insert(QStringLiteral("radius"), m_tool == QLatin1String("can") ? 33 : 34);
        if (m_tool == QLatin1String("ball")) {
            item.insert(QStringLiteral("profile"), QStringLiteral("tennis"));
            item.insert(QStringLiteral("ballType"), QStringLiteral("tennis"));
        }
        return item;
    }
    // Normalising lets the drag go in any direction. The lower limit of 10 keeps a click or a thin
    // drag visible: 4 by 60 becomes 10 by 60, growing from the left edge.
    const QRectF r = QRectF(start, end).normalized();
    item.insert(QStringLiteral("x"), r.x());
    item.insert(QStringLiteral("y"), r.y());
    item.insert(QStringLiteral("width"), std::max(r.width(), 10.0));
    item.insert(QStringLiteral("height"), std::max(r.height(), 10.0));
    if (m_tool == QLatin1String("zone") || m_tool == QLatin1String("zoneEllipse")) {
        // Both zone tools share the type "zone" and differ in kind, so the type set from m_tool
        // above is overwritten.
        item.insert(QStringLiteral("type"), QStringLiteral("zone"));
        item.insert(QStringLiteral("name"), Localization::tr("Зона"));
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
    // The scene is edited as a copy and committed whole, while the untouched copy is kept for
    // undo. Values read from a QJsonObject are copies as well, so each changed array or object has
    // to be put back into its parent, from the innermost outwards.
    const QJsonObject before = m_world->scene();
    QJsonObject after = before;
    QJsonArray items = after.value(QLatin1String("items")).toArray();
    QJsonArray robots = after.value(QLatin1String("robots")).toArray();
    // A selected item takes precedence over a selected robot part. For robot parts, port -2 stands
    // for the mechanism, and ports from 0 up name a sensor.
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
                // Walking backwards keeps the indices still to be visited valid after removeAt.
                // Each removed sensor's settings are kept in sensorPortProfiles under its port
                // number; if several share the port, the one earliest in the list is written last
                // and stays.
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
    // An edit that was refused or found nothing leaves both copies equal, and then neither a
    // commit nor an undo step is made.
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
    // Shifts whichever of the four point pairs the item has by 50 along both axes, so the copy
    // does not cover the original. A line has two pairs and a curve four.
    for (int k = 0; k < 4; ++k) {
        if (hasPair(copy, k))
            setPair(copy, k, pairOf(copy, k) + QPointF(50, 50));
    }
    // Items described by a point list keep their outline here, so each of its points needs the
    // same shift.
    const QJsonArray points = copy.value(QLatin1String("points")).toArray();
    if (!points.isEmpty()) {
        QJsonArray moved;
        for (const QJsonValue &p : points)
            moved.append(pointArray(jsonArrayPoint(p) + QPointF(50, 50)));
        copy.insert(QStringLiteral("points"), moved);
    }
    items.append(copy);
    after.insert(QStringLiteral("items"), items);
    // The copy goes to the end of the list and becomes the selection, so repeating the command
    // steps on from the newest copy: 50, then 100 away from the first.
    m_selectedItem = int(items.size() - 1);
    commitScene(after, -1);
    recordUndo(before);
    emit selectionChanged();
}

void Canvas::rotateSelection()
{
    rotateSelection(15);
}

// Turns the selection by a relative angle. Items have their coordinates rewritten, while robots
// and their parts go through rotationFrame and rotateSelectionTo. A NaN or infinite angle is
// turned away first, as it would spoil the stored coordinates.
void Canvas::rotateSelection(double degrees)
{
    if (m_running || !std::isfinite(degrees))
        return;
    const QJsonObject before = m_world->scene();
    QJsonObject after = before;
    if (m_selectedItem < 0) {
        // rotationFrame supplies the pivot and the present angle, and rotateSelectionTo takes an
        // absolute angle, hence the sum: 30 now plus a step of 15 asks for 45.
        RotationFrame frame;
        const bool found = rotationFrame(&frame);
        // Port -1 with a frame found means that the robot itself is turned, not one of its parts.
        const bool body = found && m_selectedSensorPort == -1;
        if (found)
            after = rotateSelectionTo(after, frame.pivot, frame.angle + degrees);
        commitScene(after, body ? m_selectedRobot : -1);
        // For the robot body, the undo state is the old scene with the pose from the frame written
        // in, so undo returns to the pivot and angle this turn started from.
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
    // The pivot is the centre of the shape's bounding box, taken once before any point moves;
    // taking it again between points would distort the shape.
    const QPointF c = itemShapePath(item).boundingRect().center();
    auto turn = [&](const QPointF &p) { return c + rotateVector(p - c, degrees); };
    const QJsonArray points = item.value(QLatin1String("points")).toArray();
    // A point list wins over the type, so a box already turned into a polygon comes through here
    // on its next turn.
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
        // An upright box cannot express a slant through x, y, width and height, so its four turned
        // corners become a polygon. They are listed in order around the outline; swapping two
        // would make the edges cross.
        const QRectF b = itemBounds(item);
        item.insert(QStringLiteral("points"),
                    QJsonArray{pointArray(turn(b.topLeft())), pointArray(turn(b.topRight())),
                               pointArray(turn(b.bottomRight())), pointArray(turn(b.bottomLeft()))});
        item.insert(QStringLiteral("type"), QStringLiteral("polygon"));
        // The type is no longer "wall", so solidity and fill have to be written out. The wall's
        // own colour is used, or the brown default if it has none, and the outline is dropped.
        if (type == QLatin1String("wall")) {
            item.insert(QStringLiteral("solid"), true);
            item.insert(QStringLiteral("fill"), item.value(QLatin1String("color")).toString(QStringLiteral("#a66440")));
            item.insert(QStringLiteral("strokeWidth"), 0);
        }
    } else {
        // Any other type without a point list, such as a ball or a zone, is left as it is, with no
        // commit and no undo step.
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
    // Tested before readAll, so an oversized file is never brought into memory.
    if (file.size() > kMaxBackgroundBytes) {
        emit statusMessage(Localization::tr("Выбери изображение размером до 20 МБ."));
        return;
    }
    const QByteArray bytes = file.readAll();
    // The floor's own decoder decides: a picture it would not draw (another
    // format, a side over its limit, text under a picture's name) is no edit.
    QBuffer buffer;
    // The format is read from the very bytes that will be stored, not from the file name's
    // extension.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QByteArray format = QImageReader(&buffer).format().toLower();
    // The data URL uses the subtype "jpeg", so the short name is changed before the URL is built.
    if (format == "jpg")
        format = "jpeg";
    const QString dataUrl = QStringLiteral("data:image/%1;base64,%2")
                                .arg(QString::fromLatin1(format), QString::fromLatin1(bytes.toBase64()));
    // An empty format ends the test at once. Otherwise a throwaway image item with the same data
    // URL is decoded, which tries exactly what the scene would later hold.
    if (format.isEmpty()
        || loadItemImage(
               QJsonObject{{QStringLiteral("type"), QStringLiteral("image")}, {QStringLiteral("data"), dataUrl}},
               QString())
               .isNull()) {
        emit statusMessage(Localization::tr("Не удалось прочитать изображение поля."));
        return;
    }
    const QJsonObject before = m_world->scene();
    QJsonObject after = before;
    QJsonArray items = after.value(QLatin1String("items")).toArray();
    int selected = m_selectedItem;
    // Old background items go first, so the new one replaces them. The index of the selected item
    // follows each removal: it drops by one when something before it goes and becomes -1 when the
    // item itself goes.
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
    // Width and height are copied only if the scene has them; otherwise the item is stored without
    // a size.
    if (before.contains(QLatin1String("width")))
        item.insert(QStringLiteral("width"), before.value(QLatin1String("width")));
    if (before.contains(QLatin1String("height")))
        item.insert(QStringLiteral("height"), before.value(QLatin1String("height")));
    item.insert(QStringLiteral("data"), dataUrl);
    // The background becomes the first item, which moves all others up by one. With a background
    // at 0 and item 2 selected, the index goes to 1 on removal and back to 2 here.
    items.prepend(item);
    if (selected >= 0)
        ++selected;
    after.insert(QStringLiteral("items"), items);
    commitScene(after, -1);
    // The new index fits only the new list, so it is adopted once the scene has really changed. If
    // the commit leaves the scene as it was, the old index still matches.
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
    // A background can be held under this scene key or as a flagged item, so both are removed.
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
    // A scene without an item list must not gain an empty one, as that alone would make it differ
    // from the state before.
    if (after.contains(QLatin1String("items")))
        after.insert(QStringLiteral("items"), items);
    commitScene(after, -1);
    if (m_world->scene() != before)
        m_selectedItem = selected;
    recordUndo(before);
}

void Canvas::contextMenuEvent(QContextMenuEvent *event)
{
    // A pointer that moved more than 5 from the press point was dragging, so no menu opens. An
    // offset of (3,4) has length 5 and still counts as a click.
    if (vectorLength(QPointF(event->pos()) - m_pressPos) > 5)
        return;
    // The selection has to be updated first, because buildContextMenu chooses its entries from it.
    selectAt(toField(QPointF(event->pos())));
    showContextMenu(event->globalPos());
    event->accept();
}

// Builds the menu for the current selection without showing it. The caller owns the result and
// deletes it; the canvas as parent is only a fallback that would free it with the widget.
QMenu *Canvas::buildContextMenu(const QPoint &globalPosition)
{
    auto *menu = new QMenu(this);
    const QJsonArray items = m_world->scene().value(QLatin1String("items")).toArray();
    if (m_selectedItem >= 0) {
        const bool exists = m_selectedItem < items.size();
        // An index past the end yields an empty object, so the entries still appear but are
        // disabled.
        const QJsonObject item = exists ? items.at(m_selectedItem).toObject() : QJsonObject();
        const bool editable = exists && canEditItem(item);
        menu->addAction(Localization::tr("Свойства…"), this, &Canvas::showSelectionProperties)->setEnabled(editable);
        menu->addAction(Localization::tr("Дублировать · Ctrl+D"), this, &Canvas::duplicateSelection)
            ->setEnabled(editable);
        menu->addAction(Localization::tr("Удалить · Delete"), this, &Canvas::deleteSelection)->setEnabled(editable);
        if (item.value(QLatin1String("type")).toString() == QLatin1String("ball")) {
            QMenu *balls = menu->addMenu(Localization::tr("Тип мяча"));
            balls->setEnabled(editable);
            const std::pair<const char *, QString> types[] = {{"tennis", Localization::tr("Теннисный · 67 мм")},
                                                              {"plastic", Localization::tr("Пластиковый · 50 мм")},
                                                              {"pingpong", Localization::tr("Пинг-понг · 40 мм")}};
            for (const auto &[key, text] : types) {
                // The lambda runs after the loop has moved on, so it captures its own QString by
                // value.
                const QString k = QString::fromLatin1(key);
                balls->addAction(text, this, [this, k] { setBallType(k); });
            }
        }
        menu->addSeparator();
    } else if (m_selectedSensorPort > 0) {
        // Captured by value, so the request names the sensor the menu was opened for even if the
        // selection changes meanwhile.
        const int robot = m_selectedRobot, port = m_selectedSensorPort;
        menu->addAction(
                Localization::tr("Настройки датчика…"), this,
                [this, robot, port, globalPosition] { emit sensorSettingsRequested(robot, port, globalPosition); })
            ->setEnabled(!m_running);
        menu->addAction(Localization::tr("Выровнять датчики симметрично"), this, &Canvas::alignSensorsSymmetrically)
            ->setEnabled(!m_running);
        menu->addAction(Localization::tr("Удалить датчик · Delete"), this, &Canvas::deleteSelection)
            ->setEnabled(!m_running);
        menu->addSeparator();
    } else if (m_selectedSensorPort == -2) {
        menu->addAction(Localization::tr("Удалить механизм · Delete"), this, &Canvas::deleteSelection)
            ->setEnabled(!m_running);
        menu->addSeparator();
    }
    return menu;
}

void Canvas::showContextMenu(const QPoint &globalPosition)
{
    QMenu *menu = buildContextMenu(globalPosition);
    bool any = false;
    // Separators do not count: with nothing selected the menu has no entries and is not shown.
    // exec blocks until the menu closes, so deleting it afterwards is in order.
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
    // Each radius is half the diameter in the menu text: 67 mm gives 33.5, 50 gives 25 and 40
    // gives 20. A key other than "tennis" or "plastic" gets the last radius and colour.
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

// Uses the selected sensor as the model and moves one partner of the same type to its mirror
// position on the same robot; the selected sensor itself stays put.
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
                // The partner must sit on another port and have the same type; anything else is
                // passed over.
                if (other.value(QLatin1String("port")).toInt(0) == m_selectedSensorPort
                    || other.value(QLatin1String("type")) != s.value(QLatin1String("type")))
                    continue;
                // Mirroring keeps x and flips the signs of y and angle: a model at (40, 25) turned
                // by 10 puts its partner at (40, -25) turned by -10.
                other.insert(QStringLiteral("x"), num(s, "x", 0));
                other.insert(QStringLiteral("y"), -num(s, "y", 0));
                other.insert(QStringLiteral("angle"), -num(s, "angle", 0));
                sensors.replace(k, other);
                robot.insert(QStringLiteral("sensors"), sensors);
                robots.replace(i, robot);
                after.insert(QStringLiteral("robots"), robots);
                // The first match in list order is the only one moved; going on would stack
                // further sensors on the same spot.
                break;
            }
        }
    }
    commitScene(after, -1);
    recordUndo(before);
    emit selectionChanged();
}

} // namespace studio
