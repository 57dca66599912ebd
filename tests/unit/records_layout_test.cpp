// Byte layouts of the player record and the treasure-ship entry, checked
// against hand-built fixtures.
#include "records/Records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using PlayerBytes = std::array<uint8_t, PlayerRecordSize>;

// Writes the listed bytes one after another from offset on, so a multi-byte field is given low
// byte first, as the record stores it.
void Put(PlayerBytes& f, size_t offset, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        f[offset++] = b;
}

void PutText(PlayerBytes& f, size_t offset, const char* text)
{
    // Copies only the characters, with no terminating zero, so the filler bytes after the text
    // keep their value.
    std::memcpy(f.data() + offset, text, std::strlen(text));
}

// Every field holds a value that shows a wrong offset, width, byte order or
// signedness; the unused bytes of the strings hold junk that must survive.
PlayerBytes PlayerFixture()
{
    PlayerBytes f;
    // '#' fills every byte no field sets, so the room beyond each text holds junk that decoding
    // and encoding must carry through unchanged.
    f.fill('#');
    // Each text is a length byte followed by its room: RealName 1..35, Alias 37..56, ShipName
    // 58..77, Flags 104..119.
    Put(f, 0, {11});
    PutText(f, 1, "Hans Ulrich");
    Put(f, 36, {4});
    PutText(f, 37, "Hook");
    Put(f, 57, {10});
    PutText(f, 58, "Black Gull");
    Put(f, 78, {0x34, 0x12});                          // Guns 0x1234
    Put(f, 80, {0x89, 0x00, 0x00, 0x00, 0x00, 0x7A});  // Buried 500
    // Same bytes as Buried except the exponent, 0x8A for 1000, and the top bit of the last byte,
    // which gives the sign.
    Put(f, 86, {0x8A, 0x00, 0x00, 0x00, 0x00, 0xFA});  // Gold -1000
    // 0xFFFE read unsigned is 65534; the same two bytes as XLoc's would read as -2, so this shows
    // Crew's signedness.
    Put(f, 92, {0xFE, 0xFF});                          // Crew 65534
    Put(f, 94, {0xFF, 0xFF});                          // XLoc -1
    Put(f, 96, {0x0D, 0x00});                          // YLoc 13
    Put(f, 98, {0x01});                                // Afloat
    Put(f, 99, {0x00, 0x80});                          // DaysIdle -32768
    Put(f, 101, {0x0F, 0x01});                         // TurnsLeft 271
    Put(f, 103, {16});
    // The first flag byte, '-', is the ANSI mark and the last, 'X' at offset 119, is the lottery
    // mark.
    PutText(f, 104, "-0123456789abcdX");
    return f;
}

TEST(PlayerLayout, DecodesEveryFieldAtItsOffset)
{
    PlayerBytes f = PlayerFixture();
    PlayerRecord r;
    DecodePlayer(f.data(), r);
    EXPECT_EQ(r.RealName.Str(), "Hans Ulrich");
    EXPECT_EQ(r.Alias.Str(), "Hook");
    EXPECT_EQ(r.ShipName.Str(), "Black Gull");
    EXPECT_EQ(r.Guns, 0x1234);
    EXPECT_EQ(r.Buried, 500.0);
    EXPECT_EQ(r.Gold, -1000.0);
    EXPECT_EQ(r.Crew, 65534);
    EXPECT_EQ(r.XLoc, -1);
    EXPECT_EQ(r.YLoc, 13);
    EXPECT_EQ(r.Afloat, 1);
    EXPECT_EQ(r.DaysIdle, -32768);
    EXPECT_EQ(r.TurnsLeft, 271);
    EXPECT_EQ(r.Flags.Str(), "-0123456789abcdX");
    EXPECT_EQ(AnsiMark(r), '-');
    EXPECT_EQ(LotteryMark(r), 'X');
}

TEST(PlayerLayout, EncodeReproducesTheFixture)
{
    PlayerBytes f = PlayerFixture();
    PlayerRecord r;
    DecodePlayer(f.data(), r);
    PlayerBytes out;
    // Zeroing first means any byte EncodePlayer failed to write would differ from the fixture's
    // '#'.
    out.fill(0);
    EncodePlayer(r, out.data());
    EXPECT_EQ(out, f);
}

TEST(PlayerLayout, EncodesFieldsSetInMemory)
{
    PlayerRecord r;
    r.RealName.Set("Ann Bonny");
    r.Alias.Set("Anne");
    r.ShipName.Set("Revenge");
    r.Guns = 5;
    r.Buried = 500;
    r.Gold = -1000;
    r.Crew = 5;
    r.XLoc = 3;
    r.YLoc = -2;
    r.Afloat = 1;
    r.DaysIdle = 7;
    r.TurnsLeft = 15;
    r.Flags.Set("----------------");
    LotteryMark(r) = 'X';
    PlayerBytes out;
    // out starts as 0xEE but want is all zeros, so a record built in memory writes zeros into the
    // unused room of its texts.
    out.fill(0xEE);
    EncodePlayer(r, out.data());
    PlayerBytes want;
    want.fill(0);
    Put(want, 0, {9});
    PutText(want, 1, "Ann Bonny");
    Put(want, 36, {4});
    PutText(want, 37, "Anne");
    Put(want, 57, {7});
    PutText(want, 58, "Revenge");
    Put(want, 78, {5, 0});
    Put(want, 80, {0x89, 0, 0, 0, 0, 0x7A});
    Put(want, 86, {0x8A, 0, 0, 0, 0, 0xFA});
    // The run 92..103 is Crew 5, XLoc 3, YLoc -2 as FE FF, Afloat 1, DaysIdle 7, TurnsLeft 15 and
    // the Flags length 16.
    Put(want, 92, {5, 0, 3, 0, 0xFE, 0xFF, 1, 7, 0, 15, 0, 16});
    // Sixteen dashes set as Flags, then LotteryMark overwrote the last one with 'X'.
    PutText(want, 104, "---------------X");
    EXPECT_EQ(out, want);
}

TEST(PlayerLayout, OverlongLengthBytesAreCutToTheRoom)
{
    PlayerBytes f = PlayerFixture();
    f[0] = 200;
    f[36] = 21;
    f[103] = 255;
    PlayerRecord r;
    DecodePlayer(f.data(), r);
    EXPECT_EQ(r.RealName.Len, 35);
    // 200 is cut to the 35-byte room, so the text is the 11 letters plus the 24 filler bytes that
    // follow them.
    EXPECT_EQ(r.RealName.Str(), std::string("Hans Ulrich") + std::string(24, '#'));
    EXPECT_EQ(r.Alias.Len, 20);
    EXPECT_EQ(r.Flags.Len, 16);
    // Written back with the length that was used.
    PlayerBytes out;
    EncodePlayer(r, out.data());
    EXPECT_EQ(out[0], 35);
    EXPECT_EQ(out[36], 20);
    EXPECT_EQ(out[103], 16);
}

// With a Flags length of 0 the marks are still read from and written to bytes 104 and 119
// directly.
TEST(PlayerLayout, MarksAreTheirBytesWhateverTheFlagsLength)
{
    PlayerBytes f = PlayerFixture();
    f[103] = 0;
    f[104] = 'X';
    f[119] = '-';
    PlayerRecord r;
    DecodePlayer(f.data(), r);
    EXPECT_EQ(r.Flags.Str(), "");
    EXPECT_EQ(AnsiMark(r), 'X');
    EXPECT_EQ(LotteryMark(r), '-');
    AnsiMark(r) = '-';
    LotteryMark(r) = 'X';
    PlayerBytes out;
    EncodePlayer(r, out.data());
    EXPECT_EQ(out[103], 0);
    EXPECT_EQ(out[104], '-');
    EXPECT_EQ(out[119], 'X');
}

// Setting a shorter text keeps the bytes beyond it as they were read.
TEST(PlayerLayout, ShorterTextKeepsTheBytesBeyondIt)
{
    PlayerBytes f = PlayerFixture();
    PlayerRecord r;
    DecodePlayer(f.data(), r);
    // Only the length byte and the first four text bytes change; " Gull" and the filler beyond
    // stay as read.
    r.ShipName.Set("Gull");
    PlayerBytes out;
    EncodePlayer(r, out.data());
    PlayerBytes want = f;
    Put(want, 57, {4});
    PutText(want, 58, "Gull");
    EXPECT_EQ(out, want);
}

// Stored holds the seven bytes: XLoc and YLoc as signed 16-bit little-endian, one Sunk byte, then
// Value as signed 16-bit.
struct ShipCase {
    std::array<uint8_t, TreasureShipSize> Stored;
    TreasureShip Ship;
};

TEST(ShipLayout, FixturesBothWays)
{
    const ShipCase cases[] = {
        {{0x0C, 0x00, 0x01, 0x00, 0x00, 0x1D, 0x00}, {12, 1, 0, 29}},
        {{0xFE, 0xFF, 0x0D, 0x00, 0x01, 0xD4, 0xFE}, {-2, 13, 1, -300}},
        {{0x00, 0x80, 0xFF, 0x7F, 0xFF, 0x34, 0x12}, {-32768, 32767, 255, 0x1234}},
    };
    for (const ShipCase& c : cases) {
        TreasureShip s;
        DecodeShip(c.Stored.data(), s);
        EXPECT_EQ(s.XLoc, c.Ship.XLoc);
        EXPECT_EQ(s.YLoc, c.Ship.YLoc);
        EXPECT_EQ(s.Sunk, c.Ship.Sunk);
        EXPECT_EQ(s.Value, c.Ship.Value);
        std::array<uint8_t, TreasureShipSize> out;
        // 0xEE shows any of the seven bytes that encoding leaves unset.
        out.fill(0xEE);
        EncodeShip(c.Ship, out.data());
        EXPECT_EQ(out, c.Stored);
    }
}

}  // namespace
