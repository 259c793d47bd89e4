// The first board's pins by place for the run's exchanges, and the inputs
// the board reads from each solution.
#include "arduino/circuit/PinKey.h"
#include "arduino/workspace/CircuitWorkspaceImpl.h"

namespace studio::arduino {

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
    runPins.countHeld();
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

QMap<QString, double> CircuitWorkspace::Impl::boardInputVoltages(const CircuitComponent &board)
{
    if (runBoardsValid && !runBoards.isEmpty() && runBoards.first().id == board.id) {
        refreshRunInputs();
        return runInputs;
    }
    return boardPinVoltages(document, board.id, lastSolution.voltages);
}

// runInputs for lastSolution (made once for each new solution): as
// boardPinVoltages gives them, read by place (or kept with one of the last
// solutions' voltages), with only the values that moved written again while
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
        // kept for any solution: a repeated one's voltages, and a new one's,
        // which come again when the solver recalls it
        if (runInputsFrom.size() == keptSolutionMaps)
            runInputsFrom.removeFirst();
        runInputsFrom.append({lastSolution.voltages, volts});
        found = &runInputsFrom.last();
        read = &volts;
    }
    const std::vector<double> &volts = *read;
    if (!runInputsMade) {
        runInputs.clear();
        runInputsSpare = QMap<QString, double>();
        runInputsSlots.clear();
        runInputsSpareSlots.clear();
        for (size_t i = 0; i < volts.size(); ++i)
            runInputs.insert(runInputs.cend(), runPins.inputNames.at(qsizetype(i)), volts[i]);
        runInputsVolts = volts;
        ++runInputsGeneration;
    } else {
        // compared with the values kept beside the map, not through its nodes
        if (!(runInputsVolts == volts)) {
            // The spare when nobody else holds it, written through its
            // slots; else runInputs itself, which then is copied once (its
            // new nodes found as they are written) and its old data kept as
            // the spare, with their slots.
            const bool spare = runInputsSpare.isDetached() && runInputsSpare.size() == runInputs.size()
                               && runInputs.size() == qsizetype(volts.size());
            if (spare) {
                if (runInputsSpareSlots.size() != volts.size()) {
                    runInputsSpareSlots.clear();
                    for (auto slot = runInputsSpare.begin(); slot != runInputsSpare.end(); ++slot)
                        runInputsSpareSlots.push_back(&slot.value());
                }
                for (size_t i = 0; i < volts.size(); ++i) {
                    if (!(*runInputsSpareSlots[i] == volts[i]))
                        *runInputsSpareSlots[i] = volts[i];
                }
                runInputs.swap(runInputsSpare);
                runInputsSlots.swap(runInputsSpareSlots);
            } else {
                runInputsSpare = runInputs;
                runInputsSpareSlots = std::move(runInputsSlots);
                runInputsSlots.clear();
                size_t i = 0;
                for (auto slot = runInputs.begin(), end = runInputs.end(); slot != end; ++slot, ++i) {
                    if (!(slot.value() == volts[i]))
                        slot.value() = volts[i];
                    runInputsSlots.push_back(&slot.value());
                }
            }
            runInputsVolts = volts;
            ++runInputsGeneration;
        }
    }
    if (found)
        found->generation = runInputsGeneration;
    runInputsMade = true;
    runInputsCurrent = true;
}

} // namespace studio::arduino
