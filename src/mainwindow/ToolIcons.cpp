/*
 * Paints the shell's icons in code, choosing shapes by name and colours by theme, and builds the
 * style sheet for the simulation buttons. Tool icons go through paintTool, which sets a default
 * pen and tries the command tools before the field tools; home page icons try boards, then scenes,
 * then files. In both chains a painter that doesn't know the name returns false without having
 * drawn, and the last one has a fallback shape. Colours are fixed into the pixmaps, so a theme
 * change needs the icons made again. No state is kept between calls.
 */
#include "mainwindow/ToolIcons.h"

#include "core/Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

#include <cmath>

namespace studio {

namespace {

// The names must be plain Latin-1 colour strings that QColor can parse, such as "#13734b".
QColor pick(bool light, const char *lightName, const char *darkName)
{
    return QColor(QLatin1String(light ? lightName : darkName));
}

// Puts the cap and join before the style, which QPen's own constructor wants first, so that solid
// lines can leave the style out.
QPen pen(const QColor &color, qreal width, Qt::PenCapStyle cap, Qt::PenJoinStyle join,
         Qt::PenStyle style = Qt::SolidLine)
{
    QPen p(color, width, style, cap, join);
    return p;
}

// Start, Stop, Upload, the minimap, Undo and Redo, a toolbar's extension
// arrow; false for another tool.
bool paintCommandTool(QPainter &p, const QString &name, bool light, const QColor &ink)
{
    // Coordinates are in the 28 x 28 units of toolIcon's pixmap. A branch that sets no pen, such
    // as the minimap's, draws with the one paintTool prepared.
    if (name == QLatin1String("programStart")) {
        p.setPen(Qt::NoPen);
        p.setBrush(pick(light, "#13734b", "#6ce2aa"));
        const QPointF tri[] = {{6, 3}, {24, 14}, {6, 25}};
        p.drawPolygon(tri, 3);
    } else if (name == QLatin1String("programStop")) {
        p.setPen(Qt::NoPen);
        p.setBrush(pick(light, "#38566a", "#c2d2e2"));
        p.drawRoundedRect(QRectF(5, 5, 18, 18), 2, 2);
    } else if (name == QLatin1String("programUpload")) {
        p.setPen(pen(pick(light, "#0d634f", "#86dfc3"), 2.6, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(14, 4), QPointF(14, 17));
        const QPointF head[] = {{8, 10}, {14, 4}, {20, 10}};
        p.drawPolyline(head, 3);
        // The tray is a polyline, not a polygon, so its top stays open under the arrow.
        const QPointF tray[] = {{4, 17}, {4, 24}, {24, 24}, {24, 17}};
        p.drawPolyline(tray, 4);
    } else if (name == QLatin1String("minimap")) {
        p.drawRoundedRect(QRectF(4, 3, 20, 22), 2, 2);
        p.drawLine(QPointF(8, 8), QPointF(19, 8));
        p.drawLine(QPointF(8, 14), QPointF(17, 14));
        p.drawLine(QPointF(8, 20), QPointF(20, 20));
    } else if (name == QLatin1String("undo") || name == QLatin1String("redo")) {
        if (name == QLatin1String("redo")) {
            // Redo is undo mirrored. The scale acts on a point first and the translation after it,
            // so x becomes 28 - x and the arrow tip at (7, 9) lands on (21, 9). With the two calls
            // swapped the glyph would fall left of the pixmap. The painter keeps this transform,
            // which is harmless only because it serves a single icon.
            p.translate(28, 0);
            p.scale(-1, 1);
        }
        QPainterPath path(QPointF(7, 9));
        path.cubicTo(QPointF(26, 3), QPointF(29, 24), QPointF(12, 24));
        p.setPen(pen(ink, 3.2, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.drawLine(QPointF(7, 9), QPointF(13, 3));
        p.drawLine(QPointF(7, 9), QPointF(14, 13));
    } else if (name == QLatin1String("toolbarExtension")) {
        p.setPen(pen(ink, 3.2, Qt::RoundCap, Qt::RoundJoin));
        // Two chevrons side by side, with their tips at x = 13 and x = 23.
        for (const qreal x : {5.0, 15.0}) {
            const QPointF chevron[] = {{x, 6}, {x + 8, 14}, {x, 22}};
            p.drawPolyline(chevron, 3);
        }
    } else {
        return false;
    }
    return true;
}

// The field editor's tools and objects; a rectangle for any other name.
void paintFieldTool(QPainter &p, const QString &name, bool light, const QColor &ink)
{
    if (name == QLatin1String("select")) {
        p.setBrush(ink);
        const QPointF arrow[] = {{7, 4}, {22, 16}, {15, 17}, {11, 24}};
        p.drawPolygon(arrow, 4);
    } else if (name == QLatin1String("line") || name == QLatin1String("wall")) {
        // A wall is the same diagonal as a line, told apart by colour and a width of 7 instead of
        // 3.
        const bool wall = name == QLatin1String("wall");
        p.setPen(pen(wall ? pick(light, "#915624", "#dba77c") : pick(light, "#365370", "#b7cadf"), wall ? 7 : 3,
                     Qt::SquareCap, Qt::BevelJoin));
        p.drawLine(QPointF(5, 23), QPointF(23, 5));
    } else if (name == QLatin1String("curve") || name == QLatin1String("curvedWall")) {
        QPainterPath path(QPointF(4, 23));
        path.cubicTo(QPointF(23, 24), QPointF(3, 4), QPointF(24, 5));
        // A plain curve keeps paintTool's ink pen; only the curved wall replaces it.
        if (name == QLatin1String("curvedWall"))
            p.setPen(pen(pick(light, "#915624", "#dba77c"), 6, Qt::RoundCap, Qt::BevelJoin));
        p.drawPath(path);
    } else if (name == QLatin1String("can")) {
        // The gradient spans the can's width, x = 6 to 23, so the bright stop at 0.35 falls near x
        // = 12, left of the middle, and the body looks round.
        QLinearGradient g(QPointF(6, 0), QPointF(23, 0));
        g.setColorAt(0, QColor("#a74349"));
        g.setColorAt(0.35, QColor("#f59496"));
        g.setColorAt(1, QColor("#bc4b53"));
        p.setPen(pen(QColor("#80333a"), 1.1, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(g);
        // Painted back to front: the body, the bottom rim over its lower edge, then the lid over
        // its upper edge. Another order would let the body's outline cross the lid.
        p.drawRoundedRect(QRectF(6, 7, 17, 16), 2, 2);
        p.drawEllipse(QRectF(6, 19, 17, 6));
        p.setBrush(QColor("#ebc9cc"));
        p.drawEllipse(QRectF(6, 4, 17, 6));
        p.setPen(pen(QColor("#8f7478"), 1, Qt::SquareCap, Qt::BevelJoin));
        p.drawEllipse(QRectF(12, 5.8, 5, 2.2));
    } else if (name == QLatin1String("ball")) {
        // The gradient's centre (11, 9) lies up and left of the ball's centre (14.5, 14.5), which
        // puts the highlight off to one side.
        QRadialGradient g(QPointF(11, 9), 16);
        g.setColorAt(0, QColor("#f5ffd0"));
        g.setColorAt(0.4, QColor("#bfdb67"));
        g.setColorAt(1, QColor("#608a25"));
        p.setPen(pen(QColor("#547b22"), 1.1, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(g);
        p.drawEllipse(QRectF(4, 4, 21, 21));
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(QColor("#f3fbd9"), 1.3, Qt::SquareCap, Qt::BevelJoin));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: 2000
        // is 125 degrees and 2320 a span of 145, so the rim light runs from the upper left down
        // the left side to the bottom at 270.
        p.drawArc(QRectF(6, 6, 17, 17), 2000, 2320);
    } else if (name == QLatin1String("circle") || name == QLatin1String("zoneEllipse")) {
        // Only the two names of this branch get here, so the prefix test picks out zoneEllipse,
        // which is dashed where the circle is solid.
        if (name.startsWith(QLatin1String("zone")))
            p.setPen(pen(QColor("#61c9a4"), 2, Qt::SquareCap, Qt::BevelJoin, Qt::DashLine));
        p.drawEllipse(QRectF(4, 7, 21, 15));
    } else if (name == QLatin1String("zone")) {
        p.setPen(pen(QColor("#61c9a4"), 2, Qt::SquareCap, Qt::BevelJoin, Qt::DashLine));
        p.drawRect(QRectF(4, 6, 21, 17));
    } else {
        // An unknown name gets the zone's rectangle, but solid and in the ink colour.
        p.drawRect(QRectF(4, 6, 21, 17));
    }
}

void paintTool(QPainter &p, const QString &name, bool light)
{
    const QColor ink = pick(light, "#174B42", "#b7cadf");
    // These defaults must be set before either painter runs, since several branches rely on the
    // ink pen and the empty brush.
    p.setPen(pen(ink, 2.4, Qt::RoundCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    if (!paintCommandTool(p, name, light, ink))
        paintFieldTool(p, name, light, ink);
}

} // namespace

QIcon toolIcon(const QString &name)
{
    QPixmap pixmap(28, 28);
    // A new pixmap has undefined contents, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the icon.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        paintTool(p, name, isLightTheme());
    }
    return QIcon(pixmap);
}

QIcon simulationIcon(const QString &objectName, const QColor &c)
{
    QPixmap pixmap(48, 48);
    // With a ratio of 2 the painter works in 24 x 24 units over 48 x 48 pixels, so the shapes
    // below stay within 24. The ratio has to be set before the painter is opened.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        if (objectName == QLatin1String("simulationStart")) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            const QPointF tri[] = {{7, 4}, {21, 12}, {7, 20}};
            p.drawPolygon(tri, 3);
        } else if (objectName == QLatin1String("simulationStop")) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(5, 5, 14, 14), 1, 1);
        } else if (objectName == QLatin1String("simulationGraphs")) {
            p.setPen(pen(c, 2, Qt::RoundCap, Qt::RoundJoin));
            const QPointF axes[] = {{4, 4}, {4, 20}, {21, 20}};
            p.drawPolyline(axes, 3);
            const QPointF data[] = {{7, 15}, {11, 10}, {15, 13}, {21, 6}};
            p.drawPolyline(data, 4);
        } else {
            p.setPen(pen(c, 2, Qt::RoundCap, Qt::RoundJoin));
            // Any other name gets a flag on a pole with an arrow beneath it. Each moveTo lifts the
            // pen, so one path holds the separate strokes; the brush is still the empty default,
            // so nothing is filled.
            QPainterPath path;
            path.moveTo(5, 21);
            path.lineTo(5, 3);
            path.moveTo(5, 4);
            path.lineTo(19, 4);
            path.lineTo(15, 8);
            path.lineTo(19, 12);
            path.lineTo(5, 12);
            path.moveTo(9, 18);
            path.lineTo(19, 18);
            path.moveTo(16, 15);
            path.lineTo(19, 18);
            path.lineTo(16, 21);
            p.drawPath(path);
        }
    }
    // A disabled pixmap of its own, the same picture at 40 percent opacity, keeps Qt from
    // generating a greyed one. It needs the same ratio of 2, or the copy would fill only a quarter
    // of it.
    QPixmap disabled(48, 48);
    disabled.setDevicePixelRatio(2);
    disabled.fill(Qt::transparent);
    {
        QPainter p(&disabled);
        p.setOpacity(0.4);
        p.drawPixmap(0, 0, pixmap);
    }
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    icon.addPixmap(disabled, QIcon::Disabled, QIcon::Off);
    return icon;
}

QString cssRgba(const QColor &color, double factor)
{
    // Alpha stays on the 0 to 255 scale and is rounded, not cut: 217 at a factor of 0.4 is 86.8
    // and gives 87.
    const long alpha = std::lround(color.alpha() * factor);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

// The blue flag changes only the Start button's hover colour; the accent itself comes from the
// caller.
QString simulationControlsStyleSheet(bool light, bool blue, const QColor &accent)
{
    const QColor surface = light ? QColor(255, 255, 255, 240) : QColor(48, 48, 54, 217);
    const QColor border = pick(light, "#bbc7d1", "#54545e");
    const QColor hover = pick(light, "#e0eaf0", "#3b3b45");
    const QColor startHover = light ? QColor(blue ? "#216e9e" : "#205e53") : QColor(blue ? "#9dd7fb" : "#d5f498");
    // name() yields #rrggbb without alpha, so the enabled Start button is opaque even for a
    // translucent accent. The disabled colour goes through cssRgba and does keep the accent's
    // alpha.
    const QString accentName = accent.name();
    // The Start button repeats the hover and disabled rules because its id selector outranks the
    // general QPushButton ones; without them it would look the same in those states. The
    // multi-argument arg() fills all eight places in one pass.
    return QStringLiteral("\n"
                          "QPushButton {\n"
                          "    background: %1;\n"
                          "    border: 1px solid %2;\n"
                          "    border-radius: 5px;\n"
                          "    padding: 0;\n"
                          "}\n"
                          "QPushButton:hover { background: %3; }\n"
                          "QPushButton#simulationStart { background: %4; border-color: %4; }\n"
                          "QPushButton#simulationStart:hover { background: %5; }\n"
                          "QPushButton:focus { border-color: %4; }\n"
                          "QPushButton:disabled { background: %6; border-color: %7; }\n"
                          "QPushButton#simulationStart:disabled { background: %8; border-color: %8; }\n")
        .arg(cssRgba(surface, 1), border.name(), hover.name(), accentName, startHover.name(), cssRgba(surface, 0.4),
             cssRgba(border, 0.4), cssRgba(accent, 0.4));
}

QColor simulationIconColor(const QString &objectName, bool light, bool blue)
{
    // The Start glyph lies on the accent background rather than the neutral surface, so it needs a
    // contrasting colour: white in the light theme whatever the blue flag, dark in the dark theme.
    if (objectName == QLatin1String("simulationStart"))
        return QColor(light ? "#ffffff" : (blue ? "#122c3e" : "#1b1b1f"));
    return QColor(light ? "#172b37" : "#ececf0");
}

namespace {

// The home page glyphs' strokes, in the icon's 32 x 32 units.
struct GlyphPen
{
    // Only borrowed, so the painter must outlive this struct.
    QPainter &p;

    void line(qreal x1, qreal y1, qreal x2, qreal y2) const { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }
    void polygon(std::initializer_list<QPointF> points) const
    {
        // The painter's brush is empty in homeModeIcon, so just the outline shows, with the last
        // point joined to the first.
        p.drawPolygon(QPolygonF(QList<QPointF>(points)), Qt::OddEvenFill);
    }
    void circle(qreal cx, qreal cy, qreal r) const { p.drawEllipse(QPointF(cx, cy), r, r); }
    void closedPath(std::initializer_list<QPointF> points) const
    {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points)));
        // addPolygon leaves the outline open; closing it draws the last edge and gives that corner
        // a join instead of two line caps.
        path.closeSubpath();
        p.drawPath(path);
    }
};

// The robot kinds' controllers, the Arduino board and the schematic; false for another kind.
bool drawBoardGlyph(const GlyphPen &g, const QString &kind)
{
    QPainter &p = g.p;
    if (kind == QLatin1String("lego")) {
        p.drawRoundedRect(QRectF(6, 6, 20, 22), 3, 3);
        g.line(11, 3, 11, 6);
        g.line(16, 3, 16, 6);
        g.line(21, 3, 21, 6);
        p.drawRoundedRect(QRectF(10, 10, 12, 7), 1, 1);
        g.line(13, 22, 19, 22);
        g.line(16, 19, 16, 25);
    } else if (kind == QLatin1String("quelta")) {
        g.polygon({{5, 9}, {9, 5}, {27, 5}, {27, 24}, {23, 28}, {5, 28}});
        p.drawRoundedRect(QRectF(8, 10, 10, 7), 1, 1);
        g.line(8, 22, 17, 22);
        g.circle(22.5, 10, 1.2);
        g.circle(22.5, 16, 1.2);
        g.circle(22.5, 22, 1.2);
    } else if (kind == QLatin1String("vex")) {
        p.drawRoundedRect(QRectF(5.5, 6, 21, 21), 3, 3);
        p.drawRoundedRect(QRectF(10, 9.5, 12, 8), 1.4, 1.4);
        g.line(13, 22, 18, 22);
        g.line(16, 19, 16, 24);
        for (int x : {8, 13, 19, 24})
            g.line(x, 3, x, 6);
    } else if (kind == QLatin1String("arduino")) {
        g.polygon({{5, 5}, {24, 5}, {28, 9}, {28, 23}, {24, 27}, {5, 27}});
        p.drawRoundedRect(QRectF(2.5, 11.5, 7, 9), 1, 1);
        p.drawRoundedRect(QRectF(13, 12, 10, 8), 1, 1);
        // A point is drawn as a dot as wide as the pen, and the round cap makes it round; four
        // columns in two rows give eight.
        for (int x : {12, 16, 20, 24}) {
            p.drawPoint(QPointF(x, 8));
            p.drawPoint(QPointF(x, 24));
        }
    } else if (kind == QLatin1String("schematic")) {
        p.drawRect(QRectF(10, 12.5, 12, 7));
        g.line(5, 16, 10, 16);
        g.line(22, 16, 26, 16);
        g.circle(3.5, 16, 2);
        g.circle(28.5, 16, 2);
    } else {
        return false;
    }
    return true;
}

// The 2D field, the 3D model and the water scene; false for another kind.
bool drawSceneGlyph(const GlyphPen &g, const QString &kind, const QColor &c)
{
    QPainter &p = g.p;
    if (kind == QLatin1String("2d")) {
        p.drawRoundedRect(QRectF(3.5, 5.5, 25, 21), 2, 2);
        QColor grid = c;
        // The grid is the icon's colour at a third of full opacity, 85 of 255, so the route stands
        // out. The pen is set again after the grid, or the route would come out thin and faint as
        // well.
        grid.setAlpha(85);
        p.setPen(pen(grid, 1, Qt::SquareCap, Qt::BevelJoin));
        g.line(12, 6, 12, 26);
        g.line(20, 6, 20, 26);
        g.line(4, 12, 28, 12);
        g.line(4, 19, 28, 19);
        p.setPen(pen(c, 2.1, Qt::RoundCap, Qt::BevelJoin));
        QPainterPath path(QPointF(8, 21));
        path.cubicTo(QPointF(17, 23), QPointF(15, 9), QPointF(24, 11));
        p.drawPath(path);
    } else if (kind == QLatin1String("3d")) {
        g.polygon({{16, 3.5}, {27, 10}, {27, 22}, {16, 28.5}, {5, 22}, {5, 10}});
        // Three edges meeting at (16, 16) turn the hexagon into a cube seen from a corner.
        g.line(5, 10, 16, 16);
        g.line(27, 10, 16, 16);
        g.line(16, 16, 16, 28);
    } else if (kind == QLatin1String("water")) {
        // Each wave rises, then dips, by 3.75 units, three quarters of the control points' offset
        // of 5. The slopes match where the halves meet at x = 16, so there is no kink.
        for (qreal y : {9.0, 16.0, 23.0}) {
            QPainterPath path(QPointF(3.5, y));
            path.cubicTo(QPointF(7.5, y - 5), QPointF(11.5, y - 5), QPointF(16, y));
            path.cubicTo(QPointF(20.5, y + 5), QPointF(24.5, y + 5), QPointF(28.5, y));
            p.drawPath(path);
        }
    } else {
        return false;
    }
    return true;
}

// Open, code, an example, and a document (with a plus for "new").
void drawFileGlyph(const GlyphPen &g, const QString &kind)
{
    if (kind == QLatin1String("open")) {
        g.closedPath({{4, 10}, {4, 7}, {13, 7}, {16, 10}, {28, 10}, {28, 26}, {4, 26}});
        g.line(4, 13, 28, 13);
    } else if (kind == QLatin1String("code")) {
        g.line(10, 10, 4, 16);
        g.line(4, 16, 10, 22);
        g.line(22, 10, 28, 16);
        g.line(28, 16, 22, 22);
        g.line(19, 8, 13, 24);
    } else if (kind == QLatin1String("example")) {
        g.circle(16, 16, 12);
        g.polygon({{13, 10}, {22, 16}, {13, 22}});
    } else {
        // The last fallback: any kind not recognised so far becomes a page with a folded corner
        // and two lines of text, and "new" puts a plus in their place.
        g.closedPath({{8, 4}, {19, 4}, {25, 10}, {25, 28}, {8, 28}});
        g.line(19, 4, 19, 10);
        g.line(19, 10, 25, 10);
        if (kind == QLatin1String("new")) {
            g.line(12, 18, 21, 18);
            g.line(16, 14, 16, 23);
        } else {
            g.line(12, 16, 21, 16);
            g.line(12, 21, 19, 21);
        }
    }
}

} // namespace

QIcon homeModeIcon(const QColor &color, const QString &kind, const QColor &overrideColor)
{
    // An invalid QColor, which is what a default-constructed one is, means no override.
    const QColor c = overrideColor.isValid() ? overrideColor : color;
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the glyphs' 32 units to 64 pixels, so the 1.7 pen comes out 3.4 pixels wide.
        p.scale(2, 2);
        p.setPen(pen(c, 1.7, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const GlyphPen glyph{p};
        if (!drawBoardGlyph(glyph, kind) && !drawSceneGlyph(glyph, kind, c))
            drawFileGlyph(glyph, kind);
    }
    // Set only after painting, unlike in simulationIcon: an earlier ratio would add to the scale
    // above and stretch the 32 units over 128 pixels, cutting off most of the glyph.
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

} // namespace studio
