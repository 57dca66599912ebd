// The 6-byte real: exact decoding, rounding, clamping and the special
// values.
#include "records/Records.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

using Bytes = std::array<uint8_t, 6>;

Bytes Encode(double v)
{
    Bytes b;
    b.fill(0xEE);  // encoding must set every byte
    Real6Encode(v, b.data());
    return b;
}

double Decode(const Bytes& b) { return Real6Decode(b.data()); }

// A zero exponent byte marks zero; the all-zero pattern is what zero, NaN and flushed values
// encode to.
const Bytes Zero = {0, 0, 0, 0, 0, 0};
// (2 - 2^-39) * 2^126 and its negative.
const Bytes MaxPositive = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
const Bytes MaxNegative = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Exponent byte 255 with all 39 fraction bits set: (1 + f) * 2^(e - 129) with e = 255.
const double MaxMagnitude = std::ldexp(2.0 - std::ldexp(1.0, -39), 126);
// Exponent byte 1 with a zero fraction, the smallest non-zero magnitude.
const double MinMagnitude = std::ldexp(1.0, -128);

struct ExactCase {
    double Value;
    Bytes Stored;
};

// Values that are exactly representable go both ways unchanged.
TEST(Real6, ExactValuesBothWays)
{
    // For 5000 = 1.220703125 * 2^12 the exponent is 12 + 129 = 0x8D; the fraction times 128 is
    // 28.25, so the top byte holds 0x1C and the next 0x40.
    const ExactCase cases[] = {
        {500.0, {0x89, 0x00, 0x00, 0x00, 0x00, 0x7A}},
        {-500.0, {0x89, 0x00, 0x00, 0x00, 0x00, 0xFA}},
        {1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {-1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x80}},
        {0.5, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {1000.0, {0x8A, 0x00, 0x00, 0x00, 0x00, 0x7A}},
        {5000.0, {0x8D, 0x00, 0x00, 0x00, 0x40, 0x1C}},
        {1.0 + std::ldexp(1.0, -39), {0x81, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {2.0 - std::ldexp(1.0, -39), {0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {MinMagnitude, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {MaxMagnitude, MaxPositive},
        {-MaxMagnitude, MaxNegative},
        {0.0, Zero},
    };
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(Encode(c.Value), c.Stored);
        EXPECT_EQ(Decode(c.Stored), c.Value);
    }
}

TEST(Real6, ExponentZeroIsZeroWhateverTheMantissa)
{
    EXPECT_EQ(Decode({0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}), 0.0);
    EXPECT_EQ(Decode({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0.0);
}

// Every stored pattern with a non-zero exponent decodes to a double that
// encodes back to the same six bytes.
TEST(Real6, EveryPatternRoundTrips)
{
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 20000; i++) {
        Bytes b;
        for (uint8_t& x : b)
            x = static_cast<uint8_t>(byte(gen));
        // Patterns with a zero exponent all decode to 0.0 and encode back as all zeros, so they
        // cannot round-trip.
        if (b[0] == 0)
            b[0] = 1;
        ASSERT_EQ(Encode(Decode(b)), b) << "pattern " << i;
    }
}

TEST(Real6, CentsSurviveTheTrip)
{
    double cent = Real6Round(0.01);
    EXPECT_NE(cent, 0.01);  // 0.01 has no exact binary form
    // The stored mantissa has 40 bits counting the hidden one, so rounding is off by at most 2^-40
    // of the value.
    EXPECT_LE(std::fabs(cent - 0.01), 0.01 * std::ldexp(1.0, -40));
    EXPECT_EQ(Real6Round(cent), cent);
    // The sign lives in the top bit of the last byte.
    EXPECT_EQ(Encode(-0.01)[5] & 0x80, 0x80);
    EXPECT_EQ(Real6Round(-0.01), -cent);
}

struct RoundCase {
    const char* Name;
    double Value;
    Bytes Stored;
};

// One unit in the last place of [1, 2) is 2^-39.
TEST(Real6, RoundsToNearestTiesToEven)
{
    // 1.5 units ties to the even fraction 2, and so does 2.5 units.
    const double ulp = std::ldexp(1.0, -39);
    const RoundCase cases[] = {
        {"a quarter above 1 rounds down", 1.0 + ulp / 4, {0x81, 0, 0, 0, 0, 0}},
        {"three quarters above 1 rounds up", 1.0 + ulp * 3 / 4, {0x81, 1, 0, 0, 0, 0}},
        {"1.25 units rounds to 1", 1.0 + ulp * 1.25, {0x81, 1, 0, 0, 0, 0}},
        {"1.75 units rounds to 2", 1.0 + ulp * 1.75, {0x81, 2, 0, 0, 0, 0}},
        {"half a unit ties to even 0", 1.0 + ulp / 2, {0x81, 0, 0, 0, 0, 0}},
        {"1.5 units ties to even 2", 1.0 + ulp * 1.5, {0x81, 2, 0, 0, 0, 0}},
        {"2.5 units ties to even 2", 1.0 + ulp * 2.5, {0x81, 2, 0, 0, 0, 0}},
        {"negative rounds by magnitude", -(1.0 + ulp * 1.75), {0x81, 2, 0, 0, 0, 0x80}},
        // Rounding up from the largest fraction carries into the exponent.
        {"just below 2 carries to 2", 2.0 - ulp / 4, {0x82, 0, 0, 0, 0, 0}},
        {"just below 1024 carries", 1024.0 - std::ldexp(1.0, -33), {0x8B, 0, 0, 0, 0, 0}},
        {"just below 2^-127 carries", std::ldexp(1.0 - std::ldexp(1.0, -45), -127),
         {0x02, 0, 0, 0, 0, 0}},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Encode(c.Value), c.Stored);
    }
}

TEST(Real6, OutOfRangeClampsOrFlushes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const RoundCase cases[] = {
        {"2^127 clamps", std::ldexp(1.0, 127), MaxPositive},
        {"-2^127 clamps", -std::ldexp(1.0, 127), MaxNegative},
        {"1e300 clamps", 1e300, MaxPositive},
        {"max rounding past 2^127 clamps", MaxMagnitude + std::ldexp(1.0, 86), MaxPositive},
        {"+infinity", inf, MaxPositive},
        {"-infinity", -inf, MaxNegative},
        {"NaN", nan, Zero},
        {"negative zero", -0.0, Zero},
        {"2^-129 flushes", std::ldexp(1.0, -129), Zero},
        {"1.5 * 2^-129 flushes", std::ldexp(1.5, -129), Zero},
        {"just below 2^-128 rounds up to it", std::ldexp(1.0 - std::ldexp(1.0, -45), -128),
         {0x01, 0, 0, 0, 0, 0}},
        {"negative tiny flushes", -std::ldexp(1.5, -130), Zero},
        {"1e-300", 1e-300, Zero},
        {"subnormal double", std::numeric_limits<double>::denorm_min(), Zero},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Encode(c.Value), c.Stored);
    }
    // Real6Round returns the clamped or flushed value, the same number the six bytes would decode
    // to.
    EXPECT_EQ(Real6Round(1e300), MaxMagnitude);
    EXPECT_EQ(Real6Round(-inf), -MaxMagnitude);
    EXPECT_EQ(Real6Round(nan), 0.0);
}

}  // namespace
