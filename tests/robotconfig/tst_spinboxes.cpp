/*
 * Exercises the two spin box classes through real widgets and the chevron maths on its own. The
 * wheel case sends an event straight to a shown box, the geometry cases compare computed points,
 * and the dimming case grabs the painted widget and counts coloured pixels inside the button
 * rectangles that the style reports. The data functions feed rows to the test of the same name.
 */
#include "robotconfig/ScrollSafeSpinBox.h"
#include "robotconfig/SensorHeightSpinBox.h"

#include <QImage>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace studio;

namespace {

// Subclassing gives the test access to the protected initStyleOption, so the rectangles come from
// the same style query and option state the box itself would supply.
class OpenHeightBox : public SensorHeightSpinBox
{
public:
    using SensorHeightSpinBox::SensorHeightSpinBox;
    QRect buttonRect(QStyle::SubControl control)
    {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_SpinBox, &option, control, this);
    }
};

// Pixels of the rectangle near the colour (the chevron's antialiased core).
int pixelsNear(const QImage &image, const QRect &rect, const QColor &colour)
{
    int count = 0;
    // QRect's bottom() and right() are the last pixels inside the rectangle, hence <= in both
    // loops.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40
                && std::abs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

} // namespace

class SpinBoxesTest : public QObject
{
    Q_OBJECT

private slots:
    void wheelLeavesTheValue()
    {
        ScrollSafeSpinBox<QDoubleSpinBox> box;
        box.setRange(0, 100);
        box.setValue(5);
        box.show();
        // An angle delta of 120 is one ordinary wheel notch, which would step a plain box from 5
        // to 6. The event must also stay unaccepted, so that a parent can scroll instead.
        QWheelEvent wheel(QPointF(5, 5), box.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&box, &wheel);
        QCOMPARE(box.value(), 5.0);
        QVERIFY(!wheel.isAccepted());
    }

    void chevronGeometry_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QList<QPointF>>("points");
        // The points are symmetric about the centre (8, 4): 3 to each side and 1.7 above and
        // below. The tip has the smaller y, since y grows downwards.
        QTest::newRow("16x8 up") << QRectF(0, 0, 16, 8) << true << QList<QPointF>{{5, 5.7}, {8, 2.3}, {11, 5.7}};
        QTest::newRow("8x4 down") << QRectF(0, 0, 8, 4) << false << QList<QPointF>{{2, 1}, {4, 3}, {6, 1}};
    }

    void chevronGeometry()
    {
        QFETCH(QRectF, rect);
        QFETCH(bool, up);
        QFETCH(QList<QPointF>, points);
        const QList<QPointF> actual = sensorHeightChevron(rect, up);
        // Comparing sizes first keeps at(i) within range in the loop.
        QCOMPARE(actual.size(), points.size());
        for (int i = 0; i < points.size(); ++i) {
            QVERIFY(std::abs(actual.at(i).x() - points.at(i).x()) < 1e-9);
            QVERIFY(std::abs(actual.at(i).y() - points.at(i).y()) < 1e-9);
        }
    }

    void upChevronDimmedAtMaximum_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("at maximum") << true;
        QTest::newRow("disabled box") << false;
    }

    void upChevronDimmedAtMaximum()
    {
        QFETCH(bool, enabled);
        OpenHeightBox box;
        QPalette palette = box.palette();
        // The colours differ by 210 in red and in blue, far beyond the tolerance of 40 in
        // pixelsNear, so no pixel can count as both.
        const QColor normal(230, 20, 20), dimmed(20, 20, 230);
        // Active and Inactive get the same colour, so the result doesn't depend on whether the
        // shown window has focus.
        palette.setColor(QPalette::Active, QPalette::ButtonText, normal);
        palette.setColor(QPalette::Inactive, QPalette::ButtonText, normal);
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, dimmed);
        box.setPalette(palette);
        box.setRange(0, 10);
        // At the maximum only the up button loses its use; the down chevron stays normal unless
        // the whole box is disabled.
        box.setValue(10);
        box.setEnabled(enabled);
        box.resize(80, 40);
        box.show();
        const QImage image = box.grab().toImage();
        const QRect upRect = box.buttonRect(QStyle::SC_SpinBoxUp);
        const QRect downRect = box.buttonRect(QStyle::SC_SpinBoxDown);
        QVERIFY(!upRect.isEmpty());
        QVERIFY(pixelsNear(image, upRect, dimmed) > 0);
        QCOMPARE(pixelsNear(image, upRect, normal), 0);
        if (enabled) {
            QVERIFY(pixelsNear(image, downRect, normal) > 0);
        } else {
            QVERIFY(pixelsNear(image, downRect, dimmed) > 0);
            QCOMPARE(pixelsNear(image, downRect, normal), 0);
        }
    }
};

QTEST_MAIN(SpinBoxesTest)
#include "tst_spinboxes.moc"
