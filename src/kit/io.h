// Whole-file input and output for the verbs: "-" is standard input or
// output, and a named output file is replaced only once everything is
// written (a temporary file beside it, then a rename), so that a refused or
// failed run never leaves half a file.
#pragma once

#include <cstddef>
#include <string>

#include "kit/messages.h"

namespace kit {

// The largest input read: beyond any puzzle file (the XML that kerolkit
// writes for the largest puzzle it holds, 4096 x 4096 cells in runs of one,
// is about 550 MB), and a bound on the memory an endless input (a device, a
// pipe that never ends) can take.
inline constexpr size_t MAX_INPUT_BYTES = size_t{1} << 30;

// What a file holds: any bytes, or text, which never has a NUL byte.
enum class Content { binary, text };

// Reads all of `path` ("-": standard input) into `bytes`. 0, or -1 after a
// message naming the file (also for an input above MAX_INPUT_BYTES). Text
// is read up to the end of the first block that holds a NUL byte, which the
// caller refuses.
int read_file(const std::string& path, std::string& bytes, Messages& messages, Content content = Content::binary);

// Writes `bytes` to `path` ("-" or empty: standard output). 0, or -1 after a
// message; on failure `path` is left as it was.
int write_file(const std::string& path, const std::string& bytes, Messages& messages);

// Whether `path` names standard output and it is a terminal.
bool is_terminal_output(const std::string& path);

}  // namespace kit
