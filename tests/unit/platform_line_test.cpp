// The caller's line over a pseudo-terminal, a socket and the standard
// streams: characters both ways, the look-ahead, and the carrier.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Devices.h"
#include "platform/Platform.h"
#include "tests/unit/platform_util.h"

namespace {

// Receives count characters, waiting for each.
std::string ReceiveFor(size_t count, int timeoutMs)
{
    std::string got;
    long deadline = MonoMs() + timeoutMs;
    while (got.size() < count && MonoMs() < deadline) {
        if (LineCharReady())
            got += static_cast<char>(LineReceive());
        else
            WaitForInput(static_cast<int>(deadline - MonoMs()));
    }
    return got;
}

struct LineTest : ::testing::Test {
    void TearDown() override
    {
        LineClose();
        for (const char* v : {"SKAV_COM2", "SKAV_COM3", "SKAV_COM4", "SKAV_COM5"})
            unsetenv(v);
    }
};

TEST_F(LineTest, PtyCarriesEveryByteBothWays)
{
    Pty pty;
    ASSERT_TRUE(pty.Open());
    setenv("SKAV_COM2", pty.Slave.c_str(), 1);
    ASSERT_TRUE(LineOpen(1));
    EXPECT_FALSE(LineIsStdio());
    EXPECT_TRUE(LineCarrier());
    EXPECT_FALSE(LineCharReady());

    // Raw mode: no CR/LF translation, no signal characters, no echo, eight
    // bits through.
    const std::string out("A\r\n\x03\x1b[2J\x00\xff\x80", 11);
    for (char c : out)
        LineSend(static_cast<uint8_t>(c));
    LineDrain();
    EXPECT_TRUE(LineOutputEmpty());
    EXPECT_EQ(ReadFor(pty.Master, out.size(), 5000), out);

    const std::string in("x\r\x03\x11\x13\x1a\x7f\xcd\x00", 9);
    ASSERT_EQ(write(pty.Master, in.data(), in.size()), static_cast<ssize_t>(in.size()));
    EXPECT_EQ(ReceiveFor(in.size(), 5000), in);
    EXPECT_FALSE(LineCharReady());
    EXPECT_TRUE(NothingToRead(pty.Master)) << "the line echoed what it received";
    EXPECT_TRUE(LineCarrier());
}

TEST_F(LineTest, PtyTtyIsPutBackOnClose)
{
    Pty pty;
    ASSERT_TRUE(pty.Open());
    int watch = open(pty.Slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watch, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(watch, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
    setenv("SKAV_COM2", pty.Slave.c_str(), 1);
    ASSERT_TRUE(LineOpen(1));
    termios raw{};
    ASSERT_EQ(tcgetattr(watch, &raw), 0);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&before));
    LineClose();
    termios after{};
    ASSERT_EQ(tcgetattr(watch, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    close(watch);
}

TEST_F(LineTest, MasterClosingEndsAWaitAndTheCarrier)
{
    Pty pty;
    ASSERT_TRUE(pty.Open());
    setenv("SKAV_COM2", pty.Slave.c_str(), 1);
    ASSERT_TRUE(LineOpen(1));
    ASSERT_TRUE(LineCarrier());

    pid_t self = gettid();
    std::thread closer([&] {
        WaitUntilAsleep(self, 5000);
        pty.CloseMaster();
    });
    long start = MonoMs();
    while (LineCarrier() && MonoMs() - start < 10000)
        WaitForInput(60000);
    long elapsed = MonoMs() - start;
    closer.join();
    EXPECT_LT(elapsed, 5000);
    EXPECT_FALSE(LineCarrier());
    EXPECT_FALSE(LineCharReady());
    EXPECT_EQ(LineReceive(), 0);
    LineSend('x');  // dropped, and must not block or raise a signal
    // A hung-up line no longer wakes the wait.
    start = MonoMs();
    WaitForInput(100);
    EXPECT_GE(MonoMs() - start, 90);
}

// A timed pause is cut short by a hang-up of the line, as a key wait is,
// but not by what the caller types meanwhile.
TEST_F(LineTest, AHangUpEndsADelayAndInputDoesNot)
{
    Pty pty;
    ASSERT_TRUE(pty.Open());
    setenv("SKAV_COM2", pty.Slave.c_str(), 1);
    ASSERT_TRUE(LineOpen(1));
    ASSERT_EQ(write(pty.Master, "k", 1), 1);
    long start = MonoMs();
    DelayMs(200);
    EXPECT_GE(MonoMs() - start, 190) << "a key must wait for the next read";
    EXPECT_TRUE(LineCharReady());

    pid_t self = gettid();
    std::thread closer([&] {
        WaitUntilAsleep(self, 5000);
        pty.CloseMaster();
    });
    start = MonoMs();
    DelayMs(60000);
    long elapsed = MonoMs() - start;
    closer.join();
    EXPECT_LT(elapsed, 30000);
    EXPECT_FALSE(LineCarrier());
}

TEST_F(LineTest, InheritedSocketCarriesBytesUntilThePeerCloses)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::string value = "fd:" + std::to_string(sv[0]);
    setenv("SKAV_COM3", value.c_str(), 1);
    ASSERT_TRUE(LineOpen(2));
    EXPECT_FALSE(LineIsStdio());
    EXPECT_TRUE(LineCarrier());
    EXPECT_FALSE(LineCharReady());

    for (char c : std::string("hello"))
        LineSend(static_cast<uint8_t>(c));
    LineDrain();
    EXPECT_TRUE(LineOutputEmpty());
    EXPECT_EQ(ReadFor(sv[1], 5, 5000), "hello");
    ASSERT_EQ(write(sv[1], "\x1bok", 3), 3);
    EXPECT_EQ(ReceiveFor(3, 5000), "\x1bok");

    close(sv[1]);
    long start = MonoMs();
    WaitForInput(60000);
    EXPECT_LT(MonoMs() - start, 5000);
    EXPECT_FALSE(LineCarrier());
    LineSend('x');  // no SIGPIPE: the test would die here
    LineClose();
    // An inherited descriptor belongs to whoever passed it on.
    EXPECT_GE(fcntl(sv[0], F_GETFD), 0);
    close(sv[0]);
}

// The descriptor a BBS names in DOOR32.SYS: the same line as "fd:<n>",
// without any SKAV_COM<n>, and left open at the end.
TEST_F(LineTest, DescriptorGivenDirectlyIsTheLine)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ASSERT_TRUE(LineOpenFd(sv[0]));
    EXPECT_TRUE(LineCarrier());
    LineSend('A');
    LineFlush();
    EXPECT_EQ(ReadFor(sv[1], 1, 5000), "A");
    ASSERT_EQ(write(sv[1], "z", 1), 1);
    EXPECT_EQ(ReceiveFor(1, 5000), "z");
    close(sv[1]);
    WaitForInput(5000);
    EXPECT_FALSE(LineCarrier());
    LineClose();
    EXPECT_GE(fcntl(sv[0], F_GETFD), 0);
    close(sv[0]);

    // A number that is not an open descriptor.
    errno = 0;
    EXPECT_FALSE(LineOpenFd(sv[0]));
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(LineCarrier());
}

// "connect:<host>:<port>": the door connects to a port its BBS listens on.
// The connection is handed on to a program started from the door (the
// editor) as an inherited descriptor, and closed at the end. The telnet
// form takes the client's commands off the keys and doubles 0xFF.
TEST_F(LineTest, ConnectingToThePortTheBbsListensOn)
{
    struct Case {
        const char* Prefix;
        bool Telnet;
    };
    for (const Case& c : {Case{"connect:", false}, Case{"telnet-connect:", true}}) {
        SCOPED_TRACE(c.Prefix);
        int lsn = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(lsn, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(bind(lsn, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(listen(lsn, 1), 0);
        ASSERT_EQ(getsockname(lsn, reinterpret_cast<sockaddr*>(&a), &len), 0);
        std::string value = std::string(c.Prefix) + "localhost:" + std::to_string(ntohs(a.sin_port));
        setenv("SKAV_COM3", value.c_str(), 1);
        ASSERT_TRUE(LineOpen(2));
        int peer = accept(lsn, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        close(lsn);
        EXPECT_FALSE(LineIsStdio());
        EXPECT_TRUE(LineCarrier());

        // What a child program finds: the same connection, by number.
        const char* handed = std::getenv("SKAV_COM3");
        ASSERT_NE(handed, nullptr);
        std::string prefix = c.Telnet ? "telnet:" : "fd:";
        ASSERT_EQ(std::string(handed).rfind(prefix, 0), 0u) << handed;
        int fd = std::atoi(handed + prefix.size());
        EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "the descriptor must survive exec";

        LineSend('h');
        LineSend(0xFF);
        LineFlush();
        EXPECT_EQ(ReadFor(peer, c.Telnet ? 3 : 2, 5000), c.Telnet ? "h\xff\xff" : "h\xff");
        const std::string in = "a\xff\xfb\x01" "b";
        ASSERT_EQ(write(peer, in.data(), in.size()), static_cast<ssize_t>(in.size()));
        EXPECT_EQ(ReceiveFor(c.Telnet ? 2 : 5, 5000), c.Telnet ? "ab" : in);

        close(peer);
        long start = MonoMs();
        WaitForInput(60000);
        EXPECT_LT(MonoMs() - start, 5000);
        EXPECT_FALSE(LineCarrier());
        LineClose();
        EXPECT_LT(fcntl(fd, F_GETFD), 0) << "the connection made here is closed at the end";
    }
}

TEST_F(LineTest, BadDeviceNamesFail)
{
    struct Case {
        const char* Value;
        int Errno;
    } cases[] = {
        {"fd:", EINVAL},
        {"fd:12x", EINVAL},
        {"fd:-1", EINVAL},
        {"fd:1000", EBADF},
        {"/nonexistent/ttyS9", ENOENT},
        {"connect:", EINVAL},
        {"connect:127.0.0.1", EINVAL},
        {"connect:127.0.0.1:", EINVAL},
        {"connect:127.0.0.1:port", EINVAL},
        {"connect:127.0.0.1:70000", EINVAL},
    };
    for (const Case& c : cases) {
        setenv("SKAV_COM5", c.Value, 1);
        errno = 0;
        EXPECT_FALSE(LineOpen(4)) << c.Value;
        EXPECT_EQ(errno, c.Errno) << c.Value;
        EXPECT_FALSE(LineCarrier()) << c.Value;
        EXPECT_FALSE(LineCharReady()) << c.Value;
    }
}

TEST_F(LineTest, StdioLineUsesTheStandardStreamsAndSilencesTheConsole)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    {
        FdSwap in(0, sv[0]);
        FdSwap out(1, sv[0]);
        ConsoleOpen();
        setenv("SKAV_COM4", "stdio", 1);
        ASSERT_TRUE(LineOpen(3));
        EXPECT_TRUE(LineIsStdio());
        EXPECT_TRUE(LineCarrier());

        // The local copy goes nowhere; only what is sent reaches the caller.
        EXPECT_TRUE(ConsoleWrite('L'));
        EXPECT_TRUE(ConsoleFlush());
        LineSend('C');
        LineFlush();
        EXPECT_EQ(ReadFor(sv[1], 2, 300), "C");

        // Keys typed by the caller belong to the line, not the keyboard.
        ASSERT_EQ(write(sv[1], "k", 1), 1);
        long start = MonoMs();
        WaitForInput(5000);
        EXPECT_LT(MonoMs() - start, 5000);
        EXPECT_FALSE(ConsoleKeyPressed());
        ASSERT_TRUE(LineCharReady());
        EXPECT_EQ(LineReceive(), 'k');
        LineClose();
        ConsoleRestore();
    }
    close(sv[0]);
    close(sv[1]);
}

}  // namespace
