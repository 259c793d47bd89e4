// Part controls, their gestures and overlay cards, over the shipped set.
#include "RecordingPainter.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentControls.h"

using namespace studio::arduino;

namespace {

// The definition is dereferenced at once, so `type` must name a part of the shipped set.
QList<ComponentControl> controlsOf(const QString &type, const QJsonObject &parameters = {})
{
    return componentControls(*componentDefinition(type), parameters);
}

// An unknown key yields a default-constructed control and no failure of its own, so a misspelt key
// shows up only in the checks that follow.
ComponentControl controlOf(const QString &type, const QString &key, const QJsonObject &parameters = {})
{
    for (const ComponentControl &c : controlsOf(type, parameters))
        if (c.key == key)
            return c;
    return {};
}

// A synthetic knob with its centre at (10, 10) and a radius of 10, writing to "v". Tests can then
// reason about exact distances without depending on any part's artwork.
ComponentControl knob(double minimum, double maximum, bool logarithmic = false)
{
    ComponentControl c;
    c.parameter = "v";
    c.kind = ComponentControl::Knob;
    c.rect = QRectF(0, 0, 20, 20);
    c.minimum = minimum;
    c.maximum = maximum;
    c.logarithmic = logarithmic;
    return c;
}

// Degrees run clockwise from the top, because y grows downwards. On knob()'s rectangle 0 gives
// (10, 2) and 90 gives (18, 10). The default radius of 8 stays inside the knob and well clear of
// its dead centre.
QPointF atAngle(const QRectF &r, double degrees, double radius = 8)
{
    const double a = degrees * M_PI / 180;
    return r.center() + QPointF(radius * std::sin(a), -radius * std::cos(a));
}

} // namespace

// Press, drag and release return a JSON object holding just the entries to change and leave the
// given parameters alone. The tests therefore compare whole objects, or feed one result in as the
// parameters of the next call.
class ControlsTest : public QObject
{
    Q_OBJECT

private slots:
    // Set before the first test, since the expected rectangles are measured against the bounds of
    // the shipped parts.
    void initTestCase() { setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)}); }

    // The first key pins the order of the list as well as its content. Keys need not begin with
    // the type: "keypad-4x4" gives "keypad/1".
    void controlLists_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("firstKey");
        QTest::newRow("led") << "led" << 0 << "";
        QTest::newRow("board") << "arduino-uno" << 0 << "";
        // One control, although the type name ends in 2; the larger switches have one per section.
        QTest::newRow("dip 2") << "dip-switch-2" << 1 << "dip-switch-2/1";
        QTest::newRow("dip 4") << "dip-switch-4" << 4 << "dip-switch-4/1";
        QTest::newRow("dip 6") << "dip-switch-6" << 6 << "dip-switch-6/1";
        QTest::newRow("keypad") << "keypad-4x4" << 16 << "keypad/1";
        QTest::newRow("remote") << "ir-remote" << 21 << "remote/0";
        QTest::newRow("supply") << "voltage-source" << 3 << "supply/voltage";
        QTest::newRow("meter") << "multimeter" << 3 << "meter/voltage";
        QTest::newRow("generator") << "signal-generator" << 7 << "generator/square";
        QTest::newRow("photoresistor") << "photoresistor" << 1 << "photoresistor/lightLevel";
        QTest::newRow("pir") << "pir" << 1 << "pir/motion";
        QTest::newRow("hcsr04") << "ultrasonic-hcsr04" << 1 << "ultrasonic-hcsr04/distance";
    }

    void controlLists()
    {
        QFETCH(QString, type);
        QFETCH(int, count);
        QFETCH(QString, firstKey);
        const QList<ComponentControl> list = controlsOf(type);
        QCOMPARE(list.size(), count);
        // first() must not be called on an empty list, so rows with a count of 0 leave the key
        // column blank and unused.
        if (count)
            QCOMPARE(list.first().key, firstKey);
    }

    // Rectangles are written as fractions of the part's bounds: left, top, width, height. Sums
    // keep the start of a group apart from the offset within it, as in 0.105 + 0.44 for the third
    // switch of four.
    void rectangles_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QRectF>("fractions");
        QTest::newRow("dip single") << "dip-switch-2"
                                    << "dip-switch-2/1" << QRectF(0.33, 0.33, 0.34, 0.4);
        QTest::newRow("dip 4 third") << "dip-switch-4"
                                     << "dip-switch-4/3" << QRectF(0.105 + 0.44, 0.32, 0.12, 0.38);
        QTest::newRow("dip 6 sixth") << "dip-switch-6"
                                     << "dip-switch-6/6" << QRectF(0.094 + 0.73, 0.27, 0.093, 0.39);
        QTest::newRow("keypad D") << "keypad-4x4"
                                  << "keypad/D" << QRectF(0.11 + 0.603, 0.11 + 0.438, 0.17, 0.128);
        // Here the position is given by the button's centre, (0.793, 0.883), less half its width
        // of 0.232 and half its height of 0.12.
        QTest::newRow("remote 9") << "ir-remote"
                                  << "remote/20" << QRectF(0.793 - 0.116, 0.883 - 0.06, 0.232, 0.12);
        QTest::newRow("current limit") << "voltage-source"
                                       << "supply/currentLimit" << QRectF(0.68, 0.47, 0.23, 0.28);
        QTest::newRow("resistance mode") << "multimeter"
                                         << "meter/resistance" << QRectF(0.88, 0.605, 0.075, 0.18);
        QTest::newRow("triangle") << "signal-generator"
                                  << "generator/triangle" << QRectF(0.854, 0.078, 0.105, 0.17);
        QTest::newRow("offset") << "signal-generator"
                                << "generator/offset" << QRectF(0.4, 0.613, 0.13, 0.2);
    }

    void rectangles()
    {
        QFETCH(QString, type);
        QFETCH(QString, key);
        QFETCH(QRectF, fractions);
        // Converting the fractions with the part's own bounds keeps the table valid if a part is
        // resized as a whole.
        const QRectF expected =
            fractionRect(componentBounds(type), fractions.x(), fractions.y(), fractions.width(), fractions.height());
        const QRectF r = controlOf(type, key).rect;
        // The fractions are sums and products of doubles, so the edges are compared within 1e-9
        // and not for equality.
        QVERIFY2(std::abs(r.x() - expected.x()) < 1e-9 && std::abs(r.y() - expected.y()) < 1e-9
                     && std::abs(r.width() - expected.width()) < 1e-9,
                 qPrintable(key));
    }

    // The number in a remote key is not the code it sends: "remote/10" carries 25, just as
    // "remote/0" sends 69 in momentary().
    void remoteButton()
    {
        const ComponentControl c = controlOf("ir-remote", "remote/10");
        QCOMPARE(c.label, QStringLiteral("Эквалайзер"));
        QCOMPARE(c.value.toInt(), 25);
        QCOMPARE(c.kind, int(ComponentControl::Momentary));
    }

    void defaults()
    {
        // Works on a copy, so the changed default does not leak into the shared definition that
        // other tests use.
        ComponentDefinition supply = *componentDefinition("voltage-source");
        supply.defaults.insert("currentLimit", 3);
        // Taken by position, so this relies on the order of the supply's controls. The
        // definition's 3 comes out as 2, both as the default and as the number read from empty
        // parameters.
        const ComponentControl limit = componentControls(supply, {}).at(1);
        QCOMPARE(limit.defaultValue.toDouble(), 2.0);
        QCOMPARE(controlNumber(limit, {}), 2.0);
        // The default belongs to the parameter that the mode buttons share, so the button for
        // current reports "voltage" and not its own value.
        QCOMPARE(controlValue(controlOf("multimeter", "meter/current"), {}).toString(), QStringLiteral("voltage"));
        QCOMPARE(controlValue(controlOf("voltage-source", "supply/voltage"), {}).toDouble(), 5.0);
        // The part's own entries give the second-pass default.
        QCOMPARE(controlOf("ultrasonic-hcsr04", "ultrasonic-hcsr04/distance", {{"distance", 150}}).defaultValue,
                 QJsonValue(150));
        // The record's own default comes first.
        QCOMPARE(controlOf("pir", "pir/motion", {{"motion", true}}).defaultValue, QJsonValue(false));
    }

    // A positive resistance outranks the stored level: 1000 gives 75 although lightLevel says 10.
    // Zero, negative or non-numeric resistances are ignored and the stored level is used instead.
    void resistanceBackedLevels_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("parameters");
        QTest::addColumn<double>("level");
        QTest::newRow("1 kΩ light") << "photoresistor" << QJsonObject{{"resistance", 1000}, {"lightLevel", 10}} << 75.0;
        QTest::newRow("zero ohms") << "photoresistor" << QJsonObject{{"resistance", 0}, {"lightLevel", 10}} << 10.0;
        QTest::newRow("negative") << "photoresistor" << QJsonObject{{"resistance", -5}, {"lightLevel", 12}} << 12.0;
        QTest::newRow("text") << "photoresistor" << QJsonObject{{"resistance", "x"}, {"lightLevel", 14}} << 14.0;
        // The two flex rows mark the ends of the bend: 5000 reads as 0 and 100000 as 180.
        QTest::newRow("flex 5 kΩ") << "flex-sensor" << QJsonObject{{"resistance", 5000}} << 0.0;
        QTest::newRow("flex 100 kΩ") << "flex-sensor" << QJsonObject{{"resistance", 100000}} << 180.0;
        QTest::newRow("gas 100 Ω") << "gas-sensor" << QJsonObject{{"gasResistance", 100}} << 100.0;
    }

    void resistanceBackedLevels()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, parameters);
        QFETCH(double, level);
        const ComponentControl c = controlsOf(type, parameters).first();
        QVERIFY(std::abs(controlNumber(c, parameters) - level) < 1e-9);
    }

    // `backing` names the parameter that holds the resistance; it differs between parts, being
    // "gasResistance" for the gas sensor.
    void dragRoundTrips_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("backing");
        QTest::newRow("light") << "photoresistor"
                               << "resistance";
        QTest::newRow("bend") << "flex-sensor"
                              << "resistance";
        QTest::newRow("gas") << "gas-sensor"
                             << "gasResistance";
    }

    // Dragging writes the resistance that reads back as the dragged level.
    void dragRoundTrips()
    {
        QFETCH(QString, type);
        QFETCH(QString, backing);
        const ComponentControl c = controlsOf(type).first();
        const QRectF hit = controlHitRect(c);
        for (double t : {0.0, 0.25, 0.5, 1.0}) {
            // The usable track is inset by 5 at both ends of the hit rectangle, so t = 0 lies at
            // left + 5 and t = 1 at right - 5.
            const QPointF point(hit.left() + 5 + t * (hit.width() - 10), hit.center().y());
            const QJsonObject changes = dragControl(c, {}, point);
            QVERIFY(changes.contains(backing));
            const double level = changes.value(c.parameter).toDouble();
            // Dragging snaps to whole levels, and the resistance has to be derived from the
            // snapped level for the round trip below to hold.
            QCOMPARE(level, std::round(level));
            // Only the resistance is handed back, without the level, so controlNumber must work
            // the level out from it.
            QJsonObject parameters{{backing, changes.value(backing)}};
            QVERIFY(std::abs(controlNumber(c, parameters) - level) < 1e-9);
        }
        // Halfway along the track is light level 50, stored as 10000. Together with the row where
        // 1000 reads as 75, a tenfold drop in resistance adds 25 levels.
        if (type == QLatin1String("photoresistor")) {
            const QJsonObject half = dragControl(c, {}, QPointF(hit.center().x(), hit.center().y()));
            QCOMPARE(half.value("lightLevel").toDouble(), 50.0);
            QVERIFY(std::abs(half.value("resistance").toDouble() - 10000) < 1e-6);
        }
    }

    void switchSections()
    {
        // Blanks, text, negative numbers and duplicates are dropped while parsing, and spaces
        // around a number are accepted. Formatting then writes the sections in ascending order
        // without spaces.
        QCOMPARE(parseSwitchSections("3, 1,,x,-2,1"), (QSet<int>{1, 3}));
        QCOMPARE(formatSwitchSections({3, 1}), QStringLiteral("1,3"));
        QCOMPARE(formatSwitchSections({}), QString());
        const ComponentControl second = controlOf("dip-switch-4", "dip-switch-4/2");
        // A press flips the control's own section and keeps the others: 2 joins "1,3" to make
        // "1,2,3". Pressing the only closed section leaves an empty list.
        QCOMPARE(pressControl(second, {{"switches", "1,3"}}, {}).value("switches").toString(), QStringLiteral("1,2,3"));
        const ComponentControl first = controlOf("dip-switch-4", "dip-switch-4/1");
        QCOMPARE(pressControl(first, {{"switches", "1"}}, {}).value("switches").toString(), QString());
        // Two presses restore the set but not the text: "3,1" comes back as "1,3", because each
        // press rewrites the list in sorted form.
        const QJsonObject once = pressControl(second, {{"switches", "3,1"}}, {});
        QCOMPARE(pressControl(second, once, {}).value("switches").toString(), QStringLiteral("1,3"));
        QCOMPARE(controlLevel(second, {{"switches", "2"}}), 1.0);
    }

    void toggles_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("parameters");
        QTest::addColumn<QJsonObject>("changes");
        QTest::newRow("switch closes") << "switch" << QJsonObject() << QJsonObject{{"closed", true}};
        QTest::newRow("switch opens") << "switch" << QJsonObject{{"closed", true}} << QJsonObject{{"closed", false}};
        // A position of 0.4 already counts as on, so the press moves it to 0; it is not rounded
        // down to off first. With no position stored, the switch counts as off and goes to 1.
        QTest::newRow("slide 0.4") << "slide-switch" << QJsonObject{{"position", 0.4}} << QJsonObject{{"position", 0}};
        QTest::newRow("slide missing") << "slide-switch" << QJsonObject() << QJsonObject{{"position", 1}};
        QTest::newRow("pir") << "pir" << QJsonObject() << QJsonObject{{"motion", true}};
    }

    void toggles()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, parameters);
        QFETCH(QJsonObject, changes);
        const ComponentControl c = controlsOf(type, parameters).first();
        // Whole objects are compared, so an extra entry in the result would fail too. A toggle
        // acts on the press alone, and its release has nothing to write.
        QCOMPARE(pressControl(c, parameters, c.rect.center()), changes);
        QVERIFY(releaseControl(c, parameters).isEmpty());
    }

    void momentary()
    {
        const ComponentControl key = controlOf("keypad-4x4", "keypad/#");
        QCOMPARE(pressControl(key, {}, {}), (QJsonObject{{"pressedKey", "#"}}));
        QCOMPARE(releaseControl(key, {}), (QJsonObject{{"pressedKey", ""}}));
        QCOMPARE(controlLevel(key, {{"pressedKey", "#"}}), 1.0);
        const ComponentControl power = controlOf("ir-remote", "remote/0");
        // A remote press writes two entries, and the release clears only "transmitting", leaving
        // the last command in place. That is why the button shows as pressed only while both
        // match.
        QCOMPARE(pressControl(power, {}, {}), (QJsonObject{{"command", 69}, {"transmitting", true}}));
        QCOMPARE(releaseControl(power, {}), (QJsonObject{{"transmitting", false}}));
        QCOMPARE(controlLevel(power, {{"command", 69}, {"transmitting", true}}), 1.0);
        QCOMPARE(controlLevel(power, {{"command", 69}}), 0.0);
        const ComponentControl button = controlOf("button", "button/press");
        QCOMPARE(pressControl(button, {}, {}), (QJsonObject{{"closed", true}}));
        QCOMPARE(releaseControl(button, {}), (QJsonObject{{"closed", false}}));
        const ComponentControl mode = controlOf("multimeter", "meter/current");
        QCOMPARE(pressControl(mode, {}, {}), (QJsonObject{{"mode", "current"}}));
        // The mode buttons set a value on press and write nothing on release, so the chosen mode
        // stays; the keypad and push button undo theirs.
        QVERIFY(releaseControl(mode, {}).isEmpty());
    }

    void hitTest()
    {
        ComponentControl below;
        below.rect = QRectF(0, 0, 20, 20);
        ComponentControl above = below;
        above.rect = QRectF(10, 10, 20, 20);
        // Later entries lie on top: (15, 15) is inside both rectangles and the second wins. Edges
        // belong to the control, so (30, 30) still hits, and a NaN coordinate hits nothing.
        QCOMPARE(controlAt({below, above}, QPointF(15, 15)), 1);
        QCOMPARE(controlAt({below, above}, QPointF(5, 5)), 0);
        QCOMPARE(controlAt({below, above}, QPointF(30, 30)), 1);
        QCOMPARE(controlAt({below, above}, QPointF(qQNaN(), 5)), -1);
        // A knob's corner lies outside its ellipse: the control below wins.
        ComponentControl k = knob(0, 1);
        // The knob now has its centre at (20, 20) and a radius of 10. The point (11, 11) is about
        // 12.7 away, inside the rectangle but outside the ellipse.
        k.rect = QRectF(10, 10, 20, 20);
        QCOMPARE(controlAt({below, k}, QPointF(11, 11)), 0);
        QCOMPARE(controlAt({k}, QPointF(11, 11)), -1);
        QCOMPARE(controlAt({below, k}, QPointF(20, 20)), 1);
    }

    void sensorCardHit()
    {
        const ComponentControl card = controlOf("temperature-tmp36", "temperature-tmp36/temperature");
        QCOMPARE(card.rect.size(), QSizeF(104, 28));
        // Only the lower strip of a sensor card takes the pointer; the upper part with the text
        // lets it through to whatever lies beneath.
        QCOMPARE(controlAt({card}, QPointF(card.rect.center().x(), card.rect.top() + 5)), -1);
        QCOMPARE(controlAt({card}, QPointF(card.rect.center().x(), card.rect.bottom() - 3)), 0);
        // A press on the track sets the value at once, without a drag: left + 5 is the start of
        // the track and so the minimum of -40.
        QCOMPARE(pressControl(card, {}, QPointF(card.rect.left() + 5, card.rect.bottom() - 3)),
                 (QJsonObject{{"temperature", -40}}));
        QCOMPARE(dragControl(card, {}, QPointF(card.rect.right() - 5, 0)), (QJsonObject{{"temperature", 125}}));
        // The track is 104 - 10 = 94 wide, and its middle stands for -40 + 82.5 = 42.5, which
        // rounds to 43.
        QCOMPARE(dragControl(card, {}, QPointF(card.rect.left() + 5 + 94 * 0.5, 0)).value("temperature").toDouble(),
                 std::round(-40 + 165 * 0.5));
        QCOMPARE(controlReadout(card, {{"temperature", -40}}), QStringLiteral("-40 °C"));
    }

    // The knob turns through 270 degrees, from -135 to 135, so the fraction is (degrees + 135) /
    // 270 and 90 gives 225 / 270. In the gap at the bottom the value holds at the nearer stop:
    // -179 gives 0 and 179 gives 1.
    void knobs_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<double>("value");
        QTest::newRow("top") << 0.0 << 0.5;
        QTest::newRow("left stop") << -135.0 << 0.0;
        QTest::newRow("right stop") << 135.0 << 1.0;
        QTest::newRow("just left of down") << -179.0 << 0.0;
        QTest::newRow("just right of down") << 179.0 << 1.0;
        QTest::newRow("quarter") << 90.0 << 225.0 / 270;
    }

    void knobs()
    {
        QFETCH(double, degrees);
        QFETCH(double, value);
        const ComponentControl k = knob(0, 1);
        QVERIFY(std::abs(dragControl(k, {}, atAngle(k.rect, degrees)).value("v").toDouble() - value) < 1e-9);
        // Pressing a knob sets it to the pointed angle, exactly as a drag to the same point would.
        QCOMPARE(pressControl(k, {}, atAngle(k.rect, degrees)), dragControl(k, {}, atAngle(k.rect, degrees)));
    }

    void knobDeadZoneAndRange()
    {
        const ComponentControl k = knob(0, 1);
        // Near the centre the angle is ill defined, so nothing is written there. For a knob 20
        // wide the limit lies between the radii 2.3 and 2.5.
        QVERIFY(dragControl(k, {}, k.rect.center()).isEmpty());
        QVERIFY(dragControl(k, {}, atAngle(k.rect, 30, 2.3)).isEmpty());
        QVERIFY(!dragControl(k, {}, atAngle(k.rect, 30, 2.5)).isEmpty());
        // An empty range leaves nothing to choose, so a drag writes nothing, and the level is 0
        // and not the NaN that dividing zero by zero would give.
        QVERIFY(dragControl(knob(1, 1), {}, atAngle(k.rect, 30)).isEmpty());
        ComponentControl slider = knob(1, 1);
        slider.kind = ComponentControl::Slider;
        QCOMPARE(controlLevel(slider, {{"v", 1}}), 0.0);
    }

    void frequencyKnob()
    {
        const ComponentControl f = controlOf("signal-generator", "generator/frequency");
        QVERIFY(f.logarithmic);
        auto at = [&](double degrees) {
            // The radius follows the size of the real control, because atAngle's default of 8 was
            // chosen for the synthetic 20 by 20 knob.
            return dragControl(f, {}, atAngle(f.rect, degrees, 0.4 * f.rect.height())).value("frequency").toDouble();
        };
        // The scale runs from 1 to 1000000 by powers of ten, so the middle is 10^3 = 1000 and not
        // about 500000. The tolerances grow with the value to allow the same relative error of
        // 1e-9.
        QVERIFY(std::abs(at(0) - 1000) < 1e-6);
        QVERIFY(std::abs(at(-135) - 1) < 1e-9);
        QVERIFY(std::abs(at(135) - 1000000) < 1e-3);
        QVERIFY(std::abs(controlLevel(f, {{"frequency", 1000}}) - 0.5) < 1e-12);
    }

    void readouts()
    {
        ComponentControl c;
        c.kind = ComponentControl::Slider;
        c.parameter = "v";
        c.minimum = 0;
        c.maximum = 10;
        // Without a unit the text is the bare number, with no trailing space. With one, a space
        // separates the two.
        QCOMPARE(controlReadout(c, {{"v", 0.12345}}), QStringLiteral("0.1235"));
        c.unit = "В";
        QCOMPARE(controlReadout(c, {{"v", 2.5}}), QStringLiteral("2.5 В"));
        // A stored true reads as 1, and a value beyond the range is held at its limit, so 50
        // becomes 10.
        QCOMPARE(controlNumber(c, {{"v", true}}), 1.0);
        QCOMPARE(controlNumber(c, {{"v", 50}}), 10.0);
    }

    void overlayCards()
    {
        const QList<ComponentControl> cards = controlsOf("soil-moisture");
        // Returns the thumb's distance from the left of the hit rectangle. Failures come back as
        // values that cannot match: NaN if the painter's state was altered, -1 if no thumb was
        // found.
        auto thumbX = [&](double moisture) {
            RecordingDevice device;
            QPainter painter(&device);
            const PainterSnapshot before(painter);
            paintControlOverlays(&painter, cards, {{"moisture", moisture}}, true);
            if (!(PainterSnapshot(painter) == before))
                return qQNaN();
            for (const Primitive &p : device.primitives())
                if (p.kind == Primitive::Ellipse && p.brushColor() == QColor("#25825d"))
                    return p.rect.center().x() - controlHitRect(cards.first()).left();
            return -1.0;
        };
        // The painted thumb uses the same inset of 5 as dragging does, so it sits under the
        // pointer at both ends of the track.
        QCOMPARE(thumbX(0), 5.0);
        QCOMPARE(thumbX(100), controlHitRect(cards.first()).width() - 5);
        RecordingDevice device;
        QPainter painter(&device);
        paintControlOverlays(&painter, cards, {{"moisture", 40}}, false);
        QStringList texts;
        for (const Primitive &p : device.primitives())
            if (p.kind == Primitive::Text)
                texts << p.text;
        // The card holds a single text, made of the label, a colon and the readout.
        QCOMPARE(texts, QStringList{"Влажность: 40 %"});
        // A null painter must be tolerated. There is no result to compare; getting past the call
        // is the check.
        paintControlOverlays(nullptr, cards, {}, true);
    }

    // A button does have a control, but not one that draws a card, so the painter must be left
    // with no primitives and an unchanged state.
    void noOverlayDrawsNothing()
    {
        RecordingDevice device;
        QPainter painter(&device);
        const PainterSnapshot before(painter);
        paintControlOverlays(&painter, controlsOf("button"), {}, true);
        QVERIFY(device.primitives().empty());
        QVERIFY(PainterSnapshot(painter) == before);
    }
};

// Supplies main() for the test program. The moc include after it is needed because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"
