// I2C bus events carried across the circuit to the devices on the bus net.

#include "arduino/circuit/SolverInternals.h"
#include "arduino/components/ArduinoBoard.h"

namespace studio::arduino {

QSet<QString> reachablePinKeys(const PinAdjacency &adjacency, const PinRef &start)
{
    const QString first = pinKey(start);
    QSet<QString> visited{first};
    QStringList queue{first};
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const auto it = adjacency.constFind(queue[i]);
        if (it == adjacency.constEnd())
            continue;
        for (const QString &next : *it) {
            if (visited.contains(next))
                continue;
            visited.insert(next);
            queue.append(next);
        }
    }
    return visited;
}

CircuitSolver::BusCache &CircuitSolver::busCache(const CircuitDocument &document)
{
    BusCache &cache = *m_bus;
    if (!cache.valid || !failedKeysAre(componentStates, cache.failedParts)
        || !failedKeysAre(wireStates, cache.failedWires) || !(cache.document == document)) {
        const QSet<QString> failedParts = failedKeys(componentStates);
        const QSet<QString> failedWires = failedKeys(wireStates);
        cache = BusCache();
        cache.valid = true;
        cache.document = document;
        cache.failedParts = failedParts;
        cache.failedWires = failedWires;
        const CircuitDocument working = withoutFailedWires(document, wireStates);
        const QList<PinConnection> connections = circuitConnections(working, true);
        for (int i = 0; i < int(connections.size()); ++i) {
            const PinConnection &c = connections[i];
            if (i >= working.wires.size() && c.a.component == c.b.component && failedParts.contains(c.a.component))
                continue;
            const QString a = pinKey(c.a);
            const QString b = pinKey(c.b);
            cache.adjacency[a].append(b);
            cache.adjacency[b].append(a);
        }
    } else if (!sameDocumentStorage(cache.document, document)) {
        cache.document = document; // equal: shared again, so the next look is cheap
    }
    return cache;
}

const QSet<QString> *CircuitSolver::busNet(BusCache &cache, const QString &boardId, const QString &pin)
{
    const QString key = pinKey({boardId, pin});
    auto it = cache.nets.find(key);
    if (it == cache.nets.end())
        it = cache.nets.insert(key, reachablePinKeys(cache.adjacency, {boardId, pin}));
    return &*it;
}

QJsonObject CircuitSolver::transferI2c(const CircuitDocument &document, const QString &boardId,
                                       const QJsonObject &request)
{
    I2cRequest typed = i2cRequestFrom(request);
    const std::function<QJsonObject()> json = [&request] { return request; };
    typed.json = &json;
    return i2cReplyJson(transferI2c(document, boardId, typed));
}

// A board's bus: whether SDA reaches SCL, and else the devices on it.
CircuitSolver::BusCache::Board CircuitSolver::BusCache::board(CircuitSolver &solver, const CircuitDocument &document,
                                                              const QString &boardId)
{
    const CircuitComponent *board = document.component(boardId);
    const bool mega = board->type == QLatin1String("arduino-mega");
    const QString sdaPin = mega ? QStringLiteral("D20") : QStringLiteral("A4");
    const QString sclPin = mega ? QStringLiteral("D21") : QStringLiteral("A5");
    const QSet<QString> &sda = *solver.busNet(*this, boardId, sdaPin);
    const QSet<QString> &scl = *solver.busNet(*this, boardId, sclPin);
    Board entry;
    entry.shorted = sda.contains(pinKey({boardId, sclPin}));
    if (!entry.shorted)
        entry.devices = &devicesOn(solver, document, pinKey({boardId, sdaPin}), sda, scl);
    return entry;
}

// The parts whose SDA and SCL pins are on these nets, found once per bus
// tables; whether one has failed is asked at each event.
const std::vector<CircuitSolver::BusCache::Device> &
CircuitSolver::BusCache::devicesOn(CircuitSolver &solver, const CircuitDocument &document, const QString &sdaKey,
                                   const QSet<QString> &sda, const QSet<QString> &scl)
{
    auto listed = devices.find(sdaKey);
    if (listed == devices.end()) {
        listed = devices.emplace(sdaKey, findDevices(document, sda, scl)).first;
        // The devices stay put from here on: their contexts may point at them.
        for (Device &device : listed->second)
            bindDevice(device, solver, document);
    }
    return listed->second;
}

std::vector<CircuitSolver::BusCache::Device> CircuitSolver::BusCache::findDevices(const CircuitDocument &document,
                                                                                  const QSet<QString> &sda,
                                                                                  const QSet<QString> &scl)
{
    std::vector<Device> found;
    for (qsizetype i = 0; i < document.components.size(); ++i) {
        const CircuitComponent &c = document.components.at(i);
        const ComponentDefinition *def = componentDefinition(c.type);
        if (!def || !def->available)
            continue;
        QJsonObject parameters = mergedParameters(*def, c);
        const QString sdaName = parameters.value(QStringLiteral("_i2cSda")).toString();
        const QString sclName = parameters.value(QStringLiteral("_i2cScl")).toString();
        if (sdaName.isEmpty() || sclName.isEmpty() || !sda.contains(pinKey({c.id, sdaName}))
            || !scl.contains(pinKey({c.id, sclName})))
            continue;
        Device device{i, def, std::move(parameters), {}, {}, {}, {}};
        for (const PinDefinition &pin : def->pins)
            device.pinKeys.append(c.id + QLatin1Char(':') + pin.name);
        found.push_back(std::move(device));
    }
    return found;
}

// A device's sink and context, which read the solver's committed voltages
// and stamp nothing.
void CircuitSolver::BusCache::bindDevice(Device &device, CircuitSolver &solver, const CircuitDocument &document)
{
    device.sink.voltages = &solver.lastVoltages;
    device.sink.keys = &device.pinKeys;
    const size_t kept = size_t(kReads + 1) * size_t(device.pinKeys.size());
    device.sink.values.assign(kept, 0.0);
    device.sink.known.assign(kept, 0);
    CircuitModelContext &context = device.context;
    context.definition = device.definition;
    context.parameters = &device.parameters;
    context.dt = 0;
    // One key buffer per device: a handler may ask for a few pins by name.
    const QString &id = document.components.at(device.index).id;
    context.potential = [&solver, key = QString(id + QLatin1Char(':')),
                         stem = id.size() + 1](const QString &pin) mutable {
        key.truncate(stem);
        key += pin;
        return solver.lastVoltages.value(key, 0.0);
    };
    context.stampConductance = [](const QString &, const QString &, double) {};
    context.stampCurrent = [](const QString &, const QString &, double) {};
    context.stampControlledCurrent = [](const QString &, const QString &, const QString &, const QString &, double) {};
    context.slot = &device.slot;
    context.sink = &device.sink;
}

// The place of the devices' read potentials for these voltages. Potentials
// read at an earlier event hold while the voltages are the same map (held
// here, so not written in place); the handlers only read.
int CircuitSolver::BusCache::readFor(const QMap<QString, double> &voltages)
{
    int read = 0;
    while (read < kReads && (voltagesRead[read].isEmpty() || !voltagesRead[read].isSharedWith(voltages)))
        ++read;
    if (read == kReads) {
        if (!voltages.isDetached()) {
            read = nextRead;
            nextRead = (nextRead + 1) % kReads;
            voltagesRead[read] = voltages;
        }
        forgetRead(read);
    }
    return read;
}

// The device's answer to the event, digital models first; none from a
// failed part. A failed part's state is not touched: a write access would
// detach the shared states and drop the records that hold them. A working
// one's is: found once, and written through where the states are not
// shared (as the write access would find it).
template <typename AsJson>
I2cAnswer CircuitSolver::BusCache::Device::answer(CircuitSolver &solver, const CircuitDocument &document,
                                                  const I2cRequest &request, const AsJson &asJson) const
{
    QMap<QString, CircuitModelState> &componentStates = solver.componentStates;
    const CircuitComponent &c = document.components.at(index);
    auto held = componentStates.constFind(c.id);
    const bool present = held != componentStates.constEnd();
    if (present && isFailedState(*held))
        return I2cAnswer();
    if (present && !componentStates.isDetached()) {
        solver.ownComponentStates();
        held = componentStates.constFind(c.id);
    }
    CircuitModelState &state =
        present && componentStates.isDetached() ? const_cast<CircuitModelState &>(*held) : componentStates[c.id];
    CircuitSolution scratch;
    scratch.voltages = solver.lastVoltages;
    context.component = &c;
    context.time = solver.time;
    context.state = &state;
    context.solution = &scratch;
    context.document = &document;
    I2cAnswer answer = solver.m_i2cOwn[0] ? digitalI2cAnswer(context, request)
                                          : i2cAnswerFrom(solver.m_i2c.digital(context, asJson()));
    if (!answer.given)
        answer = solver.m_i2cOwn[1] ? peripheralI2cAnswer(context, request)
                                    : i2cAnswerFrom(solver.m_i2c.peripheral(context, asJson()));
    return answer;
}

I2cReply CircuitSolver::transferI2c(const CircuitDocument &document, const QString &boardId, const I2cRequest &request)
{
    const I2cReply refusal;
    if (!request.accepted)
        return refusal;
    BusCache &bus = busCache(document);
    auto boardIt = bus.boards.find(boardId);
    if (boardIt == bus.boards.end()) {
        // What refuses the board holds while the tables do: they follow
        // the document and every failure mark.
        const CircuitComponent *board = document.component(boardId);
        const ComponentDefinition *boardDef = board ? componentDefinition(board->type) : nullptr;
        if (!boardDef || !isBoardModel(boardDef->model) || isFailed(boardId)) {
            BusCache::Board refused;
            refused.refused = true;
            boardIt = bus.boards.emplace(boardId, refused).first;
        }
    }
    if (boardIt != bus.boards.end() && boardIt->second.refused)
        return refusal;
    if (lastVoltages.isEmpty())
        return refusal;
    if (boardIt == bus.boards.end())
        boardIt = bus.boards.emplace(boardId, bus.board(*this, document, boardId)).first;
    if (boardIt->second.shorted)
        return refusal;
    const std::vector<BusCache::Device> &listed = *boardIt->second.devices;
    const int read = bus.readFor(lastVoltages);
    for (const BusCache::Device &device : listed)
        device.sink.read = size_t(read) * size_t(device.pinKeys.size());

    // The event as JSON for handlers that take it, made once when asked.
    QJsonObject json;
    bool jsonMade = false;
    const auto asJson = [&]() -> const QJsonObject & {
        if (!jsonMade)
            json = request.json ? (*request.json)() : i2cRequestJson(request);
        jsonMade = true;
        return json;
    };
    bool anyAck = false;
    bool settleNeeded = false;
    int byte = 255;
    for (const BusCache::Device &device : listed) {
        const I2cAnswer answer = device.answer(*this, document, request, asJson);
        if (answer.ack) {
            byte &= answer.data >= 0 ? answer.data : 255;
            anyAck = true;
            // A device that says its event changed nothing a solve reads
            // needs no settle: the committed state is what it would give.
            if (!answer.keepsPins)
                settleNeeded = true;
        }
    }
    I2cReply reply{anyAck, byte};
    if (settleNeeded) {
        const CircuitSolution settled = settle(document, lastInputs, lastPullups);
        if (!settled.ok)
            reply.ack = false;
    }
    return reply;
}

} // namespace studio::arduino
