#include "arduino/workspace/DiagramView.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace studio::arduino {

namespace {

constexpr double kMinimumScale = 0.15;
constexpr double kMaximumScale = 6;
constexpr double kZoomStep = 1.15;

} // namespace

DiagramView::DiagramView(QGraphicsScene *scene, QWidget *parent) : QGraphicsView(scene, parent)
{
    setObjectName(QStringLiteral("circuitView"));
    setRenderHint(QPainter::Antialiasing);
    setDragMode(RubberBandDrag);
    setTransformationAnchor(AnchorUnderMouse);
    setResizeAnchor(AnchorViewCenter);
    setSceneRect(-2500, -1800, 5000, 3600);
    setViewportUpdateMode(BoundingRectViewportUpdate);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

DiagramView::~DiagramView() = default;

QPointF DiagramView::scenePoint(const QPointF &viewportPos) const
{
    return mapToScene(viewportPos.toPoint());
}

void DiagramView::viewChanged()
{
    if (onViewChanged)
        onViewChanged();
}

void DiagramView::fitToRect(const QRectF &rect)
{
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
    if (!fitPending || !isVisible() || viewport()->width() < 64 || viewport()->height() < 64)
        return;
    const double sy = (viewport()->height() - 16) / fitRect.height();
    const double sx = (viewport()->width() - 16) / fitRect.width();
    const double s = std::clamp(std::min(sx, sy), kMinimumScale, kMaximumScale);
    fitPending = false;
    resetTransform();
    scale(s, s);
    centerOn(fitRect.center());
    viewChanged();
}

void DiagramView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        panning = true;
        lastPanPos = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    if (onPress && onPress(scenePoint(event->position()), event->button())) {
        consumedButton = event->button();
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
    if (d == 0)
        d = event->pixelDelta().y();
    if (d == 0) {
        event->ignore();
        return;
    }
    cancelFit();
    const ViewportAnchor anchor = transformationAnchor();
    setTransformationAnchor(NoAnchor);
    double current = transform().m11();
    if (!std::isfinite(current) || !(current > 0)) {
        resetTransform();
        current = 1;
    }
    const double target =
        std::clamp(d > 0 ? current * kZoomStep : current * (1 / kZoomStep), kMinimumScale, kMaximumScale);
    if (target != current) {
        const QPoint v = event->position().toPoint();
        const QPointF s = mapToScene(v);
        const QPointF topLeft = s - QPointF(v) / target;
        const double margin = 2 / target;
        const QRectF area = QRectF(topLeft, QSizeF(viewport()->width() / target, viewport()->height() / target))
                                .adjusted(-margin, -margin, margin, margin);
        if (!sceneRect().contains(area))
            setSceneRect(sceneRect().united(area));
        scale(target / current, target / current);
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
    if (onDragLeave)
        onDragLeave();
    const QString format = QString::fromLatin1(kComponentMimeType);
    if (event->mimeData()->hasFormat(format) && onDrop &&
        onDrop(QString::fromUtf8(event->mimeData()->data(format)), scenePoint(event->position()))) {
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
    if (!(transform().m11() > 0.45))
        return;
    painter->setPen(QPen(QColor(lightTheme ? "#c8d0c5" : "#44444e"), 0));
    const qint64 x0 = qint64(std::floor(rect.left() / 10)) * 10;
    const qint64 y0 = qint64(std::floor(rect.top() / 10)) * 10;
    QList<QPointF> points;
    for (qint64 y = y0; y < rect.bottom(); y += 10)
        for (qint64 x = x0; x < rect.right(); x += 10)
            points.append(QPointF(double(x), double(y)));
    painter->drawPoints(points.constData(), int(points.size()));
}

} // namespace studio::arduino
