// The views: the telescope, the sea chart, the list of pirates, a player's
// statistics, the information screen and the help browser, read off the
// caller's screen as it stands whenever the game waits for a key.
#include "game_screen_util.h"

#include <vector>

namespace {

// What the caller's line received, cut into lines at CR LF (line mode).
std::vector<std::string> LinesOf(const std::string& bytes)
{
    // The piece after the last CR LF is always added, so output ending in CR LF gives a trailing
    // empty line: "a\r\nb\r\n" gives {"a", "b", ""}.
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t end; (end = bytes.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(bytes.substr(pos, end - pos));
    lines.push_back(bytes.substr(pos));
    return lines;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search resumes one past each match, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// ------------------------------------------------------------ the world

struct At {
    // X runs south to north, with 13 at the top of the chart, and Y runs west to east, wrapping
    // from 13 to 1. The test names call them row and column.
    int16_t X, Y;
};

PlayerRecord PlayerAt(const std::string& realName, const std::string& alias, const std::string& ship, At at,
                      uint8_t afloat = 1)
{
    PlayerRecord r = MakePlayer(realName, alias, ship);
    r.XLoc = at.X;
    r.YLoc = at.Y;
    r.Afloat = afloat;
    return r;
}

class GameViews : public testing::Test {
protected:
    GameFolder Dir;

    // A remote caller, John Smith sailing as Hook, record 0 of the roster;
    // the others follow him in the file. No treasure ships on the sea and
    // the Armada far away unless a test places them.
    void Begin(uint8_t graphics, At me, const std::vector<PlayerRecord>& others = {})
    {
        // The caller is written first in the roster, so record 0, which RecordNo points at, is
        // his.
        StartCaller(graphics);
        Door.UserName = "John Smith";
        Game.Player = PlayerAt("John Smith", "Hook", "Black Pearl", me);
        std::vector<PlayerRecord> all{Game.Player};
        all.insert(all.end(), others.begin(), others.end());
        WriteRoster(all);
        Game.RecordNo = 0;
        Game.HaveRecord = true;
        Game.Ships = ShipsFile{};
        Game.Armada = SeaPos{7, 7};
        // RedrawScreen is cleared, and the output below too, so that tests see only what the view
        // itself writes and sets.
        Game.RedrawScreen = false;
        Fake.LineOut.clear();
    }
};

// ------------------------------------------------------------ telescope

// Eight counts as the telescope writes them, each in a field of 7.
std::string Counts(std::initializer_list<int> counts)
{
    // A count is left-aligned in 7 characters: Counts({2}) gives "2" and six blanks.
    std::string s;
    for (int n : counts) {
        std::string f = std::to_string(n);
        s += f + std::string(7 - f.size(), ' ');
    }
    return s;
}

// Worked case at (5, 13): two pirates at (5, 1) lie east, across the wrap, giving E 2. (5, 12)
// gives W 1. A pirate on the caller's own square and a sunk one are not counted. The ship at (6,
// 1) is NE and the Armada at (4, 1) is SE. The two middle cases show that rows do not wrap: (1, 7)
// is not north of row 13, and (0, 7) is not south of row 1.
TEST_F(GameViews, TelescopeCountsTheEightSquaresAround)
{
    struct Case {
        const char* What;
        At Me;
        std::vector<At> Pirates;      // afloat
        std::vector<At> SunkPirates;
        std::vector<At> Ships;
        std::vector<At> SunkShips;
        At Armada;
        std::string SeenPirates, SeenShips, SeenArmada;   // N NE E SE S SW W NW
    };
    const Case cases[] = {
        {"east of column 13 is column 1", {5, 13},
         {{5, 1}, {5, 1}, {5, 12}, {5, 13}}, {{6, 13}}, {{6, 1}}, {{4, 13}}, {4, 1},
         Counts({0, 0, 2, 0, 0, 0, 1, 0}), Counts({0, 1, 0, 0, 0, 0, 0, 0}), Counts({0, 0, 0, 1, 0, 0, 0, 0})},
        {"west of column 1 is column 13", {5, 1},
         {{5, 13}, {4, 2}}, {}, {{6, 13}}, {}, {4, 13},
         Counts({0, 0, 0, 1, 0, 0, 1, 0}), Counts({0, 0, 0, 0, 0, 0, 0, 1}), Counts({0, 0, 0, 0, 0, 1, 0, 0})},
        {"nothing north of row 13", {13, 7},
         {{1, 6}, {1, 7}, {1, 8}, {14, 7}, {12, 7}}, {}, {{1, 7}, {12, 8}}, {}, {1, 8},
         Counts({0, 0, 0, 0, 1, 0, 0, 0}), Counts({0, 0, 0, 1, 0, 0, 0, 0}), Counts({0, 0, 0, 0, 0, 0, 0, 0})},
        {"nothing south of row 1", {1, 7},
         {{13, 7}, {0, 7}, {2, 6}}, {}, {{13, 8}}, {}, {2, 8},
         Counts({0, 0, 0, 0, 0, 0, 0, 1}), Counts({0, 0, 0, 0, 0, 0, 0, 0}), Counts({0, 1, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<PlayerRecord> others;
        auto add = [&](At p, uint8_t afloat) {
            std::string n = std::to_string(others.size());
            others.push_back(PlayerAt("Pirate " + n, "Alias " + n, "Ship " + n, p, afloat));
        };
        for (At p : c.Pirates)
            add(p, 1);
        for (At p : c.SunkPirates)
            add(p, 0);
        Begin(1, c.Me, others);
        int i = 0;
        // Afloat ships are filled as {x, y, 0, 10} and sunk ones as {x, y, 1, 0}. Only afloat
        // ships may be counted.
        for (At s : c.Ships)
            Game.Ships.Ship[i++] = TreasureShip{s.X, s.Y, 0, 10};
        for (At s : c.SunkShips)
            Game.Ships.Ship[i++] = TreasureShip{s.X, s.Y, 1, 0};
        Game.Armada = SeaPos{c.Armada.X, c.Armada.Y};
        Keys({"\r"});

        Telescope();

        // The single wait is the pause. Pauses[0] is the screen the caller saw while the report
        // stood.
        ASSERT_EQ(Pauses.size(), 1u);
        CallerScreen s = Show(Pauses[0]);
        EXPECT_EQ(s.TextAt(17, 3, 67), " Compass point: N      NE     E      SE     S      SW     W      NW");
        EXPECT_EQ(s.TextAt(18, 3, 72), " Other pirates: " + c.SeenPirates);
        EXPECT_EQ(s.TextAt(19, 3, 72), "Treasure Ships: " + c.SeenShips);
        EXPECT_EQ(s.TextAt(20, 3, 72), "Spanish Armada: " + c.SeenArmada);
        EXPECT_EQ(s.TextAt(22, 28, 29), " Press <RETURN> to continue. ");
        struct Colour { int Row, Fg; };
        // Column 20 is checked as well as column 3, so the counts share their row's colour and
        // background 3.
        for (Colour k : {Colour{17, 10}, Colour{18, 14}, Colour{19, 11}, Colour{20, 15}}) {
            EXPECT_EQ(s.Cells[k.Row][3].Fg, k.Fg) << "row " << k.Row;
            EXPECT_EQ(s.Cells[k.Row][20].Fg, k.Fg) << "row " << k.Row;
            EXPECT_EQ(s.Cells[k.Row][20].Bg, 3) << "row " << k.Row;
        }
        // Afterwards the report area is clear again.
        CallerScreen after = Show(Fake.LineOut);
        for (int row = 17; row <= 21; row++)
            EXPECT_EQ(after.RowText(row), "") << "row " << row;
        EXPECT_FALSE(Script.Overrun);
    }
}

// The telescope lowers the caller's turns from 9 to 8 in memory and in his roster record. Anne's
// record keeps the 15 it was written with.
TEST_F(GameViews, TelescopeCostsATurnAndSavesItFirst)
{
    // The caller's own record in the file still says 15 turns; the telescope
    // leaves 14 there, in memory and in SKAV.USR.
    Begin(1, {6, 6}, {PlayerAt("Anne Bonny", "Anne", "Revenge", {7, 6})});
    Game.Player.TurnsLeft = 9;
    Keys({"\r"});
    Telescope();
    EXPECT_EQ(Game.Player.TurnsLeft, 8);
    std::vector<PlayerRecord> roster = ReadRoster();
    ASSERT_EQ(roster.size(), 2u);
    EXPECT_EQ(roster[0].TurnsLeft, 8);
    EXPECT_EQ(roster[1].TurnsLeft, 15);
}

TEST_F(GameViews, TelescopeWithoutTurnsDoesNothingAtAll)
{
    struct Case { const char* What; uint8_t Afloat; };
    for (const Case& c : {Case{"afloat, anchored for the day", 1}, Case{"sunk", 0}}) {
        SCOPED_TRACE(c.What);
        Begin(1, {6, 6}, {PlayerAt("Anne Bonny", "Anne", "Revenge", {7, 6})});
        Game.Player.TurnsLeft = 0;
        Game.Player.Afloat = c.Afloat;
        // The roster bytes are kept so that the file can be shown to be untouched.
        std::string before = ReadFileText("SKAV.USR");
        Keys({});
        Telescope();
        EXPECT_EQ(Fake.LineOut, "");
        EXPECT_TRUE(Pauses.empty());
        EXPECT_EQ(Game.Player.TurnsLeft, 0);
        EXPECT_EQ(ReadFileText("SKAV.USR"), before);
    }
}

// Worked case: Anne at (5, 1) is east of (5, 13) across the wrap. The leading empty line and the
// three trailing ones are CR LFs around the report.
TEST_F(GameViews, TelescopeInLineModeRunsOnBetweenDashedLines)
{
    Begin(0, {5, 13}, {PlayerAt("Anne Bonny", "Anne", "Revenge", {5, 1})});
    Keys({});
    Telescope();
    EXPECT_TRUE(Pauses.empty()) << "line mode has no pause";
    const std::string dashes(68, '-');
    std::vector<std::string> want = {
        "", dashes, "",
        " Compass point: N      NE     E      SE     S      SW     W      NW",
        dashes, "",
        " Other pirates: " + Counts({0, 0, 1, 0, 0, 0, 0, 0}),
        "Treasure Ships: " + Counts({0, 0, 0, 0, 0, 0, 0, 0}),
        "Spanish Armada: " + Counts({0, 0, 0, 0, 0, 0, 0, 0}),
        dashes, "", "", ""};
    EXPECT_EQ(LinesOf(Fake.LineOut), want);
}

// ------------------------------------------------------------ sea chart

TEST_F(GameViews, TheChartMarksOnlyTheShipsSquareWithNorthAtTheTop)
{
    // Worked placement: the row is 15 - X and the column is 2 × Y, so (7, 5) is marked at row 8,
    // column 10.
    struct Case { At Me; int Row, Col; };
    const Case cases[] = {
        {{13, 1}, 2, 2},     // the northern edge is the first grid row
        {{1, 13}, 14, 26},   // the southern edge the last
        {{7, 5}, 8, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Me.X) + "," + std::to_string(c.Me.Y));
        Begin(1, c.Me, {PlayerAt("Anne Bonny", "Anne", "Revenge", {3, 3})});
        Game.Ships.Ship[0] = TreasureShip{4, 4, 0, 10};
        Game.Armada = SeaPos{5, 5};
        Keys({"\r"});

        SeaMap();

        EXPECT_TRUE(Game.RedrawScreen);
        ASSERT_EQ(Pauses.size(), 1u);
        CallerScreen s = Show(Pauses[0]);
        EXPECT_EQ(s.RowText(1), " _ _ _ _ _ _ _ _ _ _ _ _ _");
        std::string grid = "|";
        for (int y = 1; y <= 13; y++)
            grid += "_|";
        for (int row = 2; row <= 14; row++) {
            std::string want = grid;
            // RowText starts at column 1, so column Col is string index Col - 1.
            if (row == c.Row)
                want[static_cast<size_t>(c.Col - 1)] = 'X';
            EXPECT_EQ(s.RowText(row), want) << "row " << row;
        }
        // The mark blinks in colour 15 on background 0. Column 4 of row 2 is open water in colour
        // 14, and none of the cases marks it.
        const Cell& mark = s.Cells[c.Row][c.Col];
        EXPECT_EQ(mark.Fg, 15);
        EXPECT_TRUE(mark.Blink);
        EXPECT_EQ(mark.Bg, 0);
        const Cell& water = s.Cells[2][4];
        EXPECT_EQ(water.Fg, 14);
        EXPECT_FALSE(water.Blink);
        EXPECT_EQ(s.RowText(15), "");
        EXPECT_EQ(s.RowText(16), "Press <RETURN> to continue.");
    }
}

// ------------------------------------------------------------ player list

TEST_F(GameViews, PlayerListShowsEveryShipsStatus)
{
    // Anne's 7 guns and 3 crew show as strength 6 in the sysop view. Names and ships are padded
    // with dots to 20 characters; a 20-character alias gets no dots.
    PlayerRecord anne = PlayerAt("Anne Bonny", "Anne", "Revenge", {12, 7});
    anne.Guns = 7;
    anne.Crew = 3;
    anne.Gold = 1234.5;
    PlayerRecord ned = PlayerAt("Ned Low", "Blackbeard Teach Jr.", "Rose", {2, 11}, 0);   // 20 characters
    ned.Guns = 4;
    ned.Crew = 0;
    ned.Gold = 0;
    ned.TurnsLeft = 15;                     // sunk whatever the turns
    struct Case { bool Sysop; std::vector<std::string> Rows; };
    const Case cases[] = {
        {false,
         {"------------------------------------------------",
          "Name                 Ship                 Status",
          "------------------------------------------------",
          "Hook................ Black Pearl......... Anchored",
          "Anne................ Revenge............. Afloat",
          "Blackbeard Teach Jr. Rose................ Sunk",
          "Press <RETURN> to continue."}},
        {true,
         {std::string(73, '-'),
          "Name                 Ship                 Status Xloc Yloc Strn Gold",
          std::string(73, '-'),
          "Hook................ Black Pearl......... Anchored 5   3   10   $500.00",
          "Anne................ Revenge............. Afloat   12  7   6    $1234.50",
          // A ship without crew counts as strength 1, as in battle.
          "Blackbeard Teach Jr. Rose................ Sunk     2   11  1    $0.00",
          "Press <RETURN> to continue."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sysop ? "sysop" : "caller");
        Begin(1, {5, 3}, {anne, ned});
        Game.SysopMode = c.Sysop;
        // In memory the caller has used up the day's turns; the file still
        // says 15. The list shows the caller as things stand now.
        Game.Player.TurnsLeft = 0;
        Keys({"\r"});

        PlayerList();

        EXPECT_TRUE(Game.RedrawScreen);
        ASSERT_EQ(Pauses.size(), 1u);
        CallerScreen s = Show(Pauses[0]);
        for (size_t i = 0; i < c.Rows.size(); i++)
            EXPECT_EQ(s.RowText(static_cast<int>(i) + 1), c.Rows[i]) << "row " << i + 1;
        EXPECT_EQ(s.Cells[2][1].Fg, 11);
        EXPECT_EQ(s.Cells[4][1].Fg, 14);
        EXPECT_EQ(s.Cells[4][21].Fg, 7);
        EXPECT_EQ(s.Cells[4][1].Bg, 0);
        // After the list the roster holds the caller's 0 turns, not the 15 it was written with.
        EXPECT_EQ(ReadRoster()[0].TurnsLeft, 0);
    }
}

// Names come from a shared file that another tool or a damaged disk may
// have filled with control characters: none reaches the caller raw.
TEST_F(GameViews, PlayerListShowsControlCharactersInNamesAsQuestionMarks)
{
    // The escape and bell bytes must become '?'. The rest of the escape sequence, "[2J", stays as
    // plain text.
    PlayerRecord anne = PlayerAt("Anne Bonny", "An\x1b[2Jne", "Rev\x07" "enge", {12, 7});
    Begin(1, {5, 3}, {anne});
    Game.SysopMode = true;
    Keys({"\r"});
    PlayerList();
    ASSERT_EQ(Pauses.size(), 1u);
    CallerScreen s = Show(Pauses[0]);
    EXPECT_EQ(s.RowText(5).substr(0, 42), "An?[2Jne............ Rev?enge............ ");
    EXPECT_EQ(Fake.LineOut.find("\x1b[2Jne"), std::string::npos);
    EXPECT_EQ(Fake.LineOut.find('\x07'), std::string::npos);
}

// ------------------------------------------------------------ statistics

TEST_F(GameViews, StatisticsOfTheCallerOrOfAnyPlayerForTheSysop)
{
    PlayerRecord anne = PlayerAt("Anne Bonny", "Anne", "Revenge", {12, 7}, 0);
    anne.Gold = 1234.5;
    anne.Buried = 99.99;
    const std::vector<std::string> hook = {"         ALIAS: Hook", "     SHIP NAME: Black Pearl",
                                           "          GOLD: $750.00", "        BURIED: $500.00",
                                           "        STATUS: Afloat"};
    const std::vector<std::string> anneRows = {"         ALIAS: Anne", "     SHIP NAME: Revenge",
                                               "          GOLD: $1234.50", "        BURIED: $99.99",
                                               "        STATUS: Sunk"};
    // A name nobody has leaves all five rows blank.
    const std::vector<std::string> none = {"", "", "", "", ""};
    struct Case {
        const char* What;
        bool Sysop;
        std::string Typed;
        std::vector<std::string> Rows;   // rows 17 to 21 from column 3
    };
    const Case cases[] = {
        {"a caller sees only his own", false, "", hook},
        {"the sysop names a player in lower case", true, "anne bonny\r", anneRows},
        {"the sysop presses Enter", true, "\r", hook},
        {"the sysop names nobody known", true, "davy jones\r", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Begin(1, {5, 3}, {anne});
        Game.SysopMode = c.Sysop;
        // The roster still holds 500 gold. Reading 750 back at the end shows that the view writes
        // the caller's record even when the sysop looks at Anne.
        Game.Player.Gold = 750;   // in memory only until the view saves it
        // The sysop waits twice, once for the name and once for the pause; a caller waits only for
        // the pause.
        if (c.Sysop)
            Keys({c.Typed, "\r"});
        else
            Keys({"\r"});

        PlayerStats();

        ASSERT_EQ(Pauses.size(), c.Sysop ? 2u : 1u);
        CallerScreen s = Show(Pauses.back());
        if (c.Sysop) {
            EXPECT_EQ(Show(Pauses[0]).TextAt(15, 3, 50), "Enter a REAL name or press ENTER to view yourself:");
            EXPECT_EQ(Show(Pauses[0]).Cells[15][3].Fg, 15);
        } else {
            EXPECT_EQ(CountOf(Fake.LineOut, "Enter a REAL name"), 0u);
        }
        for (int i = 0; i < 5; i++) {
            std::string row = s.RowText(17 + i);
            // Rows start at column 3, so RowText's first two characters are cut off. A shorter row
            // counts as empty.
            EXPECT_EQ(row.size() < 2 ? std::string() : row.substr(2), c.Rows[static_cast<size_t>(i)])
                << "row " << 17 + i;
        }
        if (!c.Rows[0].empty()) {
            EXPECT_EQ(s.Cells[17][3].Fg, 11);
            EXPECT_EQ(s.Cells[17][19].Fg, 14);
            EXPECT_EQ(s.Cells[19][19].Fg, 14) << "the dollar sign is part of the value";
            EXPECT_EQ(s.Cells[17][19].Bg, 3);
        }
        EXPECT_EQ(s.TextAt(22, 28, 29), " Press <RETURN> to continue. ");
        EXPECT_EQ(ReadRoster()[0].Gold, 750);
        EXPECT_FALSE(Script.Overrun);
    }
}

// ------------------------------------------------------------ information

TEST_F(GameViews, InformationScreenStatesTheVersion)
{
    Begin(1, {5, 3});
    Keys({"\r"});
    InfoScreen();
    ASSERT_EQ(Pauses.size(), 1u);
    CallerScreen s = Show(Pauses[0]);
    EXPECT_EQ(s.TextAt(18, 3, 31), "Version 2.10, compiled 8/13/91.");
    for (int row = 17; row <= 21; row++) {
        EXPECT_NE(s.RowText(row), "") << "row " << row;
        EXPECT_EQ(s.Cells[row][3].Fg, 14) << "row " << row;
        EXPECT_EQ(s.Cells[row][3].Bg, 3) << "row " << row;
        // Each information row must end by column 75.
        EXPECT_LE(s.RowText(row).size(), 75u) << "row " << row << " runs into the frame";
    }
    CallerScreen after = Show(Fake.LineOut);
    for (int row = 17; row <= 21; row++)
        EXPECT_EQ(after.RowText(row), "") << "row " << row;
}

// ------------------------------------------------------------ help

const char* const HelpText =
    "Notes for whoever edits this file.\r\n"
    "*A Attack\r\n"
    "Attack line one.\r\n"
    "Attack line two.\r\n"
    "*B Buy\r\n"
    "Buy line.\r\n"
    "*  Blank\r\n"
    "Fair winds!\r\n"
    "*X Last section, ended by the end of the file\r\n"
    "Toggle line.";

// A section is the lines after a "*" line whose second character is the key, up to the next "*"
// line or the end of the file. The "*" line itself is never shown.
TEST_F(GameViews, HelpSectionsFoundAndNotFound)
{
    struct Case {
        char Key;
        std::vector<std::string> Rows;   // from row 15, column 3
    };
    const Case cases[] = {
        {'A', {"Attack line one.", "Attack line two."}},
        {'B', {"Buy line."}},
        {' ', {"Fair winds!"}},
        {'X', {"Toggle line."}},
        {'Q', {}},
        {'N', {}},   // "Notes ..." is no section: it does not start with '*'
        {'a', {}},   // sections are named in upper case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("key '") + c.Key + "'");
        Begin(1, {5, 3});
        WriteFileText("skavhlp.txt", HelpText);
        // The section is written from row 15, column 3.
        HelpSection("SKAVHLP.TXT", c.Key, 15, 3);
        if (c.Rows.empty()) {
            // A key without a section writes nothing at all.
            EXPECT_EQ(Fake.LineOut, "");
            continue;
        }
        CallerScreen s = Show(Fake.LineOut);
        for (size_t i = 0; i < c.Rows.size(); i++) {
            int row = 15 + static_cast<int>(i);
            EXPECT_EQ(s.RowText(row), "  " + c.Rows[i]) << "row " << row;
            EXPECT_EQ(s.Cells[row][3].Fg, 14);
            EXPECT_EQ(s.Cells[row][3].Bg, 3);
        }
        // The row after the section stays blank, so the next header's text is not shown.
        EXPECT_EQ(s.RowText(15 + static_cast<int>(c.Rows.size())), "");
        EXPECT_EQ(CountOf(Fake.LineOut, "*"), 0u) << "a section's first line is never shown";
    }
}

// In ANSI the topic screen is sent once. Each key's section fills rows 15 to 19, blanked to column
// 75 first. The blank key shows its own section and then ends the browser with a cleared screen.
TEST_F(GameViews, HelpBrowserInAnsiMode)
{
    Begin(1, {5, 3});
    WriteFileText("skavhlp.txt", HelpText);
    WriteFileText("skavans.002", "\x1b[1;1HHELP TOPICS\r\n\x1b[15;3HROOM FOR HELP\r\n");
    // Four keys, four waits: before each of a, q, b and the blank.
    Keys({"a", "q", "b", " "});

    HelpBrowser();

    EXPECT_TRUE(Game.RedrawScreen);
    ASSERT_EQ(Pauses.size(), 4u);
    EXPECT_FALSE(Script.Overrun);
    EXPECT_EQ(CountOf(Fake.LineOut, "HELP TOPICS"), 1u) << "the screen is shown once";

    CallerScreen first = Show(Pauses[0]);
    EXPECT_EQ(first.RowText(1), "HELP TOPICS");
    EXPECT_EQ(first.RowText(15), "  ROOM FOR HELP");

    CallerScreen a = Show(Pauses[1]);   // after a lower-case a
    EXPECT_EQ(a.RowText(1), "HELP TOPICS");
    EXPECT_EQ(a.RowText(15), "  Attack line one.");
    EXPECT_EQ(a.RowText(16), "  Attack line two.");
    EXPECT_EQ(a.Cells[19][75].Bg, 3) << "rows 15 to 19 are blanked to column 75";
    EXPECT_EQ(a.Cells[19][76].Bg, 0);

    CallerScreen q = Show(Pauses[2]);   // Q has no section: the area is blank
    for (int row = 15; row <= 19; row++)
        EXPECT_EQ(q.RowText(row), "") << "row " << row;

    CallerScreen b = Show(Pauses[3]);
    EXPECT_EQ(b.RowText(15), "  Buy line.");
    EXPECT_EQ(b.RowText(16), "");

    // The blank shows its own section, then the browser clears the screen.
    std::string tail = Fake.LineOut.substr(Pauses[3].size());
    EXPECT_NE(tail.find("Fair winds!"), std::string::npos);
    // The last thing sent is the ANSI clear.
    EXPECT_EQ(tail.substr(tail.size() - 4), "\x1b[2J");
}

// Line mode lists the text topic screen after a form feed before each key and never sends the ANSI
// one. "x" and "\r" each answer a pause, so any key continues. The blank ends with a last form
// feed, with no pause.
TEST_F(GameViews, HelpBrowserInLineModeListsTheScreenBeforeEveryKey)
{
    Begin(0, {5, 3});
    WriteFileText("skavhlp.txt", HelpText);
    WriteFileText("skavasc.002", "TOPICS\r\n");
    WriteFileText("skavans.002", "NOT FOR LINE MODE\r\n");
    // Each key but the blank is followed by the press-return pause.
    Keys({"A", "x", "Q", "\r", " "});

    HelpBrowser();

    EXPECT_FALSE(Script.Overrun);
    EXPECT_EQ(CountOf(Fake.LineOut, "NOT FOR LINE MODE"), 0u);
    std::string rub;
    for (int i = 0; i < 27; i++)
        rub += "\b \b";
    const std::string pause = "Press <RETURN> to continue." + rub;
    std::vector<std::string> want = {
        "\x0c\x0cTOPICS", "Attack line one.", "Attack line two.", "", pause,
        "\x0cTOPICS", "", pause,
        "\x0cTOPICS", "Fair winds!", "", "\x0c"};
    EXPECT_EQ(LinesOf(Fake.LineOut), want);
}

// A help file that cannot be read ends the visit as a run-time error.
using GameViewsDeathTest = GameViews;

TEST_F(GameViewsDeathTest, MissingHelpFileIsARunTimeError)
{
    EXPECT_EXIT(
        {
            Begin(1, {5, 3});
            DoorSetExitReport(ExitReport);
            HelpSection("skavhlp.txt", 'A', 15, 3);
        },
        testing::ExitedWithCode(2), "");
    // The log is read after the child process has exited, from the folder it shares with the test.
    EXPECT_NE(ReadFileText("PROG_ERR.LOG").find("Exitcode = 2\r\n"), std::string::npos);
}

}  // namespace
