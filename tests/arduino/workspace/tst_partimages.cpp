// The circuit view's parts paint through the view's image store, with the
// pixels of painting every part directly.
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/components/ComponentImageCache.h"
#include "arduino/workspace/SceneItems.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace studio::arduino;

namespace {

// Parts of many kinds with their run states: lit, written, turned, burning,
// probed, selected.
std::vector<std::unique_ptr<PartItem>> circuitParts(QGraphicsScene &scene)
{
    const QStringList types{"led", "resistor", "button", "potentiometer", "lcd-16x2", "seven-segment",
                            "seven-segment-four", "micro-servo", "stepper-28byj48", "capacitor", "dc-motor",
                            "multimeter", "led-rgb", "lamp", "dip-switch-4", "photoresistor", "diode"};
    std::vector<std::unique_ptr<PartItem>> parts;
    for (int i = 0; i < 34; ++i) {
        CircuitComponent component;
        component.id = QStringLiteral("p%1").arg(i);
        component.type = types.at(i % types.size());
        component.position = QPointF(60 + (i % 6) * 130.3, 50 + (i / 6) * 95.7);
        component.rotation = i == 9 ? 90 : 0;
        auto item = std::make_unique<PartItem>(component, componentDefinition(component.type), nullptr, [] {}, nullptr,
                                               [] {}, nullptr);
        QJsonObject state;
        if (component.type == QLatin1String("led"))
            item->intensity = 1;
        if (component.type == QLatin1String("lcd-16x2"))
            state.insert("_displayText", QStringLiteral("Привет\nt=%1").arg(i));
        if (component.type == QLatin1String("seven-segment"))
            item->intensity = 0x6d;
        if (component.type == QLatin1String("micro-servo"))
            state.insert("_servoAngleDegrees", 40 + i);
        if (i == 13) {
            state.insert("_failed", true);
            state.insert("_failureAnimationTime", 0.8);
        }
        item->probeIndex = i == 2 ? 0 : -1;
        item->setLiveState(state);
        scene.addItem(item.get());
        item->setSelected(i == 4);
        parts.push_back(std::move(item));
    }
    return parts;
}

QImage viewFrame(QGraphicsView &view)
{
    QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.render(&painter, QRectF(image.rect()), image.rect());
    return image;
}

int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

} // namespace

class PartImagesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)}); }

    void viewPaintsAsDirect_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("light");
        QTest::newRow("half, light") << 0.5 << true;
        QTest::newRow("whole, dark") << 1.0 << false;
        QTest::newRow("odd zoom") << 1.37 << true;
    }

    void viewPaintsAsDirect()
    {
        QFETCH(double, zoom);
        QFETCH(bool, light);
        QGraphicsScene scene;
        const auto parts = circuitParts(scene);
        QGraphicsView view(&scene);
        view.resize(1000, 700);
        view.setSceneRect(QRectF(0, 0, 900, 640));
        view.scale(zoom, zoom);
        for (const auto &part : parts)
            part->lightTheme = light;
        const QImage want = viewFrame(view);

        ComponentImageCache cache;
        for (const auto &part : parts)
            part->imageCache = &cache;
        const QImage first = viewFrame(view);
        QVERIFY(cache.misses() > 20);
        const QImage again = viewFrame(view);
        // The second frame blits what the first kept.
        QVERIFY(cache.hits() > 20);
        // Antialiased edges blended twice (into the image, then onto the
        // view) may round a step apart.
        QVERIFY2(largestDifference(want, first) <= 4, qPrintable(QString::number(largestDifference(want, first))));
        QVERIFY2(largestDifference(want, again) <= 4, qPrintable(QString::number(largestDifference(want, again))));
        // Something was painted at all.
        QVERIFY(largestDifference(want, QImage(want.size(), want.format())) > 0);
    }
};

QTEST_MAIN(PartImagesTest)
#include "tst_partimages.moc"
