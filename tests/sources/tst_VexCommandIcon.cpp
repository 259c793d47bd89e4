// The VEX command icons: one painted and one clear pixel per shape rule, on
// the 36 x 36 image at the unit scale of 2.
#include "sources/VexCommandIcon.h"

#include <QImage>
#include <QPixmap>
#include <QTest>

using namespace Qt::StringLiterals;

// A case passes only when the marked pixel carries the requested colour and the other stays empty,
// so an icon drawn with the wrong shape fails even though it isn't null.
class VexCommandIconTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot first and then calls shapes() once per row, matching the two by the
    // _data suffix.
    void shapes_data();
    void shapes();
    void noRuleNoIcon();
};

void VexCommandIconTest::shapes_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QPoint>("painted"); // pixel coordinates
    QTest::addColumn<QPoint>("clear");
    // At scale 2 the pixel (16, 18) is the point (8, 9) in icon units.
    QTest::newRow("spin: filled triangle") << "spin"
                                           << "motor" << QPoint(16, 18) << QPoint(32, 4);
    QTest::newRow("stop: filled square") << "stop"
                                         << "motor" << QPoint(18, 18) << QPoint(4, 4);
    QTest::newRow("extend: right arrow") << "extend1"
                                         << "pneumatic" << QPoint(26, 14) << QPoint(10, 14);
    // This row swaps the two pixels of the row above. They mirror each other about x = 18, so an
    // arrow pointing the wrong way fails both checks.
    QTest::newRow("retract: left arrow") << "retract2"
                                         << "pneumatic" << QPoint(10, 14) << QPoint(26, 14);
    QTest::newRow("pumpOn: circled plus") << "pumpOn"
                                          << "pneumatic" << QPoint(18, 14) << QPoint(12, 12);
    // (18, 14) is painted in the plus and clear here, so this pixel tells the two signs apart.
    QTest::newRow("pumpOff: circled minus") << "pumpOff"
                                            << "pneumatic" << QPoint(18, 18) << QPoint(18, 14);
    QTest::newRow("hue before the sun") << "hue"
                                        << "color" << QPoint(18, 5) << QPoint(18, 11);
    QTest::newRow("brightness: sun") << "brightness"
                                     << "color" << QPoint(18, 6) << QPoint(18, 18);
    QTest::newRow("optical detected: sun") << "detected"
                                           << "optical" << QPoint(6, 18) << QPoint(18, 18);
    // The operation is the same as in the row above and (6, 18) is painted in both, so only the
    // clear pixel shows that the device selects the picture.
    QTest::newRow("distance: bars") << "detected"
                                    << "distance" << QPoint(6, 18) << QPoint(18, 8);
    QTest::newRow("pressing: button") << "pressing"
                                      << "bumper" << QPoint(18, 12) << QPoint(4, 4);
    QTest::newRow("spinFor: turn arc") << "spinFor"
                                       << "motor" << QPoint(26, 10) << QPoint(17, 17);
    QTest::newRow("heading: turn arc") << "heading"
                                       << "gyro" << QPoint(6, 17) << QPoint(17, 17);
    QTest::newRow("speed: gauge") << "setDriveSpeed"
                                  << "drive" << QPoint(18, 8) << QPoint(18, 30);
}

void VexCommandIconTest::shapes()
{
    QFETCH(QString, operation);
    QFETCH(QString, device);
    QFETCH(QPoint, painted);
    QFETCH(QPoint, clear);
    const QIcon icon = studio::vexCommandIcon({{u"operation"_s, operation}, {u"device"_s, device}}, QColor(200, 0, 0));
    QVERIFY(!icon.isNull());
    const QImage image = icon.pixmap(36, 36).toImage().convertToFormat(QImage::Format_ARGB32);
    // The row coordinates fit only this size. A pixmap scaled for another pixel ratio would put
    // them on other parts of the shape.
    QCOMPARE(image.size(), QSize(36, 36));
    const QColor on = image.pixelColor(painted);
    // The limits leave room for antialiasing: a pixel a little over half covered still passes, but
    // its hue must be the red that was passed in.
    QVERIFY2(on.alpha() > 120 && on.red() > 150 && on.green() < 60, qPrintable(on.name(QColor::HexArgb)));
    // Here the match is exact, so a clear point has to lie away from any softened edge.
    QCOMPARE(image.pixelColor(clear).alpha(), 0);
}

void VexCommandIconTest::noRuleNoIcon()
{
    // An operation without a shape must give a null icon, not a blank one, and so must an empty
    // block.
    QVERIFY(studio::vexCommandIcon({{u"operation"_s, u"setVelocity"_s}, {u"device"_s, u"motor"_s}}, Qt::red).isNull());
    QVERIFY(studio::vexCommandIcon({}, Qt::red).isNull());
}

// Pixmaps need a GUI application object, which this macro creates.
QTEST_MAIN(VexCommandIconTest)
#include "tst_VexCommandIcon.moc"
