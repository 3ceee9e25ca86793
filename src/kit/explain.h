// Words for the steps of solve_by_steps: what a line step settles and why,
// what a probe refutes, and the honest last step by search.
#pragma once

#include <string>

#include "kit/model.h"
#include "kit/solver/steps.h"

namespace kit {

// The step in words, e.g. "row 3: the 5 can only lie in cells 2–8, so cells
// 4–6 are black". Cells are counted from 1 along the line, (x, y) from 1 at
// the top left.
std::string step_why(const Puzzle& puzzle, const Steps& steps, const Step& step);

// One JSON object for the step (numbered from 1), without a newline.
std::string step_json(const Puzzle& puzzle, const Steps& steps, const Step& step, size_t number);

}  // namespace kit
