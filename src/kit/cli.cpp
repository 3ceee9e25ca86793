/*
 * Drives the command line: a table of verbs holds each verb's name, synopsis, help text, exit
 * statuses and function, and both dispatch and help read it. A run looks up its first argument in
 * that table and passes the remaining arguments to the verb's function. The parsing helpers here
 * turn such arguments into options and operands, check numbers, and suggest a near name for a
 * misspelt one. Errors gather in a Messages object, which is written to standard error only after
 * standard output has been flushed and checked, because a failed write changes the exit status.
 */
#include "kit/cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/text_util.h"
#include "kit/verbs.h"

#ifndef KEROLKIT_VERSION
// Has to be a string literal, since run_kerolkit joins it to the neighbouring literals of the
// --version line at compile time.
#define KEROLKIT_VERSION "0"
#endif

namespace kit {

namespace {

// Declared ahead of the table, which stores its address, while its definition reads the table
// through verbs() and so comes after it.
int run_help(const std::vector<std::string>& args, Messages& messages);

// Help lines are "OPTION\tTEXT", or "\tTEXT" to go on with the text above;
// help_lines aligns and wraps them. Exit statuses are "STATUS\tTEXT" lines.
// clang-format off
const std::vector<Verb> verb_table = {
    {"convert", "convert [--from FORMAT] [--to FORMAT] [--index N] [-o OUT] INPUT",
     "convert a puzzle between kerol's format, webpbn XML, .non, .g and .mk",
     "--from FORMAT\tread INPUT as kerol, xml, non, g or mk (default: by its content, and by its "
     "extension where the content could be either)\n"
     "--to FORMAT\twrite kerol (default), xml, non, g or mk\n"
     "--index N\tthe Nth puzzle of an XML puzzle set (default 1)\n"
     "-o, --output OUT\twrite to OUT instead of standard output ('-': standard output); OUT is replaced "
     "only once the whole puzzle is written\n",
     run_convert,
     "0\tthe puzzle is written\n"
     "2\ta bad command line or input, or a puzzle the output format cannot hold; nothing is written\n"},
    {"show", "show [--ansi|--html|--svg|--png] [--clues] [--blank] [--color WHEN] [--cell N] [--kerol-level N] [--timeout S] [-o OUT] INPUT",
     "solve a puzzle and draw the picture (the first of several solutions, with every cell\n"
     "      in which solutions differ drawn as '?')",
     "--ansi\tcoloured text for a terminal (the default on a terminal)\n"
     "--html\tone standalone HTML page with the clues around the grid\n"
     "--svg\tan SVG picture\n"
     "--png\ta PNG picture\n"
     "--clues\twith --ansi, --svg or --png: the clues beside and above the grid (and the title in SVG)\n"
     "--blank\ta sheet to solve on paper: the clues around an empty grid; an HTML page that fits one "
     "printed page of A4 or Letter (the default), or with --svg or --png\n"
     "--color WHEN\twith --ansi: colour the cells auto (on a terminal, unless NO_COLOR is set; the "
     "default), always or never\n"
     "--cell N\tpixels per cell for --svg and --png, 1 to 100 (default 16)\n"
     "--kerol-level N\tsolve with kerol's own solver, trial levels up to N (0 to 9)\n"
     "-l, --level N\tthe same as --kerol-level\n"
     "--timeout S\tgive up after S seconds of solving, with either solver (default 60)\n"
     "--from FORMAT\tas for convert\n"
     "--index N\tas for convert\n"
     "-o, --output OUT\twrite to OUT instead of standard output\n",
     run_show,
     "0\tthe picture is drawn: the puzzle's only solution, every cell known\n"
     "1\tthe picture is drawn with open cells ('?'): the puzzle has several solutions, or kerol's solver "
     "leaves cells open, or no second solution was ruled out in time; or nothing is drawn: the clues "
     "contradict each other, or no solution was found in time\n"
     "2\ta bad command line or input; nothing is written\n"},
    {"check", "check [-j N] [-r] [--max K] [--timeout S] [--json] [--solutions] [--open] [--rate] [--from FORMAT] [--index N] INPUT...",
     "count each puzzle's solutions and tell whether line logic alone finds the picture",
     "prints one line per INPUT, in order:\n"
     "  INPUT<TAB>VERDICT<TAB>solutions=N nodes=N probes=N conflicts=N seconds=S\n"
     "nodes: decisions of the depth-first search; probes: colours tried on open\n"
     "cells while probing; conflicts: those of the clause-learning search\n"
     "VERDICT: line (one solution, found by line logic alone), unique (one\n"
     "solution, search needed), multiple, none, timeout, error (the message on\n"
     "standard error)\n"
     "-j, --jobs N\tcheck N inputs at once (default: every CPU this process may use)\n"
     "-r, --recursive\tcheck the puzzle files (.txt, .xml, .non, .g, .mk) under each directory INPUT, "
     "in name order\n"
     "--max K\tcount solutions up to K, at least 2 (default 2); 'K+' when there may be more\n"
     "--timeout S\tgive up on an input after S seconds (default: no limit)\n"
     "--json\tone JSON object per input: path, verdict, solutions, complete, nodes, probes, conflicts, "
     "seconds\n"
     "--solutions\talso print the solutions found (at most 1000) and the cells where the first two differ\n"
     "--open\tfor several solutions: every cell in which two differ, and hints that leave one\n"
     "--rate\tfor one solution: the difficulty (line, probe-1, probe-2, search) and the steps of each "
     "kind, in the detail\n"
     "--from FORMAT\tas for convert\n"
     "--index N\tcheck only the Nth puzzle of an XML puzzle set (default: every puzzle, each on a line "
     "of its own as INPUT#N)\n",
     run_check,
     "0\tevery input is line or unique\n"
     "1\tsome input is multiple, none or timeout, and none is an error\n"
     "2\ta bad command line, or some input is an error (the others are still reported)\n"},
    {"make", "make [--cell N] [--width W] [--colours K] [--title T] [--to FORMAT] [-o OUT] IMAGE",
     "make a puzzle from a picture (PNG, JPEG, netpbm or a text grid) and tell whether it has one solution",
     "\tone pixel is one cell; white and transparent pixels are blank, other colours are kept exactly\n"
     "--cell N\ta screenshot of N x N-pixel cells; grid lines between them are skipped\n"
     "--width W\tscale the picture to W cells wide (area average), 1 to 300\n"
     "--colours K\treduce the colours to K besides white (k-means in OKLab), 1 to 52\n"
     "--title T\tthe puzzle's title (default: the file name without extension)\n"
     "--to FORMAT\twrite kerol (default), xml (the picture as the goal) or non; without --to, an OUT "
     "ending in .xml or .non chooses\n"
     "-o, --output OUT\twrite to OUT instead of standard output\n"
     "\tthe verdict (line, unique, or multiple with the undetermined cells) goes to standard error\n",
     run_make,
     "0\tthe puzzle is written and has one solution\n"
     "1\tthe puzzle is written and has several solutions (or that was not settled in time)\n"
     "2\ta bad command line or picture; nothing is written\n"},
    {"explain", "explain [--json] [--steps N] [--timeout S] INPUT",
     "the solution as steps a person can follow, easiest first",
     "\tline steps (one row or column, the cells it settles and why), probe steps where line logic "
     "stalls (a colour of one cell that leaves some line no room, with one-cell probes nested on top "
     "where needed), and, where neither helps, one last step by search\n"
     "--json\tone JSON object per step: step, line, index, by, why, cells ([x, y, colour], from 1)\n"
     "--steps N\tstop after N steps (a hint)\n"
     "--timeout S\tlook for steps for at most S seconds, then the rest by search (default 60)\n"
     "--from FORMAT\tas for convert\n"
     "--index N\tas for convert\n",
     run_explain,
     "0\tthe steps are written\n"
     "1\tthe puzzle has several solutions (the search step took the first) or none\n"
     "2\ta bad command line or input\n"},
    {"help", "help [VERB]", "describe every verb, or one verb and its options", "", run_help,
     "0\tthe description is written\n"
     "2\tno such verb\n"},
};
// clang-format on

// Widest text line of --help, and widest option column before the text.
constexpr size_t HELP_WIDTH = 79;
// A longer option doesn't widen the text column, so one long spelling cannot squeeze the text of
// all the others. The indent is therefore at most 2 + 22 + 2 = 26 characters, which leaves 53 of
// the 79 for text.
constexpr size_t HELP_OPTION_WIDTH = 22;

// `text` broken at blanks into lines of at most `width` characters.
std::vector<std::string> wrap(const std::string& text, size_t width) {
  // Words are added greedily: "ab cd ef" at width 5 gives "ab cd" (2 + 1 + 2 = 5 still fits) and
  // then "ef".
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t blank = text.find(' ', at);
    const std::string word = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
    at = blank == std::string::npos ? text.size() : blank + 1;
    // Two blanks in a row yield an empty word; skipping it folds runs of blanks into one and drops
    // those at either end.
    if (word.empty()) continue;
    // The test for an empty line keeps a word longer than `width` from pushing a blank line first;
    // such a word stays whole on a line of its own.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  // Empty text still gives one empty line, so help_lines prints an option that has no text instead
  // of losing it.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

// Help lines ("OPTION\tTEXT", "\tTEXT" or plain text, kept as it is) as
// aligned, wrapped text, indented by two blanks; the text column starts after the widest
// option of at most HELP_OPTION_WIDTH characters, and a wider option has its
// text on the next line. No line is wider than `width`.
std::string help_lines(const std::string& lines, size_t width = HELP_WIDTH) {
  // Two passes are needed: the text column depends on the widest option, so every row is collected
  // before the first is laid out. `rows` and `plain` grow together and share an index.
  std::vector<std::pair<std::string, std::string>> rows;  // option ("" for none), text; plain lines have no tab
  std::vector<bool> plain;
  size_t column = 0;
  for (size_t start = 0; start < lines.size();) {
    size_t end = lines.find('\n', start);
    // A last line without a newline ends at the end of the text.
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    start = end + 1;
    const size_t tab = line.find('\t');
    plain.push_back(tab == std::string::npos);
    if (tab == std::string::npos) {
      rows.emplace_back("", line);
      continue;
    }
    rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    if (rows.back().first.size() <= HELP_OPTION_WIDTH) column = std::max(column, rows.back().first.size());
  }
  // Two blanks separate the widest option from its text. With "-o, --output OUT" (16 characters)
  // as the widest, column becomes 18 and the indent 20, counting the two leading blanks.
  column += 2;
  const std::string indent(2 + column, ' ');
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& [option, text] = rows[i];
    if (plain[i]) {
      out += "  " + text + "\n";  // laid out by its author
      continue;
    }
    std::string first = option.empty() ? indent : "  " + option;
    // An option reaching past the text column is written alone, and `first` becomes a plain indent
    // so that the text starts on the next line.
    if (first.size() > indent.size()) {
      out += first + "\n";
      first = indent;
    }
    first.resize(indent.size(), ' ');
    bool opening = true;
    // The subtraction is unsigned, so `width` must be larger than the indent; otherwise it wraps
    // round to a huge number and nothing is broken into lines.
    for (const std::string& piece : wrap(text, width - indent.size())) {
      out += (opening ? first : indent) + piece + "\n";
      opening = false;
    }
  }
  return out;
}

// Edits (insert, delete, replace, swap two neighbours) between a and b.
size_t edit_distance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b. Row and
  // column 0 stand for an empty prefix, reached by i deletions or j insertions, and the answer is
  // the last cell.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of neighbours counts as one edit, not two replacements: for "hsow" and "show",
      // d[2][2] becomes d[0][0] + 1 = 1 and the matching "ow" adds nothing. The bounds on i and j
      // keep the indices two back inside the table.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// "; did you mean 'NAME'?" for the candidate nearest a misspelt `word`, or
// "" when none is near (at most two edits, and fewer than half its letters).
std::string did_you_mean(const std::string& word, const std::vector<std::string>& candidates) {
  if (word.size() > 64) return "";  // no name is that long; spare the table
  const std::string* best = nullptr;
  // One above the largest distance accepted, since the test below is strict. That also means the
  // earliest of equally near candidates is kept.
  size_t best_distance = 3;
  for (const std::string& candidate : candidates) {
    const size_t distance = edit_distance(word, candidate);
    // The second condition stops short names from matching nearly anything: "show" (4 letters)
    // allows one edit, as 2 * 2 < 4 fails, while "check" (5 letters) allows two.
    if (distance < best_distance && 2 * distance < candidate.size()) {
      best = &candidate;
      best_distance = distance;
    }
  }
  return best == nullptr ? "" : "; did you mean '" + *best + "'?";
}

// The "no verb" message, with the verb a misspelling most likely meant.
std::string no_verb(const std::string& name) {
  // The names come from the table, so a verb added there is suggested too.
  std::vector<std::string> names;
  for (const Verb& verb : verbs()) names.emplace_back(verb.name);
  const std::string guess = did_you_mean(name, names);
  return "no verb '" + name + "'" + (guess.empty() ? "; " : guess + " ") + "'kerolkit --help' lists them";
}

// The match is exact, with no abbreviations or case folding. The pointer leads into the verb table
// and stays valid while the program runs; nullptr means there is no such verb.
const Verb* find_verb(const std::string& name) {
  for (const Verb& verb : verbs()) {
    if (name == verb.name) return &verb;
  }
  return nullptr;
}

// Builds the general help from the table, so a new entry shows up in the verb list and, if it has
// exit statuses, in the table of those as well.
std::string overview() {
  std::string text =
      "Usage: kerolkit VERB [OPTIONS] [INPUT]\n"
      "Reads nonograms in kerol's format, webpbn XML, .non, .g and .mk files, converts\n"
      "them and draws their solved pictures. INPUT '-' is standard input.\n\nVerbs:\n";
  for (const Verb& verb : verbs()) {
    text += "  kerolkit ";
    text += verb.synopsis;
    text += "\n      ";
    text += verb.summary;
    text += "\n";
  }
  text += "\nOptions of kerolkit itself:\n  --help      this text\n  --version   the version\n\nExit status:\n";
  size_t column = 0;
  // The longest verb name sets the column, so the statuses of all verbs line up.
  for (const Verb& verb : verbs()) column = std::max(column, std::strlen(verb.name));
  for (const Verb& verb : verbs()) {
    if (verb.exits == nullptr) continue;
    // The verb's own lines, indented past a column of verb names.
    std::string name = verb.name;
    name.resize(column + 1, ' ');
    const std::string block = help_lines(verb.exits, HELP_WIDTH - name.size());
    for (size_t start = 0; start < block.size();) {
      const size_t end = block.find('\n', start);
      // Each line from help_lines ends in a newline, so `end` is always found here, and the + 1
      // carries that newline along.
      text += "  " + name + block.substr(start, end - start + 1);
      // The verb's name stands only before its first line; later lines get blanks of the same
      // width.
      name.assign(column + 1, ' ');
      start = end + 1;
    }
  }
  text +=
      "  Every verb also exits with 2 when its output cannot be written (a full disk, a\n"
      "  closed standard output).\n"
      "\n'kerolkit help VERB' describes the options of one verb.\n";
  return text;
}

// Lays out one verb's synopsis, summary, output description, options and exit statuses, leaving
// out the parts that are empty. run_help and a sole --help after a verb both print this text.
std::string verb_help(const Verb& verb) {
  std::string text = "Usage: kerolkit ";
  text += verb.synopsis;
  text += "\n";
  // The summary's later lines are indented for the list of verbs; here
  // they start where its first line does.
  const std::string summary = verb.summary;
  for (size_t start = 0; start < summary.size();) {
    const size_t end = std::min(summary.find('\n', start), summary.size());
    const std::string line = summary.substr(start, end - start);
    // A line of blanks alone makes find_first_not_of return npos; the min turns that into the
    // line's length, so substr gives an empty string instead of throwing.
    text += (start == 0 ? line : line.substr(std::min(line.find_first_not_of(' '), line.size()))) + "\n";
    start = end + 1;
  }
  const std::string help = verb.help;
  // Lines before the first option describe the output; the options follow.
  size_t options = 0;
  // A line is description when the next newline comes before the next tab. For check this passes
  // over the lines up to "-j, --jobs N", whose tab comes first. Text without any tab is all
  // description, because npos compares greater than every newline position.
  while (options < help.size() && help.find('\t', options) > help.find('\n', options)) {
    options = help.find('\n', options);
    // Moves to the start of the next line, or to the end of the text when no newline is left,
    // which ends the loop.
    options = options == std::string::npos ? help.size() : options + 1;
  }
  if (options > 0) text += "\n" + help_lines(help.substr(0, options));
  if (options < help.size()) text += "\nOptions:\n" + help_lines(help.substr(options));
  if (verb.exits != nullptr) text += "\nExit status:\n" + help_lines(verb.exits);
  return text;
}

// Without an argument it prints the overview, with the name of a verb that verb's help. It takes
// its arguments as they are, without parse_args, so anything that starts with a dash is looked up
// as a verb name.
int run_help(const std::vector<std::string>& args, Messages& messages) {
  if (args.empty()) {
    std::fputs(overview().c_str(), stdout);
    return EXIT_DONE;
  }
  const Verb* verb = find_verb(args[0]);
  if (verb == nullptr || args.size() > 1) {
    program_message(messages, "help: " + no_verb(args[0]));
    return EXIT_REFUSED;
  }
  std::fputs(verb_help(*verb).c_str(), stdout);
  return EXIT_DONE;
}

}  // namespace

// The table is filled during static initialisation, so this must not be called from the
// initialiser of a global in another source file, which may run earlier.
const std::vector<Verb>& verbs() { return verb_table; }

// Searches from the back so that the last use of an option wins: after "-o a --output b" the value
// is b. Options are stored under their long name, so ask by that name whichever spelling was
// typed.
std::string ParsedArgs::value(const std::string& long_name, const std::string& fallback) const {
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->first == long_name) return it->second;
  }
  return fallback;
}

// Tells a flag that was given from one that was not; value() cannot with an empty fallback, since
// a flag is stored with an empty value.
bool ParsedArgs::has(const std::string& long_name) const {
  for (const auto& option : options) {
    if (option.first == long_name) return true;
  }
  return false;
}

// Sorts the arguments into options and operands in one pass; the two may be mixed. Results are
// appended to `parsed`, so pass a fresh one; after -1 it may hold the arguments read before the
// bad one. Ranges and the number of operands are left to the caller.
int parse_args(const std::string& verb, const std::vector<std::string>& args, const std::vector<OptionDef>& defs,
               ParsedArgs& parsed, Messages& messages) {
  const std::string hint = "'kerolkit help " + verb + "' lists the options";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // Everything after "--" is an operand, which lets a file name begin with a dash.
      for (++i; i < args.size(); ++i) parsed.operands.push_back(args[i]);
      break;
    }
    // A lone "-" is an operand, the sign for standard input, and so is an empty argument.
    if (arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      continue;
    }
    const OptionDef* def = nullptr;
    std::string value;
    bool has_inline_value = false;
    if (arg[1] == '-') {
      const size_t equals = arg.find('=');
      // For "--max=3" the '=' is at 5, so the name is the 3 characters from 2, "max", and the
      // value is what follows the '='.
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      for (const OptionDef& d : defs) {
        if (name == d.long_name) def = &d;
      }
      if (def == nullptr) {
        std::vector<std::string> names;
        for (const OptionDef& d : defs) names.push_back(std::string("--") + d.long_name);
        // The dashes are part of both strings and count towards the length that did_you_mean
        // compares, so "--max" is treated as five characters long.
        const std::string guess = did_you_mean("--" + name, names);
        program_message(messages,
                        verb + ": unknown option '--" + name + "'" + (guess.empty() ? "; " : guess + " ") + hint);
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
      // Short flags cannot be bundled: a flag followed by more characters is refused as unknown,
      // while an option with a value takes them as that value, as in "-j4".
      if (def == nullptr || (!def->has_value && arg.size() > 2)) {
        program_message(messages, verb + ": unknown option '" + arg + "'; " + hint);
        return -1;
      }
      if (arg.size() > 2) {
        value = arg.substr(2);
        has_inline_value = true;
      }
    }
    // The separate bool matters because an inline value may be empty: "--title=" sets an empty
    // title and doesn't swallow the next argument.
    if (def->has_value && !has_inline_value) {
      if (i + 1 >= args.size()) {
        program_message(messages, verb + ": option '--" + std::string(def->long_name) + "' needs a value");
        return -1;
      }
      // The next argument is taken whatever it looks like, so "-o -" works, and the extra step of
      // i keeps it from being read again as an operand.
      value = args[++i];
    }
    parsed.options.emplace_back(def->long_name, value);
  }
  return 0;
}

// Accepts plain decimal digits only, with no sign, blank or suffix, from `low` to `high`
// inclusive. `value` is set on success alone, so a default placed there beforehand survives a
// failure.
int parse_count(const std::string& verb, const std::string& name, const std::string& text, int low, int high,
                int& value, Messages& messages) {
  // Nine digits at most reach 999999999, which fits a 32-bit long and int, so neither strtol nor
  // the cast can overflow.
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

// Takes fractions, such as "2.5", and leaves `seconds` as it was on failure.
int parse_seconds(const std::string& verb, const std::string& text, double& seconds, Messages& messages) {
  char* end = nullptr;
  const double value = text.empty() ? 0 : std::strtod(text.c_str(), &end);
  // `end` must have reached the end of the text, so "2.5s" is refused. Writing !(value > 0)
  // instead of value <= 0 also turns away "nan", for which every comparison is false.
  if (text.empty() || end == nullptr || *end != '\0' || !(value > 0) || value > MAX_TIMEOUT_SECONDS) {
    program_message(messages, verb + ": --timeout takes a number of seconds above 0 and at most " +
                                  std::to_string(static_cast<int64_t>(MAX_TIMEOUT_SECONDS)) + ", not '" +
                                  excerpt(text) + "'");
    return -1;
  }
  seconds = value;
  return 0;
}

// Runs one command and returns its exit status; `args` starts at the verb, without the program's
// name. The status begins as EXIT_REFUSED, which is what an empty command line and an unknown verb
// end with.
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
    // Only a sole --help or -h is answered here; beside other arguments it goes to the verb like
    // any option. The help verb is left out because it reads its arguments as verb names.
    if (verb->run != run_help && (rest.size() == 1 && (rest[0] == "--help" || rest[0] == "-h"))) {
      std::fputs(verb_help(*verb).c_str(), stdout);
      status = EXIT_DONE;
    } else {
      status = verb->run(rest, messages);
    }
  } else {
    program_message(messages, no_verb(args[0]));
  }
  // Whatever went to standard output must have arrived there; a verb that
  // wrote its output through write_file has said so already.
  errno = 0;
  // Standard output is buffered, so a full disk may not show until this flush; without it the
  // command could report success for output that was lost.
  const bool flush_failed = std::fflush(stdout) != 0;
  const std::string why = flush_failed && errno != 0 ? std::string(": ") + std::strerror(errno) : "";
  // ferror also catches a write that failed earlier, when the buffer filled in mid-run, even if
  // this last flush succeeds.
  const bool output_failed = flush_failed || std::ferror(stdout) != 0;
  // The reason is added only when the flush itself failed and set errno; for an earlier failure
  // the cause is no longer known.
  if (output_failed && !messages.output_failed) program_message(messages, "cannot write standard output" + why);
  // Overrides whatever the verb returned, even when the message was already given, so a caller
  // never takes truncated output for a finished result.
  if (output_failed) status = EXIT_REFUSED;
  // Written last, so that it includes a message about the failed output added just above.
  std::fwrite(messages.text.data(), 1, messages.text.size(), stderr);
  return status;
}

}  // namespace kit
