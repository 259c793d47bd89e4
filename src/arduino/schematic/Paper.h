// The sheet a schematic is shown on: background and dot grid, zoom about the
// cursor, panning, and every other input handed to installed callbacks.
#pragma once

#include <QGraphicsView>
#include <QPoint>
#include <QPointF>
#include <QString>

#include <functional>

// Declares a graphics view whose owner supplies the behaviour through function members. Each of
// them may stay empty, as it is tested before the call; zooming, panning and the grid work without
// them. Positions reach the callbacks in scene coordinates, some with a second point in pixels.
class QDropEvent;
class QKeyEvent;

namespace studio::arduino {

class Paper : public QGraphicsView
{
public:
    Paper(QGraphicsScene *scene, QWidget *parent);
    ~Paper() override;

    std::function<void(QPainter &)> onPaint;
    // The second point is in viewport pixels; for onContextMenu it is the global screen position.
    std::function<void(const QPointF &, const QPoint &)> onPress;
    std::function<void(const QPointF &, const QPoint &)> onContextMenu;
    std::function<void(const QPointF &)> onMove;
    std::function<void(const QPointF &)> onRelease;
    std::function<void(const QPointF &)> onDoubleClick;
    std::function<void(const QPointF &)> onPointer;
    // An empty answer hides the tool tip.
    std::function<QString(const QPointF &)> toolTipAt;
    std::function<void()> onDelete;
    // The answer decides whether the drag is accepted at this point; onDrop decides the same for
    // the drop itself.
    std::function<bool(const QString &, const QPointF &)> onDragOver;
    std::function<bool(const QString &, const QPointF &)> onDrop;
    // Runs when the drag leaves and after every drop, following onDrop.
    std::function<void()> onDragEnd;
    // While true, moves go to panBy() and onMove is not called.
    bool panning = false;
    // Read at each background paint; setting it does not request a repaint.
    bool light = false;
    // In viewport pixels, set by every press and by each panning move.
    QPoint lastPanPosition;

    void zoomAt(const QPoint &viewportPoint, double factor);
    void panBy(const QPoint &distance);
    void acceptComponentDrag(QDropEvent *event, const std::function<bool(const QString &, const QPointF &)> &handler);
    bool isDeleteKey(const QKeyEvent *event) const;

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    // Unites the scene rectangle with the area; true when it grew.
    bool growSceneRect(const QRectF &area);
};

} // namespace studio::arduino
