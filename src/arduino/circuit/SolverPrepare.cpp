// A solve's preparation: the nets and node numbers of the document, the parts'
// checks, and the sources they register.

#include "arduino/circuit/SolverInternals.h"

#include "core/Localization.h"
#include "arduino/components/ArduinoBoard.h"

namespace studio::arduino {

// Hands a source to the registration, or, while findChecks has capture set, only notes it as a
// step for replaySteps. An empty owner means the source's name is also the component id its pins
// are looked up under. The board's 5 V output needs the two apart: its name is the id with /5V
// added, but the pins 5V and GND belong to the bare id.
void SolveRun::registerSource(const QString &name, const QString &owner, const QString &plus, const QString &minus,
                              double volts, double resistance, double limit)
{
    const QString ownerId = owner.isEmpty() ? name : owner;
    // Nodes and contacts are looked up at capture time, so numberNodes must have run by then. A
    // step stays right as long as the tables do, because both come from the same node numbering.
    if (capture) {
        CheckStep step;
        step.source = true;
        step.name = name;
        step.owner = owner;
        step.plus = plus;
        step.minus = minus;
        step.plusNode = nodeIndex(ownerId, plus);
        step.minusNode = nodeIndex(ownerId, minus);
        step.plusContact = recordContact(ownerId, plus);
        step.minusContact = recordContact(ownerId, minus);
        step.volts = volts;
        step.resistance = resistance;
        step.limit = limit;
        capture->push_back(std::move(step));
        return;
    }
    registration.registerSource(name, owner, plus, minus, nodeIndex(ownerId, plus), nodeIndex(ownerId, minus), volts,
                                resistance, limit);
    // The message is cleared once passed on, so the test after the next registration sees that
    // registration's own outcome.
    if (!registration.message.isEmpty()) {
        record(registration.message);
        registration.message.clear();
    }
}

// The preparation's tables: what depends only on the document, the failure marks and
// the keys of the inputs and pull-ups.
bool SolveRun::buildTopology(CircuitSolution &early)
{
    // Running total over the whole document, breadboards included, which checkPartParameters tests
    // against the contact limit.
    int contactCount = 0;
    parts.reserve(document.components.size());
    for (const CircuitComponent &c : document.components) {
        if (!addPart(c, contactCount, early))
            return false;
    }
    // Wires are tested on the full document, before failed ones are dropped, so a burnt-out wire
    // with a missing end is still refused.
    for (const CircuitWire &w : document.wires) {
        if (!contacts.contains(pinKey(w.from)) || !contacts.contains(pinKey(w.to))) {
            early = fail(Localization::tr("Провод %1 подключён к отсутствующему выводу.").arg(w.id));
            return false;
        }
    }
    // The working document and its connections.
    working = withoutFailedWires(document, solver.wireStates);
    // joinNets tells wires from inner connections by this count: a connection whose index is below
    // it is a wire.
    wireCount = int(working.wires.size());
    connections = circuitConnections(working, true);
    joinNets();
    const int reference = referenceContact();
    // An empty circuit is a success, yet false is returned because there is nothing left to solve.
    // This test has to come before the one for a reference: with no contacts the reference is -1,
    // and an empty document would be answered with the missing ground message.
    if (contacts.isEmpty()) {
        early = CircuitSolution();
        early.ok = true;
        return false;
    }
    if (reference < 0) {
        early = fail(Localization::tr("Добавь землю или источник питания: у схемы нет опорного потенциала."));
        return false;
    }
    // The order matters from here: numberNodes needs the joined nets, and findChecks looks up
    // nodes while it captures the steps of boards and voltage sources.
    numberNodes(reference);
    findChecks();
    // The outcome of the checks is fixed when each listed entry is either replayed steps or a bare
    // message. One capacitor or signal generator that has not been refused makes this false, since
    // what it registers depends on the solve's length, the settle flag or the time. An empty list
    // counts as fixed.
    tables->checksFixed = std::all_of(tables->checked.begin(), tables->checked.end(), [](const auto &c) {
        return c.replayed || (!c.message.isEmpty() && !c.registers);
    });
    findNonlinearAndSupplies();
    orderRecords();
    listPartRoles();
    return true;
}

// A document component as a part with its contacts; false with the answer in
// early for one the solver cannot take.
bool SolveRun::addPart(const CircuitComponent &c, int &contactCount, CircuitSolution &early)
{
    const ComponentDefinition *def = componentDefinition(c.type);
    // The version must match exactly; an older or newer one is refused rather than adapted. An
    // unknown type has no title, so the message shows its raw type name.
    if (!def || !def->available || c.version != def->version) {
        early = fail(Localization::tr("Для компонента «%1» нет модели версии %2: %3")
                         .arg(def ? Localization::translate(def->title) : c.type, QString::number(c.version),
                              def ? Localization::translate(def->note) : Localization::tr("неизвестный компонент")));
        return false;
    }
    PartEntry part;
    // Points into the document's component list, so that storage must stay in place while the part
    // uses the pointer.
    part.component = &c;
    part.definition = def;
    part.parameters = mergedParameters(*def, c);
    if (!checkPartParameters(part, contactCount, early))
        return false;
    describePart(part);
    if (!addPartContacts(part, early))
        return false;
    // The part is added last, because addPartContacts uses the current size of parts as the index
    // this one is about to get.
    parts.push_back(std::move(part));
    return true;
}

// Finite numbers, the contact limit and a breadboard's fixed topology.
bool SolveRun::checkPartParameters(const PartEntry &part, int &contactCount, CircuitSolution &early)
{
    const ComponentDefinition *def = part.definition;
    for (auto it = part.parameters.begin(); it != part.parameters.end(); ++it) {
        if (it.value().isDouble() && !std::isfinite(it.value().toDouble())) {
            early = fail(Localization::tr("Параметр «%1» детали «%2» должен быть конечным числом.")
                             .arg(it.key(), Localization::translate(def->title)));
            return false;
        }
    }
    // The part's pins are counted before the test, so the document is refused at the part that
    // crosses the limit: 19990 contacts followed by a part of 20 pins gives 20010.
    contactCount += int(def->pins.size());
    if (contactCount > kContactLimit) {
        early = fail(Localization::tr("Слишком много контактов схемы: предел 20000."));
        return false;
    }
    if (def->model == QLatin1String("breadboard")) {
        // The comparison is with the definition's defaults, so repeating the default value in a
        // component is accepted. A key found in neither place compares equal too.
        for (const char *key : {"rows", "railSplitAt", "rails", "railHoles"}) {
            if (part.parameters.value(QLatin1String(key)) != def->defaults.value(QLatin1String(key))) {
                early = fail(Localization::tr(
                    "Топология макетной платы задаётся её моделью и не может изменяться параметрами."));
                return false;
            }
        }
    }
    return true;
}

// What the solve reads of a part's kind, models, pins, stress and values.
void SolveRun::describePart(PartEntry &part)
{
    const CircuitComponent &c = *part.component;
    const ComponentDefinition *def = part.definition;
    // The failure mark is copied into the part and so belongs to the tables. keptTablesHold
    // compares the marks for that reason, and a changed one leads to a rebuild.
    part.failed = solver.isFailed(c.id);
    part.kind = kindOf(def->model);
    part.families = familiesAct(c, *def);
    part.readsTracked = part.families && stampStateTracked(c, *def);
    part.pins = &solver.pinIndex(*def);
    {
        // A reduced context without state or solution, enough for rules that look at the
        // definition and parameters. It points at the parameters of a part that is moved into the
        // list later, so it must not outlive this block.
        CircuitModelContext rule;
        rule.component = &c;
        rule.definition = def;
        rule.parameters = &part.parameters;
        part.damageable = buildStressRecord(rule, {}, StressOptions{true, nullptr}).damageable;
        part.stressPlan = planStress(rule, def->pins.size() > kPinsCompared ? part.pins : nullptr);
    }
    readStampValues(part);
}

// A contact per pin, each its own set in the union-find.
bool SolveRun::addPartContacts(PartEntry &part, CircuitSolution &early)
{
    const CircuitComponent &c = *part.component;
    // A part's contacts are numbered in one run, so pin j is contact firstContact + j. If the
    // first part has three pins it takes 0 to 2 and the next part starts at 3. numberNodes and
    // orderRecords count on this.
    part.firstContact = int(contactKeys.size());
    for (const PinDefinition &p : part.definition->pins) {
        const QString key = pinKey({c.id, p.name});
        // Keys are made of component id and pin name, so a second component with the same id
        // collides on the first pin name they share. Letting it through would leave two contacts
        // under one key.
        if (contacts.contains(key)) {
            early = fail(Localization::tr("Повторяется идентификатор компонента: ") + c.id);
            return false;
        }
        const int index = int(contactKeys.size());
        contacts.insert(key, index);
        contactKeys.append(key);
        // A contact that is its own parent is the root of a set of one. contactKeys, parent and
        // contactPart grow together and share this index.
        parent.push_back(index);
        tables->contactPart.push_back(int(parts.size()));
    }
    return true;
}

// The nets: the contacts each connection joins, except the inner
// connections of a failed part.
void SolveRun::joinNets()
{
    // Runs parallel to connections; a pair left at -1, -1 marks a connection that joined nothing.
    ends.assign(connections.size(), {-1, -1});
    for (int i = 0; i < int(connections.size()); ++i) {
        const PinConnection &c = connections[i];
        const auto ia = contacts.constFind(pinKey(c.a));
        const auto ib = contacts.constFind(pinKey(c.b));
        if (ia == contacts.constEnd() || ib == contacts.constEnd())
            continue;
        // Wires join whatever they touch, failed ones having been dropped from the working
        // document already. An inner connection, with both ends on one component, is left out once
        // that component has failed, so its pins fall into separate nets unless something else
        // joins them.
        if (i < wireCount || c.a.component != c.b.component || !solver.isFailed(c.a.component)) {
            unite(*ia, *ib);
            ends[i] = {*ia, *ib};
        }
    }
}

// The contact at 0 V: the first ground, else the board's GND, a source's
// minus, a USB-powered micro:bit's GND or a multimeter's minus; -1 for none.
int SolveRun::referenceContact() const
{
    int reference = -1;
    // Only the first matching part is asked. If it lacks the pin the answer is -1 and later parts
    // of that kind are not tried; the search goes on with the next kind. A circuit with a battery
    // and a multimeter but no ground or board takes the battery's n as 0 V.
    const auto firstPin = [&](auto matches, const char *pin) {
        for (const PartEntry &p : parts) {
            if (!matches(p))
                continue;
            const auto it = contacts.constFind(pinKey({p.component->id, s(pin)}));
            return it == contacts.constEnd() ? -1 : *it;
        }
        return -1;
    };
    const auto model = [](const char *name) {
        return [name](const PartEntry &p) { return p.definition->model == QLatin1String(name); };
    };
    reference = firstPin(model("ground"), "gnd");
    if (reference < 0)
        reference = firstPin(model("arduino"), "GND");
    if (reference < 0)
        reference = firstPin(
            [](const PartEntry &p) {
                return isOneOf(p.definition->model, {"voltage-source", "signal-generator", "analog-solar-cell"});
            },
            "n");
    if (reference < 0)
        reference = firstPin(
            [](const PartEntry &p) {
                return p.definition->model.startsWith(QLatin1String("peripheral-microbit"))
                       && flag(p.parameters, "usbPowered", true);
            },
            "GND");
    if (reference < 0)
        reference = firstPin(model("multimeter"), "n");
    return reference;
}

// The used nets and their node numbers, the reference's net at -1, and
// each part's nodes.
void SolveRun::numberNodes(int reference)
{
    const int count = int(contactKeys.size());
    std::vector<char> used(count, 0);
    for (const PartEntry &p : parts) {
        // A breadboard does not make a net used by itself. Its empty rows therefore get no
        // unknown, which keeps the system small.
        if (p.definition->model == QLatin1String("breadboard"))
            continue;
        for (int j = 0; j < int(p.definition->pins.size()); ++j)
            used[findRoot(p.firstContact + j)] = 1;
    }
    // Copied before the nets reached through inputs and pull-ups are added. keptTablesHold later
    // runs keyOnlyRoots against this same base, and the comparison would mean nothing if the extra
    // nets were already in it.
    partUsed = used;
    keyRoots = keyOnlyRoots(contacts, parent, partUsed, inputs, pullups);
    for (const int root : keyRoots)
        used[root] = 1;
    // In this array -2 means not numbered yet, -1 the reference or an unused net, and 0 or more an
    // unknown. Just the entries at roots are filled in, so a contact must be looked up through
    // findRoot.
    rootNode.assign(count, -2);
    const int referenceRoot = findRoot(reference);
    rootNode[referenceRoot] = -1;
    // The reference's root is set beforehand and takes no number. Counting from 0, roots met in
    // the order reference, used, unused, used get -1, 0, -1, 1.
    for (int i = 0; i < count; ++i) {
        const int root = findRoot(i);
        if (rootNode[root] == -2)
            rootNode[root] = used[root] ? N++ : -1;
    }
    for (PartEntry &p : parts) {
        p.nodes.resize(p.definition->pins.size());
        for (int j = 0; j < int(p.nodes.size()); ++j)
            p.nodes[j] = rootNode[findRoot(p.firstContact + j)];
        // The name list may end early with a null entry, which stops the loop. The pins of the
        // built-in stamps are resolved here once so that partResults can read their voltages by
        // index.
        const auto &names = pinNames(p.kind);
        for (size_t j = 0; j < names.size() && names[j]; ++j) {
            p.stampNodes[j] = pinNode(p, *names[j]);
            p.stampPlaces[j] = pinPlace(p, *names[j]);
        }
    }
}

// Whether any part is nonlinear, and the stepper drivers' supply floors.
void SolveRun::findNonlinearAndSupplies()
{
    tables->nonlinear = false;
    tables->supplyFloors.clear();
    for (int i = 0; i < int(parts.size()); ++i) {
        const QString &m = parts[size_t(i)].definition->model;
        tables->nonlinear = tables->nonlinear || m.startsWith(QLatin1String("stepper-"))
                            || m.startsWith(QLatin1String("analog-mosfet-"))
                            || m.startsWith(QLatin1String("analog-bjt-"))
                            || isOneOf(m, {"analog-opamp", "analog-darlington", "analog-optocoupler",
                                           "analog-regulator", "peripheral-light-sensor"});
        // An entry holds the part's index, the floor and the pin it applies to. Other stepper
        // models count as nonlinear above but get no floor.
        if (m == QLatin1String("stepper-s2210"))
            tables->supplyFloors.emplace_back(i, 4.5, QStringLiteral("VM"));
        else if (m == QLatin1String("stepper-drv8825"))
            tables->supplyFloors.emplace_back(i, 8.2, QStringLiteral("VMOT"));
        else if (m == QLatin1String("stepper-a4988"))
            tables->supplyFloors.emplace_back(i, 8.0, QStringLiteral("VMOT"));
    }
}

// The parts by id and each one's pins by name, and the contacts in that
// order for the pin record.
void SolveRun::orderRecords()
{
    // Indices are sorted and the parts stay where they are, because contactPart and the kept
    // checks refer to parts by position. findById relies on this order matching the key order of a
    // QMap.
    tables->idOrder.resize(parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
        tables->idOrder[i] = int(i);
    std::stable_sort(tables->idOrder.begin(), tables->idOrder.end(),
                     [&](int a, int b) { return parts[size_t(a)].component->id < parts[size_t(b)].component->id; });
    tables->recordOrder.clear();
    for (const int index : tables->idOrder) {
        // For pins VCC and GND at contacts 4 and 5, namedPlaces becomes 1, 0 and recordOrder
        // receives 5, 4.
        PartEntry &p = parts[size_t(index)];
        const QList<PinDefinition> &pins = p.definition->pins;
        p.namedPlaces.resize(size_t(pins.size()));
        for (size_t j = 0; j < p.namedPlaces.size(); ++j)
            p.namedPlaces[j] = int(j);
        std::stable_sort(p.namedPlaces.begin(), p.namedPlaces.end(),
                         [&](int a, int b) { return pins.at(a).name < pins.at(b).name; });
        for (const int place : p.namedPlaces)
            tables->recordOrder.push_back(p.firstContact + place);
    }
}

// The parts with a held value, with models to update, and the ohmmeters.
void SolveRun::listPartRoles()
{
    tables->heldParts.clear();
    tables->modelParts.clear();
    for (int i = 0; i < int(parts.size()); ++i) {
        const PartEntry &p = parts[size_t(i)];
        if (p.kind == Kind::Capacitor || p.kind == Kind::Inductor)
            tables->heldParts.push_back(i);
        // Failed parts can be left out for good here, since a change of failure marks makes new
        // tables. The held parts and ohmmeters are listed whether failed or not.
        if (p.families && !p.failed)
            tables->modelParts.push_back(i);
    }
    tables->ohmmeterParts.clear();
    for (int i = 0; i < int(parts.size()); ++i) {
        if (parts[i].kind == Kind::Multimeter
            && text(parts[i].parameters, "mode", "voltage") == QLatin1String("resistance"))
            tables->ohmmeterParts.append(i);
    }
}

// Tells whether the tables of an earlier solve still describe this one: an equal document, the
// same failed parts and wires, and inputs and pull-ups whose keys lead to the same numbered nets.
// Their values do not matter. The cheap tests come first. Although const, it updates the memory of
// recent maps and key sets inside the stored topology.
bool SolveRun::keptTablesHold() const
{
    CircuitSolver::Topology *t = solver.m_topology.get();
    if (!t || !solver.m_memosEnabled)
        return false;
    if (!sameDocumentStorage(t->document, document)) {
        if (!(t->document == document))
            return false;
        // equal, its storage detached since: shared again, so the next look is cheap
        t->document = document;
    }
    // Failed parts lose their inner connections and failed wires are dropped, so a different set
    // of marks can mean different nets.
    if (!failedKeysAre(solver.componentStates, t->failedParts) || !failedKeysAre(solver.wireStates, t->failedWires))
        return false;
    // The maps that matched last first.
    for (int j = 0; j < CircuitSolver::Topology::kKeyedMaps; ++j) {
        // The search starts at the slot that matched last and wraps round: with four slots and the
        // last match in 2, the order is 2, 3, 0, 1.
        const int at = (t->keyedLast + j) % CircuitSolver::Topology::kKeyedMaps;
        const CircuitSolver::Topology::KeyedMaps &k = t->keyedMaps[size_t(at)];
        // The slot holds its own copy of each map, so a map changed since would have detached from
        // it. Shared storage therefore proves equal contents without looking at a single key.
        if (k.used && inputs.isSharedWith(k.inputs) && pullups.isSharedWith(k.pullups)) {
            t->keyedLast = at;
            return true;
        }
    }
    // Remembers the current maps in the next slot, replacing what was there, so that a later solve
    // given the same maps stops at the sharing test above.
    const auto keyed = [&] {
        t->keyedLast = t->nextKeyedMap;
        CircuitSolver::Topology::KeyedMaps &k = t->keyedMaps[size_t(t->nextKeyedMap)];
        t->nextKeyedMap = (t->nextKeyedMap + 1) % CircuitSolver::Topology::kKeyedMaps;
        k = {true, inputs, pullups};
        return true;
    };
    if (keysAre(inputs, t->inputKeys) && keysAre(pullups, t->pullupKeys))
        return keyed();
    for (int k = 0; k < t->keySetsUsed; ++k) {
        const auto &[in, pu] = t->keySets[size_t(k)];
        if (keysAre(inputs, in) && keysAre(pullups, pu))
            return keyed();
    }
    // These keys are new, but the numbering stands if they bring in the same extra nets. An input
    // added on a net that a part already uses changes nothing, while one on an otherwise unused
    // breadboard row needs a node of its own and so new tables.
    if (keyOnlyRoots(t->contacts, t->parent, t->partUsed, inputs, pullups) != t->keyRoots)
        return false;
    t->keySets[size_t(t->nextKeySet)] = {inputs.keys(), pullups.keys()};
    t->nextKeySet = (t->nextKeySet + 1) % CircuitSolver::Topology::kKeySets;
    // The count grows until the slots have been filled once. With four slots, storing into the
    // last wraps nextKeySet to 0 and the count becomes 4, where std::max then holds it.
    t->keySetsUsed = std::max(t->keySetsUsed, t->nextKeySet == 0 ? CircuitSolver::Topology::kKeySets : t->nextKeySet);
    return keyed();
}

// Saves beside the tables what keptTablesHold compares them with, and hands them to the solver.
// prepare calls this only after buildTopology has succeeded, so tables cut short by an error are
// not taken over.
void SolveRun::storeTopology()
{
    CircuitSolver::Topology &t = *tables;
    t.document = document;
    t.failedParts = failedKeys(solver.componentStates);
    t.failedWires = failedKeys(solver.wireStates);
    t.inputKeys = inputs.keys();
    t.pullupKeys = pullups.keys();
    solver.m_topology = tables;
}

// Returns false with the answer in early when the solve ends here. Errors in the step and the
// tables end it at once; those from part checks, inputs and pull-ups are gathered through record
// and answered together afterwards.
bool SolveRun::prepare(CircuitSolution &early)
{
    // 1. The step.
    if (!std::isfinite(dt) || dt < 0) {
        early = fail(Localization::tr("Некорректный шаг расчёта схемы."));
        return false;
    }
    // With restored tables the build is skipped, but the checks and registrations below still run,
    // as they belong to the single solve.
    if (!restored) {
        A.forget();
        if (!buildTopology(early))
            return false;
        storeTopology();
    }
    // Kept parts carry pointers into maps of an earlier solve, whose entries may have moved or
    // gone. They are cleared here and found again by findStates and findRecords.
    for (PartEntry &p : parts) {
        p.state = nullptr;
        p.record = nullptr;
    }
    // 4. Ohmmeters (found with the tables: they read only the parameters).
    if (!tables->ohmmeterParts.isEmpty())
        presolveOhmmeters(tables->ohmmeterParts);
    // 10. Part checks and sources.
    registration.dt = dt;
    registration.settling = solver.settling;
    checkParts();
    // 11. Inputs and pull-ups.
    // An empty map has nothing to check (and shares with an empty slot).
    const auto checkPins = [&](auto &checked, KeyPlaces &places, const QMap<QString, double> &pins,
                               const char *reason) {
        // A map that has passed before is not walked again. Just sound maps are remembered, so a
        // bad one is reported at each solve that gets it.
        if (checked.hold(pins))
            return;
        bool sound = true;
        size_t j = 0;
        for (auto it = pins.begin(); it != pins.end(); ++it) {
            // A node of -2 means the key names no contact. The running index j gives keyPlace the
            // key's position in the map, which goes along with the key itself.
            if (keyPlace(places, j++, it.key()).node == -2 || !std::isfinite(it.value())) {
                record(Localization::tr(reason) + it.key());
                sound = false;
            }
        }
        if (sound)
            checked.add(pins);
    };
    checkPins(tables->checkedInputs, tables->inputPlaces, inputs, "Недопустимый контакт внешнего сигнала: ");
    checkPins(tables->checkedPullups, tables->pullupPlaces, pullups, "Недопустимый контакт подтяжки: ");
    // 12, 13.
    if (!recorded.isEmpty()) {
        early = fail(recorded);
        return false;
    }
    // Each registered source adds one unknown to those of the nodes, so 5 nodes and 2 sources make
    // 7. The limit is on this sum, and a circuit can reach it with fewer nodes than the message
    // names.
    U = N + int(registration.sources.size());
    if (U > kUnknownLimit) {
        early = fail(Localization::tr("Схема превышает ограничение текущего решателя: 1200 узлов."));
        return false;
    }
    return true;
}

namespace {

// Calls found(part, entry) for each part whose id has an entry in map, in one
// pass over both in id order. A key made from an id shares its characters,
// which settles most steps without a comparison.
template <typename Value, typename Found>
void findById(QMap<QString, Value> &map, const std::vector<int> &idOrder, std::vector<PartEntry> &parts, Found found)
{
    if (map.isEmpty())
        return;
    // The non-const begin detaches a shared map first, so the entries handed to found belong to
    // this map and can be written through. They stay good while their entries remain in it and it
    // is not detached again.
    auto it = map.begin();
    const auto end = map.end();
    // Traced for parts a, c, d and keys b, c, d: for a the key b is already past it, so a has no
    // entry and the iterator stays. For c the key b is skipped and c found, then d is found and
    // the map is used up.
    for (const int index : idOrder) {
        PartEntry &part = parts[size_t(index)];
        const QString &id = part.component->id;
        if (!sharesCharacters(it.key(), id)) {
            while (it != end && it.key() < id)
                ++it;
            if (it == end)
                return;
            if (it.key() != id)
                continue;
        }
        // Ids are distinct: the next part's id comes after this key.
        found(part, it.value());
        // Leaving at the end here guarantees that the next round can read it.key() without testing
        // the iterator first.
        if (++it == end)
            return;
    }
}

} // namespace

// Each part's entry in componentStates where it has one; the others are
// made on first use as before.
void SolveRun::findStates()
{
    // Parts without an entry are not touched, so they keep the null that prepare gave them.
    findById(solver.componentStates, tables->idOrder, parts,
             [](PartEntry &part, CircuitModelState &state) { part.state = &state; });
}

// Each part's entry in the pin record where it has one, else none.
void SolveRun::findRecords()
{
    // Cleared here as well, so that a part whose entry is missing from the current pin record does
    // not keep a pointer to an earlier one.
    for (PartEntry &part : parts)
        part.record = nullptr;
    findById(pinRecord, tables->idOrder, parts,
             [](PartEntry &part, QMap<QString, double> &pins) { part.record = &pins; });
}

// Decides for each ohmmeter whether the circuit around it is live, by solving a copy in which the
// meters measure voltage. Since that copy has no ohmmeters left, the inner solve does not come
// back here and the recursion ends after one level. ohmmeterResults reads the outcome by part id.
void SolveRun::presolveOhmmeters(const QList<int> &meters)
{
    // On a copy with the meters as voltmeters, in a fresh solver that knows
    // only what has burnt out: failed parts and wires stay out there too.
    CircuitDocument copy = document;
    for (int i : meters) {
        if (CircuitComponent *c = copy.mutableComponent(parts[i].component->id))
            c->parameters.insert(QStringLiteral("mode"), QStringLiteral("voltage"));
    }
    CircuitSolver fresh;
    for (auto it = solver.componentStates.constBegin(); it != solver.componentStates.constEnd(); ++it) {
        // The bare mark is copied, not the rest of the state: motor angles and the like have no
        // say in whether the circuit is powered.
        if (isFailedState(*it))
            fresh.componentStates[it.key()].values.insert(kDamageFailedKey, 1);
    }
    for (auto it = solver.wireStates.constBegin(); it != solver.wireStates.constEnd(); ++it) {
        if (isFailedState(*it))
            fresh.wireStates[it.key()].values.insert(kDamageFailedKey, 1);
    }
    // A length of 0 asks for the circuit at rest, with the same inputs and pull-ups as the real
    // solve.
    const CircuitSolution pre = fresh.solve(copy, inputs, 0, pullups);
    for (int i : meters) {
        const QString id = parts[i].component->id;
        const double v =
            pre.voltages.value(id + QStringLiteral(":p"), 0.0) - pre.voltages.value(id + QStringLiteral(":n"), 0.0);
        // More than 10 mV across the meter, in either direction, counts as powered: 0.02 V does
        // and 0.005 V does not. A failed inner solve counts as powered too, so the reading is
        // marked invalid instead of showing a resistance that nothing backs.
        ohmmeterPowered.insert(id, !pre.ok || std::fabs(v) > 0.01);
    }
}

// The parts whose checks read more than their parameters: the solve's
// length, the settle flag, the time, or other parts (sources are registered).
bool checksPerSolve(const PartEntry &p)
{
    const QString &m = p.definition->model;
    return p.kind == Kind::Other
           && (m == QLatin1String("voltage-source") || m == QLatin1String("signal-generator") || isBoardModel(m));
}

// Boards and voltage sources: their checks read the parameters, the board
// profile, other parts' parameters and failure marks, and nodes.
bool checksReadTables(const PartEntry &p)
{
    const QString &m = p.definition->model;
    return p.kind == Kind::Other && (m == QLatin1String("voltage-source") || isBoardModel(m));
}

// Capacitors and inductors check only their parameters; what they register
// depends on the solve's length and the settle flag.
bool registersPerSolve(const PartEntry &p)
{
    return p.kind == Kind::Inductor || p.kind == Kind::Capacitor;
}

// Sorts the parts by how much of their check must be repeated. Boards and voltage sources are
// captured as steps, signal generators are checked anew at each solve, and the rest leave a
// message or a note that they register. A part with neither is not listed, which spares later
// solves from visiting it.
void SolveRun::findChecks()
{
    // recorded is borrowed to catch each part's message separately and put back at the end. The
    // messages count when checkParts goes through the list.
    const QString before = recorded;
    tables->checked.clear();
    for (int i = 0; i < int(parts.size()); ++i) {
        PartEntry &part = parts[size_t(i)];
        if (checksReadTables(part)) {
            CircuitSolver::Topology::Check check;
            check.index = i;
            check.replayed = true;
            // Points into the local entry, so it has to be reset before that entry is moved into
            // the list.
            capture = &check.steps;
            checkPart(part);
            capture = nullptr;
            tables->checked.push_back(std::move(check));
            continue;
        }
        // Boards and voltage sources were taken above, so this is reached by signal generators.
        // The empty message with both flags false is what makes checkParts run the whole check
        // again.
        if (checksPerSolve(part)) {
            tables->checked.push_back({i, QString(), false, false, {}});
            continue;
        }
        recorded.clear();
        const bool registers = registersPerSolve(part) && !part.failed;
        // Makes checkPart stop after the value checks, so that no capacitor or inductor source is
        // registered while the tables are being made.
        parametersOnly = registersPerSolve(part);
        checkPart(part);
        parametersOnly = false;
        if (!recorded.isEmpty() || registers)
            tables->checked.push_back({i, recorded, registers, false, {}});
    }
    recorded = before;
}

// Repeats captured checks in their original order, so messages and sources come out as checkPart
// would have given them.
void SolveRun::replaySteps(const std::vector<CheckStep> &steps)
{
    for (const CheckStep &step : steps) {
        if (!step.source) {
            record(step.message);
            continue;
        }
        // The registration may turn a source down. Comparing the count shows whether the last
        // source is really the one from this step before its contacts are written.
        const qsizetype before = registration.sources.size();
        registration.registerSource(step.name, step.owner, step.plus, step.minus, step.plusNode, step.minusNode,
                                    step.volts, step.resistance, step.limit);
        if (registration.sources.size() > before) {
            SourceBranch &made = registration.sources.last();
            made.positiveContact = step.plusContact;
            made.negativeContact = step.minusContact;
        }
        if (!registration.message.isEmpty()) {
            record(registration.message);
            registration.message.clear();
        }
    }
}

// Brings the registration to the state that checking each part would give. When the checks are
// fixed, the first solve of each kind stores its sources and messages and later ones copy them.
// Otherwise the list is walked in part order, which keeps the sources in the same order from solve
// to solve.
void SolveRun::checkParts()
{
    CircuitSolver::Topology::Registered *fixed = nullptr;
    if (tables->checksFixed) {
        // Slot 1 serves solves with a length or a settle, slot 0 the plain solve at rest.
        fixed = &tables->registered[dt > 0 || solver.settling ? 1 : 0];
        if (fixed->valid) {
            // This replaces the list instead of adding to it, so nothing may be registered ahead
            // of checkParts.
            registration.sources = fixed->sources;
            if (!fixed->recorded.isEmpty())
                record(fixed->recorded);
            return;
        }
    }
    for (const auto &[index, message, registers, replayed, steps] : tables->checked) {
        if (replayed) {
            replaySteps(steps);
            continue;
        }
        if (message.isEmpty() && !registers) {
            checkPart(parts[size_t(index)]);
            continue;
        }
        // An entry can have both: a capacitor with a bad value is reported and still goes on to
        // registerStored.
        if (!message.isEmpty())
            record(message);
        if (registers)
            registerStored(parts[size_t(index)]);
    }
    if (fixed) {
        fixed->valid = true;
        fixed->sources = registration.sources;
        fixed->recorded = recorded;
    }
}

void SolveRun::registerStored(const PartEntry &p)
{
    const QString &id = p.component->id;
    if (p.kind == Kind::Inductor && dt == 0 && !solver.settling)
        registerSource(id, {}, QStringLiteral("p"), QStringLiteral("n"), 0, 0, 0);
    if (p.kind == Kind::Capacitor && dt == 0 && solver.settling) {
        const auto it = solver.capacitorVoltages.constFind(id);
        const double v = it != solver.capacitorVoltages.constEnd() ? *it : number(p.parameters, "initialVoltage", 0);
        registerSource(id, {}, QStringLiteral("p"), QStringLiteral("n"), v, 0, 0);
    }
}

// Runs a part's checks from the general to the particular. Value parameters come first because
// they are checked for failed parts too; a failed part then stops, so it registers no source.
void SolveRun::checkPart(PartEntry &p)
{
    checkValueParameters(p);
    if (p.failed || parametersOnly)
        return;
    registerStored(p);
    checkBuiltInParameters(p);
    // The checks below are of models without a built-in stamp.
    if (p.kind != Kind::Other)
        return;
    const QString &m = p.definition->model;
    if (m == QLatin1String("voltage-source"))
        checkVoltageSource(p);
    // A disabled generator is not checked at all, whereas a voltage source is checked either way
    // and only its registration depends on being enabled.
    if (m == QLatin1String("signal-generator") && flag(p.parameters, "enabled", true))
        checkSignalGenerator(p);
    if (isBoardModel(m) && flag(p.parameters, "usbPowered", true))
        checkBoardSupply(p);
}

// The values of resistors, capacitors and inductors, checked even for a failed part.
void SolveRun::checkValueParameters(const PartEntry &p)
{
    const QString &id = p.component->id;
    const QJsonObject &par = p.parameters;
    const Kind kind = p.kind;
    if ((kind == Kind::Resistor || kind == Kind::Potentiometer) && !isPositiveParameter(par, "resistance", true, 1000))
        record(Localization::tr("Сопротивление должно быть положительным: ") + id);
    // The rating is checked only when the parameter is present, as a resistor may have none.
    if (kind == Kind::Resistor && par.contains(QLatin1String("powerRating"))
        && !isPositiveParameter(par, "powerRating", true, 5))
        record(Localization::tr("Допустимая мощность резистора должна быть положительной: ") + id);
    if (kind == Kind::Capacitor && !isPositiveParameter(par, "capacitance", true, 1e-6))
        record(Localization::tr("Ёмкость должна быть положительной: ") + id);
    if (kind == Kind::Inductor && !isPositiveParameter(par, "inductance", true, 0.001))
        record(Localization::tr("Индуктивность должна быть положительной: ") + id);
}

// The diodes', the potentiometer's and the multimeter's parameters.
void SolveRun::checkBuiltInParameters(const PartEntry &p)
{
    const QString &id = p.component->id;
    const QJsonObject &par = p.parameters;
    const Kind kind = p.kind;
    if ((kind == Kind::Led || kind == Kind::Diode || kind == Kind::Zener)
        && (!isPositiveParameter(par, "forwardVoltage", false, kind == Kind::Led ? 2.0 : 0.7)
            || !isPositiveParameter(par, "onResistance", true, 10)))
        record(Localization::tr("Некорректные параметры диода: ") + id);
    if (kind == Kind::Zener && !isPositiveParameter(par, "zenerVoltage", true, 5.1))
        record(Localization::tr("Напряжение стабилизации должно быть положительным: ") + id);
    if (kind == Kind::Potentiometer) {
        const double pos = number(par, "position", 0.5);
        // The finite test is needed on its own: NaN compares false with both bounds and would
        // otherwise pass.
        if (!std::isfinite(pos) || pos < 0 || pos > 1)
            record(Localization::tr("Положение потенциометра должно быть в диапазоне 0…1."));
    }
    if (kind == Kind::Multimeter && !isOneOf(text(par, "mode", "voltage"), {"voltage", "current", "resistance"}))
        record(Localization::tr("Мультиметр: выбери напряжение, ток или сопротивление."));
}

void SolveRun::checkVoltageSource(const PartEntry &p)
{
    const QString &id = p.component->id;
    const QJsonObject &par = p.parameters;
    const double v = number(par, "voltage", 5);
    // Other component types may share this model. They have no current limit, so theirs is passed
    // as 0 and the limit parameter is not checked.
    const bool ownType = p.component->type == QLatin1String("voltage-source");
    const double limit = ownType ? number(par, "currentLimit", 2) : 0;
    // The branches exclude each other, so a source gives at most one message, and one with a bad
    // value is not registered.
    if (!std::isfinite(v) || std::fabs(v) > 100000)
        record(Localization::tr("Недопустимое напряжение источника: ") + id);
    else if (ownType && (!isPositiveParameter(par, "currentLimit", true, 2) || limit > 1000))
        record(Localization::tr("Ограничение тока должно быть положительным: ") + id);
    else if (flag(par, "enabled", true))
        registerSource(id, {}, QStringLiteral("p"), QStringLiteral("n"), v, 0, limit);
}

// An enabled generator: its parameters checked, its source at the step's end.
void SolveRun::checkSignalGenerator(const PartEntry &p)
{
    const QJsonObject &par = p.parameters;
    const double f = number(par, "frequency", 1);
    const double a = number(par, "amplitude", 2.5);
    const double o = number(par, "offset", 2.5);
    const double r = number(par, "outputResistance", 50);
    const QString w = text(par, "waveform", "sine");
    if (!isPositiveParameter(par, "frequency", true, 1) || f > 1e8 || !isPositiveParameter(par, "amplitude", false, 2.5)
        || a > 100000 || !std::isfinite(o) || std::fabs(o) > 100000
        || !isPositiveParameter(par, "outputResistance", false, 50) || !isOneOf(w, {"sine", "square", "triangle"})) {
        record(Localization::tr("Недопустимые параметры генератора сигналов."));
        return;
    }
    // The voltage below depends on both the time and the length, and these flags tell the rest of
    // the solve that they were looked at.
    timeRead = true;
    dtRead = true;
    // The phase is counted in whole turns at the end of the step. At 2 Hz with time 0.5 and dt
    // 0.125 it is 1.25, so frac is 0.25. Sine and square then give 1 and triangle 0; with
    // amplitude and offset both 2.5 that makes 5 V, 5 V and 2.5 V.
    const double phase = (solver.time + dt) * f;
    const double frac = phase - std::floor(phase);
    double shape = std::sin(2 * M_PI * phase);
    if (w == QLatin1String("square"))
        shape = frac < 0.5 ? 1 : -1;
    else if (w == QLatin1String("triangle"))
        shape = 1 - 4 * std::fabs(frac - 0.5);
    registerSource(p.component->id, {}, QStringLiteral("p"), QStringLiteral("n"), a * shape + o, r, 0);
}

// A USB-powered board: its profile checked, its 5 V (unless an enabled
// voltage source feeds 5V–GND) and 3.3 V outputs registered.
void SolveRun::checkBoardSupply(const PartEntry &p)
{
    const QString &id = p.component->id;
    // A board name that is not recognised is treated as an Uno.
    const ArduinoBoard board = arduinoBoardOf(document.board).value_or(ArduinoBoard::Uno);
    if (p.component->type != QLatin1String(arduinoBoardTraits(board).componentType))
        record(Localization::tr("Плата на схеме не совпадает с выбранным профилем Arduino."));
    // Both feeds are registered with no resistance. Two such sources across the same pair of nodes
    // would leave the system contradictory or without a unique answer, so the board's 5 V gives
    // way to the outside one. The 3.3 V output is registered regardless.
    if (!fedFromOutside(id))
        registerSource(id + QStringLiteral("/5V"), id, QStringLiteral("5V"), QStringLiteral("GND"), 5.0, 0, 0);
    registerSource(id + QStringLiteral("/3V3"), id, QStringLiteral("3V3"), QStringLiteral("GND"), 3.3, 0, 0);
}

// Whether an enabled, unfailed voltage source other than the board joins its 5V and GND.
bool SolveRun::fedFromOutside(const QString &id)
{
    // Nodes are compared, not wires, so a supply reaching the pins through a breadboard counts
    // too.
    const int v5 = nodeIndex(id, QStringLiteral("5V"));
    const int gnd = nodeIndex(id, QStringLiteral("GND"));
    bool external = false;
    for (const PartEntry &o : parts) {
        if (o.component->id == id || o.definition->model != QLatin1String("voltage-source")
            || !flag(o.parameters, "enabled", true) || o.failed)
            continue;
        const int op = nodeIndex(o.component->id, QStringLiteral("p"));
        const int on = nodeIndex(o.component->id, QStringLiteral("n"));
        // Either polarity matches, and the voltage is not looked at. With 5V at node 3 and GND at
        // -1, a source with p and n at 3 and -1 or at -1 and 3 counts, while one from 5V to some
        // other net does not.
        external = external || (op == v5 && on == gnd) || (on == v5 && op == gnd);
    }
    return external;
}

} // namespace studio::arduino
