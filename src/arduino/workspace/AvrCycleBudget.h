// Turns elapsed wall time of a board run into CPU cycles of the simulated
// microcontroller, exactly in integers, capped at a quarter second.
#pragma once

#include <QtGlobal>

namespace studio::arduino {

struct AvrCycleBudget
{
    bool active = false;
    quint64 frequency = 16000000;
    qint64 lastTime = 0;
    qint64 budget = 0;
    quint64 remainder = 0;
    quint64 inFlight = 0;

    void reset();
    void start(qint64 now, quint64 frequencyHz);
    void advance(qint64 now);
    quint64 request(qint64 now, quint64 maxCycles);
    bool complete(quint64 executed);
    bool isActive() const { return active; }
    bool isPending() const { return inFlight != 0; }
    // The cycles the budget lacks for the smallest grant; 0 while a grant is
    // in flight or one can be made.
    quint64 shortfall() const;

private:
    void applyCap();
    quint64 minimumGrant(quint64 maxCycles) const;
};

} // namespace studio::arduino
