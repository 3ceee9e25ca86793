#include "driver/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "puzzle/puzzle_model.h"

namespace kerol {

uint32_t option_flags = 0;
int32_t search_level = 1;

namespace {

// "level is out of boundary(0～%d)[%s]\n"
constexpr const char* MSG_LEVEL_BOUNDARY = "level is out of boundary(0\x81\x60%d)[%s]\n";

// The option letters that set a bit of option_flags.
bool is_flag_letter(char c) { return c == 'h' || c == 'l' || c == 'n' || c == 'p' || c == 't' || c == 'v'; }

// Takes the argument after -l. The whole argument must be one integer in
// decimal, octal (leading 0) or hexadecimal (0x) notation; empty reads as 0.
int take_level(const char* argument) {
  char* rest = nullptr;
  const long value = std::strtol(argument, &rest, 0);
  if (*rest != '\0') {
    std::fprintf(stderr, "level setting error[%s]\n", argument);
    return 2;
  }
  if (value < 0 || value > MAX_LEVEL) {
    std::fprintf(stderr, MSG_LEVEL_BOUNDARY, MAX_LEVEL, argument);
    return 2;
  }
  search_level = static_cast<int32_t>(value);
  option_flags &= ~OPT_LEVEL_ARG;
  return 0;
}

}  // namespace

int parse_command_line(int argc, char** argv, const char** file_name) {
  *file_name = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if ((option_flags & OPT_LEVEL_ARG) != 0) {
      if (const int status = take_level(argument); status != 0) return status;
    } else if (std::strlen(argument) < 2 || argument[0] != '-') {
      *file_name = argument;  // also "-" (standard input) and the empty name
    } else {
      for (const char* letter = argument + 1; *letter != '\0'; ++letter) {
        if (*letter == 'e') {
          search_level = 0;
        } else if (is_flag_letter(*letter)) {
          option_flags |= 1u << (*letter - 'a');
        } else {
          std::fprintf(stderr, "option error[%c]\n", *letter);
          return 2;
        }
      }
    }
  }
  return 0;
}

void print_usage() {
  std::fputs("kerol v1.2\n", stderr);
  std::fputs("usage: kerol [-ehntv] [-l level] filename\n", stderr);
  // "１次確定部検索のみ実施" (line logic only)
  std::fputs("       -e \x82\x50\x8E\x9F\x8A\x6D\x92\xE8\x95\x94\x8C\x9F\x8D\xF5\x82\xCC\x82\xDD\x8E\xC0\x8E\x7B\n",
             stderr);
  // "解答をHTML形式で出力" (answer as HTML)
  std::fputs("       -h \x89\xF0\x93\x9A\x82\xF0HTML\x8C\x60\x8E\xAE\x82\xC5\x8F\x6F\x97\xCD\n", stderr);
  // "解答を出力しない" (no answer output)
  std::fputs("       -n \x89\xF0\x93\x9A\x82\xF0\x8F\x6F\x97\xCD\x82\xB5\x82\xC8\x82\xA2\n", stderr);
  // "解答を全角テキストで出力" (answer as full-width text)
  std::fputs(
      "       -t \x89\xF0\x93\x9A\x82\xF0\x91\x53\x8A\x70\x83\x65\x83\x4C\x83\x58\x83\x67\x82\xC5\x8F\x6F\x97\xCD\n",
      stderr);
  // "解答の冗長出力" (verbose answer output)
  std::fputs("       -v \x89\xF0\x93\x9A\x82\xCC\x8F\xE7\x92\xB7\x8F\x6F\x97\xCD\n", stderr);
  // "仮定レベル指定（0～%d）" (trial level)
  std::fprintf(stderr,
               "       -l \x89\xBC\x92\xE8\x83\x8C\x83\x78\x83\x8B\x8E\x77\x92\xE8\x81\x69"
               "0\x81\x60%d\x81\x6A\n",
               MAX_LEVEL);
}

}  // namespace kerol
