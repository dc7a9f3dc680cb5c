// SPDX-License-Identifier: MIT
// Extended against the x87 (x86-64 only) on operands made of fuzz bytes: the first byte picks an
// operation or a formula of the calculator, the rest are its operands. An Extended operand takes
// 8 bytes of significand and 2 of exponent and sign, a Single operand 4 bytes of its bits; missing
// bytes are zeros. Every outcome must be bit-identical with the x87's.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tests/support/arithmetic_reference.h"
#include "tests/support/extended_text.h"

namespace kryvon::fuzz {
namespace {

using reference::Outcome;

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Take(int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
      value = value << 8 | (pos_ < size_ ? data_[pos_] : 0);
      ++pos_;
    }
    return value;
  }
  // Exponents within a few thousand, far inside the x87's range, as every formula stays.
  Extended TakeExtended() {
    const std::uint64_t significand = Take(8);
    const auto high = static_cast<std::uint16_t>(Take(2));
    const int exponent = static_cast<int>(high & 0x1FFF) - 0x1000;
    return Extended::Rounded((high & 0x8000) != 0, significand, exponent);
  }
  Single TakeSingle() {
    auto bits = static_cast<std::uint32_t>(Take(4));
    if ((bits & 0x7F80'0000) == 0x7F80'0000) bits &= ~0x4000'0000u;  // finite, as every Single is
    return std::bit_cast<Single>(bits);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

void Compare(const char* operation, const std::string& operands, const Outcome& ours,
             const Outcome& x87) {
  if (ours == x87) return;
  std::fprintf(stderr, "%s of %s: %s, the x87 gives %s\n", operation, operands.c_str(),
               reference::Describe(ours).c_str(), reference::Describe(x87).c_str());
  Check(false, "Extended gives the x87's bits");
}

}  // namespace
}  // namespace kryvon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kryvon;
  using namespace kryvon::fuzz;
  using reference::Native;
  if (size == 0) return 0;
  Bytes bytes(data + 1, size - 1);
  switch (data[0] % 8) {
    case 0:
    case 1:
    case 2: {
      const Extended a = bytes.TakeExtended();
      const Extended b = bytes.TakeExtended();
      const std::string operands = Describe(a) + ", " + Describe(b);
      if (data[0] % 8 == 0) {
        Compare("product", operands, reference::Product<Extended>(a, b),
                reference::Product<Native>(a, b));
      } else if (data[0] % 8 == 1) {
        if (b.IsZero()) return 0;  // a division by zero is a fault, never carried out
        Compare("quotient", operands, reference::Quotient<Extended>(a, b),
                reference::Quotient<Native>(a, b));
      } else {
        Compare("sum", operands, reference::Sum<Extended>(a, b), reference::Sum<Native>(a, b));
      }
      break;
    }
    case 3: {
      const Extended x = bytes.TakeExtended();
      Compare("store to Single", Describe(x), reference::StoredSingle<Extended>(x),
              reference::StoredSingle<Native>(x));
      break;
    }
    case 4: {
      const Single factor =
          reference::kConversionFactors[bytes.Take(1) % reference::kConversionFactors.size()];
      const Single value = bytes.TakeSingle();
      Compare("conversion", Describe(value) + " by " + Describe(factor),
              reference::Conversion<Extended>(value, factor),
              reference::Conversion<Native>(value, factor));
      break;
    }
    case 5: {
      const Single celsius = bytes.TakeSingle();
      Compare("Celsius to Fahrenheit", Describe(celsius), reference::Fahrenheit<Extended>(celsius),
              reference::Fahrenheit<Native>(celsius));
      break;
    }
    default: {
      const Single suction = bytes.TakeSingle();
      const Single discharge = bytes.TakeSingle();
      Compare("pumping ratio", Describe(suction) + ", " + Describe(discharge),
              reference::PumpingRatio<Extended>(suction, discharge),
              reference::PumpingRatio<Native>(suction, discharge));
      break;
    }
  }
  return 0;
}
