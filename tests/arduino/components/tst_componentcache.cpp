// The view's store of painted parts against painting each part directly.
#include "RecordingPainter.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentImageCache.h"
#include "arduino/components/ComponentPainter.h"

#include <QImage>
#include <QtTest>

using namespace studio::arduino;

namespace {

// place() applies `at` before `zoom`, so `at` is in target pixels and is not itself scaled. Its
// fractional part decides where the part falls between pixels.
struct Placement
{
    double zoom;
    QPointF at;
};

// The fill is needed because a new QImage holds uninitialised pixels. closeOnOpaqueFrame repeats
// the size 420 by 320 in its rectangle, so change the two together.
QImage blank(const QColor &fill = Qt::transparent)
{
    QImage image(420, 320, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// Translate has to come first. With zoom 0.5 and at (101, 93) the local point (10, 0) lands on
// (106, 93); scaling first would halve the offset too.
void place(QPainter &p, const Placement &where)
{
    p.translate(where.at);
    p.scale(where.zoom, where.zoom);
}

// Gives the reference picture. Its arguments to paintComponent must stay the same as those
// cached() hands to the cache, or the two images would differ for reasons that have nothing to do
// with the cache.
QImage direct(const ComponentDefinition *d, const QJsonObject &state, double level, const Placement &where,
              const QColor &fill = Qt::transparent)
{
    QImage image = blank(fill);
    QPainter p(&image);
    place(p, where);
    paintComponent(&p, d, state, true, level);
    return image;
}

// The caller owns the cache, so its counters and kept images carry over from one call to the next,
// and lastDeviceRect() afterwards refers to this painting.
QImage cached(ComponentImageCache &cache, const ComponentDefinition *d, const QJsonObject &state, double level,
              const Placement &where, const QColor &fill = Qt::transparent)
{
    QImage image = blank(fill);
    QPainter p(&image);
    place(p, where);
    cache.paint(&p, d, state, true, level);
    return image;
}

// compare() passes raw premultiplied pixels, so a colour shift in a nearly transparent pixel
// counts for little. For 0xff102030 against 0xff122030 the result is 2, from red alone.
int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// The largest channel difference, and the pixels the direct painting covers
// outside the rectangle the cache blitted.
struct Comparison
{
    int largest = 0;
    int outside = 0;
};

// Both images must have the same size, because the loops run over the bounds of `want` and use
// them to index `got`. A pixel outside the blitted rectangle still counts towards `largest`.
Comparison compare(const QImage &want, const QImage &got, const QRect &blitted)
{
    Comparison c;
    for (int y = 0; y < want.height(); ++y) {
        // Reading a scan line as QRgb relies on the 32-bit format that blank() chooses, with one
        // QRgb per pixel.
        const QRgb *w = reinterpret_cast<const QRgb *>(want.constScanLine(y));
        const QRgb *g = reinterpret_cast<const QRgb *>(got.constScanLine(y));
        for (int x = 0; x < want.width(); ++x) {
            c.largest = std::max(c.largest, channelDifference(w[x], g[x]));
            // Even an alpha of 1 counts as covered, so a blit rectangle that trims only a faint
            // antialiased edge is caught.
            if (qAlpha(w[x]) > 0 && !blitted.contains(x, y))
                ++c.outside;
        }
    }
    return c;
}

// One state serves each kind of part in the catalogue, which spares the data tables a state per
// type. The display text mixes Cyrillic, a line break and ASCII.
QJsonObject lively()
{
    return {{"_displayText", "Привет\nt=42"},
            {"_channel1", 1},
            {"_r", 1},
            {"_digit0", 0x3f},
            {"_colon", true},
            {"_servoAngleDegrees", 37},
            {"_shaftAngleDegrees", 123},
            {"_outputVolts", 4.2}};
}

// Builds on lively(), so a failed part still has its live readings to draw beneath the fire.
// burningPartsKeepOnlyTheirStillPart overwrites the animation time frame by frame.
QJsonObject burning()
{
    QJsonObject s = lively();
    s.insert("_failed", true);
    s.insert("_failureAnimationTime", 3.7);
    return s;
}

// A reduced part at whole pixels, an enlarged one at a fractional offset, and one at natural size.
// Several tests pick an entry by index, so reordering the list changes what they check.
const Placement kPlaces[] = {{0.5, {101, 93}}, {1.37, {140.625, 120.3}}, {1, {60, 70}}};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in `_data` fills the table for its
// namesake. Tests that count hits or misses create their own cache, so the counters start from
// zero and no test depends on another.
class ComponentCacheTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots, so the artwork folder named by the build
    // macro is set before anything is painted.
    void initTestCase() { setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)}); }

    // On a transparent target the blitted image is the direct painting:
    // same pixels, nothing cut off, for every kind, state and placement.
    void matchesDirectPainting_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("tolerance");
        // Rows come from the catalogue itself, so a newly added part gets its three rows without
        // an edit here.
        for (const ComponentDefinition &d : componentCatalog()) {
            QTest::addRow("%s at rest", qPrintable(d.type)) << d.type << QJsonObject() << 0.0 << 1;
            QTest::addRow("%s live", qPrintable(d.type)) << d.type << lively() << 1.0 << 1;
            // The fire's clip masks are rasterised at another place.
            QTest::addRow("%s burning", qPrintable(d.type)) << d.type << burning() << 0.6 << 2;
        }
    }

    void matchesDirectPainting()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, state);
        QFETCH(double, level);
        QFETCH(int, tolerance);
        const ComponentDefinition *d = componentDefinition(type);
        QVERIFY(d);
        ComponentImageCache cache;
        // The three placements share one cache on purpose: an image wrongly reused from an earlier
        // zoom or offset would show up as a difference.
        for (const Placement &where : kPlaces) {
            const QImage want = direct(d, state, level, where);
            const QImage got = cached(cache, d, state, level, where);
            // Without this check the test could pass emptily, since a cache that fell back to
            // direct painting would be compared with the very same drawing.
            QCOMPARE(cache.direct(), 0);
            const Comparison c = compare(want, got, cache.lastDeviceRect());
            QCOMPARE(c.outside, 0);
            QVERIFY2(c.largest <= tolerance,
                     qPrintable(QStringLiteral("zoom %1: channels differ by %2").arg(where.zoom).arg(c.largest)));
        }
    }

    // Over an opaque frame only the rounding of blending in two steps shows.
    void closeOnOpaqueFrame_data()
    {
        QTest::addColumn<QString>("type");
        for (const char *type : {"led", "lcd-16x2", "micro-servo", "resistor", "multimeter", "arduino-uno"})
            QTest::newRow(type) << QString::fromLatin1(type);
    }

    void closeOnOpaqueFrame()
    {
        QFETCH(QString, type);
        const ComponentDefinition *d = componentDefinition(type);
        QVERIFY(d);
        ComponentImageCache cache;
        const Placement where = kPlaces[1];
        const QImage want = direct(d, lively(), 1, where, QColor("#f4f6f2"));
        const QImage got = cached(cache, d, lively(), 1, where, QColor("#f4f6f2"));
        // Every pixel of an opaque frame has alpha above zero, so the cache's real rectangle would
        // make the background count as outside. The full image is passed instead and only
        // `largest` is read.
        QVERIFY(compare(want, got, QRect(0, 0, 420, 320)).largest <= 3);
    }

    void keepsUnchangedParts()
    {
        ComponentImageCache cache;
        const ComponentDefinition *led = componentDefinition("led");
        const Placement where = kPlaces[0];
        const QImage first = cached(cache, led, {}, 1, where);
        const QImage second = cached(cache, led, {}, 1, where);
        // The first painting has nothing to reuse and is the miss; the identical second one is the
        // hit.
        QCOMPARE(cache.misses(), 1);
        QCOMPARE(cache.hits(), 1);
        QCOMPARE(cache.count(), 1);
        QCOMPARE(second, first);

        // Another level, zoom or sub-pixel place is another image.
        const QImage dark = cached(cache, led, {}, 0, where);
        // Shows that the level really changes the LED's picture; otherwise the comparison at level
        // 0 would prove nothing.
        QVERIFY(dark != first);
        QCOMPARE(dark, direct(led, {}, 0, where));
        cached(cache, led, {}, 1, {0.75, where.at});
        cached(cache, led, {}, 1, {where.zoom, where.at + QPointF(0.5, 0)});
        // Four misses: level 1, level 0, zoom 0.75, and the offset moved from x 101 to 101.5.
        QCOMPARE(cache.misses(), 4);
        QCOMPARE(cache.count(), 4);

        // Parts that look alike share one image.
        cached(cache, led, {}, 1, {where.zoom, where.at + QPointF(30, 12)});
        QCOMPARE(cache.hits(), 2);
        cache.clear();
        QCOMPARE(cache.count(), 0);
    }

    // Placement and level stay fixed and only the text differs, so a store that ignored the state
    // would return the picture of "one" here.
    void changedStateIsPaintedAnew()
    {
        ComponentImageCache cache;
        const ComponentDefinition *lcd = componentDefinition("lcd-16x2");
        const Placement where = kPlaces[2];
        cached(cache, lcd, {{"_displayText", "one"}}, 0, where);
        const QImage two = cached(cache, lcd, {{"_displayText", "two"}}, 0, where);
        QCOMPARE(cache.hits(), 0);
        QCOMPARE(two, direct(lcd, {{"_displayText", "two"}}, 0, where));
    }

    // A level that moves on before its image is used again (an LED fading)
    // is not kept, so the store does not fill with images used once; a level
    // that repeats is kept again. Either way the pixels are those of a kept
    // image of that level.
    void movingLevelsAreNotKept_data()
    {
        QTest::addColumn<QList<double>>("levels");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("hits");
        // Only the first level, 1, is kept. Each later level arrives before the one preceding it
        // was reused, so the other four paintings are transient.
        QTest::newRow("fading") << QList<double>{1, 0.8, 0.6, 0.4, 0.2} << 1 << 0;
        // 0.8 and the first 0.6 are transient, the second 0.6 is painted and kept, and the third
        // is the single hit.
        QTest::newRow("fading, then settled") << QList<double>{1, 0.8, 0.6, 0.6, 0.6} << 2 << 1;
        QTest::newRow("steady, then dimmed") << QList<double>{1, 1, 0.5, 0.5} << 2 << 2;
        // The first 0 is transient and the second is kept, while 1 is kept from the start. That
        // leaves hits for the second and third 1 and the third 0.
        QTest::newRow("blinking") << QList<double>{1, 0, 1, 0, 1, 0} << 2 << 3;
    }

    void movingLevelsAreNotKept()
    {
        QFETCH(QList<double>, levels);
        QFETCH(int, kept);
        QFETCH(int, hits);
        const ComponentDefinition *led = componentDefinition("led");
        const QJsonObject state{{"color", "green"}};
        ComponentImageCache cache;
        for (const double level : levels) {
            // The reference comes from an empty cache and not from direct(), because equality is
            // exact here and a blitted image at this fractional offset may differ slightly from
            // direct painting.
            ComponentImageCache fresh;
            const QImage want = cached(fresh, led, state, level, kPlaces[1]);
            QCOMPARE(cached(cache, led, state, level, kPlaces[1]), want);
        }
        QCOMPARE(cache.count(), kept);
        QCOMPARE(cache.hits(), hits);
        // Each painting must be counted exactly once, as a hit, a miss or a transient.
        QCOMPARE(cache.hits() + cache.misses() + cache.transient(), levels.size());
    }

    // A burning part is painted anew on every frame as its fire moves; only
    // the still part under the fire is kept, one image for every fire time.
    void burningPartsKeepOnlyTheirStillPart()
    {
        ComponentImageCache cache;
        const ComponentDefinition *d = componentDefinition("resistor");
        QImage previous;
        for (int frame = 0; frame < 3; ++frame) {
            QJsonObject state = burning();
            // Only the time changes, through 3.7, 3.95 and 4.2, so any difference between frames
            // comes from the fire.
            state.insert("_failureAnimationTime", 3.7 + 0.25 * frame);
            const QImage image = cached(cache, d, state, 0, kPlaces[0]);
            QVERIFY(compare(direct(d, state, 0, kPlaces[0]), image, cache.lastDeviceRect()).largest <= 2);
            // On the first frame `previous` is a null image and the check passes trivially; from
            // the second frame on it proves that a stale fire was not shown again.
            QVERIFY(image != previous);
            previous = image;
        }
        QCOMPARE(cache.transient(), 3);
        QCOMPARE(cache.hits(), 0);
        QCOMPARE(cache.count(), 1);
    }

    // The still layer and then the fire, painted by two painters set up
    // alike, give paintComponent's pixels exactly.
    void stillThenFireIsTheWholePart_data()
    {
        QTest::addColumn<QString>("type");
        for (const ComponentDefinition &d : componentCatalog())
            QTest::addRow("%s", qPrintable(d.type)) << d.type;
    }

    void stillThenFireIsTheWholePart()
    {
        QFETCH(QString, type);
        const ComponentDefinition *d = componentDefinition(type);
        QVERIFY(d);
        for (const Placement &where : kPlaces) {
            const QImage whole = direct(d, burning(), 0.6, where);
            // Lives outside the layer loop so that the fire lands on top of the still part. Each
            // pass ends its painter before the next begins, as a QImage takes one active painter
            // at a time.
            QImage layered = blank();
            for (ComponentLayer layer : {ComponentLayer::Still, ComponentLayer::Fire}) {
                QPainter p(&layered);
                place(p, where);
                paintComponentLayer(&p, d, burning(), true, 0.6, layer);
            }
            QCOMPARE(layered, whole);
        }
    }

    void budgetBoundsWhatIsKept()
    {
        // The budget is given in bytes, 512 * 1024, while keptKiB() reports KiB, hence the bound
        // of 512 below.
        ComponentImageCache cache(512 * 1024);
        const ComponentDefinition *lcd = componentDefinition("lcd-16x2");
        for (int i = 0; i < 40; ++i)
            cached(cache, lcd, {{"_displayText", QString::number(i)}}, 0, kPlaces[1]);
        QCOMPARE(cache.misses(), 40);
        QVERIFY(cache.keptKiB() <= 512);
        // Shows that images were really dropped; if all 40 fitted, the budget check above would
        // say nothing.
        QVERIFY(cache.count() < 40);
        // The most recent part is still kept.
        cached(cache, lcd, {{"_displayText", "39"}}, 0, kPlaces[1]);
        QCOMPARE(cache.hits(), 1);
    }

    // Painters a whole-pixel blit cannot stand for get paintComponent's own
    // primitives, so what they record is what the painter draws.
    void paintsDirectlyWhereAnImageCannotStand_data()
    {
        QTest::addColumn<int>("setup");
        QTest::newRow("recording engine") << 0;
        QTest::newRow("turned") << 1;
        QTest::newRow("mirrored") << 2;
        QTest::newRow("half opacity") << 3;
        QTest::newRow("multiply") << 4;
    }

    void paintsDirectlyWhereAnImageCannotStand()
    {
        QFETCH(int, setup);
        const ComponentDefinition *d = componentDefinition("potentiometer");
        ComponentImageCache cache;
        if (setup == 0) {
            // The inner blocks end each painter before the recorded primitives are read. The check
            // for a non-empty list keeps two empty recordings from passing as equal.
            RecordingDevice viaCache, plain;
            {
                QPainter p(&viaCache);
                cache.paint(&p, d, lively(), true, 1);
            }
            {
                QPainter p(&plain);
                paintComponent(&p, d, lively(), true, 1);
            }
            QCOMPARE(viaCache.primitives().size(), plain.primitives().size());
            QVERIFY(!plain.primitives().empty());
        } else {
            QImage want = blank(Qt::white), got = blank(Qt::white);
            for (QImage *image : {&want, &got}) {
                QPainter p(image);
                // Moves the origin into the image, so that turning or mirroring about it keeps the
                // part in view: mirrored, the local point (10, 0) lands on (190, 150).
                p.translate(200, 150);
                if (setup == 1)
                    p.rotate(30);
                if (setup == 2)
                    p.scale(-1, 1);
                if (setup == 3)
                    p.setOpacity(0.5);
                if (setup == 4)
                    p.setCompositionMode(QPainter::CompositionMode_Multiply);
                if (image == &want)
                    paintComponent(&p, d, lively(), true, 1);
                else
                    cache.paint(&p, d, lively(), true, 1);
            }
            QCOMPARE(got, want);
        }
        // One direct painting and an empty store show that the cache recognised the painter as
        // unsuitable and did not keep an image on the way.
        QCOMPARE(cache.direct(), 1);
        QCOMPARE(cache.count(), 0);
    }

    void painterStateIsKept()
    {
        ComponentImageCache cache;
        QImage image = blank();
        QPainter p(&image);
        // Pen, brush, transform and clip are all set away from their defaults, so that a setting
        // the cache resets or forgets to restore shows in the snapshot.
        p.setPen(QPen(Qt::blue, 3));
        p.setBrush(Qt::green);
        p.translate(50, 40);
        p.setClipRect(QRectF(0, 0, 300, 200));
        const PainterSnapshot before(p);
        // Two rounds cover both routes, painting into the store and blitting from it; the burning
        // part after them adds the route that is painted anew.
        for (int i = 0; i < 2; ++i)
            cache.paint(&p, componentDefinition("led"), {}, true, 1);
        cache.paint(&p, componentDefinition("led"), burning(), true, 1);
        QVERIFY(PainterSnapshot(p) == before);
    }

    void extentHoldsTheLabelAboveTheBody()
    {
        // The motor's speed label sits above its picture.
        const ComponentDefinition *d = componentDefinition("dc-motor");
        QImage image = blank();
        QPainter p(&image);
        p.translate(100, 100);
        const QRect extent = ComponentImageCache::paintedExtent(&p, d, {}, true, 0);
        // The extent is in device coordinates, so the body's bounds are moved by the painter's own
        // translation before the two are compared.
        const QRectF body = QTransform::fromTranslate(100, 100).mapRect(componentBounds("dc-motor"));
        QVERIFY(extent.top() < body.top() - 8);
        QVERIFY(extent.contains(body.toAlignedRect()));
    }
};

QTEST_MAIN(ComponentCacheTest)
#include "tst_componentcache.moc"
