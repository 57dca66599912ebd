// Terminal output: colour sequences, the remembered colour, cursor limits,
// local echo rules and hot keys.
#include <gtest/gtest.h>

#include <vector>

#include "door/DoorState.h"
#include "fake/FakePlatform.h"

namespace {

// A remote caller with ANSI, the first minute already counted.
void StartRemote(uint8_t graphics = 1)
{
    FakeReset();
    DoorInit();
    Door.LocalMode = false;
    Door.GraphicsMode = graphics;
    Door.MinutesLeft = 60;
    DoorCheckTime();
    Fake.LineOut.clear();
    Fake.Screen.clear();
}

const std::string Esc = "\x1b";

TEST(DoorOutput, ColourSequences)
{
    struct Case { uint8_t bg, fg, blink; std::string seq; };
    const Case cases[] = {
        {0, 15, 0, Esc + "[0;1;37;40m"},
        {1, 4, 1, Esc + "[0;5;31;44m"},
        {3, 14, 0, Esc + "[0;1;33;46m"},
        {0, 7, 0, Esc + "[0;0;37;40m"},
        {7, 9, 1, Esc + "[1;5;34;47m"},
        {6, 8, 2, Esc + "[0;1;30;43m"},   // blink counts only when it is 1
        {5, 2, 0, Esc + "[0;0;32;45m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsiColour(c.bg, c.fg, c.blink), c.seq) << int(c.bg) << "," << int(c.fg) << "," << int(c.blink);
}

TEST(DoorOutput, ColourSentOnceThenRemembered)
{
    StartRemote();
    DoorWrite(0, 14, 0, "A");
    EXPECT_EQ(Fake.LineOut, Esc + "[0;1;33;40mA");
    EXPECT_EQ(Fake.Screen, Esc + "[0;1;33;40mA");
    Fake.LineOut.clear();
    DoorWrite(0, 14, 0, "B");
    EXPECT_EQ(Fake.LineOut, "B");
}

TEST(DoorOutput, SetColourDoesNotChangeTheRememberedColour)
{
    StartRemote();
    DoorWrite(0, 14, 0, "A");
    DoorSetColour(0, 2, 0);
    Fake.LineOut.clear();
    DoorWrite(0, 14, 0, "B");
    EXPECT_EQ(Fake.LineOut, "B");
}

TEST(DoorOutput, PlainCallerGetsNoColourButTheColourIsRemembered)
{
    StartRemote(0);
    DoorWrite(0, 14, 0, "A");
    DoorSetColour(1, 2, 0);
    EXPECT_EQ(Fake.LineOut, "A");
    EXPECT_EQ(RememberedColour().Fg, 14);
}

TEST(DoorOutput, EmptyTextInTheRememberedColourSendsNothingButChecksTheTime)
{
    StartRemote();
    Fake.Millis += 60000;
    DoorWrite(0, 15, 0, "");
    EXPECT_EQ(Fake.LineOut, "");
    EXPECT_EQ(Fake.Screen, "");
    EXPECT_EQ(Door.MinutesLeft, 58);
}

TEST(DoorOutput, CursorLimits)
{
    struct Case { int row, col; std::string seq; };
    const Case cases[] = {
        {26, 1, ""}, {1, 81, ""}, {25, 80, Esc + "[25;80H"}, {5, 10, Esc + "[5;10H"},
    };
    for (const Case& c : cases) {
        StartRemote();
        DoorCursorTo(c.row, c.col);
        EXPECT_EQ(Fake.LineOut, c.seq) << c.row << "," << c.col;
    }
    StartRemote(0);
    DoorCursorTo(5, 10);
    EXPECT_EQ(Fake.LineOut, "");
}

TEST(DoorOutput, BellReachesTheCallerButNotTheLocalScreen)
{
    StartRemote();
    DoorWrite(0, 15, 0, "a\x07" "b");
    EXPECT_EQ(Fake.LineOut, "a\x07" "b");
    EXPECT_EQ(Fake.Screen, "ab");

    FakeReset();
    DoorInit();
    Door.MinutesLeft = 60;
    DoorWrite(0, 15, 0, "a\x07" "b");
    EXPECT_EQ(Fake.Screen, "a\x07" "b");
    EXPECT_FALSE(Fake.LineOpened);
    EXPECT_EQ(Fake.LineOut, "");
}

TEST(DoorOutput, WriteLnEndsTheLineAndLongTextsLoseTheirLineEnd)
{
    StartRemote();
    DoorWriteLn(0, 15, 0, "hi");
    EXPECT_EQ(Fake.LineOut, "hi\r\n");
    Fake.LineOut.clear();
    DoorWriteLn(0, 15, 0, std::string(254, 'x'));
    EXPECT_EQ(Fake.LineOut, std::string(254, 'x') + "\r");
}

TEST(DoorOutput, ClearScreen)
{
    StartRemote();
    DoorClearScreen();
    EXPECT_EQ(Fake.LineOut, Esc + "[2J");
    StartRemote(0);
    DoorClearScreen();
    EXPECT_EQ(Fake.LineOut, "\x0c");
    // With the sysop status line the local screen keeps rows 24 and 25; the
    // caller's screen is cleared whole, with the ANSI clear and home in ANSI
    // mode and a form feed in plain text.
    for (int graphics : {1, 0}) {
        StartRemote(static_cast<uint8_t>(graphics));
        StatusLineOn = true;
        DoorClearScreen();
        EXPECT_EQ(Fake.LineOut, graphics == 1 ? Esc + "[2J" + Esc + "[H" : std::string("\x0c")) << graphics;
        EXPECT_NE(Fake.Screen.find(Esc + "[23;1H" + Esc + "[K"), std::string::npos);
        EXPECT_EQ(Fake.Screen.find(Esc + "[24;1H"), std::string::npos);
    }
}

// Both rows are filled to column 80, and the tag shows its first 20
// characters from column 61, the last one in column 80.
TEST(DoorOutput, StatusLineFillsBothRowsAndShowsTwentyCharactersOfTheTag)
{
    struct Case {
        std::string Tag;
        std::string Shown;
    };
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"},
        {"Corsavant", "Corsavant"},
    };
    for (const Case& c : cases) {
        StartRemote();
        StatusTag = c.Tag;
        DoorStatusLine();
        EXPECT_NE(Fake.Screen.find(Esc + "[24;1H" + std::string(80, ' ')), std::string::npos) << c.Tag;
        EXPECT_NE(Fake.Screen.find(Esc + "[25;1H" + std::string(80, ' ')), std::string::npos) << c.Tag;
        size_t at = Fake.Screen.find(Esc + "[25;61H");
        ASSERT_NE(at, std::string::npos) << c.Tag;
        std::string shown = Fake.Screen.substr(at + 8);
        EXPECT_EQ(shown.substr(0, shown.find(Esc)), c.Shown);
        EXPECT_EQ(Fake.LineOut, "") << "the status line is the sysop's alone";
    }
}

TEST(DoorOutput, BackspaceGoesToBothScreens)
{
    StartRemote();
    DoorBackspace(' ');
    EXPECT_EQ(Fake.LineOut, "\b \b");
    EXPECT_EQ(Fake.Screen, "\b \b");
}

KeySet Letters()
{
    KeySet keys;
    for (char c = 'A'; c <= 'Z'; c++)
        keys.Add(static_cast<uint8_t>(c));
    return keys;
}

TEST(DoorOutput, HotKeyKeptBreaksOffTheTextAndIsReadNext)
{
    StartRemote();
    DoorSetHotKeys(1, Letters());
    FakeTypeLine("q");
    DoorWriteLn(0, 15, 0, "a long line of text");
    EXPECT_EQ(Fake.LineOut, "a");
    EXPECT_TRUE(DoorOutputAborted());
    DoorWriteLn(0, 15, 0, "more");
    EXPECT_EQ(Fake.LineOut, "a");
    int waits = Fake.Waits;
    EXPECT_EQ(DoorReadKey(), 'Q');
    EXPECT_EQ(Fake.Waits, waits);
    EXPECT_FALSE(DoorOutputAborted());
}

TEST(DoorOutput, HotKeyDiscardedMakesTheNextReadWait)
{
    StartRemote();
    DoorSetHotKeys(0, Letters());
    FakeTypeLine("q");
    DoorWriteLn(0, 15, 0, "a long line of text");
    EXPECT_EQ(Fake.LineOut, "a");
    Fake.OnWait = [] { FakeTypeLine("x"); };
    EXPECT_EQ(DoorReadKey(), 'x');
    EXPECT_GT(Fake.Waits, 0);
}

TEST(DoorOutput, KeyOutsideTheSetIsDroppedAndOutputGoesOn)
{
    StartRemote();
    DoorSetHotKeys(1, Letters());
    FakeTypeLine("?");
    DoorWrite(0, 15, 0, "abc");
    EXPECT_EQ(Fake.LineOut, "abc");
    EXPECT_TRUE(Fake.LineIn.empty());
    DoorClearHotKeys();
    FakeTypeLine("q");
    DoorWrite(0, 15, 0, "def");
    EXPECT_EQ(Fake.LineOut, "abcdef");
}

TEST(DoorOutput, NewLineAndColourAreNotSuppressedByAnAbortedOutput)
{
    StartRemote();
    DoorSetHotKeys(1, Letters());
    FakeTypeLine("q");
    DoorWrite(0, 15, 0, "ab");
    Fake.LineOut.clear();
    DoorNewLine();
    DoorSetColour(0, 2, 0);
    EXPECT_EQ(Fake.LineOut, "\r\n" + Esc + "[0;0;32;40m");
}

}  // namespace

namespace {

// A hot key never cuts an escape sequence in half: the caller's terminal
// would swallow what comes next.
TEST(DoorOutput, HotKeyWaitsForTheEndOfAnEscapeSequence)
{
    struct Case { std::string text, sent; };
    const Case cases[] = {
        {"\x1b[13;13Hxyz", "\x1b[13;13H"},
        {"\x1b" "7abc", "\x1b" "7"},
        {"abc", "a"},
    };
    for (const Case& c : cases) {
        StartRemote();
        DoorSetHotKeys(1, Letters());
        FakeTypeLine("q");
        DoorWrite(0, 15, 0, c.text);
        EXPECT_EQ(Fake.LineOut, c.sent) << c.text;
        EXPECT_EQ(DoorReadKey(), 'Q');
    }
}

}  // namespace

namespace {

// True when the stream ends outside an escape sequence (ESC and one
// character, or ESC [ up to its final character).
bool EndsOutsideEscape(const std::string& s)
{
    int st = 0;
    for (char ch : s) {
        uint8_t c = static_cast<uint8_t>(ch);
        if (st == 0)
            st = c == 27 ? 1 : 0;
        else if (st == 1)
            st = c == '[' ? 2 : 0;
        else if (c >= 0x40 && c <= 0x7e)
            st = 0;
    }
    return st == 0;
}

// A listing of many lines leaves in blocks of the line's size, each ending
// between escape sequences, and the rest goes out before the key wait.
TEST(DoorOutputBlocks, AListingLeavesInWholeBlocksBeforeTheKeyWait)
{
    for (int block : {1, 7, 48, 4096}) {
        StartRemote();
        Fake.LineBlock = block;
        std::vector<size_t> cuts;
        Fake.OnFlush = [&] { cuts.push_back(Fake.LineOut.size()); };
        size_t queuedAtWait = 1;
        Fake.OnWait = [&] {
            queuedAtWait = Fake.LineQueuedBytes;
            FakeTypeLine("x");
        };
        for (int i = 0; i < 200; i++) {
            DoorCursorTo(i % 20 + 1, 5);
            DoorWriteLn(static_cast<uint8_t>(i % 8), 15, 0, "line " + std::to_string(i));
        }
        EXPECT_EQ(DoorReadKey(), 'x');
        EXPECT_EQ(queuedAtWait, 0u) << block;
        ASSERT_FALSE(cuts.empty());
        EXPECT_EQ(cuts.back(), Fake.LineOut.size()) << block;
        size_t last = 0;
        for (size_t cut : cuts) {
            std::string prefix = Fake.LineOut.substr(0, cut);
            EXPECT_TRUE(EndsOutsideEscape(prefix)) << block << ": a block ends inside a sequence at " << cut;
            // A block is cut at the first character outside a sequence once
            // it is full, so it is never much larger than the line's block.
            EXPECT_LE(cut - last, static_cast<size_t>(block) + 16) << block;
            last = cut;
        }
        // Few writes: about the bytes over the block size.
        size_t bytes = Fake.LineOut.size();
        EXPECT_LE(static_cast<size_t>(Fake.LineWrites), bytes / static_cast<size_t>(block) + 2) << block;
        EXPECT_GE(static_cast<size_t>(Fake.LineWrites), bytes / (static_cast<size_t>(block) + 16)) << block;
    }
}

// A hot key that comes while a block is going out stops the text at the end
// of that block: nothing more is sent, and the key is read next.
TEST(DoorOutputBlocks, AHotKeyStopsTheTextAtTheEndOfTheBlockGoingOut)
{
    for (int keep : {0, 1}) {
        StartRemote();
        Fake.LineBlock = 32;
        DoorSetHotKeys(static_cast<uint8_t>(keep), Letters());
        int flushes = 0;
        size_t sentWhenTyped = 0;
        Fake.OnFlush = [&] {
            if (++flushes == 3) {
                FakeTypeLine("q");
                sentWhenTyped = Fake.LineOut.size();
            }
        };
        for (int i = 0; i < 100 && !DoorOutputAborted(); i++)
            DoorWriteLn(static_cast<uint8_t>(i % 2), 15, 0, "a line of the listing, number " + std::to_string(i));
        EXPECT_TRUE(DoorOutputAborted()) << keep;
        EXPECT_GT(sentWhenTyped, 64u) << keep;
        EXPECT_EQ(Fake.LineOut.size(), sentWhenTyped) << keep << ": sent after the hot key";
        EXPECT_EQ(Fake.LineQueuedBytes, 0u) << keep;
        DoorWriteLn(0, 15, 0, "more");
        EXPECT_EQ(Fake.LineOut.size(), sentWhenTyped) << keep;
        Fake.OnWait = [] { FakeTypeLine("z"); };
        EXPECT_EQ(DoorReadKey(), keep ? 'Q' : 'z') << keep;
    }
}

// Without OUTBUFF every block waits until the line has passed it on; with it
// the blocks only go to the kernel.
TEST(DoorOutputBlocks, OutbuffDecidesWhetherABlockWaitsForTheLine)
{
    for (bool buffered : {false, true}) {
        StartRemote();
        DoorSt.BufferedOutput = buffered;
        Fake.LineBlock = 16;
        Fake.LineDrains = 0;
        for (int i = 0; i < 20; i++)
            DoorWriteLn(0, 15, 0, "twenty characters..");
        EXPECT_GE(Fake.LineWrites, 20) << buffered;
        EXPECT_EQ(Fake.LineDrains, buffered ? 0 : Fake.LineWrites) << buffered;
    }
}

TEST(DoorOutputBlocks, TheClockIsReadOncePerText)
{
    StartRemote();
    int before = Fake.ClockReads;
    DoorWriteLn(3, 14, 1, "a text in a new colour");
    EXPECT_EQ(Fake.ClockReads - before, 1);
    before = Fake.ClockReads;
    DoorWrite(3, 14, 1, std::string(300, 'y'));
    EXPECT_EQ(Fake.ClockReads - before, 1);
}

TEST(DoorOutputBlocks, LocalModeLooksAtTheKeyboardBetweenBlocks)
{
    FakeReset();
    DoorInit();
    Door.MinutesLeft = 60;
    DoorSetHotKeys(1, Letters());
    FakeTypeLocal("?");  // not a hot key: found after the first character and dropped
    std::string text(200, 'a');
    for (int i = 0; i < 100; i++)
        DoorWriteLn(0, 15, 0, text);
    EXPECT_TRUE(Fake.Keys.empty());
    EXPECT_FALSE(DoorOutputAborted());
    size_t shown = Fake.Screen.size();
    FakeTypeLocal("s");
    for (int i = 0; i < 100 && !DoorOutputAborted(); i++)
        DoorWriteLn(0, 15, 0, text);
    EXPECT_TRUE(DoorOutputAborted());
    EXPECT_LE(Fake.Screen.size() - shown, 4096u + 202u) << "stopped within a block";
    EXPECT_EQ(DoorReadKey(), 'S');
}

}  // namespace
