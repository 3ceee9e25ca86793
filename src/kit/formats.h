// The file formats kerolkit reads and writes, how a format is chosen, and
// one reader and one writer per format (each in its own format_*.cpp).
#pragma once

#include <string>
#include <vector>

#include "kit/messages.h"
#include "kit/model.h"

namespace kit {

enum class Format { unknown, kerol, xml, non, g, mk };

// "kerol", "xml", "non", "g", "mk"; Format::unknown for anything else.
Format format_by_name(const std::string& name);
const char* format_name(Format format);

// The format its extension names: .txt kerol, .xml, .non, .g, .mk.
Format format_by_extension(const std::string& path);

// The format of a file by its content: the one its extension names when the
// content could be in that format and is not plainly in another, else the
// one the content shows; Format::unknown for content in none of them. An
// empty file is taken by its extension.
Format detect_format(const std::string& path, const std::string& bytes);

struct ReadOptions {
  Format from = Format::unknown;  // unknown: detect
  int index = 1;                  // which puzzle of an XML puzzle set, from 1 (0: every one, for
                                  // load_every_puzzle)
};

// Each reader parses a whole file's bytes into `puzzle` (emptied first) and
// reports faults with their line numbers; 0 or -1. The checks of
// check_puzzle are part of every reader.
int read_kerol(const std::string& bytes, Puzzle& puzzle, Messages& messages);
int read_xml(const std::string& bytes, int index, Puzzle& puzzle, Messages& messages);
int read_non(const std::string& bytes, Puzzle& puzzle, Messages& messages);
int read_g(const std::string& bytes, Puzzle& puzzle, Messages& messages);
int read_mk(const std::string& bytes, Puzzle& puzzle, Messages& messages);

// One puzzle of a file, with what reading it reported.
struct LoadedPuzzle {
  Puzzle puzzle;
  Messages messages;  // named FILE, or FILE#N for the Nth puzzle of a set
  bool ok = false;    // read without error
};

// Every puzzle of an XML set, each read on its own (a fault in one leaves the
// others), named FILE#N when the set holds more than one. `out` is left
// empty after a message into `messages` (named FILE) when the file is no
// puzzle set at all.
void read_xml_set(const std::string& bytes, std::vector<LoadedPuzzle>& out, Messages& messages);

// Reads with the format `options` name or the detected one.
int read_puzzle_bytes(const std::string& path, const std::string& bytes, const ReadOptions& options, Puzzle& puzzle,
                      Messages& messages);
// Reads the file `path` ("-": standard input); messages name it.
int load_puzzle(const std::string& path, const ReadOptions& options, Puzzle& puzzle, Messages& messages);
// Reads every puzzle of the file `path`: with options.index 0, each puzzle of
// an XML set; else the one load_puzzle reads, named FILE#N when it is the
// Nth puzzle of an XML file. A file that cannot be read gives one entry that
// holds the error.
void load_every_puzzle(const std::string& path, const ReadOptions& options, std::vector<LoadedPuzzle>& out);

// Each writer turns `puzzle` into the bytes of a file in `out`; a puzzle the
// format cannot hold is refused with a message saying what and where, and
// `out` is then left empty. 0 or -1.
int write_kerol(const Puzzle& puzzle, std::string& out, Messages& messages);
int write_xml(const Puzzle& puzzle, std::string& out, Messages& messages);
int write_non(const Puzzle& puzzle, std::string& out, Messages& messages);
int write_g(const Puzzle& puzzle, std::string& out, Messages& messages);
int write_mk(const Puzzle& puzzle, std::string& out, Messages& messages);

// Shared by the writers that mark a run's colour by a character after its
// number (.non, .g).
// Which palette entries the clues or the solution use, by index.
std::vector<bool> used_colours(const Puzzle& puzzle);
// The used colour that is black: the one named so, else one of RGB 000000;
// -1 when none is.
int black_colour(const Puzzle& puzzle, const std::vector<bool>& used);
// One character of `allowed` for each used colour but `plain` (0 for the
// others): the colour's own one-character symbol when allowed and free, else
// the first letter of its name (lower case first), else the first character
// of `allowed` still free. Empty when `allowed` runs out.
std::vector<char> choose_symbols(const Puzzle& puzzle, const std::vector<bool>& used, int plain,
                                 const std::string& allowed);

}  // namespace kit
