#include <unistd.h>

#include <cstdio>

#include "driver/options.h"
#include "driver/run.h"
#include "driver/streams.h"

int main(int argc, char** argv) {
  kerol::prepare_standard_streams();
  // On a terminal every print is written out at once; to a file or pipe both
  // streams are buffered, and what is left is written at exit, standard
  // output first.
  static char error_buffer[BUFSIZ];
  if (isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (!isatty(STDERR_FILENO)) std::setvbuf(stderr, error_buffer, _IOFBF, sizeof error_buffer);
  // The puzzle and the state of the run, as the driver fills and prints them.
  static kerol::KerolRun run{};
  const int status = kerol::run_kerol(argc, argv, run);
  return kerol::finish_standard_streams(status, (kerol::option_flags & kerol::OPT_TRACE) != 0);
}
