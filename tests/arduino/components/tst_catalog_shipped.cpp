// The catalogue over the shipped appearance manifest and pictures.
#include "CatalogTestSupport.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"

using namespace studio::arduino;

class CatalogShippedTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)});
        QVERIFY(!appearanceLibrary().isEmpty());
    }

    void listedKindsAreThoseWithImages()
    {
        for (const ComponentDefinition &d : componentCatalog()) {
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

    // Every kind the table makes available has a picture. The behaviour-model
    // families' kinds are offered only once theirs ship (the listing rule
    // above holds for them too).
    void offeredKindsHavePictures()
    {
        const auto familyKind = [](const ComponentDefinition &d) {
            for (const char *prefix : {"analog-", "digital-", "peripheral-", "stepper-"}) {
                if (d.model.startsWith(QLatin1String(prefix)))
                    return true;
            }
            return d.type == QLatin1String("resistor-power-5w");
        };
        for (const ComponentDefinition &d : componentCatalog()) {
            if (d.available && !familyKind(d) && d.type != QLatin1String("resistor")
                && d.type != QLatin1String("potentiometer") && d.type != QLatin1String("ammeter"))
                QVERIFY2(d.listed, qPrintable(d.type));
        }
    }

    void fullBreadboardTopology()
    {
        const ComponentDefinition *d = componentDefinition("breadboard-full");
        QCOMPARE(d->defaults.value("rows").toInt(), 64);
        QCOMPARE(d->defaults.value("railSplitAt").toInt(), 26);
        QCOMPARE(d->defaults.value("railHoles").toInt(), 50);
        QCOMPARE(d->note, QStringLiteral("64 ряда A–E/F–J; по 50 гнёзд на шину, разрыв между 25 и 26"));
        QVERIFY(pinOf(*d, "A1") && pinOf(*d, "J64"));
        QVERIFY(pinOf(*d, "L+50") && !pinOf(*d, "L+51"));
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
        for (int i = 0; i < shipped.size(); ++i) {
            QCOMPARE(servo->pins[i].name, shipped[i].name);
            QCOMPARE(servo->pins[i].offset, shipped[i].offset);
        }
        QCOMPARE(pinOf(*servo, "SIG")->label, QStringLiteral("Управляющий импульс"));
        QCOMPARE(componentDefinition("arduino-uno")->pins.size(), 23);
        QCOMPARE(pinOf(*componentDefinition("arduino-uno"), "D13")->offset, QPointF(156, 0));
        QCOMPARE(pinOf(*componentDefinition("arduino-mega"), "D27")->offset, QPointF(0, 110));
    }
};

QTEST_MAIN(CatalogShippedTest)
#include "tst_catalog_shipped.moc"
