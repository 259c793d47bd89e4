#pragma once
// Adding the robots and programs of another project, or of one program
// file, to the shared field of the open project.

#include "world/Services.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

namespace studio {
namespace ProjectImport {

struct Placement
{
    QJsonObject scene;
    QMap<int, int> robotIdMap;
    QList<int> addedRobotIds;
};

struct Prepared
{
    QJsonObject scene;
    QString memberFolder;
    QString projectName;
    QStringList programFiles;
    QStringList assetFiles;
    QMap<int, QString> entryFiles;
    QMap<int, QString> kinds;
    QMap<int, QString> sourceRoots;
    QMap<int, QJsonObject> blockProjects;
    QMap<int, QString> blockFiles;
    QList<int> robotIds;
};

// One blocking outline with what the free test needs of it, prepared once.
struct Obstacle
{
    QPainterPath path;
    QRectF bounds;
    QList<QPolygonF> edges;
};

// What the free test of one robot reads.
struct FreeTestContext
{
    QRectF field;
    double radius = 0;
    QJsonArray robots;
    QList<QPainterPath> obstacles;
    // Built from obstacles by prepareFreeTest.
    QList<Obstacle> prepared;
    QList<double> robotRadii;
    QList<QPointF> robotPoints;
    double cellSize = 0;
    int columns = 0;
    int rows = 0;
    QList<QList<int>> cells;
};

// Reading a source into the one import document shape.
bool readImportSource(const Services &services, const QString &path, const QString &stagingFolder,
                      QJsonObject *document, QString *projectFolder, bool *bundle, QString *error);
QJsonObject defaultRobotForController(const QString &controller);
bool isProgramFile(const QString &path);
bool isInsideFolder(const QString &folder, const QString &path);

// Placing robots.
double robotClearanceRadius(const QJsonObject &robot);
QList<QPainterPath> fieldObstaclePaths(const QJsonObject &scene);
void prepareFreeTest(FreeTestContext &context);
bool isPlacementFree(const FreeTestContext &context, const QPointF &point);
bool findFreeRobotPosition(QJsonObject &robot, const QJsonObject &scene, const QJsonArray &robots,
                           const QList<QPainterPath> &obstacles);
bool placeOnField(const Services &services, const QJsonObject &fieldScene, const QJsonObject &programScene,
                  const QMap<int, int> &knownIds, Placement *placement, QString *error = nullptr);

bool prepare(const Services &services, const QString &path, const QString &targetProjectFolder,
             const QJsonObject &currentScene, Prepared *prepared, QString *error = nullptr);

} // namespace ProjectImport
} // namespace studio
