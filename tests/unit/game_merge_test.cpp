// Saves that merge: the caller's changes laid over what other nodes wrote
// since his copy was read, one table per family of fields, then the same
// through the files.
#include "game_fixture.h"

namespace {

// Every merge case starts from this record. Base, the caller's copy, the file's copy and the
// expected result are separate copies of it, so each Change starts from 10000 gold, 2000 buried, 6
// guns, 6 crew and 9 turns.
PlayerRecord Base()
{
    PlayerRecord r = MakePlayer("John Smith", "Flint", "Walrus");
    r.Gold = 10000;
    r.Buried = 2000;
    r.Guns = 6;
    r.Crew = 6;
    r.TurnsLeft = 9;
    r.DaysIdle = 0;
    return r;
}

using Change = void (*)(PlayerRecord&);

// One three-way merge scenario. Each Change edits its own fresh copy of Base, so a case spells out
// only the fields that differ from it.
struct MergeCase {
    const char* What;
    Change Mine;    // what the caller did to his copy
    Change Others;  // what other nodes did to the file meanwhile
    Change Expect;  // applied to the base: the record written
};

// Runs one case. MergePlayer gets the untouched base, the caller's edited copy and the file's
// edited copy, and its result must equal Base with Expect applied. The turn argument tells the
// merge whether the file passed a new day or a month's end since the base was read; most cases
// leave it at DayTurn{}.
void Check(const MergeCase& c, const DayTurn& turn = DayTurn{})
{
    SCOPED_TRACE(c.What);
    PlayerRecord base = Base(), mine = Base(), now = Base(), want = Base();
    c.Mine(mine);
    c.Others(now);
    c.Expect(want);
    PlayerRecord got = MergePlayer(base, mine, now, turn);
    // Both records are compared as encoded bytes, so every field the file holds must match, flags
    // and alias included; the streamed fields only make a failure readable.
    uint8_t a[PlayerRecordSize], b[PlayerRecordSize];
    EncodePlayer(got, a);
    EncodePlayer(want, b);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a), sizeof a), std::string(reinterpret_cast<char*>(b), sizeof b))
        << "gold " << got.Gold << " buried " << got.Buried << " guns " << got.Guns << " crew " << got.Crew
        << " turns " << got.TurnsLeft << " afloat " << int(got.Afloat) << " at " << got.XLoc << "," << got.YLoc
        << " idle " << got.DaysIdle << " flags " << got.Flags.Str();
}

// The Change for a side that did nothing.
void None(PlayerRecord&) {}

// Counts merge by adding both sides' differences from base, then holding the sum within its
// limits. Robbery case: 10000 + (11000 - 10000) + (0 - 10000) = 1000 gold. Buried case: 2000 - 500
// - 1000 = 500. Guns when both add: 6 + 4 + 2 = 12, held at 10. Gold when both take away: 10000 -
// 6000 - 9000 = -5000, held at 0.
TEST(MergePlayer, AmountsTakeBothSidesChangesWithinTheLimits)
{
    GameFolder folder;
    FreshGame();
    const MergeCase cases[] = {
        {"robbed while he traded: the robbery and his sale both stand",
         [](PlayerRecord& r) { r.Gold += 1000; r.Guns -= 1; },
         [](PlayerRecord& r) { r.Gold = 0; r.Crew -= 2; r.Afloat = 0; r.TurnsLeft = 0; },
         [](PlayerRecord& r) { r.Gold = 1000; r.Guns -= 1; r.Crew -= 2; r.Afloat = 0; r.TurnsLeft = 0; }},
        {"only the other node changed them", None,
         [](PlayerRecord& r) { r.Gold = 0; r.Buried = 7; r.Guns = 1; },
         [](PlayerRecord& r) { r.Gold = 0; r.Buried = 7; r.Guns = 1; }},
        {"only he changed them", [](PlayerRecord& r) { r.Gold = 1; r.Buried = 12001; r.Crew = 10; }, None,
         [](PlayerRecord& r) { r.Gold = 1; r.Buried = 12001; r.Crew = 10; }},
        {"both add: guns and crew stop at 10",
         [](PlayerRecord& r) { r.Guns = 10; r.Crew = 9; },
         [](PlayerRecord& r) { r.Guns = 8; r.Crew = 8; },
         [](PlayerRecord& r) { r.Guns = 10; r.Crew = 10; }},
        {"both take away: nothing goes below 0",
         [](PlayerRecord& r) { r.Gold -= 6000; r.Guns = 1; r.TurnsLeft = 2; },
         [](PlayerRecord& r) { r.Gold -= 9000; r.Guns = 2; r.TurnsLeft = 0; },
         [](PlayerRecord& r) { r.Gold = 0; r.Guns = 0; r.TurnsLeft = 0; }},
        {"buried gold dug up on both sides", [](PlayerRecord& r) { r.Buried -= 500; r.Gold += 500; },
         [](PlayerRecord& r) { r.Buried -= 1000; },
         [](PlayerRecord& r) { r.Buried = 500; r.Gold += 500; }},
    };
    // SCOPED_TRACE in Check names the failing case.
    for (const MergeCase& c : cases)
        Check(c);
}

// Fields that are not counts do not add. A field changed on one side takes that side's value, and
// a field changed on both takes the caller's. The position acts as one field: in "moved on both
// sides" his X of 4 wins, and the file's Y of 9 is lost with it. Flags merge mark by mark, so
// marks in different places all stand.
TEST(MergePlayer, StatesTakeTheChangedSideAndHisWhenBothChanged)
{
    GameFolder folder;
    FreshGame();
    const MergeCase cases[] = {
        {"sunk by another node while he sailed: sunk, where he sailed to",
         [](PlayerRecord& r) { r.XLoc = 4; r.YLoc = 2; },
         [](PlayerRecord& r) { r.Afloat = 0; },
         [](PlayerRecord& r) { r.Afloat = 0; r.XLoc = 4; r.YLoc = 2; }},
        {"sunk by the Armada on his side", [](PlayerRecord& r) { r.Afloat = 0; }, None,
         [](PlayerRecord& r) { r.Afloat = 0; }},
        {"moved on the file only (the editor)", None, [](PlayerRecord& r) { r.XLoc = 9; },
         [](PlayerRecord& r) { r.XLoc = 9; }},
        {"moved on both sides: his move is the later", [](PlayerRecord& r) { r.XLoc = 4; },
         [](PlayerRecord& r) { r.YLoc = 9; }, [](PlayerRecord& r) { r.XLoc = 4; }},
        {"different marks on each side both stand", [](PlayerRecord& r) { AnsiMark(r) = 'X'; },
         [](PlayerRecord& r) { LotteryMark(r) = 'X'; r.Flags.Ch[4] = 'X'; },
         [](PlayerRecord& r) { AnsiMark(r) = 'X'; LotteryMark(r) = 'X'; r.Flags.Ch[4] = 'X'; }},
        {"the same mark on both sides: his", [](PlayerRecord& r) { r.Flags.Ch[2] = 'X'; },
         [](PlayerRecord& r) { r.Flags.Ch[2] = 'Y'; }, [](PlayerRecord& r) { r.Flags.Ch[2] = 'X'; }},
        {"a new alias from the editor stands", None, [](PlayerRecord& r) { r.Alias.Set("Kidd"); },
         [](PlayerRecord& r) { r.Alias.Set("Kidd"); }},
    };
    for (const MergeCase& c : cases)
        Check(c);
}

// The file went through the new day while the caller played (SKAV.DAY's date
// moved): the day's work stands, and what he did lies on top of it.
TEST(MergePlayer, TheNewDayAndTheMonthsResetStand)
{
    GameFolder folder;
    FreshGame();
    // Gives the day's refresh a known number of turns. SaveWorld's expected 15 relies on the same
    // setting in World.
    Game.Config.TurnsPerDay = 15;
    // Inside the month, the file's refreshed record replaces yesterday's, and his spent turns are
    // not taken from today's. In the first case his sinking, his robbery and his lottery mark do
    // not stand. The 500 on board comes out of the buried 2000, leaving 1500. In the second case
    // his move and his +3000 gold survive.
    const MergeCase sameMonth[] = {
        {"sunk and robbed yesterday: refloated, refilled, 500 on board from the buried gold",
         [](PlayerRecord& r) { r.Gold = 0; r.Afloat = 0; r.TurnsLeft = 0; LotteryMark(r) = 'X'; },
         [](PlayerRecord& r) { RefreshPlayer(r, false); },
         [](PlayerRecord& r) { RefreshPlayer(r, false); r.Gold = 500; r.Buried = 1500; }},
        {"yesterday's moves do not eat today's turns; his gains stay",
         [](PlayerRecord& r) { r.TurnsLeft = 2; r.XLoc = 5; r.Gold += 3000; },
         [](PlayerRecord& r) { RefreshPlayer(r, false); },
         [](PlayerRecord& r) { RefreshPlayer(r, false); r.XLoc = 5; r.Gold += 3000; }},
    };
    for (const MergeCase& c : sameMonth)
        Check(c, DayTurn{true, false});
    // Across a month's end his counts give way to the reset: his 90000 gold, 40000 buried and full
    // guns and crew vanish, while his move to Y = 1 stays. A robbery written after the reset also
    // wins over his 50000.
    const MergeCase newMonth[] = {
        {"a fortune made across the month's end is reset",
         [](PlayerRecord& r) { r.Gold = 90000; r.Buried = 40000; r.Guns = 10; r.Crew = 10; r.YLoc = 1; },
         [](PlayerRecord& r) { RefreshPlayer(r, true); },
         [](PlayerRecord& r) { RefreshPlayer(r, true); r.YLoc = 1; }},
        {"robbed after the reset: the robbery stands too", [](PlayerRecord& r) { r.Gold = 50000; },
         [](PlayerRecord& r) { RefreshPlayer(r, true); r.Gold = 0; r.Afloat = 0; },
         [](PlayerRecord& r) { RefreshPlayer(r, true); r.Gold = 0; r.Afloat = 0; }},
    };
    // A day passed and the month ended.
    for (const MergeCase& c : newMonth)
        Check(c, DayTurn{true, true});
}

// The same date passes nothing, and the next day passes one. The year's end ends a month, and so
// does a jump from the 28th of November to the 2nd of December.
TEST(DayTurnBetween, NewDaysAndMonthEnds)
{
    struct Case {
        DayFile From, To;
        bool Passed, MonthOver;
    } cases[] = {
        {{2026, 12, 12, 6}, {2026, 12, 12, 6}, false, false},
        {{2026, 12, 12, 6}, {2026, 12, 13, 0}, true, false},
        {{2026, 12, 31, 4}, {2027, 1, 1, 5}, true, true},
        {{2026, 11, 28, 6}, {2026, 12, 2, 3}, true, true},
    };
    for (const Case& c : cases) {
        DayTurn t = DayTurnBetween(c.From, c.To);
        // The target day is streamed so a failing case can be told apart.
        EXPECT_EQ(t.Passed, c.Passed) << c.To.Day;
        EXPECT_EQ(t.MonthOver, c.MonthOver) << c.To.Day;
    }
}

// ShipCount ships on distinct squares, ship k at (2 + k, 1 + k), none sunk and each worth 10.
ShipsFile Fleet()
{
    ShipsFile f;
    for (int k = 0; k < ShipCount; k++)
        f.Ship[k] = TreasureShip{static_cast<int16_t>(2 + k), static_cast<int16_t>(1 + k), 0, 10};
    return f;
}

// Sets both the flag and a zero value, so both fields differ from the fleet's.
void Sink(ShipsFile& f, int k)
{
    f.Ship[k].Sunk = 1;
    f.Ship[k].Value = 0;
}

// The last argument of MergeShips says whether a new day replaced the fleet on the file.
TEST(MergeShips, SinkingsStandAndTheNewDaysShipsReplaceYesterdays)
{
    ShipsFile base = Fleet();

    // Each side sank one: both stay sunk; a ship sunk only on the file is
    // not written afloat again.
    ShipsFile mine = base, now = base;
    Sink(mine, 2);
    Sink(now, 5);
    // Ship 2 is sunk only in his copy and ship 5 only on the file. With no new day, exactly those
    // two come back sunk.
    ShipsFile got = MergeShips(base, mine, now, false);
    for (int k = 0; k < ShipCount; k++)
        EXPECT_EQ(got.Ship[k].Sunk != 0, k == 2 || k == 5) << "ship " << k;

    // Both changed one ship: the sysop gave it a new value, the caller sank
    // it; then the other way round.
    mine = base;
    now = base;
    Sink(mine, 3);
    now.Ship[3].Value = 25;
    // A sinking on either side wins over the other side's new value, whichever side did which.
    EXPECT_NE(MergeShips(base, mine, now, false).Ship[3].Sunk, 0);
    mine = base;
    now = base;
    mine.Ship[3].Value = 25;
    Sink(now, 3);
    EXPECT_NE(MergeShips(base, mine, now, false).Ship[3].Sunk, 0);

    // A new day placed them anew: today's ships whole, yesterday's sinking
    // of the caller does not reach them.
    ShipsFile today;
    for (int k = 0; k < ShipCount; k++)
        today.Ship[k] = TreasureShip{static_cast<int16_t>(12 - k), 7, 0, static_cast<int16_t>(20 + k)};
    mine = base;
    Sink(mine, 0);
    // With a new day the file's fleet is taken whole. His sinking of yesterday's ship 0 is
    // dropped, and every ship keeps today's position and value.
    got = MergeShips(base, mine, today, true);
    for (int k = 0; k < ShipCount; k++) {
        EXPECT_EQ(got.Ship[k].XLoc, today.Ship[k].XLoc);
        EXPECT_EQ(got.Ship[k].Sunk, 0) << "ship " << k;
        EXPECT_EQ(got.Ship[k].Value, today.Ship[k].Value);
    }
}

// Through the files: the caller's world read at the start, other nodes'
// writes to the files, then his saves.
struct World {
    GameFolder Folder;
    PlayerRecord Other = MakePlayer("Anne Bonny", "Anne", "Revenge");

    // The files are written before LoadWorld, so the caller's copy in Game is record 1 of the
    // roster, equal to Base, with Fleet and the Armada at (7, 7). Later saves merge against this
    // copy. SKAV.DAY carries the same date the game is started on.
    World()
    {
        FreshGame(2026, 12, 31, 4);
        Game.Config.TurnsPerDay = 15;
        WriteRoster({Other, Base()});
        ShipsWrite("SKAVSHIP.DAT", Fleet());
        WriteFileText("SKAV.DAY", FormatDayFile(DayFile{2026, 12, 31, 4, 7, 7}));
        Game.Player.RealName.Set("John Smith");
        Game.RecordNo = 1;
        LoadWorld();
    }

    // Another node changes the caller's record on disk.
    void OnDisk(void (*change)(PlayerRecord&))
    {
        // Stands for another node writing between the caller's load and his save: record 1 changes
        // on disk, Game does not.
        std::vector<PlayerRecord> all = ReadRoster();
        change(all[1]);
        WriteRoster(all);
    }
};

// Gold traced: he loaded 10000 and added 500, and the file went to 0, so the save writes 0 + 500 =
// 500. Guns come from his side (6 - 1 = 5), crew, afloat and turns from the file, and X from his
// move.
TEST(SavePlayer, ABattleAppliedToTheFileSurvivesTheDefendersSave)
{
    World w;
    Game.Player.XLoc = 4;     // he sails on
    Game.Player.Gold += 500;  // and sells a gun
    Game.Player.Guns -= 1;
    // Meanwhile an attacker's node wins against him.
    w.OnDisk([](PlayerRecord& r) { r.Gold = 0; r.Crew = 2; r.Afloat = 0; r.TurnsLeft = 0; });
    SavePlayer();
    PlayerRecord r = ReadRoster()[1];
    EXPECT_EQ(r.Gold, 500);
    EXPECT_EQ(r.Guns, 5);
    EXPECT_EQ(r.Crew, 2);
    EXPECT_EQ(r.Afloat, 0);
    EXPECT_EQ(r.TurnsLeft, 0);
    EXPECT_EQ(r.XLoc, 4);
    // His copy is what the file holds, so the next save adds nothing twice.
    EXPECT_EQ(Game.Player.Gold, 500);
    EXPECT_EQ(Game.Player.Afloat, 0);
    // The merged record is now his base as well, so a second save finds no change of his and
    // writes 500 again, not 1000.
    SavePlayer();
    EXPECT_EQ(ReadRoster()[1].Gold, 500);
}

TEST(SaveWorld, ANewDayOnAnotherNodeStandsForTheRecordShipsAndArmada)
{
    World w;
    Game.Player.Gold = 70000;
    // His sinking of yesterday's ship 1 must not reach today's fleet.
    Sink(Game.Ships, 1);
    // Another node starts on the new month's first day and runs the day.
    std::vector<PlayerRecord> all = ReadRoster();
    for (PlayerRecord& r : all)
        RefreshPlayer(r, true);
    WriteRoster(all);
    ShipsFile today;
    for (int k = 0; k < ShipCount; k++)
        today.Ship[k] = TreasureShip{static_cast<int16_t>(12 - k), 5, 0, 20};
    ShipsWrite("SKAVSHIP.DAT", today);
    WriteFileText("SKAV.DAY", FormatDayFile(DayFile{2027, 1, 1, 5, 3, 4}));

    // One save settles all three. The record gets the reset values instead of his 70000, with the
    // 15 turns per day set in World. The ships and the Armada's square are the file's.
    SaveWorld();
    PlayerRecord r = ReadRoster()[1];
    EXPECT_EQ(r.Gold, 500);
    EXPECT_EQ(r.TurnsLeft, 15);
    ShipsFile ships;
    ASSERT_TRUE(ShipsRead("SKAVSHIP.DAT", ships));
    for (int k = 0; k < ShipCount; k++) {
        EXPECT_EQ(ships.Ship[k].XLoc, today.Ship[k].XLoc) << "ship " << k;
        EXPECT_EQ(ships.Ship[k].Sunk, 0) << "ship " << k;
    }
    DayFile day;
    ASSERT_TRUE(ParseDayFile(ReadFileText("SKAV.DAY"), day));
    EXPECT_EQ(day.Day, 1);
    EXPECT_EQ(day.ArmadaX, 3);
    EXPECT_EQ(day.ArmadaY, 4);
    // The caller now sails today's sea.
    EXPECT_EQ(Game.Ships.Ship[0].XLoc, 12);
    EXPECT_EQ(Game.Armada.XLoc, 3);
}

// No new day here. Ship 6, sunk on the file, and ship 2, sunk by him, are both written sunk, and
// his own copy learns of ship 6.
TEST(SaveShips, AShipSunkOnAnotherNodeIsNotRaised)
{
    World w;
    ShipsFile there = Fleet();
    Sink(there, 6);
    ShipsWrite("SKAVSHIP.DAT", there);
    Sink(Game.Ships, 2);
    SaveShips();
    ShipsFile ships;
    ASSERT_TRUE(ShipsRead("SKAVSHIP.DAT", ships));
    EXPECT_NE(ships.Ship[6].Sunk, 0);
    EXPECT_NE(ships.Ship[2].Sunk, 0);
    EXPECT_NE(Game.Ships.Ship[6].Sunk, 0);
}

}  // namespace
