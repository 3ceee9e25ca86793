// kerol's text encoding, Shift_JIS as Windows writes it (code page 932), to
// and from the UTF-8 that kerolkit keeps all text in. The conversions go
// through the C library's iconv; ASCII text, the common case, never reaches
// it. Safe to use from several threads at once.
#pragma once

#include <cstddef>
#include <string>

namespace kit {

// What decoding found besides characters.
struct ShiftJisFaults {
  size_t invalid = 0;  // places where the bytes are no character of code page 932
  size_t first = 0;    // offset of the first such byte, when `invalid` > 0
};

// Whether the C library can convert code page 932 (its converter modules
// are installed); checked once.
bool shift_jis_available();

// The UTF-8 text of the Shift_JIS `bytes`. Each byte that does not begin a
// character of the code page (0x80, 0xA0, 0xFD to 0xFF, a lead byte without a
// second byte, an unassigned pair) becomes U+FFFD; the second byte of such a
// pair is read again when it is ASCII, as browsers do. Without a converter,
// every byte from 0x80 up becomes U+FFFD.
std::string decode_shift_jis(const std::string& bytes, ShiftJisFaults* faults = nullptr);

// The Shift_JIS bytes of the UTF-8 `text`, and in `missing` the first
// character of it that code page 932 has no code for (or the first byte
// outside a well-formed UTF-8 sequence), "" when there is none. Each such
// character or byte is written as '?'. Characters the code page has two
// codes for (the NEC and IBM extensions) get the one Windows writes.
std::string encode_shift_jis(const std::string& text, std::string& missing);

// The longest start of the Shift_JIS `bytes` of at most `limit` bytes that
// ends on a character boundary.
std::string shift_jis_prefix(const std::string& bytes, size_t limit);

}  // namespace kit
