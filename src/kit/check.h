// The bridge from kerolkit's model to its complete solver, shared by the check
// and show verbs.
#pragma once

#include "kit/messages.h"
#include "kit/model.h"
#include "kit/solver/solver.h"

namespace kit {

// Fills the solver's record from a puzzle (palette index = solver colour).
// 0, or -1 after a message when the puzzle has more colours than the solver
// takes.
int to_solver_puzzle(const Puzzle& puzzle, SolverPuzzle& out, Messages& messages);

// The grid of a solver solution as palette indices, as the renderers take it.
std::vector<int> palette_cells(const std::vector<uint8_t>& grid);

}  // namespace kit
