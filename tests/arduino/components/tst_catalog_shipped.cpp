// The catalogue over the shipped appearance manifest and pictures.
#include "CatalogTestSupport.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/components/ComponentPainter.h"

#include "arduino/models/ModelFamilies.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace studio::arduino;

namespace {

// Checks the built catalogue once the shipped manifest and pictures have been applied.
// registeredKind() gathers the same kinds without that appearance pass, and the tests set the two
// side by side to see which pins, offsets and captions may change. Other tests read pixels, from
// the loaded pictures or from a fresh painting, to tie what is drawn to where the pins are.
// initTestCase() has to name the artwork folder before anything uses the catalogue.
QStringList pinNames(const QList<PinDefinition> &pins)
{
    QStringList names;
    for (const PinDefinition &p : pins)
        names.append(p.name);
    // Sorted so that two lists compare equal whatever the order of their pins.
    names.sort();
    return names;
}

// The kinds as the table and the model families register them, before the
// appearance pass.
const ComponentDefinition *registeredKind(const QString &type)
{
    // Built on the first call and kept until the program ends, so the returned pointers stay valid
    // across tests.
    static const QList<ComponentDefinition> kinds = [] {
        QList<ComponentDefinition> out;
        appendCatalogTable(out);
        appendAnalogDefinitions(out);
        appendDigitalDefinitions(out);
        appendPeripheralDefinitions(out);
        appendStepperDefinitions(out);
        return out;
    }();
    for (const ComponentDefinition &d : kinds) {
        if (d.type == type)
            return &d;
    }
    return nullptr;
}

} // namespace

class CatalogShippedTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)});
        // Stops early if the folder gave no manifest; otherwise the failures would turn up later
        // as missing pictures and pins.
        QVERIFY(!appearanceLibrary().isEmpty());
    }

    void listedKindsAreThoseWithImages()
    {
        for (const ComponentDefinition &d : componentCatalog()) {
            // The resistor and the potentiometer are listed without a picture. The ammeter stays
            // out although it has one, so the last condition applies to the whole bracket.
            const bool expected = (hasComponentImage(d.type) || d.type == QLatin1String("resistor")
                                   || d.type == QLatin1String("potentiometer"))
                                  && d.type != QLatin1String("ammeter");
            QVERIFY2(d.listed == expected, qPrintable(d.type));
        }
        QVERIFY(hasComponentImage("ammeter"));
        QVERIFY(!componentDefinition("ammeter")->listed);
        QVERIFY(!hasComponentImage("resistor"));
        QVERIFY(componentDefinition("resistor")->listed);
    }

    // Every simulated kind (the ammeter aside) has a picture and is offered;
    // its pins are the ones its model registered, so no wire end is
    // unhooked by the appearance pass, and they lie within its body.
    void offeredKindsHavePictures_data()
    {
        QTest::addColumn<QString>("type");
        // The rows come from the catalogue itself, so a kind that becomes available is tested
        // without an edit here.
        for (const ComponentDefinition &d : componentCatalog()) {
            if (d.available && d.type != QLatin1String("ammeter"))
                QTest::newRow(qPrintable(d.type)) << d.type;
        }
    }

    void offeredKindsHavePictures()
    {
        QFETCH(QString, type);
        const ComponentDefinition *d = componentDefinition(type);
        QVERIFY(d->listed);
        if (type != QLatin1String("resistor") && type != QLatin1String("potentiometer"))
            QVERIFY(hasComponentImage(type));
        const ComponentDefinition *registered = registeredKind(type);
        QVERIFY(registered);
        // Breadboards are left out because the manifest may change their set of holes: the full
        // one ends up with 64 rows and 50 holes on each rail.
        if (!type.startsWith(QLatin1String("breadboard-"))) {
            QCOMPARE(pinNames(d->pins), pinNames(registered->pins));
            // Pictures of their own layout: the boards, the instruments and
            // the other table kinds, and the motors that plug together.
            const bool ownLayout = d->model == registered->model && !registered->mountsOnBreadboard
                                   && !d->model.startsWith(QLatin1String("analog-"))
                                   && !d->model.startsWith(QLatin1String("peripheral-"))
                                   && !d->model.startsWith(QLatin1String("stepper-a4988"))
                                   && !d->model.startsWith(QLatin1String("stepper-drv8825"))
                                   && !d->model.startsWith(QLatin1String("stepper-s2210"));
            if (!ownLayout) {
                // Compares by index, so the order of the pins has to match as well; the sorted
                // names above would not notice a swap. Those equal names also guarantee equal
                // lengths, which keeps the index in range.
                for (int i = 0; i < d->pins.size(); ++i)
                    QCOMPARE(d->pins[i].offset, registered->pins[i].offset);
            }
        }
        if (type != QLatin1String("resistor") && type != QLatin1String("potentiometer")) {
            // One unit of slack on each side lets a pin sit on the outline or just beyond it.
            const QRectF body = componentBounds(type).adjusted(-1, -1, 1, 1);
            for (const PinDefinition &pin : d->pins)
                QVERIFY2(body.contains(pin.offset), qPrintable(pin.name));
        }
    }

    // A packaged chip's legs end on its pins (22 digital ICs with pin 1 at
    // the lower left, the analog ones and the ATtiny), so it plugs into the
    // holes of a breadboard.
    void dipLegsSitOnPins_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("pinCount");
        QTest::addColumn<QPointF>("first");
        QTest::addColumn<QPointF>("last");
        // Pin 1 and the highest pin share an x and lie 30 units apart, since the numbering runs
        // round the package and ends opposite its start. These digital chips put pin 1 at y 30 and
        // the last at y 0; the chips from the 555 on to the L293D put pin 1 at the origin and the
        // last at y -30.
        QTest::newRow("74HC00") << "ic-74hc00" << 14 << QPointF(0, 30) << QPointF(0, 0);
        QTest::newRow("74HC595") << "ic-74hc595" << 16 << QPointF(0, 30) << QPointF(0, 0);
        QTest::newRow("PCF8574") << "ic-pcf8574" << 16 << QPointF(0, 30) << QPointF(0, 0);
        QTest::newRow("CD4511") << "ic-cd4511" << 16 << QPointF(0, 30) << QPointF(0, 0);
        QTest::newRow("555") << "timer-555" << 8 << QPointF(0, 0) << QPointF(0, -30);
        QTest::newRow("556") << "timer-556" << 14 << QPointF(0, 0) << QPointF(0, -30);
        QTest::newRow("4N35") << "optocoupler-4n35" << 6 << QPointF(0, 0) << QPointF(0, -30);
        QTest::newRow("L293D") << "motor-driver-l293d" << 16 << QPointF(0, 0) << QPointF(0, -30);
        QTest::newRow("ATtiny") << "attiny-unspecified" << 8 << QPointF(5, 35) << QPointF(5, 5);
    }

    void dipLegsSitOnPins()
    {
        QFETCH(QString, type);
        QFETCH(int, pinCount);
        QFETCH(QPointF, first);
        QFETCH(QPointF, last);
        const ComponentDefinition *d = componentDefinition(type);
        QCOMPARE(d->pins.size(), pinCount);
        QCOMPARE(pinOf(*d, "1")->offset, first);
        // Looks the last pin up by the count, so the names must be plain numbers that reach it.
        QCOMPARE(pinOf(*d, QString::number(pinCount))->offset, last);
        const QImage image = componentImage(type);
        const QRectF r = componentBounds(type);
        for (const PinDefinition &pin : d->pins) {
            // Converts circuit units to picture pixels. With a left edge of -5, a width of 100 and
            // a picture 400 pixels wide, a pin at x 0 falls on pixel 5 * 400 / 100 = 20. A pin
            // exactly on the right or bottom edge would fall one pixel outside the picture.
            const QPoint px(int((pin.offset.x() - r.left()) * image.width() / r.width()),
                            int((pin.offset.y() - r.top()) * image.height() / r.height()));
            const QColor c = image.pixelColor(px);
            // Nearly opaque out of 255, so the leg itself is there and not the clear background or
            // a soft edge.
            QVERIFY2(c.alpha() > 200, qPrintable(pin.name));
            // Bare metal: grey, neither dark nor white.
            QVERIFY2(std::abs(c.red() - c.blue()) < 40 && c.value() > 90 && c.value() < 240, qPrintable(pin.name));
        }
        QVERIFY(r.contains(first) && r.contains(last));
    }

    // The painter shows a relay's contact from the model's value of the
    // part: the arm runs from COM to NO while energised, to NC otherwise.
    void relayShowsItsContact_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("touched");
        QTest::addColumn<QString>("free");
        QTest::addColumn<QColor>("arm");
        // The colour changes with the state too: a grey arm when released, an amber one when
        // energised.
        QTest::newRow("released") << 0.0 << "NC"
                                  << "NO" << QColor("#d9dde0");
        QTest::newRow("energised") << 1.0 << "NO"
                                   << "NC" << QColor("#f0b429");
    }

    void relayShowsItsContact()
    {
        QFETCH(double, level);
        QFETCH(QString, touched);
        QFETCH(QString, free);
        QFETCH(QColor, arm);
        const ComponentDefinition *d = componentDefinition("relay-spdt");
        const QRectF r = componentBounds("relay-spdt");
        // Four pixels to a unit, so the arm is wide enough to be hit by a single sample.
        QImage image(int(r.width() * 4), int(r.height() * 4), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels until it is filled.
        image.fill(Qt::transparent);
        {
            // The block ends the painter before the image is read.
            QPainter p(&image);
            p.scale(4, 4);
            // Comes after the scale, so it counts in circuit units: a point lands on pixel 4 *
            // (point - top left).
            p.translate(-r.topLeft());
            paintComponent(&p, d, QJsonObject(), true, level);
        }
        const QPointF com = pinOf(*d, "COM")->offset;
        const auto midway = [&](const QString &pin) {
            // The arm runs straight from COM to the contact it touches, so the point halfway lies
            // on it; halfway to the other contact there must be another colour.
            const QPointF m = (com + pinOf(*d, pin)->offset) / 2 - r.topLeft();
            return image.pixelColor(int(m.x() * 4), int(m.y() * 4));
        };
        QCOMPARE(midway(touched).name(), arm.name());
        QVERIFY(midway(free).name() != arm.name());
    }

    void fullBreadboardTopology()
    {
        const ComponentDefinition *d = componentDefinition("breadboard-full");
        QCOMPARE(d->defaults.value("rows").toInt(), 64);
        // The split names the first hole after the gap, so 26 means a gap between 25 and 26.
        QCOMPARE(d->defaults.value("railSplitAt").toInt(), 26);
        QCOMPARE(d->defaults.value("railHoles").toInt(), 50);
        QCOMPARE(d->note, QStringLiteral("64 ряда A–E/F–J; по 50 гнёзд на шину, разрыв между 25 и 26"));
        QVERIFY(pinOf(*d, "A1") && pinOf(*d, "J64"));
        QVERIFY(pinOf(*d, "L+50") && !pinOf(*d, "L+51"));
        // The rails are shorter than the field of holes: 640 holes in rows plus 200 on four rails
        // make 840 pins.
        QCOMPARE(d->pins.size(), 64 * 10 + 4 * 50);
        QCOMPARE(pinOf(*d, "L-1")->label, QString(QChar(0x2212)));
    }

    // The appearance pins replace the table's; a caption of the table wins.
    void appearancePinsKeepTableCaptions()
    {
        const ComponentDefinition *button = componentDefinition("button");
        QCOMPARE(pinOf(*button, "a")->label, QStringLiteral("1"));
        QCOMPARE(pinOf(*button, "b2")->label, QStringLiteral("4"));
        const ComponentDefinition *servo = componentDefinition("micro-servo");
        const QList<PinDefinition> shipped = componentPins("micro-servo");
        QCOMPARE(servo->pins.size(), shipped.size());
        // Here the pictures decide: names, order and offsets all follow componentPins(), and only
        // the captions may come from the table.
        for (int i = 0; i < shipped.size(); ++i) {
            QCOMPARE(servo->pins[i].name, shipped[i].name);
            QCOMPARE(servo->pins[i].offset, shipped[i].offset);
        }
        QCOMPARE(pinOf(*servo, "SIG")->label, QStringLiteral("Управляющий импульс"));
        QCOMPARE(componentDefinition("arduino-uno")->pins.size(), 23);
        // The pictures keep the positions boardDefinition() computes, 13 * 12 = 156 for D13, so
        // wires drawn to these pins stay attached.
        QCOMPARE(pinOf(*componentDefinition("arduino-uno"), "D13")->offset, QPointF(156, 0));
        QCOMPARE(pinOf(*componentDefinition("arduino-mega"), "D27")->offset, QPointF(0, 110));
    }
};

QTEST_MAIN(CatalogShippedTest)
#include "tst_catalog_shipped.moc"
