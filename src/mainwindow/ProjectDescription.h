#pragma once
// The project description record built from the window's project state: a
// pure function of the state and of what the pages show, so it is tested
// without a window.

#include "mainwindow/MainWindowState.h"

#include <QJsonObject>
#include <QString>

namespace studio {

// What the record takes from the window beside its project state.
struct ProjectView
{
    QString activeTabPath; // the current editor tab's path while the text editors show
    bool visualEditorExists = false;
    QJsonObject visualDocument; // the blocks editor's current document
    QJsonObject scene;          // the 2D world's field scene
    QJsonObject robotBanks;     // the robot sets of both field modes
    QString sharedSceneId;
    int mode = 0;
    QString preset;
};

// The "pellamy-project" record (version 2).
QJsonObject describeProject(const ProjectState &state, const ProjectView &view);

// A path relative to folder with "/" separators ("" for an empty path).
QString projectRelativePath(const QString &folder, const QString &path);

} // namespace studio
