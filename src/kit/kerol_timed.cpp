/*
 * Solves a puzzle in a forked child and gives up on it once a wall-clock deadline passes. The
 * child runs kerol_solve and sends a Header, the cells and the message text down a pipe; the
 * parent gathers bytes until the pipe ends and checks their length before unpacking them. A late
 * child is killed, and the child is reaped either way. The two processes share no ordinary memory
 * after the fork, so what the caller is to see must travel through the pipe.
 */
#include "kit/kerol_timed.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

namespace kit {

namespace {

// The child's report on the pipe: status, complete, contradiction, the
// number of cells and of message bytes, then the cells and the messages.
struct Header {
  int32_t status;
  int32_t complete;
  int32_t contradiction;
  uint64_t cells;
  uint64_t message_bytes;
};

bool write_whole(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    // A pipe may take only part of a large block, so the loop goes on from where the last write
    // stopped.
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads the whole pipe until its end or the deadline; false when the time
// ran out first.
bool read_until(int fd, std::chrono::steady_clock::time_point deadline, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wanted{fd, POLLIN, 0};
    // The wait is capped at 1,000,000 ms so that a long limit still fits poll's int; the loop then
    // works out the time left again.
    const int ready = ::poll(&wanted, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of pipe and a read error both end the loop; the length checks in kerol_solve_within
    // catch a cut-off report.
    if (n <= 0) return true;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

int kerol_solve_within(const Puzzle& puzzle, int level, double seconds, KerolSolve& result, Messages& messages) {
  result = KerolSolve{};
  const std::string reason = kerol_cannot_take(puzzle);
  if (!reason.empty()) return error(messages, 0, "kerol's solver cannot take this puzzle: " + reason);
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  int fds[2];
  if (::pipe(fds) != 0) return error(messages, 0, std::string("cannot run kerol's solver: ") + std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return error(messages, 0, std::string("cannot run kerol's solver: ") + std::strerror(errno));
  }
  if (child == 0) {
    ::close(fds[0]);
    // A fresh Messages holds only what this solve says, so the parent can append it without
    // repeating its own earlier text.
    Messages said;
    said.input_name = messages.input_name;
    KerolSolve solved;
    const int status = kerol_solve(puzzle, level, solved, said);
    std::vector<int32_t> cells(solved.cells.begin(), solved.cells.end());
    const Header header{status, solved.complete ? 1 : 0, solved.contradiction ? 1 : 0, cells.size(), said.text.size()};
    const bool sent = write_whole(fds[1], &header, sizeof header) &&
                      write_whole(fds[1], cells.data(), cells.size() * sizeof(int32_t)) &&
                      write_whole(fds[1], said.text.data(), said.text.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  // The parent's write end had to be closed first: while it stayed open, the pipe would never
  // reach its end.
  std::string bytes;
  const bool in_time = read_until(fds[0], deadline, bytes);
  ::close(fds[0]);
  if (!in_time) ::kill(child, SIGKILL);
  int child_status = 0;
  while (::waitpid(child, &child_status, 0) < 0 && errno == EINTR) {
  }
  if (!in_time) return 1;
  Header header{};
  if (bytes.size() < sizeof header) return error(messages, 0, "kerol's solver ended without a result");
  std::memcpy(&header, bytes.data(), sizeof header);
  const size_t cell_bytes = header.cells * sizeof(int32_t);
  // Checked before the cells are copied, since a child that died halfway leaves fewer bytes than
  // its header promises.
  if (bytes.size() != sizeof header + cell_bytes + header.message_bytes) {
    return error(messages, 0, "kerol's solver ended without a whole result");
  }
  std::vector<int32_t> cells(header.cells);
  std::memcpy(cells.data(), bytes.data() + sizeof header, cell_bytes);
  result.cells.assign(cells.begin(), cells.end());
  result.complete = header.complete != 0;
  result.contradiction = header.contradiction != 0;
  messages.text += bytes.substr(sizeof header + cell_bytes);
  if (header.status < 0) ++messages.errors;
  return header.status < 0 ? -1 : 0;
}

}  // namespace kit
