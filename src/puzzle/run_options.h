// The option bits of a run: set from the command line by the driver
// (driver/options.h), handed to a solve in SolveState::option_flags and read
// there by the sweep and the search (tracing) and by the output.
#pragma once

#include <cstdint>

namespace kerol {

// An option letter sets bit (letter - 'a').
constexpr uint32_t OPT_HTML = 1u << ('h' - 'a');
constexpr uint32_t OPT_LEVEL_ARG = 1u << ('l' - 'a');
constexpr uint32_t OPT_NO_ANSWER = 1u << ('n' - 'a');
constexpr uint32_t OPT_TRACE = 1u << ('p' - 'a');
constexpr uint32_t OPT_WIDE_TEXT = 1u << ('t' - 'a');
constexpr uint32_t OPT_VERBOSE = 1u << ('v' - 'a');

}  // namespace kerol
