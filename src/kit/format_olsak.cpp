// Olšák's .g files (colour) and the .mk files (black and white).
#include "kit/colours.h"
#include "kit/formats.h"
#include "kit/text_util.h"

namespace kit {

namespace {

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// Reads "3 1r 2" into `line`: numbers separated by blanks or tabs, each
// directly followed by an optional colour character; a lone "0" or an empty
// line is an empty line. `colour_of(c)` gives the palette index of colour
// character c (0 for none) or -1.
template <typename ColourOf>
int read_clue_line(const std::string& text, int default_colour, ColourOf colour_of, int line_number, Line& line,
                   Messages& messages, const std::string& name, LineFit fit) {
  size_t i = 0;
  while (i < text.size()) {
    if (is_space_or_tab(text[i])) {
      ++i;
      continue;
    }
    if (!is_ascii_digit(text[i])) {
      std::string what(1, '\'');
      what += excerpt(text.substr(i));
      what += "' is not a clue";
      return error(messages, line_number, what);
    }
    size_t end = i;
    while (end < text.size() && is_ascii_digit(text[end])) ++end;
    const int length = parse_small_number(text.substr(i, end - i));
    if (length < 0 || length > MAX_SIDE)
      return error(messages, line_number, "the clue '" + excerpt(text.substr(i, end - i)) + "' is too large");
    int color = default_colour;
    if (end < text.size() && !is_space_or_tab(text[end])) {
      color = colour_of(text[end]);
      if (color < 0) {
        return error(messages, line_number, std::string("the colour character '") + text[end] + "' is not declared");
      }
      ++end;
    }
    if (length > 0) {
      if (color <= 0)
        return error(messages, line_number,
                     "the clue '" + excerpt(text.substr(i, end - i)) + "' has no colour, and no colour 1 is declared");
      fit.add(line, Run{color, length});
    }
    i = end;
  }
  if (!fit.fits()) return error(messages, line_number, fit.refusal(name));
  return 0;
}

}  // namespace

int read_g(const std::string& bytes, Puzzle& puzzle, Messages& messages) {
  puzzle = Puzzle{};
  const TextLines lines(bytes);
  if (!lines.empty() && !lines.view(0).empty() && is_ascii_digit(lines.view(0)[0]))
    return read_mk(bytes, puzzle, messages);
  puzzle.palette.push_back(Colour{"white", "0", 0xffffff});
  int colour_index[256];
  for (int& c : colour_index) c = -1;
  int default_colour = 0;
  size_t i = 0;
  bool declared = false;
  // The preamble, up to the first line starting with '#' or ':'. Its first
  // line of text is the puzzle's title, the others are notes.
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || (line[0] != '#' && line[0] != ':')) {
      const std::string text = trim(line);
      if (text.empty()) continue;
      if (puzzle.title.empty()) {
        puzzle.title = text;
      } else {
        puzzle.notes.push_back(text);
      }
      continue;
    }
    if (line[0] == ':') break;
    if (line.size() > 1 && (line[1] == 't' || line[1] == 'T')) {
      return error(messages, static_cast<int>(i + 1), "a triddler (triangular grid) is not supported");
    }
    if (line.size() > 1 && (line[1] == 'd' || line[1] == 'D')) {
      declared = true;
      ++i;
      break;
    }
  }
  if (declared) {
    // "IN:OUT WORD comment", until a line starting with ':'.
    for (; i < lines.size() && (lines.view(i).empty() || lines.view(i)[0] != ':'); ++i) {
      const int line_number = static_cast<int>(i + 1);
      const std::string& line = lines[i];
      size_t at = 0;
      while (at < line.size() && is_space_or_tab(line[at])) ++at;
      if (at + 2 >= line.size() || line[at + 1] != ':') {
        return error(messages, line_number, "a colour declaration is 'CHAR:SHOWN WORD', not '" + excerpt(line) + "'");
      }
      const unsigned char input = static_cast<unsigned char>(line[at]);
      // The character shown may take several bytes of UTF-8 ('█').
      const size_t shown = utf8_sequence(line, at + 2);
      size_t word_start = at + 2 + (shown == 0 ? 1 : shown);
      while (word_start < line.size() && is_space_or_tab(line[word_start])) ++word_start;
      size_t word_end = word_start;
      while (word_end < line.size() && !is_space_or_tab(line[word_end])) ++word_end;
      const std::string word = line.substr(word_start, word_end - word_start);
      std::string comment = trim(line.substr(word_end));
      if (word.empty())
        return error(messages, line_number,
                     "the colour declaration of '" + std::string(1, static_cast<char>(input)) + "' has no colour");
      if (word.find_first_of("/\\") != std::string::npos) {
        return error(messages, line_number, "triangle cells ('" + excerpt(word) + "') are not supported");
      }
      if (!comment.empty() && (comment[0] == '<' || comment[0] == '>')) {
        return error(messages, line_number, "glued triangle cells are not supported");
      }
      if (input == '6')
        return error(messages, line_number, "colour character '6' (a triddler section) is not supported");
      if ((is_ascii_digit(static_cast<char>(input)) && input != '0' && input != '1') || input == ',' ||
          is_space_or_tab(static_cast<char>(input))) {
        return error(messages, line_number,
                     std::string("'") + static_cast<char>(input) + "' cannot be a colour character");
      }
      const int32_t rgb = x11_rgb(word);
      if (rgb == NO_RGB)
        warning(messages, line_number, "unknown colour '" + excerpt(word) + "'; it gets a colour of its own");
      Colour colour{word, std::string(1, static_cast<char>(input)), rgb};
      // "#rrggbb name": a single word after a value is the colour's name, as
      // write_g puts it there; a comment of several words stays a comment.
      if (word[0] == '#' && rgb != NO_RGB && !comment.empty() && comment.find_first_of(" \t") == std::string::npos) {
        colour.name = comment;
      }
      if (input == '0') {
        puzzle.palette[BACKGROUND] = colour;
        colour_index[input] = BACKGROUND;
        continue;
      }
      if (colour_index[input] >= 0) {
        return error(messages, line_number,
                     std::string("the colour character '") + static_cast<char>(input) + "' is declared twice");
      }
      colour_index[input] = static_cast<int>(puzzle.palette.size());
      if (input == '1') default_colour = colour_index[input];
      puzzle.palette.push_back(colour);
    }
  } else {
    puzzle.palette.push_back(Colour{"black", "1", 0x000000});
    default_colour = 1;
    colour_index[static_cast<unsigned char>('1')] = 1;
  }
  if (i >= lines.size()) return error(messages, 0, "no ':' line before the row clues");
  auto colour_of = [&](char c) {
    const int index = colour_index[static_cast<unsigned char>(c)];
    return index == BACKGROUND ? -1 : index;
  };
  // Rows up to the next ':' (or '#') line, then columns up to the next ':'
  // line or the end.
  ++i;
  for (int block = 0; block < 2; ++block) {
    std::vector<Line>& target = block == 0 ? puzzle.rows : puzzle.columns;
    for (; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (!line.empty() && (line[0] == ':' || (block == 0 && line[0] == '#'))) break;
      if (target.size() >= static_cast<size_t>(MAX_SIDE)) {
        return error(messages, static_cast<int>(i + 1), "more than " + std::to_string(MAX_SIDE) + " lines");
      }
      target.emplace_back();
      // The lengths are known only at the end: until then, the largest.
      const std::string name = line_name(block == 0, static_cast<int>(target.size()) - 1);
      LineFit fit;
      fit.length_known = false;
      if (read_clue_line(line, default_colour, colour_of, static_cast<int>(i + 1), target.back(), messages, name, fit) <
          0) {
        return -1;
      }
    }
    if (block == 0 && i >= lines.size()) return error(messages, 0, "no ':' line between the row and the column clues");
    ++i;
  }
  // split_lines leaves no line after a final newline, so only an empty
  // line before the closing ':' line counts as an empty column.
  puzzle.height = static_cast<int>(puzzle.rows.size());
  puzzle.width = static_cast<int>(puzzle.columns.size());
  return check_puzzle(puzzle, messages);
}

int read_mk(const std::string& bytes, Puzzle& puzzle, Messages& messages) {
  puzzle = Puzzle{};
  puzzle.palette.push_back(Colour{"white", "", 0xffffff});
  puzzle.palette.push_back(Colour{"black", "", 0x000000});
  const TextLines lines(bytes);
  if (lines.empty()) return error(messages, 0, "the file is empty");
  int height = -1, width = -1;
  {
    const std::string first = trim(lines[0]);
    const size_t blank = first.find_first_of(" \t");
    if (blank != std::string::npos) {
      height = parse_small_number(first.substr(0, blank));
      width = parse_small_number(trim(first.substr(blank)));
    }
    if (height < 1 || width < 1 || height > MAX_SIDE || width > MAX_SIDE) {
      return error(messages, 1,
                   "the first line must be the number of rows and of columns, 1 to " + std::to_string(MAX_SIDE));
    }
  }
  auto colour_of = [](char) { return -1; };
  size_t i = 1;
  for (int block = 0; block < 2; ++block) {
    const int count = block == 0 ? height : width;
    std::vector<Line>& target = block == 0 ? puzzle.rows : puzzle.columns;
    for (int k = 0; k < count; ++k, ++i) {
      if (i >= lines.size()) {
        return error(messages, 0,
                     std::string("the file ends after ") + std::to_string(k) + " of the " + std::to_string(count) +
                         (block == 0 ? " rows" : " columns") + " the first line says");
      }
      const std::string& line = lines[i];
      const int line_number = static_cast<int>(i + 1);
      if (!line.empty() && (line[0] == '#' || line[0] == ':')) {
        return error(messages, line_number,
                     std::string("the ") + (block == 0 ? "rows" : "columns") + " end after " + std::to_string(k) +
                         " of the " + std::to_string(count) + " lines the first line says");
      }
      if (lines.trimmed(i).empty())
        return error(messages, line_number, "an empty line; an empty row or column is written 0");
      target.emplace_back();
      const std::string name = line_name(block == 0, k);
      LineFit fit;
      fit.cells = block == 0 ? width : height;
      if (read_clue_line(line, 1, colour_of, line_number, target.back(), messages, name, fit) < 0) {
        return -1;
      }
    }
    if (block == 0) {
      if (i >= lines.size() || lines.view(i).empty() || (lines.view(i)[0] != '#' && lines.view(i)[0] != ':')) {
        return error(messages, static_cast<int>(i + 1),
                     "a line starting with '#' must follow the " + std::to_string(height) + " rows");
      }
      ++i;
    }
  }
  for (; i < lines.size(); ++i) {
    if (!lines.trimmed(i).empty()) return error(messages, static_cast<int>(i + 1), "text after the last column");
  }
  puzzle.height = height;
  puzzle.width = width;
  return check_puzzle(puzzle, messages);
}

namespace {

// Text for one free line of a .g preamble: no control character, and no
// '#', ':' or digit first, which would end the preamble or make the file
// a .mk one.
std::string preamble_line(const std::string& text) {
  std::string line;
  for (char c : text) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  if (!line.empty() && (line[0] == '#' || line[0] == ':' || is_ascii_digit(line[0]) || is_space_or_tab(line[0])))
    line = " " + line;
  return line;
}

// The clue lines of `lines`, numbers separated by blanks, each followed by
// its colour's symbol (none for symbol 0); an empty line is `empty`.
std::string clue_lines(const std::vector<Line>& lines, const std::vector<char>& symbols, const char* empty) {
  std::string text;
  for (const Line& line : lines) {
    std::string one;
    for (const Run& run : line) {
      if (!one.empty()) one += ' ';
      one += std::to_string(run.length);
      if (const char symbol = symbols[static_cast<size_t>(run.color)]; symbol != 0) one += symbol;
    }
    text += (line.empty() ? std::string(empty) : one) + "\n";
  }
  return text;
}

}  // namespace

int write_g(const Puzzle& puzzle, std::string& out, Messages& messages) {
  out.clear();
  const std::vector<bool> used = used_colours(puzzle);
  const int black = black_colour(puzzle, used);
  // Letters first, then signs that are no digit, blank, comma, ':' or '#'.
  std::vector<char> symbols =
      choose_symbols(puzzle, used, black, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ%&*+=?@$!~^_");
  if (symbols.empty())
    return error(messages, 0, "cannot write .g: the puzzle uses more colours than it has characters for");
  const int32_t background = display_rgb(puzzle, BACKGROUND);
  bool declare = background != 0xffffff;
  for (size_t i = 1; i < used.size(); ++i) declare = declare || (used[i] && static_cast<int>(i) != black);

  std::string text;
  if (!puzzle.title.empty()) text += preamble_line(puzzle.title) + "\n";
  if (!puzzle.author.empty()) text += preamble_line("by " + puzzle.author) + "\n";
  if (!puzzle.copyright.empty()) text += preamble_line("copyright " + puzzle.copyright) + "\n";
  if (declare) {
    // "IN:OUT WORD comment": the input character after numbers, the one for
    // printing, and the colour: its name when that is an X11 word of the
    // same value, else #rrggbb followed by the name, which read_g takes back
    // when it is one word.
    text += "#d\n";
    auto declaration = [&](char input, char shown, int index) {
      const Colour& colour = puzzle.palette[static_cast<size_t>(index)];
      const int32_t rgb = display_rgb(puzzle, index);
      if (index != BACKGROUND && colour.rgb == NO_RGB && x11_rgb(colour.name) == NO_RGB) {
        warning(messages, 0,
                "colour '" + excerpt(colour.name.empty() ? colour.symbol : colour.name) +
                    "' has no RGB value; it is written as " + rgb_text(rgb));
      }
      std::string comment;
      for (char c : colour.name) comment += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
      comment = trim(comment);
      const bool one_word =
          !comment.empty() && comment == colour.name && comment.find_first_of(" /\\") == std::string::npos;
      if (one_word && x11_rgb(comment) == rgb) {
        text += std::string("   ") + input + ":" + shown + "  " + comment + "\n";
        return;
      }
      if (!comment.empty() && (comment[0] == '<' || comment[0] == '>')) comment = "colour " + comment;
      text += std::string("   ") + input + ":" + shown + "  " + rgb_text(rgb) +
              (comment.empty() ? "" : "   " + comment) + "\n";
    };
    declaration('0', '.', BACKGROUND);
    if (black > 0) declaration('1', '#', black);
    for (size_t i = 1; i < symbols.size(); ++i) {
      if (symbols[i] != 0) declaration(symbols[i], symbols[i], static_cast<int>(i));
    }
  }
  // Without a '1' declaration every number needs its colour's character;
  // with one, black's numbers go without.
  text += ": rows\n" + clue_lines(puzzle.rows, symbols, "") + ": columns\n" + clue_lines(puzzle.columns, symbols, "") +
          ": end\n";
  out = std::move(text);
  return 0;
}

int write_mk(const Puzzle& puzzle, std::string& out, Messages& messages) {
  out.clear();
  const std::vector<bool> used = used_colours(puzzle);
  int only = -1;
  for (size_t i = 1; i < used.size(); ++i) {
    if (!used[i]) continue;
    if (only >= 0)
      return error(messages, 0,
                   "cannot write .mk: the puzzle uses more than one colour, and .mk holds black and white only");
    only = static_cast<int>(i);
  }
  if (only > 0 && black_colour(puzzle, used) != only) {
    const Colour& colour = puzzle.palette[static_cast<size_t>(only)];
    warning(messages, 0,
            "the puzzle's only colour '" + excerpt(colour.name.empty() ? colour.symbol : colour.name) +
                "' is written as black");
  }
  const std::vector<char> none(puzzle.palette.size(), 0);
  out = std::to_string(puzzle.height) + " " + std::to_string(puzzle.width) + "\n" + clue_lines(puzzle.rows, none, "0") +
        "#\n" + clue_lines(puzzle.columns, none, "0");
  return 0;
}

}  // namespace kit
