// What a command ends on stays readable in ANSI mode: the status panel that
// follows every command clears the message line, so a refusal or a warning
// comes back on it under the next prompt, until the caller's next key.
#include "harness/Harness.h"

namespace {

void ExpectMessage(const Session& s, const std::string& text, int fg)
{
    EXPECT_EQ(TextAt(s.Caller, 15, 3, static_cast<int>(text.size())), text) << Describe(s);
    EXPECT_EQ(CellAt(s.Caller, 15, 3).Fg, fg) << text;
    EXPECT_EQ(CellAt(s.Caller, 15, 3).Bg, 3) << text;
}

TEST(Messages, ARefusalStaysUnderTheNextPrompt)
{
    struct Case {
        const char* Keys;
        const char* Text;
        int Fg;
    };
    const Case cases[] = {
        {"f", "INVALID COMMAND", 14},
        {"m", "M is an invalid command in ANSI mode.", 15},
        {"a", "No one here to attack!", 11},
    };
    GameFolder dir;
    PlayerRecord me = NewPlayer("John Smith", "Flint", "Walrus", 7, 9);
    LotteryMark(me) = 'X';
    WriteReturningWorld(dir, me);
    Session s;
    ASSERT_TRUE(StartToTitle(s, dir, CallerSkav({"/N"})));
    ASSERT_TRUE(TypeToNextPrompt(s, "\r"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        ASSERT_TRUE(TypeToNextPrompt(s, c.Keys));
        ASSERT_TRUE(WaitRowText(s, Side::Caller, 13, "Your command:"));
        ExpectMessage(s, c.Text, c.Fg);
    }
    // The next command's own output replaces it.
    ASSERT_TRUE(TypeToNextPrompt(s, "k"));
    EXPECT_EQ(TextAt(s.Caller, 15, 3, 20), std::string(20, ' ')) << Describe(s);
    Quit(s);
}

// The crew's grumbling is written by the panel itself, before the rest of
// the panel clears the message line.
TEST(Messages, TheCrewsGrumblingStaysUnderThePrompt)
{
    GameFolder dir;
    PlayerRecord me = NewPlayer("John Smith", "Flint", "Walrus", 7, 9);
    LotteryMark(me) = 'X';
    me.Gold = 10;
    me.Buried = 1000;
    WriteReturningWorld(dir, me);
    Session s;
    ASSERT_TRUE(StartToTitle(s, dir, CallerSkav({"/N"})));
    ASSERT_TRUE(TypeToNextPrompt(s, "\r"));
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 13, "Your command:"));
    ExpectMessage(s, "Your crew is talking about mutiny", 14);
    Quit(s);
}

}  // namespace
