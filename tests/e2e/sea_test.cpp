// Sailing and fighting as a caller sees it: the edges of the sea and the
// date line, a sinking by the Spanish Armada, and battles against another
// player, each with the files they leave behind.
//
// The game seeds its random source from the clock. These runs stop the clock
// at a fixed moment, so every run draws the same numbers: the outcome of the
// Armada's draw and of the battles is known for the moment chosen.
#include "harness/Harness.h"

namespace {

// The moment the clock stands at. At this moment the Armada's draw sinks the
// ship, and a strength of 20 against 1 wins the battle (and 1 against 20
// loses it). Should the draws before them change, pick another moment.
constexpr const char* Moment = "2026-12-12 10:00:30";

// A caller on COM1 with the clock standing still at Moment.
Launch StillClock()
{
    Launch how = CallerSkav({"/N"});
    how.Env.push_back(std::string("FAKETIME=") + Moment);
    return how;
}

// Flint, who has played today already: no new day, no lottery, ANSI. The
// Armada lies at the square the day file gives; the treasure ships lie far
// off at (12, 12).
struct Sea {
    GameFolder Dir;
    PlayerRecord Flint = NewPlayer("John Smith", "Flint", "Walrus");
    PlayerRecord Anne = NewPlayer("Anne Bonny", "Anne", "Revenge", 9, 9);
    int16_t ArmadaX = 7, ArmadaY = 7;

    Sea()
    {
        WriteConfig(Dir);
        WriteDorinfo(Dir, Dorinfo{});
        LotteryMark(Flint) = 'X';
    }

    void Write()
    {
        WritePlayers(Dir, {Anne, Flint});
        ShipsFile ships;
        for (int i = 0; i < ShipCount; i++)
            ships.Ship[i] = TreasureShip{12, 12, 0, 10};
        WriteShips(Dir, ships);
        WriteDayFile(Dir, DayFile{2026, 12, 12, 6, ArmadaX, ArmadaY});
    }
};

// Command prompts the caller has seen in this session.
size_t Prompts = 0;

// The next command prompt: the panel has been drawn once more.
::testing::AssertionResult NextPrompt(Session& s)
{
    return WaitRaw(s, Side::Caller, "Your command:  ", ++Prompts);
}

::testing::AssertionResult ReachPrompt(Session& s, const Sea& sea)
{
    auto passed = PassTitle(s, sea.Dir, StillClock());
    if (!passed)
        return passed;
    Prompts = 0;
    return NextPrompt(s);
}

// The text stands on the row from the column on.
::testing::AssertionResult Shows(Session& s, int row, int col, const std::string& text)
{
    std::string shown = TextAt(s.Caller, row, col, static_cast<int>(text.size()));
    if (shown == text)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << row << ", column " << col << ": \"" << shown
                                         << "\", expected \"" << text << "\"\n"
                                         << Describe(s);
}

bool LogHas(const GameFolder& dir, const std::string& entry)
{
    for (const std::string& line : LinesIn(dir, "SKAV.LOG"))
        if (line.size() >= 8 && line.substr(8) == entry)
            return true;
    return false;
}

TEST(Sea, EdgesAndTheDateLine)
{
    struct Step {
        const char* Key;
        const char* Message;   // on the message line or report line 2
        int Row;
        const char* Position;  // the figure at row 13, column 13
        int Turns;
    };
    struct Case {
        int16_t X, Y;
        std::vector<Step> Steps;
    };
    const std::string globe = "Globe circumnavigated...the world IS ROUND!!!";
    const Case cases[] = {
        {13, 13,
         {{"n", "Unable to move farther NORTH.", 18, "13,13", 15},
          {"e", globe.c_str(), 15, "13,1 ", 14},
          {"w", globe.c_str(), 15, "13,13", 13}}},
        {1, 1,
         {{"s", "Unable to move farther SOUTH.", 18, "1,1 ", 15},
          {"w", globe.c_str(), 15, "1,13", 14},
          {"e", globe.c_str(), 15, "1,1 ", 13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.X) + "," + std::to_string(c.Y));
        Sea sea;
        sea.Flint.XLoc = c.X;
        sea.Flint.YLoc = c.Y;
        sea.Write();
        Session s;
        ASSERT_TRUE(ReachPrompt(s, sea));
        size_t globes = 0;
        for (const Step& step : c.Steps) {
            SCOPED_TRACE(std::string("key ") + step.Key);
            Type(s, Side::Caller, step.Key);
            if (step.Row == 18) {
                // The refusal waits for a key before the report is cleared.
                ASSERT_TRUE(WaitText(s, Side::Caller, " Press <RETURN> to continue. "));
                EXPECT_TRUE(Shows(s, 17, 3, "Beyond here be dragons!"));
                EXPECT_TRUE(Shows(s, 18, 3, step.Message));
                Type(s, Side::Caller, "\r");
            } else {
                ASSERT_TRUE(WaitRaw(s, Side::Caller, step.Message, ++globes));
            }
            ASSERT_TRUE(NextPrompt(s));
            // The message outlives the panel drawn after the move.
            if (step.Row == 15) {
                EXPECT_TRUE(Shows(s, 15, 3, step.Message));
            }
            EXPECT_TRUE(Shows(s, 13, 13, step.Position));
            EXPECT_TRUE(Shows(s, 13, 27, std::to_string(step.Turns) + " "));
        }
        Quit(s);
        std::vector<PlayerRecord> players = ReadPlayers(sea.Dir);
        ASSERT_EQ(players.size(), 2u);
        EXPECT_EQ(players[1].XLoc, c.X);
        EXPECT_EQ(players[1].YLoc, c.Y);
        EXPECT_EQ(players[1].TurnsLeft, 13);
    }
}

TEST(Sea, TheArmadaSinksTheShipAndItIsSavedAtOnce)
{
    Sea sea;
    sea.Flint.XLoc = 5;
    sea.Flint.YLoc = 5;
    sea.Flint.Gold = 1000;
    sea.Flint.Buried = 601;
    sea.Flint.Guns = 4;
    sea.Flint.Crew = 6;
    sea.ArmadaX = 6;
    sea.ArmadaY = 5;
    sea.Write();
    std::string shipsBefore = ReadFileIn(sea.Dir, "SKAVSHIP.DAT");
    Session s;
    ASSERT_TRUE(ReachPrompt(s, sea));
    Type(s, Side::Caller, "n");
    ASSERT_TRUE(WaitText(s, Side::Caller, "You escaped on a raft."));
    ASSERT_TRUE(WaitText(s, Side::Caller, " Press <RETURN> to continue. "));
    EXPECT_TRUE(Shows(s, 15, 3, "You have sighted THE SPANISH ARMADA!!"));
    EXPECT_TRUE(Shows(s, 17, 3, "Your ship has been sunk, your crew imprisoned and half of your gold"));
    EXPECT_TRUE(Shows(s, 18, 3, "has been confiscated for the king's treasury."));
    EXPECT_TRUE(Shows(s, 19, 3, "You escaped on a raft."));
    EXPECT_EQ(CellAt(s.Caller, 17, 3).Fg, 11);

    // While the caller reads, the sinking is in the files already.
    std::vector<PlayerRecord> players = ReadPlayers(sea.Dir);
    ASSERT_EQ(players.size(), 2u);
    const PlayerRecord& flint = players[1];
    EXPECT_EQ(flint.Alias.Str(), "Flint");
    EXPECT_EQ(flint.Afloat, 0);
    EXPECT_EQ(flint.Gold, 500);
    EXPECT_EQ(flint.Buried, 300.5);
    EXPECT_EQ(flint.Crew, 0);
    EXPECT_EQ(flint.TurnsLeft, 0);
    EXPECT_EQ(flint.Guns, 4);
    EXPECT_EQ(flint.XLoc, 6);
    EXPECT_EQ(players[0].Alias.Str(), "Anne");
    EXPECT_EQ(ReadFileIn(sea.Dir, "SKAVSHIP.DAT"), shipsBefore);
    EXPECT_EQ(LinesIn(sea.Dir, "SKAV.DAY"), (std::vector<std::string>{"2026", "12", "12", "6", "6", "5"}));
    EXPECT_TRUE(LogHas(sea.Dir, "Flint was sunk by the SPANISH ARMADA."));

    Type(s, Side::Caller, "\r");
    ASSERT_TRUE(NextPrompt(s));
    EXPECT_TRUE(Shows(s, 17, 3, "The Spanish Armada!"));
    EXPECT_TRUE(Shows(s, 13, 13, "6,5 "));
    EXPECT_TRUE(Shows(s, 13, 27, "0 "));
    EXPECT_TRUE(Shows(s, 13, 37, "0 "));
    EXPECT_TRUE(Shows(s, 13, 47, "4 "));

    // A sunk ship stays where it is.
    Type(s, Side::Caller, "s");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 15, "Sunken ships can't be moved."));
    Type(s, Side::Caller, "\r");
    ASSERT_TRUE(NextPrompt(s));
    Quit(s);
    EXPECT_EQ(ReadPlayers(sea.Dir)[1].XLoc, 6);
}

TEST(Sea, BattleAgainstAnotherPlayer)
{
    struct Case {
        const char* Name;
        uint16_t MyCrew, MyGuns, TheirCrew, TheirGuns;
        const char* Odds;
        std::vector<std::pair<int, std::string>> Rows;   // row, text from column 3
        double MyGold, TheirGold;
        uint8_t MyAfloat, TheirAfloat;
        uint16_t MyTurns, TheirTurns;
        const char* Log;
    };
    const Case cases[] = {
        {"won", 10, 10, 0, 0, "The odds in the battle are US: 20 to THEM: 1",
         {{17, " The odds in the battle are US: 20 to THEM: 1"}, {18, "We won!"}, {19, "We got their gold!"}}, 1200, 0, 1, 0, 15, 0, "Flint attacked Anne and won!"},
        {"lost", 0, 0, 10, 10, "The odds in the battle are US: 1 to THEM: 20",
         {{15, " They won!"}, {17, " They got our gold!"}}, 0, 1200, 0, 1, 0, 15, "Flint attacked Anne and lost!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Sea sea;
        sea.Flint.Crew = c.MyCrew;
        sea.Flint.Guns = c.MyGuns;
        sea.Anne.XLoc = sea.Flint.XLoc;
        sea.Anne.YLoc = sea.Flint.YLoc;
        sea.Anne.Crew = c.TheirCrew;
        sea.Anne.Guns = c.TheirGuns;
        sea.Anne.Gold = 700;
        sea.Write();
        Session s;
        ASSERT_TRUE(ReachPrompt(s, sea));
        ASSERT_TRUE(WaitRowText(s, Side::Caller, 17, "Anne commanding the Revenge"));
        Type(s, Side::Caller, "a");
        ASSERT_TRUE(WaitRowText(s, Side::Caller, 15, " Attack Anne? (y/N)"));
        EXPECT_TRUE(Shows(s, 15, 3, " Attack Anne? (y/N) "));
        EXPECT_EQ(CellAt(s.Caller, 15, 4).Fg, 11);
        Type(s, Side::Caller, "y");
        ASSERT_TRUE(WaitText(s, Side::Caller, " Press <RETURN> to continue. "));
        // The odds stand on row 17 until a loss overwrites them.
        EXPECT_EQ(CountRaw(s.Caller, c.Odds), 1u) << Describe(s);
        for (const auto& [row, text] : c.Rows)
            EXPECT_TRUE(Shows(s, row, 3, text));

        // Both records are written before the caller goes on.
        std::vector<PlayerRecord> players = ReadPlayers(sea.Dir);
        ASSERT_EQ(players.size(), 2u);
        EXPECT_EQ(players[0].Alias.Str(), "Anne");
        EXPECT_EQ(players[0].Gold, c.TheirGold);
        EXPECT_EQ(players[0].Afloat, c.TheirAfloat);
        EXPECT_EQ(players[0].TurnsLeft, c.TheirTurns);
        EXPECT_EQ(players[1].Alias.Str(), "Flint");
        EXPECT_EQ(players[1].Gold, c.MyGold);
        EXPECT_EQ(players[1].Afloat, c.MyAfloat);
        EXPECT_EQ(players[1].TurnsLeft, c.MyTurns);
        EXPECT_TRUE(LogHas(sea.Dir, c.Log));

        Type(s, Side::Caller, "\r");
        ASSERT_TRUE(NextPrompt(s));
        // A sunk ship no longer shows in the sightings; the loser cannot
        // attack again.
        Type(s, Side::Caller, "a");
        ASSERT_TRUE(WaitRaw(s, Side::Caller, c.MyAfloat ? "No one here to attack!" : "You're sunk...you can't attack."));
        ASSERT_TRUE(NextPrompt(s));
        Quit(s);
    }
}

}  // namespace

// With the sysop's status line on, the caller's screen is still cleared with
// the ANSI clear and home: terminals of the xterm kind ignore a form feed,
// and the panel would be drawn over what was there.
TEST(Sea, RedrawClearsTheCallersScreenWithTheAnsiClear)
{
    Sea sea;
    sea.Write();
    Session s;
    ASSERT_TRUE(ReachPrompt(s, sea));
    size_t before = s.Caller.Raw.size();
    Type(s, Side::Caller, "k");
    ASSERT_TRUE(NextPrompt(s));
    std::string after = s.Caller.Raw.substr(before);
    EXPECT_NE(after.find("\x1b[2J\x1b[H"), std::string::npos) << Describe(s);
    EXPECT_EQ(s.Caller.Raw.find('\x0c'), std::string::npos) << "a form feed reached the caller";
    Quit(s);
}
