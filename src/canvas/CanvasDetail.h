#pragma once

// Drawing and geometry helpers of the field view, kept apart from the widget
// so that tests can call them on a painter of their own.

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace studio {
struct MechanismShape;
}

namespace studio::canvasdetail {

// View and JSON helpers.
QRectF fieldRect(const QJsonObject &scene);
double fitZoom(const QSize &widgetSize, const QRectF &field);
QPointF jsonPoint(const QJsonObject &object, const QString &xKey, const QString &yKey);
QPointF jsonArrayPoint(const QJsonValue &value);
QPointF rotateVector(const QPointF &v, double degrees);
double vectorLength(const QPointF &v);
// The IEEE remainder of an angle by 360 (-180..180).
double reduceAngle(double degrees);

// Field items.
QRectF itemBounds(const QJsonObject &item);
QPainterPath itemShapePath(const QJsonObject &item);
double itemStrokeWidth(const QJsonObject &item);
QList<QPointF> itemHandles(const QJsonObject &item);
QPainterPath wallShape(const QJsonObject &item, double zoom);
QColor jsonColor(const QJsonObject &object, const QString &key, const QColor &fallback);
void applyItemClip(QPainter &painter, const QJsonObject &item);
// Drawn above the dirt overlay: walls, cans, balls, zones, solid and guide items.
bool isRaisedItem(const QJsonObject &item);
// Field millimetres that hold every pixel paintItem draws for the item at this
// zoom, selected or not (outline, handles, zone label); empty when the item's
// numbers are not finite.
QRectF itemPaintBounds(const QJsonObject &item, double zoom);

// Decoded field pictures ("data:" URLs and files), owned by one canvas and
// bounded in bytes; pictures decode only through the world's bounded loader.
class FieldPixmapCache
{
public:
    explicit FieldPixmapCache(qint64 maxBytes = 256ll * 1024 * 1024)
        : m_maxBytes(maxBytes)
    {}
    QPixmap pixmap(const QString &source, const QString &assetFolder);
    void clear();
    int count() const { return int(m_entries.size()); }
    qint64 bytes() const { return m_bytes; }

private:
    struct Entry
    {
        QPixmap pixmap;
        qint64 bytes = 0;
        quint64 used = 0;
    };
    QHash<size_t, Entry> m_entries;
    qint64 m_maxBytes;
    qint64 m_bytes = 0;
    quint64 m_tick = 0;
};

QPixmap wallTexture();
void paintWall(QPainter &painter, const QJsonObject &item, double zoom);
void paintItem(QPainter &painter, const QJsonObject &item, bool selected, bool showRegions, double zoom,
               FieldPixmapCache *pictures = nullptr, const QString &assetFolder = QString());

// Painted view overlays.
double gridStep(double zoom);
double scaleBarLength(double zoom);
QString scaleBarLabel(double lengthMm);

// Robot artwork (process-wide caches, failures kept as null pixmaps).
QPixmap artworkPixmap(const QString &path);
QPixmap trimmedArtworkPixmap(const QString &path);
QRectF fitCentered(const QSizeF &size, const QRectF &rect);
double robotSteering(const QJsonObject &robot);
void drawRallyCar(QPainter &painter, const QJsonObject &robot, double steering);
void drawUnoRobot(QPainter &painter, const QJsonObject &robot);
// The mechanism's kept shape (the World's, per robot) spares rebuilding it;
// without one the outline is built from the record for this call.
void drawMechanism(QPainter &painter, const QJsonObject &robot, bool selected, const QPalette &palette, double zoom,
                   const MechanismShape *shape = nullptr);

// Robots, beams and device indicators.
void drawRobot(QPainter &painter, const QJsonObject &robot, bool selected, int selectedSensorPort,
               const QPalette &palette, double zoom, const MechanismShape *shape = nullptr);
void drawSensorBeam(QPainter &painter, const QJsonObject &sensor, const QJsonObject &value, bool selected, double zoom);
void drawQueltaDevice(QPainter &painter, const QJsonObject &robot, const QJsonObject &sensor, const QJsonObject &value,
                      bool selected, double zoom);
double lightEffectLevel(int effect, int led, double seconds);
QString sensorPortLabel(const QJsonObject &robot, int port);
int canvasSensorPortCount(const QJsonObject &robot);
int canvasMotorPortCount(const QJsonObject &robot);
// Start-pose markers: the arrow length in pixels and the robot's own colour.
double startMarkerLength(const QJsonObject &robot, double zoom);
QColor startMarkerColor(int robotId);
QJsonObject startPoseOf(const QJsonObject &robot);
QJsonObject withRobotPose(QJsonObject scene, int robotId, const QPointF &position, double angle);
QString robotNameTag(const QJsonObject &robot);

} // namespace studio::canvasdetail
