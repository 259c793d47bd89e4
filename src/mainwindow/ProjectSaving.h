#pragma once

// Saving the open project as the other controllers ask for it; the project
// controller is the one that answers.

class QString;

namespace studio {

class ProjectSaving
{
public:
    virtual ~ProjectSaving() = default;
    // Every open program tab that changed; false when one could not be written.
    virtual bool saveAllPrograms() = 0;
    // The project at path; false when it was not written.
    virtual bool saveProject(const QString &path) = 0;
    // Asks about the project's unsaved work; false when the user cancelled
    // or the save failed.
    virtual bool maybeSave() = 0;
};

} // namespace studio
