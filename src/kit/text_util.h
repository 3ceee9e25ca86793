// Small text helpers the format readers and writers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The lines of `bytes` without their line ends: a newline, a carriage return
// and newline, or a carriage return alone (old Macintosh files). A UTF-8
// byte-order mark at the start is skipped.
std::vector<std::string> split_lines(const std::string& bytes);

// The lines of a text as split_lines cuts them, found once and kept as
// their starts only (4 bytes a line), so that a file of many short lines
// costs a small multiple of its size. The text must outlive the lines.
class TextLines {
 public:
  explicit TextLines(const std::string& bytes);
  size_t size() const { return starts_.size() - 1; }
  bool empty() const { return size() == 0; }
  // Line `i`, from 0, without its line end.
  std::string_view view(size_t i) const;
  std::string operator[](size_t i) const { return std::string(view(i)); }
  // Line `i` without blanks, tabs and carriage returns at either end.
  std::string_view trimmed(size_t i) const;

 private:
  const std::string& bytes_;
  std::vector<uint32_t> starts_;  // each line's first byte, then the end of the last line
};

// `text` without blanks, tabs and carriage returns at either end.
std::string trim(const std::string& text);

// ASCII digits and letters, whatever the locale.
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// ASCII lower case.
std::string ascii_lower(const std::string& text);
bool equal_ignoring_case(const std::string& a, const std::string& b);

// Replaces HTML character references: the named ones kerolkit knows (amp,
// lt, gt, quot, apos, nbsp, copy, reg, the accented Latin letters, ...) and
// numeric ones by their UTF-8 characters; other named ones by '?'. With
// `keep_xml_five` (for text about to be parsed as XML), &amp; &lt; &gt;
// &quot; &apos; and numeric references stay as they are, and the other named
// ones become numeric references, which mean the same character whatever
// encoding the document declares.
std::string decode_entities(const std::string& text, bool keep_xml_five);

// The length of the well-formed UTF-8 sequence at `at` (no overlong forms,
// no surrogates, nothing above U+10FFFF), or 0.
size_t utf8_sequence(const std::string& text, size_t at);

// Escapes & < > and " for XML text and attribute values; control characters
// XML cannot hold (all below 0x20 but tab, newline and carriage return)
// become '?', and a byte outside any well-formed UTF-8 sequence (text of a
// file in another encoding) becomes U+FFFD, so the output is the UTF-8 it
// declares. A carriage return is written as a reference, which a parser
// keeps (a raw one it reads as a newline), and in an attribute value
// (`attribute`) so are tab and newline, which a parser reads as blanks.
std::string xml_escape(const std::string& text, bool attribute = false);

// `text` for one line of a terminal or a tab-separated report: each control
// character (NUL, tab, newline, escape, DEL, the C1 controls such as U+009B),
// which would end, break or act on the line, each bidirectional control
// (U+202E and the like), which would reorder what follows, and each byte
// outside a well-formed UTF-8 sequence (a lone 0x9B) is written as '?'.
std::string printable(const std::string& text);

// `text` cut after its first `most` characters, with "..." after the cut,
// so that a message quoting a name or a token of a file stays one readable
// line however long the quoted text is.
std::string excerpt(const std::string& text, size_t most = 40);

// A JSON string literal, quotes included. JSON text is UTF-8, so a byte
// that is not part of a well-formed UTF-8 character (a file name in another
// encoding) is written as U+FFFD, the replacement character.
std::string json_string(const std::string& text);

// A whole decimal number of at most 9 digits, or -1.
int parse_small_number(const std::string& text);

}  // namespace kit
