// The display of every solution: LEDs, scope, part and wire items, the
// readings table and the run's display hold.
#include "arduino/components/ComponentDefinition.h"
#include "arduino/workspace/CircuitScope.h"
#include "arduino/workspace/CircuitWorkspaceImpl.h"
#include "arduino/workspace/SceneItems.h"
#include "arduino/workspace/ScopeText.h"
#include "arduino/workspace/WorkspaceFormat.h"
#include "core/Clock.h"
#include "core/Localization.h"

#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace studio::arduino {

// Takes every solution into the run and turns it into what the page shows. applySimulationState
// hands it to the run core, and finishSolution updates LED levels and the scope, then shows the
// solution or holds it back. A held one is shown later from lastSolution, so solutions that come
// faster than frames cost one repaint. While a view paints, paintingView can move the exchange
// with the helper to another thread. runApart then marks that timers and widgets must be left
// alone, and such work waits until the paint is over.
QString CircuitWorkspace::Impl::pinLabel(const PinRef &pin) const
{
    const CircuitComponent *component = document.component(pin.component);
    const ComponentDefinition *definition = component ? componentDefinition(component->type) : nullptr;
    if (definition)
        for (const PinDefinition &p : definition->pins)
            if (p.name == pin.pin)
                return p.label;
    // An unknown component or pin is shown by its raw pin name.
    return pin.pin;
}

// Empty when the id names no known component, as with a wire's key, so callers that need a name
// bring their own fallback.
QString CircuitWorkspace::Impl::componentTitle(const QString &id) const
{
    const CircuitComponent *component = document.component(id);
    const ComponentDefinition *definition = component ? componentDefinition(component->type) : nullptr;
    return definition ? Localization::translate(definition->title) : QString();
}

// Moves the animation time of the failed parts on, and stops its timer once a pass finds none.
// While the owner is hidden the timer and clock keep running, so the animation picks up at the
// current time.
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

// The run's watched parts made again from the items: the probes and LEDs.
void CircuitWorkspace::Impl::watchRunParts()
{
    QList<CircuitRunCore::Watched> parts;
    for (auto it = partItems.constBegin(); it != partItems.constEnd(); ++it) {
        const PartItem *item = it.value();
        if (!item || !item->definition)
            continue;
        const bool led = item->definition->model == QLatin1String("led");
        if (item->probeIndex >= 0 || led)
            parts.append({it.key(), item->probeIndex >= 0, led});
    }
    // This copy shares its data with partItems until an item is added or removed, which is how
    // watchAgain notices a change.
    watchedFrom = partItems;
    watchedMade = true;
    run.watch(std::move(parts));
}

void CircuitWorkspace::Impl::applySimulationState(const CircuitSolution &solution, bool settle, double dt)
{
    // The solution is captured by value because the deferred call runs in a later turn, when the
    // reference may no longer be good.
    if (runApart && !solution.ok) {
        // shown and stopped on the page's thread, as a failed solve is
        deferApart([this, failed = solution, settle, dt] { applySimulationState(failed, settle, dt); });
        return;
    }
    // a state held back is shown before a failed solve stops the run
    if (!solution.ok)
        flushRunDisplay();
    if (solution.ok)
        watchAgain();
    // A key is passed only in a run with a board in the circuit. boardComponents() also makes the
    // failure keys anew when its cache is out of date, so it has to be called before they are
    // read.
    const QString *failedKey =
        solution.ok && simulationRunning && !boardComponents().isEmpty() ? &runBoardFailedKey : nullptr;
    const CircuitRunCore::Step step = run.take(solution, failedKey, runBoardFailedKeys);
    // The board's inputs were read from the previous solution; the next refreshRunInputs has to
    // look at this one.
    runInputsCurrent = false;
    if (runApart && step == CircuitRunCore::Step::BoardFailed) {
        // Only the finishing is put off, since the solution has been taken already and must not be
        // taken twice. The later call reads lastSolution instead of the reference.
        deferApart([this, settle, dt] { finishSolution(CircuitRunCore::Step::BoardFailed, lastSolution, settle, dt); });
        return;
    }
    finishSolution(step, solution, settle, dt);
}

void CircuitWorkspace::Impl::watchAgain()
{
    // Compares the shared data pointer, not the contents, so the check stays cheap enough to make
    // for every solution.
    if (!watchedMade || !partItems.isSharedWith(watchedFrom))
        watchRunParts();
}

void CircuitWorkspace::Impl::finishSolution(CircuitRunCore::Step step, const CircuitSolution &solution, bool settle,
                                            double dt)
{
    if (step == CircuitRunCore::Step::Failed) {
        stopOnFailedSolve(solution);
        return;
    }
    QString damage;
    if (step == CircuitRunCore::Step::BoardFailed) {
        // Order matters here. stopSimulation shows a pending solution, so the pending one is
        // dropped first, or it would appear without the damage text. The stop also clears
        // simulationRunning, which keeps holdRunDisplay from delaying this solution, and the
        // damage is reported last, over the stop's own status text.
        damage = Localization::tr("Плата повреждена — исправь схему и запусти снова.");
        // shown below, with the damage
        dropRunDisplay();
        stopSimulation();
        // what the stop's receivers did may have changed the items
        watchAgain();
    }
    // Done before the display is held back, so LED levels and the scope take in solutions that are
    // never drawn.
    run.smooth(solution, simulationRunning, settle, dt);
    scope->addSample(run.samples(), settle, simulatedSeconds);
    if (runApart) {
        // shown once the paint is over
        displayPending = true;
        return;
    }
    if (holdRunDisplay())
        return;
    showRunSolution(solution, damage);
}

void CircuitWorkspace::Impl::stopOnFailedSolve(const CircuitSolution &solution)
{
    const bool first = !diagnosticsReported;
    // The stop comes before the message because it writes its own text to the status label when a
    // run was active.
    stopSimulation();
    if (first) {
        showStatus(solution.message);
        diagnosticsReported = true;
    }
    updatePartReadings();
}

// Whether a running display shown less than a frame ago holds this
// solution back until the frame ends.
bool CircuitWorkspace::Impl::holdRunDisplay()
{
    if (!simulationRunning || !displayShown)
        return false;
    const qint64 since = runDisplayClock().nowMs() - displayShownAt;
    // The window is 16 ms long: a display shown 5 ms ago leaves 11 ms to wait. A negative span
    // means the clock went back, and the solution is then shown at once rather than held for an
    // unknown time.
    if (since < 0 || since > 15)
        return false;
    // Further solutions in the same window need no timer of their own. The one awaited shows
    // lastSolution, which is the newest by then.
    displayPending = true;
    if (!displayScheduled)
        scheduleRunDisplay(16 - since);
    return true;
}

// The held solution is shown in waitMs, unless an end is awaited already.
void CircuitWorkspace::Impl::scheduleRunDisplay(qint64 waitMs)
{
    if (displayScheduled)
        return;
    displayScheduled = true;
    // Each schedule and each drop raises the token, so a shot already under way for a dropped
    // window finds a different number and does nothing.
    const quint64 token = ++displayToken;
    runDisplayClock().singleShot(waitMs, owner, [this, token] {
        if (token != displayToken)
            return;
        displayScheduled = false;
        flushRunDisplay();
    });
}

// With true, passes the helper's exchange to apartThread for the length of the paint, so that the
// run need not wait for it; this needs a running simulation and a shared exchange that awaits a
// reply. With false, takes the exchange back and does what was put off meanwhile. A false without
// a matching start does nothing.
void CircuitWorkspace::Impl::paintingView(bool painting)
{
    if (painting) {
        if (runApart || !simulationRunning || !avr->isExchangeShared() || !avr->isAwaitingReply())
            return;
        // Set before the thread begins, because the code it runs reads this flag to decide what to
        // defer.
        runApart = true;
        apartThread.begin([this](const std::atomic<bool> &stop) { avr->serveApart(stop); });
        return;
    }
    if (!runApart)
        return;
    // The thread is ended before the flag is cleared and before the values it left behind are
    // read.
    apartThread.end();
    runApart = false;
    // A value of -1 means no tick asked to wait; 0 or 1 is the wait in milliseconds that
    // simulationTick left here instead of starting the timer itself.
    const int tickWait = std::exchange(tickWaitAfterApart, -1);
    std::function<void()> then = std::exchange(afterApart, nullptr);
    // a failure of the client's, a stop: after the paint, in the page's own turn
    if (then || !avr->isRunning()) {
        // Every stop raises runGeneration, so if the run was stopped or started again before this
        // queued call comes, the call belongs to an older run and is dropped.
        QMetaObject::invokeMethod(
            owner,
            [this, generation = runGeneration, then = std::move(then)] {
                if (generation != runGeneration)
                    return;
                avr->finishApart();
                // Compared a second time in case finishApart itself led to a stop.
                if (then && generation == runGeneration)
                    then();
            },
            Qt::QueuedConnection);
        return;
    }
    avr->finishApart();
    // finishApart may have ended the run or set the timer going, so both are checked after it.
    if (tickWait >= 0 && simulationRunning && !simulationTimer.isActive())
        simulationTimer.start(tickWait);
    // While apart, a solution was only marked as pending, with no end of window scheduled. The
    // wait is worked out here: last shown 6 ms ago gives 10 ms, and 20 ms ago gives 0. If an end
    // is awaited already, scheduleRunDisplay leaves it as it is.
    if (displayPending && simulationRunning) {
        const qint64 since = runDisplayClock().nowMs() - displayShownAt;
        scheduleRunDisplay(displayShown && since >= 0 && since <= 15 ? 16 - since : 0);
    }
}

// Puts work off until the paint is over. The first caller wins, and later ones before that are
// dropped. While afterApart is set, stepCircuit and onAvrStepped return early, so no further step
// is asked for on top of a state that is about to be stopped.
void CircuitWorkspace::Impl::deferApart(std::function<void()> then)
{
    if (!afterApart)
        afterApart = std::move(then);
    avr->haltApart();
}

void CircuitWorkspace::Impl::showRunSolution(const CircuitSolution &solution, const QString &damage)
{
    // a new window: an end awaited for the last one is not this one's
    dropRunDisplay();
    // Taken before the drawing, so the time spent drawing counts towards the window.
    displayShownAt = runDisplayClock().nowMs();
    displayShown = true;
    showSolution(solution, damage);
}

// Shows the solution held back, if any.
void CircuitWorkspace::Impl::flushRunDisplay()
{
    // showRunSolution clears the pending mark before it draws anything, so a flush from within the
    // drawing does not show the solution twice.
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

namespace {

// Keys of a part's entries in a solution, made again when the part's id changed.
void keyShown(PartItem::Shown &shown, const QString &id)
{
    // A new id resets the whole record, not just the keys. The marks, title and tip made for the
    // old part are forgotten and set again. For the id led1 the keys are led1:failed and
    // led1:failure, and the prefix is led1/.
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
    // Points into the solution's own map, so a reading must not outlive the solution, and the
    // iterator may be read only when hasText is true.
    QMap<QString, QString>::const_iterator text; // the part's display text, or texts' end
    bool hasText = false;
};

void markPartFailed(PartItem *item, bool failed)
{
    PartItem::Shown &shown = item->shown;
    // Until failedMarked is set the data is written whatever the value, so that an item with a
    // fresh record does not keep an old mark.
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
        // A description carries its own leading line break, so tipPart can join it straight to the
        // title, and an empty one adds no blank line.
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
    // The tip is built from the title and description, so it goes stale with them even if the
    // reading stays the same.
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
    // Compared with the item's real tooltip rather than the record, because assignScopeProbes sets
    // the tooltip directly.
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
    // Counts the entries this solution would give: two fixed ones, one for a display text and one
    // for each value. A text and two values make 5. Comparing the total with the object's size at
    // the end catches an entry left over from an earlier solution, which the checks by name would
    // miss.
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
        // The caller's string is emptied and refilled, so its buffer can serve all values of all
        // parts.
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
    // On the first showing of a failure the clock is not running yet, as showSolution starts it
    // only after the items are done, so the animation begins at 0.
    if (part.failed)
        live.insert(QStringLiteral("_failureAnimationTime"),
                    failureAnimationClock.isValid() ? failureAnimationClock.elapsed() / 1000.0 : 0.0);
    if (part.hasText)
        live.insert(QStringLiteral("_displayText"), part.text.value());
    // The value led1/r becomes the entry _r. Values go in last, so one named like a fixed entry
    // replaces it; liveStateSame leaves such names to the full comparison below.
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
    // The table is filled only while its tab is in view, since doing so for every shown solution
    // would be wasted work otherwise.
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
    const QMap<QString, double> &ledLevels = run.ledLevels();
    QString key;
    bool anyFailed = false;
    for (auto it = partItems.cbegin(); it != partItems.cend(); ++it) {
        const QString &id = it.key();
        PartItem *item = it.value();
        PartItem::Shown &shown = item->shown;
        keyShown(shown, id);
        PartReading part;
        const auto level = ledLevels.constFind(id);
        // A level kept by the run comes before the solution's raw value, so a smoothed LED does
        // not jump. A part with neither gets 0.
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
        // The map is sorted by key, so the part's values stand together from here on, and both
        // functions below can stop at the first key without the prefix.
        const auto values = solution.values.lowerBound(shown.valuePrefix);
        if (!liveStateSame(item, solution, part, values, key))
            renewLiveState(item, solution, part, values, failureAnimationClock);
    }
    return anyFailed;
}

// The clock starts with the first failure and runs on while any part is failed, so new solutions
// do not restart the animation. Once none is failed it is invalidated, and the next failure begins
// from 0 again.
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
        // Keys are made once for each id. Clearing failedMarked makes the item data be written
        // again below, even if the failed state happens to match.
        if (item->shownId != it.key()) {
            item->shownId = it.key();
            item->failedKey = QStringLiteral("wire:") + it.key() + QStringLiteral(":failed");
            item->failureKey = QStringLiteral("wire:") + it.key() + QStringLiteral(":failure");
            item->failedMarked = false;
        }
        const bool failed = solution.values.value(item->failedKey) > 0;
        const auto failure = solution.texts.constFind(item->failureKey);
        const QString failureText = failure == texts ? QString() : failure.value();
        // Has to be worked out before the item's fields are overwritten below, as it decides on
        // the repaint at the end.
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
    // With each digit turned into 0, 1.25 and 9.87 share the shape 0.00. The size is worked out
    // again only when the number of digits or another character changes, as from 9.99 to 10.00.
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
        // Digits can differ in width, and the shape is measured with zeros only. Each digit's
        // place is therefore widened to the widest digit: with 3 digits, a zero of 7 pixels and a
        // widest digit of 8, the label gains 3 pixels and no time of this shape is cut off.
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
    // After a failed solve the table keeps its last rows. The calls below also fix the order of
    // the rows.
    if (!readingsTable || !lastSolution.ok)
        return;
    ReadingRows rows;
    addCurrentReadings(rows);
    addMeterReadings(rows);
    addShaftReadings(rows);
    addPinVoltageReadings(rows);
    addFailureReadings(rows);
    showReadingRows(rows);
}

// The current through each part and wire.
void CircuitWorkspace::Impl::addCurrentReadings(ReadingRows &rows) const
{
    for (auto it = lastSolution.currents.begin(); it != lastSolution.currents.end(); ++it) {
        QString name = componentTitle(it.key());
        // A wire has no title, so its raw key stands in until the wire is found below, and remains
        // if the document has no such wire.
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
}

// What each multimeter, ammeter and oscilloscope shows.
void CircuitWorkspace::Impl::addMeterReadings(ReadingRows &rows) const
{
    // Only entries keyed by a bare component id give rows. Flags such as /overrange stand under
    // longer keys and are looked up from the row they belong to.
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
        // The order decides what is shown: an invalid measurement gives a dash in every mode, an
        // overrange counts only for resistance, and whatever is left, the oscilloscope included,
        // is shown in volts.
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
}

// The shaft position of each stepper motor.
void CircuitWorkspace::Impl::addShaftReadings(ReadingRows &rows) const
{
    // Texts under a motor's own id are its shaft position as the solver worded it, so they go into
    // the row unchanged.
    for (auto it = lastSolution.texts.begin(); it != lastSolution.texts.end(); ++it) {
        const CircuitComponent *component = document.component(it.key());
        if (!component || !workspace::isStepperMotor(component->type))
            continue;
        const QString title = componentTitle(it.key());
        rows.append({(title.isEmpty() ? component->type : title) + Localization::tr(" • положение вала"), it.value()});
    }
}

// The voltage of each pin but a breadboard's.
void CircuitWorkspace::Impl::addPinVoltageReadings(ReadingRows &rows) const
{
    for (auto it = lastSolution.voltages.begin(); it != lastSolution.voltages.end(); ++it) {
        // The first colon parts component from pin: uno:13 gives uno and 13. If the component is
        // not known, its id serves as the title.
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
}

// Why each failed part or wire failed.
void CircuitWorkspace::Impl::addFailureReadings(ReadingRows &rows) const
{
    for (auto it = lastSolution.texts.begin(); it != lastSolution.texts.end(); ++it) {
        if (!it.key().endsWith(QLatin1String(":failure")))
            continue;
        // The 8 characters cut off are ":failure". led1:failure leaves led1, while wire:w1:failure
        // leaves wire:w1, which has no component title and is therefore listed as a wire.
        const QString title = componentTitle(it.key().chopped(8));
        rows.append({title.isEmpty() ? Localization::tr("Провод") : title, it.value()});
    }
}

// The rows into the table, setting only the cells whose text changed.
void CircuitWorkspace::Impl::showReadingRows(const ReadingRows &rows)
{
    // Painting is held off until the cells are done, so the table repaints once and not for each
    // cell. It must be turned on again on the way out.
    readingsTable->setUpdatesEnabled(false);
    if (readingsTable->rowCount() != rows.size())
        readingsTable->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const QString texts[2] = {rows.at(row).first, rows.at(row).second};
        for (int column = 0; column < 2; ++column) {
            QTableWidgetItem *cell = readingsTable->item(row, column);
            // A row just added has no cells yet. The table takes ownership of the new item and
            // deletes it when the row goes.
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
    QStringList ids, rgbIds;
    for (auto it = partItems.begin(); it != partItems.end(); ++it) {
        PartItem *item = it.value();
        // An RGB LED is known by its type and needs no definition; other LEDs are known by their
        // model.
        const bool rgb = item->type == QLatin1String("led-rgb");
        if (!rgb && !(item->definition && item->definition->model == QLatin1String("led")))
            continue;
        ids.append(it.key());
        item->intensity = 0;
        if (rgb) {
            rgbIds.append(it.key());
            // The channel levels of an RGB LED are kept in its live state, so clearing the
            // intensity alone would leave them there. Its other entries, such as a failure, stay.
            QJsonObject live = item->liveState;
            for (const char *channel : {"r", "g", "b"})
                live.remove(QLatin1Char('_') + QLatin1String(channel));
            item->setLiveState(live);
        }
        item->update();
    }
    // The run has to know too, since showPartItems takes LED levels from it and would bring the
    // old ones back at the next showing.
    run.switchLedsOff(ids, rgbIds);
}

void CircuitWorkspace::Impl::assignScopeProbes()
{
    run.dropWalks();
    // A changed probeIndex leaves the partItems map itself untouched, so watchAgain would not
    // notice it. Clearing the flag forces the watched list to be made again.
    watchedMade = false;
    QStringList ids;
    for (const CircuitComponent &component : std::as_const(document.components)) {
        PartItem *item = partItems.value(component.id);
        if (!item || !item->definition || item->definition->model != QLatin1String("oscilloscope"))
            continue;
        // Probes are numbered from 0 in the order of the document's components. The index is also
        // the id's position in the list given to the scope, so the two must be filled together.
        item->probeIndex = int(ids.size());
        item->setToolTip(scopeTitle(item->probeIndex) + QLatin1Char('\n')
                         + Localization::tr("Двойной щелчок открывает график этого осциллографа"));
        item->update();
        ids.append(component.id);
    }
    scope->setProbes(ids);
}

} // namespace studio::arduino
