// The look and geometry of every component kind: body images and rectangles,
// pins, leads, outlines and moving parts, read once per process from the
// installation's "resources/arduino/components/manifest.json", with built-in
// shapes for the few image-less kinds.
#pragma once

#include "arduino/components/ComponentDefinition.h"

#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QStringList>

namespace studio::arduino {

struct AppearanceRecord
{
    QJsonObject entry;
    QString directory;
    QImage image;
    mutable QPainterPath outline; // traced on first request (GUI thread only)
    mutable bool outlineReady = false;
};

struct ServoImages
{
    QImage stationary;
    QImage moving;
};

// Limits on the installation's appearance data.
inline constexpr qint64 kManifestSizeLimit = 1024 * 1024;
inline constexpr qint64 kAppearanceImageSizeLimit = 8 * 1024 * 1024;
inline constexpr int kAppearanceImageSideLimit = 4096;

const QMap<QString, AppearanceRecord> &appearanceLibrary();
const ServoImages &servoImages();

bool hasComponentImage(const QString &type);
QImage componentImage(const QString &type);
QImage componentBodyImage(const QString &type);
QImage componentMovingImage(const QString &type);
QRectF componentBounds(const QString &type);
QRectF componentPaintBounds(const QString &type);
QPainterPath componentOutline(const QString &type);
QList<PinDefinition> componentPins(const QString &type);
QPainterPath terminalLeadsPath(const QString &type, const QList<PinDefinition> &pins);
QPainterPath movingPartPath(const QString &type, double angleDegrees);
QPointF shaftCenter(const QString &type);
QRectF componentReadoutRect(const QString &type);
QJsonObject componentTopology(const QString &type);
QPixmap componentPixmap(const QString &type, const QSize &size);
QPainterPath builtInOutline(const QString &type);
QList<PinDefinition> builtInPins(const QString &type);
QPainterPath traceImageOutline(const QImage &image, const QRectF &rect);
QRectF rectFromJson(const QJsonValue &value);

// The folders searched for the manifest, in order: the application's folder
// and the working folder (each joined with "resources/arduino/components"),
// then, in developer builds only, the source tree's.
QStringList appearanceSearchFolders();
// Test hook: replaces the search list. Only before the library's first use;
// a test executable runs with one manifest variant.
void setAppearanceSearchFoldersForTesting(const QStringList &folders);

} // namespace studio::arduino
