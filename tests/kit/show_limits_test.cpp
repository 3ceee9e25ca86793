// show's pixel budget: a PNG too big to draw in reasonable time is refused
// before any solving, with the --cell that fits.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kit_support.h"

namespace {

TEST(KitShowLimits, PngAboveThePixelBudgetNamesTheCellThatFits) {
  const std::string dir = kit_test::scratch_dir();
  const std::string puzzle = dir + "/empty.mk", picture = dir + "/picture.png";
  std::string text = "300 300\n";
  for (int i = 0; i < 601; ++i) text += i == 300 ? "#\n" : "0\n";
  kit_test::write_text(puzzle, text);
  // 300 cells of 55 pixels a side are 16500 pixels, just above 16384.
  const kit_test::RunResult refused = kit_test::run_kerolkit({"show", "--png", "--cell", "55", "-o", picture, puzzle});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "kerolkit: show: the PNG would be 16500 x 16500 pixels, more than the 268435456 kerolkit draws; "
            "--cell 54 or less fits\n");
  EXPECT_FALSE(kit_test::file_exists(picture));
  const kit_test::RunResult drawn = kit_test::run_kerolkit({"show", "--png", "--cell", "2", "-o", picture, puzzle});
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  kit_test::Image image;
  EXPECT_TRUE(kit_test::decode_png(kit_test::read_text(picture), image));
  EXPECT_EQ(image.width, 600);
  std::filesystem::remove_all(dir);
}

}  // namespace
