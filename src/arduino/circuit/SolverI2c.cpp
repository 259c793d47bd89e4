// I2C bus events carried across the circuit to the devices on the bus net.

#include "arduino/circuit/SolverInternals.h"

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
        if (!boardDef || boardDef->model != QLatin1String("arduino") || isFailed(boardId)) {
            BusCache::Board refused;
            refused.refused = true;
            boardIt = bus.boards.emplace(boardId, refused).first;
        }
    }
    if (boardIt != bus.boards.end() && boardIt->second.refused)
        return refusal;
    if (lastVoltages.isEmpty())
        return refusal;
    if (boardIt == bus.boards.end()) {
        const CircuitComponent *board = document.component(boardId);
        const bool mega = board->type == QLatin1String("arduino-mega");
        const QString sdaPin = mega ? QStringLiteral("D20") : QStringLiteral("A4");
        const QString sclPin = mega ? QStringLiteral("D21") : QStringLiteral("A5");
        const QSet<QString> &sda = *busNet(bus, boardId, sdaPin);
        const QSet<QString> &scl = *busNet(bus, boardId, sclPin);
        BusCache::Board entry;
        entry.shorted = sda.contains(pinKey({boardId, sclPin}));
        if (!entry.shorted) {
            // The parts whose SDA and SCL pins are on these nets, found once
            // per bus tables; whether one has failed is asked at each event.
            const QString sdaKey = pinKey({boardId, sdaPin});
            auto listed = bus.devices.find(sdaKey);
            if (listed == bus.devices.end()) {
                std::vector<BusCache::Device> found;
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
                    BusCache::Device device{i, def, std::move(parameters), {}, {}, {}, {}};
                    for (const PinDefinition &pin : def->pins)
                        device.pinKeys.append(c.id + QLatin1Char(':') + pin.name);
                    found.push_back(std::move(device));
                }
                listed = bus.devices.emplace(sdaKey, std::move(found)).first;
                // The devices stay put from here on: their contexts may point at them.
                for (BusCache::Device &device : listed->second) {
                    device.sink.voltages = &lastVoltages;
                    device.sink.keys = &device.pinKeys;
                    const size_t kept = size_t(BusCache::kReads + 1) * size_t(device.pinKeys.size());
                    device.sink.values.assign(kept, 0.0);
                    device.sink.known.assign(kept, 0);
                    CircuitModelContext &context = device.context;
                    context.definition = device.definition;
                    context.parameters = &device.parameters;
                    context.dt = 0;
                    // One key buffer per device: a handler may ask for a few pins by name.
                    const QString &id = document.components.at(device.index).id;
                    context.potential = [this, key = QString(id + QLatin1Char(':')),
                                         stem = id.size() + 1](const QString &pin) mutable {
                        key.truncate(stem);
                        key += pin;
                        return lastVoltages.value(key, 0.0);
                    };
                    context.stampConductance = [](const QString &, const QString &, double) {};
                    context.stampCurrent = [](const QString &, const QString &, double) {};
                    context.stampControlledCurrent = [](const QString &, const QString &, const QString &,
                                                        const QString &, double) {};
                    context.slot = &device.slot;
                    context.sink = &device.sink;
                }
            }
            entry.devices = &listed->second;
        }
        boardIt = bus.boards.emplace(boardId, entry).first;
    }
    if (boardIt->second.shorted)
        return refusal;
    const std::vector<BusCache::Device> &listed = *boardIt->second.devices;
    // Potentials read at an earlier event hold while the voltages are the
    // same map (held here, so not written in place); the handlers only read.
    int read = 0;
    while (read < BusCache::kReads
           && (bus.voltagesRead[read].isEmpty() || !bus.voltagesRead[read].isSharedWith(lastVoltages)))
        ++read;
    if (read == BusCache::kReads) {
        if (!lastVoltages.isDetached()) {
            read = bus.nextRead;
            bus.nextRead = (bus.nextRead + 1) % BusCache::kReads;
            bus.voltagesRead[read] = lastVoltages;
        }
        bus.forgetRead(read);
    }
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
        const CircuitComponent &c = document.components.at(device.index);
        // A failed part's state is not touched: a write access would detach
        // the shared states and drop the records that hold them. A working
        // one's is: found once, and written through where the states are
        // not shared (as the write access would find it).
        const auto held = componentStates.constFind(c.id);
        const bool present = held != componentStates.constEnd();
        if (present && isFailedState(*held))
            continue;
        CircuitModelState &state =
            present && componentStates.isDetached() ? const_cast<CircuitModelState &>(*held) : componentStates[c.id];
        CircuitSolution scratch;
        scratch.voltages = lastVoltages;
        const CircuitModelContext &context = device.context;
        device.context.component = &c;
        device.context.time = time;
        device.context.state = &state;
        device.context.solution = &scratch;
        device.context.document = &document;
        I2cAnswer answer =
            m_i2cOwn[0] ? digitalI2cAnswer(context, request) : i2cAnswerFrom(m_i2c.digital(context, asJson()));
        if (!answer.given)
            answer = m_i2cOwn[1] ? peripheralI2cAnswer(context, request)
                                 : i2cAnswerFrom(m_i2c.peripheral(context, asJson()));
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
