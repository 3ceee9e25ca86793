#include <string>
#include <vector>

#include "kit/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return kit::run_kerolkit(args);
}
