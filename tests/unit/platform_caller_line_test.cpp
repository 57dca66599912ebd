// The caller's line as a BBS of today hands it over: a raw telnet socket, a
// UTF-8 terminal, and output that leaves in blocks.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Devices.h"
#include "platform/Platform.h"
#include "tests/unit/platform_util.h"

namespace {

// The line on one end of a socket pair, the test at the other.
struct SocketLine {
    // Sv[0] is the end the line under test uses, and Sv[1] is the caller's end that the test
    // writes to and reads from. The value -1 marks an end that is not open, so the destructor
    // skips it.
    int Sv[2] = {-1, -1};
    // Puts form followed by the descriptor of Sv[0] into SKAV_COM2, for example "telnet:7" or
    // "fd:7", and sets or clears SKAV_UTF8. Both variables are set before LineOpen is called.
    bool Open(const char* form, bool utf8)
    {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, Sv) != 0)
            return false;
        std::string value = form + std::to_string(Sv[0]);
        setenv("SKAV_COM2", value.c_str(), 1);
        if (utf8)
            setenv("SKAV_UTF8", "on", 1);
        else
            unsetenv("SKAV_UTF8");
        return LineOpen(1);
    }
    // LineClose runs first, while both ends are still open, so output the line still holds can
    // reach the caller's end. Clearing the variables keeps one case's settings out of the next.
    ~SocketLine()
    {
        LineClose();
        unsetenv("SKAV_COM2");
        unsetenv("SKAV_UTF8");
        for (int fd : Sv)
            if (fd >= 0)
                close(fd);
    }
};

// Bytes sent to the line and not yet read by it.
int Unread(const SocketLine& l)
{
    int n = 0;
    // FIONREAD on the line's end counts bytes waiting in the socket that the line has not taken
    // yet. A failed ioctl gives -1.
    return ioctl(l.Sv[0], FIONREAD, &n) == 0 ? n : -1;
}

// Sends bytes from the caller's end and collects every key the line gives
// until the caller's end has nothing more and the line no key.
std::string KeysFor(SocketLine& l, const std::string& bytes)
{
    // A short write fails only the expectation, and the loop then reads whatever did arrive.
    EXPECT_EQ(write(l.Sv[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    std::string keys;
    // Ends only when no key is ready and the socket holds nothing unread. Bytes the line has taken
    // in but not yet turned into keys, such as half a telnet command, stay inside the line for the
    // next call.
    for (;;) {
        if (LineCharReady())
            keys += static_cast<char>(LineReceive());
        else if (Unread(l) <= 0)
            break;
    }
    return keys;
}

// Builds a string of exactly n bytes, so embedded NUL bytes are kept where a plain literal would
// stop at the first one.
std::string B(const char* s, size_t n)
{
    return std::string(s, n);
}

TEST(CallerLine, TelnetCommandsNeverBecomeKeys)
{
    // In is what the caller sends and Keys what the line must give. In "CR CR NUL" the first CR is
    // followed by another CR and kept, and the second swallows its NUL, giving two CRs. In
    // "command between CR and NUL" the command in between still lets the NUL be dropped.
    struct Case {
        const char* Name;
        std::string In, Keys;
    } cases[] = {
        {"plain keys", "abc", "abc"},
        {"option requests", B("a\xff\xfd\x01" "b\xff\xfb\x03\xff\xfe\x22\xff\xfc\x18" "c", 15), "abc"},
        {"window size", B("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0" "n", 10), "n"},
        {"0xFF inside a subnegotiation",
         B("\xff\xfa\x1f\x00\xff\xff\x00\x18\xff\xf0" "k", 11), "k"},
        {"terminal type", B("\xff\xfa\x18\x00xterm\xff\xf0q", 12), "q"},
        {"IAC IAC is the key 0xFF", B("\xff\xff" "x", 3), B("\xff" "x", 2)},
        {"two-byte commands", B("\xff\xf1" "a\xff\xf6" "b", 6), "ab"},
        {"CR NUL", B("y\r\x00" "n", 4), "y\rn"},
        {"CR LF", "y\r\nn", "y\rn"},
        {"CR CR NUL", B("\r\r\x00", 3), "\r\r"},
        {"LF and NUL alone stay keys", B("\n\x00", 2), B("\n\x00", 2)},
        {"command between CR and NUL", B("\r\xff\xfb\x01\x00", 5), "\r"},
        {"subnegotiation of 3000 bytes", B("\xff\xfa\x18\x00", 4) + std::string(3000, 'x') + B("\xff\xf0" "k", 3),
         "k"},
        {"subnegotiation of 70000 bytes with 0xFF in it",
         B("\xff\xfa\x18", 3) + std::string(35000, 'x') + B("\xff\xff", 2) + std::string(35000, 'y') +
             B("\xff\xf0" "k", 3),
         "k"},
    };
    for (const Case& c : cases) {
        // A fresh telnet line for every case, so no half-read command carries over from one case
        // to the next.
        SocketLine l;
        ASSERT_TRUE(l.Open("telnet:", false)) << c.Name;
        EXPECT_EQ(KeysFor(l, c.In), c.Keys) << c.Name;
        // No command, not even a 70000-byte subnegotiation, may make the line report the caller
        // gone.
        EXPECT_TRUE(LineCarrier()) << c.Name;
    }
}

TEST(CallerLine, TelnetStateSurvivesBytesArrivingApart)
{
    SocketLine l;
    ASSERT_TRUE(l.Open("telnet:", false));
    std::string got;
    // "a" then a lone 0xFF, a window-size subnegotiation split over three writes, then CR and its
    // NUL sent apart. The line must keep its place between calls to give "a\rb".
    for (const std::string& part : {B("a\xff", 2), B("\xfa\x1f\x00", 3), B("\x50\xff", 2), B("\xf0\r", 2),
                                    B("\x00" "b", 2)})
        got += KeysFor(l, part);
    EXPECT_EQ(got, "a\rb");
}

TEST(CallerLine, TelnetDoublesTheByteFFAndCanBeSwitchedOnLater)
{
    SocketLine l;
    // "fd:" opens the socket without telnet, so 0xFF goes out as one byte and incoming command
    // bytes are passed on as keys.
    ASSERT_TRUE(l.Open("fd:", false));
    LineSend(0xff);
    LineFlush();
    EXPECT_EQ(ReadFor(l.Sv[1], 1, 2000), "\xff");
    EXPECT_EQ(KeysFor(l, B("\xff\xfd\x01", 3)), B("\xff\xfd\x01", 3)) << "no telnet on fd:";

    // Switching telnet on later changes both directions of the open line.
    LineSetTelnet(true);
    for (uint8_t c : {uint8_t('a'), uint8_t(0xff), uint8_t('\r'), uint8_t(0xcd)})
        LineSend(c);
    LineFlush();
    // Five bytes for four sent: 0xFF is doubled, CR goes out with no NUL after it, and 0xCD goes
    // out unchanged.
    EXPECT_EQ(ReadFor(l.Sv[1], 5, 2000), B("a\xff\xff\r\xcd", 5));
    EXPECT_EQ(KeysFor(l, B("\xff\xfd\x01" "z", 4)), "z");
}

TEST(CallerLine, Utf8CallerGetsScreensInUtf8AndTypesPcCharacters)
{
    SocketLine l;
    ASSERT_TRUE(l.Open("fd:", true));
    // 22 bytes: a 12-byte colour sequence, three box graphics, " A", three more PC characters, and
    // CR LF.
    const std::string out = B("\x1b[0;1;37;40m\xc9\xcd\xbb A\xb0\xe1\xff\r\n", 22);
    for (char c : out)
        LineSend(static_cast<uint8_t>(c));
    LineFlush();
    // The escape sequence and ASCII pass unchanged, and each PC character becomes its Unicode form
    // in UTF-8. For example, 0xC9 becomes U+2554 in three bytes and 0xFF becomes U+00A0, so want
    // is longer than the 22 bytes sent and ReadFor is given its size.
    const std::string want = "\x1b[0;1;37;40m\u2554\u2550\u2557 A\u2591\u00df\u00a0\r\n";
    EXPECT_EQ(ReadFor(l.Sv[1], want.size(), 2000), want);

    struct Case {
        const char* Name;
        std::string In, Keys;
    } cases[] = {
        {"ASCII", "Jack 1", "Jack 1"},
        {"accented letters with a PC form", "\u00e9\u00c7\u00fc", "\x82\x80\x81"},
        {"box line", "\u2550", "\xcd"},
        {"no PC form", "a\u0142\u20ac\U0001F600b", "ab"},
        {"stray continuation byte", "a\x80" "b", "ab"},
        {"overlong form of a slash", "a\xc0\xaf" "b", "ab"},
        {"cut short by a plain key", "\xc3" "b", "b"},
    };
    // Input goes the other way. A character with a PC form becomes that byte, as U+00E9 becomes
    // 0x82. One without a PC form, or a malformed sequence, gives no key, while the plain keys
    // around it still come.
    for (const Case& c : cases)
        EXPECT_EQ(KeysFor(l, c.In), c.Keys) << c.Name;

    // With UTF-8 off, the two bytes of U+00E9 arrive as two separate keys.
    LineSetUtf8(false);
    EXPECT_EQ(KeysFor(l, "\u00e9"), "\xc3\xa9");
}

TEST(CallerLine, OutputWaitsInTheQueueUntilFlushedOrWaited)
{
    SocketLine l;
    ASSERT_TRUE(l.Open("fd:", false));
    // The 10000 bytes below are less than a block of 16384, so they stay queued and nothing
    // reaches the socket until something sends them.
    EXPECT_EQ(LineBlockSize(), 16384);
    std::string text(10000, 'x');
    for (char c : text)
        LineSend(static_cast<uint8_t>(c));
    EXPECT_EQ(LineQueued(), text.size());
    EXPECT_FALSE(LineOutputEmpty());
    EXPECT_TRUE(NothingToRead(l.Sv[1])) << "sent before a flush";
    // Each of these sends what is queued.
    struct Step {
        const char* Name;
        void (*Run)();
    } steps[] = {
        {"LineFlush", [] { LineFlush(); }},
        {"LineDrain", [] { LineDrain(); }},
        {"LineCarrier", [] { LineCarrier(); }},
        {"WaitForInput", [] { WaitForInput(0); }},
        {"DelayMs", [] { DelayMs(0); }},
        {"RunChild", [] { RunChild("/bin/true"); }},
    };
    // Each step must empty the queue by itself. Three bytes are queued before each step, and the
    // first step also sends the 10000 left from above.
    for (const Step& s : steps) {
        for (char c : std::string("abc"))
            LineSend(static_cast<uint8_t>(c));
        s.Run();
        EXPECT_EQ(LineQueued(), 0u) << s.Name;
        EXPECT_EQ(ReadFor(l.Sv[1], text.size() + 3, 2000), text + "abc") << s.Name;
        // After the first step, only "abc" is expected.
        text.clear();
    }
}

// A text is queued up to the character that fills the block, counted in
// bytes on the wire: a PC character is two or three bytes for a UTF-8
// caller, 0xFF two for telnet. What was taken goes out as it would have one
// character at a time.
TEST(CallerLine, ATextIsTakenUpToTheCharacterThatFillsTheBlock)
{
    // FullAt is the wire byte count, including what is already queued, at which the block is full.
    // Taken is how many bytes of Text the call accepts, and Wire is what the socket must get after
    // a flush. In "up to the block", the 2 queued bytes plus c, d and e reach 5, so 3 are taken
    // and "fgh" is left.
    struct Case {
        const char* Name;
        const char* Form;
        bool Utf8;
        std::string Queued, Text;
        size_t FullAt, Taken;
        std::string Wire;
    } cases[] = {
        {"all of it", "fd:", false, "", "abcdef", 100, 6, "abcdef"},
        {"up to the block", "fd:", false, "ab", "cdefgh", 5, 3, "abcde"},
        {"exactly the rest", "fd:", false, "ab", "cde", 5, 3, "abcde"},
        {"a full block still takes one", "fd:", false, "abcde", "fg", 5, 1, "abcdef"},
        {"empty queue", "fd:", false, "", "xyz", 1, 1, "x"},
        {"UTF-8 fills sooner", "fd:", true, "", "a\xcd\xcd" "b", 4, 2, "a\u2550"},
        {"UTF-8 character crossing the block", "fd:", true, "abc", "\xb0" "d", 4, 1, "abc\u2591"},
        {"UTF-8, plain characters", "fd:", true, "", "abcdef", 3, 3, "abc"},
        {"telnet doubles 0xFF", "telnet:", false, "a", B("\xff" "bc", 3), 3, 1, B("a\xff\xff", 3)},
        {"telnet, other bytes as they are", "telnet:", false, "", B("\xcd" "bc\xff", 4), 3, 3, B("\xcd" "bc", 3)},
    };
    for (const Case& c : cases) {
        SocketLine l;
        ASSERT_TRUE(l.Open(c.Form, c.Utf8)) << c.Name;
        for (char ch : c.Queued)
            LineSend(static_cast<uint8_t>(ch));
        // In "UTF-8 fills sooner", 'a' is one wire byte and 0xCD is three (U+2550), so two
        // characters reach 4. In "crossing the block", 3 queued bytes plus the three of 0xB0 make
        // 6, past 4, and it is still taken as the character that fills the block. With telnet, 'a'
        // plus a doubled 0xFF is 3, so only 0xFF is taken.
        EXPECT_EQ(LineSendText(reinterpret_cast<const uint8_t*>(c.Text.data()), c.Text.size(), c.FullAt), c.Taken)
            << c.Name;
        // LineQueued counts wire bytes, so a UTF-8 or doubled character counts in full.
        EXPECT_EQ(LineQueued(), c.Wire.size()) << c.Name;
        LineFlush();
        EXPECT_EQ(ReadFor(l.Sv[1], c.Wire.size(), 2000), c.Wire) << c.Name;
        // Nothing beyond Wire reaches the socket, since the rest of Text was never queued.
        EXPECT_TRUE(NothingToRead(l.Sv[1])) << c.Name;
    }
}

// A descriptor named by a drop file rather than the environment, then told
// it is telnet, behaves as telnet:<fd>.
TEST(CallerLine, ADescriptorOpenedDirectlyCanBeTelnet)
{
    SocketLine l;
    // The pair is made here without the environment, and the line is opened on Sv[0] directly
    // rather than through LineOpen.
    ASSERT_TRUE(socketpair(AF_UNIX, SOCK_STREAM, 0, l.Sv) == 0);
    errno = 0;
    // Descriptor 1000 is expected not to be open in the test process, so the call fails with
    // EBADF. A negative descriptor fails too.
    EXPECT_FALSE(LineOpenFd(1000));
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(LineOpenFd(-1));
    ASSERT_TRUE(LineOpenFd(l.Sv[0]));
    LineSetTelnet(true);
    // The option request is dropped, and CR LF gives CR alone.
    EXPECT_EQ(KeysFor(l, B("\xff\xfb\x1f" "y\r\n", 6)), "y\r");
    LineSend(0xff);
    LineFlush();
    EXPECT_EQ(ReadFor(l.Sv[1], 2, 2000), "\xff\xff");
    LineClose();
    // The destructor closes Sv[0] later; LineClose must not have done so.
    EXPECT_GE(fcntl(l.Sv[0], F_GETFD), 0) << "the descriptor belongs to whoever passed it";
}

TEST(CallerLine, QueuedOutputGoesOutWhenTheLineCloses)
{
    SocketLine l;
    ASSERT_TRUE(l.Open("fd:", false));
    for (char c : std::string("bye"))
        LineSend(static_cast<uint8_t>(c));
    // No flush is called, so LineClose itself must send what is still queued.
    LineClose();
    EXPECT_EQ(ReadFor(l.Sv[1], 3, 2000), "bye");
}

// Bytes the line drops cost a bounded amount of work per look: a caller
// sending nothing else cannot keep the program reading past its signal,
// time and carrier checks. The key after them still comes.
TEST(CallerLine, DroppedBytesAreReadInBoundedStretches)
{
    struct Case {
        const char* Name;
        const char* Form;
        bool Utf8;
        std::string Unit;
    } cases[] = {
        {"telnet NOPs", "telnet:", false, B("\xff\xf1", 2)},
        {"telnet option requests", "telnet:", false, B("\xff\xfd\x01", 3)},
        {"stray UTF-8 continuation bytes", "fd:", true, B("\x80", 1)},
        {"characters the PC set lacks", "fd:", true, "\u0142"},
    };
    // Each case floods the line with about 60000 bytes of a unit it drops, followed by one real
    // key.
    for (const Case& c : cases) {
        SocketLine l;
        ASSERT_TRUE(l.Open(c.Form, c.Utf8)) << c.Name;
        std::string flood;
        while (flood.size() < 60000)
            flood += c.Unit;
        ASSERT_EQ(write(l.Sv[1], flood.data(), flood.size()), static_cast<ssize_t>(flood.size())) << c.Name;
        ASSERT_EQ(write(l.Sv[1], "k", 1), 1);
        // A single look at the line must not get through the flood to the 'k' at its end.
        EXPECT_FALSE(LineCharReady()) << c.Name;
        // More than 50000 bytes still unread shows that the look stopped after a bounded stretch,
        // here under 10000 bytes.
        EXPECT_GT(Unread(l), 50000) << c.Name << ": one look read on through the flood";
        // Repeated looks through KeysFor work through the rest, and the key still arrives.
        EXPECT_EQ(KeysFor(l, ""), "k") << c.Name;
    }
}

// A hang-up signal stops the reading at once, whatever is still coming.
TEST(CallerLine, AHangUpSignalStopsTheReading)
{
    SocketLine l;
    ASSERT_TRUE(l.Open("telnet:", false));
    std::string flood;
    while (flood.size() < 60000)
        flood += B("\xff\xf1", 2);
    flood += "k";
    ASSERT_EQ(write(l.Sv[1], flood.data(), flood.size()), static_cast<ssize_t>(flood.size()));
    // Runs in a child, so the raised signal and whatever InstallSignals sets up stay out of the
    // test process.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        InstallSignals();
        // Raised after InstallSignals, so the handler takes SIGTERM instead of ending the child.
        // LineCharReady must then read nothing: the unread count is compared before and after.
        raise(SIGTERM);
        int before = Unread(l);
        bool ready = LineCharReady();
        // _exit skips the exit handlers the child inherited. The exit status, 0 when nothing was
        // read and no key came, carries the result back.
        _exit(!ready && Unread(l) == before ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the line read on after SIGTERM";
}

TEST(CallerLine, ABlockToAClosedPeerIsAHangUpNotASignal)
{
    SocketLine l;
    ASSERT_TRUE(l.Open("fd:", false));
    // Setting Sv[1] to -1 keeps the destructor from closing the caller's end again.
    close(l.Sv[1]);
    l.Sv[1] = -1;
    // These 100 bytes stay queued until the flush, which then writes to a socket that has no
    // reader.
    for (int i = 0; i < 100; i++)
        LineSend('x');
    LineFlush();  // no SIGPIPE: the test would die here
    // The failed write counts as a hang-up, so the carrier is gone.
    EXPECT_FALSE(LineCarrier());
    LineSend('y');
    EXPECT_EQ(LineQueued(), 0u) << "a hung-up line keeps nothing";
}

}  // namespace
