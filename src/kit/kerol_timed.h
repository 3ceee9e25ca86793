// kerol's solver under a time limit. kerol's search cannot be stopped from
// outside, so it runs in a child process that is ended when the time is up.
#pragma once

#include "kit/kerol_bridge.h"
#include "kit/messages.h"
#include "kit/model.h"

namespace kit {

// kerol_solve, given at most `seconds` of wall-clock time. 0 after a solve,
// -1 after a message (a puzzle kerol cannot take, or the child could not be
// run), 1 when the time ran out (`result` is then left empty).
int kerol_solve_within(const Puzzle& puzzle, int level, double seconds, KerolSolve& result, Messages& messages);

}  // namespace kit
