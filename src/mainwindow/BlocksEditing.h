#pragma once

// The blocks, flowchart and 3D pages as the other controllers use them;
// the web pages' controller is the one that answers.

#include "core/ProgramLanguage.h"

#include <optional>

class QString;

namespace studio {

class BlocksEditor;
class Simulation3DPage;
struct ShellState;

class BlocksEditing
{
public:
    virtual ~BlocksEditing() = default;
    // The editor pages on show, or null.
    virtual BlocksEditor *currentQueltaNativeBlocksEditor() const = 0;
    virtual BlocksEditor *currentEv3BlocksEditor() const = 0;
    virtual BlocksEditor *currentDiagramEditor() const = 0;
    // The "codeLanguage" of the Quelta native blocks editor on show; none
    // without that editor or a known language.
    virtual std::optional<ProgramLanguage> queltaNativeCodeLanguage() const = 0;
    virtual bool isSimulation3DActive() const = 0;
    virtual void updateDiagramMenu() = 0;
    virtual void openBlocks(const QString &path, const QString &controller, bool scene3D) = 0;
    // The generated program of the blocks robot on show written; false when it was not.
    virtual bool prepareCurrentBlockProgram(const QString &generated) = 0;
    // The field's block and flowchart robots' programs generated; false when one failed.
    virtual bool prepareFieldPrograms() = 0;
    virtual BlocksEditor *currentQlNativeBlocksEditor() const = 0;
    virtual void openBlocks(const QString &path, const QString &controller) = 0;
    virtual bool prepareAddedRobotProgram(QString *error, int robotId) = 0;
    // A new program request of the blocks page, for the action that waits
    // for it; false when there is no blocks page.
    virtual bool requestVisualCompile(const QString &action) = 0;
    // After the EV3 link opened or closed (the status label already says so):
    // the blocks page shows it unless its program is a Quelta or SPIKE one,
    // and the link controls follow.
    virtual void ev3LinkChanged(bool connected, const QString &label) = 0;
    // After the Quelta link opened or closed: the blocks page shows it when its program is a Quelta one.
    virtual void queltaLinkChanged(bool connected, const QString &description) = 0;
    // The pages answer a request of their own (a build or upload they asked for runs).
    virtual bool handlingBlocksRequest() const = 0;
};

} // namespace studio
