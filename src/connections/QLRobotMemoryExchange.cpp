/*
 * Shows two sets of cell values side by side and moves ticked differences either way. A read or
 * write is recorded as pending before it is sent, which keeps the buttons disabled until
 * handleMemoryFinished takes the reply and merges it into the cached robot values. Changes of data
 * go through refreshTable, which redraws the rows and ends in updateState, where the header and
 * the buttons are worked out afresh. Robot values are kept only while they can be relied on: a
 * connection change or a program start on the controller drops them.
 */
#include "connections/QLRobotMemoryExchange.h"

#include "connections/QueltaConnection.h"
#include "core/Localization.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace studio {

namespace {

// Rows count from 0 and cells from 1: row 0 is "1" and row 155 is "156".
QString cellKey(int row)
{
    return QString::number(row + 1);
}

// A missing or non-numeric cell counts as 0, so a program cell that was never set is shown and
// compared as 0.
double numberOf(const QJsonObject &cells, const QString &key)
{
    const QJsonValue value = cells.value(key);
    return value.isDouble() ? value.toDouble() : 0.0;
}

// Plain text keeps device names and error texts from being interpreted as markup.
QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The connection and the callbacks may be empty; each is tested before use. The child widgets are
// owned through their Qt parent.
QLRobotMemoryExchange::QLRobotMemoryExchange(QueltaConnection *connection, const QString &requiredController,
                                             std::function<QJsonObject()> programCellsSource,
                                             std::function<void(const QJsonObject &)> applyCells,
                                             std::function<void()> onConnect, QWidget *parent)
    : QWidget(parent)
    , connection(connection)
    , requiredController(requiredController)
    , programCellsSource(std::move(programCellsSource))
    , applyCells(std::move(applyCells))
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    headerLabel = plainLabel(this);
    connectButton = new QPushButton(Localization::tr("Подключение QUELTA…"), this);
    top->addWidget(headerLabel, 1);
    top->addWidget(connectButton, 0);
    layout->addLayout(top);

    table = new QTableWidget(CellCount, 3, this);
    table->setObjectName(QStringLiteral("qlRobotMemoryTable"));
    table->setHorizontalHeaderLabels(
        {Localization::tr("Выбор"), Localization::tr("В программе"), Localization::tr("На роботе")});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every cell gets its items here. The other methods use table->item() without a null check and
    // rely on this.
    for (int row = 0; row < CellCount; ++row) {
        auto *choice = new QTableWidgetItem;
        choice->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        choice->setCheckState(Qt::Unchecked);
        table->setItem(row, 0, choice);
        for (int column = 1; column <= 2; ++column) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, column, item);
        }
    }
    layout->addWidget(table, 1);

    auto *buttons = new QHBoxLayout;
    readButton = new QPushButton(Localization::tr("Считать с робота"), this);
    readButton->setObjectName(QStringLiteral("readQLRobotMemory"));
    selectButton = new QPushButton(Localization::tr("Выбрать различия"), this);
    applyButton = new QPushButton(Localization::tr("Применить к программе"), this);
    writeButton = new QPushButton(Localization::tr("Записать в робота"), this);
    writeButton->setObjectName(QStringLiteral("writeQLRobotMemory"));
    for (QPushButton *button : {readButton, selectButton, applyButton, writeButton})
        buttons->addWidget(button, 0);
    layout->addLayout(buttons);
    statusLabel = plainLabel(this);
    layout->addWidget(statusLabel);

    connect(connectButton, &QPushButton::clicked, this, [onConnect = std::move(onConnect)] {
        if (onConnect)
            onConnect();
    });
    connect(readButton, &QPushButton::clicked, this, [this] { readFromRobot(); });
    connect(selectButton, &QPushButton::clicked, this, [this] { selectDifferences(); });
    connect(applyButton, &QPushButton::clicked, this, [this] { applyToProgram(); });
    connect(writeButton, &QPushButton::clicked, this, [this] { writeToRobot(); });
    // This signal also fires when code changes an item. It is connected after the table is filled,
    // and later bulk changes block it, so updateState does not run once per item.
    connect(table, &QTableWidget::itemChanged, this, [this] { updateState(); });
    if (connection) {
        connect(connection, &QueltaConnection::connectedChanged, this, [this] { handleConnectedChanged(); });
        connect(connection, &QueltaConnection::runningChanged, this,
                [this](bool running) { handleRunningChanged(running); });
        connect(connection, &QueltaConnection::operationFinished, this, [this] { updateState(); });
        connect(connection, &QueltaConnection::memoryFinished, this,
                [this](const QString &action, const QJsonObject &cells, const QString &error) {
                    handleMemoryFinished(action, cells, error);
                });
    }
    // Has to come last: it ends in updateState, which uses all the labels and buttons.
    refreshTable();
}

QLRobotMemoryExchange::~QLRobotMemoryExchange()
{
    // A reply arriving while the children go must not reach them.
    if (connection)
        disconnect(connection, nullptr, this, nullptr);
    // The table is deleted by the base class's destructor, when this class's members are already
    // gone, so its signals must not call updateState then.
    if (table)
        disconnect(table, nullptr, this, nullptr);
}

// True only for a connection with a known controller model that does not work as USB storage. An
// empty requiredController accepts every model. True also guarantees that connection is not null,
// which the callers rely on.
bool QLRobotMemoryExchange::controllerMatches() const
{
    if (!connection || connection->transport() == QueltaConnection::USBStorage)
        return false;
    const QString model = connection->controllerModel();
    if (model.isEmpty())
        return false;
    return requiredController.isEmpty() || model == requiredController;
}

// The pending action is tested besides the connection's own busy state, so the panel is locked
// from beginOperation until the reply has been handled.
bool QLRobotMemoryExchange::canExchange() const
{
    return controllerMatches() && !connection->isRunning() && !connection->isBusy() && pendingAction.isEmpty();
}

// A cell that was not read from the robot never differs, so nothing can be transferred before a
// read. With the program cell unset, a robot value of 7 differs and a robot value of 0 does not.
bool QLRobotMemoryExchange::cellDiffers(const QString &key) const
{
    const QJsonValue robot = robotValues.value(key);
    return robot.isDouble() && robot.toDouble() != numberOf(programValues, key);
}

// A tick alone is not enough: a ticked cell whose two values have become equal is left out. The
// flag chooses whose values are returned, not which cells.
QJsonObject QLRobotMemoryExchange::selectedDifferences(bool fromRobot) const
{
    QJsonObject cells;
    for (int row = 0; row < CellCount; ++row) {
        const QString key = cellKey(row);
        if (table->item(row, 0)->checkState() == Qt::Checked && cellDiffers(key))
            cells.insert(key, numberOf(fromRobot ? robotValues : programValues, key));
    }
    return cells;
}

// Fetches the program's cells again, while the robot's column comes from the cached values without
// a request to the controller.
void QLRobotMemoryExchange::refreshTable()
{
    programValues = programCellsSource ? programCellsSource() : QJsonObject();
    {
        // Without the blocker each changed item would run updateState, which goes through all the
        // rows itself.
        const QSignalBlocker blocker(table);
        for (int row = 0; row < CellCount; ++row) {
            const QString key = cellKey(row);
            table->item(row, 1)->setText(QString::number(numberOf(programValues, key), 'g', 15));
            const QJsonValue robot = robotValues.value(key);
            QTableWidgetItem *choice = table->item(row, 0);
            if (robot.isDouble()) {
                const double value = robot.toDouble();
                // Converting a double outside the int range is undefined behaviour, so the range
                // is checked before the cast.
                const bool whole = std::isfinite(value) && std::floor(value) == value && value >= -2147483648.0
                                   && value <= 2147483647.0;
                table->item(row, 2)->setText(QString::number(whole ? int(value) : 0));
                choice->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            } else {
                // A cell without a robot value has nothing to compare with, so its box is cleared
                // and disabled.
                table->item(row, 2)->setText(QStringLiteral("—"));
                choice->setFlags(Qt::NoItemFlags);
                choice->setCheckState(Qt::Unchecked);
            }
        }
    }
    updateState();
}

// Derives the header and the buttons from the current state alone, so it can be called at any time
// and in any order.
void QLRobotMemoryExchange::updateState()
{
    const bool matches = controllerMatches();
    const QString model = connection ? connection->controllerModel() : QString();
    if (matches && connection->isRunning()) {
        headerLabel->setText(Localization::tr("Останови программу на роботе перед обменом ячейками."));
    } else if (matches) {
        headerLabel->setText(Localization::tr("Контроллер %1 · %2").arg(model, connection->deviceName()));
    } else if (connection && connection->isConnected() && connection->transport() != QueltaConnection::USBStorage
               && !model.isEmpty()) {
        // An empty requirement accepts any known model, so this branch is reached only when there
        // is a controller name to show.
        headerLabel->setText(Localization::tr("Для этой программы нужен контроллер %1.").arg(requiredController));
    } else {
        headerLabel->setText(Localization::tr("Подключи контроллер по USB в режиме отладки или по Bluetooth."));
    }
    const bool can = canExchange();
    // The direction does not matter here, since both select the same cells and only emptiness is
    // tested.
    const bool selected = !selectedDifferences(false).isEmpty();
    connectButton->setVisible(!matches);
    connectButton->setEnabled((!connection || !connection->isBusy()) && pendingAction.isEmpty());
    readButton->setEnabled(can);
    selectButton->setEnabled(can && !robotValues.isEmpty());
    applyButton->setEnabled(can && selected);
    writeButton->setEnabled(can && selected);
}

// Replaces earlier ticks: cells that differ are ticked and all others are cleared.
void QLRobotMemoryExchange::selectDifferences()
{
    {
        const QSignalBlocker blocker(table);
        for (int row = 0; row < CellCount; ++row)
            table->item(row, 0)->setCheckState(cellDiffers(cellKey(row)) ? Qt::Checked : Qt::Unchecked);
    }
    updateState();
}

// Must run before the request is sent, so a reply that arrives during the call already finds its
// action. The address and transport are kept to recognise a reply that belongs to another device.
void QLRobotMemoryExchange::beginOperation(const QString &action, const QString &status)
{
    pendingAction = action;
    pendingAddress = connection->deviceAddress();
    pendingTransport = connection->transport();
    statusLabel->setText(status);
    updateState();
}

void QLRobotMemoryExchange::readFromRobot()
{
    if (!canExchange())
        return;
    QJsonArray addresses;
    for (int n = 1; n <= CellCount; ++n)
        addresses.append(n);
    beginOperation(QStringLiteral("read_memory"), Localization::tr("Читаем ячейки робота…"));
    // False means that the request was not accepted and no reply will come, so the lock is
    // released here.
    if (!connection->readMemory(addresses))
        pendingAction.clear();
    updateState();
}

void QLRobotMemoryExchange::applyToProgram()
{
    if (!canExchange())
        return;
    // Only the cached robot values are copied; nothing is sent to the controller.
    const QJsonObject cells = selectedDifferences(true);
    if (cells.isEmpty())
        return;
    if (applyCells)
        applyCells(cells);
    statusLabel->setText(Localization::tr("Ячеек перенесено в программу — %1.").arg(cells.size()));
    // Fetches the program's cells again, so cells that were really taken over become equal and
    // drop out of the selection.
    refreshTable();
}

void QLRobotMemoryExchange::writeToRobot()
{
    if (!canExchange())
        return;
    const QJsonObject cells = selectedDifferences(false);
    if (cells.isEmpty())
        return;
    // QJsonObject keeps its keys sorted as text, so "10" comes before "9".
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        // All cells are checked before anything is sent, so one bad value cancels the whole write.
        // 0 and 4095 pass; -1, 12.5 and 4096 do not.
        const double value = it.value().toDouble();
        if (!std::isfinite(value) || std::floor(value) != value || value < 0 || value > MaxRobotValue) {
            statusLabel->setText(
                Localization::tr("Ячейка %1 должна содержать целое число от 0 до 4095.").arg(it.key()));
            return;
        }
    }
    // Remembered so that the reply can tell which cells were attempted, not only which were
    // confirmed.
    writtenCells = cells;
    beginOperation(QStringLiteral("write_memory"), Localization::tr("Записываем и проверяем ячейки…"));
    if (!connection->writeMemory(cells)) {
        pendingAction.clear();
        writtenCells = QJsonObject();
    }
    updateState();
}

// Ignores replies that this panel did not ask for, such as one for another action or one that
// arrives when nothing is pending.
void QLRobotMemoryExchange::handleMemoryFinished(const QString &action, const QJsonObject &cells, const QString &error)
{
    if (pendingAction.isEmpty() || action != pendingAction)
        return;
    pendingAction.clear();
    // Copied and cleared before the early return below, so a discarded reply leaves no traces for
    // the next operation.
    const QJsonObject written = writtenCells;
    writtenCells = QJsonObject();
    // The device may have changed while the request was under way. Its values must not be shown as
    // those of the present controller.
    const bool current = connection->deviceAddress() == pendingAddress && connection->transport() == pendingTransport
                         && controllerMatches();
    if (!current) {
        refreshTable();
        return;
    }
    if (action == QLatin1String("read_memory")) {
        // A read replaces everything known, so cells missing from the reply become unknown.
        robotValues = QJsonObject();
    } else {
        // The attempted cells are forgotten first, and only the confirmed ones return below. If 3
        // and 5 were written and the reply holds only 3, cell 5 becomes unknown instead of showing
        // its old value.
        for (auto it = written.begin(); it != written.end(); ++it)
            robotValues.remove(it.key());
    }
    for (auto it = cells.begin(); it != cells.end(); ++it)
        robotValues.insert(it.key(), it.value());
    QString status = action == QLatin1String("read_memory")
                         ? Localization::tr("Ячеек считано — %1.").arg(cells.size())
                         : Localization::tr("Ячеек подтверждено на роботе — %1.").arg(cells.size());
    // An error does not discard the cells that did arrive; the count and the error text are shown
    // together.
    if (!error.isEmpty())
        status += QLatin1Char('\n') + Localization::translate(error);
    statusLabel->setText(status);
    refreshTable();
}

// Runs on connecting and on disconnecting alike. The cached values belong to the previous
// connection, and with the address cleared a late reply no longer matches a device that has one.
void QLRobotMemoryExchange::handleConnectedChanged()
{
    robotValues = QJsonObject();
    pendingAddress.clear();
    statusLabel->clear();
    refreshTable();
}

// A running program can change the cells, so the values read before are dropped. They do not come
// back when it stops; a new read is needed.
void QLRobotMemoryExchange::handleRunningChanged(bool running)
{
    if (running)
        robotValues = QJsonObject();
    refreshTable();
}

} // namespace studio
