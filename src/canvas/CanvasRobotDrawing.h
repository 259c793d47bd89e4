#pragma once
// Helpers the drawings of robots, mechanisms and sensor devices share.

#include "core/JsonRead.h"

#include <QColor>
#include <QJsonObject>
#include <QPen>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>

class QPainter;
class QPixmap;

namespace studio::canvasdetail {

// Registers the robot and sensor pictures (once).
void registerArtwork();
// Draws `source` of a picture into `target`, shrunk once per view scale first
// when the painter draws into memory.
void drawArtwork(QPainter &p, const QRectF &target, const QPixmap &pm, const QRectF &source);
// Draws a picture (the whole of it, or `source`); nothing for a null one.
void drawImageInto(QPainter &p, const QPixmap &pm, const QRectF &target, const QRectF &source = QRectF());

inline double num(const QJsonObject &o, const char *key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() && std::isfinite(v.toDouble()) ? v.toDouble() : fallback;
}

inline QPen pen(const QColor &color, double width, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(QBrush(color), width, style, Qt::SquareCap, Qt::BevelJoin);
}

// A pen of at most one screen pixel, whatever the painter's scale: drawn as
// thin lines rather than filled outlines.
inline QPen hairPen(const QColor &color, double pixels)
{
    QPen p = pen(color, pixels);
    p.setCosmetic(true);
    return p;
}

inline QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(std::clamp(alpha, 0, 255));
    return c;
}

inline QColor withAlphaF(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

inline QJsonObject portEntry(const QJsonObject &record, const char *key, int port)
{
    return record.value(QLatin1String(key)).toObject().value(QString::number(port)).toObject();
}

// The colour of a lamp or a line-sensor cell by its colour code: 0 off (no
// colour), 1 red, 2 green, 3 blue, 4 yellow, 5 magenta, 6 cyan, 7 white.
inline const QColor &deviceColor(int code)
{
    static const QColor table[8] = {QColor(),          QColor("#ff3737"), QColor("#31db54"), QColor("#396bff"),
                                    QColor("#ffdc40"), QColor("#d94cff"), QColor("#48deff"), QColor("#ffffff")};
    return table[std::clamp(code, 0, 7)];
}

} // namespace studio::canvasdetail
