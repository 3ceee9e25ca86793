#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "kit/cli.h"
#include "kit/kerol_bridge.h"

int main(int argc, char** argv) {
  kit::prepare_streams();
  try {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return kit::run_kerolkit(args);
  } catch (const std::bad_alloc&) {
    // Nothing half-written is left: outputs to files are renamed into place
    // only when complete.
    std::fputs("kerolkit: out of memory\n", stderr);
    return kit::EXIT_REFUSED;
  }
}
