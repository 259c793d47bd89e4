/*
 * Draws a robot controller from a telemetry record, with a live screen and buttons that can be
 * pressed. setTelemetry stores the record, and most of the rest is worked out from it on demand:
 * model() picks a layout in picture pixels, and mapFromPicture turns that into widget coordinates
 * for painting and hit testing alike, so both agree. displayImage keeps the decoded screen for
 * paintEvent and the zoom window. Held buttons live in the base class, which gets its order, hit
 * test and key map from here. A change of robot lets go of them and closes the zoom before the new
 * record is stored.
 */
#include "simulation/ControllerConsole.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "simulation/ScreenItems.h"
#include "simulation/ViewPictures.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace studio {

namespace {

// Bit values rather than indexes, so they can be tested against a mask. The order decides which
// button wins a hit test and the order in which changes are said.
const int kOrder[4] = {16, 8, 2, 32};

// Pairs hex digits, high one first, and skips every other character, so separators may stand
// anywhere. "1f 0A" gives the bytes 0x1F and 0x0A; a single digit left over at the end is dropped.
QByteArray hexBytes(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    QByteArray out;
    out.reserve(latin.size() / 2);
    // -1 means that the next digit starts a new byte.
    int high = -1;
    for (char c : latin) {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.append(char(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

// Brightness as a whole number from 0 to 100 with the fraction cut off: 99.9 gives 99, -3 gives 0.
// Anything that is not a number reads as 0.
int spikeLevel(const QJsonValue &value)
{
    const double v = value.toDouble();
    if (!std::isfinite(v))
        return 0;
    // The inner clamp has to come first: converting a double beyond the range of int is undefined.
    return std::clamp(int(std::trunc(std::clamp(v, -1e6, 1e6))), 0, 100);
}

} // namespace

ControllerConsole::ControllerConsole(QWidget *parent)
    : ButtonPanel(parent)
{
    setObjectName(QStringLiteral("controllerConsole"));
    // Key presses reach the view only while it has the focus, which it can take by click or by
    // Tab.
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a mouse button is down, and the cursor and
    // hints in mouseMoveEvent would not follow a plain hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(minimumSizeHint());
}

ControllerConsole::~ControllerConsole() = default;

// Null until a zoom is opened and again once the closed dialog is deleted, because QPointer clears
// itself. setTelemetry also clears it when the robot changes.
QDialog *ControllerConsole::displayZoom() const
{
    return m_zoomWindow.data();
}

QLabel *ControllerConsole::displayZoomLabel() const
{
    return m_zoomLabel.data();
}

int ControllerConsole::robotId() const
{
    return wholeNumber(m_telemetry.value(QLatin1String("id")));
}

// A string in the record wins, even an empty one. Without it the platform decides: "T2" for
// Quelta, "NXT" for the rest.
QString ControllerConsole::controllerModel() const
{
    const QJsonValue c = m_telemetry.value(QLatin1String("controller"));
    if (c.isString())
        return c.toString();
    return recordPlatform(m_telemetry) == RobotPlatform::Quelta ? QStringLiteral("T2") : QStringLiteral("NXT");
}

// Worked out anew on each call, so it follows m_telemetry at once. The first match wins, and a key
// that none of the tests knows is laid out as Quelta.
ControllerConsole::Model ControllerConsole::model() const
{
    const QString key = controllerModel();
    if (isVexController(key))
        return Model::Vex;
    if (controllerOf(key) == Controller::Spike)
        return Model::Spike;
    if (controllerOf(key) == Controller::Nxt)
        return Model::Nxt;
    if (controllerOf(key) == Controller::W2)
        return Model::W2;
    return Model::Quelta;
}

// Depends on the model, so a change of model has to be followed by updateGeometry, as setTelemetry
// does.
QSize ControllerConsole::sizeHint() const
{
    return model() == Model::W2 ? QSize(280, 280) : QSize(260, 350);
}

QSize ControllerConsole::minimumSizeHint() const
{
    return {170, 210};
}

// The part of the picture that is shown, which is also the origin of the layout. W2 uses a crop
// out of a larger picture. Vex has no picture but is drawn in the same 960 by 1280 space as the
// others.
QRectF ControllerConsole::pictureSourceRect() const
{
    return model() == Model::W2 ? QRectF(273, 333, 522, 524) : QRectF(0, 0, 960, 1280);
}

// Where the screen lies, in picture pixels. The Spike area must stay square, since
// paintSpikeLights takes the cell size from its width alone: 300 / 5 gives 60 for each LED.
QRectF ControllerConsole::displaySourceRect() const
{
    switch (model()) {
    case Model::Nxt: return {269, 317, 417, 267};
    case Model::Spike: return {340, 490, 300, 300};
    case Model::W2: return {343, 375, 380, 288};
    case Model::Quelta: return {263, 228, 439, 586};
    case Model::Vex: return {122, 310, 716, 570};
    }
    return {};
}

// An empty rectangle means that the model lacks this button. Spike has only 16 and 8, while W2 and
// Quelta have no 32. Callers test for empty before they use the result.
QRectF ControllerConsole::buttonSourceRect(int bit) const
{
    switch (model()) {
    case Model::Nxt:
        switch (bit) {
        case 16: return {274, 719, 128, 124};
        case 8: return {550, 719, 128, 124};
        case 2: return {419, 720, 119, 121};
        case 32: return {419, 861, 119, 91};
        }
        break;
    case Model::Spike:
        switch (bit) {
        case 16: return {300, 897, 95, 92};
        case 8: return {580, 897, 95, 92};
        }
        break;
    case Model::W2:
        switch (bit) {
        case 16: return {357, 709, 84, 53};
        case 8: return {625, 709, 84, 53};
        case 2: return {484, 684, 96, 80};
        }
        break;
    case Model::Quelta:
        switch (bit) {
        case 16: return {307, 976, 117, 75};
        case 8: return {538, 976, 117, 75};
        case 2: return {421, 952, 120, 117};
        }
        break;
    case Model::Vex:
        switch (bit) {
        case 16: return {175, 1007, 128, 112};
        case 8: return {335, 1007, 128, 112};
        case 2: return {495, 1007, 128, 112};
        case 32: return {655, 1007, 128, 112};
        }
        break;
    }
    return {};
}

// The largest centred rectangle with the shape of the shown part and at least 4 pixels free on
// each side. In a widget of 260 by 350 the scale is min(252 / 960, 342 / 1280) = 0.2625, so the
// picture is 252 by 336 at (4, 7).
QRectF ControllerConsole::pictureRect() const
{
    const QRectF s = pictureSourceRect();
    // At least 1, so that a widget smaller than its margins still gets a positive scale.
    const double availW = std::max(1, width() - 8), availH = std::max(1, height() - 8);
    const double scale = std::min(availW / s.width(), availH / s.height());
    const double w = s.width() * scale, h = s.height() * scale;
    return QRectF((width() - w) / 2.0, (height() - h) / 2.0, w, h);
}

// Takes off the origin of the shown part before scaling. For W2 the picture point (273, 333)
// therefore lands on the top left corner of pictureRect, not somewhere inside it.
QRectF ControllerConsole::mapFromPicture(const QRectF &r) const
{
    const QRectF s = pictureSourceRect();
    const QRectF p = pictureRect();
    const double sx = p.width() / s.width(), sy = p.height() / s.height();
    return QRectF(p.x() + (r.x() - s.x()) * sx, p.y() + (r.y() - s.y()) * sy, r.width() * sx, r.height() * sy);
}

QRectF ControllerConsole::displayRect() const
{
    return mapFromPicture(displaySourceRect());
}

QRectF ControllerConsole::buttonRect(int bit) const
{
    const QRectF r = buttonSourceRect(bit);
    return r.isEmpty() ? QRectF() : mapFromPicture(r);
}

// Tests the same rectangles that paintEvent highlights. Where two overlap, the earlier one in
// kOrder wins: on Quelta, picture column 422 lies in both 16 (307 to 424) and 2 (421 to 541) and
// counts as 16.
int ControllerConsole::buttonAt(const QPointF &point) const
{
    for (int bit : kOrder) {
        const QRectF r = buttonRect(bit);
        if (!r.isEmpty() && r.contains(point))
            return bit;
    }
    return 0;
}

// The span points into a constant array of this file, so it stays valid after the return.
std::span<const int> ControllerConsole::buttonOrder() const
{
    return kOrder;
}

// The order of the tests matters: Vex claims Up and Down first, and Left and Right are shared by
// all models. What is left depends on the model, and 0 tells the caller that the key is no button
// here.
int ControllerConsole::buttonForKey(int key) const
{
    const Model m = model();
    if (m == Model::Vex && key == Qt::Key_Up)
        return 2;
    if (m == Model::Vex && key == Qt::Key_Down)
        return 32;
    if (key == Qt::Key_Left)
        return 16;
    if (key == Qt::Key_Right)
        return 8;
    // The hub has no enter button, so the keys below must not reach it.
    if (m == Model::Spike)
        return 0;
    if (key == Qt::Key_Enter || key == Qt::Key_Return || key == Qt::Key_Space)
        return 2;
    if (m == Model::Nxt && (key == Qt::Key_Escape || key == Qt::Key_Backspace))
        return 32;
    return 0;
}

QString ControllerConsole::buttonHint(int bit)
{
    switch (bit) {
    case 16: return Localization::tr("Влево · ←");
    case 8: return Localization::tr("Вправо · →");
    case 2: return Localization::tr("Ввод · Enter");
    case 32: return Localization::tr("Назад · Esc");
    default: return {};
    }
}

// The hint for the view as a whole. setTelemetry puts it back after mouseMoveEvent has shown the
// hint of a single button.
QString ControllerConsole::generalToolTip() const
{
    if (model() == Model::Spike)
        return Localization::tr("Кнопки хаба: ← и →. Двойной щелчок по матрице — увеличить.");
    return Localization::tr("Кнопки контроллера — мышь или клавиатура. Двойной щелчок по экрану — увеличить.");
}

// Takes over a new record and screen. The steps are in a fixed order: the old robot is let go
// while its record is still stored, then the new record goes in, and only then are the picture,
// texts and zoom derived from it.
void ControllerConsole::setTelemetry(const QJsonObject &telemetry, const QImage &screen)
{
    // cacheKey compares images by identity, without reading pixels. Copies that share their data
    // have the same key, so a repeated call with the same input costs no repaint.
    if (telemetry == m_telemetry && screen.cacheKey() == m_screen.cacheKey())
        return;
    static const QLatin1String identity[] = {QLatin1String("id"), QLatin1String("controller"),
                                             QLatin1String("platform")};
    // Must run before m_telemetry is overwritten, as it compares old with new. A key that appears
    // or vanishes counts as a change too, and one difference is enough.
    for (const QLatin1String &key : identity)
        if (telemetry.value(key) != m_telemetry.value(key)) {
            // A listener that asks for robotId() while the buttons are let go still gets the robot
            // they were pressed on.
            releaseButtons();
            if (m_zoomWindow)
                m_zoomWindow->close();
            // Closing only schedules the deletion, so the pointers are cleared by hand. Otherwise
            // refreshDisplayZoom below would draw the new robot into the old window.
            m_zoomWindow = nullptr;
            m_zoomLabel = nullptr;
            break;
        }
    m_telemetry = telemetry;
    m_screen = screen;

    // From here on model() and controllerModel() read the new record.
    const Model m = model();
    QString name;
    switch (m) {
    case Model::Nxt: name = QStringLiteral("nxt_brick.png"); break;
    case Model::Spike: name = QStringLiteral("spike_hub.png"); break;
    case Model::W2: name = QStringLiteral("ql_robot_w2.png"); break;
    case Model::Quelta: name = QStringLiteral("ql_controller.png"); break;
    case Model::Vex: break;
    }
    // Loads only when the name changes, not on every record. The scaled copy must go as well:
    // paintPicture checks just its size and would keep showing the old controller. Vex leaves the
    // name empty and so ends up with no picture.
    if (name != m_pictureName) {
        m_pictureName = name;
        m_scaledPicture = QImage();
        m_picture = name.isEmpty() ? QImage() : loadViewPicture(name, {QStringLiteral(":/images/") + name});
        updateGeometry();
    }
    const QString key = controllerModel();
    if (m == Model::Vex)
        setAccessibleName(vexIqGenerationTitle(key));
    else if (m == Model::Spike)
        setAccessibleName(Localization::tr("Хаб SPIKE · матрица 5 на 5"));
    else if (m == Model::Nxt)
        setAccessibleName(Localization::tr("Блок NXT · экран 100 на 64"));
    else
        setAccessibleName(Localization::tr("Контроллер QUELTA ") + key);
    setToolTip(generalToolTip());
    // Comes after both members are stored, since the zoom is filled through displayImage.
    refreshDisplayZoom();
    update();
}

// Makes the image anew only if there is none yet, one of the values below differs, or another
// screen image was handed in. The cache members are mutable so that const callers can fill it.
QImage ControllerConsole::displayImage() const
{
    // Telemetry changes on every step; the picture only with these values.
    const auto value = [this](const char *key) { return m_telemetry.value(QLatin1String(key)); };
    // Lists the telemetry values the image depends on. If makeDisplayImage starts to use another
    // one, it has to be added here, or the view keeps showing an outdated screen.
    const QJsonArray key{value("controller"),
                         value("platform"),
                         value("screenFrame"),
                         value("screenEncoding"),
                         value("screen"),
                         value("displayRows"),
                         m_telemetry.value(QLatin1String("spike")).toObject().value(QLatin1String("display"))};
    if (m_display.isNull() || key != m_displayKey || m_screen.cacheKey() != m_displayScreenKey) {
        m_display = makeDisplayImage();
        m_displayKey = key;
        m_displayScreenKey = m_screen.cacheKey();
    }
    return m_display;
}

namespace {

// The hub's 5×5 matrix, a grey pixel per LED by its brightness.
QImage spikeMatrixImage(const QJsonObject &telemetry)
{
    QImage image(5, 5, QImage::Format_RGB32);
    const QJsonArray a = telemetry.value(QLatin1String("spike")).toObject().value(QLatin1String("display")).toArray();
    // Five entries are read as five rows, anything else as one flat list by rows, where the LED in
    // row 2, column 3 is entry 13. An entry that does not exist reads as undefined and gives a
    // dark LED.
    const bool nested = a.size() == 5;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            QJsonValue v;
            if (nested && a.at(i).isArray())
                v = a.at(i).toArray().at(j);
            else
                v = a.at(5 * i + j);
            const int level = spikeLevel(v);
            const float f = float(level) / 100.0f;
            // setPixel takes the column first, so j is x and i is y.
            image.setPixel(j, i, QColor::fromRgbF(f, f, f).rgb());
        }
    return image;
}

// The NXT's 100×64 screen from its frame (pages or rows of bits), else from
// the drawn rows or items.
QImage nxtScreenImage(const QJsonObject &telemetry)
{
    QImage image(100, 64, QImage::Format_RGB32);
    image.fill(QColor(0xad, 0xbe, 0x8f));
    const QRgb dark = QColor(0x1b, 0x2b, 0x20).rgb();
    const QString text = telemetry.value(QLatin1String("screenFrame")).toString();
    const QString encoding = telemetry.value(QLatin1String("screenEncoding")).toString();
    const QByteArray bytes = hexBytes(text);
    // 800 bytes are 8 pages of 100 columns, each byte holding 8 pixels from top to bottom. This
    // form also needs a fitting or empty encoding.
    const bool pages = bytes.size() == 800 && (encoding.isEmpty() || encoding == QLatin1String("nxt-pages"));
    // 832 bytes are 64 rows of 13 bytes, because 100 bits need 13 bytes with four bits left over.
    const bool rows = bytes.size() == 832;
    Ev3ScreenFrame frame;
    // The frame is filled only when neither byte form fits. The text is tried as rows first, and
    // the item list is drawn if that fails.
    if (!pages && !rows && !decodeScreenRows(frame, text.toLatin1().toStdString()))
        drawScreenItems(frame, telemetry.value(QLatin1String("screen")).toArray(), 8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 100; ++x) {
            bool on = false;
            // The lowest bit is the top pixel of the page: x 5, y 10 is bit 2 of byte 105. In the
            // row form below the lowest bit is the leftmost pixel: x 10, y 2 is bit 2 of byte 27.
            if (pages)
                on = (uchar(bytes[(y / 8) * 100 + x]) >> (y % 8)) & 1;
            else if (rows)
                on = (uchar(bytes[y * 13 + x / 8]) >> (x % 8)) & 1;
            else
                on = screenPixel(frame, x, y);
            if (on)
                image.setPixel(x, y, dark);
        }
    return image;
}

// A Quelta controller's text rows, by row number, from "displayRows" or
// else from the screen list.
QImage textScreenImage(const QJsonObject &telemetry, bool w2)
{
    QImage image(w2 ? 160 : 240, w2 ? 128 : 320, QImage::Format_RGB32);
    image.fill(QColor(0xf1, 0xf4, 0xf5));
    QJsonObject rows = telemetry.value(QLatin1String("displayRows")).toObject();
    // Builds the same map from row number to text out of the list. A plain string takes its
    // position as row, an object its "y". A later entry for the same row replaces the earlier one.
    if (rows.isEmpty()) {
        const QJsonArray screen = telemetry.value(QLatin1String("screen")).toArray();
        for (qsizetype n = 0; n < screen.size(); ++n) {
            const QJsonValue e = screen.at(n);
            if (e.isString())
                rows.insert(QString::number(n), e);
            else if (e.isObject())
                rows.insert(QString::number(wholeNumber(e.toObject().value(QLatin1String("y")))),
                            e.toObject().value(QLatin1String("text")));
        }
    }
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    // Set in pixels, not points, so the text keeps its size against the fixed image whatever the
    // screen's resolution.
    font.setPixelSize(w2 ? 10 : 14);
    p.setFont(font);
    p.setPen(QColor(0x15, 0x23, 0x2d));
    const int rowHeight = w2 ? 14 : 20;
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        bool ok = false;
        const int row = it.key().toInt(&ok, 10);
        // Keys that are not numbers are skipped. Rows up to 31 pass, though rows beyond the
        // image's height are clipped away: at 20 pixels a row, 320 pixels hold rows 0 to 15.
        if (!ok || row < 0 || row > 31)
            continue;
        // The cut keeps a very long string from slowing down the text layout; a value that is not
        // a string leaves its row blank.
        const QString text = it.value().isString() ? it.value().toString().left(500) : QString();
        p.drawText(QRect(4, row * rowHeight, image.width() - 8, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    return image;
}

} // namespace

// Chooses the source of the screen. Vex shows the supplied image or plain black, and a Quelta
// record prefers a supplied image too. Otherwise the screen is drawn from telemetry in the form
// the model needs.
QImage ControllerConsole::makeDisplayImage() const
{
    const Model m = model();
    if (m == Model::Vex) {
        if (!m_screen.isNull())
            return m_screen;
        QImage black(160, 128, QImage::Format_RGB32);
        black.fill(Qt::black);
        return black;
    }
    if (recordPlatform(m_telemetry) == RobotPlatform::Quelta && !m_screen.isNull())
        return m_screen;
    if (m == Model::Spike)
        return spikeMatrixImage(m_telemetry);
    if (m == Model::Nxt)
        return nxtScreenImage(m_telemetry);
    return textScreenImage(m_telemetry, m == Model::W2);
}

// Paints from back to front: body, screen, then the highlights of pressed buttons, which must come
// last to lie over the picture.
void ControllerConsole::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const Model m = model();
    const QRectF pr = pictureRect();
    if (m == Model::Vex) {
        paintVexBody(p, pr);
    } else if (m_picture.isNull()) {
        // Only the body is replaced by this text. Screen and highlights still follow, since their
        // places come from the layout and not from the loaded picture.
        p.setPen(palette().color(QPalette::Text));
        p.drawText(rect(), Qt::AlignCenter, Localization::tr("Изображение контроллера недоступно"));
    } else {
        paintPicture(p, pr);
    }

    const QImage screen = displayImage();
    const QRectF d = displayRect();
    if (m == Model::Spike) {
        paintSpikeLights(p, screen, d);
    } else {
        // Without smoothing, the few pixels of the screen stay sharp squares when enlarged.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(d, screen);
    }

    // Joins the buttons held in this view with those the record reports. 16 held here and 2 in the
    // record give 18, which lights both.
    const int bits = heldButtons() | wholeNumber(m_telemetry.value(QLatin1String("buttons")));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(39, 142, 212, 110));
    for (int bit : kOrder) {
        const QRectF r = buttonRect(bit);
        if ((bits & bit) && !r.isEmpty())
            p.drawRoundedRect(r, 4, 4);
    }
}

// Draws the whole body from shapes, in the same picture coordinates as the other layouts, so title
// and buttons scale with the widget.
void ControllerConsole::paintVexBody(QPainter &p, const QRectF &pr) const
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0x58, 0x67, 0x70), 2));
    p.setBrush(QColor(0x28, 0x35, 0x3e));
    p.drawRoundedRect(pr.adjusted(6, 5, -6, -5), 18, 18);
    p.setPen(QColor(0xee, 0xf3, 0xee));
    p.drawText(mapFromPicture(QRectF(122, 115, 716, 130)), Qt::AlignCenter, vexIqGenerationTitle(controllerModel()));
    // On this model the bits 2 and 32 are the up and down buttons, which matches the keys in
    // buttonForKey.
    static const std::pair<int, const char *> labels[] = {{16, "←"}, {8, "→"}, {2, "↑"}, {32, "↓"}};
    for (const auto &[bit, label] : labels) {
        const QRectF r = buttonRect(bit);
        p.setBrush(QColor(0x39, 0x4d, 0x57));
        p.drawRoundedRect(r, 6, 6);
        p.drawText(r, Qt::AlignCenter, QString::fromUtf8(label));
    }
}

void ControllerConsole::paintPicture(QPainter &p, const QRectF &pr)
{
    // scaled once per size, not on every repaint
    const QSize scaledSize = pr.size().toSize() * devicePixelRatio();
    // Compared in device pixels: a picture rectangle of 252 by 336 at a ratio of 2 needs 504 by
    // 672. setTelemetry empties the image to force this step for a new controller.
    if (m_scaledPicture.size() != scaledSize || m_scaledPicture.isNull()) {
        m_scaledPicture = m_picture.copy(pictureSourceRect().toRect())
                              .scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Makes the painter take the 504 by 672 pixels as 252 by 336 logical ones; otherwise the
        // picture would be drawn twice as large.
        m_scaledPicture.setDevicePixelRatio(devicePixelRatio());
    }
    // At its own size on the device pixel grid: a plain copy, where
    // drawing into the fractional rectangle would resample it again.
    const double ratio = devicePixelRatio();
    // At a ratio of 2, an x of 4.3 becomes 8.6, then 9 device pixels, which is 4.5 in logical
    // units.
    p.drawImage(QPointF(std::round(pr.x() * ratio) / ratio, std::round(pr.y() * ratio) / ratio), m_scaledPicture);
}

// Reads the 5 by 5 image as brightness, one pixel for each LED, then adds the status light as a
// ring around the centre button.
void ControllerConsole::paintSpikeLights(QPainter &p, const QImage &screen, const QRectF &d) const
{
    const double cell = d.width() / 5;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const QRgb px = screen.pixel(j, i);
            // The weights add up to 32, so a grey pixel gives back its own value and the result
            // runs from 0 to 1.
            const double level = ((11 * qRed(px) + 16 * qGreen(px) + 5 * qBlue(px)) / 32) / 255.0;
            const QRectF led(d.x() + j * cell + 0.2 * cell, d.y() + i * cell + 0.2 * cell, 0.6 * cell, 0.6 * cell);
            // A lit LED leaves its own opacity behind, so it is reset before the next unlit base
            // is drawn.
            p.setOpacity(1);
            p.setBrush(QColor(0xd6, 0xd9, 0xd8));
            p.drawRoundedRect(led, 0.14 * cell, 0.14 * cell);
            if (level > 0) {
                // Brightness is shown by how strongly the warm colour covers the grey base.
                p.setOpacity(level);
                p.setBrush(QColor(0xff, 0xf1, 0xb1));
                p.drawRoundedRect(led, 0.14 * cell, 0.14 * cell);
            }
        }
    p.setOpacity(1);
    const QJsonObject light =
        m_telemetry.value(QLatin1String("spike")).toObject().value(QLatin1String("statusLight")).toObject();
    const double brightness = light.value(QLatin1String("brightness")).toDouble();
    // A record without a status light reads as brightness 0 and gets no ring.
    if (brightness > 0) {
        // White if no colour is given; the mask below keeps just the 24 colour bits.
        const int rgb = light.value(QLatin1String("color")).toInt(16777215);
        const QRectF ring = mapFromPicture(QRectF(416, 877, 144, 144));
        p.setOpacity(std::clamp(brightness / 100.0, 0.0, 1.0));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgb(QRgb(rgb & 0xFFFFFF)), std::max(1.0, ring.width() * 0.07)));
        p.drawEllipse(ring);
        p.setOpacity(1);
    }
    p.restore();
}

// Keeps cursor, hint and held button in step with the pointer. Passing 0 to followPointer when no
// button is below lets go of the one held by the mouse.
void ControllerConsole::mouseMoveEvent(QMouseEvent *event)
{
    const int b = buttonAt(event->position());
    setCursor(b || displayRect().contains(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (b)
        setToolTip(buttonHint(b));
    followPointer(b);
    QWidget::mouseMoveEvent(event);
}

void ControllerConsole::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && displayRect().contains(event->position())) {
        showDisplayZoom();
        event->accept();
        return;
    }
    // The base handler treats the event as a press. That way the second of two quick clicks on a
    // button still counts.
    QWidget::mouseDoubleClickEvent(event);
}

// Opens the zoom or brings the open one to the front, so there is one at most. It is not modal and
// goes on following the telemetry.
void ControllerConsole::showDisplayZoom()
{
    // The zoom window takes the focus, so nothing may stay held here.
    releaseButtons();
    if (m_zoomWindow) {
        m_zoomWindow->show();
        m_zoomWindow->raise();
        m_zoomWindow->activateWindow();
        return;
    }
    const Model m = model();
    // Qt::Window makes it a window of its own, while the parent still deletes it together with the
    // view.
    auto *dialog = new QDialog(this, Qt::Window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("controllerDisplayZoom"));
    if (m == Model::Spike)
        dialog->setWindowTitle(Localization::tr("Матрица SPIKE · 5 × 5"));
    else if (m == Model::Nxt)
        dialog->setWindowTitle(Localization::tr("Экран NXT · 100 × 64"));
    else
        dialog->setWindowTitle(Localization::tr("Экран QUELTA ") + controllerModel());
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("controllerDisplayZoomImage"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    buttons->button(QDialogButtonBox::Close)->setText(Localization::tr("Закрыть"));
    // The Close button has the reject role, so its click arrives as rejected. With
    // WA_DeleteOnClose this also deletes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Both pointers must be set before the refresh, which returns at once without a label.
    m_zoomWindow = dialog;
    m_zoomLabel = label;
    refreshDisplayZoom();
    dialog->show();
}

// Does nothing while no zoom is open, so setTelemetry can call it each time.
void ControllerConsole::refreshDisplayZoom()
{
    if (!m_zoomLabel)
        return;
    const QSize box = model() == Model::Spike ? QSize(350, 350) : QSize(400, 320);
    // Keeps the shape and sharp pixels: 100 by 64 grows four times to 400 by 256, and an LED of
    // the 5 by 5 matrix becomes 70 pixels wide.
    m_zoomLabel->setPixmap(QPixmap::fromImage(displayImage().scaled(box, Qt::KeepAspectRatio, Qt::FastTransformation)));
}

} // namespace studio
