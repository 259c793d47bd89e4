// The colour display of Quelta controllers, drawn by their Python programs.

#include "world/World.h"
#include "core/RobotKinds.h"

#include "devices/QueltaPresets.h"
#include "world/WorldHelpers.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace studio {

namespace {

// An integral JSON number inside int's range, else the fallback.
int wholeValue(const QJsonValue &value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double v = value.toDouble();
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined. 3.0 gives 3, while 3.5 gives the fallback.
    if (!std::isfinite(v) || v != std::floor(v) || v < INT_MIN || v > INT_MAX)
        return fallback;
    return int(v);
}

void drawScreenDot(QImage &image, const QJsonObject &command)
{
    const QColor colour = screenColor(command.value(QLatin1String("color")), 0);
    const int x = wholeValue(command.value(QLatin1String("x")), 0);
    const int y = wholeValue(command.value(QLatin1String("y")), 0);
    // A dot outside the image is dropped; a missing or fractional coordinate has already become 0.
    if (image.rect().contains(x, y))
        image.setPixel(x, y, colour.rgb());
}

void drawScreenLine(QImage &image, const QJsonObject &command)
{
    QPainter p(&image);
    p.setPen(QPen(screenColor(command.value(QLatin1String("color")), 0), 1));
    p.drawLine(screenCoordinate(command, QStringLiteral("x1")), screenCoordinate(command, QStringLiteral("y1")),
               screenCoordinate(command, QStringLiteral("x2")), screenCoordinate(command, QStringLiteral("y2")));
}

// A monospace font whose characters fill cells of the given size.
QFont screenFont(int cellWidth, int cellHeight)
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(cellHeight * 7 / 8);
    // Measured before any stretch is set, so the percentage relates to the natural width: a cell
    // of 8 and an advance of 9 give 88. A zero advance would divide by zero, and setStretch
    // accepts 1 to 4000.
    const int advance = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
    if (advance > 0)
        font.setStretch(std::clamp(cellWidth * 100 / advance, 1, 4000));
    return font;
}

// The top left corner of the next text row and the size of one character cell, in pixels.
struct TextCells
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Draws the lines one cell row apart from the top left cell; answers the
// part of the image they cover.
QRect drawTextLines(QPainter &p, const QImage &image, const QStringList &lines, TextCells cells,
                    const QColor &background, bool transparent)
{
    QRect painted;
    for (const QString &line : lines) {
        // Rows only move down, so nothing after this one can be visible. Rows above the top edge
        // are still walked, as later ones may come into view.
        if (cells.y >= image.height())
            break;
        // Counts code points, not UTF-16 units, so a character stored as a surrogate pair takes
        // one cell.
        const int n = int(line.toUcs4().size());
        const QRect lineRect(cells.x, cells.y, n * cells.width, cells.height);
        const QRect visible = lineRect & image.rect();
        if (!visible.isEmpty()) {
            if (!transparent)
                p.fillRect(visible, background);
            // Laid out in the full rectangle, not the visible part, so a line cut by the left edge
            // keeps its place.
            p.drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            // The union is one bounding rectangle: lines of 10 and 3 cells give an area 10 cells
            // wide.
            painted |= visible;
        }
        cells.y += cells.height;
    }
    return painted;
}

// Text in cells of 16, 32, … pixels; a numbered row first erases what that row drew before.
void drawScreenText(RobotRuntime &r, const QJsonObject &command)
{
    QImage &image = r.screenImage;
    const int row = wholeValue(command.value(QLatin1String("row")), 0);
    TextCells cells;
    cells.x = std::clamp(wholeValue(command.value(QLatin1String("x")), 0), -32768, 65535);
    cells.y = std::clamp(wholeValue(command.value(QLatin1String("y")), 0), -32768, 65535);
    const int fontIndex = std::clamp(wholeValue(command.value(QLatin1String("font")), 0), 0, 4);
    // Font 0 gives cells 8 by 16, font 4 gives 128 by 256.
    cells.height = 16 << fontIndex;
    cells.width = cells.height / 2;
    const QFont font = screenFont(cells.width, cells.height);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(screenColor(command.value(QLatin1String("fg")), 65535));
    const QColor background = screenColor(command.value(QLatin1String("bg")), 0);
    const bool transparent = command.value(QLatin1String("transparent")).toBool(false);
    // take also forgets the row, so text that ends up wholly off screen leaves no entry behind.
    // The erase uses the screen's background, not this command's bg, and wipes whatever else was
    // drawn in that rectangle. Rows of 0 or less are not tracked.
    if (row > 0) {
        const QRect old = r.screenTextRows.take(row);
        if (!old.isEmpty())
            p.fillRect(old, r.screenBackground);
    }
    // The limit applies before the split, so it covers all lines together, newlines included.
    const QStringList lines = command.value(QLatin1String("text")).toString().left(1000).split(QLatin1Char('\n'));
    const QRect painted = drawTextLines(p, image, lines, cells, background, transparent);
    if (row > 0 && !painted.isEmpty())
        r.screenTextRows.insert(row, painted);
}

} // namespace

void World::drawScreen(int id, const QJsonObject &command)
{
    RobotRuntime *r = mutableRobot(id);
    if (!r || !isQueltaRobot(r->robot))
        return;
    const QString op = command.value(QLatin1String("op")).toString();
    if (op != QLatin1String("clear") && op != QLatin1String("text") && op != QLatin1String("dot")
        && op != QLatin1String("line"))
        return;
    // The image is created by the first accepted command; an unknown robot or op has returned by
    // now and leaves it null.
    if (r->screenImage.isNull()) {
        const bool w2 = robotController(r->robot) == Controller::W2;
        r->screenImage = QImage(w2 ? 320 : 240, w2 ? 240 : 320, QImage::Format_RGB32);
        r->screenImage.fill(r->screenBackground);
    }
    if (op == QLatin1String("clear")) {
        // Kept as well as painted, because numbered rows are later erased with this colour.
        r->screenBackground = screenColor(command.value(QLatin1String("color")), 0);
        r->screenImage.fill(r->screenBackground);
        // Old rectangles must go too, or reusing a row number would erase drawings made after the
        // clear.
        r->screenTextRows.clear();
    } else if (op == QLatin1String("dot")) {
        drawScreenDot(r->screenImage, command);
    } else if (op == QLatin1String("line")) {
        drawScreenLine(r->screenImage, command);
    } else {
        drawScreenText(*r, command);
    }
}

} // namespace studio
