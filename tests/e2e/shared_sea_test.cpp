// Two nodes on one sea at the same time: what one of them does to the other's
// ship while its caller plays stays done when he quits, and a node whose
// local screen takes no output does not keep the others out of the files.
#include <cstdlib>
#include <thread>

#include "harness/Harness.h"

namespace {

// Anne, online, is attacked on her own square by Flint and loses everything
// on board; then she quits. Her save must not give the gold back.
TEST(SharedSea, ARobbedDefenderOnlineKeepsTheLossWhenSheQuits)
{
    GameFolder dir;
    WriteConfig(dir);
    PlayerRecord anne = NewPlayer("Anne Bonny", "Anne", "Revenge", 3, 3);
    anne.Gold = 10000;
    anne.Crew = 0;
    anne.Guns = 0;
    LotteryMark(anne) = 'X';
    // A strength of 2000 against 1: the battle is his but for a chance of
    // about one in four thousand.
    PlayerRecord flint = NewPlayer("John Smith", "Flint", "Walrus", 3, 3);
    flint.Gold = 1000;
    flint.Crew = 1000;
    flint.Guns = 1000;
    LotteryMark(flint) = 'X';
    WritePlayers(dir, {anne, flint});
    ShipsFile ships;
    for (int i = 0; i < ShipCount; i++)
        ships.Ship[i] = TreasureShip{12, 12, 0, 10};
    WriteShips(dir, ships);
    WriteDayFile(dir, DayFile{2026, 12, 12, 6, 13, 13});

    Dorinfo d;
    d.First = "ANNE";
    d.Last = "BONNY";
    WriteDorinfo(dir, d);
    Session her;
    ASSERT_TRUE(ReachPrompt(her, dir, "Your command:"));

    WriteDorinfo(dir, Dorinfo{});
    Session him;
    ASSERT_TRUE(ReachPrompt(him, dir, "Your command:"));
    Type(him, Side::Caller, "a");
    ASSERT_TRUE(WaitText(him, Side::Caller, "Attack Anne? (y/N)"));
    Type(him, Side::Caller, "y");
    ASSERT_TRUE(WaitText(him, Side::Caller, "We won!"));
    ASSERT_TRUE(WaitText(him, Side::Caller, "Press <RETURN> to continue."));
    Type(him, Side::Caller, "\r");
    ASSERT_TRUE(WaitRaw(him, Side::Caller, "Your command:", 2));
    Quit(him);

    Quit(her);
    std::vector<PlayerRecord> all = ReadPlayers(dir);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Gold, 0) << "Anne's gold came back";
    EXPECT_EQ(all[0].Afloat, 0) << "Anne's ship came back afloat";
    EXPECT_EQ(all[1].Gold, 11000);
    EXPECT_EQ(all[0].Gold + all[1].Gold, 11000) << "the gold on the sea";
}

// Flint plays across midnight on the month's end; Anne starts just after
// it, which runs the new day and the month's reset. Then Flint switches to
// line mode (which writes his record, the ships and the Armada) and quits:
// the reset, the refill and the new day's sea must stand.
TEST(SharedSea, APlayerOnlineAcrossTheMonthsEndKeepsTheNewDay)
{
    GameFolder dir;
    WriteConfig(dir);
    PlayerRecord flint = NewPlayer("John Smith", "Flint", "Walrus", 3, 3);
    flint.Gold = 90000;
    flint.Buried = 40000;
    flint.Guns = 9;
    flint.Crew = 9;
    flint.TurnsLeft = 2;
    LotteryMark(flint) = 'X';
    PlayerRecord anne = NewPlayer("Anne Bonny", "Anne", "Revenge", 5, 5);
    LotteryMark(anne) = 'X';
    WritePlayers(dir, {flint, anne});
    ShipsFile ships;
    for (int i = 0; i < ShipCount; i++)
        ships.Ship[i] = TreasureShip{12, 12, 0, 10};
    WriteShips(dir, ships);
    WriteDayFile(dir, DayFile{2026, 12, 31, 4, 13, 13});

    WriteDorinfo(dir, Dorinfo{});
    Session him;
    Launch late = CallerSkav({"/N"});
    late.StartTime = "2026-12-31 23:59:40";
    ASSERT_TRUE(PassTitle(him, dir, late));
    ASSERT_TRUE(WaitText(him, Side::Caller, "Your command:"));

    Dorinfo d;
    d.First = "ANNE";
    d.Last = "BONNY";
    WriteDorinfo(dir, d);
    Session her;
    Launch early = CallerSkav({"/N"});
    early.StartTime = "2027-01-01 00:00:30";
    ASSERT_TRUE(PassTitle(her, dir, early));
    ASSERT_TRUE(WaitText(her, Side::Caller, "Would you like to play the lottery? y/N"));
    Type(her, Side::Caller, "n");
    ASSERT_TRUE(WaitText(her, Side::Caller, "Your command:"));
    std::string newShips = ReadFileIn(dir, "SKAVSHIP.DAT");
    std::string newDay = ReadFileIn(dir, "SKAV.DAY");
    ASSERT_NE(newShips, std::string()) << "the new day wrote no ships";
    ASSERT_EQ(LinesIn(dir, "SKAV.DAY")[0], "2027");

    Type(him, Side::Caller, "x");
    ASSERT_TRUE(WaitText(him, Side::Caller, "Command:"));
    Quit(him);
    Quit(her);

    std::vector<PlayerRecord> all = ReadPlayers(dir);
    ASSERT_EQ(all.size(), 2u);
    const PlayerRecord& r = all[0];
    EXPECT_EQ(r.Gold, 500) << "the month's reset";
    EXPECT_EQ(r.Buried, 500) << "the month's reset";
    EXPECT_EQ(r.Guns, 5);
    EXPECT_EQ(r.Crew, 5);
    EXPECT_EQ(r.TurnsLeft, 15) << "the new day's turns";
    EXPECT_EQ(AnsiMark(r), 'X') << "his own change, line mode, stands too";
    EXPECT_EQ(ReadFileIn(dir, "SKAVSHIP.DAT"), newShips) << "yesterday's treasure ships came back";
    EXPECT_EQ(ReadFileIn(dir, "SKAV.DAY"), newDay) << "yesterday's Armada came back";
}

// Node A removes thousands of idle players while nobody reads its local
// screen; node B starts meanwhile and needs the same lock. B must get it
// long before its lock wait (30 s) runs out.
TEST(SharedSea, ALocalScreenThatTakesNoOutputKeepsNoLock)
{
    GameFolder dir;
    WriteConfig(dir);
    std::vector<PlayerRecord> idle;
    for (int i = 0; i < 5000; i++) {
        std::string id = std::to_string(i);
        PlayerRecord r = NewPlayer("Gone Sailor " + id, "Gone" + id, "Wreck " + id);
        r.DaysIdle = 400;
        idle.push_back(r);
    }
    WritePlayers(dir, idle);
    WriteDayFile(dir, DayFile{2026, 12, 12, 6, 13, 13});

    WriteDorinfo(dir, Dorinfo{});
    Session a;
    ASSERT_TRUE(PassTitle(a, dir, CallerSkav({"/N"})));
    // From here on nothing reads a's screens (a wait on a would read them):
    // its removal notices fill the local one. It is given time to get there,
    // more in the slow builds.
    const char* scale = std::getenv("SKAV_E2E_TIME_SCALE");
    int times = scale && std::atoi(scale) > 0 ? std::atoi(scale) : 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(700 * times));

    Dorinfo d;
    d.First = "ANNE";
    d.Last = "BONNY";
    WriteDorinfo(dir, d);
    Session b;
    ASSERT_TRUE(PassTitle(b, dir, CallerSkav({"/N"})));
    EXPECT_TRUE(WaitText(b, Side::Caller, "Enter an alias: ", std::chrono::seconds(40)));
    EXPECT_TRUE(b.Running) << "exit code " << b.ExitCode << "\n" << Describe(b);
    EXPECT_EQ(ReadPlayers(dir).size(), 0u) << "the idle players are gone";
}

}  // namespace
