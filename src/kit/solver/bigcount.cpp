/*
 * Arithmetic is tried on the single 64-bit words first; when an operand is held in limbs or the
 * result overflows, sums and products fall back to schoolbook loops over 32-bit limbs with 64-bit
 * intermediates. Those loops work on copies and hand their result to assign(), which gives each
 * value exactly one held form. Comparison depends on that.
 */
#include "kit/solver/bigcount.h"

#include <algorithm>

namespace kit {

std::vector<uint32_t> BigCount::limbs() const {
  if (!limbs_.empty()) return limbs_;
  std::vector<uint32_t> out;
  for (uint64_t value = word_; value != 0; value >>= 32) out.push_back(static_cast<uint32_t>(value));
  return out;
}

// Limbs {5, 0, 0} are trimmed to {5} and become word_ 5; {0, 1} becomes 4294967296.
void BigCount::assign(std::vector<uint32_t> limbs) {
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  if (limbs.size() <= 2) {
    word_ = 0;
    for (size_t i = limbs.size(); i-- > 0;) word_ = word_ << 32 | limbs[i];
    limbs_.clear();
  } else {
    word_ = 0;
    limbs_ = std::move(limbs);
  }
}

bool BigCount::fits(int bits) const {
  if (!limbs_.empty()) return false;
  // The test for 64 comes first because shifting a 64-bit word by 64 is undefined. For 8 bits, 255
  // fits and 256 does not.
  return bits >= 64 || word_ >> bits == 0;
}

double BigCount::approximate() const {
  if (limbs_.empty()) return static_cast<double>(word_);
  double value = 0;
  for (size_t i = limbs_.size(); i-- > 0;) value = value * 4294967296.0 + limbs_[i];
  return value;
}

std::string BigCount::to_string() const {
  if (limbs_.empty()) return std::to_string(word_);
  // Divide by 10^9 repeatedly, nine digits at a time.
  std::vector<uint32_t> rest = limbs_;
  std::string digits;
  while (!rest.empty()) {
    uint64_t remainder = 0;
    for (size_t i = rest.size(); i-- > 0;) {
      // The remainder is below 10^9, so the quotient always fits back into 32 bits.
      const uint64_t part = remainder << 32 | rest[i];
      rest[i] = static_cast<uint32_t>(part / 1000000000);
      remainder = part % 1000000000;
    }
    while (!rest.empty() && rest.back() == 0) rest.pop_back();
    // While higher limbs remain, all nine digits are written, zeros included; the last group stops
    // once its remainder is used up.
    for (int d = 0; d < 9 && (remainder != 0 || !rest.empty()); ++d) {
      digits.push_back(static_cast<char>('0' + remainder % 10));
      remainder /= 10;
    }
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

BigCount& BigCount::operator+=(const BigCount& other) {
  uint64_t sum;
  if (limbs_.empty() && other.limbs_.empty() && !__builtin_add_overflow(word_, other.word_, &sum)) {
    word_ = sum;
    return *this;
  }
  std::vector<uint32_t> a = limbs();
  const std::vector<uint32_t> b = other.limbs();
  if (a.size() < b.size()) a.resize(b.size(), 0);
  uint64_t carry = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const uint64_t part = carry + a[i] + (i < b.size() ? b[i] : 0);
    a[i] = static_cast<uint32_t>(part);
    carry = part >> 32;
  }
  if (carry != 0) a.push_back(static_cast<uint32_t>(carry));
  assign(std::move(a));
  return *this;
}

BigCount& BigCount::operator-=(const BigCount& smaller) {
  if (limbs_.empty()) {
    // Needs no look at smaller.limbs_: a value no larger than a word is held in a word too.
    word_ -= smaller.word_;
    return *this;
  }
  std::vector<uint32_t> a = limbs_;
  const std::vector<uint32_t> b = smaller.limbs();
  int64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // For 0 - 1, part is -1: the limb becomes 4294967295 and 1 is borrowed from the next.
    const int64_t part = static_cast<int64_t>(a[i]) - borrow - (i < b.size() ? b[i] : 0);
    borrow = part < 0 ? 1 : 0;
    a[i] = static_cast<uint32_t>(part + (borrow << 32));
  }
  assign(std::move(a));
  return *this;
}

BigCount& BigCount::operator*=(const BigCount& other) {
  uint64_t product;
  if (limbs_.empty() && other.limbs_.empty() && !__builtin_mul_overflow(word_, other.word_, &product)) {
    word_ = product;
    return *this;
  }
  const std::vector<uint32_t> a = limbs();
  const std::vector<uint32_t> b = other.limbs();
  std::vector<uint32_t> out(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.size(); ++j) {
      // Cannot overflow: with every term at its largest the sum is exactly 2^64 - 1.
      const uint64_t part = static_cast<uint64_t>(a[i]) * b[j] + out[i + j] + carry;
      out[i + j] = static_cast<uint32_t>(part);
      carry = part >> 32;
    }
    // Earlier rows end below this limb, so it is set, not added to.
    out[i + b.size()] = static_cast<uint32_t>(carry);
  }
  assign(std::move(out));
  return *this;
}

std::strong_ordering operator<=>(const BigCount& a, const BigCount& b) {
  if (a.limbs_.empty() && b.limbs_.empty()) return a.word_ <=> b.word_;
  // A value held in a word has no limbs here, so it orders below one held in limbs.
  if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() <=> b.limbs_.size();
  for (size_t i = a.limbs_.size(); i-- > 0;) {
    if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] <=> b.limbs_[i];
  }
  return std::strong_ordering::equal;
}

}  // namespace kit
