// The view of the circuit scene: dotted grid, wheel zoom, middle-button pan,
// deferred fit and component drops. Every pointer event is first offered to
// a callback; only a missing or declining callback lets the standard view
// handling run.
#pragma once

#include <QGraphicsView>

#include <functional>

namespace studio::arduino {

inline constexpr char kComponentMimeType[] = "application/x-kelvaris-circuit-component";

class DiagramView : public QGraphicsView
{
public:
    DiagramView(QGraphicsScene *scene, QWidget *parent);
    ~DiagramView() override;

    void fitToRect(const QRectF &rect);
    void cancelFit();
    void applyPendingFit();
    bool isFitPending() const { return fitPending; }

    bool lightTheme = false;
    std::function<void(QPointF)> onBackgroundDoubleClick;
    std::function<bool(const QPointF &)> onDoubleClick;
    std::function<bool(QPointF, Qt::MouseButton)> onPress;
    std::function<bool(QPointF, Qt::KeyboardModifiers)> onMove;
    std::function<bool(QPointF, Qt::MouseButton)> onRelease;
    std::function<void()> onViewChanged;
    std::function<bool(const QString &, QPointF)> onDrop;
    std::function<void(const QString &, QPointF)> onDragMove;
    std::function<void()> onDragLeave;
    std::function<bool(QPointF, const QPoint &)> onContextMenu;
    std::function<bool(QPointF, QString *)> onToolTip;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    QPointF scenePoint(const QPointF &viewportPos) const;
    void viewChanged();
    void componentDrag(QDragMoveEvent *event);

    bool suppressNextContextMenu = false;
    QRectF fitRect;
    bool fitPending = false;
    bool panning = false;
    Qt::MouseButton consumedButton = Qt::NoButton;
    QPoint lastPanPos;
};

} // namespace studio::arduino
