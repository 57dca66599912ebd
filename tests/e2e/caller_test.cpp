// A caller on COM1: what reaches the caller's screen, what stays on the local
// screen, and the end of a visit when the caller hangs up.
#include "harness/Harness.h"

namespace {

// A sysop-level caller with ANSI on COM1; no SKAV.CFG yet, so the game
// makes one (and says so on the local screen).
void PrepareCaller(const GameFolder& dir)
{
    Dorinfo d;
    d.Security = "32000";
    d.Graphics = "1";
    WriteDorinfo(dir, d);
}

void ExpectColour(Session& s, Side side, int row, int col, const std::string& text, int fg, int bg)
{
    Terminal& t = ScreenOf(s, side);
    EXPECT_EQ(TextAt(t, row, col, static_cast<int>(text.size())), text) << Describe(s);
    for (int i = 0; i < static_cast<int>(text.size()); i++) {
        Cell c = CellAt(t, row, col + i);
        if (c.Fg != fg || c.Bg != bg) {
            ADD_FAILURE() << t.Name << " row " << row << " column " << col + i << ": colour " << c.Fg << " on "
                          << c.Bg << ", expected " << fg << " on " << bg << "\n"
                          << Describe(s);
            return;
        }
    }
}

TEST(Caller, SeesColouredTextWhereTheProgramPutsIt)
{
    GameFolder dir;
    PrepareCaller(dir);
    Session s;
    ASSERT_TRUE(Start(s, dir, CallerSkav({"/N"})));

    ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
    // The version line sits right above the pause, whatever the title file.
    int version = FindRow(s.Caller, "Press <RETURN> to continue.") - 1;
    ASSERT_GE(version, 1) << Describe(s);
    ExpectColour(s, Side::Caller, version, 1, "Version 2.10", 14, 0);
    ExpectColour(s, Side::Caller, version + 1, 1, "Press <RETURN> to continue.", 11, 0);
    EXPECT_EQ(CursorRow(s.Caller), version + 1);
    EXPECT_EQ(CursorCol(s.Caller), 28);

    // The title is cleared away and the sysop offer starts at the top.
    Type(s, Side::Caller, "\r");
    ASSERT_TRUE(WaitText(s, Side::Caller, "Do you want to cheat? :-) (y/N): "));
    ExpectColour(s, Side::Caller, 1, 1,
                 "Your security level permits you to access sysop utilities during the game.", 14, 0);
    EXPECT_EQ(RowText(s.Caller, 2), "");
    ExpectColour(s, Side::Caller, 3, 1, "Do you want to cheat? :-) (y/N): ", 14, 0);
    EXPECT_EQ(CursorRow(s.Caller), 3);
    EXPECT_EQ(CursorCol(s.Caller), 34);
    std::string below;
    for (int row = 4; row <= s.Caller.Rows; row++)
        below += RowText(s.Caller, row);
    EXPECT_EQ(below, "") << "rows 4 to 25 should be blank\n" << Describe(s);

    // The answer is echoed in the same colour.
    Type(s, Side::Caller, "n");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 3, "(y/N): N"));
    EXPECT_EQ(CellAt(s.Caller, 3, 34).Fg, 14);
}

// Notices for the sysop (the new configuration, the removal of idle players,
// the status line) appear on the local screen only.
TEST(Caller, NeverReceivesTheLocalNotices)
{
    GameFolder dir;
    PrepareCaller(dir);
    Session s;
    ASSERT_TRUE(Start(s, dir, CallerSkav({"/N"})));
    ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
    Type(s, Side::Caller, "\r");
    ASSERT_TRUE(WaitText(s, Side::Caller, "(y/N): "));
    Type(s, Side::Caller, "n");
    ASSERT_TRUE(WaitText(s, Side::Caller, "Enter an alias: "));
    ASSERT_TRUE(WaitText(s, Side::Local, "Enter an alias: "));

    const char* const localOnly[] = {
        "Creating SKAV.CFG using default values.",
        "Removing users who have not played in the last 365 days.",
        "0 users removed from game.",
        "John Smith of Springfield, Il at 2400 baud",
        "[Line 1]",
        "Security: 32000",
        "Corsavant 2.10",
    };
    for (const char* text : localOnly) {
        EXPECT_GE(CountRaw(s.Local, text), 1u) << "\"" << text << "\" never reached the local screen\n"
                                               << Describe(s);
        EXPECT_EQ(CountRaw(s.Caller, text), 0u) << "\"" << text << "\" reached the caller\n" << Describe(s);
    }
    // What the caller types and sees is mirrored locally.
    EXPECT_TRUE(ScreenHas(s.Local, "Do you want to cheat? :-) (y/N): N")) << Describe(s);
}

// Hanging up while the program waits for a key ends the visit with exit
// code 1; "Carrier lost" is for the sysop only.
TEST(Caller, HangingUpEndsTheVisitWithCode1)
{
    struct Step {
        const char* WaitFor;
        const char* Keys;
    };
    const std::vector<std::vector<Step>> waits = {
        {{"Press <RETURN> to continue.", nullptr}},
        {{"Press <RETURN> to continue.", "\r"}, {"(y/N): ", nullptr}},
        {{"Press <RETURN> to continue.", "\r"}, {"(y/N): ", "n"}, {"Enter an alias: ", "Flint"},
         {"Enter an alias: FLINT", nullptr}},
    };
    for (const std::vector<Step>& steps : waits) {
        SCOPED_TRACE(std::string("hanging up at \"") + steps.back().WaitFor + "\"");
        GameFolder dir;
        PrepareCaller(dir);
        Session s;
        ASSERT_TRUE(Start(s, dir, CallerSkav({"/N"})));
        for (const Step& step : steps) {
            ASSERT_TRUE(WaitText(s, Side::Caller, step.WaitFor));
            if (step.Keys)
                Type(s, Side::Caller, step.Keys);
        }
        Hangup(s);
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, 1) << Describe(s);
        EXPECT_TRUE(ScreenHas(s.Local, "Carrier lost")) << Describe(s);
        EXPECT_EQ(CountRaw(s.Caller, "Carrier lost"), 0u) << Describe(s);
    }
}

}  // namespace
