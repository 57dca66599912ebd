// The daily lottery: the prize of six draws, the offer, the six windows
// opening one after the other, and the lottery mark.
#include "game_test_util.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The six numbers the windows are to show (1 to 6 each).
void ScriptNumbers(const std::vector<int>& numbers)
{
    // ScriptDraws takes the raw draws counted from 0, so a window showing 3 is queued as draw 2.
    std::vector<int> draws;
    for (int n : numbers)
        draws.push_back(n - 1);
    ScriptDraws(draws);
}

// The prize, in thousands, is the highest number drawn at least three times, multiplied by 10 for
// each copy beyond three. Three 4s pay 4; five 4s pay 4 × 10 × 10 = 400; six 6s pay 6000. Pairs
// pay nothing, and 6,6,6,1,1,1 pays 6, the higher triple.
TEST(LotteryPrize, HighestTripleTimesTenPerExtraCopy)
{
    struct Case {
        std::vector<int> Draws;
        int Thousands;
    };
    for (const Case& c : std::vector<Case>{
             {{2, 2, 2, 5, 5, 5}, 5},
             {{3, 3, 3, 3, 1, 2}, 30},
             {{6, 6, 6, 6, 6, 6}, 6000},
             {{1, 2, 3, 4, 5, 6}, 0},
             {{5, 1, 3, 2, 6, 1}, 0},
             {{1, 4, 1, 2, 1, 3}, 1},
             {{6, 6, 6, 1, 1, 1}, 6},
             {{4, 2, 4, 4, 4, 4}, 400},
             {{1, 1, 1, 1, 1, 1}, 1000},
             {{2, 2, 5, 5, 6, 6}, 0},
         }) {
        int draws[6];
        std::copy(c.Draws.begin(), c.Draws.end(), draws);
        EXPECT_EQ(LotteryPrize(draws), c.Thousands)
            << c.Draws[0] << c.Draws[1] << c.Draws[2] << c.Draws[3] << c.Draws[4] << c.Draws[5];
    }
}

// Both lottery screens are written, the ANSI one and the plain one. TearDown restores the random
// source so scripted draws cannot reach the next test.
class DailyLottery : public testing::Test {
protected:
    GameFolder Dir;
    void SetUp() override
    {
        StartCaller(1);
        Game.Player = MakePlayer("John Smith", "Hook", "Black Pearl");
        WriteFileText("skavans.004", "ANSI LOTTERY SCREEN\r\n");
        WriteFileText("skavasc.004", "PLAIN LOTTERY SCREEN\r\n");
    }
    void TearDown() override { SetRandomSource(nullptr); }
};

const std::string Question = "Would you like to play the lottery? y/N: ";

// What the six windows show, opened in order: three rows of blanks, then
// the number on the middle row.
std::string Windows(const std::vector<int>& numbers)
{
    // The windows form two columns of three, at rows 4, 8 and 12 and columns 46 and 59. Each has
    // three 11-column rows blanked before its number is printed on the middle row.
    const int rows[6] = {4, 8, 12, 4, 8, 12};
    const int cols[6] = {46, 46, 46, 59, 59, 59};
    std::string blanks(11, ' ');
    std::string out;
    for (int i = 0; i < 6; i++) {
        out += Place(rows[i], cols[i]) + blanks + Place(rows[i] + 1, cols[i]) + blanks + Place(rows[i] + 2, cols[i]) +
               blanks + "\r\n" + Place(rows[i] + 1, cols[i]) + " $" + std::to_string(numbers[i]) + ",000";
    }
    return out + "\r\n";
}

TEST_F(DailyLottery, PlayingOpensTheWindowsInOrderAndPays)
{
    struct Case {
        std::vector<int> Numbers;
        double Gold, GoldAfter;
        std::string Result;
    };
    // A play costs $5 and the prize is added in thousands: 500 gold winning $5,000 ends at 5495. A
    // loss with exactly $5 on board ends at 0. A 6000-thousand prize is shown as "$6000,000".
    for (const Case& c : std::vector<Case>{
             {{2, 2, 2, 5, 5, 5}, 500, 5495, "You won $5,000!"},
             {{3, 3, 3, 3, 1, 2}, 500, 30495, "You won $30,000!"},
             {{6, 6, 6, 6, 6, 6}, 500, 6000495, "You won $6000,000!"},
             {{1, 2, 3, 4, 5, 6}, 500, 495, "Sorry...better luck next time!"},
             {{6, 5, 4, 3, 2, 1}, 5, 0, "Sorry...better luck next time!"},
         }) {
        SCOPED_TRACE(c.Result);
        StartCaller(1);
        Game.Player = MakePlayer("John Smith", "Hook", "Black Pearl");
        Game.Player.Gold = c.Gold;
        ScriptNumbers(c.Numbers);
        ScriptKeys({"y", "\r"});
        int64_t start = Fake.Millis;
        Lottery();
        EXPECT_FALSE(Script.Overrun);
        EXPECT_TRUE(Script.Chunks.empty());
        EXPECT_TRUE(Draws.empty());
        // Each of the six draws asks for a number out of 6.
        EXPECT_EQ(Asked, std::vector<int>(6, 6));
        EXPECT_EQ(LotteryMark(Game.Player), 'X');
        EXPECT_DOUBLE_EQ(Game.Player.Gold, c.GoldAfter);
        // Four steps of 200 ms per window, and one more at the end.
        EXPECT_EQ(Fake.Millis - start, 25 * 200);

        std::string plain = Plain(Fake.LineOut);
        std::string expected = "ANSI LOTTERY SCREEN\r\n" + Place(19, 20) + Question + "Y\r\n" + Windows(c.Numbers) +
                               Place(20, 20) + c.Result + "\r\n" + Place(21, 20) + "Press <RETURN> to continue.";
        EXPECT_NE(plain.find(expected), std::string::npos) << plain;
        EXPECT_NE(Fake.LineOut.find(AnsiColour(7, 0, 0) + std::string(11, ' ')), std::string::npos);
        EXPECT_NE(Fake.LineOut.find(AnsiColour(0, 14, 0) + c.Result.substr(0, 5)), std::string::npos);
    }
}

TEST_F(DailyLottery, OfferDeclinedOrNotMade)
{
    struct Case {
        const char* Name;
        uint8_t Graphics;
        double Gold;
        std::vector<std::string> Keys;
        std::string Shown;   // empty: nothing at all
    };
    // Less than $5 on board means no offer and no output at all. Any answer but Y declines and is
    // echoed as typed. Line mode clears the screen with a form feed and prints the plain screen
    // without cursor placement.
    for (const Case& c : std::vector<Case>{
             {"no", 1, 500, {"n"}, "ANSI LOTTERY SCREEN\r\n" + Place(19, 20) + Question + "N\r\n"},
             {"any key but Y", 1, 500, {"\r"}, Place(19, 20) + Question + "\r\r\n"},
             {"line mode shows the plain screen", 0, 500, {"n"}, "\x0cPLAIN LOTTERY SCREEN\r\n" + Question + "N\r\n"},
             {"less than $5 on board: no offer at all", 1, 4.99, {}, ""},
         }) {
        SCOPED_TRACE(c.Name);
        StartCaller(c.Graphics);
        Game.Player = MakePlayer("John Smith", "Hook", "Black Pearl");
        Game.Player.Gold = c.Gold;
        ScriptNumbers({});
        ScriptKeys({});
        // The case's keys go straight onto the script, so the no-offer case queues none and any
        // key read would be an overrun.
        Script.Chunks.assign(c.Keys.begin(), c.Keys.end());
        Lottery();
        EXPECT_FALSE(Script.Overrun);
        EXPECT_TRUE(Script.Chunks.empty());
        EXPECT_TRUE(Asked.empty()) << "no draw";
        EXPECT_EQ(LotteryMark(Game.Player), '-');
        EXPECT_DOUBLE_EQ(Game.Player.Gold, c.Gold);
        std::string plain = Plain(Fake.LineOut);
        if (c.Shown.empty()) {
            EXPECT_EQ(Fake.LineOut, "");
        } else {
            // Only the tail of the plain output is compared, and min keeps the cut inside output
            // shorter than the expected text.
            EXPECT_EQ(plain.substr(plain.size() - std::min(plain.size(), c.Shown.size())), c.Shown) << plain;
        }
    }
}

// An answer typed ahead of the question is taken at once. The question is never finished, and the
// echoed Y leads straight into the windows.
TEST_F(DailyLottery, AnAnswerTypedDuringTheScreenIsTaken)
{
    ScriptNumbers({1, 2, 3, 4, 5, 6});
    ScriptKeys({"\r"});
    FakeTypeLine("y");   // typed before the question is written
    Lottery();
    EXPECT_FALSE(Script.Overrun);
    EXPECT_EQ(LotteryMark(Game.Player), 'X');
    std::string plain = Plain(Fake.LineOut);
    EXPECT_EQ(plain.find(Question), std::string::npos) << "the question is cut short";
    EXPECT_NE(plain.find("Y\r\n" + Windows({1, 2, 3, 4, 5, 6})), std::string::npos) << plain;
}

// When the ANSI screen is missing, a file-not-found line is printed and the question is still
// asked at its usual place.
TEST_F(DailyLottery, MissingScreenIsReportedAndTheOfferStands)
{
    std::remove("skavans.004");
    ScriptNumbers({});
    ScriptKeys({"n"});
    Lottery();
    std::string plain = Plain(Fake.LineOut);
    EXPECT_NE(plain.find("Error :2 File Not Found...\r\n" + Place(19, 20) + Question + "N\r\n"), std::string::npos)
        << plain;
}

}  // namespace
