// kerolkit's command line: a table of verbs, each with its synopsis, its
// help text and its entry point, and a GNU-style option parser the verbs
// share. Adding a verb is one entry function and one row of the table.
#pragma once

#include <string>
#include <vector>

#include "kit/messages.h"

namespace kit {

// Exit statuses of every verb.
inline constexpr int EXIT_DONE = 0;        // the work is done
inline constexpr int EXIT_UNFINISHED = 1;  // done, but the puzzle stays partly open or is not unique
inline constexpr int EXIT_REFUSED = 2;     // bad command line or input; nothing was written

// One verb of the command line.
struct Verb {
  const char* name;      // "convert"
  const char* synopsis;  // one line for --help: "convert [OPTIONS] INPUT"
  const char* summary;   // what it does, one line
  const char* help;      // for `kerolkit help VERB`: lines about its output, then one
                         // "OPTION\tTEXT" line per option ("\tTEXT" goes on), wrapped
                         // and aligned when printed
  // Runs the verb on the arguments after its name; messages go into
  // `messages` (printed by the caller). Returns an exit status.
  int (*run)(const std::vector<std::string>& args, Messages& messages);
  // Every exit status the verb gives, one "STATUS\tmeaning" line each.
  const char* exits = nullptr;
};

// The verbs, in the order --help lists them.
const std::vector<Verb>& verbs();

// An option a verb accepts: "--long", "-s" (0 when none), and whether it
// takes a value ("--to xml", "--to=xml", "-o out", "-oout").
struct OptionDef {
  const char* long_name;  // without the dashes
  char short_name;
  bool has_value;
};

struct ParsedArgs {
  std::vector<std::pair<std::string, std::string>> options;  // long name, value ("" for flags), in order
  std::vector<std::string> operands;                         // the rest; "-" is an operand

  // The last value given for `long_name`, or `fallback`.
  std::string value(const std::string& long_name, const std::string& fallback = "") const;
  bool has(const std::string& long_name) const;
};

// Splits `args` by `defs`; "--" ends the options. Unknown options and
// missing values are reported as "VERB: ..." messages; 0 or -1.
int parse_args(const std::string& verb, const std::vector<std::string>& args, const std::vector<OptionDef>& defs,
               ParsedArgs& parsed, Messages& messages);

// A whole number within [low, high] for option `name`, or -1 after a message.
int parse_count(const std::string& verb, const std::string& name, const std::string& text, int low, int high,
                int& value, Messages& messages);

// The longest --timeout: about 31 years, far beyond any run, and well
// within what a clock's deadline can hold.
inline constexpr double MAX_TIMEOUT_SECONDS = 1e9;

// "0.25", "3" or "1e3" seconds above zero and at most MAX_TIMEOUT_SECONDS
// for --timeout, or -1 after a message.
int parse_seconds(const std::string& verb, const std::string& text, double& seconds, Messages& messages);

// The whole program for the arguments after "kerolkit"; returns the exit
// status. Messages are written to standard error before it returns.
int run_kerolkit(const std::vector<std::string>& args);

}  // namespace kit
