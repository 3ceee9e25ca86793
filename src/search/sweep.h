// The line sweep: deduces the first pending line of the table again and
// again until no line is pending or a deduction fails.
#pragma once

#include "solve/solve_state.h"

namespace kerol {

// 0 when no line is pending any more; -1 when a deduction failed (reported on
// the solve's message stream at depth 0 only), and in a trial copy of a
// parallel scan also when the trial is no longer wanted (its state is then
// dropped whole).
int sweep_lines(const LineRecord* table, SolveState& state);

// Formats a number as "%3.3e" does, but with the exponent always written as
// its sign and three digits (1.000e+000). Returns the length written.
int format_exponent3(char* buffer, int size, double value);

}  // namespace kerol
