// The EV3 brick view, driven with real mouse and key events: button
// emissions, release rules, the screen from telemetry, the status light
// and the zoom window.

#include "simulation/BrickWidget.h"

#include "screen/Ev3Screen.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

using namespace studio;

// Qt Test runs the private slots as tests, with init() and cleanup() around each one and around
// each row of a _data table. The helpers at() and lightPixel() are not slots, so they are not run
// as tests.
class BrickWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void construction();
    void pressAndSlideOff();
    void keyAndMouseTogether();
    void autoRepeatIsSilent();
    void keys_data();
    void keys();
    void robotSwitchReleasesFirst();
    void identicalTelemetryDoesNotRepaint();
    void statusLight_data();
    void statusLight();
    void frameHidesTextItems();
    void textItems();
    void hugeItemIsSkipped();
    void zoomScale_data();
    void zoomScale();
    void doubleClicks();
    void screenshot();

private:
    QPoint at(const QPointF &picturePoint) const;
    QColor lightPixel(const QJsonObject &telemetry);

    // Lives from init() to cleanup(), so no held button, telemetry or zoom window carries over
    // from one test or data row to the next.
    std::unique_ptr<BrickWidget> w;
};

namespace {

using Emission = QPair<int, bool>;

// Flattens the recorded signals into (bit, pressed) pairs, so one comparison checks the order, the
// count and the values of all emissions.
QList<Emission> emissions(const QSignalSpy &spy)
{
    QList<Emission> out;
    for (const QList<QVariant> &args : spy)
        out << Emission(args.at(0).toInt(), args.at(1).toBool());
    return out;
}

// The smallest EV3 telemetry the tests use. Keys in extra win over the defaults, and a different
// id stands for a switch to another robot.
QJsonObject telemetry(int id, const QJsonObject &extra = {})
{
    QJsonObject t{{"id", id}, {"platform", "ev3"}, {"controller", "EV3"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        t.insert(it.key(), it.value());
    return t;
}

// The frame as the view draws it: ink where the model says black.
bool sameInk(const QImage &image, const Ev3ScreenFrame &frame)
{
    // Only full opacity counts as ink, so a half-transparent pixel is taken as paper. The ink's
    // colour is not compared here; frameHidesTextItems() checks that.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 178; ++x)
            if ((qAlpha(image.pixel(x, y)) == 255) != screenPixel(frame, x, y))
                return false;
    return true;
}

// Counts the paint events of the widget it is installed on. Returning false lets each event go on
// to the widget, so counting does not stop the painting.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

void BrickWidgetTest::init()
{
    w = std::make_unique<BrickWidget>();
    w->resize(488, 648); // brick 480 x 640 at (4, 4): half the picture's size
    w->show();
    // Painting and focus tests need the window on screen, and showing it is asynchronous, hence
    // the wait before the first telemetry.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->setTelemetry(telemetry(3));
}

void BrickWidgetTest::cleanup()
{
    w.reset();
}

// Turns a point of the 960 by 1280 picture into a widget pixel. With the brick at (4, 4) and half
// size, (505, 815) becomes (256.5, 411.5) and rounds to (257, 412). Going through brickRect()
// keeps the probes valid if init() picks another size.
QPoint BrickWidgetTest::at(const QPointF &p) const
{
    const QRectF b = w->brickRect();
    return QPointF(b.left() + p.x() * b.width() / 960, b.top() + p.y() * b.height() / 1280).toPoint();
}

void BrickWidgetTest::construction()
{
    QCOMPARE(w->objectName(), QStringLiteral("ev3Brick"));
    QCOMPARE(w->focusPolicy(), Qt::StrongFocus);
    QVERIFY(w->hasMouseTracking());
    QCOMPARE(w->minimumSize(), QSize(180, 240));
    QCOMPARE(w->sizeHint(), QSize(300, 400));
    QCOMPARE(w->accessibleName(), QStringLiteral("Кирпич EV3"));
    QVERIFY(w->hasPicture());
    QCOMPARE(w->robotId(), 3);
    QCOMPARE(w->brickRect(), QRectF(4, 4, 480, 640));
    // The screen scales with the picture: its top is at 205 in picture units, so 102.5 at half
    // size, plus the margin of 4.
    QCOMPARE(w->screenRect(), QRectF(4 + 324.0234375 / 2, 4 + 102.5, 362.953125 / 2, 130.5));
    // each shape's centre hits its own bit
    const QList<QPair<QPointF, int>> probes = {{{505, 700}, 1},  {{505, 815}, 2},  {{505, 930}, 4}, {{650, 815}, 8},
                                               {{355, 815}, 16}, {{300, 650}, 32}, {{100, 100}, 0}};
    for (const auto &[p, bit] : probes)
        QCOMPARE(w->buttonAt(at(p)), bit);
    QVERIFY(w->isOverScreen(at({500, 300})));
    QVERIFY(!w->isOverScreen(at({500, 700})));
}

void BrickWidgetTest::pressAndSlideOff()
{
    QSignalSpy spy(w.get(), &BrickWidget::buttonChanged);
    QTest::mousePress(w.get(), Qt::LeftButton, {}, at({505, 815}));
    QCOMPARE(emissions(spy), (QList<Emission>{{2, true}}));
    QTest::mouseMove(w.get(), at({100, 1100}));
    // Leaving the shape with the button down already releases it. The mouse release that follows
    // must add nothing, or the program would see a second release.
    QCOMPARE(emissions(spy), (QList<Emission>{{2, true}, {2, false}}));
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, at({100, 1100}));
    QCOMPARE(spy.count(), 2);
    QVERIFY(w->hasFocus());
}

// A key and the mouse can hold the same button at once. It counts as pressed from the first of
// them to the last, so the second press and the first release are silent.
void BrickWidgetTest::keyAndMouseTogether()
{
    QSignalSpy spy(w.get(), &BrickWidget::buttonChanged);
    QTest::keyPress(w.get(), Qt::Key_Up);
    QTest::mousePress(w.get(), Qt::LeftButton, {}, at({505, 700}));
    QTest::keyRelease(w.get(), Qt::Key_Up);
    QCOMPARE(emissions(spy), (QList<Emission>{{1, true}})); // the mouse still holds Up
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, at({505, 700}));
    QCOMPARE(emissions(spy), (QList<Emission>{{1, true}, {1, false}}));
}

void BrickWidgetTest::autoRepeatIsSilent()
{
    QSignalSpy spy(w.get(), &BrickWidget::buttonChanged);
    QTest::keyPress(w.get(), Qt::Key_Left);
    // QTest::keyPress cannot mark an event as auto-repeat, so these are built by hand with the
    // last argument true.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(w.get(), &repeat);
    QVERIFY(repeat.isAccepted());
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(w.get(), &repeatRelease);
    QCOMPARE(emissions(spy), (QList<Emission>{{16, true}}));
    // The repeated release must not let go of the button either: Left, bit 16, stays held until a
    // real release.
    QCOMPARE(w->heldButtons(), 16);
}

void BrickWidgetTest::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("bit");
    QTest::newRow("Up") << int(Qt::Key_Up) << 1;
    QTest::newRow("Space") << int(Qt::Key_Space) << 2;
    QTest::newRow("Return") << int(Qt::Key_Return) << 2;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << 2;
    QTest::newRow("Down") << int(Qt::Key_Down) << 4;
    QTest::newRow("Right") << int(Qt::Key_Right) << 8;
    QTest::newRow("Left") << int(Qt::Key_Left) << 16;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 32;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 32;
    // Bit 0 marks a key that must emit nothing at all; keys() branches on it.
    QTest::newRow("A is not a button") << int(Qt::Key_A) << 0;
}

void BrickWidgetTest::keys()
{
    QFETCH(int, key);
    QFETCH(int, bit);
    QSignalSpy spy(w.get(), &BrickWidget::buttonChanged);
    QTest::keyPress(w.get(), Qt::Key(key));
    QTest::keyRelease(w.get(), Qt::Key(key));
    if (bit)
        QCOMPARE(emissions(spy), (QList<Emission>{{bit, true}, {bit, false}}));
    else
        QCOMPARE(spy.count(), 0);
}

void BrickWidgetTest::robotSwitchReleasesFirst()
{
    // The robot id is read inside the handler, because the order is the point here: a listener
    // that asks robotId() during the release must still get the old robot.
    QList<QPair<int, int>> seen; // (bit, robotId at the emission)
    connect(w.get(), &BrickWidget::buttonChanged, this, [&](int bit, bool pressed) {
        if (!pressed)
            seen << qMakePair(bit, w->robotId());
    });
    QTest::keyPress(w.get(), Qt::Key_Down);
    QTest::keyPress(w.get(), Qt::Key_Escape);
    w->setTelemetry(telemetry(3, {{"time", 10}})); // same robot: nothing released
    QVERIFY(seen.isEmpty());
    w->setTelemetry(telemetry(4));
    // Both held buttons are let go, the lower bit first (4, then 32), and both while the id is
    // still 3.
    QCOMPARE(seen, (QList<QPair<int, int>>{{4, 3}, {32, 3}}));
    QCOMPARE(w->robotId(), 4);
    QCOMPARE(w->heldButtons(), 0);
}

void BrickWidgetTest::identicalTelemetryDoesNotRepaint()
{
    PaintCounter counter;
    w->installEventFilter(&counter);
    // Lets paints still pending from init() happen before the count is set to zero; otherwise they
    // would be blamed on the repeated telemetry.
    QApplication::processEvents();
    counter.paints = 0;
    w->setTelemetry(telemetry(3));
    QApplication::processEvents();
    QCOMPARE(counter.paints, 0);
    w->setTelemetry(telemetry(3, {{"led", 1}}));
    QApplication::processEvents();
    QVERIFY(counter.paints > 0);
}

// Applies the telemetry and grabs the widget at once, so the colour belongs to exactly this led
// and time.
QColor BrickWidgetTest::lightPixel(const QJsonObject &t)
{
    w->setTelemetry(t);
    // on the octagon's top edge, outside every button shape
    return w->grab().toImage().pixelColor(at({500, 661}));
}

// The blink and pulse phases come from the telemetry's time, not from a clock, so each row picks a
// phase exactly: led 5 is hidden at 300 ms and lit at 600 ms.
void BrickWidgetTest::statusLight_data()
{
    QTest::addColumn<int>("led");
    QTest::addColumn<int>("time");
    QTest::addColumn<QString>("expected"); // "off", "green", "red", "orange", "faint orange"
    QTest::newRow("led 1 green") << 1 << 0 << "green";
    QTest::newRow("led 5 at 300 ms hidden") << 5 << 300 << "off";
    QTest::newRow("led 5 at 600 ms red") << 5 << 600 << "red";
    QTest::newRow("led 6 at 100 ms orange") << 6 << 100 << "orange";
    QTest::newRow("led 9 at 0 ms faint") << 9 << 0 << "faint orange";
    QTest::newRow("led 9 at 750 ms full") << 9 << 750 << "orange";
}

void BrickWidgetTest::statusLight()
{
    QFETCH(int, led);
    QFETCH(int, time);
    QFETCH(QString, expected);
    // The unlit reference is taken at the same time value, so the led is the only difference
    // between the two grabs.
    const QColor off = lightPixel(telemetry(3, {{"led", 0}, {"time", time}}));
    const QColor c = lightPixel(telemetry(3, {{"led", led}, {"time", time}}));
    if (expected == QLatin1String("off")) {
        QCOMPARE(c, off);
        return;
    }
    // "orange" and "faint orange" share the last colour; they differ only in how near to it the
    // pixel must come.
    const QColor target = expected == QLatin1String("green") ? QColor(61, 236, 89)
                          : expected == QLatin1String("red") ? QColor(250, 53, 43)
                                                             : QColor(255, 154, 30);
    // Sum of the three channel differences. A pixel 10 off in each channel is at distance 30,
    // which still passes the limit of 40 for a fully lit lamp.
    auto distance = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    if (expected == QLatin1String("faint orange")) {
        // intensity 0.12: moved towards orange, but far from it
        QVERIFY(distance(c, target) < distance(off, target));
        QVERIFY(distance(c, target) > 100);
    } else {
        QVERIFY2(distance(c, target) < 40, qPrintable(c.name()));
    }
}

void BrickWidgetTest::frameHidesTextItems()
{
    // A blank frame is still a frame: it must hide HELLO rather than fall back to the text items.
    w->setTelemetry(telemetry(3, {{"screenFrame", QString(5888, '0')}, {"screen", QJsonArray{"HELLO"}}}));
    const QImage image = w->renderScreen();
    QCOMPARE(image.size(), QSize(178, 128));
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    QVERIFY(sameInk(image, Ev3ScreenFrame{}));
    QCOMPARE(image.pixel(0, 0), 0u); // paper is transparent
    Ev3ScreenFrame black;
    fillScreen(black, true);
    w->setTelemetry(telemetry(3, {{"screenFrame", QString::fromStdString(encodeScreenRows(black))}}));
    QCOMPARE(w->renderScreen().pixelColor(10, 10), QColor(23, 35, 20));
}

void BrickWidgetTest::textItems()
{
    // Plain strings are placed by their index, 10 pixels a row: 0, 10, 20. Objects bring their own
    // position. Font 7 is expected to draw as Normal and font 3 as Tiny.
    const QJsonArray items{"one", "two", "three", QJsonObject{{"x", 40}, {"y", 50}, {"text", "Жук"}, {"font", 7}},
                           QJsonObject{{"x", 40}, {"y", 80}, {"text", "inv"}, {"font", 3}, {"inverse", true}}};
    // A frame text that cannot be decoded must not blank the screen; the items are drawn instead.
    w->setTelemetry(telemetry(3, {{"screenFrame", "not a frame"}, {"screen", items}}));
    Ev3ScreenFrame expected;
    drawScreenText(expected, 0, 0, "one", ScreenFont::Normal, false);
    drawScreenText(expected, 0, 10, "two", ScreenFont::Normal, false);
    drawScreenText(expected, 0, 20, "three", ScreenFont::Normal, false);
    drawScreenText(expected, 40, 50, "Жук", ScreenFont::Normal, false);
    drawScreenText(expected, 40, 80, "inv", ScreenFont::Tiny, true);
    QVERIFY(sameInk(w->renderScreen(), expected));
}

void BrickWidgetTest::hugeItemIsSkipped()
{
    const QJsonArray items{QJsonObject{{"x", 2000000}, {"text", "far"}}, "near"};
    w->setTelemetry(telemetry(3, {{"screen", items}}));
    Ev3ScreenFrame expected;
    // The skipped item keeps its row: "near" has index 1 and so stays at y 10 instead of moving up
    // to 0.
    drawScreenText(expected, 0, 10, "near", ScreenFont::Normal, false);
    QVERIFY(sameInk(w->renderScreen(), expected));
    QVERIFY(!w->grab().isNull()); // painting survives too
}

void BrickWidgetTest::zoomScale_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("scale");
    // The first two sizes leave 32 pixels around the enlarged screen: 388 - 2 * 178 = 32 and 288 -
    // 2 * 128 = 32, likewise 566 and 416 at scale 3. At ratio 2 the first size has 776 by 576
    // device pixels, where 4 * 128 = 512 fits and 5 * 128 = 640 does not. The tiny size shows that
    // 2 is the lower limit.
    QTest::newRow("388 x 288") << QSize(388, 288) << 1.0 << 2;
    QTest::newRow("566 x 416") << QSize(566, 416) << 1.0 << 3;
    QTest::newRow("388 x 288 at ratio 2") << QSize(388, 288) << 2.0 << 4;
    QTest::newRow("tiny still 2") << QSize(100, 100) << 1.0 << 2;
}

void BrickWidgetTest::zoomScale()
{
    QFETCH(QSize, size);
    QFETCH(double, ratio);
    QFETCH(int, scale);
    QCOMPARE(ScreenZoomView::scaleFor(size, ratio), scale);
}

void BrickWidgetTest::doubleClicks()
{
    QSignalSpy spy(w.get(), &BrickWidget::buttonChanged);
    // press, release, double click, release: the double click on a button is a second press
    const QPointF button = at({505, 815});
    // Qt delivers the second press of a quick pair as a double click event, so a widget that
    // handled only presses would lose every other fast click. The events are sent one by one to
    // fix that exact sequence.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, button, w->mapToGlobal(button), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &e);
    }
    QCOMPARE(emissions(spy), (QList<Emission>{{2, true}, {2, false}, {2, true}, {2, false}}));
    QVERIFY(!w->zoomDialog());

    w->setTelemetry(telemetry(3, {{"screen", QJsonArray{"zoom"}}}));
    QTest::mouseDClick(w.get(), Qt::LeftButton, {}, at({500, 300}));
    // QPointer turns null when the dialog is destroyed, which the end of the test relies on; a
    // plain pointer would dangle there.
    QPointer<QDialog> dialog = w->zoomDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), QStringLiteral("ev3ScreenZoom"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Экран EV3 · 178 × 128"));
    QCOMPARE(dialog->size(), QSize(590, 556));
    auto *view = dialog->findChild<ScreenZoomView *>(QStringLiteral("ev3ScreenZoomView"));
    QVERIFY(view);
    QCOMPARE(view->image(), w->renderScreen());
    w->setTelemetry(telemetry(3, {{"screen", QJsonArray{"changed"}}}));
    QCOMPARE(view->image(), w->renderScreen()); // the zoom follows the telemetry

    QTest::mouseDClick(w.get(), Qt::LeftButton, {}, at({500, 300}));
    QCOMPARE(w->zoomDialog(), dialog.data()); // raised, not rebuilt
    dialog->close();
    // The closed dialog is destroyed later, from the event loop, so the check has to keep events
    // running. After that zoomDialog() must be null again, not point at the old window.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, 60000);
    QVERIFY(!w->zoomDialog());
}

void BrickWidgetTest::screenshot()
{
    QJsonArray items{"Привет, EV3!", QJsonObject{{"x", 10}, {"y", 40}, {"text", "BIG"}, {"font", 2}}};
    w->setTelemetry(telemetry(3, {{"screen", items}, {"led", 1}, {"buttons", 2}}));
    const QImage shot = w->grab().toImage();
    // The picture is saved only when the variable is set; the pixel checks below run either way.
    const QString out = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!out.isEmpty())
        shot.save(out + QStringLiteral("/brick.png"));
    // the screen's ink is where the screen rectangle is, dark on the green LCD
    const QRectF s = w->screenRect();
    // Aims at the text BIG, placed at (10, 40): the middle of screen column 15, at row 42. With
    // the screen at about (166, 106.5) and 181.5 by 130.5 in size, this is widget pixel (182,
    // 149).
    const QColor ink =
        shot.pixelColor(QPointF(s.left() + 15.5 * s.width() / 178, s.top() + 42 * s.height() / 128).toPoint());
    QVERIFY2(ink.lightness() < 100, qPrintable(ink.name()));
    // A spot near the lower right corner, clear of both texts, about (339, 233) in the widget.
    const QColor paper = shot.pixelColor(QPointF(s.left() + 170 * s.width() / 178, s.bottom() - 4).toPoint());
    QVERIFY2(paper.green() > paper.blue() && paper.lightness() > 100, qPrintable(paper.name()));
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(BrickWidgetTest)
#include "tst_brickwidget.moc"
