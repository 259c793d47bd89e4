/*
 * Turns viewport input into zooming, panning or calls to the installed callbacks, and paints the
 * grid beneath the scene and the callback's drawing above it. Wheel and pinch input meet in
 * zoomAt() and panBy(), which first enlarge the scene rectangle, since the scroll bars cannot move
 * the view beyond it. Mouse events are accepted here without the base class, so scene items never
 * receive them. A middle-button drag keeps its state in panning and lastPanPosition from press to
 * release.
 */
#include "arduino/schematic/Paper.h"

#include "editor/EditorText.h"

#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace studio::arduino {

namespace {

const QString kComponentMime = QStringLiteral("application/x-kelvaris-circuit-component");

QPoint rounded(const QPointF &p)
{
    return p.toPoint();
}

} // namespace

Paper::Paper(QGraphicsScene *scene, QWidget *parent)
    : QGraphicsView(scene, parent)
{}

Paper::~Paper() = default;

bool Paper::growSceneRect(const QRectF &area)
{
    if (sceneRect().contains(area))
        return false;
    // The scene's own rectangle, so that the workspace's later resets still reach the view.
    if (scene())
        scene()->setSceneRect(sceneRect().united(area));
    else
        setSceneRect(sceneRect().united(area));
    return true;
}

void Paper::zoomAt(const QPoint &v, double factor)
{
    const double s = transform().m11();
    // At a limit nothing changes: at scale 5 a factor of 1.15 asks for 5.75, is clamped back to 5
    // and returns below.
    const double t = std::clamp(factor * s, 0.02, 5.0);
    if (t == s)
        return;
    const QPointF a = mapToScene(v);
    const QSizeF size = QSizeF(viewport()->size()) / t;
    // What the viewport will show at the new scale with scene point a still under v: for a = (300,
    // 200), v = (100, 50) and t = 2 the top left is (250, 175). The margin is two pixels on each
    // side.
    const QRectF visible = QRectF(a - QPointF(v) / t, size).adjusted(-2 / t, -2 / t, 2 / t, 2 / t);
    growSceneRect(visible);
    scale(t / s, t / s);
    // Scaling may leave a away from the cursor; the scroll bars take up the difference, so a point
    // 10 pixels too far right raises the horizontal value by 10.
    const QPoint d = mapFromScene(a) - v;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + d.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + d.y());
    // The scene point under a resting mouse can change too, and no move event would report it.
    if (onPointer)
        onPointer(mapToScene(v));
}

void Paper::panBy(const QPoint &d)
{
    if (d.isNull())
        return;
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    const double s = transform().m11();
    // The content follows the drag, so the visible area goes the other way: 40 pixels to the right
    // at scale 2 move it 20 units left.
    const QRectF target = visible.translated(-QPointF(d) / s).adjusted(-2, -2, 2, 2);
    // A new scene rectangle changes the scroll ranges and can move the view, so the old centre is
    // restored before the distance is applied.
    if (growSceneRect(target))
        centerOn(visible.center());
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
}

// Drag enter, drag move and drop share this test; the event is accepted only when the data has the
// component format, copying is possible and the handler answers true.
void Paper::acceptComponentDrag(QDropEvent *event, const std::function<bool(const QString &, const QPointF &)> &handler)
{
    if (handler && (event->possibleActions() & Qt::CopyAction) && event->mimeData()
        && event->mimeData()->hasFormat(kComponentMime)) {
        const QString payload = QString::fromUtf8(event->mimeData()->data(kComponentMime));
        if (handler(payload, mapToScene(rounded(event->position())))) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
            return;
        }
    }
    event->ignore();
}

bool Paper::isDeleteKey(const QKeyEvent *event) const
{
    // The keypad flag is masked out so that the keypad's Delete counts, while Shift+Delete or
    // Ctrl+Backspace does not. Without onDelete the keys stay with the base class.
    return onDelete && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
           && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace);
}

bool Paper::event(QEvent *event)
{
    // Accepting the override makes Qt deliver the key to keyPressEvent() instead of triggering a
    // shortcut bound to it.
    if (event->type() == QEvent::ShortcutOverride && isDeleteKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QGraphicsView::event(event);
}

void Paper::mousePressEvent(QMouseEvent *event)
{
    const QPoint position = rounded(event->position());
    lastPanPosition = position;
    if (event->button() == Qt::MiddleButton) {
        panning = true;
        viewport()->setCursor(Qt::ClosedHandCursor);
    } else if (event->button() == Qt::LeftButton && onPress) {
        onPress(mapToScene(position), position);
    }
    event->accept();
}

void Paper::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        panning = false;
        viewport()->unsetCursor();
    } else if (event->button() == Qt::LeftButton && onRelease) {
        onRelease(mapToScene(rounded(event->position())));
    }
    event->accept();
}

void Paper::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends press, release, double click, release, so a double click reaches onPress once but
    // onRelease twice.
    if (event->button() == Qt::LeftButton && onDoubleClick)
        onDoubleClick(mapToScene(rounded(event->position())));
    event->accept();
}

void Paper::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint position = rounded(event->position());
    if (panning) {
        panBy(position - lastPanPosition);
        // panBy() takes the step since the last move, not the distance from the press.
        lastPanPosition = position;
    } else if (onMove) {
        onMove(mapToScene(position));
    }
    event->accept();
}

void Paper::wheelEvent(QWheelEvent *event)
{
    const QPoint a = event->angleDelta();
    const QPoint p = event->pixelDelta();
    const QPoint v = rounded(event->position());
    // One wheel notch of 120 zooms by 1.15, and so do 40 pixels of a pixel delta when there is no
    // vertical angle.
    if (event->modifiers() & Qt::ControlModifier)
        zoomAt(v, a.y() != 0 ? std::pow(1.15, a.y() / 120.0) : std::pow(1.15, p.y() / 40.0));
    else if (!p.isNull() || event->phase() != Qt::NoScrollPhase || a.x() != 0)
        panBy(!p.isNull() ? p : QPoint(qRound(a.x() / 4.0), qRound(a.y() / 4.0)));
    else
        zoomAt(v, std::pow(1.15, a.y() / 120.0));
    event->accept();
}

void Paper::keyPressEvent(QKeyEvent *event)
{
    if (isDeleteKey(event)) {
        onDelete();
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void Paper::contextMenuEvent(QContextMenuEvent *event)
{
    if (onContextMenu)
        onContextMenu(mapToScene(event->pos()), event->globalPos());
    event->accept();
}

void Paper::dragEnterEvent(QDragEnterEvent *event)
{
    acceptComponentDrag(event, onDragOver);
}

void Paper::dragMoveEvent(QDragMoveEvent *event)
{
    acceptComponentDrag(event, onDragOver);
}

void Paper::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (onDragEnd)
        onDragEnd();
    event->accept();
}

void Paper::dropEvent(QDropEvent *event)
{
    acceptComponentDrag(event, onDrop);
    // Qt sends no leave event after a drop, so the drag is ended here, whether or not the drop was
    // accepted.
    if (onDragEnd)
        onDragEnd();
}

bool Paper::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The exponential keeps the factor positive and lets opposite steps cancel: 0.1
            // followed by -0.1 returns to the same scale, short of the limits.
            zoomAt(rounded(gesture->position()), std::exp(gesture->value()));
            event->accept();
            return true;
        }
        return QGraphicsView::viewportEvent(event);
    }
    if (event->type() == QEvent::ToolTip && toolTipAt) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipAt(mapToScene(help->pos()));
        if (text.isEmpty())
            studio::hideToolTip();
        else
            QToolTip::showText(help->globalPos(), text, viewport(), QRect(), -1);
        return true;
    }
    return QGraphicsView::viewportEvent(event);
}

void Paper::drawBackground(QPainter *painter, const QRectF &rect)
{
    painter->fillRect(rect, QColor(light ? "#f7f9f5" : "#1b1b1f"));
    // At 0.32 the dots, 20 units apart, would be only 6.4 pixels from each other, and their number
    // grows as the scale falls.
    if (transform().m11() <= 0.32)
        return;
    // Width 0 is a cosmetic pen: dots stay one pixel wide at every zoom.
    QPen pen(QColor(light ? "#dbe1db" : "#44444e"), 0);
    painter->setPen(pen);
    // Starting at a multiple of 20 keeps the dots in place whichever part is repainted: a left
    // edge of -7 starts at -20.
    for (double x = std::floor(rect.left() / 20) * 20; x < rect.right(); x += 20)
        for (double y = std::floor(rect.top() / 20) * 20; y < rect.bottom(); y += 20)
            painter->drawPoint(QPointF(x, y));
}

void Paper::drawForeground(QPainter *painter, const QRectF &)
{
    if (onPaint)
        onPaint(*painter);
}

} // namespace studio::arduino
