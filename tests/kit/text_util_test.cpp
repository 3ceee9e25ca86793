// The text helpers that make quoted input safe for one line of a terminal.

#include <gtest/gtest.h>

#include <string>

#include "kit/text_util.h"

namespace {

TEST(KitTextUtil, PrintableMapsWhatActsOnATerminal) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "Red cap", "Red cap"},
      {"accents_and_kana", "caf\xC3\xA9 \xE8\xB5\xA4", "caf\xC3\xA9 \xE8\xB5\xA4"},
      {"c0_and_del", std::string("a\0b\tc\nd\x1b[31me\x7f", 14), "a?b?c?d?[31me?"},
      {"c1_as_utf8", "a\xC2\x9B" "31m\xC2\x85z", "a?31m?z"},
      {"lone_csi_byte", "a\x9B" "31m", "a?31m"},
      {"truncated_sequence", "ab\xE8\xB5", "ab??"},
      {"overlong_slash", "\xC0\xAF", "??"},
      {"right_to_left_override", "file\xE2\x80\xAEtxt.exe", "file?txt.exe"},
      {"embeddings_and_marks", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "???????"},
      {"isolates", "\xE2\x81\xA6x\xE2\x81\xA7y\xE2\x81\xA8z\xE2\x81\xA9", "?x?y?z?"},
      {"line_separator", "a\xE2\x80\xA8" "b", "a?b"},
      {"neighbours_kept", "\xE2\x80\x94\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x80\x94\xE2\x81\xA5\xE2\x81\xAA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kit::printable(c.text), c.shown);
  }
}

}  // namespace
