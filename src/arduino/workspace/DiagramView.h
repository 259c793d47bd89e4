// The view of the circuit scene: dotted grid, wheel zoom, middle-button pan,
// deferred fit and component drops. Every pointer event is first offered to
// a callback; only a missing or declining callback lets the standard view
// handling run.
#pragma once

#include <QFont>
#include <QGraphicsView>
#include <QImage>
#include <QTransform>

#include <functional>
#include <memory>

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
    // Told before (true) and after (false) each paint of the view.
    std::function<void(bool)> onPainting;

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
    void paintEvent(QPaintEvent *event) override;
    void paintFrame(QPaintEvent *event);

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

    // The scene as the viewport last showed it, for frames in which only
    // some items changed: the scene's change reports mark what is stale, a
    // paint brings the stale part it exposes up to date and copies the rest.
    // Anything else the frame depends on names the frame; when it changes,
    // that paint goes the ordinary way and the next one makes a new frame.
    struct FrameKey
    {
        QTransform transform;
        QSize size;
        bool light = false;
        int hints = 0;
        QRgb accent = 0;
        QBrush ground;
        QColor ink;
        QFont font;
        bool operator==(const FrameKey &o) const;
    };
    FrameKey frameKey() const;
    // A view that is never shown, set up as this one, which paints the
    // stale part of the kept frame the way this view paints itself.
    class Shadow;
    std::unique_ptr<Shadow> shadow;
    bool bringKeptFrameUpToDate(const QList<QRect> &stale, const QBrush &ground);
    // The ordinary paint, the ground filled first where the viewport leaves it.
    void paintAsBase(QPaintEvent *event, const QBrush &ground, bool fillGround);
    bool keptFrameHolds();
    void fitKeptFrame(QImage::Format format);
    QList<QRect> takeExposedStale(const QRegion &exposed);
    void sceneChanged(const QList<QRectF> &rects);
    QGraphicsScene *watchedScene = nullptr;
    FrameKey keptKey;
    bool keptKeySet = false;
    QImage keptFrame;
    QList<QRect> keptStale;
    // The frame's ground and grid alone, from its paint of the whole frame;
    // while kept, the stale rectangles start from it instead of painting them.
    QImage keptGround;
    bool groundCapture = false;
    bool groundInPlace = false;
};

} // namespace studio::arduino
