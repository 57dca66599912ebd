// The sysop's status line: two rows at the bottom of the local screen while
// a caller is on, kept clear of the text that scrolls above them.
#include "harness/Harness.h"

namespace {

void ExpectStatusLine(Session& s, const std::string& minutes, const std::string& security = "32000",
                      const std::string& ansi = "[ANSI]")
{
    struct Field {
        int Row, Col;
        std::string Text;
    };
    const Field fields[] = {
        {24, 1, "John Smith of Springfield, Il at 2400 baud"},
        {24, 70, "[Line 1]"},
        {25, 1, "Security: " + security},
        {25, 18, "Time: " + minutes + " Mins"},
        {25, 43, ansi},
        {25, 61, "Corsavant 2.10      "},
        // The last cell of the screen is part of the line too.
        {25, 80, " "},
    };
    std::string problems;
    for (const Field& f : fields) {
        std::string where = "row " + std::to_string(f.Row) + ", column " + std::to_string(f.Col) + ": ";
        std::string shown = TextAt(s.Local, f.Row, f.Col, static_cast<int>(f.Text.size()));
        if (shown != f.Text)
            problems += where + "\"" + shown + "\" instead of \"" + f.Text + "\"\n";
        Cell c = CellAt(s.Local, f.Row, f.Col);
        if (c.Fg != 0 || c.Bg != 7)
            problems += where + "colour " + std::to_string(c.Fg) + " on " + std::to_string(c.Bg) + ", not 0 on 7\n";
    }
    for (int row = 1; row <= 23; row++)
        if (RowText(s.Local, row).find("[Line 1]") != std::string::npos)
            problems += "a copy of the status line on row " + std::to_string(row) + "\n";
    EXPECT_EQ(problems, "") << Describe(s);
}

// Fails while the local console takes ESC [2J as moving the cursor home,
// which a Linux terminal does not do: the text then runs into the status
// rows and scrolls them up.
TEST(StatusLine, StaysOnTheBottomRowsOfTheLocalScreen)
{
    GameFolder dir;
    WriteConfig(dir);
    Dorinfo d;
    d.Security = "32000";
    WriteDorinfo(dir, d);
    Session s;
    ASSERT_TRUE(Start(s, dir, CallerSkav({"/N"})));
    ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
    Type(s, Side::Caller, "\r");
    ASSERT_TRUE(WaitText(s, Side::Local, "(y/N): "));
    ExpectStatusLine(s, "59");
    // Enough lines to scroll the text above the status rows.
    Type(s, Side::Caller, "n");
    ASSERT_TRUE(WaitText(s, Side::Local, "Enter an alias: "));
    TypeLine(s, Side::Caller, "Flint");
    ASSERT_TRUE(WaitText(s, Side::Local, "Please name your ship: "));
    ExpectStatusLine(s, "59");
}

// A caller without ANSI: the screen clear after the title is a form feed,
// which leaves the local cursor at the bottom. The status rows still stay
// clear of the caller's text and the local notices from the first line on.
TEST(StatusLine, KeepsTheBottomRowsForACallerWithoutAnsi)
{
    GameFolder dir;
    WriteConfig(dir);
    Dorinfo d;
    d.Graphics = "0";
    WriteDorinfo(dir, d);
    Session s;
    ASSERT_TRUE(Start(s, dir, CallerSkav({"/N"})));
    ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
    Type(s, Side::Caller, "\r");
    ASSERT_TRUE(WaitText(s, Side::Local, "Enter an alias: "));
    ExpectStatusLine(s, "59", "100", "      ");
    int notice = FindRow(s.Local, "0 users removed from game.");
    EXPECT_GE(notice, 1) << Describe(s);
    EXPECT_LE(notice, 23) << Describe(s);
    EXPECT_LE(CursorRow(s.Local), 23) << Describe(s);
    TypeLine(s, Side::Caller, "Flint");
    ASSERT_TRUE(WaitText(s, Side::Local, "Please name your ship: "));
    ExpectStatusLine(s, "59", "100", "      ");
}

}  // namespace
