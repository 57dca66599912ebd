// The caller's minutes and patience. The clock runs 60 times as fast, so a
// minute of the program's time takes a second.
#include "harness/Harness.h"

#include <regex>

namespace {

Launch FastClockCaller()
{
    Launch how = CallerSkav({"/N"});
    how.Speed = 60;
    return how;
}

// The minutes left that the local status line showed, in order, in the
// bytes from offset from up to offset to; a value drawn twice in a row
// counts once.
std::vector<int> MinutesShown(const Terminal& local, size_t from, size_t to = std::string::npos)
{
    static const std::regex field("Time: (-?[0-9]+) Mins");
    std::vector<int> values;
    from = std::min(from, local.Raw.size());
    std::string part = local.Raw.substr(from, to == std::string::npos ? to : to - from);
    for (std::sregex_iterator it(part.begin(), part.end(), field), end; it != end; ++it) {
        int v = std::stoi((*it)[1].str());
        if (values.empty() || values.back() != v)
            values.push_back(v);
    }
    return values;
}

// The first time check after the drop file is read takes the first minute
// off, so the clock (at its own speed, half a minute from the next change)
// never has to move.
TEST(Time, NoMinutesLeftEndsWithCode2)
{
    for (const char* minutes : {"0", "1", "45 "}) {
        SCOPED_TRACE(std::string("minutes line \"") + minutes + "\"");
        GameFolder dir;
        WriteConfig(dir);
        Dorinfo d;
        d.Minutes = minutes;
        WriteDorinfo(dir, d);
        Session s;
        ASSERT_TRUE(Start(s, dir, CallerSkav({"/N"})));
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, 2) << Describe(s);
        EXPECT_TRUE(ScreenHas(s.Local, "Time limit exceeded")) << Describe(s);
        EXPECT_EQ(CountRaw(s.Caller, "Time limit exceeded"), 0u) << Describe(s);
        // Nobody typed anything: the visit never got past its first wait.
        EXPECT_FALSE(ScreenHas(s.Caller, "(y/N)")) << Describe(s);
        EXPECT_EQ(CountRaw(s.Caller, "Press <RETURN>"), 0u) << Describe(s);
    }
}

// An idle caller at a key wait: one bell at the fourth minute change of the
// wait, three more and the end (code 3) at the fifth.
TEST(Time, IdleCallerIsWarnedThenCutOff)
{
    GameFolder dir;
    WriteConfig(dir);
    Dorinfo d;
    d.Security = "32000";
    WriteDorinfo(dir, d);
    Session s;
    ASSERT_TRUE(Start(s, dir, FastClockCaller()));
    ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
    Type(s, Side::Caller, "\r");

    // The wait for the answer to the sysop offer; the status line is up.
    const std::string prompt = "Do you want to cheat? :-) (y/N): ";
    ASSERT_TRUE(WaitUntil(
        s, [&] { return s.Local.Raw.find(prompt) != std::string::npos && ScreenHas(s.Caller, prompt); },
        "the sysop offer on both screens"));
    size_t promptAt = s.Local.Raw.find(prompt);
    std::vector<int> before = MinutesShown(s.Local, 0, promptAt);
    ASSERT_FALSE(before.empty()) << "no minutes on the local status line before the offer\n" << Describe(s);
    const int start = before.back();

    ASSERT_TRUE(WaitRaw(s, Side::Caller, "\a", 1, std::chrono::milliseconds(15000)));
    // The bell follows the status line's fourth count-down; the fifth comes
    // a (program) minute later.
    ASSERT_TRUE(WaitUntil(
        s, [&] { return MinutesShown(s.Local, promptAt).size() >= 4; }, "the fourth minute on the status line",
        std::chrono::milliseconds(400)));
    EXPECT_EQ(MinutesShown(s.Local, promptAt), (std::vector<int>{start - 1, start - 2, start - 3, start - 4}))
        << Describe(s);
    EXPECT_EQ(CountRaw(s.Caller, "\a"), 1u) << Describe(s);
    EXPECT_TRUE(s.Running) << Describe(s);

    ASSERT_TRUE(WaitExit(s));
    EXPECT_EQ(s.ExitCode, 3) << Describe(s);
    EXPECT_TRUE(ScreenHas(s.Local, "User inactive for 5+ minutes")) << Describe(s);
    EXPECT_EQ(MinutesShown(s.Local, promptAt),
              (std::vector<int>{start - 1, start - 2, start - 3, start - 4, start - 5}))
        << Describe(s);
    // While the caller sat idle the line carried the four bells and nothing else.
    size_t callerPrompt = s.Caller.Raw.find(prompt);
    ASSERT_NE(callerPrompt, std::string::npos);
    EXPECT_EQ(Escaped(s.Caller.Raw.substr(callerPrompt + prompt.size())), Escaped("\a\a\a\a")) << Describe(s);
    EXPECT_EQ(CountRaw(s.Local, "\a"), 0u) << "the bells are for the caller only\n" << Describe(s);
    EXPECT_EQ(CountRaw(s.Caller, "User inactive"), 0u) << Describe(s);
}

}  // namespace
