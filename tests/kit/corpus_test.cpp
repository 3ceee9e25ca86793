// The shared corpus, when present: kerol files survive a trip through webpbn
// XML, and every original .non and XML file converts to the clues of its
// kerol counterpart, which kerol then solves to the known picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "kit/formats.h"
#include "kit_support.h"

namespace {

using kit_test::corpus_dir;
using kit_test::read_text;

// The clue lines of a kerol file: no comments, no color: lines.
std::vector<std::string> clue_lines(const std::string& text, bool keep_colour_lines) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (!keep_colour_lines && line.rfind("color:", 0) == 0) continue;
    lines.push_back(line);
  }
  return lines;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Renames the letters of clue lines in order of first use ("r3 b1" becomes
// "<0>3 <1>1"), so that two files that differ only in their choice of
// letters compare equal; `letters` receives the letters in that order.
std::string canonical(const std::vector<std::string>& lines, std::string& letters) {
  std::string out;
  for (const std::string& line : lines) {
    for (char c : line) {
      if (is_letter(c)) {
        size_t k = letters.find(c);
        if (k == std::string::npos) {
          k = letters.size();
          letters += c;
        }
        out += "<" + std::to_string(k) + ">";
      } else {
        out += c;
      }
    }
    out += '\n';
  }
  return out;
}

std::string convert(const std::string& path, kit::Format from, const std::string& to, std::string& messages_text) {
  kit::Messages messages;
  messages.input_name = path;
  kit::Puzzle puzzle;
  kit::ReadOptions options;
  options.from = from;
  std::string out;
  if (kit::load_puzzle(path, options, puzzle, messages) == 0) {
    if (to == "xml") {
      kit::write_xml(puzzle, out, messages);
    } else {
      kit::write_kerol(puzzle, out, messages);
    }
  }
  messages_text = messages.text;
  return out;
}

// A kerol file through XML and back to kerol's format (empty when a step
// failed; `said` holds the messages).
std::string through_xml(const std::string& path, const std::string& scratch, std::string& said) {
  const std::string xml = convert(path, kit::Format::kerol, "xml", said);
  if (xml.empty()) return "";
  kit_test::write_text(scratch + "/puzzle.xml", xml);
  return convert(scratch + "/puzzle.xml", kit::Format::xml, "kerol", said);
}

TEST(KitCorpus, KerolFilesSurviveXml) {
  const std::string dir = corpus_dir();
  if (dir.empty()) GTEST_SKIP() << kit_test::corpus_missing();
  const std::string scratch = kit_test::scratch_dir();
  int files = 0;
  for (const char* sub : {"/real/", "/generated/"}) {
    for (const std::string& name : kit_test::files_with_suffix(dir + sub, ".txt")) {
      SCOPED_TRACE(sub + name);
      const std::string original = dir + sub + name;
      std::string said;
      const std::string back = through_xml(original, scratch, said);
      ASSERT_FALSE(back.empty()) << said;
      EXPECT_EQ(clue_lines(back, true), clue_lines(read_text(original), true));
      ++files;
    }
  }
  EXPECT_GT(files, 0);
  std::filesystem::remove_all(scratch);
}

// The project's own example puzzles: kerol -> XML -> kerol keeps every clue
// and color: line, and kerol -> .non or .g -> kerol every clue.
TEST(KitRoundTrip, ExamplesSurviveXmlNonAndG) {
  const std::string dir = std::string(KEROL_SOURCE_DIR) + "/examples/";
  const std::string scratch = kit_test::scratch_dir();
  const std::vector<std::string> names = kit_test::files_with_suffix(dir, ".txt");
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::vector<std::string> original = clue_lines(read_text(dir + name), true);
    std::string said;
    const std::string back = through_xml(dir + name, scratch, said);
    ASSERT_FALSE(back.empty()) << said;
    EXPECT_EQ(clue_lines(back, true), original) << said;

    kit::Messages messages = kit_test::test_messages();
    kit::Puzzle puzzle;
    ASSERT_EQ(kit::read_kerol(read_text(dir + name), puzzle, messages), 0);
    // .non and .g keep the letters but give colours as RGB values, so the
    // clue lines come back and the color: lines may not.
    const std::vector<std::string> clues = clue_lines(read_text(dir + name), false);
    std::string non;
    ASSERT_EQ(kit::write_non(puzzle, non, messages), 0) << messages.text;
    kit_test::write_text(scratch + "/puzzle.non", non);
    EXPECT_EQ(clue_lines(convert(scratch + "/puzzle.non", kit::Format::non, "kerol", said), false), clues) << said;
    std::string g;
    ASSERT_EQ(kit::write_g(puzzle, g, messages), 0) << messages.text;
    kit_test::write_text(scratch + "/puzzle.g", g);
    EXPECT_EQ(clue_lines(convert(scratch + "/puzzle.g", kit::Format::g, "kerol", said), false), clues) << said;
  }
  std::filesystem::remove_all(scratch);
}

// The picture kerol prints with the letters of `from` renamed to those of `to`.
std::string rename_letters(const std::string& picture, const std::string& from, const std::string& to) {
  std::string out = picture;
  for (char& c : out) {
    const size_t k = from.find(c);
    if (is_letter(c) && k != std::string::npos && k < to.size()) c = to[k];
  }
  return out;
}

TEST(KitCorpus, OriginalsConvertToTheSharedClues) {
  const std::string dir = corpus_dir();
  if (dir.empty()) GTEST_SKIP() << kit_test::corpus_missing();
  const std::string scratch = kit_test::scratch_dir();
  int files = 0;
  for (const char* suffix : {".non", ".xml"}) {
    for (const std::string& name : kit_test::files_with_suffix(dir + "/originals", suffix)) {
      const std::string stem = name.substr(0, name.size() - std::string(suffix).size());
      SCOPED_TRACE(name);
      std::string said;
      const std::string converted = convert(dir + "/originals/" + name, kit::Format::unknown, "kerol", said);
      ASSERT_FALSE(converted.empty()) << said;
      const std::string expected = read_text(dir + "/real/" + stem + ".txt");
      std::string our_letters, their_letters;
      EXPECT_EQ(canonical(clue_lines(converted, false), our_letters),
                canonical(clue_lines(expected, false), their_letters));
      const std::string solution_path = dir + "/real/" + stem + ".sol";
      if (kit_test::file_exists(solution_path)) {
        kit_test::write_text(scratch + "/puzzle.txt", converted);
        const kit_test::RunResult solved = kit_test::run_program(KEROL_BINARY, {"-l", "9", scratch + "/puzzle.txt"});
        EXPECT_EQ(solved.status, 0) << solved.err;
        EXPECT_EQ(rename_letters(solved.out, our_letters, their_letters), read_text(solution_path));
      }
      ++files;
    }
  }
  EXPECT_GT(files, 0);
  std::filesystem::remove_all(scratch);
}

}  // namespace
