// The devices-and-ports dialog of a Quelta robot, over the window's program
// editors and blocks editor.
#include "mainwindow/devices/DeviceLinks.h"
#include "core/Prompts.h"

#include "editor/CodeEditor.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/WorkspacePages.h"
#include "robotconfig/QueltaPortsDialog.h"
#include "sources/PortNamesDispatch.h"
#include "sources/PythonSource.h"
#include "web/BlocksEditor.h"

#include <QStackedWidget>
#include <QTabWidget>

namespace studio {

namespace {

// What the dialog asks of the window, each over the source services.
class LinksQueltaPortsHost final : public QueltaPortsHost
{
public:
    // Keeps the functions rather than their results, so each question of the dialog is answered
    // with the window's state at that moment. All three are called without a test and must not be
    // empty.
    LinksQueltaPortsHost(std::function<bool()> runActive, std::function<QTabWidget *()> tabs,
                         std::function<void()> updateHeaders)
        : runActive_(std::move(runActive))
        , tabs_(std::move(tabs))
        , updateHeaders_(std::move(updateHeaders))
    {}

    QJsonObject programPortNames(QObject *code, const QJsonObject &robot) override
    {
        // The cast gives null for a null pointer as well as for another type, and the answer is
        // then an empty object. The other members treat editors the same way.
        auto *editor = qobject_cast<CodeEditor *>(code);
        return editor ? sourcePortNames(EditorPorts<CodeEditor>(editor), robot) : QJsonObject();
    }
    QJsonValue blocksPortNames(QObject *blocks) override
    {
        auto *editor = qobject_cast<BlocksEditor *>(blocks);
        // A document without the key gives an undefined value, while no editor gives a null one,
        // so the two cases can be told apart.
        return editor ? editor->document().value(QLatin1String("portNames")) : QJsonValue();
    }
    // Without studio:: the name would find this member and call itself forever.
    QString portNamesError(const QJsonObject &robot) override { return studio::portNamesError(robot); }
    bool holdsEditor(QObject *code) override
    {
        QTabWidget *tabs = tabs_();
        // indexOf returns -1 for a widget that is no longer a tab page, so a closed editor gives
        // false. A non-null code must still point to a live object, as the cast reads it.
        return tabs && code && tabs->indexOf(qobject_cast<QWidget *>(code)) >= 0;
    }
    bool runActive() override { return runActive_(); }
    QString checkProgram(QObject *code, const QJsonObject &robot, const QJsonObject &names, bool changed) override
    {
        auto *editor = qobject_cast<CodeEditor *>(code);
        // A trial of what updateProgram does: the new source is worked out in the same way, but
        // only its error is returned.
        return editor ? sourceWithDeviceSettings(EditorPorts<CodeEditor>(editor), robot, names, changed).error
                      : QString();
    }
    void updateProgram(QObject *code, const QJsonObject &robot, const QJsonObject &names, bool changed) override
    {
        auto *editor = qobject_cast<CodeEditor *>(code);
        if (!editor)
            return;
        EditorPorts<CodeEditor> ports(editor);
        // The source is worked out afresh from the editor's present text, not carried over from
        // checkProgram, so edits made in between are taken in.
        updateEditorPortNames(ports, sourceWithDeviceSettings(ports, robot, names, changed), names, robot);
    }
    void setBlocksPortNames(QObject *blocks, const QJsonObject &names) override
    {
        if (auto *editor = qobject_cast<BlocksEditor *>(blocks))
            editor->setPortNames(names);
    }
    void setBlocksDeviceConfiguration(QObject *blocks, const QJsonObject &robot) override
    {
        if (auto *editor = qobject_cast<BlocksEditor *>(blocks))
            editor->setDeviceConfiguration(robot);
    }
    void setBlocksRobotConfiguration(QObject *blocks, const QJsonObject &robot) override
    {
        if (auto *editor = qobject_cast<BlocksEditor *>(blocks))
            editor->setRobotConfiguration(robot);
    }
    void updateDeviceHeaders() override { updateHeaders_(); }

private:
    std::function<bool()> runActive_;
    std::function<QTabWidget *()> tabs_;
    std::function<void()> updateHeaders_;
};

} // namespace

// Opens the ports dialog for a robot, with the editors it may change and the function that applies
// the result.
void DeviceLinks::configureQLPorts(const QJsonObject &robot, BlocksEditor *blocks, CodeEditor *code,
                                   const std::function<bool(const QJsonObject &)> &apply)
{
    // One host for the window: a modeless dialog outlives this call.
    if (!linkState.queltaPortsHost) {
        linkState.queltaPortsHost = std::make_shared<LinksQueltaPortsHost>(
            [this] { return run.simulationRunning || !run.programProcesses.isEmpty(); },
            [this] { return shell.editorTabs; }, [this] { emit deviceHeadersRequested(); });
    }
    QueltaPortsContext context;
    context.window = dialogParent;
    // The context gets a bare pointer and linkState keeps the owner, so the host must not be reset
    // while a dialog is using it.
    context.host = linkState.queltaPortsHost.get();
    context.blocks = blocks;
    context.code = code;
    context.pages = shell.centralStack;
    // The stack is tested first, since a window without one would otherwise be dereferenced here.
    context.workspacePage = (shell.centralStack ? shell.centralStack->widget(WorkspacePage) : nullptr);
    context.prompts = &prompts;
    configureQueltaPorts(context, robot, apply);
}

} // namespace studio
