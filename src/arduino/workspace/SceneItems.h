// The items of the circuit scene: parts with their pins, wires, the bend
// point handles of a selected wire and the rotation handle. They hold copies
// of document data only and report gestures through callbacks.
#pragma once

#include "arduino/components/CircuitDocument.h"
#include "arduino/components/ComponentControls.h"
#include "arduino/components/ComponentDefinition.h"

#include <QFont>
#include <QGraphicsEllipseItem>
#include <QImage>
#include <QGraphicsItem>
#include <QJsonObject>
#include <QPainterPath>
#include <QSize>
#include <QTransform>

#include <functional>
#include <memory>
#include <vector>

namespace studio::arduino {

class ComponentImageCache;

// Item data keys shared by hit tests and commands.
enum SceneItemKey { ItemKind = 0, ItemIdentity = 1, ItemHighlighted = 2, ItemConnected = 3, ItemFailed = 4 };

QPointF snapToGrid(QPointF point);
QPainterPath polylinePath(const QList<QPointF> &points);

class PinItem : public QGraphicsEllipseItem
{
public:
    PinItem(const PinRef &ref, const QString &description, QPointF position, QGraphicsItem *parent,
            std::function<void(const PinRef &)> clicked);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    const PinRef &ref() const { return ref_; }
    const QString &description() const { return description_; }
    void setState(bool connected, bool highlighted, bool active, bool lightTheme);
    bool isConnected() const { return connected_; }
    bool isHighlighted() const { return highlighted_; }
    bool isActive() const { return active_; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    PinRef ref_;
    QString description_;
    std::function<void(const PinRef &)> onClicked;
    bool connected_ = false;
    bool highlighted_ = false;
    bool active_ = false;
    bool lightTheme_ = false;
};

class PartItem : public QGraphicsItem
{
public:
    PartItem(const CircuitComponent &component, const ComponentDefinition *definition,
             std::function<void(const PinRef &)> pinClicked, std::function<void()> pressed,
             std::function<void(const QString &, QPointF)> moved, std::function<void()> released,
             std::function<QPointF(const QString &, QPointF)> positionFilter);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setLiveState(const QJsonObject &state);
    double displayAngle() const;
    QList<PinItem *> pins() const;

    QString id;
    QString type;
    const ComponentDefinition *definition = nullptr;
    QJsonObject parameters;
    QJsonObject liveState;
    QList<ComponentControl> controls;
    bool lightTheme = false;
    double intensity = 0;
    int probeIndex = -1;
    // The view's store of painted parts; without one the part paints directly.
    ComponentImageCache *imageCache = nullptr;
    // What a run's display refresh keeps for this part: the keys of its
    // entries in a solution, its title texts (with the probe index
    // and language they were made for) and the last tooltip it made.
    struct Shown
    {
        QString id;
        QString failedKey;
        QString failureKey;
        QString valuePrefix;
        bool titled = false;
        int titledFor = -1;
        QString titledIn;
        QString title;
        QString description;
        bool tipMade = false;
        bool tipFailed = false;
        QString tipReason;
        QString tipText;
        QString tip;
        bool failedMarked = false;
        bool failedMark = false;
    } shown;
    QRectF bounds;
    QPainterPath outline;
    QPainterPath controlStrips;
    std::function<void()> onPressed;
    std::function<void()> onReleased;
    std::function<void(const QString &, QPointF)> onMoved;
    std::function<QPointF(const QString &, QPointF)> positionFilter;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    // Whether the live state marks the part burnt: the bounds the scene asks
    // for many times a frame.
    bool failed_ = false;
    // The parameters with the live state over them, as last painted, and
    // the parameters they were made from.
    QJsonObject paintedState;
    QJsonObject paintedParameters;
    bool paintedStateValid = false;
    // The overlay controls as last painted through an image, with what
    // they were painted for; drawn again only when any of it changes.
    struct OverlayImage
    {
        QImage image;
        QPoint offset;
        QTransform local;
        QJsonObject parameters;
        QList<ComponentControl> controls; // shared: compared by their data
        bool light = false;
        QFont font;
        int hints = 0;
    } overlay;
    void paintOverlays(QPainter *painter);
};

class WireItem : public QGraphicsItem
{
public:
    explicit WireItem(const QString &id);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void setPath(const QPainterPath &path);
    const QPainterPath &path() const { return path_; }

    QString id;
    QColor colour;
    bool failed = false;
    QString failureText;
    // A run's display refresh: the keys of this wire's entries in a solution
    // (for `shownId`) and whether its failure mark was set.
    QString shownId;
    QString failedKey;
    QString failureKey;
    bool failedMarked = false;
    bool lightTheme = false;

private:
    // The wire's two solid strokes as painted under one device transform,
    // each pass's pixels as they come out over nothing, row by row: a paint
    // of a small part of the wire blends them there instead of stroking the
    // whole wire again.
    struct StrokePass
    {
        std::vector<int> first;       // per row, the column of its first pixel
        std::vector<qsizetype> start; // per row, where its pixels begin (one more entry at the end)
        std::vector<QRgb> pixels;
    };
    struct StrokeLayer
    {
        QTransform device;
        QSize deviceSize;
        quint64 pathGeneration = 0;
        QRgb halo = 0;
        QRgb core = 0;
        int hints = 0;
        int passCount = 0;
        QRect bounds;
        StrokePass passes[2];
    };
    int paintStrokesKept(QPainter *painter, const QPen &halo, const QPen &core, QRect *changed);
    QPainterPath path_;
    quint64 pathGeneration_ = 0;
    std::unique_ptr<StrokeLayer> layer_;
    // The device transform and size of the last paint that found no layer for them.
    QTransform strokeSeen_;
    QSize strokeSeenSize_;
};

class WaypointItem : public QGraphicsEllipseItem
{
public:
    WaypointItem(QPointF position, QGraphicsItem *parent, std::function<void()> pressed,
                 std::function<void(QPointF)> moved, std::function<void()> released);

    std::function<void()> onPressed;
    std::function<void()> onReleased;
    std::function<void(QPointF)> onMoved;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
};

class RotationHandle : public QGraphicsItem
{
public:
    RotationHandle();
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    bool lightTheme = false;
};

} // namespace studio::arduino
