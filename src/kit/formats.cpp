#include "kit/formats.h"

#include "kit/io.h"

namespace kit {

namespace {

struct FormatName {
  Format format;
  const char* name;
  const char* extension;
};

constexpr FormatName format_names[] = {
    {Format::kerol, "kerol", ".txt"}, {Format::xml, "xml", ".xml"}, {Format::non, "non", ".non"},
    {Format::g, "g", ".g"},           {Format::mk, "mk", ".mk"},
};

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The first line of `bytes` that is not blank, without its newline.
std::string first_content_line(const std::string& bytes, size_t from) {
  size_t start = from;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
    start = end + 1;
  }
  return "";
}

bool starts_with_word(const std::string& line, const char* word) {
  const std::string w = word;
  return line.compare(0, w.size(), w) == 0 && (line.size() == w.size() || line[w.size()] == ' ' ||
                                               line[w.size()] == '\t' || line[w.size()] == '\r');
}

}  // namespace

Format format_by_name(const std::string& name) {
  for (const FormatName& f : format_names) {
    if (name == f.name) return f.format;
  }
  return Format::unknown;
}

const char* format_name(Format format) {
  for (const FormatName& f : format_names) {
    if (format == f.format) return f.name;
  }
  return "unknown";
}

Format detect_format(const std::string& path, const std::string& bytes) {
  for (const FormatName& f : format_names) {
    if (ends_with(path, f.extension)) return f.format;
  }
  const size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const std::string first = first_content_line(bytes, skip);
  const size_t lead = first.find_first_not_of(" \t");
  if (lead != std::string::npos && first[lead] == '<') return Format::xml;
  // Simpson's keywords open a .non file; every kerol clue line starts with a
  // digit or a letter followed by a digit.
  for (const char* word : {"width", "height", "title", "by", "copyright", "catalogue", "rows", "columns", "license"}) {
    if (starts_with_word(first, word)) return Format::non;
  }
  // A .mk file starts with "ROWS COLUMNS" and separates rows and columns by
  // a '#' line; a .g file has its rows after a ':' line that comes before
  // any clue.
  if (!first.empty() && first[0] == '#') {
    if (first.size() > 1 && (first[1] == 'd' || first[1] == 'D')) return Format::g;
    return Format::kerol;
  }
  if (!first.empty() && first[0] == ':') return Format::g;
  size_t at = 0;
  int numbers = 0;
  while (at < first.size()) {
    while (at < first.size() && (first[at] == ' ' || first[at] == '\t' || first[at] == '\r')) ++at;
    if (at == first.size()) break;
    if (first[at] < '0' || first[at] > '9') {
      numbers = -1;
      break;
    }
    while (at < first.size() && first[at] >= '0' && first[at] <= '9') ++at;
    ++numbers;
  }
  if (numbers == 2 && bytes.find("\n#") != std::string::npos && bytes.find("\n:") == std::string::npos) {
    return Format::mk;
  }
  // Free text before a ':' line is a .g preamble; a kerol clue line starts
  // with a number, or a colour letter and a number.
  const size_t token = first.find_first_not_of(" \t");
  const bool clue_like = token != std::string::npos &&
                         ((first[token] >= '0' && first[token] <= '9') ||
                          (token + 1 < first.size() && first[token + 1] >= '0' && first[token + 1] <= '9'));
  if (!clue_like && first.rfind("color:", 0) != 0 && bytes.find("\n:") != std::string::npos) return Format::g;
  return Format::kerol;
}

int read_puzzle_bytes(const std::string& path, const std::string& bytes, const ReadOptions& options, Puzzle& puzzle,
                      Messages& messages) {
  const Format format = options.from != Format::unknown ? options.from : detect_format(path, bytes);
  switch (format) {
    case Format::xml: return read_xml(bytes, options.index, puzzle, messages);
    case Format::non: return read_non(bytes, puzzle, messages);
    case Format::g: return read_g(bytes, puzzle, messages);
    case Format::mk: return read_mk(bytes, puzzle, messages);
    default: return read_kerol(bytes, puzzle, messages);
  }
}

int load_puzzle(const std::string& path, const ReadOptions& options, Puzzle& puzzle, Messages& messages) {
  std::string bytes;
  if (read_file(path, bytes, messages) < 0) return -1;
  return read_puzzle_bytes(path, bytes, options, puzzle, messages);
}

}  // namespace kit
