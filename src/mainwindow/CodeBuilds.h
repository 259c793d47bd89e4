#pragma once

// The code page as the builds use it: the editor on show, a robot's sources
// and devices, the build manager set up, a build's message placed, and the
// upload that waits for a build; the code page is the one that answers.

#include <QJsonObject>
#include <QString>
#include <QStringList>

class QByteArray;

namespace studio {

class CodeEditor;

class CodeBuilds
{
public:
    virtual ~CodeBuilds() = default;

    // The text editor on show, or null; whether the controller's 3D tab is.
    virtual CodeEditor *currentCodeEditor() const = 0;
    virtual bool isController3DTabActive() const = 0;

    // A robot's sources and devices, the build manager set up for it, a
    // build's message shown at its line.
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
