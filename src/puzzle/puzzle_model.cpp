#include "puzzle/puzzle_model.h"

#include <cstring>

LineRecord line_table[LINE_TABLE_SIZE];
char color_names[CELL_CODES][COLOR_NAME_SIZE];

namespace {

void set_default_color_names() {
  std::memset(color_names, 0, sizeof color_names);
  std::strcpy(color_names[0], "white");
  std::strcpy(color_names[1], "white");
  std::strcpy(color_names[2], "black");
  std::strcpy(color_names['b' - LETTER_CODE_OFFSET], "blue");
  std::strcpy(color_names['c' - LETTER_CODE_OFFSET], "cyan");
  std::strcpy(color_names['g' - LETTER_CODE_OFFSET], "green");
  std::strcpy(color_names['m' - LETTER_CODE_OFFSET], "magenta");
  std::strcpy(color_names['r' - LETTER_CODE_OFFSET], "red");
  std::strcpy(color_names['y' - LETTER_CODE_OFFSET], "yellow");
}

// The defaults are in place before main runs, as for a static initialiser.
const bool names_ready = (set_default_color_names(), true);

}  // namespace

void reset_puzzle_model() {
  std::memset(line_table, 0, sizeof line_table);
  set_default_color_names();
  (void)names_ready;
}
