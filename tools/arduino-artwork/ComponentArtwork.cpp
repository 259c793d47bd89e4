// Draws the circuit components' pictures and writes the appearance manifest
// beside them, so that pins, readout windows and shafts in the manifest lie
// where the pictures show them. Run at build time:
//   kv-arduino-artwork <output folder>
#include "arduino/components/BoardDefinitions.h"
#include "arduino/components/ComponentDefinition.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace studio::arduino;

namespace {

constexpr double kScale = 2; // pixels per scene unit
const QColor kMetal("#a9b0b5");
const QColor kMetalDark("#7d858b");
const QColor kPcb("#2f6f5a");
const QColor kPcbBlue("#1f5f8f");
const QColor kBlack("#2a2d2f");

struct Art {
    QString type;
    QRectF rect;
    QList<PinDefinition> pins;
    std::function<void(QPainter &, const Art &)> draw;
    QJsonObject extra;
};

QJsonArray rectJson(const QRectF &r) { return {r.x(), r.y(), r.width(), r.height()}; }

PinDefinition pin(const QString &name, double x, double y, const QString &label = QString())
{
    return {name, label.isEmpty() ? name : label, QPointF(x, y)};
}

void lead(QPainter &p, QPointF a, QPointF b, double width = 2.2)
{
    p.setPen(QPen(kMetal, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a, b);
}

void box(QPainter &p, const QRectF &r, const QColor &fill, double radius = 3, const QColor &edge = QColor("#1d2326"))
{
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

// Two leads from the pins to a body in the middle.
Art axial(const QString &type, const QList<PinDefinition> &pins, const QColor &body, bool round = false)
{
    Art a{type, QRectF(0, 15, 100, 30), pins, nullptr, {}};
    a.draw = [body, round](QPainter &p, const Art &art) {
        const QPointF l = art.pins.at(0).offset, r = art.pins.at(1).offset;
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

// A small circuit board with header pins along its lower edge.
Art module(const QString &type, double w, double h, const QStringList &names, const QColor &board,
           std::function<void(QPainter &, const QRectF &)> face = nullptr)
{
    QList<PinDefinition> pins;
    const double step = 10;
    const double x0 = (w - step * (names.size() - 1)) / 2;
    for (int i = 0; i < names.size(); ++i)
        pins.append(pin(names.at(i), x0 + step * i, h));
    Art a{type, QRectF(0, 0, w, h + 4), pins, nullptr, {}};
    a.draw = [w, h, board, face](QPainter &p, const Art &art) {
        box(p, QRectF(0, 0, w, h - 6), board, 2);
        for (const PinDefinition &pd : art.pins) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlack);
            p.drawRect(QRectF(pd.offset.x() - 4, h - 8, 8, 6));
            lead(p, QPointF(pd.offset.x(), h - 4), pd.offset + QPointF(0, 2), 2.4);
        }
        if (face)
            face(p, QRectF(0, 0, w, h - 6));
    };
    return a;
}

// A board whose pins lie on the edges of rect, each with a short lead in
// from the body.
Art edgeModule(const QString &type, const QRectF &rect, const QList<PinDefinition> &pins, const QColor &fill)
{
    Art a{type, rect, pins, nullptr, {}};
    a.draw = [fill](QPainter &p, const Art &art) {
        const QRectF body = art.rect.adjusted(6, 6, -6, -6);
        box(p, body, fill, 3);
        for (const PinDefinition &pd : art.pins) {
            const QPointF at = pd.offset;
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

Art board(const ComponentDefinition &d, const QRectF &rect)
{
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
    };
    return a;
}

Art breadboard(const QString &type, int rows, bool rails, int railHoles)
{
    // The holes as the catalogue lays them out; the rails are drawn here.
    QList<PinDefinition> pins = breadboardDefinition(type, type, rows, false).pins;
    const QString minus = QString(QChar(0x2212));
    auto railX = [&](int k) {
        if (railHoles == rows)
            return (k - 1) * 10.0;
        // Groups of five with a gap between groups and a wider one at the split.
        const int g = (k - 1) / 5, idx = (k - 1) % 5;
        const double split = k > railHoles / 2 ? 10 : 0;
        return 10.0 * (g * 6 + idx) + split;
    };
    if (rails) {
        for (int k = 1; k <= railHoles; ++k) {
            const QString n = QString::number(k);
            pins.append(pin(QStringLiteral("L+") + n, railX(k), -30, QStringLiteral("+")));
            pins.append(pin(QStringLiteral("L-") + n, railX(k), -20, minus));
            pins.append(pin(QStringLiteral("R+") + n, railX(k), 120, QStringLiteral("+")));
            pins.append(pin(QStringLiteral("R-") + n, railX(k), 130, minus));
        }
    }
    const double top = rails ? -38 : -8;
    const double bottom = rails ? 138 : 108;
    Art a{type, QRectF(-8, top, (rows - 1) * 10 + 16, bottom - top), pins, nullptr, {}};
    a.draw = [rails](QPainter &p, const Art &art) {
        box(p, art.rect.adjusted(0.5, 0.5, -0.5, -0.5), QColor("#eef0ec"), 4, QColor("#b9bfb8"));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#d9ddd6"));
        p.drawRect(QRectF(art.rect.x() + 2, 46, art.rect.width() - 4, 8));
        if (rails) {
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
    QList<PinDefinition> pins{pin(QStringLiteral("A"), 0, 20)};
    if (type != QLatin1String("logic-not"))
        pins.append(pin(QStringLiteral("B"), 0, 60));
    pins << pin(QStringLiteral("Y"), 100, 40) << pin(QStringLiteral("VCC"), 35, 0)
         << pin(QStringLiteral("GND"), 65, 80);
    Art a{type, QRectF(0, 0, 100, 80), pins, nullptr, {}};
    a.draw = [](QPainter &p, const Art &art) {
        for (const PinDefinition &pd : art.pins) {
            const QPointF o = pd.offset;
            const QPointF inner(o.x() == 0 ? 25 : o.x() == 100 ? 75 : o.x(), o.y() == 0 ? 15 : o.y() == 80 ? 65 : o.y());
            lead(p, o, inner);
        }
        box(p, QRectF(25, 15, 50, 50), QColor("#e4eadf"), 4, QColor("#4f665c"));
    };
    return a;
}

Art instrument(const QString &type, double w, double h, const QColor &body, const QRectF &readout)
{
    const QList<PinDefinition> pins{pin(QStringLiteral("p"), w * 0.3, h), pin(QStringLiteral("n"), w * 0.7, h)};
    Art a{type, QRectF(0, 0, w, h + 2), pins, nullptr, {{QStringLiteral("readoutRect"), rectJson(readout)}}};
    a.draw = [w, h, body, readout](QPainter &p, const Art &art) {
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
    appendCatalogTable(table);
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
            for (int j = 0; j < 3; ++j)
                p.drawLine(QPointF(40 - 14 + 5 * j, 14 + 5 * j), QPointF(40 + 14 - 5 * j, 14 + 5 * j));
        };
        list << g;
    }
    {
        Art b{QStringLiteral("button"), QRectF(0, 0, 100, 70), tablePins(QStringLiteral("button")), nullptr, {}};
        b.draw = [](QPainter &p, const Art &art) {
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
        l.draw = [](QPainter &p, const Art &) {
            lead(p, QPointF(0, 30), QPointF(45, 40));
            lead(p, QPointF(100, 30), QPointF(55, 40));
            p.setPen(QPen(QColor("#b22f2f"), 1));
            p.setBrush(QColor("#e44141"));
            QPainterPath dome;
            dome.moveTo(36, 44);
            dome.lineTo(36, 18);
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
    list << breadboard(QStringLiteral("breadboard-mini"), 17, false, 17)
         << breadboard(QStringLiteral("breadboard-half"), 30, true, 30);
    {
        Art full = breadboard(QStringLiteral("breadboard-full"), 64, true, 50);
        full.extra.insert(QStringLiteral("topology"),
                          QJsonObject{{QStringLiteral("rows"), 64}, {QStringLiteral("railSplitAt"), 26},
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

    // Kinds the behaviour models will simulate.
    const QColor sensorBoard("#2b5a86");
    list << module(QStringLiteral("led-rgb"), 40, 50, {QStringLiteral("r"), QStringLiteral("gnd"), QStringLiteral("g"), QStringLiteral("b")},
                   QColor("#e8ecef"))
         << module(QStringLiteral("lamp"), 50, 60, {QStringLiteral("p"), QStringLiteral("n")}, QColor("#d8d2bd"))
         << module(QStringLiteral("slide-switch"), 50, 30, {QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}, QColor("#3c4348"))
         << module(QStringLiteral("dip-switch-2"), 30, 40, {QStringLiteral("1"), QStringLiteral("2")}, QColor("#c83a33"))
         << module(QStringLiteral("dip-switch-4"), 50, 40, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}, QColor("#c83a33"))
         << module(QStringLiteral("dip-switch-6"), 70, 40,
                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")},
                   QColor("#c83a33"))
         << module(QStringLiteral("keypad-4x4"), 90, 110,
                   {QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3"), QStringLiteral("R4"), QStringLiteral("C1"),
                    QStringLiteral("C2"), QStringLiteral("C3"), QStringLiteral("C4")}, QColor("#20262a"))
         << module(QStringLiteral("ir-remote"), 60, 120, {}, QColor("#2b2f33"))
         << module(QStringLiteral("ir-receiver"), 40, 40, {QStringLiteral("OUT"), QStringLiteral("GND"), QStringLiteral("VCC")}, sensorBoard)
         << module(QStringLiteral("temperature-tmp36"), 30, 40, {QStringLiteral("VCC"), QStringLiteral("OUT"), QStringLiteral("GND")}, kBlack)
         << module(QStringLiteral("soil-moisture"), 40, 90, {QStringLiteral("VCC"), QStringLiteral("GND"), QStringLiteral("SIG")}, sensorBoard)
         << module(QStringLiteral("photodiode"), 30, 40, {QStringLiteral("p"), QStringLiteral("n")}, QColor("#3b3f44"))
         << module(QStringLiteral("light-sensor"), 40, 40, {QStringLiteral("VCC"), QStringLiteral("GND"), QStringLiteral("SIG")}, sensorBoard)
         << module(QStringLiteral("impact-sensor"), 40, 40, {QStringLiteral("VCC"), QStringLiteral("GND"), QStringLiteral("SIG")}, sensorBoard)
         << module(QStringLiteral("gas-sensor"), 60, 50, {QStringLiteral("VCC"), QStringLiteral("GND"), QStringLiteral("DO"), QStringLiteral("AO")}, sensorBoard)
         << module(QStringLiteral("ultrasonic-three-pin"), 90, 40, {QStringLiteral("GND"), QStringLiteral("VCC"), QStringLiteral("SIG")}, sensorBoard)
         << module(QStringLiteral("pir"), 50, 50, {QStringLiteral("VCC"), QStringLiteral("OUT"), QStringLiteral("GND")}, QColor("#2f7a4f"))
         << module(QStringLiteral("solar-cell"), 80, 50, {QStringLiteral("p"), QStringLiteral("n")}, QColor("#1b2f5a"))
         << module(QStringLiteral("piezo"), 40, 40, {QStringLiteral("p"), QStringLiteral("n")}, kBlack)
         << module(QStringLiteral("vibration-motor"), 40, 40, {QStringLiteral("p"), QStringLiteral("n")}, QColor("#8f969a"))
         << module(QStringLiteral("dc-motor"), 60, 60, {QStringLiteral("p"), QStringLiteral("n")}, QColor("#b8bcbf"))
         << module(QStringLiteral("gearmotor"), 80, 50, {QStringLiteral("p"), QStringLiteral("n")}, QColor("#e0c23a"))
         << module(QStringLiteral("encoder-motor"), 80, 60,
                   {QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("VCC"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("GND")},
                   QColor("#9ea5a8"));
    auto segments = [](QPainter &p, const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#252b2c"));
        p.drawRect(r.adjusted(3, 3, -3, -3));
    };
    list << module(QStringLiteral("seven-segment"), 40, 60,
                   {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"),
                    QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("dp"), QStringLiteral("com")}, QColor("#e9ece8"), segments)
         << module(QStringLiteral("seven-segment-four"), 130, 50,
                   {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"),
                    QStringLiteral("g"), QStringLiteral("dp"), QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3"), QStringLiteral("D4")},
                   QColor("#e9ece8"), segments);
    QStringList lcdPins;
    for (const char *n : {"VSS", "VDD", "V0", "RS", "RW", "E", "D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A", "K"})
        lcdPins << QString::fromLatin1(n);
    auto glass = [](QPainter &p, const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#3f6b3a"));
        p.drawRect(QRectF(r.x() + 0.08 * r.width(), r.y() + 0.26 * r.height(), 0.84 * r.width(), 0.5 * r.height()));
    };
    list << module(QStringLiteral("lcd-16x2"), 170, 70, lcdPins, QColor("#2a6b3f"), glass)
         << module(QStringLiteral("lcd-16x2-i2c"), 170, 70,
                   {QStringLiteral("GND"), QStringLiteral("VCC"), QStringLiteral("SDA"), QStringLiteral("SCL")}, QColor("#2a6b3f"), glass);
    // The ULN2003 board's motor socket (OUT1..OUT4, COM on its lower edge)
    // and the 28BYJ-48's plug (A..D, COM on its upper edge) meet when the
    // motor sits 80 below the board; the plug stays near the motor's origin,
    // so a slightly turned motor still mates.
    {
        QList<PinDefinition> pins;
        for (int i = 0; i < 7; ++i)
            pins.append(pin(QStringLiteral("IN%1").arg(i + 1), 5 + 10 * i, 0));
        pins << pin(QStringLiteral("VCC"), 0, 40) << pin(QStringLiteral("GND"), 0, 50);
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
    list << module(QStringLiteral("stepper-nema17"), 80, 80,
                   {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1"), QStringLiteral("B2")},
                   QColor("#3d4246"));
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
        Art servo = module(QStringLiteral("micro-servo"), 80, 40,
                           {QStringLiteral("GND"), QStringLiteral("VCC"), QStringLiteral("SIG")}, QColor("#2d63b3"));
        servo.extra.insert(QStringLiteral("shaftCenter"), QJsonArray{26, 16});
        servo.extra.insert(QStringLiteral("shaftRadius"), 6);
        list << servo;
    }
    return list;
}

QImage render(const Art &a, const std::function<void(QPainter &, const Art &)> &draw)
{
    QImage image(qMax(1, int(std::lround(a.rect.width() * kScale))), qMax(1, int(std::lround(a.rect.height() * kScale))),
                 QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(image.width() / a.rect.width(), image.height() / a.rect.height());
    p.translate(-a.rect.topLeft());
    draw(p, a);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        qWarning("usage: kv-arduino-artwork <output folder>");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    QJsonObject components;
    for (const Art &a : artworks()) {
        const QString file = a.type + QStringLiteral(".png");
        if (!render(a, a.draw).save(out.filePath(file)))
            return 1;
        QJsonArray pins;
        for (const PinDefinition &pd : a.pins)
            pins.append(QJsonObject{{QStringLiteral("id"), pd.name}, {QStringLiteral("label"), pd.label},
                                    {QStringLiteral("position"), QJsonArray{pd.offset.x(), pd.offset.y()}}});
        QJsonObject entry = a.extra;
        entry.insert(QStringLiteral("file"), file);
        entry.insert(QStringLiteral("rect"), rectJson(a.rect));
        if (!pins.isEmpty())
            entry.insert(QStringLiteral("pins"), pins);
        if (a.type == QLatin1String("micro-servo")) {
            const QPointF c(26, 16);
            const QImage body = render(a, a.draw);
            const QImage horn = render(a, [c](QPainter &p, const Art &) {
                p.setPen(QPen(QColor("#d9dcde"), 0.6));
                p.setBrush(QColor("#f4f5f3"));
                QPainterPath h;
                h.addRoundedRect(QRectF(c.x() - 3, c.y() - 15, 6, 20), 3, 3);
                h.addEllipse(c, 5, 5);
                p.drawPath(h.simplified());
            });
            body.save(out.filePath(QStringLiteral("micro-servo-body.png")));
            horn.save(out.filePath(QStringLiteral("micro-servo-horn.png")));
            entry.insert(QStringLiteral("stationaryFile"), QStringLiteral("micro-servo-body.png"));
            entry.insert(QStringLiteral("movingFile"), QStringLiteral("micro-servo-horn.png"));
        }
        components.insert(a.type, entry);
    }
    QFile manifest(out.filePath(QStringLiteral("manifest.json")));
    if (!manifest.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    manifest.write(QJsonDocument(QJsonObject{{QStringLiteral("schemaVersion"), 1},
                                             {QStringLiteral("components"), components}})
                       .toJson(QJsonDocument::Indented));
    return manifest.error() == QFile::NoError ? 0 : 1;
}
