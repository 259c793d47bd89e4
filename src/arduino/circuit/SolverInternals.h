// What the solver's files share: the value helpers, the kept tables of a
// set of nets (CircuitSolver::Topology), the bus tables, and one solve in
// hand (SolveRun). Private to the circuit folder.
#pragma once

#include "arduino/circuit/SolveRun.h"
#include "arduino/circuit/SolverBusCache.h"

namespace studio::arduino {

template <typename Record> void CircuitSolver::holdFromSettle(Record &&solve)
{
    m_fromSettle.valid = true;
    m_fromSettle.solve = std::forward<Record>(solve);
    holdOwnState(m_fromSettle.after);
}

template <typename Record> void CircuitSolver::renew(Record &record)
{
    // As record = Record(), without a temporary to move through.
    std::destroy_at(&record);
    std::construct_at(&record);
}

} // namespace studio::arduino
