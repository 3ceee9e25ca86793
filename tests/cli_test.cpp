// The command line and the run driver, end to end through the kerol binary:
// usage text, options, the level argument, the input file or standard input,
// the messages and exit status of every rejected puzzle, and output that
// cannot be written.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "support.h"

namespace {

// Line logic alone solves it.
const std::string LOGIC = "r3\nr1 1 r1\nr3\n:\nr3\nr1 1 r1\nr3\n";
const std::string LOGIC_ANSWER = "rrr\nr#r\nrrr\n\n";

// A single solution that line logic cannot reach (even one that tries every
// arrangement of each line), but a trial of depth 1 does.
const std::string TRIAL = "3\n1 1\n1 1\n1\n4\n:\n2\n1 1\n1 1\n1 1 1\n2 1\n";
const std::string TRIAL_ANSWER = "  ###\n #  #\n#  # \n#    \n ####\n\n";

// Four separate 2 x 2 blocks of one colour each, every block with two ways to
// fill it: a pass of limit L settles L blocks inside its nested trials, so
// passes up to limit 3 leave the puzzle open and the pass of limit 4 ends it.
const std::string BLOCKS = "a1\na1\nb1\nb1\nc1\nc1\nd1\nd1\n:\na1\na1\nb1\nb1\nc1\nc1\nd1\nd1\n";

const std::string USAGE = sjis(
    "kerol v1.2\n"
    "usage: kerol [-ehntv] [-l level] filename\n"
    "       -e １次確定部検索のみ実施\n"
    "       -h 解答をHTML形式で出力\n"
    "       -n 解答を出力しない\n"
    "       -t 解答を全角テキストで出力\n"
    "       -v 解答の冗長出力\n"
    "       -l 仮定レベル指定（0～9）\n");

std::string level_error(const std::string& argument) { return "level setting error[" + argument + "]\n"; }
std::string boundary_error(const std::string& argument) {
  return sjis("level is out of boundary(0～9)[") + argument + "]\n";
}
const std::string NO_ANSWER = "no answer\n";
const std::string MISSING = "no-such-puzzle.txt";

std::string repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Replaces the names @logic, @trial and @blocks by files holding those puzzles.
std::vector<std::string> with_files(std::vector<std::string> args) {
  static const std::string logic = write_temp_file(LOGIC, "logic.txt");
  static const std::string trial = write_temp_file(TRIAL, "trial.txt");
  static const std::string blocks = write_temp_file(BLOCKS, "blocks.txt");
  for (std::string& arg : args) {
    if (arg == "@logic") arg = logic;
    if (arg == "@trial") arg = trial;
    if (arg == "@blocks") arg = blocks;
  }
  return args;
}

TEST(CliSetup, PuzzlesAreWhatTheySay) {
  EXPECT_EQ(check_solution(LOGIC, LOGIC_ANSWER), "");
  EXPECT_EQ(check_solution(TRIAL, TRIAL_ANSWER), "");
}

struct CliCase {
  std::vector<std::string> args;
  std::optional<std::string> input;  // standard input; closed when absent
  std::string out;
  std::string err;
  int status;
};

void expect_run(const CliCase& c) {
  std::string shown;
  for (const std::string& arg : c.args) shown += "'" + arg + "' ";
  SCOPED_TRACE("kerol " + shown);
  const RunResult result = run_kerol(with_files(c.args), c.input);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, c.status);
}

TEST(CliUsage, NoFileName) {
  const std::vector<CliCase> cases = {
      {{}, std::nullopt, "", USAGE, 2},
      {{"-v"}, std::nullopt, "", USAGE, 2},
      {{"-ehnptv"}, std::nullopt, "", USAGE, 2},
      {{"-l", "3"}, std::nullopt, "", USAGE, 2},  // the 3 is the level, not a file
      {{"-l", "-v"}, std::nullopt, "", level_error("-v"), 2},
  };
  for (const CliCase& c : cases) expect_run(c);
}

TEST(CliLevel, LevelArgument) {
  const std::vector<CliCase> cases = {
      // A trailing -l changes nothing: the default level 1 solves it.
      {{"@trial", "-l"}, std::nullopt, TRIAL_ANSWER, "", 0},
      {{"-l", "0x9", "@trial"}, std::nullopt, TRIAL_ANSWER, "", 0},
      {{"-l", "0xa", "@trial"}, std::nullopt, "", boundary_error("0xa"), 2},
      {{"-l", "010", "@trial"}, std::nullopt, TRIAL_ANSWER, "", 0},
      {{"-l", "011", "@trial"}, std::nullopt, TRIAL_ANSWER, "", 0},
      {{"-l", "012", "@trial"}, std::nullopt, "", boundary_error("012"), 2},
      {{"-l", " 3", "@trial"}, std::nullopt, TRIAL_ANSWER, "", 0},
      {{"-l", "+3", "@trial"}, std::nullopt, TRIAL_ANSWER, "", 0},
      {{"-l", "1", "@trial"}, std::nullopt, TRIAL_ANSWER, "", 0},
      {{"-l", "0", "@trial"}, std::nullopt, "", NO_ANSWER, 1},
      {{"-l", "-0", "@trial"}, std::nullopt, "", NO_ANSWER, 1},
      {{"-l", "", "@trial"}, std::nullopt, "", NO_ANSWER, 1},  // empty reads as 0
      {{"-l", "09", "@trial"}, std::nullopt, "", level_error("09"), 2},
      {{"-l", "3x", "@trial"}, std::nullopt, "", level_error("3x"), 2},
      {{"-l", "abc", "@trial"}, std::nullopt, "", level_error("abc"), 2},
      {{"-l", "3 ", "@trial"}, std::nullopt, "", level_error("3 "), 2},
      {{"-l", "0x", "@trial"}, std::nullopt, "", level_error("0x"), 2},
      {{"-l", "-e", "@trial"}, std::nullopt, "", level_error("-e"), 2},
      {{"-l", "puzzle.txt"}, std::nullopt, "", level_error("puzzle.txt"), 2},
      {{"-l", "10", "@trial"}, std::nullopt, "", boundary_error("10"), 2},
      {{"-l", "-1", "@trial"}, std::nullopt, "", boundary_error("-1"), 2},
      {{"-l", "99999999999999999999", "@trial"}, std::nullopt, "", boundary_error("99999999999999999999"), 2},
      // Later settings win.
      {{"-e", "@trial"}, std::nullopt, "", NO_ANSWER, 1},
      {{"-l", "3", "-e", "@trial"}, std::nullopt, "", NO_ANSWER, 1},
      {{"-e", "-l", "3", "@trial"}, std::nullopt, TRIAL_ANSWER, "", 0},
      // -l inside a group takes the next argument.
      {{"-nl", "0", "@trial"}, std::nullopt, "", NO_ANSWER, 1},
      {{"-nl", "2", "@trial"}, std::nullopt, "", "", 0},
  };
  for (const CliCase& c : cases) expect_run(c);
}

TEST(CliOptions, LettersAndFileNames) {
  const std::vector<CliCase> cases = {
      {{"-vx", "@logic"}, std::nullopt, "", "option error[x]\n", 2},
      {{"--", "@logic"}, std::nullopt, "", "option error[-]\n", 2},
      {{"-V", "@logic"}, std::nullopt, "", "option error[V]\n", 2},
      {{"-l", "abc", "-x"}, std::nullopt, "", level_error("abc"), 2},  // the first fault ends the run
      {{"-x", "-l", "abc"}, std::nullopt, "", "option error[x]\n", 2},
      {{MISSING, "-V"}, std::nullopt, "", "option error[V]\n", 2},  // options before the input
      {{"-n", "@logic"}, std::nullopt, "", "", 0},
      {{"@logic", "-n"}, std::nullopt, "", "", 0},
      {{"@logic"}, std::nullopt, LOGIC_ANSWER, "", 0},
      {{"-e", "@logic"}, std::nullopt, LOGIC_ANSWER, "", 0},
      // '-' is standard input.
      {{"-"}, LOGIC, LOGIC_ANSWER, "", 0},
      {{"-e", "-"}, LOGIC, LOGIC_ANSWER, "", 0},
      {{"-e", "-"}, TRIAL, "", NO_ANSWER, 1},
      // Two file names: only the second is read.
      {{MISSING, "@logic"}, std::nullopt, LOGIC_ANSWER, "", 0},
      {{"@logic", MISSING}, std::nullopt, "", "open error[" + MISSING + "]\n", 2},
      {{"@trial", "-"}, LOGIC, LOGIC_ANSWER, "", 0},
      {{"-", "@trial"}, LOGIC, TRIAL_ANSWER, "", 0},
      {{MISSING}, std::nullopt, "", "open error[" + MISSING + "]\n", 2},
      {{""}, std::nullopt, "", "open error[]\n", 2},
      {{"."}, std::nullopt, "", "open error[.]\n", 2},  // a directory is no puzzle
  };
  for (const CliCase& c : cases) expect_run(c);
}

// Reading a closed standard input fails; that must not pass as an empty puzzle.
TEST(CliOptions, ClosedStandardInputCannotBeOpened) { expect_run({{"-"}, std::nullopt, "", "open error[-]\n", 2}); }

TEST(CliOptions, DirectoryIsNoPuzzle) {
  const std::string file = write_temp_file(LOGIC);
  const std::string folder = file.substr(0, file.rfind('/'));
  expect_run({{folder}, std::nullopt, "", "open error[" + folder + "]\n", 2});
  expect_run({{"-e", folder}, std::nullopt, "", "open error[" + folder + "]\n", 2});
}

TEST(CliMessages, RejectedPuzzles) {
  const std::string long_name = std::string(31, 'n');
  struct Case {
    std::string text;
    std::string out;
    std::string err;
    int status;
  };
  const std::vector<Case> cases = {
      {"1\n\n:\n1\n", "", no_data(2), 2},
      {" #note\n", "", invalid(1), 2},
      {"#c\ncolor: b=navy\n1\n:\n0\n", "", invalid(5), 2},
      {"1 40000\n:\n1\n", "", invalid(1), 2},
      {"100" + repeat(" 1", 148) + "\n:\n1\n", "", no_data(2), 2},  // 299 characters
      {repeat("1\n", 301), "", too_big(301), 2},
      {"1\n:\n" + repeat("1\n", 301), "", too_big(303), 2},
      {"/\n", "", "data format error (square=0)\n", 2},
      {"1\n", "", "data format error (square=0)\n", 2},
      {":\n1\n", "", "data format error (square=0)\n", 2},
      // The colour totals are checked before any line is measured.
      {"3\n3\n:\n2\n3\n", "", sjis("data format error: 色数不一致 color=# 横=6 縦=5\n"), 2},
      {"r1 b1\n:\nb1\nr1\n1\n", "", sjis("data format error: 色数不一致 color=# 横=0 縦=1\n"), 2},
      {"1 1\n:\n1\n1\n", "", too_many("横1"), 2},
      {"1\n1\n:\n1 1\n", "", too_many("縦1"), 2},
      {"32767 32767\n:\n32767 32767\n", "", too_many("横1"), 2},
      // Warnings leave the run going.
      {"color: 3=red\n" + LOGIC, LOGIC_ANSWER, sjis("警告：色の指定が正しくありません\n"), 0},
      {"color: r=" + long_name + "\n" + LOGIC, LOGIC_ANSWER, sjis("警告：色の名前が長すぎます\n"), 0},
      // Text-stream rules and the end line.
      {"#x\r\nr3\r\nr1 1 r1\r\nr3\r\n:\r\nr3\r\nr1 1 r1\r\nr3\r\n", LOGIC_ANSWER, "", 0},
      {LOGIC + "/\n0\n", LOGIC_ANSWER, "", 0},
      {LOGIC + "\x1A"
               "0\n",
       LOGIC_ANSWER, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    expect_run({{"-"}, c.text, c.out, c.err, c.status});
  }
  // Through a named file as well.
  expect_run({{write_temp_file("1 1\n:\n1\n1\n")}, std::nullopt, "", too_many("横1"), 2});
}

// The depth lines of the report ("LV0", "LV1", ...) and the picture after it.
struct Report {
  std::vector<std::string> levels;
  std::string picture;
};

Report split_report(const std::string& out) {
  Report report;
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  size_t i = 0;
  EXPECT_GE(lines.size(), 5u);
  if (lines.size() < 5) return report;
  EXPECT_EQ(lines[i++], "===== answer (8 x 8) =====");
  EXPECT_EQ(lines[i++], "===== steps =====");
  for (; i < lines.size() && lines[i].rfind("LV", 0) == 0; ++i)
    report.levels.push_back(lines[i].substr(0, lines[i].find(':')));
  EXPECT_EQ(lines.at(i++).rfind("allsteps=", 0), 0u);
  EXPECT_EQ(lines.at(i++).rfind("===== time ", 0), 0u);
  for (; i < lines.size(); ++i) report.picture += lines[i] + "\n";
  return report;
}

TEST(CliLevel, ReportShowsTheLevelsRun) {
  const std::string open_blocks = "??      \n??      \n  ??    \n  ??    \n    ??  \n    ??  \n      ??\n      ??\n\n";
  const std::string all_unknown = repeat("????????\n", 8) + "\n";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> levels;
    std::string picture;  // "" for a solved picture, checked against the clues
    int status;
  };
  const std::vector<Case> cases = {
      {{"-v", "-l", "3", "-e", "@blocks"}, {"LV0"}, all_unknown, 1},
      {{"-v", "-e", "-l", "3", "@blocks"}, {"LV0", "LV1", "LV2", "LV3"}, open_blocks, 1},
      {{"-v", "@blocks", "-l"}, {"LV0", "LV1"}, open_blocks, 1},
      {{"-v", "-l", "2", "@blocks"}, {"LV0", "LV1", "LV2"}, open_blocks, 1},
      {{"-v", "-l", "010", "@blocks"}, {"LV0", "LV1", "LV2", "LV3", "LV4"}, "", 0},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const RunResult result = run_kerol(with_files(c.args));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.status == 0 ? "" : NO_ANSWER);
    const Report report = split_report(result.out);
    EXPECT_EQ(report.levels, c.levels);
    if (c.picture.empty()) {
      EXPECT_EQ(check_solution(BLOCKS, report.picture), "");
    } else {
      EXPECT_EQ(report.picture, c.picture);
    }
  }
}

// Output that cannot be written: a full device, a closed stream, a pipe whose
// reader has gone. The run must not report success for an answer or a trace
// it could not write.

const std::string WRITE_ERROR = "write error\n";

const char* sink_name(Sink sink) {
  switch (sink) {
    case Sink::CAPTURE: return "captured";
    case Sink::FULL_DEVICE: return "/dev/full";
    case Sink::CLOSED: return "closed";
  }
  return "?";
}

struct WriteCase {
  std::vector<std::string> args;
  Sink out;
  Sink err;
  int status;
  std::string err_text;  // standard error when captured (after the trace under -p)
  std::string out_text;  // standard output when captured
};

TEST(CliWriteFailure, StatusAndMessageForEachOutputMode) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const Sink CAP = Sink::CAPTURE, FULL = Sink::FULL_DEVICE, SHUT = Sink::CLOSED;
  const std::vector<WriteCase> cases = {
      // The answer in each rendering cannot be written.
      {{"@logic"}, FULL, CAP, 2, WRITE_ERROR, ""},
      {{"@logic"}, SHUT, CAP, 2, WRITE_ERROR, ""},
      {{"-t", "@logic"}, FULL, CAP, 2, WRITE_ERROR, ""},
      {{"-t", "@logic"}, SHUT, CAP, 2, WRITE_ERROR, ""},
      {{"-h", "@logic"}, FULL, CAP, 2, WRITE_ERROR, ""},
      {{"-h", "@logic"}, SHUT, CAP, 2, WRITE_ERROR, ""},
      {{"-v", "@logic"}, FULL, CAP, 2, WRITE_ERROR, ""},
      {{"-v", "@logic"}, SHUT, CAP, 2, WRITE_ERROR, ""},
      // -n writes nothing on standard output, so nothing can fail there.
      {{"-n", "@logic"}, FULL, CAP, 0, "", ""},
      {{"-n", "@logic"}, SHUT, CAP, 0, "", ""},
      // Under -p the trace comes first, the message after it.
      {{"-p", "@logic"}, FULL, CAP, 2, WRITE_ERROR, ""},
      {{"-p", "@logic"}, SHUT, CAP, 2, WRITE_ERROR, ""},
      // The trace cannot be written: no message can be, the answer still is.
      {{"-p", "@logic"}, CAP, FULL, 2, "", LOGIC_ANSWER},
      {{"-p", "@logic"}, CAP, SHUT, 2, "", LOGIC_ANSWER},
      {{"-p", "-n", "@logic"}, CAP, FULL, 2, "", ""},
      // Without -p standard error only carries messages; a solved run wrote none.
      {{"@logic"}, CAP, FULL, 0, "", LOGIC_ANSWER},
      {{"@logic"}, CAP, SHUT, 0, "", LOGIC_ANSWER},
      // Both streams fail: nothing can be said, the status still tells.
      {{"@logic"}, FULL, FULL, 2, "", ""},
      {{"@logic"}, SHUT, SHUT, 2, "", ""},
      // A failed run: -v writes the report and the partial picture.
      {{"-v", "-l", "0", "@trial"}, FULL, CAP, 2, "no answer\n" + WRITE_ERROR, ""},
      {{"-v", "-l", "0", "@trial"}, SHUT, CAP, 2, "no answer\n" + WRITE_ERROR, ""},
      // Nothing was written to standard output, so nothing failed there.
      {{"-l", "0", "@trial"}, FULL, CAP, 1, "no answer\n", ""},
      {{"no-such-puzzle.txt"}, FULL, CAP, 2, "open error[no-such-puzzle.txt]\n", ""},
      {{}, SHUT, CAP, 2, "", ""},  // usage text, checked by its first line below
  };
  for (const WriteCase& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    const std::vector<std::string> args = with_files(c.args);
    SCOPED_TRACE("kerol " + shown + "> " + sink_name(c.out) + " 2> " + sink_name(c.err));
    const RunResult result = run_kerol_into(args, c.out, c.err);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out_text);
    const bool traced = !args.empty() && args.front() == "-p" && c.err == CAP;
    if (traced) {
      EXPECT_EQ(result.err.rfind("[step 1] ", 0), 0u) << result.err;
      ASSERT_GE(result.err.size(), c.err_text.size());
      EXPECT_EQ(result.err.substr(result.err.size() - c.err_text.size()), c.err_text);
      EXPECT_EQ(result.err.find(WRITE_ERROR), result.err.size() - WRITE_ERROR.size());
    } else if (args.empty()) {
      EXPECT_EQ(result.err.rfind("kerol v1.2\n", 0), 0u) << result.err;
    } else {
      EXPECT_EQ(result.err, c.err_text);
    }
  }
}

// Runs `kerol -p -v -l 4 BLOCKS` (a search of several million trace bytes) with both streams into one pipe, reads the
// first 100 bytes and closes the pipe, as `2>&1 | head -c 100` does.
// Returns the wait status.
int run_into_early_closed_pipe(bool ignore_sigpipe) {
  const std::string blocks = with_files({"@blocks"}).front();
  int ends[2];
  if (pipe(ends) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    if (ignore_sigpipe) std::signal(SIGPIPE, SIG_IGN);  // inherited through exec
    dup2(ends[1], 1);
    dup2(ends[1], 2);
    close(ends[0]);
    close(ends[1]);
    execl(KEROL_BINARY, KEROL_BINARY, "-p", "-v", "-l", "4", blocks.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  char buffer[100];
  size_t taken = 0;
  while (taken < sizeof buffer) {
    const ssize_t r = read(ends[0], buffer + taken, sizeof buffer - taken);
    if (r <= 0) break;
    taken += static_cast<size_t>(r);
  }
  close(ends[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return taken == sizeof buffer ? wstatus : -1;
}

// The trace is millions of bytes, far more than a pipe holds: a run that went
// on after the reader left would end by exiting, one that stopped at the
// first write after it is ended by SIGPIPE, quietly.
TEST(CliWriteFailure, EarlyClosedPipeEndsTheRunBySigpipe) {
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored by the caller" : "SIGPIPE at its default");
    const int wstatus = run_into_early_closed_pipe(ignored);
    ASSERT_NE(wstatus, -1);
    EXPECT_TRUE(WIFSIGNALED(wstatus)) << "exited with " << WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) {
      EXPECT_EQ(WTERMSIG(wstatus), SIGPIPE);
    }
  }
}

}  // namespace
