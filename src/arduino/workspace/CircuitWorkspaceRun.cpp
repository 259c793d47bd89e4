// The board run and the circuit-only run: start checks, the tick, the AVR
// helper bridge and the display of every solution.
#include "arduino/circuit/PinKey.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/toolchain/ArduinoToolchain.h"
#include "arduino/toolchain/AvrSimulator.h"
#include "arduino/workspace/CircuitScope.h"
#include "arduino/workspace/CircuitWorkspaceImpl.h"
#include "arduino/workspace/SceneItems.h"
#include "arduino/workspace/ScopeText.h"
#include "arduino/workspace/WorkspaceFormat.h"
#include "core/Clock.h"
#include "core/Localization.h"

#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace studio::arduino {

bool isBoardComponent(const CircuitComponent &component)
{
    const ComponentDefinition *definition = componentDefinition(component.type);
    if (!definition)
        return false;
    return definition->model == QLatin1String("avr") || definition->model == QLatin1String("arduino")
           || component.type == QLatin1String("arduino.uno") || component.type == QLatin1String("arduino.nano")
           || component.type == QLatin1String("arduino.mega");
}

namespace {

using RunPins = CircuitWorkspace::Impl::RunPins;

void countHeld(RunPins &run)
{
    run.heldDriven = int(std::count(run.held.driven.begin(), run.held.driven.end(), 1));
    run.heldPulled = int(std::count(run.held.pulled.begin(), run.held.pulled.end(), 1));
}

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

} // namespace

// The place of a board pin's name; a name the table lacks is added last,
// so that the places before stay.
int CircuitWorkspace::Impl::runPinPlace(std::string_view name)
{
    const auto found = runPins.placeOf.find(name);
    if (found != runPins.placeOf.end())
        return found->second;
    QStringList keys;
    for (int p = 0; p < runPins.pins.size(); ++p)
        keys.append(runPins.pins.key(p));
    keys.append(pinKey({runPins.board, QString::fromUtf8(name.data(), qsizetype(name.size()))}));
    runPins.pins = CircuitPins(keys);
    runPins.drives.clear(); // its drives are of the places before
    const size_t size = size_t(runPins.pins.size());
    for (CircuitDrive *d : {&runPins.held, &runPins.next}) {
        d->inputs.resize(size, 0.0);
        d->pullups.resize(size, 0.0);
        d->driven.resize(size, 0);
        d->pulled.resize(size, 0);
    }
    runPins.placeOf.emplace(std::string(name), int(size) - 1);
    return int(size) - 1;
}

// The first board's pins as lastSolution has them and those the held drive
// names, each with a place; the held drive moved to the new places. Nothing
// is looked up while the board, its special pins and the solved pins stay.
void CircuitWorkspace::Impl::ensureRunPins()
{
    const QString &boardId = runBoards.constFirst().id;
    if (runPins.made && runPins.board.constData() == boardId.constData() && runPins.board.size() == boardId.size()
        && runPins.voltages == lastSolution.voltages.size())
        return;
    const QString prefix = boardId + QLatin1Char(':');
    const QMap<QString, double> &voltages = lastSolution.voltages;
    QStringList keys;
    for (auto it = voltages.lowerBound(prefix); it != voltages.cend() && it.key().startsWith(prefix); ++it)
        keys.append(it.key());
    const qsizetype boardPins = keys.size();
    const CircuitPins &old = runPins.pins;
    for (int p = 0; p < old.size() && size_t(p) < runPins.held.driven.size(); ++p) {
        if (runPins.held.driven[size_t(p)] || runPins.held.pulled[size_t(p)])
            keys.append(old.key(p));
    }
    CircuitPins pins(keys);
    CircuitDrive held = pins.drive();
    for (int p = 0; p < old.size() && size_t(p) < runPins.held.driven.size(); ++p) {
        const int to = pins.indexOf(old.key(p));
        if (runPins.held.driven[size_t(p)])
            held.drive(to, runPins.held.inputs[size_t(p)]);
        if (runPins.held.pulled[size_t(p)])
            held.pull(to, runPins.held.pullups[size_t(p)]);
    }
    runPins.pins = std::move(pins);
    runPins.held = std::move(held);
    countHeld(runPins);
    runPins.next = runPins.pins.drive();
    runPins.drives.clear();
    runPins.heldSerial = 0;
    runPins.placeOf.clear();
    for (int p = 0; p < runPins.pins.size(); ++p) {
        const QString &key = runPins.pins.key(p);
        if (key.startsWith(prefix))
            runPins.placeOf.emplace(QStringView(key).mid(prefix.size()).toUtf8().toStdString(), p);
    }
    runPins.requestOutputs = {};
    runPins.requestPullups = {};
    runPins.stepOutputs = {};
    runPins.stepPullups = {};
    runPins.inputPlaces.clear();
    runPins.inputNames.clear();
    for (qsizetype i = 0; i < boardPins; ++i) {
        const QStringView pin = QStringView(keys.at(i)).mid(prefix.size());
        if (!isBoardVoltagePin(pin, runSpecialPins))
            continue;
        runPins.inputPlaces.push_back(runPins.pins.indexOf(keys.at(i)));
        runPins.inputNames.append(pin.toString());
    }
    runPins.inputVolts.assign(runPins.inputPlaces.size(), 0.0);
    runPins.board = boardId;
    runPins.voltages = voltages.size();
    runPins.made = true;
    runInputsMade = false;
    runInputsFrom.clear();
}

namespace {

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

QList<CircuitComponent> CircuitWorkspace::Impl::boardComponents()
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
    runBoardsValid = true;
    return runBoards;
}

quint64 CircuitWorkspace::Impl::boardFrequency()
{
    const QList<CircuitComponent> boards = boardComponents();
    if (boards.isEmpty() || document.board == QLatin1String("mega"))
        return 16000000;
    const QJsonValue value = boards.first().parameters.value(QLatin1String("frequency"));
    if (!value.isDouble())
        return 16000000;
    const double f = value.toDouble();
    if (!std::isfinite(f) || f < 1 || f > 20000000)
        return 16000000;
    return quint64(std::llround(f));
}

QMap<QString, double> CircuitWorkspace::Impl::boardInputVoltages(const CircuitComponent &board)
{
    if (runBoardsValid && !runBoards.isEmpty() && runBoards.first().id == board.id) {
        refreshRunInputs();
        return runInputs;
    }
    return boardPinVoltages(document, board.id, lastSolution.voltages);
}

// runInputs for lastSolution (made once for each new solution): as
// boardPinVoltages gives them, read by place (or kept with a repeated
// solution's voltages), with only the values that moved written again while
// the pins stay.
void CircuitWorkspace::Impl::refreshRunInputs()
{
    if (runInputsCurrent)
        return;
    ensureRunPins();
    const std::vector<double> *read = nullptr;
    RunInputsFrom *found = nullptr;
    for (RunInputsFrom &from : runInputsFrom) {
        if (from.voltages.isSharedWith(lastSolution.voltages)) {
            // runInputs as they stand when nothing changed them since
            if (from.generation == runInputsGeneration && runInputsMade) {
                runInputsCurrent = true;
                return;
            }
            found = &from;
            read = &from.volts;
            break;
        }
    }
    if (!read) {
        std::vector<double> &volts = runPins.inputVolts;
        for (size_t i = 0; i < volts.size(); ++i)
            volts[i] = runPins.pins.voltage(lastSolution, runPins.inputPlaces[i]);
        if (lastSolution.repeated) {
            if (runInputsFrom.size() == keptSolutionMaps)
                runInputsFrom.removeFirst();
            runInputsFrom.append({lastSolution.voltages, volts});
            found = &runInputsFrom.last();
        }
        read = &volts;
    }
    const std::vector<double> &volts = *read;
    if (!runInputsMade) {
        runInputs.clear();
        runInputsSpare = QMap<QString, double>();
        for (size_t i = 0; i < volts.size(); ++i)
            runInputs.insert(runInputs.cend(), runPins.inputNames.at(qsizetype(i)), volts[i]);
        ++runInputsGeneration;
    } else {
        // Read through a const view: a shared map must not be copied here.
        const QMap<QString, double> &kept = runInputs;
        bool moved = false;
        size_t i = 0;
        for (auto it = kept.cbegin(); !moved && it != kept.cend(); ++it, ++i)
            moved = !(it.value() == volts[i]);
        if (moved) {
            // The spare when nobody else holds it; else runInputs itself,
            // which then is copied once and its old data kept as the spare.
            const bool spare = runInputsSpare.isDetached() && runInputsSpare.size() == runInputs.size();
            if (!spare)
                runInputsSpare = runInputs;
            QMap<QString, double> &target = spare ? runInputsSpare : runInputs;
            i = 0;
            for (auto slot = target.begin(), end = target.end(); slot != end; ++slot, ++i) {
                if (!(slot.value() == volts[i]))
                    slot.value() = volts[i];
            }
            if (spare)
                runInputs.swap(runInputsSpare);
            ++runInputsGeneration;
        }
    }
    if (found)
        found->generation = runInputsGeneration;
    runInputsMade = true;
    runInputsCurrent = true;
}

void CircuitWorkspace::Impl::startSimulation()
{
    stopSimulation();
    runBoardsValid = false;
    runInputsMade = false;
    runInputsCurrent = false;
    runInputsFrom.clear();
    walks.clear();
    runPins = RunPins();
    solver.reset();
    lastSolution = CircuitSolution();
    diagnosticsReported = false;
    simulatedSeconds = 0;
    clearLedLevels();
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
    const QString kind = board.type.contains(QLatin1String("mega"))   ? QStringLiteral("mega")
                         : board.type.contains(QLatin1String("nano")) ? QStringLiteral("nano")
                                                                      : QStringLiteral("uno");
    if (kind == QLatin1String("mega") && !board.parameters.value(QLatin1String("usbPowered")).toBool(true)) {
        showStatus(Localization::tr("Включи «Питание от USB» в параметрах платы, чтобы запустить модель."));
        return;
    }
    const bool matches = kind == QLatin1String("mega")   ? document.board == QLatin1String("mega")
                         : kind == QLatin1String("nano") ? document.board.startsWith(QLatin1String("nano"))
                                                         : document.board == QLatin1String("uno");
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
    countHeld(runPins);
    runPins.heldSerial = 0;
    runPins.heldTexts = {};
    if (wasActive) {
        clearLedLevels();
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
    const quint64 cycles = cycleBudget.request(runClockNanos(), 160000);
    const QList<CircuitComponent> boards = boardComponents();
    if (cycles == 0) {
        // Ahead of the clock: the timer asks again, at once when the budget
        // lacks less than a microsecond (a step ends on an instruction, a
        // cycle or so past its grant).
        if (!boards.isEmpty()) {
            const int wait = cycleBudget.shortfall() <= cycleBudget.frequency / 1000000 ? 0 : 1;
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
        if (!simulationRunning)
            return;
    }
    // a request's drive known apart from the held one, kept with its maps
    const CircuitDriveTable::State *to = toSerial ? runPins.drives.bySerial(toSerial) : nullptr;
    if (to) {
        runPins.held = to->drive;
        runPins.heldDriven = to->driven;
        runPins.heldPulled = to->pulled;
        runPins.heldSerial = to->serial;
        runPins.heldTexts = runPins.nextTexts;
        boardOutputs = to->maps.inputs;
        boardPullups = to->maps.pullups;
    } else {
        if (drivesHeld || sameDrive(runPins.next, runPins.held))
            return;
        std::swap(runPins.held, runPins.next);
        countHeld(runPins);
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
    lastSolution = CircuitSolution();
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
    const QList<CircuitComponent> boards = boardComponents();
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
                state = &runPins.drives.keep(runPins.pins, next, texts.first, texts.second);
            }
            drivesHeld =
                state->serial == runPins.heldSerial
                || (!runPins.drives.apart(*state, runPins.heldSerial) && sameDrive(state->drive, runPins.held));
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
    // The inputs each drive of the bus pins gives, as an io reply sends them.
    const QJsonArray table = busTable.certify(document, boardId, request, solver, boardOutputs, boardPullups,
                                              [this, &boardId](const CircuitSolution &solution) {
                                                  const QMap<QString, double> pins =
                                                      boardPinVoltages(boardId, runSpecialPins, solution.voltages);
                                                  QJsonObject inputs;
                                                  for (auto it = pins.cbegin(); it != pins.cend(); ++it)
                                                      inputs.insert(it.key(), it.value());
                                                  return inputs;
                                              });
    if (!table.isEmpty())
        reply.insert(QStringLiteral("table"), table);
    return reply;
}

void CircuitWorkspace::Impl::onAvrStepped(const QMap<QString, double> &outputs, quint64 cycles)
{
    avrStepPending = false;
    if (!simulationRunning)
        return;
    if (!cycleBudget.complete(avr->lastStepCycles())) {
        stopSimulation();
        showStatus(Localization::tr("Не удалось продолжить выполнение модели. Запусти её ещё раз."));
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
    if (simulationRunning)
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

// --- Showing solutions ---------------------------------------------------------

QString CircuitWorkspace::Impl::pinLabel(const PinRef &pin) const
{
    const CircuitComponent *component = document.component(pin.component);
    const ComponentDefinition *definition = component ? componentDefinition(component->type) : nullptr;
    if (definition)
        for (const PinDefinition &p : definition->pins)
            if (p.name == pin.pin)
                return p.label;
    return pin.pin;
}

QString CircuitWorkspace::Impl::componentTitle(const QString &id) const
{
    const CircuitComponent *component = document.component(id);
    const ComponentDefinition *definition = component ? componentDefinition(component->type) : nullptr;
    return definition ? Localization::translate(definition->title) : QString();
}

void CircuitWorkspace::Impl::advanceFailureAnimation()
{
    if (!owner->isVisible())
        return;
    const double t = failureAnimationClock.isValid() ? failureAnimationClock.elapsed() / 1000.0 : 0.0;
    bool any = false;
    for (PartItem *item : std::as_const(partItems)) {
        if (!item->liveState.value(QLatin1String("_failed")).toBool())
            continue;
        any = true;
        QJsonObject live = item->liveState;
        live.insert(QStringLiteral("_failureAnimationTime"), t);
        item->setLiveState(live);
    }
    if (!any)
        failureAnimationTimer.stop();
}

// The walk of these values: one of the last kept for a repeated solution
// (its LEDs and samples are the same), made anew otherwise.
CircuitWorkspace::Impl::Walk &CircuitWorkspace::Impl::walkOf(const CircuitSolution &solution)
{
    for (qsizetype i = 0; solution.repeated && i < walks.size(); ++i) {
        Walk &w = walks[i];
        if (solution.values.isSharedWith(w.values) && partItems.isSharedWith(w.items)) {
            w.used = ++walksUsed;
            return w;
        }
    }
    // the least recently used gives way
    qsizetype slot = walks.size();
    if (walks.size() == keptSolutionMaps) {
        slot = 0;
        for (qsizetype i = 1; i < walks.size(); ++i)
            if (walks.at(i).used < walks.at(slot).used)
                slot = i;
        walks[slot] = Walk();
    } else {
        walks.emplace_back();
    }
    Walk &w = walks[slot];
    w.used = ++walksUsed;
    if (!watchedMade || !partItems.isSharedWith(watchedFrom)) {
        watched.clear();
        for (auto it = partItems.constBegin(); it != partItems.constEnd(); ++it) {
            PartItem *item = it.value();
            if (item && item->definition && (item->probeIndex >= 0 || item->definition->model == QLatin1String("led")))
                watched.append({it.key(), item});
        }
        watchedFrom = partItems;
        watchedMade = true;
    }
    const auto values = solution.values.constEnd();
    for (const auto &[id, item] : std::as_const(watched)) {
        const auto value = solution.values.constFind(id);
        if (value == values)
            continue;
        if (item->probeIndex >= 0)
            w.samples.insert(id, value.value());
        if (item->definition->model == QLatin1String("led"))
            w.leds.append({id, value.value()});
    }
    w.values = solution.values;
    w.items = partItems;
    return w;
}

void CircuitWorkspace::Impl::applySimulationState(const CircuitSolution &solution, bool settle, double dt)
{
    // a state held back is shown before a failed solve stops the run
    if (!solution.ok)
        flushRunDisplay();
    lastSolution = solution;
    runInputsCurrent = false;
    if (!solution.ok) {
        stopOnFailedSolve(solution);
        return;
    }
    QString damage;
    Walk *walk = &walkOf(solution);
    if (simulationRunning && anyBoardFailed(solution, *walk)) {
        damage = Localization::tr("Плата повреждена — исправь схему и запусти снова.");
        walk = &stopForDamage(solution, walk->used);
    }
    smoothLedLevels(*walk, ledAlpha(settle, dt));
    scope->addSample(walk->samples, settle, simulatedSeconds);
    if (holdRunDisplay())
        return;
    showRunSolution(solution, damage);
}

void CircuitWorkspace::Impl::stopOnFailedSolve(const CircuitSolution &solution)
{
    const bool first = !diagnosticsReported;
    stopSimulation();
    if (first) {
        showStatus(solution.message);
        diagnosticsReported = true;
    }
    updatePartReadings();
}

// Whether the values mark a board of the circuit failed.
bool CircuitWorkspace::Impl::anyBoardFailed(const CircuitSolution &solution, Walk &walk)
{
    const QList<CircuitComponent> boards = boardComponents();
    for (qsizetype i = 0; i < boards.size(); ++i) {
        bool failed = false;
        if (i == 0) {
            // the same values tell the same: looked up once for a walk
            if (!walk.boardFailedKnown || walk.boardFailedKey.constData() != runBoardFailedKey.constData()) {
                walk.boardFailed = solution.values.value(runBoardFailedKey) > 0;
                walk.boardFailedKey = runBoardFailedKey;
                walk.boardFailedKnown = true;
            }
            failed = walk.boardFailed;
        } else {
            failed = solution.values.value(boards.at(i).id + QStringLiteral(":failed")) > 0;
        }
        if (failed)
            return true;
    }
    return false;
}

// Stops the run of a damaged board; the walk of the solution, found again.
CircuitWorkspace::Impl::Walk &CircuitWorkspace::Impl::stopForDamage(const CircuitSolution &solution, quint64 used)
{
    // shown below, with the damage
    dropRunDisplay();
    stopSimulation();
    // what the stop's receivers did may have moved it
    Walk *walk = nullptr;
    for (Walk &w : walks)
        if (w.used == used && w.values.isSharedWith(solution.values) && partItems.isSharedWith(w.items))
            walk = &w;
    if (!walk)
        walk = &walkOf(solution);
    return *walk;
}

// How far the LED levels move toward this step's values.
double CircuitWorkspace::Impl::ledAlpha(bool settle, double dt)
{
    if (simulationRunning && settle)
        return 0.0;
    if (!simulationRunning)
        return 1.0;
    if (!runAlphaMade || dt != runAlphaDt) {
        runAlpha = 1 - std::exp(-dt / 0.02);
        runAlphaDt = dt;
        runAlphaMade = true;
    }
    return runAlpha;
}

void CircuitWorkspace::Impl::smoothLedLevels(Walk &walk, double alpha)
{
    if (walk.levelsEpoch == ledLevelsEpoch && ledLevels.isDetached()) {
        for (qsizetype i = 0; i < walk.leds.size(); ++i) {
            const double v = walk.leds.at(i).second;
            double &level = *walk.levels[size_t(i)];
            level = level + (v - level) * alpha;
        }
        return;
    }
    std::vector<double *> levels;
    levels.reserve(size_t(walk.leds.size()));
    for (const auto &[id, v] : walk.leds) {
        auto level = ledLevels.find(id);
        if (level == ledLevels.end()) {
            level = ledLevels.insert(id, v + (v - v) * alpha);
            ++ledLevelsEpoch;
        } else {
            level.value() = level.value() + (v - level.value()) * alpha;
        }
        levels.push_back(&level.value());
    }
    walk.levels = std::move(levels);
    walk.levelsEpoch = ledLevelsEpoch;
}

// Whether a running display shown less than a frame ago holds this
// solution back until the frame ends.
bool CircuitWorkspace::Impl::holdRunDisplay()
{
    if (!simulationRunning || !displayShown)
        return false;
    const qint64 since = runDisplayClock().nowMs() - displayShownAt;
    if (since < 0 || since > 15)
        return false;
    displayPending = true;
    if (!displayScheduled) {
        displayScheduled = true;
        const quint64 token = ++displayToken;
        runDisplayClock().singleShot(16 - since, owner, [this, token] {
            if (token != displayToken)
                return;
            displayScheduled = false;
            flushRunDisplay();
        });
    }
    return true;
}

void CircuitWorkspace::Impl::showRunSolution(const CircuitSolution &solution, const QString &damage)
{
    // a new window: an end awaited for the last one is not this one's
    dropRunDisplay();
    displayShownAt = runDisplayClock().nowMs();
    displayShown = true;
    showSolution(solution, damage);
}

// Shows the solution held back, if any.
void CircuitWorkspace::Impl::flushRunDisplay()
{
    if (displayPending)
        showRunSolution(lastSolution, QString());
}

// Forgets the solution held back and the end of its window.
void CircuitWorkspace::Impl::dropRunDisplay()
{
    displayPending = false;
    displayScheduled = false;
    ++displayToken;
}

void CircuitWorkspace::Impl::clearLedLevels()
{
    ledLevels.clear();
    ++ledLevelsEpoch;
}

namespace {

// Keys of a part's entries in a solution, made again when the part's id changed.
void keyShown(PartItem::Shown &shown, const QString &id)
{
    if (shown.id == id)
        return;
    shown = PartItem::Shown();
    shown.id = id;
    shown.failedKey = id + QStringLiteral(":failed");
    shown.failureKey = id + QStringLiteral(":failure");
    shown.valuePrefix = id + QLatin1Char('/');
}

// What one solution gives one part.
struct PartReading
{
    double intensity = 0;
    bool failed = false;
    QString reason;
    QMap<QString, QString>::const_iterator text; // the part's display text, or texts' end
    bool hasText = false;
};

void markPartFailed(PartItem *item, bool failed)
{
    PartItem::Shown &shown = item->shown;
    if (!shown.failedMarked || shown.failedMark != failed) {
        item->setData(ItemFailed, failed);
        shown.failedMarked = true;
        shown.failedMark = failed;
    }
}

// The title and description, made again when the probe or language changed.
void titlePart(PartItem *item, const QString &language, const QString &probeHint)
{
    PartItem::Shown &shown = item->shown;
    if (shown.titled && shown.titledFor == item->probeIndex && shown.titledIn == language)
        return;
    if (item->probeIndex >= 0) {
        shown.title = scopeTitle(item->probeIndex);
        shown.description = probeHint;
    } else if (item->definition) {
        shown.title = Localization::translate(item->definition->title);
        shown.description = QLatin1Char('\n') + Localization::translate(item->definition->note);
    } else {
        shown.title = item->type;
        shown.description.clear();
    }
    shown.titled = true;
    shown.titledFor = item->probeIndex;
    shown.titledIn = language;
    shown.tipMade = false;
}

void tipPart(PartItem *item, const PartReading &part)
{
    PartItem::Shown &shown = item->shown;
    const QString textValue = part.hasText ? part.text.value() : QString();
    if (!shown.tipMade || shown.tipFailed != part.failed || shown.tipReason != part.reason
        || shown.tipText != textValue) {
        const QString display =
            textValue.isEmpty() ? QString() : QLatin1Char('\n') + Localization::translate(textValue);
        shown.tip = part.failed ? shown.title + QLatin1Char('\n') + Localization::translate(part.reason)
                                : shown.title + shown.description + display;
        shown.tipMade = true;
        shown.tipFailed = part.failed;
        shown.tipReason = part.reason;
        shown.tipText = textValue;
    }
    if (item->toolTip() != shown.tip)
        item->setToolTip(shown.tip);
}

// Whether the part's live state already is what this solution gives,
// compared in place while the part has not failed (a failed part's state
// holds the animation time); a value whose name is one of the fixed
// entries' is left to the object itself. key is scratch space.
bool liveStateSame(const PartItem *item, const CircuitSolution &solution, const PartReading &part,
                   QMap<QString, double>::const_iterator values, QString &key)
{
    const PartItem::Shown &shown = item->shown;
    if (part.failed || part.intensity != item->intensity)
        return false;
    const QJsonObject &live = item->liveState;
    qsizetype count = 2 + (part.hasText ? 1 : 0);
    const QJsonValue failedValue = live.value(QLatin1String("_failed"));
    const QJsonValue reasonValue = live.value(QLatin1String("_failureReason"));
    bool same = failedValue.isBool() && !failedValue.toBool() && reasonValue.isString()
                && reasonValue.toString() == part.reason;
    if (same && part.hasText) {
        const QJsonValue shownText = live.value(QLatin1String("_displayText"));
        same = shownText.isString() && shownText.toString() == part.text.value();
    }
    for (auto v = values; same && v != solution.values.cend() && v.key().startsWith(shown.valuePrefix); ++v, ++count) {
        const QStringView name = QStringView(v.key()).mid(shown.valuePrefix.size());
        if (name == QLatin1String("failed") || name == QLatin1String("failureReason")
            || name == QLatin1String("failureAnimationTime") || name == QLatin1String("displayText")) {
            same = false;
            break;
        }
        key.resize(0);
        key.append(QLatin1Char('_')).append(name);
        const QJsonValue shownValue = live.value(key);
        same = shownValue.isDouble() && shownValue.toDouble() == v.value();
    }
    return same && live.size() == count;
}

// The live state made anew from the solution, set where it differs.
void renewLiveState(PartItem *item, const CircuitSolution &solution, const PartReading &part,
                    QMap<QString, double>::const_iterator values, const QElapsedTimer &failureAnimationClock)
{
    const QString &prefix = item->shown.valuePrefix;
    QJsonObject live{{QStringLiteral("_failed"), part.failed}, {QStringLiteral("_failureReason"), part.reason}};
    if (part.failed)
        live.insert(QStringLiteral("_failureAnimationTime"),
                    failureAnimationClock.isValid() ? failureAnimationClock.elapsed() / 1000.0 : 0.0);
    if (part.hasText)
        live.insert(QStringLiteral("_displayText"), part.text.value());
    for (auto v = values; v != solution.values.cend() && v.key().startsWith(prefix); ++v)
        live.insert(QLatin1Char('_') + v.key().mid(prefix.size()), v.value());
    if (part.intensity != item->intensity || live != item->liveState) {
        item->intensity = part.intensity;
        item->setLiveState(live);
    }
}

} // namespace

// The scene, labels, readings and messages for one solution.
void CircuitWorkspace::Impl::showSolution(const CircuitSolution &solution, const QString &damage)
{
    scope->refresh();
    showSimulationTime();
    // Items repaint only where what they show changed; texts are made again
    // only when what they are made of changed.
    runFailureAnimation(showPartItems(solution));
    showWireItems(solution);
    updatePartReadings();
    if (outputTabs && outputTabs->isVisible() && outputTabs->currentWidget() == readingsTable)
        updateReadings();
    reportSolution(solution, damage);
}

// Whether any part failed.
bool CircuitWorkspace::Impl::showPartItems(const CircuitSolution &solution)
{
    const QString probeHint =
        QLatin1Char('\n') + Localization::tr("Двойной щелчок открывает график этого осциллографа");
    const QString language = Localization::currentLanguage();
    const auto texts = solution.texts.constEnd();
    QString key;
    bool anyFailed = false;
    for (auto it = partItems.cbegin(); it != partItems.cend(); ++it) {
        const QString &id = it.key();
        PartItem *item = it.value();
        PartItem::Shown &shown = item->shown;
        keyShown(shown, id);
        PartReading part;
        const auto level = ledLevels.constFind(id);
        part.intensity = level != ledLevels.constEnd() ? level.value() : solution.values.value(id, 0);
        part.failed = solution.values.value(shown.failedKey) > 0;
        const auto reasonText = solution.texts.constFind(shown.failureKey);
        part.reason = reasonText == texts ? QString() : reasonText.value();
        anyFailed = anyFailed || part.failed;
        markPartFailed(item, part.failed);
        titlePart(item, language, probeHint);
        part.text = solution.texts.constFind(id);
        part.hasText = part.text != texts;
        tipPart(item, part);
        const auto values = solution.values.lowerBound(shown.valuePrefix);
        if (!liveStateSame(item, solution, part, values, key))
            renewLiveState(item, solution, part, values, failureAnimationClock);
    }
    return anyFailed;
}

void CircuitWorkspace::Impl::runFailureAnimation(bool anyFailed)
{
    if (anyFailed) {
        if (!failureAnimationClock.isValid())
            failureAnimationClock.start();
        if (!failureAnimationTimer.isActive())
            failureAnimationTimer.start(40);
    } else {
        failureAnimationTimer.stop();
        failureAnimationClock.invalidate();
    }
}

void CircuitWorkspace::Impl::showWireItems(const CircuitSolution &solution)
{
    const auto texts = solution.texts.constEnd();
    const QString wireHint = Localization::tr("Провод: двойной щелчок добавляет точку маршрута");
    const QString wireBroken = Localization::tr("Провод повреждён\n");
    for (auto it = wireItems.cbegin(); it != wireItems.cend(); ++it) {
        WireItem *item = it.value();
        if (item->shownId != it.key()) {
            item->shownId = it.key();
            item->failedKey = QStringLiteral("wire:") + it.key() + QStringLiteral(":failed");
            item->failureKey = QStringLiteral("wire:") + it.key() + QStringLiteral(":failure");
            item->failedMarked = false;
        }
        const bool failed = solution.values.value(item->failedKey) > 0;
        const auto failure = solution.texts.constFind(item->failureKey);
        const QString failureText = failure == texts ? QString() : failure.value();
        const bool changed = failed != item->failed || failureText != item->failureText;
        if (!item->failedMarked || failed != item->failed) {
            item->setData(ItemFailed, failed);
            item->failedMarked = true;
        }
        item->failed = failed;
        item->failureText = failureText;
        const QString tip = failed ? wireBroken + failureText : wireHint;
        if (item->toolTip() != tip)
            item->setToolTip(tip);
        if (changed)
            item->update();
    }
}

// The solve's warnings (once a run) and the board damage, if any.
void CircuitWorkspace::Impl::reportSolution(const CircuitSolution &solution, const QString &damage)
{
    if (!solution.warnings.isEmpty() && !diagnosticsReported) {
        appendOutput(solution.warnings.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        diagnosticsReported = true;
    }
    if (!damage.isEmpty()) {
        statusLabel->setText(damage);
        appendOutput(damage + QLatin1Char('\n'));
    }
}

// A fixed size while the text keeps its shape: setText then repaints the
// label alone instead of asking the page's layout again.
void CircuitWorkspace::Impl::showSimulationTime()
{
    if (!simulationTimeLabel)
        return;
    const QString text = modelTimeText(simulatedSeconds);
    QString shape = text;
    for (QChar &c : shape)
        if (c.isDigit())
            c = QLatin1Char('0');
    if (shape != simulationTimeShape) {
        simulationTimeShape = shape;
        const QFontMetrics metrics(simulationTimeLabel->font());
        int digit = 0;
        for (char c = '0'; c <= '9'; ++c)
            digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
        const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
        const int digits = int(std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); }));
        const QMargins margins = simulationTimeLabel->contentsMargins();
        const int width = metrics.horizontalAdvance(shape) + digits * (digit - zero) + margins.left() + margins.right()
                          + 2 * simulationTimeLabel->margin() + 2;
        simulationTimeLabel->setFixedSize(width, simulationTimeLabel->sizeHint().height());
    }
    simulationTimeLabel->setText(text);
}

void CircuitWorkspace::Impl::updateReadings()
{
    if (!readingsTable || !lastSolution.ok)
        return;
    QList<QPair<QString, QString>> rows;
    for (auto it = lastSolution.currents.begin(); it != lastSolution.currents.end(); ++it) {
        QString name = componentTitle(it.key());
        if (name.isEmpty())
            name = it.key();
        if (it.key().startsWith(QLatin1String("wire:"))) {
            const QString wireId = it.key().mid(5);
            for (const CircuitWire &wire : std::as_const(document.wires))
                if (wire.id == wireId)
                    name =
                        Localization::tr("Провод ") + pinLabel(wire.from) + QStringLiteral(" → ") + pinLabel(wire.to);
        }
        rows.append({name + Localization::tr(" • ток"), workspace::formatCurrent(it.value())});
    }
    for (auto it = lastSolution.values.begin(); it != lastSolution.values.end(); ++it) {
        const CircuitComponent *component = document.component(it.key());
        const ComponentDefinition *definition = component ? componentDefinition(component->type) : nullptr;
        if (!definition)
            continue;
        const QString &model = definition->model;
        if (model != QLatin1String("multimeter") && model != QLatin1String("ammeter")
            && model != QLatin1String("oscilloscope"))
            continue;
        const QString mode = component->parameters.value(QLatin1String("mode")).toString();
        QString reading;
        if (lastSolution.values.value(it.key() + QStringLiteral("/measurementInvalid")) > 0)
            reading = QStringLiteral("—");
        else if (model == QLatin1String("multimeter") && mode == QLatin1String("resistance"))
            reading = lastSolution.values.value(it.key() + QStringLiteral("/overrange")) > 0
                          ? Localization::tr("Обрыв")
                          : workspace::formatResistance(it.value());
        else if (model == QLatin1String("ammeter")
                 || (model == QLatin1String("multimeter") && mode == QLatin1String("current")))
            reading = workspace::formatCurrent(it.value());
        else
            reading = workspace::formatVolts(it.value());
        PartItem *item = partItems.value(it.key());
        const QString name =
            item && item->probeIndex >= 0 ? scopeTitle(item->probeIndex) : Localization::translate(definition->title);
        rows.append({name + Localization::tr(" • показание"), reading});
    }
    for (auto it = lastSolution.texts.begin(); it != lastSolution.texts.end(); ++it) {
        const CircuitComponent *component = document.component(it.key());
        if (!component || !workspace::isStepperMotor(component->type))
            continue;
        const QString title = componentTitle(it.key());
        rows.append({(title.isEmpty() ? component->type : title) + Localization::tr(" • положение вала"), it.value()});
    }
    for (auto it = lastSolution.voltages.begin(); it != lastSolution.voltages.end(); ++it) {
        const qsizetype colon = it.key().indexOf(QLatin1Char(':'));
        const QString id = it.key().left(colon);
        const CircuitComponent *component = document.component(id);
        const ComponentDefinition *definition = component ? componentDefinition(component->type) : nullptr;
        if (definition && definition->model == QLatin1String("breadboard"))
            continue;
        const QString title = definition ? Localization::translate(definition->title) : id;
        rows.append({title + QStringLiteral(" • ") + pinLabel({id, it.key().mid(colon + 1)}),
                     workspace::formatVolts(it.value())});
    }
    for (auto it = lastSolution.texts.begin(); it != lastSolution.texts.end(); ++it) {
        if (!it.key().endsWith(QLatin1String(":failure")))
            continue;
        const QString title = componentTitle(it.key().chopped(8));
        rows.append({title.isEmpty() ? Localization::tr("Провод") : title, it.value()});
    }
    readingsTable->setUpdatesEnabled(false);
    if (readingsTable->rowCount() != rows.size())
        readingsTable->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const QString texts[2] = {rows.at(row).first, rows.at(row).second};
        for (int column = 0; column < 2; ++column) {
            QTableWidgetItem *cell = readingsTable->item(row, column);
            if (!cell)
                readingsTable->setItem(row, column, new QTableWidgetItem(texts[column]));
            else if (cell->text() != texts[column])
                cell->setText(texts[column]);
        }
    }
    readingsTable->setUpdatesEnabled(true);
}

void CircuitWorkspace::Impl::switchLedsOff()
{
    for (auto it = partItems.begin(); it != partItems.end(); ++it) {
        PartItem *item = it.value();
        const bool rgb = item->type == QLatin1String("led-rgb");
        if (!rgb && !(item->definition && item->definition->model == QLatin1String("led")))
            continue;
        lastSolution.values.remove(it.key());
        item->intensity = 0;
        if (rgb) {
            QJsonObject live = item->liveState;
            for (const char *channel : {"r", "g", "b"}) {
                lastSolution.values.remove(it.key() + QLatin1Char('/') + QLatin1String(channel));
                live.remove(QLatin1Char('_') + QLatin1String(channel));
            }
            item->setLiveState(live);
        }
        item->update();
    }
}

void CircuitWorkspace::Impl::assignScopeProbes()
{
    walks.clear();
    watchedMade = false;
    QStringList ids;
    for (const CircuitComponent &component : std::as_const(document.components)) {
        PartItem *item = partItems.value(component.id);
        if (!item || !item->definition || item->definition->model != QLatin1String("oscilloscope"))
            continue;
        item->probeIndex = int(ids.size());
        item->setToolTip(scopeTitle(item->probeIndex) + QLatin1Char('\n')
                         + Localization::tr("Двойной щелчок открывает график этого осциллографа"));
        item->update();
        ids.append(component.id);
    }
    scope->setProbes(ids);
}

} // namespace studio::arduino
