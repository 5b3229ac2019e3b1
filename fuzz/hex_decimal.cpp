// Fuzz target: HexToDec of arbitrary text, then DecToHex of the result and
// HexToDec again. No text may crash; the second reading must give the same
// Number, and DecToHex must write upper-case digits without leading zeros.
// HexToNumber of the same text may only raise Overflow.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bignum/Module2.h"
#include "platform/RunError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 256));
  const auto value = bignum::HexToDec(text);
  if (value) {
    const std::string hex = bignum::DecToHex(*value);
    if (!hex.empty() && hex[0] == '0') std::abort();
    if (hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) std::abort();
    const auto back = bignum::HexToDec(hex);
    if (!back || !(*back == *value)) std::abort();
  }
  try {
    (void)bignum::HexToNumber(text);
  } catch (const platform::RunError& e) {
    if (e.kind() != platform::ErrorKind::Overflow) std::abort();
  }
  return 0;
}
