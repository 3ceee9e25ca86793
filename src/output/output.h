// The answer on standard output: plain text, full-width text in a ruled
// frame, or an HTML table, optionally preceded by the statistics report.
#pragma once

#include <cstdio>

#include "solve/solve_state.h"

namespace kerol {

// Stamps end_time, then prints the report and the picture as the options say.
void print_answer(SolveState& state, std::FILE* out = stdout);

// The picture in full-width characters inside a ruled, numbered frame.
void print_wide_text(const SolveState& state, std::FILE* out = stdout);

// The picture as one line of HTML table, equal neighbours merged by colspan.
void print_html(const SolveState& state, std::FILE* out = stdout);

// Size, steps per depth, their total and the solving time.
void print_report(const SolveState& state, std::FILE* out = stdout);

// The time text of the report: "hh:mm:ss.mmm" for the time from `start` to
// `end`, whole days dropped; a negative time shows as 00:00:00.000.
void format_elapsed(char* buffer, int size, const TimeStamp& start, const TimeStamp& end);

// The current wall-clock time.
TimeStamp current_time();

}  // namespace kerol
