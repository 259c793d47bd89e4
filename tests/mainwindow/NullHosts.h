/*
 * Gives controllers inert implementations of the interfaces they call: setters drop their
 * arguments, and getters give back an empty value, false or the caller's own argument, while the
 * saves report success. NullProjectPrograms is the exception, as it can pass record changes on to
 * a ProjectState that the test supplies through a pointer. The two peers structs own a set of such
 * hosts together with the project and run state, and their peers() picks out the ones a controller
 * is built with. Keep such a struct alive for as long as the controller made from it.
 */
#pragma once

// Hosts for the controller tests: every method answers as a window with
// nothing open, nothing to save and nothing running. A test's fake derives
// from one and overrides what it scripts or records.

#include "mainwindow/arduino/ArduinoPage.h"
#include "mainwindow/blocks/BlocksPages.h"
#include "mainwindow/build/BuildController.h"
#include "mainwindow/code/CodeWorkspace.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/project/ProjectRecords.h"
#include "mainwindow/run2d/Run2DController.h"
#include "NullPeers.h"

namespace studio {

// A project without a file, block documents or program controllers.
class NullProjectBuildRecords : public ProjectBuildRecords
{
public:
    QString projectFilePath() const override { return {}; }
    QString folderProjectController() const override { return {}; }
    // Stays empty even after setBlockDocument() for the same robot, since that call keeps nothing.
    // A test that expects a document back has to override both.
    QJsonObject blockDocument(int robotId) const override
    {
        (void)robotId;
        return {};
    }
    // The casts to void mark both parameters as used, which keeps unused-parameter warnings away
    // while their names stay readable.
    void setBlockDocument(int robotId, const QJsonObject &document) override { (void)robotId, (void)document; }
    QString programController(const QString &path) const override
    {
        (void)path;
        return {};
    }
    void setProgramController(const QString &path, const QString &controller) override { (void)path, (void)controller; }
};

// Every save done.
class NullProjectSaving : public ProjectSaving
{
public:
    bool saveAllPrograms() override { return true; }
    // Reports success without writing anything, so no file appears at path. A test of a failed or
    // refused save overrides this to return false.
    bool saveProject(const QString &path) override
    {
        (void)path;
        return true;
    }
    bool maybeSave() override { return true; }
};

// A project without program records: a program is kept where it is.
class NullProjectPrograms : public ProjectPrograms
{
public:
    // The path comes back unchanged and nothing is copied or recorded: "/tmp/a.py" in gives
    // "/tmp/a.py" out.
    QString addProgramToProject(const QString &path) override { return path; }
    QString programController(const QString &path) const override
    {
        (void)path;
        return {};
    }
    // Dropped even when records is set, so programController() stays empty in both cases.
    void setProgramController(const QString &path, const QString &controller) override { (void)path, (void)controller; }
    // Hands the caller its own fallback, because setProgramMemoryCells() stores nothing that could
    // be returned instead.
    QJsonArray programMemoryCells(const QString &path, const QJsonArray &fallback) const override
    {
        (void)path;
        return fallback;
    }
    void setProgramMemoryCells(const QString &path, const QJsonArray &cells, bool persist) override
    {
        (void)path, (void)cells, (void)persist;
    }
    void captureFolderWorkspace() override {}
    void refreshFiles() override {}
    // The records' changes reach records when a test gives one.
    ProjectState *records = nullptr;
    // The pattern for the record changes below: without records the call does nothing, otherwise a
    // ProjectRecords is made over the test's ProjectState for this one call. That temporary is
    // gone when the statement ends, so a change lasts through the ProjectState alone. The pointer
    // is not owned here; the test keeps its target alive while calls can still arrive.
    void recordProgramFile(int robotId, const QString &file) override
    {
        if (records)
            ProjectRecords(*records).recordProgramFile(robotId, file);
    }
    void recordVisualProgram(int robotId, const QString &file, const QJsonObject &document) override
    {
        if (records)
            ProjectRecords(*records).recordVisualProgram(robotId, file, document);
    }
    void setProgramSource(int robotId, const ProgramKind &kind, const QString &sourceRoot) override
    {
        if (records)
            ProjectRecords(*records).setProgramSource(robotId, kind, sourceRoot);
    }
    void setProgramPath(int robotId, const QString &path) override
    {
        if (records)
            ProjectRecords(*records).setProgramPath(robotId, path);
    }
    void dropProgramPath(int robotId) override
    {
        if (records)
            ProjectRecords(*records).dropProgramPath(robotId);
    }
    void replaceProgramPaths(const QMap<int, QString> &paths) override
    {
        if (records)
            ProjectRecords(*records).replaceProgramPaths(paths);
    }
    void keepBlockDocument(int robotId, const QJsonObject &document) override
    {
        if (records)
            ProjectRecords(*records).keepBlockDocument(robotId, document);
    }
    void setProgramBuildRequired(int robotId, bool required) override
    {
        if (records)
            ProjectRecords(*records).setProgramBuildRequired(robotId, required);
    }
    void unbindRobotProgram(int robotId) override
    {
        if (records)
            ProjectRecords(*records).unbindRobotProgram(robotId);
    }
    ProgramKind activateRobot(int robotId) override
    {
        // A void method can skip its work when records is null, but this one must still answer, so
        // it gives a default ProgramKind and activates no robot.
        return records ? ProjectRecords(*records).activateRobot(robotId) : ProgramKind();
    }
    void leaveActiveRobot() override
    {
        if (records)
            ProjectRecords(*records).leaveActiveRobot();
    }
    void setEntryProgram(const QString &path) override
    {
        if (records)
            ProjectRecords(*records).setEntryProgram(path);
    }
    void setProgramLanguage(const ProgramKind &kind) override
    {
        if (records)
            ProjectRecords(*records).setProgramLanguage(kind);
    }
    bool listProjectFile(const QString &path) override
    {
        // False without records, whatever the path.
        return records ? ProjectRecords(*records).listProjectFile(path) : false;
    }
    void setProjectFolder(const QString &folder) override
    {
        if (records)
            ProjectRecords(*records).setProjectFolder(folder);
    }
    void startFieldProject(const QString &folder) override
    {
        if (records)
            ProjectRecords(*records).startFieldProject(folder);
    }
    void clearProgramRecords() override
    {
        if (records)
            ProjectRecords(*records).clearProgramRecords();
    }
    void setFieldMode(const QString &mode) override
    {
        if (records)
            ProjectRecords(*records).setFieldMode(mode);
    }
    void setFieldFile(const QString &path) override
    {
        if (records)
            ProjectRecords(*records).setFieldFile(path);
    }
    void setFieldVariant(int variant) override
    {
        if (records)
            ProjectRecords(*records).setFieldVariant(variant);
    }
    void setFieldVariantCount(int count) override
    {
        if (records)
            ProjectRecords(*records).setFieldVariantCount(count);
    }
    bool setProjectLoading(bool loading) override
    {
        // Without records the answer does not depend on earlier calls: setProjectLoading(true)
        // followed by setProjectLoading(false) returns false both times.
        return records ? ProjectRecords(*records).setProjectLoading(loading) : false;
    }
};

// No program on show, the text editor's page.
class NullShownProgram : public ShownProgram
{
public:
    QString editorProgramPath() const override { return {}; }
    bool isVisualEditorActive() const override { return false; }
    // The choice is not remembered: after showCodeWorkspace(true), isVisualEditorActive() still
    // answers false.
    void showCodeWorkspace(bool visual) override { (void)visual; }
    void updateWorkspaceModeControls() override {}
};

// The peers of an Arduino page a test makes but does not drive.
struct NullArduinoPagePeers
{
    NullWindowShell window;
    ProjectState project;
    // Built from project, so it must stay declared after it: members are initialized in
    // declaration order.
    ProjectModel model{project, nullptr};
    RunState run;

    // Leaves out window, which a test takes from the struct directly.
    ArduinoPagePeers peers() { return ArduinoPagePeers{model, run}; }
};

// Output with no pane behind it: appended text is discarded, and hasOutputPane() and
// outputShownIn() agree that no view shows it, a null view included.
class NullOutputPane : public OutputPane
{
public:
    void appendOutput(const QString &text) override { (void)text; }
    void scheduleOutputEnd() override {}
    void clearOutput() override {}
    void appendOutputLines(const QString &lines) override { (void)lines; }
    bool hasOutputPane() const override { return false; }
    bool outputShownIn(const QPlainTextEdit *view) const override
    {
        (void)view;
        return false;
    }
};

// The peers of device links a test makes but does not drive.
struct NullDeviceLinksPeers
{
    NullWindowShell window;
    NullOutputPane output;
    NullShownProgram shown;
    NullOpenProject project;
    NullProjectSaving saving;
    // Its records pointer starts null, so changes made through it do not reach projectState below.
    // A test that wants them there sets programs.records to &projectState.
    NullProjectPrograms programs;
    ProjectState projectState; // no robot is active
    RunState run;
    NullProgramBuilding builds;
    NullBlocksEditing blocks;

    // Leaves out output, builds and blocks, which stay available as members for a test that needs
    // to pass them on separately.
    DeviceLinksPeers peers() { return DeviceLinksPeers{window, shown, project, saving, programs, projectState, run}; }
};

} // namespace studio
