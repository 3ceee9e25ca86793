#include "kit/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/verbs.h"

#ifndef KEROLKIT_VERSION
#define KEROLKIT_VERSION "0"
#endif

namespace kit {

namespace {

int run_help(const std::vector<std::string>& args, Messages& messages);

// clang-format off
const std::vector<Verb> verb_table = {
    {"convert", "convert [--from FORMAT] [--to kerol|xml|non] [--index N] [-o OUT] INPUT",
     "convert a puzzle between kerol's format, webpbn XML and .non",
     "  --from FORMAT   read INPUT as kerol, xml, non, g or mk (default: by its content, and by\n"
     "                  its extension where the content could be either)\n"
     "  --to FORMAT     write kerol (default), xml or non\n"
     "  --index N       the Nth puzzle of an XML puzzle set (default 1)\n"
     "  -o, --output OUT  write to OUT instead of standard output ('-': standard output);\n"
     "                  OUT is replaced only once the whole puzzle is written\n",
     run_convert},
    {"show", "show [--ansi|--html|--svg|--png] [--clues] [--color WHEN] [--cell N] [--kerol-level N] [-o OUT] INPUT",
     "solve a puzzle and draw the picture (the first of several solutions, with the cells\n"
     "      where the second differs drawn as '?')",
     "  --ansi          coloured text for a terminal (the default on a terminal)\n"
     "  --html          one standalone HTML page with the clues around the grid\n"
     "  --svg           an SVG picture\n"
     "  --png           a PNG picture\n"
     "  --clues         with --ansi: print the clues beside and above the grid\n"
     "  --color WHEN    with --ansi: colour the cells auto (on a terminal, unless NO_COLOR\n"
     "                  is set; the default), always or never\n"
     "  --cell N        pixels per cell for --svg and --png, 1 to 100 (default 16)\n"
     "  --kerol-level N    solve with kerol's own solver, trial levels up to N (0 to 9)\n"
     "  -l, --level N      the same as --kerol-level\n"
     "  --from FORMAT, --index N   as for convert\n"
     "  -o, --output OUT   write to OUT instead of standard output\n",
     run_show},
    {"check", "check [-j N] [--max K] [--timeout S] [--json] [--solutions] INPUT...",
     "count each puzzle's solutions and tell whether line logic alone finds the picture",
     "  prints one line per INPUT, in order: INPUT<TAB>VERDICT<TAB>solutions=N nodes=N seconds=S\n"
     "  VERDICT: line (one solution, found by line logic alone), unique (one solution,\n"
     "  search needed), multiple, none, timeout, error (the message on standard error)\n"
     "  -j, --jobs N     check N inputs at once (default: every CPU this process may use)\n"
     "  --max K          count solutions up to K, at least 2 (default 2); 'K+' when there may be more\n"
     "  --timeout S      give up on an input after S seconds (default: no limit)\n"
     "  --json           one JSON object per input: path, verdict, solutions, complete, nodes, seconds\n"
     "  --solutions      also print the solutions found (at most 1000) and the cells where the first two differ\n"
     "  --from FORMAT, --index N   as for convert\n"
     "  exit status: 0 every input line or unique, 1 any multiple, none or timeout, 2 any error\n",
     run_check},
    {"help", "help [VERB]", "describe every verb, or one verb and its options", "", run_help},
};
// clang-format on

const Verb* find_verb(const std::string& name) {
  for (const Verb& verb : verbs()) {
    if (name == verb.name) return &verb;
  }
  return nullptr;
}

std::string overview() {
  std::string text = "Usage: kerolkit VERB [OPTIONS] [INPUT]\n"
                     "Reads nonograms in kerol's format, webpbn XML, .non, .g and .mk files, converts\n"
                     "them and draws their solved pictures. INPUT '-' is standard input.\n\nVerbs:\n";
  for (const Verb& verb : verbs()) {
    text += "  kerolkit ";
    text += verb.synopsis;
    text += "\n      ";
    text += verb.summary;
    text += "\n";
  }
  text += "\nOptions of kerolkit itself:\n  --help      this text\n  --version   the version\n"
          "\nExit status: 0 done, 1 the picture stays partly open, 2 bad command line or input.\n"
          "'kerolkit help VERB' describes the options of one verb.\n";
  return text;
}

std::string verb_help(const Verb& verb) {
  std::string text = "Usage: kerolkit ";
  text += verb.synopsis;
  text += "\n";
  text += verb.summary;
  text += "\n";
  if (verb.help[0] != '\0') {
    text += "\nOptions:\n";
    text += verb.help;
  }
  return text;
}

int run_help(const std::vector<std::string>& args, Messages& messages) {
  if (args.empty()) {
    std::fputs(overview().c_str(), stdout);
    return EXIT_DONE;
  }
  const Verb* verb = find_verb(args[0]);
  if (verb == nullptr || args.size() > 1) {
    program_message(messages, "help: no verb '" + args[0] + "'; 'kerolkit --help' lists them");
    return EXIT_REFUSED;
  }
  std::fputs(verb_help(*verb).c_str(), stdout);
  return EXIT_DONE;
}

}  // namespace

const std::vector<Verb>& verbs() { return verb_table; }

std::string ParsedArgs::value(const std::string& long_name, const std::string& fallback) const {
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->first == long_name) return it->second;
  }
  return fallback;
}

bool ParsedArgs::has(const std::string& long_name) const {
  for (const auto& option : options) {
    if (option.first == long_name) return true;
  }
  return false;
}

int parse_args(const std::string& verb, const std::vector<std::string>& args, const std::vector<OptionDef>& defs,
               ParsedArgs& parsed, Messages& messages) {
  const std::string hint = "; 'kerolkit help " + verb + "' lists the options";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      for (++i; i < args.size(); ++i) parsed.operands.push_back(args[i]);
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      continue;
    }
    const OptionDef* def = nullptr;
    std::string value;
    bool has_inline_value = false;
    if (arg[1] == '-') {
      const size_t equals = arg.find('=');
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      for (const OptionDef& d : defs) {
        if (name == d.long_name) def = &d;
      }
      if (def == nullptr) {
        program_message(messages, verb + ": unknown option '--" + name + "'" + hint);
        return -1;
      }
      if (equals != std::string::npos) {
        if (!def->has_value) {
          program_message(messages, verb + ": option '--" + name + "' takes no value");
          return -1;
        }
        value = arg.substr(equals + 1);
        has_inline_value = true;
      }
    } else {
      for (const OptionDef& d : defs) {
        if (d.short_name != 0 && arg[1] == d.short_name) def = &d;
      }
      if (def == nullptr || (!def->has_value && arg.size() > 2)) {
        program_message(messages, verb + ": unknown option '" + arg + "'" + hint);
        return -1;
      }
      if (arg.size() > 2) {
        value = arg.substr(2);
        has_inline_value = true;
      }
    }
    if (def->has_value && !has_inline_value) {
      if (i + 1 >= args.size()) {
        program_message(messages, verb + ": option '--" + std::string(def->long_name) + "' needs a value");
        return -1;
      }
      value = args[++i];
    }
    parsed.options.emplace_back(def->long_name, value);
  }
  return 0;
}

int parse_count(const std::string& verb, const std::string& name, const std::string& text, int low, int high,
                int& value, Messages& messages) {
  bool digits = !text.empty() && text.size() <= 9;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  const long number = digits ? std::strtol(text.c_str(), nullptr, 10) : -1;
  if (!digits || number < low || number > high) {
    program_message(messages, verb + ": --" + name + " takes a number from " + std::to_string(low) + " to " +
                                  std::to_string(high) + ", not '" + text + "'");
    return -1;
  }
  value = static_cast<int>(number);
  return 0;
}

int run_kerolkit(const std::vector<std::string>& args) {
  Messages messages;
  int status = EXIT_REFUSED;
  if (args.empty()) {
    std::fputs(overview().c_str(), stderr);
  } else if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(overview().c_str(), stdout);
    status = EXIT_DONE;
  } else if (args[0] == "--version") {
    std::fputs("kerolkit " KEROLKIT_VERSION "\n", stdout);
    status = EXIT_DONE;
  } else if (const Verb* verb = find_verb(args[0])) {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (verb->run != run_help && (rest.size() == 1 && (rest[0] == "--help" || rest[0] == "-h"))) {
      std::fputs(verb_help(*verb).c_str(), stdout);
      status = EXIT_DONE;
    } else {
      status = verb->run(rest, messages);
    }
  } else {
    program_message(messages, "no verb '" + args[0] + "'; 'kerolkit --help' lists them");
  }
  // Whatever went to standard output must have arrived there; a verb that
  // wrote its output through write_file has said so already.
  errno = 0;
  const bool flush_failed = std::fflush(stdout) != 0;
  const std::string why = flush_failed && errno != 0 ? std::string(": ") + std::strerror(errno) : "";
  const bool output_failed = flush_failed || std::ferror(stdout) != 0;
  if (output_failed && !messages.output_failed) program_message(messages, "cannot write standard output" + why);
  if (output_failed) status = EXIT_REFUSED;
  std::fwrite(messages.text.data(), 1, messages.text.size(), stderr);
  return status;
}

}  // namespace kit
