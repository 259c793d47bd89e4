// The circuit view's parts paint through the view's image store, with the
// pixels of painting every part directly.
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentControls.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/components/ComponentImageCache.h"
#include "arduino/components/ComponentPainter.h"
#include "arduino/workspace/DiagramView.h"
#include "arduino/workspace/SceneItems.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace studio::arduino;

namespace {

// Parts of many kinds with their run states: lit, written, turned, burning,
// probed, selected.
std::vector<std::unique_ptr<PartItem>> circuitParts(QGraphicsScene &scene)
{
    const QStringList types{"led",
                            "resistor",
                            "button",
                            "potentiometer",
                            "lcd-16x2",
                            "seven-segment",
                            "seven-segment-four",
                            "micro-servo",
                            "stepper-28byj48",
                            "capacitor",
                            "dc-motor",
                            "multimeter",
                            "led-rgb",
                            "lamp",
                            "dip-switch-4",
                            "photoresistor",
                            "diode"};
    std::vector<std::unique_ptr<PartItem>> parts;
    for (int i = 0; i < 34; ++i) {
        CircuitComponent component;
        component.id = QStringLiteral("p%1").arg(i);
        component.type = types.at(i % types.size());
        component.position = QPointF(60 + (i % 6) * 130.3, 50 + (i / 6) * 95.7);
        component.rotation = i == 9 ? 90 : 0;
        auto item = std::make_unique<PartItem>(
            component, componentDefinition(component.type), nullptr, [] {}, nullptr, [] {}, nullptr);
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

// A small circuit in the states a run shows: a burning part (at a fixed fire
// time), a lit LED, written and turned parts, on-part controls, a probe
// badge, a selected part, and pins idle, connected, in the hovered net and
// active.
std::vector<std::unique_ptr<PartItem>> smallCircuit(QGraphicsScene &scene, bool light)
{
    const QStringList types{
        "led",      "seven-segment-four", "button",          "potentiometer", "lcd-16x2",   "micro-servo",
        "resistor", "dip-switch-4",       "stepper-28byj48", "led-rgb",       "multimeter", "diode"};
    std::vector<std::unique_ptr<PartItem>> parts;
    for (int i = 0; i < types.size(); ++i) {
        CircuitComponent component;
        component.id = QStringLiteral("p%1").arg(i);
        component.type = types.at(i);
        component.position = QPointF(50 + (i % 4) * 110.3, 45 + (i / 4) * 100.7);
        component.rotation = i == 6 ? 90 : 0;
        auto item = std::make_unique<PartItem>(
            component, componentDefinition(component.type), nullptr, [] {}, nullptr, [] {}, nullptr);
        QJsonObject state;
        if (i == 0)
            item->intensity = 1;
        if (i == 1) {
            state.insert("_failed", true);
            state.insert("_failureAnimationTime", 0.8);
        }
        if (i == 4)
            state.insert("_displayText", QStringLiteral("Привет\nt=4"));
        if (i == 5)
            state.insert("_servoAngleDegrees", 40);
        if (i == 8)
            state.insert("_shaftAngleDegrees", 75);
        if (i == 9)
            state.insert("_g", 0.7);
        item->probeIndex = i == 10 ? 0 : -1;
        item->lightTheme = light;
        item->setLiveState(state);
        scene.addItem(item.get());
        item->setSelected(i == 3);
        const QList<PinItem *> pins = item->pins();
        for (int k = 0; k < pins.size(); ++k)
            pins.at(k)->setState(k % 4 == 1, k % 4 == 2, k % 4 == 3 && i % 2 == 0, light);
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
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// The zooms and themes the view's frames are compared at.
void addZoomRows()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("light");
    QTest::newRow("whole, dark") << 1.0 << false;
    QTest::newRow("odd zoom, light") << 1.37 << true;
}

// Shows rect at zoom in the view; the frame's size.
QSize fitView(QGraphicsView &view, const QRectF &rect, double zoom)
{
    view.setSceneRect(rect);
    view.scale(zoom, zoom);
    const QSize size = (rect.size() * zoom).toSize();
    view.resize(size);
    return size;
}

// One frame of the view on the theme's ground.
QImage viewFrame(QGraphicsView &view, const QSize &size, bool light)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(light ? Qt::white : Qt::black);
    QPainter painter(&image);
    view.render(&painter, QRectF(image.rect()), QRect(QPoint(0, 0), size));
    return image;
}

// The circuit view as on screen: no frame, no scroll bars, the given zoom.
void setUpView(DiagramView &view, double zoom, bool light)
{
    view.lightTheme = light;
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(640, 420);
    // Laid out as shown, never on screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    view.scale(zoom, zoom);
    view.centerOn(QPointF(330, 230));
}

// What the viewport's paint event paints, over a colour no frame has.
QImage paintedFrame(QGraphicsView &view, const QRegion &region = QRegion())
{
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(255, 0, 255));
    view.viewport()->render(&image, QPoint(), region);
    return image;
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

    // A part painted once, then given other parameters (as edits assign
    // them) or another live state, paints as a part made with them.
    void changedStatePaintsAsNew_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("parameters");
        QTest::addColumn<QJsonObject>("live");
        QTest::newRow("led colour") << QStringLiteral("led") << QJsonObject{{"color", "#2060e0"}} << QJsonObject();
        QTest::newRow("servo turned") << QStringLiteral("micro-servo") << QJsonObject()
                                      << QJsonObject{{"_servoAngleDegrees", 120}};
        QTest::newRow("slider on the part")
            << QStringLiteral("photoresistor") << QJsonObject{{"lightLevel", 80}} << QJsonObject();
        QTest::newRow("burning") << QStringLiteral("resistor") << QJsonObject()
                                 << QJsonObject{{"_failed", true}, {"_failureAnimationTime", 0.5}};
    }

    void changedStatePaintsAsNew()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, parameters);
        QFETCH(QJsonObject, live);
        const auto frameOf = [](PartItem &part, ComponentImageCache *cache) {
            QGraphicsScene scene;
            part.imageCache = cache;
            scene.addItem(&part);
            QGraphicsView view(&scene);
            const QSize size = fitView(view, QRectF(0, 0, 400, 300), 1.0);
            const QImage image = viewFrame(view, size, true);
            scene.removeItem(&part);
            return image;
        };
        CircuitComponent component;
        component.id = QStringLiteral("p1");
        component.type = type;
        component.position = QPointF(200, 150);
        PartItem part(
            component, componentDefinition(type), nullptr, [] {}, nullptr, [] {}, nullptr);
        part.intensity = 1;
        part.lightTheme = true;
        ComponentImageCache cache;
        const QImage before = frameOf(part, &cache);
        part.setLiveState(live);
        frameOf(part, &cache);
        QJsonObject edited = part.parameters;
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            edited.insert(it.key(), it.value());
        // As the workspace applies an edit of a part's controls.
        part.parameters = edited;
        part.controls = componentControls(*part.definition, part.parameters);
        const QImage after = frameOf(part, &cache);

        component.parameters = part.parameters;
        PartItem fresh(
            component, componentDefinition(type), nullptr, [] {}, nullptr, [] {}, nullptr);
        fresh.intensity = 1;
        fresh.lightTheme = true;
        fresh.setLiveState(live);
        ComponentImageCache freshCache;
        const QImage want = frameOf(fresh, &freshCache);
        QCOMPARE(largestDifference(after, want), 0);
        QVERIFY(largestDifference(before, want) > 0);
    }

    // The levels an LED's shapes are the same for: what is drawn covers
    // the same device pixels at every level of a class, for every LED of
    // the catalogue, under whole and odd zooms and sub-pixel places.
    void ledLevelsKeepTheirShapes_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("like");
        QTest::newRow("off") << 0.0 << 0.0;
        QTest::newRow("below the glow") << 0.01 << 0.0;
        QTest::newRow("negative") << -0.5 << 0.0;
        QTest::newRow("not a number") << std::nan("") << 0.0;
        QTest::newRow("faint glow") << 0.0100001 << 1.0;
        QTest::newRow("half") << 0.5 << 1.0;
        QTest::newRow("past full") << 1.7 << 1.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 1.0;
    }

    void ledLevelsKeepTheirShapes()
    {
        QFETCH(double, level);
        QFETCH(double, like);
        QImage device(600, 400, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&device);
        painter.setRenderHint(QPainter::Antialiasing);
        int leds = 0;
        for (const ComponentDefinition &d : componentCatalog()) {
            if (d.model != QLatin1String("led"))
                continue;
            ++leds;
            QCOMPARE(levelShapeClass(&d, level), levelShapeClass(&d, like));
            for (const QTransform &t : {QTransform(1, 0, 0, 1, 40, 30), QTransform(0.55, 0, 0, 0.55, 40.37, 30.81),
                                        QTransform(1.37, 0, 0, 1.37, 70.5, 60.25)}) {
                painter.setTransform(t);
                const QRect drawn = ComponentImageCache::paintedExtent(&painter, &d, QJsonObject(), true, level);
                QCOMPARE(drawn, ComponentImageCache::paintedExtent(&painter, &d, QJsonObject(), true, like));
                QVERIFY(!drawn.isEmpty());
            }
        }
        QVERIFY(leds > 0);
        // parts whose shapes move with the level are measured at every level
        QCOMPARE(levelShapeClass(componentDefinition(QStringLiteral("micro-servo")), 0.5), -1);
        QCOMPARE(levelShapeClass(componentDefinition(QStringLiteral("lamp")), 0.5), -1);
        QCOMPARE(levelShapeClass(componentDefinition(QStringLiteral("seven-segment")), 0.5), -1);
    }

    // An LED fading through levels, each painted once through the store that
    // keeps the extent it measured for the level's class, gives at each level
    // the frame of a store that sees the LED for the first time.
    void fadingLedPaintsAsNew_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("place");
        QTest::newRow("whole") << 1.0 << QPointF(200, 150);
        QTest::newRow("fit zoom, sub-pixel place") << 0.55 << QPointF(200.3, 150.7);
        QTest::newRow("odd zoom") << 1.37 << QPointF(201.1, 149.45);
    }

    void fadingLedPaintsAsNew()
    {
        QFETCH(double, zoom);
        QFETCH(QPointF, place);
        const auto frameOf = [zoom](PartItem &part, ComponentImageCache *cache) {
            QGraphicsScene scene;
            part.imageCache = cache;
            scene.addItem(&part);
            QImage image((QSizeF(400, 300) * zoom).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                scene.render(&painter, QRectF(image.rect()), QRectF(0, 0, 400, 300));
            }
            scene.removeItem(&part);
            return image;
        };
        CircuitComponent component;
        component.id = QStringLiteral("led");
        component.type = QStringLiteral("led");
        component.position = place;
        PartItem part(
            component, componentDefinition(component.type), nullptr, [] {}, nullptr, [] {}, nullptr);
        part.lightTheme = true;
        ComponentImageCache cache;
        QImage previous;
        for (const double level : {0.0, 0.004, 0.02, 0.3, 0.3000001, 0.9, 1.0, 0.5, 0.011, 0.009, 0.0, 0.7}) {
            part.intensity = level;
            part.update();
            const QImage frame = frameOf(part, &cache);
            PartItem fresh(
                component, componentDefinition(component.type), nullptr, [] {}, nullptr, [] {}, nullptr);
            fresh.lightTheme = true;
            fresh.intensity = level;
            ComponentImageCache freshCache;
            QCOMPARE(largestDifference(frame, frameOf(fresh, &freshCache)), 0);
            if (level == 0.9)
                QVERIFY(frame != previous); // the glow shows the level
            previous = frame;
        }
    }

    // A pin draws nothing while idle, yet its ring going away or coming back
    // repaints its place, and an idle pin still takes the press that starts
    // a wire.
    void pinRingsRepaint_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<bool>("active");
        QTest::newRow("connected") << true << false << false;
        QTest::newRow("in the hovered net") << false << true << false;
        QTest::newRow("active") << false << false << true;
    }

    void pinRingsRepaint()
    {
        QFETCH(bool, connected);
        QFETCH(bool, highlighted);
        QFETCH(bool, active);
        QGraphicsScene scene;
        CircuitComponent component;
        component.id = QStringLiteral("r1");
        component.type = QStringLiteral("resistor");
        component.position = QPointF(100, 100);
        QList<PinRef> clicked;
        PartItem part(
            component, componentDefinition(component.type), [&](const PinRef &ref) { clicked.append(ref); }, [] {},
            nullptr, [] {}, nullptr);
        scene.addItem(&part);
        PinItem *pin = part.pins().value(0);
        QVERIFY(pin);
        const QRectF place = pin->sceneBoundingRect();
        QList<QRectF> repainted;
        connect(&scene, &QGraphicsScene::changed, this, [&](const QList<QRectF> &rects) { repainted += rects; });
        auto covered = [&] {
            return std::any_of(repainted.cbegin(), repainted.cend(),
                               [&](const QRectF &r) { return r.contains(place); });
        };
        QCoreApplication::processEvents();
        repainted.clear();
        pin->setState(connected, highlighted, active, true);
        QCoreApplication::processEvents();
        QVERIFY(covered());
        repainted.clear();
        pin->setState(false, false, false, true);
        QCoreApplication::processEvents();
        QVERIFY(covered());

        QGraphicsView view(&scene);
        view.resize(300, 300);
        view.centerOn(place.center());
        const QPoint at = view.mapFromScene(place.center());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().pin, pin->ref().pin);
        QVERIFY(!part.isSelected());
        scene.removeItem(&part);
    }

    // The view's frame through the image store, pixel for pixel the frame
    // kept in the data folder (KV_WRITE_FRAMES names a folder to write new
    // ones into instead).
    void viewPaintsAsKept_data() { addZoomRows(); }

    void viewPaintsAsKept()
    {
        QFETCH(double, zoom);
        QFETCH(bool, light);
        QGraphicsScene scene;
        const auto parts = smallCircuit(scene, light);
        ComponentImageCache cache;
        for (const auto &part : parts)
            part->imageCache = &cache;
        QGraphicsView view(&scene);
        const QSize size = fitView(view, QRectF(0, 0, 470, 330), zoom);
        auto frame = [&] { return viewFrame(view, size, light); };
        const QImage first = frame();
        const QImage again = frame();
        const QString name = QStringLiteral("circuit-%1-%2.png").arg(light ? "light" : "dark").arg(qRound(zoom * 100));
        const QString folder = qEnvironmentVariable("KV_WRITE_FRAMES");
        if (!folder.isEmpty()) {
            QVERIFY(first.save(folder + QLatin1Char('/') + name));
            return;
        }
        const QImage kept = QImage(QStringLiteral(KV_TEST_DATA_DIR "/") + name).convertToFormat(first.format());
        QVERIFY(!kept.isNull());
        QCOMPARE(first.size(), kept.size());
        // Another machine's raster paths may round a level apart; a ring or
        // a part left unpainted differs by far more.
        const int apart = largestDifference(first, kept);
        QVERIFY2(apart <= 4, qPrintable(QString::number(apart)));
        QCOMPARE(largestDifference(again, first), 0);
    }

    // Burning parts, two of one type side by side, through one store kept
    // over the frames (a part may take the frame another part of its type,
    // or its own last frame, painted for the same fire time), pixel for
    // pixel as each burning part painted through a store of its own, new
    // for every frame.
    void burningFramesAsPaintedAnew_data() { addZoomRows(); }

    void burningFramesAsPaintedAnew()
    {
        QFETCH(double, zoom);
        QFETCH(bool, light);
        QGraphicsScene scene;
        const QStringList types{"resistor", "resistor", "seven-segment-four", "led", "resistor"};
        std::vector<std::unique_ptr<PartItem>> parts;
        for (int i = 0; i < types.size(); ++i) {
            CircuitComponent component;
            component.id = QStringLiteral("p%1").arg(i);
            component.type = types.at(i);
            component.position = QPointF(60 + i * 90, i == 4 ? 170.5 : 80);
            auto item = std::make_unique<PartItem>(
                component, componentDefinition(component.type), nullptr, [] {}, nullptr, [] {}, nullptr);
            item->lightTheme = light;
            item->intensity = i == 3 ? 1 : 0;
            scene.addItem(item.get());
            parts.push_back(std::move(item));
        }
        QGraphicsView view(&scene);
        const QSize size = fitView(view, QRectF(0, 0, 520, 260), zoom);
        auto frame = [&] { return viewFrame(view, size, light); };
        auto setTime = [&](double t) {
            for (int i = 0; i < int(parts.size()); ++i) {
                QJsonObject state;
                if (i != 3) {
                    state.insert("_failed", true);
                    state.insert("_failureAnimationTime", t);
                }
                parts.at(i)->setLiveState(state);
            }
        };
        ComponentImageCache kept;
        int burningPaints = 0;
        QImage previous;
        double previousTime = -1;
        for (const double t : {0.8, 0.8, 3.15, 3.15, 57.25, 119.99, 0.8}) {
            setTime(t);
            for (const auto &part : parts)
                part->imageCache = &kept;
            const int before = kept.transient();
            const QImage shown = frame();
            burningPaints += kept.transient() - before;
            std::vector<std::unique_ptr<ComponentImageCache>> own;
            for (const auto &part : parts) {
                own.push_back(std::make_unique<ComponentImageCache>());
                part->imageCache = own.back().get();
            }
            const QImage anew = frame();
            QCOMPARE(largestDifference(shown, anew), 0);
            // The fire moves with its time.
            QCOMPARE(shown != previous, t != previousTime);
            previous = shown;
            previousTime = t;
        }
        // The fire is painted for each new time only (five of the seven
        // frames), and the resistors side by side share it where their
        // sub-pixel places agree.
        QVERIFY2(burningPaints <= (zoom == 1.0 ? 5 * 3 : 5 * 4), qPrintable(QString::number(burningPaints)));
        for (const auto &part : parts)
            part->imageCache = nullptr;
    }

    // The circuit view's frames over a run of changes (the fire moving, a
    // part selected, moved, lit, removed, a pin ring, a new wire, a repaint
    // of part of the view, the theme, a scroll), pixel for pixel as a new
    // view on the same scene paints them.
    void viewFramesAsPaintedAnew_data()
    {
        addZoomRows();
        QTest::newRow("half, light") << 0.5 << true;
    }

    void viewFramesAsPaintedAnew()
    {
        QFETCH(double, zoom);
        QFETCH(bool, light);
        QGraphicsScene scene;
        const auto parts = smallCircuit(scene, light);
        ComponentImageCache cache;
        for (const auto &part : parts)
            part->imageCache = &cache;
        DiagramView view(&scene, nullptr);
        setUpView(view, zoom, light);
        const auto want = [&] {
            DiagramView fresh(&scene, nullptr);
            setUpView(fresh, zoom, view.lightTheme);
            fresh.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value());
            fresh.verticalScrollBar()->setValue(view.verticalScrollBar()->value());
            [&] { QCOMPARE(fresh.viewportTransform(), view.viewportTransform()); }();
            return paintedFrame(fresh);
        };
        PartItem *burning = parts.at(1).get();
        PartItem *led = parts.at(0).get();
        WireItem wire(QStringLiteral("w1"));
        wire.setPath(polylinePath({QPointF(60, 60), QPointF(200, 60), QPointF(200, 250)}));
        wire.colour = QColor("#2f7fd8");
        const QList<std::pair<const char *, std::function<void()>>> steps{
            {"first", [] {}},
            {"again", [] {}},
            {"fire moves",
             [&] {
                 burning->setLiveState({{"_failed", true}, {"_failureAnimationTime", 1.35}});
             }},
            {"selected", [&] { parts.at(6)->setSelected(true); }},
            {"moved", [&] { parts.at(5)->setPos(parts.at(5)->pos() + QPointF(30, 20)); }},
            {"lit",
             [&] {
                 led->intensity = 0.4;
                 led->update();
             }},
            {"pin ring", [&] { parts.at(6)->pins().value(0)->setState(true, false, false, light); }},
            {"wire", [&] { scene.addItem(&wire); }},
            {"removed", [&] { scene.removeItem(parts.at(7).get()); }},
            {"part of the view",
             [&] {
                 burning->setLiveState({{"_failed", true}, {"_failureAnimationTime", 2.7}});
                 parts.at(9)->setPos(parts.at(9)->pos() + QPointF(-40, 0));
                 paintedFrame(view, QRegion(0, 0, 200, 420));
             }},
            {"theme",
             [&] {
                 view.lightTheme = !light;
                 for (const auto &part : parts) {
                     part->lightTheme = !light;
                     part->update();
                 }
                 view.viewport()->update();
             }},
            {"scrolled",
             [&] {
                 view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + 13);
                 view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 7);
             }},
            {"after the scroll",
             [&] {
                 burning->setLiveState({{"_failed", true}, {"_failureAnimationTime", 4.1}});
                 parts.at(10)->setSelected(true);
             }},
        };
        QImage previous;
        for (const auto &[name, change] : steps) {
            change();
            // The scene reports its changes to the view, as the event loop
            // has it do before a paint.
            QCoreApplication::processEvents();
            const QImage shown = paintedFrame(view);
            const QImage anew = want();
            QVERIFY2(largestDifference(shown, anew) == 0 && shown == anew, name);
            if (!previous.isNull() && qstrcmp(name, "again") != 0)
                QVERIFY2(shown != previous, name);
            previous = shown;
        }
        if (wire.scene())
            scene.removeItem(&wire);
        if (parts.at(7)->scene() == nullptr)
            scene.addItem(parts.at(7).get());
    }

    // Long wires crossing a lit LED whose level moves on every frame, so the
    // kept frame brings a small part of each wire up to date again and
    // again; after each change of the row's kind (and each level after it)
    // the frame is, pixel for pixel, a new view's full paint.
    void wiresOverChangingPartPaintAsNew_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("light");
        QTest::newRow("level only, dark") << "level" << 1.0 << false;
        QTest::newRow("level only, odd zoom, light") << "level" << 1.37 << true;
        QTest::newRow("level only, zoomed out: a thin core") << "level" << 0.4 << false;
        QTest::newRow("a part under the wires moved") << "moved" << 1.0 << false;
        QTest::newRow("a wire selected") << "selected" << 1.37 << true;
        QTest::newRow("a wire failed") << "failed" << 1.0 << false;
        QTest::newRow("a wire rerouted") << "rerouted" << 1.0 << true;
        QTest::newRow("zoomed in") << "zoom" << 1.0 << false;
        QTest::newRow("scrolled") << "scroll" << 1.37 << false;
        QTest::newRow("pins in the hovered net") << "hovered" << 1.0 << true;
        QTest::newRow("theme") << "theme" << 1.0 << false;
        QTest::newRow("resized") << "resized" << 1.37 << true;
        QTest::newRow("resized, zoomed out") << "resized" << 0.5 << false;
    }

    void wiresOverChangingPartPaintAsNew()
    {
        QFETCH(QString, change);
        QFETCH(double, zoom);
        QFETCH(bool, light);
        QGraphicsScene scene;
        const auto parts = smallCircuit(scene, light);
        ComponentImageCache cache;
        for (const auto &part : parts)
            part->imageCache = &cache;
        PartItem *led = parts.at(0).get();
        std::vector<std::unique_ptr<WireItem>> wires;
        QPainterPath diagonal(QPointF(20, 20));
        diagonal.lineTo(600, 400);
        QPainterPath polyline(QPointF(30, 380));
        polyline.lineTo(55, 50);
        polyline.lineTo(560, 70);
        QPainterPath curve(QPointF(10, 90));
        curve.cubicTo(QPointF(80, -40), QPointF(300, 200), QPointF(590, 30));
        int k = 0;
        for (const QPainterPath &path : {diagonal, polyline, curve}) {
            auto wire = std::make_unique<WireItem>(QString::number(k++));
            wire->colour = QColor(k == 2 ? "#2f7fd8" : "#c03030");
            wire->lightTheme = light;
            wire->setPath(path);
            scene.addItem(wire.get());
            wires.push_back(std::move(wire));
        }
        DiagramView view(&scene, nullptr);
        setUpView(view, zoom, light);
        view.centerOn(QPointF(250, 180));
        // Made once: a view joining the scene repaints all of it, and the
        // kept frame would bring everything up to date. Without a plain
        // ground to fill it keeps no frame and paints everything each time.
        DiagramView whole(&scene, nullptr);
        setUpView(whole, zoom, light);
        whole.viewport()->setAutoFillBackground(false);
        const auto want = [&] {
            whole.lightTheme = view.lightTheme;
            if (whole.size() != view.size())
                whole.resize(view.size());
            whole.setTransform(view.transform());
            whole.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value());
            whole.verticalScrollBar()->setValue(view.verticalScrollBar()->value());
            [&] { QCOMPARE(whole.viewportTransform(), view.viewportTransform()); }();
            return paintedFrame(whole);
        };
        double level = 1;
        const auto dim = [&] {
            level *= 0.83;
            led->intensity = level;
            led->update();
        };
        const QMap<QString, std::function<void()>> changes{
            {"level", dim},
            {"moved", [&] { parts.at(1)->setPos(parts.at(1)->pos() + QPointF(20, 10)); }},
            {"selected", [&] { wires.at(1)->setSelected(true); }},
            {"failed",
             [&] {
                 wires.at(0)->failed = true;
                 wires.at(0)->update();
             }},
            {"rerouted",
             [&] {
                 QPainterPath path(QPointF(30, 380));
                 path.lineTo(65, 40);
                 path.lineTo(560, 70);
                 wires.at(1)->setPath(path);
             }},
            {"zoom", [&] { view.scale(1.1, 1.1); }},
            {"resized", [&] { view.resize(view.size() + QSize(37, -23)); }},
            {"scroll",
             [&] {
                 view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + 13);
                 view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 7);
             }},
            {"hovered",
             [&] {
                 for (PinItem *pin : led->pins())
                     pin->setState(true, true, false, light);
             }},
            {"theme",
             [&] {
                 view.lightTheme = !light;
                 for (const auto &part : parts) {
                     part->lightTheme = !light;
                     part->update();
                 }
                 for (const auto &wire : wires) {
                     wire->lightTheme = !light;
                     wire->update();
                 }
                 view.viewport()->update();
             }},
        };
        QVERIFY(changes.contains(change));
        const QList<std::pair<QString, std::function<void()>>> steps{
            {"first", [] {}},      {"dimmed", dim},           {"dimmed again", dim},  {change, changes.value(change)},
            {"dimmed after", dim}, {"dimmed once more", dim}, {"dimmed at last", dim}};
        QImage previous;
        for (const auto &[name, step] : steps) {
            step();
            QCoreApplication::processEvents();
            const QImage shown = paintedFrame(view);
            const QImage anew = want();
            QVERIFY2(largestDifference(shown, anew) == 0 && shown == anew, qPrintable(name));
            if (!previous.isNull())
                QVERIFY2(shown != previous, qPrintable(name));
            previous = shown;
        }
        for (const auto &wire : wires)
            scene.removeItem(wire.get());
    }

    // A paint of part of a wire's bounds (the kept frame's changed
    // rectangles) gives the pixels of the whole frame there, wherever the
    // rectangle lies: on the wire, beside it within its bounds, on an end.
    void wirePartPaintsAsWhole_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("selected");
        QTest::newRow("off every wire, within their bounds") << QRect(480, 40, 60, 50) << false;
        QTest::newRow("across the diagonal") << QRect(300, 180, 30, 30) << false;
        QTest::newRow("a wire's end") << QRect(590, 390, 12, 12) << false;
        QTest::newRow("inside the curve's bend") << QRect(200, 330, 20, 20) << false;
        QTest::newRow("the edge of the horizontal run") << QRect(100, 302, 40, 8) << false;
        QTest::newRow("the dot past a selected end") << QRect(597, 22, 8, 5) << true;
        QTest::newRow("thin strip over the vertical run") << QRect(598, 50, 3, 200) << true;
    }
    void wirePartPaintsAsWhole()
    {
        QFETCH(QRect, rect);
        QFETCH(bool, selected);
        QGraphicsScene scene;
        std::vector<std::unique_ptr<WireItem>> wires;
        QPainterPath diagonal(QPointF(20, 20));
        diagonal.lineTo(600, 400);
        QPainterPath polyline(QPointF(50, 300));
        polyline.lineTo(600, 300);
        polyline.lineTo(600, 30);
        QPainterPath curve(QPointF(100, 400));
        curve.cubicTo(QPointF(150, 250), QPointF(300, 250), QPointF(320, 420));
        int k = 0;
        for (const QPainterPath &path : {diagonal, polyline, curve}) {
            auto wire = std::make_unique<WireItem>(QString::number(k++));
            wire->colour = QColor("#c03030");
            wire->setPath(path);
            wire->failed = k == 3;
            scene.addItem(wire.get());
            wire->setSelected(selected);
            wires.push_back(std::move(wire));
        }
        QGraphicsView view(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setRenderHint(QPainter::Antialiasing);
        view.setSceneRect(QRectF(0, 0, 640, 440));
        view.resize(640, 440);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        const QImage whole = paintedFrame(view);
        // As the kept frame brings a rectangle up to date.
        QImage part(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        part.fill(QColor(255, 0, 255));
        view.viewport()->render(&part, rect.topLeft(), QRegion(rect));
        QCOMPARE(part.copy(rect), whole.copy(rect));
    }
};

QTEST_MAIN(PartImagesTest)
#include "tst_partimages.moc"
