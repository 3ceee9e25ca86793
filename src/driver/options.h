// The command line: option letters, the level argument and the file name.
#pragma once

#include <cstdint>

#include "puzzle/run_options.h"

namespace kerol {

// The run's option bits (OPT_ constants) and the highest depth limit of the
// trial search, 0 to MAX_LEVEL (1 by default), as the command line set them.
extern uint32_t option_flags;
extern int32_t search_level;

// Reads the arguments after the program name into option_flags, search_level
// and *file_name (nullptr when no file name was given). Returns 0, or the exit
// status 2 after printing an option or level error.
int parse_command_line(int argc, char** argv, const char** file_name);

// Writes the usage text to standard error.
void print_usage();

}  // namespace kerol
