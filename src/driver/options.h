// The command line: option letters, the level argument and the file name.
#pragma once

#include "puzzle/run_options.h"

// Reads the arguments after the program name into option_flags, search_level
// and *file_name (nullptr when no file name was given). Returns 0, or the exit
// status 2 after printing an option or level error.
int parse_command_line(int argc, char** argv, const char** file_name);

// Writes the usage text to standard error.
void print_usage();
