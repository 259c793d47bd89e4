#include "arduino/components/ComponentImageCache.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentPainter.h"

#include <QCache>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace studio::arduino {

namespace {

// An engine that draws nothing and only widens a device rectangle by every
// primitive it is given, with the pen's reach and a pixel of antialiasing.
class ExtentEngine final : public QPaintEngine
{
public:
    ExtentEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {}
    QRectF extent;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &) override {}

    void drawPath(const QPainterPath &path) override { add(path.controlPointRect(), true); }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(rects[i], true);
    }
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(rects[i]), true);
    }
    void drawEllipse(const QRectF &r) override { add(r, true); }
    void drawEllipse(const QRect &r) override { add(QRectF(r), true); }
    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(lines[i].p1(), lines[i].p2()).normalized(), true);
    }
    void drawLines(const QLine *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(QLineF(lines[i]).p1(), QLineF(lines[i]).p2()).normalized(), true);
    }
    void drawPoints(const QPointF *points, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(points[i], QSizeF(0, 0)), true);
    }
    void drawPoints(const QPoint *points, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(QPointF(points[i]), QSizeF(0, 0)), true);
    }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
    {
        add(QPolygonF(QList<QPointF>(points, points + count)).boundingRect(), true);
    }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode) override
    {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i)
            polygon << QPointF(points[i]);
        add(polygon.boundingRect(), true);
    }
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { add(r, false); }
    void drawTiledPixmap(const QRectF &r, const QPixmap &, const QPointF &) override { add(r, false); }
    void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {
        add(r, false);
    }
    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        // Glyphs may reach past their advance and the font's height.
        const double h = item.ascent() + item.descent();
        add(QRectF(at.x() - h, at.y() - item.ascent() - h / 2, item.width() + 2 * h, 2 * h), false);
    }

private:
    void add(const QRectF &r, bool stroked)
    {
        const QPainter *p = painter();
        const QTransform t = p->transform();
        double devicePad = 2;
        QRectF user = r;
        const QPen pen = p->pen();
        if (stroked && pen.style() != Qt::NoPen) {
            const double w = pen.widthF() > 0 ? pen.widthF() : 1;
            const double reach = w * std::max(2.0, pen.miterLimit());
            if (pen.isCosmetic())
                devicePad += reach;
            else
                user = user.adjusted(-reach, -reach, reach, reach);
        }
        const QRectF device = t.mapRect(user).adjusted(-devicePad, -devicePad, devicePad, devicePad);
        extent = extent.isNull() ? device : extent.united(device);
    }
};

class ExtentDevice final : public QPaintDevice
{
public:
    explicit ExtentDevice(const QPaintDevice *like)
        : m_dpiX(like->logicalDpiX())
        , m_dpiY(like->logicalDpiY())
    {}
    ExtentEngine engine;
    QPaintEngine *paintEngine() const override { return const_cast<ExtentEngine *>(&engine); }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight: return 1 << 20;
        case PdmWidthMM:
        case PdmHeightMM: return int((1 << 20) * 25.4 / m_dpiX);
        case PdmDpiX:
        case PdmPhysicalDpiX: return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY: return m_dpiY;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    int m_dpiX;
    int m_dpiY;
};

// Everything a kept image depends on.
struct ImageKey
{
    const ComponentDefinition *definition = nullptr;
    QJsonObject state;
    bool light = false;
    quint64 level = 0; // bit patterns, so NaN keys compare too
    quint64 scaleX = 0, scaleY = 0;
    quint64 fractionX = 0, fractionY = 0;
    QFont font;
    int hints = 0;
    bool operator==(const ImageKey &o) const
    {
        return definition == o.definition && light == o.light && level == o.level && scaleX == o.scaleX
               && scaleY == o.scaleY && fractionX == o.fractionX && fractionY == o.fractionY && hints == o.hints
               && state == o.state && font == o.font;
    }
};

size_t qHash(const ImageKey &k, size_t seed = 0)
{
    return qHashMulti(seed, quintptr(k.definition), k.state, k.light, k.level, k.scaleX, k.scaleY, k.fractionX,
                      k.fractionY, k.hints);
}

struct KeptImage
{
    QImage image;
    QPoint offset; // from the integer part of the device translation
    // Of a burning part's still layer: the last whole frame painted over it
    // and the fire time it was painted for. Parts of one type burn with one
    // time, and a view repaints between the fire's steps.
    QImage frame;
    QJsonValue frameTime = QJsonValue(QJsonValue::Undefined);
};

quint64 bits(double v)
{
    return std::bit_cast<quint64>(v);
}

// A painter on a part's own image set up as `like`, with `local` moved by
// the image's offset.
void setUpLike(QPainter &painter, const QPainter *like, const QTransform &local, const QPoint &offset)
{
    painter.setRenderHints(like->renderHints());
    painter.setFont(like->font());
    painter.setPen(like->pen());
    painter.setBrush(like->brush());
    painter.setTransform(local * QTransform::fromTranslate(-offset.x(), -offset.y()));
}

// Same resolution as the target, so fonts resolve alike.
void matchResolution(QImage &image, const QPaintDevice *target)
{
    image.setDotsPerMeterX(int(std::lround(target->logicalDpiX() / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(target->logicalDpiY() / 0.0254)));
}

bool isBurning(const ComponentDefinition *d, const QJsonObject &state)
{
    QJsonValue failed = state.value(QLatin1String("_failed"));
    if (failed.isUndefined())
        failed = d->defaults.value(QLatin1String("_failed"));
    return (failed.isBool() && failed.toBool()) || failed.toDouble(0) > 0;
}

// Cuts the fully transparent border off a kept image, keeping one such pixel
// on each side: blending a transparent pixel leaves the target as it was, so
// the blit gives the same pixels and touches fewer.
void trimTransparent(KeptImage &kept)
{
    const QImage &image = kept.image;
    const int w = image.width(), h = image.height();
    auto rowEmpty = [&](int y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        return std::all_of(line, line + w, [](quint32 p) { return p == 0; });
    };
    int top = 0;
    while (top < h && rowEmpty(top))
        ++top;
    if (top == h) {
        kept.image = QImage();
        return;
    }
    int bottom = h - 1;
    while (bottom > top && rowEmpty(bottom))
        --bottom;
    int left = w, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < left; ++x)
            if (line[x] != 0) {
                left = x;
                break;
            }
        for (int x = w - 1; x > right; --x)
            if (line[x] != 0) {
                right = x;
                break;
            }
    }
    const QRect used = QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-1, -1, 1, 1) & image.rect();
    if (used == image.rect())
        return;
    kept.image = image.copy(used);
    kept.offset += used.topLeft();
}

// Whether a kept image, blitted at whole device pixels, stands for painting
// through this painter.
bool keepable(QPainter *p)
{
    const QPaintEngine *engine = p->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || p->viewTransformEnabled() || p->opacity() != 1
        || p->compositionMode() != QPainter::CompositionMode_SourceOver || !p->device()
        || p->device()->devicePixelRatio() != 1)
        return false;
    const QTransform t = p->transform();
    return t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0 && std::isfinite(t.m11())
           && std::isfinite(t.m22()) && std::abs(t.dx()) < 1e7 && std::abs(t.dy()) < 1e7;
}

// What a kept image of the part through p's transform t stands for.
ImageKey imageKey(QPainter *p, const QTransform &t, const ComponentDefinition *d, const QJsonObject &state,
                  bool lightTheme, double level, double fractionX, double fractionY)
{
    return ImageKey{d,
                    state,
                    lightTheme,
                    bits(level),
                    bits(t.m11()),
                    bits(t.m22()),
                    bits(fractionX),
                    bits(fractionY),
                    p->font(),
                    int(p->renderHints())};
}

// Too large for an image of its own: painted directly.
bool tooLargeForImage(const QRect &extent)
{
    return extent.width() > 8192 || extent.height() > 8192
           || qint64(extent.width()) * extent.height() > (qint64(1) << 24);
}

// The image the part is painted on: a new one to keep, or the scratch image.
QImage *imageToPaint(const QSize &size, bool keep, std::unique_ptr<KeptImage> &made, QImage &scratch)
{
    if (keep) {
        made = std::make_unique<KeptImage>();
        made->image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        return &made->image;
    }
    // One scratch image, grown as needed, so a part painted on every
    // frame does not map fresh memory each time.
    if (scratch.width() < size.width() || scratch.height() < size.height())
        scratch = QImage(std::max(scratch.width(), size.width()), std::max(scratch.height(), size.height()),
                         QImage::Format_ARGB32_Premultiplied);
    return &scratch;
}

// The part painted on target, cleared over the extent's size, as p paints
// at local's scale and sub-pixel place.
void paintOnImage(QImage &target, QPainter *p, const QTransform &local, const QRect &extent,
                  const ComponentDefinition *d, const QJsonObject &state, bool lightTheme, double level)
{
    matchResolution(target, p->device());
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), extent.size()), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    setUpLike(painter, p, local, extent.topLeft());
    paintComponent(&painter, d, state, lightTheme, level);
}

} // namespace

struct ComponentImageCache::Store
{
    explicit Store(qsizetype budget)
        : images(std::max<qsizetype>(1, budget / 1024))
    {}
    QCache<ImageKey, KeptImage> images; // cost in KiB
    QImage scratch;
    // Per part look without its level: the level last painted and whether
    // its image was blitted again. A level that moves on before its image
    // is used again (an LED fading) is painted through the scratch image,
    // not kept, until a level repeats. With the extent last measured for a
    // level class whose shapes do not move with the level (levelShapeClass).
    struct Level
    {
        quint64 bits = 0;
        bool used = false;
        int extentClass = -1;
        QRect extent;
    };
    QHash<ImageKey, Level> levels;
};

ComponentImageCache::ComponentImageCache(qsizetype budgetBytes)
    : m_store(std::make_unique<Store>(budgetBytes))
{}

ComponentImageCache::~ComponentImageCache() = default;

void ComponentImageCache::clear()
{
    m_store->images.clear();
    m_store->levels.clear();
}

qsizetype ComponentImageCache::count() const
{
    return m_store->images.size();
}

qsizetype ComponentImageCache::keptKiB() const
{
    return m_store->images.totalCost();
}

QRect ComponentImageCache::paintedExtent(QPainter *painter, const ComponentDefinition *definition,
                                         const QJsonObject &state, bool lightTheme, double level)
{
    if (!painter || !definition || !painter->device())
        return QRect();
    return extentUnder(painter, painter->transform(), definition, state, lightTheme, level);
}

QRect ComponentImageCache::extentUnder(QPainter *like, const QTransform &transform,
                                       const ComponentDefinition *definition, const QJsonObject &state, bool lightTheme,
                                       double level)
{
    ExtentDevice device(like->device());
    QPainter measure(&device);
    measure.setRenderHints(like->renderHints());
    measure.setFont(like->font());
    measure.setPen(like->pen());
    measure.setBrush(like->brush());
    measure.setTransform(transform);
    paintComponent(&measure, definition, state, lightTheme, level);
    measure.end();
    const QRectF e = device.engine.extent;
    if (e.isEmpty())
        return QRect();
    return QRect(QPoint(int(std::floor(e.left())), int(std::floor(e.top()))),
                 QPoint(int(std::ceil(e.right())) - 1, int(std::ceil(e.bottom())) - 1));
}

namespace {

// The still layer of a burning part in an image over `extent`.
std::unique_ptr<KeptImage> stillLayerImage(QPainter *p, const QTransform &local, const ComponentDefinition *d,
                                           const QJsonObject &state, bool lightTheme, double level, const QRect &extent)
{
    auto made = std::make_unique<KeptImage>();
    made->offset = extent.topLeft();
    made->image = QImage(extent.size(), QImage::Format_ARGB32_Premultiplied);
    matchResolution(made->image, p->device());
    made->image.fill(Qt::transparent);
    {
        QPainter painter(&made->image);
        setUpLike(painter, p, local, made->offset);
        paintComponentLayer(&painter, d, state, lightTheme, level, ComponentLayer::Still);
    }
    return made;
}

// The still layer copied into the scratch image (grown to hold it) and the
// fire painted over it there.
void paintFireOver(QImage &scratch, const KeptImage &kept, QPainter *p, const QTransform &local,
                   const ComponentDefinition *d, const QJsonObject &state, bool lightTheme, double level)
{
    const QSize size = kept.image.size();
    if (scratch.width() < size.width() || scratch.height() < size.height())
        scratch = QImage(std::max(scratch.width(), size.width()), std::max(scratch.height(), size.height()),
                         QImage::Format_ARGB32_Premultiplied);
    matchResolution(scratch, p->device());
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(scratch.scanLine(y), kept.image.constScanLine(y), size_t(size.width()) * 4);
    {
        QPainter painter(&scratch);
        setUpLike(painter, p, local, kept.offset);
        paintComponentLayer(&painter, d, state, lightTheme, level, ComponentLayer::Fire);
    }
}

// The frame just painted kept beside its still layer, named by its fire time.
void keepFrame(KeptImage &keeper, const QImage &scratch, const QSize &size, const QJsonValue &time)
{
    if (keeper.frame.size() != size)
        keeper.frame = QImage(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(keeper.frame.scanLine(y), scratch.constScanLine(y), size_t(size.width()) * 4);
    keeper.frameTime = time;
}

} // namespace

// The fire stays inside the part's outline and its flame box: the part is
// measured without it, so that it is not painted twice.
QRect ComponentImageCache::burningExtent(QPainter *p, const QTransform &local, const ComponentDefinition *d,
                                         const QJsonObject &state, bool lightTheme, double level)
{
    QJsonObject unburnt = state;
    unburnt.insert(QStringLiteral("_failed"), false);
    QRect extent = extentUnder(p, local, d, unburnt, lightTheme, level);
    const QRectF fire = componentOutline(d->type).boundingRect().united(failureBounds(d->type));
    const QRect reach = local.mapRect(fire).toAlignedRect().adjusted(-2, -2, 2, 2);
    return extent.isEmpty() ? reach : extent.united(reach);
}

// A burning part changes on every frame: it still goes through an image of
// its own size, which clips and fills far cheaper than the whole target. Its
// still layer is kept (the state without the fire's time names it) and
// copied into a scratch image, and the fire is painted over it there. The
// frame so made is kept beside the still layer, named by its fire time.
void ComponentImageCache::paintBurning(QPainter *p, const ComponentDefinition *d, const QJsonObject &state,
                                       bool lightTheme, double level)
{
    const QTransform t = p->transform();
    const double wholeX = std::floor(t.dx()), wholeY = std::floor(t.dy());
    const double fractionX = t.dx() - wholeX, fractionY = t.dy() - wholeY;
    const QTransform local(t.m11(), 0, 0, t.m22(), fractionX, fractionY);
    QJsonObject still = state;
    still.remove(QLatin1String("_failureAnimationTime"));
    const ImageKey key = imageKey(p, t, d, still, lightTheme, level, fractionX, fractionY);
    const KeptImage *kept = m_store->images.object(key);
    std::unique_ptr<KeptImage> made;
    if (!kept) {
        const QRect extent = burningExtent(p, local, d, state, lightTheme, level);
        if (tooLargeForImage(extent)) {
            ++m_direct;
            paintComponent(p, d, state, lightTheme, level);
            return;
        }
        made = stillLayerImage(p, local, d, state, lightTheme, level, extent);
        kept = made.get();
        // The still layer and the frame over it.
        const qsizetype cost = std::max<qsizetype>(1, qsizetype(extent.width()) * extent.height() * 8 / 1024);
        if (cost <= m_store->images.maxCost())
            m_store->images.insert(key, made.release(), cost);
    }
    const QJsonValue time = state.value(QLatin1String("_failureAnimationTime"));
    const QPoint at(int(wholeX) + kept->offset.x(), int(wholeY) + kept->offset.y());
    if (!kept->frame.isNull() && kept->frameTime == time && !time.isUndefined()) {
        // The same still part and fire time: the frame painted last.
        ++m_hits;
        m_lastRect = QRect(at, kept->frame.size());
        p->save();
        p->resetTransform();
        p->drawImage(at, kept->frame);
        p->restore();
        return;
    }
    const QSize size = kept->image.size();
    QImage &scratch = m_store->scratch;
    paintFireOver(scratch, *kept, p, local, d, state, lightTheme, level);
    ++m_transient;
    m_lastRect = QRect(at, size);
    p->save();
    p->resetTransform();
    p->drawImage(at, scratch, QRect(QPoint(0, 0), size));
    p->restore();
    if (made)
        return; // not kept: nothing to keep a frame on
    keepFrame(*const_cast<KeptImage *>(kept), scratch, size, time);
}

void ComponentImageCache::paint(QPainter *p, const ComponentDefinition *d, const QJsonObject &state, bool lightTheme,
                                double level)
{
    if (!p || !d)
        return;
    m_lastRect = QRect();
    if (!keepable(p)) {
        ++m_direct;
        paintComponent(p, d, state, lightTheme, level);
        return;
    }
    const QTransform t = p->transform();
    const double wholeX = std::floor(t.dx()), wholeY = std::floor(t.dy());
    const double fractionX = t.dx() - wholeX, fractionY = t.dy() - wholeY;
    if (isBurning(d, state)) {
        paintBurning(p, d, state, lightTheme, level);
        return;
    }
    const ImageKey key = imageKey(p, t, d, state, lightTheme, level, fractionX, fractionY);
    const KeptImage *kept = m_store->images.object(key);
    std::unique_ptr<KeptImage> made;
    ImageKey levelless = key;
    levelless.level = 0;
    auto last = m_store->levels.find(levelless);
    if (last == m_store->levels.end()) {
        if (m_store->levels.size() >= 4096)
            m_store->levels.clear();
        last = m_store->levels.insert(levelless, {key.level, bool(kept), -1, QRect()});
    }
    if (kept) {
        ++m_hits;
        if (last->bits == key.level)
            last->used = true;
    } else {
        const bool moving = last->bits != key.level && !last->used;
        last->bits = key.level;
        last->used = false;
        // The part painted with the same scale and sub-pixel place, on its
        // own transparent image.
        const QTransform local(t.m11(), 0, 0, t.m22(), fractionX, fractionY);
        const int shapes = levelShapeClass(d, level);
        if (shapes < 0 || shapes != last->extentClass) {
            last->extent = extentUnder(p, local, d, state, lightTheme, level);
            last->extentClass = shapes;
        }
        const QRect extent = last->extent;
        if (extent.isEmpty()) {
            // Nothing drawn: kept as an empty image, so it is not measured again.
            ++m_misses;
            m_store->images.insert(key, new KeptImage, 1);
            return;
        }
        if (tooLargeForImage(extent)) {
            ++m_direct;
            paintComponent(p, d, state, lightTheme, level);
            return;
        }
        const qsizetype cost = std::max<qsizetype>(1, qsizetype(extent.width()) * extent.height() * 4 / 1024);
        const bool keep = cost <= m_store->images.maxCost() && !moving;
        QImage *target = imageToPaint(extent.size(), keep, made, m_store->scratch);
        paintOnImage(*target, p, local, extent, d, state, lightTheme, level);
        if (keep) {
            ++m_misses;
            made->offset = extent.topLeft();
            trimTransparent(*made);
            kept = made.get();
            const qsizetype trimmed = std::max<qsizetype>(1, made->image.sizeInBytes() / 1024);
            m_store->images.insert(key, made.release(), trimmed);
        } else {
            ++m_transient;
            const QPoint at(int(wholeX) + extent.left(), int(wholeY) + extent.top());
            m_lastRect = QRect(at, extent.size());
            p->save();
            p->resetTransform();
            p->drawImage(at, m_store->scratch, QRect(QPoint(0, 0), extent.size()));
            p->restore();
            return;
        }
    }
    if (kept->image.isNull())
        return;
    const QPoint at(int(wholeX) + kept->offset.x(), int(wholeY) + kept->offset.y());
    m_lastRect = QRect(at, kept->image.size());
    // Only the transform changes for the blit: set back, it leaves the
    // painter as it was, without a saved state.
    p->setWorldTransform(QTransform());
    p->drawImage(at, kept->image);
    p->setWorldTransform(t);
}

} // namespace studio::arduino
