// The private state of the circuit workspace and the operations the
// editing, run and layout code share. Included only by the workspace's own
// sources and its tests.
#pragma once

#include "arduino/circuit/CircuitPins.h"
#include "arduino/circuit/CircuitSolution.h"
#include "arduino/circuit/CircuitSolver.h"
#include "arduino/components/CircuitDocument.h"
#include "arduino/components/ComponentImageCache.h"
#include "arduino/components/ComponentControls.h"
#include "arduino/toolchain/AvrSimulator.h"
#include "arduino/workspace/ApartThread.h"
#include "arduino/workspace/AvrBusTable.h"
#include "arduino/workspace/AvrCycleBudget.h"
#include "arduino/workspace/CircuitRunCore.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "arduino/workspace/ScopeCapture.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>

class QAction;
class QComboBox;
class QDialog;
class QFormLayout;
class QFrame;
class QGraphicsItem;
class QGraphicsScene;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QUndoStack;
class QVBoxLayout;

namespace studio {
class CodeEditor;
class Prompts;
} // namespace studio

namespace studio::arduino {

class ArduinoToolchain;
class CircuitScope;
class ComponentCards;
class DiagramView;
class PartItem;
class RotationHandle;
class WaypointItem;
class WireItem;
class PinItem;

// A value snapshot of the graph: the unit of undo and redo.
struct GraphState
{
    QList<CircuitComponent> components;
    QList<CircuitWire> wires;
};

struct WireHit
{
    QString wireId;
    int segmentIndex = -1;
    QPointF point;
};

// A wire segment drag or wire-end drag in progress.
struct WireEdit
{
    QString wireId;
    QPointF grabPoint;
    int segmentIndex = -1;
    int mode = 0;
    bool dragging = false;
};

// A component the AVR helper runs: a board of the catalogue.
bool isBoardComponent(const CircuitComponent &component);

// The port addresses of a board search result.
QStringList boardPortAddresses(const QJsonObject &result);

struct CircuitWorkspace::Impl
{
    explicit Impl(CircuitWorkspace *widget);
    ~Impl();

    CircuitWorkspace *owner;
    CircuitDocument document;
    CircuitSolver solver;
    QUndoStack *undoStack = nullptr;
    ArduinoToolchain *toolchain = nullptr;
    AvrSimulator *avr = nullptr;
    QGraphicsScene *scene = nullptr;
    DiagramView *view = nullptr;
    ComponentCards *catalogCards = nullptr;
    QComboBox *categoryCombo = nullptr;
    QTabWidget *sectionTabs = nullptr;
    QWidget *assemblyPage = nullptr;
    QWidget *codePage = nullptr;
    QFrame *runControls = nullptr;
    RotationHandle *rotationHandle = nullptr;
    QAction *physicalContactsAction = nullptr;
    QLineEdit *componentSearch = nullptr;
    QFrame *componentPopover = nullptr;
    QFormLayout *propertiesForm = nullptr;
    QTabWidget *sourceTabs = nullptr;
    QTabWidget *outputTabs = nullptr;
    QPlainTextEdit *logView = nullptr;
    QPlainTextEdit *monitorView = nullptr;
    QTableWidget *readingsTable = nullptr;
    CircuitScope *scope = nullptr;
    QComboBox *boardCombo = nullptr;
    QComboBox *portCombo = nullptr;
    QComboBox *baudCombo = nullptr;
    bool unoAlwaysAvailable = false;
    QLineEdit *monitorInput = nullptr;
    QLabel *statusLabel = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *simulationTimeLabel = nullptr;
    // The time label's text with its digits as '0': its size is measured
    // again only when that changes, so a new time lays nothing out.
    QString simulationTimeShape;
    QAction *simulateAction = nullptr;
    QAction *stopAction = nullptr;
    QAction *compileAction = nullptr;
    QAction *uploadAction = nullptr;
    QAction *openMessagesAction = nullptr;
    QMap<QString, PartItem *> partItems;
    // The parts of the view paint through it: a part that did not change is blitted.
    ComponentImageCache partImages;
    PartItem *dragPreview = nullptr;
    QMap<QString, WireItem *> wireItems;
    QMap<QString, CodeEditor *> sourceEditors;
    QTemporaryDir workDir;
    QString sketchDir;
    QString buildDir;
    QString filePath;
    QByteArray savedJson;
    QByteArray preparedSources;
    QString toolchainOutput;
    bool lightTheme = false;
    bool modified = false;
    bool rebuilding = false;
    bool simulationRunning = false;
    bool avrStepPending = false;
    bool loadingSources = false;
    bool buildForSimulation = false;
    bool buildForUpload = false;
    bool diagnosticsReported = false;
    bool avrStarting = false;
    bool monitorRunning = false;
    std::function<void()> afterToolchain;
    PinRef wireStart;
    PinRef hoveredPin;
    QList<QPointF> wireRoute;
    QGraphicsItem *wirePreview = nullptr;
    QPointF wireCursor;
    QString propertiesKey;
    QList<QAction *> circuitPageActions;
    QString pressedPartId;
    QString draggedWaypointWire;
    QMap<QString, QPointF> moveStartPositions;
    QPointF pressScenePos;
    WaypointItem *draggedWaypoint = nullptr;
    WireEdit wireEdit;
    GraphState gestureStartState;
    QTimer simulationTimer;
    QTimer failureAnimationTimer;
    QElapsedTimer failureAnimationClock;
    QAction *outputToggleAction = nullptr;
    bool toolbarsHidden = false;
    QElapsedTimer runClock;
    AvrCycleBudget cycleBudget;
    // What every solution of a run goes through; the page shows what it
    // publishes: the last solution (read through lastSolution) and the
    // LEDs' levels.
    CircuitRunCore run;
    const CircuitSolution &lastSolution = run.solution();
    QMap<QString, double> boardOutputs;
    QMap<QString, double> boardPullups;
    double simulatedSeconds = 0;
    // While a run goes on the live parts are shown at most once in 16 ms of
    // the display clock; a solution held back inside that window is shown
    // at its end, or at once when the run stops.
    Clock *displayClock = nullptr; // null: the system's
    Clock &runDisplayClock() const;
    qint64 displayShownAt = 0;
    bool displayShown = false;
    bool displayPending = false;   // lastSolution is newer than what is shown
    bool displayScheduled = false; // the window's end is awaited
    quint64 displayToken = 0;      // a scheduled end that is still wanted
    qint64 runGeneration = 0;
    qint64 preparedGeneration = 0;
    QString rotatingPartId;
    QPointF rotationPivot;
    QPointF rotationPivotLocal;
    double rotationStart = 0;
    double rotationGrabAngle = 0;
    bool placingRunControls = false;
    QString controlPartId;
    ComponentControl pressedControl;
    GraphState controlStartState;

    // Not in the list of the page's own state: the prompt interface, the
    // serial decoder of a board run, the
    // run clock seam and what a run caches.
    Prompts *prompts = nullptr;
    QStringDecoder serialDecoder{QStringDecoder::Utf8};
    QStringDecoder monitorDecoder{QStringDecoder::Utf8};
    // A chunk ended in CR: an LF that starts the next one ends the same line.
    bool serialEndedInCr = false;
    bool monitorEndedInCr = false;
    std::function<qint64()> runClockSource;
    QList<CircuitComponent> runBoards;
    QStringList runSpecialPins;     // of the first board
    QString runBoardFailedKey;      // the first board's ":failed" value key
    QStringList runBoardFailedKeys; // those of the boards after it
    bool runBoardsValid = false;
    // The first board's input voltages as last made from a solution
    // (current until lastSolution changes): one of runInputsFrom's maps.
    // No copy of the solution's maps is kept: the solver reuses a map that
    // nobody else holds.
    QMap<QString, double> runInputs;
    bool runInputsMade = false;
    bool runInputsCurrent = false;
    // Voltage maps of recent solutions with the inputs read from them, as
    // a map made once and never written again (kept, shared, so that a
    // solution holding one is known; the solver's records alternate between
    // a few, and the helper client, which keeps the map last sent, sees the
    // same map again for the same voltages).
    struct RunInputsFrom
    {
        QMap<QString, double> voltages;
        QMap<QString, double> inputs;
    };
    QList<RunInputsFrom> runInputsFrom;
    // The map of items the run's watched parts were last made from: made
    // again when the items or probes change.
    QMap<QString, PartItem *> watchedFrom;
    bool watchedMade = false;
    void watchRunParts();
    // watchRunParts when the items changed since.
    void watchAgain();
    static constexpr qsizetype keptSolutionMaps = 4;
    // The first board's pins by place for the run's exchanges, made again
    // when the board, its wired special pins or the solved pins change; the
    // drive in force (boardOutputs/boardPullups are its maps) and the one a
    // request or a step reply asks for.
    struct RunPins
    {
        CircuitPins pins;
        QString board;
        qsizetype voltages = -1;
        bool made = false;
        std::map<std::string, int, std::less<>> placeOf; // board pin names, UTF-8
        // The places of the last few lists of an io request's names: the
        // bus pins turn between output and input, so the lists come back.
        AvrPinPlaces requestOutputs, requestPullups;
        // The places of a step reply's map (pin name → volts), in its order.
        struct PinMap
        {
            QMap<QString, double> byPin;
            std::vector<int> places;
        };
        PinMap stepOutputs, stepPullups;
        std::vector<int> inputPlaces; // runInputs' pins, in its order
        QStringList inputNames;
        std::vector<double> inputVolts;
        CircuitDrive held, next;
        int heldDriven = 0, heldPulled = 0; // places on in held
        // The drives of io requests by their texts' ids; held's serial and
        // texts there (0: not known) and the state next is, for stepCircuit.
        CircuitDriveTable drives;
        std::uint64_t heldSerial = 0, nextSerial = 0;
        std::pair<std::uint64_t, std::uint64_t> heldTexts, nextTexts;
        // While set, held is behind: the drive in force is the table's
        // state of heldSerial, copied into held only where held is read (and
        // before the table may give that state up).
        bool heldBehind = false;
        void catchUpHeld()
        {
            if (!heldBehind)
                return;
            held = drives.bySerial(heldSerial)->drive;
            heldBehind = false;
        }
        // heldDriven and heldPulled counted again from held.
        void countHeld()
        {
            heldDriven = int(std::count(held.driven.begin(), held.driven.end(), 1));
            heldPulled = int(std::count(held.pulled.begin(), held.pulled.end(), 1));
        }
    };
    RunPins runPins;
    bool runReactive = false;
    // While the circuit view paints during a board run, the helper's io and
    // I2C requests and its steps' ends go on being answered on a thread of
    // their own: the paint reads the scene alone, and this thread does
    // nothing else meanwhile. What such an answer leaves for this thread (a
    // stop, a frame to show, the tick timer's wait) waits until the paint is
    // over.
    ApartThread apartThread;
    bool runApart = false;
    std::function<void()> afterApart;
    int tickWaitAfterApart = -1;
    void paintingView(bool painting);
    // From an answer apart: the run halts, and `then` runs on this thread.
    void deferApart(std::function<void()> then);
    // The tables certified for the helper at bus words.
    AvrBusTable busTable;

    // Layout (buildUi) and small page helpers.
    void buildUi();
    QToolBar *buildCircuitBar(QVBoxLayout *root);
    void buildConnectionBar(QVBoxLayout *root);
    void buildRunActions(QVBoxLayout *root);
    void buildCodePage();
    void buildAssemblyPage();
    QPushButton *buildCatalogPanel(QSplitter *splitter);
    void buildDiagramView(QSplitter *splitter);
    void fillCategories();
    void setUpCatalogCards(QPushButton *help);
    void buildComponentPopover(QToolBar *circuitBar);
    void connectView();
    void buildOutputPanel(QVBoxLayout *root);
    void buildOutputActions();
    void buildStatusRow(QVBoxLayout *root);
    void buildRunControls();
    void connectEditing();
    void updateModified();
    void markSaved();
    void appendOutput(const QString &text);
    void showOutputPage(QWidget *page);
    void showStatus(const QString &text);
    void clearDragPreview();
    void updateActions();
    void positionRunControls();
    void positionComponentPopover();
    QString refreshBoardChoices();
    bool isBoardAvailable(const QString &board) const;
    void populateCatalog(const QString &search);
    void rebuildSourceTabs();
    void addSourceTab(const QString &name, const QString &text);
    void addSourceFile();
    void removeSourceFile(int index);
    void exportSketch();
    QDialog *showLibrariesDialog();
    struct LibrariesDialog;
    void buildLibrariesDialog(LibrariesDialog &w);
    void connectLibrariesEdits(const LibrariesDialog &w);
    void connectLibrariesActions(const LibrariesDialog &w);
    void connectLibrariesReplies(const LibrariesDialog &w);
    void refreshProjectLibraries(QLabel *label);
    void switchSection(int index);

    // Saving and opening.
    bool saveProject(bool saveAs);
    bool maybeSave();
    void openProjectFromDialog();

    // Document, undo and scene.
    GraphState snapshot() const;
    void record(const GraphState &before, const QString &text, bool rebuild, bool resetRun);
    void applyState(const GraphState &state);
    void rebuildScene();
    void dropGestureState();
    void dropWireDrawing();
    void addPartItem(const CircuitComponent &component, bool selected);
    void addWireItem(const CircuitWire &wire, bool selected);
    void refreshWirePaths();
    void refreshAutomaticWireColors();
    QSet<QString> selectedIds() const;
    void beginGesture();
    void finishMove();
    PinItem *pinAt(QPointF scenePos) const;
    WireHit wireAt(QPointF scenePos, const QString &excludedId) const;
    PinRef splitWireAt(const WireHit &hit);
    void finishWireAt(const PinRef &target, const WireHit &hit);
    double hitTolerance(double pixels) const;
    QList<QPointF> wirePolyline(const CircuitWire &wire) const;
    void pinClicked(const PinRef &pin);
    void cancelWireDrawing(bool withMessage);
    void updateWirePreview();
    void refreshPinStates();
    void removeOrphanJunctions();
    const CircuitWire *findWire(const QString &id) const;
    bool wireJoins(const PinRef &a, const PinRef &b, const QString &except = QString()) const;

    // Pointer gestures on the view.
    bool handlePress(QPointF scenePos, Qt::MouseButton button);
    void beginRotation(QPointF scenePos);
    bool pressControlAt(const QList<QGraphicsItem *> &under, QPointF scenePos);
    bool pressOnCircuit(const QList<QGraphicsItem *> &under, QPointF scenePos);
    bool handleMove(QPointF scenePos, Qt::KeyboardModifiers modifiers);
    bool handleRelease(QPointF scenePos, Qt::MouseButton button);
    bool handleDoubleClick(QPointF scenePos);
    void beginPartMove(PartItem *item, QPointF scenePos);
    bool beginWireEdit(QPointF scenePos);
    void pressOnWire(const WireHit &hit, QPointF scenePos);
    void moveWireEdit(QPointF scenePos);
    void finishWireEdit(QPointF scenePos);
    void cancelWireEdit();
    QList<QPointF> draggedSegmentRoute(const CircuitWire &wire, QPointF scenePos) const;
    void applyControlParameters(const QString &componentId, const QJsonObject &changes);
    void endControlGesture();
    void clearRunDisplay();
    QPointF placementPosition(const QString &componentId, QPointF proposed);

    // Selection commands.
    void deleteSelection();
    void rotateSelection();
    CircuitDocument selectionSubgraph() const;
    void insertSubgraph(const CircuitDocument &piece, QPointF offset, const QString &text);
    void duplicateSelection();
    void copySelection();
    void pasteSelection();

    // Menu, tooltips and the rotation handle.
    bool showContextMenu(QPointF scenePos, const QPoint &globalPos);
    bool pinToolTip(QPointF scenePos, QString *text);
    void updateRotationHandle();

    // The popover.
    void updateProperties();
    void clearPropertiesForm();
    QLabel *addPropertiesHeader();
    void addSpanningLabel(const QString &text);
    void addReadingRow(const char *text, const char *name);
    void buildPartProperties(const CircuitComponent &component, QLabel *title);
    void addParameterEditor(const QString &partId, const QString &k, const QJsonValue &value);
    void addChoiceParameterEditor(const QString &partId, const QString &k, const QString &value);
    void addTextParameterEditor(const QString &partId, const QString &k, const QString &value);
    void buildWireProperties(const CircuitWire &wire, QLabel *title);
    QString selectedPartId() const;
    QString selectedWireId() const;
    void addNumericParameterEditor(const QString &componentId, const QString &key, double value);
    void addColorPalette(const QString &label, const QString &name, const QColor &current,
                         const std::function<void(const QColor &)> &chosen);
    void updatePartReadings();
    void commitParameter(const QString &componentId, const QString &key, const QJsonValue &value, const QString &text,
                         bool resetRun);

    // Placement.
    QPointF dragPreviewPosition(const QString &type, QPointF scenePos) const;
    void updateDragPreview(const QString &type, QPointF scenePos);
    void setPhysicalContacts(bool on);
    bool dropComponent(const QString &type, QPointF scenePos);

    // Run half.
    void stopSimulation();
    void startSimulation();
    void simulationTick();
    // The circuit over dt under the drive held, then settled under
    // runPins.next unless the caller knows the drive is held already.
    void stepCircuit(double dt, bool drivesHeld = false);
    void ensureRunPins();
    int runPinPlace(std::string_view name);
    const QList<CircuitComponent> &boardComponents();
    quint64 boardFrequency();
    QMap<QString, double> boardInputVoltages(const CircuitComponent &board);
    void refreshRunInputs();
    qint64 runClockNanos() const;
    void onFirmwareReady(const QString &elfPath, const QString &hexPath);
    void onAvrReady();
    QMap<QString, double> answerIoRequest(const AvrSimulator::IoRequest &request);
    QJsonObject answerI2cRequest(const QJsonObject &request);
    void onAvrStepped(const QMap<QString, double> &outputs, quint64 cycles);
    void onSerialData(const QByteArray &bytes);
    void onAvrFailed(const QString &message);
    void applySimulationState(const CircuitSolution &solution, bool settle, double dt);
    void stopOnFailedSolve(const CircuitSolution &solution);
    bool holdRunDisplay();
    void scheduleRunDisplay(qint64 waitMs);
    // The rest of a solution's way once the run core took it.
    void finishSolution(CircuitRunCore::Step step, const CircuitSolution &solution, bool settle, double dt);
    void showSolution(const CircuitSolution &solution, const QString &damage);
    bool showPartItems(const CircuitSolution &solution);
    void runFailureAnimation(bool anyFailed);
    void showWireItems(const CircuitSolution &solution);
    void reportSolution(const CircuitSolution &solution, const QString &damage);
    void showRunSolution(const CircuitSolution &solution, const QString &damage);
    void flushRunDisplay();
    void dropRunDisplay();
    void showSimulationTime();
    void updateReadings();
    using ReadingRows = QList<QPair<QString, QString>>;
    void addCurrentReadings(ReadingRows &rows) const;
    void addMeterReadings(ReadingRows &rows) const;
    void addShaftReadings(ReadingRows &rows) const;
    void addPinVoltageReadings(ReadingRows &rows) const;
    void addFailureReadings(ReadingRows &rows) const;
    void showReadingRows(const ReadingRows &rows);
    void advanceFailureAnimation();
    void switchLedsOff();
    void assignScopeProbes();
    QString pinLabel(const PinRef &pin) const;
    QString componentTitle(const QString &id) const;

    // Ports and messages.
    void searchBoards();
    void refreshPorts(bool success, const QJsonObject &result);
    void openMessages();
    void showMonitorText(QString text, bool &endedInCr);
    void sendMonitorLine();

    // Sources and builds.
    QByteArray sourceFingerprint() const;
    bool prepareBuildFolder();
    void compile(bool forSimulation, bool thenUpload);
    void onToolchainOutput(const QString &text);
    void onToolchainCompleted(const QString &operation, bool success, const QJsonObject &result);
    bool finishMonitor(bool cancelled);
    void reportToolchainSuccess(const QString &operation);
    void reportToolchainFailure(bool cancelled, const QString &output, const QJsonObject &result);
    bool compileStillWanted(bool success);
    void scheduleUpload();
    void showCompilerDiagnostics(const QString &text);
    void walkErrors(const QJsonValue &value);
    void showFirstSketchError();
    void connectServices();
};

} // namespace studio::arduino
