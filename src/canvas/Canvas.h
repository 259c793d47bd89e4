#pragma once

#include <functional>
#include <tuple>

// studio::Canvas: the 2D field view. It paints the World's snapshot (field,
// items, robots) in field millimetres scaled into the widget, and edits the
// field only by handing whole edited scenes back to the World, keeping the
// scene before each edit for undo.

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QImage>
#include <QMutex>
#include <QJsonArray>
#include <QPixmap>
#include <QStaticText>
#include <QPointF>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <vector>

class QFrame;
class QMenu;
class QPainter;

namespace studio {

class World;
struct FieldChange;
struct RobotSpec;

class Canvas : public QWidget
{
    Q_OBJECT

public:
    explicit Canvas(World *world, QWidget *parent = nullptr);
    ~Canvas() override;

    QSize sizeHint() const override;

    int selectedRobot() const { return m_selectedRobot; }
    int selectedSensorPort() const { return m_selectedSensorPort; }
    int selectedItem() const { return m_selectedItem; }
    QString tool() const { return m_tool; }
    QColor color() const { return m_color; }
    double strokeWidth() const { return m_strokeWidth; }
    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    bool gridVisible() const { return m_gridVisible; }
    bool showRegions() const { return m_showRegions; }
    bool isLocked() const { return m_locked; }
    bool isRunning() const { return m_running; }
    bool followsField() const { return m_autoFit; }
    int undoCount() const { return int(m_undoStack.size()); }
    int redoCount() const { return int(m_redoStack.size()); }
    // Decoded field pictures the canvas holds (emptied on every scene change).
    int cachedPictureCount() const;
    // The field's still part (field, picture, grid, dirt and the items under the
    // first movable one) is kept as a picture and repainted only where a typed
    // edit changed it. Off: it is painted whole on every paint (the reference).
    void setLayerCaching(bool enabled);
    // Paints of the still part so far: whole ones and partial ones.
    int staticLayerPaints() const { return m_staticFullPaints; }
    int staticLayerPartialPaints() const { return m_staticPartialPaints; }
    // Times the field with its robots was kept as a picture because a paint
    // showed just what the one before it did (with caching on).
    int frameLayerPaints() const { return m_frameLayerPaints; }
    // Frames put together over the last one, with the still picture restored
    // only where either paints over it (with caching on).
    int partialFrames() const { return m_partialFrames; }

    QPointF toField(const QPointF &widgetPoint) const;
    QPointF toWidget(const QPointF &fieldPoint) const;
    QPointF snapPoint(const QPointF &fieldPoint) const;
    void zoomAt(const QPointF &anchor, double factor);
    void scheduleFit();

    // Edits: commit a whole scene, then record the scene taken before it.
    void commitScene(const QJsonObject &scene, int editedRobotId);
    void recordUndo(const QJsonObject &before);
    // Edits one robot's description in the scene and commits it as one undo
    // step; false when the robot is missing or edit leaves it unchanged.
    bool editRobotDescription(int robotId, const std::function<bool(QJsonObject &robot)> &edit);

    // The turnable frame of the selected robot part: body, sensor or mechanism.
    struct RotationFrame
    {
        QPointF pivot;
        double angle = 0;
        double radius = 0;
    };
    bool rotationFrame(RotationFrame *frame) const;
    QPointF rotationHandlePos() const;
    // The same from the selected robot's run-time record, as a frame's
    // snapshot holds it.
    bool rotationFrameOf(const QJsonObject &robot, RotationFrame *frame) const;
    QPointF rotationHandlePosOf(const QJsonObject &robot) const;
    QJsonObject rotateSelectionTo(QJsonObject scene, const QPointF &position, double angle) const;
    int startPoseDragRobot() const { return m_startPoseDragRobot; }

    // The context menu for the current selection (empty when it offers
    // nothing), parented to the canvas; showContextMenu runs it.
    QMenu *buildContextMenu(const QPoint &globalPosition);
    void showContextMenu(const QPoint &globalPosition);
    void alignSensorsSymmetrically();
    void setBallType(const QString &key);

    bool canEditItem(const QJsonObject &item) const;
    QJsonObject newItemFromDrag(const QPointF &start, const QPointF &end) const;

signals:
    void toolChanged(QString tool);
    void colorChanged(QColor color);
    void strokeWidthChanged(double millimetres);
    void showRegionsChanged(bool enabled);
    void selectedRobotChanged(int robotId);
    void selectionChanged();
    void cursorPositionChanged(double x, double y);
    void statusMessage(QString message);
    void sceneEdited();
    void zoomChanged(double scale);
    void sensorSettingsRequested(int robotId, int port, QPoint globalPosition);

public slots:
    void setTool(QString tool);
    void fitToView();
    void setGrid(bool enabled);
    void setSnap(bool enabled);
    void setLocked(bool locked);
    void setRunning(bool running);
    void setShowRegions(bool enabled);
    void setColor(QColor color);
    void setStrokeWidth(double millimetres);
    void zoomIn();
    void zoomOut();
    void undo();
    void redo();
    void clearHistory();
    void deleteSelection();
    void duplicateSelection();
    void rotateSelection(double degrees);
    void rotateSelection();
    void setSelectedRobot(int robotId);
    void selectSensor(int robotId, int port);
    bool applyRobotConfiguration(int robotId, QJsonObject configuration);
    void installSensor(int robotId, int port, QString type);
    void installMotor(int robotId, QString port, QString type);
    void applySensorSettings(int robotId, int port, QJsonObject sensor);
    void applyItemProperties(int itemIndex, QJsonObject properties);
    void showSelectionProperties();
    void showToolProperties();
    void setBackgroundImage(QString fileName);
    void clearBackgroundImage();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onAdvanced();
    void updateOpaquePaint();
    void onSceneChanged();
    void hidePropertyPopup();
    void showPropertyPopup(bool forTool, const QPoint &position);
    // The steps of the popup: its frame and form, its rows, its place.
    struct PropertyRows;
    PropertyRows newPropertyPopup(bool forTool);
    void addNumberRow(const PropertyRows &popup, const QString &label, const QString &key, double value, double minimum,
                      double maximum);
    void addColourRow(const PropertyRows &popup, const QJsonObject &item);
    void addItemRows(const PropertyRows &popup, const QJsonObject &item, const QString &type);
    void placePropertyPopup(const PropertyRows &popup, const QPoint &position);
    bool restoreSnapshot(QList<QJsonObject> &from, QList<QJsonObject> &to);
    void selectAt(const QPointF &widgetPoint);
    int itemAt(const QJsonObject &scene, const QPointF &fieldPoint) const;
    int handleAt(const QJsonObject &item, const QPointF &widgetPoint) const;
    void endGesture();
    void selectRobotPart(int robotId, int port);
    // With a damage rectangle, only the markers that may reach into it.
    void paintStartMarkers(QPainter &painter, const QJsonObject &scene, const QRect *damage = nullptr) const;
    // The marker of one robot of the scene, as paintStartMarkers paints it.
    void paintStartMarker(QPainter &painter, const QJsonObject &robot, const QRect *damage) const;
    struct MarkerKey
    {
        QRgb colour;
        double length, angle;
        int hints;
        bool operator==(const MarkerKey &) const = default;
        friend size_t qHash(const MarkerKey &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.colour, k.length, k.angle, k.hints);
        }
    };
    mutable QHash<MarkerKey, QImage> m_markerPictures;
    mutable QMutex m_markerLock; // markers are painted on several threads at once
    // Paints the field and its items in their order: the still part leaves
    // out the movable items (`moving`, ascending indices) unless withMoving;
    // only items whose bounds meet damage when one is given, and the grid
    // lines through it unless wholeGrid.
    void paintStaticLayer(QPainter &painter, const QJsonObject &scene, const QJsonArray &items,
                          const QList<qsizetype> &moving, bool withMoving, const QRect *damage,
                          bool wholeGrid = false) const;
    void paintGround(QPainter &p, const QJsonObject &scene, const QRectF &field) const;
    // The items a paint of the still layer goes through.
    struct StillItems
    {
        const QJsonArray &items;
        const std::vector<bool> &isMoving; // per item
        bool withMoving;
        const QRect *damage;
    };
    void paintStillItems(QPainter &p, const StillItems &still, bool raised, bool any) const;
    void updateStaticLayer(const QJsonObject &scene, const QJsonArray &items);
    // The dirt as the view shows it, scaled once per view change: every
    // paint, whole or of a part, blends the same pixels.
    const QImage &dirtLayer(const QRectF &field) const;
    mutable QImage m_dirtLayer;
    mutable std::tuple<double, QPointF, QSize, qreal, qint64, QRectF> m_dirtLayerKey;
    QRect itemWidgetBounds(const QJsonObject &item) const;
    void onFieldEdited(const FieldChange &change);
    bool startPoseMarkerHit(const QPointF &widgetPoint);
    void finishDrag();
    // Applies the last move of a drag or turn not applied yet (an item, or a
    // robot's body, sensor or mechanism): a gesture applies at most once per
    // painted frame, and its release applies before the undo step is recorded.
    void applyPendingDrag();
    void setPendingRobot(const QJsonObject &scene, int editedRobotId);
    // The steps of a pointer move with the button down.
    void dragStartPose(const QPointF &fieldPos, Qt::KeyboardModifiers modifiers);
    void dragSelectedRobot(const QPointF &offset);
    void dragSelectedItem(const QPointF &offset);
    void dropPendingDrag();
    QJsonObject movedItem(const QJsonObject &item, const QPointF &delta) const;

    World *m_world;
    QString m_tool = QStringLiteral("select");
    QColor m_color = QColor(QStringLiteral("#20232a"));
    double m_strokeWidth = 20.0;
    double m_zoom = 0.35;
    QPointF m_pan = QPointF(30, 30);
    bool m_gridVisible = true;
    bool m_snapToGrid = false;
    bool m_locked = false;
    bool m_running = false;
    bool m_showRegions = false;
    bool m_viewFitted = false;
    qint64 m_lastRunRepaintMs = -1;
    bool m_runRepaintPending = false;
    bool m_keepPictures = false;
    bool m_dragPending = false;
    bool m_applyingInPaint = false; // the paint under way shows the edit: no further repaint
    // The pending edit: item m_pendingDragIndex becomes m_pendingDragItem, or
    // (m_pendingRobotId >= 0) that robot's description becomes
    // m_pendingDragItem, committed as for editedRobotId m_pendingEditedRobot.
    int m_pendingDragIndex = -1;
    int m_pendingRobotId = -1;
    int m_pendingEditedRobot = -1;
    QJsonObject m_pendingDragItem;
    // What the still picture depends on besides the items it holds.
    struct StaticKey
    {
        double zoom = 0;
        QPointF pan;
        QSize size;
        qreal ratio = 1;
        bool regions = false;
        bool grid = false;
        bool dirt = false;
        qint64 palette = 0;      // the window colour under the field
        QList<qsizetype> moving; // the movable items, which the still picture leaves out
        bool operator==(const StaticKey &) const = default;
    };
    // The steps of updateStaticLayer: what the picture is of, where typed
    // edits changed it (or whether it is painted whole), and the paints.
    StaticKey staticKey(const QJsonArray &items) const;
    // A part at the view's edge (atEdge) is painted without a clip of its own.
    QRect staticDamage(const QJsonArray &items, bool *whole, bool *atEdge);
    void paintStaticWhole(const QJsonObject &scene, const QJsonArray &items, const QList<qsizetype> &moving);
    void paintStaticPart(const QJsonObject &scene, const QJsonArray &items, const QList<qsizetype> &moving,
                         const QRect &damage, bool atEdge);
    quint64 m_sceneSerial = 0;
    StaticKey m_staticKey;
    // The scene serial the picture and its damage list are good for, the
    // selected item it shows, the widget bounds of each item in it, and what
    // typed edits since then changed.
    quint64 m_staticSerial = 0;
    int m_staticSelected = -1;
    QList<QRect> m_staticBounds;
    // Which items are pictures, and the field's background picture in
    // widget pixels (null without one).
    QList<bool> m_staticPictures;
    QRect m_backgroundPicture;
    // A scaled picture comes out the same under a clip only where the clip
    // holds whole rows of it: the part widened to them.
    QRect withPictureRows(QRect part) const;
    QRect m_staticDamage;
    QList<int> m_staticDirty;
    bool m_layerCaching = true;
    int m_staticFullPaints = 0;
    int m_staticPartialPaints = 0;
    QImage m_staticLayer;
    quint64 m_staticVersion = 0; // bumped on every paint into m_staticLayer
    // What the field below the overlays shows (moving items, start markers,
    // robots, border over the still picture). While a paint has the same key
    // as the one before it, that field is kept as a picture and blitted; where
    // the still picture was repainted in part, the kept one is too.
    struct FrameKey
    {
        // The scene and snapshot without their items; the items from the
        // first movable one on (the still picture holds those before it).
        QJsonObject scene, run, startPoseDragged;
        QJsonArray moving;
        std::vector<std::shared_ptr<const RobotSpec>> descs;
        StaticKey still;
        qint64 palette = 0, dirt = 0;
        QString assets, font;
        int selectedItem = -1, selectedRobot = 0, selectedSensorPort = -1, startPoseDragRobot = -1;
        bool drawing = false;
        QPointF press, current;
        bool operator==(const FrameKey &) const = default;
    };
    FrameKey frameKey(const QJsonObject &scene, const QJsonObject &run, const QJsonArray &items) const;
    // Over the still picture (overStill): the movable items, where they are
    // repainted with everything under and over them in item order; then the
    // preview, the markers and the robots. With a damage rectangle (the kept
    // field repainted in part), robots whose painted bounds, taken when the
    // kept field was painted whole, miss it are left out.
    // Without border, the field's border is left to paintBorderOver.
    void paintField(QPainter &p, const QJsonObject &scene, const QJsonObject &run, const QJsonArray &items,
                    const QRect *damage, bool overStill, bool border = true);
    void repaintAroundMoving(QPainter &p, const QJsonObject &scene, const QJsonArray &items, const QRect *damage);
    void paintRobots(QPainter &p, const QJsonObject &scene, const QJsonObject &run, const QRect *damage);
    void measureRobot(QPainter &p, const QJsonObject &robot, QImage &footprint);
    // With the palette read on the window's thread: several threads paint at once.
    void paintRobot(QPainter &p, const QJsonObject &robot, const QPalette &palette) const;
    // The field's border.
    void paintBorder(QPainter &p, const QRectF &field) const;
    // The widget pixels the border may paint.
    QRegion borderBand(const QRectF &field) const;
    // The border over a picture, changing only its pixels within `only`
    // (as a painter started by `begin`); the band's other pixels change
    // while it paints.
    void paintBorderOver(QImage &image, const QRectF &field, const QRegion &only,
                         const std::function<void(QPainter &)> &begin) const;
    // Widget pixels of the movable items, where they are painted again.
    QRect movingItemsArea(const QJsonArray &items) const;
    // The pixels paintField may paint over the still picture besides the
    // movable items: start markers and robots (text laid out as on `like`).
    // `parts` gets each marker's and robot's own pixels, markers first.
    struct OverlayPart
    {
        QRect area;
        QList<QRect> pieces;   // finer: the pixels lie within these (none: the area)
        qsizetype marker = -1; // index in the scene's robots
        qsizetype robot = -1;  // index in the painted robots
        bool meets(const OverlayPart &other) const;
    };
    QRegion fieldOverlayArea(const QJsonObject &scene, const QJsonObject &run, const QJsonArray &items,
                             const QImage &like, std::vector<OverlayPart> *parts = nullptr) const;
    // Puts a frame together over the last one in m_composed: restores
    // `restored` from the base (after paintBase) and paints the parts there,
    // and the border; `meanwhile` runs on the calling thread.
    void paintOverLastFrame(const QJsonObject &scene, const QJsonObject &run, const std::vector<OverlayPart> &parts,
                            const QRegion &restored, const std::function<void()> &paintBase,
                            const std::function<void(QPainter &)> &begin, const std::function<void()> &meanwhile);
    // What every marker and robot of such a frame is painted with, and one
    // of them painted through a picture of its own over the frame's memory.
    struct OverlayScene
    {
        QRectF field;
        QJsonArray sceneRobots, robots;
        QPalette colours;
        const std::function<void(QPainter &)> &begin;
    };
    QImage composedView() const;
    void paintOverlayPart(const OverlayPart &part, const OverlayScene &shown) const;
    // The steps of one paint: the field kept as a picture, a frame put
    // together over the last one, or the field painted on the widget; then
    // the overlays in widget pixels.
    struct PaintLook;
    struct FramePaint;
    // The frame of what the view shows now, by one of those steps (copied
    // out where exposed when it has a painter); the pixels that may differ
    // from the frame before it.
    QRegion makeFrame(FramePaint &f, bool raster);
    QRegion paintKeptField(FramePaint &f);
    QRect keptFieldDamage();
    QRegion paintComposedFrame(FramePaint &f);
    void paintComposedWhole(FramePaint &f);
    void paintFieldDirect(FramePaint &f);
    void prepareBase(FramePaint &f);
    void paintBase(FramePaint &f);
    void paintRotationHandle(QPainter &p, const QJsonObject &run);
    void paintScaleBar(QPainter &p);
    void paintStatusText(QPainter &p);
    // The scale bar's label and the status line, laid out and measured once
    // per text (the paint of a running field draws them at every frame).
    struct LaidOutText
    {
        QString text;
        QStaticText laidOut;
        int advance = 0; // the text's width as the painter's metrics give it
    };
    static const LaidOutText &laidOut(LaidOutText &cache, const QString &text, const QPainter &p);
    QFont m_textFont;
    LaidOutText m_scaleText;
    LaidOutText m_statusText;
    QList<QRectF> m_robotBounds;
    QList<QRectF> m_robotPictures;  // the device rectangle of each robot's pictures, clear margins and all
    bool m_keepRobotBounds = false; // the kept field is painted whole again over the same robots
    FrameKey m_frameKey;
    bool m_frameKeyValid = false;
    quint64 m_lastFrameStillVersion = 0; // the still picture the last frame was made over
    // A running field's frame is put together as the world steps and only
    // the pixels it changed are painted (paintRunFrame); the window's
    // picture of the view may differ from the last frame within m_unshown.
    // The painter's look is that of the last paint on the window.
    bool paintRunFrame();
    const QImage &lastFrame() const;
    QRegion m_unshown;
    bool m_paintingAhead = false;
    std::unique_ptr<PaintLook> m_look;
    quint64 m_frameStillVersion = 0; // the still picture the kept field was painted over
    // What the last updateStaticLayer repainted: all of it, or this rectangle.
    bool m_stillWhole = false;
    QRect m_stillDamage;
    QImage m_frameLayer;
    int m_frameLayerPaints = 0;
    // A frame that is not kept, put together before it is copied out; the
    // next one restores the still picture only where this one painted over
    // it (m_composedOver), when it lies over the same still picture or one
    // repainted in part since.
    QImage m_composed;
    QRegion m_composedOver;
    bool m_composedValid = false;
    int m_partialFrames = 0;
    // The still picture with the movable items painted where they lie: the
    // still picture's version, the items and the pixels they were painted in.
    // Each robot's painted pixels in the last frame put together, with what
    // they depend on.
    struct RobotArea
    {
        QJsonObject record;
        std::shared_ptr<const RobotSpec> desc;
        bool selected = false;
        int port = -1;
        double zoom = 0;
        QPointF pan;
        qint64 palette = 0;
        QRect bounds;
        QList<QRect> pieces; // the pixels of each thing painted, within bounds
        bool sameLook(const RobotArea &o) const
        {
            return selected == o.selected && port == o.port && zoom == o.zoom && pan == o.pan && palette == o.palette
                   && desc == o.desc && record == o.record;
        }
    };
    mutable std::vector<RobotArea> m_robotAreas;
    QRegion markersOverlayArea(const QJsonObject &scene, std::vector<OverlayPart> *parts) const;
    std::vector<RobotArea> measureRobotAreas(const QJsonArray &robots, const QImage &like) const;
    QImage m_baseLayer;
    bool m_baseValid = false;
    quint64 m_baseStillVersion = 0;
    QJsonArray m_baseMoving;
    QRect m_baseArea;
    // Opaque pixels at ratio 1: the layers are copied out, not blended, and
    // painted on a thread of the global pool.
    bool opaqueField() const;
    bool m_autoFit = true;
    bool m_fitScheduled = false;
    int m_selectedRobot = 0;
    int m_selectedItem = -1;
    int m_selectedSensorPort = -1;
    int m_selectedPoint = -1;
    bool m_draggingSelection = false;
    bool m_panning = false;
    bool m_drawing = false;
    bool m_robotHit = false;
    bool m_rotating = false;
    int m_startPoseDragRobot = -1;
    bool m_startPoseRotating = false;
    QJsonObject m_startPoseAtPress;
    QJsonObject m_startPoseDragged;
    QPointF m_rotationPivot;
    double m_rotationStartAngle = 0;
    double m_rotationGrabAngle = 0;
    QPointF m_robotPosAtPress;
    double m_robotAngleAtPress = 0;
    QPointF m_pressPos;
    QPointF m_lastPos;
    QPointF m_pressFieldPos;
    QPointF m_currentFieldPos;
    QJsonObject m_sceneAtPress;
    QList<QJsonObject> m_undoStack;
    QList<QJsonObject> m_redoStack;
    QFrame *m_propertyPopup = nullptr;

    struct Pictures;
    std::unique_ptr<Pictures> m_pictures;
};

} // namespace studio
