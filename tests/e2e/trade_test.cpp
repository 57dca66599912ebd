// Trading, treasure island and the lottery as a caller sees them: the
// limits and refusals of G, C and B, the price list, burying and digging up,
// the crew grumbling over a ship without gold, and the lottery offered once
// a day.
#include "harness/Harness.h"

namespace {

// A returning player on a day whose new-day work is already done.
struct World {
    // A fresh folder per test; the caller starts at column 7, row 9 as John Smith sailing Flint's
    // Walrus.
    GameFolder Dir;
    PlayerRecord Me = NewPlayer("John Smith", "Flint", "Walrus", 7, 9);
    GameConfig Config;

    // A mark of 'X' counts as the lottery already played today, so no offer comes between the
    // title and the command prompt; the lottery tests set '-' to get the offer.
    World() { LotteryMark(Me) = 'X'; }
    // Must run after the fields are set and before the session starts, since the game reads only
    // what is on disk.
    void Write() { WriteReturningWorld(Dir, Me, Config); }
    PlayerRecord Saved() const
    {
        // Two records are expected, and the second is taken as the caller's. With any other count,
        // the EXPECT fails and an empty record comes back instead of an out-of-range index.
        std::vector<PlayerRecord> players = ReadPlayers(Dir);
        EXPECT_EQ(players.size(), 2u);
        return players.size() == 2 ? players[1] : PlayerRecord{};
    }
};

Launch Caller()
{
    return CallerSkav({"/N"});
}

// A command letter, then its one-letter choice once the question is out.
// (A key typed ahead while the game still writes is taken as a hot key.)
void Command(Session& s, std::string_view letter, std::string_view choice)
{
    // Typing ahead would be read as a hot key, so the choice goes out only once one more "? :"
    // than counted here has arrived.
    Type(s, Side::Caller, letter);
    ASSERT_TRUE(WaitRaw(s, Side::Caller, "? :", CountRaw(s.Caller, "? :") + 1));
    Type(s, Side::Caller, choice);
}

::testing::AssertionResult ReachPrompt(Session& s, const World& w)
{
    // A failure to reach the title is passed back as is; otherwise Return clears the title and the
    // wait runs to the next prompt.
    auto title = StartToTitle(s, w.Dir, Caller());
    if (!title)
        return title;
    return TypeToNextPrompt(s, "\r");
}

// The message line (row 15) or report line n (row 16 + n) shows text from
// column 3 in colour fg.
void ExpectLine(const Session& s, int row, const std::string& text, int fg)
{
    // Every message and report line in these tests is drawn from column 3 on background colour 3;
    // only the foreground changes between kinds of message.
    EXPECT_EQ(TextAt(s.Caller, row, 3, static_cast<int>(text.size())), text) << Describe(s);
    EXPECT_EQ(CellAt(s.Caller, row, 3).Fg, fg) << text;
    EXPECT_EQ(CellAt(s.Caller, row, 3).Bg, 3) << text;
}

std::string Figure(const Session& s, int col)
{
    // Reads three cells of the panel row 13, so a single digit comes with two trailing blanks ("8
    // "). Column 27 holds turns, 37 crew and 47 guns.
    return TextAt(s.Caller, 13, col, 3);
}

// Gold runs 10000, then 6000 after two guns at 2000 each, then 1000 after one turn at 5000. Guns
// run 8 to 10, turns 11 to 12, and the crew stays 9.
TEST(Trade, LimitsAndRefusals)
{
    World w;
    w.Me.Gold = 10000;
    w.Me.Guns = 8;
    w.Me.Crew = 9;
    w.Me.TurnsLeft = 11;
    w.Write();
    Session s;
    ASSERT_TRUE(ReachPrompt(s, w));

    // Gold for five guns, room for two.
    Type(s, Side::Caller, "g");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 15, "Do you wish to (B)uy or (S)ell guns? :"));
    EXPECT_EQ(CellAt(s.Caller, 15, 3).Fg, 14);
    Type(s, Side::Caller, "b");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 18, "How many would you like to buy?"));
    // The limit here is 2, taken from the room left on the ship (10 minus 8), although the gold
    // would pay for five.
    ExpectLine(s, 17, "You may buy up to 2 guns.", 14);
    Type(s, Side::Caller, "3\r");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 22, "Press <RETURN> to continue."));
    // Asking for more than the limit is answered in colour 15, not the 14 of the other notices.
    ExpectLine(s, 15, "Get more gold, man.", 15);
    ASSERT_TRUE(TypeToNextPrompt(s, "\r"));
    // The refused purchase left the guns at 8.
    EXPECT_EQ(Figure(s, 47), "8  ");

    Command(s, "g", "b");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 18, "How many would you like to buy?"));
    Type(s, Side::Caller, "2\r");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 22, "Press <RETURN> to continue."));
    ASSERT_TRUE(TypeToNextPrompt(s, "\r"));
    EXPECT_EQ(Figure(s, 47), "10 ");
    Command(s, "g", "b");
    // At full strength no amount is asked; the refusal and the pause come at once.
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 22, "Press <RETURN> to continue."));
    ExpectLine(s, 15, "Your ship is already equipped at maximum strength.", 14);
    ASSERT_TRUE(TypeToNextPrompt(s, "\r"));
    Command(s, "g", "s");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 18, "How many do you wish to sell?"));
    // A negative amount is refused, and the count stays at 10.
    Type(s, Side::Caller, "-5\r");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 22, "Press <RETURN> to continue."));
    ExpectLine(s, 15, "I always knew pirates were a little slow at arithmetic...", 14);
    ASSERT_TRUE(TypeToNextPrompt(s, "\r"));
    EXPECT_EQ(Figure(s, 47), "10 ");

    // 6000 left: room for one crew member. The refusal needs no pause: it
    // stays on the message line under the next prompt.
    Command(s, "c", "h");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 18, "How many would you like to hire?"));
    ExpectLine(s, 17, "You may hire up to 1 crew members.", 14);
    // The wait runs straight to the next prompt, since this refusal has no pause of its own.
    ASSERT_TRUE(TypeToNextPrompt(s, "2\r"));
    ExpectLine(s, 15, "Purchase denied.", 15);
    EXPECT_EQ(Figure(s, 37), "9  ");

    // One extra turn for 5000, then too little gold for another.
    Type(s, Side::Caller, "b");
    ASSERT_TRUE(WaitText(s, Side::Caller, "How many turns would you like to buy?"));
    ExpectLine(s, 17, "You may purchase up to 1 turns.", 14);
    Type(s, Side::Caller, "1\r");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 22, "Press <RETURN> to continue."));
    ASSERT_TRUE(TypeToNextPrompt(s, "\r"));
    // One turn bought: 11 becomes 12.
    EXPECT_EQ(Figure(s, 27), "12 ");
    // Too little gold: the refusal and the price wait for the caller.
    size_t pauses = CountRaw(s.Caller, "Press <RETURN> to continue.");
    Type(s, Side::Caller, "b");
    ASSERT_TRUE(WaitRaw(s, Side::Caller, "Press <RETURN> to continue.", pauses + 1));
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 22, "Press <RETURN> to continue."));
    ExpectLine(s, 15, "Insufficient funds on board.", 14);
    ExpectLine(s, 17, "Extra turns cost $5000.00 each.  You must have gold ONBOARD.", 14);
    ASSERT_TRUE(TypeToNextPrompt(s, "\r"));
    Quit(s);

    // The file must hold every change the screen showed; gold is 10000 − 2×2000 − 5000 = 1000.
    PlayerRecord me = w.Saved();
    EXPECT_EQ(me.Guns, 10);
    EXPECT_EQ(me.Crew, 9);
    EXPECT_EQ(me.TurnsLeft, 12);
    EXPECT_DOUBLE_EQ(me.Gold, 1000);
}

TEST(Trade, PriceListShowsTheConfiguredPricesAndAPriceOf0Refuses)
{
    World w;
    w.Config.HireCrewPrice = 1250;
    w.Config.FireCrewPrice = 600;
    w.Config.CrewDeathReward = 750;
    // A price of 0 shows as $0.00 in the list and makes the gun purchase refuse.
    w.Config.BuyGunPrice = 0;
    w.Config.SellGunPrice = 1200;
    w.Config.LostGunReward = 650;
    w.Config.ExtraTurnPrice = 4000;
    w.Me.Gold = 9000;
    w.Write();
    Session s;
    ASSERT_TRUE(ReachPrompt(s, w));

    Type(s, Side::Caller, "p");
    ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
    struct Line {
        int Row;
        const char* Text;
        int Fg;
    };
    // Each list line is checked from column 1 on background 0. The heading is in colour 14, the
    // rule in 11 and the prices in 15.
    for (const Line& l : {Line{1, "The SysOp has set the following prices:", 14},
                          Line{2, "---------------------------------------", 11},
                          Line{3, "HIRE CREW MEMBERS:$1250.00", 15}, Line{4, "FIRE CREW MEMBERS:$600.00", 15},
                          Line{5, "CREW DEATH REWARD:$750.00", 15}, Line{6, "         BUY GUNS:$0.00", 15},
                          Line{7, "        SELL GUNS:$1200.00", 15}, Line{8, "  LOST GUN REWARD:$650.00", 15},
                          Line{9, "      EXTRA TURNS:$4000.00", 15}}) {
        EXPECT_EQ(RowText(s.Caller, l.Row), l.Text) << Describe(s);
        EXPECT_EQ(CellAt(s.Caller, l.Row, 1).Fg, l.Fg) << l.Text;
        EXPECT_EQ(CellAt(s.Caller, l.Row, 1).Bg, 0) << l.Text;
    }
    // The game frame comes back.
    ASSERT_TRUE(TypeToNextPrompt(s, "\r"));
    // The frame character at row 22, column 1 shows that the game screen is drawn again after the
    // list.
    EXPECT_EQ(TextAt(s.Caller, 22, 1, 1), Cp437Char(200)) << Describe(s);

    Command(s, "g", "b");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 22, "Press <RETURN> to continue."));
    ExpectLine(s, 15, "No trade: the SysOp has set no price for that.", 14);
    ASSERT_TRUE(TypeToNextPrompt(s, "\r"));
    Quit(s);
    // Neither guns nor gold moved after the refusal: still 5 guns and 9000.
    EXPECT_EQ(w.Saved().Guns, 5);
    EXPECT_DOUBLE_EQ(w.Saved().Gold, 9000);
}

// Gold 500, buried 100. Burying all 500 gives 600 buried and 0 on board. Digging 250.5 then leaves
// 349.50 buried and 250.50 on board.
TEST(TreasureIsland, BuryAndDigUp)
{
    World w;
    w.Me.Gold = 500;
    w.Me.Buried = 100;
    w.Write();
    Session s;
    ASSERT_TRUE(ReachPrompt(s, w));
    const std::string question = "Do you want to (B)ury, (D)ig up or (L)eave the island? :";

    // Each visit to the island's panel: what it shows, then an answer.
    struct Step {
        std::string Buried, Onboard;
        std::string Keys;
        std::string Message;   // on the message line afterwards, if any
    };
    // Counts how often the island's question has appeared, so each wait asks for one more than the
    // last.
    size_t panels = 0;
    Type(s, Side::Caller, "d");
    for (const Step& step : {
             Step{"100.00", "500.00", "b500\r", ""},
             Step{"600.00", "0.00", "b", "You have no treasure to bury!"},
             Step{"600.00", "0.00", "d700\r", ""},
             Step{"600.00", "0.00", "d-5\r", "What are you a pirate or a politician?"},
             Step{"600.00", "0.00", "d250.5\r", ""},
             Step{"349.50", "250.50", "l", ""},
         }) {
        SCOPED_TRACE(step.Keys);
        panels++;
        ASSERT_TRUE(WaitRaw(s, Side::Caller, question, panels));
        ASSERT_TRUE(WaitRowText(s, Side::Caller, 20, question));
        const std::pair<int, std::string> panel[] = {
            {17, "                             -$- Treasure Island -$-"},
            {18, "Buried treasure $" + step.Buried + " "},
            {19, "Treasure onboard $" + step.Onboard + " "},
        };
        for (const auto& [row, text] : panel)
            EXPECT_EQ(TextAt(s.Caller, row, 4, static_cast<int>(text.size())), text) << Describe(s);
        // Taken before the keys, so leaving the island waits for a new command prompt.
        size_t prompts = CommandPrompts(s);
        Type(s, Side::Caller, step.Keys);
        if (step.Keys == "l") {
            ASSERT_TRUE(WaitRaw(s, Side::Caller, "Your command:", prompts + 1));
            break;
        }
        // Every answer but leaving brings the island's question back.
        ASSERT_TRUE(WaitRaw(s, Side::Caller, question, panels + 1));
        // A refusal stays on the message line under the island's next
        // question.
        if (!step.Message.empty()) {
            ASSERT_TRUE(WaitRowText(s, Side::Caller, 20, question));
            EXPECT_EQ(TextAt(s.Caller, 15, 3, static_cast<int>(step.Message.size())), step.Message) << Describe(s);
        }
    }
    EXPECT_EQ(CountRaw(s.Caller, "You don't have that much!"), 0u);
    // The panel still shows the 15 turns the player started with.
    EXPECT_EQ(Figure(s, 27), "15 ") << "the island costs no turn";
    Quit(s);
    PlayerRecord me = w.Saved();
    EXPECT_DOUBLE_EQ(me.Gold, 250.5);
    EXPECT_DOUBLE_EQ(me.Buried, 349.5);
}

TEST(Mutiny, TheCrewGrumblesOverAShipWithoutGold)
{
    struct Case {
        double Gold, Buried;
        bool Grumbles;
    };
    // Gold 10 with 1000 buried grumbles. Gold 100 with 1000 buried does not, and neither does an
    // empty ship with nothing buried.
    for (const Case& c : {Case{10, 1000, true}, Case{100, 1000, false}, Case{0, 0, false}}) {
        SCOPED_TRACE(c.Gold);
        World w;
        AnsiMark(w.Me) = 'X';   // line mode: the message line is not cleared
        w.Me.Gold = c.Gold;
        w.Me.Buried = c.Buried;
        w.Write();
        Session s;
        ASSERT_TRUE(PassTitle(s, w.Dir, Caller()));
        // In line mode the prompt is "Command: " and not the ANSI screen's "Your command:".
        ASSERT_TRUE(WaitText(s, Side::Caller, "Command: "));
        // Without a move since the start the crew only talks, whatever it
        // draws.
        EXPECT_EQ(ScreenHas(s.Caller, "Your crew is talking about mutiny"), c.Grumbles) << Describe(s);
        EXPECT_EQ(CountRaw(s.Caller, "Your crew has mutinied!"), 0u);
        Quit(s);
        // Talk only: the ship is still afloat.
        EXPECT_EQ(w.Saved().Afloat, 1);
    }
}

// The prize the six windows show, in thousands.
int PrizeOf(const std::vector<int>& numbers)
{
    // Index 0 is never used; the caller only passes digits 1 to 6.
    int copies[7] = {};
    for (int n : numbers)
        copies[n]++;
    // The highest face with at least three copies wins. Each copy past the third multiplies its
    // value by 10, so {5,5,5,5,2,1} gives 5×10 = 50, which is $50,000. Without a triple the result
    // is 0.
    for (int v = 6; v >= 1; v--) {
        if (copies[v] >= 3) {
            int m = 1;
            for (int c = 3; c < copies[v]; c++)
                m *= 10;
            return v * m;
        }
    }
    return 0;
}

TEST(Lottery, OfferedUntilPlayedThenNotAgainThatDay)
{
    World w;
    LotteryMark(w.Me) = '-';
    w.Me.Gold = 500;
    w.Write();
    const std::string question = "Would you like to play the lottery? y/N: ";

    // First visit: the offer is declined and stands.
    {
        Session s;
        ASSERT_TRUE(PassTitle(s, w.Dir, Caller()));
        ASSERT_TRUE(WaitRowText(s, Side::Caller, 19, question));
        EXPECT_EQ(TextAt(s.Caller, 19, 20, static_cast<int>(question.size())), question);
        EXPECT_EQ(CellAt(s.Caller, 19, 20).Fg, 15);
        EXPECT_EQ(CellAt(s.Caller, 19, 20).Bg, 0);
        EXPECT_NE(RowText(s.Caller, 2).find("C O R S A V A N T   L O T T E R Y"), std::string::npos)
            << Describe(s);
        // Declining goes straight on to the command prompt, and the mark stays '-', so the offer
        // stands for the next visit.
        ASSERT_TRUE(TypeToNextPrompt(s, "n"));
        Quit(s);
        EXPECT_EQ(LotteryMark(w.Saved()), '-');
        EXPECT_DOUBLE_EQ(w.Saved().Gold, 500);
    }
    // Second visit: played. The six windows open, and the result follows
    // from the numbers they show.
    {
        Session s;
        ASSERT_TRUE(PassTitle(s, w.Dir, Caller()));
        ASSERT_TRUE(WaitRowText(s, Side::Caller, 19, question));
        Type(s, Side::Caller, "y");
        ASSERT_TRUE(WaitRowText(s, Side::Caller, 21, "Press <RETURN> to continue."));
        // The answer is echoed as "Y" right after the question.
        EXPECT_EQ(TextAt(s.Caller, 19, 20 + static_cast<int>(question.size()), 1), "Y");
        std::vector<int> numbers;
        // Three rows of windows at columns 46 and 59. Each window is 3 rows by 11 columns on
        // background 7, with the number on its middle row.
        const int rows[6] = {4, 8, 12, 4, 8, 12};
        const int cols[6] = {46, 46, 46, 59, 59, 59};
        for (int i = 0; i < 6; i++) {
            std::string shown = TextAt(s.Caller, rows[i] + 1, cols[i], 11);
            // With the digit taken out, the window must read " $,000    ", so it shows " $N,000
            // " with N from 1 to 6.
            ASSERT_EQ(shown.substr(0, 2) + shown.substr(3), " $,000    ") << "window " << i + 1 << "\n"
                                                                           << Describe(s);
            ASSERT_TRUE(shown[2] >= '1' && shown[2] <= '6') << shown;
            numbers.push_back(shown[2] - '0');
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 11; c++)
                    EXPECT_EQ(CellAt(s.Caller, rows[i] + r, cols[i] + c).Bg, 7) << "window " << i + 1;
            EXPECT_EQ(CellAt(s.Caller, rows[i] + 1, cols[i] + 1).Fg, 0);
        }
        int prize = PrizeOf(numbers);
        std::string result = prize > 0 ? "You won $" + std::to_string(prize) + ",000!" : "Sorry...better luck next time!";
        EXPECT_EQ(TextAt(s.Caller, 20, 20, static_cast<int>(result.size())), result) << Describe(s);
        EXPECT_EQ(CellAt(s.Caller, 20, 20).Fg, 14);
        ASSERT_TRUE(TypeToNextPrompt(s, "\r"));
        Quit(s);
        EXPECT_EQ(LotteryMark(w.Saved()), 'X');
        // The play cost 5, so the stake leaves 495 before the prize in thousands is added.
        EXPECT_DOUBLE_EQ(w.Saved().Gold, 495 + prize * 1000.0);
    }
    // Third visit, the same day: no offer.
    {
        Session s;
        // With the mark now 'X', the title leads straight to the command prompt.
        ASSERT_TRUE(ReachPrompt(s, w));
        EXPECT_EQ(CountRaw(s.Caller, "Would you like to play the lottery?"), 0u);
        Quit(s);
    }
}

TEST(Lottery, NotOfferedWithLessThanFiveDollars)
{
    World w;
    LotteryMark(w.Me) = '-';
    // Below the 5 a play costs, so the offer never comes and the mark stays '-'.
    w.Me.Gold = 4;
    w.Write();
    Session s;
    ASSERT_TRUE(ReachPrompt(s, w));
    EXPECT_EQ(CountRaw(s.Caller, "Would you like to play the lottery?"), 0u);
    Quit(s);
    EXPECT_EQ(LotteryMark(w.Saved()), '-');
}

}  // namespace
