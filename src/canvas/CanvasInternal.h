#pragma once

// What the field view's own files share: numbers and JSON helpers, the
// paint device that only measures, and the pool helpers that paint layers.

#include "canvas/Canvas.h"
#include "canvas/CanvasDetail.h"

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QJsonArray>
#include <QJsonObject>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QPointF>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace studio::canvasinternal {

inline constexpr int kMaxUndo = 80;
inline constexpr qint64 kRunRepaintMs = 15;
inline constexpr qint64 kMaxBackgroundBytes = 20ll * 1024 * 1024;
// Pool threads that put one frame together at most.
inline constexpr int kPaintThreads = 4;

inline double num(const QJsonObject &o, const char *key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

inline int robotIndex(const QJsonArray &robots, int id)
{
    for (qsizetype i = 0; i < robots.size(); ++i) {
        if (robots.at(i).toObject().value(QLatin1String("id")).toInt(0) == id)
            return int(i);
    }
    return -1;
}

const char *const kPairs[4][2] = {{"x", "y"}, {"x2", "y2"}, {"cx1", "cy1"}, {"cx2", "cy2"}};

inline bool hasPair(const QJsonObject &o, int k)
{
    return o.contains(QLatin1String(kPairs[k][0])) || o.contains(QLatin1String(kPairs[k][1]));
}

inline void setPair(QJsonObject &o, int k, const QPointF &p)
{
    o.insert(QLatin1String(kPairs[k][0]), p.x());
    o.insert(QLatin1String(kPairs[k][1]), p.y());
}

inline QPointF pairOf(const QJsonObject &o, int k)
{
    return QPointF(num(o, kPairs[k][0], 0), num(o, kPairs[k][1], 0));
}

inline QJsonArray pointArray(const QPointF &p)
{
    return QJsonArray{p.x(), p.y()};
}

inline double directionDegrees(const QPointF &a, const QPointF &b)
{
    return std::atan2(b.y() - a.y(), b.x() - a.x()) * 180.0 / M_PI;
}

inline double angleStep(Qt::KeyboardModifiers mods)
{
    return (mods & Qt::ShiftModifier) ? 90 : (mods & Qt::ControlModifier) ? 45 : 0;
}

inline bool strokedContains(const QPainterPath &path, double width, const QPointF &p)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    return stroker.createStroke(path).contains(p);
}

// A paint device that draws nothing and collects, in device pixels, a
// rectangle holding every pixel the painter's calls would cover (strokes,
// joins, text and smoothing margins included).
class BoundsEngine : public QPaintEngine
{
public:
    BoundsEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
        if (state.state() & DirtyPen)
            m_pen = state.pen();
    }
    void drawPath(const QPainterPath &path) override { add(path.controlPointRect(), true); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override { addPoints(points, count); }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(points[i], QSizeF(0, 0)), true);
    }
    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(lines[i].p1(), lines[i].p2()).normalized(), true);
    }
    void drawLines(const QLine *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(QRect(lines[i].p1(), lines[i].p2()).normalized()), true);
    }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(rects[i].normalized(), true);
    }
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(rects[i].normalized()), true);
    }
    void drawEllipse(const QRectF &r) override { add(r.normalized(), true); }
    void drawEllipse(const QRect &r) override { add(QRectF(r.normalized()), true); }
    void drawPoints(const QPointF *points, int count) override { addPoints(points, count); }
    void drawPoints(const QPoint *points, int count) override { drawPolygon(points, count, PolylineMode); }
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { addPicture(r.normalized()); }
    void drawTiledPixmap(const QRectF &r, const QPixmap &, const QPointF &) override { addPicture(r.normalized()); }
    void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {
        addPicture(r.normalized());
    }
    void drawTextItem(const QPointF &at, const QTextItem &text) override
    {
        // Glyphs may reach past their advance and line by a part of the size.
        const double h = text.ascent() + text.descent();
        add(QRectF(at.x() - h, at.y() - text.ascent() - h / 2, text.width() + 2 * h, 2 * h), false);
    }
    QRectF bounds() const { return m_bounds; }
    // The device rectangle of every picture drawn, clear margins and all.
    QRectF pictureBounds() const { return m_pictureBounds; }
    // The device rectangle of every call, in the order drawn.
    const QList<QRect> &pieces() const { return m_pieces; }

private:
    void addPoints(const QPointF *points, int count)
    {
        if (count <= 0)
            return;
        double x0 = points[0].x(), x1 = x0, y0 = points[0].y(), y1 = y0;
        for (int i = 1; i < count; ++i) {
            x0 = std::min(x0, points[i].x());
            x1 = std::max(x1, points[i].x());
            y0 = std::min(y0, points[i].y());
            y1 = std::max(y1, points[i].y());
        }
        add(QRectF(QPointF(x0, y0), QPointF(x1, y1)), true);
    }
    void addPicture(const QRectF &r)
    {
        add(r, false);
        const QRectF d = m_transform.mapRect(r).adjusted(-2, -2, 2, 2);
        if (!d.isEmpty() && std::isfinite(d.left()) && std::isfinite(d.right()) && std::isfinite(d.top())
            && std::isfinite(d.bottom()))
            m_pictureBounds = m_pictureBounds.isNull() ? d : m_pictureBounds.united(d);
    }
    void add(QRectF r, bool stroked)
    {
        double devicePen = 0;
        if (stroked && m_pen.style() != Qt::NoPen) {
            // A miter reaches at most the pen's width past the outline here.
            const double w = std::max(m_pen.widthF(), 1.0) * std::max(1.0, m_pen.miterLimit() / 2);
            if (m_pen.isCosmetic())
                devicePen = w;
            else
                r.adjust(-w, -w, w, w);
        }
        QRectF d = m_transform.mapRect(r);
        d.adjust(-devicePen - 2, -devicePen - 2, devicePen + 2, devicePen + 2);
        if (!(std::isfinite(d.left()) && std::isfinite(d.top()) && std::isfinite(d.right())
              && std::isfinite(d.bottom())))
            d = QRectF(-1e7, -1e7, 2e7, 2e7);
        m_bounds = m_bounds.isNull() ? d : m_bounds.united(d);
        const QRect piece = d.toAlignedRect();
        if (m_pieces.isEmpty() || !m_pieces.constLast().contains(piece))
            m_pieces.append(piece);
    }
    QTransform m_transform;
    QPen m_pen;
    QRectF m_bounds;
    QRectF m_pictureBounds;
    QList<QRect> m_pieces;
};

class BoundsDevice : public QPaintDevice
{
public:
    // Text is laid out as on the picture that is painted in the end.
    explicit BoundsDevice(const QImage &like)
        : m_like(like)
    {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QRect bounds() const { return m_engine.bounds().toAlignedRect(); }
    QRect pictureBounds() const { return m_engine.pictureBounds().toAlignedRect(); }
    const QList<QRect> &pieces() const { return m_engine.pieces(); }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_like.width();
        case PdmHeight: return m_like.height();
        case PdmWidthMM: return m_like.widthMM();
        case PdmHeightMM: return m_like.heightMM();
        case PdmNumColors: return m_like.colorCount();
        case PdmDepth: return m_like.depth();
        case PdmDpiX: return m_like.logicalDpiX();
        case PdmDpiY: return m_like.logicalDpiY();
        case PdmPhysicalDpiX: return m_like.physicalDpiX();
        case PdmPhysicalDpiY: return m_like.physicalDpiY();
        case PdmDevicePixelRatio: return int(m_like.devicePixelRatio());
        case PdmDevicePixelRatioScaled: return int(m_like.devicePixelRatio() * devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }

private:
    const QImage &m_like;
    mutable BoundsEngine m_engine;
};

// Copies the region's pixels of one picture into another of its size and format.
void copyRegion(QImage &to, const QImage &from, const QRegion &region);

// Qt's rasterizer paints a smoothed shape that crosses a clip's edge a shade
// lighter in the clip's last pixels than the same shape painted without
// that clip. A part of a picture comes out as in a whole paint when it is
// painted under a clip a few pixels wider and the pixels around the part
// are put back after. `part` is in the picture's logical pixels.
class PartPaint
{
public:
    PartPaint(QImage &image, const QRect &part);
    // The clip to paint the part under, and every pixel that changes until
    // restore() (no other thread may read them meanwhile).
    QRect clip() const { return m_clip; }
    QRect touched() const { return m_touched; }
    // Puts the pixels around the part back.
    void restore();

private:
    QImage &m_image;
    QRect m_clip;
    QRect m_touched;
    std::vector<std::pair<QRect, QImage>> m_kept;
};

// Paints a layer on a thread of the global pool while `meanwhile` runs on
// the calling thread (see CanvasPoolPaint.cpp).
void paintOnPoolThread(const std::function<void()> &paint, const std::function<void()> &meanwhile = {});

// Runs parts 0..count-1 of work that paints nothing on the calling thread and
// up to threads - 1 pool threads at once. The caller takes parts too, so a
// pool thread that starts late finds none left and costs the caller nothing.
void runSideBySide(int count, int threads, const std::function<void(int)> &part);

// As paintOnPoolThread, for work in parts. A part starts once the parts it
// waits for are done (they come before it in the list, which is an order to
// run them in one by one); parts that wait for none of each other touch no
// pixel in common and run on up to `threads` pool threads at once, the
// earliest ready first. `meanwhile` runs on the calling thread, which waits
// for all.
struct PaintPart
{
    std::function<void()> run;
    std::vector<int> then; // the later parts that wait for this one
    int waits = 0;         // how many parts this one waits for
};

void paintOnPoolThreads(int threads, std::vector<PaintPart> &parts, const std::function<void()> &meanwhile);

} // namespace studio::canvasinternal

namespace studio {

// Decoded field pictures, owned by one canvas.
struct Canvas::Pictures
{
    canvasdetail::FieldPixmapCache cache;
};

// The state a painter on the widget starts a paint with, which the layers'
// painters take on.
struct Canvas::PaintLook
{
    explicit PaintLook(const QPainter &painter);
    QPainter::RenderHints hints;
    QFont font;
    QPen pen;
    QBrush brush, background;
    Qt::LayoutDirection direction;
    // What it comes from (the painter takes them from the widget).
    qint64 palette = 0;
    QString fontKey;
    Qt::LayoutDirection widgetDirection = Qt::LeftToRight;
};

// One frame of the canvas: what it shows, the painter on the widget as it
// started (none while the frame is put together ahead of its paint), and
// what its steps found about the base.
struct Canvas::FramePaint
{
    FramePaint(QPainter *painter, const PaintLook &look, const QJsonObject &scene, const QJsonObject &run,
               const QJsonArray &items, const QRegion &exposed);
    // Sets a painter of a layer as the one on the widget started.
    void begin(QPainter &layer) const;
    // Copies the exposed part of a field picture to the widget; around a
    // changing region (returned to run beside the pool), or just that region.
    // Without a painter they copy nothing.
    void copyOut(const QImage &field) const;
    std::function<void()> copyOutAround(const QImage &field, const QRegion &changing) const;
    void copyOutPart(const QImage &field, const QRegion &changing) const;

    QPainter *const p;
    const QJsonObject scene, run;
    const QJsonArray items;
    const QRegion exposed;
    const PaintLook look;
    // What prepareBase found: the base repainted whole or in part, and the
    // movable items' pixels and records.
    bool baseWhole = false;
    QRegion baseDamage;
    QRect around;
    QJsonArray movingNow;
};

} // namespace studio
