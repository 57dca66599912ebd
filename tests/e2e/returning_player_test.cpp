// A player who has played before comes back on the same day: the game takes
// the record, the ships and the day file as they stand and shows the ship's
// figures in the frame.
#include "harness/Harness.h"

namespace {

TEST(ReturningPlayer, SeesTheShipAsTheFilesHoldIt)
{
    GameFolder dir;
    WriteConfig(dir);
    Dorinfo d;
    d.Security = "100";
    WriteDorinfo(dir, d);
    PlayerRecord flint = NewPlayer("John Smith", "Flint", "Walrus", 7, 9);
    flint.Guns = 3;
    flint.Crew = 8;
    flint.TurnsLeft = 11;
    flint.DaysIdle = 4;
    LotteryMark(flint) = 'X';  // played the lottery today already
    WritePlayers(dir, {NewPlayer("Anne Bonny", "Anne", "Revenge", 2, 2), flint});
    ShipsFile ships;
    for (int i = 0; i < ShipCount; i++)
        ships.Ship[i] = TreasureShip{2, static_cast<int16_t>(i + 1), 0, 10};
    WriteShips(dir, ships);
    // The day file says today (a Saturday), so no new day begins.
    WriteDayFile(dir, DayFile{2026, 12, 12, 6, 13, 13});

    Session s;
    ASSERT_TRUE(Start(s, dir, CallerSkav({"/N"})));
    ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
    Type(s, Side::Caller, "\r");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 13, "Your command:"));

    struct Figure {
        int Col;
        const char* Text;
        int Fg;
    };
    for (const Figure& f : {Figure{13, "7,9 ", 11}, Figure{27, "11 ", 10}, Figure{37, "8 ", 11},
                            Figure{47, "3 ", 11}, Figure{52, "Your command:", 15}}) {
        EXPECT_EQ(TextAt(s.Caller, 13, f.Col, static_cast<int>(std::string(f.Text).size())), f.Text)
            << "column " << f.Col << "\n"
            << Describe(s);
        EXPECT_EQ(CellAt(s.Caller, 13, f.Col).Fg, f.Fg) << "column " << f.Col;
        EXPECT_EQ(CellAt(s.Caller, 13, f.Col).Bg, 3) << "column " << f.Col;
    }
    EXPECT_EQ(CountRaw(s.Caller, "Enter an alias"), 0u) << Describe(s);

    Type(s, Side::Caller, "q");
    ASSERT_TRUE(WaitText(s, Side::Caller, "Want to see the high score list? (y/N)"));
    Type(s, Side::Caller, "n");
    ASSERT_TRUE(WaitExit(s));
    EXPECT_EQ(s.ExitCode, 0) << Describe(s);

    std::vector<PlayerRecord> players = ReadPlayers(dir);
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].Alias.Str(), "Anne");
    EXPECT_EQ(players[1].Alias.Str(), "Flint");
    EXPECT_EQ(players[1].TurnsLeft, 11);
    EXPECT_EQ(players[1].DaysIdle, 0) << "reaching the command loop resets the idle days";
    EXPECT_EQ(players[1].XLoc, 7);
    EXPECT_EQ(players[1].YLoc, 9);
}

}  // namespace
