// SKAV.CFG, the number readers, SKAV.DAY and the splitting of text files
// into lines.
#include "records/Records.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// Compares the twelve values SKAV.CFG holds, in file order, with EXPECT so every mismatch in a
// case is shown.
void ExpectSameConfig(const GameConfig& got, const GameConfig& want)
{
    EXPECT_EQ(got.DropDir, want.DropDir);
    EXPECT_EQ(got.HighScoreFile, want.HighScoreFile);
    EXPECT_EQ(got.HireCrewPrice, want.HireCrewPrice);
    EXPECT_EQ(got.FireCrewPrice, want.FireCrewPrice);
    EXPECT_EQ(got.CrewDeathReward, want.CrewDeathReward);
    EXPECT_EQ(got.BuyGunPrice, want.BuyGunPrice);
    EXPECT_EQ(got.SellGunPrice, want.SellGunPrice);
    EXPECT_EQ(got.LostGunReward, want.LostGunReward);
    EXPECT_EQ(got.TurnsPerDay, want.TurnsPerDay);
    EXPECT_EQ(got.ExtraTurnPrice, want.ExtraTurnPrice);
    EXPECT_EQ(got.SysopLevel, want.SysopLevel);
    EXPECT_EQ(got.NewPlayerFlags, want.NewPlayerFlags);
}

// Twelve values, none of them a default.
const char* const Bare =
    "C:\\BBS\\NODE1\\\r\n"
    "HIGH.TXT\r\n"
    "1500\r\n"
    "250.5\r\n"
    "600\r\n"
    "2500\r\n"
    "1200\r\n"
    "700\r\n"
    "20\r\n"
    "4000\r\n"
    "100\r\n"
    "X---------------\r\n";

// The values the twelve lines of Bare must give, in order: drop directory, high-score file, six
// prices and rewards, turns per day, extra turn price, sysop level, new player flags.
GameConfig BareValues()
{
    GameConfig c;
    c.DropDir = "C:\\BBS\\NODE1\\";
    c.HighScoreFile = "HIGH.TXT";
    c.HireCrewPrice = 1500;
    c.FireCrewPrice = 250.5;
    c.CrewDeathReward = 600;
    c.BuyGunPrice = 2500;
    c.SellGunPrice = 1200;
    c.LostGunReward = 700;
    c.TurnsPerDay = 20;
    c.ExtraTurnPrice = 4000;
    c.SysopLevel = 100;
    c.NewPlayerFlags = "X---------------";
    return c;
}

// The bare text with line n (from 1) replaced.
std::string BareWithLine(int n, const std::string& line)
{
    // SplitTextLines drops the CR LF and JoinTextLines puts it back. For example, BareWithLine(9,
    // "15 ") replaces "20", the turns-per-day line.
    std::vector<std::string> lines = SplitTextLines(Bare);
    lines[static_cast<size_t>(n - 1)] = line;
    return JoinTextLines(lines);
}

struct ConfigCase {
    const char* Name;
    std::string Text;
    // Applied to a default GameConfig whose DropDir is "/default/", so only what the text sets
    // needs to be written.
    std::function<void(GameConfig&)> Expect;  // changes from the defaults
};

// In the comments case, a line holding a semicolon anywhere is skipped whole: "700 ; reward" is
// dropped and the next "700" is the reward. Only empty lines are skipped as blank, since "   "
// still counts as a value.
TEST(Config, ParsesTheFileFormat)
{
    // longLine exceeds the 255 characters a line counts by. lateSemicolon puts its ';' at position
    // 261, past that limit, so the line is read as a value of 255 'E's, not as a comment.
    const std::string longLine(300, 'D');
    const std::string lateSemicolon = std::string(260, 'E') + ";";
    const std::vector<ConfigCase> cases = {
        {"bare twelve lines", Bare, [](GameConfig& c) { c = BareValues(); }},
        {"comments and blank lines between the values",
         "; SKAV.CFG\r\n\r\nC:\\BBS\\NODE1\\\r\n;\r\nHIGH.TXT\r\n  ; prices\r\n1500\r\n250.5\r\n\r\n"
         "600\r\n2500\r\n1200\r\n700 ; reward\r\n700\r\n20\r\n4000\r\n100\r\nX---------------\r\n"
         "; trailing comment\r\n",
         [](GameConfig& c) { c = BareValues(); }},
        {"LF line ends", "C:\\BBS\\NODE1\\\nHIGH.TXT\n1500\n250.5\n600\n2500\n1200\n700\n20\n4000\n"
                         "100\nX---------------",
         [](GameConfig& c) { c = BareValues(); }},
        {"lines after the twelfth are not read", std::string(Bare) + "junk\r\n99\r\n",
         [](GameConfig& c) { c = BareValues(); }},
        {"ends after five values", "/bbs/\r\nHS.ASC\r\n1\r\n2\r\n3\r\n",
         [](GameConfig& c) {
             // Values past the fifth keep their defaults, because the text ends there.
             c.DropDir = "/bbs/";
             c.HighScoreFile = "HS.ASC";
             c.HireCrewPrice = 1;
             c.FireCrewPrice = 2;
             c.CrewDeathReward = 3;
         }},
        {"only comments", ";a\r\n\r\n;b\r\n", [](GameConfig&) {}},
        {"empty text", "", [](GameConfig&) {}},
        {"^Z ends the text", "/bbs/\r\nHS.ASC\r\n1\r\n2\r\n3\r\n4\x1A" "5\r\n6\r\n",
         [](GameConfig& c) {
             c.DropDir = "/bbs/";
             c.HighScoreFile = "HS.ASC";
             c.HireCrewPrice = 1;
             c.FireCrewPrice = 2;
             c.CrewDeathReward = 3;
             // "4\x1A5" yields 4: ^Z ends the text mid-line, so neither 5 nor 6 is read.
             c.BuyGunPrice = 4;
         }},
        {"a trailing blank makes 15 unreadable", BareWithLine(9, "15 "),
         [](GameConfig& c) { c = BareValues(); c.TurnsPerDay = 0; }},
        {"leading blanks are allowed", BareWithLine(9, "  \t16"),
         [](GameConfig& c) { c = BareValues(); c.TurnsPerDay = 16; }},
        {"40000 does not fit 16 bits", BareWithLine(9, "40000"),
         [](GameConfig& c) { c = BareValues(); c.TurnsPerDay = 0; }},
        {"32767 fits", BareWithLine(9, "32767"),
         [](GameConfig& c) { c = BareValues(); c.TurnsPerDay = 32767; }},
        {"-32768 fits", BareWithLine(11, "-32768"),
         [](GameConfig& c) { c = BareValues(); c.SysopLevel = -32768; }},
        {"-32769 does not", BareWithLine(11, "-32769"),
         [](GameConfig& c) { c = BareValues(); c.SysopLevel = 0; }},
        {"sysop level -1", BareWithLine(11, "-1"),
         [](GameConfig& c) { c = BareValues(); c.SysopLevel = -1; }},
        {"a real with an exponent", BareWithLine(3, "1e3"),
         [](GameConfig& c) { c = BareValues(); c.HireCrewPrice = 1000; }},
        {"letters give 0", BareWithLine(3, "abc"),
         [](GameConfig& c) { c = BareValues(); c.HireCrewPrice = 0; }},
        {"blanks alone are a value, and give 0", BareWithLine(10, "   "),
         [](GameConfig& c) { c = BareValues(); c.ExtraTurnPrice = 0; }},
        {"a negative price is kept", BareWithLine(6, "-2000"),
         [](GameConfig& c) { c = BareValues(); c.BuyGunPrice = -2000; }},
        {"a price is held as a 6-byte real", BareWithLine(4, "0.1"),
         [](GameConfig& c) { c = BareValues(); c.FireCrewPrice = Real6Round(0.1); }},
        {"20 flag characters keep the first 16", BareWithLine(12, "X--------------XYYYY"),
         [](GameConfig& c) { c = BareValues(); c.NewPlayerFlags = "X--------------X"; }},
        {"short flags are kept short", BareWithLine(12, "X-"),
         [](GameConfig& c) { c = BareValues(); c.NewPlayerFlags = "X-"; }},
        {"an overlong line counts by its first 255 characters", BareWithLine(1, longLine),
         [](GameConfig& c) { c = BareValues(); c.DropDir = std::string(255, 'D'); }},
        {"a semicolon beyond 255 characters is not seen", BareWithLine(2, lateSemicolon),
         [](GameConfig& c) { c = BareValues(); c.HighScoreFile = std::string(255, 'E'); }},
        {"a lone CR stays in the line", BareWithLine(9, "15\r"),
         [](GameConfig& c) { c = BareValues(); c.TurnsPerDay = 0; }},
    };
    // got and want both start from the same default with DropDir set, so any field the text never
    // reaches is checked against that default.
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.Name);
        GameConfig got;
        got.DropDir = "/default/";
        ParseConfig(c.Text, got);
        GameConfig want;
        want.DropDir = "/default/";
        c.Expect(want);
        ExpectSameConfig(got, want);
    }
}

// A default config writes twelve CR LF lines, with only DropDir taken from c.
TEST(Config, FormatsTheDefaultFile)
{
    GameConfig c;
    c.DropDir = "/games/skav/";
    EXPECT_EQ(FormatConfig(c),
              "/games/skav/\r\n"
              "SKAVHIGH.ASC\r\n"
              "1000\r\n"
              "500\r\n"
              "500\r\n"
              "2000\r\n"
              "1000\r\n"
              "500\r\n"
              "15\r\n"
              "5000\r\n"
              "32000\r\n"
              "----------------\r\n");
}

// Reals are written as whole numbers, rounded: 250.75 gives "251", and -0.25 gives "0", not "-0".
TEST(Config, FormatWritesWholeNumbersAndReadsBack)
{
    GameConfig c = BareValues();
    c.FireCrewPrice = 250.75;
    c.BuyGunPrice = -2000;
    c.SellGunPrice = -0.25;
    c.SysopLevel = -1;
    std::vector<std::string> lines = SplitTextLines(FormatConfig(c));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[3], "251");
    EXPECT_EQ(lines[5], "-2000");
    EXPECT_EQ(lines[6], "0");
    EXPECT_EQ(lines[10], "-1");

    // Set to exactly what was written, so the round trip can compare equal.
    c.FireCrewPrice = 251;
    c.SellGunPrice = 0;
    GameConfig back;
    ParseConfig(FormatConfig(c), back);
    ExpectSameConfig(back, c);
}

// ParseWholeNumber accepts optional leading blanks or tabs, one optional sign, then decimal digits
// and nothing after. Anything else, or a value outside long, gives 0: LONG_MAX passes, one more
// gives 0.
TEST(NumberReaders, WholeNumbers)
{
    const struct {
        const char* Text;
        long Value;
    } cases[] = {
        {"15", 15}, {"  15", 15}, {"\t15", 15}, {"15 ", 0}, {"-3", -3}, {"+3", 3},
        {"007", 7}, {"", 0}, {"   ", 0}, {"-", 0}, {"+-3", 0}, {"1.5", 0}, {"1e3", 0},
        {"0x10", 0}, {"- 3", 0}, {"9223372036854775807", LONG_MAX},
        {"9223372036854775808", 0}, {"-9223372036854775808", LONG_MIN},
        {"-9223372036854775809", 0}, {"99999999999999999999999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseWholeNumber(c.Text), c.Value) << '"' << c.Text << '"';
}

// Digits may stand on either side of the point alone ("5." and ".5"), and an exponent needs digits
// after its sign. A trailing blank, a comma, inf, nan, hex, or overflow like 1e400 all give 0.
TEST(NumberReaders, RealNumbers)
{
    const struct {
        const char* Text;
        double Value;
    } cases[] = {
        {"1000", 1000}, {"  250.5", 250.5}, {"-7.25", -7.25}, {"+5", 5}, {"1e3", 1000},
        {"2.5E+2", 250}, {"125e-3", 0.125}, {"5.", 5}, {".5", 0.5}, {"1e3 ", 0},
        {"", 0}, {".", 0}, {"e3", 0}, {"1e", 0}, {"1e+", 0}, {"abc", 0}, {"12abc", 0},
        {"1,5", 0}, {"inf", 0}, {"nan", 0}, {"0x10", 0}, {"--1", 0}, {"1e400", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseRealNumber(c.Text), c.Value) << '"' << c.Text << '"';
}

// All six lines must be whole numbers, the positions within 16 bits. On failure the function
// returns false and d keeps its earlier values.
TEST(DayFileText, ParsesSixNumbers)
{
    const struct {
        const char* Name;
        const char* Text;
        bool Ok;
    } cases[] = {
        {"CR LF", "1991\r\n5\r\n4\r\n0\r\n7\r\n-2\r\n", true},
        {"LF and no final line end", "1991\n5\n4\n0\n7\n-2", true},
        {"leading blanks", " 1991\r\n  5\r\n4\r\n0\r\n 7\r\n-2\r\n", true},
        {"extra lines are not read", "1991\r\n5\r\n4\r\n0\r\n7\r\n-2\r\nxyz\r\n", true},
        {"five lines", "1991\r\n5\r\n4\r\n0\r\n7\r\n", false},
        {"^Z before the sixth line", "1991\r\n5\r\n4\r\n0\r\n7\r\n\x1A-2\r\n", false},
        {"a trailing blank", "1991\r\n5\r\n4 \r\n0\r\n7\r\n-2\r\n", false},
        {"an empty line", "1991\r\n5\r\n\r\n0\r\n7\r\n-2\r\n", false},
        {"letters", "1991\r\n5\r\n4\r\n0\r\nX\r\n-2\r\n", false},
        {"a position beyond 16 bits", "1991\r\n5\r\n4\r\n0\r\n40000\r\n-2\r\n", false},
        {"a position below 16 bits", "1991\r\n5\r\n4\r\n0\r\n7\r\n-40000\r\n", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        DayFile d;
        // Preset to a value no text gives, to show a failed parse leaves it alone.
        d.Year = 1;
        bool ok = ParseDayFile(c.Text, d);
        EXPECT_EQ(ok, c.Ok);
        if (c.Ok) {
            EXPECT_EQ(d.Year, 1991);
            EXPECT_EQ(d.Month, 5);
            EXPECT_EQ(d.Day, 4);
            EXPECT_EQ(d.DayOfWeek, 0);
            EXPECT_EQ(d.ArmadaX, 7);
            EXPECT_EQ(d.ArmadaY, -2);
        } else {
            EXPECT_EQ(d.Year, 1);  // left as it was
            // ArmadaX is not set here, so 13 is what a fresh DayFile holds.
            EXPECT_EQ(d.ArmadaX, 13);
        }
    }
}

TEST(DayFileText, FormatsSixLines)
{
    DayFile d;
    d.Year = 2024;
    d.Month = 3;
    // Day 0 is written and read back unchanged, so the text form does not check ranges.
    d.Day = 0;
    d.DayOfWeek = 6;
    d.ArmadaX = 12;
    d.ArmadaY = -1;
    std::string text = FormatDayFile(d);
    EXPECT_EQ(text, "2024\r\n3\r\n0\r\n6\r\n12\r\n-1\r\n");
    DayFile back;
    ASSERT_TRUE(ParseDayFile(text, back));
    EXPECT_EQ(back.Day, 0);
    EXPECT_EQ(back.ArmadaY, -1);
}

// CR LF or LF ends a line, and a lone CR stays in the line: "a\r\r\n" gives "a\r". A final line
// end adds no empty line, and ^Z ends the text wherever it appears.
TEST(TextLines, SplitsOnLineEnds)
{
    using Lines = std::vector<std::string>;
    const struct {
        const char* Name;
        std::string Text;
        Lines Want;
    } cases[] = {
        {"empty text", "", {}},
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"LF alone", "one\ntwo\n", {"one", "two"}},
        {"mixed", "one\r\ntwo\nthree\r\n", {"one", "two", "three"}},
        {"no final line end", "one\r\ntwo", {"one", "two"}},
        {"empty lines are kept", "one\r\n\r\n\ntwo\r\n", {"one", "", "", "two"}},
        {"a single line end", "\r\n", {""}},
        {"a lone CR stays in the line", "a\rb\r\n", {"a\rb"}},
        {"CR before CR LF", "a\r\r\n", {"a\r"}},
        {"CR at the very end", "a\r", {"a\r"}},
        {"^Z ends the text", "one\r\ntwo\x1Athree\r\n", {"one", "two"}},
        {"^Z after a line end", "one\r\n\x1A", {"one"}},
        {"^Z first", "\x1Aone\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SplitTextLines(c.Text), c.Want);
    }
}

TEST(TextLines, JoinEndsEveryLineWithCrLf)
{
    // Every line, the last included, gets CR LF, and an empty list gives an empty string.
    EXPECT_EQ(JoinTextLines({"one", "", "two"}), "one\r\n\r\ntwo\r\n");
    EXPECT_EQ(JoinTextLines({}), "");
}

}  // namespace
