// The request loop: each step request run through its cycles in slices,
// the pins published as they change, the step event written at its end;
// and runAvrHelper, which sets the board up and serves the requests.
#include "AvrHelper.h"

#include "AvrHelperState.h"
#include "AvrHelperText.h"

#include <QCoreApplication>

#include <algorithm>
#include <string_view>

namespace studio::arduino {

using namespace helper;

namespace {

constexpr int kNextStepSpinMicroseconds = 50;
// A studio asleep over a long step is forewarned this long before its end,
// by the speed of the last plain step, so that it is awake for the reply.
constexpr double kForewarnMicroseconds = 40;
double cyclesPerMicrosecond = 0; // 0: not yet measured

// How the helper ends: the exit code and the error to report, if any.
struct HelperExit
{
    int code = 0;
    QString text;
};

enum class NextRequest { Step, Handled, End };

// The next step request in `step`; serial requests are queued on the way.
NextRequest nextRequest(const GpioBridge &bridge, AvrStepRequest *step, HelperExit *ending)
{
    QJsonObject request;
    bool read = false; // a compact step line read as it stands
    if (!deferredCommands.isEmpty()) {
        request = deferredCommands.takeFirst();
    } else {
        QString text;
        QByteArray *line = nullptr;
        // After a reactive step the page, busy with its exchanges, may
        // ask for the next one at once.
        if (!readLine(&line, &text, bridge.reactive ? kNextStepSpinMicroseconds : 0)) {
            *ending = text.isEmpty() ? HelperExit{0, QString()} : HelperExit{1, text};
            return NextRequest::End;
        }
        read = parseAvrStepLine(std::string_view(line->constData(), size_t(line->size())), step);
        if (!read && !parseAvrRequestLine(*line, &request, &text)) {
            *ending = {1, text};
            return NextRequest::End;
        }
    }
    if (read)
        return NextRequest::Step;
    QString text;
    const QString op = opOf(request);
    if (op == QLatin1String("serial")) {
        if (!enqueueSerial(request, &text)) {
            *ending = {1, text};
            return NextRequest::End;
        }
        return NextRequest::Handled;
    }
    if (op != QLatin1String("step")) {
        error(tr("Неизвестная команда AVR."));
        *ending = {0, QString()};
        return NextRequest::End;
    }
    if (!parseAvrStepRequest(request, step, &text)) {
        *ending = {1, text};
        return NextRequest::End;
    }
    return NextRequest::Step;
}

// What the helper runs on, for the steps of the request loop.
struct HelperBoard
{
    avr_t *core;
    AvrClockPrescaler &prescaler;
    AvrPowerController *power;
    GpioBridge &bridge;
    const QList<AvrBoardPin> &pins;
};

// One step's progress through its cycles.
struct StepRun
{
    const AvrStepRequest &step;
    uint64_t start;
    uint64_t cycles;
    uint64_t target;
    uint64_t quantum;
    uint64_t now;
    bool yielded;
    uint64_t forewarnAt = UINT64_MAX;

    void forewarn()
    {
        if (now >= forewarnAt) {
            forewarnAt = UINT64_MAX;
            shared.forewarn();
        }
    }
};

// Source cycles the CPU may run before the step's end or its next quantum.
inline uint64_t cyclesRemaining(const StepRun &run, const GpioBridge &bridge)
{
    uint64_t remaining = run.target - run.now;
    if (bridge.reactive && run.quantum)
        remaining = std::min(remaining, run.quantum - std::min(run.now - bridge.lastCycle, run.quantum));
    return remaining;
}

inline bool exchangeLimitReached(const GpioBridge &bridge)
{
    return bridge.exchanges >= 2048 || twiRequestsThisStep >= 2048;
}

// Takes the step's inputs into the bridge before its first cycle.
bool beginStep(GpioBridge &bridge, const AvrStepRequest &step, uint64_t start, QString *text)
{
    twiRequestsThisStep = 0;
    bridge.lastCycle = start;
    bridge.reactive = step.reactive;
    bridge.logging = step.reactive && step.ioLog;
    if (step.paired) {
        bridge.heldPairs = step.pairs;
    } else {
        if (!checkAvrInputs(step.inputs, text))
            return false;
        bridge.heldPairs = AvrInputs::of(step.inputs);
    }
    bridge.exchanges = 0;
    gpioDirty = false;
    if (!applyInputs(&bridge, bridge.heldPairs)) {
        *text = bridgeError;
        return false;
    }
    return true;
}

// Narrows `remaining` to the power controller's next deadline; while the
// supply holds the CPU the clock runs on without it (false).
bool clampToPower(AvrPowerController *power, AvrClockPrescaler &prescaler, uint64_t now, uint64_t &remaining)
{
    auto clampTo = [&](bool armed, uint64_t deadline) {
        if (armed && deadline > now)
            remaining = std::min(remaining, deadline - now);
    };
    clampTo(power->bodArmed, power->bodDeadline);
    clampTo(power->resetArmed, power->resetDeadline);
    clampTo(power->startupArmed, power->startupDeadline);
    if (!power->held)
        return true;
    remaining = std::max<uint64_t>(remaining, 1);
    clampTo(power->bodArmed, power->bodDeadline);
    clampTo(power->resetArmed, power->resetDeadline);
    clampTo(power->startupArmed, power->startupDeadline);
    prescaler.baseCycles += remaining;
    return false;
}

// Runs CPU slices until an event needs the loop around; false when the CPU stopped or crashed.
bool runSlices(const HelperBoard &board, StepRun &run, uint64_t remaining)
{
    avr_t *core = board.core;
    AvrClockPrescaler &prescaler = board.prescaler;
    AvrPowerController *power = board.power;
    const GpioBridge &bridge = board.bridge;
    for (;;) {
        // CPU cycles of the divided clock, rounded up
        const int shift = prescaler.shift;
        uint64_t slice = (remaining + (uint64_t(1) << shift) - 1) >> shift;
        slice = std::clamp<uint64_t>(slice, 1, 256);
        core->burst_limit = slice;
        if (core->burst_budget > slice)
            core->burst_budget = slice;
        const int state = avr_run(core);
        const bool clockChange = prescaler.changePending();
        if (clockChange)
            prescaler.applyPending();
        if (state == cpu_Stopped || state == cpu_Done || state == cpu_Crashed)
            return false;
        // The next slice at once while the loop around has nothing to
        // do: no clock, pin or bridge event, the power controller
        // settled (its polls only note the sleep state), the quantum
        // not due and the step not done.
        if (clockChange || gpioDirty || !bridgeError.isEmpty() || (power && !power->settled))
            return true;
        run.now = prescaler.sourceCycles();
        run.forewarn();
        if (run.now - run.start >= run.cycles
            || (bridge.reactive && run.quantum && run.now - bridge.lastCycle >= run.quantum)
            || (run.step.allowPartial && exchangeLimitReached(bridge)))
            return true;
        if (power)
            power->poll();
        remaining = cyclesRemaining(run, bridge);
    }
}

// Runs the step's cycles, publishing the pins as they change. Kept out of
// runAvrHelper: inlined there, the slice loop keeps less in registers.
[[gnu::noinline]] bool runCycles(const HelperBoard &board, StepRun &run, QString *text)
{
    AvrPowerController *power = board.power;
    GpioBridge &bridge = board.bridge;
    for (;;) {
        if (run.now - run.start >= run.cycles) {
            run.yielded = false;
            return true;
        }
        if (power && power->poll()) {
            gpioDirty = true;
            bridge.publish(run.now, false);
        } else if (gpioDirty) {
            bridge.publish(run.now, false);
        }
        uint64_t remaining = cyclesRemaining(run, bridge);
        const bool ranCpu = !power || clampToPower(power, board.prescaler, run.now, remaining);
        if (ranCpu && !runSlices(board, run, remaining)) {
            *text = tr("Выполнение AVR остановлено или произошёл сбой прошивки.");
            return false;
        }
        run.now = board.prescaler.sourceCycles();
        run.forewarn();
        if (!bridgeError.isEmpty()) {
            *text = bridgeError;
            return false;
        }
        if (power && power->poll())
            gpioDirty = true;
        const bool due = bridge.reactive && run.quantum && run.now - bridge.lastCycle >= run.quantum;
        // the quantum's exchange goes to the studio
        if (due)
            busTable.valid = false;
        if (gpioDirty || due)
            bridge.publish(run.now, due);
        if (!bridgeError.isEmpty()) {
            *text = bridgeError;
            return false;
        }
        if (run.step.allowPartial && run.now - run.start < run.cycles && exchangeLimitReached(bridge))
            return true;
    }
}

// The step event: the pins at the step's end and the serial output it made.
void emitStepEvent(const HelperBoard &board, const StepRun &run)
{
    flushIoLog(&board.bridge);
    busTable.valid = false;
    flushBusLog();
    const IoSnapshot snap = avrIoSnapshot(board.core, board.pins, board.power);
    board.bridge.last = snap;
    static QByteArray line, base64;
    line.resize(0);
    base64 = serial.toBase64();
    const QByteArray &objects = ioObjects.of(snap);
    appendAvrStepEvent(
        line, double(run.now - board.bridge.lastCycle), std::string_view(objects.constData(), size_t(objects.size())),
        std::string_view(base64.constData(), size_t(base64.size())), double(run.now - run.start), run.yielded);
    writeOut(line);
    serial.clear();
}

// Runs one step request and answers it; false with the fault that ends the helper.
bool runStep(const HelperBoard &board, const AvrStepRequest &step, QString *text)
{
    const uint64_t start = board.prescaler.sourceCycles();
    if (!beginStep(board.bridge, step, start, text))
        return false;
    StepRun run{step, start, step.cycles, start + step.cycles, step.ioQuantumCycles, start, step.allowPartial};
    const int64_t startNs = sharedOn ? AvrSharedExchange::nowNs() : 0;
    if (sharedOn && cyclesPerMicrosecond > 0) {
        const double lead = cyclesPerMicrosecond * kForewarnMicroseconds;
        if (double(run.cycles) > lead)
            run.forewarnAt = run.target - uint64_t(lead);
    }
    if (!runCycles(board, run, text))
        return false;
    // the speed of a long step that waited for no reply
    if (sharedOn && board.bridge.exchanges == 0 && twiRequestsThisStep == 0 && run.now - start >= 10000) {
        const int64_t ns = AvrSharedExchange::nowNs() - startNs;
        if (ns > 0)
            cyclesPerMicrosecond = double(run.now - start) * 1000.0 / double(ns);
    }
    if (serialOverflow) {
        *text = tr("Переполнен вывод виртуального последовательного порта (64 КиБ за шаг).");
        return false;
    }
    emitStepEvent(board, run);
    return true;
}

// Answers requests until the input ends or a fault stops the helper.
HelperExit serveRequests(const HelperBoard &board)
{
    AvrStepRequest step;
    for (;;) {
        HelperExit ending;
        switch (nextRequest(board.bridge, &step, &ending)) {
        case NextRequest::End: return ending;
        case NextRequest::Handled: continue;
        case NextRequest::Step: break;
        }
        QString text;
        if (!runStep(board, step, &text))
            return {1, text};
    }
}

} // namespace

int runAvrHelper(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    HelperOptions options;
    if (!readOptions(args, &options))
        return 1;
    avr_t *core = createCore(options);
    if (!core)
        return 1;

    AvrFirmwareConfiguration config;
    QString loadError;
    if (!loadAvrFirmwareImage(options.elf, core, options.boardName, &config, &loadError))
        return finishCore(core, 1, loadError);
    const uint64_t effective = applyClockFuses(core, *options.board, config, options.frequency);

    AvrClockPrescaler prescaler(core, effective, (core->fuses[0] & 0x80) ? 0 : 3);
    AvrPowerController *power = nullptr;
    if (options.board->powerModel)
        power = new AvrPowerController(core, &prescaler, effective, config.lowFuseRecord || config.highFuseGiven);

    connectUart(core);
    if (!connectTwi(core, options, &prescaler)) {
        const int result = finishCore(core, 1, tr("Аппаратный интерфейс I2C выбранного AVR недоступен."));
        delete power;
        return result;
    }
    const QList<AvrBoardPin> pins = buildAvrBoardPins(options.boardName, core);
    watchPins(core, pins);

    GpioBridge bridge;
    bridge.core = core;
    bridge.pins = &pins;
    bridge.prescaler = &prescaler;
    bridge.power = power;
    bridge.last = avrIoSnapshot(core, pins, power);
    theBridge = &bridge;
    hookEdges(core, *options.board, &bridge);
    announceReady(args, options, pins, effective);

    const HelperExit ending = serveRequests({core, prescaler, power, bridge, pins});
    flushIoLog(&bridge);
    flushBusLog();
    // the power controller is a module of the core: detach it before freeing it
    const int result = finishCore(core, ending.code, ending.text);
    delete power;
    bridge.power = nullptr;
    return result;
}

} // namespace studio::arduino
