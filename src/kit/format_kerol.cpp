// kerol's clue format: read through kerol's own reader, written so that
// kerol reads back the same clues.
#include <algorithm>

#include "kit/colours.h"
#include "kit/formats.h"
#include "kit/kerol_bridge.h"
#include "kit/shift_jis.h"
#include "kit/text_util.h"

namespace kit {

namespace {

// kerol reads at most this many characters of a line before its newline; a
// longer line would be split into several.
constexpr size_t KEROL_LINE_CHARS = 298;

// kerol's default names of the letters b, c, g, m, r and y.
std::string default_name(char letter) {
  switch (letter) {
    case 'b': return "blue";
    case 'c': return "cyan";
    case 'g': return "green";
    case 'm': return "magenta";
    case 'r': return "red";
    case 'y': return "yellow";
    default: return "";
  }
}

int letter_slot(char c) { return c >= 'a' ? c - 'a' : 26 + c - 'A'; }

bool lines_used(const std::vector<Line>& lines, std::vector<bool>& used) {
  for (const Line& line : lines) {
    for (const Run& run : line) used[static_cast<size_t>(run.color)] = true;
  }
  return true;
}

// The colour written without a letter, which kerol draws black: one named
// black, else one of RGB 000000; -1 when none. Any other colour keeps a
// letter, even the only colour of a puzzle, so that it reads back as the
// same colour.
int unlettered_colour(const Puzzle& puzzle, const std::vector<bool>& used) {
  const int black = find_colour(puzzle, "black");
  if (black > 0 && used[static_cast<size_t>(black)]) return black;
  for (size_t i = 1; i < used.size(); ++i) {
    if (used[i] && puzzle.palette[i].rgb == 0) return static_cast<int>(i);
  }
  return -1;
}

// The letter of each used colour: the colour's own symbol when it is a free
// letter, else the first letter of its name (lower case first) when free,
// else the first free letter a-z, A-Z. 0 for the unlettered colour.
std::vector<char> choose_letters(const Puzzle& puzzle, const std::vector<bool>& used, int unlettered) {
  std::vector<char> letters(puzzle.palette.size(), 0);
  bool taken[52] = {};
  auto take = [&](size_t i, char c) {
    if (!is_ascii_letter(c) || taken[letter_slot(c)]) return false;
    letters[i] = c;
    taken[letter_slot(c)] = true;
    return true;
  };
  for (size_t i = 1; i < letters.size(); ++i) {
    if (!used[i] || static_cast<int>(i) == unlettered) continue;
    const std::string& symbol = puzzle.palette[i].symbol;
    if (symbol.size() == 1) take(i, symbol[0]);
  }
  for (size_t i = 1; i < letters.size(); ++i) {
    if (!used[i] || static_cast<int>(i) == unlettered || letters[i] != 0) continue;
    const std::string& name = puzzle.palette[i].name;
    if (name.empty() || !is_ascii_letter(name[0])) continue;
    const char c = name[0];
    const char lower = c >= 'a' ? c : static_cast<char>(c - 'A' + 'a');
    if (!take(i, lower)) take(i, static_cast<char>(lower - 'a' + 'A'));
  }
  const char* all = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (size_t i = 1; i < letters.size(); ++i) {
    if (!used[i] || static_cast<int>(i) == unlettered || letters[i] != 0) continue;
    for (const char* c = all; *c != '\0' && !take(i, *c); ++c) {
    }
  }
  return letters;
}

// What a `color:` entry says for a colour: its own name when kerol would
// draw that name as the same colour (a CSS name or #rgb text matching the
// file's RGB, or any name when the file gave no RGB), else the RGB.
std::string kerol_colour_name(const Colour& colour) {
  if (colour.rgb == NO_RGB) return colour.name;
  if (css_rgb(colour.name) == colour.rgb && colour.name.find_first_of(" ,\t") == std::string::npos) return colour.name;
  return rgb_text(colour.rgb);
}

// A tab, newline, NUL or other control character would end or split a
// color: entry.
bool has_control_character(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// A comment line: one line of Shift_JIS, short enough for kerol, cut on a
// character boundary. `missing` receives the first character Shift_JIS has
// no code for (written as '?'), "" when there is none.
std::string comment(const std::string& text, std::string& missing) {
  std::string line = "# " + encode_shift_jis(text, missing);
  // A newline or carriage return would end the comment early, a Ctrl-Z the
  // whole file; no control character but tab is kept.
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = ' ';
  }
  return shift_jis_prefix(line, KEROL_LINE_CHARS) + "\n";
}

std::string clue_line(const Line& line, const std::vector<char>& letters) {
  std::string text;
  for (const Run& run : line) {
    if (!text.empty()) text += ' ';
    const char letter = letters[static_cast<size_t>(run.color)];
    if (letter != 0) text += letter;
    text += std::to_string(run.length);
  }
  return text;
}

// The lines outside [keep_from, keep_to) of `count`, from 1, as "rows 1-2
// and 9" or "column 4"; "" when there are none.
std::string line_ranges(const std::string& kind, int count, int keep_from, int keep_to) {
  std::vector<std::string> ranges;
  auto range = [](int first, int last) {
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
  };
  int lines = keep_from + (count - keep_to);
  if (keep_from > 0) ranges.push_back(range(1, keep_from));
  if (keep_to < count) ranges.push_back(range(keep_to + 1, count));
  if (ranges.empty()) return "";
  std::string text = kind + (lines > 1 ? "s " : " ") + ranges[0];
  if (ranges.size() > 1) text += " and " + ranges[1];
  return text;
}

bool is_white(const Colour& colour) {
  if (colour.rgb != NO_RGB) return colour.rgb == 0xffffff;
  return colour.name.empty() || css_rgb(colour.name) == 0xffffff;
}

}  // namespace

int read_kerol(const std::string& bytes, Puzzle& puzzle, Messages& messages) {
  return kerol_read(bytes, puzzle, messages);
}

int write_kerol(const Puzzle& puzzle, std::string& out, Messages& messages) {
  out.clear();
  // Empty lines on the border are cropped: the clues of the rest say the
  // same, and kerol's format has no empty line.
  int top = 0, bottom = puzzle.height, left = 0, right = puzzle.width;
  while (top < bottom && puzzle.rows[static_cast<size_t>(top)].empty()) ++top;
  while (bottom > top && puzzle.rows[static_cast<size_t>(bottom - 1)].empty()) --bottom;
  while (left < right && puzzle.columns[static_cast<size_t>(left)].empty()) ++left;
  while (right > left && puzzle.columns[static_cast<size_t>(right - 1)].empty()) --right;
  if (top == bottom || left == right) return error(messages, 0, "cannot write kerol's format: the picture is empty");
  for (int y = top; y < bottom; ++y) {
    if (puzzle.rows[static_cast<size_t>(y)].empty()) {
      return error(messages, 0, "cannot write kerol's format: " + line_name(true, y) + " is empty");
    }
  }
  for (int x = left; x < right; ++x) {
    if (puzzle.columns[static_cast<size_t>(x)].empty()) {
      return error(messages, 0, "cannot write kerol's format: " + line_name(false, x) + " is empty");
    }
  }
  const int width = right - left;
  const int height = bottom - top;
  // Clues that need a cropped line have no solution, and kerol's format
  // cannot say so.
  auto fits = [&](const std::vector<Line>& lines, int from, int to, int length, bool is_row) {
    for (int i = from; i < to; ++i) {
      const int64_t need = minimum_length(lines[static_cast<size_t>(i)]);
      if (need > length) {
        return error(messages, 0,
                     "cannot write kerol's format: the clues of " + line_name(is_row, i) + " need " +
                         std::to_string(need) + " cells, and " + std::to_string(length) +
                         " remain without the empty border " + (is_row ? "columns" : "rows") +
                         " (the clues have no solution)");
      }
    }
    return 0;
  };
  if (fits(puzzle.rows, top, bottom, width, true) < 0 || fits(puzzle.columns, left, right, height, false) < 0)
    return -1;
  if (height > KEROL_MAX_LINES) {
    return error(messages, 0, "cannot write kerol's format: " + std::to_string(height) + " rows (at most 300)");
  }
  if (width > KEROL_MAX_LINES) {
    return error(messages, 0, "cannot write kerol's format: " + std::to_string(width) + " columns (at most 300)");
  }
  if (!is_white(puzzle.palette[BACKGROUND])) {
    const Colour& background = puzzle.palette[BACKGROUND];
    return error(messages, 0,
                 "cannot write kerol's format: the background is '" + excerpt(background.name) + "'" +
                     (background.rgb != NO_RGB ? " (" + rgb_text(background.rgb) + ")" : "") +
                     ", and kerol's blank cells are always white");
  }
  std::vector<bool> used(puzzle.palette.size(), false);
  lines_used(puzzle.rows, used);
  lines_used(puzzle.columns, used);
  const int unlettered = unlettered_colour(puzzle, used);
  int lettered = 0;
  for (size_t i = 1; i < used.size(); ++i) lettered += used[i] && static_cast<int>(i) != unlettered ? 1 : 0;
  if (lettered > KEROL_MAX_LETTERS) {
    return error(messages, 0,
                 "cannot write kerol's format: " + std::to_string(lettered) + " colours besides black (at most 52)");
  }
  const std::vector<char> letters = choose_letters(puzzle, used, unlettered);

  std::string text;
  // Text kerol's encoding cannot hold is written as '?', with a warning
  // that names the comment (`what`) and the first such character.
  auto add_comment = [&](const std::string& what, const std::string& line) {
    std::string missing;
    text += comment(line, missing);
    if (!missing.empty()) {
      warning(messages, 0,
              what + " has characters Shift_JIS has no code for, such as '" + missing +
                  "'; kerol's format gets '?' for them");
    }
  };
  auto add_field = [&](const char* field, const std::string& value) {
    if (!value.empty()) add_comment(std::string("the ") + field, std::string(field) + ": " + value);
  };
  add_field("title", puzzle.title);
  add_field("author", puzzle.author);
  add_field("copyright", puzzle.copyright);
  add_field("source", puzzle.source);
  for (const std::string& line : puzzle.notes) add_comment("a comment", line);
  if (top > 0 || bottom < puzzle.height || left > 0 || right < puzzle.width) {
    std::string cropped = "cropped the empty border " + line_ranges("row", puzzle.height, top, bottom);
    if (left > 0 || right < puzzle.width) {
      cropped += std::string(top > 0 || bottom < puzzle.height ? " and " : "") +
                 line_ranges("column", puzzle.width, left, right);
    }
    cropped += ": " + std::to_string(width) + " columns x " + std::to_string(height) + " rows remain";
    add_comment("a comment", cropped);
    note(messages, cropped);
  }
  if (unlettered > 0) {
    const Colour& colour = puzzle.palette[static_cast<size_t>(unlettered)];
    const int32_t rgb = colour.rgb != NO_RGB ? colour.rgb : css_rgb(colour.name);
    if (rgb != 0 && rgb != NO_RGB) add_comment("a comment", "unlettered clues stand for " + rgb_text(rgb));
  }
  // One color: line per letter, a to z, then A to Z.
  std::vector<size_t> order;
  for (size_t i = 1; i < letters.size(); ++i) {
    if (letters[i] != 0) order.push_back(i);
  }
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return letter_slot(letters[a]) < letter_slot(letters[b]); });
  for (size_t i : order) {
    const Colour& colour = puzzle.palette[i];
    const std::string name = kerol_colour_name(colour);
    if (name.empty()) {
      warning(messages, 0,
              std::string("colour '") + letters[i] + "' has no name or RGB value; kerol draws it without a colour");
      continue;
    }
    if (name == default_name(letters[i])) continue;
    std::string missing;
    const std::string encoded = encode_shift_jis(name, missing);
    if (!missing.empty()) {
      return error(messages, 0,
                   "cannot write kerol's format: the colour name '" + excerpt(name) + "' has no RGB value and " +
                       (shift_jis_available() ? "Shift_JIS has no code for '" + missing + "'"
                                              : "the C library cannot encode Shift_JIS (code page 932)"));
    }
    if (encoded.size() > static_cast<size_t>(KEROL_MAX_NAME) || encoded.find_first_of(" ,") != std::string::npos ||
        has_control_character(encoded)) {
      return error(messages, 0,
                   "cannot write kerol's format: the colour name '" + excerpt(name) +
                       "' has no RGB value and kerol would cut it or misread it (at most 30 bytes in "
                       "Shift_JIS, no blank, comma or control character)");
    }
    text += std::string("color: ") + letters[i] + "=" + encoded + "\n";
  }
  auto write_lines = [&](const std::vector<Line>& lines, int from, int to, bool is_row) {
    for (int i = from; i < to; ++i) {
      const std::string line = clue_line(lines[static_cast<size_t>(i)], letters);
      if (line.size() > KEROL_LINE_CHARS) {
        return error(messages, 0,
                     "cannot write kerol's format: the clues of " + line_name(is_row, i) + " take " +
                         std::to_string(line.size()) + " characters (kerol reads at most 298 per line)");
      }
      text += line + "\n";
    }
    return 0;
  };
  if (write_lines(puzzle.rows, top, bottom, true) < 0) return -1;
  text += ":\n";
  if (write_lines(puzzle.columns, left, right, false) < 0) return -1;
  text += "/\n";
  out = std::move(text);
  return 0;
}

}  // namespace kit
