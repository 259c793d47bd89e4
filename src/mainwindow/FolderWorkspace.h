#pragma once
// The folder workspace (the shared field of the programs opened without a
// project of their own) and the cache of open but inactive documents.

#include "core/ProgramKind.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>

namespace studio {

// The captured folder workspace, mirroring the window state it was taken from.
struct FolderWorkspaceSnapshot
{
    bool captured = false;
    bool modified = false;
    bool regionsVisible = false;
    QString sharedSceneId; // a UUID without braces
    QString fieldFile;
    QJsonObject scene;
    QStringList programFiles;
    QStringList sourceScopes;
    QStringList assets; // absolute
    QMap<int, QString> programByRobot;
    QMap<int, ProgramKind> programKindByRobot;
    QMap<int, QString> sourceRootByRobot;
    QMap<int, QString> blockFileByRobot;
    QMap<int, QJsonObject> blockProjectByRobot;
    QSet<int> compileRequired;
    QMap<QString, QJsonArray> robotsByFieldMode;
    QMap<QString, QMap<int, QString>> programsByFieldMode;
    QString fieldMode = QStringLiteral("normal");
    // program identity -> (robot id in its document -> robot id on the shared field)
    QMap<QString, QMap<int, int>> robotIdsByProgram;
};

// One parked document: a copy of the window's project state and its live
// editor widgets (children of the window, hidden while parked).
struct CachedProject
{
    QJsonObject scene;
    QJsonObject state3D;
    QString projectFilePath;
    QString projectFolder;
    QString currentProgram;
    ProgramKind projectKind;
    QString fieldFile;
    QString windowTitle;
    QString fieldMode;
    QString projectController;
    QString standaloneProgram;
    QStringList programFiles;
    QStringList sourceScopes;
    QStringList assets; // relative to projectFolder
    QMap<int, QString> programByRobot;
    QMap<int, ProgramKind> programKindByRobot;
    QMap<int, QString> sourceRootByRobot;
    QMap<int, QString> blockFileByRobot;
    QMap<QString, QString> programControllers;
    QMap<int, QJsonObject> blockProjectByRobot;
    QSet<int> compileRequired;
    QMap<QString, QJsonArray> robotsByFieldMode;
    QMap<QString, QMap<int, QString>> programsByFieldMode;
    QList<QPointer<QWidget>> parkedTabs;
    int currentTab = 0;
    int activeRobot = -1;
    int workspaceTab = 0;
    bool modified = false;
    bool regionsVisible = false;
    bool projectOpen = false;
    bool visualEditorShown = false;
};

struct FolderWorkspaceState
{
    QString folder; // the files panel's working folder (normalized), empty when none
    QString activeKey;
    QString activeKeyFolder;
    QString activeKeyProgram;
    std::map<QString, std::shared_ptr<CachedProject>> cachedProjects; // by document key
    FolderWorkspaceSnapshot snapshot;
    QMap<int, int> placementRobotIds;
    QString placementProgram;
    QString placementSceneId;
    bool placementPending = false;
    bool switching = false;
};

// The key a document is parked under: its project file, else its standalone
// program, else its current program, else ":field:" + the project folder.
QString documentKey(const QString &projectFile, const QString &currentProgram, const QString &projectFolder,
                    const QString &standaloneProgram);
// The remembered key while the folder and program it was taken for still hold.
QString currentDocumentKey(const FolderWorkspaceState *state, const QString &projectFile, const QString &currentProgram,
                           const QString &projectFolder, const QString &standaloneProgram);
void rememberDocumentKey(FolderWorkspaceState &state, const QString &key, const QString &projectFolder,
                         const QString &currentProgram);

bool isEditorTabModified(const QWidget *tab);
bool cachedProjectHasFile(const CachedProject &project);
bool isCachedProjectModified(const CachedProject &project);

// Robot ids of a scene's "robots" array, in array order.
QList<int> sceneRobotIds(const QJsonObject &scene);
// The last robot record with the id (an empty object when there is none).
QJsonObject sceneRobot(const QJsonObject &scene, int robotId);

} // namespace studio
