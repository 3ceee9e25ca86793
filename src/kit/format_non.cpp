// Simpson's .non files with the extensions in use: nonogram-db's colour
// letters ("3r", "color r #ff0000"), Nonny's colour names ("color red FF0000
// #", clues "red 3 black 1"), the "goal" picture and HTML entities in text.
#include <algorithm>
#include <unordered_map>

#include "kit/colours.h"
#include "kit/formats.h"
#include "kit/text_util.h"

namespace kit {

namespace {

// The value of a property line: the rest of the line, without the quotes
// around it, with entities decoded.
std::string property_value(const std::string& rest) {
  std::string value = trim(rest);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return decode_entities(value, false);
}

// The next token of `line` from `at` on (tokens are separated by blanks,
// tabs and commas) into `token`, `at` moved past it; false at the end.
bool next_token(const std::string& line, size_t& at, std::string& token) {
  auto separates = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  while (at < line.size() && separates(line[at])) ++at;
  if (at == line.size()) return false;
  const size_t start = at;
  while (at < line.size() && !separates(line[at])) ++at;
  token.assign(line, start, at - start);
  return true;
}

// Splits at blanks, tabs and commas.
std::vector<std::string> tokens_of(const std::string& line) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == ',') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

// Whether a trimmed line starts with one of the keywords of a .non file.
bool is_keyword_line(std::string_view text) {
  const size_t space = text.find_first_of(" \t");
  const std::string word = ascii_lower(std::string(text.substr(0, std::min<size_t>(space, 16))));
  for (const char* keyword : {"width", "height", "rows", "columns", "color", "goal", "title", "by", "copyright",
                              "catalogue", "license", "collection", "maxrule"}) {
    if (word == keyword) return true;
  }
  return false;
}

class NonReader {
 public:
  NonReader(Puzzle& puzzle, Messages& messages) : puzzle_(puzzle), messages_(messages) {}

  int fail(const std::string& what) { return error(messages_, line_number_, what); }

  int colour_by_symbol(const std::string& symbol) {
    for (size_t i = 1; i < puzzle_.palette.size(); ++i) {
      if (puzzle_.palette[i].symbol == symbol) return static_cast<int>(i);
    }
    return -1;
  }

  // One clue line: "1,2", "1, 2", "1 2", "3r,1" or "red 3 black 1"; "0" is
  // an empty line. Clues that do not fit `fit` refuse the line `name` once
  // it is read.
  int read_rule(const std::string& text, Line& line, const std::string& name, LineFit fit) {
    int current = black_;
    bool any = false;
    std::string token;
    for (size_t at = 0; next_token(text, at, token);) {
      any = true;
      if (is_ascii_letter(token[0])) {
        auto known = known_colours_.find(token);
        if (known == known_colours_.end()) known = known_colours_.emplace(token, find_colour(puzzle_, token)).first;
        const int named = known->second;
        if (named <= 0) return fail("the clue names the colour '" + excerpt(token) + "', which is not declared");
        current = named;
        continue;
      }
      size_t digits = 0;
      while (digits < token.size() && is_ascii_digit(token[digits])) ++digits;
      const int run = parse_small_number(token.substr(0, digits));
      if (run < 0) return fail("'" + excerpt(token) + "' is not a clue");
      int color = current;
      if (digits < token.size()) {
        const std::string symbol = token.substr(digits);
        auto known = known_symbols_.find(symbol);
        if (known == known_symbols_.end()) known = known_symbols_.emplace(symbol, colour_by_symbol(symbol)).first;
        color = known->second;
        if (color < 0)
          return fail("the clue '" + excerpt(token) + "' has the colour letter '" + excerpt(symbol) +
                      "', which is not declared");
      }
      if (run == 0) continue;
      if (run > MAX_SIDE) return fail("a run of " + std::to_string(run) + " cells");
      fit.add(line, Run{color, run});
    }
    if (!any) return fail("an empty clue line (an empty row or column is written 0)");
    if (!fit.fits()) return fail(fit.refusal(name));
    return 0;
  }

  // "color r #ff0000" (a letter and its RGB) or "color red FF0000 #" (a
  // name, its RGB and the character of the goal picture).
  int read_colour(const std::vector<std::string>& words) {
    if (words.size() < 3) return fail("a color line needs a name or letter and an RGB value");
    Colour colour;
    if (words[2][0] == '#') {
      colour.name = words[1];
      colour.symbol = words[1];
      colour.rgb = hex_rgb(words[2].substr(1));
    } else {
      colour.name = words[1];
      colour.symbol = words.size() > 3 ? words[3] : "";
      colour.rgb = hex_rgb(words[2]);
    }
    if (colour.rgb == NO_RGB)
      return fail("the colour '" + excerpt(words[1]) + "' has the value '" + excerpt(words[2]) + "', not an RGB value");
    if (equal_ignoring_case(colour.name, "white")) {
      puzzle_.palette[BACKGROUND] = colour;
      return 0;
    }
    if (equal_ignoring_case(colour.name, "black")) {
      colour.name = "black";
      puzzle_.palette[static_cast<size_t>(black_)] = colour;
      return 0;
    }
    // Letters differ in case ("color a" and "color A" are two colours).
    for (size_t i = 1; i < puzzle_.palette.size(); ++i) {
      if (puzzle_.palette[i].name == colour.name)
        return fail("the colour '" + excerpt(colour.name) + "' is declared twice");
    }
    if (puzzle_.palette.size() >= static_cast<size_t>(MAX_COLOURS)) return fail("too many colours");
    puzzle_.palette.push_back(colour);
    return 0;
  }

  // Cells of the goal picture: '0' blank, '1' black, a colour's letter;
  // anything else (quotes, blanks) is skipped.
  void add_goal_cells(const std::string& text, size_t wanted) {
    int by_letter[256];
    for (int& entry : by_letter) entry = -1;
    for (size_t k = puzzle_.palette.size(); k-- > 1;) {
      const std::string& symbol = puzzle_.palette[k].symbol;
      if (symbol.size() == 1) by_letter[static_cast<unsigned char>(symbol[0])] = static_cast<int>(k);
    }
    for (char c : text) {
      if (goal_.size() >= wanted) {
        if (c == '0' || c == '1' || is_ascii_letter(c)) ++goal_extra_;
        continue;
      }
      if (c == '0') {
        goal_.push_back(BACKGROUND);
      } else if (c == '1') {
        goal_.push_back(black_);
      } else if (is_ascii_letter(c)) {
        goal_.push_back(by_letter[static_cast<unsigned char>(c)] > 0 ? by_letter[static_cast<unsigned char>(c)] : -1);
      }
    }
  }

  int read(const std::string& bytes) {
    puzzle_.palette.push_back(Colour{"white", "0", 0xffffff});
    puzzle_.palette.push_back(Colour{"black", "1", 0x000000});
    black_ = 1;
    const TextLines lines(bytes);
    int width = -1, height = -1;
    bool have_rows = false, have_columns = false, have_goal = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      line_number_ = static_cast<int>(i + 1);
      const std::string line(lines.trimmed(i));
      if (line.empty()) continue;
      const size_t space = line.find_first_of(" \t");
      const std::string keyword = ascii_lower(line.substr(0, space));
      const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
      if (keyword == "width" || keyword == "height" ||
          ((keyword == "rows" || keyword == "columns") && !trim(rest).empty())) {
        const int value = parse_small_number(trim(rest));
        if (value < 1 || value > MAX_SIDE) {
          return fail(keyword + " '" + excerpt(trim(rest)) + "' is not a size from 1 to " + std::to_string(MAX_SIDE));
        }
        int& size = keyword == "width" || keyword == "columns" ? width : height;
        if (size >= 0) return fail("a second " + keyword + " line");
        size = value;
      } else if (keyword == "rows" || keyword == "columns") {
        const bool rows = keyword == "rows";
        const int count = rows ? height : width;
        if (count < 0)
          return fail(std::string("the ") + (rows ? "rows" : "columns") + " block comes before the " +
                      (rows ? "height" : "width"));
        bool& have = rows ? have_rows : have_columns;
        if (have) return fail("a second " + keyword + " block");
        have = true;
        std::vector<Line>& block = rows ? puzzle_.rows : puzzle_.columns;
        const int block_line = line_number_;
        const std::string size_word = rows ? "height" : "width";
        while (static_cast<int>(block.size()) < count) {
          // The block ends early at the end of the file or at a line that
          // starts with a keyword.
          if (++i >= lines.size() || is_keyword_line(lines.trimmed(i))) {
            line_number_ = block_line;
            return fail("the " + keyword + " block holds " + std::to_string(block.size()) + " of the " +
                        std::to_string(count) + " lines the " + size_word + " says");
          }
          line_number_ = static_cast<int>(i + 1);
          if (lines.trimmed(i).empty()) continue;
          block.emplace_back();
          // The length of a row is the width, which may come later: until
          // then a line's limit is the largest size.
          LineFit fit;
          fit.length_known = (rows ? width : height) > 0;
          fit.cells = fit.length_known ? (rows ? width : height) : MAX_SIDE;
          if (read_rule(std::string(lines.trimmed(i)), block.back(),
                        line_name(rows, static_cast<int>(block.size()) - 1), fit) < 0) {
            return -1;
          }
        }
        // A clue line right after the last one is one line too many.
        size_t next = i + 1;
        while (next < lines.size() && lines.trimmed(next).empty()) ++next;
        if (next < lines.size() && !is_keyword_line(lines.trimmed(next))) {
          const std::string first(lines.trimmed(next).substr(0, 64));
          const std::vector<std::string> words = tokens_of(first);  // none in a line of commas
          if (is_ascii_digit(first[0]) || (!words.empty() && find_colour(puzzle_, words[0]) > 0)) {
            line_number_ = static_cast<int>(next + 1);
            return fail("the " + keyword + " block holds more than the " + std::to_string(count) + " lines the " +
                        size_word + " says");
          }
        }
      } else if (keyword == "color") {
        if (read_colour(tokens_of(line)) < 0) return -1;
      } else if (keyword == "goal") {
        if (width < 0 || height < 0) return fail("the goal comes before the width and height");
        have_goal = true;
        const size_t wanted = static_cast<size_t>(width) * static_cast<size_t>(height);
        add_goal_cells(rest, wanted);
        // A goal may go on over the next lines, up to its last cell.
        while (goal_.size() < wanted && i + 1 < lines.size() && !lines.trimmed(i + 1).empty() &&
               (is_ascii_digit(lines.trimmed(i + 1)[0]) || lines.trimmed(i + 1)[0] == '"')) {
          add_goal_cells(lines[++i], wanted);
        }
      } else if (keyword == "title") {
        puzzle_.title = property_value(rest);
      } else if (keyword == "by") {
        puzzle_.author = property_value(rest);
      } else if (keyword == "copyright") {
        puzzle_.copyright = property_value(rest);
      } else if (keyword == "catalogue" || keyword == "license" || keyword == "collection") {
        const std::string value = property_value(rest);
        if (!value.empty()) puzzle_.notes.push_back(keyword + ": " + value);
      }
      // Other keywords (maxrule, unknown properties) carry nothing a
      // puzzle needs.
    }
    line_number_ = 0;
    if (width < 0) return fail("no width line");
    if (height < 0) return fail("no height line");
    if (!have_rows) return fail("no rows block");
    if (!have_columns) return fail("no columns block");
    puzzle_.width = width;
    puzzle_.height = height;
    if (have_goal && goal_extra_ > 0) {
      warning(messages_, 0,
              "the goal holds " + std::to_string(goal_.size() + goal_extra_) + " cells, not the " +
                  std::to_string(goal_.size()) + " of a " + std::to_string(width) + " x " + std::to_string(height) +
                  " picture; it is ignored");
    } else if (have_goal) {
      bool whole = goal_.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
      for (int c : goal_) whole = whole && c >= 0;
      if (whole) {
        puzzle_.solution = goal_;
        drop_inconsistent_solution(puzzle_, messages_, "the goal");
      } else {
        warning(messages_, 0, "the goal is not a whole picture of known colours; it is ignored");
      }
    }
    return check_puzzle(puzzle_, messages_);
  }

 private:
  Puzzle& puzzle_;
  Messages& messages_;
  int line_number_ = 0;
  int black_ = 1;
  std::vector<int> goal_;
  size_t goal_extra_ = 0;  // cells of the goal beyond width x height
  // Colour names met in clues -> palette index (-1: none), so that a big
  // file does not search the palette once per clue. A name not found stops
  // the reading at once, and a colour declared later never comes before one
  // already found, so a remembered answer stays right.
  std::unordered_map<std::string, int> known_colours_;
  std::unordered_map<std::string, int> known_symbols_;  // the same for colour letters after numbers
};

// A property value in quotes. The reader decodes character references, so
// '&' is written as one too; a quote would end the value, a line end the
// line.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\n' || c == '\r') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int read_non(const std::string& bytes, Puzzle& puzzle, Messages& messages) {
  puzzle = Puzzle{};
  NonReader reader(puzzle, messages);
  return reader.read(bytes);
}

int write_non(const Puzzle& puzzle, std::string& out, Messages& messages) {
  out.clear();
  // Colours as nonogram-db writes them: black unlettered, every other colour
  // a letter after its numbers ("3r") declared by "color r #rrggbb".
  const std::vector<bool> used = used_colours(puzzle);
  const int black = black_colour(puzzle, used);
  const std::vector<char> letters =
      choose_symbols(puzzle, used, black, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  if (letters.empty()) {
    return error(messages, 0,
                 "cannot write .non: the puzzle uses more than the 52 colours besides black that "
                 "letters can name");
  }
  std::string text;
  if (!puzzle.title.empty()) text += "title " + quoted(puzzle.title) + "\n";
  if (!puzzle.author.empty()) text += "by " + quoted(puzzle.author) + "\n";
  if (!puzzle.copyright.empty()) text += "copyright " + quoted(puzzle.copyright) + "\n";
  text += "width " + std::to_string(puzzle.width) + "\nheight " + std::to_string(puzzle.height) + "\n";
  for (size_t i = 1; i < letters.size(); ++i) {
    if (letters[i] == 0) continue;
    const Colour& colour = puzzle.palette[i];
    const int32_t rgb = display_rgb(puzzle, static_cast<int>(i));
    if (colour.rgb == NO_RGB && css_rgb(colour.name) == NO_RGB) {
      warning(messages, 0,
              "colour '" + excerpt(colour.name.empty() ? colour.symbol : colour.name) +
                  "' has no RGB value; it is written as " + rgb_text(rgb));
    }
    text += std::string("color ") + letters[i] + " " + rgb_text(rgb) + "\n";
  }
  auto block = [&](const char* name, const std::vector<Line>& lines) {
    text += std::string("\n") + name + "\n";
    for (const Line& line : lines) {
      std::string rule;
      for (const Run& run : line) {
        if (!rule.empty()) rule += ',';
        rule += std::to_string(run.length);
        if (const char letter = letters[static_cast<size_t>(run.color)]; letter != 0) rule += letter;
      }
      text += (rule.empty() ? "0" : rule) + "\n";
    }
  };
  block("rows", puzzle.rows);
  block("columns", puzzle.columns);
  if (!puzzle.solution.empty()) {
    text += "\ngoal \"";
    for (int cell : puzzle.solution) {
      const char letter = letters[static_cast<size_t>(cell)];
      text += cell == BACKGROUND ? '0' : letter != 0 ? letter : '1';
    }
    text += "\"\n";
  }
  out = std::move(text);
  return 0;
}

}  // namespace kit
