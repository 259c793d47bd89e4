// Symbols of the parts, painting of a finished layout, and the queries that
// find pins, parts, nets and route points under the pointer.
#include "arduino/schematic/SchematicLayout.h"

#include "arduino/circuit/PinKey.h"
#include "arduino/components/PaletteColours.h"
#include "core/Localization.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace studio::arduino {

namespace {

// A stored value in the user's language: a palette colour's name, or a
// number with its unit.
QString shownValue(const QString &value)
{
    const QString whole = Localization::translate(value);
    // An unchanged text counts as having no translation of its own, and then only the part after
    // the last space is translated: "10 ohm" keeps "10 " and looks up "ohm". Without a space the
    // value is shown as it is.
    if (whole != value)
        return whole;
    const qsizetype space = value.lastIndexOf(QLatin1Char(' '));
    return space < 0 ? value : value.left(space + 1) + Localization::translate(value.mid(space + 1));
}

// Decides between the two ways of drawing in addPart: a symbol listed here gets its body and
// centred labels, while any other is framed as a module. A kind added here also needs a body in
// addSymbolBody.
const QSet<QString> &drawnKinds()
{
    static const QSet<QString> kinds{"resistor", "potentiometer", "light-resistor", "capacitor", "battery", "diode",
                                     "zener",    "led",           "switch",         "inductor",  "ground",  "dc-motor"};
    return kinds;
}

// How far from the centre a lead stops so that it meets the body: the plates stand at 5, the
// diode's triangle and bar at 10, and the switch's rings, centred at 17 with radius 2, end at 19.
// The other bodies reach 19 or 20.
double leadGap(const QString &symbol)
{
    if (symbol == QLatin1String("capacitor") || symbol == QLatin1String("battery"))
        return 5;
    if (symbol == QLatin1String("diode") || symbol == QLatin1String("zener") || symbol == QLatin1String("led"))
        return 10;
    if (symbol == QLatin1String("switch"))
        return 19;
    return 20;
}

double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

void SchematicLayout::addPart(const SchematicPart &part)
{
    const QRectF box(part.position, partBodySize(part));
    parts.append({part.id, box});
    // Remembered before the body is drawn, so that addSymbolLabels can measure just this part's
    // shapes. The labels must also come before the pins, or the leads would be measured too.
    const qsizetype bodyStart = shapes.size();
    addSymbolBody(part, box.center());
    const bool module = !drawnKinds().contains(part.symbol);
    if (module)
        addModuleFrame(part, box);
    else
        addSymbolLabels(part, box.center(), bodyStart);
    addPartPins(part, box, module);
}

void SchematicLayout::addSymbolLine(const QPointF &c, double x1, double y1, double x2, double y2)
{
    addLine(QString(), c + QPointF(x1, y1), c + QPointF(x2, y2));
}

// An open stroke through points about c.
void SchematicLayout::addSymbolStroke(const QPointF &c, const QList<QPointF> &points)
{
    QList<QPointF> scene;
    for (const QPointF &p : points)
        scene.append(c + p);
    addShape(pathThrough(scene, false), QString(), false, QColor());
}

// The drawn symbol about its centre c; modules draw none.
void SchematicLayout::addSymbolBody(const SchematicPart &part, const QPointF &c)
{
    // Offsets are in scene units from the centre with y growing downwards, so negative y lies
    // above it.
    const auto at = [&c](double x, double y) { return c + QPointF(x, y); };
    const QString &symbol = part.symbol;
    if (symbol == QLatin1String("resistor") || symbol == QLatin1String("potentiometer")
        || symbol == QLatin1String("light-resistor"))
        addResistorBody(symbol, c);
    if (symbol == QLatin1String("capacitor") || symbol == QLatin1String("battery"))
        addCapacitorBody(part, c);
    if (symbol == QLatin1String("diode") || symbol == QLatin1String("zener") || symbol == QLatin1String("led"))
        addDiodeBody(symbol, c);
    if (symbol == QLatin1String("switch")) {
        // The lever starts at the inner edge of the left ring, -17 + 2 = -15, and stops above the
        // right ring without touching it, showing an open contact.
        addSymbolLine(c, -15, 0, 12, -13);
        QPainterPath ends;
        ends.addEllipse(at(-17, 0), 2, 2);
        ends.addEllipse(at(17, 0), 2, 2);
        addShape(ends, QString(), false, QColor());
    }
    if (symbol == QLatin1String("inductor")) {
        // Four arcs, each 10 wide, run from -20 to 20, exactly where leadGap lets the leads end.
        QPainterPath coil(at(-20, 0));
        for (int i = 0; i < 4; ++i)
            coil.cubicTo(at(10 * i - 20, -13), at(10 * i - 10, -13), at(10 * i - 10, 0));
        addShape(coil, QString(), false, QColor());
    }
    if (symbol == QLatin1String("ground")) {
        // The symbol lies on its side: a lead comes in from the left, then three bars with half
        // heights 12, 8 and 4. Its pins are placed on the left for this reason.
        addSymbolLine(c, -20, 0, 0, 0);
        addSymbolLine(c, 0, -12, 0, 12);
        addSymbolLine(c, 5, -8, 5, 8);
        addSymbolLine(c, 10, -4, 10, 4);
    }
    if (symbol == QLatin1String("dc-motor")) {
        QPainterPath circle;
        circle.addEllipse(c, 19, 19);
        addShape(circle, QString(), false, QColor());
        addText(QStringLiteral("M"), 16, QString(), at(-7, 6));
    }
}

// A resistor's box, with a light resistor's arrows or a potentiometer's wiper.
void SchematicLayout::addResistorBody(const QString &symbol, const QPointF &c)
{
    const auto at = [&c](double x, double y) { return c + QPointF(x, y); };
    QPainterPath body;
    body.addRect(QRectF(at(-19, -7), QSizeF(38, 14)));
    addShape(body, QString(), false, QColor());
    // The arrow tips lie at x -10 and 5, ten units above the box. The three-point path draws the
    // shaft and one barb, and the pen then returns to the tip for the second barb.
    if (symbol == QLatin1String("light-resistor"))
        for (double d : {-12.0, 3.0}) {
            QPainterPath arrow = pathThrough({at(d - 9, -28), at(d + 2, -17), at(d - 5, -18)}, false);
            arrow.moveTo(at(d + 2, -17));
            arrow.lineTo(at(d + 2, -24));
            addShape(arrow, QString(), false, QColor());
        }
    if (symbol == QLatin1String("potentiometer")) {
        // The wiper's arrow stops 2 units above the box, whose top is at -7. Its upper end (5,
        // -28) is repeated in addPartPins as the end of the wiper's lead, so the two must change
        // together.
        addSymbolStroke(c, {QPointF(5, -28), QPointF(5, -9), QPointF(1, -15)});
        addSymbolLine(c, 5, -9, 9, -15);
    }
}

// A capacitor's or battery's plates, with a plus for the polarized ones.
void SchematicLayout::addCapacitorBody(const SchematicPart &part, const QPointF &c)
{
    const QString &symbol = part.symbol;
    // A battery's left plate is clearly longer than the right one, 14 against 9 either side of the
    // axis; a capacitor's plates are nearly equal, 10 against 9.
    const double h = symbol == QLatin1String("battery") ? 14 : 10;
    addSymbolLine(c, -5, -h, -5, h);
    addSymbolLine(c, 5, -9, 5, 9);
    // Polarized capacitors share their symbol with plain ones and are told apart by type. The plus
    // is centred at (-12, -15), beside the left plate, which is the side where addPartPins puts
    // the first pin.
    if (part.type == QLatin1String("capacitor-polarized") || symbol == QLatin1String("battery")) {
        addSymbolLine(c, -16, -15, -8, -15);
        addSymbolLine(c, -12, -19, -12, -11);
    }
}

// A diode's triangle and bar, with a Zener's bent bar or an LED's arrows.
void SchematicLayout::addDiodeBody(const QString &symbol, const QPointF &c)
{
    const auto at = [&c](double x, double y) { return c + QPointF(x, y); };
    // The triangle points right, from the first pin's side to the bar at x 10.
    addShape(pathThrough({at(-10, -10), at(10, 0), at(-10, 10)}, true), QString(), false, QColor());
    addSymbolLine(c, 10, -11, 10, 11);
    // The bar's upper end turns right and its lower end turns left, giving the bent shape.
    if (symbol == QLatin1String("zener")) {
        addSymbolLine(c, 10, -11, 15, -11);
        addSymbolLine(c, 10, 11, 5, 11);
    }
    // Both arrows point up and away to the right. For d = -8 the shaft goes from (-8, -13) to (2,
    // -24), with barbs to (-4, -23) and (1, -18).
    if (symbol == QLatin1String("led"))
        for (double d : {-8.0, 4.0}) {
            addSymbolStroke(c, {QPointF(d, -13), QPointF(d + 10, -24), QPointF(d + 4, -23)});
            addSymbolLine(c, d + 10, -24, d + 9, -18);
        }
}

// A module's reference and label above its frame, its value below.
void SchematicLayout::addModuleFrame(const SchematicPart &part, const QRectF &box)
{
    // Text positions are baselines, so this line sits 8 units above the box, and the value's
    // baseline 17 below it.
    addText(part.reference + QStringLiteral("  ") + Localization::translate(part.label), 15, QString(),
            box.topLeft() + QPointF(7, -8));
    addText(shownValue(part.value), 14, QString(), box.bottomLeft() + QPointF(7, 17));
    QPainterPath frame;
    // The frame ends 4 units above the bottom of the box, so the value stands 21 units below the
    // drawn edge.
    frame.addRoundedRect(box.adjusted(0, 0, 0, -4), 5, 5);
    addShape(frame, QString(), false, QColor());
}

// A drawn symbol's reference above the shapes from bodyStart on and its
// value below (an LED's with a swatch of its colour); GND under a ground.
void SchematicLayout::addSymbolLabels(const SchematicPart &part, const QPointF &c, qsizetype bodyStart)
{
    const QString &symbol = part.symbol;
    QRectF extent;
    // The null extent takes on the first shape's rectangle, and later ones widen it. A resistor's
    // box spans 7 either side of the axis, so the extent is 7.5; a potentiometer's wiper raises
    // the top to 28.5, which lifts the reference clear of it.
    for (qsizetype i = bodyStart; i < shapes.size(); ++i)
        extent = extent.united(shapes.at(i).path.boundingRect().adjusted(-0.5, -0.5, 0.5, 0.5));
    const QFontMetricsF m14(schematicFont(14));
    // A ground shows GND and returns here, so neither its reference nor its value is drawn.
    if (symbol == QLatin1String("ground")) {
        const QString gnd = QStringLiteral("GND");
        addText(gnd, 14, QString(),
                QPointF(c.x() - m14.horizontalAdvance(gnd) / 2, extent.bottom() + 6 + m14.ascent()));
        return;
    }
    const QFontMetricsF m15(schematicFont(15));
    // Subtracting the descent leaves 6 units between the lowest letters and the body; below the
    // body the ascent does the same for the value.
    addText(part.reference, 15, QString(),
            QPointF(c.x() - m15.horizontalAdvance(part.reference) / 2, extent.top() - 6 - m15.descent()));
    // An LED's value is its colour: a palette name or a colour text.
    const QString hex = paletteColourHex(part.value);
    // A value that is no palette name is tried as a colour text. If that fails too, the colour is
    // invalid and the label has no swatch.
    const QColor color = QColor::fromString(hex.isEmpty() ? part.value : hex);
    // The 15 units are the swatch's width of 10 and a gap of 5, and they also serve as the flag
    // for drawing it. Swatch and text are centred as one: with a text 30 wide, the swatch starts
    // 22.5 left of the centre and the text 7.5 left of it.
    const double s = symbol == QLatin1String("led") && color.isValid() ? 15 : 0;
    const QString value = shownValue(part.value);
    const double x = c.x() - (m14.horizontalAdvance(value) + s) / 2;
    const double y = extent.bottom() + 6 + m14.ascent();
    if (s == 15) {
        QPainterPath swatch;
        // The square rests on the text's baseline.
        swatch.addRoundedRect(QRectF(x, y - 10, 10, 10), 2, 2);
        addShape(swatch, QString(), true, color);
    }
    addText(value, 14, QString(), QPointF(x + s, y));
}

// Each pin's lead, label and end (a ring where no net reaches it), and its
// place in pins.
void SchematicLayout::addPartPins(const SchematicPart &part, const QRectF &box, bool module)
{
    const QString &symbol = part.symbol;
    const QPointF c = box.center();
    const auto at = [&c](double x, double y) { return c + QPointF(x, y); };
    const int count = int(part.pins.size());
    // Rounded up, so with an odd count the left side gets the extra pin: five pins split into
    // three and two.
    const int half = (count + 1) / 2;
    const bool board = isBoardModule(part);
    const bool potWiper = symbol == QLatin1String("potentiometer") && count == 3;
    const double g = leadGap(symbol);
    for (int k = 0; k < count; ++k) {
        const SchematicPin &pin = part.pins.at(k);
        int side = 0;
        // A module pin's own side comes first. Without one, a board's pins all go right, an
        // untyped part's all go left, and other modules put the first half left and the rest
        // right. Drawn symbols have their first pin on the left and the others on the right,
        // except a ground, whose pins are all on the left.
        if (module)
            side = pin.side != 0 ? pin.side : (!part.type.isEmpty() && (board || k >= half)) ? 1 : -1;
        else
            side = (symbol == QLatin1String("ground") || k == 0) ? -1 : 1;
        // On a potentiometer with three pins the wiper is known by its id or by being second, and
        // its lead leaves at the height of the arrow's upper end instead of on the axis.
        const bool wiper = potWiper && (pin.id == QLatin1String("w") || k == 1);
        const double x = side < 0 ? box.left() - 17 : box.right() + 17;
        double y = c.y();
        if (module) {
            // A row given by the pin comes first. Boards and untyped parts, with all pins on one
            // side by default, count straight down; other modules start again at the top for the
            // right side, so five pins take rows 0, 1, 2, 0, 1. Row 2 lies 25 + 48 = 73 below the
            // top. Rows are 24 apart, two router cells.
            const int row = pin.row >= 0 ? pin.row : (board || part.type.isEmpty()) ? k : k % half;
            y = box.top() + 25 + 24.0 * row;
        } else if (wiper) {
            y = c.y() - 28;
        }
        const QPointF end(x, y);
        if (module) {
            addLine(QString(), end, QPointF(side < 0 ? box.left() : box.right(), y));
            const QString label = Localization::translate(pin.label);
            // Labels on the right are shifted by their own width so that they end 6 units inside
            // the edge.
            const double tx = side < 0 ? box.left() + 6 : box.right() - 6 - schematicTextAdvance(label, 13);
            addText(label, 13, QString(), QPointF(tx, y + 4));
        } else {
            addLine(QString(), end, wiper ? at(5, -28) : at(side * g, 0));
            // Grounds, LEDs and resistors go without pin labels; the other drawn symbols have
            // theirs just above the lead.
            if (symbol != QLatin1String("ground") && symbol != QLatin1String("led")
                && symbol != QLatin1String("resistor")) {
                const QString label = Localization::translate(pin.label);
                const double tx = side < 0 ? end.x() : end.x() - schematicTextAdvance(label, 11);
                addText(label, 11, QString(), QPointF(tx, end.y() - 7));
            }
        }
        const QString key = pinKey(PinRef{part.id, pin.id});
        // Relies on pinNets being filled before the part is added; a pin missing from it at this
        // moment is drawn as unconnected.
        if (!pinNets.contains(key)) {
            QPainterPath ring;
            ring.addEllipse(end, 2.2, 2.2);
            addShape(ring, QString(), false, QColor());
        }
        // Keyed by pinKey, the form that pinPosition looks up, and stored for unconnected pins
        // too, so that pinAt can find them.
        pins.insert(key, {PinRef{part.id, pin.id}, end, side});
    }
}

void SchematicLayout::drawShape(QPainter &painter, const SchematicShape &shape, bool highlighted,
                                const QColor &symbolColor, const QColor &netColor) const
{
    // Shapes without a net belong to symbols and take the symbol colour; a highlighted shape uses
    // a brighter net colour and the widest line.
    const QColor color = highlighted ? netColor.lighter(138) : shape.net.isEmpty() ? symbolColor : netColor;
    const double width = highlighted ? 3.5 : shape.net.isEmpty() ? 1.7 : 2.2;
    painter.setPen(QPen(QBrush(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A filled shape without a valid fill colour of its own is filled with its line colour. An
    // LED's swatch has one, and so keeps its colour inside an outline in the symbol colour.
    if (shape.filled)
        painter.setBrush(QBrush(shape.fill.isValid() ? shape.fill : color));
    else
        painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape.path);
}

void SchematicLayout::paint(QPainter &painter, const QColor &symbolColor, const QColor &netColor,
                            const QString &highlightedNet) const
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // The highlighted net is left out here and drawn in a second pass, so that it lies over the
    // wires it crosses. The test for an empty name is needed because symbol shapes have an empty
    // net too and would otherwise be skipped.
    for (const SchematicShape &shape : shapes)
        if (highlightedNet.isEmpty() || shape.net != highlightedNet)
            drawShape(painter, shape, false, symbolColor, netColor);
    if (!highlightedNet.isEmpty())
        for (const SchematicShape &shape : shapes)
            if (shape.net == highlightedNet)
                drawShape(painter, shape, true, symbolColor, netColor);
    // Texts come last so that no line covers them, and they keep their normal colour even on the
    // highlighted net.
    for (const SchematicText &text : texts) {
        painter.setFont(schematicFont(text.pixelSize));
        painter.setPen(text.net.isEmpty() ? symbolColor : netColor);
        painter.drawText(text.position, text.text);
    }
}

SchematicPinPlacement SchematicLayout::pinAt(const QPointF &point, double largestDistance) const
{
    SchematicPinPlacement result;
    // The limit shrinks to the best distance found so far, and a pin exactly at largestDistance
    // still counts. When none is near enough, the result is a default placement with an empty pin.
    double limit = largestDistance;
    for (const SchematicPinPlacement &placement : pins) {
        const double d = distance(point, placement.position);
        if (d <= limit) {
            result = placement;
            limit = d;
        }
    }
    return result;
}

QString SchematicLayout::partAt(const QPointF &point) const
{
    // The margin of 12 at the sides is less than the 17 units by which leads stick out, so a
    // lead's outer end does not count as its own part. Where grown boxes overlap, the part added
    // first wins.
    for (const SchematicPartBox &box : parts)
        if (box.rect.adjusted(-12, -22, 12, 22).contains(point))
            return box.part;
    return {};
}

QString SchematicLayout::netAt(const QPointF &point, double tolerance) const
{
    // Net labels are tested before wires, so a label lying over another net's wire gives the
    // label's net.
    for (const SchematicText &text : texts)
        if (!text.net.isEmpty()
            && schematicTextBox(text.text, text.pixelSize, text.position)
                   .adjusted(-tolerance, -tolerance, tolerance, tolerance)
                   .contains(point))
            return text.net;
    QPainterPathStroker stroker;
    // A stroke spreads half its width to each side, so twice the tolerance accepts points up to
    // the tolerance away from the line.
    stroker.setWidth(2 * tolerance);
    for (const SchematicShape &shape : shapes) {
        if (shape.net.isEmpty())
            continue;
        // A cheap test that spares most shapes the costly outline below.
        if (!shape.path.boundingRect().adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(point))
            continue;
        if (stroker.createStroke(shape.path).contains(point))
            return shape.net;
    }
    return {};
}

// The result is an empty string for a pin that no net reaches.
QString SchematicLayout::netOfPin(const PinRef &pin) const
{
    return pinNets.value(pinKey(pin));
}

// An unknown pin gives the origin, which a caller cannot tell from a pin that really lies there.
QPointF SchematicLayout::pinPosition(const PinRef &pin) const
{
    const auto it = pins.constFind(pinKey(pin));
    return it == pins.constEnd() ? QPointF(0, 0) : it->position;
}

SchematicHit SchematicLayout::routePointAt(const QString &net, const QPointF &point, double largestDistance) const
{
    SchematicHit hit;
    const auto it = routes.constFind(net);
    if (it == routes.constEnd())
        return hit;
    double limit = largestDistance;
    for (int i = 0; i < it->points.size(); ++i) {
        const SchematicRoutePoint &p = it->points.at(i);
        // Points that stand for a part's pin are passed over, so only the free points of the route
        // can be hit. The index returned still counts all points.
        if (!p.terminal.component.isEmpty())
            continue;
        const double d = distance(point, p.position);
        if (d <= limit) {
            hit = {net, i, p.position};
            limit = d;
        }
    }
    return hit;
}

SchematicHit SchematicLayout::routeSegmentAt(const QString &preferredNet, const QPointF &point,
                                             double largestDistance) const
{
    SchematicHit hit;
    double limit = largestDistance;
    for (auto it = routes.constBegin(); it != routes.constEnd(); ++it) {
        const SchematicRoute &route = it.value();
        for (int i = 0; i < route.segments.size(); ++i) {
            const QPointF a = route.points.at(route.segments.at(i).first).position;
            const QPointF b = route.points.at(route.segments.at(i).second).position;
            // A segment without length would make the division below zero by zero.
            if (a == b)
                continue;
            const QPointF ab = b - a;
            // Projects the point onto the line and clamps to the segment's ends. For a segment
            // from (0, 0) to (10, 0) and the point (14, 3), t is 1.4 and becomes 1, the foot is
            // (10, 0) and the distance 5.
            const double t = std::clamp(QPointF::dotProduct(point - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
            const QPointF foot = a + t * ab;
            const double d = distance(point, foot);
            if (d > limit)
                continue;
            // The first segment is taken even at exactly the largest distance. On later ties, as
            // where two nets cross under the pointer, the preferred net wins and otherwise the
            // lower name, so the answer does not hang on the order of routes. Within one net the
            // earlier segment stays.
            bool take = d < limit || hit.net.isEmpty();
            if (!take && hit.net != preferredNet)
                take = it.key() == preferredNet || it.key() < hit.net;
            if (take) {
                // The index here is that of a segment, while routePointAt returns that of a point.
                hit = {it.key(), i, foot};
                limit = d;
            }
        }
    }
    return hit;
}

} // namespace studio::arduino
