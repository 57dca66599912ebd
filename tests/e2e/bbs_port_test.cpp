// The caller's line as a BBS with its own door server hands it over: the
// door connects to a port the BBS listens on, and a DOOR32.SYS whose handle
// is -1 (the door runs on its standard streams, or on the line SKAV_COM1
// names). The test plays the BBS's side.
#include "harness/Harness.h"

#include <cerrno>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A BBS's door server: listens on a local port, takes the door's connection
// and passes bytes; closing the connection is the caller hanging up.
struct DoorServer {
    int Listen = -1;
    int Conn = -1;
    int Port = 0;
    std::string Got;  // every byte the door sent

    DoorServer()
    {
        Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (Listen < 0 || bind(Listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(Listen, 1) != 0 ||
            getsockname(Listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        Port = ntohs(a.sin_port);
    }
    ~DoorServer()
    {
        HangUp();
        if (Listen >= 0)
            close(Listen);
    }
    void HangUp()
    {
        if (Conn >= 0)
            close(Conn);
        Conn = -1;
    }
    // Takes what has arrived without waiting; true when something came.
    bool Take()
    {
        if (Conn < 0) {
            pollfd p{Listen, POLLIN, 0};
            if (poll(&p, 1, 0) == 1)
                Conn = accept4(Listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (Conn < 0)
                return false;
        }
        bool any = false;
        for (;;) {
            pollfd p{Conn, POLLIN, 0};
            if (poll(&p, 1, 0) != 1 || (p.revents & POLLIN) == 0)
                return any;
            char buf[4096];
            ssize_t n = read(Conn, buf, sizeof buf);
            if (n <= 0)
                return any;
            Got.append(buf, static_cast<size_t>(n));
            any = true;
        }
    }
    void Send(const std::string& bytes) const
    {
        ASSERT_GE(Conn, 0);
        ASSERT_EQ(write(Conn, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

// The door has sent the text over the connection (count times in all),
// while the program's screens are read on.
::testing::AssertionResult WaitSent(Session& s, DoorServer& bbs, const std::string& text, size_t count = 1)
{
    auto deadline = std::chrono::steady_clock::now() + DefaultWait;
    auto seen = [&] {
        size_t n = 0;
        for (size_t at = bbs.Got.find(text); at != std::string::npos; at = bbs.Got.find(text, at + 1))
            n++;
        return n >= count;
    };
    while (std::chrono::steady_clock::now() < deadline) {
        bbs.Take();
        if (seen())
            return ::testing::AssertionSuccess();
        if (!s.Running) {
            usleep(20000);
            bbs.Take();
            if (seen())
                return ::testing::AssertionSuccess();
            break;
        }
        (void)WaitUntil(s, [&] { return bbs.Take(); }, "bytes from the door", std::chrono::milliseconds(50));
    }
    return ::testing::AssertionFailure() << "\"" << Escaped(text) << "\" never came over the connection; it carried "
                                         << Escaped(bbs.Got.substr(bbs.Got.size() > 400 ? bbs.Got.size() - 400 : 0))
                                         << "\n"
                                         << Describe(s);
}

Launch Connecting(const std::string& how, int port)
{
    Launch l = LocalSkav({"/N"});
    l.Env.push_back("SKAV_COM1=" + how + "127.0.0.1:" + std::to_string(port));
    return l;
}

// The door connects to the BBS's port and plays over the connection; the
// BBS gets the door's own exit code: 0 after Q, 1 when the caller hangs up.
// The telnet form takes the client's commands off the keys.
TEST(BbsPort, TheDoorConnectsToTheBbsAndEndsWithItsOwnCode)
{
    struct Case {
        const char* Setting;
        bool HangUp;
        std::string BeforeReturn;  // sent ahead of the key at the title
        int Code;
    };
    const Case cases[] = {
        {"connect:", false, "", 0},
        {"connect:", true, "", 1},
        {"telnet-connect:", false, "\xff\xfd\x01\xff\xfb\x1f", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Setting) + (c.HangUp ? " hang-up" : " quit"));
        GameFolder dir;
        PlayerRecord me = NewPlayer("John Smith", "Flint", "Walrus", 7, 9);
        LotteryMark(me) = 'X';
        WriteReturningWorld(dir, me);
        DoorServer bbs;
        ASSERT_GT(bbs.Port, 0);
        Session s;
        ASSERT_TRUE(Start(s, dir, Connecting(c.Setting, bbs.Port)));
        ASSERT_TRUE(WaitSent(s, bbs, "Press <RETURN> to continue."));
        bbs.Send(c.BeforeReturn + "\r");
        ASSERT_TRUE(WaitSent(s, bbs, "Your command:"));
        if (c.HangUp) {
            auto start = std::chrono::steady_clock::now();
            bbs.HangUp();
            ASSERT_TRUE(WaitExit(s));
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        } else {
            bbs.Send("q");
            ASSERT_TRUE(WaitSent(s, bbs, "Want to see the high score list? (y/N)"));
            bbs.Send("n");
            ASSERT_TRUE(WaitExit(s));
        }
        EXPECT_EQ(s.ExitCode, c.Code) << Describe(s);
        // A telnet command taken as a key would have been refused at the
        // prompt.
        EXPECT_EQ(bbs.Got.find("INVALID COMMAND"), std::string::npos);
    }
}

// The sysop's editor, started with '*' from a visit over such a connection,
// plays on the same connection: the BBS sees no second one, and the visit
// goes on over it afterwards.
TEST(BbsPort, TheEditorStartedFromTheGameUsesTheSameConnection)
{
    GameFolder dir;
    PlayerRecord me = NewPlayer("John Smith", "Flint", "Walrus", 7, 9);
    LotteryMark(me) = 'X';
    WriteReturningWorld(dir, me);
    Dorinfo d;
    d.Security = "32000";
    WriteDorinfo(dir, d);
    DoorServer bbs;
    ASSERT_GT(bbs.Port, 0);
    Session s;
    ASSERT_TRUE(Start(s, dir, Connecting("connect:", bbs.Port)));
    ASSERT_TRUE(WaitSent(s, bbs, "Press <RETURN> to continue."));
    bbs.Send("\r");
    ASSERT_TRUE(WaitSent(s, bbs, "Do you want to cheat? :-) (y/N): "));
    bbs.Send("y");
    ASSERT_TRUE(WaitSent(s, bbs, "Enter a REAL name (Default="));
    bbs.Send("\r");
    ASSERT_TRUE(WaitSent(s, bbs, "Your command:"));
    bbs.Send("*");
    ASSERT_TRUE(WaitSent(s, bbs, "Skavedit by the Corsavant crew"));
    bbs.Send("q");
    ASSERT_TRUE(WaitSent(s, bbs, "written by the Corsavant developers"));
    ASSERT_TRUE(WaitSent(s, bbs, "Your command:", 2));
    pollfd second{bbs.Listen, POLLIN, 0};
    EXPECT_EQ(poll(&second, 1, 0), 0) << "a second connection to the BBS's port";
    bbs.Send("q");
    ASSERT_TRUE(WaitSent(s, bbs, "Want to see the high score list? (y/N)"));
    bbs.Send("n");
    ASSERT_TRUE(WaitExit(s));
    EXPECT_EQ(s.ExitCode, 0) << Describe(s);
}

// No BBS listening: the line cannot be opened, and the program says why.
TEST(BbsPort, NothingListeningIsReported)
{
    GameFolder dir;
    WriteDorinfo(dir);
    int port = 0;
    {
        DoorServer gone;
        port = gone.Port;
    }
    Session s;
    ASSERT_TRUE(Start(s, dir, Connecting("connect:", port)));
    ASSERT_TRUE(WaitExit(s));
    EXPECT_TRUE(ScreenHas(s.Local, "Cannot open the line for COM1: Connection refused")) << Describe(s);
    EXPECT_NE(s.ExitCode, 0);
}

// DOOR32.SYS as a BBS writes it for a door on its standard streams: comm
// type 2 and handle -1. Without SKAV_COM1 the caller is on the standard
// streams; with it, on the line it names.
TEST(BbsPort, Door32WithHandleMinusOneUsesTheStandardStreamsOrSkavCom1)
{
    const std::string door32 =
        "2\n-1\n38400\nENiGMA 0.5.0-beta\n1\nJack Sparrow\nJack\n100\n60\n1\n1\n";
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "SKAV_COM1 set" : "standard streams");
        GameFolder dir;
        WriteFileIn(dir, "door32.sys", door32);
        Session s;
        ASSERT_TRUE(Start(s, dir, named ? CallerSkav({"door32.sys"}) : LocalSkav({"door32.sys"})));
        Side caller = named ? Side::Caller : Side::Local;
        ASSERT_TRUE(WaitText(s, caller, "Press <RETURN> to continue.")) << Describe(s);
        Type(s, caller, "\r");
        ASSERT_TRUE(WaitText(s, caller, "Enter an alias: "));
        // On the standard streams the caller's screen is the only one: the
        // notices for the sysop stay off it.
        if (!named) {
            EXPECT_EQ(CountRaw(s.Local, "Creating SKAV.CFG"), 0u) << Describe(s);
            continue;
        }
        Hangup(s);
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, 1) << Describe(s);
    }
}

}  // namespace
