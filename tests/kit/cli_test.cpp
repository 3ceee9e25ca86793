#include <gtest/gtest.h>

#include "kit/cli.h"
#include "kit_support.h"

namespace {

using kit_test::run_kerolkit;

// Every verb in the table answers `help VERB` and appears in --help.
TEST(KitCli, HelpNamesEveryVerb) {
  const kit_test::RunResult overview = run_kerolkit({"--help"});
  EXPECT_EQ(overview.status, 0);
  for (const kit::Verb& verb : kit::verbs()) {
    SCOPED_TRACE(verb.name);
    EXPECT_NE(overview.out.find(std::string("kerolkit ") + verb.name), std::string::npos);
    const kit_test::RunResult one = run_kerolkit({"help", verb.name});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out.rfind(std::string("Usage: kerolkit ") + verb.synopsis + "\n", 0), 0u);
  }
}

struct RefusedCommand {
  const char* name;
  std::vector<std::string> args;
  const char* message;
};

const RefusedCommand refused_commands[] = {
    {"no_arguments", {}, ""},
    {"unknown_verb", {"paint"}, "kerolkit: no verb 'paint'; 'kerolkit --help' lists them\n"},
    {"unknown_option", {"convert", "--bogus", "x"},
     "kerolkit: convert: unknown option '--bogus'; 'kerolkit help convert' lists the options\n"},
    {"missing_value", {"convert", "x", "-o"}, "kerolkit: convert: option '--output' needs a value\n"},
    {"flag_with_value", {"show", "--html=1", "x"}, "kerolkit: show: option '--html' takes no value\n"},
    {"bad_level", {"show", "-l", "10", "x"}, "kerolkit: show: --level takes a number from 0 to 9, not '10'\n"},
    {"bad_format", {"convert", "--from", "pdf", "x"},
     "kerolkit: convert: --from takes kerol, xml, non, g or mk, not 'pdf'\n"},
    {"bad_target", {"convert", "--to", "g", "x"}, "kerolkit: convert: --to takes kerol, xml or non, not 'g'\n"},
    {"no_input", {"convert"}, "kerolkit: convert: no INPUT given; 'kerolkit help convert' shows the usage\n"},
    {"two_inputs", {"show", "a", "b"},
     "kerolkit: show: more than one INPUT given; 'kerolkit help show' shows the usage\n"},
    {"help_unknown", {"help", "paint"}, "kerolkit: help: no verb 'paint'; 'kerolkit --help' lists them\n"},
    {"missing_file", {"convert", "no-such-file.txt"},
     "kerolkit: no-such-file.txt: cannot open: No such file or directory\n"},
};

TEST(KitCli, RefusedCommands) {
  for (const RefusedCommand& c : refused_commands) {
    SCOPED_TRACE(c.name);
    const kit_test::RunResult result = run_kerolkit(c.args);
    EXPECT_EQ(result.status, 2);
    if (c.message[0] != '\0') {
      EXPECT_EQ(result.err, c.message);
    }
    EXPECT_EQ(result.out, "");
  }
}

TEST(KitCli, VersionAndStandardInput) {
  EXPECT_EQ(run_kerolkit({"--version"}).out.rfind("kerolkit ", 0), 0u);
  const kit_test::RunResult result = run_kerolkit({"convert", "-"}, "1\n:\n1\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "1\n:\n1\n/\n");
}

// The man page names every verb and every long option of every verb.
TEST(KitCli, ManPageDescribesEveryVerbAndOption) {
  const std::string man = kit_test::read_text(std::string(KEROL_SOURCE_DIR) + "/doc/kerolkit.1");
  ASSERT_FALSE(man.empty());
  for (const kit::Verb& verb : kit::verbs()) {
    SCOPED_TRACE(verb.name);
    EXPECT_NE(man.find(std::string(".B ") + verb.name), std::string::npos);
    const std::string help = verb.help;
    for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
      size_t end = at + 2;
      while (end < help.size() && ((help[end] >= 'a' && help[end] <= 'z') || help[end] == '-')) ++end;
      std::string option = help.substr(at + 2, end - at - 2);
      std::string escaped = "\\-\\-";
      for (char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_NE(man.find(escaped), std::string::npos) << "--" << option;
    }
  }
}

// The README's examples: the XML example converts, and its result shows.
TEST(KitCli, ReadmeExamples) {
  const std::string dir = kit_test::scratch_dir();
  const kit_test::RunResult converted =
      run_kerolkit({"convert", "-o", dir + "/red-cap.txt", std::string(KEROL_SOURCE_DIR) + "/examples/red-cap.xml"});
  EXPECT_EQ(converted.status, 0) << converted.err;
  const kit_test::RunResult shown = run_kerolkit({"show", dir + "/red-cap.txt"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, "rrrrrr. . \nrr##. ####\n. ######. \n. . rrrr. \n");
  const kit_test::RunResult page = run_kerolkit({"show", "--html", "-o", dir + "/red-cap.html", dir + "/red-cap.txt"});
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_TRUE(kit_test::file_exists(dir + "/red-cap.html"));
}

}  // namespace
