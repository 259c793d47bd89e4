#pragma once

// studio::ProgramMemoryPanel: the memory-cells panel of one program, with the
// tab "В программе" (the program's cell values in a MemoryGrid) and the tab
// "Реальный робот" (the exchange with a connected controller). It keeps no
// cells of its own: every read and write goes through the owner's callbacks.

#include <QDialog>
#include <QJsonObject>

#include <functional>

class QTabWidget;

namespace studio {

class MemoryGrid;
class QLRobotMemoryExchange;
class QueltaConnection;

struct ProgramMemoryAccess
{
    // The program's cell map as stored now.
    std::function<QJsonObject()> cells;
    // Stores a whole cell map for the program.
    std::function<void(const QJsonObject &)> store;
    // Opens the connection dialog of the brand's controllers.
    std::function<void()> connect;
};

class ProgramMemoryPanel : public QDialog
{
public:
    ProgramMemoryPanel(const QString &programPath, QueltaConnection *connection, const QString &requiredController,
                       ProgramMemoryAccess access, QWidget *parent = nullptr);
    ~ProgramMemoryPanel() override;

    QTabWidget *tabs() const { return tabWidget; }
    MemoryGrid *programGrid() const { return grid; }
    QLRobotMemoryExchange *robotExchange() const { return exchange; }

private:
    ProgramMemoryAccess access;
    QTabWidget *tabWidget = nullptr;
    MemoryGrid *grid = nullptr;
    QLRobotMemoryExchange *exchange = nullptr;
};

// Brings the 2D page's memory tab in line with the chosen robot: shown for
// brand robots only (the robot tab becomes current when it was showing),
// editable only when `editable` (no run in progress), with `cells`.
void showRobotMemoryTab(QTabWidget *tabs, MemoryGrid *grid, QWidget *robotTab, bool brand, bool editable,
                        const QJsonObject &cells);

} // namespace studio
