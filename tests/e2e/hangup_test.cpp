// The caller goes, in every state of a visit: the line closes, or the BBS
// sends SIGHUP or SIGTERM. The node (and the editor it runs) ends within a
// second, with exit code 1 and the caller's record kept.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "harness/Harness.h"

namespace fs = std::filesystem;

namespace {

using Ms = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The bound for "ended at once": well above what a loaded machine needs,
// well below what a missed hang-up costs (the rest of a minute, the
// editor's five minutes, the whole tune).
constexpr Ms Promptly{3000};
// The tune lasts 1.14 s: a node that ends within this of a hang-up did not
// play it out. Slow builds (SKAV_E2E_TIME_SCALE) get more.
Ms WithinTheTune()
{
    const char* scale = std::getenv("SKAV_E2E_TIME_SCALE");
    long n = scale ? std::strtol(scale, nullptr, 10) : 1;
    return Ms(700) * (n > 1 ? n : 1);
}

enum class Goes { LineCloses, Sighup, Sigterm };

const char* Name(Goes g)
{
    return g == Goes::LineCloses ? "the line closes" : g == Goes::Sighup ? "SIGHUP" : "SIGTERM";
}

void Go(Session& s, Goes g)
{
    if (g == Goes::LineCloses)
        Hangup(s);
    else
        kill(s.Pid, g == Goes::Sighup ? SIGHUP : SIGTERM);
}

// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid)
{
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...: the name may hold blanks and brackets.
        size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

bool Gone(pid_t pid)
{
    return kill(pid, 0) != 0 && errno == ESRCH;
}

constexpr uint16_t TurnsAtStart = 25;

// The local bell rings three times in a tune: at its first note and at the
// two after its rests.
constexpr size_t BellsInATune = 3;

// A sysop's returning visit at the command prompt, after one move east (a
// turn spent that only the end of the visit writes back).
::testing::AssertionResult SysopMovedAtPrompt(Session& s, const GameFolder& dir, const Launch& how)
{
    PlayerRecord me = NewPlayer("John Smith", "Flint", "Walrus", 7, 9);
    me.TurnsLeft = TurnsAtStart;
    LotteryMark(me) = 'X';
    WriteReturningWorld(dir, me);
    Dorinfo d;
    d.Security = "32000";
    WriteDorinfo(dir, d);
    auto passed = PassTitle(s, dir, how);
    if (!passed)
        return passed;
    auto offer = WaitText(s, Side::Caller, "Do you want to cheat? :-) (y/N): ");
    if (!offer)
        return offer;
    Type(s, Side::Caller, "y");
    auto name = WaitText(s, Side::Caller, "Enter a REAL name (Default=");
    if (!name)
        return name;
    Type(s, Side::Caller, "\r");
    auto prompt = WaitRowText(s, Side::Caller, 13, "Your command:");
    if (!prompt)
        return prompt;
    return TypeToNextPrompt(s, "e");
}

}  // namespace

TEST(Hangup, EndsTheNodeAtOnceInEveryState)
{
    enum class At { Prompt, Editor, StartTune, ClosingTune };
    for (At at : {At::Prompt, At::Editor, At::StartTune, At::ClosingTune}) {
        for (Goes goes : {Goes::LineCloses, Goes::Sighup, Goes::Sigterm}) {
            const char* where = at == At::Prompt        ? "at the prompt"
                                : at == At::Editor      ? "in the editor"
                                : at == At::StartTune   ? "in the start tune"
                                                        : "in the closing tune";
            SCOPED_TRACE(std::string(Name(goes)) + " " + where);
            GameFolder dir;
            Session s;
            std::vector<pid_t> editor;
            if (at == At::StartTune) {
                WriteReturningWorld(dir, NewPlayer("John Smith", "Flint", "Walrus", 7, 9));
                WriteDorinfo(dir);
                ASSERT_TRUE(Start(s, dir, CallerSkav({"/N", "/B"})));
                ASSERT_TRUE(WaitRaw(s, Side::Local, "\x07"));
            } else if (at == At::ClosingTune) {
                // The caller quits; the record is written, then the tune.
                ASSERT_TRUE(SysopMovedAtPrompt(s, dir, CallerSkav({"/N", "/B"})));
                Type(s, Side::Caller, "q");
                ASSERT_TRUE(WaitText(s, Side::Caller, "Want to see the high score list? (y/N)"));
                Type(s, Side::Caller, "n");
                ASSERT_TRUE(WaitRaw(s, Side::Local, "\x07", BellsInATune + 1));
            } else {
                ASSERT_TRUE(SysopMovedAtPrompt(s, dir, CallerSkav({"/N"})));
                if (at == At::Editor) {
                    Type(s, Side::Caller, "*");
                    ASSERT_TRUE(WaitPasses(s, Side::Caller, 1));
                    editor = ChildrenOf(s.Pid);
                    ASSERT_EQ(editor.size(), 1u) << "the editor as the game's child";
                }
            }

            Clock::time_point start = Clock::now();
            Go(s, goes);
            auto ended = WaitExit(s, Promptly);
            EXPECT_TRUE(ended);
            if (!ended)
                continue;
            auto took = std::chrono::duration_cast<Ms>(Clock::now() - start);
            EXPECT_LT(took, at == At::StartTune || at == At::ClosingTune ? WithinTheTune() : Promptly);
            EXPECT_EQ(s.ExitCode, 1) << Describe(s);
            EXPECT_TRUE(ScreenHas(s.Local, "Carrier lost")) << Describe(s);
            for (pid_t child : editor)
                EXPECT_TRUE(Gone(child)) << "the editor still runs";

            std::vector<PlayerRecord> players = ReadPlayers(dir);
            ASSERT_EQ(players.size(), 2u);
            EXPECT_EQ(players[1].Alias.Str(), "Flint");
            if (at != At::StartTune) {
                EXPECT_EQ(players[1].TurnsLeft, TurnsAtStart - 1) << "the move was not kept";
            }
        }
    }
}

namespace {

// Keeps the caller's end of the line full of bytes the line drops, until
// stopped or the other end is gone.
struct Flood {
    std::atomic<bool> Stop{false};
    std::atomic<size_t> Sent{0};
    std::thread Writer;
    Flood(int fd, const std::string& unit)
    {
        std::string block;
        while (block.size() < 4096)
            block += unit;
        Writer = std::thread([this, fd, block] {
            Clock::time_point end = Clock::now() + Ms(30000);
            while (!Stop && Clock::now() < end) {
                pollfd p{fd, POLLOUT, 0};
                if (poll(&p, 1, 50) <= 0 || (p.revents & POLLOUT) == 0) {
                    if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
                        return;
                    continue;
                }
                ssize_t n = send(fd, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno == ENOTSOCK)
                    n = write(fd, block.data(), block.size());
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    return;
                if (n > 0)
                    Sent += static_cast<size_t>(n);
            }
        });
    }
    ~Flood()
    {
        Stop = true;
        Writer.join();
    }
};

}  // namespace

// A caller whose client sends nothing but bytes the line throws away (telnet
// commands, broken UTF-8) does not keep the node from its signals or from
// the end of the caller's time.
TEST(Hangup, AFloodOfDroppedBytesHoldsOffNeitherSignalNorTimeLimit)
{
    // All on a socket, which keeps up with the flood (a pseudo-terminal
    // hands on its input in bursts); the UTF-8 cases are a UTF-8 caller
    // whose bytes pass the telnet layer as data.
    struct Case {
        const char* Name;
        bool Telnet;  // else UTF-8
        std::string Unit;
        bool TimeRunsOut;  // else SIGTERM comes
    } cases[] = {
        {"telnet NOPs", true, "\xff\xf1", false},
        {"telnet option requests", true, "\xff\xfd\x01\xff\xfb\x03", false},
        {"stray UTF-8 continuation bytes", false, "\x80\xbf", false},
        {"characters the PC set lacks", false, "\xc5\x81\xe2\x82\xac", false},
        {"telnet NOPs till the time is up", true, "\xff\xf1", true},
        {"broken UTF-8 till the time is up", false, "\x80\xbf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameFolder dir;
        Dorinfo d;
        Launch how = CallerSkav({"/N"});
        if (c.TimeRunsOut) {
            // Four minutes after the first is taken off: four seconds at a
            // clock sixty times as fast.
            d.Minutes = "5";
            how.Speed = 60;
        }
        WriteDorinfo(dir, d);
        how.TelnetSocket = true;
        if (!c.Telnet) {
            how.CallerUtf8 = true;
            how.Env.push_back("SKAV_UTF8=on");
        }
        Session s;
        ASSERT_TRUE(StartToTitle(s, dir, how));
        Flood flood(s.LineFd, c.Unit);
        if (c.TimeRunsOut) {
            auto ended = WaitExit(s, Ms(12000));
            EXPECT_TRUE(ended);
            if (!ended)
                continue;
            EXPECT_EQ(s.ExitCode, 2) << Describe(s);
            EXPECT_TRUE(ScreenHas(s.Local, "Time limit exceeded")) << Describe(s);
            continue;
        }
        // Well past what the line's buffers hold: the program is reading it.
        Clock::time_point limit = Clock::now() + Ms(20000);
        while (flood.Sent < 512u * 1024 && Clock::now() < limit)
            std::this_thread::sleep_for(Ms(10));
        ASSERT_GE(flood.Sent, 512u * 1024) << Describe(s);
        Clock::time_point start = Clock::now();
        kill(s.Pid, SIGTERM);
        auto ended = WaitExit(s, Promptly);
        EXPECT_TRUE(ended);
        if (!ended)
            continue;
        EXPECT_LT(std::chrono::duration_cast<Ms>(Clock::now() - start), Promptly);
        EXPECT_EQ(s.ExitCode, 1) << Describe(s);
    }
}
