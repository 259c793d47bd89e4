#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QStackedLayout;
class QTimer;

namespace studio {

class BlocksWebView;
class Prompts;

// The widget that edits one visual program (a block program or a
// flowchart) in its web page: it holds the document and the robot it is
// written for, binds the page to one load (sessionId) and one document
// revision, and turns the page's messages into signals for the window.
class BlocksEditor : public QWidget
{
    Q_OBJECT
public:
    explicit BlocksEditor(QWidget *parent = nullptr);
    ~BlocksEditor() override;

    // The default block program of a controller (any key).
    static QJsonObject defaultDocument(const QString &controller);
    // The default flowchart, or an empty object for a controller without one.
    static QJsonObject defaultDiagram(const QString &controller, const QString &spikeProfile);
    // The one check of every visual document the studio holds, opens,
    // imports or embeds; the document is only read. The error text is
    // emptied on success.
    static bool normalizeDocument(const QJsonObject &document, QString *error = nullptr);

    // "diagram.html", "spike.html", "nxt.html", "vex.html", "quelta.html" or "index.html".
    static QString pageFor(const QJsonObject &document);
    // The folder of the page files (resources/blocks of the installation,
    // else of the source tree), or empty when none holds them all.
    static QString editorDirectory();
    // Replaces both candidates (tests show the staged pages).
    static void setEditorDirectoryForTests(const QString &folder);
    // A flush's wait: 100 ms to 15 s.
    static int flushTimeout(int timeoutMs);

    // Message boxes and file dialogs of the subprogram library (WidgetPrompts
    // until set).
    void setPrompts(std::shared_ptr<Prompts> prompts);

    void setDocument(const QJsonObject &document);
    QJsonObject document() const;
    void setActive(bool active);
    bool isActive() const;

    void setRobotConfiguration(const QJsonObject &robot);
    void setPortNames(const QJsonObject &portNames);
    void setDeviceConfiguration(const QJsonObject &robot);
    void setInitialSensorModes(const QJsonObject &modes);
    void setTheme(bool dark, bool blue);
    void setConnectionState(bool connected, const QString &deviceName);
    void setBusy(bool busy, const QString &text);

    QString generatedCode() const;
    QStringList errors() const;
    QJsonObject diagramMenuState() const;
    bool isReady() const;
    QJsonObject robotPayload() const;
    QJsonObject ev3RobotConfiguration() const;
    QString ev3Source(const QString &language, QString *error = nullptr) const;
    QString controllerProgramSource(QString *error = nullptr) const;

    // Waits (user input excluded) until the page's latest program is in the
    // document; false with a reason when it did not come.
    bool flush(QString *error = nullptr, int timeoutMs = 2500);

    void handleMessage(const QJsonObject &message);
    void showFailure(const QString &message);
    void initializePage();
    void runSubprogramAction(const QString &action, const QJsonObject &subprogram, quint64 revision,
                             const QString &request = QString());

signals:
    void workspaceChanged();
    void generatedCodeChanged(const QString &source);
    void compileRequested(const QString &source);
    void uploadRequested(const QString &source);
    void ev3UploadMenuRequested();
    void open2DRequested(const QString &source);
    void run2DRequested(const QString &source);
    void fileActionRequested(const QString &action);
    void connectDeviceRequested();
    void stopRequested();
    void themeToggleRequested();
    void readyChanged(bool ready);
    void errorOccurred(const QString &message);
    void stateSynchronized(const QString &requestId);
    void diagramMenuStateChanged();

public slots:
    void requestCompile();
    void requestUpload();
    void requestOpen2D();
    void requestAction(const QString &action);
    void reload();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sendPorts();
    void sendConnection();
    void dropReadiness();
    void becomeReady();
    bool isDiagram() const;
    bool otherController() const;
    bool sameRevision(const QJsonObject &message) const;
    void synchronize(const QString &type, const QJsonObject &message);
    void handlePageError(const QJsonObject &message);
    void handleDiagramMenu(const QJsonObject &message);
    void handleT2Preview(const QString &type, const QJsonObject &message, const QString &controller);
    void handleEv3Preview(const QString &type, const QJsonObject &message, const QString &controller);
    void handleDiagramCopy(const QJsonObject &message);
    QString copyText(const QString &language) const;
    void pasteClipboard(const QJsonObject &position, quint64 revision);
    // Runs work from the event loop, only while this load and revision last.
    template <typename Work> void queue(Work work);
    template <typename Signal, typename... Args> void emitPageRequest(Signal signal, Args... args);
    void saveSubprogram(bool toLibrary, const QJsonObject &subprogram, quint64 revision, const QString &request);
    void loadSubprogram(bool fromLibrary, quint64 revision);

    BlocksWebView *webView = nullptr;
    QWidget *statusPage = nullptr;
    QLabel *statusLabel = nullptr;
    QStackedLayout *stack = nullptr;
    QTimer *startupTimer = nullptr;
    QJsonObject m_document;
    QJsonObject robotConfiguration;
    QJsonObject diagramMenu;
    QString code;
    QString pageFile;
    QString sessionId;
    QStringList errorList;
    bool dark = true;
    bool ready = false;
    bool pageRequested = false;
    bool active = true;
    bool blue = false;
    bool pageConnected = false;
    bool starting = true;
    bool flushing = false;
    bool handlingPageRequest = false;
    bool connected = false;
    bool busy = false;
    QString deviceName;
    QString busyText;
    quint64 flushRequestCounter = 0;
    quint64 revision = 0;
    std::shared_ptr<Prompts> prompts;
};

// The Pybricks command catalogue (resources/spike/commands-pybricks.json),
// read once per run.
QJsonArray pybricksCommandCatalog();

// The subprogram file rules: format, version 1, arrays, a name.
bool isValidSubprogram(const QJsonObject &subprogram);

} // namespace studio
