// The entry points of kerolkit's verbs, one per verb, as the verb table in
// cli.cpp lists them. Each takes the arguments after the verb's name.
#pragma once

#include <string>
#include <vector>

#include "kit/cli.h"
#include "kit/formats.h"
#include "kit/messages.h"

namespace kit {

int run_convert(const std::vector<std::string>& args, Messages& messages);
int run_show(const std::vector<std::string>& args, Messages& messages);
int run_check(const std::vector<std::string>& args, Messages& messages);
int run_make(const std::vector<std::string>& args, Messages& messages);
int run_explain(const std::vector<std::string>& args, Messages& messages);

// Shared by the verbs that read a puzzle: --from and --index into `options`,
// and the one INPUT operand (which also names the input in messages) with
// an -o that names something.
// 0, or -1 after a message.
int read_options(const std::string& verb, const ParsedArgs& parsed, ReadOptions& options, Messages& messages);
int one_input(const std::string& verb, const ParsedArgs& parsed, Messages& messages);

}  // namespace kit
