#pragma once

// The program on show in the code workspace and the mode controls that
// follow it, as the other controllers ask for them; the project controller
// is the one that answers.

class QString;

namespace studio {

class ShownProgram
{
public:
    virtual ~ShownProgram() = default;
    // The program of the editor on show (a blocks or flowchart tab's file too).
    virtual QString editorProgramPath() const = 0;
    // The blocks or flowchart editor is on show rather than the text editor.
    virtual bool isVisualEditorActive() const = 0;
    virtual void showCodeWorkspace(bool visual) = 0;
    virtual void updateWorkspaceModeControls() = 0;
};

} // namespace studio
