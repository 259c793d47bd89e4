#include "arduino/circuit/SparseSystem.h"

#include "arduino/circuit/DenseSolver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace studio::arduino {

void SparseSystem::begin(int n)
{
    if (n != m_n) {
        m_n = n;
        const size_t cells = size_t(n) * size_t(n);
        m_values.assign(cells, 0.0);
        m_used.assign(cells, 0);
        m_rowColumns.assign(size_t(n), {});
        m_columnRows.assign(size_t(n), {});
        m_sorted.assign(size_t(n), 1);
        m_entries.clear();
        m_kept = false;
        dropEliminations();
    } else {
        for (const size_t at : m_entries)
            m_values[at] = 0;
    }
    // The assembled entries are read only once eliminated; they keep their
    // storage.
    m_eliminated = false;
}

void SparseSystem::copyAssembly(Assembly &out) const
{
    out.resize(m_entries.size());
    for (size_t k = 0; k < m_entries.size(); ++k)
        out[k] = {m_entries[k], m_values[m_entries[k]]};
}

bool SparseSystem::holdsAssembly(const Assembly &kept) const
{
    // Entries are only ever appended to the list until forget().
    if (m_eliminated || kept.size() > m_entries.size())
        return false;
    for (size_t k = 0; k < m_entries.size(); ++k) {
        const auto bits = std::bit_cast<std::uint64_t>(m_values[m_entries[k]]);
        if (k >= kept.size() ? bits != 0
                             : m_entries[k] != kept[k].first || bits != std::bit_cast<std::uint64_t>(kept[k].second))
            return false;
    }
    return true;
}

void SparseSystem::forget()
{
    const size_t n = size_t(m_n);
    for (size_t r = 0; r < n; ++r) {
        for (const int k : m_rowColumns[r]) {
            m_values[r * n + size_t(k)] = 0;
            m_used[r * n + size_t(k)] = 0;
        }
        m_rowColumns[r].clear();
        m_columnRows[r].clear();
        m_sorted[r] = 1;
    }
    m_entries.clear();
    m_eliminated = false;
    m_kept = false;
    dropEliminations();
}

void SparseSystem::setReuseEnabled(bool enabled)
{
    m_reuseEnabled = enabled;
    dropEliminations();
}

void SparseSystem::dropEliminations()
{
    for (Elimination &e : m_eliminations) {
        e.valid = false;
        e.assembled.clear();
    }
}

void SparseSystem::use(int row, int column, size_t at)
{
    m_used[at] = 1;
    m_rowColumns[size_t(row)].push_back(column);
    m_columnRows[size_t(column)].push_back(row);
    m_sorted[size_t(row)] = 0;
    m_entries.push_back(at);
    m_kept = false;
}

std::vector<double> SparseSystem::dense() const
{
    if (!m_eliminated)
        return m_values;
    std::vector<double> out(m_values.size(), 0.0);
    for (const auto &[at, value] : m_eliminations.front().assembled)
        out[at] = value;
    return out;
}

bool SparseSystem::solve(const std::vector<double> &b, std::vector<double> &x)
{
    if (b.size() != size_t(m_n) || m_eliminated)
        return solveDense(dense(), b, x);
    bool finite = std::all_of(b.begin(), b.end(), [](double v) { return std::isfinite(v); });
    const auto kept = m_eliminations.begin();
    for (auto e = kept; e != m_eliminations.end(); ++e) {
        if (!e->valid || !assembles(*e))
            continue;
        ++m_reuses;
        std::rotate(kept, e, e + 1);
        if (!finite)
            return solveDense(m_values, b, x);
        const Elimination &found = m_eliminations.front();
        if (found.pivotFailed)
            return false;
        std::vector<double> work = b;
        double *const w = work.data();
        for (const Subtraction &s : found.subtractions)
            w[s.row] -= s.f * w[s.pivot];
        return substitute(found, work, x) == Outcome::Solved;
    }
    // The least recent goes; off, one serves every elimination.
    if (m_eliminations.empty() || (m_reuseEnabled && m_eliminations.size() < size_t(kKeptEliminations)))
        m_eliminations.emplace_back();
    std::rotate(m_eliminations.begin(), m_eliminations.end() - 1, m_eliminations.end());
    Elimination &e = m_eliminations.front();
    e.valid = false;
    e.assembled.resize(m_entries.size());
    for (size_t k = 0; k < m_entries.size(); ++k) {
        const double v = m_values[m_entries[k]];
        e.assembled[k] = {m_entries[k], v};
        finite = finite && std::isfinite(v);
    }
    m_eliminated = true;
    if (!finite)
        return solveDense(dense(), b, x);
    std::vector<double> work = b;
    const Outcome outcome = eliminate(e, work, x);
    if (outcome == Outcome::NotFinite)
        return solveDense(dense(), b, x);
    e.valid = m_reuseEnabled;
    // Older ones go while the kept ones are large together.
    size_t total = e.size();
    for (size_t k = 1; k < m_eliminations.size(); ++k) {
        total += m_eliminations[k].size();
        if (total > kKeptSize) {
            m_eliminations.resize(k);
            break;
        }
    }
    return outcome == Outcome::Solved;
}

bool SparseSystem::assembles(const Elimination &e) const
{
    // Entries listed since (fill-in, new entries) must hold +0, as the
    // cells they were.
    const size_t kept = e.assembled.size();
    if (m_entries.size() < kept)
        return false;
    const double *const values = m_values.data();
    for (const auto &[at, value] : e.assembled) {
        if (std::bit_cast<std::uint64_t>(values[at]) != std::bit_cast<std::uint64_t>(value))
            return false;
    }
    for (size_t k = kept; k < m_entries.size(); ++k) {
        if (std::bit_cast<std::uint64_t>(values[m_entries[k]]) != 0)
            return false;
    }
    return true;
}

// solveDense step by step: rows are swapped through m_rowAt/m_position, and
// the entries it would only ever read or subtract as zeros are skipped. b is
// indexed by storage row.
SparseSystem::Outcome SparseSystem::eliminate(Elimination &e, std::vector<double> &b, std::vector<double> &x)
{
    const size_t n = size_t(m_n);
    m_rowAt.resize(n);
    m_position.resize(n);
    for (size_t i = 0; i < n; ++i) {
        m_rowAt[i] = int(i);
        m_position[i] = int(i);
    }
    e.subtractions.clear();
    e.pivotFailed = false;
    size_t start = 0;
    if (m_kept) {
        Outcome outcome = Outcome::Solved;
        const int at = replay(e, b, outcome);
        if (at < 0) {
            e.pivotFailed = outcome == Outcome::Failed;
            return outcome;
        }
        start = size_t(at);
    }
    const bool order = start < n;
    for (size_t i = start; i < n; ++i) {
        if (!choosePivot(i)) {
            e.pivotFailed = true;
            return Outcome::Failed;
        }
        if (i == n - 1)
            break;
        if (!clearColumn(e, b, i))
            return Outcome::NotFinite;
    }
    if (order)
        keepOrder();
    keepTriangle(e);
    return substitute(e, b, x);
}

// The first row at i or below with the largest magnitude in column i, put
// at place i; false when even that one is (nearly) zero.
[[gnu::always_inline]] inline bool SparseSystem::choosePivot(size_t i)
{
    const size_t n = size_t(m_n);
    const double *const a = m_values.data();
    size_t bestAt = i;
    double best = std::fabs(a[size_t(m_rowAt[i]) * n + i]);
    for (const int r : m_columnRows[i]) {
        const size_t at = size_t(m_position[size_t(r)]);
        if (at <= i)
            continue;
        const double v = std::fabs(a[size_t(r) * n + i]);
        if (v > best || (v == best && at < bestAt)) {
            best = v;
            bestAt = at;
        }
    }
    if (best < 1e-18)
        return false;
    if (bestAt != i)
        swapPlaces(i, bestAt);
    return true;
}

[[gnu::always_inline]] inline void SparseSystem::swapPlaces(size_t i, size_t at)
{
    std::swap(m_rowAt[i], m_rowAt[at]);
    m_position[size_t(m_rowAt[i])] = int(i);
    m_position[size_t(m_rowAt[at])] = int(at);
}

// Column i cleared below its pivot, each subtraction kept in e; false when
// a value met is not finite.
[[gnu::always_inline]] inline bool SparseSystem::clearColumn(Elimination &e, std::vector<double> &b, size_t i)
{
    const size_t n = size_t(m_n);
    double *const a = m_values.data();
    const size_t pivotRow = size_t(m_rowAt[i]);
    const double *const rowI = a + pivotRow * n;
    const double pivot = rowI[i];
    m_pivotColumns.clear();
    for (const int k : m_rowColumns[pivotRow]) {
        if (size_t(k) <= i)
            continue;
        if (!std::isfinite(rowI[k]))
            return false;
        if (rowI[k] != 0)
            m_pivotColumns.push_back(k);
    }
    for (const int r : m_columnRows[i]) {
        if (size_t(m_position[size_t(r)]) <= i)
            continue;
        double *const rowJ = a + size_t(r) * n;
        const double f = rowJ[i] / pivot;
        if (f == 0)
            continue;
        if (!std::isfinite(f))
            return false;
        rowJ[i] = 0;
        const int *const columns = m_pivotColumns.data();
        const size_t count = m_pivotColumns.size();
        const std::uint8_t *const usedJ = m_used.data() + size_t(r) * n;
        for (size_t q = 0; q < count; ++q) {
            const int k = columns[q];
            if (!usedJ[k]) [[unlikely]]
                use(r, k, size_t(r) * n + size_t(k));
            rowJ[k] -= f * rowI[k];
        }
        b[size_t(r)] -= f * b[pivotRow];
        e.subtractions.push_back({r, int(pivotRow), f});
    }
    return true;
}

void SparseSystem::keepTriangle(Elimination &e)
{
    const size_t n = size_t(m_n);
    const double *const a = m_values.data();
    e.rows.resize(n);
    e.starts.resize(n + 1);
    e.diagonal.resize(n);
    e.columns.clear();
    e.values.clear();
    for (size_t c = 0; c < n; ++c) {
        const size_t r = size_t(m_rowAt[c]);
        const double *const row = a + r * n;
        std::vector<int> &columns = m_rowColumns[r];
        if (!m_sorted[r]) {
            std::sort(columns.begin(), columns.end());
            m_sorted[r] = 1;
        }
        e.rows[c] = int(r);
        e.starts[c] = int(e.columns.size());
        e.diagonal[c] = row[c];
        for (auto k = std::upper_bound(columns.begin(), columns.end(), int(c)); k != columns.end(); ++k) {
            e.columns.push_back(*k);
            e.values.push_back(row[*k]);
        }
    }
    e.starts[n] = int(e.columns.size());
}

SparseSystem::Outcome SparseSystem::substitute(const Elimination &e, const std::vector<double> &b,
                                               std::vector<double> &x) const
{
    const size_t n = size_t(m_n);
    x.assign(n, 0.0);
    const int *const columns = e.columns.data();
    const double *const values = e.values.data();
    for (size_t c = n; c-- > 0;) {
        const int begin = e.starts[c];
        const int end = e.starts[c + 1];
        const double bc = b[size_t(e.rows[c])];
        double s = bc;
        for (int q = begin; q < end; ++q)
            s -= values[q] * x[size_t(columns[q])];
        // Subtracting the zeros left out can only turn -0 into +0: a zero
        // sum is summed again over the whole row.
        if (s == 0) {
            s = bc;
            int q = begin;
            for (size_t k = c + 1; k < n; ++k) {
                const double v = q < end && size_t(columns[q]) == k ? values[q++] : 0.0;
                s -= v * x[k];
            }
        }
        x[c] = s / e.diagonal[c];
        if (!std::isfinite(x[c]))
            return Outcome::Failed;
    }
    return Outcome::Solved;
}

// The same pivots, candidates and updates as the loop in eliminate, with
// the entries' places known: no fill-in can appear, as keepOrder listed all
// of it. A value that picks another pivot hands the rest back to that loop.
int SparseSystem::replay(Elimination &e, std::vector<double> &b, Outcome &outcome)
{
    const size_t n = size_t(m_n);
    for (size_t i = 0; i < n; ++i) {
        const Step &step = m_steps[i];
        const Step *const next = i + 1 < n ? &m_steps[i + 1] : nullptr;
        const int candidateEnd = next ? next->candidates : int(m_candidateRows.size());
        double best = 0;
        const int bestRow = largestCandidate(i, step.candidates, candidateEnd, best);
        if (best < 1e-18) {
            outcome = Outcome::Failed;
            return -1;
        }
        // A pivot that is not finite is left to the loop, which may list
        // fewer rows to clear by it.
        if (bestRow != step.pivotRow || !std::isfinite(best))
            return int(i);
        const size_t swapAt = size_t(m_position[size_t(bestRow)]);
        if (swapAt != i)
            swapPlaces(i, swapAt);
        if (i == n - 1)
            break;
        if (!copyPivotRow(step, *next) || !replayTargets(e, b, i, step, *next)) {
            outcome = Outcome::NotFinite;
            return -1;
        }
    }
    return int(n);
}

// The first row by place with the largest magnitude in column i among the
// candidates [begin, end); best is that magnitude.
[[gnu::always_inline]] inline int SparseSystem::largestCandidate(size_t i, int begin, int end, double &best) const
{
    const size_t n = size_t(m_n);
    const double *const a = m_values.data();
    const int *const candidates = m_candidateRows.data();
    int bestRow = candidates[begin];
    best = std::fabs(a[size_t(bestRow) * n + i]);
    for (int c = begin + 1; c < end; ++c) {
        const int r = candidates[c];
        const double v = std::fabs(a[size_t(r) * n + i]);
        if (v > best) {
            best = v;
            bestRow = r;
        }
    }
    return bestRow;
}

// The pivot row's nonzero values after its column, into m_pivotColumns and
// m_pivotValues; false when one is not finite.
[[gnu::always_inline]] inline bool SparseSystem::copyPivotRow(const Step &step, const Step &next)
{
    const double *const rowI = m_values.data() + size_t(step.pivotRow) * size_t(m_n);
    const int *const stepColumns = m_stepColumns.data();
    m_pivotColumns.clear();
    m_pivotValues.clear();
    for (int c = step.columns; c < next.columns; ++c) {
        const int k = stepColumns[c];
        if (!std::isfinite(rowI[k]))
            return false;
        if (rowI[k] != 0) {
            m_pivotColumns.push_back(k);
            m_pivotValues.push_back(rowI[k]);
        }
    }
    return true;
}

// The step's rows below cleared in column i by the copied pivot row; false
// when a factor is not finite.
[[gnu::always_inline]] inline bool SparseSystem::replayTargets(Elimination &e, std::vector<double> &b, size_t i,
                                                               const Step &step, const Step &next)
{
    const size_t n = size_t(m_n);
    double *const a = m_values.data();
    const int *const targets = m_targetRows.data();
    const size_t pivotRow = size_t(step.pivotRow);
    const double pivot = a[pivotRow * n + i];
    // The pivot row is not written while its column is cleared: its
    // values are read from the copy. The columns are distinct, so the
    // updates of a row are independent of their order.
    const int *const columns = m_pivotColumns.data();
    const double *const values = m_pivotValues.data();
    const size_t count = m_pivotColumns.size();
    for (int t = step.targets; t < next.targets; ++t) {
        const size_t r = size_t(targets[t]);
        double *const rowJ = a + r * n;
        const double f = rowJ[i] / pivot;
        if (f == 0)
            continue;
        if (!std::isfinite(f))
            return false;
        rowJ[i] = 0;
        size_t q = 0;
        for (; q + 4 <= count; q += 4) {
            rowJ[columns[q]] -= f * values[q];
            rowJ[columns[q + 1]] -= f * values[q + 1];
            rowJ[columns[q + 2]] -= f * values[q + 2];
            rowJ[columns[q + 3]] -= f * values[q + 3];
        }
        for (; q < count; ++q)
            rowJ[columns[q]] -= f * values[q];
        b[r] -= f * b[pivotRow];
        e.subtractions.push_back({int(r), int(pivotRow), f});
    }
    return true;
}

void SparseSystem::keepOrder()
{
    const size_t n = size_t(m_n);
    // The pivots by column, then the places replayed from the start.
    std::vector<int> pivots(m_rowAt.begin(), m_rowAt.end());
    std::vector<int> rowAt(n), position(n);
    for (size_t i = 0; i < n; ++i) {
        rowAt[i] = int(i);
        position[i] = int(i);
    }
    m_steps.assign(n, {});
    m_candidateRows.clear();
    m_stepColumns.clear();
    m_targetRows.clear();
    std::vector<int> below;
    for (size_t i = 0; i < n; ++i) {
        Step &step = m_steps[i];
        step.pivotRow = pivots[i];
        step.candidates = int(m_candidateRows.size());
        step.columns = int(m_stepColumns.size());
        step.targets = int(m_targetRows.size());
        // Candidates by place: the row in place i first, then the listed
        // rows below it in the order of their places.
        below.clear();
        for (const int r : m_columnRows[i]) {
            if (size_t(position[size_t(r)]) > i)
                below.push_back(r);
        }
        std::sort(below.begin(), below.end(), [&](int u, int v) { return position[size_t(u)] < position[size_t(v)]; });
        m_candidateRows.push_back(rowAt[i]);
        m_candidateRows.insert(m_candidateRows.end(), below.begin(), below.end());
        const size_t swapAt = size_t(position[size_t(step.pivotRow)]);
        std::swap(rowAt[i], rowAt[swapAt]);
        position[size_t(rowAt[i])] = int(i);
        position[size_t(rowAt[swapAt])] = int(swapAt);
        const size_t pivotRow = size_t(step.pivotRow);
        for (const int k : m_rowColumns[pivotRow]) {
            if (size_t(k) > i)
                m_stepColumns.push_back(k);
        }
        std::sort(m_stepColumns.begin() + step.columns, m_stepColumns.end());
        for (const int r : m_columnRows[i]) {
            if (size_t(position[size_t(r)]) <= i)
                continue;
            m_targetRows.push_back(r);
            for (auto k = m_stepColumns.begin() + step.columns; k != m_stepColumns.end(); ++k) {
                const size_t at = size_t(r) * n + size_t(*k);
                if (!m_used[at])
                    use(r, *k, at);
            }
        }
    }
    m_kept = true;
}

} // namespace studio::arduino
