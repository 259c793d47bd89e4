#pragma once

#include "web/DesktopHostLines.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

class QLabel;

namespace studio {

class BlocksWebView;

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

    // The 3D project state; a new one goes to the page with the next load.
    void setProjectState(const QJsonObject &projectState);
    QJsonObject projectState() const { return state; }
    void storePageState(QJsonObject pageState);
    void setTheme(bool light, bool blue);

signals:
    void frontendReady();
    void fullscreenRequested(bool enabled);
    void projectStateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void handleHostLine(const QJsonObject &line);
    void sendScene(const QJsonObject &payload);
    void completeBoot(QJsonObject line);

    BlocksWebView *view = nullptr;
    QLabel *statusLabel = nullptr;
    QProcess *host = nullptr;
    DesktopHostLines hostBuffer;
    QString frontendFolder;
    bool lightTheme = false;
    bool blueTheme = false;
    bool fullscreen = false;
    bool pageReady = false;
    bool waterOnly = false;
    QJsonObject state;
    QJsonObject pendingState;
    QMap<QString, QJsonObject> pendingCells;
    QTemporaryDir scratchFolder;
    bool projectDirty = false;
    int loadRequestId = 0;
    int requestCounter = 0;
};

// The first executable "node" on the search path, or empty.
QString findNodeExecutable();

} // namespace studio
