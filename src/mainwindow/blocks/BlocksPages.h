#pragma once

// studio::BlocksPages: the main window's web pages. The code page's blocks
// editor and the 3D page (made and wired here), blocks and flowchart tabs,
// the flowchart menus, and the generated programs of block and flowchart
// robots made ready before a build or a run. It reaches the rest of the
// window only through BlocksPagesHost, the shell's widgets it reads and the
// open project's plain state.

#include "mainwindow/blocks/BlockBuildRecord.h"
#include "mainwindow/BlocksEditing.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/OutputPane.h"
#include "mainwindow/ProjectPrograms.h"
#include "mainwindow/ShownProgram.h"
#include "mainwindow/WindowController.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QString>

class QMainWindow;
class QWidget;

namespace studio {

class BlocksEditor;
class Simulation3DPage;
struct BlocksAnswerInputs;

// What the web pages ask of the rest of the window; every answer is the
// window's own (no defaults, so a call nobody answers does not build).
class BlocksPagesHost
{
public:
    virtual ~BlocksPagesHost() = default;

    // The shell.
    virtual void showStatusMessage(const QString &text, int timeoutMs) = 0;
    virtual void setLightAppearance(bool light) = 0;
    virtual void updateCodeActions() = 0;
    virtual void updateWorkspaceUi() = 0;
    virtual void scheduleOnboarding() = 0;

    // The code page and its tabs.
    virtual bool isController3DTabActive() const = 0;
    virtual BlocksEditor *currentQueltaBlocksEditor() const = 0;
    virtual QString currentCodeLanguage() const = 0;
    virtual QString pythonProgramFileName(const QString &path) const = 0;
    // The program file's description; empty with *error set when it is not one.
    virtual QJsonObject readProgramInfo(const QString &path, QString *error) = 0;
    virtual void configureProgramPorts() = 0;
    virtual void configurePorts() = 0;
    virtual void applyPortMapSelection(const QString &robotId, const QString &selection) = 0;

    // The open project.
    virtual int robotForProgram(const QString &path) const = 0;
    virtual bool robotProgramMatches(int robotId, const QString &path) const = 0;
    virtual void assignProgramToRobot(bool to3D) = 0;
    virtual void save() = 0;
    virtual bool saveCurrentWorkspace() = 0;
    virtual bool saveProgramTab(QWidget *tab, bool asCopy) = 0;
    virtual void newProject() = 0;
    virtual void openProgramDialog() = 0;
    virtual void openProjectDialog() = 0;
    virtual bool openProgram(const QString &path) = 0;
    virtual void createDraftProject(const QString &controller, const QString &kind, const QString &spikeProfile,
                                    bool standardRobot) = 0;
    virtual void restoreProgramMemory() = 0;
    virtual void openModelProgram(const QString &path, const QString &controller, const QString &robotId,
                                  const QJsonValue &water, const QJsonObject &robot) = 0;

    // The builds and uploads.
    virtual void compile() = 0;
    virtual void upload() = 0;
    virtual void buildAndUpload(bool upload) = 0;
    virtual void buildVexProgram(bool upload, BlocksEditor *editor) = 0;
    virtual void buildT2C(bool upload, BlocksEditor *editor) = 0;
    virtual void buildEv3Visual(BlocksEditor *editor) = 0;
    virtual QString ev3VisualUploadLanguage() const = 0;
    virtual QString visualUploadLanguage() const = 0;
    virtual void showVisualUploadMenu() = 0;
    virtual void provideVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply) = 0;

    // The device links.
    virtual void uploadQueltaProgram(BlocksEditor *editor, int mode, const QString &source) = 0;
    virtual void runQueltaProgram() = 0;
    virtual void connectDevice() = 0;
    virtual bool isSpikeProject() const = 0;
    virtual void playSpikeProgram() = 0;
    virtual void stopOnDevice() = 0;

    // The 2D run and the flags the pages share with it.
    virtual void start2DSimulation() = 0;
    virtual void buildFor2D() = 0;
    virtual void stopByOperator() = 0;
    virtual void stopSimulation() = 0;
    virtual QString &pendingAction() = 0;
    virtual bool &resumingAfterBlocksCompile() = 0;
    virtual bool &addedRobotPreparationRunning() = 0;
    // Held while the pages answer a request of their own.
    virtual bool &handlingBlocksRequest() = 0;

    // The Arduino page's part of the 3D page.
    virtual void connectArduinoToSimulation3DPage(Simulation3DPage *page) = 0;
};

// State of the web pages.
struct BlocksState
{
    QMap<int, BlockBuildEntry> blockBuildCache; // robot id -> its last flowchart build since start
};

class BlocksPages : public QObject, public WindowController, public BlocksEditing, private BlocksState
{
    Q_OBJECT
public:
    // shell: the window's widgets as the shell makes them (read when used;
    // the pages made here go into its page pointers); project: the open
    // project's plain state; frame: the window (parent of its questions,
    // the owner of its menus and full-screen state).
    BlocksPages(ShellState &shell, ProjectState &project, OutputPane &output, ProjectPrograms &programs,
                ShownProgram &shown, BlocksPagesHost *host, QMainWindow *frame, QObject *parent = nullptr);
    ~BlocksPages() override;

    BlocksState &state() { return *this; }
    const BlocksState &state() const { return *this; }

    // The editor pages on show.
    BlocksEditor *blocksEditorInView() const;
    BlocksEditor *currentEv3BlocksEditor() const override;
    BlocksEditor *currentQlNativeBlocksEditor() const override;
    BlocksEditor *currentQueltaNativeBlocksEditor() const;
    BlocksEditor *currentDiagramEditor() const override;
    bool isSimulation3DActive() const override;

    // Blocks and flowchart tabs.
    void openBlocks(const QString &path, const QString &controller) override;
    void openBlocks(const QString &path, const QString &controller, bool scene3D);
    void connectBlocksTab(BlocksEditor *editor, bool diagram);
    void runBlocksFileAction(BlocksEditor *tab, bool diagram, const QString &action);
    void exportGeneratedProgram(BlocksEditor *tab);
    void exportTabProgram(BlocksEditor *tab, bool python);
    void openDiagramExample(const QString &fileName);
    void createDiagram(const QJsonObject &document, const QString &suggestedName, const QString &examplePath);
    void updateDiagramMenu() override;
    // The flowchart menu's actions (children of the frame, hidden until a
    // flowchart is on show), registered with the page "blocks".
    void registerActions(ActionRegistry &registry);

    // The code page's blocks editor and the 3D page.
    QWidget *createVisualEditor();
    QWidget *createSimulation3DPage();
    void connectSimulation3DPage();
    void connectVisualEditor();
    BlocksAnswerInputs blocksAnswerInputs(BlocksEditor *editor, bool pendingActionSet) const;
    // The theme in force to every web page: the blocks editors and the 3D page.
    void applyWebPagesTheme();
    // Cuts the pages' signals to this controller (the window is going).
    void detachFromWindow();

    // Generated programs of block and flowchart robots.
    void syncBlocksProgram();
    QString blockProgramPath(int robotId) const;
    bool prepareCurrentBlockProgram(const QString &generated) override;
    bool prepareBlockProgram(int robotId, const QString &generated);
    bool prepareDiagramProgram(int robotId, BlocksEditor *editor, const QJsonObject &robot, QString *error);
    bool prepareFieldPrograms() override;
    bool prepareAddedRobotProgram(QString *error, int robotId) override;

private:
    ShellState &shell;
    ProjectState &project;
    OutputPane &output;
    ProjectPrograms &projectPrograms;
    ShownProgram &shownProgram;
    BlocksPagesHost *host;
    QMainWindow *frame;
};

} // namespace studio
