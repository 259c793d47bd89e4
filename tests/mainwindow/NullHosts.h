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
#include "mainwindow/run2d/Run2DController.h"
#include "NullPeers.h"

namespace studio {

// Every save done.
class NullProjectSaving : public ProjectSaving
{
public:
    bool saveAllPrograms() override { return true; }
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
    QString addProgramToProject(const QString &path) override { return path; }
    QString programController(const QString &path) const override
    {
        (void)path;
        return {};
    }
    void setProgramController(const QString &path, const QString &controller) override { (void)path, (void)controller; }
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
};

// No program on show, the text editor's page.
class NullShownProgram : public ShownProgram
{
public:
    QString editorProgramPath() const override { return {}; }
    bool isVisualEditorActive() const override { return false; }
    void showCodeWorkspace(bool visual) override { (void)visual; }
    void updateWorkspaceModeControls() override {}
};

// The peers of an Arduino page a test makes but does not drive.
struct NullArduinoPagePeers
{
    NullWindowShell window;
    NullOpenProject project;
    NullProjectSaving saving;
    NullProjectPrograms programs;
    NullFieldRunning field;

    ArduinoPagePeers peers() { return ArduinoPagePeers{project, saving, programs, field}; }
};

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
    NullCodeEditing code;
    NullShownProgram shown;
    NullOpenProject project;
    NullProjectSaving saving;
    NullFieldRunning field;
    NullProgramBuilding builds;
    NullBlocksEditing blocks;

    DeviceLinksPeers peers() { return DeviceLinksPeers{window, output, code, shown, project, saving, field}; }
};

} // namespace studio
