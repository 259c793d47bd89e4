// The Arduino page: sketch sources on the code page and the breadboard
// editor on the circuit assembly page, with the output panel and the run
// buttons. All state lives in the private Impl.
#pragma once

#include "arduino/circuit/CircuitSolution.h"
#include "arduino/components/CircuitDocument.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <memory>

class QUndoStack;

namespace studio {
class Clock;
class Prompts;
} // namespace studio

namespace studio::arduino {

class ArduinoToolchain;
struct ScopeCapture;

class CircuitWorkspace : public QWidget
{
    Q_OBJECT

public:
    explicit CircuitWorkspace(QWidget *parent = nullptr);
    ~CircuitWorkspace() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    CircuitDocument document() const;
    void newProject(const QString &boardId);
    bool openProject(const QString &path, QString *error = nullptr);
    bool saveProject(bool saveAs);
    bool saveProjectTo(const QString &path, QString *error);
    bool replaceDocument(const CircuitDocument &document, QString *error = nullptr);
    QString filePath() const;
    bool isModified() const;
    void setLightTheme(bool light);
    bool isLightTheme() const;
    void setToolbarsHidden(bool hidden);
    bool isCodePageActive() const;
    void showCodePage();
    void copySelection();
    void pasteSelection();
    void setUnoAlwaysAvailable(bool available);
    void showDevicesAndPorts();
    QJsonArray commandCatalog() const;
    void insertSnippet(const QString &snippet);
    QString addComponent(const QString &type, QPointF scenePos);
    bool connectContacts(const PinRef &from, const PinRef &to, const QColor &colour);
    bool setSourceFile(const QString &name, const QString &text);
    QUndoStack *undoStack() const;
    ArduinoToolchain *toolchain() const;
    void applySimulationState(const CircuitSolution &solution);
    void stopSimulation();
    void appendOutput(const QString &text);

    // The prompt interface that asks the user; the default shows real dialogs.
    void setPrompts(Prompts *prompts);

    // Seams for tests and benchmarks: the run clock in nanoseconds (empty:
    // the wall clock), the model time of the run, the scope's capture, and the
    // solver's repeats of its last solution (on by default) with their count,
    // the count of its solves recalled from a state met before, and of its
    // timed solves answered from the settle before them.
    void setRunClock(std::function<qint64()> nanoseconds);
    // The clock of the live parts' refresh (null: the system's); not owned.
    void setDisplayClock(Clock *clock);
    double simulatedSeconds() const;
    const ScopeCapture &scopeCapture() const;
    void setSolverRepeats(bool enabled);
    int solverRepeatCount() const;
    int solverRecallCount() const;
    int solverServedCount() const;

signals:
    void closeRequested();
    void themeToggleRequested();
    void modifiedChanged(bool modified);
    void componentHelpRequested(QString typeId);
    void commandHelpRequested(QJsonObject command);
    void codePageChanged(bool codePage);
    void commandCatalogChanged();
    void circuitChanged();
    void circuitDocumentReplaced();
    void projectFileAccessed(QString path);
    void schematicRequested();
    void robotModelRequested(bool threeDimensional);
    void simulationRequested(studio::arduino::CircuitDocument document);
    void stopSimulationRequested();

public:
    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace studio::arduino
