// Painting of one circuit component in its own coordinates, from its
// catalogue record, its parameters with the live simulation keys ("_..."),
// and its main simulated value `level`. Every function leaves the painter's
// state as it found it.
#pragma once

#include "arduino/components/ComponentDefinition.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace studio::arduino {

// Saves the painter's state for a scope.
class PainterStateGuard
{
public:
    explicit PainterStateGuard(QPainter *painter);
    ~PainterStateGuard();
    PainterStateGuard(const PainterStateGuard &) = delete;
    PainterStateGuard &operator=(const PainterStateGuard &) = delete;

private:
    QPainter *m_painter;
};

void paintComponent(QPainter *painter, const ComponentDefinition *definition, const QJsonObject &state, bool lightTheme,
                    double level);
// A class of levels that paintComponent draws the same shapes for (only their
// colours differ), so with the same extent: an LED's glow is drawn for any
// level above 0.01. -1 when the level may change the shapes.
int levelShapeClass(const ComponentDefinition *definition, double level);

// The two layers of paintComponent for a burning part: what stays still
// (the part with its scorch) and the moving fire. Painting Still, then Fire
// with the same painter state gives paintComponent's pixels; a part that is
// not burning has only a Still layer.
enum class ComponentLayer { All, Still, Fire };
void paintComponentLayer(QPainter *painter, const ComponentDefinition *definition, const QJsonObject &state,
                         bool lightTheme, double level, ComponentLayer layer);
void drawStroke(QPainter *painter, const QColor &color, const QPointF &from, const QPointF &to, double width);
void paintResistor(QPainter *painter, double resistance);
// Draws an image stretched over a rectangle. Under a plain scale the image is
// scaled once per device size and kept (the last few hundred sizes), so
// repainting blits instead of filtering every pixel again.
void drawScaledImage(QPainter *painter, const QRectF &rect, const QImage &image);
// The LED picture recoloured from its reference red; the last 64 colours are kept.
QImage tintedLedImage(const QColor &color);
inline constexpr int kTintCacheSize = 64;

// Moving parts and body controls.
void paintMicroServo(QPainter *painter, const QRectF &bounds, double angle);
void paintMotorShaft(QPainter *painter, const ComponentDefinition &definition, const QJsonObject &merged,
                     const QRectF &bounds);
void paintControlFaces(QPainter *painter, const ComponentDefinition &definition, const QJsonObject &merged,
                       bool lightTheme);

// Displays and instrument readouts.
void paintDisplays(QPainter *painter, const ComponentDefinition &definition, const QJsonObject &merged,
                   const QRectF &bounds, bool lightTheme, double angle);
void paintSevenSegmentDigit(QPainter *painter, const QRectF &rect, int mask, const QColor &lit);
void paintInstrumentReadout(QPainter *painter, const ComponentDefinition &definition, const QJsonObject &merged,
                            const QRectF &bounds, double level);
QString formatCurrent(double amperes);
QString formatReading(double value);
// A bit mask from a simulated number: 0 for values no integer can hold.
int segmentMask(double value);

// The fire of a part destroyed by overload.
struct FailureGeometry
{
    QPointF center;
    double scale = 4;
    QRectF flames;
};

struct FailureClip
{
    QPainterPath bodyClip;
    QPainterPath flameClip;
    QList<QPointF> pinPositions;
};

FailureGeometry failureGeometry(const QString &type);
QRectF failureBounds(const QString &type);
FailureClip failureClip(const ComponentDefinition &definition);
QPainterPath flamePath(double halfWidth, double height, double tip, double lean);
void paintFailure(QPainter *painter, const ComponentDefinition &definition, const QRectF &bounds,
                  const QJsonObject &merged, bool lightTheme, ComponentLayer layer = ComponentLayer::All);
// The animation time of the fire: finite, not negative, modulo 120 s.
double failureTime(const QJsonObject &merged);

} // namespace studio::arduino
