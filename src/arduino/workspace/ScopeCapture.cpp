/*
 * Turns irregularly timed voltage samples into one trace per probe on a fixed time grid. addSample
 * does the work: it looks for the trigger edge between the last and the new values, interpolates
 * the grid points passed since then and keeps the new values for the next call. Changed probes,
 * new settings and a step back in time go through rearm, which drops traces and trigger state
 * together. The free functions at the end pick one board's pins out of a map of voltages.
 */
#include "arduino/workspace/ScopeCapture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace studio::arduino {

namespace {

bool nearlyEqual(double a, double b)
{
    // A relative tolerance shrinks to nothing next to zero, so zero is compared with an absolute
    // one.
    if (a == 0 || b == 0)
        return std::abs(a - b) <= 1e-12;
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

} // namespace

bool ScopeCapture::setProbes(const QStringList &ids)
{
    if (ids == probes)
        return false;
    probes = ids;
    // The trigger must name a probe that is still shown, so a removed one gives way to the first
    // of the new list.
    if (!probes.contains(settings.triggerProbe))
        settings.triggerProbe = probes.isEmpty() ? QString() : probes.first();
    rearm();
    return true;
}

void ScopeCapture::applySettings(const ScopeSettings &next)
{
    settings = next;
    rearm();
}

void ScopeCapture::clear()
{
    // Must come before rearm, which derives the next grid index from time.
    time = 0;
    rearm();
}

void ScopeCapture::rearm()
{
    traces.clear();
    lastValues.clear();
    triggered = false;
    triggerTime = 0;
    nextSampleIndex = sampleIndexAfter(time);
}

qint64 ScopeCapture::sampleIndexAfter(double t) const
{
    // Gives the first grid index strictly after t: at 20000 samples per second, t = 0.00012 gives
    // floor(2.4) + 1 = 3, which is 0.00015 s.
    return qint64(std::floor(double(settings.sampleRate) * t)) + 1;
}

double ScopeCapture::windowStart() const
{
    if (triggered)
        return triggerTime;
    if (settings.edge != 0)
        return 0;
    // Free-running, the window trails the newest sample by the set duration and does not start
    // before zero.
    return std::max(0.0, time - settings.duration);
}

void ScopeCapture::addSample(const QMap<QString, double> &values, bool instant, double t)
{
    // Time running backwards means a new run, so the old traces cannot be continued.
    if (t < time)
        clear();
    const double p = time;
    time = t;
    if (probes.isEmpty() || values.isEmpty())
        return;
    auto previous = [this](const QString &key, double fallback) {
        // A probe without an earlier value falls back to its new one, which draws a flat line
        // instead of a ramp from zero.
        const auto it = lastValues.constFind(key);
        return it == lastValues.constEnd() ? fallback : it.value();
    };
    if (settings.edge != 0 && !triggered) {
        const auto oldIt = lastValues.constFind(settings.triggerProbe);
        const auto newIt = values.constFind(settings.triggerProbe);
        if (oldIt != lastValues.constEnd() && newIt != values.constEnd()) {
            const double a = oldIt.value();
            const double b = newIt.value();
            const double h = settings.threshold;
            // One side is strict, so a value resting on the threshold does not fire again, and a
            // and b differ wherever the division below runs.
            const bool fires = settings.edge == 1 ? (a < h && b >= h) : (a > h && b <= h);
            if (fires) {
                // Places the crossing by linear interpolation: from 2 V to 3 V with a threshold of
                // 2.5, f is 0.5, and the trigger falls halfway between p and t. An instant sample
                // changes at t itself.
                const double f = (h - a) / (b - a);
                triggerTime = instant ? t : p + (t - p) * f;
                triggered = true;
                nextSampleIndex = sampleIndexAfter(triggerTime);
                for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
                    const double q = previous(it.key(), it.value());
                    appendPoint(it.key(), triggerTime, instant ? q : q + (it.value() - q) * f);
                }
            }
        }
        if (!triggered) {
            // While waiting, nothing is drawn, but the values are kept because the next call needs
            // them to see an edge.
            lastValues = values;
            return;
        }
    }
    const double e = triggered ? std::min(t, windowEnd()) : t;
    if (lastValues.isEmpty())
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            appendPoint(it.key(), t, it.value());
    const double s = windowStart();
    // Skips grid points that already lie left of the window, so a long gap between samples is not
    // filled with points that would be trimmed at once.
    if (s > double(nextSampleIndex) / settings.sampleRate)
        nextSampleIndex = sampleIndexAfter(s);
    // The small addend keeps a grid point that rounding has put just below its whole number.
    const qint64 last = qint64(std::floor(double(settings.sampleRate) * e + 1e-8));
    while (nextSampleIndex <= last) {
        const double g = double(nextSampleIndex) / settings.sampleRate;
        // An instant sample holds the old value up to t; other samples ramp from the old value to
        // the new one.
        const double f = (instant || t <= p) ? 0.0 : std::clamp((g - p) / (t - p), 0.0, 1.0);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            const double q = previous(it.key(), it.value());
            appendPoint(it.key(), g, q + (it.value() - q) * f);
        }
        ++nextSampleIndex;
    }
    // Two points at the same x, old value first, draw the vertical step.
    if (instant && t <= e) {
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            const double q = previous(it.key(), it.value());
            if (q != it.value()) {
                appendPoint(it.key(), t, q);
                appendPoint(it.key(), t, it.value());
            }
        }
    }
    if (!triggered) {
        for (auto &trace : traces)
            while (trace.size() > 2 && trace[1].x() < s)
                trace.pop_front();
    }
    lastValues = values;
}

void ScopeCapture::appendPoint(const QString &probe, double x, double y)
{
    std::deque<QPointF> &trace = traces[probe];
    if (!trace.empty()) {
        const QPointF &back = trace.back();
        // Keeps x from decreasing and drops repeats; an equal x with another y passes, as steps
        // need it.
        if (back.x() > x || (nearlyEqual(back.x(), x) && nearlyEqual(back.y(), y)))
            return;
    }
    trace.emplace_back(x, y);
    if (trace.size() > kScopeTraceLimit)
        decimate(trace);
}

// Thins a trace in blocks of eight, keeping both ends, the lowest and highest points and a step
// pair at either end. That is at most six points of a full block, and two for a flat or steadily
// rising one.
void ScopeCapture::decimate(std::deque<QPointF> &trace)
{
    std::deque<QPointF> kept;
    const size_t n = trace.size();
    for (size_t begin = 0; begin < n; begin += 8) {
        const size_t end = std::min(n, begin + 8);
        const size_t count = end - begin;
        std::vector<size_t> chosen{begin};
        if (count > 1 && trace[begin + 1].x() == trace[begin].x())
            chosen.push_back(begin + 1);
        size_t low = begin;
        size_t high = begin;
        for (size_t i = begin; i < end; ++i) {
            if (trace[i].y() < trace[low].y())
                low = i;
            if (trace[i].y() >= trace[high].y())
                high = i;
        }
        chosen.push_back(low);
        chosen.push_back(high);
        if (count > 2 && trace[end - 2].x() == trace[end - 1].x())
            chosen.push_back(end - 2);
        chosen.push_back(end - 1);
        // The indices were gathered out of order and may repeat; sorting restores time order.
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        for (size_t i : chosen)
            kept.push_back(trace[i]);
    }
    trace.swap(kept);
}

QStringList wiredSpecialPins(const CircuitDocument &document, const QString &boardId)
{
    QStringList pins;
    for (const char *name : {"AREF", "AVCC", "RESET"}) {
        const PinRef ref{boardId, QLatin1String(name)};
        if (std::any_of(document.wires.begin(), document.wires.end(),
                        [&](const CircuitWire &w) { return w.from == ref || w.to == ref; }))
            pins.append(ref.pin);
    }
    return pins;
}

bool isBoardVoltagePin(QStringView pin, const QStringList &wiredSpecial)
{
    return !((pin == QLatin1String("RESET") || pin == QLatin1String("AREF") || pin == QLatin1String("AVCC"))
             && !wiredSpecial.contains(pin));
}

QMap<QString, double> boardPinVoltages(const QString &boardId, const QStringList &wiredSpecial,
                                       const QMap<QString, double> &pinVoltages)
{
    QMap<QString, double> result;
    // Keys have the form board:pin. The colon in the prefix keeps a board "uno1" from also taking
    // the pins of "uno10", and the sorted map holds the matching keys side by side, so the loop
    // can stop at the first other key.
    const QString prefix = boardId + QLatin1Char(':');
    for (auto it = pinVoltages.lowerBound(prefix); it != pinVoltages.cend() && it.key().startsWith(prefix); ++it) {
        const QStringView pin = QStringView(it.key()).mid(prefix.size());
        if (isBoardVoltagePin(pin, wiredSpecial))
            result.insert(pin.toString(), it.value());
    }
    return result;
}

QMap<QString, double> boardPinVoltages(const CircuitDocument &document, const QString &boardId,
                                       const QMap<QString, double> &pinVoltages)
{
    return boardPinVoltages(boardId, wiredSpecialPins(document, boardId), pinVoltages);
}

} // namespace studio::arduino
