// Draws the circuit components' pictures and writes the appearance manifest
// beside them, so that pins, readout windows and shafts in the manifest lie
// where the pictures show them. Run at build time:
//   kv-arduino-artwork <output folder>
#include "arduino/components/BoardDefinitions.h"
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/DigitalModels.h"
#include "arduino/models/ModelFamilies.h"
#include "core/FileWrite.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace studio::arduino;

namespace {

// render sizes each image by this factor and caption undoes it for text, so both depend on the one
// constant. A rect of 100 by 30 units becomes 200 by 60 pixels.
constexpr double kScale = 2; // pixels per scene unit
const QColor kMetal("#a9b0b5");
const QColor kMetalDark("#7d858b");
const QColor kPcb("#2f6f5a");
const QColor kPcbBlue("#1f5f8f");
const QColor kBlack("#2a2d2f");

// One picture together with its manifest entry. Everything is in scene units with the component's
// own origin, and draw gets the Art as an argument because its pins may be filled in long after
// the function was made; a captured copy of the pins would then be stale.
struct Art
{
    // Key of the manifest entry and stem of the PNG's name, so two pictures must not share it;
    // matchRegisteredPins reports a repeat.
    QString type;
    // The area the image covers. Its origin may be negative, as when a chip's legs lie above y =
    // 0; render shifts the top left corner to pixel (0, 0).
    QRectF rect;
    // Left empty when the pins are to come from the registered model. matchRegisteredPins then
    // fills them in, and that must happen before draw runs.
    QList<PinDefinition> pins;
    std::function<void(QPainter &, const Art &)> draw;
    // Additional manifest keys. main starts the entry from this object and inserts file, rect and
    // pins afterwards, so those keys would be replaced if they were set here.
    QJsonObject extra;
};

QJsonArray rectJson(const QRectF &r)
{
    // The last two numbers are a size, not the opposite corner: (-2, -9, 54, 18) ends at x = 52
    // and y = 9.
    return {r.x(), r.y(), r.width(), r.height()};
}

PinDefinition pin(const QString &name, double x, double y, const QString &label = QString())
{
    // An empty label falls back to the name, so a pin made here shows its id unless a label is
    // passed.
    return {name, label.isEmpty() ? name : label, QPointF(x, y)};
}

void lead(QPainter &p, QPointF a, QPointF b, double width = 2.2)
{
    // The round cap adds half the width beyond both ends. The pen stays set on the painter, so
    // code that draws after a lead has to choose its own.
    p.setPen(QPen(kMetal, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a, b);
}

void box(QPainter &p, const QRectF &r, const QColor &fill, double radius = 3, const QColor &edge = QColor("#1d2326"))
{
    // The one-unit outline straddles the edge, half a unit to each side. Callers that fill their
    // whole rect take it in by 0.5 first, or the image border would cut the outline. Pen and brush
    // stay set afterwards.
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

// Two leads from the pins to a body in the middle.
Art axial(const QString &type, const QList<PinDefinition> &pins, const QColor &body, bool round = false)
{
    // Reads the first two pins by position, so the list needs at least two. The picture is centred
    // on y = 30, the line the inner lead ends lie on.
    Art a{type, QRectF(0, 15, 100, 30), pins, nullptr, {}};
    // The colour and the shape flag are captured by value, since the function is kept in the Art
    // and runs after this call has returned.
    a.draw = [body, round](QPainter &p, const Art &art) {
        const QPointF l = art.pins.at(0).offset, r = art.pins.at(1).offset;
        // Leads go first and stop at x 40 and 60, under the body painted next: the disc covers 37
        // to 63 and the block 28 to 72, so no gap shows at either.
        lead(p, l, QPointF(40, 30));
        lead(p, QPointF(60, 30), r);
        if (round) {
            p.setPen(QPen(body.darker(150), 1));
            p.setBrush(body);
            p.drawEllipse(QPointF(50, 30), 13, 13);
        } else {
            box(p, QRectF(28, 21, 44, 18), body, 6, body.darker(160));
        }
    };
    return a;
}

// The side of r nearest to a point.
enum class Side { Left, Top, Right, Bottom };
Side nearestSide(const QRectF &r, QPointF at)
{
    // The order of the four distances must follow the order of Side, because the index of the
    // smallest is cast straight to the enum.
    const double d[4] = {std::abs(at.x() - r.left()), std::abs(at.y() - r.top()), std::abs(at.x() - r.right()),
                         std::abs(at.y() - r.bottom())};
    // min_element returns the first of equal values, so a point on the top left corner counts as
    // Left and not Top.
    return Side(std::min_element(d, d + 4) - d);
}

// Header pads on the body for pins inside it; for pins on or past its edge a
// black header block at the edge and a metal lead out to the pin, drawn a
// little past it so the pin's own pixel is metal.
void headers(QPainter &p, const QRectF &body, const QList<PinDefinition> &pins)
{
    for (const PinDefinition &pd : pins) {
        const QPointF at = pd.offset;
        // A pin more than three units inside the body gets a round pad and no lead; one nearer the
        // edge, or outside, goes on to the block and lead below.
        if (body.adjusted(3, 3, -3, -3).contains(at)) {
            p.setPen(QPen(kBlack, 1));
            p.setBrush(kMetal);
            p.drawEllipse(at, 2.4, 2.4);
            continue;
        }
        // The inner end of the lead is the pin pulled to at least two units inside the body. With
        // the body's left edge at 8, a pin at (0, 20) gives (10, 20), and its lead runs out to
        // (-1, 20).
        const QPointF in(std::clamp(at.x(), body.left() + 2, body.right() - 2),
                         std::clamp(at.y(), body.top() + 2, body.bottom() - 2));
        QPointF past = at;
        switch (nearestSide(body, at)) {
        case Side::Left: past.rx() -= 1; break;
        case Side::Top: past.ry() -= 1; break;
        case Side::Right: past.rx() += 1; break;
        case Side::Bottom: past.ry() += 1; break;
        }
        // The lead is drawn before the black block, so the block covers its inner end.
        lead(p, in, past, 2.4);
        p.setPen(Qt::NoPen);
        p.setBrush(kBlack);
        p.drawRect(QRectF(in.x() - 3.5, in.y() - 3, 7, 6));
    }
}

// The body of a module: rect, taken in on every side that carries pins.
QRectF moduleBody(const QRectF &rect, const QList<PinDefinition> &pins)
{
    // Half a unit leaves room for the outline on sides without pins; a side with at least one edge
    // pin is taken in by 8 so that the lead shows outside the body.
    double l = 0.5, t = 0.5, r = 0.5, b = 0.5;
    for (const PinDefinition &pd : pins) {
        const QPointF at = pd.offset;
        // Pins well inside the rectangle become pads on the board and must not shrink it. The
        // others are assigned to their nearest side, once or repeatedly with the same result.
        if (rect.adjusted(7, 7, -7, -7).contains(at))
            continue;
        switch (nearestSide(rect, at)) {
        case Side::Left: l = 8; break;
        case Side::Top: t = 8; break;
        case Side::Right: r = 8; break;
        case Side::Bottom: b = 8; break;
        }
    }
    return rect.adjusted(l, t, -r, -b);
}

// A small circuit board around the registered pins of its kind.
Art module(const QString &type, double w, double h, const QColor &board,
           std::function<void(QPainter &, const QRectF &)> face = nullptr)
{
    // The four units below h keep a lead that ends at y = h, and runs one unit past it, inside the
    // image. Pins start out empty: the caller appends them or matchRegisteredPins supplies them.
    Art a{type, QRectF(0, 0, w, h + 4), {}, nullptr, {}};
    a.draw = [board, face](QPainter &p, const Art &art) {
        // The body is worked out at drawing time, since only then are the pins known that decide
        // which sides are taken in.
        const QRectF body = moduleBody(art.rect, art.pins);
        box(p, body, board, 2);
        // The face is optional and is painted before the headers, so pads and header blocks stay
        // visible on top of it.
        if (face)
            face(p, body);
        headers(p, body, art.pins);
    };
    return a;
}

void caption(QPainter &p, const QRectF &r, const QString &text, const QColor &colour, double size,
             int flags = Qt::AlignCenter)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // Font sizes in pixels are whole numbers, and at two pixels per unit half-unit sizes survive:
    // 5.5 becomes 11. The lower bound of 1 is there because Qt rejects a pixel size of zero.
    f.setPixelSize(std::max(1, int(std::lround(size * kScale))));
    // Saves the caller's pen, font and transform; the scale below would otherwise shrink whatever
    // is drawn next.
    p.save();
    p.setFont(f);
    p.setPen(colour);
    // Text at the image's resolution: the painter is scaled by kScale.
    p.scale(1 / kScale, 1 / kScale);
    // The painter now works in image pixels, so the box is enlarged by the same factor to stay
    // where the caller put it.
    const QRectF scaled(r.topLeft() * kScale, r.size() * kScale);
    p.drawText(scaled, flags, text);
    p.restore();
}

// A dual-in-line package over its registered pins: two rows 30 apart, pin 1
// bottom left; the legs end on the pins, so the chip plugs into a breadboard.
Art dip(const QString &type, int pinCount, double bottomRowY, const QString &mark, const QColor &body = kBlack)
{
    // Distance from the first to the last leg of a row at a pitch of 10: 8 pins make four a side,
    // so 30 units, and 14 pins make 60.
    const double width = 10.0 * (pinCount / 2 - 1);
    // The y of the upper row. A bottom row at 0 puts it at -30, and the picture then reaches from
    // -33 to 3.
    const double top = bottomRowY - 30;
    Art a{type, QRectF(-6, top - 3, width + 12, 36), {}, nullptr, {}};
    a.draw = [top, width, mark, body](QPainter &p, const Art &art) {
        for (const PinDefinition &pd : art.pins) {
            // Rows are told apart by the line halfway between them, so the order of the pins in
            // the list does not matter.
            const bool upper = pd.offset.y() < top + 15;
            // A leg reaches 1.5 past its pin and 6 towards the case. The case starts 5 in from
            // each row, so it hides the last unit of the leg and has to be drawn after it.
            const double y0 = upper ? pd.offset.y() - 1.5 : pd.offset.y() - 6;
            p.setPen(QPen(kMetalDark, 0.6));
            p.setBrush(kMetal);
            p.drawRect(QRectF(pd.offset.x() - 1.8, y0, 3.6, 7.5));
        }
        const QRectF r(-4.5, top + 5, width + 9, 20);
        box(p, r, body, 1.2, QColor("#101314"));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#4b5256"));
        // Qt counts pie angles in sixteenths of a degree. Half a turn clockwise from the top gives
        // the right half of the circle, which makes the notch in the case's left edge; the dot
        // below it marks pin 1.
        p.drawPie(QRectF(r.left() - 3.5, r.center().y() - 3.5, 7, 7), 90 * 16, -180 * 16);
        p.drawEllipse(QPointF(r.left() + 3, r.bottom() - 3), 1.3, 1.3);
        // The text shrinks with its length, and the floor of 4 keeps short marks from growing. An
        // 8-pin case is 39 wide: "NE555" would get 11.7 and is held at 7, while nine characters
        // would get 6.5.
        caption(p, r.adjusted(4, 0, 0, 0), mark, QColor("#e3e6e4"),
                std::min(7.0, r.width() / std::max<qsizetype>(4, mark.size()) * 1.5));
    };
    return a;
}

// A plastic TO-92 case over a three-lead row at y = 40.
Art to92(const QString &type, const QString &mark)
{
    Art a{type, QRectF(-3, 0, 32, 42), {}, nullptr, {}};
    a.draw = [mark](QPainter &p, const Art &art) {
        // Leads leave the case closer together than the pins stand and fan out downwards: a pin 10
        // units off the centre line x = 13 starts 4.5 off it. The case drawn afterwards hides
        // their upper ends.
        for (const PinDefinition &pd : art.pins)
            lead(p, QPointF(13 + (pd.offset.x() - 13) * 0.45, 22), pd.offset + QPointF(0, 1.2), 2.2);
        QPainterPath body;
        body.moveTo(1, 24);
        body.lineTo(1, 12);
        // Clockwise from the ellipse's left end over the top to its right end. The left end is (1,
        // 12), where the line before it stops; if they differed, arcTo would add a connecting
        // line.
        body.arcTo(QRectF(1, 1, 24, 22), 180, -180);
        body.lineTo(25, 24);
        body.closeSubpath();
        p.setPen(QPen(QColor("#101314"), 0.8));
        p.setBrush(kBlack);
        p.drawPath(body);
        caption(p, QRectF(1, 8, 24, 12), mark, QColor("#dfe3e1"), 5.5);
    };
    return a;
}

// A TO-220 power case: metal tab with its hole, plastic body, three leads.
Art to220(const QString &type, const QString &mark)
{
    // The rect starts above y = 0 to hold the metal tab, and leaves two units below the lead row
    // at y = 40 for the tips.
    Art a{type, QRectF(-2, -14, 33, 56), {}, nullptr, {}};
    a.draw = [mark](QPainter &p, const Art &art) {
        for (const PinDefinition &pd : art.pins)
            lead(p, QPointF(pd.offset.x(), 20), pd.offset + QPointF(0, 1.2), 2.4);
        QPainterPath tab;
        tab.addRoundedRect(QRectF(0, -13, 29, 16), 1.5, 1.5);
        // A path fills by the odd-even rule unless told otherwise, so the circle inside the
        // rectangle is left out and the background shows through as the mounting hole.
        tab.addEllipse(QPointF(14.5, -6), 3.2, 3.2);
        p.setPen(QPen(kMetalDark, 0.7));
        p.setBrush(QColor("#c3c8cb"));
        p.drawPath(tab);
        // Starts at y = 1 while the tab ends at 3, so plastic and metal overlap without a seam.
        box(p, QRectF(0, 1, 29, 21), kBlack, 1.2, QColor("#101314"));
        caption(p, QRectF(0, 3, 29, 17), mark, QColor("#dfe3e1"), 5);
    };
    return a;
}

// A board whose pins lie on the edges of rect, each with a short lead in
// from the body.
Art edgeModule(const QString &type, const QRectF &rect, const QList<PinDefinition> &pins, const QColor &fill)
{
    Art a{type, rect, pins, nullptr, {}};
    a.draw = [fill](QPainter &p, const Art &art) {
        // The body lies 6 inside the edges that carry the pins, which leaves that much of each
        // lead visible.
        const QRectF body = art.rect.adjusted(6, 6, -6, -6);
        box(p, body, fill, 3);
        for (const PinDefinition &pd : art.pins) {
            const QPointF at = pd.offset;
            // A pin near a corner gets a slanted lead, as both coordinates are clamped. In a rect
            // of 70 by 80 a pin at (5, 0) starts from (8, 8).
            const QPointF in(std::clamp(at.x(), body.left() + 2, body.right() - 2),
                             std::clamp(at.y(), body.top() + 2, body.bottom() - 2));
            p.setPen(Qt::NoPen);
            p.setBrush(kBlack);
            p.drawRect(QRectF(in.x() - 4, in.y() - 3, 8, 6));
            lead(p, in, at, 2.4);
        }
    };
    return a;
}

// The header labels: digital pins read upwards beside their socket, the
// analog row and the power pins underneath or above theirs.
void boardLabels(QPainter &p, const Art &art)
{
    const QColor ink("#f2f5f0");
    const double size = 8;
    // The first letter of the pin's name picks the layout, while the text shown is its label, or
    // the name if the label is empty.
    for (const PinDefinition &pd : art.pins) {
        const QPointF at = pd.offset;
        const QString text = pd.label.isEmpty() ? pd.name : pd.label;
        if (pd.name.startsWith(QLatin1Char('D'))) {
            // Row D0.. at y 0 reads below its sockets; a second row (Mega, y 110) above.
            const bool below = at.y() < 55;
            p.save();
            // After moving to the pin and turning by -90 degrees, local x points up the picture.
            // The box from -27 to -6 therefore lies below the socket and the one from 6 to 27
            // above it; the alignment pushes the text against the socket in both cases.
            p.translate(at);
            p.rotate(-90);
            const QRectF r = below ? QRectF(-27, -4.5, 21, 9) : QRectF(6, -4.5, 21, 9);
            caption(p, r, text, ink, size, (below ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            // Undoes the move and the turn before the next pin, or they would add up from label to
            // label.
            p.restore();
        } else if (pd.name.startsWith(QLatin1Char('A'))) {
            // The 12-unit pitch takes two characters at 7, three at 5.5.
            caption(p, QRectF(at.x() - 6, at.y() - 15, 12, 9), text, ink, text.size() > 2 ? 5.5 : 7);
        } else {
            caption(p, QRectF(at.x() - 12, at.y() - 16, 24, 10), text, ink, size);
        }
    }
}

Art board(const ComponentDefinition &d, const QRectF &rect)
{
    // The pins are the definition's own, so for boards matchRegisteredPins compares names and does
    // not fill anything in.
    Art a{d.type, rect, d.pins, nullptr, {}};
    a.draw = [](QPainter &p, const Art &art) {
        box(p, art.rect.adjusted(0.5, 0.5, -0.5, -0.5), kPcbBlue, 5);
        box(p, QRectF(art.rect.x() + 8, art.rect.center().y() - 14, 30, 24), kBlack, 1);
        for (const PinDefinition &pd : art.pins) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlack);
            p.drawRect(QRectF(pd.offset.x() - 5, pd.offset.y() - 5, 10, 10));
            p.setBrush(kMetal);
            p.drawEllipse(pd.offset, 2, 2);
        }
        // Labels come last so that no socket block covers them.
        boardLabels(p, art);
    };
    return a;
}

// A relay cube with its pins on the underside, seen from above: the coil
// and the contact springs are drawn; the moving contact is the live state.
Art relay(const QString &type, const QRectF &rect)
{
    Art a{type, rect, {}, nullptr, {}};
    a.draw = [](QPainter &p, const Art &art) {
        box(p, art.rect.adjusted(0.5, 0.5, -0.5, -0.5), QColor("#2c5f9e"), 3, QColor("#173a63"));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        // A faint white sheen over the upper part: the bottom edge is raised by 60 percent of the
        // height, so it ends at 40 percent.
        p.drawRect(art.rect.adjusted(3, 3, -3, -art.rect.height() * 0.6));
        for (const PinDefinition &pd : art.pins) {
            p.setPen(QPen(kBlack, 0.8));
            p.setBrush(kMetal);
            p.drawEllipse(pd.offset, 2.6, 2.6);
        }
        caption(p, QRectF(art.rect.left(), art.rect.center().y() - 5, art.rect.width(), 10), QStringLiteral("5V"),
                QColor("#e7eef6"), 6);
    };
    return a;
}

Art breadboard(const QString &type, int rows, bool rails, int railHoles)
{
    // The holes as the catalogue lays them out; the rails are drawn here.
    QList<PinDefinition> pins = breadboardDefinition(type, type, rows, false).pins;
    // The typographic minus is only the label shown; the hole ids below use the plain hyphen, as
    // in L-1.
    const QString minus = QString(QChar(0x2212));
    auto railX = [&](int k) {
        // With as many rail holes as rows, each rail hole stands in line with the row of the same
        // number.
        if (railHoles == rows)
            return (k - 1) * 10.0;
        // Groups of five with a gap between groups and a wider one at the split.
        const int g = (k - 1) / 5, idx = (k - 1) % 5;
        // For 50 holes the second half moves on by 10. Hole 25 lies at 280 and hole 26 at 300 + 10
        // = 310, a gap of 30 where other groups are 20 apart; hole 50 ends up at 590. k counts
        // from 1.
        const double split = k > railHoles / 2 ? 10 : 0;
        return 10.0 * (g * 6 + idx) + split;
    };
    if (rails) {
        for (int k = 1; k <= railHoles; ++k) {
            const QString n = QString::number(k);
            // Hole ids are the rail's side and sign followed by the number from 1, so L+1 and R-1
            // are distinct pins though many share a label.
            pins.append(pin(QStringLiteral("L+") + n, railX(k), -30, QStringLiteral("+")));
            pins.append(pin(QStringLiteral("L-") + n, railX(k), -20, minus));
            pins.append(pin(QStringLiteral("R+") + n, railX(k), 120, QStringLiteral("+")));
            pins.append(pin(QStringLiteral("R-") + n, railX(k), 130, minus));
        }
    }
    // With rails the picture extends 8 units beyond the outermost rail rows at -30 and 130.
    const double top = rails ? -38 : -8;
    const double bottom = rails ? 138 : 108;
    Art a{type, QRectF(-8, top, (rows - 1) * 10 + 16, bottom - top), pins, nullptr, {}};
    a.draw = [rails](QPainter &p, const Art &art) {
        box(p, art.rect.adjusted(0.5, 0.5, -0.5, -0.5), QColor("#eef0ec"), 4, QColor("#b9bfb8"));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#d9ddd6"));
        p.drawRect(QRectF(art.rect.x() + 2, 46, art.rect.width() - 4, 8));
        if (rails) {
            // Each line runs 5 units beside its rail: red at -35 and 115 for the plus rows at -30
            // and 120, blue at -15 and 135 for the minus rows at -20 and 130.
            for (double y : {-35.0, -15.0, 115.0, 135.0}) {
                const QColor c = (y == -35.0 || y == 115.0) ? QColor("#d8433c") : QColor("#2f63b8");
                p.setPen(QPen(c, 1));
                p.drawLine(QPointF(art.rect.left() + 4, y), QPointF(art.rect.right() - 4, y));
            }
        }
        p.setPen(Qt::NoPen);
        for (const PinDefinition &pd : art.pins) {
            p.setBrush(QColor("#5d625c"));
            p.drawRect(QRectF(pd.offset.x() - 2, pd.offset.y() - 2, 4, 4));
        }
    };
    return a;
}

Art gate(const QString &type)
{
    // The inverter has a single input, so B is added only for the other kinds.
    QList<PinDefinition> pins{pin(QStringLiteral("A"), 0, 20)};
    if (type != QLatin1String("logic-not"))
        pins.append(pin(QStringLiteral("B"), 0, 60));
    pins << pin(QStringLiteral("Y"), 100, 40) << pin(QStringLiteral("VCC"), 35, 0)
         << pin(QStringLiteral("GND"), 65, 80);
    Art a{type, QRectF(0, 0, 100, 80), pins, nullptr, {}};
    a.draw = [](QPainter &p, const Art &art) {
        for (const PinDefinition &pd : art.pins) {
            const QPointF o = pd.offset;
            // Moves a pin on the picture's edge to the matching edge of the body and keeps its
            // other coordinate, so leads stay straight: (100, 40) goes to (75, 40) and (35, 0) to
            // (35, 15). The exact comparisons work because the pins are set from the same whole
            // numbers.
            const QPointF inner(o.x() == 0     ? 25
                                : o.x() == 100 ? 75
                                               : o.x(),
                                o.y() == 0    ? 15
                                : o.y() == 80 ? 65
                                              : o.y());
            lead(p, o, inner);
        }
        box(p, QRectF(25, 15, 50, 50), QColor("#e4eadf"), 4, QColor("#4f665c"));
    };
    return a;
}

Art instrument(const QString &type, double w, double h, const QColor &body, const QRectF &readout)
{
    // Terminals sit at 30 and 70 percent of the width on the line y = h. A width of 120 puts them
    // at 36 and 84.
    const QList<PinDefinition> pins{pin(QStringLiteral("p"), w * 0.3, h), pin(QStringLiteral("n"), w * 0.7, h)};
    // The readout rectangle written to the manifest is the same one painted as the window below,
    // so a change to the argument moves both. Two units are added under h for the round lead tips.
    Art a{type, QRectF(0, 0, w, h + 2), pins, nullptr, {{QStringLiteral("readoutRect"), rectJson(readout)}}};
    a.draw = [w, h, body, readout](QPainter &p, const Art &art) {
        // The case stops 8 short of the pin line; the leads bridge that stretch.
        box(p, QRectF(0, 0, w, h - 8), body, 6);
        box(p, readout, QColor("#b9d3b4"), 2, QColor("#3a4a3e"));
        for (const PinDefinition &pd : art.pins) {
            p.setPen(Qt::NoPen);
            p.setBrush(pd.name == QLatin1String("p") ? QColor("#c8342c") : kBlack);
            p.drawEllipse(QPointF(pd.offset.x(), h - 12), 5, 5);
            lead(p, QPointF(pd.offset.x(), h - 8), pd.offset, 2.4);
        }
    };
    return a;
}

QList<Art> artworks()
{
    QList<Art> list;
    QList<ComponentDefinition> table;
    // Looked up here for the few pictures that take their pins straight from the catalogue table:
    // ground, button and the Arduino boards.
    appendCatalogTable(table);
    // An unknown type gives an empty list, which later steps read as pins still to be filled in.
    auto tablePins = [&](const QString &type) {
        for (const ComponentDefinition &d : table)
            if (d.type == type)
                return d.pins;
        return QList<PinDefinition>();
    };
    auto def = [&](const QString &type) {
        for (const ComponentDefinition &d : table)
            if (d.type == type)
                return d;
        return ComponentDefinition();
    };
    // The terminal names differ by kind, and matchRegisteredPins compares them with the model's,
    // so a part has to get the pair its model uses.
    const auto pn = twoTerminalPins(QStringLiteral("p"), QStringLiteral("n"));
    const auto ab = twoTerminalPins(QStringLiteral("a"), QStringLiteral("b"));

    list << axial(QStringLiteral("capacitor"), pn, QColor("#d7a64a"), true)
         << axial(QStringLiteral("capacitor-polarized"), pn, QColor("#3d5f9e"))
         << axial(QStringLiteral("diode"), pn, QColor("#34383a"))
         << axial(QStringLiteral("zener"), pn, QColor("#b5542f"))
         << axial(QStringLiteral("inductor"), pn, QColor("#6c8f4a"))
         << axial(QStringLiteral("photoresistor"), ab, QColor("#c98b3a"), true)
         << axial(QStringLiteral("flex-sensor"), ab, QColor("#9aa7ad"));
    {
        Art g{QStringLiteral("ground"), QRectF(20, -2, 40, 30), tablePins(QStringLiteral("ground")), nullptr, {}};
        g.draw = [](QPainter &p, const Art &) {
            lead(p, QPointF(40, 0), QPointF(40, 12));
            p.setPen(QPen(kBlack, 2.5, Qt::SolidLine, Qt::RoundCap));
            // Three bars, each 5 lower and 10 shorter than the one before: 28, 18 and 8 wide at y
            // 14, 19 and 24.
            for (int j = 0; j < 3; ++j)
                p.drawLine(QPointF(40 - 14 + 5 * j, 14 + 5 * j), QPointF(40 + 14 - 5 * j, 14 + 5 * j));
        };
        list << g;
    }
    {
        Art b{QStringLiteral("button"), QRectF(0, 0, 100, 70), tablePins(QStringLiteral("button")), nullptr, {}};
        b.draw = [](QPainter &p, const Art &art) {
            // Pins at x = 0 lead in to 25 and the others to 75, both hidden under the case that
            // spans 20 to 80.
            for (const PinDefinition &pd : art.pins)
                lead(p, pd.offset, QPointF(pd.offset.x() == 0 ? 25 : 75, pd.offset.y()));
            box(p, QRectF(20, 5, 60, 60), QColor("#30353a"), 4);
            p.setBrush(QColor("#4d565c"));
            p.drawEllipse(QPointF(50, 35), 16, 16);
        };
        list << b;
    }
    {
        Art s = axial(QStringLiteral("switch"), ab, QColor("#4c5a61"));
        list << s;
    }
    {
        Art l{QStringLiteral("led"), QRectF(0, 0, 100, 60), pn, nullptr, {}};
        // The outer lead ends are written as numbers and not read from the pins, so moving the
        // pins of this kind means changing them here too.
        l.draw = [](QPainter &p, const Art &) {
            lead(p, QPointF(0, 30), QPointF(45, 40));
            lead(p, QPointF(100, 30), QPointF(55, 40));
            p.setPen(QPen(QColor("#b22f2f"), 1));
            p.setBrush(QColor("#e44141"));
            QPainterPath dome;
            dome.moveTo(36, 44);
            dome.lineTo(36, 18);
            // The arc begins at (36, 18), the end of the line before it, and comes down at (64,
            // 18), which closes the dome without a kink.
            dome.arcTo(QRectF(36, 4, 28, 28), 180, -180);
            dome.lineTo(64, 44);
            dome.closeSubpath();
            p.drawPath(dome);
            p.setBrush(QColor("#e44141"));
            p.drawRect(QRectF(33, 42, 34, 4));
        };
        list << l;
    }
    list << instrument(QStringLiteral("voltage-source"), 120, 90, QColor("#d9dcd6"), QRectF(10, 8, 60, 22));
    list << axial(QStringLiteral("battery-9v"), pn, QColor("#2a5fa8"))
         << axial(QStringLiteral("battery-1v5"), pn, QColor("#c49a2a"))
         << axial(QStringLiteral("battery-3v"), pn, QColor("#8a8f93"), true);
    // Without rails the last argument is not used. The half board has 30 rail holes for 30 rows,
    // so its rails follow the rows without grouping.
    list << breadboard(QStringLiteral("breadboard-mini"), 17, false, 17)
         << breadboard(QStringLiteral("breadboard-half"), 30, true, 30);
    {
        Art full = breadboard(QStringLiteral("breadboard-full"), 64, true, 50);
        // These numbers describe the same layout as the call above and must change with it: 26 is
        // the first hole that railX moves past the split. The topology key also exempts the board
        // from the pin comparison in matchRegisteredPins.
        full.extra.insert(QStringLiteral("topology"), QJsonObject{{QStringLiteral("rows"), 64},
                                                                  {QStringLiteral("railSplitAt"), 26},
                                                                  {QStringLiteral("railHoles"), 50}});
        list << full;
    }
    list << board(def(QStringLiteral("arduino-uno")), QRectF(-12, -12, 190, 116))
         << board(def(QStringLiteral("arduino-nano")), QRectF(-12, -12, 190, 116))
         << board(def(QStringLiteral("arduino-mega")), QRectF(-12, -12, 340, 166));
    list << instrument(QStringLiteral("multimeter"), 100, 130, QColor("#f0c53a"), QRectF(10, 8, 70, 26))
         << instrument(QStringLiteral("ammeter"), 90, 70, QColor("#d6d9d4"), QRectF(12, 8, 66, 22))
         << instrument(QStringLiteral("signal-generator"), 160, 90, QColor("#cfd5d8"), QRectF(8, 8, 50, 18))
         << instrument(QStringLiteral("oscilloscope"), 120, 90, QColor("#7b8790"), QRectF(10, 8, 80, 40));
    for (const char *g : {"logic-and", "logic-or", "logic-not", "logic-nand", "logic-nor", "logic-xor"})
        list << gate(QString::fromLatin1(g));

    // Kinds the behaviour models simulate; their pins are the registered ones.
    const QColor sensorBoard("#2b5a86");
    // Appends a module without pins of its own; size, colour and face are all that is chosen here,
    // and the pins follow from the registered model.
    auto m = [&](const char *type, double w, double h, const QColor &c,
                 std::function<void(QPainter &, const QRectF &)> face = nullptr) {
        list << module(QString::fromLatin1(type), w, h, c, std::move(face));
    };
    m("led-rgb", 40, 50, QColor("#e8ecef"));
    m("lamp", 50, 60, QColor("#d8d2bd"));
    m("slide-switch", 50, 30, QColor("#3c4348"));
    m("dip-switch-2", 30, 40, QColor("#c83a33"));
    m("dip-switch-4", 50, 40, QColor("#c83a33"));
    m("dip-switch-6", 70, 40, QColor("#c83a33"));
    m("keypad-4x4", 90, 110, QColor("#20262a"));
    m("ir-remote", 60, 120, QColor("#2b2f33"));
    m("ir-receiver", 40, 40, sensorBoard);
    m("temperature-tmp36", 30, 40, kBlack);
    m("soil-moisture", 40, 90, sensorBoard);
    m("photodiode", 30, 40, QColor("#3b3f44"));
    m("light-sensor", 40, 40, sensorBoard);
    m("impact-sensor", 40, 40, sensorBoard);
    m("gas-sensor", 60, 90, sensorBoard);
    m("ultrasonic-three-pin", 90, 40, sensorBoard);
    m("pir", 50, 50, QColor("#2f7a4f"));
    m("solar-cell", 80, 50, QColor("#1b2f5a"));
    m("piezo", 40, 40, kBlack);
    m("vibration-motor", 40, 40, QColor("#8f969a"));
    m("dc-motor", 60, 60, QColor("#b8bcbf"));
    m("gearmotor", 80, 50, QColor("#e0c23a"));
    m("encoder-motor", 80, 60, QColor("#9ea5a8"));
    auto segments = [](QPainter &p, const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#252b2c"));
        p.drawRect(r.adjusted(3, 3, -3, -3));
    };
    m("seven-segment", 50, 60, QColor("#e9ece8"), segments);
    m("seven-segment-four", 130, 50, QColor("#e9ece8"), segments);
    // The fractions apply to the body left after moduleBody has taken in the pin sides, not to the
    // full rectangle. A body of 100 by 50 gets a window 84 by 25 that starts 8 in and 13 down.
    auto glass = [](QPainter &p, const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#3f6b3a"));
        p.drawRect(QRectF(r.x() + 0.08 * r.width(), r.y() + 0.26 * r.height(), 0.84 * r.width(), 0.5 * r.height()));
    };
    m("lcd-16x2", 170, 70, QColor("#2a6b3f"), glass);
    m("lcd-16x2-i2c", 170, 70, QColor("#2a6b3f"), glass);
    // micro:bit: the 5x5 lights and the two buttons over the edge connector.
    auto microbitFace = [](QPainter &p, const QRectF &r) {
        const QRectF face(r.x() + r.width() * 0.3, r.y() + r.height() * 0.12, r.width() * 0.4, r.height() * 0.6);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 5; ++j) {
                p.setBrush(QColor("#5a1c1c"));
                p.drawRect(QRectF(face.x() + face.width() * (0.1 + 0.18 * i),
                                  face.y() + face.height() * (0.1 + 0.18 * j), face.width() * 0.06,
                                  face.height() * 0.1));
            }
        }
        // The height is also taken from the width, so the buttons stay square on a body of any
        // proportion.
        for (double fx : {0.12, 0.82}) {
            p.setBrush(kBlack);
            p.drawRoundedRect(
                QRectF(r.x() + r.width() * fx, r.y() + r.height() * 0.35, r.width() * 0.08, r.width() * 0.08), 1, 1);
        }
    };
    m("microbit", 100, 76, kBlack, microbitFace);
    // The face is captured by copy: this function is stored in the Art and outlives the local
    // variable.
    m("microbit-breakout", 350, 206, QColor("#1d6a4a"), [microbitFace](QPainter &p, const QRectF &r) {
        const QRectF card(r.x() + r.width() * 0.25, r.y() + r.height() * 0.08, r.width() * 0.5, r.height() * 0.55);
        box(p, card, kBlack, 3);
        microbitFace(p, card);
    });
    // ATtiny: a DIP-8 whose rows lie 15 above and below the centre.
    {
        Art t{QStringLiteral("attiny-unspecified"), QRectF(0, 0, 40, 40), {}, nullptr, {}};
        t.draw = [](QPainter &p, const Art &art) {
            for (const PinDefinition &pd : art.pins) {
                // The picture is 40 high, so y = 20 parts the rows at 5 and 35. Legs reach in to
                // 11 and 29, under the case that covers 10 to 30.
                const bool upper = pd.offset.y() < 20;
                p.setPen(QPen(kMetalDark, 0.6));
                p.setBrush(kMetal);
                p.drawRect(QRectF(pd.offset.x() - 1.8, upper ? pd.offset.y() - 1.5 : pd.offset.y() - 6, 3.6, 7.5));
            }
            const QRectF r(2, 10, 36, 20);
            box(p, r, kBlack, 1.2, QColor("#101314"));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor("#4b5256"));
            p.drawPie(QRectF(r.left() - 3.5, r.center().y() - 3.5, 7, 7), 90 * 16, -180 * 16);
            caption(p, r.adjusted(3, 0, 0, 0), QStringLiteral("ATtiny"), QColor("#e3e6e4"), 5.5);
        };
        list << t;
    }
    // Integrated circuits in DIP cases: the analog ones with pin 1 at (0, 0),
    // the digital ones with pin 1 at (0, 30).
    const std::pair<const char *, std::pair<int, const char *>> analogDips[] = {
        {"timer-555", {8, "NE555"}},          {"timer-556", {14, "NE556"}},       {"opamp", {8, "741"}},
        {"comparator-lm339", {14, "LM339"}},  {"comparator-lm393", {8, "LM393"}}, {"optocoupler-4n35", {6, "4N35"}},
        {"motor-driver-l293d", {16, "L293D"}}};
    // A bottom row at 0 puts the upper one at -30, while the digital chips below use 30 and 0. The
    // row must agree with the registered pins, since dip draws its legs at the pins but its case
    // from this number.
    for (const auto &[type, spec] : analogDips)
        list << dip(QString::fromLatin1(type), spec.first, 0, QString::fromLatin1(spec.second));
    // The print on the case is the type without its first three characters, in capitals.
    for (const DigitalIc &ic : digitalIcTable())
        list << dip(ic.type, ic.pinCount, 30, ic.type.mid(3).toUpper());
    list << to92(QStringLiteral("transistor-npn"), QStringLiteral("NPN"))
         << to92(QStringLiteral("transistor-pnp"), QStringLiteral("PNP"))
         << to92(QStringLiteral("mosfet-n"), QStringLiteral("N-FET"))
         << to92(QStringLiteral("mosfet-p"), QStringLiteral("P-FET"))
         << to220(QStringLiteral("darlington-tip120"), QStringLiteral("TIP120"))
         << to220(QStringLiteral("mosfet-n-depletion"), QStringLiteral("N-FET"))
         << to220(QStringLiteral("mosfet-p-depletion"), QStringLiteral("P-FET"))
         << to220(QStringLiteral("regulator-5v"), QStringLiteral("7805"))
         << to220(QStringLiteral("regulator-3v3"), QStringLiteral("3V3"));
    list << relay(QStringLiteral("relay-spdt"), QRectF(0, 0, 66, 44))
         << relay(QStringLiteral("relay-dpdt"), QRectF(-2, -2, 70, 46));
    {
        // A ceramic power resistor: white block, value printed, long leads.
        Art r{QStringLiteral("resistor-power-5w"), QRectF(-2, -9, 54, 18), {}, nullptr, {}};
        r.draw = [](QPainter &p, const Art &art) {
            // Both leads start from the centre and run 1.2 past their pin on the outer side; the
            // block painted next covers them from x 8 to 42.
            for (const PinDefinition &pd : art.pins)
                lead(p, QPointF(25, 0), pd.offset + QPointF(pd.offset.x() < 25 ? -1.2 : 1.2, 0), 2);
            box(p, QRectF(8, -7, 34, 14), QColor("#f1efe8"), 1, QColor("#a9a69b"));
            caption(p, QRectF(8, -7, 34, 14), QStringLiteral("5W"), QColor("#3a3a36"), 6);
            (void)art;
        };
        list << r;
    }
    // Step/direction carriers: two columns of eight pins 70 apart (the
    // S2210 adds a third for INDEX and ERROR), the driver chip and the
    // current trimmer between them, the pin names beside their pads.
    for (const char *type : {"stepper-driver-a4988", "stepper-driver-drv8825", "stepper-driver-s2210"}) {
        const QString t = QString::fromLatin1(type);
        // The wide carrier is 154 units across instead of 84, room for a third column of pins and
        // a second chip.
        const bool wide = t.endsWith(QLatin1String("s2210"));
        const QColor pcb = t.endsWith(QLatin1String("a4988"))     ? QColor("#2b7a4b")
                           : t.endsWith(QLatin1String("drv8825")) ? QColor("#7b2f8a")
                                                                  : QColor("#2a4f8f");
        Art d{t, QRectF(-7, -7, wide ? 154 : 84, 84), {}, nullptr, {}};
        d.draw = [pcb, wide](QPainter &p, const Art &art) {
            box(p, art.rect.adjusted(0.5, 0.5, -0.5, -0.5), pcb, 3);
            box(p, QRectF(22, 20, 26, 26), kBlack, 1.5);
            p.setPen(QPen(kMetalDark, 0.8));
            p.setBrush(QColor("#d6c48a"));
            p.drawEllipse(QPointF(35, 60), 6, 6);
            p.drawLine(QPointF(31, 60), QPointF(39, 60));
            if (wide) {
                p.setPen(Qt::NoPen);
                p.setBrush(kBlack);
                p.drawRect(QRectF(96, 20, 26, 26));
            }
            for (const PinDefinition &pd : art.pins) {
                p.setPen(QPen(kBlack, 0.8));
                p.setBrush(QColor("#d8b94a"));
                p.drawRect(QRectF(pd.offset.x() - 3.2, pd.offset.y() - 3.2, 6.4, 6.4));
                p.setBrush(kMetal);
                p.drawEllipse(pd.offset, 1.6, 1.6);
                // Columns to the right of x = 35 carry their names on the left of the pad, so the
                // text points inwards and does not run off the board.
                const bool left = pd.offset.x() < 35;
                caption(p,
                        left ? QRectF(pd.offset.x() + 4.5, pd.offset.y() - 3.5, 22, 7)
                             : QRectF(pd.offset.x() - 26.5, pd.offset.y() - 3.5, 22, 7),
                        pd.name, QColor("#f4f6f2"), 5, (left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            }
        };
        list << d;
    }
    // The ULN2003 board's motor socket (OUT1..OUT4, COM on its lower edge)
    // and the 28BYJ-48's plug (A..D, COM on its upper edge) meet when the
    // motor sits 80 below the board; the plug stays near the motor's origin,
    // so a slightly turned motor still mates.
    {
        QList<PinDefinition> pins;
        // Seven inputs at x 5 to 65 on the upper edge. As the pins are spelled out here, their
        // names are checked against the model's and not replaced.
        for (int i = 0; i < 7; ++i)
            pins.append(pin(QStringLiteral("IN%1").arg(i + 1), 5 + 10 * i, 0));
        pins << pin(QStringLiteral("VCC"), 0, 40) << pin(QStringLiteral("GND"), 0, 50);
        // The outputs stand at x 15, 25, 35 and 45 with COM at 55. The plug of the motor below
        // uses the same x values at y = 0, so an offset of 80 brings the two rows together; a
        // change to one has to be made to both.
        for (int i = 0; i < 4; ++i)
            pins.append(pin(QStringLiteral("OUT%1").arg(i + 1), 15 + 10 * i, 80));
        pins << pin(QStringLiteral("COM"), 55, 80);
        list << edgeModule(QStringLiteral("stepper-driver-uln2003"), QRectF(0, 0, 70, 80), pins, kPcb);
    }
    {
        QList<PinDefinition> pins;
        for (int i = 0; i < 4; ++i)
            pins.append(pin(QString(QChar(u'A' + i)), 15 + 10 * i, 0));
        pins << pin(QStringLiteral("COM"), 55, 0);
        list << edgeModule(QStringLiteral("stepper-28byj48"), QRectF(0, 0, 70, 70), pins, QColor("#c8ccd0"));
    }
    {
        // The motor's four leads leave on its lower edge.
        Art nema = module(QStringLiteral("stepper-nema17"), 80, 80, QColor("#3d4246"));
        // These pins at y = 80 lie 4 above the bottom of the 84-unit rect, so moduleBody takes
        // that side in by 8 and the body ends at 76. The leads run from 74 down to 81.
        for (int i = 0; i < 4; ++i)
            nema.pins.append(pin(
                QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1"), QStringLiteral("B2")}[i],
                25 + 10 * i, 80));
        list << nema;
    }
    // Adds shaft and readout to the two stepper motors once their rects are fixed, with everything
    // derived from the width. The 80-wide motor gets its shaft at (40, 32) with radius 9.6 and a
    // readout at (16, 57.6) that is 48 wide.
    for (Art &s : list) {
        if (s.type != QLatin1String("stepper-28byj48") && s.type != QLatin1String("stepper-nema17"))
            continue;
        const double w = s.rect.width();
        const QPointF c(w / 2, w * 0.4);
        s.extra.insert(QStringLiteral("shaftCenter"), QJsonArray{c.x(), c.y()});
        s.extra.insert(QStringLiteral("shaftRadius"), w * 0.12);
        s.extra.insert(QStringLiteral("readoutRect"), rectJson(QRectF(w * 0.2, w * 0.72, w * 0.6, 10)));
    }
    {
        Art servo = module(QStringLiteral("micro-servo"), 80, 40, QColor("#2d63b3"));
        // main draws the horn around the same point (26, 16), written there a second time; moving
        // the shaft means changing both.
        servo.extra.insert(QStringLiteral("shaftCenter"), QJsonArray{26, 16});
        servo.extra.insert(QStringLiteral("shaftRadius"), 6);
        list << servo;
    }
    return list;
}

// Paints one Art's area with any drawing function. draw is a separate argument so that main can
// put the servo's horn on a canvas of the same size and origin as its body.
QImage render(const Art &a, const std::function<void(QPainter &, const Art &)> &draw)
{
    // At least one pixel each way, as an image with a zero side is null and cannot be painted on.
    QImage image(qMax(1, int(std::lround(a.rect.width() * kScale))),
                 qMax(1, int(std::lround(a.rect.height() * kScale))), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before anything is drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Uses the rounded pixel size and not kScale itself, so the rect fills the image exactly even
    // where rounding changed a side.
    p.scale(image.width() / a.rect.width(), image.height() / a.rect.height());
    // Called after the scale, so the shift is in scene units: for a chip whose rect starts at y =
    // -33, that line lands on the first pixel row.
    p.translate(-a.rect.topLeft());
    draw(p, a);
    return image;
}

QJsonArray pinsJson(const QList<PinDefinition> &pins)
{
    QJsonArray out;
    for (const PinDefinition &pd : pins)
        out.append(QJsonObject{{QStringLiteral("id"), pd.name},
                               {QStringLiteral("label"), pd.label},
                               {QStringLiteral("position"), QJsonArray{pd.offset.x(), pd.offset.y()}}});
    return out;
}

// Writes a file through the studio's writer; a failure is printed.
bool writeOut(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (studio::writeFileAtomically(path, bytes, &error))
        return true;
    qWarning("kv-arduino-artwork: %s", qPrintable(error));
    return false;
}

bool writeManifest(const QDir &out, const QJsonObject &components)
{
    // Serves both the scratch manifest and the final one, so the two share their outer structure.
    return writeOut(
        out.filePath(QStringLiteral("manifest.json")),
        QJsonDocument(QJsonObject{{QStringLiteral("schemaVersion"), 1}, {QStringLiteral("components"), components}})
            .toJson(QJsonDocument::Indented));
}

bool writePng(const QImage &image, const QString &path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The picture is encoded in memory first and the steps stop at the first failure, so nothing
    // is written unless the PNG is complete.
    return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") && writeOut(path, bytes);
}

QString nameList(const QList<PinDefinition> &pins)
{
    QStringList names;
    for (const PinDefinition &pd : pins)
        names.append(pd.name);
    return names.join(QLatin1Char(' '));
}

QSet<QString> nameSet(const QList<PinDefinition> &pins)
{
    // Order and repeats are lost here, which is why the comparison in matchRegisteredPins also
    // looks at the list sizes.
    QSet<QString> names;
    for (const PinDefinition &pd : pins)
        names.insert(pd.name);
    return names;
}

// The catalogue as the table and the model families register it, before the
// appearance pass: the families lay out some pins from a kind's rectangle,
// so they read a scratch manifest holding the pictures' rectangles.
QList<ComponentDefinition> registeredKinds(const QList<Art> &arts, QTemporaryDir &scratch)
{
    // Pins go into the scratch entry only where the picture brings its own; for the rest the
    // families get just the rectangle.
    QJsonObject rects;
    for (const Art &a : arts) {
        QJsonObject entry{{QStringLiteral("rect"), rectJson(a.rect)}};
        if (!a.pins.isEmpty())
            entry.insert(QStringLiteral("pins"), pinsJson(a.pins));
        rects.insert(a.type, entry);
    }
    QList<ComponentDefinition> kinds;
    // An empty list is the sign of failure, and main tests for it. The folder belongs to the
    // caller because QTemporaryDir deletes it on destruction.
    if (!scratch.isValid() || !writeManifest(QDir(scratch.path()), rects))
        return kinds;
    // Has to come before the append calls, as the families look up the rectangles while they lay
    // out their pins.
    setAppearanceSearchFoldersForTesting({scratch.path()});
    appendCatalogTable(kinds);
    appendAnalogDefinitions(kinds);
    appendDigitalDefinitions(kinds);
    appendPeripheralDefinitions(kinds);
    appendStepperDefinitions(kinds);
    return kinds;
}

// Every simulated kind needs a picture, and a picture's pins are its model's:
// the catalogue replaces a kind's pins by the manifest's, so another name
// would silently unhook the model from its wires. Returns the faults.
QStringList matchRegisteredPins(QList<Art> &arts, const QList<ComponentDefinition> &kinds)
{
    QStringList faults;
    QSet<QString> drawn;
    for (Art &a : arts) {
        // A second picture of the same type would overwrite the first one's PNG and manifest
        // entry.
        if (drawn.contains(a.type))
            faults.append(QStringLiteral("%1: drawn twice").arg(a.type));
        drawn.insert(a.type);
        const auto it =
            std::find_if(kinds.begin(), kinds.end(), [&](const ComponentDefinition &d) { return d.type == a.type; });
        // Kinds that are not registered, or not available, have no model to agree with, so the
        // picture keeps whatever pins it has.
        if (it == kinds.end() || !it->available)
            continue;
        // This is where modules, chips and transistors get their pins, so the function changes
        // arts and must run before main renders them; without it they would be drawn without legs.
        if (a.pins.isEmpty()) {
            a.pins = it->pins;
            continue;
        }
        // A breadboard's topology lays out its own holes (the netlist reads
        // its rows and rails, not names the model fixes).
        if (a.extra.contains(QLatin1String("topology")))
            continue;
        // The order of pins may differ. The size test catches repeats that the sets hide: A, A, B
        // and A, B give equal sets but lists of 3 and 2.
        if (nameSet(a.pins) != nameSet(it->pins) || a.pins.size() != it->pins.size())
            faults.append(QStringLiteral("%1: the picture's pins (%2) are not its model's (%3)")
                              .arg(a.type, nameList(a.pins), nameList(it->pins)));
    }
    // The resistor and the potentiometer are drawn as built-in symbols; the
    // ammeter is never offered.
    const QSet<QString> symbols{QStringLiteral("resistor"), QStringLiteral("potentiometer"), QStringLiteral("ammeter")};
    // Runs after the loop above, when the set of drawn types is complete.
    for (const ComponentDefinition &d : kinds) {
        if (d.available && !symbols.contains(d.type) && !drawn.contains(d.type))
            faults.append(QStringLiteral("%1: a simulated kind without a picture").arg(d.type));
    }
    return faults;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is built, so this has to be set
    // first. Offscreen lets the tool run on a build machine without a display, while the fonts
    // still need a QGuiApplication.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Exit code 2 stands for wrong usage and 1 for a failure during the work.
    if (argc != 2) {
        qWarning("usage: kv-arduino-artwork <output folder>");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates the folder with any missing parents and also succeeds if it already exists.
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    QList<Art> arts = artworks();
    QTemporaryDir scratch;
    const QList<ComponentDefinition> kinds = registeredKinds(arts, scratch);
    if (kinds.isEmpty()) {
        qWarning("kv-arduino-artwork: cannot write the scratch manifest");
        return 1;
    }
    // The check comes before any picture is written, so a mismatch leaves earlier output as it
    // was. All faults are printed, not just the first.
    const QStringList faults = matchRegisteredPins(arts, kinds);
    if (!faults.isEmpty()) {
        QTextStream err(stderr);
        for (const QString &fault : faults)
            err << "kv-arduino-artwork: " << fault << '\n';
        return 1;
    }
    QJsonObject components;
    for (const Art &a : arts) {
        const QString file = a.type + QStringLiteral(".png");
        if (!writePng(render(a, a.draw), out.filePath(file)))
            return 1;
        QJsonObject entry = a.extra;
        entry.insert(QStringLiteral("file"), file);
        entry.insert(QStringLiteral("rect"), rectJson(a.rect));
        // A picture still without pins here gets no pins key at all, rather than an empty array.
        if (!a.pins.isEmpty())
            entry.insert(QStringLiteral("pins"), pinsJson(a.pins));
        // The servo gets two more images besides its complete picture, a body that stays still and
        // a horn that moves, both named in its entry.
        if (a.type == QLatin1String("micro-servo")) {
            const QPointF c(26, 16);
            const QImage body = render(a, a.draw);
            // Rendered over the same rect as the body and transparent elsewhere, so the two images
            // line up when laid on each other with no offset.
            const QImage horn = render(a, [c](QPainter &p, const Art &) {
                p.setPen(QPen(QColor("#d9dcde"), 0.6));
                p.setBrush(QColor("#f4f5f3"));
                QPainterPath h;
                // The arm reaches from y = 1 to 21, 15 above the shaft and 5 below it.
                h.addRoundedRect(QRectF(c.x() - 3, c.y() - 15, 6, 20), 3, 3);
                h.addEllipse(c, 5, 5);
                // Joins arm and hub into one outline. Unjoined, the odd-even rule would leave
                // their overlap unfilled and draw the inner edges.
                p.drawPath(h.simplified());
            });
            if (!writePng(body, out.filePath(QStringLiteral("micro-servo-body.png")))
                || !writePng(horn, out.filePath(QStringLiteral("micro-servo-horn.png"))))
                return 1;
            entry.insert(QStringLiteral("stationaryFile"), QStringLiteral("micro-servo-body.png"));
            entry.insert(QStringLiteral("movingFile"), QStringLiteral("micro-servo-horn.png"));
        }
        components.insert(a.type, entry);
    }
    // Written last: if a picture fails, main has already returned and no new manifest names files
    // that were not produced.
    return writeManifest(out, components) ? 0 : 1;
}
