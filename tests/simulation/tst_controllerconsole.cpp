// The controller console of NXT, SPIKE, VEX IQ and Quelta robots: layouts
// and keys per model, button emissions, the display image of each family
// and the display window.

#include "simulation/ControllerConsole.h"

#include "screen/Ev3Screen.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>

using namespace studio;

// Drives one ControllerConsole through QtTest: telemetry JSON goes in through setTelemetry, and
// the checks read back the layout, the buttonChanged signals, the display image and the zoom
// window. The free helpers build that telemetry, flatten a signal spy into pairs of bit and
// pressed state, and count the image rows that hold dark pixels. The widget starts afresh for
// every test function and data row, so a test must set its controller model before it presses keys
// or looks up button rectangles. Within a test the order of calls matters, because held buttons,
// the kept display image and the zoom window carry over from one telemetry to the next.
class ControllerConsoleTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds these slots by name: init and cleanup run around every test function and every
    // data row, and a slot ending in _data supplies the rows of the slot it is named after.
    // Renaming one half of such a pair breaks the link, and QFETCH then has nothing to read.
    void init();
    void cleanup();
    void construction();
    void models_data();
    void models();
    void keys_data();
    void keys();
    void autoRepeatIsSilent();
    void dragToAnotherButton();
    void keyKeepsBitAfterMouseRelease();
    void robotSwitchReleasesFirst();
    void spikeMatrix();
    void spikeLevels_data();
    void spikeLevels();
    void nxtFrames();
    void nxtTextRows();
    void queltaRows();
    void displayKeptWhileItsValuesStay();
    void vexAndQueltaImages();
    void displayWindow();
    void screenshots_data();
    void screenshots();

private:
    // Created in init() and destroyed in cleanup(), so no held button, robot id or zoom window can
    // leak from one data row into the next.
    std::unique_ptr<ControllerConsole> c;
};

namespace {

using Emission = QPair<int, bool>;

// Expects a spy on buttonChanged, whose first argument is the button bit and whose second tells
// pressed from released. The list keeps the order of emission, so comparing it checks order and
// count as well as content.
QList<Emission> emissions(const QSignalSpy &spy)
{
    QList<Emission> out;
    for (const QList<QVariant> &args : spy)
        out << Emission(args.at(0).toInt(), args.at(1).toBool());
    return out;
}

// An empty controller leaves the key out altogether. NXT and SPIKE get no platform entry, while
// T2, T3 and W2 get "quelta" and names starting with IQ get "vex".
QJsonObject telemetry(const QString &controller, int id = 1, const QJsonObject &extra = {})
{
    QJsonObject t{{"id", id}};
    if (!controller.isEmpty())
        t.insert("controller", controller);
    if (controller == QLatin1String("T2") || controller == QLatin1String("T3") || controller == QLatin1String("W2"))
        t.insert("platform", "quelta");
    else if (controller.startsWith(QLatin1String("IQ")))
        t.insert("platform", "vex");
    // Merged last, so an entry in extra replaces a default of the same name, the id and platform
    // included.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        t.insert(it.key(), it.value());
    return t;
}

// Counts rows from top up to but not including bottom, stopping at the image's lower edge. A row
// counts once however many dark pixels it has, because the inner loop breaks at the first one; the
// result therefore tells whether a band holds text, not how much.
int darkRows(const QImage &image, int top, int bottom)
{
    int n = 0;
    for (int y = top; y < bottom && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                ++n;
                break;
            }
    return n;
}

} // namespace

void ControllerConsoleTest::init()
{
    c = std::make_unique<ControllerConsole>();
    // Eight pixels more each way than the 260 x 350 size hint most models give; models() relies on
    // this size when it checks that the picture stays within 260 x 350.
    c->resize(268, 358);
    c->show();
    // Mouse and key events follow straight away in many tests, so the window has to be on screen
    // before a test body starts.
    QVERIFY(QTest::qWaitForWindowExposed(c.get()));
}

void ControllerConsoleTest::cleanup()
{
    c.reset();
}

void ControllerConsoleTest::construction()
{
    QCOMPARE(c->objectName(), QStringLiteral("controllerConsole"));
    QCOMPARE(c->focusPolicy(), Qt::StrongFocus);
    QVERIFY(c->hasMouseTracking());
    QCOMPARE(c->minimumSize(), QSize(170, 210));
    QCOMPARE(c->controllerModel(), QStringLiteral("NXT"));
    // Without a controller name the platform alone decides the model: "quelta" falls back to T2.
    // The object has no id either, which is why robotId() is 0 below.
    c->setTelemetry(QJsonObject{{"platform", "quelta"}}, {});
    QCOMPARE(c->controllerModel(), QStringLiteral("T2"));
    QCOMPARE(c->pictureName(), QStringLiteral("ql_controller.png"));
    QVERIFY(c->hasPicture());
    QCOMPARE(c->robotId(), 0);
}

// The buttons column lists the bits a model has: 16 is left, 8 is right, 2 is the middle or up
// button, and 32 is a fourth one that only NXT and the IQ models have here. SPIKE has just the
// left and right pair.
void ControllerConsoleTest::models_data()
{
    QTest::addColumn<QString>("controller");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QSize>("hint");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("buttons");
    QTest::newRow("NXT") << "NXT"
                         << "nxt_brick.png" << QSize(260, 350) << "Блок NXT · экран 100 на 64"
                         << QList<int>{16, 8, 2, 32};
    QTest::newRow("SPIKE") << "SPIKE"
                           << "spike_hub.png" << QSize(260, 350) << "Хаб SPIKE · матрица 5 на 5" << QList<int>{16, 8};
    QTest::newRow("W2") << "W2"
                        << "ql_robot_w2.png" << QSize(280, 280) << "Контроллер QUELTA W2" << QList<int>{16, 8, 2};
    QTest::newRow("T3") << "T3"
                        << "ql_controller.png" << QSize(260, 350) << "Контроллер QUELTA T3" << QList<int>{16, 8, 2};
    QTest::newRow("IQ2") << "IQ2"
                         << "" << QSize(260, 350) << "VEX IQ (2nd gen)" << QList<int>{16, 8, 2, 32};
    QTest::newRow("IQ1") << "IQ1"
                         << "" << QSize(260, 350) << "VEX IQ (1st gen)" << QList<int>{16, 8, 2, 32};
}

void ControllerConsoleTest::models()
{
    QFETCH(QString, controller);
    QFETCH(QString, picture);
    QFETCH(QSize, hint);
    QFETCH(QString, name);
    QFETCH(QList<int>, buttons);
    c->setTelemetry(telemetry(controller), {});
    QCOMPARE(c->pictureName(), picture);
    QCOMPARE(c->hasPicture(), !picture.isEmpty());
    QCOMPARE(c->sizeHint(), hint);
    QCOMPARE(c->accessibleName(), name);
    // Tries all four bits on every model, so a button the model lacks must give an empty
    // rectangle. For those present, the centre of buttonRect() must lead back to the same bit
    // through buttonAt(), which ties drawing and hit testing to one geometry.
    for (int bit : {16, 8, 2, 32}) {
        const QRectF r = c->buttonRect(bit);
        QCOMPARE(!r.isEmpty(), buttons.contains(bit));
        if (!r.isEmpty())
            QCOMPARE(c->buttonAt(r.center()), bit);
    }
    // the geometry maps the layout table's rectangles into the fitted picture
    const QRectF p = c->pictureRect();
    const QRectF s = c->pictureSourceRect();
    // Equal aspect ratios mean the source rectangle is scaled without distortion. The small
    // tolerance absorbs floating-point error in the division.
    QVERIFY(std::abs(p.width() / p.height() - s.width() / s.height()) < 1e-9);
    QVERIFY(p.width() <= 260 + 1e-9 && p.height() <= 350 + 1e-9);
    const QRectF d = c->displayRect();
    QVERIFY(p.contains(d));
    QCOMPARE(c->mapFromPicture(s), p);
}

// A bit of 0 means the key does nothing on that model. The same key can differ between models: Up
// gives 2 on IQ2 but 0 on NXT, and bit 32 is reached by Down on IQ2 but by Escape or Backspace on
// NXT.
void ControllerConsoleTest::keys_data()
{
    QTest::addColumn<QString>("controller");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("bit");
    QTest::newRow("SPIKE Left") << "SPIKE" << int(Qt::Key_Left) << 16;
    QTest::newRow("SPIKE Right") << "SPIKE" << int(Qt::Key_Right) << 8;
    QTest::newRow("SPIKE Enter") << "SPIKE" << int(Qt::Key_Return) << 0;
    QTest::newRow("SPIKE Escape") << "SPIKE" << int(Qt::Key_Escape) << 0;
    QTest::newRow("IQ2 Up") << "IQ2" << int(Qt::Key_Up) << 2;
    QTest::newRow("IQ2 Down") << "IQ2" << int(Qt::Key_Down) << 32;
    QTest::newRow("IQ2 Escape") << "IQ2" << int(Qt::Key_Escape) << 0;
    QTest::newRow("IQ1 Space") << "IQ1" << int(Qt::Key_Space) << 2;
    QTest::newRow("NXT Escape") << "NXT" << int(Qt::Key_Escape) << 32;
    QTest::newRow("NXT Backspace") << "NXT" << int(Qt::Key_Backspace) << 32;
    QTest::newRow("NXT Enter") << "NXT" << int(Qt::Key_Enter) << 2;
    QTest::newRow("NXT Up") << "NXT" << int(Qt::Key_Up) << 0;
    QTest::newRow("T2 Escape") << "T2" << int(Qt::Key_Escape) << 0;
    QTest::newRow("W2 Space") << "W2" << int(Qt::Key_Space) << 2;
}

void ControllerConsoleTest::keys()
{
    QFETCH(QString, controller);
    QFETCH(int, key);
    QFETCH(int, bit);
    c->setTelemetry(telemetry(controller), {});
    // The lookup depends on the current model, so the telemetry has to be set first. The spy below
    // then confirms that real key events follow the same mapping, with one press and one release
    // for a mapped key.
    QCOMPARE(c->buttonForKey(key), bit);
    QSignalSpy spy(c.get(), &ControllerConsole::buttonChanged);
    QTest::keyPress(c.get(), Qt::Key(key));
    QTest::keyRelease(c.get(), Qt::Key(key));
    if (bit)
        QCOMPARE(emissions(spy), (QList<Emission>{{bit, true}, {bit, false}}));
    else
        QCOMPARE(spy.count(), 0);
}

void ControllerConsoleTest::autoRepeatIsSilent()
{
    c->setTelemetry(telemetry("NXT"), {});
    QSignalSpy spy(c.get(), &ControllerConsole::buttonChanged);
    QTest::keyPress(c.get(), Qt::Key_Right);
    // Built by hand because the last constructor argument marks the event as auto-repeat, which
    // QTest::keyPress() does not offer. The widget must accept the repeat yet emit nothing; the
    // one emission expected is the first press, as the key is still held.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(c.get(), &repeat);
    QVERIFY(repeat.isAccepted());
    QCOMPARE(emissions(spy), (QList<Emission>{{8, true}}));
}

void ControllerConsoleTest::dragToAnotherButton()
{
    c->setTelemetry(telemetry("NXT"), {});
    QSignalSpy spy(c.get(), &ControllerConsole::buttonChanged);
    // The press belongs to the left button, so dragging onto the right one releases 16 and never
    // presses 8. The tooltip, in contrast, follows the pointer and ends up describing the right
    // button.
    QTest::mousePress(c.get(), Qt::LeftButton, {}, c->buttonRect(16).center().toPoint());
    QTest::mouseMove(c.get(), c->buttonRect(8).center().toPoint());
    QTest::mouseRelease(c.get(), Qt::LeftButton, {}, c->buttonRect(8).center().toPoint());
    QCOMPARE(emissions(spy), (QList<Emission>{{16, true}, {16, false}}));
    QCOMPARE(c->toolTip(), QStringLiteral("Вправо · →"));
}

void ControllerConsoleTest::keyKeepsBitAfterMouseRelease()
{
    c->setTelemetry(telemetry("NXT"), {});
    QSignalSpy spy(c.get(), &ControllerConsole::buttonChanged);
    // Key and mouse hold bit 2 at the same time. The mouse press adds no second emission, and its
    // release must not let go of the bit while the key is still down, so a single press is all
    // that is seen.
    QTest::keyPress(c.get(), Qt::Key_Return);
    QTest::mousePress(c.get(), Qt::LeftButton, {}, c->buttonRect(2).center().toPoint());
    QTest::mouseRelease(c.get(), Qt::LeftButton, {}, c->buttonRect(2).center().toPoint());
    QCOMPARE(emissions(spy), (QList<Emission>{{2, true}}));
    QCOMPARE(c->heldButtons(), 2);
}

void ControllerConsoleTest::robotSwitchReleasesFirst()
{
    c->setTelemetry(telemetry("NXT", 5), {});
    QList<QPair<int, int>> released;
    // Reads robotId() while the signal is being delivered. Getting 5 rather than 6 proves that the
    // releases go out before the widget takes over the new id, so they are still attributed to the
    // robot whose buttons were held.
    connect(c.get(), &ControllerConsole::buttonChanged, this, [&](int bit, bool pressed) {
        if (!pressed)
            released << qMakePair(bit, c->robotId());
    });
    QTest::keyPress(c.get(), Qt::Key_Left);
    QTest::keyPress(c.get(), Qt::Key_Escape);
    c->showDisplayZoom(); // releases too: press again
    // A QPointer turns null once the dialog is deleted, which is how the last check notices that
    // the window is gone. That check retries with the event loop running, since the deletion need
    // not be immediate.
    QPointer<QDialog> zoom = c->displayZoom();
    QVERIFY(zoom);
    released.clear();
    QTest::keyPress(c.get(), Qt::Key_Left);
    QTest::keyPress(c.get(), Qt::Key_Escape);
    c->setTelemetry(telemetry("NXT", 6), {});
    QCOMPARE(released, (QList<QPair<int, int>>{{16, 5}, {32, 5}})); // order 16, 8, 2, 32
    QCOMPARE(c->robotId(), 6);
    QTRY_VERIFY_WITH_TIMEOUT(!zoom, 60000); // the window closed with the old robot
}

void ControllerConsoleTest::spikeMatrix()
{
    const QJsonArray row{100, 0, 0, 0, 0};
    c->setTelemetry(telemetry("SPIKE", 1, {{"spike", QJsonObject{{"display", QJsonArray{row, row, row, row, row}}}}}),
                    {});
    const QImage nested = c->displayImage();
    QCOMPARE(nested.size(), QSize(5, 5));
    // The same 25 values without nesting, row after row: entry i * 5 + j is the pixel in column j
    // of row i, so entry 5 is pixel (0, 1). Both forms must give an identical image.
    QJsonArray flat;
    for (int i = 0; i < 5; ++i)
        for (const QJsonValue &v : row)
            flat.append(v);
    c->setTelemetry(telemetry("SPIKE", 1, {{"spike", QJsonObject{{"display", flat}}}}), {});
    QCOMPARE(c->displayImage(), nested);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(nested.pixel(0, i), qRgb(255, 255, 255));
        for (int j = 1; j < 5; ++j)
            QCOMPARE(nested.pixel(j, i), qRgb(0, 0, 0));
    }
    // a short array reads 0 for the missing entries
    c->setTelemetry(telemetry("SPIKE", 1, {{"spike", QJsonObject{{"display", QJsonArray{100}}}}}), {});
    QCOMPARE(c->displayImage().pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(c->displayImage().pixel(1, 0), qRgb(0, 0, 0));
}

// Levels are clamped to 0..100 and their fraction is cut off, not rounded: 49.9 gives 49, where
// rounding would give 50 and a lighter grey.
void ControllerConsoleTest::spikeLevels_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("level");
    QTest::newRow("150 shows as 100") << 150.0 << 100;
    QTest::newRow("-3 shows as 0") << -3.0 << 0;
    QTest::newRow("49.9 shows as 49") << 49.9 << 49;
    QTest::newRow("50") << 50.0 << 50;
}

void ControllerConsoleTest::spikeLevels()
{
    QFETCH(double, value);
    QFETCH(int, level);
    QJsonArray flat;
    flat.append(value);
    c->setTelemetry(telemetry("SPIKE", 1, {{"spike", QJsonObject{{"display", flat}}}}), {});
    // The expected grey takes the level as a fraction of 1, so 150 becomes 100 and then 1.0, which
    // is white. Only the first entry is supplied, hence the single pixel checked.
    const float f = float(level) / 100.0f;
    QCOMPARE(c->displayImage().pixel(0, 0), QColor::fromRgbF(f, f, f).rgb());
}

void ControllerConsoleTest::nxtFrames()
{
    const QRgb dark = qRgb(0x1b, 0x2b, 0x20), paper = qRgb(0xad, 0xbe, 0x8f);
    // pages: bit y mod 8 of byte (y / 8) * 100 + x
    QByteArray pages(800, '\0');
    // For y = 11 the page is 11 / 8 = 1 and the bit is 11 mod 8 = 3, so the byte is 1 * 100 + 7 =
    // 107. Eight pages of 100 columns make up the 800 bytes. The pixel above must stay paper,
    // which pins down the bit order.
    pages[1 * 100 + 7] = char(1 << 3); // pixel (7, 11)
    c->setTelemetry(
        telemetry("NXT", 1, {{"screenFrame", QString::fromLatin1(pages.toHex())}, {"screenEncoding", "nxt-pages"}}),
        {});
    QImage img = c->displayImage();
    QCOMPARE(img.size(), QSize(100, 64));
    QCOMPARE(img.pixel(7, 11), dark);
    QCOMPARE(img.pixel(7, 10), paper);
    // the same 800 bytes marked "ev3-rows" are not pages: the "screen" rows show instead
    c->setTelemetry(telemetry("NXT", 1,
                              {{"screenFrame", QString::fromLatin1(pages.toHex())},
                               {"screenEncoding", "ev3-rows"},
                               {"screen", QJsonArray{"A"}}}),
                    {});
    img = c->displayImage();
    // The pixel set in the frame bytes must not appear, while the dark rows at the top come from
    // the "A" in the first text row.
    QCOMPARE(img.pixel(7, 11), paper);
    QVERIFY(darkRows(img, 0, 9) > 0);
    // rows: 832 bytes whatever the encoding says; separators between digits are skipped
    QByteArray rows(832, '\0');
    // Each of the 64 rows takes 13 bytes, 832 in all, with the lowest bit leftmost. Byte 20 * 13 +
    // 2 is the third of row 20, and its bit 1 is x = 2 * 8 + 1 = 17.
    rows[20 * 13 + 2] = char(1 << 1); // pixel (17, 20)
    QString hex = QString::fromLatin1(rows.toHex(' '));
    c->setTelemetry(telemetry("NXT", 1, {{"screenFrame", hex}, {"screenEncoding", "nxt-pages"}}), {});
    img = c->displayImage();
    QCOMPARE(img.pixel(17, 20), dark);
    QCOMPARE(img.pixel(16, 20), paper);
    // a full EV3 frame shows its top-left 100 x 64
    Ev3ScreenFrame frame;
    // Column 99 is the last one shown and column 100 the first cut off. Setting both catches a
    // shift: if the picture moved one pixel left, column 98 would turn dark too.
    setScreenPixel(frame, 99, 63, PixelMode::Draw);
    setScreenPixel(frame, 100, 63, PixelMode::Draw);
    c->setTelemetry(telemetry("NXT", 1, {{"screenFrame", QString::fromStdString(encodeScreenRows(frame))}}), {});
    img = c->displayImage();
    QCOMPARE(img.pixel(99, 63), dark);
    QCOMPARE(img.pixel(98, 63), paper);
}

void ControllerConsoleTest::nxtTextRows()
{
    // Plain strings take successive rows 8 pixels apart. The object places its text at x =
    // 5000000, far outside the 100 pixels, and must leave no mark or disturb the other rows.
    const QJsonArray screen{"a", "b", "c", QJsonObject{{"x", 5000000}, {"text", "far"}}};
    c->setTelemetry(telemetry("NXT", 1, {{"screen", screen}}), {});
    const QImage img = c->displayImage();
    Ev3ScreenFrame expected;
    drawScreenText(expected, 0, 0, "a", ScreenFont::Normal, false);
    drawScreenText(expected, 0, 8, "b", ScreenFont::Normal, false);
    drawScreenText(expected, 0, 16, "c", ScreenFont::Normal, false);
    // Compares every pixel with text drawn by the shared screen routines, so the font, the row
    // positions and the absence of stray pixels are all checked at once.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 100; ++x)
            QCOMPARE(img.pixel(x, y) == qRgb(0x1b, 0x2b, 0x20), screenPixel(expected, x, y));
}

void ControllerConsoleTest::queltaRows()
{
    // T2 rows are 20 pixels high, so row 2 fills y 40 to 59. The key "x" is no number and row 40
    // would start at y = 800, below the 320-pixel image; the two empty bands checked below show
    // that neither is drawn.
    c->setTelemetry(telemetry("T2", 1, {{"displayRows", QJsonObject{{"2", "HELLO"}, {"x", "bad"}, {"40", "far"}}}}),
                    {});
    QImage img = c->displayImage();
    QCOMPARE(img.size(), QSize(240, 320));
    QCOMPARE(img.pixel(0, 0), qRgb(0xf1, 0xf4, 0xf5));
    QVERIFY(darkRows(img, 40, 60) > 0);
    QCOMPARE(darkRows(img, 0, 40), 0);
    QCOMPARE(darkRows(img, 60, 320), 0);

    // without "displayRows" the "screen" entries make the rows; a later one for a row wins
    const QJsonArray screen{QJsonObject{{"y", 1}, {"text", "first"}}, QJsonObject{{"y", 1}, {"text", "second"}}};
    c->setTelemetry(telemetry("W2", 1, {{"screen", screen}}), {});
    img = c->displayImage();
    QCOMPARE(img.size(), QSize(160, 128));
    // Gives only the winning text as row 1 and expects the same image as before, which proves that
    // "first" left nothing behind. W2 rows are 14 pixels high, so row 1 lies at y 14 to 27.
    c->setTelemetry(telemetry("W2", 1, {{"displayRows", QJsonObject{{"1", "second"}}}}), {});
    QCOMPARE(img, c->displayImage());
    QVERIFY(darkRows(img, 14, 28) > 0);
    QCOMPARE(darkRows(img, 0, 14), 0);
}

void ControllerConsoleTest::displayKeptWhileItsValuesStay()
{
    // Telemetry changes on every step; the display is made again only when
    // what it shows changes.
    c->setTelemetry(telemetry("T2", 1, {{"displayRows", QJsonObject{{"0", "A"}}}, {"time", 10}}), {});
    const QImage first = c->displayImage();
    c->setTelemetry(telemetry("T2", 1, {{"displayRows", QJsonObject{{"0", "A"}}}, {"time", 20}}), {});
    // An equal cacheKey means the two images share the same data, so this shows that the display
    // was not rebuilt, which comparing pixels could not tell.
    QCOMPARE(c->displayImage().cacheKey(), first.cacheKey());
    c->setTelemetry(telemetry("T2", 1, {{"displayRows", QJsonObject{{"0", "B"}}}, {"time", 30}}), {});
    QVERIFY(c->displayImage() != first);
}

void ControllerConsoleTest::vexAndQueltaImages()
{
    c->setTelemetry(telemetry("IQ2"), {});
    QImage img = c->displayImage();
    QCOMPARE(img.size(), QSize(160, 128));
    QCOMPARE(img.pixel(80, 60), qRgb(0, 0, 0));
    QImage screen(320, 240, QImage::Format_RGB32);
    screen.fill(Qt::red);
    // A supplied screen image is shown unchanged, at its own 320 x 240 size, in place of the 160 x
    // 128 black display used without one.
    c->setTelemetry(telemetry("IQ2"), screen);
    QCOMPARE(c->displayImage(), screen);
    c->setTelemetry(telemetry("W2"), screen);
    QCOMPARE(c->displayImage(), screen);
    // an NXT is no Quelta: its image comes from the telemetry
    c->setTelemetry(telemetry("NXT"), screen);
    QCOMPARE(c->displayImage().size(), QSize(100, 64));
}

void ControllerConsoleTest::displayWindow()
{
    c->setTelemetry(telemetry("SPIKE"), {});
    QTest::mouseDClick(c.get(), Qt::LeftButton, {}, c->displayRect().center().toPoint());
    QPointer<QDialog> zoom = c->displayZoom();
    QVERIFY(zoom);
    QCOMPARE(zoom->objectName(), QStringLiteral("controllerDisplayZoom"));
    QCOMPARE(zoom->windowTitle(), QStringLiteral("Матрица SPIKE · 5 × 5"));
    QLabel *label = zoom->findChild<QLabel *>(QStringLiteral("controllerDisplayZoomImage"));
    QVERIFY(label);
    // The matrix is enlarged by a whole factor, 5 * 70 = 350; the NXT screen further down gets 100
    // * 4 by 64 * 4.
    QCOMPARE(label->pixmap().size(), QSize(350, 350));
    const qint64 key = label->pixmap().cacheKey();
    c->setTelemetry(telemetry("SPIKE"), {}); // the same again: nothing refreshed
    QCOMPARE(label->pixmap().cacheKey(), key);
    // Only the time differs, yet the label gets a new pixmap: the window refreshes on any change
    // in the telemetry, unlike the display image, which is kept while its own values stay.
    c->setTelemetry(telemetry("SPIKE", 1, {{"time", 5}}), {});
    QVERIFY(label->pixmap().cacheKey() != key);
    // Asking again while the window is open must return the existing dialog, not a second one.
    c->showDisplayZoom();
    QCOMPARE(c->displayZoom(), zoom.data());
    zoom->close();
    QTRY_VERIFY_WITH_TIMEOUT(!zoom, 60000);

    c->setTelemetry(telemetry("NXT", 2), {});
    c->showDisplayZoom();
    QCOMPARE(c->displayZoom()->windowTitle(), QStringLiteral("Экран NXT · 100 × 64"));
    QCOMPARE(c->displayZoomLabel()->pixmap().size(), QSize(400, 256));
    c->setTelemetry(telemetry("IQ1", 3), {});
    // The new robot id closes the NXT window, so the display has to be opened again before its
    // title can be read.
    c->showDisplayZoom();
    QCOMPARE(c->displayZoom()->windowTitle(), QStringLiteral("Экран QUELTA IQ1"));
}

void ControllerConsoleTest::screenshots_data()
{
    QTest::addColumn<QString>("controller");
    for (const char *m : {"NXT", "SPIKE", "T2", "W2", "IQ2"})
        QTest::newRow(m) << QString::fromLatin1(m);
}

// Feeds every model the same telemetry, with text rows, a SPIKE matrix and a held left button, and
// lets each use what applies to it. The tint is checked on every run, whether or not a picture is
// saved.
void ControllerConsoleTest::screenshots()
{
    QFETCH(QString, controller);
    QJsonObject extra{{"screen", QJsonArray{"Привет", "QUELTA"}}, {"buttons", 16}};
    QJsonArray display;
    // Lights every third entry, 0, 3, 6 up to 24, which makes 9 of the 25 cells and a diagonal
    // pattern in the picture.
    for (int i = 0; i < 25; ++i)
        display.append(i % 3 ? 0 : 100);
    extra.insert("spike", QJsonObject{{"display", display},
                                      {"statusLight", QJsonObject{{"color", 0x00ff00}, {"brightness", 100}}}});
    c->setTelemetry(telemetry(controller, 1, extra), {});
    const QImage shot = c->grab().toImage();
    // Files are written only when this variable is set. The directory must already exist, because
    // QImage::save() does not create it.
    const QString out = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!out.isEmpty())
        shot.save(out + QStringLiteral("/console-") + controller + QStringLiteral(".png"));
    // the held left button is tinted; the widget corner shows no tint
    const QColor tinted = shot.pixelColor(c->buttonRect(16).center().toPoint());
    const QColor corner = shot.pixelColor(1, 1);
    QVERIFY(tinted != corner);
    QVERIFY2(tinted.blue() > tinted.red(), qPrintable(tinted.name()));
}

// Supplies main() with the application object the widget needs. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ControllerConsoleTest)
#include "tst_controllerconsole.moc"
