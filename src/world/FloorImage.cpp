/*
 * Turns field item JSON into painter paths, builds the dirt texture from layered noise, and
 * decodes item pictures under size limits. itemPath gives the bare geometry of an item, and
 * obstacleOutline strokes the line-like kinds of it to their width. dirtTexture samples
 * valueNoise, which blends hashed lattice values, so equal arguments give an equal texture.
 * loadItemImage finds the bytes, in the item or on disk, and hands them to decodeBounded for the
 * format and size checks. No state is kept between calls.
 */
#include "world/FloorImage.h"

#include "devices/CurvedWalls.h"
#include "world/WorldHelpers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QPainterPathStroker>

#include <cmath>
#include <cstdint>

namespace studio {

namespace {

// Hashes a lattice corner. The signed indices convert to unsigned, where overflow wraps by
// definition, so negative corners work too. The shifts carry high bits down into the low ones,
// which latticeValue reads.
std::uint32_t lattice(std::int32_t i, std::int32_t j)
{
    std::uint32_t v = (std::uint32_t(i) * 0x9E3779B1u) ^ (std::uint32_t(j) * 0x85EBCA77u);
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    return v;
}

double latticeValue(std::int32_t i, std::int32_t j)
{
    // The low 16 bits map to 0 through 1, both ends included.
    return double(lattice(i, j) & 0xFFFFu) / 65535.0;
}

QImage decodeBounded(QIODevice *device, const ItemImageLimits &limits)
{
    QImageReader reader(device);
    reader.setAllocationLimit(limits.maxAllocationMb);
    const QByteArray format = reader.format().toLower();
    if (format != "png" && format != "jpeg" && format != "jpg" && format != "bmp" && format != "gif")
        return {};
    // The size is asked for before any pixels are decoded, so an oversized picture costs no image
    // memory. A picture whose size the reader cannot tell is refused as well.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > limits.maxSide || size.height() > limits.maxSide)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

} // namespace

bool isCurveType(const QString &type)
{
    return type == QLatin1String("curve") || type == QLatin1String("curvedWall");
}

// Negative sizes are flipped: x 100 with width -40 becomes left edge 60, width 40.
QRectF itemRect(const QJsonObject &item)
{
    return QRectF(numberOr(item, "x", 0), numberOr(item, "y", 0), numberOr(item, "width", 100),
                  numberOr(item, "height", 100))
        .normalized();
}

QPainterPath obstacleOutline(const QJsonObject &item, const QString &type)
{
    QPainterPath path = itemPath(item);
    // curvedWallStroke replaces the path from itemPath here, since it already yields a stroked
    // outline.
    if (type == QLatin1String("curvedWall")) {
        path = curvedWallStroke(item);
    } else if (type == QLatin1String("line") || type == QLatin1String("curve")
               || (item.contains(QStringLiteral("x2")) && !item.contains(QStringLiteral("height")))) {
        QPainterPathStroker stroker;
        // The stroke takes "strokeWidth", else "width", else 20.
        stroker.setWidth(
            item.value(QStringLiteral("strokeWidth")).toDouble(item.value(QStringLiteral("width")).toDouble(20)));
        // Square caps lengthen an open line by half its width at both ends: a width of 20 adds 10.
        stroker.setCapStyle(Qt::SquareCap);
        path = stroker.createStroke(path);
    }
    return path;
}

QPainterPath itemPath(const QJsonObject &item)
{
    const QString t = item.value(QStringLiteral("type")).toString();
    QPainterPath path;
    if (isCurveType(t))
        return curvedWallPath(item);
    // A wall with "x2" but no "height" is a segment; other walls fall through to the rectangle at
    // the end.
    const bool wallSegment =
        t == QLatin1String("wall") && item.contains(QStringLiteral("x2")) && !item.contains(QStringLiteral("height"));
    if (t == QLatin1String("line") || t == QLatin1String("polygon") || wallSegment) {
        const QJsonArray points = item.value(QStringLiteral("points")).toArray();
        // With fewer than two points the shape falls back to the segment from "x", "y" to "x2",
        // "y2", also for a polygon.
        if (points.size() > 1) {
            path.moveTo(pointFromArray(points.at(0).toArray()));
            for (int i = 1; i < points.size(); ++i)
                path.lineTo(pointFromArray(points.at(i).toArray()));
            if (t == QLatin1String("polygon"))
                path.closeSubpath();
        } else {
            path.moveTo(numberOr(item, "x", 0), numberOr(item, "y", 0));
            path.lineTo(numberOr(item, "x2", 0), numberOr(item, "y2", 0));
        }
        return path;
    }
    if (t == QLatin1String("circle") || t == QLatin1String("ellipse")
        || (t == QLatin1String("zone")
            && item.value(QStringLiteral("kind")) == QJsonValue(QStringLiteral("ellipse")))) {
        path.addEllipse(itemRect(item));
        return path;
    }
    if (t == QLatin1String("can") || t == QLatin1String("ball")) {
        // Here "x" and "y" are the centre, while itemRect takes them as a corner.
        const double r = numberOr(item, "radius", t == QLatin1String("can") ? 33 : 25);
        path.addEllipse(QPointF(numberOr(item, "x", 0), numberOr(item, "y", 0)), r, r);
        return path;
    }
    // Types not handled above, a missing type among them, become rectangles.
    path.addRect(itemRect(item));
    return path;
}

double valueNoise(double x, double y, double cell)
{
    const double gx = x / cell, gy = y / cell;
    // Floor rather than truncation keeps the fraction within 0 to 1 for negative coordinates: -0.5
    // falls in cell -1 with fraction 0.5.
    const std::int32_t ix = std::int32_t(std::floor(gx)), iy = std::int32_t(std::floor(gy));
    // This curve is flat at 0 and 1, so neighbouring cells join without a visible crease. At the
    // middle of a cell it gives 0.5, the plain average of the corners.
    auto s = [](double t) { return t * t * (3 - 2 * t); };
    const double sx = s(gx - ix), sy = s(gy - iy);
    auto row = [&](std::int32_t j) { return latticeValue(ix, j) * (1 - sx) + latticeValue(ix + 1, j) * sx; };
    return row(iy) * (1 - sy) + row(iy + 1) * sy;
}

QImage dirtTexture(double w, double h, double dirt)
{
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (!(dirt > 0))
        return {};
    // The scale is 0.15 pixels per unit, lowered for large fields to hold the longer side near
    // 512. A 2000 by 1000 field gives 300 by 150 pixels.
    const double s = std::min(0.15, 512.0 / std::max(w, h));
    const int W = std::max(1, int(std::ceil(w * s)));
    const int H = std::max(1, int(std::ceil(h * s)));
    QImage image(W, H, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    for (int i = 0; i < H; ++i) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(i));
        // Sampling at pixel centres in field units ties the pattern to the field and not to the
        // image resolution.
        const double fy = (i + 0.5) * h / H;
        for (int j = 0; j < W; ++j) {
            const double fx = (j + 0.5) * w / W;
            // The weights add up to 1, so n stays within 0 to 1.
            const double n =
                0.55 * valueNoise(fx, fy, 180) + 0.3 * valueNoise(fx, fy, 57) + 0.15 * valueNoise(fx, fy, 13);
            // Noise up to 0.2 is clear and from 0.75 on full; dirt scales the result as a
            // percentage. With n 0.475 and dirt 50, a is 0.25 and the alpha 64.
            const double a = clampValue((n - 0.2) / 0.55, 0, 1) * dirt / 100.0;
            line[j] = qRgba(114, 87, 62, int(std::lround(a * 255)));
        }
    }
    return image;
}

QImage loadItemImage(const QJsonObject &item, const QString &assetFolder, const ItemImageLimits &limits)
{
    const QString data = item.value(QStringLiteral("data")).toString();
    // A "data:" URL takes precedence: if it fails, the result is null and "path" is not tried.
    if (data.startsWith(QLatin1String("data:"))) {
        const qsizetype comma = data.indexOf(QLatin1Char(','));
        // The text length is checked before decoding, which would allocate the bytes.
        if (comma < 0 || data.size() - comma - 1 > limits.maxBase64Chars)
            return {};
        QByteArray bytes = QByteArray::fromBase64(data.mid(comma + 1).toLatin1());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        return decodeBounded(&buffer, limits);
    }
    const QString path = item.value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        return {};
    QString file;
    if (QDir::isAbsolutePath(path)) {
        file = QDir::cleanPath(path);
    } else {
        if (assetFolder.isEmpty())
            return {};
        const QString base = QDir::cleanPath(QDir(assetFolder).absolutePath());
        // cleanPath folds ".." first, so the prefix test sees the final location. The slash in
        // that test matters: with base /a/assets, the path ../assets2/p.png becomes
        // /a/assets2/p.png, which a bare prefix would accept.
        file = QDir::cleanPath(base + QLatin1Char('/') + path);
        if (!file.startsWith(base + QLatin1Char('/')))
            return {};
    }
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > limits.maxFileBytes)
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return decodeBounded(&f, limits);
}

} // namespace studio
