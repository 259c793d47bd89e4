/*
 * Paints a category's icon at the requested size. categoryIcon() normalizes the name, takes its
 * colour, draws a tinted rounded tile and then lets drawGlyph() pick a painter from a table keyed
 * by normalized name. The glyph functions use coordinates of a 24-unit square and set no state of
 * their own: scale, pen and the empty brush must be in place before they run. commandIcon() only
 * chooses which category to pass on.
 */
#include "editor/CommandIcons.h"

#include "editor/CommandCategories.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace studio {

namespace {

// QPointF keeps fractions such as 7.5, which the integer overload of drawLine would cut off.
void line(QPainter &p, double x1, double y1, double x2, double y2)
{
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

// Takes a centre and a radius, not a bounding box: radius 5 at (12, 12) covers 7 to 17 on both
// axes.
void circle(QPainter &p, double x, double y, double r)
{
    p.drawEllipse(QPointF(x, y), r, r);
}

// The circle spans 7 to 17, so the four spokes start exactly on its edge and run out to 4 and 20.
void drawMotorsGlyph(QPainter &p)
{
    circle(p, 12, 12, 5);
    line(p, 12, 4, 12, 7);
    line(p, 12, 17, 12, 20);
    line(p, 4, 12, 7, 12);
    line(p, 17, 12, 20, 12);
}

void drawSensorsGlyph(QPainter &p)
{
    p.drawRoundedRect(QRectF(6, 6, 12, 12), 2, 2);
    circle(p, 12, 12, 2.3);
    // Each value places one pin on every side of the body, so 9 and 15 together give eight pins.
    for (double v : {9.0, 15.0}) {
        line(p, v, 4, v, 6);
        line(p, v, 18, v, 20);
        line(p, 4, v, 6, v);
        line(p, 18, v, 20, v);
    }
}

void drawDriveGlyph(QPainter &p)
{
    QPainterPath path;
    path.moveTo(6, 19);
    path.lineTo(6, 12);
    path.quadTo(6, 7, 11, 7);
    path.lineTo(19, 7);
    // Starts a second subpath for the arrowhead, whose two barbs meet at the shaft's end (19, 7).
    path.moveTo(16, 4);
    path.lineTo(19, 7);
    path.lineTo(16, 10);
    p.drawPath(path);
}

void drawRemoteGlyph(QPainter &p)
{
    p.drawRoundedRect(QRectF(4, 7, 16, 10), 3, 3);
    line(p, 6, 12, 11, 12);
    line(p, 8, 9, 8, 14);
    circle(p, 15, 11, 1);
    circle(p, 17.5, 13, 1);
}

void drawPneumaticsGlyph(QPainter &p)
{
    p.drawRect(QRectF(4, 8, 11, 8));
    line(p, 10, 8, 10, 16);
    line(p, 10, 12, 20, 12);
    line(p, 17, 9, 20, 12);
    line(p, 17, 15, 20, 12);
}

void drawCamerasGlyph(QPainter &p)
{
    p.drawRoundedRect(QRectF(5, 7, 14, 11), 2, 2);
    circle(p, 12, 12.5, 3);
    line(p, 9, 7, 10, 5);
    line(p, 10, 5, 14, 5);
}

void drawBluetoothGlyph(QPainter &p)
{
    QPainterPath path;
    path.moveTo(11, 4);
    path.lineTo(17, 9);
    path.lineTo(7, 17);
    // Goes back to the top point for the second stroke: down the stem, out to the right and across
    // to the upper left.
    path.moveTo(11, 4);
    path.lineTo(11, 20);
    path.lineTo(17, 15);
    path.lineTo(7, 7);
    p.drawPath(path);
}

void drawControlGlyph(QPainter &p)
{
    QPainterPath path;
    path.moveTo(12, 4);
    path.lineTo(17, 9);
    path.lineTo(12, 14);
    path.lineTo(7, 9);
    path.closeSubpath();
    // Closing the diamond ended its subpath, so each side arm needs its own moveTo.
    path.moveTo(7, 9);
    path.lineTo(4, 9);
    path.lineTo(4, 19);
    path.lineTo(9, 19);
    path.moveTo(17, 9);
    path.lineTo(20, 9);
    path.lineTo(20, 19);
    path.lineTo(15, 19);
    p.drawPath(path);
}

void drawFunctionsGlyph(QPainter &p)
{
    QPainterPath path;
    path.moveTo(9, 5);
    path.cubicTo(5, 5, 8, 11, 4, 12);
    path.cubicTo(8, 13, 5, 19, 9, 19);
    // The right brace mirrors the left one about x = 12: every x becomes 24 - x, so 9 turns into
    // 15 and 4 into 20. Change both halves together.
    path.moveTo(15, 5);
    path.cubicTo(19, 5, 16, 11, 20, 12);
    path.cubicTo(16, 13, 19, 19, 15, 19);
    p.drawPath(path);
}

void drawVariablesGlyph(QPainter &p)
{
    line(p, 5, 8, 11, 16);
    line(p, 11, 8, 5, 16);
    line(p, 15, 10, 20, 10);
    line(p, 15, 14, 20, 14);
}

void drawControllerGlyph(QPainter &p)
{
    p.drawRoundedRect(QRectF(5, 4, 14, 16), 2, 2);
    p.drawRect(QRectF(8, 7, 8, 5));
    line(p, 9, 15, 9, 18);
    line(p, 7.5, 16.5, 10.5, 16.5);
    circle(p, 15.5, 16.5, 1);
}

void drawTasksGlyph(QPainter &p)
{
    line(p, 6, 7, 17, 7);
    line(p, 6, 12, 17, 12);
    line(p, 6, 17, 17, 17);
}

void drawScreenGlyph(QPainter &p)
{
    p.drawRoundedRect(QRectF(5, 6, 14, 11), 1, 1);
    line(p, 8, 20, 16, 20);
    line(p, 12, 17, 12, 20);
}

void drawTimeGlyph(QPainter &p)
{
    circle(p, 12, 12, 7);
    line(p, 12, 7, 12, 12);
    line(p, 12, 12, 16, 14);
}

void drawButtonsAndLightGlyph(QPainter &p)
{
    // Drawn directly because the radii differ (4 across, 5 down), while circle() takes a single
    // one.
    p.drawEllipse(QPointF(12, 11), 4, 5);
    line(p, 9, 18, 15, 18);
}

void drawSoundGlyph(QPainter &p)
{
    QPainterPath path;
    path.moveTo(5, 10);
    path.lineTo(9, 10);
    path.lineTo(13, 6);
    path.lineTo(13, 18);
    path.lineTo(9, 14);
    path.lineTo(5, 14);
    path.closeSubpath();
    p.drawPath(path);
    // Qt counts arc angles in sixteenths of a degree: -960 is -60 degrees and 1920 is a 120-degree
    // span, so the arc bulges to the right, reaching x = 20.
    p.drawArc(QRectF(10, 6, 10, 12), -960, 1920);
}

void drawPowerGlyph(QPainter &p)
{
    p.drawRoundedRect(QRectF(5, 8, 13, 9), 1, 1);
    line(p, 20, 11, 20, 14);
    line(p, 9, 10, 9, 15);
    line(p, 7, 12, 11, 12);
    line(p, 14, 12, 16, 12);
}

void drawFilesGlyph(QPainter &p)
{
    QPainterPath path;
    path.moveTo(6, 4);
    path.lineTo(14, 4);
    path.lineTo(18, 8);
    path.lineTo(18, 20);
    path.lineTo(6, 20);
    path.closeSubpath();
    p.drawPath(path);
    line(p, 9, 12, 15, 12);
    line(p, 9, 16, 15, 16);
}

void drawMathsGlyph(QPainter &p)
{
    QPainterPath path;
    path.moveTo(18, 5);
    path.lineTo(6, 5);
    path.lineTo(12, 12);
    path.lineTo(6, 19);
    path.lineTo(18, 19);
    p.drawPath(path);
}

void drawOtherCategoryGlyph(QPainter &p)
{
    p.drawRoundedRect(QRectF(5, 8, 14, 10), 2, 2);
    circle(p, 9, 12, 1.5);
    circle(p, 15, 12, 1.5);
    line(p, 9, 5, 15, 5);
}

using GlyphPainter = void (*)(QPainter &);

// The table is built on the first call and shared afterwards. Lookup is by exact text, so a key
// works only if it is spelled as normalizedCommandCategory() returns it. Several names may share
// one painter, as the screen glyph shows.
const QHash<QString, GlyphPainter> &glyphPainters()
{
    static const QHash<QString, GlyphPainter> painters = {
        {QString::fromUtf8("Моторы"), drawMotorsGlyph},
        {QString::fromUtf8("Датчики"), drawSensorsGlyph},
        {QString::fromUtf8("Движение"), drawDriveGlyph},
        {QString::fromUtf8("Пульт"), drawRemoteGlyph},
        {QString::fromUtf8("Пневматика"), drawPneumaticsGlyph},
        {QString::fromUtf8("Камеры"), drawCamerasGlyph},
        {QString::fromUtf8("Bluetooth"), drawBluetoothGlyph},
        {QString::fromUtf8("Управление"), drawControlGlyph},
        {QString::fromUtf8("Функции"), drawFunctionsGlyph},
        {QString::fromUtf8("Переменные"), drawVariablesGlyph},
        {QString::fromUtf8("Контроллер"), drawControllerGlyph},
        {QString::fromUtf8("Параллельные задачи"), drawTasksGlyph},
        {QString::fromUtf8("Вывод и экран"), drawScreenGlyph},
        {QString::fromUtf8("Экран"), drawScreenGlyph},
        {QString::fromUtf8("Отладка 2D"), drawScreenGlyph},
        {QString::fromUtf8("Время"), drawTimeGlyph},
        {QString::fromUtf8("Кнопки и свет"), drawButtonsAndLightGlyph},
        {QString::fromUtf8("Звук"), drawSoundGlyph},
        {QString::fromUtf8("Питание"), drawPowerGlyph},
        {QString::fromUtf8("Файлы"), drawFilesGlyph},
        {QString::fromUtf8("Математика"), drawMathsGlyph},
    };
    return painters;
}

void drawGlyph(QPainter &p, const QString &name)
{
    // The default matters: without it an unlisted name would give a null function pointer, and
    // calling that would crash.
    glyphPainters().value(name, drawOtherCategoryGlyph)(p);
}

} // namespace

QIcon categoryIcon(const QString &category, int size)
{
    const QString name = normalizedCommandCategory(category);
    const QColor colour = categoryColor(name);
    QPixmap pixmap(size, size);
    // A new pixmap's pixels are uninitialized, so without this the area outside the rounded tile
    // would show garbage.
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is turned into an icon.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Maps the 24-unit grid to the pixmap. At size 48 the factor is 2, and the 1.6 pen becomes
        // 3.2 pixels wide, since the pen scales too.
        painter.scale(size / 24.0, size / 24.0);
        QColor fill = colour;
        // Alpha 35 of 255 leaves a tint of about 14 percent, so the glyph in the full colour
        // stands out against it.
        fill.setAlpha(35);
        painter.setBrush(fill);
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // The outline adds half the pen, 0.8, on each side, so the tile reaches from 0.7 to 23.3
        // and is not clipped.
        painter.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 5, 5);
        // Must come after the tile and before the glyph: with the tint still set, glyph shapes
        // would be filled, even open paths.
        painter.setBrush(Qt::NoBrush);
        drawGlyph(painter, name);
    }
    return QIcon(pixmap);
}

QIcon commandIcon(const Ev3CommandHelp &entry, int size)
{
    return categoryIcon(entry.sensorCategory.isEmpty() ? entry.category : entry.sensorCategory, size);
}

} // namespace studio
