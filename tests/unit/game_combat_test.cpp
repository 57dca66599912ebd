// Combat: attacking treasure ships and other players' ships, the draws that
// decide a battle, what each side loses, and the records written afterwards.
#include "unit/game_screen_util.h"

namespace {

int16_t Value(int v)
{
    return static_cast<int16_t>(v);
}

// At the first wait for a key (the attack question) the roster file becomes
// the given one, as if written by another program, and the caller answers
// y; the scripted keys follow at the waits after it. changed is set then.
void RosterChangesAtTheQuestion(std::vector<PlayerRecord> roster, bool& changed)
{
    Fake.OnWait = [roster, &changed] {
        if (!changed) {
            changed = true;
            WriteRoster(roster);
            FakeTypeLine("y");
            return;
        }
        if (Fake.LineIn.empty() && !Script.Chunks.empty()) {
            FakeTypeLine(Script.Chunks.front());
            Script.Chunks.pop_front();
        }
    };
}

class Combat : public ::testing::Test {
protected:
    GameFolder Folder;

    // Flint at (3, 3), record 1 of the roster after Anne (elsewhere unless a
    // test moves her); the treasure ships far away; SomeoneHere as the
    // sighting pass would leave it.
    void Aboard(uint8_t graphics = 1)
    {
        for (const char* name : {"SKAV.LOG", "SKAVSHIP.DAT", "SKAV.USR"})
            PathErase(name);
        StartCaller(graphics);
        Game.Config.CrewDeathReward = 500;
        Game.Config.LostGunReward = 250;
        Game.Player = MakePlayer("John Smith", "Flint", "Walrus");
        Game.RecordNo = 1;
        Anne = MakePlayer("Anne Bonny", "Anne", "Revenge");
        Anne.XLoc = 9;
        for (int i = 0; i < ShipCount; i++)
            Game.Ships.Ship[i] = TreasureShip{9, 9, 0, Value(i + 1)};
        Game.SomeoneHere = true;
        Game.CrewRestless = true;
        ScriptDraws({});
        Keys({});
    }

    void WriteSea(std::vector<PlayerRecord> more = {})
    {
        std::vector<PlayerRecord> all = {Anne, Game.Player};
        all.insert(all.end(), more.begin(), more.end());
        WriteRoster(all);
    }

    void TearDown() override
    {
        SetRandomSource(nullptr);
        Fake.OnWait = nullptr;
    }

    PlayerRecord Anne;
};

TEST(Strength, CrewAndTheGunsTheyCanMan)
{
    struct Case {
        uint16_t Guns, Crew;
        int Strength;
    };
    for (const Case& c : {Case{7, 3, 6}, Case{0, 0, 1}, Case{5, 0, 1}, Case{0, 4, 4}, Case{2, 5, 7},
                          Case{10, 10, 20}}) {
        PlayerRecord r;
        r.Guns = c.Guns;
        r.Crew = c.Crew;
        EXPECT_EQ(Strength(r), c.Strength) << "guns " << c.Guns << ", crew " << c.Crew;
    }
}

TEST_F(Combat, TreasureShipWonOrLost)
{
    struct Case {
        int Draw;   // Random(99); the roll is one more and wins above 33
        bool Won;
    };
    for (const Case& c : {Case{33, true}, Case{32, false}, Case{98, true}, Case{0, false}}) {
        SCOPED_TRACE("roll " + std::to_string(c.Draw + 1));
        Aboard();
        WriteSea();
        std::string rosterBefore = ReadFileText("SKAV.USR");
        Game.Ships.Ship[1] = TreasureShip{3, 3, 0, 12};
        Draws = {c.Draw, 2};
        Keys({"y", "\r"});
        AttackCommand();
        ExpectKeysUsed();
        const PlayerRecord& me = Game.Player;

        ASSERT_EQ(Pauses.size(), 2u);
        Screen asked = Render(Pauses[0]);
        EXPECT_EQ(RowText(asked, 15), " Attack treasure ship bearing $12000? (Y/N):");
        EXPECT_EQ(asked.Fg[15][4], 14);
        Screen s = Render(Pauses[1]);
        EXPECT_EQ(RowText(s, 15), " Attack treasure ship bearing $12000? (Y/N): Y");
        ShipsFile saved;
        ASSERT_TRUE(ShipsRead("SKAVSHIP.DAT", saved)) << "the ships are saved either way";
        // The caller's record waits for the end of the visit.
        EXPECT_EQ(ReadFileText("SKAV.USR"), rosterBefore);

        if (c.Won) {
            EXPECT_EQ(Asked, std::vector<int>{99});
            EXPECT_EQ(RowText(s, 17), "Attacking... You sank them and got $12000 in gold!");
            EXPECT_EQ(s.Fg[17][20], 14);
            EXPECT_EQ(me.Gold, 12500);
            EXPECT_EQ(me.Afloat, 1);
            EXPECT_EQ(Game.Ships.Ship[1].Sunk, 1);
            EXPECT_EQ(Game.Ships.Ship[1].Value, 0);
            EXPECT_EQ(saved.Ship[1].Sunk, 1);
            EXPECT_EQ(saved.Ship[1].Value, 0);
            EXPECT_FALSE(Game.CrewRestless);
            EXPECT_TRUE(Game.SomeoneHere);
            EXPECT_EQ(LogLines(), std::vector<std::string>{"10:00 - Flint sank a treasure ship!"});
        } else {
            EXPECT_EQ(Asked, (std::vector<int>{99, 5}));
            EXPECT_EQ(RowText(s, 17), " They sank your ship.You lost your treasure of $500.00");
            EXPECT_EQ(RowText(s, 18), "and 2 members of your crew.");
            EXPECT_EQ(s.Fg[17][3], 14);
            EXPECT_EQ(s.Fg[18][3], 14);
            EXPECT_EQ(me.Afloat, 0);
            EXPECT_EQ(me.Gold, 0);
            EXPECT_EQ(me.Crew, 3);
            EXPECT_EQ(me.TurnsLeft, 0);
            EXPECT_EQ(Game.Ships.Ship[1].Sunk, 0);
            EXPECT_EQ(Game.Ships.Ship[1].Value, 12);
            EXPECT_EQ(saved.Ship[1].Value, 12);
            EXPECT_TRUE(Game.CrewRestless);
            EXPECT_FALSE(Game.SomeoneHere);
            EXPECT_EQ(LogLines(), std::vector<std::string>{"10:00 - Flint attacked a treasure ship and lost."});
        }
    }
}

TEST_F(Combat, CrewLostToATreasureShip)
{
    struct Case {
        uint16_t Crew;
        std::vector<int> Draws;   // after the losing roll
        std::vector<int> Asked;
        int Lost;
    };
    const Case cases[] = {
        {8, {7, 3}, {99, 8, 5}, 3},   // above 5: drawn again out of 5
        {8, {6, 4}, {99, 8, 5}, 4},
        {8, {5}, {99, 8}, 5},
        {3, {2}, {99, 3}, 2},
        {0, {}, {99}, 0},             // no crew, no draw, still the line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("crew " + std::to_string(c.Crew));
        Aboard();
        WriteSea();
        Game.Player.Crew = c.Crew;
        Game.Ships.Ship[0] = TreasureShip{3, 3, 0, 4};
        Draws = {0};
        Draws.insert(Draws.end(), c.Draws.begin(), c.Draws.end());
        Keys({"Y", "\r"});
        AttackCommand();
        ExpectKeysUsed();
        EXPECT_EQ(Asked, c.Asked);
        EXPECT_EQ(Game.Player.Crew, c.Crew - c.Lost);
        ASSERT_EQ(Pauses.size(), 2u);
        EXPECT_EQ(RowText(Render(Pauses[1]), 18), "and " + std::to_string(c.Lost) + " members of your crew.");
    }
}

// A won battle goes on to the other targets on the square; a declined one
// changes nothing.
TEST_F(Combat, TargetsOfferedInTurn)
{
    Aboard();
    Anne.XLoc = 3;
    WriteSea();
    Game.Ships.Ship[0] = TreasureShip{3, 3, 0, 5};
    Game.Ships.Ship[3] = TreasureShip{3, 3, 0, 6};
    Game.Ships.Ship[5] = TreasureShip{3, 3, 1, 0};   // plundered already
    Draws = {50};
    Keys({"n", "y", "\r", "n"});
    AttackCommand();
    ExpectKeysUsed();
    ASSERT_EQ(Pauses.size(), 4u);
    EXPECT_EQ(RowText(Render(Pauses[0]), 15), " Attack treasure ship bearing $5000? (Y/N):");
    // The shorter question does not leave the end of the longer answer.
    EXPECT_EQ(RowText(Render(Pauses[1]), 15), " Attack treasure ship bearing $6000? (Y/N):");
    Screen s = Render(Pauses[3]);
    EXPECT_EQ(RowText(s, 15), " Attack Anne? (y/N)");
    EXPECT_EQ(s.Fg[15][4], 11);
    EXPECT_EQ(Game.Ships.Ship[0].Sunk, 0);
    EXPECT_EQ(Game.Ships.Ship[3].Sunk, 1);
    EXPECT_EQ(Game.Player.Gold, 6500);
    EXPECT_EQ(RowText(Render(Fake.LineOut), 15), " Attack Anne? (y/N) N");
    EXPECT_EQ(LogLines(), std::vector<std::string>{"10:00 - Flint sank a treasure ship!"});
    EXPECT_EQ(ReadRoster()[0].Afloat, 1);
}

TEST_F(Combat, DecliningEverythingChangesNothing)
{
    Aboard();
    Anne.XLoc = 3;
    WriteSea();
    Game.Ships.Ship[2] = TreasureShip{3, 3, 0, 5};
    std::string rosterBefore = ReadFileText("SKAV.USR");
    Keys({"x", "\r"});
    AttackCommand();
    ExpectKeysUsed();
    EXPECT_TRUE(Asked.empty());
    EXPECT_TRUE(LogLines().empty());
    EXPECT_FALSE(FileExists("SKAVSHIP.DAT"));
    EXPECT_EQ(ReadFileText("SKAV.USR"), rosterBefore);
    EXPECT_EQ(Game.Player.Gold, 500);
    EXPECT_TRUE(Game.SomeoneHere);
}

TEST_F(Combat, LosingToATreasureShipEndsTheCommand)
{
    Aboard();
    Anne.XLoc = 3;
    WriteSea();
    Game.Ships.Ship[0] = TreasureShip{3, 3, 0, 5};
    Game.Ships.Ship[1] = TreasureShip{3, 3, 0, 6};
    Draws = {10, 1};
    Keys({"y", "\r"});
    AttackCommand();
    ExpectKeysUsed();
    EXPECT_EQ(Fake.LineOut.find("$6000?"), std::string::npos);
    EXPECT_EQ(Fake.LineOut.find("Attack Anne"), std::string::npos);
}

TEST_F(Combat, OddsAndTies)
{
    Aboard();
    Anne.XLoc = 3;
    Anne.Crew = 0;
    Anne.Guns = 0;
    Anne.Gold = 0;
    WriteSea();
    Game.Player.Guns = 7;
    Game.Player.Crew = 3;
    // A tie is drawn again, both numbers.
    Draws = {50, 50, 120, 99};
    Keys({"y", "\r"});
    AttackCommand();
    ExpectKeysUsed();
    EXPECT_EQ(Asked, (std::vector<int>{600, 100, 600, 100}));
    ASSERT_EQ(Pauses.size(), 2u);
    Screen s = Render(Pauses[1]);
    EXPECT_EQ(RowText(s, 17), " The odds in the battle are US: 6 to THEM: 1");
    EXPECT_EQ(s.Fg[17][4], 14);
    EXPECT_EQ(RowText(s, 18), "We won!");
    // No gold, no crew and no guns: nothing more to tell.
    EXPECT_EQ(RowText(s, 19), "");
    EXPECT_EQ(ReadRoster()[0].Afloat, 0);
}

TEST_F(Combat, BattleWon)
{
    struct Case {
        std::vector<int> Draws;   // after a = 300, b = 100
        std::vector<int> Asked;
        const char* Row17;
        const char* Row18;
        double Gold;
        uint16_t TheirCrew, TheirGuns;
    };
    const Case cases[] = {
        // Two crew killed; 75 is no gun drop.
        {{2, 75}, {4, 100}, "They lost 2 members of their crew.", "We won!", 500 + 2 * 500 + 800, 2, 3},
        // None killed, no line; a gun drop of none still says so.
        {{0, 76, 0}, {4, 100, 3}, " The odds in the battle are US: 10 to THEM: 7", " They dropped 0 guns overboard.",
         500 + 800, 4, 3},
        {{3, 99, 2}, {4, 100, 3}, "They lost 3 members of their crew.", " They dropped 2 guns overboard.",
         500 + 3 * 500 + 2 * 250 + 800, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Row18);
        Aboard();
        Anne.XLoc = 3;
        Anne.Crew = 4;
        Anne.Guns = 3;
        Anne.Gold = 800;
        PlayerRecord bart = MakePlayer("Bart Roberts", "Bart", "Fortune");
        bart.XLoc = 9;
        WriteSea({bart});
        Draws = {300, 100};
        Draws.insert(Draws.end(), c.Draws.begin(), c.Draws.end());
        Keys({"y", "\r"});
        AttackCommand();
        ExpectKeysUsed();
        std::vector<int> asked = {1000, 700};
        asked.insert(asked.end(), c.Asked.begin(), c.Asked.end());
        EXPECT_EQ(Asked, asked);

        ASSERT_EQ(Pauses.size(), 2u);
        Screen s = Render(Pauses[1]);
        EXPECT_EQ(RowText(s, 15), " Attack Anne? (y/N) Y");
        EXPECT_EQ(RowText(s, 17), c.Row17);
        EXPECT_EQ(RowText(s, 18), c.Row18);
        EXPECT_EQ(RowText(s, 19), "We got their gold!");
        for (int row = 17; row <= 19; row++)
            EXPECT_EQ(s.Fg[row][4], 14) << "row " << row;

        const PlayerRecord& me = Game.Player;
        EXPECT_EQ(me.Gold, c.Gold);
        EXPECT_EQ(me.Afloat, 1);
        EXPECT_EQ(me.TurnsLeft, 15);
        EXPECT_TRUE(Game.SomeoneHere);
        EXPECT_FALSE(Game.CrewRestless);
        EXPECT_EQ(LogLines(), std::vector<std::string>{"10:00 - Flint attacked Anne and won!"});

        // Both records are in the file at once.
        std::vector<PlayerRecord> roster = ReadRoster();
        ASSERT_EQ(roster.size(), 3u);
        EXPECT_EQ(roster[0].Alias.Str(), "Anne");
        EXPECT_EQ(roster[0].Afloat, 0);
        EXPECT_EQ(roster[0].TurnsLeft, 0);
        EXPECT_EQ(roster[0].Gold, 0);
        EXPECT_EQ(roster[0].Crew, c.TheirCrew);
        EXPECT_EQ(roster[0].Guns, c.TheirGuns);
        EXPECT_EQ(roster[1].Alias.Str(), "Flint");
        EXPECT_EQ(roster[1].Gold, c.Gold);
        EXPECT_EQ(roster[1].Afloat, 1);
        EXPECT_EQ(roster[2].Alias.Str(), "Bart");
    }
}

TEST_F(Combat, BattleLost)
{
    struct Case {
        double MyGold;
        std::vector<int> Draws;   // after a = 100, b = 300
        std::vector<int> Asked;
        const char* Row17;
        const char* Row18;
        const char* Row19;
        double TheirGold;
        uint16_t Crew, Guns;
    };
    const Case cases[] = {
        // Two crew lost; 80 is no gun drop.
        {700, {2, 80}, {4, 100}, " They got our gold!", "We lost 2 members of our crew!", "", 100 + 2 * 500 + 700, 2,
         3},
        // No gold on board, none lost, a drop of none: no lines at all.
        {0, {0, 81, 0}, {4, 100, 3}, " The odds in the battle are US: 7 to THEM: 10", "", "", 100, 4, 3},
        {700, {1, 81, 2}, {4, 100, 3}, " They got our gold!", "We lost 1 members of our crew!",
         "We dropped 2 guns overboard!", 100 + 500 + 2 * 250 + 700, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Row18);
        Aboard();
        Anne.XLoc = 3;
        Anne.Gold = 100;
        Anne.TurnsLeft = 9;
        // Bart shares the square but is never offered: the lost battle ends it.
        PlayerRecord bart = MakePlayer("Bart Roberts", "Bart", "Fortune");
        WriteSea({bart});
        Game.Player.Crew = 4;
        Game.Player.Guns = 3;
        Game.Player.Gold = c.MyGold;
        Draws = {100, 300};
        Draws.insert(Draws.end(), c.Draws.begin(), c.Draws.end());
        Keys({"y", "\r"});
        AttackCommand();
        ExpectKeysUsed();
        std::vector<int> asked = {700, 1000};
        asked.insert(asked.end(), c.Asked.begin(), c.Asked.end());
        EXPECT_EQ(Asked, asked);
        EXPECT_EQ(Fake.LineOut.find("Attack Bart"), std::string::npos);

        ASSERT_EQ(Pauses.size(), 2u);
        Screen s = Render(Pauses[1]);
        EXPECT_EQ(RowText(s, 15), " They won!");
        EXPECT_EQ(s.Fg[15][4], 14);
        EXPECT_EQ(RowText(s, 17), c.Row17);
        EXPECT_EQ(RowText(s, 18), c.Row18);
        EXPECT_EQ(RowText(s, 19), c.Row19);

        const PlayerRecord& me = Game.Player;
        EXPECT_EQ(me.Afloat, 0);
        EXPECT_EQ(me.TurnsLeft, 0);
        EXPECT_EQ(me.Gold, 0);
        EXPECT_EQ(me.Crew, c.Crew);
        EXPECT_EQ(me.Guns, c.Guns);
        EXPECT_FALSE(Game.SomeoneHere);
        EXPECT_TRUE(Game.CrewRestless);
        EXPECT_EQ(LogLines(), std::vector<std::string>{"10:00 - Flint attacked Anne and lost!"});

        std::vector<PlayerRecord> roster = ReadRoster();
        ASSERT_EQ(roster.size(), 3u);
        EXPECT_EQ(roster[0].Alias.Str(), "Anne");
        EXPECT_EQ(roster[0].Gold, c.TheirGold);
        EXPECT_EQ(roster[0].Afloat, 1) << "the winner stays afloat";
        EXPECT_EQ(roster[0].TurnsLeft, 9) << "and keeps her turns";
        EXPECT_EQ(roster[1].Alias.Str(), "Flint");
        EXPECT_EQ(roster[1].Afloat, 0);
        EXPECT_EQ(roster[1].Gold, 0);
        EXPECT_EQ(roster[1].Crew, c.Crew);
        EXPECT_EQ(roster[1].Guns, c.Guns);
        EXPECT_EQ(roster[2].Alias.Str(), "Bart");
        EXPECT_EQ(roster[2].Afloat, 1);
    }
}

// Another node removes an idle player while the caller decides: both records
// move down by one, and each is written where it now lies.
TEST_F(Combat, RosterCompactedDuringTheBattle)
{
    Aboard();
    Anne.XLoc = 3;
    PlayerRecord idle = MakePlayer("Old Salt", "Salt", "Barnacle");
    idle.XLoc = 9;
    WriteRoster({idle, Anne, Game.Player});
    Game.RecordNo = 2;
    Draws = {300, 100, 0, 0};
    ScriptKeys({"\r"});
    Pauses.clear();
    bool compacted = false;
    RosterChangesAtTheQuestion({Anne, Game.Player}, compacted);
    AttackCommand();
    EXPECT_TRUE(compacted);
    std::vector<PlayerRecord> roster = ReadRoster();
    ASSERT_EQ(roster.size(), 2u);
    EXPECT_EQ(roster[0].Alias.Str(), "Anne");
    EXPECT_EQ(roster[0].Afloat, 0);
    EXPECT_EQ(roster[0].Gold, 0);
    EXPECT_EQ(roster[1].Alias.Str(), "Flint");
    EXPECT_EQ(roster[1].Gold, 1000);
    EXPECT_EQ(Game.RecordNo, 1);
}

// The defender is removed altogether (the sysop's editor, say) while the
// caller decides: the battle does not bring him back into the roster.
TEST_F(Combat, DefenderRemovedDuringTheBattleStaysRemoved)
{
    Aboard();
    Anne.XLoc = 3;
    WriteRoster({Anne, Game.Player});
    Game.RecordNo = 1;
    Draws = {300, 100, 0, 0};
    ScriptKeys({"\r"});
    Pauses.clear();
    bool removed = false;
    RosterChangesAtTheQuestion({Game.Player}, removed);
    AttackCommand();
    EXPECT_TRUE(removed);
    std::vector<PlayerRecord> roster = ReadRoster();
    ASSERT_EQ(roster.size(), 1u);
    EXPECT_EQ(roster[0].Alias.Str(), "Flint");
    EXPECT_EQ(roster[0].Gold, 1000);
    EXPECT_EQ(Game.RecordNo, 0);
}

}  // namespace

namespace {

// The defender saves his own record on another node while the caller is at
// the question: he has moved on, spent and hired since. The battle is applied
// to that record, not to the copy read before the question.
TEST_F(Combat, DefenderSavedDuringTheBattleKeepsHisSave)
{
    struct Case {
        const char* What;
        std::vector<int> Draws;
        double MyGold;
        double TheirGold;
        uint16_t TheirCrew;
        uint8_t TheirAfloat;
    };
    const Case cases[] = {
        // Won, two of his crew killed: he now has 9 crew and 300 gold aboard.
        {"won", {300, 100, 2, 75}, 500 + 2 * 500 + 300, 0, 7, 0},
        // Lost, nothing else: he gains the caller's 500 on top of his 300.
        {"lost", {100, 300, 0, 0}, 0, 300 + 500, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Aboard();
        Anne.XLoc = 3;
        Anne.Crew = 4;
        Anne.Guns = 3;
        Anne.Gold = 800;
        WriteRoster({Anne, Game.Player});
        Game.RecordNo = 1;
        PlayerRecord saved = Anne;
        saved.Crew = 9;
        saved.Gold = 300;
        saved.YLoc = 7;
        Draws.assign(c.Draws.begin(), c.Draws.end());
        ScriptKeys({"\r"});
        Pauses.clear();
        bool changed = false;
        RosterChangesAtTheQuestion({saved, Game.Player}, changed);
        AttackCommand();
        EXPECT_TRUE(changed);
        std::vector<PlayerRecord> roster = ReadRoster();
        ASSERT_EQ(roster.size(), 2u);
        EXPECT_EQ(roster[0].Alias.Str(), "Anne");
        EXPECT_EQ(roster[0].YLoc, 7);
        EXPECT_EQ(roster[0].Crew, c.TheirCrew);
        EXPECT_EQ(roster[0].Gold, c.TheirGold);
        EXPECT_EQ(roster[0].Afloat, c.TheirAfloat);
        EXPECT_EQ(roster[1].Gold, c.MyGold);
        EXPECT_EQ(Game.Player.Gold, c.MyGold);
    }
}

}  // namespace
