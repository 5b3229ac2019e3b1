// SPDX-License-Identifier: GPL-3.0-or-later
// The Fermat residue b^n mod n of one base, as the stages need it
// (FermatResidue in ScanRun.h): on machine words from the number itself,
// with the values its hexadecimal texts would hold and one yield per base,
// and through those texts (yielding per squaring) for the operands the word
// path leaves alone.

#include <cmath>
#include <cstdint>
#include <string>

#include "bignum/Module1.h"
#include "bignum/Module2.h"
#include "factors/TrialDivision.h"
#include "platform/NumberText.h"
#include "platform/Platform.h"
#include "platform/RunError.h"
#include "scan/ScanRun.h"

namespace scan {

using platform::ErrorKind;
using platform::Number;
using platform::RunError;

namespace {

/// 2^31: from here on the Fermat test goes through DecToHex and HexToDec.
const Number kTwoTo31 = Number(std::int64_t{2147483648});
/// b^n mod n through the hexadecimal texts: NumberToHex8 and HexToNumber
/// below 2^31, DecToHex and HexToDec from there on. The word path below
/// gives the same values; this serves the operands it leaves alone.
double FermatResidueByTexts(platform::Platform& platform, const Number& n, double nDouble,
                            double b) {
  if (n < kTwoTo31) {
    const std::string modulus = bignum::NumberToHex8(nDouble);
    const std::string base = bignum::NumberToHex8(b);
    return bignum::HexToNumber(bignum::ModPowHex(base, modulus, modulus, platform));
  }
  const std::string modulus = bignum::DecToHex(n);
  const std::string base = bignum::DecToHex(b);
  const auto residue = bignum::HexToDec(bignum::ModPowHex(base, modulus, modulus, platform));
  if (!residue) throw RunError(ErrorKind::Overflow);  // 24 digits: HexToDec has no value
  return residue->toDouble();
}

/// From 2^92 on a residue has 24 hexadecimal digits, more than HexToDec reads.
constexpr bignum::Word kHexToDecLimit = bignum::Word{1} << 92;

}  // namespace

double FermatResidue(platform::Platform& platform, ScanRun& run, const Number& n, double nDouble,
                     double b) {
  // The values the hexadecimal texts would hold: below 2^31 the modulus is
  // n as NumberToHex8 converts it (rounded half to even; past 2^31 - 1 an
  // overflow) and the residue is that of HexToNumber, the value itself; from
  // 2^31 on the modulus is floor(n) as DecToHex writes it, and a residue of
  // more than 23 hexadecimal digits is HexToDec's missing value. A base from
  // 10^15 on (DecToHex keeps 15 digits of a double) or not below the
  // modulus (a fractional n) goes through the texts. The modulus is made at
  // the first base of the number, and so is the comparison with 2^31.
  if (!run.fermatModulus) {
    if (n < 10) return factors::ModOf(std::pow(b, nDouble) - b, n);
    const bool small = n < kTwoTo31;
    run.fermatModulus = FermatModulus{
        small ? static_cast<bignum::Word>(platform::ToInt32(nDouble))
              : platform::Floor(n).coefficient(),
        small};
  }
  const bignum::Word modulus = run.fermatModulus->value;
  const bool small = run.fermatModulus->belowTwoTo31;
  if (!(b < 1e15) || static_cast<bignum::Word>(b) >= modulus) {
    return FermatResidueByTexts(platform, n, nDouble, b);
  }
  // One exponentiation on words takes microseconds at most (a 128-bit odd
  // modulus: under 200 Montgomery products), far below the window's time
  // slice, so it runs without the byte loop's yield per squaring and yields
  // once when it is done: the window still gets its yield within every
  // slice, and the test's verdict is the same.
  const bignum::Word residue =
      bignum::ModPowWordsAtOnce(static_cast<bignum::Word>(b), modulus, modulus);
  platform.yield();
  if (small) return static_cast<double>(static_cast<std::int32_t>(residue));
  if (residue >= kHexToDecLimit) throw RunError(ErrorKind::Overflow);
  return Number::FromParts(false, residue, 0).toDouble();
}

}  // namespace scan
