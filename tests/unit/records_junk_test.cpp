// Outside input in every shape: the parsers of SKAV.CFG, SKAV.DAY and the
// record files take random bytes without failing and keep their limits.
#include <gtest/gtest.h>

#include <random>

#include "records/Records.h"

namespace {

// Random text drawn mostly from the characters these files are made of, so
// that numbers, comments and line ends turn up often.
std::string Junk(std::mt19937& gen, size_t maxLen)
{
    static const std::string alphabet = "0123456789 ;-+.eE\r\n\x1aXx\t\xff\x80";
    std::uniform_int_distribution<size_t> len(0, maxLen), pick(0, alphabet.size() - 1), byte(0, 255);
    std::uniform_int_distribution<int> coin(0, 9);
    std::string s(len(gen), ' ');
    for (char& c : s)
        c = coin(gen) == 0 ? static_cast<char>(byte(gen)) : alphabet[pick(gen)];
    return s;
}

TEST(Junk, ConfigKeepsItsLimits)
{
    std::mt19937 gen(12345);
    for (int i = 0; i < 2000; i++) {
        GameConfig cfg;
        ParseConfig(Junk(gen, i % 50 == 0 ? 3000 : 300), cfg);
        EXPECT_LE(cfg.DropDir.size(), 255u);
        EXPECT_LE(cfg.HighScoreFile.size(), 255u);
        EXPECT_LE(cfg.NewPlayerFlags.size(), 16u);
        EXPECT_EQ(cfg.DropDir.find('\n'), std::string::npos) << "a line feed always ends a line";
        // What was read as a price is what the record would store.
        EXPECT_EQ(cfg.HireCrewPrice, Real6Round(cfg.HireCrewPrice));
    }
}

TEST(Junk, DayFileIsReadWhollyOrNotAtAll)
{
    std::mt19937 gen(777);
    for (int i = 0; i < 2000; i++) {
        DayFile day;
        day.Year = -1;
        std::string text = Junk(gen, 80);
        if (ParseDayFile(text, day)) {
            DayFile again;
            ASSERT_TRUE(ParseDayFile(FormatDayFile(day), again)) << text;
            EXPECT_EQ(again.Year, day.Year);
            EXPECT_EQ(again.ArmadaX, day.ArmadaX);
            EXPECT_EQ(again.ArmadaY, day.ArmadaY);
        } else {
            EXPECT_EQ(day.Year, -1) << "a rejected file leaves the day as it was";
        }
    }
}

TEST(Junk, AnyRecordBytesDecodeWithinTheirRoom)
{
    std::mt19937 gen(4242);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 2000; i++) {
        uint8_t raw[PlayerRecordSize];
        for (uint8_t& b : raw)
            b = static_cast<uint8_t>(byte(gen));
        PlayerRecord r;
        DecodePlayer(raw, r);
        EXPECT_LE(r.RealName.Len, 35);
        EXPECT_LE(r.Alias.Len, 20);
        EXPECT_LE(r.ShipName.Len, 20);
        EXPECT_LE(r.Flags.Len, 16);
        // A record whose length bytes fit comes back byte for byte.
        uint8_t out[PlayerRecordSize];
        EncodePlayer(r, out);
        PlayerRecord again;
        DecodePlayer(out, again);
        EXPECT_EQ(again.Alias.Str(), r.Alias.Str());
        EXPECT_EQ(again.Guns, r.Guns);
        EXPECT_EQ(again.Gold, r.Gold);
        EXPECT_EQ(again.XLoc, r.XLoc);
    }
}

}  // namespace
