// Treasure island (bury and dig up) and the crew's mood before each prompt,
// with the random source scripted.
#include "game_test_util.h"

#include <cstdio>
#include <vector>

namespace {

// Unlike the trading Ship, this sets the record at once, so it must follow StartCaller. TurnsLeft
// 9 shows both that the island costs no turn and that a mutiny empties the turns.
void Ship(double gold, double buried, int crew = 5, uint8_t afloat = 1)
{
    Game.Player = MakePlayer("John Smith", "Hook", "Black Pearl");
    Game.Player.Gold = gold;
    Game.Player.Buried = buried;
    Game.Player.Crew = static_cast<uint16_t>(crew);
    Game.Player.Afloat = afloat;
    Game.Player.TurnsLeft = 9;
}

// A case may show at most its own message; the others must stay absent.
const std::vector<std::string> IslandMessages = {
    "You have no treasure to bury!", "You don't have that much!",  "Deficit financing, eh?",
    "You have nothing buried!",      "What are you a pirate or a politician?",
};

class Island : public testing::Test {
protected:
    GameFolder Dir;
    void SetUp() override { StartCaller(1); }
};

// Each key list ends with "l" to leave, so the island must wait exactly that often. Worked
// numbers: burying "  120.25" from 500 leaves 379.75 on board and 220.25 buried, so leading blanks
// are read. Two trips move 100 ashore and 50 back: 500 becomes 450 and 100 becomes 150. Digging up
// more than is buried changes nothing and writes nothing.
TEST_F(Island, BuryAndDig)
{
    struct Case {
        const char* Name;
        double Gold, Buried;
        uint8_t Afloat;
        std::vector<std::string> Keys;
        // MessageFg is the colour in which the message must stand at row 15, column 3.
        int MessageFg;            // 0: no message
        std::string Message;
        double GoldAfter, BuriedAfter;
    };
    const std::vector<Case> cases = {
        {"burying all the gold on board", 500, 100, 1, {"b", "500\r", "l"}, 0, "", 0, 600},
        {"burying a part", 500, 100, 1, {"b", "  120.25\r", "l"}, 0, "", 379.75, 220.25},
        {"burying 0 changes nothing, without a word", 500, 100, 1, {"b", "0\r", "l"}, 0, "", 500, 100},
        {"an amount that is no number reads as 0", 500, 100, 1, {"b", "lots\r", "l"}, 0, "", 500, 100},
        {"burying more than on board", 500, 100, 1, {"b", "500.01\r", "l"}, 11, "You don't have that much!", 500,
         100},
        {"burying a negative amount", 500, 100, 1, {"b", "-1\r", "l"}, 15, "Deficit financing, eh?", 500, 100},
        {"nothing on board to bury", 0, 100, 1, {"b", "l"}, 14, "You have no treasure to bury!", 0, 100},
        {"digging up a part", 500, 600, 1, {"d", "250.5\r", "l"}, 0, "", 750.5, 349.5},
        {"digging up everything", 500, 600, 1, {"D", "600\r", "L"}, 0, "", 1100, 0},
        {"digging up more than is buried: nothing at all", 500, 600, 1, {"d", "601\r", "l"}, 0, "", 500, 600},
        {"digging up a negative amount", 500, 600, 1, {"d", "-5\r", "l"}, 15,
         "What are you a pirate or a politician?", 500, 600},
        {"nothing buried", 500, 0, 1, {"d", "l"}, 11, "You have nothing buried!", 500, 0},
        {"a sunk ship reaches the island too", 500, 100, 0, {"b", "200\r", "l"}, 0, "", 300, 300},
        {"two trips, then leaving", 500, 100, 1, {"b", "100\r", "d", "50\r", "l"}, 0, "", 450, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StartCaller(1);
        Ship(c.Gold, c.Buried, 5, c.Afloat);
        // The same idiom as the trading tests: install the feeder, then copy the vector into its
        // script.
        ScriptKeys({});
        Script.Chunks.assign(c.Keys.begin(), c.Keys.end());
        TreasureIsland();
        EXPECT_FALSE(Script.Overrun) << "the island waited for more keys than scripted";
        EXPECT_TRUE(Script.Chunks.empty());
        EXPECT_DOUBLE_EQ(Game.Player.Gold, c.GoldAfter);
        EXPECT_DOUBLE_EQ(Game.Player.Buried, c.BuriedAfter);
        EXPECT_EQ(Game.Player.TurnsLeft, 9) << "the island costs no turn";
        std::string plain = Plain(Fake.LineOut);
        if (c.MessageFg != 0) {
            EXPECT_TRUE(ShownIn(15, 3, static_cast<uint8_t>(c.MessageFg), c.Message)) << plain;
        }
        // When a case expects no message, its Message is empty, so all five messages must be
        // absent.
        for (const std::string& m : IslandMessages) {
            if (m != c.Message) {
                EXPECT_EQ(plain.find(m), std::string::npos) << "unexpected: " << m;
            }
        }
    }
}

// "xq7" and "?l" arrive as one chunk each, so stray keys come in the same wait as a valid one. The
// output shows the panel rows from row 17, column 4, the accepted key echoed in upper case, and
// both totals redrawn after burying 120: 220.00 buried and 380.00 on board.
TEST_F(Island, PanelShowsTheGoldAndIgnoresOtherKeys)
{
    Ship(500, 100);
    ScriptKeys({"xq7", "b", "120\r", "?l"});
    TreasureIsland();
    EXPECT_FALSE(Script.Overrun);
    std::string plain = Plain(Fake.LineOut);
    std::string question = "Do you want to (B)ury, (D)ig up or (L)eave the island? : ";
    for (const std::string& text :
         {Place(17, 4) + "                             -$- Treasure Island -$-\r\n",
          Place(18, 4) + "Buried treasure $100.00\r\n", Place(19, 4) + "Treasure onboard $500.00\r\n",
          Place(20, 4) + question + "B\r\n", Place(21, 4) + "Enter the amount you want to bury:$120\r\n",
          Place(18, 4) + "Buried treasure $220.00\r\n", Place(19, 4) + "Treasure onboard $380.00\r\n",
          Place(20, 4) + question + "L\r\n"})
        EXPECT_NE(plain.find(text), std::string::npos) << text << "\n" << plain;
    // Keys other than B, D and L are not echoed.
    for (const char* key : {"X", "Q", "7", "?"})
        EXPECT_EQ(plain.find(question + key), std::string::npos) << key;
    // The title row starts in colour 11 and the question in colour 15, both on background 3.
    EXPECT_TRUE(ShownIn(17, 4, 11, "   "));
    EXPECT_TRUE(ShownIn(20, 4, 15, "Do you want"));
}

// --------------------------------------------------------------- mutiny

class Mutiny : public testing::Test {
protected:
    GameFolder Dir;
    void SetUp() override { StartCaller(1); }
    // The scripted random source is removed after each test, so the draws of one test cannot feed
    // another.
    void TearDown() override { SetRandomSource(nullptr); }
};

TEST_F(Mutiny, GrumblingAndMutiny)
{
    struct Case {
        const char* Name;
        double Gold, Buried;
        int Crew;
        uint8_t Afloat;
        bool Restless;
        std::vector<int> Draws;
        int MessageFg;   // 0: nothing written at all
        std::string Message;
        double Taken;    // dug up by the mutineers; -1: no mutiny
        // WaitedMs is how far the fake clock must advance during the check.
        int64_t WaitedMs;
    };
    const std::vector<Case> cases = {
        {"nothing buried: never a word", 0, 0, 5, 1, true, {}, 0, "", -1, 0},
        {"a tenth of the buried gold on board is enough", 100, 1000, 5, 1, true, {}, 0, "", -1, 0},
        {"a sunk ship has no mutiny", 0, 1000, 5, 0, true, {}, 0, "", -1, 0},
        {"no crew, no mutiny", 0, 1000, 0, 1, true, {}, 0, "", -1, 0},
        {"draw 0 grumbles", 99.99, 1000, 5, 1, true, {0}, 14, "Your crew is talking about mutiny...", -1, 0},
        {"draw 75 still grumbles", 0, 1000, 5, 1, true, {75}, 14, "Your crew is talking about mutiny...", -1, 0},
        {"draw 76 without a move: words and a pause", 0, 1000, 5, 1, false, {76}, 14,
         "Your crew is talking about mutiny!", -1, 500},
        {"draw 76 after a move: mutiny", 50, 1000, 5, 1, true, {76, 50}, 15, "Your crew has mutinied!", 500, 0},
        {"draw 99, the largest share", 50, 1000, 5, 1, true, {99, 99}, 15, "Your crew has mutinied!", 990, 0},
        {"a share of 0 still sinks the ship", 50, 1000, 5, 1, true, {80, 0}, 15, "Your crew has mutinied!", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StartCaller(1);
        Ship(c.Gold, c.Buried, c.Crew, c.Afloat);
        Game.CrewRestless = c.Restless;
        ScriptDraws(c.Draws);
        bool mutiny = c.Taken >= 0;
        // The caller's key for the pause after the news of a mutiny.
        if (mutiny)
            FakeTypeLine("\r");
        int64_t start = Fake.Millis;
        MutinyCheck();
        EXPECT_TRUE(Draws.empty()) << "fewer draws than scripted";
        // Every draw must be Random(100).
        for (int n : Asked)
            EXPECT_EQ(n, 100);
        EXPECT_EQ(Fake.Millis - start, c.WaitedMs);
        const PlayerRecord& p = Game.Player;
        EXPECT_TRUE(Fake.LineIn.empty()) << "the pause took the key";
        if (c.MessageFg == 0) {
            EXPECT_EQ(Fake.LineOut, "");
        } else {
            EXPECT_TRUE(ShownIn(15, 3, static_cast<uint8_t>(c.MessageFg), c.Message)) << Plain(Fake.LineOut);
        }
        // The mutineers take from the buried gold only; the gold on board stays.
        EXPECT_DOUBLE_EQ(p.Gold, c.Gold) << "the gold on board stays";
        // A mutiny sinks the ship, leaves no crew and ends the day's turns.
        EXPECT_EQ(p.Afloat, mutiny ? 0 : c.Afloat);
        EXPECT_EQ(p.Crew, mutiny ? 0 : c.Crew);
        EXPECT_EQ(p.TurnsLeft, mutiny ? 0 : 9);
        EXPECT_DOUBLE_EQ(p.Buried, c.Buried - (mutiny ? c.Taken : 0));
        std::string log = ReadFileText("SKAV.LOG");
        // The log gets a line naming the alias exactly when a mutiny happened.
        EXPECT_EQ(log.find("10:00 - Hook had a mutiny.") != std::string::npos, mutiny) << log;
        if (mutiny) {
            std::string plain = Plain(Fake.LineOut);
            EXPECT_NE(plain.find(Place(17, 4) + "They sailed to treasure island and dug up $" + MoneyText(c.Taken) +
                                 "\r\n"),
                      std::string::npos)
                << plain;
            EXPECT_NE(plain.find(Place(18, 4) + "They also sank your ship."), std::string::npos);
            EXPECT_TRUE(ShownIn(17, 4, 14, "They sailed"));
            // The next panel redraws these rows: the news waits for a key.
            size_t sank = plain.find("They also sank your ship.");
            // The press-return prompt must come after the sunk line, so the caller reads the news
            // before the panel is redrawn.
            EXPECT_NE(plain.find("Press <RETURN> to continue.", sank), std::string::npos) << plain;
        }
        // The log is removed so that the next case's log check sees only its own line.
        std::remove("SKAV.LOG");
    }
}

// First draws 0 to 99 are tried once each with a restless crew. 0 to 75 grumble (76 values) and 76
// to 99 mutiny (24 values). The second draw of 10 takes a tenth of the buried gold.
TEST_F(Mutiny, SeventySixGrumblesToTwentyFourMutinies)
{
    int grumbles = 0, mutinies = 0;
    for (int r = 0; r < 100; r++) {
        StartCaller(1);
        Ship(0, 1000);
        Game.CrewRestless = true;
        ScriptDraws({r, 10});
        // A grumble never reads this key. The next StartCaller resets the fake line.
        FakeTypeLine("\r");   // for the pause after a mutiny
        MutinyCheck();
        if (Fake.LineOut.find("Your crew is talking about mutiny...") != std::string::npos)
            grumbles++;
        if (Game.Player.Afloat == 0)
            mutinies++;
    }
    EXPECT_EQ(grumbles, 76);
    EXPECT_EQ(mutinies, 24);
}

}  // namespace
