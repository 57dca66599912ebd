// The views as a caller meets them in the real game: the telescope at the
// edges of the sea, the sea chart's mark, the list of pirates and the help
// browser with the help file and screens that ship with the game.
#include "harness/Harness.h"

namespace {

struct At {
    int16_t X, Y;
};

// A sea on a day whose new-day work is done: John Smith (the caller, record
// 0) sails as Hook; the others follow; no treasure ship on the sea unless
// given, the Armada where given.
struct Sea {
    GameFolder Dir;
    explicit Sea(At me, std::vector<PlayerRecord> others = {}, std::vector<At> ships = {}, At armada = {7, 7},
                 char ansiMark = '-', const std::string& security = "100")
    {
        WriteConfig(Dir);
        Dorinfo d;
        d.Security = security;
        WriteDorinfo(Dir, d);
        PlayerRecord hook = NewPlayer("John Smith", "Hook", "Black Pearl", me.X, me.Y);
        AnsiMark(hook) = ansiMark;
        LotteryMark(hook) = 'X';   // the lottery is played for today
        others.insert(others.begin(), hook);
        WritePlayers(Dir, others);
        ShipsFile sea;
        for (int i = 0; i < ShipCount; i++)
            sea.Ship[i] = TreasureShip{0, 0, 1, 0};   // sunk and off the chart
        for (size_t i = 0; i < ships.size() && i < ShipCount; i++)
            sea.Ship[i] = TreasureShip{ships[i].X, ships[i].Y, 0, 10};
        WriteShips(Dir, sea);
        WriteDayFile(Dir, DayFile{2026, 12, 12, 6, armada.X, armada.Y});
    }
};

PlayerRecord Pirate(const std::string& realName, const std::string& alias, const std::string& ship, At at,
                    uint8_t afloat = 1, uint16_t turns = 15)
{
    PlayerRecord r = NewPlayer(realName, alias, ship, at.X, at.Y);
    r.Afloat = afloat;
    r.TurnsLeft = turns;
    return r;
}

// From the start to the first command prompt; a sysop takes the offer of
// the sysop utilities and plays under the name from the drop file.
::testing::AssertionResult ReachPrompt(Session& s, const Sea& sea, const std::string& prompt, bool sysop = false)
{
    auto passed = PassTitle(s, sea.Dir, CallerSkav({"/N"}));
    if (!passed)
        return passed;
    if (sysop) {
        auto offer = WaitText(s, Side::Caller, "Do you want to cheat? :-) (y/N): ");
        if (!offer)
            return offer;
        Type(s, Side::Caller, "y");
        auto name = WaitText(s, Side::Caller, "Enter a REAL name (Default=John Smith): ");
        if (!name)
            return name;
        Type(s, Side::Caller, "\r");
    }
    return WaitText(s, Side::Caller, prompt);
}

// Eight counts as the telescope writes them, each in a field of 7.
std::string Counts(std::initializer_list<int> counts)
{
    std::string s;
    for (int n : counts) {
        std::string f = std::to_string(n);
        s += f + std::string(7 - f.size(), ' ');
    }
    return s;
}

TEST(Views, TelescopeAtTheWrappedColumnAndTheNorthEdge)
{
    struct Case {
        const char* What;
        At Me;
        std::vector<PlayerRecord> Others;
        std::vector<At> Ships;
        At Armada;
        std::string Pirates, Ships_, Armada_;   // N NE E SE S SW W NW
    };
    const Case cases[] = {
        // Row 1 is no neighbour of row 13; column 1 is east of column 13.
        {"north-east corner", {13, 13},
         {Pirate("Anne Bonny", "Anne", "Revenge", {13, 1}), Pirate("Ned Low", "Ned", "Rose", {1, 13}),
          Pirate("Bob Lee", "Bob", "Gull", {12, 1}, 0)},
         {{12, 12}, {1, 12}}, {12, 1},
         Counts({0, 0, 1, 0, 0, 0, 0, 0}), Counts({0, 0, 0, 0, 0, 1, 0, 0}), Counts({0, 0, 0, 1, 0, 0, 0, 0})},
        // Column 13 is west of column 1.
        {"west edge", {7, 1},
         {Pirate("Anne Bonny", "Anne", "Revenge", {7, 13}), Pirate("Ned Low", "Ned", "Rose", {8, 13})},
         {{6, 13}}, {8, 2},
         Counts({0, 0, 0, 0, 0, 0, 1, 1}), Counts({0, 0, 0, 0, 0, 1, 0, 0}), Counts({0, 1, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Sea sea(c.Me, c.Others, c.Ships, c.Armada);
        Session s;
        ASSERT_TRUE(ReachPrompt(s, sea, "Your command:"));
        ASSERT_EQ(TextAt(s.Caller, 13, 27, 3), "15 ") << Describe(s);

        Type(s, Side::Caller, "t");
        ASSERT_TRUE(WaitRowText(s, Side::Caller, 22, "Press <RETURN> to continue."));
        EXPECT_EQ(TextAt(s.Caller, 17, 3, 67), " Compass point: N      NE     E      SE     S      SW     W      NW")
            << Describe(s);
        EXPECT_EQ(TextAt(s.Caller, 18, 3, 72), " Other pirates: " + c.Pirates) << Describe(s);
        EXPECT_EQ(TextAt(s.Caller, 19, 3, 72), "Treasure Ships: " + c.Ships_) << Describe(s);
        EXPECT_EQ(TextAt(s.Caller, 20, 3, 72), "Spanish Armada: " + c.Armada_) << Describe(s);
        EXPECT_EQ(CellAt(s.Caller, 18, 3).Fg, 14);
        EXPECT_EQ(CellAt(s.Caller, 19, 3).Fg, 11);
        EXPECT_EQ(CellAt(s.Caller, 20, 3).Bg, 3);
        // The turn is spent and saved before the telescope looks.
        EXPECT_EQ(ReadPlayers(sea.Dir)[0].TurnsLeft, 14);

        Type(s, Side::Caller, "\r");
        ASSERT_TRUE(WaitUntil(
            s, [&] { return TextAt(s.Caller, 13, 27, 3) == "14 " && TextAt(s.Caller, 18, 3, 73) == std::string(73, ' '); },
            "the panel shows 14 turns and the report area is clear"));
        Quit(s);
    }
}

TEST(Views, TheChartMarksTheShipWithNorthAtTheTop)
{
    struct Case { At Me; int Row, Col; };
    for (const Case& c : {Case{{13, 1}, 2, 2}, Case{{1, 13}, 14, 26}}) {
        SCOPED_TRACE(std::to_string(c.Me.X) + "," + std::to_string(c.Me.Y));
        Sea sea(c.Me, {Pirate("Anne Bonny", "Anne", "Revenge", {5, 5})}, {{6, 6}}, {7, 7});
        Session s;
        ASSERT_TRUE(ReachPrompt(s, sea, "Your command:"));
        Type(s, Side::Caller, "v");
        ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
        EXPECT_EQ(RowText(s.Caller, 1), " _ _ _ _ _ _ _ _ _ _ _ _ _");
        std::string grid = "|";
        for (int y = 1; y <= 13; y++)
            grid += "_|";
        for (int row = 2; row <= 14; row++) {
            std::string want = grid;
            if (row == c.Row)
                want[static_cast<size_t>(c.Col - 1)] = 'X';
            EXPECT_EQ(RowText(s.Caller, row), want) << "row " << row << "\n" << Describe(s);
        }
        Cell mark = CellAt(s.Caller, c.Row, c.Col);
        EXPECT_EQ(mark.Fg, 15);
        EXPECT_TRUE(mark.Blink);
        EXPECT_EQ(CellAt(s.Caller, 2, 4).Fg, 14);

        // Any key brings the game screen back.
        Type(s, Side::Caller, " ");
        ASSERT_TRUE(WaitRowText(s, Side::Caller, 13, "Your command:"));
        Quit(s);
    }
}

TEST(Views, PlayerListStatusWords)
{
    struct Case {
        const char* What;
        bool Sysop;
        std::vector<std::string> Rows;   // rows 1 to 6
    };
    const Case cases[] = {
        {"a caller", false,
         {"------------------------------------------------",
          "Name                 Ship                 Status",
          "------------------------------------------------",
          "Hook................ Black Pearl......... Afloat",
          "Anne................ Revenge............. Anchored",
          "Blackbeard Teach Jr. Queen Anne's Reveng. Sunk"}},
        {"the sysop", true,
         {std::string(73, '-'),
          "Name                 Ship                 Status Xloc Yloc Strn Gold",
          std::string(73, '-'),
          "Hook................ Black Pearl......... Afloat   4   9   10   $500.00",
          "Anne................ Revenge............. Anchored 12  2   10   $500.00",
          "Blackbeard Teach Jr. Queen Anne's Reveng. Sunk     3   3   10   $500.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Sea sea({4, 9},
                {Pirate("Anne Bonny", "Anne", "Revenge", {12, 2}, 1, 0),
                 Pirate("Edward Teach", "Blackbeard Teach Jr.", "Queen Anne's Reveng", {3, 3}, 0, 15)},
                {}, {7, 7}, '-', c.Sysop ? "32000" : "100");
        Session s;
        ASSERT_TRUE(ReachPrompt(s, sea, "Your command:", c.Sysop));
        Type(s, Side::Caller, "l");
        ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
        for (size_t i = 0; i < c.Rows.size(); i++)
            EXPECT_EQ(RowText(s.Caller, static_cast<int>(i) + 1), c.Rows[i]) << "row " << i + 1 << "\n" << Describe(s);
        EXPECT_EQ(CellAt(s.Caller, 5, 1).Fg, 14);
        EXPECT_EQ(CellAt(s.Caller, 5, 1).Bg, 0);
        Type(s, Side::Caller, "\r");
        ASSERT_TRUE(WaitRowText(s, Side::Caller, 13, "Your command:"));
        Quit(s);
    }
}

// The lines of a key's section of the help file shipped in the folder.
std::vector<std::string> HelpLines(const GameFolder& dir, char key)
{
    std::vector<std::string> lines = LinesIn(dir, "skavhlp.txt"), section;
    bool in = false;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '*') {
            if (in)
                break;
            in = line.size() >= 2 && line[1] == key;
        } else if (in) {
            section.push_back(line);
        }
    }
    return section;
}

TEST(Views, HelpSectionsFoundAndNotFoundInAnsiMode)
{
    Sea sea({5, 5});
    std::vector<std::string> telescope = HelpLines(sea.Dir, 'T');
    ASSERT_FALSE(telescope.empty());
    ASSERT_TRUE(HelpLines(sea.Dir, 'J').empty()) << "J is no command and has no help";
    Session s;
    ASSERT_TRUE(ReachPrompt(s, sea, "Your command:"));

    Type(s, Side::Caller, "h");
    ASSERT_TRUE(WaitText(s, Side::Caller, "C O R S A V A N T   H E L P"));
    ASSERT_TRUE(WaitText(s, Side::Caller, "SPACE> BACK to sea"));

    Type(s, Side::Caller, "t");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 15 + static_cast<int>(telescope.size()) - 1, telescope.back()));
    for (size_t i = 0; i < telescope.size(); i++) {
        int row = 15 + static_cast<int>(i);
        EXPECT_EQ(TextAt(s.Caller, row, 3, static_cast<int>(telescope[i].size())), telescope[i]) << Describe(s);
        EXPECT_EQ(CellAt(s.Caller, row, 3).Fg, 14);
        EXPECT_EQ(CellAt(s.Caller, row, 3).Bg, 3);
    }

    // A key without a section leaves the help area blank.
    Type(s, Side::Caller, "j");
    ASSERT_TRUE(WaitUntil(
        s,
        [&] {
            for (int row = 15; row <= 19; row++)
                if (TextAt(s.Caller, row, 3, 73) != std::string(73, ' '))
                    return false;
            return true;
        },
        "rows 15 to 19 blank"));
    EXPECT_TRUE(ScreenHas(s.Caller, "C O R S A V A N T   H E L P")) << "the help screen stays";

    // The blank closes the browser and the game screen comes back.
    Type(s, Side::Caller, " ");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 13, "Your command:"));
    EXPECT_FALSE(ScreenHas(s.Caller, "H E L P"));
    Quit(s);
}

TEST(Views, HelpInLineModeListsTheTopicsAgainAfterEachSection)
{
    Sea sea({5, 5}, {}, {}, {7, 7}, 'X');
    std::vector<std::string> map = HelpLines(sea.Dir, 'V');
    ASSERT_FALSE(map.empty());
    Session s;
    ASSERT_TRUE(ReachPrompt(s, sea, "Command: "));

    Type(s, Side::Caller, "h");
    ASSERT_TRUE(WaitText(s, Side::Caller, "CORSAVANT HELP"));
    Type(s, Side::Caller, "v");
    ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
    int first = FindRow(s.Caller, map[0]);
    ASSERT_GT(first, 0) << Describe(s);
    for (size_t i = 1; i < map.size(); i++)
        EXPECT_EQ(RowText(s.Caller, first + static_cast<int>(i)), map[i]) << Describe(s);
    size_t help = s.Caller.Raw.find("CORSAVANT HELP");
    EXPECT_EQ(s.Caller.Raw.find("\x1b[", help), std::string::npos) << "line mode sends no escape sequences";

    // After the pause the topics come again; a key without a section shows
    // nothing before the next pause.
    Type(s, Side::Caller, "\r");
    ASSERT_TRUE(WaitUntil(s, [&] { return CountRaw(s.Caller, "CORSAVANT HELP") == 2; }, "the topics again"));
    Type(s, Side::Caller, "z");
    ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
    int topics = FindRow(s.Caller, "sail on.");
    ASSERT_GT(topics, 0) << Describe(s);
    EXPECT_EQ(RowText(s.Caller, topics + 1), "") << Describe(s);
    EXPECT_EQ(RowText(s.Caller, topics + 2), "Press <RETURN> to continue.") << Describe(s);

    Type(s, Side::Caller, "\r");
    ASSERT_TRUE(WaitUntil(s, [&] { return CountRaw(s.Caller, "CORSAVANT HELP") == 3; }, "the topics again"));
    Type(s, Side::Caller, " ");
    ASSERT_TRUE(WaitRaw(s, Side::Caller, "Command: ", 2));
    Quit(s);
}

}  // namespace

// The sysop's terminal is stopped (nothing reads the local screen) while a
// caller asks for a long list: the caller gets all of it and plays on; when
// the local terminal is read again it shows the screen as it stands, whole,
// with the status line.
TEST(Views, ALocalScreenNobodyReadsNeverHoldsTheCaller)
{
    std::vector<PlayerRecord> crew;
    for (int i = 1; i <= 3000; i++)
        crew.push_back(Pirate("Sailor " + std::to_string(i), "Gull " + std::to_string(i), "Skiff " + std::to_string(i),
                              {static_cast<int16_t>(i % 20), static_cast<int16_t>(i % 13)}));
    Sea sea({4, 9}, crew);
    Session s;
    s.LocalPaused = true;
    ASSERT_TRUE(ReachPrompt(s, sea, "Your command:"));
    Type(s, Side::Caller, "l");
    ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
    EXPECT_NE(FindRow(s.Caller, "Gull 3000........... Skiff 3000.......... Afloat"), 0) << Describe(s);
    Type(s, Side::Caller, "\r");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 13, "Your command:"));

    // The sysop's terminal catches up: the command panel and the status
    // line, nothing of the list.
    s.LocalPaused = false;
    ASSERT_TRUE(WaitUntil(
        s, [&] { return ScreenHas(s.Local, "[Line 1]") && RowText(s.Local, 13) == RowText(s.Caller, 13); },
        "the local screen redrawn"));
    for (int row = 1; row <= 23; row++)
        EXPECT_EQ(RowText(s.Local, row), RowText(s.Caller, row)) << "row " << row << "\n" << Describe(s);
    EXPECT_FALSE(ScreenHas(s.Local, "Afloat")) << Describe(s);
    EXPECT_EQ(CursorRow(s.Local), CursorRow(s.Caller)) << Describe(s);
    EXPECT_EQ(CursorCol(s.Local), CursorCol(s.Caller)) << Describe(s);
    Quit(s);
}
