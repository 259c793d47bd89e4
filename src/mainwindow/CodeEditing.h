#pragma once

// The code page's editors, commands and build preparation as the other
// controllers use them; the code page is the one that answers.

#include <QJsonObject>
#include <QString>
#include <QStringList>

class QByteArray;

namespace studio {

class CodeEditor;

class CodeEditing
{
public:
    virtual ~CodeEditing() = default;
    // Compile, Upload, Save and the program menu follow the program on show.
    virtual void updateCodeActions() = 0;
    virtual QString currentProgramPath() const = 0;
    virtual CodeEditor *currentCodeEditor() const = 0;
    virtual bool isController3DTabActive() const = 0;
    // Opens a text program in an editor tab; false when it did not open.
    virtual bool openSource(const QString &path, const QString &controller) = 0;
    virtual void closeEditorTabs(bool all) = 0;
    // The device blocks of the code tabs (or of the one at onlyPath) follow
    // the field's robots; false after the first failure.
    virtual bool updateEditorDeviceHeaders(bool interactive, const QString &onlyPath) = 0;
    // The page is answering a request of the blocks editor.
    virtual bool isHandlingBlocksRequest() const = 0;
    virtual void refreshEditorCommands() = 0;
    virtual void refreshCommandTree() = 0;
    virtual void configurePorts() = 0;
    virtual void updateRobotMemoryTab() = 0;
    virtual void editRobotMemory(const QJsonObject &cells) = 0;

    // The build side: a robot's sources and devices, the build manager set
    // up for it, a build's message shown at its line.
    virtual QStringList robotBuildSources(int robotId) const = 0;
    virtual QJsonObject robotDeviceConfiguration(int robotId) const = 0;
    virtual void prepareBuildManager(int robotId) = 0;
    virtual void resolveBuildDiagnostic(const QString &output) = 0;
    // The file to upload and its source; false when there is none.
    virtual bool prepareUploadFile(QString *path, QString *source) = 0;
    virtual bool saveEv3Program(const QByteArray &bytes, const QString &path) = 0;
    // The upload that waits for the build, by name; dropped on a stop.
    virtual void setPendingUpload(const QString &name, bool upload) = 0;
    virtual void setPendingLauncherProject(const QString &name) = 0;
    virtual void dropPendingUpload() = 0;
};

} // namespace studio
