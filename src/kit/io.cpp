#include "kit/io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace kit {

namespace {

std::string reason() { return std::strerror(errno); }

// 0, -1 on a read error (errno says why), -2 when the input goes on past
// MAX_INPUT_BYTES. With `text`, the reading stops after the first block
// that holds a NUL byte, which no text file has (/dev/zero is not read to
// its limit).
int read_stream(std::FILE* input, std::string& bytes, bool text) {
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, input)) > 0) {
    if (bytes.size() + n > MAX_INPUT_BYTES) return -2;
    bytes.append(buffer, n);
    if (text && std::memchr(buffer, '\0', n) != nullptr) break;
  }
  return std::ferror(input) != 0 ? -1 : 0;
}

std::string too_big() {
  return "more than " + std::to_string(MAX_INPUT_BYTES >> 30) + " GiB, too big for a puzzle file";
}

// Writes all of `bytes` to `fd`; false on a failure, with errno saying why.
bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes `bytes` to `fd` and closes it; on failure `why` says what went
// wrong first.
bool write_and_close(int fd, const std::string& bytes, std::string& why) {
  const bool written = write_all(fd, bytes);
  if (!written) why = reason();
  const bool closed = ::close(fd) == 0;
  if (written && !closed) why = reason();
  return written && closed;
}

// The descriptor N that /dev/fd/N, /proc/self/fd/N, /dev/stdout or
// /dev/stderr names, or -1.
int descriptor_named(const std::string& path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t length = std::strlen(prefix);
    if (path.compare(0, length, prefix) != 0) continue;
    const std::string number = path.substr(length);
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(number.c_str());
  }
  return -1;
}

// Whether `path` is the very file standard output writes to (`-o log`
// with `>> log`): replacing it would lose what is already there and what
// the shell writes after.
bool is_standard_output(const std::string& path) {
  struct stat out {
  }, named{};
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &named) == 0 && out.st_dev == named.st_dev &&
         out.st_ino == named.st_ino;
}

// The file a chain of symbolic links ends at, relative links taken from
// the directory of the link; `path` itself when it is no link.
std::string link_target(const std::string& path) {
  std::string at = path;
  for (int depth = 0; depth < 40; ++depth) {
    char buffer[4096];
    const ssize_t n = ::readlink(at.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return at;
    const std::string next(buffer, static_cast<size_t>(n));
    const size_t slash = at.rfind('/');
    at = next[0] == '/' || slash == std::string::npos ? next : at.substr(0, slash + 1) + next;
  }
  return at;
}

// The temporary file of a write in progress, removed when a signal ends the
// program before the rename; a signal's default action then takes place.
// A plain array: the handler may use nothing but it.
char pending_temp[4096];
volatile std::sig_atomic_t pending = 0;
constexpr int CLEANUP_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ};

extern "C" void remove_pending_temp(int signal) {
  if (pending != 0) ::unlink(pending_temp);
  pending = 0;
  std::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Creates the temporary file of one write and removes it again unless the
// write keeps it; the signals that would end the program meanwhile remove it
// first. A signal that was ignored stays ignored.
class TemporaryGuard {
 public:
  TemporaryGuard() = default;
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;
  ~TemporaryGuard() {
    if (created_) remove();
  }

  // mkstemp's descriptor for `pattern` (which it completes), or -1.
  int create(std::string& pattern) {
    if (pattern.size() >= sizeof pending_temp) {
      errno = ENAMETOOLONG;
      return -1;
    }
    sigset_t all, old;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old);
    for (size_t i = 0; i < std::size(CLEANUP_SIGNALS); ++i) {
      struct sigaction action {
      }, previous{};
      action.sa_handler = remove_pending_temp;
      sigemptyset(&action.sa_mask);
      ::sigaction(CLEANUP_SIGNALS[i], nullptr, &previous);
      saved_[i] = previous;
      if (previous.sa_handler == SIG_DFL) ::sigaction(CLEANUP_SIGNALS[i], &action, nullptr);
    }
    const int fd = ::mkstemp(pattern.data());
    const int why = errno;
    if (fd >= 0) {
      std::memcpy(pending_temp, pattern.c_str(), pattern.size() + 1);
      pending = 1;
      created_ = true;
      path_ = pattern;
    } else {
      restore();
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = why;
    return fd;
  }

  // The write failed: the temporary file goes.
  void remove() {
    ::unlink(path_.c_str());
    finish();
  }

  // The rename took the temporary file's name away.
  void keep() { finish(); }

 private:
  void finish() {
    if (!created_) return;
    created_ = false;
    pending = 0;
    restore();
  }
  void restore() {
    for (size_t i = 0; i < std::size(CLEANUP_SIGNALS); ++i) ::sigaction(CLEANUP_SIGNALS[i], &saved_[i], nullptr);
  }

  bool created_ = false;
  std::string path_;
  struct sigaction saved_[std::size(CLEANUP_SIGNALS)]{};
};

}  // namespace

int read_file(const std::string& path, std::string& bytes, Messages& messages, Content content) {
  const bool text = content == Content::text;
  bytes.clear();
  if (path == "-") {
    const int rc = read_stream(stdin, bytes, text);
    if (rc == -2) return error(messages, 0, "standard input holds " + too_big());
    if (rc < 0) return error(messages, 0, "cannot read standard input: " + reason());
    return 0;
  }
  std::FILE* input = std::fopen(path.c_str(), "rb");
  if (input == nullptr) return error(messages, 0, "cannot open: " + reason());
  // A file of known size is read into room for it alone (and the byte that
  // shows its end): grown a block at a time, the buffer would end up to
  // twice the file.
  struct stat status {};
  if (::fstat(::fileno(input), &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0 &&
      static_cast<uint64_t>(status.st_size) < MAX_INPUT_BYTES) {
    try {
      bytes.reserve(static_cast<size_t>(status.st_size) + 1);
    } catch (const std::bad_alloc&) {
      // Reading runs out of memory itself, and says so where it does.
    }
  }
  const int rc = read_stream(input, bytes, text);
  const std::string why = reason();
  std::fclose(input);
  if (rc == -2) return error(messages, 0, "the file holds " + too_big());
  if (rc < 0) return error(messages, 0, "cannot read: " + why);
  return 0;
}

int write_file(const std::string& path, const std::string& bytes, Messages& messages) {
  const int fd_named = descriptor_named(path);
  if (path.empty() || path == "-" || fd_named == STDOUT_FILENO || is_standard_output(path)) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
      program_message(messages, "cannot write standard output: " + reason());
      messages.output_failed = true;
      return -1;
    }
    return 0;
  }
  if (fd_named >= 0) {
    // /dev/fd/N is the open descriptor N, at its own offset and with its own
    // flags; opening the name anew would start at the beginning of the file
    // (and a rename would replace it).
    if (!write_all(fd_named, bytes)) {
      program_message(messages, path + ": cannot write: " + reason());
      return -1;
    }
    return 0;
  }
  struct stat existing {};
  bool exists = ::stat(path.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) {
    // A loop of symbolic links, or one the system refuses to follow (another
    // user's link in a sticky directory such as /tmp, where links are
    // protected): following the chain ourselves would replace a link with a
    // file, or write where the system would not.
    program_message(messages, path + ": cannot write: " + reason());
    return -1;
  }
  if (exists && S_ISDIR(existing.st_mode)) {
    program_message(messages, path + ": cannot write: " + std::strerror(EISDIR));
    return -1;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    // A device or a named pipe (/dev/null, a FIFO) is written in place: a
    // rename would put a plain file where it was.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      program_message(messages, path + ": cannot open: " + reason());
      return -1;
    }
    if (std::string why; !write_and_close(fd, bytes, why)) {
      program_message(messages, path + ": cannot write: " + why);
      return -1;
    }
    return 0;
  }
  // Through a symbolic link, the file it names is replaced (or created, when
  // the link dangles) and the link stays.
  std::string target = path;
  if (exists) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  } else {
    target = link_target(path);
  }
  const size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string temp = directory + (slash == std::string::npos ? "/" : "") + ".kerolkit-XXXXXX";
  TemporaryGuard guard;
  const int fd = guard.create(temp);
  if (fd < 0) {
    program_message(messages, path + ": cannot create a file beside it: " + reason());
    return -1;
  }
  // mkstemp creates the file for the owner only; give it the owner, group and
  // permissions of the file it replaces (the owner as far as the system lets
  // us), or the permissions an ordinary new file gets.
  if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
      [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
    }
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~mask);
  const bool moded = ::fchmod(fd, mode) == 0;
  std::string why = moded ? "" : reason();
  const bool saved = write_and_close(fd, bytes, why) && moded;
  if (!saved || std::rename(temp.c_str(), target.c_str()) != 0) {
    const std::string last = saved ? reason() : why;
    guard.remove();
    program_message(messages, path + ": cannot write: " + last);
    return -1;
  }
  guard.keep();
  return 0;
}

bool is_terminal_output(const std::string& path) { return (path.empty() || path == "-") && isatty(STDOUT_FILENO); }

}  // namespace kit
