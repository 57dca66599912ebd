// Terminal input and the watch over the call: keys, edited lines, minutes
// left, inactivity and carrier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "door/DoorState.h"
#include "fake/FakePlatform.h"

namespace {

// Tells the death-test assertions how and when the program ended.
void ReportToStderr(int code, const RunErrorInfo&)
{
    // Counts the BEL bytes sent to the caller, so the death-test patterns can check how many
    // inactivity bells rang before the program ended.
    long bells = std::count(Fake.LineOut.begin(), Fake.LineOut.end(), '\x07');
    std::fprintf(stderr, "ended code=%d at=%s bells=%ld minutes=%d\n", code, FakeClockText().c_str(), bells,
                 Door.MinutesLeft);
}

// Every test begins here: the fake clock is set to hour:minute:second, remote=false selects local
// mode, and ANSI is on.
void Start(bool remote, int minutes = 60, int hour = 10, int minute = 0, int second = 0)
{
    FakeReset(hour, minute, second);
    DoorInit();
    DoorSetExitReport(ReportToStderr);
    Door.LocalMode = !remote;
    Door.GraphicsMode = 1;
    Door.MinutesLeft = static_cast<int16_t>(minutes);
}

// One row of the line-editor table: the keys typed on the line, the mask character, the upper-case
// flag, the length limit, the text DoorReadLine returns and the bytes echoed back.
struct LineCase {
    const char* name;
    std::string keys;
    std::string mask;
    uint8_t upcase;
    int maxlen;
    std::string result;
    std::string echo;   // what the caller sees, colour aside
};

TEST(DoorInput, ReadLineTable)
{
    // Example from the maxlen row: with a limit of 3, "abc" is taken, the fourth key 'd' is
    // refused with a single bell, and Enter echoes CR LF. The last row allows 300, but the 256th
    // 'a' still rings because a line holds 255.
    const LineCase cases[] = {
        {"plain", "abc\r", "", 0, 10, "abc", "abc\r\n"},
        {"upcase", "abc\r", "", 1, 10, "ABC", "ABC\r\n"},
        {"maxlen rings once", "abcd\r", "", 0, 3, "abc", "abc\x07\r\n"},
        {"maxlen upcase", "abcd\r", "", 1, 3, "ABC", "ABC\x07\r\n"},
        {"mask", "pw\r", "*", 0, 10, "pw", "**\r\n"},
        {"backspace", "ab\bc\r", "", 0, 10, "ac", "ab\b \bc\r\n"},
        {"delete and ctrl-p", "ab\x7f\x10x\r", "", 0, 10, "x", "ab\b \b\b \bx\r\n"},
        {"backspace on empty writes nothing", "\b\bz\r", "", 0, 10, "z", "z\r\n"},
        {"esc and tab ignored", "a\x1b\tb\r", "", 0, 10, "ab", "ab\r\n"},
        {"bel and form feed accepted", "\x07\x0c\r", "", 0, 10, "\x07\x0c", "\x07\x0c\r\n"},
        {"high bytes and nul ignored", "a\x80\xff" "b\r", "", 0, 10, "ab", "ab\r\n"},
        {"empty line", "\r", "", 0, 10, "", "\r\n"},
        {"a line holds 255 characters whatever maxlen allows", std::string(256, 'a') + "\r", "", 0, 300,
         std::string(255, 'a'), std::string(255, 'a') + "\x07\r\n"},
    };
    for (const LineCase& c : cases) {
        Start(true);
        // The first check counts a minute. It runs before LineOut is cleared, so only the editor's
        // echo is compared.
        DoorCheckTime();
        Fake.LineOut.clear();
        FakeTypeLine(c.keys);
        EXPECT_EQ(DoorReadLine(c.mask, c.upcase, c.maxlen), c.result) << c.name;
        std::string echo = Fake.LineOut;
        // Colour sequences aside: the echo is written in the remembered colour.
        EXPECT_EQ(echo, c.echo) << c.name;
    }
}

TEST(DoorInput, LocalExtendedKeyTypesItsScanCodeInALine)
{
    Start(false);
    // F1 arrives as a NUL followed by scan code 59. The editor drops the NUL and keeps 59, which
    // is ';'.
    FakeTypeLocal(std::string("a\0;\r", 4));   // 'a', then F1 as 0 + scan code 59
    EXPECT_EQ(DoorReadLine("", 0, 10), "a;");
}

TEST(DoorInput, ReadKeyReturnsKeysAsSent)
{
    Start(true);
    FakeTypeLine("q");
    EXPECT_EQ(DoorReadKey(), 'q');
    // Even on a remote call, keys from the local keyboard are read. An extended key comes back
    // from DoorReadKey in two reads: first 0, then the scan code.
    FakeTypeLocal(std::string("\0H", 2));
    EXPECT_EQ(DoorReadKey(), 0);
    EXPECT_EQ(DoorReadKey(), 'H');
}

TEST(DoorInput, LocalModeNeverReadsTheLine)
{
    Start(false);
    Fake.Carrier = false;
    FakeTypeLine("x");
    FakeTypeLocal("y");
    EXPECT_EQ(DoorReadKey(), 'y');
    // The 'x' typed on the line is still queued. A dropped carrier does not end a local session.
    EXPECT_EQ(Fake.LineIn.size(), 1u);
}

TEST(DoorInput, MinutesCountDownOncePerClockMinute)
{
    Start(true, 30);
    DoorCheckTime();   // the first check counts as a minute change
    EXPECT_EQ(Door.MinutesLeft, 29);
    // The clock starts at 10:00:00. The first check takes 30 to 29. After 30 seconds it is still
    // 10:00, so the count stays at 29. After 60 seconds it is 10:01, so the count drops to 28.
    Fake.Millis += 30000;
    DoorCheckTime();
    EXPECT_EQ(Door.MinutesLeft, 29);
    Fake.Millis += 30000;
    DoorCheckTime();
    EXPECT_EQ(Door.MinutesLeft, 28);
}

TEST(DoorInput, WaitingLongerThanAMinuteKeepsTheCaller)
{
    Start(true);
    int ticks = 0;
    // OnWait runs on every idle tick of the key wait. The key arrives on the third tick, and no
    // bell is expected.
    Fake.OnWait = [&] {
        if (++ticks == 3)
            FakeTypeLine("k");
    };
    EXPECT_EQ(DoorReadKey(), 'k');
    EXPECT_EQ(Fake.LineOut.find('\x07'), std::string::npos);
}

using DoorInputDeathTest = testing::Test;

TEST_F(DoorInputDeathTest, InactivityBellsAtTheFourthMinuteAndEndsAtTheFifth)
{
    // The threadsafe style re-runs the test binary in the child process, so the fake state is
    // rebuilt inside each EXPECT_EXIT block.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Stop just before the fifth minute: one bell, no end.
    Start(true, 60, 10, 0, 30);
    Fake.OnWait = [] {
        if (FakeClockText() == "10:04:00")
            FakeTypeLine("k");
    };
    DoorCheckTime();
    EXPECT_EQ(DoorReadKey(), 'k');
    EXPECT_EQ(std::count(Fake.LineOut.begin(), Fake.LineOut.end(), '\x07'), 1);

    // Without a key: three more bells and exit code 3 at 10:05, after the
    // one-second pause.
    EXPECT_EXIT(
        {
            Start(true, 60, 10, 0, 30);
            DoorCheckTime();
            DoorReadKey();
        },
        testing::ExitedWithCode(3), "ended code=3 at=10:05:01 bells=4");
}

TEST_F(DoorInputDeathTest, ZeroMinutesEndsAtTheFirstCheck)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With 0 minutes, DoorWrite's own time check takes the count to -1 and ends the program with
    // code 2. With 1 minute, the first check reaches 0, which also ends it.
    EXPECT_EXIT(
        {
            Start(true, 0);
            DoorWrite(0, 15, 0, "x");
        },
        testing::ExitedWithCode(2), "ended code=2 .* minutes=-1");
    EXPECT_EXIT(
        {
            Start(true, 1);
            DoorCheckTime();
        },
        testing::ExitedWithCode(2), "ended code=2 .* minutes=0");
}

TEST_F(DoorInputDeathTest, TimeRunsOutDuringAWait)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Starting with 3 minutes at 10:00:30, the count falls to 2 at once, to 1 at 10:01 and to 0 at
    // 10:02:00, where the program exits with code 2.
    EXPECT_EXIT(
        {
            Start(true, 3, 10, 0, 30);
            DoorReadKey();
        },
        testing::ExitedWithCode(2), "ended code=2 at=10:02:00");
}

TEST_F(DoorInputDeathTest, CarrierLossEndsTheWaitWithCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The carrier drops on the first wait tick, so the program ends in the same second it started.
    EXPECT_EXIT(
        {
            Start(true);
            Fake.OnWait = [] { Fake.Carrier = false; };
            DoorReadKey();
        },
        testing::ExitedWithCode(1), "ended code=1 at=10:00:00");
    // A hang-up signal ends the wait with the same code as a lost carrier.
    EXPECT_EXIT(
        {
            Start(true);
            Fake.OnWait = [] { Fake.Hangup = 1; };
            DoorReadKey();
        },
        testing::ExitedWithCode(1), "ended code=1");
}

// A timed pause (the battle's second, the lottery's steps) ends the program
// as the key wait does when the carrier drops or a hang-up signal comes.
TEST_F(DoorInputDeathTest, APauseWatchesTheCarrier)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit(42) runs only if DoorDelay returns. Its code does not match 1, so the test fails
    // in that case.
    EXPECT_EXIT(
        {
            Start(true);
            Fake.Carrier = false;
            DoorDelay(1000);
            std::exit(42);
        },
        testing::ExitedWithCode(1), "ended code=1");
    EXPECT_EXIT(
        {
            Start(true);
            Fake.Hangup = 1;
            DoorDelay(1000);
            std::exit(42);
        },
        testing::ExitedWithCode(1), "ended code=1");
}

// A write to the line that failed ends the visit at the next time check,
// with more output queued behind it or not.
TEST_F(DoorInputDeathTest, AFailedWriteEndsTheVisitWhateverIsQueued)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The byte 'x' is still queued when the line goes away. The time check must end with code 1
    // even so.
    EXPECT_EXIT(
        {
            Start(true);
            DoorLineSend('x');
            Fake.LineGone = true;
            Fake.Carrier = false;
            DoorCheckTime();
            std::exit(42);
        },
        testing::ExitedWithCode(1), "ended code=1");
}

// The tune stops at the hang-up: the program does not play it out first.
TEST_F(DoorInputDeathTest, ATuneEndsAtTheHangUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both ways a call can end are tried. If DoorTone returns, the tones played are printed and
    // exit 42 fails the test.
    for (bool signal : {false, true}) {
        EXPECT_EXIT(
            {
                Start(true);
                if (signal)
                    Fake.Hangup = 1;
                else
                    Fake.Carrier = false;
                DoorTone(1810, 200);
                std::fprintf(stderr, "tones=%s\n", Fake.Tones.c_str());
                std::exit(42);
            },
            testing::ExitedWithCode(1), "ended code=1");
    }
}

TEST(DoorInput, PauseMessageRubsItselfOut)
{
    // The empty yellow write makes yellow the remembered colour. The yellow prompt that follows
    // then sends no colour sequence.
    Start(true);
    DoorCheckTime();
    Fake.LineOut.clear();
    DoorWrite(0, 14, 0, "");
    Fake.LineOut.clear();
    FakeTypeLine("z");
    DoorPauseMessage("Go", 14);
    // Each of the two characters of "Go" is erased with its own backspace, space, backspace.
    EXPECT_EQ(Fake.LineOut, "Go\b \b\b \b");
}

TEST(DoorInput, AskYesNoIgnoresOtherKeys)
{
    Start(true);
    DoorCheckTime();
    DoorWrite(0, 14, 0, "");
    Fake.LineOut.clear();
    // The keys 'x' and 'q' are ignored. The 'n' is accepted and echoed as 'N', and four rubouts
    // then erase "Ok?N".
    FakeTypeLine("xqn");
    EXPECT_EQ(DoorAskYesNo("Ok?", 14), 'N');
    EXPECT_EQ(Fake.LineOut, "Ok?N\b \b\b \b\b \b\b \b");
}

}  // namespace
