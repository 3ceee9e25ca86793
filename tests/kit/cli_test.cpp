/*
 * Runs the kerolkit program as a child process and compares its exit status, standard output and
 * standard error with exact expected text. The table from kit::verbs() drives the help and manual
 * checks, so a verb added there is held to them without a change here. Tests that need puzzle
 * files write them into a scratch directory and remove it as their last step; a failed ASSERT_
 * returns earlier and leaves the directory behind. Two tests only compare the manual with the verb
 * table, and one takes its commands and expected output from the README itself.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "kit/cli.h"
#include "kit_support.h"

namespace {

using kit_test::run_kerolkit;

// Every verb in the table answers `help VERB` and appears in --help.
TEST(KitCli, HelpNamesEveryVerb) {
  const kit_test::RunResult overview = run_kerolkit({"--help"});
  EXPECT_EQ(overview.status, 0);
  for (const kit::Verb& verb : kit::verbs()) {
    SCOPED_TRACE(verb.name);
    EXPECT_NE(overview.out.find(std::string("kerolkit ") + verb.name), std::string::npos);
    const kit_test::RunResult one = run_kerolkit({"help", verb.name});
    EXPECT_EQ(one.status, 0);
    // rfind with position 0 can only match at the start of the string, so this tests that the help
    // opens with the usage line, newline included. The same idiom serves as "starts with" in the
    // tests below.
    EXPECT_EQ(one.out.rfind(std::string("Usage: kerolkit ") + verb.synopsis + "\n", 0), 0u);
  }
}

// The statuses a verb's help lists, read back from its "Exit status:" block.
std::string listed_statuses(const std::string& help) {
  std::string statuses;
  const size_t block = help.find("\nExit status:\n");
  if (block == std::string::npos) return statuses;
  // The heading with its two newlines is 14 characters long, so the scan starts on the line after
  // it. It goes from line to line while each starts with a blank. When no newline is left, npos +
  // 1 wraps to 0, and the first letter of "Usage:" ends the loop.
  for (size_t at = block + 14; at + 3 < help.size() && help[at] == ' '; at = help.find('\n', at) + 1) {
    // A status is a single digit after two blanks; a continued line has a blank in that place and
    // adds nothing. Lines "  0  ..." and "  2  ..." give "02".
    if (help[at + 2] >= '0' && help[at + 2] <= '9') statuses += help[at + 2];
  }
  return statuses;
}

// Every status a verb really gives is listed in its help and in --help's
// table of every verb's statuses.
TEST(KitCli, HelpListsEveryExitStatus) {
  const std::string dir = kit_test::scratch_dir();
  const std::string cross = dir + "/cross.txt", two = dir + "/two.txt", bad = dir + "/bad.txt";
  // A 3 by 3 cross with row and column clues 1, 3, 1: the full middle row and column settle every
  // other cell, so there is one solution.
  kit_test::write_text(cross, "1\n3\n1\n:\n1\n3\n1\n");
  // A 2 by 2 grid with a single cell in each row and column. Either diagonal fits, so there are
  // two solutions, and both show and check give status 1.
  kit_test::write_text(two, "1\n1\n:\n1\n1\n");
  // One row and one column, with a column clue of 2 that cannot fit in a height of 1; convert,
  // show and check all give status 2 for it.
  kit_test::write_text(bad, "1\n:\n2\n");
  // Each entry is a verb, its arguments and the status the run must give. In the check of two
  // files, the bad one decides the status although the other is solvable.
  const struct {
    const char* verb;
    std::vector<std::string> args;
    int status;
  } runs[] = {
      {"convert", {cross}, 0}, {"convert", {bad}, 2},  {"show", {cross}, 0}, {"show", {two}, 1},
      {"show", {bad}, 2},      {"check", {cross}, 0},  {"check", {two}, 1},  {"check", {cross, bad}, 2},
      {"help", {"show"}, 0},   {"help", {"paint"}, 2},
  };
  const std::string overview = run_kerolkit({"--help"}).out;
  for (const auto& r : runs) {
    SCOPED_TRACE(std::string(r.verb) + " " + std::to_string(r.status));
    std::vector<std::string> args = {r.verb};
    args.insert(args.end(), r.args.begin(), r.args.end());
    // The real status is pinned first; the two searches that follow then look for that same status
    // in the texts.
    EXPECT_EQ(run_kerolkit(args).status, r.status);
    const std::string help = run_kerolkit({"help", r.verb}).out;
    EXPECT_NE(listed_statuses(help).find(static_cast<char>('0' + r.status)), std::string::npos) << help;
    // In --help, the verb's name opens its first status line; its other
    // statuses follow on lines of their own.
    const size_t row = overview.find(std::string("\n  ") + r.verb + " ", overview.find("\nExit status:\n"));
    ASSERT_NE(row, std::string::npos) << overview;
    // The length counts from row, one before the first character copied, so the line's own newline
    // is included and row + 1 + rows.size() is the start of the next line.
    std::string rows = overview.substr(row + 1, overview.find('\n', row + 1) - row);
    // Lines that open with three blanks still belong to this verb. The next verb's line has two
    // blanks and then its name, so it ends the loop.
    for (size_t at = row + 1 + rows.size(); at < overview.size() && overview.compare(at, 3, "   ") == 0;) {
      const size_t end = overview.find('\n', at);
      rows += overview.substr(at, end - at + 1);
      at = end + 1;
    }
    // The blank before the digit and the two after it tie the match to the status column, so that
    // a digit within the descriptive text does not count.
    EXPECT_NE(rows.find(std::string(" ") + static_cast<char>('0' + r.status) + "  "), std::string::npos) << rows;
  }
  std::filesystem::remove_all(dir);
}

// `help VERB` aligns every option's text in one column and keeps every line
// but the synopsis and summary within 79 columns.
TEST(KitCli, VerbHelpIsAligned) {
  for (const kit::Verb& verb : kit::verbs()) {
    SCOPED_TRACE(verb.name);
    const std::string help = run_kerolkit({"help", verb.name}).out;
    // The summary's lines start in the first column.
    const size_t summary = help.find('\n') + 1;
    // The summary ends at the first empty line, where help[at] is itself the newline.
    for (size_t at = summary; at < help.size() && help[at] != '\n'; at = help.find('\n', at) + 1) {
      EXPECT_NE(help[at], ' ') << help;
    }
    // Zero means that no option line has been seen yet; a real text column lies beyond the two
    // leading blanks.
    size_t column = 0;
    bool options = false;
    // Skips two newlines, that of the synopsis and that of the first summary line. A summary that
    // goes on for more lines has those held to 79 columns too.
    size_t start = help.find('\n', help.find('\n') + 1) + 1;
    for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = help.substr(start, end - start);
      EXPECT_LE(line.size(), 79u) << line;
      if (line == "Options:") options = true;
      // An empty line or the "Exit status:" heading closes the options block, so the status lines
      // are not measured against the option column.
      if (line.empty() || line == "Options:" || line == "Exit status:") {
        if (line != "Options:") options = false;
        continue;
      }
      if (!options) continue;
      // An option line is two blanks, the option, two or more blanks, the
      // text; a continued line is blanks up to the text.
      const size_t text =
          line[2] == ' ' ? line.find_first_not_of(' ') : line.find_first_not_of(' ', line.find("  ", 2));
      // The first option line sets the column for the rest. In "  --html  text" the gap after the
      // option is found at 8 and the text at 10, so each later line must have its text at 10.
      if (column == 0) column = text;
      EXPECT_EQ(text, column) << line;
    }
    // A verb with an empty help text has no options to measure. For the others, a column still at
    // 0 would mean that no option line was found and the alignment check compared nothing.
    if (verb.help[0] != '\0') {
      EXPECT_GT(column, 0u);
    }
  }
}

// A command line that kerolkit must turn down with status 2 and nothing on standard output.
struct RefusedCommand {
  const char* name;
  std::vector<std::string> args;
  // The whole of standard error, compared exactly; an empty string means that the text is not
  // compared.
  const char* message;
};

// The names x, a and b are never created: their cases are refused over the arguments before a file
// is opened. Only missing_file and endless_input get as far as reading. /dev/zero has no end, so
// that case finishes only because the first NUL byte stops the reader. A misspelt name gets a
// suggestion when a known one is close ('shwo', 'show'), and none when nothing is ('paint').
const RefusedCommand refused_commands[] = {
    {"no_arguments", {}, ""},
    {"unknown_verb", {"paint"}, "kerolkit: no verb 'paint'; 'kerolkit --help' lists them\n"},
    {"misspelt_verb", {"chek", "x"}, "kerolkit: no verb 'chek'; did you mean 'check'? 'kerolkit --help' lists them\n"},
    {"swapped_letters", {"shwo"}, "kerolkit: no verb 'shwo'; did you mean 'show'? 'kerolkit --help' lists them\n"},
    {"help_misspelt",
     {"help", "covert"},
     "kerolkit: help: no verb 'covert'; did you mean 'convert'? 'kerolkit --help' lists them\n"},
    {"misspelt_option",
     {"check", "--jsn", "x"},
     "kerolkit: check: unknown option '--jsn'; did you mean '--json'? 'kerolkit help check' lists the options\n"},
    {"unknown_option",
     {"convert", "--bogus", "x"},
     "kerolkit: convert: unknown option '--bogus'; 'kerolkit help convert' lists the options\n"},
    {"missing_value", {"convert", "x", "-o"}, "kerolkit: convert: option '--output' needs a value\n"},
    {"flag_with_value", {"show", "--html=1", "x"}, "kerolkit: show: option '--html' takes no value\n"},
    {"bad_level", {"show", "-l", "10", "x"}, "kerolkit: show: --level takes a number from 0 to 9, not '10'\n"},
    {"bad_format",
     {"convert", "--from", "pdf", "x"},
     "kerolkit: convert: --from takes kerol, xml, non, g or mk, not 'pdf'\n"},
    {"bad_target",
     {"convert", "--to", "pdf", "x"},
     "kerolkit: convert: --to takes kerol, xml, non, g or mk, not 'pdf'\n"},
    {"no_input", {"convert"}, "kerolkit: convert: no INPUT given; 'kerolkit help convert' shows the usage\n"},
    {"two_inputs",
     {"show", "a", "b"},
     "kerolkit: show: more than one INPUT given; 'kerolkit help show' shows the usage\n"},
    {"help_unknown", {"help", "paint"}, "kerolkit: help: no verb 'paint'; 'kerolkit --help' lists them\n"},
    {"missing_file",
     {"convert", "no-such-file.txt"},
     "kerolkit: no-such-file.txt: cannot open: No such file or directory\n"},
    {"empty_output_name", {"show", "-o", "", "x"}, "kerolkit: show: -o needs a file name ('-' for standard output)\n"},
    {"endless_input",
     {"convert", "/dev/zero"},
     "kerolkit: /dev/zero:1: a NUL byte: puzzle files are text (a binary file, or text in UTF-16, is not read)\n"},
};

TEST(KitCli, RefusedCommands) {
  for (const RefusedCommand& c : refused_commands) {
    SCOPED_TRACE(c.name);
    const kit_test::RunResult result = run_kerolkit(c.args);
    EXPECT_EQ(result.status, 2);
    if (c.message[0] != '\0') {
      EXPECT_EQ(result.err, c.message);
    }
    // Even a refusal that points to the usage goes to standard error, so a pipeline reading the
    // output gets nothing.
    EXPECT_EQ(result.out, "");
  }
}

TEST(KitCli, VersionAndStandardInput) {
  EXPECT_EQ(run_kerolkit({"--version"}).out.rfind("kerolkit ", 0), 0u);
  // The second argument is the text given as standard input, which "-" names as INPUT. The
  // converted puzzle comes back with a closing "/" line added.
  const kit_test::RunResult result = run_kerolkit({"convert", "-"}, "1\n:\n1\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "1\n:\n1\n/\n");
}

// The content decides the format: a file named for one format but written in
// another is read by what it holds, with a note, and a file in no format
// kerolkit reads is refused rather than guessed to be kerol's.
TEST(KitCli, ContentDecidesTheFormat) {
  const std::string dir = kit_test::scratch_dir();
  const std::string olsak = dir + "/cross.txt", image = dir + "/cross.pbm", ini = dir + "/hello.txt";
  // Named .txt, which stands for kerol, but written in g. Its first line, before the "#d", is
  // expected back as the "# title:" line of the output.
  kit_test::write_text(olsak, "A cross\n#d\n 1:# black\n: rows\n1\n3\n1\n: columns\n1\n3\n1\n");
  kit_test::write_text(image, "P1\n3 3\n0 1 0\n1 1 1\n0 1 0\n");
  kit_test::write_text(ini, "# Hello\n[clues]\nrows = 1, 3, 1\ncolumns = 1, 3, 1\n");
  kit_test::RunResult run = run_kerolkit({"convert", olsak});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "# title: A cross\n1\n3\n1\n:\n1\n3\n1\n/\n");
  EXPECT_EQ(run.err, "kerolkit: " + olsak +
                         ": note: read as g by its content, not as kerol as its name says "
                         "(--from chooses)\n");
  // Naming the format with --from leaves nothing to decide by content, so the same file gives no
  // note.
  run = run_kerolkit({"convert", "--from", "g", olsak});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // One file has an extension that is none of the formats and the other has kerol's .txt; both
  // must be refused with the same message, so the name does not rescue unknown content.
  for (const std::string& path : {image, ini}) {
    run = run_kerolkit({"convert", path});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kerolkit: " + path +
                           ": not a puzzle in any format kerolkit reads; --from FORMAT reads it "
                           "as kerol, xml, non, g or mk\n");
  }
  std::filesystem::remove_all(dir);
}

// Output that never reached standard output is a failure, whichever verb
// wrote it: status 2 and a message, never the status of success.
struct WriteFailure {
  const char* name;
  std::vector<std::string> args;
  // Where the child's standard output goes: to a full device or to a closed descriptor.
  kit_test::Output output;
  const char* message;
};

TEST(KitCli, FailedStandardOutputIsAnError) {
  // Writes to /dev/full fail with "No space left on device". Where it is absent the whole test is
  // skipped, the closed-descriptor cases included, and as this comes before scratch_dir() there is
  // nothing to remove.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const std::string dir = kit_test::scratch_dir();
  const std::string puzzle = dir + "/cross.txt";
  kit_test::write_text(puzzle, "1\n3\n1\n:\n1\n3\n1\n");
  using kit_test::Output;
  // The messages differ by verb: the check cases end without the system's reason, while the help,
  // version, convert and show cases give it ("No space left on device" or "Bad file descriptor").
  const WriteFailure cases[] = {
      {"help_full", {"--help"}, Output::full, "kerolkit: cannot write standard output: No space left on device\n"},
      {"help_closed", {"--help"}, Output::closed, "kerolkit: cannot write standard output: Bad file descriptor\n"},
      {"version_full", {"--version"}, Output::full, "kerolkit: cannot write standard output: No space left on device\n"},
      {"verb_help_full",
       {"help", "check"},
       Output::full,
       "kerolkit: cannot write standard output: No space left on device\n"},
      {"convert_full",
       {"convert", puzzle},
       Output::full,
       "kerolkit: cannot write standard output: No space left on device\n"},
      {"convert_closed",
       {"convert", puzzle},
       Output::closed,
       "kerolkit: cannot write standard output: Bad file descriptor\n"},
      {"show_full", {"show", puzzle}, Output::full, "kerolkit: cannot write standard output: No space left on device\n"},
      {"check_full", {"check", puzzle}, Output::full, "kerolkit: cannot write standard output\n"},
      {"check_closed", {"check", puzzle}, Output::closed, "kerolkit: cannot write standard output\n"},
      {"check_json_full", {"check", "--json", puzzle, puzzle}, Output::full, "kerolkit: cannot write standard output\n"},
  };
  for (const WriteFailure& c : cases) {
    SCOPED_TRACE(c.name);
    const kit_test::RunResult result = run_kerolkit(c.args, "", c.output);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.message);
  }
  std::filesystem::remove_all(dir);
}

// -o replaces a regular file only when all is written; a device or a named
// pipe is written in place (replacing it would leave a plain file where
// /dev/null was), and through a symbolic link the file it names is
// replaced while the link stays.
TEST(KitCli, OutputIntoLinksDevicesAndPipes) {
  const std::string dir = kit_test::scratch_dir();
  const std::string puzzle = dir + "/cross.txt";
  kit_test::write_text(puzzle, "1\n3\n1\n:\n1\n3\n1\n");
  // The puzzle as convert writes it: the same clues and the closing "/" line, eight lines of two
  // bytes, 16 bytes in all.
  const std::string converted = "1\n3\n1\n:\n1\n3\n1\n/\n";
  // lstat looks at the name itself and does not follow a link. With stat, a link to a file would
  // be reported as a regular file, and the checks that a link is still there could not hold.
  auto is = [](const std::string& path, mode_t type) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
  };

  const std::string device = dir + "/sink";
  ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
  kit_test::RunResult run = run_kerolkit({"convert", "-o", device, puzzle});
  EXPECT_EQ(run.status, 0) << run.err;
  // Renaming a finished file over this name would have left a regular file in place of the link.
  EXPECT_TRUE(is(device, S_IFLNK));

  const std::string target = dir + "/target.txt", link = dir + "/link.txt";
  kit_test::write_text(target, "old\n");
  // The link's text is relative, so it is resolved from the directory holding the link and not
  // from the working directory of kerolkit. The old content of the target shows that it was really
  // replaced.
  ASSERT_EQ(::symlink("target.txt", link.c_str()), 0);
  run = run_kerolkit({"convert", "-o", link, puzzle});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(is(link, S_IFLNK));
  EXPECT_EQ(kit_test::read_text(target), converted);

  const std::string folder = dir + "/folder";
  std::filesystem::create_directory(folder);
  // The name is tried with and without the closing slash; the message must quote it just as it was
  // given.
  for (const std::string& name : {folder, folder + "/"}) {
    run = run_kerolkit({"convert", "-o", name, puzzle});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kerolkit: " + name + ": cannot write: Is a directory\n");
  }

  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader that is already there lets the writer open the pipe at once.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // The reader has to be open before kerolkit starts, since opening a FIFO for writing waits for
  // one. O_NONBLOCK in turn lets this open return although no writer exists yet.
  ASSERT_GE(reader, 0);
  run = run_kerolkit({"convert", "-o", fifo, puzzle});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(is(fifo, S_IFIFO));
  char buffer[256];
  // The writer has finished by now, and the pipe keeps its 16 bytes because this end stayed open.
  // They fit the buffer, so one read takes them all.
  const ssize_t n = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  // A read that fails or finds nothing counts as an empty string, which then fails the comparison;
  // casting -1 to size_t would ask for a huge length instead.
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), converted);
  std::filesystem::remove_all(dir);
}

// Messages are lines for a terminal: bytes of the input quoted in them that
// would break them (newline) or drive the terminal (control characters,
// escape sequences) come out as '?'. A NUL byte, which no text file holds,
// is refused as such (a NUL in an XML title made the parser speak of
// mismatched tags).
TEST(KitCli, MessagesQuoteInputAsPrintableText) {
  const std::string dir = kit_test::scratch_dir();
  const std::string non = dir + "/control.non";
  // The control character opens the seventh line, hence ":7:" in the expected message. The hex
  // escape ends at 'x', which is not a hex digit.
  kit_test::write_text(non, "width 2\nheight 1\nrows\n2\ncolumns\n1\n\x01x\n");
  const std::string nul_non = dir + "/nul.non";
  const char nul_clue[] = "width 2\nheight 1\nrows\n2\ncolumns\n1\n\0x\n";
  // The length is passed because a string built from the bare pointer would stop at the embedded
  // NUL; the 1 taken off is the terminator the compiler adds.
  kit_test::write_text(nul_non, std::string(nul_clue, sizeof nul_clue - 1));
  const std::string nul_xml = dir + "/nul.xml";
  const char nul_title[] = "<puzzleset>\n<puzzle><title>a\0b</title></puzzle></puzzleset>\n";
  kit_test::write_text(nul_xml, std::string(nul_title, sizeof nul_title - 1));
  const std::string not_text = ": a NUL byte: puzzle files are text (a binary file, or text in UTF-16, is not read)\n";
  const std::string mk = dir + "/escape.mk";
  // An escape sequence that sets a terminal's window title: ESC opens it and BEL closes it. Both
  // must come out as '?', while the printable characters between them stay.
  kit_test::write_text(mk, "1 1\n\x1b]0;title\x07\n#\n1\n");
  // Here the file's name holds the newline and the escape, so the path printed in the message has
  // to be cleaned as well as the quoted clue.
  const std::string named = dir + "/new\nline\x1b[31m.mk";
  kit_test::write_text(named, "1 1\nx\n#\n1\n");
  struct Case {
    std::string path;
    std::string message;
  };
  // The expected text spells out the last path by hand, since the name as printed differs from the
  // name on disk; the other paths are taken to be printable as they are.
  const Case cases[] = {
      {non, "kerolkit: " + non + ":7: '?x' is not a clue\n"},
      {nul_non, "kerolkit: " + nul_non + ":7" + not_text},
      {nul_xml, "kerolkit: " + nul_xml + ":2" + not_text},
      {mk, "kerolkit: " + mk + ":2: '?]0;title?' is not a clue\n"},
      {named, "kerolkit: " + dir + "/new?line?[31m.mk:2: 'x' is not a clue\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const kit_test::RunResult result = run_kerolkit({"convert", c.path});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.message);
  }
  std::filesystem::remove_all(dir);
}

// The man page names every verb and every long option of every verb.
TEST(KitCli, ManPageDescribesEveryVerbAndOption) {
  const std::string man = kit_test::read_text(std::string(KEROL_SOURCE_DIR) + "/doc/kerolkit.1");
  ASSERT_FALSE(man.empty());
  for (const kit::Verb& verb : kit::verbs()) {
    SCOPED_TRACE(verb.name);
    EXPECT_NE(man.find(std::string(".B ") + verb.name), std::string::npos);
    const std::string help = verb.help;
    // Finds options wherever the help text has "--", then takes the lower-case letters and hyphens
    // that follow as the name.
    for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
      size_t end = at + 2;
      while (end < help.size() && ((help[end] >= 'a' && help[end] <= 'z') || help[end] == '-')) ++end;
      std::string option = help.substr(at + 2, end - at - 2);
      // The manual writes a hyphen of an option as a backslash and a hyphen, so "--html" is
      // searched for as "\-\-html".
      std::string escaped = "\\-\\-";
      for (char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_NE(man.find(escaped), std::string::npos) << "--" << option;
    }
  }
}

// The manual's synopsis of each verb names every option of the verb's usage
// line.
TEST(KitCli, ManPageSynopsisHasEveryOptionOfTheUsage) {
  const std::string man = kit_test::read_text(std::string(KEROL_SOURCE_DIR) + "/doc/kerolkit.1");
  const size_t synopsis_end = man.find(".SH DESCRIPTION");
  ASSERT_NE(synopsis_end, std::string::npos);
  for (const kit::Verb& verb : kit::verbs()) {
    SCOPED_TRACE(verb.name);
    const size_t start = man.find(std::string(".B kerolkit ") + verb.name + "\n");
    // A verb that is not found gives npos, which is larger than synopsis_end, so this one check
    // covers both a missing synopsis and one that appears only after the section.
    ASSERT_LT(start, synopsis_end);
    const std::string part = man.substr(start, man.find("\n.br", start) - start);
    const std::string usage = verb.synopsis;
    for (size_t at = usage.find('-'); at != std::string::npos; at = usage.find('-', at + 1)) {
      // An option starts the usage line or follows '[' or '|'. Hyphens elsewhere, such as one
      // inside a word, are passed over.
      if (at > 0 && usage[at - 1] != '[' && usage[at - 1] != '|') continue;
      size_t end = at;
      while (end < usage.size() && (std::isalnum(static_cast<unsigned char>(usage[end])) || usage[end] == '-')) ++end;
      std::string escaped;
      for (char c : usage.substr(at, end - at)) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
      // The option must stand as a whole word: a blank before it, and a blank, a newline or the
      // end after it. A longer option that starts the same way does not count, so the search goes
      // on to the next place.
      bool named = false;
      for (size_t found = part.find(" " + escaped); found != std::string::npos && !named;
           found = part.find(" " + escaped, found + 1)) {
        const size_t after = found + 1 + escaped.size();
        named = after == part.size() || part[after] == ' ' || part[after] == '\n';
      }
      EXPECT_TRUE(named) << usage.substr(at, end - at);
      // Continues after the option, or its second hyphen would be looked at again. In "[-l|--level
      // N]" the scan stops at the '|', and the next search finds "--level" right behind it.
      at = end;
    }
  }
}

// The README's examples for puzzle authors, run as written from the top of
// the tree: each "$ " line is a command, the lines after it what it prints
// (standard output and error); "..." stands for any lines, a line ending in
// ", ..." for any line that starts so, and the seconds may differ.
TEST(KitCli, ReadmeAuthorExamplesPrintWhatTheySay) {
  const std::string readme = kit_test::read_text(std::string(KEROL_SOURCE_DIR) + "/README.md");
  const size_t start = readme.find("### For puzzle authors");
  ASSERT_NE(start, std::string::npos);
  // The section runs to the next second-level heading. A "### " heading does not end it, because
  // the search wants a blank after two hash signs.
  const std::string section = readme.substr(start, readme.find("\n## ", start) - start);
  const std::string program = "build/release/src/kerolkit ";
  struct Example {
    std::string command;
    std::vector<std::string> expected;
  };
  std::vector<Example> examples;
  std::istringstream lines(section);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("    $ ", 0) == 0) {
      // Drops the four blanks of the indented block and the "$ " prompt, six characters.
      examples.push_back({line.substr(6), {}});
    } else if (line.rfind("    ", 0) == 0 && !examples.empty()) {
      examples.back().expected.push_back(line.substr(4));
    } else if (!line.empty() && !examples.empty() && !examples.back().command.empty()) {
      // The empty entry collects indented lines that follow prose and have no command, so that
      // they are not taken as output of the command before. One is enough until the next command,
      // and erase_if below drops them all.
      examples.push_back({});  // prose ends a block
    }
  }
  std::erase_if(examples, [](const Example& e) { return e.command.empty(); });
  // Guards against a README whose layout has changed: with no examples found, the loop below would
  // run nothing and pass.
  ASSERT_GE(examples.size(), 5u);
  const std::string dir = kit_test::scratch_dir();
  // The commands run in the scratch directory, so files they write stay out of the source tree,
  // while their "examples/" paths still resolve through this link. All of them share the
  // directory, in README order, so one may use what an earlier one wrote.
  std::filesystem::create_directory_symlink(std::string(KEROL_SOURCE_DIR) + "/examples", dir + "/examples");
  // Puts "S" in place of the digits and dots after "seconds=", so "seconds=0.012" becomes
  // "seconds=S". It is applied to the printed and the expected text alike, which makes any two
  // timings equal.
  auto seconds_out = [](std::string text) {
    for (size_t at = text.find("seconds="); at != std::string::npos; at = text.find("seconds=", at + 1)) {
      size_t end = at + 8;
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
      text.replace(at + 8, end - at - 8, "S");
    }
    return text;
  };
  for (const Example& example : examples) {
    SCOPED_TRACE(example.command);
    ASSERT_EQ(example.command.rfind(program, 0), 0u);
    // The command's words, with the quoted title kept whole.
    std::vector<std::string> words;
    std::string rest = example.command.substr(program.size());
    while (!rest.empty()) {
      if (rest[0] == ' ') {
        rest.erase(0, 1);
      } else if (rest[0] == '"') {
        const size_t close = rest.find('"', 1);
        // Takes what lies between the quotes, blanks included, as a single word without the
        // quotes.
        words.push_back(rest.substr(1, close - 1));
        rest.erase(0, close + 1);
      } else {
        const size_t space = rest.find(' ');
        words.push_back(rest.substr(0, space));
        rest.erase(0, space == std::string::npos ? rest.size() : space);
      }
    }
    // The shell takes the first word after the script as $0, here the directory, and the rest as
    // $@, the program and its words. It does not split or expand those again. exec makes the
    // status that of kerolkit, and 2>&1 puts its messages among its output in the order written.
    // As cd comes first, a relative KEROLKIT_BINARY would be resolved from the scratch directory.
    std::vector<std::string> args = {"-c", "cd \"$0\" && exec \"$@\" 2>&1", dir, KEROLKIT_BINARY};
    args.insert(args.end(), words.begin(), words.end());
    const kit_test::RunResult ran = kit_test::run_program("/bin/sh", args);
    EXPECT_EQ(ran.status, 0) << ran.out;
    std::vector<std::string> printed;
    std::istringstream out(seconds_out(ran.out));
    for (std::string line; std::getline(out, line);) printed.push_back(line);
    // Index of the next printed line to be accounted for; skipping is set while a "..." allows
    // lines to be passed over. With "a", "...", "d" expected and a, b, c, d printed, at is 1 after
    // a, moves to 3 to match d, and ends at 4.
    size_t at = 0;
    bool skipping = false;
    for (const std::string& want : example.expected) {
      if (want == "...") {
        skipping = true;
        continue;
      }
      const bool prefix = want.size() > 5 && want.compare(want.size() - 5, 5, ", ...") == 0;
      // Only the three dots are cut off, so the comma and blank before them remain part of the
      // required start.
      const std::string text = seconds_out(prefix ? want.substr(0, want.size() - 3) : want);
      auto matches = [&](const std::string& line) { return prefix ? line.rfind(text, 0) == 0 : line == text; };
      while (skipping && at < printed.size() && !matches(printed[at])) ++at;
      // Ends the test here, because the next line would otherwise index past the end of printed.
      ASSERT_LT(at, printed.size()) << "missing: " << want << "\nprinted:\n" << ran.out;
      EXPECT_TRUE(matches(printed[at])) << "wanted: " << want << "\nprinted: " << printed[at];
      ++at;
      skipping = false;
    }
    // A closing "..." leaves skipping set and accepts whatever is left; without it, every printed
    // line must have been matched.
    if (!skipping) {
      EXPECT_EQ(at, printed.size()) << "printed more:\n" << ran.out;
    }
  }
  std::filesystem::remove_all(dir);
}

// The README's examples: the XML example converts, and its result shows.
TEST(KitCli, ReadmeExamples) {
  const std::string dir = kit_test::scratch_dir();
  const kit_test::RunResult converted =
      run_kerolkit({"convert", "-o", dir + "/red-cap.txt", std::string(KEROL_SOURCE_DIR) + "/examples/red-cap.xml"});
  EXPECT_EQ(converted.status, 0) << converted.err;
  const kit_test::RunResult shown = run_kerolkit({"show", dir + "/red-cap.txt"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  // Each cell takes two characters, so these are four rows of five cells; an empty last cell is ".
  // ", which is why some lines end in a blank.
  EXPECT_EQ(shown.out, "rrrrrr. . \nrr##. ####\n. ######. \n. . rrrr. \n");
  const kit_test::RunResult page = run_kerolkit({"show", "--html", "-o", dir + "/red-cap.html", dir + "/red-cap.txt"});
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_TRUE(kit_test::file_exists(dir + "/red-cap.html"));
  std::filesystem::remove_all(dir);
}

}  // namespace
