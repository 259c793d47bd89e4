#pragma once

// The code page's program tabs, editors and commands as the other
// controllers use them; the code page is the one that answers.

#include <QJsonObject>
#include <QString>

class QDockWidget;
class QJsonValue;
class QTabWidget;
class QWidget;
#include <QStringList>

class QByteArray;

namespace studio {

class CodeEditor;

class CodeEditing
{
public:
    virtual ~CodeEditing() = default;
    virtual CodeEditor *currentCodeEditor() const = 0;
    // A tab for the program (false when it did not open).
    virtual bool openSource(const QString &path, const QString &controller) = 0;
    // Saves one tab in place or as a copy; the copy's path goes to copyPath.
    virtual bool saveProgramTab(QWidget *tab, bool asCopy, bool onlyWhenChanged, QString *copyPath) = 0;
    // The open tabs closed: every one, or all but those of 3D robots.
    virtual void closeEditorTabs(bool all) = 0;
    // Rewrites the device blocks of all code tabs (or of the one at
    // onlyPath); false after the first failure.
    virtual bool updateEditorDeviceHeaders(bool interactive, const QString &onlyPath) = 0;
    virtual void refreshCommandTree() = 0;
    virtual void refreshEditorCommands() = 0;
    // The project's resource files added through the file dialog.
    virtual void addProjectResources() = 0;
    virtual void updateRobotMemoryTab() = 0;
    // The controller's 3D tab of the code page is on show.
    virtual bool isController3DTabActive() const = 0;
    // The project's ports.
    virtual void configurePorts() = 0;
    // Held while the web pages answer a request of their own (they say so).
    virtual bool handlingBlocksRequest() const = 0;
    virtual QString currentProgramPath() const = 0;
    virtual void editRobotMemory(const QJsonObject &cells) = 0;

    // The code tool bar's own controls: the minimap button follows the
    // editor on show; the memory button and the program's binding text.
    virtual void syncMinimapButton() = 0;
    virtual void showProgramBinding(const QString &text, bool memoryVisible) = 0;
    // The code page's docks: its commands and its output.
    virtual QDockWidget *commandsDock() const = 0;
    virtual QDockWidget *outputDock() const = 0;
};

} // namespace studio
