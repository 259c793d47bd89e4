/*
 * Draws a small line icon for a catalogue entry from its "operation" and "device" fields. A single
 * chain of tests picks the shape, and the first match wins, so the order of the branches is part
 * of the result: exact operations come before prefixes, and most operation tests come before the
 * broader device tests. Everything is drawn on a transparent image in the given colour, and an
 * entry that matches nothing yields a null icon.
 */
#include "sources/VexCommandIcon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace studio {

namespace {

bool startsWithAny(const QString &text, std::initializer_list<const char *> prefixes)
{
    for (const char *prefix : prefixes) {
        if (text.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

bool isAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text == QLatin1String(word))
            return true;
    }
    return false;
}

// Each segment is x1, y1, x2, y2 in the painter's scaled units.
void lines(QPainter &p, std::initializer_list<std::array<qreal, 4>> segments)
{
    for (const auto &s : segments)
        p.drawLine(QPointF(s[0], s[1]), QPointF(s[2], s[3]));
}

} // namespace

QIcon vexCommandIcon(const QJsonObject &entry, const QColor &color)
{
    const QString operation = entry.value(QLatin1String("operation")).toString();
    const QString device = entry.value(QLatin1String("device")).toString();
    QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The 36 pixel image is drawn at double scale, so all coordinates below lie on an 18 by 18
    // grid with its centre at (9, 9).
    p.scale(2, 2);
    p.setPen(QPen(color, 1.65, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (operation == QLatin1String("spin") || operation == QLatin1String("drive")) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.moveTo(5, 3);
        path.lineTo(14, 9);
        path.lineTo(5, 15);
        path.closeSubpath();
        p.setBrush(color);
        p.drawPath(path);
    } else if (operation == QLatin1String("stop")) {
        p.setBrush(color);
        p.drawRoundedRect(QRectF(4, 4, 10, 10), 1.2, 1.2);
    } else if (startsWithAny(operation, {"extend", "retract"})) {
        // Both directions share the shaft; only the end that carries the arrowhead differs.
        lines(p, {{3, 9, 15, 9}});
        if (operation.startsWith(QLatin1String("extend")))
            lines(p, {{15, 9, 11, 5}, {15, 9, 11, 13}});
        else
            lines(p, {{3, 9, 7, 5}, {3, 9, 7, 13}});
    } else if (operation.startsWith(QLatin1String("pump"))) {
        // A circle with a minus sign, which the extra vertical stroke turns into a plus for
        // "pumpOn".
        p.drawEllipse(QRectF(3, 3, 12, 12));
        lines(p, {{6, 9, 12, 9}});
        if (operation == QLatin1String("pumpOn"))
            lines(p, {{9, 6, 9, 12}});
    } else if (isAny(operation, {"hue", "matches", "color", "rgb"})) {
        // Tested before the device kinds, so a colour sensor's "hue" gets three circles rather
        // than the light symbol of the next branch.
        for (const QPointF &centre : {QPointF(9, 5.5), QPointF(5.5, 11.5), QPointF(12.5, 11.5)})
            p.drawEllipse(centre, 2.8, 2.8);
    } else if (operation == QLatin1String("brightness") || isAny(device, {"color", "optical"})) {
        p.drawEllipse(QPointF(9, 9), 3, 3);
        lines(p, {{9, 2, 9, 4}, {9, 14, 9, 16}, {2, 9, 4, 9}, {14, 9, 16, 9}});
    } else if (isAny(device, {"sonar", "distance"}) || operation == QLatin1String("distance")) {
        lines(p, {{3, 4, 3, 14}, {15, 4, 15, 14}, {6, 9, 12, 9}});
    } else if (operation == QLatin1String("pressing") || isAny(device, {"bumper", "touchled"})) {
        p.drawRoundedRect(QRectF(3, 10, 12, 5), 1.4, 1.4);
        lines(p, {{9, 3, 9, 9}, {6, 6, 9, 9}, {11, 6, 9, 9}});
    } else if (operation.contains(QLatin1String("turn"), Qt::CaseInsensitive)
               || operation.startsWith(QLatin1String("spin")) || isAny(device, {"gyro", "inertial"})
               || operation == QLatin1String("position")) {
        // Qt's angles are counter-clockwise in sixteenths of a degree.
        p.drawArc(QRectF(3, 3, 11, 11), 35 * 16, 280 * 16);
        // Two strokes meeting at (13, 7) form the arrowhead of the turning arc.
        lines(p, {{13, 3, 13, 7}, {13, 7, 9, 7}});
    } else if (operation.contains(QLatin1String("speed"), Qt::CaseInsensitive)) {
        // The upper half of a circle centred on (9, 10), where the needle drawn next begins.
        p.drawArc(QRectF(3, 4, 12, 12), 0, 180 * 16);
        lines(p, {{9, 10, 13, 6}});
    } else {
        return {};
    }
    // Painting has to end before the image is converted, since the painter is still active on it
    // until then.
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace studio
