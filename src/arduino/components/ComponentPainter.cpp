/*
 * Draws one circuit part through a QPainter, in the part's own coordinates. paintComponentLayer
 * lays the caller's state over the definition's defaults, settles a shaft angle, and then sends
 * types with a picture to paintImagePart and the rest to paintBuiltInSymbol; failure effects come
 * last, on top. The helpers read that merged state, so they need a fallback only for keys which
 * neither source holds. Scaled pictures and tinted LED pictures are kept in function-level statics
 * that outlive a call and are shared by all painters; no lock guards them, so calls must not run
 * at the same time on several threads.
 */
#include "arduino/components/ComponentPainter.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentControls.h"

#include <QHash>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <list>
#include <unordered_map>

namespace studio::arduino {

namespace {

const QColor kLead("#8d969d");
const QColor kLedRed("#e44141");

// The fallback covers a missing key and also a value of another JSON type: the string "5" is not
// parsed and gives the fallback.
double number(const QJsonObject &o, const char *key, double fallback)
{
    return o.value(QLatin1String(key)).toDouble(fallback);
}

// Two fallbacks are at work: a missing or non-string colour takes the default text, and a string
// that QColor cannot parse ends as kLedRed, so callers get a valid colour.
QColor ledColor(const QJsonObject &merged)
{
    const QColor c = QColor::fromString(merged.value(QLatin1String("color")).toString(QStringLiteral("#e44141")));
    return c.isValid() ? c : kLedRed;
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

void paintGround(QPainter *p, const QColor &ink)
{
    drawStroke(p, ink, QPointF(0, 0), QPointF(0, 12), 1.5);
    // The bars narrow as they go down: x from -9 to 9 at y 12, -6 to 6 at y 16, -3 to 3 at y 20.
    for (int j = 0; j < 3; ++j)
        drawStroke(p, ink, QPointF(3 * j - 9, 12 + 4 * j), QPointF(9 - 3 * j, 12 + 4 * j), 1.5);
}

void paintSwitch(QPainter *p, const QJsonObject &merged, const QColor &ink, bool light)
{
    drawStroke(p, kLead, QPointF(0, 0), QPointF(7, 0), 1.5);
    drawStroke(p, kLead, QPointF(23, 0), QPointF(30, 0), 1.5);
    const bool closed = merged.value(QLatin1String("closed")).toBool(false);
    // Open, the lever ends at (22, -6), about 16.2 units from its pivot against 16 when closed, so
    // it seems to swing and not to change length.
    drawStroke(p, ink, QPointF(7, 0), closed ? QPointF(23, 0) : QPointF(22, -6), 2);
    // The contact circles come after the lever so that they cover its ends.
    p->setPen(QPen(ink, 1, Qt::SolidLine, Qt::SquareCap));
    p->setBrush(QColor(light ? "#e5ece4" : "#253747"));
    p->drawEllipse(QPointF(7, 0), 1.8, 1.8);
    p->drawEllipse(QPointF(23, 0), 1.8, 1.8);
}

void paintPotentiometer(QPainter *p, const QJsonObject &merged)
{
    for (int x : {0, 10, 20})
        drawStroke(p, kLead, QPointF(x, 0), QPointF(x, x == 10 ? -9 : -13), 2.2);
    p->setPen(QPen(QColor("#315a72"), 1, Qt::SolidLine, Qt::SquareCap));
    p->setBrush(QColor("#377d9f"));
    p->drawEllipse(QPointF(10, -20), 12, 12);
    p->setBrush(QColor("#cbd3d6"));
    p->drawEllipse(QPointF(10, -20), 8, 8);
    // Maps position 0..1 to -135..135 degrees, measured clockwise from straight up: 0 points to
    // the lower left, 0.5 up and 1 to the lower right. Since y grows downward, sine moves x and
    // the cosine is subtracted from y.
    const double a = (number(merged, "position", 0.5) * 270 - 135) * M_PI / 180;
    drawStroke(p, QColor("#344955"), QPointF(10, -20), QPointF(10 + 6 * std::sin(a), -20 - 6 * std::cos(a)), 1.8);
}

void paintGate(QPainter *p, const ComponentDefinition &d, const QColor &ink, bool light)
{
    p->setPen(QPen(QColor(light ? "#4f665c" : "#a3bccc"), 1, Qt::SolidLine, Qt::SquareCap));
    p->setBrush(QColor(light ? "#e4eadf" : "#273d4e"));
    p->drawRoundedRect(QRectF(8, 6, 28, 28), 3, 3);
    for (const PinDefinition &pin : d.pins) {
        // The pin's name picks the body edge its lead runs to, and the lead keeps the pin's other
        // coordinate so that it stays straight. A pin with another name gets a stroke of no
        // length.
        const QPointF o = pin.offset;
        QPointF end = o;
        if (pin.name == QLatin1String("A") || pin.name == QLatin1String("B"))
            end = QPointF(8, o.y());
        else if (pin.name == QLatin1String("Y"))
            end = QPointF(36, o.y());
        else if (pin.name == QLatin1String("VCC"))
            end = QPointF(o.x(), 6);
        else if (pin.name == QLatin1String("GND"))
            end = QPointF(o.x(), 34);
        drawStroke(p, kLead, o, end, 1.5);
    }
    // Keyed by type, although paintBuiltInSymbol chooses this painter by model. A type not listed
    // here is captioned as an inverter.
    static const QHash<QString, QString> captions{{QStringLiteral("logic-and"), QStringLiteral("&")},
                                                  {QStringLiteral("logic-nand"), QStringLiteral("&¬")},
                                                  {QStringLiteral("logic-or"), QStringLiteral("≥1")},
                                                  {QStringLiteral("logic-nor"), QStringLiteral("≥1¬")},
                                                  {QStringLiteral("logic-xor"), QStringLiteral("=1")}};
    QFont font = p->font();
    font.setPixelSize(10);
    font.setBold(true);
    p->setFont(font);
    p->setPen(ink);
    p->drawText(QRectF(8, 6, 28, 28), Qt::AlignCenter, captions.value(d.type, QStringLiteral("¬")));
}

void paintBuiltInSymbol(QPainter *p, const ComponentDefinition &d, const QJsonObject &merged, const QColor &ink,
                        bool light)
{
    // The first four are matched by type, gates by the prefix of their model. A part that matches
    // nothing draws no symbol.
    if (d.type == QLatin1String("resistor"))
        paintResistor(p, number(merged, "resistance", 1000));
    else if (d.type == QLatin1String("ground"))
        paintGround(p, ink);
    else if (d.type == QLatin1String("switch"))
        paintSwitch(p, merged, ink, light);
    else if (d.type == QLatin1String("potentiometer"))
        paintPotentiometer(p, merged);
    else if (d.model.startsWith(QLatin1String("logic-")))
        paintGate(p, d, ink, light);
}

// The result points into d.pins, so it holds only while that definition lives and its pins are
// unchanged. Null when no pin has the name.
const PinDefinition *pinNamed(const ComponentDefinition &d, const QString &name)
{
    for (const PinDefinition &pin : d.pins) {
        if (pin.name == name)
            return &pin;
    }
    return nullptr;
}

// A relay's moving contact: from each common pin to its NO pin while the
// relay is energised (the model's value of the part), to its NC pin otherwise.
void paintRelayContacts(QPainter *p, const ComponentDefinition &d, bool closed)
{
    // An spdt relay has one pole whose pins carry no number (COM, NO, NC); the others are drawn
    // with two poles, COM1 and COM2 with their own contacts.
    const QStringList poles = d.model.endsWith(QLatin1String("spdt"))
                                  ? QStringList{QString()}
                                  : QStringList{QStringLiteral("1"), QStringLiteral("2")};
    for (const QString &pole : poles) {
        const PinDefinition *com = pinNamed(d, QStringLiteral("COM") + pole);
        const PinDefinition *to = pinNamed(d, (closed ? QStringLiteral("NO") : QStringLiteral("NC")) + pole);
        // A pole lacking its common pin or the chosen contact is left out, and the other pole is
        // still drawn.
        if (!com || !to)
            continue;
        drawStroke(p, QColor(closed ? "#f0b429" : "#d9dde0"), com->offset, to->offset, 2.2);
        p->setPen(QPen(QColor("#1d2326"), 0.6));
        p->setBrush(QColor(closed ? "#f0b429" : "#d9dde0"));
        p->drawEllipse(to->offset, 2.2, 2.2);
    }
}

// Paints from back to front: halo, picture, motor shaft, leads, bright core, state overlays, then
// controls, readouts and displays. Moving a step changes what covers what.
void paintImagePart(QPainter *p, const ComponentDefinition &d, const QJsonObject &merged, const QRectF &bounds,
                    bool light, double level, double angle)
{
    const QString &type = d.type;
    const QColor led = ledColor(merged);
    // The square root lifts dim levels: 0.04 gives a glow of 0.2 and 0.25 gives 0.5. Levels above
    // 1 count as 1, and at 0.01 or below there is no glow at all. levelShapeClass relies on the
    // same 0.01, so change both together.
    const double glow = d.model == QLatin1String("led") && level > 0.01 ? std::sqrt(std::min(1.0, level)) : 0;
    const QPointF glowCentre(bounds.center().x(), bounds.top() + 0.34 * bounds.height());
    // The wide halo goes under the picture and shows only around and through it; the core further
    // down goes over it.
    if (glow > 0) {
        const double radius = 0.85 * bounds.width();
        QRadialGradient g(glowCentre, radius);
        g.setColorAt(0, withAlpha(led.lighter(135), 0.64 * glow));
        g.setColorAt(1, withAlpha(led.lighter(135), 0));
        p->setPen(Qt::NoPen);
        p->setBrush(g);
        p->drawEllipse(glowCentre, radius, radius);
    }
    if (type == QLatin1String("micro-servo"))
        paintMicroServo(p, bounds, angle);
    else
        drawScaledImage(p, bounds, type == QLatin1String("led") ? tintedLedImage(led) : componentImage(type));
    paintMotorShaft(p, d, merged, bounds);
    p->setPen(QPen(kLead, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    p->setBrush(Qt::NoBrush);
    p->drawPath(terminalLeadsPath(type, d.pins));
    if (glow > 0) {
        const double radius = 0.45 * bounds.width();
        QRadialGradient g(glowCentre, radius);
        g.setColorAt(0, withAlpha(Qt::white, 0.98 * glow));
        g.setColorAt(0.48, withAlpha(led.lighter(160), 0.86 * glow));
        g.setColorAt(1, withAlpha(led.lighter(160), 0));
        p->setPen(Qt::NoPen);
        p->setBrush(g);
        // The gradient is round but the ellipse is sized by the height of the bounds, so it may
        // cut the gradient off above and below.
        p->drawEllipse(glowCentre, radius, 0.22 * bounds.height());
    }
    if (type == QLatin1String("led-rgb")) {
        const double r = std::clamp(number(merged, "_r", 0), 0.0, 1.0);
        const double g = std::clamp(number(merged, "_g", 0), 0.0, 1.0);
        const double b = std::clamp(number(merged, "_b", 0), 0.0, 1.0);
        // The overlay has a fixed alpha of 0.8, so with all channels at zero it would paint a
        // black patch instead of nothing.
        if (r + g + b > 0.001) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor::fromRgbF(float(r), float(g), float(b), 0.8f));
            p->drawEllipse(fractionRect(bounds, 0.31, 0.07, 0.39, 0.4));
        }
    }
    if (d.model.startsWith(QLatin1String("analog-relay-")))
        paintRelayContacts(p, d, level > 0.5);
    if (type == QLatin1String("lamp") && level > 0.001) {
        p->setPen(Qt::NoPen);
        // Alpha grows in step with the level up to 0.7: level 0.5 gives 0.35, and levels over 1
        // stay at 0.7.
        p->setBrush(withAlpha(QColor("#ffe68b"), std::max(0.0, std::min(0.7 * level, 0.7))));
        p->drawEllipse(fractionRect(bounds, 0.1, 0.03, 0.82, 0.55));
    }
    if (type == QLatin1String("stepper-driver-uln2003")) {
        for (int i = 1; i <= 4; ++i) {
            if (!(merged.value(QStringLiteral("_channel%1").arg(i)).toDouble(0) >= 0.5))
                continue;
            // The lights stand in one column, from 0.211 of the height for channel 1 down to 0.661
            // for channel 4.
            const QPointF c(bounds.left() + 0.881 * bounds.width(),
                            bounds.top() + (0.211 + 0.15 * (i - 1)) * bounds.height());
            p->setPen(QPen(QColor("#a0b99a"), 0.55, Qt::SolidLine, Qt::SquareCap));
            p->setBrush(QColor("#ed644f"));
            p->drawEllipse(c, 0.037 * bounds.width(), 0.037 * bounds.width());
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(255, 224, 156, 180));
            p->drawEllipse(c - QPointF(1.2, 1.2), 0.012 * bounds.width(), 0.012 * bounds.width());
        }
    }
    paintControlFaces(p, d, merged, light);
    paintInstrumentReadout(p, d, merged, bounds, level);
    paintDisplays(p, d, merged, bounds, light, angle);
}

// Least-recently-used store. Both members hold the same keys, and each image keeps the iterator of
// its own entry in the list, so a hit can be moved to the front without a search. Add and remove
// in both together.
struct TintCache
{
    std::list<QRgb> order; // most recent first
    QHash<QRgb, std::pair<QImage, std::list<QRgb>::iterator>> images;
};

} // namespace

// Ties save and restore to a scope, so an early return cannot leave the painter's state stack
// unbalanced. The painter must not be null and must outlive the guard.
PainterStateGuard::PainterStateGuard(QPainter *painter)
    : m_painter(painter)
{
    m_painter->save();
}
PainterStateGuard::~PainterStateGuard()
{
    m_painter->restore();
}

void drawStroke(QPainter *p, const QColor &color, const QPointF &from, const QPointF &to, double width)
{
    const PainterStateGuard guard(p);
    p->setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    p->drawLine(from, to);
}

// Scales the picture once to its size in device pixels, keeps the result and then copies it pixel
// for pixel. A rectangle 40 wide under a scale of 1.5 uses a copy 60 pixels wide.
void drawScaledImage(QPainter *p, const QRectF &rect, const QImage &image)
{
    const QTransform t = p->transform();
    const QRectF device = t.mapRect(rect);
    const QSize size(int(std::lround(device.width())), int(std::lround(device.height())));
    // A kept copy fits only an upright, unmirrored transform and a size from 1 to 4096 pixels a
    // side. Everything else is left to QPainter, which scales on each call.
    if (image.isNull() || t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0 || size.isEmpty()
        || size.width() > 4096 || size.height() > 4096) {
        p->drawImage(rect, image);
        return;
    }
    struct Key
    {
        qint64 image;
        int w, h;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash
    {
        size_t operator()(const Key &k) const { return qHashMulti(0, k.image, k.w, k.h); }
    };
    static std::unordered_map<Key, QImage, KeyHash> cache;
    // QImage's cacheKey changes when its pixels are modified, so an altered picture misses here
    // and is scaled anew.
    const Key key{image.cacheKey(), size.width(), size.height()};
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Zooming adds an entry for each new size. At 512 the whole store is dropped, with no
        // regard to recent use, which bounds the count but not the bytes.
        if (cache.size() >= 512)
            cache.clear();
        it = cache
                 .emplace(key, image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                   .convertToFormat(QImage::Format_ARGB32_Premultiplied))
                 .first;
    }
    const PainterStateGuard guard(p);
    // From here coordinates are device pixels. Rounding the corner to whole pixels keeps the copy
    // from being resampled; the guard brings the caller's transform back.
    p->resetTransform();
    p->drawImage(QPointF(std::round(device.x()), std::round(device.y())), it->second);
}

void paintResistor(QPainter *p, double resistance)
{
    const PainterStateGuard guard(p);
    drawStroke(p, kLead, QPointF(0, 0), QPointF(14, 0), 1.5);
    drawStroke(p, kLead, QPointF(36, 0), QPointF(50, 0), 1.5);
    QLinearGradient body(QPointF(0, -5), QPointF(0, 5));
    body.setColorAt(0, QColor("#f2d9ab"));
    body.setColorAt(0.5, QColor("#d9b67a"));
    body.setColorAt(1, QColor("#b98b4a"));
    p->setPen(QPen(QColor("#775a35"), 0.7, Qt::SolidLine, Qt::SquareCap));
    p->setBrush(body);
    p->drawRoundedRect(QRectF(14, -5, 22, 10), 2.8, 2.8);
    // Zero, negative, infinite and NaN values would break the logarithm below, so they are drawn
    // as 1000.
    const double r = std::isfinite(resistance) && resistance > 0 ? resistance : 1000;
    // Splits the value into two digits and a power of ten: 4700 gives e = 2 and digits = 47, drawn
    // yellow, violet, red.
    int e = std::clamp(int(std::floor(std::log10(r))) - 1, -2, 9);
    double digits = std::round(r / std::pow(10.0, e));
    // Rounding can reach three digits: 999 gives e = 1 and round(99.9) = 100, which becomes 10
    // with e = 2.
    if (digits > 99) {
        digits = 10;
        ++e;
    }
    // Because e is limited to -2..9, very small values leave fewer than two digits; 0.05 gives 5
    // and is drawn as 10. The clamp keeps both indexes into colours within 0..9.
    const int d = int(std::clamp(digits, 10.0, 99.0));
    static const char *const colours[10] = {"#181b1b", "#784626", "#db312c", "#ed7b22", "#f4d64b",
                                            "#3b8652", "#2768af", "#885ea9", "#999999", "#eeeeee"};
    const QColor bands[4] = {QColor(colours[d / 10]), QColor(colours[d % 10]),
                             e == -1   ? QColor("#d0ad45")
                             : e == -2 ? QColor("#bbc0c5")
                                       : QColor(colours[std::clamp(e, 0, 9)]),
                             QColor("#b5963e")};
    p->setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p->setBrush(bands[i]);
        p->drawRect(QRectF(17 + 4.5 * i, -4.6, 1.7, 9.2));
    }
}

QImage tintedLedImage(const QColor &color)
{
    static TintCache cache;
    // rgb() drops the alpha, so colours that differ only in alpha share one image.
    const QRgb key = color.rgb();
    const auto hit = cache.images.find(key);
    if (hit != cache.images.end()) {
        // splice relinks the list node without invalidating iterators, so the one stored with the
        // image stays good.
        cache.order.splice(cache.order.begin(), cache.order, hit->second);
        return hit->first;
    }
    // Format_ARGB32 is not premultiplied, so the red test and the scaling below work on true
    // channel values, even in half-transparent pixels.
    QImage image = componentImage(QStringLiteral("led")).convertToFormat(QImage::Format_ARGB32);
    const double reference = kLedRed.redF();
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            // Recolours only clearly red pixels, whose red leads both green and blue by at least
            // 24; greys, whites and fully transparent pixels keep their look.
            if (qAlpha(px) == 0 || qRed(px) - qGreen(px) < 24 || qRed(px) - qBlue(px) < 24)
                continue;
            // The pixel's red against that of kLedRed (228) serves as its brightness. A pixel with
            // red 114 gives k = 0.5, so a channel of 200 in the new colour becomes 100. Pixels
            // redder than the reference give k above 1, hence the clamp.
            const double k = (qRed(px) / 255.0) / reference;
            auto channel = [k](int c) { return std::clamp(int(std::lround(c * k)), 0, 255); };
            line[x] = qRgba(channel(color.red()), channel(color.green()), channel(color.blue()), qAlpha(px));
        }
    }
    // Makes room before inserting, so the count stays within kTintCacheSize. The image goes first
    // because its key is read from the list entry that is then popped.
    if (cache.images.size() >= kTintCacheSize) {
        cache.images.remove(cache.order.back());
        cache.order.pop_back();
    }
    cache.order.push_front(key);
    // The key must already be at the front of the list, as its iterator is stored here.
    cache.images.insert(key, {image, cache.order.begin()});
    return image;
}

// Tells whether two levels paint the same shapes: 1 with a glow, 0 without, and -1 when the level
// cannot be reduced to these two. Within class 1 the glow's strength still varies with the level.
int levelShapeClass(const ComponentDefinition *d, double level)
{
    // The level reaches an LED's painting only through its glow's alpha
    // (paintImagePart), unless the type paints it otherwise too.
    if (!d || d->model != QLatin1String("led") || !hasComponentImage(d->type) || d->type == QLatin1String("lamp")
        || d->type == QLatin1String("micro-servo") || d->type.startsWith(QLatin1String("stepper-")))
        return -1;
    return level > 0.01 ? 1 : 0;
}

void paintComponent(QPainter *p, const ComponentDefinition *d, const QJsonObject &state, bool light, double level)
{
    paintComponentLayer(p, d, state, light, level, ComponentLayer::All);
}

void paintComponentLayer(QPainter *p, const ComponentDefinition *d, const QJsonObject &state, bool light, double level,
                         ComponentLayer layer)
{
    if (!p || !d)
        return;
    // The matching restore is at the end, so a return added in between would leave the caller's
    // painter with changed pens, fonts and hints.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    // State wins over defaults key by key, and keys absent from the state keep their default. The
    // definition itself is not touched, as merged is a copy.
    QJsonObject merged = d->defaults;
    for (auto it = state.begin(); it != state.end(); ++it)
        merged.insert(it.key(), it.value());
    // Servos and steppers take their angle from the state when it is there; otherwise the level
    // itself stands in as the angle.
    double angle = level;
    if (d->type == QLatin1String("micro-servo"))
        angle = number(merged, "_servoAngleDegrees", level);
    else if (d->type == QLatin1String("stepper-28byj48") || d->type == QLatin1String("stepper-nema17"))
        angle = number(merged, "_shaftAngleDegrees", level);
    const QRectF bounds = componentBounds(d->type);
    const QColor ink(light ? "#23362f" : "#d8e6ee");
    // The Fire layer leaves out the part, so only paintFailure can draw; it is handed the layer to
    // choose its own share.
    if (layer != ComponentLayer::Fire) {
        if (hasComponentImage(d->type))
            paintImagePart(p, *d, merged, bounds, light, level, angle);
        else
            paintBuiltInSymbol(p, *d, merged, ink, light);
    }
    const QJsonValue failed = merged.value(QLatin1String("_failed"));
    if ((failed.isBool() && failed.toBool()) || failed.toDouble(0) > 0)
        paintFailure(p, *d, bounds, merged, light, layer);
    p->restore();
}

} // namespace studio::arduino
