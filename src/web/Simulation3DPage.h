#pragma once

#include "web/DesktopHostLines.h"

#include "builds/BuildManager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace studio {

class BlocksWebView;
class Prompts;

// The 3D simulation: its web front-end in a BlocksWebView and the Node.js
// desktop host beside it, with the page relaying between the two and
// holding the 3D project state.
class Simulation3DPage : public QWidget
{
    Q_OBJECT
public:
    explicit Simulation3DPage(QWidget *parent = nullptr);
    ~Simulation3DPage() override;

    // The installation folder whose resources/simulator3d and
    // runtime/quelta3d are used (the application folder unless set).
    static void setInstallationFolderForTests(const QString &folder);

    bool isWaterMode() const { return waterOnly; }
    void showFailure(const QString &text);
    void syncPage();
    void handlePageMessage(const QJsonObject &message);

    void startHost();
    void sendToHost(const QJsonObject &message);
    void readHost();
    void respondToHost(const QJsonValue &id, const QJsonValue &result);
    void handleHostRequest(const QJsonObject &line);

    // Message boxes, file and input dialogs (WidgetPrompts unless set).
    void setPrompts(std::shared_ptr<Prompts> prompts);
    // Checks and resolves an Uno pin table (the Arduino wing installs it);
    // without one every pin table is refused.
    using UnoPinResolver = std::function<bool(const QJsonValue &pins, QJsonObject *resolved, QString *error)>;
    void setUnoPinResolver(UnoPinResolver resolver);
    // Tests: every message handed to the page's view and to the host.
    void setMessageObserverForTests(std::function<void(bool toHost, const QJsonObject &message)> observer);
    // The folder the host writes the scene's program snapshots into.
    QString scratchFolderPath() const { return scratchFolder.path(); }

    // The 3D project state.
    void setTheme(bool light, bool blue);
    QString waterProfile() const;
    void setWaterRobot(const QString &profile, const QString &controller);
    void setWaterOnly(bool waterOnly);
    QJsonObject projectState(const QString &projectFolder) const;
    QJsonObject projectStateForSave(const QString &projectFolder, QMap<QString, QString> &copies) const;
    QString activeController() const;
    void setProject(const QJsonObject &state, const QString &projectFolder);
    void storePageState(QJsonObject pageState);
    QString robotNameForProgram(const QString &programPath) const;
    QString robotIdForProgram(const QString &programPath, const QString &preferredId) const;

    // Robot configurations.
    QJsonObject robotConfiguration(const QString &robotId) const;
    bool applyRobotDevices(const QString &robotId, const QString &programPath, const QJsonObject &configuration,
                           QWidget *parent);

    // Scene builds, one at a time.
    void buildForScene(const QJsonValue &requestId, const QJsonObject &request);
    void finishSceneBuild(bool ok, const QString &artifact, studio::BuildManager::Target target);
    void cancelSceneBuild();

    // Program slots.
    QMap<QString, QJsonObject> assignedProgramCells() const;
    void setProgramCells(const QString &programPath, const QJsonObject &cells);
    void offerCompatibleRobots(const QString &programPath, const QString &controller);
    void focusProgram(const QString &programPath, const QString &controller);
    void attachArduinoSketch(const QString &reference, const QJsonObject &pins);
    void handleCompatibleRobots(const QJsonObject &reply);
    void cancelProgramOffer();

    // The editor-ports exchange of Uno robots.
    void requestEditorPorts(const QString &path, const QString &controller, const QString &robotId,
                            const QJsonValue &water, QWidget *parent);
    void handleEditorPortsReply(const QJsonObject &reply);

signals:
    void frontendReady();
    void arduinoSchematicRequested(QString robotId, QJsonObject pins, bool open);
    void arduinoEditorRequested(QString reference, QJsonObject pins, bool water, QString robotId);
    void arduinoHeaderRequested(QJsonObject pins, bool water);
    void arduinoSketchResolution(QString reference, QString *source, QString *error);
    void openEditorRequested(QString path, QString controller, QString robotId = QString(),
                             QJsonValue water = QJsonValue(), QJsonObject robot = QJsonObject());
    void editorBufferRequested(QString path, QJsonValue *buffer);
    void blocksBufferRequested(QString path, QJsonValue *buffer);
    void vexBlocksRequested(QJsonObject project, QJsonObject robot, QJsonValue *result);
    void fullscreenRequested(bool enabled);
    void editorPinsChanged(QString path, QString robotId, QJsonObject pins);
    void projectStateChanged();
    void programCellsEdited(QString path, QJsonObject cells);
    void programAssigned(QString path, QString robotName);
    void adoptProgramFileRequested(QString path, QString *projectPath);
    void robotDevicesRequested(QString robotId, QString device);
    void robotDevicesApplied(int requestId, QString error);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void handleHostLine(const QJsonObject &line);
    void handleSceneMessage(const QJsonObject &message);
    void sendPage(const QJsonObject &message);
    void sendScene(const QJsonObject &payload);
    void completeBoot(QJsonObject line);
    void completeSceneError(QJsonObject line);
    void hostExited();
    bool readUnoPins(const QJsonValue &pins, QJsonObject *resolved) const;
    Prompts &prompts();
    void answerBuild(const QJsonValue &id, const QString &error);
    void buildVexForScene(const QJsonValue &id, const QJsonObject &request, const QString &path);
    void buildEv3ForScene(const QJsonValue &id, const QJsonObject &request, const QString &path);
    QJsonArray updateSlotCells(const QString &programPath, const QJsonObject &cells, QJsonArray array,
                               bool &changed) const;
    // Answers one host request (when the page is still there).
    using HostAnswer = std::function<void(const QJsonValue &)>;
    bool answerProgramRequest(const QString &action, const QJsonValue &id, const QJsonObject &data,
                              const HostAnswer &respond);
    void adoptProgramFile(const QJsonObject &data, const HostAnswer &respond);
    bool answerWindowRequest(const QString &action, const QJsonValue &id, const QJsonObject &data,
                             const HostAnswer &respond);
    void runFileDialog(const QJsonValue &id, const QJsonObject &data, bool save);

    BlocksWebView *view = nullptr;
    QLabel *statusLabel = nullptr;
    QProcess *host = nullptr;
    BuildManager *buildManager = nullptr;
    QJsonValue buildRequestId;
    QString buildSourcePath;
    QString buildLog;
    DesktopHostLines hostBuffer;
    QString frontendFolder;
    bool lightTheme = false;
    bool blueTheme = false;
    bool fullscreen = false;
    bool pageReady = false;
    bool waterOnly = false;
    QJsonObject pendingSceneMessage;
    QJsonObject editorPortsRequest;
    QPointer<QWidget> editorPortsParent;
    int devicesRequestCounter = 0;
    QJsonObject state;
    QJsonObject pendingState;
    QJsonObject pendingOffer;
    QMap<QString, QJsonObject> pendingCells;
    QString projectFolder;
    QTemporaryDir scratchFolder;
    bool projectDirty = false;
    bool offerUnsent = false;
    int loadRequestId = 0;
    int requestCounter = 0;
    std::shared_ptr<Prompts> promptInterface;
    UnoPinResolver unoPinResolver;
    std::function<void(bool, const QJsonObject &)> observer;
};

// The first executable "node" on the search path, or empty.
QString findNodeExecutable();

// The name filter of a file dialog from a request's "filters" (label →
// extensions), entries joined by ";;"; empty for none.
QString fileDialogFilter(const QJsonObject &data);

} // namespace studio
