// Moving parts, body controls, displays and instrument readouts.
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentControls.h"
#include "arduino/components/ComponentPainter.h"
#include "core/Localization.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace studio::arduino {

namespace {

// A missing key and a value that is not a JSON number both give the fallback. A JSON bool counts
// as not a number, so flags that are read through here and compared with > 0 must arrive as
// numbers.
double number(const QJsonObject &o, const QString &key, double fallback)
{
    return o.value(key).toDouble(fallback);
}

bool isStepper(const QString &type)
{
    return type == QLatin1String("stepper-28byj48") || type == QLatin1String("stepper-nema17");
}

// Square caps reach half the pen width past the ends of open lines, and bevelled joins keep the
// corners of small outlines from growing spikes.
QPen squarePen(const QColor &c, double width)
{
    return QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// A whole number for a label; "—" where no whole number can stand.
QString wholeNumber(double value)
{
    // The finiteness test comes first because no comparison with NaN would catch it; 1e15 keeps
    // the label from filling with digits.
    if (!std::isfinite(value) || std::abs(value) >= 1e15)
        return QStringLiteral("—");
    // Adding 0.0 turns a negative zero into a plain zero: -0.3 rounds to -0.0, which would
    // otherwise print as "-0".
    return QString::number(std::round(value) + 0.0, 'f', 0);
}

// Draws the shaft end-on: a boss disc that stays still and, over it, a disc with one flat side
// that turns by `a` degrees. Centre and radius come from the bounding box of the moving part's
// path, so the drawing stays in step with that shape. The flat and the mark are what make the
// rotation of a round shaft visible.
void paintStepperShaft(QPainter *p, const QString &type, double a)
{
    const bool small = type == QLatin1String("stepper-28byj48");
    const QColor rim(small ? "#958056" : "#77848b");
    const QColor boss(small ? "#cfb175" : "#c9d1d4");
    const QColor start(small ? "#f3d78e" : "#eff3f3");
    const QColor end(small ? "#b28f4a" : "#919fa6");
    const QColor mark(small ? "#96783e" : "#7e8c93");
    const QRectF box = movingPartPath(type, a).boundingRect();
    const double r = box.width() / 2;
    // Written as a negation so that a NaN radius is refused along with zero and negative ones.
    if (!(r > 0))
        return;
    p->save();
    p->translate(box.center());
    p->setPen(squarePen(rim, 0.45));
    p->setBrush(boss);
    p->drawEllipse(QPointF(0, 0), r, r);
    // Everything below is in the shaft's turning frame, the gradient included; the boss was drawn
    // before and does not turn.
    p->rotate(a);
    QPainterPath shaft;
    shaft.addEllipse(QPointF(0, 0), 0.91 * r, 0.91 * r);
    QPainterPath flat;
    // The cutter spans x from -r to -0.62r and is taller than the disc, so subtracting it from the
    // 0.91r disc leaves a straight edge at x = -0.62r.
    flat.addRect(QRectF(-r, -1.1 * r, 0.38 * r, 2.2 * r));
    QLinearGradient g(QPointF(-r, -r), QPointF(r, r));
    g.setColorAt(0, start);
    g.setColorAt(1, end);
    p->setBrush(g);
    p->drawPath(shaft.subtracted(flat));
    drawStroke(p, mark, QPointF(0.2 * r, -0.52 * r), QPointF(0.2 * r, 0.52 * r), 0.7);
    p->restore();
}

// Draws text centred on a filled plate whose opacity is `alpha` (0 to 255). It leaves its pen,
// brush and font set on the painter, so the caller must hold a PainterStateGuard.
void label(QPainter *p, const QRectF &rect, const QString &text, int alpha, bool light, int pixelSize)
{
    p->setPen(Qt::NoPen);
    p->setBrush(light ? QColor(236, 242, 238, alpha) : QColor(19, 32, 42, alpha));
    p->drawRect(rect);
    QFont font = p->font();
    font.setPixelSize(pixelSize);
    p->setFont(font);
    p->setPen(QColor(light ? "#194033" : "#cae2eb"));
    p->drawText(rect, Qt::AlignCenter, text);
}

// The supply's output voltage: as the run reported it, else as set while on.
QString supplyReading(const QJsonObject &merged, bool enabled)
{
    // A reported voltage wins even when the supply is off. Without one, an enabled supply shows
    // its set voltage (5 V if none is set) and a disabled one shows 0 V.
    const double volts = merged.contains(QLatin1String("_outputVolts"))
                             ? number(merged, QStringLiteral("_outputVolts"), 0)
                             : (enabled ? number(merged, QStringLiteral("voltage"), 5) : 0);
    return formatReading(volts) + QStringLiteral(" V");
}

// An ammeter's or multimeter's reading in the multimeter's mode.
QString meterReading(const QJsonObject &merged, bool multimeter, double level)
{
    // The order of the tests matters: an invalid measurement hides the value in every multimeter
    // mode, and an ammeter skips the mode altogether. A multimeter whose mode is missing or
    // unknown reads as a voltmeter.
    const QString mode = merged.value(QLatin1String("mode")).toString();
    if (multimeter && number(merged, QStringLiteral("_measurementInvalid"), 0) > 0)
        return QStringLiteral("—");
    if (!multimeter || mode == QLatin1String("current"))
        return formatCurrent(level);
    if (mode != QLatin1String("resistance"))
        return formatReading(level) + QStringLiteral(" V");
    // Tested before the overrange flag, so a negative or non-finite resistance shows a dash even
    // when that flag is set.
    if (!std::isfinite(level) || level < 0)
        return QStringLiteral("—");
    if (number(merged, QStringLiteral("_overrange"), 0) > 0)
        return Localization::translate(QStringLiteral("Обрыв"));
    // The largest unit is tried first: 2200000 gives 2.2 with the mega unit, 4700 gives 4.7 with
    // the kilo unit, and 330 stays in ohms.
    if (level >= 1000000)
        return formatReading(level / 1000000) + Localization::translate(QStringLiteral(" МОм"));
    if (level >= 1000)
        return formatReading(level / 1000) + Localization::translate(QStringLiteral(" кОм"));
    return formatReading(level) + Localization::translate(QStringLiteral(" Ом"));
}

// The supply's current under its voltage, and its two lamps: green while
// it holds the voltage, amber while it limits the current.
void paintSupplyCurrent(QPainter *p, const QJsonObject &merged, const QRectF &r, const QRectF &b, bool enabled)
{
    // Relies on the font and text pen the caller has just set, so it must come before the lamps,
    // which replace the pen.
    p->drawText(r.translated(0, 0.375 * b.height()), Qt::AlignCenter,
                formatCurrent(number(merged, QStringLiteral("_currentAmperes"), 0)));
    const bool limited = number(merged, QStringLiteral("_currentLimited"), 0) > 0;
    const QColor off("#b4bdb9");
    // At most one lamp is lit: the first when enabled and not limited, the second when enabled and
    // limited. With the supply off both stay grey, whatever the limit flag says.
    const QColor lamps[2] = {!enabled   ? off
                             : !limited ? QColor("#39a96e")
                                        : off,
                             !enabled  ? off
                             : limited ? QColor("#e79a2d")
                                       : off};
    const double ys[2] = {0.084, 0.46};
    for (int i = 0; i < 2; ++i) {
        p->setPen(squarePen(QColor("#969e99"), 0.45));
        p->setBrush(lamps[i]);
        // Both radii are taken from the width, which keeps the lamps round when the bounds are not
        // square.
        p->drawEllipse(QPointF(b.x() + 0.902 * b.width(), b.y() + ys[i] * b.height()), 0.011 * b.width(),
                       0.011 * b.width());
    }
}

} // namespace

// Draws the body picture, then the horn picture over the same bounds but turned about the shaft
// centre. The horn picture shows the 90° position, so the turn is the angle minus 90: 0 turns it
// by -90°, 90 leaves it as it is, 180 turns it by +90°.
void paintMicroServo(QPainter *p, const QRectF &bounds, double angle)
{
    const PainterStateGuard guard(p);
    const QString servo = QStringLiteral("micro-servo");
    drawScaledImage(p, bounds, componentBodyImage(servo));
    const QImage horn = componentMovingImage(servo);
    // Without a horn picture the body alone is shown.
    if (horn.isNull())
        return;
    const QPointF c = shaftCenter(servo);
    p->save();
    p->translate(c);
    // The finiteness test must come before the clamp, because std::clamp would pass NaN through to
    // the rotation. Such an angle shows the middle position, and angles outside 0 to 180 stop at
    // the ends.
    p->rotate(std::clamp(std::isfinite(angle) ? angle : 90.0, 0.0, 180.0) - 90);
    // Moves the origin back so that the horn can use the same bounds as the body; together with
    // the first translate this makes the rotation happen about `c`.
    p->translate(-c);
    p->drawImage(bounds, horn);
    p->restore();
}

// Draws the moving part for the angle the simulation reports, 0 when there is none. Parts seen
// along the shaft turn by the angle itself; the gearmotor and the vibration motor use its sine and
// cosine instead. A type without a branch draws nothing.
void paintMotorShaft(QPainter *p, const ComponentDefinition &d, const QJsonObject &merged, const QRectF &b)
{
    const PainterStateGuard guard(p);
    const double a = number(merged, QStringLiteral("_shaftAngleDegrees"), 0);
    // A non-finite angle would spoil the transform and the coordinates, so the shaft is left out.
    if (!std::isfinite(a))
        return;
    const double phi = a * M_PI / 180;
    const QString &type = d.type;
    if (isStepper(type)) {
        paintStepperShaft(p, type, a);
    } else if (type == QLatin1String("dc-motor")) {
        const QRectF r = fractionRect(b, 0.345, 0.295, 0.315, 0.315);
        const double unit = 0.48 * r.width();
        p->save();
        p->translate(r.center());
        p->rotate(a);
        QPolygonF rotor;
        // Forty points, 9° apart, make ten teeth: in each group of four, points 1 and 2 lie on the
        // full radius and points 0 and 3 at 0.77 of it.
        for (int i = 0; i < 40; ++i) {
            const double theta = 2 * M_PI * i / 40;
            const double rho = (i % 4 == 1 || i % 4 == 2 ? 1 : 0.77) * unit;
            // With y pointing down, sine and minus cosine put angle 0 at the top and run
            // clockwise, the same direction as QPainter's rotate.
            rotor << QPointF(rho * std::sin(theta), -rho * std::cos(theta));
        }
        p->setPen(squarePen(QColor("#9e8d1a"), 0.65));
        p->setBrush(QColor("#f3cf23"));
        p->drawPolygon(rotor);
        // The spoke marks one direction; without it the rotor would look the same after every 36°.
        drawStroke(p, QColor("#89781b"), QPointF(0, 0), QPointF(0, -0.72 * unit), 1.3);
        p->setPen(squarePen(QColor("#bba84f"), 0.8));
        p->setBrush(QColor("#e6d884"));
        p->drawEllipse(QPointF(0, 0), 0.31 * unit, 0.31 * unit);
        p->restore();
    } else if (type == QLatin1String("encoder-motor")) {
        const QRectF r = fractionRect(b, 0.365, 0.245, 0.25, 0.16);
        p->save();
        p->translate(r.center());
        p->rotate(a);
        p->setPen(squarePen(QColor("#676e70"), 0.9));
        p->setBrush(QColor("#c9ced0"));
        p->drawEllipse(QPointF(0, 0), 0.46 * r.width(), 0.46 * r.height());
        // The mark lies off centre, so its place shows the angle.
        drawStroke(p, QColor("#434a4b"), QPointF(0, -0.29 * r.height()), QPointF(0.23 * r.width(), -0.29 * r.height()),
                   1.8);
        p->restore();
    } else if (type == QLatin1String("gearmotor")) {
        // The shaft is seen from the side, so turning is suggested by a small vertical swing, 0.02
        // of the height either way, and by a change of opacity.
        const double y = b.y() + b.height() * (0.226 + 0.02 * std::sin(phi));
        // The opacity goes from 210 at 0° through 155 at 90° to 100 at 180°, so it stays within
        // the 0 to 255 that QColor accepts.
        const int alpha = int(std::lround(110 * (1 + std::cos(phi)) / 2 + 100));
        const QColor c(70, 91, 105, alpha);
        drawStroke(p, c, QPointF(b.x() + 0.04 * b.width(), y), QPointF(b.x() + 0.235 * b.width(), y), 1.4);
        drawStroke(p, c, QPointF(b.x() + 0.77 * b.width(), y), QPointF(b.x() + 0.955 * b.width(), y), 1.4);
    } else if (type == QLatin1String("vibration-motor")) {
        const QRectF r = fractionRect(b, 0.1, 0.035, 0.8, 0.285);
        p->setPen(squarePen(QColor("#777d7f"), 0.8));
        p->setBrush(QColor("#464b4e"));
        p->drawEllipse(r);
        const double rho = 0.24 * r.width();
        // The weight's centre circles the shaft at 0.24 of the width, starting above it at 0°. The
        // hub is drawn afterwards and so stays on top.
        const QPointF weight = r.center() + QPointF(rho * std::sin(phi), -rho * std::cos(phi));
        p->setPen(squarePen(QColor("#b3b8b9"), 0.7));
        p->setBrush(QColor("#8c9295"));
        p->drawEllipse(weight, 0.17 * r.width(), 0.17 * r.width());
        p->setPen(Qt::NoPen);
        p->setBrush(QColor("#cbd1d1"));
        p->drawEllipse(r.center(), 0.055 * r.width(), 0.055 * r.width());
    }
}

// Draws the visible state of each control that is not an overlay, from its level `v`: sliding
// parts use it as a position from 0 to 1, two-state ones compare it with 0.5. The order of the
// branches is part of the logic: knobs are taken first, then particular parts, then any "enabled"
// toggle, and the last branch highlights whatever remains active.
void paintControlFaces(QPainter *p, const ComponentDefinition &d, const QJsonObject &merged, bool light)
{
    const PainterStateGuard guard(p);
    const QString &type = d.type;
    for (const ComponentControl &c : componentControls(d, merged)) {
        if (c.overlay)
            continue;
        const QRectF r = c.rect;
        const double w = r.width(), h = r.height();
        const double v = controlLevel(c, merged);
        if (c.kind == ComponentControl::Knob) {
            if (type == QLatin1String("potentiometer"))
                continue;
            p->setPen(Qt::NoPen);
            p->setBrush(QColor("#c4cbcc"));
            p->drawEllipse(r.adjusted(0.15 * w, 0.15 * h, -0.15 * w, -0.15 * h));
            // The pointer sweeps 270°: level 0 points to -135° (lower left), 0.5 straight up and 1
            // to +135° (lower right).
            const double alpha = (270 * v - 135) * M_PI / 180;
            const double length = 0.32 * std::min(w, h);
            const QPointF dir(std::sin(alpha), -std::cos(alpha));
            drawStroke(p, QColor("#3b4b4c"), r.center() + 0.55 * length * dir, r.center() + length * dir, 1.4);
        } else if (type.startsWith(QLatin1String("dip-switch-"))) {
            const QRectF section(r.center().x() - 0.45 * w, r.center().y() - 0.45 * h, 0.9 * w, 0.9 * h);
            p->setPen(squarePen(QColor("#185e88"), 0.35));
            p->setBrush(QColor("#43aad4"));
            p->drawRect(section);
            p->setBrush(QColor("#f4f5f3"));
            const double half = section.height() / 2;
            // The white slider fills the upper half of the section when on and the lower half when
            // off.
            p->drawRect(QRectF(section.x(), v > 0.5 ? section.y() : section.y() + half, section.width(), half));
        } else if (type == QLatin1String("slide-switch")) {
            const QRectF track = r.adjusted(0.04 * w, 0.12 * h, -0.04 * w, -0.12 * h);
            p->setPen(squarePen(QColor("#777f81"), 0.6));
            p->setBrush(QColor("#292e30"));
            p->drawRoundedRect(track, 1.5, 1.5);
            const double k = 0.42 * track.width();
            p->setPen(squarePen(QColor("#949d9e"), 0.5));
            p->setBrush(QColor("#d4d9da"));
            // The handle travels the track's width minus its own, so it touches the left end at 0
            // and the right end at 1 without leaving the track.
            p->drawRoundedRect(QRectF(track.x() + (track.width() - k) * v, track.y() + 0.6, k, track.height() - 1.2), 1,
                               1);
        } else if (type == QLatin1String("multimeter") && c.kind == ComponentControl::Choice) {
            p->setPen(squarePen(QColor("#8a6824"), 0.5));
            p->setBrush(QColor(v > 0.5 ? "#77c4a0" : "#f7c62b"));
            p->drawEllipse(r.adjusted(0.2, 0.2, -0.2, -0.2));
            QFont font = p->font();
            // The minimum of 3 keeps the pixel size positive for tiny rectangles, as QFont
            // requires.
            font.setPixelSize(std::max(3, int(std::lround(0.63 * h))));
            font.setBold(false);
            p->setFont(font);
            p->setPen(QColor("#394939"));
            const QString mode = c.value.toString();
            // The letter depends on the value this button selects, not on the meter's present
            // mode; a value other than voltage or current gets the ohm sign.
            p->drawText(r, Qt::AlignCenter,
                        mode == QLatin1String("voltage")   ? QStringLiteral("V")
                        : mode == QLatin1String("current") ? QStringLiteral("A")
                                                           : QString(QChar(0x03A9)));
        } else if (c.parameter == QLatin1String("enabled") && c.kind == ComponentControl::Toggle) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(v > 0.5 ? "#439568" : "#747e7d"));
            p->drawRoundedRect(r, 0.45 * h, 0.45 * h);
            p->setBrush(QColor("#d7dedd"));
            // The knob's centre runs from half a height inside the left end to half a height
            // inside the right end, following the rounded ends of the track.
            p->drawEllipse(QPointF(r.x() + 0.5 * h + (w - h) * v, r.center().y()), 0.38 * h, 0.38 * h);
        } else if (v > 0.5 && type != QLatin1String("switch")) {
            p->setPen(squarePen(QColor(light ? "#126f4c" : "#7ce8bc"), 0.85));
            p->setBrush(QColor(32, 175, 125, 80));
            if (type == QLatin1String("ir-remote") || type == QLatin1String("button")
                || type == QLatin1String("multimeter"))
                p->drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
            else
                p->drawRoundedRect(r.adjusted(0.4, 0.4, -0.4, -0.4), 1.3, 1.3);
        }
    }
}

// Five significant digits without trailing zeros: 3.30000 gives "3.3" and 12345.6 gives "12346".
// Large values turn to exponent form, so 1234567 gives "1.2346e+06".
QString formatReading(double value)
{
    return QString::asprintf("%.5g", value);
}

QString formatCurrent(double amperes)
{
    // Currents under a nanoampere count as zero, so solver noise does not flicker on the readout;
    // zero is then shown in amperes.
    const double i = std::abs(amperes) < 1e-9 ? 0 : amperes;
    if (i != 0 && std::abs(i) < 1)
        return formatReading(1000 * i) + QStringLiteral(" mA");
    return formatReading(i) + QStringLiteral(" A");
}

int segmentMask(double value)
{
    // Converting a double outside the range of int is undefined behaviour, so such values and the
    // non-finite ones are refused before the cast.
    if (!std::isfinite(value) || std::abs(value) >= 2147483647.0)
        return 0;
    return int(std::round(value));
}

// Bits 0 to 6 light the top, upper right, lower right, bottom, lower left, upper left and middle
// segments; bit 7 lights the dot. A mask of 6 sets bits 1 and 2 and so shows a "1". Unlit segments
// are drawn too, in grey.
void paintSevenSegmentDigit(QPainter *p, const QRectF &rect, int mask, const QColor &lit)
{
    const PainterStateGuard guard(p);
    const double W = rect.width(), H = rect.height();
    // The thickness is limited by both sides, so strokes do not swallow the gaps of a narrow or a
    // flat digit.
    const double t = std::min(0.15 * W, 0.075 * H);
    const QColor unlit("#3a4242");
    const QPointF o = rect.topLeft();
    const QLineF segments[7] = {
        {t, t, W - t, t},         {W - t, 2 * t, W - t, H / 2 - t}, {W - t, H / 2 + t, W - t, H - 2 * t},
        {t, H - t, W - t, H - t}, {t, H / 2 + t, t, H - 2 * t},     {t, 2 * t, t, H / 2 - t},
        {t, H / 2, W - t, H / 2}};
    for (int i = 0; i < 7; ++i)
        drawStroke(p, mask & (1 << i) ? lit : unlit, o + segments[i].p1(), o + segments[i].p2(), t);
    p->setPen(Qt::NoPen);
    p->setBrush(mask & 0x80 ? lit : unlit);
    // The dot reaches up to one thickness `t` past the right edge of `rect`, so the caller must
    // leave room there.
    p->drawEllipse(o + QPointF(W + 0.35 * t, H - t), 0.65 * t, 0.65 * t);
}

// The meaning of `angle` depends on the type: a segment mask for the single digit, degrees for the
// servo, hertz for the piezo and revolutions per minute for the motors with a label. The LCDs, the
// four-digit display and the steppers read their values from `merged` instead.
void paintDisplays(QPainter *p, const ComponentDefinition &d, const QJsonObject &merged, const QRectF &b, bool light,
                   double angle)
{
    const PainterStateGuard guard(p);
    const QString &type = d.type;
    const QColor segmentLit("#ff4b35");
    if (type == QLatin1String("lcd-16x2") || type == QLatin1String("lcd-16x2-i2c")) {
        // Without the key the screen is left as already painted; an empty text still gets the dark
        // background.
        if (!merged.contains(QLatin1String("_displayText")))
            return;
        const QRectF r = fractionRect(b, type == QLatin1String("lcd-16x2") ? 0.09 : 0.085, 0.28, 0.82, 0.45);
        p->fillRect(r, QColor("#152b31"));
        QFont font(QStringLiteral("monospace"));
        font.setStyleHint(QFont::TypeWriter);
        font.setPixelSize(std::max(3, int(std::floor(r.height() / 2.55))));
        p->setFont(font);
        p->setPen(QColor("#a9e1ce"));
        const QStringList lines = merged.value(QLatin1String("_displayText")).toString().split(QLatin1Char('\n'));
        // Two rows are shown, each cut to 16 characters; further lines are dropped and missing
        // ones stay blank.
        for (int i = 0; i < 2; ++i) {
            const QString row = i < lines.size() ? lines.at(i).left(16) : QString();
            p->drawText(QRectF(r.x() + 2, r.y() + r.height() * i / 2, r.width() - 4, r.height() / 2),
                        Qt::AlignLeft | Qt::AlignVCenter, row);
        }
    } else if (type == QLatin1String("seven-segment")) {
        const QRectF r = fractionRect(b, 0.14, 0.16, 0.69, 0.68);
        // The backing is widened by 2 on the right because the decimal point lies outside the
        // digit's rectangle.
        p->fillRect(r.adjusted(-1, -1, 2, 1), QColor("#252b2c"));
        paintSevenSegmentDigit(p, r, segmentMask(angle), segmentLit);
    } else if (type == QLatin1String("seven-segment-four")) {
        const QRectF r = fractionRect(b, 0.025, 0.22, 0.95, 0.55);
        p->fillRect(r, QColor("#252b2c"));
        for (int j = 0; j < 4; ++j)
            paintSevenSegmentDigit(p, fractionRect(r, 0.25 * j + 0.01, 0.03, 0.2, 0.94),
                                   segmentMask(number(merged, QStringLiteral("_digit%1").arg(j), 0)), segmentLit);
        const QJsonValue colon = merged.value(QLatin1String("_colon"));
        if ((colon.isBool() && colon.toBool()) || colon.toDouble(0) > 0.5) {
            p->setPen(Qt::NoPen);
            p->setBrush(segmentLit);
            const double radius = 0.035 * r.height();
            p->drawEllipse(QPointF(r.center().x(), r.y() + 0.35 * r.height()), radius, radius);
            p->drawEllipse(QPointF(r.center().x(), r.y() + 0.65 * r.height()), radius, radius);
        }
    } else if (isStepper(type)) {
        QString text = merged.value(QLatin1String("_displayText")).toString();
        // A text from the simulation takes precedence; without one the shaft angle is shown.
        if (text.isEmpty())
            text = formatReading(number(merged, QStringLiteral("_shaftAngleDegrees"), 0)) + QChar(0x00B0);
        label(p, componentReadoutRect(type), text, 235, light, 8);
    } else {
        static const QStringList labelled{QStringLiteral("micro-servo"),     QStringLiteral("dc-motor"),
                                          QStringLiteral("gearmotor"),       QStringLiteral("encoder-motor"),
                                          QStringLiteral("vibration-motor"), QStringLiteral("piezo")};
        if (!labelled.contains(type))
            return;
        QString text;
        if (type == QLatin1String("micro-servo"))
            text = wholeNumber(angle) + QChar(0x00B0);
        else if (type == QLatin1String("piezo"))
            text = formatReading(angle) + Localization::translate(QStringLiteral(" Гц"));
        else
            text = wholeNumber(angle) + Localization::translate(QStringLiteral(" об/мин"));
        // The label's height follows the part's but stays between 8 and 13: a height of 40 gives
        // 5.2, raised to 8, and 80 gives 10.4.
        const double hh = std::clamp(0.13 * b.height(), 8.0, 13.0);
        const double ww = type == QLatin1String("micro-servo") ? b.width() : std::max(65.0, b.width());
        // The plate sits 3 units above the part, outside `b`, and may be wider than it, so a
        // repaint area limited to `b` would miss it.
        label(p, QRectF(b.center().x() - ww / 2, b.y() - hh - 3, ww, hh), text, 230, light,
              std::max(4, int(std::floor(0.72 * hh))));
    }
}

// Prints the main reading in the instrument's readout rectangle, then repeats the drawing at lower
// positions for further values. The rows after the first reuse the font and pen set for it, so
// those must be set before them.
void paintInstrumentReadout(QPainter *p, const ComponentDefinition &d, const QJsonObject &merged, const QRectF &b,
                            double level)
{
    const PainterStateGuard guard(p);
    const QString &type = d.type;
    const bool supply = type == QLatin1String("voltage-source");
    const bool generator = type == QLatin1String("signal-generator");
    const bool meter = type == QLatin1String("multimeter");
    if (!supply && !generator && !meter && type != QLatin1String("ammeter"))
        return;
    const QRectF r = componentReadoutRect(type).intersected(b);
    // Skips an instrument whose readout rectangle is empty or misses the bounds; the negated form
    // also refuses NaN sizes.
    if (!(r.width() > 0) || !(r.height() > 0))
        return;
    // A part without this parameter counts as switched on.
    const bool enabled = merged.value(QLatin1String("enabled")).toBool(true);
    QString text;
    if (supply)
        text = supplyReading(merged, enabled);
    else if (generator)
        text = formatReading(number(merged, QStringLiteral("frequency"), 1)) + QStringLiteral(" Hz");
    else
        text = meterReading(merged, meter, level);
    QFont font = p->font();
    font.setPixelSize(std::max(5, int(std::lround(0.58 * r.height()))));
    font.setBold(false);
    p->setFont(font);
    p->setPen(QColor(supply && !enabled ? "#788683" : "#233234"));
    p->drawText(r, Qt::AlignCenter, text);
    if (supply) {
        paintSupplyCurrent(p, merged, r, b, enabled);
    } else if (generator) {
        // Amplitude and offset follow the frequency at equal steps of 0.27 of the part's height.
        p->drawText(r.translated(0, 0.27 * b.height()), Qt::AlignCenter,
                    formatReading(number(merged, QStringLiteral("amplitude"), 2.5)) + QStringLiteral(" V"));
        p->drawText(r.translated(0, 0.54 * b.height()), Qt::AlignCenter,
                    formatReading(number(merged, QStringLiteral("offset"), 2.5)) + QStringLiteral(" V"));
    }
}

} // namespace studio::arduino
