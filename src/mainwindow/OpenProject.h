#pragma once

// The open project's place on disk and its parked documents as the other
// controllers ask for them; the project controller is the one that answers.

class QString;
class QWidget;

namespace studio {

class OpenProject
{
public:
    virtual ~OpenProject() = default;
    // False when the project's folder is gone and was not found again.
    virtual bool relocateProject(bool mayAsk) = 0;
    virtual bool isFolderWorkspaceOpen() const = 0;
    // A tab of a parked project for that path, taken out of its cache.
    virtual QWidget *findCachedProgramTab(const QString &path) = 0;
};

} // namespace studio
