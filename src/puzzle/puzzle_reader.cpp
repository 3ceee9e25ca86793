#include "puzzle/puzzle_reader.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kerol {

namespace {

// Reads the input as a text stream: a carriage return directly before a line
// feed is dropped and a Ctrl-Z byte ends the input. Bytes are fetched in
// blocks, so a long file costs no per-byte library call.
class TextInput {
 public:
  explicit TextInput(std::FILE* input) : input_(input) {}

  // Fills `piece` with the next line piece as a line-oriented read would: up
  // to LINE_PIECE_BYTES bytes, ending after the first newline. Returns the
  // number of bytes stored (0 at the end of the input); piece[n] is '\0'.
  int next_piece(char* piece) {
    int n = 0;
    while (n < LINE_PIECE_BYTES) {
      const int c = next_byte();
      if (c == EOF) break;
      piece[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    piece[n] = '\0';
    return n;
  }

  bool failed() const { return failed_; }

 private:
  int raw_byte() {
    if (pos_ == end_) {
      if (ended_) return EOF;
      end_ = std::fread(buffer_, 1, sizeof buffer_, input_);
      pos_ = 0;
      if (end_ == 0) {
        ended_ = true;
        failed_ = std::ferror(input_) != 0;
        return EOF;
      }
    }
    return static_cast<unsigned char>(buffer_[pos_++]);
  }

  int next_byte() {
    if (ended_ && pos_ == end_) return EOF;
    int c = raw_byte();
    if (c == 0x1A) {
      ended_ = true;  // Ctrl-Z: nothing after it is read
      pos_ = end_;
      return EOF;
    }
    if (c == '\r') {
      const int next = raw_byte();
      if (next == '\n') return '\n';
      if (next != EOF) --pos_;  // the byte after a lone CR is read next
    }
    return c;
  }

  std::FILE* input_;
  char buffer_[65536];
  size_t pos_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

// A tokeniser with the semantics of the C library's: skips leading
// separators, cuts the token at the next separator (overwritten with '\0')
// and continues after it on the next call, possibly with other separators.
class Tokens {
 public:
  explicit Tokens(char* text) : next_(text) {}

  char* next(const char* separators) {
    if (next_ == nullptr) return nullptr;
    char* start = next_ + std::strspn(next_, separators);
    if (*start == '\0') {
      next_ = nullptr;
      return nullptr;
    }
    char* stop = start + std::strcspn(start, separators);
    if (*stop == '\0') {
      next_ = nullptr;
    } else {
      *stop = '\0';
      next_ = stop + 1;
    }
    return start;
  }

 private:
  char* next_;
};

constexpr const char* FIRST_CLUE_SEPARATORS = " \t,\n";
constexpr const char* CLUE_SEPARATORS = " ,\n";
constexpr const char* COLOR_SEPARATORS = " ,\n";
constexpr int MAX_COLOR_NAME_CHARS = 30;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The clue's length as the C library reads a decimal number: leading white
// space, a sign, digits up to the first non-digit; out of long's range it
// saturates. Values outside 1 to 32767 are rejected by the caller.
long clue_number(const char* text) { return std::strtol(text, nullptr, 10); }

// "data format error: 絵が大き過ぎます line=%d\n" (the picture is too big)
constexpr const char* MSG_TOO_BIG =
    "data format error: \x8A\x47\x82\xAA\x91\xE5\x82\xAB\x89\xDF\x82\xAC\x82\xDC\x82\xB7 line=%d\n";
// "data format error: データが不正です line=%d\n" (the data is invalid)
constexpr const char* MSG_INVALID =
    "data format error: \x83\x66\x81\x5B\x83\x5E\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7 line=%d\n";
// "data format error: データがありません line=%d\n" (there is no data)
constexpr const char* MSG_NO_DATA =
    "data format error: \x83\x66\x81\x5B\x83\x5E\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1 line=%d\n";
// "警告：色の指定が正しくありません\n" (warning: the colour specification is not correct)
constexpr const char* MSG_BAD_COLOR =
    "\x8C\x78\x8D\x90\x81\x46\x90\x46\x82\xCC\x8E\x77\x92\xE8\x82\xAA\x90\xB3\x82\xB5\x82\xAD"
    "\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n";
// "警告：色の名前が長すぎます\n" (warning: the colour name is too long)
constexpr const char* MSG_LONG_COLOR =
    "\x8C\x78\x8D\x90\x81\x46\x90\x46\x82\xCC\x96\xBC\x91\x4F\x82\xAA\x92\xB7\x82\xB7\x82\xAC"
    "\x82\xDC\x82\xB7\n";

// Reports an error of file line `line_number`: its text is `format` with the
// line number. Returns the negative code.
int report_line_error(MessageSink& sink, PuzzleMessageCode code, const char* format, int line_number) {
  char text[128];
  const int length = std::snprintf(text, sizeof text, format, line_number);
  sink.report(PuzzleMessage{code, line_number, std::string_view(text, static_cast<size_t>(length))});
  return -code;
}

// Takes the names of a colour line (the text after "color:"). A bad token
// warns and ends the line; names taken before it stay.
void read_color_line(char* text, ColorNames& names, MessageSink& sink) {
  Tokens tokens(text);
  while (char* token = tokens.next(COLOR_SEPARATORS)) {
    const size_t length = std::strlen(token);
    if (length < 3 || !is_ascii_letter(token[0]) || token[1] != '=') {
      sink.report(PuzzleMessage{MSG_BAD_COLOR_ENTRY, 0, MSG_BAD_COLOR});
      return;
    }
    if (length - 2 > MAX_COLOR_NAME_CHARS) {
      sink.report(PuzzleMessage{MSG_LONG_COLOR_NAME, 0, MSG_LONG_COLOR});
      return;
    }
    std::memcpy(names.names[token[0] - LETTER_CODE_OFFSET], token + 2, length - 1);
  }
}

// Cuts a clue line into clues of `record`. Returns the number of clues, or
// -MSG_INVALID_CLUE after the invalid-data message.
int read_clue_line(char* text, LineRecord& record, int line_number, MessageSink& sink) {
  Tokens tokens(text);
  int count = 0;
  const char* separators = FIRST_CLUE_SEPARATORS;
  while (char* token = tokens.next(separators)) {
    separators = CLUE_SEPARATORS;
    int8_t color = CELL_BLACK;
    const char* number = token;
    if (is_ascii_letter(token[0])) {
      color = static_cast<int8_t>(token[0] - LETTER_CODE_OFFSET);
      number = token + 1;
    }
    const long length = clue_number(number);
    // A piece of LINE_PIECE_BYTES bytes holds at most 150 tokens, so the
    // slot check never fires; it keeps the table safe all the same.
    if (length < 1 || length > INT16_MAX || count >= CLUE_SLOTS - 1) {
      return report_line_error(sink, MSG_INVALID_CLUE, MSG_INVALID, line_number);
    }
    record.clues[count].length = static_cast<int16_t>(length);
    record.clues[count].color = color;
    ++count;
  }
  return count;
}

}  // namespace

int read_puzzle(std::FILE* input, LineRecord* table, int32_t line_counts[2], ColorNames& names, MessageSink& sink) {
  names = DEFAULT_COLOR_NAMES;
  TextInput text(input);
  char piece[LINE_PIECE_BYTES + 1];
  int line_number = 0;
  int8_t orientation = ORIENT_ROW;
  while (text.next_piece(piece) > 0) {
    ++line_number;
    // A NUL byte ends the text of its piece; the piece still counts as a line.
    if (piece[0] == '#') continue;
    if (piece[0] == '/') return 0;
    if (piece[0] == ':') {
      orientation = ORIENT_COLUMN;
      continue;
    }
    if (std::strncmp(piece, "color:", 6) == 0) {
      read_color_line(piece + 6, names, sink);
      continue;
    }
    if (line_counts[orientation] >= MAX_LINES) {
      return report_line_error(sink, MSG_PICTURE_TOO_BIG, MSG_TOO_BIG, line_number);
    }
    LineRecord& record = table[line_counts[ORIENT_ROW] + line_counts[ORIENT_COLUMN]];
    const int count = read_clue_line(piece, record, line_number, sink);
    if (count < 0) return count;
    if (count == 0) return report_line_error(sink, MSG_NO_CLUE, MSG_NO_DATA, line_number);
    record.orientation = orientation;
    record.clue_count = static_cast<int16_t>(count);
    record.index = static_cast<int16_t>(line_counts[orientation]);
    ++line_counts[orientation];
  }
  if (!text.failed()) return 0;
  sink.report(PuzzleMessage{MSG_READ_FAILED, 0, {}});
  return READ_STREAM_ERROR;
}

}  // namespace kerol
