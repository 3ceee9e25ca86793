/*
 * Runs the kerol binary as a child process and gives tests the means to feed it and judge its
 * output. A run forks, wires the child's standard descriptors to pipes or other sinks, then moves
 * input and output through one poll loop until both directions are finished, and only then
 * collects the exit status. The remaining helpers write temporary files, build expected CP932
 * error messages, and check a plain answer against its puzzle's clues without using the solver.
 */
#include "support.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// The folder of this test process's temporary files, made on first use and
// removed with everything in it when the process ends.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kerol-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = buffer.data();
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // The error_code overload reports failure through its argument, so a failed removal does not
    // throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

std::string temp_dir() {
  static const TempDir dir;
  return dir.path;
}

// Runs of one line of a picture: (length, glyph) pairs, blanks dropped.
std::vector<std::pair<int, char>> runs_of(const std::string& line) {
  std::vector<std::pair<int, char>> runs;
  // A change of glyph ends a run even without a blank: "bbr  r" gives (2,b), (1,r), (1,r).
  for (size_t i = 0; i < line.size();) {
    size_t j = i;
    while (j < line.size() && line[j] == line[i]) ++j;
    if (line[i] != ' ') runs.emplace_back(static_cast<int>(j - i), line[i]);
    i = j;
  }
  return runs;
}

// In the child: connects descriptor `fd` to its sink.
void connect_sink(int fd, Sink sink, int pipe_end) {
  switch (sink) {
    case Sink::CAPTURE: dup2(pipe_end, fd); break;
    case Sink::FULL_DEVICE: {
      // Writes to /dev/full fail with ENOSPC, which lets a test exercise output errors.
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, fd);
      close(full);
      break;
    }
    case Sink::CLOSED: close(fd); break;
  }
}

}  // namespace

RunResult run_kerol(const std::vector<std::string>& args, const std::optional<std::string>& input) {
  return run_kerol_into(args, Sink::CAPTURE, Sink::CAPTURE, input);
}

RunResult run_kerol_into(const std::vector<std::string>& args, Sink out, Sink err,
                         const std::optional<std::string>& input) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    connect_sink(1, out, out_pipe[1]);
    connect_sink(2, err, err_pipe[1]);
    if (input) {
      dup2(in_pipe[0], 0);
    } else {
      close(0);
    }
    // The child's copy of the input pipe's write end has to go as well, or its standard input
    // would never reach end of file.
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[0]);
    close(err_pipe[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KEROL_BINARY));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(KEROL_BINARY, argv.data());
    // Unlike exit, _exit skips static destructors; otherwise a failed exec would make the child
    // delete the temporary folder its parent still uses.
    _exit(127);
  }
  // With the parent's write ends closed, reads report end of file once the child side has closed
  // its own.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result{"", "", -1};
  size_t written = 0;
  std::string data = input.value_or("");
  // Empty input and no input both end here, but the child sees them differently: an immediate end
  // of file for the former, a closed descriptor 0 for the latter.
  if (!input || data.empty()) {
    close(in_pipe[1]);
    in_pipe[1] = -1;
  } else {
    // A blocking write of a large input could stall while the child waits for its own full output
    // pipe to be drained.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  }
  int open_fds = 2;
  // An output that is not captured has nothing to read, so it leaves the loop's count from the
  // start.
  for (int* read_end : {&out_pipe[0], &err_pipe[0]}) {
    if ((read_end == &out_pipe[0] ? out : err) == Sink::CAPTURE) continue;
    close(*read_end);
    *read_end = -1;
    --open_fds;
  }
  while (open_fds > 0 || in_pipe[1] >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out_pipe[0] >= 0) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_pipe[0] >= 0) fds[n++] = {err_pipe[0], POLLIN, 0};
    if (in_pipe[1] >= 0) fds[n++] = {in_pipe[1], POLLOUT, 0};
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) break;
    for (int i = 0; i < n; ++i) {
      // A hangup also sets revents, so the read below gets to see the end of file and closes the
      // descriptor.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_pipe[1]) {
        ssize_t w = write(in_pipe[1], data.data() + written, data.size() - written);
        // A pipe may accept only part of the data; the next write resumes at this offset.
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == data.size()) {
          close(in_pipe[1]);
          in_pipe[1] = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      if (r > 0) {
        (fds[i].fd == out_pipe[0] ? result.out : result.err).append(buffer, static_cast<size_t>(r));
      } else {
        close(fds[i].fd);
        if (fds[i].fd == out_pipe[0])
          out_pipe[0] = -1;
        else
          err_pipe[0] = -1;
        --open_fds;
      }
    }
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // Death by a signal maps to 128 plus its number, as in a shell: signal 9 gives 137.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

std::string write_temp_file(const std::string& content, const std::string& name) {
  static int counter = 0;
  // A new folder for each call lets the same file name be used repeatedly while the path still
  // ends in exactly that name.
  std::string dir = temp_dir() + "/" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  mkdir(dir.c_str(), 0700);
  std::string path = dir + "/" + name;
  std::ofstream file(path, std::ios::binary);
  file << content;
  return path;
}

std::string sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open CP932 failed");
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in_ptr = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1)) {
    iconv_close(cd);
    throw std::runtime_error("iconv to CP932 failed for: " + utf8);
  }
  iconv_close(cd);
  // out_left counts the unused bytes, so this trims the generous buffer to the converted length.
  out.resize(out.size() - out_left);
  return out;
}

namespace {
std::string numbered(const std::string& message, int line) {
  return sjis("data format error: " + message + " line=") + std::to_string(line) + "\n";
}
}  // namespace

std::string invalid(int line) { return numbered("データが不正です", line); }
std::string no_data(int line) { return numbered("データがありません", line); }
std::string too_big(int line) { return numbered("絵が大き過ぎます", line); }
std::string too_many(const std::string& name) {
  return sjis("data format error: ヒントの数が大き過ぎます " + name + "\n");
}

// Returns an empty string when the answer fits, otherwise a description of the first mismatch
// found.
std::string check_solution(const std::string& puzzle, const std::string& plain_answer) {
  std::vector<std::vector<std::pair<int, char>>> rows, cols;
  std::istringstream in(puzzle);
  std::string line;
  bool columns = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return "empty line in puzzle";
    if (line[0] == '#' || line.rfind("color:", 0) == 0) continue;
    if (line[0] == '/') break;
    // Clues before the colon line belong to rows, those after it to columns.
    if (line[0] == ':') {
      columns = true;
      continue;
    }
    std::vector<std::pair<int, char>> clues;
    std::string token;
    for (char& ch : line)
      if (ch == ',' || ch == '\t') ch = ' ';
    std::istringstream tokens(line);
    while (tokens >> token) {
      // A bare number means glyph '#': "3" becomes (3,#), while "b12" becomes (12,b).
      char glyph = '#';
      size_t at = 0;
      if (std::isalpha(static_cast<unsigned char>(token[0]))) {
        glyph = token[0];
        at = 1;
      }
      clues.emplace_back(std::atoi(token.c_str() + at), glyph);
    }
    (columns ? cols : rows).push_back(clues);
  }
  std::vector<std::string> grid;
  // The picture ends at the first empty line, so a report printed after it is not taken for rows.
  std::istringstream answer(plain_answer);
  while (std::getline(answer, line) && !line.empty()) grid.push_back(line);
  if (grid.size() != rows.size())
    return "answer has " + std::to_string(grid.size()) + " rows, puzzle " + std::to_string(rows.size());
  for (size_t y = 0; y < grid.size(); ++y) {
    // The width is checked for every row before the column pass below indexes row[x].
    if (grid[y].size() != cols.size()) return "row " + std::to_string(y) + " has the wrong width";
    if (runs_of(grid[y]) != rows[y]) return "row " + std::to_string(y) + " does not match its clues";
  }
  for (size_t x = 0; x < cols.size(); ++x) {
    std::string column;
    for (const auto& row : grid) column += row[x];
    if (runs_of(column) != cols[x]) return "column " + std::to_string(x) + " does not match its clues";
  }
  return "";
}

std::string source_path(const std::string& relative) { return std::string(KEROL_SOURCE_DIR) + "/" + relative; }

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Only text closed by a newline counts as a line: "a\nb\n" gives "a" and "b", and "a\nb" gives
  // just "a".
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}
