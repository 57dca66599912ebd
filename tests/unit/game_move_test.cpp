// Sailing: the N, S, E and W commands at the edges and across the date line,
// refusals without turns or afloat, and the Flying Dutchman and the Spanish
// Armada met on arrival.
#include "unit/game_screen_util.h"

namespace {

// Tests call Aboard once per case, often several times in one test, so everything a case reads is
// reset there.
class Sailing : public ::testing::Test {
protected:
    GameFolder Folder;

    // Flint at (x, y), record 1 of the roster, with the Dutchman and the
    // Armada out of the way.
    void Aboard(uint8_t graphics, int16_t x, int16_t y)
    {
        // Files an earlier case wrote are erased, so the log, the ships file and the day file
        // start absent.
        for (const char* name : {"SKAV.LOG", "SKAVSHIP.DAT", "SKAV.DAY"})
            PathErase(name);
        // Graphics 1 is the ANSI screen and 0 is line mode; the cases expect 15 turns at the
        // start.
        StartCaller(graphics);
        Game.Player = MakePlayer("John Smith", "Flint", "Walrus");
        Game.Player.XLoc = x;
        Game.Player.YLoc = y;
        Game.RecordNo = 1;
        // Record 1 of this roster is the caller, matching RecordNo, so any save lands on his
        // record.
        WriteRoster({MakePlayer("Anne Bonny", "Anne", "Revenge"), Game.Player});
        // Both wanderers sit on (20, 20), away from every square these tests sail to, so a plain
        // move meets nothing and asks for no draw.
        Game.Dutchman = SeaPos{20, 20};
        Game.Armada = SeaPos{20, 20};
        // No draws or keys are queued; each test scripts its own.
        ScriptDraws({});
        Keys({});
    }

    // Clears the random source and the fake's wait hook so neither carries into the next test.
    void TearDown() override
    {
        SetRandomSource(nullptr);
        Fake.OnWait = nullptr;
    }
};

// N raises X and S lowers it, stopping at 13 and 1 with a refusal. E and W change Y and wrap from
// 13 to 1 and back, printing the globe message. A refusal costs no turn and a move costs one, so
// 15 turns stay 15 or become 14. RefusalFg is the colour of the refusal's second line: 14 going
// north, 15 going south.
TEST_F(Sailing, EdgesAndTheDateLine)
{
    struct Case {
        char Dir;
        uint8_t Graphics;
        int16_t X, Y;
        int16_t ToX, ToY;
        bool Refused;
        bool Globe;
        int RefusalFg;
    };
    const Case cases[] = {
        {'N', 1, 13, 5, 13, 5, true, false, 14},
        {'S', 1, 1, 5, 1, 5, true, false, 15},
        {'S', 0, 1, 5, 1, 5, true, false, 15},
        {'E', 1, 5, 13, 5, 1, false, true, 0},
        {'W', 1, 5, 1, 5, 13, false, true, 0},
        {'E', 0, 5, 13, 5, 1, false, true, 0},
        {'N', 1, 12, 5, 13, 5, false, false, 0},
        {'S', 1, 2, 5, 1, 5, false, false, 0},
        {'E', 1, 5, 12, 5, 13, false, false, 0},
        {'W', 1, 5, 2, 5, 1, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("move ") + c.Dir + " from " + std::to_string(c.X) + "," + std::to_string(c.Y) +
                     (c.Graphics ? " (ANSI)" : " (line mode)"));
        Aboard(c.Graphics, c.X, c.Y);
        // A refusal waits for a key, in line mode too.
        if (c.Refused)
            Keys({"\r"});
        else
            Keys({});
        MoveCommand(c.Dir);
        ExpectKeysUsed();
        EXPECT_EQ(Game.Player.XLoc, c.ToX);
        EXPECT_EQ(Game.Player.YLoc, c.ToY);
        EXPECT_EQ(Game.Player.TurnsLeft, c.Refused ? 15 : 14);
        // Asked lists the range of every random draw requested; it stays empty when no wanderer is
        // met.
        EXPECT_TRUE(Asked.empty()) << "no encounter draws anything here";
        EXPECT_TRUE(LogLines().empty());

        std::string edge = c.Dir == 'N' ? "NORTH" : "SOUTH";
        std::string globe = "Globe circumnavigated...the world IS ROUND!!!";
        // Line mode draws no screen, so only its text is checked.
        if (c.Graphics == 0) {
            const std::string& out = Fake.LineOut;
            EXPECT_NE(out.find("Moving"), std::string::npos);
            EXPECT_EQ(out.find("Beyond here be dragons!") != std::string::npos, c.Refused);
            EXPECT_EQ(out.find("Unable to move farther " + edge + ". ") != std::string::npos, c.Refused);
            EXPECT_EQ(out.find(globe) != std::string::npos, c.Globe);
            continue;
        }
        // Render replays the output into rows and colours. Pauses holds the screen as it stood at
        // each wait for a key.
        Screen end = Render(Fake.LineOut);
        if (c.Refused) {
            ASSERT_EQ(Pauses.size(), 1u);
            Screen paused = Render(Pauses[0]);
            // Row 15 holds the heading and rows 17 and 18 the report, all from column 3; the
            // prompt sits on row 22 from column 28.
            EXPECT_EQ(RowText(paused, 15), "Moving " + edge + "...");
            EXPECT_EQ(paused.Fg[15][3], 15);
            EXPECT_EQ(RowText(paused, 17), "Beyond here be dragons!");
            EXPECT_EQ(paused.Fg[17][3], 14);
            EXPECT_EQ(TextAt(paused, 18, 3, 30), "Unable to move farther " + edge + ". ");
            EXPECT_EQ(paused.Fg[18][3], c.RefusalFg);
            EXPECT_EQ(TextAt(paused, 22, 28, 29), " Press <RETURN> to continue. ");
            // The report area is cleared after the pause.
            EXPECT_EQ(RowText(end, 17), "");
            EXPECT_EQ(RowText(end, 18), "");
        } else if (c.Globe) {
            EXPECT_EQ(RowText(end, 15), globe);
            // The wrap message takes the heading's place on row 15, in colour 13.
            EXPECT_EQ(end.Fg[15][3], 13);
        } else {
            std::string name = c.Dir == 'N' ? "NORTH" : c.Dir == 'S' ? "SOUTH" : c.Dir == 'E' ? "EAST" : "WEST";
            EXPECT_EQ(RowText(end, 15), "Moving " + name + "...");
        }
    }
}

// Neither a sunk ship nor one without turns moves in any direction, spends a turn or prints
// "Moving". In ANSI mode the reason shows on row 15 in colour 14.
TEST_F(Sailing, SunkOrOutOfTurnsGoesNowhere)
{
    struct Case {
        uint8_t Afloat;
        uint16_t Turns;
        uint8_t Graphics;
        const char* Message;
    };
    const Case cases[] = {
        {1, 0, 1, "You have used all of your turns For today."},
        {1, 0, 0, "You have used all of your turns For today."},
        // A sunk ship is refused before its turns are looked at.
        {0, 0, 1, "Sunken ships can't be moved."},
        {0, 7, 1, "Sunken ships can't be moved."},
        {0, 7, 0, "Sunken ships can't be moved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Message) + (c.Graphics ? " (ANSI)" : " (line mode)"));
        // Each direction starts from a fresh caller at (5, 5).
        for (char dir : {'N', 'S', 'E', 'W'}) {
            Aboard(c.Graphics, 5, 5);
            Game.Player.Afloat = c.Afloat;
            Game.Player.TurnsLeft = c.Turns;
            // The pause comes in ANSI mode only.
            if (c.Graphics == 1)
                Keys({"\r"});
            MoveCommand(dir);
            ExpectKeysUsed();
            EXPECT_EQ(Game.Player.XLoc, 5);
            EXPECT_EQ(Game.Player.YLoc, 5);
            EXPECT_EQ(Game.Player.TurnsLeft, c.Turns);
            EXPECT_EQ(Fake.LineOut.find("Moving"), std::string::npos);
            EXPECT_NE(Fake.LineOut.find(c.Message), std::string::npos);
            if (c.Graphics == 1) {
                Screen s = Render(Fake.LineOut);
                EXPECT_EQ(RowText(s, 15), c.Message);
                EXPECT_EQ(s.Fg[15][3], 14);
            }
        }
    }
}

// Sailing north from (4, 6) meets the Dutchman at (5, 6). He casts the ship to (first draw + 1,
// second draw + 1), so draws 6 and 8 land on (7, 9) and 0 and 11 on (1, 12). The third draw, out
// of 100, decides the bonus, and a bonus asks for one more draw out of 99. Every case starts with
// 500 gold, so the last ends at 500 + 100 = 600.
TEST_F(Sailing, TheFlyingDutchman)
{
    struct Case {
        uint16_t Guns;
        std::vector<int> Draws;
        std::vector<int> Asked;
        int16_t ToX, ToY;
        double Gold;
        const char* Bonus;   // report line 2, or empty
    };
    const Case cases[] = {
        // The guns go whatever the bonus draw; 90 is no bonus.
        {3, {6, 8, 90}, {12, 12, 100}, 7, 9, 500, ""},
        // 91 is a bonus: (44 + 1) x 100.
        {0, {0, 11, 91, 44}, {12, 12, 100, 99}, 1, 12, 5000, "The Dutchman gave you $4500.00"},
        {2, {11, 0, 99, 98}, {12, 12, 100, 99}, 12, 1, 10400, "The Dutchman gave you $9900.00"},
        {1, {5, 5, 95, 0}, {12, 12, 100, 99}, 6, 6, 600, "The Dutchman gave you $100.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("guns " + std::to_string(c.Guns) + ", bonus draw " + std::to_string(c.Draws[2]));
        Aboard(1, 4, 6);
        Game.Player.Guns = c.Guns;
        Game.Dutchman = SeaPos{5, 6};
        // Draws are handed out in order, and Asked records the range each was asked for.
        Draws.assign(c.Draws.begin(), c.Draws.end());
        Keys({"\r"});
        MoveCommand('N');
        ExpectKeysUsed();
        EXPECT_EQ(Asked, c.Asked);
        EXPECT_EQ(Game.Player.XLoc, c.ToX);
        EXPECT_EQ(Game.Player.YLoc, c.ToY);
        EXPECT_EQ(Game.Player.Guns, 0);
        EXPECT_EQ(Game.Player.Gold, c.Gold);
        EXPECT_EQ(Game.Player.TurnsLeft, 14);
        EXPECT_EQ(Game.Player.Afloat, 1);

        // One key, one pause: the report waits once whether or not a bonus was paid.
        ASSERT_EQ(Pauses.size(), 1u);
        Screen s = Render(Pauses[0]);
        EXPECT_EQ(RowText(s, 15), "You have encountered THE FLYING DUTCHMAN");
        EXPECT_EQ(s.Fg[15][3], 14);
        EXPECT_EQ(RowText(s, 17), c.Guns > 0 ? "He took all of your guns!" : "");
        if (c.Guns > 0) {
            EXPECT_EQ(s.Fg[17][3], 15);
        }
        EXPECT_EQ(RowText(s, 18), c.Bonus);
        if (*c.Bonus) {
            EXPECT_EQ(s.Fg[18][3], 13);
        }

        // The log stamps both entries with the same 10:00 and adds the bonus line only when one
        // was paid.
        std::vector<std::string> log = LogLines();
        std::vector<std::string> want = {"10:00 - Flint met THE FLYING DUTCHMAN."};
        if (*c.Bonus)
            want.push_back("10:00 - Flint got a bonus!");
        EXPECT_EQ(log, want);
    }
}

// Draws 6 and 8 drop the ship on the Armada's square (7, 9), and 0 is no bonus. The Armada's own
// draw of 99 is a roll of 100, which does not sink him. Each encounter waits for its own key, and
// both are logged in order.
TEST_F(Sailing, TheArmadaWaitsWhereTheDutchmanDropsYou)
{
    Aboard(1, 4, 6);
    Game.Dutchman = SeaPos{5, 6};
    Game.Armada = SeaPos{7, 9};
    Draws = {6, 8, 0, 99};   // to (7, 9), no bonus, the Armada misses
    Keys({"\r", "\r"});
    MoveCommand('N');
    ExpectKeysUsed();
    EXPECT_EQ(Asked, (std::vector<int>{12, 12, 100, 100}));
    EXPECT_EQ(Game.Player.Afloat, 1);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"10:00 - Flint met THE FLYING DUTCHMAN.",
                                                    "10:00 - Flint saw the SPANISH ARMADA."}));
}

// The Armada sinks him when the roll is 80 or less: draws 79 and 0 sink, 80 and 99 do not. A
// sinking halves gold and buried gold (1001.5 to 500.75, 300 to 150), zeroes crew and turns, keeps
// the guns and saves at once.
TEST_F(Sailing, TheSpanishArmada)
{
    struct Case {
        int Draw;   // Random(100); the roll is one more
        bool Sunk;
    };
    for (const Case& c : {Case{79, true}, Case{80, false}, Case{0, true}, Case{99, false}}) {
        SCOPED_TRACE("roll " + std::to_string(c.Draw + 1));
        Aboard(1, 4, 6);
        PlayerRecord& me = Game.Player;
        me.Gold = 1001.5;
        me.Buried = 300;
        me.Guns = 4;
        me.Crew = 7;
        Game.Armada = SeaPos{5, 6};
        // The file says the Armada is elsewhere; only a save moves it there.
        WriteFileText("SKAV.DAY", "2026\r\n12\r\n12\r\n6\r\n9\r\n9\r\n");
        // His copy holds distinct ships, so the saved ships file can be matched against them.
        for (int i = 0; i < ShipCount; i++)
            Game.Ships.Ship[i] = TreasureShip{static_cast<int16_t>(i + 2), 3, 0, static_cast<int16_t>(i + 1)};
        // Taken before the move, so a miss can be shown to leave the roster byte for byte as it
        // was.
        std::string rosterBefore = ReadFileText("SKAV.USR");
        Draws = {c.Draw};
        Keys({"\r"});
        MoveCommand('N');
        ExpectKeysUsed();
        EXPECT_EQ(Asked, std::vector<int>{100});

        ASSERT_EQ(Pauses.size(), 1u);
        Screen s = Render(Pauses[0]);
        EXPECT_EQ(RowText(s, 15), "You have sighted THE SPANISH ARMADA!!");
        EXPECT_EQ(s.Fg[15][3], 14);
        // A miss costs only the turn and writes no file.
        if (!c.Sunk) {
            EXPECT_EQ(RowText(s, 17), "They have not spotted you yet.  I highly recommend you move on!");
            EXPECT_EQ(s.Fg[17][3], 14);
            EXPECT_EQ(me.Afloat, 1);
            EXPECT_EQ(me.Gold, 1001.5);
            EXPECT_EQ(me.Buried, 300);
            EXPECT_EQ(me.Crew, 7);
            EXPECT_EQ(me.TurnsLeft, 14);
            EXPECT_EQ(LogLines(), std::vector<std::string>{"10:00 - Flint saw the SPANISH ARMADA."});
            // Nothing is saved.
            EXPECT_EQ(ReadFileText("SKAV.USR"), rosterBefore);
            EXPECT_FALSE(FileExists("SKAVSHIP.DAT"));
            EXPECT_EQ(ReadFileText("SKAV.DAY"), "2026\r\n12\r\n12\r\n6\r\n9\r\n9\r\n");
            continue;
        }
        EXPECT_EQ(RowText(s, 17), "Your ship has been sunk, your crew imprisoned and half of your gold");
        EXPECT_EQ(RowText(s, 18), "has been confiscated for the king's treasury.");
        EXPECT_EQ(RowText(s, 19), "You escaped on a raft.");
        for (int row = 17; row <= 19; row++)
            EXPECT_EQ(s.Fg[row][3], 11) << "row " << row;
        EXPECT_EQ(me.Afloat, 0);
        EXPECT_EQ(me.Gold, 500.75);
        EXPECT_EQ(me.Buried, 150);
        EXPECT_EQ(me.Crew, 0);
        EXPECT_EQ(me.TurnsLeft, 0);
        EXPECT_EQ(me.Guns, 4);
        EXPECT_EQ(LogLines(), std::vector<std::string>{"10:00 - Flint was sunk by the SPANISH ARMADA."});

        // Saved at once: the record, the ships and the Armada's square.
        std::vector<PlayerRecord> roster = ReadRoster();
        ASSERT_EQ(roster.size(), 2u);
        EXPECT_EQ(roster[0].Alias.Str(), "Anne");
        EXPECT_EQ(roster[1].Alias.Str(), "Flint");
        EXPECT_EQ(roster[1].Afloat, 0);
        EXPECT_EQ(roster[1].Gold, 500.75);
        EXPECT_EQ(roster[1].Buried, 150);
        EXPECT_EQ(roster[1].Crew, 0);
        EXPECT_EQ(roster[1].TurnsLeft, 0);
        EXPECT_EQ(roster[1].Guns, 4);
        EXPECT_EQ(roster[1].XLoc, 5);
        ShipsFile ships;
        ASSERT_TRUE(ShipsRead("SKAVSHIP.DAT", ships));
        for (int i = 0; i < ShipCount; i++) {
            EXPECT_EQ(ships.Ship[i].XLoc, i + 2);
            EXPECT_EQ(ships.Ship[i].Value, i + 1);
        }
        EXPECT_EQ(ReadFileText("SKAV.DAY"), "2026\r\n12\r\n12\r\n6\r\n5\r\n6\r\n");
    }
}

}  // namespace
