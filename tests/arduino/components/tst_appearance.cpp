// The appearance library over a manifest this test writes (one variant per
// executable: the library is read once per process), and the fire geometry
// over the same boxes.
#include "RecordingPainter.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentControls.h"
#include "arduino/components/ComponentPainter.h"

#include <QImage>

using namespace studio::arduino;

namespace {

// Checks image lookup, bounds, pins, outlines, leads and fire drawing against images and a
// manifest written to one temporary folder. initTestCase() fills that folder and sets the search
// folders before any test asks for a component, because the library is read once per process. The
// tests then look types up by name, so the manifest entries are the fixtures and a changed entry
// can affect several tests. The folder is a function-local static, created on first use and shared
// until the process ends.
QTemporaryDir &root()
{
    static QTemporaryDir dir;
    return dir;
}

// The colour is 0xAARRGGBB and its alpha is kept, so 0x00000000 gives a fully transparent image to
// draw on.
QImage filled(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// An empty rect or pin list leaves the key out of the entry altogether, which is how "no-rect"
// gets an image without a rectangle.
QJsonObject entry(const QString &file, const QJsonArray &rect, const QJsonArray &pins = {})
{
    QJsonObject o{{"file", file}};
    if (!rect.isEmpty())
        o.insert("rect", rect);
    if (!pins.isEmpty())
        o.insert("pins", pins);
    return o;
}

QJsonObject pin(const QString &id, double x, double y)
{
    return {{"id", id}, {"label", id}, {"position", QJsonArray{x, y}}};
}

// A failed QVERIFY returns from this helper, not from its caller. The file is closed when f goes
// out of scope, so the manifest is complete on disk before the library reads it.
void writeJson(const QString &path, const QJsonObject &o)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(o).toJson());
}

ComponentDefinition definition(const QString &type, const QList<PinDefinition> &pins = {})
{
    return ComponentDefinition(type, type, QString(), type, pins, QJsonObject());
}

} // namespace

class AppearanceTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before all the others, so every file exists before the first library
    // call.
    void initTestCase()
    {
        QVERIFY(root().isValid());
        const QDir base(root().path());
        QVERIFY(base.mkpath("skipped") && base.mkpath("used") && base.mkpath("outside"));
        // Also names "box-10", so accepting this version 2 manifest would show up as the wrong
        // directory in firstVersionOneManifestWins().
        writeJson(base.filePath("skipped/manifest.json"),
                  {{"schemaVersion", 2}, {"components", QJsonObject{{"box-10", entry("box.png", {0, 0, 10, 10})}}}});
        const QString used = base.filePath("used");
        QVERIFY(filled(4, 4, 0xff406080).save(used + "/box.png"));
        QVERIFY(filled(20, 10, 0xff406080).save(used + "/servo.png"));
        QVERIFY(filled(10, 10, 0xffffffff).save(used + "/horn.png"));
        QVERIFY(filled(5000, 1, 0xff000000).save(used + "/wide.png"));
        // A valid 4×4 image, so neither decoding nor size can explain its refusal; the entries
        // that reach it differ only in the route they take.
        QVERIFY(filled(4, 4, 0xff000000).save(base.filePath("outside/secret.png")));
        // The link's own name lies inside the folder while its target lies outside, so a check of
        // the written path alone would let it through.
        QVERIFY(QFile::link(base.filePath("outside/secret.png"), used + "/link.png"));
        // A dark body with a metal lead ending 3 units left of pin "b".
        QImage leads = filled(20, 10, 0x00000000);
        // The 20×10 image is placed on a 20×10 rectangle, so one pixel is one unit: the body
        // covers x 4 to 14 and y 3 to 7.
        for (int x = 4; x < 14; ++x)
            for (int y = 3; y < 7; ++y)
                leads.setPixel(x, y, 0xff202020);
        // Pixels 14, 15 and 16 of row 5 touch the body and end at x = 17; pin "b" sits at (20,
        // 5.5), level with the middle of that row.
        for (int x = 14; x < 17; ++x)
            leads.setPixel(x, 5, 0xffa0a0a0);
        QVERIFY(leads.save(used + "/leads.png"));

        // Many entries share box.png, so their differences come from the rectangle, pins or extra
        // keys. The malformed values, such as the bare 5 among the points or a position with one
        // number, are deliberate inputs for the tests below.
        QJsonObject components{
            {"box-10", entry("box.png", {0, 0, 10, 10}, {pin("a", 0, 0), pin("b", 10, 10)})},
            {"box-200", entry("box.png", {0, 0, 200, 200})},
            {"box-100x60", entry("box.png", {0, 0, 100, 60})},
            {"climb", entry("../outside/secret.png", {0, 0, 10, 10})},
            {"absolute", entry(base.filePath("outside/secret.png"), {0, 0, 10, 10})},
            {"backslash", entry("sub\\box.png", {0, 0, 10, 10})},
            {"linked", entry("link.png", {0, 0, 10, 10})},
            {"too-wide", entry("wide.png", {0, 0, 10, 10})},
            {"no-rect", entry("box.png", {}, {pin("a", 0, 0)})},
            {"leads", entry("leads.png", {0, 0, 20, 10}, {pin("a", 0, 5), pin("b", 20, 5.5)})},
            {"on-body", entry("leads.png", {0, 0, 20, 10}, {pin("a", 8, 5)})},
            {"five-pins", entry("leads.png", {0, 0, 20, 10},
                                {pin("1", 20, 5.5), pin("2", 0, 0), pin("3", 0, 0), pin("4", 0, 0), pin("5", 0, 0)})},
            {"attiny-unspecified", entry("leads.png", {0, 0, 20, 10},
                                         {pin("1", 20, 5.5), pin("2", 0, 0), pin("3", 0, 0), pin("4", 0, 0),
                                          pin("5", 0, 0), pin("6", 0, 0), pin("7", 0, 0), pin("8", 0, 0)})},
            {"explicit",
             QJsonObject{
                 {"file", "box.png"},
                 {"rect", QJsonArray{0, 0, 10, 10}},
                 {"terminalLeads", QJsonArray{QJsonObject{{"pin", "a"}, {"points", QJsonArray{QJsonArray{1, 1}, 5}}},
                                              QJsonObject{{"pin", "zz"}, {"points", QJsonArray{QJsonArray{2, 2}}}}}}}},
            {"far-pins", entry("leads.png", {0, 0, 20, 10}, {pin("a", 1e300, -1e300), pin("b", 20, 5.5)})},
            {"keypad-4x4", QJsonObject{{"file", "box.png"}}},
            {"pinless", QJsonObject{{"pins", QJsonArray{QJsonObject{{"id", "x"}, {"position", QJsonArray{1}}}}}}},
            {"micro-servo", QJsonObject{{"file", "servo.png"},
                                        {"rect", QJsonArray{0, 0, 20, 10}},
                                        {"stationaryFile", "servo.png"},
                                        {"movingFile", "horn.png"},
                                        {"shaftCenter", QJsonArray{5, 5}},
                                        {"shaftRadius", 3}}},
            {"stepper-nema17", QJsonObject{{"file", "box.png"},
                                           {"rect", QJsonArray{0, 0, 40, 40}},
                                           {"shaftCenter", QJsonArray{20, 20}},
                                           {"shaftRadius", 5},
                                           {"readoutRect", QJsonArray{0, 40, 40, 8}},
                                           {"topology", QJsonObject{{"k", 1}}}}},
        };
        writeJson(used + "/manifest.json", {{"schemaVersion", 1}, {"components", components}});
        // Order matters: a folder that does not exist, one with an unaccepted version, then the
        // usable one. The search has to pass over the first two.
        setAppearanceSearchFoldersForTesting({base.filePath("missing"), base.filePath("skipped"), used});
    }

    void firstVersionOneManifestWins()
    {
        QCOMPARE(appearanceLibrary().value("box-10").directory, root().filePath("used"));
        QVERIFY(hasComponentImage("box-10"));
    }

    void unsafeImagePaths_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("climbs") << "climb";
        QTest::newRow("absolute") << "absolute";
        QTest::newRow("backslash") << "backslash";
        QTest::newRow("link out of the folder") << "linked";
        QTest::newRow("over 4096 px") << "too-wide";
    }

    void unsafeImagePaths()
    {
        QFETCH(QString, type);
        // The entry itself is still loaded; only its image is refused. Without this check a
        // missing entry would pass the next two lines as well.
        QVERIFY(appearanceLibrary().contains(type));
        QVERIFY(!hasComponentImage(type));
        QVERIFY(componentPixmap(type, QSize(10, 10)).isNull());
    }

    void bounds()
    {
        // The size comes from the manifest rectangle, not from the 4×4 pixels of the image.
        QCOMPARE(componentBounds("box-200"), QRectF(0, 0, 200, 200));
        QVERIFY(componentBounds("no-rect").isNull());
        // A type with neither entry nor outline gets the empty rectangle at the origin grown by 1
        // on each side: (0, 0, 0, 0) becomes (-1, -1, 2, 2).
        QCOMPARE(componentBounds("unknown"), QRectF(-1, -1, 2, 2));
        QCOMPARE(componentBounds("resistor"), builtInOutline("resistor").boundingRect().adjusted(-1, -1, 1, 1));
        // The painted area reaches 11 units above the 20×10 body, while its bottom edge stays at
        // 10.
        QCOMPARE(componentPaintBounds("micro-servo"), QRectF(0, -11, 20, 21));
        // The body (0, 0, 40, 40) united with the readout (0, 40, 40, 8) below it is 48 high.
        QCOMPARE(componentPaintBounds("stepper-nema17"), QRectF(0, 0, 40, 48));
        QCOMPARE(componentTopology("stepper-nema17"), (QJsonObject{{"k", 1}}));
        QCOMPARE(componentReadoutRect("box-10"), QRectF());
    }

    // An image whose rectangle is empty has no outline to trace.
    void emptyRectHasNoOutline()
    {
        QVERIFY(hasComponentImage("no-rect"));
        QVERIFY(componentOutline("no-rect").isEmpty());
        QVERIFY(terminalLeadsPath("no-rect", componentPins("no-rect")).isEmpty());
    }

    // An empty body and no pins: controls are placed against (0, 0, 40, 40).
    void controlsWithoutBody()
    {
        // The manifest entry for this type has a file but no rect, and the definition has no pins,
        // so neither can supply an area.
        const QList<ComponentControl> keys = componentControls(definition("keypad-4x4"), {});
        QCOMPARE(keys.size(), 16);
        QCOMPARE(keys.first().rect, fractionRect(QRectF(0, 0, 40, 40), 0.11, 0.11, 0.17, 0.128));
        QCOMPARE(controlArea(definition("keypad-4x4")), QRectF(0, 0, 40, 40));
    }

    void pins()
    {
        QCOMPARE(componentPins("box-10").size(), 2);
        QCOMPARE(componentPins("box-10").at(1).offset, QPointF(10, 10));
        // Its only pin has a position with a single number, so the pin is dropped rather than
        // placed at a default point.
        QVERIFY(componentPins("pinless").isEmpty());
        // The gates have no manifest entry here, so their pins come from built-in data; an unknown
        // type has neither source and gets none.
        QCOMPARE(componentPins("logic-not").size(), 4);
        QCOMPARE(componentPins("logic-and").size(), 5);
        QVERIFY(componentPins("unknown").isEmpty());
    }

    void builtInOutlines()
    {
        // The same point lies inside one gate and outside the other, which shows that the two do
        // not share an outline.
        QVERIFY(builtInOutline("logic-and").contains(QPointF(3, 30)));
        QVERIFY(!builtInOutline("logic-not").contains(QPointF(3, 30)));
        QVERIFY(builtInOutline("resistor").contains(QPointF(25, 0)));
        QVERIFY(builtInOutline("resistor").contains(QPointF(2, 0)));
        QVERIFY(builtInOutline("ground").contains(QPointF(0, 16)));
        QVERIFY(builtInOutline("unknown").isEmpty());
    }

    void foundLeads_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("lead");
        // Each row with a lead expects the same line, because the pin at (20, 5.5) and the image
        // are the same throughout.
        QTest::newRow("metal near the pin") << "leads" << true;
        QTest::newRow("pin on the body") << "on-body" << false;
        // Pin "1" sits exactly where the lead is found in other rows, so this refusal does not
        // come from the pixels. The eight-pin row below has the same pin and does get its lead.
        QTest::newRow("five pins") << "five-pins" << false;
        QTest::newRow("attiny eight pins") << "attiny-unspecified" << true;
        // Pin "a" at 1e300 must be passed over without costing pin "b" its lead.
        QTest::newRow("far pins skipped") << "far-pins" << true;
    }

    void foundLeads()
    {
        QFETCH(QString, type);
        QFETCH(bool, lead);
        const QList<PinDefinition> pins = componentPins(type);
        const QPainterPath path = terminalLeadsPath(type, pins);
        QCOMPARE(!path.isEmpty(), lead);
        if (lead) {
            // Two elements are one move and one line, so just one pin got a lead; the other pins
            // add nothing.
            QCOMPARE(path.elementCount(), 2);
            QCOMPARE(QPointF(path.elementAt(1)), QPointF(20, 5.5));
            // The line starts at the centre of the last metal pixel, 16 + 0.5, and runs to the
            // pin.
            QCOMPARE(QPointF(path.elementAt(0)), QPointF(16.5, 5.5));
            // Asking again with the same pins must give an equal path, whether it is computed or
            // kept.
            QCOMPARE(terminalLeadsPath(type, pins), path);
        }
    }

    // The value 5 is not a coordinate pair and is skipped, which leaves (1, 1) and then the pin's
    // own position as the end. The lead for "zz" adds nothing, as no such pin is passed.
    void explicitLeads()
    {
        const QPainterPath path = terminalLeadsPath("explicit", {PinDefinition{"a", "a", QPointF(9, 9)}});
        QCOMPARE(path.elementCount(), 2);
        QCOMPARE(QPointF(path.elementAt(1)), QPointF(9, 9));
    }

    // The leads kept for a type follow the pins asked for: moved pins, a
    // missing pin and the first pins again.
    void keptLeadsFollowThePins_data()
    {
        QTest::addColumn<QList<PinDefinition>>("pins");
        QTest::addColumn<int>("elements");
        QTest::addColumn<QPointF>("end");
        QTest::newRow("as defined") << QList<PinDefinition>{PinDefinition{"a", "a", QPointF(9, 9)}} << 2
                                    << QPointF(9, 9);
        QTest::newRow("pin moved") << QList<PinDefinition>{PinDefinition{"a", "a", QPointF(12.5, -3)}} << 2
                                   << QPointF(12.5, -3);
        // The stored path must not be handed out when the pin it ended at is absent: no pin "a",
        // no elements.
        QTest::newRow("no such pin") << QList<PinDefinition>{PinDefinition{"b", "b", QPointF(9, 9)}} << 0 << QPointF();
        QTest::newRow("as defined again")
            << QList<PinDefinition>{PinDefinition{"a", "a", QPointF(9, 9)}} << 2 << QPointF(9, 9);
    }

    void keptLeadsFollowThePins()
    {
        QFETCH(QList<PinDefinition>, pins);
        QFETCH(int, elements);
        QFETCH(QPointF, end);
        // each row after one that kept the path for other pins
        terminalLeadsPath("explicit", {PinDefinition{"a", "a", QPointF(1, 2)}});
        // The call before this one stored a path ending at (1, 2), so a cache keyed by type alone
        // would return that end here.
        const QPainterPath path = terminalLeadsPath("explicit", pins);
        QCOMPARE(path.elementCount(), elements);
        // An empty path has no last element to read.
        if (elements > 0)
            QCOMPARE(QPointF(path.elementAt(elements - 1)), end);
        QCOMPARE(terminalLeadsPath("explicit", pins), path);
    }

    void servoMovingPart()
    {
        // The horn image differs in size from the body: no moving part.
        QVERIFY(componentMovingImage("micro-servo").isNull());
        // With no usable moving image and no fallback shape for this type, the path is empty at
        // any angle.
        QVERIFY(movingPartPath("micro-servo", 90).isEmpty());
        QCOMPARE(componentBodyImage("micro-servo").size(), QSize(20, 10));
        const QPainterPath shaft = movingPartPath("stepper-nema17", 33);
        // A circle of radius 5 around (20, 20) spans 15 to 25 both ways, and turning it by 33
        // degrees leaves these bounds unchanged.
        QCOMPARE(shaft.boundingRect(), QRectF(15, 15, 10, 10));
        // Without a shaftCenter key the centre of the 10×10 body is used.
        QCOMPARE(shaftCenter("box-10"), QPointF(5, 5));
    }

    void traceSquare()
    {
        const QPainterPath path = traceImageOutline(filled(2, 2, 0xffffffff), QRectF(0, 0, 10, 10));
        QCOMPARE(path.boundingRect(), QRectF(0, 0, 10, 10));
        QCOMPARE(path.toFillPolygons().size(), 1);
        // Four corners plus the repeated first point. Points along the straight sides must be
        // merged, or the 2×2 pixels would leave extra ones.
        QCOMPARE(path.toFillPolygons().first().size(), 5);
        QVERIFY(path.contains(QPointF(9.9, 9.9)));
    }

    void traceHole()
    {
        QImage ring = filled(3, 3, 0xffffffff);
        // Each pixel covers 10×10 units, so the cleared middle one becomes a hole from 10 to 20,
        // with (15, 15) at its centre.
        ring.setPixel(1, 1, 0x00000000);
        const QPainterPath path = traceImageOutline(ring, QRectF(0, 0, 30, 30));
        // Under winding fill a hole stays open only if its contour runs opposite to the outer one,
        // so the direction of tracing matters.
        QCOMPARE(path.fillRule(), Qt::WindingFill);
        QVERIFY(path.contains(QPointF(5, 5)));
        QVERIFY(!path.contains(QPointF(15, 15)));
        QVERIFY(traceImageOutline(filled(3, 3, 0xffffffff), QRectF(0, 0, 0, 5)).isEmpty());
        QVERIFY(traceImageOutline(QImage(), QRectF(0, 0, 5, 5)).isEmpty());
        // Alpha 40 of 255 is too faint to count as part of the shape, so nothing is traced.
        QImage faint = filled(3, 3, qRgba(0, 0, 0, 40));
        QVERIFY(traceImageOutline(faint, QRectF(0, 0, 5, 5)).isEmpty());
    }

    void fireScale_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("scale");
        // The scale is 0.13 times the square root of the area, held between 4 and 19: 10×10 would
        // give 1.3 and becomes 4, 200×200 would give 26 and becomes 19, and 100×60 gives about
        // 10.07 and is kept.
        QTest::newRow("10×10") << "box-10" << 4.0;
        QTest::newRow("200×200") << "box-200" << 19.0;
        QTest::newRow("100×60") << "box-100x60" << 0.13 * std::sqrt(6000.0);
    }

    void fireScale()
    {
        QFETCH(QString, type);
        QFETCH(double, scale);
        const FailureGeometry g = failureGeometry(type);
        QVERIFY(std::abs(g.scale - scale) < 1e-12);
        const QRectF b = componentBounds(type);
        // The flames reach 8.5 scales above the body's centre and 1.2 below it. For the 10×10 box
        // with scale 4 this is (-10.2, -29, 30.4, 38.8), far larger than the body.
        QCOMPARE(failureBounds(type),
                 QRectF(b.center().x() - 3.8 * scale, b.center().y() - 8.5 * scale, 7.6 * scale, 9.7 * scale));
    }

    void fireTime_data()
    {
        QTest::addColumn<QJsonValue>("time");
        QTest::addColumn<double>("t");
        // Negative and non-numeric times both fall back to the start of the animation.
        QTest::newRow("negative") << QJsonValue(-5) << 0.0;
        QTest::newRow("text") << QJsonValue("x") << 0.0;
        QTest::newRow("130") << QJsonValue(130) << 10.0;
    }

    void fireTime()
    {
        QFETCH(QJsonValue, time);
        QFETCH(double, t);
        QCOMPARE(failureTime({{"_failureAnimationTime", time}}), t);
    }

    // Nothing of the fire inside a pin's disc or outside the flames; the
    // scorch stays inside the outline. At t = 0 the first puff and the glow
    // stops are as computed.
    void fireStaysInItsClips()
    {
        // The pin sits at the centre of the 100×60 box, where flames and scorch would otherwise be
        // drawn, so the hole cut for it really matters.
        const ComponentDefinition d = definition("box-100x60", {PinDefinition{"a", "a", QPointF(50, 30)}});
        RecordingDevice device;
        QPainter painter(&device);
        paintFailure(&painter, d, componentBounds(d.type), {}, false);
        painter.end();
        const double s = failureGeometry(d.type).scale;
        const QRectF flames = failureBounds(d.type);
        bool puff = false, glow = false;
        for (const Primitive &p : device.primitives()) {
            QVERIFY(p.clipped);
            QVERIFY(!p.clip.contains(QPointF(50, 30)));
            // This point is about 2.12 units from the pin, so the cut-out must be a disc of more
            // than that radius and not just the pin's point.
            QVERIFY(!p.clip.contains(QPointF(51.5, 31.5)));
            // Scorch marks are drawn without a translation and flame parts with one; this alone
            // decides which limit applies.
            const bool scorch = !p.transform.isTranslating();
            if (scorch)
                QVERIFY(componentOutline(d.type).boundingRect().contains(p.clip.boundingRect()));
            else
                QVERIFY(flames.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(p.clip.boundingRect()));
            // Gradient colours identify the parts, as the records carry no names.
            const QGradientStops stops = p.stops();
            if (p.kind == Primitive::Ellipse && !stops.isEmpty() && stops.first().second == QColor(167, 151, 131, 45)) {
                puff = true;
                // The rectangle is in the puff's own coordinates, before the translation: with a
                // scale near 10.07 its centre is about 23.2 above the origin and its radius about
                // 2.7.
                QVERIFY(std::abs(p.rect.center().y() + 2.3 * s) < 1e-9);
                QVERIFY(std::abs(p.rect.width() / 2 - 0.27 * s) < 1e-9);
            }
            if (!stops.isEmpty() && stops.first().second == QColor(255, 170, 53, 90)) {
                glow = true;
                QCOMPARE(stops.at(1).second.alpha(), 61);
            }
        }
        // Both flags must be set, because the loop above would also pass if nothing had been
        // drawn.
        QVERIFY(puff && glow);
    }

    // Both definitions share a type and differ only in pin position, so a clip kept by type alone
    // would still have its hole at (0, 0) on the second request.
    void clipCacheFollowsPins()
    {
        const ComponentDefinition one = definition("box-10", {PinDefinition{"a", "a", QPointF(0, 0)}});
        QCOMPARE(failureClip(one).pinPositions, QList<QPointF>{QPointF(0, 0)});
        const ComponentDefinition moved = definition("box-10", {PinDefinition{"a", "a", QPointF(5, 5)}});
        QCOMPARE(failureClip(moved).pinPositions, QList<QPointF>{QPointF(5, 5)});
        QVERIFY(!failureClip(moved).flameClip.contains(QPointF(5, 5)));
    }
};

QTEST_MAIN(AppearanceTest)
#include "tst_appearance.moc"
