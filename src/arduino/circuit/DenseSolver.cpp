/*
 * Solves a dense linear system by reducing the matrix to upper triangular form, with the same row
 * steps applied to the right-hand side, then substituting back from the last row up. A separate
 * function measures how far a given x misses the equations. It needs the matrix as it was before
 * reduction, which callers still have because the solver reduces its own copies.
 */
#include "arduino/circuit/DenseSolver.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace studio::arduino {

bool solveDense(std::vector<double> a, std::vector<double> b, std::vector<double> &x)
{
    const size_t n = b.size();
    if (a.size() != n * n)
        return false;
    std::vector<size_t> nonzero;
    nonzero.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        double *rowI = a.data() + i * n;
        size_t p = i;
        for (size_t j = i + 1; j < n; ++j) {
            if (std::fabs(a[j * n + i]) > std::fabs(a[p * n + i]))
                p = j;
        }
        // The bound is absolute, so a column of uniformly tiny entries also counts as singular. A
        // NaN pivot passes this test but makes x[c] NaN below, which returns false there.
        if (std::fabs(a[p * n + i]) < 1e-18)
            return false;
        if (p != i) {
            std::swap_ranges(rowI, rowI + n, a.data() + p * n);
            std::swap(b[i], b[p]);
        }
        if (i == n - 1)
            break;
        const double pivot = rowI[i];
        // The pivot row's nonzero columns: subtracting f·0 changes nothing
        // while f and the row are finite, so only those columns are updated.
        nonzero.clear();
        bool finiteRow = true;
        for (size_t k = i + 1; k < n; ++k) {
            if (rowI[k] != 0)
                nonzero.push_back(k);
            finiteRow = finiteRow && std::isfinite(rowI[k]);
        }
        for (size_t j = i + 1; j < n; ++j) {
            double *rowJ = a.data() + j * n;
            const double f = rowJ[i] / pivot;
            if (f == 0)
                continue;
            rowJ[i] = 0;
            if (finiteRow && std::isfinite(f)) {
                for (size_t k : nonzero)
                    rowJ[k] -= f * rowI[k];
            } else {
                // With an infinite or NaN operand, f·0 can be NaN, so zero columns must be updated
                // too or that NaN would be lost.
                for (size_t k = i + 1; k < n; ++k)
                    rowJ[k] -= f * rowI[k];
            }
            b[j] -= f * b[i];
        }
    }
    x.assign(n, 0.0);
    for (size_t c = n; c-- > 0;) {
        const double *row = a.data() + c * n;
        double s = b[c];
        for (size_t k = c + 1; k < n; ++k)
            s -= row[k] * x[k];
        x[c] = s / row[c];
        if (!std::isfinite(x[c]))
            return false;
    }
    return true;
}

double residualNorm(const std::vector<double> &a, const std::vector<double> &x, const std::vector<double> &b)
{
    const size_t n = b.size();
    const size_t cols = x.size();
    double worst = 0;
    for (size_t i = 0; i < n; ++i) {
        double r = -b[i];
        // The row stride is x.size(), not n; entries past the end of a count as 0.
        for (size_t j = 0; j < cols && i * cols + j < a.size(); ++j)
            r += a[i * cols + j] * x[j];
        if (std::fabs(r) > worst)
            worst = std::fabs(r);
    }
    return worst;
}

} // namespace studio::arduino
