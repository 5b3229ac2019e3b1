// SPDX-License-Identifier: GPL-3.0-or-later
// The tight reference loop that the headless scan is measured against: it
// classifies the numbers of a range as the scan does with the window's
// default options (Base 6 filter, Fermat bases 2 .. max(10, decimal order)
// in mode "Auto", LogB residues modulo 3, 5, 7, .. up to (ln n / ln 5)^2, no
// Root, no certification) and writes the same rows to stdout, with nothing
// else: plain unsigned __int128 arithmetic, one output buffer, no window.
//
//   reference_scan [--gmp] START END
//
// START and END are whole numbers of up to 27 digits. The Fermat residue is
// b^n mod n by square-and-multiply with 128-bit products for n < 2^64; from
// 2^64 on (and for every n with --gmp) it is GMP's mpz_powm. A number that
// LogB unmasks as a pseudoprime would need the scan's factor report, which
// this loop does not write: it stops with status 3 instead, so a range used
// for timing must have none (the scan's summary shows 0 pseudoprimes).

#include <gmp.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

bool ParseWhole(std::string_view text, u128& value) {
  if (text.empty() || text.size() > 27) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

void AppendWhole(std::string& out, u128 value) {
  char buffer[40];
  char* end = buffer + sizeof buffer;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + static_cast<unsigned>(value % 10));
    value /= 10;
  } while (value != 0);
  out.append(p, end);
}

void AppendSmall(std::string& out, u64 value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

u64 MulMod(u64 a, u64 b, u64 n) { return static_cast<u64>(u128{a} * b % n); }

u64 PowMod64(u64 b, u64 e, u64 n) {
  u64 r = 1;
  while (e != 0) {
    if (e & 1) r = MulMod(r, b, n);
    e >>= 1;
    if (e != 0) b = MulMod(b, b, n);
  }
  return r;
}

void ToMpz(mpz_t out, u128 v) {
  const u64 parts[2] = {static_cast<u64>(v), static_cast<u64>(v >> 64)};
  mpz_import(out, 2, -1, sizeof(u64), 0, 0, parts);
}

u128 FromMpz(const mpz_t v) {
  u64 parts[2] = {0, 0};
  mpz_export(parts, nullptr, -1, sizeof(u64), 0, 0, v);
  return u128{parts[1]} << 64 | parts[0];
}

class Output {
 public:
  Output() { buffer_.reserve(kBlock + 4096); }
  ~Output() { flush(); }
  std::string& row(const char* list) {
    buffer_.append(list);
    buffer_.push_back('\t');
    return buffer_;
  }
  void end() {
    buffer_.push_back('\n');
    if (buffer_.size() >= kBlock) flush();
  }
  void flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  std::string buffer_;
};

}  // namespace

int main(int argc, char** argv) {
  bool gmp = false;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--gmp") == 0) {
    gmp = true;
    first = 2;
  }
  u128 start = 0;
  u128 end = 0;
  if (argc != first + 2 || !ParseWhole(argv[first], start) || !ParseWhole(argv[first + 1], end) ||
      start < 7) {
    std::fprintf(stderr, "usage: reference_scan [--gmp] START END  (7 <= START, up to 27 digits)\n");
    return 2;
  }
  mpz_t mb, mn, mr;
  mpz_inits(mb, mn, mr, nullptr);
  const double ln5 = std::log(5.0);
  const double ln10 = std::log(10.0);
  Output out;
  std::string residues;
  for (u128 n = start; n <= end; ++n) {
    const u64 r6 = static_cast<u64>(n % 6);
    if (r6 != 1 && r6 != 5) {
      std::string& row = out.row("composites");
      AppendWhole(row, n);
      row.append("   :   ");
      AppendSmall(row, r6);
      out.end();
      continue;
    }
    const double nd = static_cast<double>(n);
    const double decimalOrder = std::floor(std::log(nd) / ln10);
    const u64 bases = decimalOrder > 10 ? static_cast<u64>(decimalOrder) : 10;
    const bool wide = gmp || (n >> 64) != 0;
    if (wide) ToMpz(mn, n);
    bool rejected = false;
    for (u64 b = 2; b <= bases && b < n; ++b) {
      if (n % b == 0) {
        rejected = true;
        break;
      }
      u128 r;
      if (wide) {
        mpz_set_ui(mb, b);
        mpz_powm(mr, mb, mn, mn);
        r = FromMpz(mr);
      } else {
        r = PowMod64(b, static_cast<u64>(n), static_cast<u64>(n));
      }
      if (r != b) {
        rejected = true;
        break;
      }
    }
    if (rejected) {
      std::string& row = out.row("composites");
      AppendWhole(row, n);
      row.append("   :   ");
      AppendSmall(row, r6);
      row.push_back(';');
      out.end();
      continue;
    }
    const double logBound = std::pow(std::log(nd) / ln5, 2.0);
    residues.clear();
    for (double k = 3; k <= logBound; k += 2) {
      const u64 r = static_cast<u64>(n % static_cast<u64>(k));
      residues.append("   ");
      AppendSmall(residues, r);
      if (r == 0) {
        out.flush();
        std::fprintf(stderr, "reference_scan: a pseudoprime needs the factor report\n");
        return 3;
      }
    }
    std::string& row = out.row("primes");
    AppendWhole(row, n);
    row.append("   :   ");
    AppendSmall(row, r6);
    row.push_back(';');
    row.append(residues);
    out.end();
  }
  mpz_clears(mb, mn, mr, nullptr);
  return 0;
}
