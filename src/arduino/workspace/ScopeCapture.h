// The oscilloscope's capture: samples of the probe voltages resampled onto
// a fixed grid, with an optional edge trigger, sharp steps for instant
// samples and decimation past 50,000 points per trace.
#pragma once

#include "arduino/components/CircuitDocument.h"

#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <deque>

namespace studio::arduino {

struct ScopeSettings
{
    double duration = 0.02;
    qint32 sampleRate = 20000;
    double threshold = 2.5;
    qint32 edge = 0; // 0 free-running, 1 rising, 2 falling
    QString triggerProbe;
};

struct ScopeCapture
{
    ScopeSettings settings;
    QStringList probes;
    QMap<QString, std::deque<QPointF>> traces;
    QMap<QString, double> lastValues;
    double time = 0;
    double triggerTime = 0;
    qint64 nextSampleIndex = 1;
    bool triggered = false;

    bool setProbes(const QStringList &ids);
    void applySettings(const ScopeSettings &next);
    void clear();
    void rearm();
    void addSample(const QMap<QString, double> &values, bool instant, double t);
    qint64 sampleIndexAfter(double t) const;
    double windowStart() const;
    double windowEnd() const { return windowStart() + settings.duration; }
    bool isWaitingForTrigger() const { return settings.edge != 0 && !triggered; }
    bool isComplete() const { return triggered && time >= triggerTime + settings.duration; }

    void appendPoint(const QString &probe, double x, double y);
    static void decimate(std::deque<QPointF> &trace);
};

inline constexpr size_t kScopeTraceLimit = 50000;

// The present voltage of every pin of one board, keyed by pin name; RESET,
// AREF and AVCC only when a wire ends on them.
QMap<QString, double> boardPinVoltages(const CircuitDocument &document, const QString &boardId,
                                       const QMap<QString, double> &pinVoltages);
// The same with the board's special pins that a wire ends on known already.
QMap<QString, double> boardPinVoltages(const QString &boardId, const QStringList &wiredSpecial,
                                       const QMap<QString, double> &pinVoltages);
// Those of RESET, AREF and AVCC of the board that a wire ends on.
QStringList wiredSpecialPins(const CircuitDocument &document, const QString &boardId);
// Whether boardPinVoltages gives a pin of this name.
bool isBoardVoltagePin(QStringView pin, const QStringList &wiredSpecial);

} // namespace studio::arduino
