// Gaussian elimination with partial pivoting for the circuit's dense systems.
#pragma once

#include <vector>

namespace studio::arduino {

// a is n × n row-major with n = b.size(). Works on its own copies; on false
// (no unique solution, or a solution entry not finite) x is unspecified.
bool solveDense(std::vector<double> a, std::vector<double> b, std::vector<double> &x);

// The largest |A·x − b| over the rows; 0 for an empty system.
double residualNorm(const std::vector<double> &a, const std::vector<double> &x, const std::vector<double> &b);

} // namespace studio::arduino
