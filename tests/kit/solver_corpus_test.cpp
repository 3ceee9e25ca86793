// kerolkit's solver on the shared puzzles: where the peer figures give a
// verdict, ours must agree, and every solution reported must satisfy every
// clue. Skipped, saying why, when the shared folder is absent.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "kit/solver/solver.h"
#include "kit_support.h"
#include "solver_support.h"

using namespace kit;

namespace {

// Our verdict for a peer verdict, "" when the peer did not decide.
std::string expected_verdict(const std::string& peer) {
  if (peer == "unique logical" || peer == "trivial unique logical") return "line";
  if (peer == "unique" || peer.rfind("unique depth-", 0) == 0) return "unique";
  if (peer == "multiple") return "multiple";
  if (peer == "contradiction") return "none";
  return "";
}

TEST(KitSolverCorpus, VerdictsAgreeWithThePeerWhereItDecided) {
  const std::string dir = kit_test::corpus_dir();
  if (dir.empty()) GTEST_SKIP() << kit_test::corpus_missing();
  const std::filesystem::path corpus = dir;
  // The peer figures lie beside the corpus.
  const std::filesystem::path csv = corpus.parent_path() / "bench" / "peer-check.csv";
  std::ifstream figures(csv);
  if (!figures) GTEST_SKIP() << "the peer's figures are not at " << csv.string();
  std::string text;
  int compared = 0;
  while (std::getline(figures, text)) {
    if (text.empty() || text[0] == '#' || text.rfind("puzzle,", 0) == 0) continue;
    const size_t comma = text.find(',');
    const size_t second = text.find(',', comma + 1);
    const std::string name = text.substr(0, comma);
    const std::string expected = expected_verdict(text.substr(comma + 1, second - comma - 1));
    if (expected.empty()) continue;
    std::filesystem::path path = corpus / "real" / (name + ".txt");
    if (!std::filesystem::exists(path)) path = corpus / "generated" / (name + ".txt");
    SolverPuzzle puzzle;
    ASSERT_TRUE(read_kerol_clues(path.string(), puzzle)) << path;
    ASSERT_EQ(solver_puzzle_problem(puzzle), "") << name;
    SolveLimits limits;
    limits.timeout_seconds = 120;  // a guard against a hang, far above any expected time
    const SolveResult result = solve_puzzle(puzzle, limits);
    EXPECT_EQ(verdict_name(result.verdict), expected) << name;
    for (const auto& grid : result.grids) EXPECT_EQ(clue_mismatch(puzzle, grid), "") << name;
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
