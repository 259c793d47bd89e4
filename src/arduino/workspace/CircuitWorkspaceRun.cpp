// The board run and the circuit-only run: start checks, the tick and the
// AVR helper bridge.
#include "arduino/components/ComponentDefinition.h"
#include "arduino/toolchain/AvrSimulator.h"
#include "arduino/workspace/CircuitScope.h"
#include "arduino/workspace/CircuitWorkspaceImpl.h"
#include "core/Clock.h"
#include "core/Localization.h"
#include "arduino/components/ArduinoBoard.h"

#include <QJsonArray>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace studio::arduino {

bool isBoardComponent(const CircuitComponent &component)
{
    const ComponentDefinition *definition = componentDefinition(component.type);
    if (!definition)
        return false;
    return definition->model == QLatin1String("avr") || isBoardModel(definition->model)
           || component.type == QLatin1String("arduino.uno") || component.type == QLatin1String("arduino.nano")
           || component.type == QLatin1String("arduino.mega");
}

namespace {

using RunPins = CircuitWorkspace::Impl::RunPins;

void clearDrive(CircuitDrive &d, int size)
{
    if (d.driven.size() != size_t(size)) {
        d = CircuitDrive(size);
        return;
    }
    std::fill(d.inputs.begin(), d.inputs.end(), 0.0);
    std::fill(d.pullups.begin(), d.pullups.end(), 0.0);
    std::fill(d.driven.begin(), d.driven.end(), 0);
    std::fill(d.pulled.begin(), d.pulled.end(), 0);
}

// The places of a step reply's map (pin name → volts), in its order.
template <typename Place>
const std::vector<int> &placesOf(const QMap<QString, double> &pins, RunPins::PinMap &kept, Place place)
{
    bool same = kept.byPin.isSharedWith(pins);
    if (!same && kept.byPin.size() == pins.size() && kept.places.size() == size_t(pins.size())) {
        same = true;
        for (auto a = kept.byPin.cbegin(), b = pins.cbegin(); same && b != pins.cend(); ++a, ++b)
            same = a.key() == b.key();
    }
    if (same) {
        kept.byPin = pins;
        return kept.places;
    }
    kept.places.clear();
    for (auto it = pins.cbegin(); it != pins.cend(); ++it)
        kept.places.push_back(place(it.key().toUtf8().toStdString()));
    kept.byPin = pins;
    return kept.places;
}

} // namespace

studio::Clock &CircuitWorkspace::Impl::runDisplayClock() const
{
    static SystemClock system;
    return displayClock ? *displayClock : system;
}

qint64 CircuitWorkspace::Impl::runClockNanos() const
{
    return runClockSource ? runClockSource() : runClock.nsecsElapsed();
}

const QList<CircuitComponent> &CircuitWorkspace::Impl::boardComponents()
{
    if (runBoardsValid)
        return runBoards;
    runBoards.clear();
    runReactive = false;
    for (const CircuitComponent &component : std::as_const(document.components)) {
        if (isBoardComponent(component))
            runBoards.append(component);
        if (component.type == QLatin1String("ir-receiver") || component.type == QLatin1String("ultrasonic-three-pin")
            || component.type == QLatin1String("encoder-motor"))
            runReactive = true;
    }
    runSpecialPins = runBoards.isEmpty() ? QStringList() : wiredSpecialPins(document, runBoards.first().id);
    runInputsFrom.clear();
    runPins.made = false;
    runBoardFailedKey = runBoards.isEmpty() ? QString() : runBoards.first().id + QStringLiteral(":failed");
    runBoardFailedKeys.clear();
    for (qsizetype i = 1; i < runBoards.size(); ++i)
        runBoardFailedKeys.append(runBoards.at(i).id + QStringLiteral(":failed"));
    runBoardsValid = true;
    return runBoards;
}

quint64 CircuitWorkspace::Impl::boardFrequency()
{
    const QList<CircuitComponent> boards = boardComponents();
    if (boards.isEmpty() || arduinoBoardOf(document.board) == ArduinoBoard::Mega)
        return 16000000;
    const QJsonValue value = boards.first().parameters.value(QLatin1String("frequency"));
    if (!value.isDouble())
        return 16000000;
    const double f = value.toDouble();
    if (!std::isfinite(f) || f < 1 || f > 20000000)
        return 16000000;
    return quint64(std::llround(f));
}

void CircuitWorkspace::Impl::startSimulation()
{
    stopSimulation();
    runBoardsValid = false;
    runInputsMade = false;
    runInputsCurrent = false;
    runInputsFrom.clear();
    run.dropWalks();
    runPins = RunPins();
    solver.reset();
    run.forgetSolution();
    diagnosticsReported = false;
    simulatedSeconds = 0;
    run.clearLedLevels();
    dropRunDisplay();
    displayShown = false;
    scope->clearCapture();
    showSimulationTime();
    const QList<CircuitComponent> boards = boardComponents();
    if (boards.size() > 1) {
        showStatus(Localization::tr("Для AVR-симуляции сейчас поддерживается одна плата в схеме"));
        return;
    }
    if (boards.isEmpty()) {
        const CircuitSolution solution = solver.solve(document, {}, 0, {});
        applySimulationState(solution, false, 0);
        if (!solution.ok)
            return;
        simulationRunning = true;
        runClock.start();
        cycleBudget.start(runClockNanos(), 16000000);
        statusLabel->setText(Localization::tr("Модель схемы работает"));
        appendOutput(statusLabel->text() + QLatin1Char('\n'));
        simulationTimer.start(8);
        updateActions();
        emit owner->simulationRequested(document);
        return;
    }
    const CircuitComponent &board = boards.first();
    const ArduinoBoard kind = boardFamilyOfType(board.type);
    if (kind == ArduinoBoard::Mega && !board.parameters.value(QLatin1String("usbPowered")).toBool(true)) {
        showStatus(Localization::tr("Включи «Питание от USB» в параметрах платы, чтобы запустить модель."));
        return;
    }
    const std::optional<ArduinoBoard> chosen = arduinoBoardOf(document.board);
    const bool matches = chosen && boardFamily(*chosen) == kind;
    if (!matches) {
        showStatus(Localization::tr("Плата в схеме отличается от выбранного профиля сборки"));
        return;
    }
    compile(true, false);
}

void CircuitWorkspace::Impl::stopSimulation()
{
    // the last state of the run is shown before the run lets go of it
    flushRunDisplay();
    ++runGeneration;
    afterToolchain = nullptr;
    cycleBudget.reset();
    runClock.invalidate();
    const bool wasActive = simulationRunning || simulationTimer.isActive() || avrStarting;
    buildForSimulation = false;
    buildForUpload = false;
    avrStarting = false;
    simulationTimer.stop();
    if (avr)
        avr->stop();
    simulationRunning = false;
    avrStepPending = false;
    boardOutputs.clear();
    boardPullups.clear();
    runPins.held = runPins.pins.drive();
    runPins.heldBehind = false;
    runPins.countHeld();
    runPins.heldSerial = 0;
    runPins.heldTexts = {};
    if (wasActive) {
        run.clearLedLevels();
        switchLedsOff();
        scope->refresh();
        showSimulationTime();
        if (statusLabel)
            statusLabel->setText(Localization::tr("Симуляция остановлена"));
        emit owner->stopSimulationRequested();
    }
    updateActions();
}

void CircuitWorkspace::Impl::simulationTick()
{
    if (!simulationRunning || avrStepPending || (!runClock.isValid() && !runClockSource) || !cycleBudget.isActive())
        return;
    quint64 cycles = cycleBudget.request(runClockNanos(), 160000);
    const QList<CircuitComponent> boards = boardComponents();
    // Less than a microsecond short (a step ends a cycle or so past its
    // grant): the clock is read again at once, for a few reads, rather than
    // after a turn of the event loop, where a paint could keep the helper
    // waiting for its next slice.
    for (int read = 0; cycles == 0 && read < 256 && !boards.isEmpty() && cycleBudget.shortfall() > 0
                       && cycleBudget.shortfall() <= cycleBudget.frequency / 1000000;
         ++read)
        cycles = cycleBudget.request(runClockNanos(), 160000);
    if (cycles == 0) {
        // Ahead of the clock: the timer asks again, at once when the budget
        // lacks less than a microsecond (a step ends on an instruction, a
        // cycle or so past its grant).
        if (!boards.isEmpty()) {
            const int wait = cycleBudget.shortfall() <= cycleBudget.frequency / 1000000 ? 0 : 1;
            if (runApart) {
                tickWaitAfterApart = wait; // the timer belongs to the page's thread
                return;
            }
            if (!simulationTimer.isActive() || simulationTimer.interval() != wait)
                simulationTimer.start(wait);
        }
        return;
    }
    if (boards.isEmpty()) {
        const double dt = double(cycles) / 16000000.0;
        simulatedSeconds += dt;
        cycleBudget.complete(cycles);
        applySimulationState(solver.solve(document, {}, dt, {}), false, dt);
        if (simulationRunning)
            QTimer::singleShot(0, owner, [this] { simulationTick(); });
        return;
    }
    const QMap<QString, double> inputs = boardInputVoltages(boards.first());
    avr->setIoQuantumCycles(runReactive ? std::max<quint64>(1, avr->frequency() / 50000) : 0);
    avrStepPending = true;
    // The step's end asks for the next one; the timer waits only while the
    // run is ahead of the clock.
    if (!runApart) // not running while a step is in flight
        simulationTimer.stop();
    avr->step(cycles, inputs, true);
}

void CircuitWorkspace::Impl::stepCircuit(double dt, bool drivesHeld)
{
    const std::uint64_t toSerial = std::exchange(runPins.nextSerial, 0);
    if (dt > 0) {
        simulatedSeconds += dt;
        // The held drive's maps, taken from the pin table at its last change:
        // the solve pins.solve would make, without finding them again.
        applySimulationState(solver.solve(document, boardOutputs, dt, boardPullups), false, dt);
        if (!simulationRunning || afterApart)
            return;
    }
    // a request's drive known apart from the held one, kept with its maps
    const CircuitDriveTable::State *to = toSerial ? runPins.drives.bySerial(toSerial) : nullptr;
    if (to) {
        runPins.heldBehind = true;
        runPins.heldDriven = to->driven;
        runPins.heldPulled = to->pulled;
        runPins.heldSerial = to->serial;
        runPins.heldTexts = runPins.nextTexts;
        boardOutputs = to->maps.inputs;
        boardPullups = to->maps.pullups;
    } else {
        if (drivesHeld)
            return;
        runPins.catchUpHeld();
        if (sameDrive(runPins.next, runPins.held))
            return;
        std::swap(runPins.held, runPins.next);
        runPins.countHeld();
        runPins.heldSerial = 0;
        runPins.heldTexts = {};
        boardOutputs = runPins.pins.inputsOf(runPins.held);
        boardPullups = runPins.pins.pullupsOf(runPins.held);
    }
    applySimulationState(solver.settle(document, boardOutputs, boardPullups), true, 0);
}

// --- The helper bridge -------------------------------------------------------

void CircuitWorkspace::Impl::onFirmwareReady(const QString &elfPath, const QString &)
{
    if (!buildForSimulation)
        return;
    buildForSimulation = false;
    if (preparedGeneration != runGeneration || preparedSources != sourceFingerprint()) {
        showStatus(Localization::tr("Сборка устарела или отменена"));
        return;
    }
    solver.reset();
    busTable.reset();
    run.forgetSolution();
    runInputsCurrent = false;
    diagnosticsReported = false;
    avrStarting = true;
    serialDecoder.resetState();
    serialEndedInCr = false;
    avr->start(elfPath, document.board, boardFrequency());
}

void CircuitWorkspace::Impl::onAvrReady()
{
    if (!avrStarting) {
        avr->stop();
        return;
    }
    simulationRunning = true;
    avrStepPending = false;
    dropRunDisplay();
    displayShown = false;
    applySimulationState(solver.solve(document, {}, 0, {}), false, 0);
    if (!simulationRunning)
        return;
    runClock.start();
    cycleBudget.start(runClockNanos(), avr->frequency());
    statusLabel->setText(Localization::tr("Виртуальная модель работает"));
    appendOutput(statusLabel->text() + QLatin1Char('\n'));
    simulationTimer.start(1);
    updateActions();
    emit owner->simulationRequested(document);
}

QMap<QString, double> CircuitWorkspace::Impl::answerIoRequest(const AvrSimulator::IoRequest &request)
{
    const QList<CircuitComponent> &boards = boardComponents();
    if (!simulationRunning || boards.isEmpty())
        return {};
    ensureRunPins();
    const double dt = request.cycles / double(avr->frequency());
    runPins.nextSerial = 0;
    if (request.outputsId && request.pullupsId) {
        // Texts met before: the drive kept for them, nothing read or compared.
        const std::pair texts{request.outputsId, request.pullupsId};
        bool drivesHeld = texts == runPins.heldTexts;
        if (!drivesHeld) {
            const CircuitDriveTable::State *state = runPins.drives.find(texts.first, texts.second);
            if (!state) {
                const auto place = [this](std::string_view name) { return runPinPlace(name); };
                const std::vector<int> &driven = runPins.requestOutputs.of(*request.outputs, place, request.outputsId);
                const std::vector<int> &pulled = runPins.requestPullups.of(*request.pullups, place, request.pullupsId);
                CircuitDrive &next = runPins.next;
                clearDrive(next, runPins.pins.size());
                for (size_t i = 0; i < driven.size(); ++i)
                    next.drive(driven[i], (*request.outputs)[i].second);
                for (size_t i = 0; i < pulled.size(); ++i)
                    next.pull(pulled[i], (*request.pullups)[i].second);
                runPins.catchUpHeld(); // the table may give held's state up
                state = &runPins.drives.keep(runPins.pins, next, texts.first, texts.second);
            }
            drivesHeld = state->serial == runPins.heldSerial;
            if (!drivesHeld && !runPins.drives.apart(*state, runPins.heldSerial)) {
                runPins.catchUpHeld();
                drivesHeld = sameDrive(state->drive, runPins.held);
            }
            if (drivesHeld) {
                runPins.heldSerial = state->serial;
                runPins.heldTexts = texts;
            } else {
                // next too: stepCircuit's general path, should the pins be made again meanwhile
                runPins.next = state->drive;
                runPins.nextSerial = state->serial;
                runPins.nextTexts = texts;
            }
        }
        stepCircuit(dt, drivesHeld);
        refreshRunInputs();
        return runInputs;
    }
    const auto place = [this](std::string_view name) { return runPinPlace(name); };
    const std::vector<int> &driven = runPins.requestOutputs.of(*request.outputs, place);
    const std::vector<int> &pulled = runPins.requestPullups.of(*request.pullups, place);
    const AvrPinValues &outputs = *request.outputs;
    const AvrPinValues &pullups = *request.pullups;
    // The held drive when its places on are the request's (its names are
    // ascending, so each once) with values ==, as the solver's maps compare.
    runPins.catchUpHeld();
    const CircuitDrive &held = runPins.held;
    bool drivesHeld = int(outputs.size()) == runPins.heldDriven && int(pullups.size()) == runPins.heldPulled;
    for (size_t i = 0; drivesHeld && i < outputs.size(); ++i)
        drivesHeld = held.driven[size_t(driven[i])] && held.inputs[size_t(driven[i])] == outputs[i].second;
    for (size_t i = 0; drivesHeld && i < pullups.size(); ++i)
        drivesHeld = held.pulled[size_t(pulled[i])] && held.pullups[size_t(pulled[i])] == pullups[i].second;
    if (!drivesHeld) {
        CircuitDrive &next = runPins.next;
        clearDrive(next, runPins.pins.size());
        for (size_t i = 0; i < driven.size(); ++i)
            next.drive(driven[i], outputs[i].second);
        for (size_t i = 0; i < pulled.size(); ++i)
            next.pull(pulled[i], pullups[i].second);
    }
    stepCircuit(dt, drivesHeld);
    refreshRunInputs();
    return runInputs;
}

QJsonObject CircuitWorkspace::Impl::answerI2cRequest(const QJsonObject &request)
{
    const QList<CircuitComponent> boards = boardComponents();
    if (!simulationRunning || boards.isEmpty())
        return {{QStringLiteral("ack"), false}};
    const QString &boardId = boards.first().id;
    QJsonObject reply = solver.transferI2c(document, boardId, request);
    if (!avr->isBusTableOn())
        return reply;
    // The inputs each drive of the bus pins gives, written as an io reply
    // sends them.
    if (busTable.certifyJson(document, boardId, request, solver, boardOutputs, boardPullups,
                             [this, &boardId](const CircuitSolution &solution) {
                                 return pinMapJson(boardPinVoltages(boardId, runSpecialPins, solution.voltages));
                             }))
        avr->setReplyTable(busTable.tableJson(), busTable.entryInputs());
    return reply;
}

void CircuitWorkspace::Impl::onAvrStepped(const QMap<QString, double> &outputs, quint64 cycles)
{
    avrStepPending = false;
    if (!simulationRunning)
        return;
    if (!cycleBudget.complete(avr->lastStepCycles())) {
        const auto stop = [this] {
            stopSimulation();
            showStatus(Localization::tr("Не удалось продолжить выполнение модели. Запусти её ещё раз."));
        };
        if (runApart)
            deferApart(stop);
        else
            stop();
        return;
    }
    const QList<CircuitComponent> boards = boardComponents();
    if (boards.isEmpty())
        return;
    ensureRunPins();
    const QMap<QString, double> pullups = avr->pullups();
    const auto place = [this](std::string_view name) { return runPinPlace(name); };
    const std::vector<int> &driven = placesOf(outputs, runPins.stepOutputs, place);
    const std::vector<int> &pulled = placesOf(pullups, runPins.stepPullups, place);
    CircuitDrive &next = runPins.next;
    clearDrive(next, runPins.pins.size());
    size_t i = 0;
    for (auto it = outputs.cbegin(); it != outputs.cend(); ++it, ++i)
        next.drive(driven[i], it.value());
    i = 0;
    for (auto it = pullups.cbegin(); it != pullups.cend(); ++it, ++i)
        next.pull(pulled[i], it.value());
    stepCircuit(double(cycles) / double(avr->frequency()));
    // The next step is asked for at once, inside the client's report, not
    // by a queued zero-delay tick: a tick through the event loop costs a
    // sixth to a fifth of the run's speed (bench_arduino-workspace). It is
    // safe: the client holds itself by a QPointer across the emission and
    // ends its read when the run stopped (or its helper was ended) from
    // here or from any other receiver of the report.
    if (simulationRunning && !afterApart)
        simulationTick();
}

void CircuitWorkspace::Impl::onSerialData(const QByteArray &bytes)
{
    // One decoder per run, so a character split between chunks stays whole.
    showMonitorText(serialDecoder.decode(bytes), serialEndedInCr);
}

void CircuitWorkspace::Impl::onAvrFailed(const QString &message)
{
    stopSimulation();
    showStatus(message);
}

} // namespace studio::arduino
