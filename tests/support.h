// Helpers shared by the tests: running the kerol binary with captured
// streams, temporary puzzle files, Shift_JIS conversion of expected texts, and
// an independent check of a solved picture against its clues.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct RunResult {
  std::string out;  // bytes written to standard output
  std::string err;  // bytes written to standard error
  int status;       // exit status, or 128 + signal number
};

// Runs the kerol binary with `args`. Standard input receives `input` when
// given, else it is closed.
RunResult run_kerol(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt);

// Where an output stream of the kerol binary goes: captured through a pipe,
// to /dev/full (every write fails with ENOSPC), or nowhere (the descriptor is
// closed). Only captured streams fill their part of the RunResult.
enum class Sink { CAPTURE, FULL_DEVICE, CLOSED };

// run_kerol with standard output and standard error sent to the given sinks.
RunResult run_kerol_into(const std::vector<std::string>& args, Sink out, Sink err,
                         const std::optional<std::string>& input = std::nullopt);

// Writes `content` to a fresh file in a temporary folder and returns its path.
std::string write_temp_file(const std::string& content, const std::string& name = "puzzle.txt");

// The Shift_JIS (CP932) bytes of a UTF-8 text.
std::string sjis(const std::string& utf8);

// The reader's error messages as kerol writes them (Shift_JIS), for the
// puzzle line `line`: "データが不正です" (the data is invalid), "データがありません"
// (there is no data), "絵が大き過ぎます" (the picture is too large), and
// "ヒントの数が大き過ぎます" (too many clues) for the line named `name`.
std::string invalid(int line);
std::string no_data(int line);
std::string too_big(int line);
std::string too_many(const std::string& name);

// Parses a puzzle text (clue lines, ':' switch, '#' comments, 'color:' lines,
// '/' end) independently of the reader and checks that a plain-rendered
// answer (one text line per row, '#' black, ' ' blank, letters) matches every
// row and column clue. Returns "" when it does, else a description.
std::string check_solution(const std::string& puzzle, const std::string& plain_answer);

// The bytes of a file ("" when it cannot be read).
std::string read_file(const std::string& path);

// The lines of a text, each without its "\n"; a last line without one is dropped.
std::vector<std::string> lines_of(const std::string& text);

// Path of a file below the source tree.
std::string source_path(const std::string& relative);
