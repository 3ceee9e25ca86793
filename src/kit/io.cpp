#include "kit/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kit {

namespace {

std::string reason() { return std::strerror(errno); }

// 0, -1 on a read error (errno says why), -2 when the input goes on past
// MAX_INPUT_BYTES.
int read_stream(std::FILE* input, std::string& bytes) {
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, input)) > 0) {
    if (bytes.size() + n > MAX_INPUT_BYTES) return -2;
    bytes.append(buffer, n);
  }
  return std::ferror(input) != 0 ? -1 : 0;
}

std::string too_big() { return "more than " + std::to_string(MAX_INPUT_BYTES >> 30) + " GiB, too big for a puzzle file"; }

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
  struct stat out {}, named {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &named) == 0 && out.st_dev == named.st_dev &&
         out.st_ino == named.st_ino;
}

}  // namespace

int read_file(const std::string& path, std::string& bytes, Messages& messages) {
  bytes.clear();
  if (path == "-") {
    const int rc = read_stream(stdin, bytes);
    if (rc == -2) return error(messages, 0, "standard input holds " + too_big());
    if (rc < 0) return error(messages, 0, "cannot read standard input: " + reason());
    return 0;
  }
  std::FILE* input = std::fopen(path.c_str(), "rb");
  if (input == nullptr) return error(messages, 0, "cannot open: " + reason());
  const int rc = read_stream(input, bytes);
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
  const bool exists = ::stat(path.c_str(), &existing) == 0;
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
  // Through a symbolic link, the file it names is replaced and the link stays.
  std::string target = path;
  if (exists) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string temp = directory + (slash == std::string::npos ? "/" : "") + ".kerolkit-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    program_message(messages, path + ": cannot create a file beside it: " + reason());
    return -1;
  }
  std::string why;
  const bool saved = write_and_close(fd, bytes, why);
  // mkstemp creates the file for the owner only; give it the permissions of
  // the file it replaces, or those an ordinary new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~mask);
  if (!saved || ::chmod(temp.c_str(), mode) != 0 || std::rename(temp.c_str(), target.c_str()) != 0) {
    const std::string last = saved ? reason() : why;
    ::unlink(temp.c_str());
    program_message(messages, path + ": cannot write: " + last);
    return -1;
  }
  return 0;
}

bool is_terminal_output(const std::string& path) { return (path.empty() || path == "-") && isatty(STDOUT_FILENO); }

}  // namespace kit
