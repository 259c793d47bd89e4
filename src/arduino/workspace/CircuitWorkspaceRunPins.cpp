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
    runPins.catchUpHeld();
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
    runPins.catchUpHeld();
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

namespace {

// Whether the map holds these values, in its order, each == its own.
bool holdsValues(const QMap<QString, double> &map, const std::vector<double> &volts)
{
    if (map.size() != qsizetype(volts.size()))
        return false;
    size_t i = 0;
    for (auto it = map.cbegin(), end = map.cend(); it != end; ++it, ++i)
        if (!(it.value() == volts[i]))
            return false;
    return true;
}

} // namespace

// runInputs for lastSolution (made once for each new solution): as
// boardPinVoltages gives them, read by place, as the map kept with the
// solution's voltages; a map of equal values is shared, not made again.
void CircuitWorkspace::Impl::refreshRunInputs()
{
    if (runInputsCurrent)
        return;
    ensureRunPins();
    for (const RunInputsFrom &from : std::as_const(runInputsFrom)) {
        if (from.voltages.isSharedWith(lastSolution.voltages)) {
            if (!runInputs.isSharedWith(from.inputs))
                runInputs = from.inputs;
            runInputsMade = true;
            runInputsCurrent = true;
            return;
        }
    }
    std::vector<double> &volts = runPins.inputVolts;
    for (size_t i = 0; i < volts.size(); ++i)
        volts[i] = runPins.pins.voltage(lastSolution, runPins.inputPlaces[i]);
    // kept for any solution: a repeated one's voltages, and a new one's,
    // which come again when the solver recalls it
    QMap<QString, double> inputs;
    if (runInputsMade && holdsValues(runInputs, volts)) {
        inputs = runInputs;
    } else {
        for (const RunInputsFrom &from : std::as_const(runInputsFrom)) {
            if (holdsValues(from.inputs, volts)) {
                inputs = from.inputs;
                break;
            }
        }
        if (inputs.isEmpty())
            for (size_t i = 0; i < volts.size(); ++i)
                inputs.insert(inputs.cend(), runPins.inputNames.at(qsizetype(i)), volts[i]);
    }
    if (runInputsFrom.size() == keptSolutionMaps)
        runInputsFrom.removeFirst();
    runInputsFrom.append({lastSolution.voltages, inputs});
    runInputs = std::move(inputs);
    runInputsMade = true;
    runInputsCurrent = true;
}

} // namespace studio::arduino
