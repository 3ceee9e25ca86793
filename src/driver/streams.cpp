#include "driver/streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace kerol {

namespace {

bool is_closed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Writes out the stream's buffer; false when this or any earlier write failed.
bool flushed(std::FILE* stream) {
  const bool flush_ok = std::fflush(stream) == 0;
  return flush_ok && std::ferror(stream) == 0;
}

}  // namespace

void prepare_standard_streams() {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (!is_closed(fd)) continue;
    // Opened read-only: the number is taken, and writes fail with EBADF.
    const int placeholder = open("/dev/null", O_RDONLY);
    if (placeholder < 0 || placeholder == fd) continue;
    dup2(placeholder, fd);
    close(placeholder);  // a closed standard input stays closed
  }
  std::signal(SIGPIPE, SIG_DFL);
}

int finish_standard_streams(int status, bool trace) {
  const bool output_ok = flushed(stdout);
  const bool errors_ok = flushed(stderr);
  if (output_ok && (errors_ok || !trace)) return status;
  if (errors_ok) {
    std::fputs("write error\n", stderr);
    std::fflush(stderr);
  }
  return 2;
}

}  // namespace kerol
