#include "output/output.h"

namespace kerol {

namespace {

// Shift_JIS: a byte in these ranges starts a two-byte character, whose second
// byte may be any of 0x40-0x7E and 0x80-0xFC.
bool is_sjis_lead(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
bool is_sjis_trail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// The colour names come from the puzzle file and are written into an
// unquoted attribute value, so every character that could end the value,
// start another attribute or open markup is written as a character
// reference: the markup characters by name, and '=', the control characters,
// the space and DEL by number. Every other byte (letters, digits, '#') is
// written as it stands, and so is every two-byte Shift_JIS character: its
// second byte may be 0x60, which is a backquote only when it stands alone.
void put_color_name(std::FILE* out, const char* name) {
  for (const char* p = name; *p != '\0'; ++p) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    if (is_sjis_lead(byte) && is_sjis_trail(static_cast<unsigned char>(p[1]))) {
      std::putc(byte, out);
      std::putc(static_cast<unsigned char>(*++p), out);
      continue;
    }
    switch (byte) {
      case '&': std::fputs("&amp;", out); break;
      case '<': std::fputs("&lt;", out); break;
      case '>': std::fputs("&gt;", out); break;
      case '"': std::fputs("&quot;", out); break;
      case '\'': std::fputs("&#39;", out); break;
      case '`': std::fputs("&#96;", out); break;
      default:
        if (byte <= 0x20 || byte == '=' || byte == 0x7F) {
          std::fprintf(out, "&#%d;", byte);
        } else {
          std::putc(byte, out);
        }
        break;
    }
  }
}

// The marker cell of column or row n (counted from 1): every fifth carries its
// number modulo 100, the others the edge character.
void put_html_marker(std::FILE* out, int n, const char* edge) {
  if (n % 5 == 0) {
    std::fprintf(out, "<td>%02d</td>", n % 100);
  } else {
    std::fputs(edge, out);
  }
}

constexpr const char* COLUMN_EDGE = "<td>\x81\x5C</td>";  // ―
constexpr const char* ROW_EDGE = "<td>\x81\x62</td>";     // ｜

void put_column_markers(std::FILE* out, int width) {
  for (int n = 1; n <= width; ++n) put_html_marker(out, n, COLUMN_EDGE);
}

// One table cell for `length` neighbouring cells of code `code`.
void put_run(std::FILE* out, const ColorNames& names, int8_t code, int length) {
  if (code == CELL_UNKNOWN) {
    std::fprintf(out, "<td colspan=%d>", length);
    for (int i = 0; i < length; ++i) std::fputs("\x81\x48", out);  // ？
    std::fputs("</td>", out);
  } else {
    std::fprintf(out, "<td colspan=%d bgcolor=", length);
    put_color_name(out, names.names[code]);
    std::fputs(">\x81\x40</td>", out);  // ideographic space
  }
}

}  // namespace

// The whole table is one line with no line end; rows have no end tags.
void print_html(const SolveState& state, std::FILE* out) {
  std::fputs("<table border=0 cellspacing=0 cellpadding=0><tr><td>\x84\xA1</td>", out);  // ┌
  put_column_markers(out, state.width);
  std::fputs("<td>\x84\xA2</td>", out);  // ┐

  const ColorNames& names = color_names_of(state);
  for (int n = 1; n <= state.height; ++n) {
    const int8_t* row = state.cells + (n - 1) * state.width;
    std::fputs("<tr>", out);
    put_html_marker(out, n, ROW_EDGE);
    int8_t code = row[0];
    int length = 1;
    for (int x = 1; x < state.width; ++x) {
      if (row[x] == code) {
        ++length;
      } else {
        put_run(out, names, code, length);
        code = row[x];
        length = 1;
      }
    }
    put_run(out, names, code, length);
    put_html_marker(out, n, ROW_EDGE);
  }

  std::fputs("<tr><td>\x84\xA4</td>", out);  // └
  put_column_markers(out, state.width);
  std::fputs("<td>\x84\xA3</td></table>", out);  // ┘
}

}  // namespace kerol
