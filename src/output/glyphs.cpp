#include "output/glyphs.h"

namespace kerol {

// Codes 29 to 34 lie between 'Z' and 'a'; no colour letter maps there, so
// they have no glyph.

const char ascii_glyphs[CELL_CODES] = {
    '?',  ' ',  '#',                                                        // 0 unknown, 1 blank, 2 black
    'A',  'B',  'C',  'D',  'E',  'F',  'G', 'H', 'I', 'J', 'K', 'L', 'M',  // 3 to 15
    'N',  'O',  'P',  'Q',  'R',  'S',  'T', 'U', 'V', 'W', 'X', 'Y', 'Z',  // 16 to 28
    '\0', '\0', '\0', '\0', '\0', '\0',                                     // 29 to 34 unused
    'a',  'b',  'c',  'd',  'e',  'f',  'g', 'h', 'i', 'j', 'k', 'l', 'm',  // 35 to 47
    'n',  'o',  'p',  'q',  'r',  's',  't', 'u', 'v', 'w', 'x', 'y', 'z',  // 48 to 60
};

// Every entry is one two-byte Shift_JIS character, shown two columns wide.
const char* const wide_glyphs[CELL_CODES] = {
    "\x81\x48",  //  0 ？ unknown
    "\x81\x40",  //  1 　 blank (ideographic space)
    "\x81\xA1",  //  2 ■ black
    "\x82\x60",  //  3 Ａ
    "\x82\x61",  //  4 Ｂ
    "\x82\x62",  //  5 Ｃ
    "\x82\x63",  //  6 Ｄ
    "\x82\x64",  //  7 Ｅ
    "\x82\x65",  //  8 Ｆ
    "\x82\x66",  //  9 Ｇ
    "\x82\x67",  // 10 Ｈ
    "\x82\x68",  // 11 Ｉ
    "\x82\x69",  // 12 Ｊ
    "\x82\x6A",  // 13 Ｋ
    "\x82\x6B",  // 14 Ｌ
    "\x82\x6C",  // 15 Ｍ
    "\x82\x6D",  // 16 Ｎ
    "\x82\x6E",  // 17 Ｏ
    "\x82\x6F",  // 18 Ｐ
    "\x82\x70",  // 19 Ｑ
    "\x82\x71",  // 20 Ｒ
    "\x82\x72",  // 21 Ｓ
    "\x82\x73",  // 22 Ｔ
    "\x82\x74",  // 23 Ｕ
    "\x82\x75",  // 24 Ｖ
    "\x82\x76",  // 25 Ｗ
    "\x82\x77",  // 26 Ｘ
    "\x82\x78",  // 27 Ｙ
    "\x82\x79",  // 28 Ｚ
    "",          // 29 unused
    "",          // 30 unused
    "",          // 31 unused
    "",          // 32 unused
    "",          // 33 unused
    "",          // 34 unused
    "\x82\x81",  // 35 ａ
    "\x82\x82",  // 36 ｂ
    "\x82\x83",  // 37 ｃ
    "\x82\x84",  // 38 ｄ
    "\x82\x85",  // 39 ｅ
    "\x82\x86",  // 40 ｆ
    "\x82\x87",  // 41 ｇ
    "\x82\x88",  // 42 ｈ
    "\x82\x89",  // 43 ｉ
    "\x82\x8A",  // 44 ｊ
    "\x82\x8B",  // 45 ｋ
    "\x82\x8C",  // 46 ｌ
    "\x82\x8D",  // 47 ｍ
    "\x82\x8E",  // 48 ｎ
    "\x82\x8F",  // 49 ｏ
    "\x82\x90",  // 50 ｐ
    "\x82\x91",  // 51 ｑ
    "\x82\x92",  // 52 ｒ
    "\x82\x93",  // 53 ｓ
    "\x82\x94",  // 54 ｔ
    "\x82\x95",  // 55 ｕ
    "\x82\x96",  // 56 ｖ
    "\x82\x97",  // 57 ｗ
    "\x82\x98",  // 58 ｘ
    "\x82\x99",  // 59 ｙ
    "\x82\x9A",  // 60 ｚ
};

}  // namespace kerol
