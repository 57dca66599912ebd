// Trading on board: guns (G), crew (C) and extra turns (B) with every limit
// and refusal, and the price list (P).
#include "game_test_util.h"

#include <functional>
#include <vector>

namespace {

// The text stands on the screen from (row, col), whatever its colours.
bool ShownAt(int row, int col, const std::string& text)
{
    // Plain removes only sequences that end in 'm', so the cursor move that Place writes stays in
    // the text and the match still pins the row and column, while any colour codes between the
    // move and the text are dropped.
    return Plain(Fake.LineOut).find(Place(row, col) + text) != std::string::npos;
}

// NoPrice is also in Refusals, so a case that expects it must name it in Expect, or RunCase
// reports it as unexpected.
const char* const NoPrice = "No trade: the SysOp has set no price for that.";

// Every refusal of the three trading commands; a case names those it
// expects, and the others must not appear.
const std::vector<std::string> Refusals = {
    "Insufficient funds on board.",
    "Your ship is already equipped at maximum strength.",
    "Get more gold, man.",
    "What are you, a Pirate or a Politician?",
    "You have no guns to sell.",
    "I always knew pirates were a little slow at arithmetic...",
    "Smuggling guns, hey?",
    "Your crew is at maximum strength already.",
    "Purchase denied.",
    "No crew to fire...",
    "Get real, man.",
    "Did they teach math where you went to school?",
    NoPrice,
};

// Shown is one text a case expects. RunCase always looks for it from column 3 of Row.
struct Shown {
    int Row;
    // A nonzero Fg is checked through ShownIn, which also demands background 3 and the colour code
    // right after the cursor move. With 0, ShownAt matches the position and text only.
    int Fg;              // 0: colours not checked
    std::string Text;
};

// TradeCase is one row of a command's table. Gold, Guns, Crew and Turns are the values the player
// record must hold once the command returns.
struct TradeCase {
    const char* Name;
    std::function<void()> Setup;   // prices and the ship before the command
    std::vector<std::string> Keys; // typed, one chunk per wait
    std::vector<Shown> Expect;     // texts from column 3 of their row
    double Gold;                   // after the command
    int Guns, Crew, Turns;
};

// The caller's ship: gold, guns, crew and turns left.
std::function<void()> Ship(double gold, int guns, int crew, int turns = 10,
                           std::function<void(GameConfig&)> prices = nullptr)
{
    // The closure captures by value and runs inside RunCase after StartCaller, whose ResetGame
    // would wipe a player or prices set any earlier.
    return [=] {
        Game.Player = MakePlayer("John Smith", "Hook", "Black Pearl");
        Game.Player.Gold = gold;
        // The counts are stored as uint16_t. Every case value fits, up to 65535 turns.
        Game.Player.Guns = static_cast<uint16_t>(guns);
        Game.Player.Crew = static_cast<uint16_t>(crew);
        Game.Player.TurnsLeft = static_cast<uint16_t>(turns);
        // Without a prices hook the config keeps the defaults the tables rely on. From their
        // numbers: a gun is bought at 2000 and sold at 1000, a crew member is hired at 1000 and
        // paid off with 500, and a turn costs 5000.
        if (prices)
            prices(Game.Config);
    };
}

// Every case runs from a fresh caller: reset, ship, a restless crew, keys, then the command.
// Afterwards the record, the crew's mood, every expected text and the absence of every other
// refusal are checked.
void RunCase(const TradeCase& c, void (*command)(), bool restlessAfter)
{
    SCOPED_TRACE(c.Name);
    StartCaller(1);
    c.Setup();
    // Each case starts with a restless crew. restlessAfter says whether the command must leave it
    // so, which shows whether the command settled the crew.
    Game.CrewRestless = true;
    // ScriptKeys accepts only an initializer list, so it is called empty to install the key
    // feeder, and the case's vector is then copied into the script.
    ScriptKeys({});
    Script.Chunks.assign(c.Keys.begin(), c.Keys.end());
    command();
    EXPECT_FALSE(Script.Overrun) << "the command waited for a key more than scripted";
    EXPECT_TRUE(Script.Chunks.empty()) << "the command ended before all keys were asked for";
    const PlayerRecord& p = Game.Player;
    // The gold is a double. EXPECT_DOUBLE_EQ absorbs rounding in sums such as 9.0e7 - 20000.
    EXPECT_DOUBLE_EQ(p.Gold, c.Gold);
    EXPECT_EQ(p.Guns, c.Guns);
    EXPECT_EQ(p.Crew, c.Crew);
    EXPECT_EQ(p.TurnsLeft, c.Turns);
    EXPECT_EQ(Game.CrewRestless, restlessAfter);
    std::string plain = Plain(Fake.LineOut);
    for (const Shown& s : c.Expect) {
        if (s.Fg != 0)
            EXPECT_TRUE(ShownIn(s.Row, 3, static_cast<uint8_t>(s.Fg), s.Text)) << s.Text << "\n" << plain;
        else
            EXPECT_TRUE(ShownAt(s.Row, 3, s.Text)) << s.Text << "\n" << plain;
    }
    // Any refusal the case does not name must appear nowhere in the output, so a command that
    // writes a second refusal after the expected one fails.
    for (const std::string& r : Refusals) {
        bool expected = false;
        for (const Shown& s : c.Expect)
            expected = expected || s.Text == r;
        if (!expected) {
            EXPECT_EQ(plain.find(r), std::string::npos) << "unexpected: " << r;
        }
    }
}

// A table of cases for a command that leaves the crew's mood alone.
void RunCases(const std::vector<TradeCase>& cases, void (*command)())
{
    // The gun and turn commands must leave the crew's mood alone, so each case expects
    // CrewRestless still true.
    for (const TradeCase& c : cases)
        RunCase(c, command, true);
}

const std::string GunsQuestion = "Do you wish to (B)uy or (S)ell guns? :";

// Worked offers: 8 guns against the cap of 10 leave 2, and 2 × 2000 taken from 10000 leaves 6000.
// With 5000 gold, 5000 / 2000 gives 2 whole guns. With 2000 gold, exactly one gun can be bought,
// leaving 0. A last "\r" answers the pause after the trade. A refusal case has only one "\r" after
// the letter, because the pause follows the refusal straight away.
TEST(Trade, Guns)
{
    GameFolder dir;
    // A buying price of 0 makes buying refuse with NoPrice.
    auto freeGuns = [](GameConfig& g) { g.BuyGunPrice = 0; };
    // A selling price below zero makes selling refuse with NoPrice.
    auto worthlessGuns = [](GameConfig& g) { g.SellGunPrice = -1000; };
    RunCases(
        {
            {"buying within the offer", Ship(10000, 8, 5), {"b", "2\r", "\r"},
             {{15, 14, GunsQuestion}, {17, 0, "You may buy up to 2 guns."},
              {18, 14, "How many would you like to buy? "}},
             6000, 10, 5, 10},
            {"the offer is capped at 10 guns", Ship(10000, 8, 5), {"B", "3\r", "\r"},
             {{17, 0, "You may buy up to 2 guns."}, {15, 15, "Get more gold, man."}},
             10000, 8, 5, 10},
            {"the offer is capped by the gold", Ship(5000, 0, 5), {"b", "3\r", "\r"},
             {{17, 0, "You may buy up to 2 guns."}, {15, 15, "Get more gold, man."}},
             5000, 0, 5, 10},
            {"gold in the tens of millions", Ship(9.0e7, 0, 5), {"b", "10\r", "\r"},
             {{17, 0, "You may buy up to 10 guns."}}, 9.0e7 - 20000, 10, 5, 10},
            {"gold equal to the price is enough", Ship(2000, 5, 5), {"b", "1\r", "\r"},
             {{17, 0, "You may buy up to 1 guns."}}, 0, 6, 5, 10},
            {"a negative count", Ship(10000, 3, 5), {"b", "-1\r", "\r"},
             {{15, 15, "What are you, a Pirate or a Politician?"}}, 10000, 3, 5, 10},
            {"an empty answer buys nothing, without a word", Ship(10000, 3, 5), {"b", "\r", "\r"}, {}, 10000, 3,
             5, 10},
            {"an answer that is no number reads as 0", Ship(10000, 3, 5), {"b", "x1\r", "\r"}, {}, 10000, 3, 5,
             10},
            {"a ship at 10 guns buys none, however rich", Ship(1.0e6, 10, 5), {"b", "\r"},
             {{15, 14, "Your ship is already equipped at maximum strength."}}, 1.0e6, 10, 5, 10},
            {"gold short of one gun", Ship(1999.99, 3, 5), {"b", "\r"},
             {{15, 14, "Insufficient funds on board."}, {17, 0, "Guns cost $2000.00 each."},
              {18, 14, "You must have gold ONBOARD."}},
             1999.99, 3, 5, 10},
            {"selling", Ship(100, 5, 5), {"s", "2\r", "\r"},
             {{17, 0, "You sell up to 5 guns."}, {18, 14, "How many do you wish to sell? "}}, 2100, 3, 5, 10},
            {"selling all", Ship(100, 5, 5), {"S", "5\r", "\r"}, {}, 5100, 0, 5, 10},
            {"no guns to sell", Ship(100, 0, 5), {"s", "\r"}, {{15, 14, "You have no guns to sell."}}, 100, 0, 5,
             10},
            {"selling a negative count", Ship(100, 5, 5), {"s", "-5\r", "\r"},
             {{15, 14, "I always knew pirates were a little slow at arithmetic..."}}, 100, 5, 5, 10},
            {"selling more than on board", Ship(100, 5, 5), {"s", "6\r", "\r"},
             {{15, 14, "Smuggling guns, hey?"}}, 100, 5, 5, 10},
            {"neither B nor S goes straight to the pause", Ship(100, 5, 5), {"x", "\r"}, {}, 100, 5, 5, 10},
            {"a buying price of 0 refuses the purchase", Ship(10000, 3, 5, 10, freeGuns), {"b", "\r"},
             {{15, 14, NoPrice}}, 10000, 3, 5, 10},
            {"a selling price below 0 refuses the sale", Ship(100, 5, 5, 10, worthlessGuns), {"s", "\r"},
             {{15, 14, NoPrice}}, 100, 5, 5, 10},
        },
        BuySellGuns);
}

// The crew command ends without a pause (see the next test), so no key list ends in an extra "\r".
// Worked numbers: 5 crew hired up by 3 at 1000 each spend all 3000; 7 crew can take only 3 more; 2
// fired from 5 bring 2 × 500, so 100 becomes 1100. 65537 would wrap to 1 in 16 bits, and the case
// shows it is refused instead. A true RestlessAfter marks the cases where the crew stays restless.
TEST(Trade, CrewSettlesTheCrewUnlessRefused)
{
    GameFolder dir;
    auto noWages = [](GameConfig& g) { g.HireCrewPrice = 0; };
    auto noPay = [](GameConfig& g) { g.FireCrewPrice = 0; };
    const std::string question = "Do you wish to (H)ire or (F)ire crew members? :";
    // CrewCase pairs a table row with the mood the crew must be left in, because here the mood
    // differs from case to case.
    struct CrewCase {
        TradeCase Case;
        bool RestlessAfter;
    };
    std::vector<CrewCase> cases = {
        {{"hiring within the offer", Ship(3000, 5, 5), {"h", "3\r"},
          {{15, 14, question}, {17, 0, "You may hire up to 3 crew members."},
           {18, 14, "How many would you like to hire? "}},
          0, 5, 8, 10},
         false},
        {{"the offer is capped at 10 crew", Ship(1.0e6, 5, 7), {"h", "4\r"},
          {{17, 0, "You may hire up to 3 crew members."}, {15, 15, "Purchase denied."}}, 1.0e6, 5, 7, 10},
         false},
        {{"a negative count", Ship(3000, 5, 5), {"h", "-1\r"}, {{15, 15, "Purchase denied."}}, 3000, 5, 5, 10},
         false},
        {{"a count past 16 bits is refused, not wrapped", Ship(3000, 5, 5), {"h", "65537\r"},
          {{15, 15, "Purchase denied."}}, 3000, 5, 5, 10},
         false},
        {{"gold short of one crew member", Ship(999, 5, 5), {"h", "\r"},
          {{17, 14, "Insufficient funds on board."}, {18, 0, "Crew members cost $1000.00 each."},
           {19, 14, "You must have cash ONBOARD."}},
          999, 5, 5, 10},
         true},
        {{"a crew of 10 hires none", Ship(1.0e6, 5, 10), {"h", "\r"},
          {{15, 14, "Your crew is at maximum strength already."}}, 1.0e6, 5, 10, 10},
         true},
        {{"firing pays them off", Ship(100, 5, 5), {"f", "2\r"},
          {{17, 0, "You can fire up to 5 crew members."}, {18, 14, "How many do you wish to fire? "}}, 1100, 5, 3,
          10},
         false},
        {{"no crew to fire", Ship(100, 5, 0), {"f", "\r"}, {{15, 14, "No crew to fire..."}}, 100, 5, 0, 10}, true},
        {{"firing more than the crew ends silently", Ship(100, 5, 5), {"f", "6\r"}, {}, 100, 5, 5, 10}, true},
        {{"firing a negative count ends silently", Ship(100, 5, 5), {"f", "-1\r"}, {}, 100, 5, 5, 10}, true},
        {{"an empty answer fires nobody", Ship(100, 5, 5), {"f", "\r"}, {}, 100, 5, 5, 10}, false},
        {{"neither H nor F", Ship(100, 5, 5), {"q"}, {}, 100, 5, 5, 10}, false},
        {{"a wage of 0 refuses the hiring", Ship(3000, 5, 5, 10, noWages), {"h", "\r"}, {{15, 14, NoPrice}}, 3000,
          5, 5, 10},
         true},
        {{"a pay-off of 0 refuses the firing", Ship(3000, 5, 5, 10, noPay), {"f", "\r"}, {{15, 14, NoPrice}}, 3000,
          5, 5, 10},
         true},
    };
    for (const CrewCase& c : cases)
        RunCase(c.Case, HireFireCrew, c.RestlessAfter);
}

// Instead of pausing, the command's last output is row 15 blanked over 73 columns, the cursor back
// at (15, 3), then rows 17 to 21 blanked from column 3.
TEST(Trade, CrewClearsTheMessagesInsteadOfPausing)
{
    GameFolder dir;
    StartCaller(1);
    Ship(3000, 5, 5)();
    ScriptKeys({"h", "1\r"});
    HireFireCrew();
    std::string blank(73, ' ');
    std::string out = Plain(Fake.LineOut);
    std::string cleared = Place(15, 3) + blank + Place(15, 3);
    for (int row = 17; row <= 21; row++)
        cleared += Place(row, 3) + blank;
    // Checking the size first keeps substr from getting a start past the end, which would throw.
    ASSERT_GE(out.size(), cleared.size());
    EXPECT_EQ(out.substr(out.size() - cleared.size()), cleared);
    EXPECT_EQ(out.find("Press <RETURN>"), std::string::npos);
}

// Worked numbers: 3 turns and 12000 gold allow 12000 / 5000 = 2 turns, and buying both leaves
// 2000. At 65530 turns the offer is 5, not the 200000 that 1e9 / 5000 would pay for, because
// TurnsLeft stops at 65535. Buying those 5 costs 25000.
TEST(Trade, ExtraTurns)
{
    GameFolder dir;
    // With a price of 0 the case scripts no key at all, so NoPrice is shown and the command
    // returns without waiting, unlike the gold-short case, which waits once.
    auto freeTurns = [](GameConfig& g) { g.ExtraTurnPrice = 0; };
    RunCases(
        {
            {"buying within the offer", Ship(12000, 5, 5, 3), {"2\r", "\r"},
             {{17, 0, "You may purchase up to 2 turns."}, {18, 14, "How many turns would you like to buy? "}},
             2000, 5, 5, 5},
            {"more than offered", Ship(12000, 5, 5, 3), {"3\r", "\r"}, {{15, 15, "Get real, man."}}, 12000, 5, 5, 3},
            {"a negative count", Ship(12000, 5, 5, 3), {"-1\r", "\r"},
             {{15, 15, "Did they teach math where you went to school?"}}, 12000, 5, 5, 3},
            {"not a number", Ship(12000, 5, 5, 3), {"two\r", "\r"}, {}, 12000, 5, 5, 3},
            // The next panel clears both lines: the news waits for a key.
            {"gold short of one turn: a pause", Ship(4999.99, 5, 5, 3), {"\r"},
             {{15, 14, "Insufficient funds on board."},
              {17, 0, "Extra turns cost $5000.00 each.  You must have gold ONBOARD."}},
             4999.99, 5, 5, 3},
            {"the offer stops where TurnsLeft is full", Ship(1.0e9, 5, 5, 65530), {"6\r", "\r"},
             {{17, 0, "You may purchase up to 5 turns."}, {15, 15, "Get real, man."}}, 1.0e9, 5, 5, 65530},
            {"TurnsLeft filled to its last turn", Ship(1.0e9, 5, 5, 65530), {"5\r", "\r"}, {}, 1.0e9 - 25000, 5, 5,
             65535},
            {"TurnsLeft full already", Ship(1.0e9, 5, 5, 65535), {"1\r", "\r"},
             {{17, 0, "You may purchase up to 0 turns."}, {15, 15, "Get real, man."}}, 1.0e9, 5, 5, 65535},
            {"a price of 0 refuses the purchase", Ship(12000, 5, 5, 3, freeTurns), {}, {{15, 14, NoPrice}}, 12000, 5,
             5, 3},
        },
        BuyTurns);
}

// The list runs in both modes. ANSI clears with ESC[2J and waits for one key. Line mode clears
// with a form feed and does not wait. Each price has two decimals, and labels are right-aligned to
// a colon in column 18.
TEST(Trade, PriceListShowsTheConfiguredPrices)
{
    GameFolder dir;
    for (uint8_t graphics : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(graphics == 1 ? "ANSI" : "line mode");
        StartCaller(graphics);
        // RedrawScreen starts false so that the later check proves PriceList set it.
        Game.RedrawScreen = false;
        GameConfig& g = Game.Config;
        g.HireCrewPrice = 1234.5;
        g.FireCrewPrice = 0;
        g.CrewDeathReward = 750;
        g.BuyGunPrice = 2500.25;
        g.SellGunPrice = 1200;
        g.LostGunReward = 600;
        g.ExtraTurnPrice = 4000000;
        ScriptKeys({});
        // Only ANSI gets a key, because only ANSI waits.
        if (graphics == 1)
            Script.Chunks.push_back("\r");
        PriceList();
        EXPECT_FALSE(Script.Overrun) << "line mode has no pause";
        EXPECT_TRUE(Script.Chunks.empty());
        EXPECT_TRUE(Game.RedrawScreen);
        std::string list = "The SysOp has set the following prices: \r\n"
                           "---------------------------------------\r\n"
                           "HIRE CREW MEMBERS:$1234.50\r\n"
                           "FIRE CREW MEMBERS:$0.00\r\n"
                           "CREW DEATH REWARD:$750.00\r\n"
                           "         BUY GUNS:$2500.25\r\n"
                           "        SELL GUNS:$1200.00\r\n"
                           "  LOST GUN REWARD:$600.00\r\n"
                           "      EXTRA TURNS:$4000000.00\r\n"
                           "\r\n";
        std::string out = Plain(Fake.LineOut);
        std::string clear = graphics == 1 ? "\x1b[2J" : "\x0c";
        // The clear sequence and the whole list must open the output, so nothing may come before
        // them.
        EXPECT_EQ(out.substr(0, clear.size() + list.size()), clear + list) << out;
        EXPECT_EQ(out.find("Press <RETURN> to continue.") != std::string::npos, graphics == 1);
        if (graphics == 1) {
            // The raw output is searched, because Plain would strip the colour: the first label
            // must follow the colour code for foreground 15 on background 0.
            EXPECT_NE(Fake.LineOut.find(AnsiColour(0, 15, 0) + "HIRE CREW MEMBERS:$"), std::string::npos);
        }
    }
}

}  // namespace
