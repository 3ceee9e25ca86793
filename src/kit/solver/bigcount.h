// An exact unsigned integer of any size, for solution counts: a puzzle made
// of many independent parts has as many solutions as the product of its
// parts' counts, which soon passes 64 bits. Only what counting needs: sums,
// products, differences, comparison and decimal text. Values below 2^64 are
// held in one word and cost no allocation.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

class BigCount {
 public:
  BigCount() = default;
  BigCount(uint64_t value) : word_(value) {}  // NOLINT(google-explicit-constructor): a count is a number

  bool is_zero() const { return limbs_.empty() && word_ == 0; }
  // Whether the value fits in `bits` bits (1 to 64).
  bool fits(int bits) const;
  // The value when it fits in 64 bits, else UINT64_MAX.
  uint64_t saturated() const { return limbs_.empty() ? word_ : UINT64_MAX; }
  // The value rounded to a double (infinity beyond its range).
  double approximate() const;
  // Decimal digits, without leading zeros ("0" for zero).
  std::string to_string() const;

  BigCount& operator+=(const BigCount& other);
  BigCount& operator*=(const BigCount& other);
  // Takes away a value no larger than this one.
  BigCount& operator-=(const BigCount& smaller);
  friend BigCount operator+(BigCount a, const BigCount& b) { return a += b; }
  friend BigCount operator*(BigCount a, const BigCount& b) { return a *= b; }
  friend bool operator==(const BigCount& a, const BigCount& b) = default;
  friend std::strong_ordering operator<=>(const BigCount& a, const BigCount& b);

 private:
  std::vector<uint32_t> limbs() const;       // the value's limbs, whichever way it is held
  void assign(std::vector<uint32_t> limbs);  // from limbs, into the held form

  uint64_t word_ = 0;            // the value, while limbs_ is empty (below 2^64)
  std::vector<uint32_t> limbs_;  // from 2^64 on: least significant first, no zero limb at the top; word_ is 0
};

}  // namespace kit
