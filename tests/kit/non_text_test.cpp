// .non files: text that comes back as it was written, and blocks whose line
// count differs from the size the file declares.

#include <gtest/gtest.h>

#include <string>

#include "kit/formats.h"
#include "kit_support.h"

namespace {

kit::Puzzle one_cell() {
  kit::Puzzle puzzle;
  puzzle.width = 1;
  puzzle.height = 1;
  puzzle.palette = {{"white", "", 0xffffff}, {"black", "", 0}};
  puzzle.rows = {{{1, 1}}};
  puzzle.columns = {{{1, 1}}};
  return puzzle;
}

// The reader decodes character references in titles, so whatever the writer
// puts there, references and quotes included, reads back the same.
TEST(KitNonText, TitleAuthorAndCopyrightReadBack) {
  const std::string texts[] = {
      "AT&amp;T &copy;", "AT&T", "&#65;", "say \"hi\" & go", "&&;&", "caf\xC3\xA9 & \xE8\xB5\xA4",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    kit::Puzzle puzzle = one_cell();
    puzzle.title = text;
    puzzle.author = text;
    puzzle.copyright = text;
    kit::Messages messages = kit_test::test_messages();
    std::string out;
    ASSERT_EQ(kit::write_non(puzzle, out, messages), 0);
    kit::Puzzle back;
    ASSERT_EQ(kit::read_non(out, back, messages), 0) << messages.text;
    EXPECT_EQ(back.title, text) << out;
    EXPECT_EQ(back.author, text);
    EXPECT_EQ(back.copyright, text);
  }
}

}  // namespace
