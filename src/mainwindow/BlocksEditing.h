#pragma once

// The blocks and flowchart pages and the 3D page as the other controllers
// use them; the web pages' controller is the one that answers.

class QString;

namespace studio {

class BlocksEditor;

class BlocksEditing
{
public:
    virtual ~BlocksEditing() = default;
    virtual bool isSimulation3DActive() const = 0;
    // The editors on show, or null.
    virtual BlocksEditor *currentDiagramEditor() const = 0;
    virtual BlocksEditor *currentEv3BlocksEditor() const = 0;
    virtual BlocksEditor *currentQlNativeBlocksEditor() const = 0;
    virtual void openBlocks(const QString &path, const QString &controller) = 0;
    // The flowchart menu follows the page on show.
    virtual void updateDiagramMenu() = 0;
    // The generated programs of block and flowchart robots, secured before
    // a run; false when one could not be made.
    virtual bool prepareCurrentBlockProgram(const QString &generated) = 0;
    virtual bool prepareFieldPrograms() = 0;
    virtual bool prepareAddedRobotProgram(QString *error, int robotId) = 0;
};

} // namespace studio
