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

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

constexpr int ExponentBias = 129;
constexpr int FractionBits = 39;
constexpr uint64_t ImpliedOne = uint64_t{1} << FractionBits;
constexpr uint64_t FractionMask = ImpliedOne - 1;

// A double's fields: 52 fraction bits below an implied one, the exponent
// biased by 1023. A 6-byte exponent byte e is the double exponent e + 894,
// always a normal double; the 39 fraction bits are the top of the 52.
constexpr int DoubleFractionBits = 52;
constexpr int DroppedBits = DoubleFractionBits - FractionBits;   // 13
constexpr int ExponentShift = 1023 - ExponentBias;                // 894
constexpr uint64_t DoubleFractionMask = (uint64_t{1} << DoubleFractionBits) - 1;
constexpr uint64_t Half = uint64_t{1} << (DroppedBits - 1);
constexpr uint64_t DroppedMask = (uint64_t{1} << DroppedBits) - 1;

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

}  // namespace

double Real6Decode(const uint8_t b[6])
{
    if (b[0] == 0)
        return 0.0;
    uint64_t fraction = 0;
    for (int i = 4; i >= 0; i--)
        fraction = (fraction << 8) | b[1 + i];
    fraction &= FractionMask;
    uint64_t bits = (static_cast<uint64_t>(b[0] + ExponentShift) << DoubleFractionBits) | (fraction << DroppedBits);
    if ((b[5] & 0x80) != 0)
        bits |= uint64_t{1} << 63;
    return std::bit_cast<double>(bits);
}

void Real6Encode(double v, uint8_t b[6])
{
    if (std::isnan(v) || v == 0.0) {
        StoreZero(b);
        return;
    }
    bool negative = std::signbit(v);
    if (std::isinf(v)) {
        Store(b, 255, FractionMask, negative);
        return;
    }
    uint64_t bits = std::bit_cast<uint64_t>(v);
    int exponent = static_cast<int>((bits >> DoubleFractionBits) & 0x7FF) - ExponentShift;
    if (exponent + ExponentShift == 0) {  // a subnormal double: far below 2^-128
        StoreZero(b);
        return;
    }
    // 39 fraction bits, rounded to the nearest, ties to the even one.
    uint64_t fraction = (bits & DoubleFractionMask) >> DroppedBits;
    uint64_t dropped = bits & DroppedMask;
    if (dropped > Half || (dropped == Half && (fraction & 1) != 0))
        fraction++;
    if (fraction == ImpliedOne) {  // rounded up to the next power of two
        fraction = 0;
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
    Store(b, exponent, fraction, negative);
}

double Real6Round(double v)
{
    uint8_t b[6];
    Real6Encode(v, b);
    return Real6Decode(b);
}
