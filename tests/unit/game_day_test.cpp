// The game's day: new-day refresh, month roll-over and its champion banner,
// idle-player removal.
#include "unit/game_fixture.h"

namespace {

// Stores the date record that DailyMaintenance compares with the fake clock to decide whether
// today is a new day; unless a test passes its own, the Armada starts at 4,9.
void WriteDay(int y, int m, int d, int dow, int ax = 4, int ay = 9)
{
    DayFile day{y, m, d, dow, static_cast<int16_t>(ax), static_cast<int16_t>(ay)};
    WriteFileText("SKAV.DAY", FormatDayFile(day));
}

// A parse failure is reported as a test failure, but the default DayFile is still returned, so the
// callers' field checks fail as well instead of reading garbage.
DayFile ReadDay()
{
    DayFile day;
    EXPECT_TRUE(ParseDayFile(ReadFileText("SKAV.DAY"), day));
    return day;
}

// Each case turns a sixth bulletin line into the two banner lines. The name sits in a 21-column
// field with the odd spare column on the right: "Hook" leaves 17 spare columns, 8 before and 9
// after, and a 20-letter name leaves 0 before and 1 after. The amount keeps its "$" and is centred
// in 21 columns, so "$123456" gets 7 spaces on each side. An empty line gives a blank name and a
// lone "$".
TEST(ChampionBanner, Table)
{
    struct Case { std::string line6, a, b; };
    std::string pad20(20, ' ');
    const Case cases[] = {
        {pad20 + "1.   Hook................  123456",
         pad20 + "<<<      " + std::string(8, ' ') + "Hook" + std::string(9, ' ') + "     >>>",
         std::string(21, ' ') + "\\\\\\     " + std::string(7, ' ') + "$123456" + std::string(7, ' ') + "     ///"},
        {pad20 + "1.   Abcdefghijklmnopqrst  99",
         pad20 + "<<<      Abcdefghijklmnopqrst      >>>",
         std::string(21, ' ') + "\\\\\\     " + std::string(9, ' ') + "$99" + std::string(9, ' ') + "     ///"},
        {"", pad20 + "<<<      " + std::string(21, ' ') + "     >>>",
         std::string(21, ' ') + "\\\\\\     " + std::string(10, ' ') + "$" + std::string(10, ' ') + "     ///"},
    };
    for (const Case& c : cases) {
        std::string a, b;
        ChampionBanner(c.line6, a, b);
        EXPECT_EQ(a, c.a) << c.line6;
        EXPECT_EQ(b, c.b) << c.line6;
    }
}

// There is no SKAV.DAY, so the run counts as a new day. The 5th is not a roll-over date, so no
// king file is written.
TEST(DailyMaintenance, FirstStartOnTheFifthIsANewDayWithoutRollOver)
{
    GameFolder folder;
    FreshGame(2026, 3, 5, 4);
    WriteRoster({MakePlayer("A", "Aa", "Ship A")});
    DailyMaintenance();
    DayFile day = ReadDay();
    EXPECT_EQ(day.Year, 2026);
    EXPECT_EQ(day.Month, 3);
    EXPECT_EQ(day.Day, 5);
    EXPECT_EQ(day.DayOfWeek, 4);
    // The stored Armada column is the game's current one, which lies somewhere between 1 and 12.
    EXPECT_EQ(day.ArmadaX, Game.Armada.XLoc);
    EXPECT_GE(day.ArmadaX, 1);
    EXPECT_LE(day.ArmadaX, 12);
    EXPECT_FALSE(FileExists(KingFileName));
    // The new day's pass adds the day idle that the record ends with.
    EXPECT_EQ(ReadRoster()[0].DaysIdle, 1);
    EXPECT_NE(ReadFileText("SKAV.LOG").find("**** Log entries for 03/05/2026 ****\r\n"), std::string::npos);
    ShipsFile ships;
    ASSERT_TRUE(ShipsRead("SKAVSHIP.DAT", ships));
    // The new day lays out a fresh fleet: every ship is afloat, with x from 2 to 12, y from 1 to
    // 12 and a value from 1 to 29.
    for (const TreasureShip& s : ships.Ship) {
        EXPECT_GE(s.XLoc, 2);
        EXPECT_LE(s.XLoc, 12);
        EXPECT_GE(s.YLoc, 1);
        EXPECT_LE(s.YLoc, 12);
        EXPECT_EQ(s.Sunk, 0);
        EXPECT_GE(s.Value, 1);
        EXPECT_LE(s.Value, 29);
    }
}

// On the 1st, a first start with no stored day still rolls the month over.
TEST(DailyMaintenance, FirstStartOnTheFirstRollsOverWithTheNoneBanner)
{
    GameFolder folder;
    FreshGame(2026, 3, 1, 0);
    PlayerRecord rich = MakePlayer("A", "Aa", "Ship A");
    // Gold and guns are set above the starting values so that the roll-over's reset to 500, 500
    // and 5 is visible.
    rich.Gold = 9000;
    rich.Guns = 9;
    WriteRoster({rich});
    DailyMaintenance();
    // With no bulletin, the roll-over writes a fixed "None" and "$0" banner. Its spacing differs
    // from what ChampionBanner gives for an empty line in the table above.
    EXPECT_EQ(ReadFileText("SKAVKING.SCO"),
              "                    <<<               None             >>>\r\n" + std::string(21, ' ') + "\\\\\\" +
                  std::string(15, ' ') + "$0" + std::string(13, ' ') + "///\r\n");
    PlayerRecord r = ReadRoster()[0];
    EXPECT_EQ(r.Gold, 500);
    EXPECT_EQ(r.Buried, 500);
    EXPECT_EQ(r.Guns, 5);
}

// The stored day (the 20th) is later in the month than today (the 3rd), so this run rolls over and
// replaces the old king file.
TEST(DailyMaintenance, RollOverTakesTheChampionFromTheBulletin)
{
    GameFolder folder;
    FreshGame(2026, 3, 3, 2);
    WriteDay(2026, 2, 20, 5);
    WriteRoster({MakePlayer("A", "Aa", "Ship A")});
    WriteFileText("SKAVKING.SCO", "old\r\nold\r\n");
    std::string pad20(20, ' ');
    // Only the sixth line of the bulletin names the champion; the five lines before it are filler.
    WriteFileText("SKAVHIGH.ASC", "1\r\n2\r\n3\r\n4\r\n5\r\n" + pad20 + "1.   Hook................  123456\r\n");
    DailyMaintenance();
    std::string a, b;
    ChampionBanner(pad20 + "1.   Hook................  123456", a, b);
    // The king file holds exactly ChampionBanner's two lines, each ended by CR LF, with nothing
    // left of the old text.
    EXPECT_EQ(ReadFileText("SKAVKING.SCO"), a + "\r\n" + b + "\r\n");
}

// A new day is any difference from the stored record, the weekday included. Roll-over comes when
// today's day of the month is below the stored one, as with the 3rd after the 20th or the 1st
// after the 28th. A later month on a later day is a new day but not a roll-over.
TEST(DailyMaintenance, NewDayCases)
{
    struct Case {
        const char* name;
        DayFile stored;
        int y, m, d, dow;
        bool newDay, rollOver;
    };
    const Case cases[] = {
        {"same day", {2026, 1, 15, 4, 4, 9}, 2026, 1, 15, 4, false, false},
        {"a month later but a later day", {2026, 1, 15, 4, 4, 9}, 2026, 2, 20, 5, true, false},
        {"an earlier day of the month", {2026, 2, 20, 5, 4, 9}, 2026, 3, 3, 2, true, true},
        {"the first", {2026, 2, 28, 6, 4, 9}, 2026, 3, 1, 0, true, true},
        {"same date, another weekday", {2026, 1, 15, 4, 4, 9}, 2026, 1, 15, 5, true, false},
    };
    for (const Case& c : cases) {
        GameFolder folder;
        FreshGame(c.y, c.m, c.d, c.dow);
        WriteFileText("SKAV.DAY", FormatDayFile(c.stored));
        PlayerRecord p = MakePlayer("A", "Aa", "Ship A");
        // Each field starts off its default so the refresh shows up: 15 turns, afloat again and
        // the lottery mark back to '-'. The gold is cut to 500 only on a roll-over.
        p.Gold = 7000;
        p.TurnsLeft = 2;
        p.Afloat = 0;
        LotteryMark(p) = 'X';
        WriteRoster({p});
        DailyMaintenance();
        PlayerRecord r = ReadRoster()[0];
        EXPECT_EQ(r.TurnsLeft, c.newDay ? 15 : 2) << c.name;
        EXPECT_EQ(r.Afloat, c.newDay ? 1 : 0) << c.name;
        EXPECT_EQ(LotteryMark(r), c.newDay ? '-' : 'X') << c.name;
        EXPECT_EQ(r.DaysIdle, c.newDay ? 1 : 0) << c.name;
        EXPECT_EQ(r.Gold, c.rollOver ? 500 : 7000) << c.name;
        EXPECT_EQ(FileExists(KingFileName), c.rollOver) << c.name;
        DayFile day = ReadDay();
        EXPECT_EQ(day.Day, c.newDay ? c.d : c.stored.Day) << c.name;
        // On the same day the stored record is left byte for byte, not reformatted.
        if (!c.newDay) {
            EXPECT_EQ(ReadFileText("SKAV.DAY"), FormatDayFile(c.stored)) << c.name;
        }
    }
}

// Gold on board is refilled only when it is exactly 0. Then it becomes 500 and the buried hoard
// loses 500, stopping at 0: 1300 buried leaves 800, while 300 buried leaves 0 and the gold is
// still 500. Any gold at all, even 0.01, leaves both amounts alone apart from its Real6 rounding.
TEST(DailyMaintenance, GoldOnBoardRefill)
{
    struct Case { double gold, buried, goldAfter, buriedAfter; };
    const Case cases[] = {{0, 300, 500, 0}, {0, 1300, 500, 800}, {0, 500, 500, 0}, {0.01, 300, Real6Round(0.01), 300}};
    for (const Case& c : cases) {
        GameFolder folder;
        FreshGame(2026, 1, 16, 5);
        WriteDay(2026, 1, 15, 4);
        PlayerRecord p = MakePlayer("A", "Aa", "Ship A");
        p.Gold = c.gold;
        p.Buried = c.buried;
        WriteRoster({p});
        DailyMaintenance();
        PlayerRecord r = ReadRoster()[0];
        EXPECT_DOUBLE_EQ(r.Gold, c.goldAfter) << c.gold << "/" << c.buried;
        EXPECT_DOUBLE_EQ(r.Buried, c.buriedAfter) << c.gold << "/" << c.buried;
    }
}

// Only days idle strictly above the limit remove a record: 366 and 400 go, 365 stays. The
// survivors close up in their file order.
TEST(RemoveIdlePlayers, CompactsTheRosterAndCounts)
{
    GameFolder folder;
    FreshGame();
    PlayerRecord a = MakePlayer("A", "Aa", "Ship A"), b = MakePlayer("B", "Bb", "Ship B"),
                 c = MakePlayer("C", "Cc", "Ship C");
    a.DaysIdle = 366;
    b.DaysIdle = 365;
    c.DaysIdle = 400;
    WriteRoster({a, b, c});
    Game.IdleLimit = 365;
    RemoveIdlePlayers();
    std::vector<PlayerRecord> left = ReadRoster();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].RealName.Str(), "B");
    EXPECT_NE(Fake.Screen.find("Removing users who have not played in the last 365 days.\r\n"), std::string::npos);
    EXPECT_NE(Fake.Screen.find("A being removed from game.\r\n"), std::string::npos);
    EXPECT_NE(Fake.Screen.find("2 users removed from game.\r\n"), std::string::npos);
}

// The removal notices reach the local screen only once the Sea lock is let
// go: within the start's hold nothing is written.
TEST(RemoveIdlePlayers, NoticesWaitForTheLockToGo)
{
    GameFolder folder;
    FreshGame();
    PlayerRecord a = MakePlayer("A", "Aa", "Ship A"), b = MakePlayer("B", "Bb", "Ship B");
    a.DaysIdle = 400;
    WriteRoster({a, b});
    // The stored date matches the clock's default, so the day does not change.
    WriteDay(2026, 12, 12, 6);
    Game.IdleLimit = 365;
    // StartRosterBegin takes the Sea lock, and RemoveIdlePlayers keeps its notices until
    // StartRosterEnd lets the lock go.
    StartRosterBegin();
    RemoveIdlePlayers();
    EXPECT_TRUE(LockHeld(SharedLock::Sea));
    EXPECT_EQ(Fake.Screen, "") << "written under the lock";
    StartRosterEnd();
    EXPECT_EQ(Fake.Screen, "Removing users who have not played in the last 365 days.\r\n"
                           "A being removed from game.\r\n1 users removed from game.\r\n");
}

// The start of a visit reads the roster once and shares it between the idle
// removal, the lookup and the day's pass. Whatever the roster, it must end
// exactly where the three passes end when each reads the file itself: the
// same files, the same record number and record, the same local report.
TEST(StartRoster, SharedStartMatchesSeparatePasses)
{
    // Each case runs twice in a fresh folder. Slot 0 holds the outcome of the three passes reading
    // the file separately, and slot 1 the outcome of the shared start.
    struct Case {
        const char* what;
        bool newDay;
        std::vector<int> idle;  // days idle of each record; the caller's are marked below
        std::vector<bool> caller;
    };
    const Case cases[] = {
        {"same day, nobody idle", false, {0, 1, 2}, {false, true, false}},
        {"same day, idle before the caller", false, {400, 1, 500, 3, 2}, {false, false, false, true, false}},
        {"same day, the caller's first record idle", false, {1, 400, 2, 3}, {false, true, false, true}},
        {"same day, idle after the caller", false, {1, 2, 400}, {false, true, false}},
        {"new day, idle before the caller", true, {400, 1, 500, 3, 2}, {false, false, false, true, false}},
        {"new day, the caller's first record idle", true, {1, 400, 2, 3}, {false, true, false, true}},
        {"new day, at the limit stays", true, {365, 364, 366}, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct Outcome {
            std::string roster, day, ships, screen;
            int32_t recordNo = -1;
            std::string alias;
        } outcome[2];
        for (int shared = 0; shared < 2; shared++) {
            GameFolder folder;
            FreshGame();
            std::vector<PlayerRecord> all;
            for (size_t i = 0; i < c.idle.size(); i++) {
                std::string n = std::to_string(i);
                // Callers are named like the door's user from FreshGame. Two cases give the caller
                // two records, so the shared and separate lookups must pick the same one even when
                // the first is removed as idle.
                PlayerRecord r = MakePlayer(c.caller[i] ? "John Smith" : "P" + n, "A" + n, "S" + n);
                r.DaysIdle = static_cast<int16_t>(c.idle[i]);
                all.push_back(r);
            }
            WriteRoster(all);
            // A new day stores the 11th, weekday 5, against the clock's 12th, weekday 6; otherwise
            // the stored date equals the clock's.
            WriteDay(2026, 12, c.newDay ? 11 : 12, c.newDay ? 5 : 6);
            Game.IdleLimit = 365;
            if (shared)
                StartRosterBegin();
            RemoveIdlePlayers();
            FindPlayer();
            DailyMaintenance();
            if (shared) {
                StartRosterEnd();
                EXPECT_FALSE(LockHeld(SharedLock::Sea));
            }
            outcome[shared] = {ReadFileText("SKAV.USR"), ReadFileText("SKAV.DAY"), ReadFileText("SKAVSHIP.DAT"),
                               Fake.Screen, Game.RecordNo, Game.Player.Alias.Str()};
        }
        EXPECT_EQ(outcome[1].roster, outcome[0].roster);
        EXPECT_EQ(outcome[1].day, outcome[0].day);
        EXPECT_EQ(outcome[1].ships, outcome[0].ships);
        EXPECT_EQ(outcome[1].screen, outcome[0].screen);
        EXPECT_EQ(outcome[1].recordNo, outcome[0].recordNo);
        EXPECT_EQ(outcome[1].alias, outcome[0].alias);
        // And the separate passes did find the caller where the file has him.
        ASSERT_GE(outcome[0].recordNo, 0);
        // The roster is a flat file of fixed-size records. With record number 2, for example, the
        // caller's record starts at 2 × PlayerRecordSize and must lie wholly inside the file.
        size_t at = static_cast<size_t>(outcome[0].recordNo) * PlayerRecordSize;
        ASSERT_LE(at + PlayerRecordSize, outcome[0].roster.size());
        PlayerRecord there;
        DecodePlayer(reinterpret_cast<const uint8_t*>(outcome[0].roster.data() + at), there);
        EXPECT_EQ(there.RealName.Str(), "John Smith");
        EXPECT_EQ(there.Alias.Str(), outcome[0].alias);
    }
}

// Even when no record is removed, the count line is still written, reporting 0.
TEST(RemoveIdlePlayers, NothingToRemoveStillReports)
{
    GameFolder folder;
    FreshGame();
    WriteRoster({MakePlayer("A", "Aa", "Ship A")});
    Game.IdleLimit = 0;
    RemoveIdlePlayers();
    EXPECT_EQ(ReadRoster().size(), 1u);
    EXPECT_NE(Fake.Screen.find("0 users removed from game.\r\n"), std::string::npos);
}

}  // namespace

namespace {

// SaveWorld writes the Armada's position on lines 5 and 6 and hands the
// date on lines 1 to 4 back exactly as it found it.
TEST(SaveWorld, KeepsTheDateLinesAsWritten)
{
    GameFolder folder;
    FreshGame(2026, 3, 5, 4);
    WriteRoster({MakePlayer("A", "Aa", "Ship A")});
    // SaveWorld saves the current player, so record 0 and its contents are loaded first.
    Game.RecordNo = 0;
    Game.Player = ReadRoster()[0];
    Game.Armada = SeaPos{7, 11};
    // The date lines carry padding (" 5", "03"), and the test checks it survives character for
    // character while the Armada lines change from 13,13 to 7,11.
    WriteFileText("SKAV.DAY", "2026\r\n03\r\n 5\r\n04\r\n13\r\n13\r\n");
    SaveWorld();
    EXPECT_EQ(ReadFileText("SKAV.DAY"), "2026\r\n03\r\n 5\r\n04\r\n7\r\n11\r\n");
}

}  // namespace
