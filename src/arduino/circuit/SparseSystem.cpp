#include "arduino/circuit/SparseSystem.h"

#include "arduino/circuit/DenseSolver.h"

#include <algorithm>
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
    } else {
        for (const size_t at : m_entries)
            m_values[at] = 0;
    }
    m_assembled.clear();
    m_eliminated = false;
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
    m_assembled.clear();
    m_eliminated = false;
}

void SparseSystem::use(int row, int column, size_t at)
{
    m_used[at] = 1;
    m_rowColumns[size_t(row)].push_back(column);
    m_columnRows[size_t(column)].push_back(row);
    m_sorted[size_t(row)] = 0;
    m_entries.push_back(at);
}

std::vector<double> SparseSystem::dense() const
{
    if (!m_eliminated)
        return m_values;
    std::vector<double> out(m_values.size(), 0.0);
    for (const auto &[at, value] : m_assembled)
        out[at] = value;
    return out;
}

bool SparseSystem::solve(const std::vector<double> &b, std::vector<double> &x)
{
    if (b.size() != size_t(m_n) || m_eliminated)
        return solveDense(dense(), b, x);
    bool finite = std::all_of(b.begin(), b.end(), [](double v) { return std::isfinite(v); });
    m_assembled.resize(m_entries.size());
    for (size_t e = 0; e < m_entries.size(); ++e) {
        const double v = m_values[m_entries[e]];
        m_assembled[e] = {m_entries[e], v};
        finite = finite && std::isfinite(v);
    }
    m_eliminated = true;
    if (!finite)
        return solveDense(dense(), b, x);
    std::vector<double> work = b;
    const Outcome outcome = eliminate(work, x);
    if (outcome == Outcome::NotFinite)
        return solveDense(dense(), b, x);
    return outcome == Outcome::Solved;
}

// solveDense step by step: rows are swapped through m_rowAt/m_position, and
// the entries it would only ever read or subtract as zeros are skipped. b is
// indexed by storage row.
SparseSystem::Outcome SparseSystem::eliminate(std::vector<double> &b, std::vector<double> &x)
{
    const size_t n = size_t(m_n);
    double *const a = m_values.data();
    m_rowAt.resize(n);
    m_position.resize(n);
    for (size_t i = 0; i < n; ++i) {
        m_rowAt[i] = int(i);
        m_position[i] = int(i);
    }
    for (size_t i = 0; i < n; ++i) {
        // The first row at i or below with the largest magnitude in column i.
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
            return Outcome::Failed;
        if (bestAt != i) {
            std::swap(m_rowAt[i], m_rowAt[bestAt]);
            m_position[size_t(m_rowAt[i])] = int(i);
            m_position[size_t(m_rowAt[bestAt])] = int(bestAt);
        }
        if (i == n - 1)
            break;
        const size_t pivotRow = size_t(m_rowAt[i]);
        const double *const rowI = a + pivotRow * n;
        const double pivot = rowI[i];
        m_pivotColumns.clear();
        for (const int k : m_rowColumns[pivotRow]) {
            if (size_t(k) <= i)
                continue;
            if (!std::isfinite(rowI[k]))
                return Outcome::NotFinite;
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
                return Outcome::NotFinite;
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
        }
    }
    x.assign(n, 0.0);
    for (size_t c = n; c-- > 0;) {
        const size_t r = size_t(m_rowAt[c]);
        const double *const row = a + r * n;
        std::vector<int> &columns = m_rowColumns[r];
        if (!m_sorted[r]) {
            std::sort(columns.begin(), columns.end());
            m_sorted[r] = 1;
        }
        double s = b[r];
        for (auto k = std::upper_bound(columns.begin(), columns.end(), int(c)); k != columns.end(); ++k)
            s -= row[*k] * x[size_t(*k)];
        // Subtracting the zeros left out can only turn -0 into +0: a zero
        // sum is summed again over the whole row.
        if (s == 0) {
            s = b[r];
            for (size_t k = c + 1; k < n; ++k)
                s -= row[k] * x[k];
        }
        x[c] = s / row[c];
        if (!std::isfinite(x[c]))
            return Outcome::Failed;
    }
    return Outcome::Solved;
}

} // namespace studio::arduino
