#pragma once

// The open project as the builds read and change it: its file, the folder
// project's controller, the robots' block documents and the programs'
// controllers; the project controller is the one that answers.

#include <QJsonObject>
#include <QString>

namespace studio {

class ProjectBuildRecords
{
public:
    virtual ~ProjectBuildRecords() = default;
    virtual QString projectFilePath() const = 0;
    // The controller of a project opened from a folder.
    virtual QString folderProjectController() const = 0;
    virtual QJsonObject blockDocument(int robotId) const = 0;
    // A robot's block document changed: kept, its program rebuilt on the next run.
    virtual void setBlockDocument(int robotId, const QJsonObject &document) = 0;
    virtual QString programController(const QString &path) const = 0;
    virtual void setProgramController(const QString &path, const QString &controller) = 0;
};

} // namespace studio
