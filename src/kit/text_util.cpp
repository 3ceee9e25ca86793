/*
 * Cuts text into lines, translates character references, and escapes text for XML, JSON and the
 * terminal, working on bytes with UTF-8 understood on top. The writers that must not split or pass
 * on a broken character walk the text through utf8_sequence: a length means a whole character to
 * copy, 0 means a single byte to replace or step over. append_utf8 and code_point convert between
 * code points and such sequences. Apart from TextLines, which refers to its caller's text and
 * keeps line offsets, nothing holds state between calls. Letters and digits are tested by ASCII
 * range, so the locale has no influence on them.
 */
#include "kit/text_util.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>

namespace kit {

namespace {

// Names are compared exactly, case included, since "Agrave" and "agrave" are different characters.
struct NamedEntity {
  const char* name;
  unsigned code;
};

// Named references seen in puzzle files' titles and copyright lines.
// clang-format off
constexpr NamedEntity named_entities[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
    {"nbsp", 0xa0}, {"copy", 0xa9}, {"reg", 0xae}, {"trade", 0x2122}, {"deg", 0xb0},
    {"laquo", 0xab}, {"raquo", 0xbb}, {"middot", 0xb7}, {"szlig", 0xdf},
    {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
    {"ldquo", 0x201c}, {"rdquo", 0x201d}, {"hellip", 0x2026}, {"euro", 0x20ac},
    {"Agrave", 0xc0}, {"Aacute", 0xc1}, {"Acirc", 0xc2}, {"Atilde", 0xc3}, {"Auml", 0xc4}, {"Aring", 0xc5},
    {"AElig", 0xc6}, {"Ccedil", 0xc7}, {"Egrave", 0xc8}, {"Eacute", 0xc9}, {"Ecirc", 0xca}, {"Euml", 0xcb},
    {"Igrave", 0xcc}, {"Iacute", 0xcd}, {"Icirc", 0xce}, {"Iuml", 0xcf}, {"Ntilde", 0xd1}, {"Ograve", 0xd2},
    {"Oacute", 0xd3}, {"Ocirc", 0xd4}, {"Otilde", 0xd5}, {"Ouml", 0xd6}, {"Oslash", 0xd8}, {"Ugrave", 0xd9},
    {"Uacute", 0xda}, {"Ucirc", 0xdb}, {"Uuml", 0xdc}, {"Yacute", 0xdd},
    {"agrave", 0xe0}, {"aacute", 0xe1}, {"acirc", 0xe2}, {"atilde", 0xe3}, {"auml", 0xe4}, {"aring", 0xe5},
    {"aelig", 0xe6}, {"ccedil", 0xe7}, {"egrave", 0xe8}, {"eacute", 0xe9}, {"ecirc", 0xea}, {"euml", 0xeb},
    {"igrave", 0xec}, {"iacute", 0xed}, {"icirc", 0xee}, {"iuml", 0xef}, {"ntilde", 0xf1}, {"ograve", 0xf2},
    {"oacute", 0xf3}, {"ocirc", 0xf4}, {"otilde", 0xf5}, {"ouml", 0xf6}, {"oslash", 0xf8}, {"ugrave", 0xf9},
    {"uacute", 0xfa}, {"ucirc", 0xfb}, {"uuml", 0xfc}, {"yacute", 0xfd}, {"yuml", 0xff},
};
// clang-format on

void append_utf8(std::string& out, unsigned code) {
  // Zero, surrogates and values past U+10FFFF have no valid encoding here, so they become '?'
  // before a length is chosen.
  if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) code = '?';
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: 0x20ac gives 0xe2, 0x82, 0xac.
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// The code point of the well-formed UTF-8 sequence of `length` bytes at `at`.
unsigned code_point(const std::string& text, size_t at, size_t length) {
  // `length` must come from utf8_sequence, since nothing is checked here. The mask strips the
  // length marker from the lead byte and each further byte adds six bits: 0xe2 0x82 0xac goes
  // 0x02, 0x82, 0x20ac.
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  unsigned code = length == 1 ? lead : length == 2 ? lead & 0x1fu : length == 3 ? lead & 0x0fu : lead & 0x07u;
  for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3fu);
  return code;
}

// C1 controls (U+0080-U+009F: a terminal takes U+009B as the start of an
// escape sequence), the bidirectional marks, embeddings, overrides and
// isolates, which reorder the text after them, and the line and paragraph
// separators.
bool acts_on_terminal(unsigned code) {
  // The range from 0x2028 takes in both separators and the embeddings and overrides up to 0x202e;
  // 0x2066 to 0x2069 are the isolates. Controls below 0x80 are not covered, printable tests those
  // itself.
  return (code >= 0x80 && code <= 0x9f) || code == 0x061c || code == 0x200e || code == 0x200f ||
         (code >= 0x2028 && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
}

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

// A line end closes a line and does not open another, so "a\n" gives one line and "a\n\n" gives
// two, the second empty.
std::vector<std::string> split_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    // At the end of the text `end` equals the size, where compare is still allowed and finds
    // nothing; `start` then passes the size and the loop ends.
    start = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// Must cut exactly as split_lines does. Only a reference to `bytes` is kept, so changing the text
// afterwards invalidates the offsets.
TextLines::TextLines(const std::string& bytes) : bytes_(bytes) {
  // Room for every line at once: growing by doubling would take up to twice
  // the memory for a file of many short lines.
  starts_.reserve(2 + static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) +
                  static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\r')));
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < bytes.size()) {
    starts_.push_back(static_cast<uint32_t>(start));
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    start = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  // The closing entry lets view read starts_[i + 1] for the last line too, and makes size() 0 for
  // an empty text. The min is needed when the last line has no line end: for "a", `start` has gone
  // to 2 while the text ends at 1.
  starts_.push_back(static_cast<uint32_t>(std::min(start, bytes.size())));
}

// `i` must be below size(). The stretch up to the next start still includes the line end, which is
// taken off from the back: newline first, then carriage return, so that "\r\n" goes as a pair.
std::string_view TextLines::view(size_t i) const {
  const size_t start = starts_[i];
  size_t end = starts_[i + 1];
  // A line holds no line end character, so what ends it is all that can
  // be at its back.
  if (end > start && bytes_[end - 1] == '\n') --end;
  if (end > start && bytes_[end - 1] == '\r') --end;
  return std::string_view(bytes_).substr(start, end - start);
}

std::string_view TextLines::trimmed(size_t i) const {
  const std::string_view line = view(i);
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Bytes from 0x80 up stay as they are, so UTF-8 sequences survive.
std::string ascii_lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equal_ignoring_case(const std::string& a, const std::string& b) {
  // Folding never changes the length, so texts of different sizes cannot match.
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Works in one pass and never rescans its output, so "&amp;lt;" decodes to "&lt;" and not to "<".
std::string decode_entities(const std::string& text, bool keep_xml_five) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    // `end` looks for the closing semicolon at most 12 characters past the ampersand, so a name
    // has at most 11 characters and a stray ampersand costs little.
    size_t end = i + 1;
    if (end < text.size() && text[end] == '#') ++end;
    while (end < text.size() && is_name_char(text[end]) && end - i < 12) ++end;
    // Not a reference: only the ampersand is copied, and the characters after it are read again as
    // ordinary text. The test for an empty name also makes name[0] below valid.
    if (end >= text.size() || text[end] != ';' || end == i + 1) {
      out += '&';
      continue;
    }
    const std::string name = text.substr(i + 1, end - i - 1);
    if (name[0] == '#') {
      if (keep_xml_five) {
        out += text.substr(i, end - i + 1);  // XML parsers know numeric references
      } else {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        // Skips "#" or "#x", so "&#65;" and "&#x41;" both give 'A'. Without any digits strtoul
        // returns 0, which append_utf8 turns into '?'.
        append_utf8(out, static_cast<unsigned>(std::strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10)));
      }
      i = end;
      continue;
    }
    // Stays '?' when the table lacks the name; with `keep_xml_five` that is written as "&#63;",
    // while nbsp becomes "&#160;".
    unsigned code = '?';
    for (const NamedEntity& entity : named_entities) {
      if (name == entity.name) code = entity.code;
    }
    if (keep_xml_five && (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")) {
      out += text.substr(i, end - i + 1);
    } else if (keep_xml_five) {
      out += "&#";
      out += std::to_string(code);
      out += ';';
    } else {
      append_utf8(out, code);
    }
    // `end` is at the semicolon, and the loop's increment steps past it.
    i = end;
  }
  return out;
}

// `at` must be below the size: the terminating NUL would count as a sequence of one byte.
size_t utf8_sequence(const std::string& text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  // 0x80 to 0xbf only continue a sequence, 0xc0 and 0xc1 could only start overlong forms, and
  // leads above 0xf4 would pass U+10FFFF.
  const size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                        : lead >= 0xe0 && lead <= 0xef ? 3
                        : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                       : 0;
  if (length == 0 || at + length > text.size()) return 0;
  const unsigned char second = static_cast<unsigned char>(text[at + 1]);
  // The second byte's range shuts out what the lead alone cannot: overlong forms after 0xe0 and
  // 0xf0, surrogates after 0xed, values above U+10FFFF after 0xf4. So 0xed 0xa0 0x80, which would
  // be U+D800, yields 0.
  const unsigned char low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
  if (second < low || second > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xc0) != 0x80) return 0;
  }
  return length;
}

std::string xml_escape(const std::string& text, bool attribute) {
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const size_t length = utf8_sequence(text, at);
      if (length == 0) {
        // Only this byte is consumed, so a sequence cut short after two bytes gives two
        // replacement characters.
        out += "\xEF\xBF\xBD";  // U+FFFD
      } else {
        out.append(text, at, length);
        at += length - 1;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += attribute ? "&#9;" : "\t"; break;
      case '\n': out += attribute ? "&#10;" : "\n"; break;
      default:
        // XML 1.0 has no way to write the other control characters.
        out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
  }
  return out;
}

std::string printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const size_t length = utf8_sequence(text, at);
    // The order matters: code_point runs only on a sequence already found well formed. A control
    // of several bytes, such as U+202E with three, becomes a single '?'.
    if (length == 0 || c < 0x20 || c == 0x7f || (length > 1 && acts_on_terminal(code_point(text, at, length)))) {
      out += '?';
      at += length == 0 ? 1 : length;
      continue;
    }
    out.append(text, at, length);
    at += length;
  }
  return out;
}

// Counts characters, not bytes, so the cut never splits a sequence; a malformed byte counts as
// one. Text of exactly `most` characters comes back without dots.
std::string excerpt(const std::string& text, size_t most) {
  size_t at = 0;
  for (size_t characters = 0; at < text.size() && characters < most; ++characters) {
    const size_t length = utf8_sequence(text, at);
    at += length == 0 ? 1 : length;
  }
  if (at >= text.size()) return text;
  return text.substr(0, at) + "...";
}

int parse_small_number(const std::string& text) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
  // overflow. Signs and blanks are refused, leading zeros are accepted.
  if (text.empty() || text.size() > 9) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const size_t length = utf8_sequence(text, at);
    if (length == 0) {
      out += "\\ufffd";
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out.append(text, at, length);
    }
    at += length;
  }
  return out + "\"";
}

}  // namespace kit
