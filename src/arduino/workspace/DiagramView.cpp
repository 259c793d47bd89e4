/*
 * Shows the circuit scene, offers input to callbacks before the standard handling, and repaints
 * from a kept image of the last frame. Scene changes are collected as stale viewport rectangles; a
 * paint redraws the exposed ones into the image through a hidden second view and copies the result
 * to the viewport. The image is valid for one FrameKey, and whenever the key changes or the image
 * cannot be used the base class paints instead. A requested fit is stored and applied once the
 * viewport is visible and large enough.
 */
#include "arduino/workspace/DiagramView.h"

#include "core/Theme.h"

#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace studio::arduino {

namespace {

// Both the fit and the wheel zoom are clamped to this range.
constexpr double kMinimumScale = 0.15;
constexpr double kMaximumScale = 6;
// One wheel event is one step, whatever the size of its delta.
constexpr double kZoomStep = 1.15;
// More stale rectangles than this are brought up to date as their bounds.
constexpr int kStaleRects = 48;

} // namespace

DiagramView::DiagramView(QGraphicsScene *scene, QWidget *parent)
    : QGraphicsView(scene, parent)
{
    setObjectName(QStringLiteral("circuitView"));
    setRenderHint(QPainter::Antialiasing);
    setDragMode(RubberBandDrag);
    setTransformationAnchor(AnchorUnderMouse);
    setResizeAnchor(AnchorViewCenter);
    setSceneRect(-2500, -1800, 5000, 3600);
    setViewportUpdateMode(BoundingRectViewportUpdate);
    // With tracking on, moves arrive without a pressed button, so onMove also sees plain hovering.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Remembered because change reports come from this scene alone; paintFrame leaves any other
    // scene set later to the base paint.
    watchedScene = scene;
    if (scene)
        connect(scene, &QGraphicsScene::changed, this, &DiagramView::sceneChanged);
}

QPointF DiagramView::scenePoint(const QPointF &viewportPos) const
{
    // The position is rounded to a whole pixel first.
    return mapToScene(viewportPos.toPoint());
}

void DiagramView::viewChanged()
{
    if (onViewChanged)
        onViewChanged();
}

void DiagramView::fitToRect(const QRectF &rect)
{
    // applyPendingFit divides by both sides, so empty, negative, NaN and infinite sizes are turned
    // away here. A fit that was already pending is left as it was.
    if (!(rect.width() > 0) || !(rect.height() > 0) || !std::isfinite(rect.width()) || !std::isfinite(rect.height()))
        return;
    fitRect = rect;
    fitPending = true;
    applyPendingFit();
}

void DiagramView::cancelFit()
{
    fitPending = false;
}

void DiagramView::applyPendingFit()
{
    // The request stays pending here, and a later show or resize event tries again.
    if (!fitPending || !isVisible() || viewport()->width() < 64 || viewport()->height() < 64)
        return;
    // Leaves 8 pixels free on each side. A 400 x 400 rectangle in an 816 x 616 viewport gives sx =
    // 2 and sy = 1.5, and the smaller one is used so that both sides fit.
    const double sy = (viewport()->height() - 16) / fitRect.height();
    const double sx = (viewport()->width() - 16) / fitRect.width();
    const double s = std::clamp(std::min(sx, sy), kMinimumScale, kMaximumScale);
    // Cleared before the transform changes: scaling can show or hide scroll bars and so resize the
    // viewport, and resizeEvent would queue another fit. It also lets onViewChanged ask for a new
    // fit without losing it.
    fitPending = false;
    resetTransform();
    scale(s, s);
    centerOn(fitRect.center());
    viewChanged();
}

void DiagramView::mousePressEvent(QMouseEvent *event)
{
    // Panning comes before the callbacks, so onPress does not see a middle press.
    if (event->button() == Qt::MiddleButton) {
        panning = true;
        lastPanPos = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    if (onPress && onPress(scenePoint(event->position()), event->button())) {
        // Remembered so that the matching release is kept from the base view too, which never saw
        // the press.
        consumedButton = event->button();
        // A right press can be followed by a context menu event; this makes contextMenuEvent
        // swallow one.
        if (event->button() == Qt::RightButton)
            suppressNextContextMenu = true;
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void DiagramView::mouseMoveEvent(QMouseEvent *event)
{
    if (panning) {
        const QPoint position = event->position().toPoint();
        const QPoint delta = position - lastPanPos;
        // Moved on with each event, so every delta is one step only. Moving the mouse 10 pixels
        // right lowers the scroll value by 10, and the scene follows the cursor.
        lastPanPos = position;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
        viewChanged();
        event->accept();
        return;
    }
    if (onMove && onMove(scenePoint(event->position()), event->modifiers())) {
        viewChanged();
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
    viewChanged();
}

void DiagramView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton && panning) {
        panning = false;
        unsetCursor();
        event->accept();
        return;
    }
    // Taken before onRelease runs. The callback is asked about a consumed button as well, but its
    // refusal then no longer lets the event through to the base view.
    const bool wasConsumed = consumedButton == event->button();
    if (wasConsumed)
        consumedButton = Qt::NoButton;
    const bool handled = onRelease && onRelease(scenePoint(event->position()), event->button());
    if (handled || wasConsumed) {
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
    viewChanged();
}

void DiagramView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends a double click in place of the second press. It is therefore offered to
    // onDoubleClick first, then to onPress as an ordinary press, so quick clicks are not lost, and
    // last to the background callback if no item lies under the cursor.
    const QPointF p = scenePoint(event->position());
    if (event->button() == Qt::LeftButton && onDoubleClick && onDoubleClick(p)) {
        consumedButton = event->button();
        event->accept();
        return;
    }
    if (onPress && onPress(p, event->button())) {
        consumedButton = event->button();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && !itemAt(event->position().toPoint()) && onBackgroundDoubleClick) {
        onBackgroundDoubleClick(p);
        event->accept();
        return;
    }
    QGraphicsView::mouseDoubleClickEvent(event);
}

void DiagramView::wheelEvent(QWheelEvent *event)
{
    int d = event->angleDelta().y();
    // Some devices report pixels only. When both vertical deltas are zero, as in sideways
    // scrolling, the event is ignored and left to the parent.
    if (d == 0)
        d = event->pixelDelta().y();
    if (d == 0) {
        event->ignore();
        return;
    }
    // Zooming by hand replaces a fit that is still waiting.
    cancelFit();
    // The point under the cursor is held by the code below, so Qt's own anchoring is off until the
    // zoom is done.
    const ViewportAnchor anchor = transformationAnchor();
    setTransformationAnchor(NoAnchor);
    double current = transform().m11();
    if (!std::isfinite(current) || !(current > 0)) {
        resetTransform();
        current = 1;
    }
    // From 1 a step up gives 1.15; from 5.5 it would give 6.325 and is clamped to 6. At a limit
    // the target equals the current scale and nothing moves.
    const double target =
        std::clamp(d > 0 ? current * kZoomStep : current * (1 / kZoomStep), kMinimumScale, kMaximumScale);
    if (target != current) {
        const QPoint v = event->position().toPoint();
        const QPointF s = mapToScene(v);
        // The scene point that must come to the viewport's top left corner for s to stay at v.
        // With s = (100, 50), v = (230, 115) and a target of 1.15 it is (-100, -50).
        const QPointF topLeft = s - QPointF(v) / target;
        const double margin = 2 / target;
        const QRectF area = QRectF(topLeft, QSizeF(viewport()->width() / target, viewport()->height() / target))
                                .adjusted(-margin, -margin, margin, margin);
        // The scroll bars cannot go past the scene rectangle, so near its edge the point under the
        // cursor would slip. The rectangle is widened to hold the coming view plus 2 pixels; it
        // never shrinks here.
        if (!sceneRect().contains(area))
            setSceneRect(sceneRect().united(area));
        scale(target / current, target / current);
        // What scaling moved the point by, in pixels; scrolling by the same amount brings it back
        // under the cursor.
        const QPoint drift = mapFromScene(s) - v;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + drift.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() + drift.y());
    }
    setTransformationAnchor(anchor);
    viewChanged();
    event->accept();
}

void DiagramView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // Put off to the next turn of the event loop, after the current layout work. Several queued
    // calls do no harm, since the first to succeed clears fitPending, and a call is dropped if the
    // view is destroyed first.
    if (fitPending)
        QTimer::singleShot(0, this, [this] { applyPendingFit(); });
}

void DiagramView::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    QTimer::singleShot(0, this, [this] { applyPendingFit(); });
}

void DiagramView::contextMenuEvent(QContextMenuEvent *event)
{
    // Works once: the next context menu request goes to the callback again.
    if (suppressNextContextMenu) {
        suppressNextContextMenu = false;
        event->accept();
        return;
    }
    if (onContextMenu && onContextMenu(mapToScene(event->pos()), event->globalPos())) {
        event->accept();
        return;
    }
    QGraphicsView::contextMenuEvent(event);
}

void DiagramView::componentDrag(QDragMoveEvent *event)
{
    const QString format = QString::fromLatin1(kComponentMimeType);
    // Enter and move events both come here. Other formats are refused, while a component is
    // accepted even when no onDragMove is set.
    if (!event->mimeData()->hasFormat(format)) {
        event->ignore();
        return;
    }
    if (onDragMove)
        onDragMove(QString::fromUtf8(event->mimeData()->data(format)), scenePoint(event->position()));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DiagramView::dragEnterEvent(QDragEnterEvent *event)
{
    componentDrag(event);
}

void DiagramView::dragMoveEvent(QDragMoveEvent *event)
{
    componentDrag(event);
}

void DiagramView::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (onDragLeave)
        onDragLeave();
    event->accept();
}

void DiagramView::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the callback for the end of hovering is run here,
    // before onDrop and whatever its answer.
    if (onDragLeave)
        onDragLeave();
    const QString format = QString::fromLatin1(kComponentMimeType);
    if (event->mimeData()->hasFormat(format) && onDrop
        && onDrop(QString::fromUtf8(event->mimeData()->data(format)), scenePoint(event->position()))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

bool DiagramView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && onToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QString text;
        // A true answer with empty text hides the tip on show; false leaves the event to the base
        // view and the items' own tips.
        if (onToolTip(mapToScene(help->pos()), &text)) {
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), text, viewport());
            event->accept();
            return true;
        }
    }
    return QGraphicsView::viewportEvent(event);
}

void DiagramView::drawBackground(QPainter *painter, const QRectF &rect)
{
    painter->fillRect(rect, QColor(lightTheme ? "#edf0e9" : "#1b1b1f"));
    // Dots are 10 scene units apart, so at a scale of 0.45 they would be just 4.5 pixels apart;
    // from there down they are left out.
    if (!(transform().m11() > 0.45))
        return;
    // A pen of width 0 is cosmetic: the dots stay one pixel wide at every zoom.
    painter->setPen(QPen(QColor(lightTheme ? "#c8d0c5" : "#44444e"), 0));
    // Starting at multiples of 10 makes separately painted areas line up. floor() matters left of
    // zero: -3 starts at -10, where truncation would start at 0.
    const qint64 x0 = qint64(std::floor(rect.left() / 10)) * 10;
    const qint64 y0 = qint64(std::floor(rect.top() / 10)) * 10;
    QList<QPointF> points;
    for (qint64 y = y0; y < rect.bottom(); y += 10)
        for (qint64 x = x0; x < rect.right(); x += 10)
            points.append(QPointF(double(x), double(y)));
    painter->drawPoints(points.constData(), int(points.size()));
}

// Nested in DiagramView so that it can call the owner's protected drawBackground and use its
// private frame images and flags. It has no parent widget; the owner's unique_ptr holds it.
class DiagramView::Shadow final : public QGraphicsView
{
public:
    Shadow(QGraphicsScene *scene, DiagramView *owner)
        : QGraphicsView(scene)
        , owner(owner)
    {
        setFrameShape(QFrame::NoFrame);
        // Scroll bars would take room from the viewport. Their values still work while hidden, and
        // follow() sets them.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setInteractive(false);
        setFocusPolicy(Qt::NoFocus);
        // The owner fills the ground first.
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Takes the owner's place, size and settings; false when it cannot
    // show the owner's scene as the owner does.
    bool follow()
    {
        QWidget *area = owner->viewport();
        // Set only when they differ: most of these repaint or lay out.
        if (renderHints() != owner->renderHints())
            setRenderHints(owner->renderHints());
        if (optimizationFlags() != owner->optimizationFlags())
            setOptimizationFlags(owner->optimizationFlags());
        if (alignment() != owner->alignment())
            setAlignment(owner->alignment());
        if (layoutDirection() != owner->layoutDirection())
            setLayoutDirection(owner->layoutDirection());
        QWidget *shown = viewport();
        // Font equality does not cover the resolve mask, which decides what items inherit from the
        // font, so it is compared separately.
        if (!(shown->font() == area->font()) || shown->font().resolveMask() != area->font().resolveMask())
            shown->setFont(area->font());
        if (!(shown->palette() == area->palette()))
            shown->setPalette(area->palette());
        if (shown->layoutDirection() != area->layoutDirection())
            shown->setLayoutDirection(area->layoutDirection());
        if (sceneRect() != owner->sceneRect())
            setSceneRect(owner->sceneRect());
        if (transform() != owner->transform())
            setTransform(owner->transform());
        if (viewport()->size() != area->size()) {
            resize(area->size());
            // A hidden view lays itself out when it is painted.
            QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
            viewport()->render(&pixel, QPoint(), QRegion(0, 0, 1, 1), {});
        }
        // Set last, because the values are clamped to a range that follows from the scene
        // rectangle, transform and size set above.
        horizontalScrollBar()->setValue(owner->horizontalScrollBar()->value());
        verticalScrollBar()->setValue(owner->verticalScrollBar()->value());
        // Checks the outcome rather than trusting the steps: if the size or the scroll position
        // still differs, the caller falls back to the ordinary paint.
        return viewport()->size() == area->size() && viewportTransform() == owner->viewportTransform();
    }

protected:
    // The base view calls this before it draws items, so during a capture the frame holds ground
    // and grid only. copy() takes separate pixels, which the items drawn next do not touch.
    void drawBackground(QPainter *painter, const QRectF &rect) override
    {
        // The kept ground is in place already.
        if (owner->groundInPlace)
            return;
        owner->drawBackground(painter, rect);
        // A paint of the whole frame keeps its ground before the items come.
        if (owner->groundCapture)
            owner->keptGround = owner->keptFrame.copy();
    }

private:
    DiagramView *owner;
};

// Defined here because the unique_ptr needs the complete Shadow type to delete it, and the header
// only declares it.
DiagramView::~DiagramView() = default;

bool DiagramView::FrameKey::operator==(const FrameKey &o) const
{
    return transform == o.transform && size == o.size && light == o.light && hints == o.hints && accent == o.accent
           && ground == o.ground && ink == o.ink && font == o.font && font.resolveMask() == o.font.resolveMask();
}

DiagramView::FrameKey DiagramView::frameKey() const
{
    // viewportTransform() includes the scroll position, so panning changes the key just as zooming
    // does.
    const QWidget *area = viewport();
    return FrameKey{viewportTransform(),
                    area->size(),
                    lightTheme,
                    int(renderHints()),
                    accentColor().rgba(),
                    area->autoFillBackground() ? area->palette().brush(area->backgroundRole()) : QBrush(),
                    area->palette().color(area->foregroundRole()),
                    area->font()};
}

void DiagramView::sceneChanged(const QList<QRectF> &rects)
{
    // Without a frame there is nothing to mark; fitKeptFrame makes a new one stale as a whole.
    if (keptFrame.isNull())
        return;
    // Rectangles are stored in viewport pixels. They stay right while the transform does, and
    // keptFrameHolds clears them when it changes.
    const QTransform t = viewportTransform();
    const QRectF area(viewport()->rect());
    for (const QRectF &r : rects) {
        // Antialiased edges reach a little past an item's bounds.
        const QRectF shown = t.mapRect(r).adjusted(-3, -3, 3, 3).intersected(area);
        if (shown.isEmpty())
            continue;
        QRect stale = shown.toAlignedRect();
        // Overlapping rectangles are brought up to date as one.
        for (qsizetype i = 0; i < keptStale.size();) {
            // The search starts over after a join because the larger rectangle may reach one
            // already passed. With 0-10 by 0-10 and 0-25 by 20-30 kept, a new 20-30 by 0-25 misses
            // the first and joins the second; the union, 0-30 by 0-30, now covers the first.
            if (keptStale.at(i).intersects(stale)) {
                stale |= keptStale.at(i);
                keptStale.removeAt(i);
                i = 0;
            } else {
                ++i;
            }
        }
        keptStale.append(stale);
    }
    // Each rectangle costs a separate paint of the shadow view, so from 49 on a single larger one
    // takes their place.
    if (keptStale.size() > kStaleRects) {
        QRect bounds;
        for (const QRect &r : std::as_const(keptStale))
            bounds |= r;
        keptStale = {bounds};
    }
}

// The raster format of the painter's device when the kept frame can be
// copied to it, else Format_Invalid.
static QImage::Format keptFrameFormat(const QPainter &painter)
{
    // A painter on a widget may really draw into a backing image; the engine's device tells which,
    // and the kept frame takes over its format.
    const QPaintEngine *engine = painter.paintEngine();
    const QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    const QImage::Format format = device && device->devType() == QInternal::Image
                                      ? static_cast<const QImage *>(device)->format()
                                      : QImage::Format_Invalid;
    if (!engine || engine->type() != QPaintEngine::Raster
        || (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32))
        return QImage::Format_Invalid;
    return format;
}

void DiagramView::paintAsBase(QPaintEvent *event, const QBrush &ground, bool fillGround)
{
    if (fillGround) {
        // This painter must be gone before the base paint opens its own on the same viewport,
        // hence the inner block.
        QPainter painter(viewport());
        for (const QRect &r : event->region())
            painter.fillRect(r, ground);
    }
    QGraphicsView::paintEvent(event);
}

// Whether the kept frame was made with the view as it is now; if not, it
// goes and the view as it is names the next one.
bool DiagramView::keptFrameHolds()
{
    // On the first paint no key is set yet, so the answer is false.
    const FrameKey key = frameKey();
    if (keptKeySet && key == keptKey)
        return true;
    keptKey = key;
    keptKeySet = true;
    // Dropped and not rebuilt at once: during steady scrolling each paint has a new key, and
    // building a frame for each would be wasted work.
    keptFrame = QImage();
    keptGround = QImage();
    keptStale.clear();
    return false;
}

// A kept frame of the viewport's size and the device's format, all stale
// when made anew.
void DiagramView::fitKeptFrame(QImage::Format format)
{
    QWidget *area = viewport();
    if (keptFrame.isNull() || keptFrame.format() != format || keptFrame.size() != area->size()) {
        // The new image's pixels are uninitialised, which is why the whole area is listed as stale
        // below.
        keptFrame = QImage(area->size(), format);
        // Same resolution as the viewport, so fonts resolve alike.
        keptFrame.setDotsPerMeterX(int(std::lround(area->logicalDpiX() / 0.0254)));
        // 96 dpi gives 96 / 0.0254 = 3779.5, rounded to 3780 dots per metre.
        keptFrame.setDotsPerMeterY(int(std::lround(area->logicalDpiY() / 0.0254)));
        keptGround = QImage();
        keptStale = {area->rect()};
    }
}

// The stale rectangles the paint exposes, each to be brought up to date
// whole; they are stale no longer.
QList<QRect> DiagramView::takeExposedStale(const QRegion &exposed)
{
    QList<QRect> stale;
    for (qsizetype i = 0; i < keptStale.size();) {
        // A rectangle that is not exposed stays listed until a later paint shows it.
        if (exposed.intersects(keptStale.at(i))) {
            stale.append(keptStale.at(i));
            keptStale.removeAt(i);
        } else {
            ++i;
        }
    }
    return stale;
}

void DiagramView::paintEvent(QPaintEvent *event)
{
    // paintFrame has several early returns; wrapping it here makes sure that true is followed by
    // false on each of them.
    if (onPainting)
        onPainting(true);
    paintFrame(event);
    if (onPainting)
        onPainting(false);
}

void DiagramView::paintFrame(QPaintEvent *event)
{
    QWidget *area = viewport();
    // The viewport fills its ground before the view paints, unless it was
    // told its paints cover everything; it is told so while the ground is a
    // plain colour, and then the paint that needs the ground fills it.
    const QBrush ground = area->palette().brush(area->backgroundRole());
    const bool plainGround = area->autoFillBackground() && ground.style() == Qt::SolidPattern && ground.isOpaque()
                             && !area->testAttribute(Qt::WA_StyledBackground);
    // Read before the attribute is set below, as it tells how this very paint was prepared. On the
    // first paint Qt has filled the ground; once the attribute is on, paintAsBase has to do it.
    const bool groundFilled = !area->testAttribute(Qt::WA_OpaquePaintEvent);
    const bool fillGround = !groundFilled && plainGround;
    area->setAttribute(Qt::WA_OpaquePaintEvent, plainGround);
    // The rubber band is drawn over the scene by the base paint only.
    if (!plainGround || !scene() || scene() != watchedScene || !rubberBandRect().isNull()
        || area->devicePixelRatio() != 1) {
        // The kept frame has one image pixel per viewport pixel, so other device pixel ratios come
        // here too. The frame is not dropped: sceneChanged goes on marking it, and it can be used
        // again after a rubber band ends.
        paintAsBase(event, ground, fillGround);
        return;
    }
    if (!keptFrameHolds()) {
        paintAsBase(event, ground, fillGround);
        return;
    }
    QPainter painter(area);
    const QImage::Format format = keptFrameFormat(painter);
    if (format == QImage::Format_Invalid) {
        // Ended first, since the base paint opens its own painter on the viewport.
        painter.end();
        keptFrame = QImage();
        paintAsBase(event, ground, fillGround);
        return;
    }
    fitKeptFrame(format);
    const QRegion exposed = event->region();
    const QList<QRect> stale = takeExposedStale(exposed);
    if (!stale.isEmpty() && !bringKeptFrameUpToDate(stale, ground)) {
        painter.end();
        // The exposed rectangles have already been taken off the stale list, so keeping the frame
        // would pass outdated pixels off as current. Dropping it makes the next one start all
        // stale.
        keptFrame = QImage();
        paintAsBase(event, ground, fillGround);
        return;
    }
    // Source mode replaces the pixels instead of blending them with what the viewport holds.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : exposed)
        painter.drawImage(r.topLeft(), keptFrame, r);
}

bool DiagramView::bringKeptFrameUpToDate(const QList<QRect> &stale, const QBrush &ground)
{
    // Made when first needed and then reused; follow() brings it in line before every use.
    if (!shadow)
        shadow = std::make_unique<Shadow>(scene(), this);
    if (!shadow->follow())
        return false;
    // The ground and grid under the items, kept from the paint of the whole
    // frame under the same key, else filled as the viewport fills its
    // ground before the view paints.
    const bool groundKept =
        !keptGround.isNull() && keptGround.size() == keptFrame.size() && keptGround.format() == keptFrame.format();
    {
        // The block ends this painter before render() below opens another on the same image.
        // Source mode makes the new ground replace the old items rather than blend with them.
        QPainter into(&keptFrame);
        into.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : stale) {
            if (groundKept)
                into.drawImage(r.topLeft(), keptGround, r);
            else
                into.fillRect(r, ground);
        }
    }
    // One paint for each rectangle: the view's ground and its item lookup
    // cover the bounds of what a paint exposes.
    for (const QRect &r : stale) {
        groundInPlace = groundKept;
        // The capture copies the whole frame, so it is right only when the whole frame is being
        // painted; after a partial paint the copy would contain items from the rest. A new frame
        // starts with one rectangle of full size, which meets this.
        groundCapture = !groundKept && r == keptFrame.rect();
        // The empty flags leave out the widget's own background, so the ground laid down above
        // survives until the items are drawn.
        shadow->viewport()->render(&keptFrame, r.topLeft(), QRegion(r), {});
    }
    // Both flags are put back because follow() may render the shadow once for its layout; with
    // groundCapture still on, that would store a frame with items as the ground.
    groundInPlace = false;
    groundCapture = false;
    return true;
}

} // namespace studio::arduino
