// A reader's memory stays within a small multiple of its input: a clue line
// of millions of clues is refused without keeping them, and a file of
// millions of empty lines reads in a few bytes a line. Each input of 6 to 16 MB is
// read under a limit of 64 MB of address space, which the readers passed
// many times over when they kept a string per clue or per line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kit_support.h"

namespace {

TEST(KitReaderMemory, LargeInputsReadWithinAFewTimesTheirSize) {
  if (kit_test::built_with_sanitizer()) GTEST_SKIP() << "a sanitizer's shadow memory does not fit the limit";
  const size_t count = 4 << 20;  // clues of two bytes each, or empty lines of one
  std::string ones;
  for (size_t i = 0; i < count; ++i) ones += "1,";
  ones += "1";
  std::string blank_ones = ones;
  for (char& c : blank_ones) c = c == ',' ? ' ' : c;
  const std::string need = "row 1: its clues need " + std::to_string(2 * count + 1) + " cells, ";
  struct Case {
    const char* name;
    std::string text;
    std::string message;  // "" when it reads
  };
  // An XML tree takes several times its text: 3 x 2^17 <count>s, 6 MB.
  const size_t counts = 3 << 17;
  std::string xml_line;
  for (size_t i = 0; i < counts; ++i) xml_line += "<count>1</count>";
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<puzzleset>\n<puzzle>\n"
      "<clues type=\"columns\"><line><count>1</count></line></clues>\n"
      "<clues type=\"rows\">\n<line>" +
      xml_line + "</line>\n</clues>\n</puzzle>\n</puzzleset>\n";
  // 16 MB: a copy of the line beyond the one read would not fit.
  const std::string twice = blank_ones + " " + blank_ones;
  const std::string need_twice = "row 1: its clues need " + std::to_string(4 * count + 3) + " cells, ";
  const Case cases[] = {
      {"line.non", "width 1\nheight 1\nrows\n" + ones + "\ncolumns\n1\n", ":4: " + need + "it has 1\n"},
      {"blank.non", "width 1\nheight 1\n" + std::string(2 * count, '\n') + "rows\n1\ncolumns\n1\n", ""},
      {"line.mk", "1 1\n" + blank_ones + "\n#\n1\n", ":2: " + need + "it has 1\n"},
      {"long_line.mk", "1 1\n" + twice + "\n#\n1\n", ":2: " + need_twice + "it has 1\n"},
      {"line.g", "#d\n 1:# black\n:\n" + blank_ones + "\n:\n1\n", ":4: " + need + "more than the 4096 of any line\n"},
      {"line.xml", xml,
       ":6: row 1: its clues need " + std::to_string(2 * counts - 1) + " cells, more than the 4096 of any line\n"},
  };
  const std::string dir = kit_test::scratch_dir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    kit_test::write_text(path, c.text);
    const kit_test::RunResult run = kit_test::run_kerolkit({"convert", "--to", "xml", "-o", dir + "/out.xml", path}, "",
                                                           kit_test::Output::captured, size_t{64} << 20);
    std::filesystem::remove(path);
    EXPECT_EQ(run.status, c.message.empty() ? 0 : 2) << run.err;
    EXPECT_EQ(run.err, c.message.empty() ? "" : "kerolkit: " + path + c.message);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
