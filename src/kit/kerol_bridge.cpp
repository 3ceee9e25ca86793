/*
 * Carries puzzles between kerolkit's Puzzle and the kerol library's reader and solver. kerol_read
 * lets kerol parse the bytes into a table of line records, rebuilds rows, columns and palette from
 * it, and scans the same bytes again for the comments kerol skips. kerol_solve goes the other way:
 * it gives each palette entry a kerol cell code, fills a fresh table, runs the solver and maps the
 * codes in the grid back to palette indices. kerol's own checks run silently in both, and refusals
 * are reported in kerolkit's words.
 */
#include "kit/kerol_bridge.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>

#include "driver/streams.h"
#include "kit/shift_jis.h"
#include "kit/text_util.h"
#include "puzzle/line_prep.h"
#include "puzzle/puzzle_messages.h"
#include "puzzle/puzzle_model.h"
#include "puzzle/puzzle_reader.h"
#include "search/solve_levels.h"

namespace kit {

namespace {

// Keeps what kerol's reader and clue checks report: the code, the line and
// kerol's Shift_JIS text of every message, in order.
class KeptMessages final : public kerol::MessageSink {
 public:
  struct Kept {
    kerol::PuzzleMessageCode code;
    int line;
    std::string text;
  };
  // Copies the text into a string of its own, so an entry does not depend on the message after
  // this call returns.
  void report(const kerol::PuzzleMessage& message) override {
    kept.push_back(Kept{message.code, message.line, std::string(message.text)});
  }
  bool has(kerol::PuzzleMessageCode code) const {
    return std::any_of(kept.begin(), kept.end(), [code](const Kept& k) { return k.code == code; });
  }
  std::vector<Kept> kept;
};

// The warning for a line whose bytes are not all Shift_JIS.
std::string not_shift_jis(const std::string& raw, const ShiftJisFaults& faults) {
  if (!shift_jis_available()) {
    return "the C library cannot decode Shift_JIS (code page 932); its characters are shown as U+FFFD";
  }
  // `first` indexes the undecoded bytes, so `raw` must be the string given to decode_shift_jis.
  // The cast to unsigned char keeps a byte such as 0x85 from being sign-extended and printed as
  // 0xFFFFFF85.
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(raw[faults.first]));
  return std::string("the byte ") + byte + " begins no Shift_JIS character; kerolkit shows it and any others as U+FFFD";
}

std::string trim_right(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

// "# title: …" and the like become the puzzle's text; other comment lines
// become notes. Kerol itself skips every comment line. The text is decoded
// from Shift_JIS; the first comment or color: line with bytes that are no
// Shift_JIS character gets a warning.
void read_comments(const std::string& bytes, Puzzle& puzzle, Messages& messages) {
  size_t start = 0;
  int number = 0;
  bool warned = false;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string raw = trim_right(bytes.substr(start, end - start));
    start = end + 1;
    // Counted before any line is skipped, so that warnings carry the line's number in the file.
    ++number;
    if (raw.empty() || raw[0] == '/') {
      // A line starting with '/' ends the scan, so comments after it are not collected; an empty
      // line is merely passed over.
      if (!raw.empty()) break;
      continue;
    }
    if (raw[0] != '#' && raw.rfind("color:", 0) != 0) continue;
    ShiftJisFaults faults;
    const std::string line = decode_shift_jis(raw, &faults);
    if (faults.invalid > 0 && !warned) {
      warned = true;
      warning(messages, number, not_shift_jis(raw, faults));
    }
    // A color: line was decoded only for the sake of the warning; its names reach the palette
    // through kerol's reader.
    if (line[0] != '#') continue;
    const struct {
      const char* prefix;
      std::string* field;
    } fields[] = {{"# title: ", &puzzle.title},
                  {"# author: ", &puzzle.author},
                  {"# copyright: ", &puzzle.copyright},
                  {"# source: ", &puzzle.source}};
    bool taken = false;
    for (const auto& field : fields) {
      // The first line of each kind wins. A second "# title: X" finds the field filled and becomes
      // the note "title: X".
      if (line.rfind(field.prefix, 0) == 0 && field.field->empty()) {
        *field.field = line.substr(std::strlen(field.prefix));
        taken = true;
        break;
      }
    }
    // Drops the '#' and at most one space after it: "# abc" and "#abc" both give "abc", and a lone
    // "#" gives an empty note.
    if (!taken) puzzle.notes.push_back(line.size() > 1 && line[1] == ' ' ? line.substr(2) : line.substr(1));
  }
}

// Opens `bytes` as a stream kerol's reader can take.
std::FILE* open_bytes(const std::string& bytes) {
  // The bytes stay in `bytes`, which outlives the stream.
  if (!bytes.empty()) {
    // The const_cast is sound because the stream is opened for reading only. Empty input is kept
    // away from fmemopen, which may refuse a size of zero.
    std::FILE* memory = ::fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    if (memory != nullptr) return memory;
  }
  // The fallback for empty input or a failed fmemopen: a temporary file with the same bytes,
  // rewound so that the reader starts at the first one.
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return nullptr;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::fclose(file);
    return nullptr;
  }
  std::rewind(file);
  return file;
}

// Expects an ASCII letter. kerol_read adds the same offset to get from a code back to its letter.
int8_t code_of_letter(char letter) { return static_cast<int8_t>(letter - kerol::LETTER_CODE_OFFSET); }

// The kerol letter of each palette entry (0 for black and the background):
// the entry's symbol when it is a letter not yet taken, else the first free
// letter. Used only to hand a puzzle to kerol's solver, so any choice works.
std::vector<int8_t> kerol_codes(const Puzzle& puzzle) {
  std::vector<int8_t> codes(puzzle.palette.size(), 0);
  bool taken[kerol::CELL_CODES] = {};
  const int black = find_colour(puzzle, "black");
  for (size_t i = 1; i < puzzle.palette.size(); ++i) {
    if (static_cast<int>(i) == black) {
      codes[i] = kerol::CELL_BLACK;
      continue;
    }
    const std::string& symbol = puzzle.palette[i].symbol;
    if (symbol.size() == 1 && is_ascii_letter(symbol[0]) && !taken[code_of_letter(symbol[0])]) {
      codes[i] = code_of_letter(symbol[0]);
      taken[codes[i]] = true;
    }
  }
  const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (size_t i = 1; i < puzzle.palette.size(); ++i) {
    // A code of 0 means none was given in the first pass. With more than 52 colours besides black
    // some entries would keep it, which kerol_cannot_take rules out before kerol_solve calls this.
    if (codes[i] != 0) continue;
    for (const char* l = letters; *l != '\0'; ++l) {
      if (!taken[code_of_letter(*l)]) {
        codes[i] = code_of_letter(*l);
        taken[codes[i]] = true;
        break;
      }
    }
  }
  return codes;
}

}  // namespace

void prepare_streams() { kerol::prepare_standard_streams(); }

int kerol_read(const std::string& bytes, Puzzle& puzzle, Messages& messages) {
  // Clears what the caller passed in. When reading fails later on, the puzzle may be left partly
  // filled and should not be used.
  puzzle = Puzzle{};
  std::FILE* input = open_bytes(bytes);
  if (input == nullptr) return error(messages, 0, "cannot make a temporary copy of the input");
  int32_t counts[2] = {0, 0};
  // Zeroed, as a line table must start; calloc leaves the pages the reader
  // never writes untouched.
  const std::unique_ptr<kerol::LineRecord, decltype(&std::free)> table(
      static_cast<kerol::LineRecord*>(std::calloc(kerol::LINE_TABLE_SIZE, sizeof(kerol::LineRecord))), &std::free);
  if (table == nullptr) {
    // The stream has no owner that would close it, so it is closed by hand before the throw.
    std::fclose(input);
    throw std::bad_alloc();
  }
  kerol::ColorNames names;
  KeptMessages said;
  const int rc = kerol::read_puzzle(input, table.get(), counts, names, said);
  // Closed before the outcome is looked at, so none of the returns below has to do it; nothing
  // after this reads from the stream.
  std::fclose(input);
  // Reported whether or not the read succeeded, since kerol goes on after ignoring such an entry.
  if (said.has(kerol::MSG_LONG_COLOR_NAME)) {
    warning(messages, 0, "a color: entry has a name longer than 30 bytes; kerol ignores it and the rest of its line");
  }
  if (said.has(kerol::MSG_BAD_COLOR_ENTRY)) {
    warning(messages, 0, "a color: entry is not LETTER=NAME; kerol ignores it and the rest of its line");
  }
  if (rc != 0) {
    // The line of the last message kerol reported, or 0 when it reported none.
    const int line = said.kept.empty() ? 0 : said.kept.back().line;
    // kerol returns the negated message code, hence the sign change.
    switch (-rc) {
      case kerol::MSG_PICTURE_TOO_BIG:
        return error(messages, line,
                     std::string("more than 300 ") + (counts[kerol::ORIENT_COLUMN] > 0 ? "columns" : "rows"));
      case kerol::MSG_NO_CLUE: return error(messages, line, "a clue line without any clue");
      case kerol::MSG_INVALID_CLUE:
        return error(messages, line,
                     "a clue is not a number from 1 to 32767, with an optional colour letter before it");
      default: return error(messages, line, "kerol cannot read this file");
    }
  }
  // Both counts are needed below as the sides of the picture; a file that lacks both is reported
  // for its rows.
  if (counts[kerol::ORIENT_ROW] == 0 || counts[kerol::ORIENT_COLUMN] == 0) {
    return error(messages, 0,
                 counts[kerol::ORIENT_ROW] == 0 ? "no row clues" : "no column clues (they follow a ':' line)");
  }

  puzzle.height = counts[kerol::ORIENT_ROW];
  puzzle.width = counts[kerol::ORIENT_COLUMN];
  // Index 0 is the background and index 1 is black, present even when no clue uses it. Lettered
  // colours follow from index 2 in the order the clues first use them.
  puzzle.palette.push_back(Colour{"white", "", 0xffffff});
  puzzle.palette.push_back(Colour{"black", "", 0x000000});
  int index_of_code[kerol::CELL_CODES] = {};
  index_of_code[kerol::CELL_BLACK] = 1;
  puzzle.rows.resize(static_cast<size_t>(puzzle.height));
  puzzle.columns.resize(static_cast<size_t>(puzzle.width));
  // Each record names its own orientation and index, so this loop depends only on the first height
  // + width records being the filled ones, not on their order.
  for (int i = 0; i < puzzle.height + puzzle.width; ++i) {
    const kerol::LineRecord& record = table.get()[i];
    Line& line = record.orientation == kerol::ORIENT_ROW ? puzzle.rows[static_cast<size_t>(record.index)]
                                                         : puzzle.columns[static_cast<size_t>(record.index)];
    for (int k = 0; k < record.clue_count; ++k) {
      const int8_t code = record.clues[k].color;
      // 0 can stand for a code not met yet because it is the background's index, which no clue's
      // colour is given. If 'r' is the first letter met, it becomes entry 2 and later clues reuse
      // that index.
      if (index_of_code[code] == 0) {
        index_of_code[code] = static_cast<int>(puzzle.palette.size());
        const char letter = static_cast<char>(code + kerol::LETTER_CODE_OFFSET);
        puzzle.palette.push_back(Colour{decode_shift_jis(names.names[code]), std::string(1, letter), NO_RGB});
      }
      line.push_back(Run{index_of_code[code], record.clues[k].length});
    }
  }
  read_comments(bytes, puzzle, messages);

  // kerol's own checks of the clues as a whole; kerolkit's check below says
  // in its words what they found.
  kerol::PuzzleLayout layout{};
  layout.width = static_cast<int16_t>(puzzle.width);
  layout.height = static_cast<int16_t>(puzzle.height);
  // Kept wider than the sides: 300 x 300 is 90000 cells, too many for 16 bits.
  layout.total_cells = puzzle.width * puzzle.height;
  // The lines are prepared only when the colour totals agree; the result is held back until
  // kerolkit's check has spoken.
  const bool accepted = kerol::check_color_totals(table.get(), layout, kerol::silent_sink()) == 0 &&
                        kerol::prepare_lines(table.get(), layout, kerol::silent_sink()) == 0;
  // Runs first so that its more telling message is the one reported; the general refusal below is
  // left for clues that only kerol objects to.
  if (check_puzzle(puzzle, messages) < 0) return -1;
  if (!accepted) return error(messages, 0, "kerol refuses these clues");
  return 0;
}

// Returns the reason as the end of a sentence, or an empty string when kerol can take the puzzle.
// kerol_solve relies on it before narrowing the sides to 16 bits and giving out letters.
std::string kerol_cannot_take(const Puzzle& puzzle) {
  if (puzzle.width > KEROL_MAX_LINES) return "it has " + std::to_string(puzzle.width) + " columns (at most 300)";
  if (puzzle.height > KEROL_MAX_LINES) return "it has " + std::to_string(puzzle.height) + " rows (at most 300)";
  const int black = find_colour(puzzle, "black");
  // The background and black need no letter. A palette of white, black, red and blue counts 4 - 1
  // - 1 = 2.
  const int letters = static_cast<int>(puzzle.palette.size()) - 1 - (black > 0 ? 1 : 0);
  if (letters > KEROL_MAX_LETTERS) {
    return "it has " + std::to_string(letters) + " colours besides black (at most 52)";
  }
  for (int y = 0; y < puzzle.height; ++y) {
    // kerol has no way to state a line without clues: its reader reports one as an error.
    if (puzzle.rows[static_cast<size_t>(y)].empty()) return line_name(true, y) + " is empty";
  }
  for (int x = 0; x < puzzle.width; ++x) {
    if (puzzle.columns[static_cast<size_t>(x)].empty()) return line_name(false, x) + " is empty";
  }
  return "";
}

// Returns -1 after a message when kerol refuses the puzzle or memory runs out, leaving `result` as
// it was. A contradiction is no failure: it returns 0 with the flag set in `result`.
int kerol_solve(const Puzzle& puzzle, int level, KerolSolve& result, Messages& messages) {
  const std::string reason = kerol_cannot_take(puzzle);
  if (!reason.empty()) return error(messages, 0, "kerol's solver cannot take this puzzle: " + reason);
  const std::vector<int8_t> codes = kerol_codes(puzzle);
  kerol::SolveState state{};
  state.width = static_cast<int16_t>(puzzle.width);
  state.height = static_cast<int16_t>(puzzle.height);
  state.total_cells = puzzle.width * puzzle.height;
  // A table of this solve's own.
  std::vector<kerol::LineRecord> table(kerol::LINE_TABLE_SIZE);
  // Shared by both calls of `fill`, so the column records follow directly after the rows: with 15
  // rows, column 0 is record 15.
  int position = 0;
  auto fill = [&](const std::vector<Line>& lines, int8_t orientation) {
    for (size_t i = 0; i < lines.size(); ++i) {
      kerol::LineRecord& record = table[static_cast<size_t>(position++)];
      record.orientation = orientation;
      record.index = static_cast<int16_t>(i);
      record.clue_count = static_cast<int16_t>(lines[i].size());
      for (size_t k = 0; k < lines[i].size(); ++k) {
        record.clues[k].length = static_cast<int16_t>(lines[i][k].length);
        // Runs hold palette indices while kerol compares cell codes, so each colour is translated
        // through `codes`.
        record.clues[k].color = codes[static_cast<size_t>(lines[i][k].color)];
      }
    }
  };
  fill(puzzle.rows, kerol::ORIENT_ROW);
  fill(puzzle.columns, kerol::ORIENT_COLUMN);

  // 0 when the solver ran, -1 for a contradiction, -2 for clues kerol refuses and -3 when memory
  // ran out.
  int status = 0;
  std::vector<int8_t> cells;
  if (kerol::check_color_totals(table.data(), state, kerol::silent_sink()) != 0 ||
      kerol::prepare_lines(table.data(), state, kerol::silent_sink()) != 0) {
    status = -2;
  } else {
    kerol::order_lines(table.data(), state);
    kerol::SolveOptions options;
    options.level = level;
    options.threads.count = 1;
    kerol::SolveGrids grids;
    const kerol::SolveStatus solved = kerol::solve_to_level(table.data(), state, options, grids);
    if (solved == kerol::SolveStatus::OUT_OF_MEMORY) {
      status = -3;
    } else {
      status = solved == kerol::SolveStatus::CONTRADICTION ? -1 : 0;
      // Copied while `grids` is still alive, since it ends with this branch; later code reads only
      // this copy and the cell count.
      cells.assign(state.cells, state.cells + state.total_cells);
    }
    kerol::SolveGrids::detach(state);
  }

  if (status == -2) return error(messages, 0, "kerol refuses these clues");
  if (status == -3) return error(messages, 0, "out of memory while solving");
  result = KerolSolve{};
  result.contradiction = status == -1;
  result.cells.assign(static_cast<size_t>(state.total_cells), -1);
  int index_of_code[kerol::CELL_CODES];
  // The reverse of `codes`, from kerol's code to the palette index. Codes that no entry uses stay
  // -1, the same value that marks an undecided cell.
  std::fill(std::begin(index_of_code), std::end(index_of_code), -1);
  index_of_code[kerol::CELL_BLANK] = BACKGROUND;
  // Starts at 1 because the background's entry in `codes` is only a placeholder; blank cells have
  // their own code, mapped just above.
  for (size_t i = 1; i < codes.size(); ++i) index_of_code[codes[i]] = static_cast<int>(i);
  int open = 0;
  for (int32_t i = 0; i < state.total_cells; ++i) {
    const int8_t code = cells[static_cast<size_t>(i)];
    result.cells[static_cast<size_t>(i)] = code == kerol::CELL_UNKNOWN ? -1 : index_of_code[code];
    if (code == kerol::CELL_UNKNOWN) ++open;
  }
  // A grid without undecided cells is still not complete when the solver met a contradiction.
  result.complete = open == 0 && !result.contradiction;
  return 0;
}

}  // namespace kit
