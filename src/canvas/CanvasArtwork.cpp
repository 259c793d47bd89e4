// The robot pictures: loaded once, trimmed, and drawn shrunk.
#include "canvas/CanvasDetail.h"
#include "canvas/CanvasRobotDrawing.h"

#include "devices/SensorCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

// The resources of a static library must be registered by hand.
static void initRobotImages()
{
    // The macro declares an external function, so it has to expand outside any namespace; that is
    // why this wrapper stands before studio::canvasdetail.
    Q_INIT_RESOURCE(robotimages);
}

namespace studio::canvasdetail {

namespace {

struct ArtworkKey
{
    qint64 picture;
    QRect source;
    QSize size;
    bool operator==(const ArtworkKey &) const = default;
};

// Hashes the same fields that operator== compares, so equal keys land in the same bucket. A field
// added to the key belongs in both.
size_t qHash(const ArtworkKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.picture, k.source.x(), k.source.y(), k.source.width(), k.source.height(), k.size.width(),
                      k.size.height());
}

// Resource path first, then the installation's picture folder; the working
// folder only in developer builds.
QStringList artworkCandidates(const QString &path)
{
    // With no slash in the path, lastIndexOf gives -1 and mid(0) keeps the whole string.
    const QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    QStringList c{path, QCoreApplication::applicationDirPath() + QStringLiteral("/resources/images/") + file};
#ifndef NDEBUG
    c.append(QDir::currentPath() + QStringLiteral("/resources/images/") + file);
#endif
    return c;
}

} // namespace

void registerArtwork()
{
    // The static initialiser runs once even when threads race here, and the comma expression turns
    // two void calls into a bool.
    static const bool registered = (initRobotImages(), registerSensorImages(), true);
    Q_UNUSED(registered);
}

// Draws part of a large picture shrunk on the way: the part is scaled once
// per view scale to about the pixels it covers and the small copy is drawn
// turned, which reads far less memory than sampling the large one.
void drawArtwork(QPainter &p, const QRectF &target, const QPixmap &pm, const QRectF &source)
{
    // The root of the determinant is the view's scale whatever its rotation: zoom 0.5 turned by 30
    // degrees has determinant 0.25 and gives 0.5. Mirroring makes the determinant negative, hence
    // the abs.
    const double scale = std::sqrt(std::abs(p.deviceTransform().determinant()));
    const QRect whole = source.toRect();
    const QSize size(int(std::ceil(target.width() * scale)), int(std::ceil(target.height() * scale)));
    // Only pictures in memory gain; other devices get the call as it is.
    const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
    // The small copy is used only for a whole-pixel source inside the picture that shrinks to half
    // or less both ways. A 400x300 source on a 100x75 target at scale 1 qualifies; at scale 2.5 it
    // needs 250 pixels, and 500 > 400 sends it to the direct draw.
    if (!raster || pm.isNull() || QRectF(whole) != source || !pm.rect().contains(whole) || size.width() < 1
        || size.height() < 1 || 2 * size.width() > whole.width() || 2 * size.height() > whole.height()) {
        p.drawPixmap(target, pm, source);
        return;
    }
    static QMutex lock;
    static QHash<ArtworkKey, QImage> kept;
    const ArtworkKey key{pm.cacheKey(), whole, size};
    QImage small;
    {
        QMutexLocker locked(&lock);
        small = kept.value(key);
    }
    if (small.isNull()) {
        // Scaling runs outside the lock so other painting threads need not wait. Two threads may
        // both build the same copy; the later insert replaces an equal one.
        small = pm.toImage()
                    .copy(whole)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                    .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QMutexLocker locked(&lock);
        // Every new zoom level adds entries, so the table is emptied at 256. Images already
        // fetched stay valid because QImage shares its data by reference count.
        if (kept.size() >= 256)
            kept.clear();
        kept.insert(key, small);
    }
    p.drawImage(target, small, QRectF(small.rect()));
}

void drawImageInto(QPainter &p, const QPixmap &pm, const QRectF &target, const QRectF &source)
{
    if (pm.isNull())
        return;
    p.drawPixmap(target, pm, source.width() > 0 && source.height() > 0 ? source : QRectF(pm.rect()));
}

QPixmap artworkPixmap(const QString &path)
{
    static QMutex lock;
    static QHash<QString, QPixmap> cache;
    QMutexLocker locked(&lock);
    const auto it = cache.constFind(path);
    if (it != cache.constEnd())
        return *it;
    registerArtwork();
    QPixmap pm;
    for (const QString &candidate : artworkCandidates(path)) {
        if (pm.load(candidate))
            break;
    }
    // A failed load is stored as a null pixmap too, so a missing picture is not searched for
    // again.
    cache.insert(path, pm);
    return pm;
}

QPixmap trimmedArtworkPixmap(const QString &path)
{
    static QMutex lock;
    static QHash<QString, QPixmap> cache;
    QMutexLocker locked(&lock);
    const auto it = cache.constFind(path);
    if (it != cache.constEnd())
        return *it;
    registerArtwork();
    QImage image;
    for (const QString &candidate : artworkCandidates(path)) {
        if (image.load(candidate))
            break;
    }
    QPixmap result;
    if (!image.isNull()) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        // The bounds start inverted, so right stays -1 when no pixel is visible and the result
        // stays null. Visible pixels at x 2..7 and y 3..5 give a 6x3 picture, as both corners are
        // inclusive.
        int left = argb.width(), top = argb.height(), right = -1, bottom = -1;
        for (int y = 0; y < argb.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                if (qAlpha(line[x]) > 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (right >= 0)
            result = QPixmap::fromImage(argb.copy(QRect(QPoint(left, top), QPoint(right, bottom))));
    }
    cache.insert(path, result);
    return result;
}

// Keeps the proportions by taking the tighter ratio: 200x100 in a 100x100 rect gives s = 0.5, a
// 100x50 result with 25 free above and below. Both sides of size are divisors and must not be
// zero.
QRectF fitCentered(const QSizeF &size, const QRectF &rect)
{
    const double s = std::min(rect.width() / size.width(), rect.height() / size.height());
    QRectF r(0, 0, size.width() * s, size.height() * s);
    r.moveCenter(rect.center());
    return r;
}

} // namespace studio::canvasdetail
