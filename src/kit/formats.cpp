#include "kit/formats.h"

#include <algorithm>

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

Format format_by_extension(const std::string& path) {
  for (const FormatName& f : format_names) {
    const std::string tail = f.extension;
    if (path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0) return f.format;
  }
  return Format::unknown;
}

int read_puzzle_bytes(const std::string& path, const std::string& bytes, const ReadOptions& options, Puzzle& puzzle,
                      Messages& messages) {
  // Every format is text: a NUL byte means a binary file or text in UTF-16,
  // which a reader would only misread.
  if (const size_t nul = bytes.find('\0'); nul != std::string::npos) {
    const int line = 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
    return error(messages, line, "a NUL byte: puzzle files are text (a binary file, or text in UTF-16, is not read)");
  }
  const Format format = options.from != Format::unknown ? options.from : detect_format(path, bytes);
  if (format == Format::unknown) {
    return error(messages, 0, "not a puzzle in any format kerolkit reads; --from FORMAT reads it as kerol, xml, non, "
                              "g or mk");
  }
  const Format named = format_by_extension(path);
  if (options.from == Format::unknown && named != Format::unknown && named != format) {
    note(messages, std::string("read as ") + format_name(format) + " by its content, not as " + format_name(named) +
                       " as its name says (--from chooses)");
  }
  switch (format) {
    case Format::xml: return read_xml(bytes, options.index, puzzle, messages);
    case Format::non: return read_non(bytes, puzzle, messages);
    case Format::g: return read_g(bytes, puzzle, messages);
    case Format::mk: return read_mk(bytes, puzzle, messages);
    case Format::kerol: return read_kerol(bytes, puzzle, messages);
    case Format::unknown: break;
  }
  return -1;
}

int load_puzzle(const std::string& path, const ReadOptions& options, Puzzle& puzzle, Messages& messages) {
  std::string bytes;
  if (read_file(path, bytes, messages, Content::text) < 0) return -1;
  return read_puzzle_bytes(path, bytes, options, puzzle, messages);
}

}  // namespace kit
