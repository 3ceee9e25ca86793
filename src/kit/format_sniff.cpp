// Which format a file is in: its content first, its extension where the
// content fits that format too, and no guess at all for a file that looks
// like none of them.
#include <string_view>

#include "kit/formats.h"
#include "kit/text_util.h"

namespace kit {

namespace {

bool is_blank_or_return(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view line) {
  while (!line.empty() && is_blank_or_return(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_blank_or_return(line.back())) line.remove_suffix(1);
  return line;
}

// The text's lines one by one, without their newlines and without a UTF-8
// byte-order mark at the start.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
  }
  bool next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(at_, end - at_);
    at_ = end + 1;
    return true;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// The first line holding more than blanks, trimmed; "" when there is none.
std::string_view first_content_line(std::string_view text) {
  Lines lines(text);
  for (std::string_view line; lines.next(line);) {
    line = trimmed(line);
    if (!line.empty()) return line;
  }
  return {};
}

// A line of kerol clues: tokens of an optional letter and digits, separated
// by blanks and commas.
bool is_kerol_clue_line(std::string_view line) {
  size_t at = 0;
  int tokens = 0;
  while (at < line.size()) {
    if (is_blank_or_return(line[at]) || line[at] == ',') {
      ++at;
      continue;
    }
    if (is_ascii_letter(line[at])) ++at;
    if (at == line.size() || !is_ascii_digit(line[at])) return false;
    while (at < line.size() && is_ascii_digit(line[at])) ++at;
    if (at < line.size() && !is_blank_or_return(line[at]) && line[at] != ',') return false;
    ++tokens;
  }
  return tokens > 0;
}

// The lower-case first word of a line.
std::string first_word(std::string_view line) {
  std::string word;
  for (char c : line) {
    if (is_blank_or_return(c)) break;
    word += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return word;
}

bool is_non_keyword(const std::string& word) {
  for (const char* keyword : {"width", "height", "rows", "columns", "title", "by", "copyright", "catalogue", "license",
                              "color", "goal", "maxrule", "collection", "id"}) {
    if (word == keyword) return true;
  }
  return false;
}

// "width 5" or "columns 5", "height 4" or "rows 4".
bool is_size_line(std::string_view line, const char* word, const char* alias) {
  const std::string keyword = first_word(line);
  if (keyword != word && keyword != alias) return false;
  const std::string_view value = trimmed(line.substr(keyword.size()));
  if (value.empty()) return false;
  for (char c : value) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

// What the content says of each format: `likely` where it can be nothing
// else, `possible` where a damaged file of that format could look so.
struct Sniffed {
  bool likely = false;
  bool possible = false;
};

Sniffed sniff_xml(std::string_view first) {
  const bool angle = !first.empty() && first[0] == '<';
  return {angle, angle};
}

// Simpson's keywords, and no line starting with ':' (which .g and kerol
// files have).
Sniffed sniff_non(std::string_view text, std::string_view first, bool colon_line) {
  bool width = false, height = false, keyword = false;
  Lines lines(text);
  for (std::string_view line; lines.next(line);) {
    line = trimmed(line);
    width = width || is_size_line(line, "width", "columns");
    height = height || is_size_line(line, "height", "rows");
    keyword = keyword || is_non_keyword(first_word(line));
  }
  const bool likely = !colon_line && (is_non_keyword(first_word(first)) || (width && height));
  return {likely, likely || keyword};
}

// Two numbers, rows and columns, on the first line, then a '#' line between
// rows and columns and no ':' line.
Sniffed sniff_mk(std::string_view text, std::string_view first, bool colon_line) {
  size_t at = 0;
  int numbers = 0;
  while (at < first.size()) {
    if (is_blank_or_return(first[at])) {
      ++at;
      continue;
    }
    if (!is_ascii_digit(first[at])) {
      numbers = -1;
      break;
    }
    while (at < first.size() && is_ascii_digit(first[at])) ++at;
    ++numbers;
  }
  bool hash_line = false;
  Lines lines(text);
  for (std::string_view line; !hash_line && lines.next(line);) hash_line = !line.empty() && line[0] == '#';
  const bool possible = !first.empty() && is_ascii_digit(first[0]);
  return {numbers == 2 && hash_line && !colon_line, possible};
}

// Comments, "color:" lines and clue lines up to a ':' line that starts the
// columns.
Sniffed sniff_kerol(std::string_view text, std::string_view first) {
  const bool possible =
      !first.empty() && (first[0] == ':' || first.substr(0, 6) == "color:" || is_kerol_clue_line(first));
  int rows = 0;
  Lines lines(text);
  for (std::string_view line; lines.next(line);) {
    if (!line.empty() && line[0] == ':') return {rows > 0, possible};
    if ((!line.empty() && line[0] == '#') || line.substr(0, 6) == "color:" || trimmed(line).empty()) continue;
    if (!is_kerol_clue_line(line)) return {false, possible};
    ++rows;
  }
  return {false, possible};
}

// Rows after a ':' line, columns after the next one; before them free text
// and an optional "#d" block of colour declarations.
Sniffed sniff_g(std::string_view text, std::string_view first) {
  int colon_lines = 0;
  bool declarations = false;
  Lines lines(text);
  for (std::string_view line; lines.next(line);) {
    if (!line.empty() && line[0] == ':') {
      ++colon_lines;
    } else if (colon_lines == 0 && line.size() > 1 && line[0] == '#' &&
               (line[1] == 'd' || line[1] == 'D' || line[1] == 't' || line[1] == 'T')) {
      declarations = true;
    }
  }
  const bool not_mk = first.empty() || !is_ascii_digit(first[0]);
  const bool likely = not_mk && colon_lines > 0 && (declarations || colon_lines >= 2 || first[0] == ':');
  return {likely, not_mk && (colon_lines > 0 || declarations)};
}

}  // namespace

Format detect_format(const std::string& path, const std::string& bytes) {
  const Format named = format_by_extension(path);
  const std::string_view text = bytes;
  const std::string_view first = first_content_line(text);
  if (first.empty()) return named;  // an empty file: its reader says so
  bool colon_line = false;
  {
    Lines lines(text);
    for (std::string_view line; !colon_line && lines.next(line);) colon_line = !line.empty() && line[0] == ':';
  }
  // In this order, since each check assumes the ones before it failed.
  const std::pair<Format, Sniffed> sniffed[] = {
      {Format::xml, sniff_xml(first)},
      {Format::non, sniff_non(text, first, colon_line)},
      {Format::mk, sniff_mk(text, first, colon_line)},
      {Format::kerol, sniff_kerol(text, first)},
      {Format::g, sniff_g(text, first)},
  };
  Format likely = Format::unknown;
  for (const auto& [format, sniff] : sniffed) {
    if (sniff.likely) {
      likely = format;
      break;
    }
  }
  for (const auto& [format, sniff] : sniffed) {
    // The name holds where the content fits its format, unless the content
    // is plainly another one.
    if (format == named && sniff.possible && (sniff.likely || likely == Format::unknown)) return named;
  }
  return likely;
}

}  // namespace kit
