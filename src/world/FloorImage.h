#pragma once

// Field item outlines, the procedural dirt texture and the bounded decoding
// of an image item's picture.

#include <QImage>
#include <QJsonObject>
#include <QPainterPath>
#include <QRectF>
#include <QString>

namespace studio {

bool isCurveType(const QString &type);
QRectF itemRect(const QJsonObject &item);
QPainterPath itemPath(const QJsonObject &item);
// A blocking item's outline as the world and the placement checks see it:
// curved walls and line-like items stroked to their width.
QPainterPath obstacleOutline(const QJsonObject &item, const QString &type);
// Millimetres that hold everything the floor paints for the item: its outline
// or picture grown by its stroke.
QRectF floorItemExtent(const QJsonObject &item);
QRectF floorItemExtent(const QJsonObject &item, const QPainterPath &path);

double valueNoise(double x, double y, double cell);
QImage dirtTexture(double width, double height, double dirt);

// Limits for pictures of image items, which come from field files.
struct ItemImageLimits
{
    qint64 maxFileBytes = 20 * 1024 * 1024;
    qint64 maxBase64Chars = 28 * 1024 * 1024;
    int maxAllocationMb = 256;
    int maxSide = 16384;
};

// The picture of an "image" item: its "data:" URL, else its "path" (relative
// paths resolve against assetFolder and must stay inside it). Only regular
// files and PNG, JPEG, BMP and GIF pictures within the limits are decoded; a
// null image otherwise.
QImage loadItemImage(const QJsonObject &item, const QString &assetFolder,
                     const ItemImageLimits &limits = ItemImageLimits());

} // namespace studio
