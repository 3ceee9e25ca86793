// What -o does to the file it names: standard output under another name is
// written in place, a dangling link gets its target created, a replaced file
// keeps its owner and permissions, and a signal during the write leaves no
// temporary file behind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/io.h"
#include "kit_support.h"

namespace {

const char* const CROSS = "1\n3\n1\n:\n1\n3\n1\n";
const char* const CONVERTED = "1\n3\n1\n:\n1\n3\n1\n/\n";

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A shell script around kerolkit; $0 is kerolkit, $1 the puzzle, $2 a log.
kit_test::RunResult run_script(const std::string& script, const std::string& puzzle, const std::string& log) {
  return kit_test::run_program("/bin/sh", {"-c", script, KEROLKIT_BINARY, puzzle, log});
}

TEST(KitOutputFile, StandardOutputUnderAnyNameIsWrittenInPlace) {
  const std::string dir = kit_test::scratch_dir();
  const std::string puzzle = dir + "/cross.txt", log = dir + "/log";
  kit_test::write_text(puzzle, CROSS);
  struct Case {
    const char* name;
    const char* script;
  };
  const Case cases[] = {
      {"dev_stdout", "{ echo H; \"$0\" convert -o /dev/stdout \"$1\"; echo T; } >> \"$2\""},
      {"own_name", "{ echo H; \"$0\" convert -o \"$2\" \"$1\"; echo T; } >> \"$2\""},
      {"dev_fd", "echo H >> \"$2\"; \"$0\" convert -o /dev/fd/3 \"$1\" 3>> \"$2\"; echo T >> \"$2\""},
      {"proc_fd", "{ echo H; \"$0\" convert -o /proc/self/fd/1 \"$1\"; echo T; } > \"$2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit_test::write_text(log, std::string("OLD\n"));
    const bool truncates = std::string(c.script).find("} > ") != std::string::npos;
    const kit_test::RunResult run = run_script(c.script, puzzle, log);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(kit_test::read_text(log), std::string(truncates ? "" : "OLD\n") + "H\n" + CONVERTED + "T\n");
  }
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"cross.txt", "log"}));
  std::filesystem::remove_all(dir);
}

TEST(KitOutputFile, DanglingLinkKeepsTheLinkAndCreatesItsTarget) {
  const std::string dir = kit_test::scratch_dir();
  std::filesystem::create_directory(dir + "/sub");
  const std::string link = dir + "/link.txt", chained = dir + "/chain.txt";
  ASSERT_EQ(::symlink("sub/new.txt", link.c_str()), 0);
  ASSERT_EQ(::symlink("link.txt", chained.c_str()), 0);
  kit::Messages messages = kit_test::test_messages();
  ASSERT_EQ(kit::write_file(link, "first\n", messages), 0) << messages.text;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(kit_test::read_text(dir + "/sub/new.txt"), "first\n");
  ASSERT_EQ(std::filesystem::remove(dir + "/sub/new.txt"), true);
  ASSERT_EQ(kit::write_file(chained, "second\n", messages), 0) << messages.text;
  EXPECT_TRUE(std::filesystem::is_symlink(chained));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(kit_test::read_text(dir + "/sub/new.txt"), "second\n");
  EXPECT_EQ(names_in(dir + "/sub"), (std::vector<std::string>{"new.txt"}));
  std::filesystem::remove_all(dir);
}

// A loop of links ends nowhere: the names stay links, and nothing is
// written, rather than a file taking the place of one of them.
TEST(KitOutputFile, LoopOfLinksIsRefused) {
  const std::string dir = kit_test::scratch_dir();
  const std::string self = dir + "/self.txt", a = dir + "/a.txt", b = dir + "/b.txt";
  ASSERT_EQ(::symlink("self.txt", self.c_str()), 0);
  ASSERT_EQ(::symlink("b.txt", a.c_str()), 0);
  ASSERT_EQ(::symlink("a.txt", b.c_str()), 0);
  for (const std::string& path : {self, a, b}) {
    SCOPED_TRACE(path);
    kit::Messages messages = kit_test::test_messages();
    EXPECT_EQ(kit::write_file(path, "text\n", messages), -1);
    EXPECT_EQ(messages.text, "kerolkit: " + path + ": cannot write: " + std::strerror(ELOOP) + "\n");
  }
  EXPECT_TRUE(std::filesystem::is_symlink(self));
  EXPECT_TRUE(std::filesystem::is_symlink(a));
  EXPECT_TRUE(std::filesystem::is_symlink(b));
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.txt", "b.txt", "self.txt"}));
  std::filesystem::remove_all(dir);
}

// Replacing goes through a new file, so a name that shared the old file's
// contents (a hard link) keeps them, as the manual says.
TEST(KitOutputFile, OtherHardLinksKeepTheOldContents) {
  const std::string dir = kit_test::scratch_dir();
  const std::string path = dir + "/kept.txt", other = dir + "/other.txt";
  kit_test::write_text(path, "old\n");
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
  kit::Messages messages = kit_test::test_messages();
  ASSERT_EQ(kit::write_file(path, "new\n", messages), 0) << messages.text;
  EXPECT_EQ(kit_test::read_text(path), "new\n");
  EXPECT_EQ(kit_test::read_text(other), "old\n");
  const std::string man = kit_test::read_text(std::string(KEROL_SOURCE_DIR) + "/doc/kerolkit.1");
  EXPECT_NE(man.find("other hard links is no longer one of them"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(KitOutputFile, ReplacedFileKeepsItsModeAndOwner) {
  const std::string dir = kit_test::scratch_dir();
  const std::string path = dir + "/kept.txt";
  kit_test::write_text(path, "old\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  // Only root may give a file away; for others the owner is theirs anyway.
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
  }
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  kit::Messages messages = kit_test::test_messages();
  ASSERT_EQ(kit::write_file(path, "new\n", messages), 0) << messages.text;
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(kit_test::read_text(path), "new\n");
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  if (as_root) {
    EXPECT_EQ(after.st_uid, 4321u);
  }
  std::filesystem::remove_all(dir);
}

// A file-size limit stops the write half-way with SIGXFSZ, as SIGINT or
// SIGTERM would: the old file stays whole and no temporary file is left.
TEST(KitOutputFile, SignalDuringTheWriteRemovesTheTemporaryFile) {
  const std::string dir = kit_test::scratch_dir();
  const std::string path = dir + "/kept.txt";
  kit_test::write_text(path, "old\n");
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    kit::Messages messages = kit_test::test_messages();
    kit::write_file(path, std::string(100000, 'x'), messages);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"kept.txt"}));
  EXPECT_EQ(kit_test::read_text(path), "old\n");
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// Into a pipe whose reader has gone, kerolkit ends by SIGPIPE, as both
// manual pages say (status 141 in a shell).
TEST(KitOutputFile, ClosedPipeEndsBySigpipeAsDocumented) {
  const std::string dir = kit_test::scratch_dir();
  const std::string puzzle = dir + "/cross.txt";
  kit_test::write_text(puzzle, CROSS);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(ends[1], STDOUT_FILENO);
    ::execl(KEROLKIT_BINARY, KEROLKIT_BINARY, "convert", puzzle.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  for (const char* page : {"/doc/kerol.1", "/doc/kerolkit.1"}) {
    const std::string man = kit_test::read_text(std::string(KEROL_SOURCE_DIR) + page);
    EXPECT_NE(man.find(".B 141\n"), std::string::npos) << page;
    EXPECT_NE(man.find("SIGPIPE"), std::string::npos) << page;
  }
}

}  // namespace
