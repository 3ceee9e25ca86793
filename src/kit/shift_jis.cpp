#include "kit/shift_jis.h"

#include <iconv.h>

#include "kit/text_util.h"

namespace kit {

namespace {

constexpr const char* CODE_PAGE = "CP932";
constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

// One iconv descriptor, used for one character at a time: a character the
// descriptor refuses is then easy to place and to replace.
class Converter {
 public:
  Converter(const char* to, const char* from) : descriptor_(::iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) ::iconv_close(descriptor_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

  // Appends the conversion of the `length` bytes at `in`, taken as one
  // whole, to `out`; false, with nothing appended, when any of them is
  // refused or left over.
  bool convert(const char* in, size_t length, std::string& out) {
    if (!ok()) return false;
    char buffer[16];  // one character: at most 4 bytes of UTF-8, 2 of Shift_JIS
    char* input = const_cast<char*>(in);
    size_t input_left = length;
    char* output = buffer;
    size_t output_left = sizeof buffer;
    if (::iconv(descriptor_, &input, &input_left, &output, &output_left) == static_cast<size_t>(-1) ||
        input_left != 0) {
      ::iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
      return false;
    }
    out.append(buffer, sizeof buffer - output_left);
    return true;
  }

 private:
  iconv_t descriptor_;
};

// A descriptor may not be shared between threads, so each thread opens its
// own when it first converts.
Converter& decoder() {
  thread_local Converter converter("UTF-8", CODE_PAGE);
  return converter;
}

Converter& encoder() {
  thread_local Converter converter(CODE_PAGE, "UTF-8");
  return converter;
}

// The first byte of a two-byte character.
bool is_lead_byte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc); }

}  // namespace

bool shift_jis_available() {
  static const bool available = Converter("UTF-8", CODE_PAGE).ok() && Converter(CODE_PAGE, "UTF-8").ok();
  return available;
}

std::string decode_shift_jis(const std::string& bytes, ShiftJisFaults* faults) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
      out += bytes[at++];
      continue;
    }
    const size_t length = is_lead_byte(lead) && at + 1 < bytes.size() ? 2 : 1;
    if (decoder().convert(bytes.data() + at, length, out)) {
      at += length;
      continue;
    }
    if (faults != nullptr) {
      if (faults->invalid == 0) faults->first = at;
      ++faults->invalid;
    }
    out += REPLACEMENT;
    at += length == 2 && static_cast<unsigned char>(bytes[at + 1]) >= 0x80 ? 2 : 1;
  }
  return out;
}

std::string encode_shift_jis(const std::string& text, std::string& missing) {
  missing.clear();
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      out += text[at++];
      continue;
    }
    const size_t length = utf8_sequence(text, at);
    if (length > 0 && encoder().convert(text.data() + at, length, out)) {
      at += length;
      continue;
    }
    const size_t skip = length > 0 ? length : 1;
    if (missing.empty()) missing = text.substr(at, skip);
    out += '?';
    at += skip;
  }
  return out;
}

std::string shift_jis_prefix(const std::string& bytes, size_t limit) {
  size_t end = 0;
  while (end < bytes.size()) {
    const size_t length = is_lead_byte(static_cast<unsigned char>(bytes[end])) ? 2 : 1;
    if (end + length > limit) break;
    end += length;
  }
  return bytes.substr(0, end);  // a lead byte at the very end is kept
}

}  // namespace kit
