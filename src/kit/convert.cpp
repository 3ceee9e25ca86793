// The convert verb: one puzzle file into another format.
#include <iterator>

#include "kit/cli.h"
#include "kit/formats.h"
#include "kit/io.h"
#include "kit/verbs.h"

namespace kit {

// Shared with the explain verb. Only options that were given are written into `options`; the rest
// keep the values the caller started with.
int read_options(const std::string& verb, const ParsedArgs& parsed, ReadOptions& options, Messages& messages) {
  if (parsed.has("from")) {
    options.from = format_by_name(parsed.value("from"));
    if (options.from == Format::unknown) {
      program_message(messages, verb + ": --from takes kerol, xml, non, g or mk, not '" + parsed.value("from") + "'");
      return -1;
    }
  }
  if (parsed.has("index") &&
      parse_count(verb, "index", parsed.value("index"), 1, 1000000, options.index, messages) < 0) {
    return -1;
  }
  return 0;
}

int one_input(const std::string& verb, const ParsedArgs& parsed, Messages& messages) {
  if (parsed.operands.size() != 1) {
    program_message(messages, verb + ": " + (parsed.operands.empty() ? "no INPUT given" : "more than one INPUT given") +
                                  "; 'kerolkit help " + verb + "' shows the usage");
    return -1;
  }
  // Catches an empty value such as "--output=", before any work is done for a file that could not
  // be named.
  if (parsed.has("output") && parsed.value("output").empty()) {
    program_message(messages, verb + ": -o needs a file name ('-' for standard output)");
    return -1;
  }
  // Set once the operand is known to be the only one, and before the callers load the puzzle.
  messages.input_name = parsed.operands[0];
  return 0;
}

// The command line is checked before the input is read, and the result is built in memory and
// written last, so a refused option or a failed conversion does not touch the output file.
int run_convert(const std::vector<std::string>& args, Messages& messages) {
  const std::vector<OptionDef> defs = {{"from", 0, true}, {"to", 0, true}, {"index", 0, true}, {"output", 'o', true}};
  ParsedArgs parsed;
  if (parse_args("convert", args, defs, parsed, messages) < 0) return EXIT_REFUSED;
  ReadOptions options;
  if (read_options("convert", parsed, options, messages) < 0) return EXIT_REFUSED;
  const std::string to = parsed.value("to", "kerol");
  const Format target = format_by_name(to);
  if (target == Format::unknown) {
    program_message(messages, "convert: --to takes kerol, xml, non, g or mk, not '" + to + "'");
    return EXIT_REFUSED;
  }
  if (one_input("convert", parsed, messages) < 0) return EXIT_REFUSED;
  Puzzle puzzle;
  if (load_puzzle(parsed.operands[0], options, puzzle, messages) < 0) return EXIT_REFUSED;
  std::string out;
  // Runs parallel to `order` below: a new format needs its writer and its Format at the same
  // position in both.
  int (*const writers[])(const Puzzle&, std::string&, Messages&) = {write_kerol, write_xml, write_non, write_g,
                                                                    write_mk};
  const Format order[] = {Format::kerol, Format::xml, Format::non, Format::g, Format::mk};
  // Stays -1 if no entry of `order` matches, so such a target is refused instead of producing an
  // empty file.
  int rc = -1;
  for (size_t i = 0; i < std::size(order); ++i) {
    if (order[i] == target) rc = writers[i](puzzle, out, messages);
  }
  if (rc < 0) return EXIT_REFUSED;
  if (write_file(parsed.value("output", "-"), out, messages) < 0) return EXIT_REFUSED;
  return EXIT_DONE;
}

}  // namespace kit
