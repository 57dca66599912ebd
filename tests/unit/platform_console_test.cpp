// The local console: key decoding, the keyboard in raw mode, the character
// set of the screen, the cursor tracker, and waiting without spinning.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Devices.h"
#include "platform/Platform.h"
#include "tests/unit/platform_util.h"

namespace {

using Keys = std::vector<int>;

// Feeds bytes to DecodeKey until they run out. Each call consumes used bytes and yields count
// keys, at most two: 0 and a code for an extended key. A return of 0 means the decoder wants more
// bytes, recorded as -1, which ends the run. final says no more bytes will come.
Keys DecodeAll(const std::string& bytes, bool final)
{
    Keys keys;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    int len = static_cast<int>(bytes.size());
    while (len > 0) {
        uint8_t k[2];
        int count = 0;
        int used = DecodeKey(p, len, final, k, count);
        if (used == 0) {
            keys.push_back(-1);  // waits for more
            break;
        }
        keys.insert(keys.end(), k, k + count);
        p += used;
        len -= used;
    }
    return keys;
}

struct KeyCase {
    const char* Name;
    std::string Bytes;
    Keys Expected;
};

// Extended keys come as 0 followed by a code, for example Up as 0, 72. Several forms give the same
// key, as CSI H, SS3 H and ESC [1~ all give Home. NUL comes out as the pair 0, 3 rather than a
// lone 0. An unknown sequence comes back byte by byte, and an ESC that starts no known sequence is
// key 27 alone.
const KeyCase KeyCases[] = {
    {"letter", "a", {'a'}},
    {"Enter", "\r", {13}},
    {"Delete key byte", "\x7f", {127}},
    {"Ctrl-C", "\x03", {3}},
    {"Ctrl-@", std::string("\0", 1), {0, 3}},
    {"lone ESC", "\x1b", {27}},
    {"Up", "\x1b[A", {0, 72}},
    {"Down", "\x1b[B", {0, 80}},
    {"Right", "\x1b[C", {0, 77}},
    {"Left", "\x1bOD", {0, 75}},
    {"Home CSI", "\x1b[H", {0, 71}},
    {"Home SS3", "\x1bOH", {0, 71}},
    {"Home VT", "\x1b[1~", {0, 71}},
    {"End", "\x1b[F", {0, 79}},
    {"End VT", "\x1b[4~", {0, 79}},
    {"Ins", "\x1b[2~", {0, 82}},
    {"Del", "\x1b[3~", {0, 83}},
    {"PgUp", "\x1b[5~", {0, 73}},
    {"PgDn", "\x1b[6~", {0, 81}},
    {"F1", "\x1bOP", {0, 59}},
    {"F4", "\x1bOS", {0, 62}},
    {"F1 VT", "\x1b[11~", {0, 59}},
    {"F5", "\x1b[15~", {0, 63}},
    {"F6", "\x1b[17~", {0, 64}},
    {"F10", "\x1b[21~", {0, 68}},
    {"F1 Linux console", "\x1b[[A", {0, 59}},
    {"F5 Linux console", "\x1b[[E", {0, 63}},
    {"two keys", "\x1b[Az", {0, 72, 'z'}},
    {"unknown sequence", "\x1b[99~", {27, '[', '9', '9', '~'}},
    {"Alt-x", "\x1bx", {27, 'x'}},
    {"two ESCs", "\x1b\x1b[B", {27, 0, 80}},
};

TEST(KeyDecode, SequencesGiveTheirKeys)
{
    for (const KeyCase& c : KeyCases)
        EXPECT_EQ(DecodeAll(c.Bytes, true), c.Expected) << c.Name;
}

TEST(KeyDecode, AnUnfinishedSequenceWaitsUnlessFinal)
{
    // When not final, an unfinished sequence gives -1 after any whole keys before it, as 'q' in
    // the last case. When final, its bytes come back one by one as plain keys.
    struct Case {
        std::string Bytes;
        Keys NotFinal, Final;
    } cases[] = {
        {"\x1b", {-1}, {27}},
        {"\x1b[", {-1}, {27, '['}},
        {"\x1b[1", {-1}, {27, '[', '1'}},
        {"\x1b[2", {-1}, {27, '[', '2'}},
        {"\x1b[[", {-1}, {27, '[', '['}},
        {"\x1bO", {-1}, {27, 'O'}},
        {"q\x1b[", {'q', -1}, {'q', 27, '['}},
    };
    for (const Case& c : cases) {
        // The printed name drops the first byte, so the message does not begin with a raw ESC.
        EXPECT_EQ(DecodeAll(c.Bytes, false), c.NotFinal) << c.Bytes.substr(1);
        EXPECT_EQ(DecodeAll(c.Bytes, true), c.Final) << c.Bytes.substr(1);
    }
}

// Every console test gets its own standard input and output.
struct ConsoleTest : ::testing::Test {
    // Opened as a field initializer before SetUp, and made standard input there, so no test reads
    // the real keyboard.
    int Null = open("/dev/null", O_RDWR);
    int Out[2] = {-1, -1};
    FdSwap* InSwap = nullptr;
    FdSwap* OutSwap = nullptr;
    // The program's LC_CTYPE at the start, compared after ConsoleOpen to show the program's locale
    // is left as it was.
    std::string Locale = std::setlocale(LC_CTYPE, nullptr);

    void SetUp() override
    {
        // O_CLOEXEC closes both ends in any program started by exec. Out[1] becomes standard
        // output, and Screen reads from Out[0].
        ASSERT_EQ(pipe2(Out, O_CLOEXEC), 0);
        InSwap = new FdSwap(0, Null);
        OutSwap = new FdSwap(1, Out[1]);
    }
    void TearDown() override
    {
        // The console is flushed and restored while the test's descriptors are still 0 and 1. The
        // swaps are then undone in reverse order before the descriptors they use are closed.
        ConsoleFlush();
        ConsoleRestore();
        delete OutSwap;
        delete InSwap;
        close(Out[0]);
        close(Out[1]);
        close(Null);
        // Tests set LC_ALL to choose the screen's character set, and clearing it keeps that choice
        // out of the next test.
        unsetenv("LC_ALL");
    }
    // What has reached the screen so far (a flush writes before it returns).
    std::string Screen()
    {
        std::string got;
        char buf[4096];
        // Reads only while something is waiting, so an empty pipe returns an empty string instead
        // of blocking.
        while (!NothingToRead(Out[0])) {
            ssize_t n = read(Out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    // Collects keys until count have come or timeoutMs passes.
    Keys KeysFor(size_t count, int timeoutMs)
    {
        Keys keys;
        long deadline = MonoMs() + timeoutMs;
        // Reads a key when one is ready and otherwise sleeps in WaitForInput for the remaining
        // time, so the loop does not spin. If the deadline passes, it returns fewer keys than
        // count.
        while (keys.size() < count && MonoMs() < deadline) {
            if (ConsoleKeyPressed())
                keys.push_back(ConsoleReadKey());
            else
                WaitForInput(static_cast<int>(deadline - MonoMs()));
        }
        return keys;
    }
};

TEST_F(ConsoleTest, TerminalKeysArriveDecodedInRawMode)
{
    Pty pty;
    ASSERT_TRUE(pty.Open());
    // O_NOCTTY keeps the slave from becoming the test process's controlling terminal.
    int slave = open(pty.Slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // The settings before ConsoleOpen, to be compared with those after ConsoleRestore.
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    {
        FdSwap in(0, slave);
        ConsoleOpen();
        termios raw{};
        ASSERT_EQ(tcgetattr(slave, &raw), 0);
        // Raw mode means no line buffering, no echo and no signals from keys, so Ctrl-C reaches
        // the program as key 3.
        EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));

        for (const KeyCase& c : KeyCases) {
            ASSERT_EQ(write(pty.Master, c.Bytes.data(), c.Bytes.size()),
                      static_cast<ssize_t>(c.Bytes.size()));
            // Each sequence is written in one go and must come out as its keys within 5 seconds.
            // The lone ESC has nothing after it, so the console has to give it out without further
            // bytes.
            EXPECT_EQ(KeysFor(c.Expected.size(), 5000), c.Expected) << c.Name;
            // No extra key may follow the expected ones.
            EXPECT_FALSE(ConsoleKeyPressed()) << c.Name;
        }
        // With echo off, nothing written to the master comes back to it.
        EXPECT_TRUE(NothingToRead(pty.Master)) << "the keyboard echoed";

        ConsoleRestore();
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        // ConsoleRestore must give back the slave's settings as they were.
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
    }
    close(slave);
}

TEST_F(ConsoleTest, ScreenShowsCp437AsUtf8OnlyUnderAUtf8Locale)
{
    // Under a UTF-8 locale, 0xCD becomes E2 95 90 (U+2550) and 0xB0 becomes E2 96 91, while ASCII
    // and escape sequences pass through. Under C and POSIX, every byte goes out as written, even
    // 0x80 and 0xFF.
    struct Case {
        const char* Locale;
        std::string Written, Shown;
    } cases[] = {
        {"C.UTF-8", "\xcd" "A\xb0\x1b[1;33m", "\xe2\x95\x90" "A\xe2\x96\x91\x1b[1;33m"},
        {"C", "\xcd" "A\xb0\x1b[1;33m", "\xcd" "A\xb0\x1b[1;33m"},
        {"POSIX", "\x80\xff", "\x80\xff"},
    };
    for (const Case& c : cases) {
        setenv("LC_ALL", c.Locale, 1);
        ConsoleOpen();
        // ConsoleOpen takes the screen's character set from LC_ALL, yet the program's own LC_CTYPE
        // must stay as saved.
        EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), Locale) << "the program's locale changed";
        for (char ch : c.Written)
            ASSERT_TRUE(ConsoleWrite(static_cast<uint8_t>(ch)));
        ASSERT_TRUE(ConsoleFlush());
        EXPECT_EQ(Screen(), c.Shown) << c.Locale;
    }
}

TEST_F(ConsoleTest, OutputWaitsForAFlushAndSurvivesAFullBuffer)
{
    setenv("LC_ALL", "C", 1);
    ConsoleOpen();
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(ConsoleWrite('x'));
    // The byte is only buffered, so the pipe is still empty.
    EXPECT_TRUE(NothingToRead(Out[0]));
    for (char ch : text)
        ASSERT_TRUE(ConsoleWrite(static_cast<uint8_t>(ch)));
    // WaitForInput flushes before it sleeps.
    WaitForInput(0);
    EXPECT_EQ(Screen(), "x" + text);
}

// A screen nobody reads (a stopped terminal, a pipe left unread) never
// holds up the program: writes and waits go on, and once the screen is
// read again it gets the screen as it stands, drawn whole, colours and
// cursor included.
TEST_F(ConsoleTest, AScreenNobodyReadsIsRedrawnWholeOnceItIsRead)
{
    setenv("LC_ALL", "C", 1);
    ConsoleOpen();
    std::string text = "\x1b[2J";
    // A screen clear, then 40000 lines, each in one of eight colours and ending in CR LF, then
    // "last" in another colour.
    for (int i = 0; i < 40000; ++i)
        text += "\x1b[0;1;3" + std::to_string(i % 8) + ";40mline " + std::to_string(i) + "\r\n";
    text += "\x1b[0;33;44mlast";
    // Far more than the pipe holds: a write that waited for room would
    // never return, and the alarm would end the test.
    alarm(60);
    // Sent in pieces of 1000 bytes, with a flush after each.
    for (size_t at = 0; at < text.size(); at += 1000) {
        size_t n = text.size() - at < 1000 ? text.size() - at : 1000;
        ASSERT_TRUE(ConsoleWriteText(reinterpret_cast<const uint8_t*>(text.data() + at), n));
        ASSERT_TRUE(ConsoleFlush());
    }
    WaitForInput(0);
    alarm(0);
    std::string first = Screen();
    // Less than a quarter of the text reached the pipe, so the console dropped what the full pipe
    // could not take rather than waiting.
    EXPECT_LT(first.size(), text.size() / 4) << "the screen was not behind";
    EXPECT_EQ(first.find("last"), std::string::npos);

    // Read again: the next wait finds room and the screen is drawn anew.
    WaitForInput(1000);
    std::string redraw = Screen();
    size_t clear = redraw.find("\x1b[2J");
    ASSERT_NE(clear, std::string::npos) << redraw.substr(0, 200);
    redraw = redraw.substr(clear);
    // With 25 rows, the last 24 lines, 39976 to 39999, fill rows 1 to 24 and "last" fills row 25.
    // Each keeps its colour: 39976 % 8 = 0 gives 30, and 39999 % 8 = 7 gives 37.
    for (const char* shown : {"\x1b[1;1H\x1b[0;1;30;40mline 39976", "\x1b[24;1H\x1b[0;1;37;40mline 39999",
                              "\x1b[25;1H\x1b[0;33;44mlast"})
        EXPECT_NE(redraw.find(shown), std::string::npos) << shown;
    EXPECT_EQ(redraw.find("line 39975"), std::string::npos) << "a row scrolled off came back";
    // The redraw ends by setting the cursor after "last", at row 25 column 5, and setting its
    // colours again.
    std::string end = "\x1b[25;5H\x1b[0;33;44m";
    ASSERT_GE(redraw.size(), end.size());
    EXPECT_EQ(redraw.substr(redraw.size() - end.size()), end) << "the cursor and the colours";

    // Caught up, the screen takes output as it comes again.
    ASSERT_TRUE(ConsoleWriteText(reinterpret_cast<const uint8_t*>("more"), 4));
    ASSERT_TRUE(ConsoleFlush());
    EXPECT_EQ(Screen(), "more");
}

TEST_F(ConsoleTest, AWriteErrorIsReported)
{
    int readOnly = open("/dev/null", O_RDONLY);
    ASSERT_GE(readOnly, 0);
    // Standard output becomes a descriptor open only for reading, so writing to it fails.
    FdSwap out(1, readOnly);
    ConsoleOpen();
    // The byte is only buffered, so the write succeeds and the error shows at the flush.
    ASSERT_TRUE(ConsoleWrite('x'));
    EXPECT_FALSE(ConsoleFlush());
    close(readOnly);
}

TEST_F(ConsoleTest, CursorIsFollowedFromWhatIsWritten)
{
    // The screen is 80 columns by 25 rows. So 85 dashes wrap to row 2 column 6, 30 line feeds hold
    // at row 25, and ESC[99;200H is clamped to 25, 80.
    struct Case {
        const char* Name;
        std::string Written;
        int Row, Col;
    } cases[] = {
        {"start", "", 1, 1},
        {"text", "abc", 1, 4},
        {"CR", "abc\r", 1, 1},
        {"LF keeps column", "abc\n", 2, 4},
        {"CR LF", "abc\r\n\r\n", 3, 1},
        {"BS", "ab\b", 1, 2},
        {"BS at column 1", "\b\b", 1, 1},
        {"wrap after 80", std::string(80, '-'), 2, 1},
        {"wrap mid-line", std::string(85, '-'), 2, 6},
        {"bottom row holds", std::string(30, '\n') + "x", 25, 2},
        {"cursor position", "\x1b[5;10H", 5, 10},
        {"cursor position f", "\x1b[7;3f", 7, 3},
        {"home", "abc\r\n\x1b[H", 1, 1},
        {"row only", "\x1b[12H", 12, 1},
        {"clamped", "\x1b[99;200H", 25, 80},
        {"clear screen homes", "\x1b[9;9H\x1b[2J", 1, 1},
        {"colour moves nothing", "ab\x1b[0;1;33;40m", 1, 3},
        {"clear to end of line", "ab\x1b[K", 1, 3},
        // A terminal takes a form feed or a vertical tab as a line feed.
        {"form feed moves down", "ab\x0c", 2, 3},
        {"vertical tab moves down", "ab\x0b\x0b", 3, 3},
        {"form feed at the bottom holds", std::string(30, '\n') + "\x0c", 25, 1},
        {"bell ignored", "ab\x07", 1, 3},
        {"CP437 graphic", "\xcd\xcd", 1, 3},
        {"save and restore", "\x1b[3;4H\x1b[s\x1b[24;1Hxx\x1b[u", 3, 4},
        {"save and restore ESC 7 8", "\x1b[3;4H\x1b" "7\x1b[24;1Hxx\x1b" "8", 3, 4},
    };
    // Each case runs twice, byte by byte and as one ConsoleWriteText, and must give the same
    // position both ways. ConsoleOpen puts the tracker back at row 1, column 1, as the "start"
    // case shows.
    for (const Case& c : cases)
        for (bool whole : {false, true}) {
            ConsoleOpen();
            if (whole)
                ASSERT_TRUE(ConsoleWriteText(reinterpret_cast<const uint8_t*>(c.Written.data()), c.Written.size()));
            else
                for (char ch : c.Written)
                    ASSERT_TRUE(ConsoleWrite(static_cast<uint8_t>(ch)));
            EXPECT_EQ(ConsoleRow(), c.Row) << c.Name << (whole ? ", as one text" : "");
            EXPECT_EQ(ConsoleColumn(), c.Col) << c.Name << (whole ? ", as one text" : "");
            // Flushing and reading the pipe after each run keeps it from filling over all the
            // cases.
            ConsoleFlush();
            Screen();
        }
}

// Texts go to the screen and move the cursor exactly as their characters
// written one at a time do, whatever pieces they come in: escape sequences,
// PC characters, the home a screen clear adds, wrapped rows, and a buffer
// that fills in the middle of any of them.
TEST_F(ConsoleTest, ATextIsShownAsItsCharactersOneByOne)
{
    // 600 segments: a colour, then a run of 0 to 96 letters. Box graphics come every 7th, a screen
    // clear every 13th, and a cursor position plus ESC 7 every 11th, whose row or column can be 0
    // or past 80. Each ends in CR LF or in BEL, BS, LF.
    std::string text;
    for (int i = 0; i < 600; ++i) {
        text += "\x1b[0;1;3" + std::to_string(i % 8) + ";40m" + std::string(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26));
        if (i % 7 == 0)
            text += "\xc9\xcd\xbb";
        if (i % 13 == 0)
            text += "\x1b[2J";
        if (i % 11 == 0)
            text += "\x1b[" + std::to_string(i % 30) + ";" + std::to_string(i % 90) + "H\x1b" "7";
        text += i % 5 == 0 ? "\r\n" : "\x07\b\n";
    }
    for (const char* locale : {"C.UTF-8", "C"}) {
        setenv("LC_ALL", locale, 1);
        ConsoleOpen();
        // cursor[i] is where the cursor stands once text[i] is written.
        std::vector<std::pair<int, int>> cursor;  // after each character
        for (char ch : text) {
            ASSERT_TRUE(ConsoleWrite(static_cast<uint8_t>(ch)));
            cursor.emplace_back(ConsoleRow(), ConsoleColumn());
        }
        ASSERT_TRUE(ConsoleFlush());
        std::string oneByOne = Screen();
        // More than two buffers of 16384 bytes, so every way of writing meets the buffer filling.
        ASSERT_GT(oneByOne.size(), 16384u * 2) << "the buffer fills more than once";

        // 4093 does not divide 16384, so the buffer fills at varying points within a piece.
        for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{64}, size_t{4093}, text.size()}) {
            ConsoleOpen();
            std::string got;
            for (size_t at = 0; at < text.size(); at += piece) {
                size_t n = text.size() - at < piece ? text.size() - at : piece;
                ASSERT_TRUE(ConsoleWriteText(reinterpret_cast<const uint8_t*>(text.data() + at), n));
                // Reads after each piece, since a full buffer is written out in the middle of a
                // text and the pipe must not fill.
                got += Screen();
                // cursor[at + n - 1] is where the one-by-one run stood after the last byte of this
                // piece.
                ASSERT_EQ(std::make_pair(ConsoleRow(), ConsoleColumn()), cursor[at + n - 1])
                    << locale << ", pieces of " << piece << ", after " << at + n;
            }
            ASSERT_TRUE(ConsoleFlush());
            got += Screen();
            EXPECT_EQ(got, oneByOne) << locale << ", pieces of " << piece;
        }
    }
}

TEST_F(ConsoleTest, PipedKeysAreReadUntilEndOfFileThenNeverAgain)
{
    struct Case {
        const char* Name;
        bool Pipe;
        std::string Typed;
        Keys Expected;
    } cases[] = {
        {"/dev/null", false, "", {}},
        {"empty pipe", true, "", {}},
        {"keys then end", true, "ab\x1b[A", {'a', 'b', 0, 72}},
    };
    for (const Case& c : cases) {
        int in[2] = {-1, -1};
        // The write end is closed at once, so the reader sees the keys and then end of file.
        // /dev/null gives end of file right away.
        if (c.Pipe) {
            ASSERT_EQ(pipe(in), 0);
            ASSERT_EQ(write(in[1], c.Typed.data(), c.Typed.size()),
                      static_cast<ssize_t>(c.Typed.size()));
            close(in[1]);
        }
        FdSwap swap(0, c.Pipe ? in[0] : Null);
        ConsoleOpen();
        // At the end of the input, "\x1b[A" still comes out as Up, since no more bytes can follow
        // it.
        EXPECT_EQ(KeysFor(c.Expected.size(), 5000), c.Expected) << c.Name;
        // The first wait may wake on the end of the input; after that
        // nothing wakes a wait and no key comes.
        WaitForInput(100);
        long start = MonoMs();
        WaitForInput(100);
        // The second wait runs its full 100 ms, because after end of file the input no longer
        // wakes it.
        EXPECT_GE(MonoMs() - start, 90) << c.Name;
        EXPECT_FALSE(ConsoleKeyPressed()) << c.Name;
        // With no key to give, ConsoleReadKey returns 0.
        EXPECT_EQ(ConsoleReadKey(), 0) << c.Name;
        if (c.Pipe)
            close(in[0]);
    }
}

TEST_F(ConsoleTest, WaitTimesOutWithoutSpinning)
{
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    // The write end stays open, so the input never reaches end of file, and only time or a key
    // ends a wait.
    FdSwap swap(0, in[0]);
    ConsoleOpen();

    long start = MonoMs();
    WaitForInput(50);
    long elapsed = MonoMs() - start;
    EXPECT_GE(elapsed, 45);
    EXPECT_LT(elapsed, 2000);

    long cpu = CpuMs();
    start = MonoMs();
    WaitForInput(300);
    elapsed = MonoMs() - start;
    EXPECT_GE(elapsed, 290);
    // Less than 30 ms of processor time over a 300 ms wait shows that it slept rather than polled.
    EXPECT_LT(CpuMs() - cpu, 30) << "the wait used the processor";

    // A key already waiting ends the wait at once.
    ASSERT_EQ(write(in[1], "k", 1), 1);
    start = MonoMs();
    // A key written before the wait ends it long before its 60000 ms.
    WaitForInput(60000);
    EXPECT_LT(MonoMs() - start, 5000);
    ASSERT_TRUE(ConsoleKeyPressed());
    start = MonoMs();
    // ConsoleKeyPressed left the key unread, so this wait also returns at once.
    WaitForInput(60000);
    EXPECT_LT(MonoMs() - start, 1000);
    EXPECT_EQ(ConsoleReadKey(), 'k');
    close(in[0]);
    close(in[1]);
}

}  // namespace
