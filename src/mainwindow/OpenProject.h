#pragma once

// The open project's records as the other controllers read and change them
// (besides its saving, programs and program on show); the project
// controller is the one that answers.

#include <QJsonObject>
#include <QString>

namespace studio {

class OpenProject
{
public:
    virtual ~OpenProject() = default;
    // A parked project whose robot that is comes back; false when none.
    virtual bool activateCachedProjectForRobot(int robotId) = 0;
    // The folder workspace keeps the field's bindings.
    virtual void syncFolderWorkspaceField() = 0;
    virtual void restoreProgramMemory() = 0;
    virtual void markProjectModified() = 0;
    // Forgets a removed robot's programs; the active one leaves no program open.
    virtual void forgetRobot(int robotId) = 0;
    virtual QString projectFilePath() const = 0;
    // The controller of a project opened from a folder.
    virtual QString folderProjectController() const = 0;
    virtual QJsonObject blockDocument(int robotId) const = 0;
    // A robot's block document changed: kept, its program rebuilt on the next run.
    virtual void setBlockDocument(int robotId, const QJsonObject &document) = 0;
};

} // namespace studio
