/*
 * Declares a panel that reaches the program only through callbacks: one supplies its cells, one
 * takes changed cells back and one answers the connect button. The owner calls refreshTable when
 * the program's cells change elsewhere; the rest runs from clicks and connection signals.
 */
#pragma once

// studio::QLRobotMemoryExchange: the program's 156 memory cells beside the
// cells of a connected Quelta controller; reads the controller's cells,
// ticks the differences, copies controller values into the program and
// writes program values to the controller, one request at a time.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace studio {

class QueltaConnection;

class QLRobotMemoryExchange : public QWidget
{
public:
    static constexpr int CellCount = 156;
    static constexpr int MaxRobotValue = 4095;

    QLRobotMemoryExchange(QueltaConnection *connection, const QString &requiredController,
                          std::function<QJsonObject()> programCellsSource,
                          std::function<void(const QJsonObject &)> applyCells, std::function<void()> onConnect,
                          QWidget *parent = nullptr);
    ~QLRobotMemoryExchange() override;

    void refreshTable();

private:
    bool controllerMatches() const;
    bool canExchange() const;
    bool cellDiffers(const QString &key) const;
    QJsonObject selectedDifferences(bool fromRobot) const;
    void updateState();
    void selectDifferences();
    void beginOperation(const QString &action, const QString &status);
    void readFromRobot();
    void applyToProgram();
    void writeToRobot();
    void handleMemoryFinished(const QString &action, const QJsonObject &cells, const QString &error);
    void handleConnectedChanged();
    void handleRunningChanged(bool running);

    // Not owned, and may be null.
    QueltaConnection *connection;
    QString requiredController;
    std::function<QJsonObject()> programCellsSource;
    std::function<void(const QJsonObject &)> applyCells;
    QJsonObject programValues;
    // Last known controller values. A missing key means unknown, not 0.
    QJsonObject robotValues;
    // Filled only while a write is pending.
    QJsonObject writtenCells;
    // Empty when no request is under way, otherwise "read_memory" or "write_memory".
    QString pendingAction;
    QString pendingAddress;
    // Transport at the time of the request; it has a meaning only together with pendingAction.
    int pendingTransport = 0;
    QTableWidget *table = nullptr;
    QLabel *headerLabel = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *connectButton = nullptr;
    QPushButton *readButton = nullptr;
    QPushButton *selectButton = nullptr;
    QPushButton *applyButton = nullptr;
    QPushButton *writeButton = nullptr;
};

} // namespace studio
