// The 6-byte real that holds every amount of money in the files.
//
// Layout: byte 0 is the exponent biased by 129, 0 meaning the value 0;
// bytes 1..5 hold 39 fraction bits, least significant byte first, below an
// implied leading 1; bit 7 of byte 5 is the sign. Every 6-byte value fits a
// double exactly (40 significant bits against 53), so decoding is exact.
//
// Encoding rounds to the nearest 6-byte value, ties to the even fraction.
// The exponent byte runs from 1 to 255, so magnitudes run from 2^-128 to
// (2 - 2^-39) * 2^126. A magnitude that rounds to more than the largest is
// stored as the largest, with its sign; one that rounds to less than 2^-128
// is stored as 0 (there are no gradual underflow values). NaN is stored as 0.
#include "records/Records.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int ExponentBias = 129;
constexpr int FractionBits = 39;
constexpr uint64_t ImpliedOne = uint64_t{1} << FractionBits;
constexpr uint64_t FractionMask = ImpliedOne - 1;

void StoreZero(uint8_t b[6])
{
    for (int i = 0; i < 6; i++)
        b[i] = 0;
}

void Store(uint8_t b[6], int exponent, uint64_t fraction, bool negative)
{
    b[0] = static_cast<uint8_t>(exponent);
    for (int i = 0; i < 5; i++)
        b[1 + i] = static_cast<uint8_t>((fraction >> (8 * i)) & 0xFF);
    if (negative)
        b[5] = static_cast<uint8_t>(b[5] | 0x80);
}

// Rounds x (a whole number plus a fraction, below 2^53) to the nearest whole
// number, ties to even.
uint64_t RoundHalfEven(double x)
{
    double whole = std::floor(x);
    double rest = x - whole;  // exact: x and whole share their exponent range
    uint64_t n = static_cast<uint64_t>(whole);
    if (rest > 0.5 || (rest == 0.5 && (n & 1) != 0))
        n++;
    return n;
}

}  // namespace

double Real6Decode(const uint8_t b[6])
{
    if (b[0] == 0)
        return 0.0;
    uint64_t fraction = 0;
    for (int i = 4; i >= 0; i--)
        fraction = (fraction << 8) | b[1 + i];
    fraction &= FractionMask;
    double mantissa = static_cast<double>(ImpliedOne | fraction);  // exact, < 2^40
    double v = std::ldexp(mantissa, b[0] - ExponentBias - FractionBits);
    return (b[5] & 0x80) != 0 ? -v : v;
}

void Real6Encode(double v, uint8_t b[6])
{
    if (std::isnan(v) || v == 0.0) {
        StoreZero(b);
        return;
    }
    bool negative = std::signbit(v);
    double a = std::fabs(v);
    if (std::isinf(a)) {
        Store(b, 255, FractionMask, negative);
        return;
    }
    // a = m * 2^e2 with m in [0.5, 1); as a 6-byte value that is
    // (2m) * 2^(e2 - 1), so the biased exponent is e2 - 1 + 129.
    int e2 = 0;
    double m = std::frexp(a, &e2);
    int exponent = e2 - 1 + ExponentBias;
    // 40 significant bits: the implied one and the 39 fraction bits.
    uint64_t mantissa = RoundHalfEven(std::ldexp(m, FractionBits + 1));
    if (mantissa == (ImpliedOne << 1)) {  // rounded up to the next power of two
        mantissa = ImpliedOne;
        exponent++;
    }
    if (exponent > 255) {
        Store(b, 255, FractionMask, negative);
        return;
    }
    if (exponent < 1) {
        StoreZero(b);
        return;
    }
    Store(b, exponent, mantissa & FractionMask, negative);
}

double Real6Round(double v)
{
    uint8_t b[6];
    Real6Encode(v, b);
    return Real6Decode(b);
}
