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

namespace {

// The format `options` name, else the one detected, with a note when it is
// not the one the name says; Format::unknown after a message when the
// content is binary or in no format.
Format choose_format(const std::string& path, const std::string& bytes, const ReadOptions& options,
                     Messages& messages) {
  // Every format is text: a NUL byte means a binary file or text in UTF-16,
  // which a reader would only misread.
  if (const size_t nul = bytes.find('\0'); nul != std::string::npos) {
    const int line =
        1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
    error(messages, line, "a NUL byte: puzzle files are text (a binary file, or text in UTF-16, is not read)");
    return Format::unknown;
  }
  if (options.from != Format::unknown) return options.from;
  const Format format = detect_format(path, bytes);
  if (format == Format::unknown) {
    error(messages, 0, "not a puzzle in any format kerolkit reads; --from FORMAT reads it as kerol, xml, non, g or mk");
    return format;
  }
  const Format named = format_by_extension(path);
  if (named != Format::unknown && named != format) {
    note(messages, std::string("read as ") + format_name(format) + " by its content, not as " + format_name(named) +
                       " as its name says (--from chooses)");
  }
  return format;
}

}  // namespace

int read_puzzle_bytes(const std::string& path, const std::string& bytes, const ReadOptions& options, Puzzle& puzzle,
                      Messages& messages) {
  const Format format = choose_format(path, bytes, options, messages);
  switch (format) {
    case Format::xml: return read_xml(bytes, std::max(options.index, 1), puzzle, messages);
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

void load_every_puzzle(const std::string& path, const ReadOptions& options, std::vector<LoadedPuzzle>& out) {
  out.clear();
  Messages messages;
  messages.input_name = path;
  std::string bytes;
  if (read_file(path, bytes, messages, Content::text) == 0) {
    const Format format = choose_format(path, bytes, options, messages);
    if (format == Format::xml && options.index == 0) {
      read_xml_set(bytes, out, messages);
      // What was said of the whole file goes with its first puzzle.
      if (!out.empty()) out[0].messages.text.insert(0, messages.text);
    } else if (format != Format::unknown) {
      out.emplace_back();
      // The puzzle --index chooses from a set is named as it is among the
      // others without it, FILE#N.
      out[0].messages.input_name =
          format == Format::xml && options.index > 0 ? path + "#" + std::to_string(options.index) : path;
      ReadOptions one = options;
      one.from = format;
      one.index = std::max(options.index, 1);
      out[0].ok = read_puzzle_bytes(path, bytes, one, out[0].puzzle, out[0].messages) == 0;
      out[0].messages.text.insert(0, messages.text);
    }
  }
  if (out.empty()) {
    out.emplace_back();
    out[0].messages = std::move(messages);
  }
}

}  // namespace kit
