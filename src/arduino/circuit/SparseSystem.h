// The nodal system of one assembly, stored by its nonzero entries. Solving
// eliminates with the same pivots and the same arithmetic as solveDense, so
// the solution is the same to the bit; only the work on zeros is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace studio::arduino {

class SparseSystem {
public:
    // Starts an assembly of an n x n matrix, all zeros. The entries of earlier
    // assemblies and their fill-in stay listed (as zeros) until forget().
    void begin(int n);
    void forget();
    int size() const { return m_n; }

    void add(int row, int column, double value)
    {
        const std::size_t at = std::size_t(row) * std::size_t(m_n) + std::size_t(column);
        if (!m_used[at])
            use(row, column, at);
        m_values[at] += value;
    }
    void set(int row, int column, double value)
    {
        const std::size_t at = std::size_t(row) * std::size_t(m_n) + std::size_t(column);
        if (!m_used[at])
            use(row, column, at);
        m_values[at] = value;
    }

    // The assembled matrix, row-major.
    std::vector<double> dense() const;

    // As solveDense(dense(), b, x); the assembled matrix is kept. A matrix
    // equal bit for bit to the one last eliminated is not eliminated again:
    // b takes the kept exchanges and subtractions, then the kept triangle
    // is substituted, which gives the same bits.
    bool solve(const std::vector<double> &b, std::vector<double> &x);

    // On by default; off, every solve eliminates (a test seam).
    void setReuseEnabled(bool enabled);
    // Solves answered from the kept elimination.
    long long reuseCount() const { return m_reuses; }

private:
    void use(int row, int column, std::size_t at);
    // NotFinite: a value met is not finite, where solveDense works on every
    // column; the caller hands the matrix to it.
    enum class Outcome { Solved, Failed, NotFinite };
    Outcome eliminate(std::vector<double> &b, std::vector<double> &x);
    // Keeps the triangle of a completed elimination by place.
    void keepTriangle();
    Outcome substitute(const std::vector<double> &b, std::vector<double> &x) const;
    // The assembly holds the matrix of the kept elimination, bit for bit.
    bool sameAsEliminated() const;
    // The kept elimination order run again: the column at which a value chose
    // another pivot (the rows' places are those of that column), n when all
    // agreed, or -1 with outcome set when it ended.
    int replay(std::vector<double> &b, Outcome &outcome);
    // Lists the fill-in of every pivot of the last elimination over the
    // whole pattern and keeps the order as steps.
    void keepOrder();

    int m_n = 0;
    // Dense storage, zero outside the entries listed in m_rowColumns.
    std::vector<double> m_values;
    std::vector<std::uint8_t> m_used;
    std::vector<std::vector<int>> m_rowColumns; // per storage row: its entries' columns
    std::vector<std::vector<int>> m_columnRows; // per column: the storage rows with an entry
    std::vector<std::uint8_t> m_sorted;          // per storage row: its columns are ascending
    std::vector<std::size_t> m_entries;         // every listed entry's place in m_values
    // The assembled entries, kept while elimination works on m_values.
    std::vector<std::pair<std::size_t, double>> m_assembled;
    bool m_eliminated = false;
    std::vector<int> m_rowAt, m_position, m_pivotColumns;
    std::vector<double> m_pivotValues; // the pivot row's values at m_pivotColumns
    // The elimination of m_assembled as b meets it: every subtraction
    // f * b[pivot] from b[row] in order, and the triangle by place (the
    // storage row, its diagonal and its listed columns after the place,
    // ascending). A failed pivot leaves no triangle: any b fails.
    struct Subtraction {
        int row = 0, pivot = 0;
        double f = 0;
    };
    std::vector<Subtraction> m_subtractions;
    std::vector<int> m_triangleRows, m_triangleStarts, m_triangleColumns;
    std::vector<double> m_diagonal, m_triangleValues;
    bool m_reuseEnabled = true;
    bool m_factored = false;
    bool m_pivotFailed = false;
    long long m_reuses = 0;
    // The kept order: per column its pivot row, the rows that may hold it
    // (by place, the one in place first), the pivot row's columns after it,
    // and the rows below to clear; valid while no entry is added.
    struct Step {
        int pivotRow = 0;
        int candidates = 0, columns = 0, targets = 0; // starts in the lists below
    };
    bool m_kept = false;
    std::vector<Step> m_steps;
    std::vector<int> m_candidateRows, m_stepColumns, m_targetRows;
};

} // namespace studio::arduino
