/*
 * Builds the default colour names at compile time, so they are ready before any run-time
 * initialiser.
 */
#include "puzzle/puzzle_model.h"

namespace kerol {

namespace {

constexpr ColorNames make_default_color_names() {
  ColorNames table{};
  const auto set = [&table](int code, const char* name) {
    // The terminating zero is not copied: the table starts zeroed, which also leaves codes without
    // a name as empty strings.
    for (int i = 0; name[i] != '\0'; ++i) table.names[code][i] = name[i];
  };
  set(0, "white");
  set(1, "white");
  set(2, "black");
  set('b' - LETTER_CODE_OFFSET, "blue");
  set('c' - LETTER_CODE_OFFSET, "cyan");
  set('g' - LETTER_CODE_OFFSET, "green");
  set('m' - LETTER_CODE_OFFSET, "magenta");
  set('r' - LETTER_CODE_OFFSET, "red");
  set('y' - LETTER_CODE_OFFSET, "yellow");
  return table;
}

}  // namespace

constinit const ColorNames DEFAULT_COLOR_NAMES = make_default_color_names();

}  // namespace kerol
