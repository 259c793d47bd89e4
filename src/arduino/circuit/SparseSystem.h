// The nodal system of one assembly, stored by its nonzero entries. Solving
// eliminates with the same pivots and the same arithmetic as solveDense, so
// the solution is the same to the bit; only the work on zeros is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace studio::arduino {

class SparseSystem
{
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
    // The assembled entries by place, to be compared with a later assembly
    // of the same size (before a solve, which may work on them in place).
    using Assembly = std::vector<std::pair<std::size_t, double>>;
    void copyAssembly(Assembly &out) const;
    // The assembly holds kept's entries bit for bit and +0 everywhere else.
    bool holdsAssembly(const Assembly &kept) const;

    // As solveDense(dense(), b, x); the assembled matrix is kept. A matrix
    // equal bit for bit to one of the last few eliminated is not eliminated
    // again: b takes that elimination's exchanges and subtractions, then its
    // triangle is substituted, which gives the same bits.
    bool solve(const std::vector<double> &b, std::vector<double> &x);

    // On by default; off, every solve eliminates (a test seam).
    void setReuseEnabled(bool enabled);
    // Solves answered from a kept elimination.
    long long reuseCount() const { return m_reuses; }
    // The eliminations kept at most (while together they stay small).
    static constexpr int kKeptEliminations = 4;
    // Entries and subtractions kept beyond the latest elimination, at most.
    static constexpr std::size_t kKeptSize = std::size_t(1) << 20;

private:
    // One elimination as b meets it: the assembled entries it was made of,
    // every subtraction f * b[pivot] from b[row] in order, and the triangle
    // by place (the storage row, its diagonal and its listed columns after
    // the place, ascending). A failed pivot leaves no triangle: any b fails.
    struct Subtraction
    {
        int row = 0, pivot = 0;
        double f = 0;
    };
    struct Elimination
    {
        bool valid = false;
        bool pivotFailed = false;
        std::vector<std::pair<std::size_t, double>> assembled;
        std::vector<Subtraction> subtractions;
        std::vector<int> rows, starts, columns;
        std::vector<double> diagonal, values;
        std::size_t size() const { return assembled.size() + subtractions.size() + values.size(); }
    };

    void use(int row, int column, std::size_t at);
    // NotFinite: a value met is not finite, where solveDense works on every
    // column; the caller hands the matrix to it.
    enum class Outcome { Solved, Failed, NotFinite };
    Outcome eliminate(Elimination &e, std::vector<double> &b, std::vector<double> &x);
    bool choosePivot(std::size_t i);
    void swapPlaces(std::size_t i, std::size_t at);
    bool clearColumn(Elimination &e, std::vector<double> &b, std::size_t i);
    // Keeps the triangle of a completed elimination by place.
    void keepTriangle(Elimination &e);
    Outcome substitute(const Elimination &e, const std::vector<double> &b, std::vector<double> &x) const;
    // The assembly holds e's matrix, bit for bit.
    bool assembles(const Elimination &e) const;
    // Drops every kept elimination.
    void dropEliminations();
    // The kept elimination order run again: the column at which a value chose
    // another pivot (the rows' places are those of that column), n when all
    // agreed, or -1 with outcome set when it ended.
    int replay(Elimination &e, std::vector<double> &b, Outcome &outcome);
    // Lists the fill-in of every pivot of the last elimination over the
    // whole pattern and keeps the order as steps.
    void keepOrder();

    int m_n = 0;
    // Dense storage, zero outside the entries listed in m_rowColumns.
    std::vector<double> m_values;
    std::vector<std::uint8_t> m_used;
    std::vector<std::vector<int>> m_rowColumns; // per storage row: its entries' columns
    std::vector<std::vector<int>> m_columnRows; // per column: the storage rows with an entry
    std::vector<std::uint8_t> m_sorted;         // per storage row: its columns are ascending
    std::vector<std::size_t> m_entries;         // every listed entry's place in m_values
    // The latest eliminations, the latest first. The first holds the
    // assembled entries while elimination works on m_values.
    std::vector<Elimination> m_eliminations;
    bool m_eliminated = false;
    bool m_reuseEnabled = true;
    long long m_reuses = 0;
    std::vector<int> m_rowAt, m_position, m_pivotColumns;
    std::vector<double> m_pivotValues; // the pivot row's values at m_pivotColumns
    // The kept order: per column its pivot row, the rows that may hold it
    // (by place, the one in place first), the pivot row's columns after it,
    // and the rows below to clear; valid while no entry is added.
    struct Step
    {
        int pivotRow = 0;
        int candidates = 0, columns = 0, targets = 0; // starts in the lists below
    };
    // replay's steps.
    int largestCandidate(std::size_t i, int begin, int end, double &best) const;
    bool copyPivotRow(const Step &step, const Step &next);
    bool replayTargets(Elimination &e, std::vector<double> &b, std::size_t i, const Step &step, const Step &next);
    bool m_kept = false;
    std::vector<Step> m_steps;
    std::vector<int> m_candidateRows, m_stepColumns, m_targetRows;
};

} // namespace studio::arduino
