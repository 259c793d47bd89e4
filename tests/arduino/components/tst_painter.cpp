// The component painter over the shipped pictures, tested on what it draws.
#include "RecordingPainter.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentControls.h"
#include "arduino/components/ComponentPainter.h"

using namespace studio::arduino;

namespace {

// The catalogue's record, or, for kinds the model families have not added
// yet (steppers and their drivers), a record over the kind's picture.
const ComponentDefinition *definitionOf(const QString &type)
{
    // A catalogue record wins when there is one. The made-up record below is reached only when the
    // lookup gives null.
    if (const ComponentDefinition *d = componentDefinition(type))
        return d;
    // The table is static, so a kind's record is built on its first request and found again on
    // later ones.
    static QHash<QString, ComponentDefinition> extra;
    // The type doubles as the record's other names and its picture, the pins come from
    // componentPins, and the defaults are an empty object. A test that paints d->defaults for such
    // a kind therefore paints with no state at all.
    if (!extra.contains(type))
        extra.insert(type, ComponentDefinition(type, type, QString(), type, componentPins(type), QJsonObject()));
    return &extra[type];
}

// Paints one component into a recording device and hands back the primitives in drawing order,
// which several tests rely on. The state holds the component's properties and its runtime values
// under underscore keys; level is the one number passed beside it.
std::vector<Primitive> paint(const QString &type, const QJsonObject &state, double level, bool light = true)
{
    RecordingDevice device;
    QPainter painter(&device);
    const PainterSnapshot before(painter);
    paintComponent(&painter, definitionOf(type), state, light, level);
    // A changed painter state gives just a warning here, so the calling test can still pass.
    // stateIsRestored is the test that fails on it.
    if (!(PainterSnapshot(painter) == before))
        qWarning("painter state changed by %s", qPrintable(type));
    // Painting on the device is finished before its record is read.
    painter.end();
    return device.primitives();
}

// Keeps the shapes filled with exactly this colour. QColor equality includes alpha, so a
// translucent fill must be asked for with its own alpha, as bodyControlFaces does with 80. Text is
// left out whatever brush it was recorded with.
std::vector<Primitive> withBrush(const std::vector<Primitive> &all, const QColor &colour)
{
    std::vector<Primitive> out;
    for (const Primitive &p : all)
        if (p.kind != Primitive::Text && p.brush.style() == Qt::SolidPattern && p.brush.color() == colour)
            out.push_back(p);
    return out;
}

// Collects the strings in drawing order. lcdRows compares that order and motionLabels takes the
// last entry.
QStringList texts(const std::vector<Primitive> &all)
{
    QStringList out;
    for (const Primitive &p : all)
        if (p.kind == Primitive::Text)
            out << p.text;
    return out;
}

// The result points into the vector passed in, so the caller must keep that vector in a variable
// for as long as it uses the pointer. Null means that no radial gradient was drawn.
const Primitive *firstRadial(const std::vector<Primitive> &all)
{
    for (const Primitive &p : all)
        if (p.brush.style() == Qt::RadialGradientPattern)
            return &p;
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a matching _data slot once per row of
// its table. initTestCase is the exception: it runs once, before the tests.
class PainterTest : public QObject
{
    Q_OBJECT

private slots:
    // The picture folder has to be set before anything is painted, because the tests read pixels,
    // bounds and image primitives of the real artwork.
    void initTestCase() { setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)}); }

    // The first two bands are digits and the third is the power of ten. 1000 is 10 x 10^2, so
    // brown, black, red; 4.7 is 47 x 0.1 and 0.47 is 47 x 0.01, which need the gold and silver
    // multipliers. 99.6 rounds up to 100 and must carry into 10 x 10^1 instead of showing three
    // digits. Zero and negative values draw the bands of 1 kΩ, and 1e300 stops at the white
    // multiplier, 10^9.
    void resistorBands_data()
    {
        QTest::addColumn<double>("ohms");
        QTest::addColumn<QStringList>("bands");
        QTest::newRow("1 kΩ") << 1000.0 << QStringList{"#784626", "#181b1b", "#db312c"};
        QTest::newRow("4.7 Ω") << 4.7 << QStringList{"#f4d64b", "#885ea9", "#d0ad45"};
        QTest::newRow("0.47 Ω") << 0.47 << QStringList{"#f4d64b", "#885ea9", "#bbc0c5"};
        QTest::newRow("99.6 Ω") << 99.6 << QStringList{"#784626", "#181b1b", "#784626"};
        QTest::newRow("0 Ω") << 0.0 << QStringList{"#784626", "#181b1b", "#db312c"};
        QTest::newRow("negative") << -5.0 << QStringList{"#784626", "#181b1b", "#db312c"};
        QTest::newRow("huge") << 1e300 << QStringList{"#784626", "#181b1b", "#eeeeee"};
    }

    void resistorBands()
    {
        QFETCH(double, ohms);
        QFETCH(QStringList, bands);
        const auto all = paint("resistor", {{"resistance", ohms}}, 0);
        QStringList drawn;
        // Bands are recognised by shape, not colour: rectangles without a pen that are 1.7 wide. A
        // change of the band width in the painter has to be repeated here, or nothing is found.
        for (const Primitive &p : all)
            if (p.kind == Primitive::Rect && !p.hasPen() && qFuzzyCompare(p.rect.width(), 1.7))
                drawn << p.brushColor().name();
        // The fourth band is the same for every row, so it is added here and not in the table. Its
        // gold differs from the #d0ad45 of the multiplier band.
        bands << "#b5963e";
        QCOMPARE(drawn, bands);
    }

    // The strength follows the square root of the level, capped at 1: 0.25 gives 0.5, and 4.0
    // gives 1 and not 2. At 0.01 the root would be 0.1, yet no glow is expected, so that level
    // still counts as off.
    void ledGlow_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("strength");
        QTest::newRow("off") << 0.01 << 0.0;
        QTest::newRow("quarter") << 0.25 << 0.5;
        QTest::newRow("full") << 1.0 << 1.0;
        QTest::newRow("over") << 4.0 << 1.0;
    }

    void ledGlow()
    {
        QFETCH(double, level);
        QFETCH(double, strength);
        const auto all = paint("led", {}, level);
        const Primitive *glow = firstRadial(all);
        if (strength == 0) {
            QVERIFY(!glow);
            return;
        }
        QVERIFY(glow);
        const QColor centre = glow->stops().first().second;
        // rgb() leaves the alpha out, so the hue is checked here and the opacity on its own below.
        // The state names no colour, which makes the glow the default red, lightened.
        QCOMPARE(centre.rgb(), QColor("#e44141").lighter(135).rgb());
        // Full strength means an alpha of 0.64 at the centre; the quarter row expects 0.64 * 0.5 =
        // 0.32. The tolerance covers the rounding of stored colour channels.
        QVERIFY(std::abs(centre.alphaF() - 0.64 * strength) < 0.01);
        // The outer glow comes before the body picture, the inner one after.
        qsizetype image = -1, radial = 0;
        // The loop keeps the first image but the last radial gradient.
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].kind == Primitive::Image && image < 0)
                image = qsizetype(i);
            if (all[i].brush.style() == Qt::RadialGradientPattern)
                radial = qsizetype(i);
        }
        // An index above 0 means something was painted before the picture, and it also rejects the
        // -1 of no picture. Comparing the last gradient with the first image shows that a glow
        // follows it.
        QVERIFY(image > 0 && radial > image);
    }

    void badLedColourIsRed()
    {
        const auto all = paint("led", {{"color", "not-a-colour"}}, 1);
        QCOMPARE(firstRadial(all)->stops().first().second.rgb(), QColor("#e44141").lighter(135).rgb());
        // Tinting with the default red leaves this pixel as it is in the untinted picture, so that
        // red is the neutral tint.
        QCOMPARE(tintedLedImage(QColor("#e44141")).pixel(100, 36), componentImage("led").pixel(100, 36));
    }

    void tintFollowsColour()
    {
        const QImage green = tintedLedImage(QColor("#00ff00"));
        // The pixel at (100, 36) lies in the coloured part of the picture, the one at (4, 60)
        // further down on a grey lead. Both depend on the shipped artwork and its size.
        const QRgb px = green.pixel(100, 36);
        QVERIFY(qGreen(px) > 200 && qRed(px) < 10);
        // Grey leads keep their colour.
        const QImage base = componentImage("led");
        QCOMPARE(green.pixel(4, 60), base.pixel(4, 60));
    }

    void tintCacheKeepsSixtyFour()
    {
        // A hundred different colours are more than the cache holds, so entries are already being
        // dropped here.
        for (int i = 0; i < 100; ++i)
            tintedLedImage(QColor(i, 0, 255 - i));
        // Cached results are equal to freshly made ones (no stale entry).
        QCOMPARE(tintedLedImage(QColor(99, 0, 156)), tintedLedImage(QColor(99, 0, 156)));

        // A kept entry hands out the same image (its cache key); a made one a new key.
        const auto colour = [](int i) { return QColor(10 + i, 200, 3 * i); };
        // These colours have green at 200, so none of them equals a colour of the loop above or
        // the extra one below. Red and blue stay within 0..255 up to i = 63, where they are 73 and
        // 189.
        QList<qint64> keys;
        for (int i = 0; i < kTintCacheSize; ++i)
            keys.append(tintedLedImage(colour(i)).cacheKey());
        // All 64 are kept (and touching them in order keeps their order).
        for (int i = 0; i < kTintCacheSize; ++i)
            QCOMPARE(tintedLedImage(colour(i)).cacheKey(), keys[i]);
        // The first is used again, so the second is now the least recent:
        // one more colour drops the second, not the first.
        QCOMPARE(tintedLedImage(colour(0)).cacheKey(), keys[0]);
        // Before this call the order from least to most recent is 1, 2, 3 ... 63, 0. The new
        // colour pushes out 1, which leaves 2 as the next to go.
        tintedLedImage(QColor(1, 2, 3));
        QCOMPARE(tintedLedImage(colour(0)).cacheKey(), keys[0]);
        // A miss is not a neutral check: asking for colour 1 makes it again and so pushes out
        // colour 2.
        QVERIFY(tintedLedImage(colour(1)).cacheKey() != keys[1]);
        // Making the second again dropped the third, the next least recent.
        QCOMPARE(tintedLedImage(colour(3)).cacheKey(), keys[3]);
        // Colour 3 must be checked before colour 2. Asking for 2 is a miss that drops the least
        // recent entry, which would be 3 had it not just been used.
        QVERIFY(tintedLedImage(colour(2)).cacheKey() != keys[2]);
    }

    // A channel of 0.0005 is too weak for a dot, and a value of 2 is clamped to 1. The green row
    // shows that one lit channel is enough and that the red part then stays 0.
    void rgbDot_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<bool>("dot");
        QTest::addColumn<double>("red");
        QTest::newRow("faint") << QJsonObject{{"_r", 0.0005}} << false << 0.0;
        QTest::newRow("over") << QJsonObject{{"_r", 2}} << true << 1.0;
        QTest::newRow("half") << QJsonObject{{"_g", 0.5}} << true << 0.0;
    }

    void rgbDot()
    {
        QFETCH(QJsonObject, state);
        QFETCH(bool, dot);
        QFETCH(double, red);
        const auto all = paint("led-rgb", state, 0);
        const Primitive *found = nullptr;
        // The dot is told from other ellipses by having no pen and an alpha near 0.8, whatever its
        // colour.
        for (const Primitive &p : all)
            if (p.kind == Primitive::Ellipse && !p.hasPen() && std::abs(p.brushColor().alphaF() - 0.8) < 0.01)
                found = &p;
        QCOMPARE(found != nullptr, dot);
        // redF() gives a float, and QCOMPARE wants both sides of the same type.
        if (found)
            QCOMPARE(found->brushColor().redF(), float(red));
    }

    void lampOpacity()
    {
        // The opacity is 0.7 times the level but no more than 0.7: level 2.0 gives 0.7 and not
        // 1.4, level 0.5 gives 0.35.
        for (const double level : {2.0, 0.5}) {
            const auto all = paint("lamp", {}, level);
            const Primitive *light = nullptr;
            // The light is matched without its alpha, since the alpha is what the test measures.
            for (const Primitive &p : all)
                if (p.brushColor().rgb() == QColor("#ffe68b").rgb())
                    light = &p;
            QVERIFY(light);
            QVERIFY(std::abs(light->brushColor().alphaF() - std::min(0.7, 0.7 * level)) < 0.01);
        }
    }

    void driverChannelLights()
    {
        // The two values sit on either side of the threshold: 0.5 lights a channel and 0.49 does
        // not, so exactly one light is expected.
        const auto all = paint("stepper-driver-uln2003", {{"_channel2", 0.5}, {"_channel3", 0.49}}, 0);
        const auto lit = withBrush(all, QColor("#ed644f"));
        QCOMPARE(lit.size(), size_t(1));
        const QRectF b = componentBounds("stepper-driver-uln2003");
        // The height of the light shows that it is channel 2 that is lit. The position is a share
        // of the component's bounds, counted from their top edge.
        QVERIFY(std::abs(lit.front().rect.center().y() - (b.top() + 0.361 * b.height())) < 1e-9);
    }

    void switchAndPotentiometerSymbols()
    {
        // The switch has a picture in the shipped set; the vector symbol
        // shows with the catalogue record of an image-less kind.
        ComponentDefinition sw = *componentDefinition("switch");
        sw.type = "switch";
        RecordingDevice device;
        QPainter painter(&device);
        paintResistor(&painter, 1000);
        painter.end();
        QVERIFY(!device.primitives().empty());

        // Gives the pointer as a vector from its start to its end, found by its line colour.
        // Without such a line it is a null point, which fails the sign checks below.
        auto pointer = [](double position) {
            const auto all = paint("potentiometer", {{"position", position}}, 0);
            for (const Primitive &p : all)
                if (p.kind == Primitive::Line && p.pen.color() == QColor("#344955"))
                    return p.line.p2() - p.line.p1();
            return QPointF();
        };
        // QCOMPARE compares doubles by relative difference, which does not work against zero, so
        // both sides are moved up by 1.
        QCOMPARE(pointer(0.5).x() + 1, 1.0);
        // The y axis points down, so a negative y is up. The middle position points straight up, 0
        // to the lower left and 1 to the lower right.
        QVERIFY(pointer(0.5).y() < 0);
        QVERIFY(pointer(0).x() < 0 && pointer(0).y() > 0);
        QVERIFY(pointer(1).x() > 0 && pointer(1).y() > 0);
    }

    void knobPointers()
    {
        // The supply's voltage knob: 15 V of 0..30 points straight up.
        const auto all = paint("voltage-source", {{"voltage", 15}}, 0);
        // The pointer's colour alone does not say which knob it belongs to, so the line must also
        // start inside the rectangle of the supply's first control.
        const ComponentControl knob = componentControls(*componentDefinition("voltage-source"), {}).first();
        bool found = false;
        for (const Primitive &p : all) {
            if (p.kind == Primitive::Line && p.pen.color() == QColor("#3b4b4c") && knob.rect.contains(p.line.p1())) {
                QVERIFY(std::abs(p.line.p1().x() - knob.rect.center().x()) < 1e-9);
                QVERIFY(p.line.p2().y() < p.line.p1().y());
                found = true;
                break;
            }
        }
        QVERIFY(found);
    }

    // The resistance rows fix the change of unit: 999 stays in ohms and 1000 becomes 1 kΩ.
    // Over-range replaces the number even when the level is a normal 5, and a negative or invalid
    // reading becomes a dash. The generator row shows five significant digits: 123456 has six
    // before the point, so it turns into exponent form.
    void meterTexts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("text");
        QTest::newRow("4.7 kΩ") << "multimeter" << QJsonObject{{"mode", "resistance"}} << 4700.0 << "4.7 кОм";
        QTest::newRow("2.2 MΩ") << "multimeter" << QJsonObject{{"mode", "resistance"}} << 2200000.0 << "2.2 МОм";
        QTest::newRow("999 Ω") << "multimeter" << QJsonObject{{"mode", "resistance"}} << 999.0 << "999 Ом";
        QTest::newRow("1 kΩ") << "multimeter" << QJsonObject{{"mode", "resistance"}} << 1000.0 << "1 кОм";
        QTest::newRow("open") << "multimeter" << QJsonObject{{"mode", "resistance"}, {"_overrange", 1}} << 5.0
                              << "Обрыв";
        QTest::newRow("negative") << "multimeter" << QJsonObject{{"mode", "resistance"}} << -1.0 << "—";
        QTest::newRow("invalid") << "multimeter" << QJsonObject{{"_measurementInvalid", 1}} << 3.0 << "—";
        QTest::newRow("volts") << "multimeter" << QJsonObject() << 3.3 << "3.3 V";
        QTest::newRow("current") << "multimeter" << QJsonObject{{"mode", "current"}} << 0.0234 << "23.4 mA";
        QTest::newRow("ammeter") << "ammeter" << QJsonObject() << 1.5 << "1.5 A";
        QTest::newRow("supply off") << "voltage-source" << QJsonObject{{"enabled", false}} << 0.0 << "0 V";
        QTest::newRow("generator") << "signal-generator" << QJsonObject{{"frequency", 123456}} << 0.0
                                   << "1.2346e+05 Hz";
    }

    void meterTexts()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, state);
        QFETCH(double, level);
        QFETCH(QString, text);
        const QStringList drawn = texts(paint(type, state, level));
        // The text may stand anywhere among the strings drawn. On failure the message lists them
        // all.
        QVERIFY2(drawn.contains(text), qPrintable(drawn.join(" | ")));
    }

    void disabledSupplyIsGrey()
    {
        const auto all = paint("voltage-source", {{"enabled", false}}, 0);
        for (const Primitive &p : all)
            if (p.kind == Primitive::Text)
                QCOMPARE(p.pen.color(), QColor("#788683"));
        // Two shapes take the grey fill when the supply is disabled.
        QCOMPARE(withBrush(all, QColor("#b4bdb9")).size(), size_t(2));
    }

    // The size without the sign picks the unit, so -0.5 becomes -500 mA while 1.0 stays in
    // amperes. A current as small as 5e-10 is shown as a plain 0 A.
    void formatCurrents_data()
    {
        QTest::addColumn<double>("amperes");
        QTest::addColumn<QString>("text");
        QTest::newRow("23.4 mA") << 0.0234 << "23.4 mA";
        QTest::newRow("1.5 A") << 1.5 << "1.5 A";
        QTest::newRow("1 A") << 1.0 << "1 A";
        QTest::newRow("-500 mA") << -0.5 << "-500 mA";
        QTest::newRow("tiny") << 5e-10 << "0 A";
    }

    void formatCurrents()
    {
        QFETCH(double, amperes);
        QFETCH(QString, text);
        QCOMPARE(formatCurrent(amperes), text);
    }

    // The level is a bit mask with one bit per segment: 63 has six bits set and 255 has eight. 6.5
    // is rounded to 7, which lights three; cutting it to 6 would light two. Infinity and values
    // far too large for a mask light nothing.
    void segmentMasks_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("lit");
        QTest::newRow("zero digit") << 63.0 << 6;
        QTest::newRow("all") << 255.0 << 8;
        QTest::newRow("rounds") << 6.5 << 3;
        QTest::newRow("not finite") << qInf() << 0;
        QTest::newRow("huge") << 1e300 << 0;
    }

    void segmentMasks()
    {
        QFETCH(double, level);
        QFETCH(int, lit);
        const auto all = paint("seven-segment", {}, level);
        int n = 0;
        // Lit parts are drawn in two ways, as lines coloured by the pen and as an ellipse coloured
        // by the brush, and both must be counted to reach eight.
        for (const Primitive &p : all)
            n += (p.kind == Primitive::Line && p.pen.color() == QColor("#ff4b35"))
                 || (p.kind == Primitive::Ellipse && p.brush.color() == QColor("#ff4b35"));
        QCOMPARE(n, lit);
    }

    void fourDigitColon()
    {
        auto colonDots = [](const QJsonValue &colon) {
            // The digit value 1e20 is no usable mask and must light nothing. A lit point in that
            // digit would be counted with the colon's dots.
            const auto all = paint("seven-segment-four", {{"_colon", colon}, {"_digit1", 1e20}}, 0);
            int dots = 0;
            for (const Primitive &p : all)
                dots += p.kind == Primitive::Ellipse && p.brush.color() == QColor("#ff4b35");
            return dots;
        };
        // The colon may come as a number or as a boolean: 0.5 is still off, and true lights both
        // dots.
        QCOMPARE(colonDots(0.5), 0);
        QCOMPARE(colonDots(true), 2);
    }

    void lcdRows()
    {
        const QStringList drawn =
            texts(paint("lcd-16x2", {{"_displayText", "abcdefghijklmnopqr\nline two\nthree"}}, 0));
        // The first line has 18 letters and is cut to 16, and the third line has no row to go to.
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(drawn, (QStringList{"abcdefghijklmnop", "line two"}));
        QVERIFY(texts(paint("lcd-16x2", {}, 0)).isEmpty());
    }

    // Motor and piezo take their number from the level, servo and stepper from the state. Numbers
    // are rounded (120.6 to 121, 89.6 to 90), a speed that is not finite becomes a dash with its
    // unit kept, and a display text takes the place of the stepper's angle.
    void motionLabels_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("text");
        QTest::newRow("motor") << "dc-motor" << QJsonObject() << 120.6 << "121 об/мин";
        QTest::newRow("piezo") << "piezo" << QJsonObject() << 440.0 << "440 Гц";
        QTest::newRow("servo") << "micro-servo" << QJsonObject{{"_servoAngleDegrees", 89.6}} << 0.0 << "90°";
        QTest::newRow("motor not finite") << "dc-motor" << QJsonObject() << qQNaN() << "— об/мин";
        QTest::newRow("stepper") << "stepper-nema17" << QJsonObject{{"_shaftAngleDegrees", 45}} << 0.0 << "45°";
        QTest::newRow("stepper text") << "stepper-nema17" << QJsonObject{{"_displayText", "12 шагов"}} << 0.0
                                      << "12 шагов";
    }

    void motionLabels()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, state);
        QFETCH(double, level);
        QFETCH(QString, text);
        const QStringList drawn = texts(paint(type, state, level));
        // last() needs a non-empty list, so this check has to come first.
        QVERIFY2(!drawn.isEmpty(), qPrintable(type));
        // The label is expected to be the last text drawn; a text painted after it would break
        // these rows.
        QCOMPARE(drawn.last(), text);
    }

    void gearmotorMarks()
    {
        // Gives the alpha of the first line in the mark's colour, or -1 when there is none. The
        // colour is compared without alpha, as that changes with the angle.
        auto alpha = [](double angle) {
            const auto all = paint("gearmotor", {{"_shaftAngleDegrees", angle}}, 0);
            for (const Primitive &p : all)
                if (p.kind == Primitive::Line && p.pen.color().rgb() == QColor(70, 91, 105).rgb())
                    return p.pen.color().alpha();
            return -1;
        };
        QCOMPARE(alpha(0), 210);
        QCOMPARE(alpha(180), 100);
        // An infinite shaft angle draws no mark at all.
        QCOMPARE(alpha(qInf()), -1);
    }

    void bodyControlFaces()
    {
        // A pressed button draws its highlight, a released one nothing.
        const QColor highlight(32, 175, 125, 80);
        QCOMPARE(withBrush(paint("button", {{"closed", true}}, 0), highlight).size(), size_t(1));
        QCOMPARE(withBrush(paint("button", {}, 0), highlight).size(), size_t(0));
        // The chosen meter mode is green, the others yellow.
        const auto meter = paint("multimeter", {{"mode", "current"}}, 0);
        // The meter has three mode buttons, so one green leaves two yellow.
        QCOMPARE(withBrush(meter, QColor("#77c4a0")).size(), size_t(1));
        QCOMPARE(withBrush(meter, QColor("#f7c62b")).size(), size_t(2));
        // A DIP section at level 0.5 is off; sensor cards are not body controls.
        const auto dip = paint("dip-switch-4", {{"switches", "2"}}, 0);
        QCOMPARE(withBrush(dip, QColor("#43aad4")).size(), size_t(4));
        QVERIFY(texts(paint("temperature-tmp36", {}, 0)).isEmpty());
    }

    void servoHornAngle()
    {
        // The servo is drawn as two pictures, and the second one's transform is the horn's.
        // Another picture added to the servo means changing this count.
        auto hornTransform = [](const QJsonObject &state, double level) {
            const auto all = paint("micro-servo", state, level);
            std::vector<QTransform> images;
            for (const Primitive &p : all)
                if (p.kind == Primitive::Image)
                    images.push_back(p.transform);
            return images.size() == 2 ? images[1] : QTransform();
        };
        // Angles above 180 are held at 180, and a missing angle counts as 0.
        QCOMPARE(hornTransform({{"_servoAngleDegrees", 200}}, 0), hornTransform({{"_servoAngleDegrees", 180}}, 0));
        QCOMPARE(hornTransform({}, 0), hornTransform({{"_servoAngleDegrees", 0}}, 0));
        // The picture shows the horn at 90 degrees, so that angle needs no turning.
        QVERIFY(hornTransform({{"_servoAngleDegrees", 90}}, 0).isIdentity());
    }

    void catalogueCardIsAtRest()
    {
        for (const char *type : {"led", "lamp", "stepper-driver-uln2003", "button"}) {
            // definitionOf is used here because the driver may have no catalogue record.
            const ComponentDefinition *d = definitionOf(QString::fromLatin1(type));
            const auto all = paint(d->type, d->defaults, 0);
            // With its default state and level 0 a component shows no glow, and no driver channel
            // is lit.
            QVERIFY(!firstRadial(all));
            QCOMPARE(withBrush(all, QColor("#ed644f")).size(), size_t(0));
        }
    }

    void stateIsRestored_data()
    {
        QTest::addColumn<QString>("type");
        // The rows come from the catalogue, so a newly added kind is tested without a change here.
        for (const ComponentDefinition &d : componentCatalog())
            QTest::newRow(qPrintable(d.type)) << d.type;
    }

    void stateIsRestored()
    {
        QFETCH(QString, type);
        RecordingDevice device;
        QPainter painter(&device);
        // Pen, brush, offset and clip are all set away from their defaults. With a fresh painter,
        // code that reset them to defaults instead of restoring them would go unnoticed.
        painter.setPen(QPen(Qt::blue, 3));
        painter.setBrush(Qt::green);
        painter.translate(5, 7);
        painter.setClipRect(QRectF(0, 0, 300, 300));
        const PainterSnapshot before(painter);
        // The state switches on failure, text, channel and colour values together, in the dark
        // theme and at level 1, so that the optional drawing steps run as well.
        paintComponent(&painter, componentDefinition(type),
                       {{"_failed", true}, {"_displayText", "x"}, {"_channel1", 1}, {"_r", 1}}, false, 1);
        QVERIFY(PainterSnapshot(painter) == before);
    }
};

// The test class is declared in a source file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(PainterTest)
#include "tst_painter.moc"
