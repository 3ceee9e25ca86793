// kerol-api-example FILE: reads a puzzle in any format kerol's library
// reads, checks it with the complete solver, and prints the picture of its
// first solution (or of what kerol's own solver decides) and the verdict.
#include <kerol/kerol.h>

#include <cstdio>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kerol-api-example FILE\n";
    return 2;
  }
  try {
    const kerol::Puzzle puzzle = kerol::read_file(argv[1]);
    std::cerr << puzzle.warnings();
    const kerol::CheckResult checked = kerol::check(puzzle);
    kerol::Cells cells;
    if (!checked.grids.empty()) {
      cells = checked.grids.front();
    } else {
      cells = kerol::solve(puzzle, 3).cells;  // no solution: what line logic and trials decide
    }
    std::cout << kerol::render(puzzle, cells, kerol::Picture::text);
    std::cout << puzzle.width() << "x" << puzzle.height() << " " << kerol::verdict_name(checked.verdict);
    if (checked.verdict == kerol::Verdict::multiple) {
      std::cout << " (" << checked.solutions << (checked.complete ? "" : " or more") << " solutions)";
    }
    std::cout << "\n";
    return checked.verdict == kerol::Verdict::line || checked.verdict == kerol::Verdict::unique ? 0 : 1;
  } catch (const kerol::Error& e) {
    std::cerr << e.what();
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "kerol-api-example: " << e.what() << "\n";
    return 2;
  }
}
