// A paint device whose engine records every primitive with the painter's
// pen, brush (colour or gradient stops), transform and clip, so painting is
// tested on what is drawn rather than on pixels.
#pragma once

#include <QGradient>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <QTransform>

#include <memory>
#include <vector>

// Turns each draw call into a Primitive, kept in drawing order. A QPainter opened on
// RecordingDevice gets its engine, the draw overrides build a path, and add() joins that path to
// the state read from the painter at that moment. Records outlast QPainter::end(), so a test can
// paint first and read primitives() afterwards. PainterSnapshot stands apart and compares a
// painter's state at two moments.
struct Primitive
{
    enum Kind { Path, Rect, Ellipse, Line, Polygon, Image, Text } kind;
    QPainterPath path; // the primitive's outline in its own coordinates
    QRectF rect;       // its bounding rectangle in its own coordinates
    // Filled for Line records alone, as text is for Text records; elsewhere both stay empty.
    QLineF line;
    QString text;
    QPen pen;
    QBrush brush;
    QTransform transform;
    bool clipped = false;
    QPainterPath clip; // in device coordinates
    double opacity = 1;

    // Axis-aligned box of the transformed bounds: a rotated shape gets a box larger than itself,
    // and pen width is not counted.
    QRectF deviceRect() const { return transform.mapRect(rect); }
    QColor brushColor() const { return brush.color(); }
    QGradientStops stops() const { return brush.gradient() ? brush.gradient()->stops() : QGradientStops(); }
    bool hasPen() const { return pen.style() != Qt::NoPen; }
};

class RecordingEngine : public QPaintEngine
{
public:
    // Claiming every feature keeps QPainter from emulating gradients or transforms itself, so
    // shapes arrive in their own coordinates with their brush intact.
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {}
    std::vector<Primitive> primitives;

    // A false return would make QPainter::begin() fail. Earlier records are not cleared, so a
    // second painter on the same device appends to them.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // Nothing to track, since add() asks the painter for its current state at each draw.
    void updateState(const QPaintEngineState &) override {}

    void drawPath(const QPainterPath &path) override { add(Primitive::Path, path); }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            QPainterPath p;
            p.addRect(rects[i]);
            add(Primitive::Rect, p);
        }
    }
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            drawRects(std::make_unique<QRectF>(rects[i]).get(), 1);
    }
    void drawEllipse(const QRectF &r) override
    {
        QPainterPath p;
        p.addEllipse(r);
        add(Primitive::Ellipse, p);
    }
    void drawEllipse(const QRect &r) override { drawEllipse(QRectF(r)); }
    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            QPainterPath p;
            p.moveTo(lines[i].p1());
            p.lineTo(lines[i].p2());
            // The returned reference points into the vector and is used at once, because the next
            // push_back may move the elements.
            add(Primitive::Line, p).line = lines[i];
        }
    }
    void drawLines(const QLine *lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QLineF l(lines[i]);
            drawLines(&l, 1);
        }
    }
    // The mode is ignored: polylines and filled polygons both become Polygon records, and
    // addPolygon() does not close an open outline.
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
    {
        QPainterPath p;
        p.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        add(Primitive::Polygon, p);
    }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override
    {
        QList<QPointF> f;
        for (int i = 0; i < count; ++i)
            f << QPointF(points[i]);
        drawPolygon(f.constData(), count, mode);
    }
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override
    {
        QPainterPath p;
        p.addRect(r);
        add(Primitive::Image, p);
    }
    void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {
        QPainterPath p;
        p.addRect(r);
        add(Primitive::Image, p);
    }
    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        QPainterPath p;
        // The 1×1 rectangle marks the text's position, not its extent.
        p.addRect(QRectF(at, QSizeF(1, 1)));
        add(Primitive::Text, p).text = item.text();
    }

private:
    // Needs an active painter on the engine, since painter() supplies all the state stored here.
    Primitive &add(Primitive::Kind kind, const QPainterPath &path)
    {
        Primitive p;
        p.kind = kind;
        p.path = path;
        p.rect = path.boundingRect();
        QPainter *painter = this->painter();
        p.pen = painter->pen();
        p.brush = painter->brush();
        p.transform = painter->transform();
        p.opacity = painter->opacity();
        p.clipped = painter->hasClipping();
        // clipPath() is in logical coordinates, so it is mapped while this draw's transform is
        // still in force. Without clipping, clip stays empty.
        if (p.clipped)
            p.clip = painter->transform().map(painter->clipPath());
        primitives.push_back(p);
        return primitives.back();
    }
};

class RecordingDevice : public QPaintDevice
{
public:
    RecordingEngine engine;
    // The override must be const yet return a writable engine, hence the cast. The engine is a
    // member, so the device has to outlive its painter.
    QPaintEngine *paintEngine() const override { return const_cast<RecordingEngine *>(&engine); }
    std::vector<Primitive> &primitives() { return engine.primitives; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight: return 2000;
        case PdmWidthMM:
        case PdmHeightMM: return 500;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return 0;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }
};

// Everything the painter's state holds, to compare before and after a call.
struct PainterSnapshot
{
    QPen pen;
    QBrush brush;
    QFont font;
    QTransform transform;
    // Whether clipping is on; the clip path itself is not kept.
    bool clipping;
    QPainter::RenderHints hints;
    double opacity;

    explicit PainterSnapshot(const QPainter &p)
        : pen(p.pen())
        , brush(p.brush())
        , font(p.font())
        , transform(p.transform())
        , clipping(p.hasClipping())
        , hints(p.renderHints())
        , opacity(p.opacity())
    {}
    bool operator==(const PainterSnapshot &o) const
    {
        return pen == o.pen && brush == o.brush && font == o.font && transform == o.transform && clipping == o.clipping
               && hints == o.hints && opacity == o.opacity;
    }
};
