// kerol's public API against truths of its own: a puzzle read from bytes in
// two formats gives the same clues, the complete solver's verdicts and
// counts on puzzles whose solutions are known, kerol's solve against the
// check's solution, exact text of a small picture, and a written file that
// reads back to the same puzzle.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kerol/kerol.h"

namespace {

// Rows 'r3', '1 1', 'b2 1 b2', '3' and their columns; one solution.
const std::string CAP = "color: b=navy\nr3\n1 1\nb2 1 b2\n3\n:\nb1\nr1 1 b1 1\nr1 2\nr1 1 b1 1\nb1\n";

TEST(Api, ReadsChecksSolvesAndDraws) {
  const kerol::Puzzle puzzle = kerol::read_bytes(CAP, kerol::Format::kerol, "cap.txt");
  EXPECT_EQ(puzzle.width(), 5);
  EXPECT_EQ(puzzle.height(), 4);
  EXPECT_EQ(puzzle.warnings(), "");
  const std::vector<kerol::Colour> palette = puzzle.palette();
  ASSERT_EQ(palette.size(), 4u);  // white, black, r, b in the order the clues use them
  EXPECT_EQ(palette[2].name, "red");
  EXPECT_EQ(palette[3].name, "navy");
  ASSERT_EQ(puzzle.rows().size(), 4u);
  EXPECT_EQ(puzzle.rows()[2].size(), 3u);

  const kerol::CheckResult checked = kerol::check(puzzle);
  EXPECT_TRUE(checked.verdict == kerol::Verdict::line || checked.verdict == kerol::Verdict::unique);
  EXPECT_EQ(checked.solutions, 1);
  EXPECT_TRUE(checked.complete);
  ASSERT_EQ(checked.grids.size(), 1u);
  // .rrr. / .#.#. / bb#bb / .###.
  const kerol::Cells expected = {0, 2, 2, 2, 0, 0, 1, 0, 1, 0, 3, 3, 1, 3, 3, 0, 1, 1, 1, 0};
  EXPECT_EQ(checked.grids[0], expected);

  const kerol::KerolSolution solved = kerol::solve(puzzle, 1);
  EXPECT_TRUE(solved.complete);
  EXPECT_FALSE(solved.contradiction);
  EXPECT_EQ(solved.cells, expected);

  EXPECT_EQ(kerol::render(puzzle, expected, kerol::Picture::text), ". rrrrrr. \n. ##. ##. \nbbbb##bbbb\n. ######. \n");
  const std::string png = kerol::render(puzzle, expected, kerol::Picture::png);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_NE(kerol::render(puzzle, expected, kerol::Picture::svg).find("<svg"), std::string::npos);
  EXPECT_THROW(kerol::render(puzzle, kerol::Cells(3, 0), kerol::Picture::text), kerol::Error);
}

TEST(Api, WrittenFilesReadBack) {
  const kerol::Puzzle puzzle = kerol::read_bytes(CAP, kerol::Format::detect, "cap.txt");
  for (const kerol::Format format : {kerol::Format::kerol, kerol::Format::xml, kerol::Format::non}) {
    const std::string bytes = kerol::write(puzzle, format);
    const kerol::Puzzle again = kerol::read_bytes(bytes, format);
    SCOPED_TRACE(bytes);
    ASSERT_EQ(again.rows().size(), puzzle.rows().size());
    for (size_t y = 0; y < puzzle.rows().size(); ++y) {
      ASSERT_EQ(again.rows()[y].size(), puzzle.rows()[y].size());
      for (size_t k = 0; k < puzzle.rows()[y].size(); ++k)
        EXPECT_EQ(again.rows()[y][k].length, puzzle.rows()[y][k].length);
    }
    EXPECT_EQ(kerol::check(again).grids, kerol::check(puzzle).grids);
  }
  EXPECT_THROW(kerol::write(puzzle, kerol::Format::detect), kerol::Error);
}

TEST(Api, VerdictsAndCounts) {
  // A 2 x 2 with one black cell per row and column: two solutions.
  const kerol::Puzzle two = kerol::read_bytes("1\n1\n:\n1\n1\n", kerol::Format::kerol);
  kerol::CheckOptions all;
  all.max_solutions = 0;
  const kerol::CheckResult counted = kerol::check(two, all);
  EXPECT_EQ(counted.verdict, kerol::Verdict::multiple);
  EXPECT_EQ(counted.solutions, 2);
  EXPECT_TRUE(counted.complete);
  EXPECT_STREQ(kerol::verdict_name(counted.verdict), "multiple");
  ASSERT_EQ(counted.grids.size(), 2u);
  // kerol's search keeps the first trial that completes the picture: one of the two.
  const kerol::KerolSolution first = kerol::solve(two, 1);
  EXPECT_TRUE(first.complete);
  EXPECT_TRUE(first.cells == counted.grids[0] || first.cells == counted.grids[1]);
  // Line logic alone decides nothing.
  EXPECT_EQ(kerol::solve(two, 0).cells, kerol::Cells(4, -1));
  // Rows 1, 1, 1 1 and columns 1, 1 1, 1 have the same totals and no solution
  // (none of the 2^9 pictures fits).
  const kerol::Puzzle none = kerol::read_bytes("1\n1\n1 1\n:\n1\n1 1\n1\n", kerol::Format::kerol);
  EXPECT_EQ(kerol::check(none).verdict, kerol::Verdict::none);
  // Totals that differ are refused as they are read.
  EXPECT_THROW(kerol::read_bytes("2\n1\n:\n1\n1\n", kerol::Format::kerol), kerol::Error);
}

TEST(Api, FaultsAreErrorsWithMessages) {
  try {
    kerol::read_bytes("1\n\n:\n1\n", kerol::Format::kerol, "bad.txt");
    FAIL() << "an empty clue line was read";
  } catch (const kerol::Error& e) {
    EXPECT_NE(std::string(e.what()).find("bad.txt:2:"), std::string::npos) << e.what();
  }
  EXPECT_THROW(kerol::read_file("/nonexistent/kerol-api-test.txt"), kerol::Error);
  const kerol::Puzzle puzzle = kerol::read_bytes(CAP, kerol::Format::kerol);
  EXPECT_THROW(kerol::solve(puzzle, 10), kerol::Error);
  EXPECT_THROW(kerol::read_bytes(CAP, kerol::Format::kerol, "-", 0), kerol::Error);
}

// Two puzzles naming the same letter differently, read and solved on two
// threads at once, keep their own names and answers.
TEST(Api, ThreadsShareNothing) {
  const std::string other = "color: b=teal\nb2\n:\nb1\nb1\n";
  std::vector<std::string> names(2);
  std::vector<kerol::Cells> cells(2);
  auto work = [&](size_t which) {
    for (int round = 0; round < 20; ++round) {
      const kerol::Puzzle p = kerol::read_bytes(which == 0 ? CAP : other, kerol::Format::kerol);
      names[which] = p.palette().back().name;
      cells[which] = kerol::solve(p, 2).cells;
    }
  };
  std::thread first(work, 0), second(work, 1);
  first.join();
  second.join();
  EXPECT_EQ(names[0], "navy");
  EXPECT_EQ(names[1], "teal");
  EXPECT_EQ(cells[1], (kerol::Cells{2, 2}));
}

TEST(Api, Version) {
  EXPECT_STREQ(kerol::version(), KEROL_VERSION_STRING);
  EXPECT_EQ(KEROL_VERSION_MAJOR, 1);
}

}  // namespace
