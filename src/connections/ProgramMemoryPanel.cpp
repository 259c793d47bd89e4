/*
 * Wires a cell grid and a controller exchange to the owner's callbacks inside one dialog. Edits in
 * the grid are stored as they are made, while values handed over by the exchange are merged into
 * the program's map, stored, and then read back into the grid. A separate function keeps the grid
 * of a given tab widget in step with the chosen robot.
 */
#include "connections/ProgramMemoryPanel.h"

#include "connections/MemoryGrid.h"
#include "connections/QLRobotMemoryExchange.h"
#include "core/Localization.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace studio {

ProgramMemoryPanel::ProgramMemoryPanel(const QString &programPath, QueltaConnection *connection,
                                       const QString &requiredController, ProgramMemoryAccess access, QWidget *parent)
    : QDialog(parent)
    , access(std::move(access))
{
    setWindowTitle(Localization::tr("Ячейки памяти · %1").arg(QFileInfo(programPath).fileName()));
    resize(680, 620);
    auto *layout = new QVBoxLayout(this);
    tabWidget = new QTabWidget(this);
    layout->addWidget(tabWidget, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(Localization::tr("Готово"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    layout->addWidget(buttons);

    const auto programCells = [this] { return this->access.cells ? this->access.cells() : QJsonObject(); };
    grid = new MemoryGrid(
        [this](const QJsonObject &cells) {
            if (this->access.store)
                this->access.store(cells);
        },
        tabWidget);
    grid->setCells(programCells());
    tabWidget->addTab(grid, Localization::tr("В программе"));

    // Merges rather than replaces: program {1: 5, 2: 7} with robot {2: 0, 3: 4} gives {1: 5, 3:
    // 4}, as cells the robot map leaves out keep their values.
    const auto apply = [this, programCells](const QJsonObject &robotCells) {
        QJsonObject cells = programCells();
        for (auto it = robotCells.begin(); it != robotCells.end(); ++it) {
            if (it.value().toDouble() == 0)
                cells.remove(it.key()); // 0: the cell is not set
            else
                cells.insert(it.key(), it.value());
        }
        if (this->access.store)
            this->access.store(cells);
        grid->setCells(programCells());
    };
    exchange = new QLRobotMemoryExchange(
        connection, requiredController, programCells, apply,
        [this] {
            if (this->access.connect)
                this->access.connect();
        },
        tabWidget);
    tabWidget->addTab(exchange, Localization::tr("Реальный робот"));
    // Connected after both tabs are added, so that building the panel does not trigger a refresh.
    connect(tabWidget, &QTabWidget::currentChanged, this, [this] {
        if (tabWidget->currentWidget() == exchange)
            exchange->refreshTable();
    });
    tabWidget->setCurrentIndex(0);
}

ProgramMemoryPanel::~ProgramMemoryPanel()
{
    // The base class deletes the tabs after the members are gone, and a currentChanged sent then
    // would run the lambda on a half-destroyed panel.
    if (tabWidget)
        disconnect(tabWidget, nullptr, this, nullptr);
}

void showRobotMemoryTab(QTabWidget *tabs, MemoryGrid *grid, QWidget *robotTab, bool brand, bool editable,
                        const QJsonObject &cells)
{
    if (!tabs || !grid)
        return;
    // Leaving the tab before it is hidden makes the robot tab the next one, not whichever
    // QTabWidget would pick.
    if (!brand && tabs->currentWidget() == grid && robotTab)
        tabs->setCurrentWidget(robotTab);
    tabs->setTabVisible(tabs->indexOf(grid), brand);
    grid->setEnabled(brand && editable);
    // setCells does not call back, so blanking the grid leaves the owner's map as it was.
    grid->setCells(brand ? cells : QJsonObject());
}

} // namespace studio
