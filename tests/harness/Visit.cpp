// A visit from the title to the command prompt and out again.
#include "harness/Visit.h"

void WriteReturningWorld(const GameFolder& dir, const PlayerRecord& me, const GameConfig& cfg)
{
    WriteConfig(dir, cfg);
    WriteDorinfo(dir, Dorinfo{});
    // Anne Bonny is record 0 and the player is record 1.
    WritePlayers(dir, {NewPlayer("Anne Bonny", "Anne", "Revenge", 2, 2), me});
    ShipsFile ships;
    for (int i = 0; i < ShipCount; i++)
        ships.Ship[i] = TreasureShip{2, static_cast<int16_t>(i + 1), 0, 10};
    WriteShips(dir, ships);
    WriteDayFile(dir, DayFile{2026, 12, 12, 6, 13, 13});
}

namespace {

Side TitleSide(const Launch& how)
{
    // With a remote caller the title shows on the caller's screen; without one it shows on the
    // local console.
    return how.Remote ? Side::Caller : Side::Local;
}

}  // namespace

::testing::AssertionResult StartToTitle(Session& s, const GameFolder& dir, const Launch& how)
{
    auto started = Start(s, dir, how);
    if (!started)
        return started;
    return WaitText(s, TitleSide(how), "Press <RETURN> to continue.");
}

::testing::AssertionResult PassTitle(Session& s, const GameFolder& dir, const Launch& how)
{
    auto title = StartToTitle(s, dir, how);
    if (!title)
        return title;
    // Returns without waiting for what follows the title; the caller waits for that itself.
    Type(s, TitleSide(how), "\r");
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ReachPrompt(Session& s, const GameFolder& dir, const std::string& prompt)
{
    auto passed = PassTitle(s, dir, CallerSkav({"/N"}));
    if (!passed)
        return passed;
    return WaitText(s, Side::Caller, prompt);
}

void Quit(Session& s, Side side)
{
    Type(s, side, "q");
    // ASSERT_TRUE returns only from Quit; a test that needs to stop must check for the fatal
    // failure itself.
    ASSERT_TRUE(WaitText(s, side, "Want to see the high score list? (y/N)"));
    Type(s, side, "n");
    ASSERT_TRUE(WaitExit(s));
    EXPECT_EQ(s.ExitCode, 0) << Describe(s);
}

void FirstLocalVisit(Session& s)
{
    // Each prompt is awaited before its answer, so no key is typed before the program asks for it.
    ASSERT_TRUE(WaitText(s, Side::Local, "Please enter your name:"));
    TypeLine(s, Side::Local, "john smith");
    ASSERT_TRUE(WaitText(s, Side::Local, "Enter desired security level"));
    TypeLine(s, Side::Local, "10");
    ASSERT_TRUE(WaitText(s, Side::Local, "Press <RETURN> to continue."));
    Type(s, Side::Local, "\r");
    ASSERT_TRUE(WaitText(s, Side::Local, "Enter an alias:"));
    TypeLine(s, Side::Local, "hook");
    ASSERT_TRUE(WaitText(s, Side::Local, "Please name your ship:"));
    TypeLine(s, Side::Local, "the black pearl");
    ASSERT_TRUE(WaitText(s, Side::Local, "Would you like to play the lottery? y/N: "));
    Type(s, Side::Local, "n");
    ASSERT_TRUE(WaitText(s, Side::Local, "Your command:"));
    Quit(s, Side::Local);
}

size_t CommandPrompts(const Session& s)
{
    return CountRaw(s.Caller, "Your command:");
}

::testing::AssertionResult TypeToNextPrompt(Session& s, std::string_view keys)
{
    // Counting first makes the wait below ignore the prompt already on screen. It waits on the raw
    // stream because the next prompt's text looks the same as the old one's.
    size_t before = CommandPrompts(s);
    Type(s, Side::Caller, keys);
    return WaitRaw(s, Side::Caller, "Your command:", before + 1);
}
