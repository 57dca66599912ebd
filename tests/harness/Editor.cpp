// The editor's screen as a test drives it.
#include "harness/Editor.h"

#include "harness/Terminal.h"

// Only the turns per day and the new-player flags are set; DropDir is left empty, so WriteConfig
// fills it in with the folder the world is written to.
GameConfig EditorConfig()
{
    GameConfig cfg;
    cfg.TurnsPerDay = 20;
    cfg.NewPlayerFlags = "X---------------";
    return cfg;
}

void WriteEditorWorld(const GameFolder& dir, const std::vector<PlayerRecord>& players)
{
    WriteConfig(dir, EditorConfig());
    WriteDorinfo(dir, Dorinfo{});
    WritePlayers(dir, players);
    ShipsFile ships;
    for (int k = 0; k < ShipCount; k++)
        ships.Ship[k] = TreasureShip{static_cast<int16_t>(k + 2), static_cast<int16_t>(k + 1), 0,
                                     static_cast<int16_t>(10 + k)};
    WriteShips(dir, ships);
    WriteDayFile(dir, DayFile{2026, 12, 12, 6, 13, 13});
}

size_t EditorPasses(Session& s, Side side)
{
    // Each pass places the cursor at row 14, column 59 twice, so the raw count is halved, and a
    // pass that has drawn only its first placement is not counted yet: five placements give two
    // passes.
    return CountRaw(ScreenOf(s, side), "\x1b[14;59H") / 2;
}

::testing::AssertionResult WaitPasses(Session& s, Side side, size_t n)
{
    // The test is "at least n", so passes drawn beyond n still end the wait.
    return WaitUntil(
        s, [&s, side, n] { return EditorPasses(s, side) >= n; },
        "pass " + std::to_string(n) + " of the editor's command loop");
}

::testing::AssertionResult StartEditor(Session& s, const GameFolder& dir, const Launch& how)
{
    auto started = Start(s, dir, how);
    if (!started)
        return started;
    // With a caller, the first pass is awaited on the caller's screen, not the local one.
    return WaitPasses(s, how.Remote ? Side::Caller : Side::Local, 1);
}

::testing::AssertionResult EditorKeys(Session& s, Side side, std::string_view keys)
{
    // The count is taken before the keys are typed, so the pass being awaited is one drawn after
    // them and not one already on the screen.
    size_t n = EditorPasses(s, side);
    Type(s, side, keys);
    return WaitPasses(s, side, n + 1);
}

void EditorQuit(Session& s, Side side, const std::vector<std::string>& answers)
{
    Type(s, side, "q");
    for (const std::string& a : answers) {
        ASSERT_TRUE(WaitText(s, side, "Save? y/N:"));
        // The questions already on the screen are counted before answering, so the wait below ends
        // only on a new question or on the closing lines. A failed ASSERT_TRUE returns from this
        // function at once.
        size_t asked = CountRaw(ScreenOf(s, side), "Save? y/N:");
        Type(s, side, a);
        // The answer is rubbed out again: wait for the next question or the
        // end before typing on.
        ASSERT_TRUE(WaitUntil(
            s,
            [&s, side, asked] {
                return CountRaw(ScreenOf(s, side), "Save? y/N:") > asked ||
                       CountRaw(ScreenOf(s, side), "SKAVEDIT ") > 0;
            },
            "the next closing question or the closing lines"));
    }
    ASSERT_TRUE(WaitExit(s));
    EXPECT_EQ(s.ExitCode, 0) << Describe(s);
    EXPECT_TRUE(ScreenHas(ScreenOf(s, side), "SKAVEDIT written by the Corsavant developers, 2026.")) << Describe(s);
}

std::string ValueAt(const Terminal& t, int row, int col, int width)
{
    // Only trailing blanks are removed; leading blanks stay part of the value.
    std::string v = TextAt(t, row, col, width);
    while (!v.empty() && v.back() == ' ')
        v.pop_back();
    return v;
}

bool WhiteOnBlue(const Terminal& t, int row, int col, int width)
{
    // Each of the width cells must have foreground 15 and background 1; a width of 0 gives true.
    for (int c = col; c < col + width; c++) {
        Cell cell = CellAt(t, row, c);
        if (cell.Fg != 15 || cell.Bg != 1)
            return false;
    }
    return true;
}
