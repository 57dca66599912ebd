// A BBS that runs the door on a pseudo-terminal with the caller's line on
// the standard streams (SKAV_COM1=stdio): there is no local screen, so the
// caller's terminal is the only one, and the local-only notices stay off it.
#include "harness/Harness.h"

namespace {

Launch StdioCaller()
{
    Launch how = LocalSkav({"/N"});
    how.Env.push_back("SKAV_COM1=stdio");
    return how;
}

// Left alone at the title, the caller is still looking at it when the
// patience runs out five minutes later (five seconds at 60 times the
// speed): the pause waited for a key, and nothing came after the prompt.
TEST(Stdio, TheTitleWaitsForTheCallersKey)
{
    GameFolder dir;
    WriteDorinfo(dir);
    Launch how = StdioCaller();
    how.Speed = 60;
    Session s;
    ASSERT_TRUE(Start(s, dir, how));
    ASSERT_TRUE(WaitText(s, Side::Local, "Press <RETURN> to continue."));
    ASSERT_TRUE(WaitExit(s, std::chrono::seconds(30)));
    EXPECT_EQ(s.ExitCode, 3) << Describe(s);
    std::string raw = s.Local.Raw;
    size_t prompt = raw.find("Press <RETURN> to continue.");
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_EQ(Escaped(raw.substr(prompt + 27)), Escaped("\a\a\a\a")) << Describe(s);
    EXPECT_TRUE(ScreenHas(s.Local, "Version 2.10")) << Describe(s);
}

// The notices for the sysop ("Creating SKAV.CFG ...", "0 users removed")
// never reach the caller; the visit goes on as usual.
TEST(Stdio, LocalNoticesStayOffTheCallersScreen)
{
    GameFolder dir;
    WriteDorinfo(dir);
    Session s;
    ASSERT_TRUE(Start(s, dir, StdioCaller()));
    ASSERT_TRUE(WaitText(s, Side::Local, "Press <RETURN> to continue."));
    Type(s, Side::Local, "\r");
    ASSERT_TRUE(WaitText(s, Side::Local, "Enter an alias: "));
    EXPECT_TRUE(FileIn(dir, "SKAV.CFG"));
    EXPECT_EQ(CountRaw(s.Local, "Creating SKAV.CFG"), 0u) << Describe(s);
    EXPECT_EQ(CountRaw(s.Local, "users removed"), 0u) << Describe(s);
    EXPECT_EQ(CountRaw(s.Local, "Time limit"), 0u) << Describe(s);
}

}  // namespace
