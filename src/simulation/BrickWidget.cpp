/*
 * Paints the EV3 brick from the latest telemetry object, finds which button lies under the pointer
 * and opens an enlarged view of the screen. Shapes are kept in the picture's own coordinates:
 * painting scales the painter to brickRect(), and hit tests run the same mapping backwards through
 * toPicture(), so what is drawn and what is clickable agree. setTelemetry() stores the new state,
 * feeds the zoom view if one is open and asks for a repaint. Held buttons are tracked by the
 * ButtonPanel base. The scaled picture, the screen and the status light are cached between
 * repaints, each under the values it was drawn from.
 */
#include "simulation/BrickWidget.h"

#include "core/Localization.h"
#include "simulation/ScreenItems.h"
#include "simulation/ViewPictures.h"

#include <QDialog>
#include <QDialogButtonBox>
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

constexpr double kPictureWidth = 960;
constexpr double kPictureHeight = 1280;
const QRectF kLcdRect(282, 193, 447, 285);
// Centred in the LCD rectangle, with square pixels: 362.953125 / 178 and 261 / 128 are both
// 2.0390625. Changing one side alone would distort the screen.
const QRectF kScreenRect(324.0234375, 205, 362.953125, 261);
const QColor kInk(23, 35, 20, 255);
// Shared by painting, hit testing and buttonOrder(); a bit missing here would be neither drawn as
// pressed nor clickable.
const int kBits[6] = {1, 2, 4, 8, 16, 32};

QPainterPath polygonPath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

QPainterPath roundedPath(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Bit 0, the result of buttonAt() away from the buttons, falls to the default and gives the
// general hint.
QString buttonTooltip(int bit)
{
    switch (bit) {
    case 1: return Localization::tr("Вверх · ↑");
    case 2: return Localization::tr("Ввод · Enter");
    case 4: return Localization::tr("Вниз · ↓");
    case 8: return Localization::tr("Вправо · →");
    case 16: return Localization::tr("Влево · ←");
    case 32: return Localization::tr("Назад · Esc");
    default: return Localization::tr("Кнопки EV3 — мышь или клавиатура. Двойной щелчок по экрану — увеличить экран.");
    }
}

// Several keys may share a button. 0 means the key is not the brick's, and ButtonPanel then hands
// the event on to QWidget.
int keyButton(int key)
{
    switch (key) {
    case Qt::Key_Up: return 1;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: return 2;
    case Qt::Key_Down: return 4;
    case Qt::Key_Right: return 8;
    case Qt::Key_Left: return 16;
    case Qt::Key_Escape:
    case Qt::Key_Backspace: return 32;
    default: return 0;
    }
}

} // namespace

// An unknown bit gives an empty path, which contains no point and fills nothing.
QPainterPath BrickWidget::buttonShape(int bit)
{
    switch (bit) {
    case 1:
        return polygonPath({{428, 758},
                            {405, 735},
                            {463, 670},
                            {548, 670},
                            {606, 735},
                            {581, 759},
                            {581, 805},
                            {562, 805},
                            {562, 788},
                            {549, 767},
                            {463, 767},
                            {448, 786},
                            {448, 805},
                            {428, 805}});
    case 2: return roundedPath(QRectF(465, 776, 81, 79), 5);
    case 4:
        return polygonPath({{428, 827},
                            {448, 827},
                            {448, 846},
                            {465, 869},
                            {548, 869},
                            {563, 848},
                            {563, 827},
                            {581, 827},
                            {581, 874},
                            {606, 900},
                            {549, 961},
                            {464, 961},
                            {405, 900},
                            {428, 875}});
    case 8: return roundedPath(QRectF(599, 775, 109, 81), 40);
    case 16: return roundedPath(QRectF(303, 775, 109, 81), 40);
    case 32: return polygonPath({{228, 619}, {379, 619}, {379, 655}, {344, 691}, {241, 691}, {229, 681}});
    default: return {};
    }
}

BrickWidget::BrickWidget(QWidget *parent)
    : ButtonPanel(parent)
{
    setObjectName(QStringLiteral("ev3Brick"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events arrive only while a mouse button is down, and the cursor and
    // tooltip would not follow a plain hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(minimumSizeHint());
    setAccessibleName(Localization::tr("Кирпич EV3"));
    setAccessibleDescription(
        Localization::tr("Экран 178 на 128 точек и шесть кнопок. Стрелки, Enter и Esc управляют кирпичом. "
                         "Двойной щелчок по экрану открывает увеличенный просмотр."));
    setToolTip(buttonTooltip(0));
    m_picture = loadViewPicture(QStringLiteral("ev3_brick.png"), {QStringLiteral(":/images/ev3_brick.png"),
                                                                  QStringLiteral(":/studio/images/ev3_brick.png")});
    // The outline around the button cluster that the status light fills and strokes, in picture
    // coordinates.
    m_lightPath =
        polygonPath({{461, 661}, {551, 661}, {640, 750}, {640, 881}, {551, 971}, {461, 971}, {370, 881}, {370, 750}});
}

BrickWidget::~BrickWidget() = default;

// Null before the first zoom and again once the dialog is closed and deleted, since the pointer is
// a QPointer.
QDialog *BrickWidget::zoomDialog() const
{
    return m_zoomDialog.data();
}

QSize BrickWidget::sizeHint() const
{
    return {300, 400};
}

QSize BrickWidget::minimumSizeHint() const
{
    return {180, 240};
}

int BrickWidget::robotId() const
{
    return wholeNumber(m_telemetry.value(QLatin1String("id")));
}

// Fits the picture inside a margin of 4 on each side, keeps its proportions and centres it. A 408
// × 408 widget leaves 400 × 400, the scale is min(0.4167, 0.3125), and the result is 300 × 400 at
// (54, 4). A widget with no room inside the margins gives an empty rectangle, which callers must
// expect.
QRectF BrickWidget::brickRect() const
{
    const double availW = width() - 8.0, availH = height() - 8.0;
    if (availW <= 0 || availH <= 0)
        return {};
    const double scale = std::min(availW / kPictureWidth, availH / kPictureHeight);
    const double w = kPictureWidth * scale, h = kPictureHeight * scale;
    return QRectF((width() - w) / 2.0, (height() - h) / 2.0, w, h);
}

QRectF BrickWidget::screenRect() const
{
    const QRectF b = brickRect();
    const double sx = b.width() / kPictureWidth, sy = b.height() / kPictureHeight;
    return QRectF(b.left() + kScreenRect.left() * sx, b.top() + kScreenRect.top() * sy, kScreenRect.width() * sx,
                  kScreenRect.height() * sy);
}

// The inverse of the painter's mapping: with the brick at (54, 4) and 300 × 400 in size, the point
// (204, 204) becomes (480, 640). The empty check also keeps the divisions below from dividing by
// zero. Callers must test inside, because the point returned for a miss, (0, 0), is also a real
// corner of the picture.
QPointF BrickWidget::toPicture(const QPointF &point, bool *inside) const
{
    const QRectF b = brickRect();
    *inside = !b.isEmpty() && b.contains(point);
    if (!*inside)
        return {};
    return {kPictureWidth * (point.x() - b.left()) / b.width(), kPictureHeight * (point.y() - b.top()) / b.height()};
}

int BrickWidget::buttonForKey(int key) const
{
    return keyButton(key);
}

std::span<const int> BrickWidget::buttonOrder() const
{
    return kBits;
}

// Tests the exact outlines, so the gaps between buttons and the bare casing give 0.
int BrickWidget::buttonAt(const QPointF &point) const
{
    bool inside = false;
    const QPointF p = toPicture(point, &inside);
    if (!inside)
        return 0;
    for (int bit : kBits)
        if (buttonShape(bit).contains(p))
            return bit;
    return 0;
}

// Uses the whole LCD rectangle, which is larger than the drawn screen, so its border reacts to the
// double click as well.
bool BrickWidget::isOverScreen(const QPointF &point) const
{
    bool inside = false;
    const QPointF p = toPicture(point, &inside);
    return inside && kLcdRect.contains(p);
}

QImage BrickWidget::renderScreen() const
{
    Ev3ScreenFrame frame;
    const QString text = m_telemetry.value(QLatin1String("screenFrame")).toString();
    // A frame that decodes wins. Otherwise the text items are drawn, which is why screen_text
    // clears the frame on an EV3.
    if (!decodeScreenRows(frame, text.toLatin1().toStdString()))
        drawScreenItems(frame, m_telemetry.value(QLatin1String("screen")).toArray(), 10);
    QImage image(kEv3ScreenWidth, kEv3ScreenHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The ink is opaque, so its plain value is also its premultiplied one and can be written
    // straight into the scan lines. A translucent ink would need qPremultiply first.
    const QRgb ink = kInk.rgba();
    for (int y = 0; y < kEv3ScreenHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kEv3ScreenWidth; ++x)
            if (screenPixel(frame, x, y))
                line[x] = ink;
    }
    return image;
}

// Unchanged telemetry returns early and costs no repaint.
void BrickWidget::setTelemetry(const QJsonObject &telemetry)
{
    if (telemetry == m_telemetry)
        return;
    static const QLatin1String identity[] = {QLatin1String("id"), QLatin1String("controller"),
                                             QLatin1String("platform")};
    for (const QLatin1String &key : identity)
        if (telemetry.value(key) != m_telemetry.value(key)) {
            // Runs before m_telemetry is replaced, so a receiver of the release signals that asks
            // for robotId() still gets the robot whose buttons were held. One release covers all
            // buttons, hence the break.
            releaseButtons();
            break;
        }
    m_telemetry = telemetry;
    if (m_zoomView)
        m_zoomView->setImage(renderScreen());
    update();
}

void BrickWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (m_picture.isNull()) {
        p.setPen(palette().color(QPalette::Text));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                   Localization::tr("Не найден resources/images/ev3_brick.png"));
        return;
    }
    const QRectF b = brickRect();
    if (b.isEmpty())
        return;
    // Drawn before the transform below because it works in widget coordinates; everything after
    // the scale uses picture coordinates.
    paintPicture(p, b);
    p.translate(b.topLeft());
    p.scale(b.width() / kPictureWidth, b.height() / kPictureHeight);
    paintStatusLight(p);
    // Buttons held in this panel and buttons the telemetry reports as down are both highlighted.
    const int held = heldButtons() | wholeNumber(m_telemetry.value(QLatin1String("buttons")));
    for (int bit : kBits)
        if (held & bit)
            p.fillPath(buttonShape(bit), QColor(42, 124, 166, 125));
    paintScreen(p);
}

void BrickWidget::paintPicture(QPainter &p, const QRectF &b) const
{
    // scaled once per size, not on every repaint
    const QSize scaledSize = b.size().toSize() * devicePixelRatio();
    // The picture is loaded once in the constructor, so its target size is enough of a cache key.
    if (m_scaledPicture.size() != scaledSize) {
        m_scaledPicture = m_picture.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Tells the painter that these are device pixels. Without it the picture would be drawn at
        // twice its size on a display with ratio 2.
        m_scaledPicture.setDevicePixelRatio(devicePixelRatio());
    }
    // At its own size on the device pixel grid: a plain copy, where drawing
    // into the fractional rectangle would resample the picture again.
    const double ratio = devicePixelRatio();
    p.drawImage(QPointF(std::round(b.x() * ratio) / ratio, std::round(b.y() * ratio) / ratio), m_scaledPicture);
}

void BrickWidget::paintStatusLight(QPainter &p) const
{
    const int led = wholeNumber(m_telemetry.value(QLatin1String("led")));
    const double time = m_telemetry.value(QLatin1String("time")).toDouble();
    if (led <= 0)
        return;
    static const QColor colours[3] = {QColor(61, 236, 89), QColor(250, 53, 43), QColor(255, 154, 30)};
    // Modes repeat green, red, orange in threes: mode 5 gives (5 - 1) % 3 = 1, red.
    QColor colour = colours[(led - 1) % 3];
    // Modes 4–6 are dark in every second interval of 250: time 300 falls in interval 1 and is
    // hidden, time 500 in interval 2 and is shown.
    const bool hidden = led >= 4 && led <= 6 && (long long)std::floor(time / 250.0) % 2 != 0;
    double g = 1;
    // Modes 7–9 swing between 0.12 and 1 over a period of 1500: time 0 gives 0.12 and time 750
    // gives 1. The alphas are cut to whole numbers below, so 0.12 becomes 5, 7 and 29, and the
    // same triples come back each period for the image cache to find.
    if (led > 6)
        g = 0.12 + (0.5 - 0.5 * std::cos(2 * M_PI * time / 1500.0)) * 0.88;
    if (!hidden)
        drawStatusLight(p, colour, {int(std::floor(45 * g)), int(std::floor(65 * g)), int(std::floor(245 * g))});
}

void BrickWidget::paintScreen(QPainter &p) const
{
    p.save();
    // The screen lies inside the LCD's rounded rectangle, so the clip (a
    // costly path clip) only matters if that ever changes.
    static const bool clipNeeded = [] {
        QPainterPath lcd;
        lcd.addRoundedRect(kLcdRect, 19, 19);
        return !lcd.contains(kScreenRect);
    }();
    if (clipNeeded) {
        QPainterPath clip;
        clip.addRoundedRect(kLcdRect, 19, 19);
        p.setClipPath(clip);
    }
    // The device transform includes the display's pixel ratio, so the lengths measured from the
    // mapped corners are in real pixels. Using hypot keeps them right even under a rotated
    // painter.
    const QTransform t = p.deviceTransform();
    const QPointF tl = t.map(kScreenRect.topLeft()), tr = t.map(kScreenRect.topRight()),
                  bl = t.map(kScreenRect.bottomLeft());
    const double sx = std::hypot(tr.x() - tl.x(), tr.y() - tl.y()) / kEv3ScreenWidth;
    const double sy = std::hypot(bl.x() - tl.x(), bl.y() - tl.y()) / kEv3ScreenHeight;
    // Below one device pixel per screen pixel, plain sampling would drop rows and columns, so the
    // screen is averaged down. A brick 300 wide at ratio 1 gives about 0.64 and a 113 × 82 image;
    // at ratio 2 it gives about 1.27 and the image stays 178 × 128. The invalid QSize used then
    // keeps the cached image valid while the widget is resized.
    const bool smooth = std::min(sx, sy) < 1;
    const QSize size = smooth ? QSize(std::max(1, int(std::lround(kEv3ScreenWidth * sx))),
                                      std::max(1, int(std::lround(kEv3ScreenHeight * sy))))
                              : QSize();
    const QJsonValue frameKey = m_telemetry.value(QLatin1String("screenFrame"));
    const QJsonValue itemsKey = m_telemetry.value(QLatin1String("screen"));
    // Telemetry can change, its time for instance, without touching the screen; comparing just
    // these values avoids decoding and scaling again for such repaints.
    if (m_screenImage.isNull() || size != m_screenSizeKey || frameKey != m_screenFrameKey
        || itemsKey != m_screenItemsKey) {
        m_screenImage = renderScreen();
        if (smooth)
            m_screenImage = m_screenImage.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_screenSizeKey = size;
        m_screenFrameKey = frameKey;
        m_screenItemsKey = itemsKey;
    }
    // Off when enlarging, so that screen pixels keep hard edges.
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.drawImage(kScreenRect, m_screenImage);
    p.restore();
}

void BrickWidget::drawStatusLight(QPainter &p, const QColor &colour, const std::array<int, 3> &alphas) const
{
    // The glow (a fill and two wide antialiased strokes, all of one colour)
    // is drawn once into an image per colour, alphas and transform, which
    // keeps repaints cheap; a pulsing light cycles through a few dozen.
    const QTransform t = p.deviceTransform();
    // Compares the six affine values exactly. A resize or a move of the brick therefore makes new
    // entries, and the old ones leave as the list fills.
    const auto same = [&](const LightImage &l) {
        return l.colour == colour.rgba() && l.alphas == alphas && l.transform.m11() == t.m11()
               && l.transform.m12() == t.m12() && l.transform.m21() == t.m21() && l.transform.m22() == t.m22()
               && l.transform.dx() == t.dx() && l.transform.dy() == t.dy();
    };
    auto found = std::find_if(m_lightImages.begin(), m_lightImages.end(), same);
    if (found == m_lightImages.end()) {
        // The wide pen of 22 reaches 11 beyond the path; 12 leaves one more for antialiasing. The
        // margin is in picture units and is mapped with the path, then rounded outwards to whole
        // pixels so that nothing is cut off.
        const QRect area = t.mapRect(m_lightPath.boundingRect().adjusted(-12, -12, 12, 12)).toAlignedRect();
        LightImage light{colour.rgba(), alphas, t, area, QImage(area.size(), QImage::Format_ARGB32_Premultiplied)};
        light.image.fill(Qt::transparent);
        QPainter q(&light.image);
        q.setRenderHint(QPainter::Antialiasing, true);
        // Applies the painter's transform first and then shifts the area's corner to the image's
        // origin. Swapping the factors would scale the shift too.
        q.setTransform(t * QTransform::fromTranslate(-area.x(), -area.y()));
        // Painted from broad to narrow, so the brightest stroke ends on top of the glow.
        QColor fill = colour;
        fill.setAlpha(alphas[0]);
        q.fillPath(m_lightPath, fill);
        QColor wide = colour;
        wide.setAlpha(alphas[1]);
        q.strokePath(m_lightPath, QPen(wide, 22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QColor narrow = colour;
        narrow.setAlpha(alphas[2]);
        q.strokePath(m_lightPath, QPen(narrow, 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        q.end();
        // Drops the entry added first, not the one used least recently. found is taken again after
        // the append because changing the list invalidates its iterators.
        if (m_lightImages.size() >= kLightImages)
            m_lightImages.removeFirst();
        m_lightImages.append(std::move(light));
        found = m_lightImages.end() - 1;
    }
    p.save();
    // The cached image is already in device pixels, so the picture transform must not apply again.
    // The display ratio still does, hence the division: an area starting at 300 is drawn at 150 on
    // ratio 2 and lands on 300.
    p.setWorldTransform(QTransform());
    const qreal ratio = p.device()->devicePixelRatioF();
    // The ratio is set on a copy, leaving the cached image as it was drawn.
    QImage image = found->image;
    image.setDevicePixelRatio(ratio);
    p.drawImage(QPointF(found->area.topLeft()) / ratio, image);
    p.restore();
}

void BrickWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isOverScreen(event->position())) {
        showScreenZoom();
        event->accept();
        return;
    }
    // QWidget's default treats a double click as a press, so the second click of a quick pair on a
    // button still reaches ButtonPanel's press handler.
    QWidget::mouseDoubleClickEvent(event);
}

void BrickWidget::mouseMoveEvent(QMouseEvent *event)
{
    const int hovered = buttonAt(event->position());
    const bool over = isOverScreen(event->position());
    setCursor(hovered || over ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(over ? Localization::tr("Двойной щелчок — увеличить экран") : buttonTooltip(hovered));
    // Lets go of a button held by the mouse once the pointer leaves it.
    followPointer(hovered);
    QWidget::mouseMoveEvent(event);
}

// At most one zoom window exists: a second call brings the open one forward. Buttons are released
// first, since the new window may take the focus and the events that would have released them.
void BrickWidget::showScreenZoom()
{
    releaseButtons();
    if (m_zoomDialog) {
        m_zoomDialog->show();
        m_zoomDialog->raise();
        m_zoomDialog->activateWindow();
        return;
    }
    auto *dialog = new QDialog(this, Qt::Window);
    // Closing deletes the dialog and its view. Both QPointers then become null, which stops
    // setTelemetry() from feeding the view and makes the next call build a new window.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("ev3ScreenZoom"));
    dialog->setWindowTitle(Localization::tr("Экран EV3 · 178 × 128"));
    auto *layout = new QVBoxLayout(dialog);
    auto *view = new ScreenZoomView(dialog);
    // Filled at once; later images come from setTelemetry(), which may not run again while the
    // program is idle.
    view->setImage(renderScreen());
    layout->addWidget(view, 1);
    auto *note = new QLabel(
        Localization::tr("Изображение обновляется во время программы. Кнопки кирпича доступны в основном окне."),
        dialog);
    note->setWordWrap(true);
    layout->addWidget(note, 0);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    buttons->button(QDialogButtonBox::Close)->setText(Localization::tr("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    connect(dialog, &QDialog::finished, this, [this] { releaseButtons(); });
    m_zoomDialog = dialog;
    m_zoomView = view;
    // The extra height is for the note and the button row: 566 × 416 becomes 590 × 556.
    dialog->resize(view->sizeHint() + QSize(24, 140));
    dialog->show();
}

ScreenZoomView::ScreenZoomView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ev3ScreenZoomView"));
    setAccessibleName(Localization::tr("Увеличенный экран EV3"));
    // Room for factor 2 and the margin of 32: 178 × 2 + 32 = 388 and 128 × 2 + 32 = 288.
    setMinimumSize(388, 288);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ScreenZoomView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

// The largest whole number of device pixels per screen pixel that fits with a margin of 32. A 566
// × 416 view gives 534 / 178 = 3 at ratio 1; at ratio 1.5 it gives 4.5, cut to 4. The result stays
// at 2 even if the view is too small for that.
int ScreenZoomView::scaleFor(const QSize &size, double r)
{
    const double k =
        std::floor(std::min((size.width() - 32) * r / kEv3ScreenWidth, (size.height() - 32) * r / kEv3ScreenHeight));
    return std::max(2, int(k));
}

int ScreenZoomView::scale() const
{
    return scaleFor(size(), devicePixelRatioF());
}

void ScreenZoomView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const double r = devicePixelRatioF();
    const int k = scale();
    // Centres in device pixels, rounds and converts back, so the image starts on the pixel grid
    // and each screen pixel covers exactly k × k device pixels.
    const double left = std::round((width() * r - kEv3ScreenWidth * k) / 2) / r;
    const double top = std::round((height() * r - kEv3ScreenHeight * k) / 2) / r;
    const QRectF target(left, top, kEv3ScreenWidth * k / r, kEv3ScreenHeight * k / r);
    p.setPen(QPen(QColor(0x35, 0x4a, 0x37), 1 / r));
    p.setBrush(QColor(0x7d, 0x91, 0x6e));
    // Moving the top left corner out by one device pixel puts the frame outside the image on all
    // sides. The fill is the paper colour, seen through the image's transparent pixels.
    p.drawRect(target.adjusted(-1 / r, -1 / r, 0, 0));
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, m_image);
}

} // namespace studio
