// Three boards of one league on this machine, each with its own game folder
// and its own binkd on a loopback port with session passwords. Callers play
// on boards A and B; the boards exchange packets through the mailers; a
// caller on board C then finds A's and B's pirates in the league's
// standings and their deeds in the news from other ports.
#include "harness/Harness.h"
#include "harness/Visit.h"
#include "league/League.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// A loopback port nobody listens on now.
int FreePort()
{
    // Binding with the zeroed sin_port lets the kernel choose a free loopback port, which
    // getsockname reads back. The socket is closed so that binkd can bind the same port later. Any
    // failure returns -1, which the test rejects with ASSERT_GT.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    close(fd);
    return ntohs(a.sin_port);
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& out)
{
    // The child reopens standard output to append to out and points standard error at the same
    // file, so both streams of a run land in one log. execv does no PATH search, so argv[0] must
    // be a path, and 127 is the exit code when it cannot run. The parent gets the pid, or -1 if
    // fork failed.
    pid_t pid = fork();
    if (pid == 0) {
        FILE* f = std::freopen(out.c_str(), "a", stdout);
        if (f != nullptr)
            dup2(fileno(f), 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Runs a program to its end; its exit code, or -1.
int RunProgram(const std::vector<std::string>& argv, const std::string& out, int seconds = 30)
{
    pid_t pid = Spawn(argv, out);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    // Polls every 20 ms instead of blocking, so a hung program can be killed once the given
    // seconds have passed. A timeout and a death by signal both yield -1.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Address(int board)
{
    // Board n becomes node n of the same net, in the fidonet domain the mailer configuration
    // declares. Board 3, for example, is 2:5020/3@fidonet.
    return "2:5020/" + std::to_string(board) + "@fidonet";
}

struct Board {
    int Number = 0;
    GameFolder Dir;
    int Port = 0;
    // Stays -1 while no mailer runs; StopMailers signals only positive pids.
    pid_t Mailer = -1;
    std::string Config() const { return Dir.Path + "/mailer/binkd.cfg"; }
    std::string Log() const { return Dir.Path + "/mailer/out.txt"; }
};

// Indexed by board number minus one.
const char* const Names[3] = {"Port Royal", "Tortuga", "Nassau"};

std::string Definition(int self)
{
    // Every board gets the same list of three boards and differs only in ThisBoard. All lines end
    // in CR LF. For self = 2, the second Board line reads "Board = 2 | Tortuga | league/out/2 |
    // league/in/2".
    std::string text = "; three boards\r\nLeagueId = 42\r\nLeagueName = The Spanish Main\r\nThisBoard = " +
                       std::to_string(self) + "\r\n";
    for (int n = 1; n <= 3; n++)
        text += "Board = " + std::to_string(n) + " | " + Names[n - 1] + " | league/out/" + std::to_string(n) +
                " | league/in/" + std::to_string(n) + "\r\n";
    return text;
}

// A binkd configuration: this board's address, its port, and every other
// board with the password of the pair, its outbox and its inbox. A packet
// that arrives runs the import.
void WriteMailerConfig(const Board& me, const std::vector<Board*>& all)
{
    std::string d = me.Dir.Path;
    mkdir((d + "/mailer").c_str(), 0700);
    // The exec line makes binkd run the league import in this board's folder whenever a file
    // matching *.lpk arrives.
    std::string c = "domain fidonet " + d + "/mailer/outbound 2\n"
                    "address " + Address(me.Number) + "\n"
                    "sysname \"" + Names[me.Number - 1] + "\"\nsysop \"Sysop\"\nlocation \"Test\"\n"
                    "nodeinfo 115200,TCP,BINKP\n"
                    "iport " + std::to_string(me.Port) + "\n"
                    "log " + d + "/mailer/binkd.log\nloglevel 4\n"
                    "inbound " + d + "/mailer/inbound\ninbound-nonsecure " + d + "/mailer/inbound\n"
                    "pid-file " + d + "/mailer/binkd.pid\n"
                    "exec \"" SKAV_LEAGUE_BINARY " -d " + d + " import\" *.lpk\n";
    for (const Board* b : all) {
        if (b == &me)
            continue;
        // The session password is built from the pair's numbers in ascending order, so both ends
        // of a link agree. Boards 3 and 1 both write secret13.
        int lo = std::min(me.Number, b->Number), hi = std::max(me.Number, b->Number);
        std::string n = std::to_string(b->Number);
        // Each peer is reached on loopback at its own port. Files in league/out/<peer> are sent to
        // that peer, and files from it land in league/in/<peer>. These are the same relative boxes
        // the league definition names.
        c += "node " + Address(b->Number) + " -md 127.0.0.1:" + std::to_string(b->Port) + " secret" +
             std::to_string(lo) + std::to_string(hi) + " - " + d + "/league/out/" + n + " " + d +
             "/league/in/" + n + "\n";
        // Both boxes for each peer exist before any mailer starts.
        for (const char* box : {"/league/out/", "/league/in/"})
            std::filesystem::create_directories(d + box + n);
    }
    std::filesystem::create_directories(d + "/mailer/outbound");
    std::filesystem::create_directories(d + "/mailer/inbound");
    std::ofstream(me.Config()) << c;
}

// A returning caller's visit: in, one square north, out.
void PlayOneVisit(Board& b)
{
    Session s;
    // Each visit writes a "logged in" line to the board's log; C's news checks look for these
    // lines later.
    ASSERT_TRUE(ReachPrompt(s, b.Dir, "Your command:"));
    ASSERT_TRUE(TypeToNextPrompt(s, "n"));
    Quit(s);
}

TEST(League, ThreeBoardsOverBinkd)
{
    Board a, bb, c;
    std::vector<Board*> all = {&a, &bb, &c};
    const char* aliases[3] = {"Flint", "Calico", "Hook"};
    const char* ships[3] = {"Walrus", "Kestrel", "Jolly Roger"};
    const char* real[3] = {"John Smith", "Mary Read", "James Hook"};
    for (int i = 0; i < 3; i++) {
        Board& b = *all[i];
        b.Number = i + 1;
        b.Port = FreePort();
        ASSERT_GT(b.Port, 0);
        PlayerRecord me = NewPlayer(real[i], aliases[i], ships[i], 2, 11);
        // Gold of 30000, 20000 and 10000 for boards 1 to 3 fixes the league's order by wealth.
        me.Gold = 10000.0 * (3 - i);   // Flint is the league's richest
        LotteryMark(me) = 'X';
        WriteReturningWorld(b.Dir, me);
        Dorinfo d;
        std::string name = real[i];
        // Splits the real name at its first blank into the first and last names the drop file
        // carries.
        d.First = name.substr(0, name.find(' '));
        d.Last = name.substr(name.find(' ') + 1);
        WriteDorinfo(b.Dir, d);
        WriteFileIn(b.Dir, LeagueDefFileName, Definition(b.Number));
    }
    // The coordinator's key, given to every member with its private mode.
    GameFolder coordinator;
    // Making a league in a folder that already holds a definition must fail with exit code 2. The
    // key therefore comes from a separate coordinator folder.
    ASSERT_EQ(RunProgram({SKAV_LEAGUE_BINARY, "-d", a.Dir.Path, "new", "42", "Spanish", "Main"},
                         coordinator.Path + "/out.txt"), 2)
        << "a folder with a definition gets no second one";
    ASSERT_EQ(RunProgram({SKAV_LEAGUE_BINARY, "-d", coordinator.Path, "new", "42", "Spanish", "Main"},
                  coordinator.Path + "/out.txt"), 0) << ReadFileIn(coordinator, "out.txt");
    std::string key = ReadFileIn(coordinator, LeagueKeyFileName);
    // The coordinator's key file must be exactly 65 bytes; the same text goes to every board.
    ASSERT_EQ(key.size(), 65u);
    for (Board* b : all) {
        WriteFileIn(b->Dir, LeagueKeyFileName, key);
        // Each copy is set to mode 0600, the private mode the comment above the loop calls for.
        ASSERT_EQ(chmod(PathIn(b->Dir, LeagueKeyFileName).c_str(), 0600), 0);
    }
    for (Board* b : all)
        WriteMailerConfig(*b, all);
    // Its destructor sends SIGTERM to every mailer still marked running and reaps it. Mailers are
    // stopped this way even when an ASSERT ends the test early.
    struct StopMailers {
        std::vector<Board*>& All;
        ~StopMailers()
        {
            for (Board* b : All)
                if (b->Mailer > 0) {
                    kill(b->Mailer, SIGTERM);
                    waitpid(b->Mailer, nullptr, 0);
                }
        }
    } stop{all};
    for (Board* b : all) {
        // Each binkd runs with -s as a listening server, logging to the board's out.txt.
        b->Mailer = Spawn({BINKD_PROGRAM, "-s", b->Config()}, b->Log());
        ASSERT_GT(b->Mailer, 0);
    }

    // One visit on A and one on B give each board a pirate and a log line to export. C gets no
    // visit yet.
    PlayOneVisit(a);
    PlayOneVisit(bb);
    ASSERT_FALSE(HasFailure());

    // The timed event on A and B; then each calls C.
    for (Board* b : {&a, &bb}) {
        // exchange queues the board's packets in its outboxes. binkd with -p -P then makes one
        // call to C and exits when done, which must give exit code 0.
        ASSERT_EQ(RunProgram({SKAV_LEAGUE_BINARY, "-d", b->Dir.Path, "exchange"}, b->Log()), 0)
            << ReadFileIn(b->Dir, "mailer/out.txt");
        ASSERT_EQ(RunProgram({BINKD_PROGRAM, "-p", "-P", Address(3), b->Config()}, b->Log()), 0)
            << ReadFileIn(b->Dir, "mailer/out.txt") << ReadFileIn(b->Dir, "mailer/binkd.log");
    }
    // C's mailer runs the import for each packet it received.
    bool both = false;
    // Waits up to 500 × 20 ms, about 10 s, because C's imports run inside C's mailer rather than
    // in this process.
    for (int i = 0; i < 500 && !both; i++) {
        std::string state = ReadFileIn(c.Dir, LeagueStateFileName);
        both = state.find("Flint") != std::string::npos && state.find("Calico") != std::string::npos;
        if (!both)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(both) << ReadFileIn(c.Dir, "mailer/binkd.log") << ReadFileIn(c.Dir, "mailer/out.txt");
    EXPECT_FALSE(FileIn(c.Dir, "PROG_ERR.LOG")) << ReadFileIn(c.Dir, "PROG_ERR.LOG");

    // A caller on C.
    Session s;
    ASSERT_TRUE(ReachPrompt(s, c.Dir, "Your command:"));
    // The league menu line sits at row 11, from column 38, 18 characters wide.
    EXPECT_EQ(TextAt(s.Caller, 11, 38, 18), "O> LEAGUE of ports") << Describe(s);
    Type(s, Side::Caller, "o");
    ASSERT_TRUE(WaitText(s, Side::Caller, "See the news from other ports? (y/N)"));
    int flint = FindRow(s.Caller, "Flint");
    int calico = FindRow(s.Caller, "Calico");
    ASSERT_GT(flint, 0) << Describe(s);
    // Flint has more gold than Calico, so his row must come first.
    ASSERT_GT(calico, flint) << "ranked by wealth\n" << Describe(s);
    EXPECT_NE(RowText(s.Caller, flint).find("Walrus"), std::string::npos) << Describe(s);
    // Checks the column layout: alias from column 7, board name from column 49, and the wealth
    // right-aligned so it ends in column 76, under the last letter of the heading.
    EXPECT_EQ(TextAt(s.Caller, flint, 7, 5), "Flint") << Describe(s);
    EXPECT_EQ(TextAt(s.Caller, flint, 49, 10), "Port Royal") << Describe(s);
    EXPECT_EQ(TextAt(s.Caller, flint - 1, 71, 6), "Wealth") << "the heading over the column\n" << Describe(s);
    EXPECT_NE(CellAt(s.Caller, flint, 76).Ch, " ") << "the wealth ends under the heading\n" << Describe(s);
    EXPECT_EQ(CellAt(s.Caller, flint, 77).Ch, " ") << Describe(s);
    EXPECT_NE(RowText(s.Caller, calico).find("Tortuga"), std::string::npos) << Describe(s);
    // Hook plays only on C, and C has exported nothing, so the standings must hold no row for him.
    EXPECT_EQ(FindRow(s.Caller, "Hook"), 0) << "C has sent no packet of its own yet\n" << Describe(s);
    Type(s, Side::Caller, "y");
    ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
    EXPECT_TRUE(ScreenHas(s.Caller, "--- News from Port Royal ---")) << Describe(s);
    EXPECT_TRUE(ScreenHas(s.Caller, "Flint logged in.")) << Describe(s);
    EXPECT_TRUE(ScreenHas(s.Caller, "--- News from Tortuga ---")) << Describe(s);
    EXPECT_TRUE(ScreenHas(s.Caller, "Calico logged in.")) << Describe(s);
    ASSERT_TRUE(TypeToNextPrompt(s, "\r"));
    Quit(s);
    ASSERT_FALSE(HasFailure());

    // C is offline for a while; meanwhile A plays and runs its timed event
    // three times. Only A's newest packet waits for C, and once C is back,
    // one call brings C up to date.
    kill(c.Mailer, SIGTERM);
    // C's mailer is reaped and marked -1, so StopMailers skips it until it is spawned again below.
    waitpid(c.Mailer, nullptr, 0);
    c.Mailer = -1;
    PlayOneVisit(a);
    // Three exchanges while C is away must leave one file in A's outbox for C: a newer packet
    // takes the place of the one still waiting.
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(RunProgram({SKAV_LEAGUE_BINARY, "-d", a.Dir.Path, "exchange"}, a.Log()), 0);
    std::vector<std::string> waiting;
    for (const auto& e : std::filesystem::directory_iterator(a.Dir.Path + "/league/out/3"))
        waiting.push_back(e.path().filename());
    ASSERT_EQ(waiting.size(), 1u);
    // The 20 characters from offset 13 of the packet's name are read as a number. It must later
    // equal C's Seqs entry for board 1.
    uint64_t newest = std::stoull(waiting[0].substr(13, 20));
    c.Mailer = Spawn({BINKD_PROGRAM, "-s", c.Config()}, c.Log());
    ASSERT_GT(c.Mailer, 0);
    bool called = false;
    // Up to 100 tries, 50 ms apart. A call counts only if binkd exits 0 and the packet has left
    // A's outbox, which shows it was sent.
    for (int i = 0; i < 100 && !called; i++) {
        // The first tries may come before C's mailer listens.
        called = RunProgram({BINKD_PROGRAM, "-p", "-P", Address(3), a.Config()}, a.Log()) == 0 &&
                 !std::filesystem::exists(a.Dir.Path + "/league/out/3/" + waiting[0]);
        if (!called)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(called) << ReadFileIn(a.Dir, "mailer/binkd.log");
    uint64_t have = 0;
    // Decoding may fail, or lack board 1, while the import is still running, so the loop just
    // tries again for up to about 10 s.
    for (int i = 0; i < 500 && have != newest; i++) {
        LeagueState st;
        std::string why;
        if (DecodeLeagueState(ReadFileIn(c.Dir, LeagueStateFileName), st, why) && st.Seqs.count(1) == 1)
            have = st.Seqs[1];
        if (have != newest)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(have, newest) << ReadFileIn(c.Dir, "mailer/binkd.log");
    EXPECT_FALSE(FileIn(c.Dir, "PROG_ERR.LOG")) << ReadFileIn(c.Dir, "PROG_ERR.LOG");
    ASSERT_FALSE(HasFailure());

    // A call killed in the middle of a packet: B's mailer, slowed to a
    // crawl, dies while the packet is on its way. C takes in nothing (the
    // half file is the mailer's own, under another name); the next call
    // brings the packet whole.
    ASSERT_EQ(RunProgram({SKAV_LEAGUE_BINARY, "-d", bb.Dir.Path, "export"}, bb.Log()), 0);
    waiting.clear();
    for (const auto& e : std::filesystem::directory_iterator(bb.Dir.Path + "/league/out/3"))
        waiting.push_back(e.path().filename());
    ASSERT_EQ(waiting.size(), 1u);
    newest = std::stoull(waiting[0].substr(13, 20));
    std::string slow = ReadFileIn(bb.Dir, "mailer/binkd.cfg");
    size_t at = slow.find("node " + Address(3) + " -md");
    ASSERT_NE(at, std::string::npos);
    // at + 5 skips "node " and the address, so " -bw 50" is inserted right after C's address in
    // the node line. This throttles only the link to C.
    slow.insert(at + 5 + Address(3).size(), " -bw 50");
    // The full packet size, so a file in C's inbox that is smaller can be recognised as a transfer
    // cut short.
    const uintmax_t whole = std::filesystem::file_size(bb.Dir.Path + "/league/out/3/" + waiting[0]);
    WriteFileIn(bb.Dir, "mailer/slow.cfg", slow);
    // C's state before the broken call, kept to show later that the import took nothing from it.
    const std::string before = ReadFileIn(c.Dir, LeagueStateFileName);
    pid_t call = Spawn({BINKD_PROGRAM, "-p", "-P", Address(3), bb.Dir.Path + "/mailer/slow.cfg"}, bb.Log());
    // Wait for part of the packet to reach C.
    bool partial = false;
    // Looks in C's inbox for B for a regular file that is non-empty but shorter than the whole
    // packet. Such a file means the transfer is under way. The wait is 500 × 10 ms at most.
    for (int i = 0; i < 500 && !partial; i++) {
        for (const auto& e : std::filesystem::directory_iterator(c.Dir.Path + "/league/in/2"))
            partial = partial || (e.is_regular_file() && e.file_size() > 0 && e.file_size() < whole);
        if (!partial)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // SIGKILL gives binkd no chance to finish the transfer or tidy up after it.
    kill(call, SIGKILL);
    waitpid(call, nullptr, 0);
    ASSERT_TRUE(partial) << ReadFileIn(c.Dir, "mailer/binkd.log");
    // No leftover file may carry a name IsPacketFileName accepts, so the import has nothing to
    // pick up from the broken call.
    for (const auto& e : std::filesystem::directory_iterator(c.Dir.Path + "/league/in/2"))
        EXPECT_FALSE(IsPacketFileName(e.path().filename())) << "a half packet under its own name";
    // A manual import after the broken call must leave C's sequence numbers and bodies exactly as
    // they were.
    ASSERT_EQ(RunProgram({SKAV_LEAGUE_BINARY, "-d", c.Dir.Path, "import"}, c.Log()), 0);
    LeagueState was, now;
    std::string whyNot;
    ASSERT_TRUE(DecodeLeagueState(before, was, whyNot)) << whyNot;
    ASSERT_TRUE(DecodeLeagueState(ReadFileIn(c.Dir, LeagueStateFileName), now, whyNot)) << whyNot;
    EXPECT_EQ(now.Seqs, was.Seqs);
    EXPECT_EQ(now.Bodies, was.Bodies);
    // The next call finishes the packet; C's mailer takes it in.
    have = 0;
    // Each outer round makes one full-speed call, ignoring its exit code. It then waits up to 100
    // × 20 ms for C's entry for board 2 to reach B's newest sequence number.
    for (int i = 0; i < 100 && have != newest; i++) {
        RunProgram({BINKD_PROGRAM, "-p", "-P", Address(3), bb.Config()}, bb.Log());
        for (int j = 0; j < 100 && have != newest; j++) {
            LeagueState st;
            std::string why;
            if (DecodeLeagueState(ReadFileIn(c.Dir, LeagueStateFileName), st, why) && st.Seqs.count(2) == 1)
                have = st.Seqs[2];
            if (have != newest)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_EQ(have, newest) << ReadFileIn(c.Dir, "mailer/binkd.log");
    EXPECT_FALSE(FileIn(c.Dir, "PROG_ERR.LOG")) << ReadFileIn(c.Dir, "PROG_ERR.LOG");
}

// The O key and its menu line are there only with a league definition:
// without one, O is the invalid command it always was.
TEST(League, KeyAndMenuLineOnlyWithADefinition)
{
    struct Case {
        bool League;
        char AnsiMark;
    };
    // Both with and without a league, each once in ANSI ('-') and once in line mode ('X').
    const Case cases[] = {{false, '-'}, {true, '-'}, {false, 'X'}, {true, 'X'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.League ? "league" : "no league") + (c.AnsiMark == '-' ? ", ANSI" : ", line mode"));
        GameFolder dir;
        PlayerRecord me = NewPlayer("John Smith", "Flint", "Walrus", 7, 9);
        LotteryMark(me) = 'X';
        AnsiMark(me) = c.AnsiMark;
        WriteReturningWorld(dir, me);
        if (c.League)
            WriteFileIn(dir, LeagueDefFileName, Definition(1));
        Session s;
        bool ansi = c.AnsiMark == '-';
        ASSERT_TRUE(ReachPrompt(s, dir, ansi ? "Your command:" : "Command: "));
        if (ansi) {
            // Without a league, the same 18 cells must stay blank.
            EXPECT_EQ(TextAt(s.Caller, 11, 38, 18), c.League ? "O> LEAGUE of ports" : std::string(18, ' '))
                << Describe(s);
        } else {
            Type(s, Side::Caller, "m");
            ASSERT_TRUE(WaitText(s, Side::Caller, "K> KLUDGE (redraw)"));
            // The second "Command: " is the prompt after the menu. Waiting for it keeps the next
            // key from arriving before the game reads it.
            ASSERT_TRUE(WaitRaw(s, Side::Caller, "Command: ", 2));
            EXPECT_EQ(ScreenHas(s.Caller, "   O> The LEAGUE of ports"), c.League) << Describe(s);
        }
        if (!c.League) {
            Type(s, Side::Caller, "o");
            ASSERT_TRUE(WaitText(s, Side::Caller, "INVALID COMMAND"));
            // Prompts are counted from the start of the visit. In ANSI the prompt after the error
            // is the second, in line mode the third, because the menu added one more.
            ASSERT_TRUE(WaitRaw(s, Side::Caller, ansi ? "Your command:" : "Command: ", ansi ? 2 : 3));
        } else {
            // A league whose packets have not come in yet.
            Type(s, Side::Caller, "o");
            ASSERT_TRUE(WaitText(s, Side::Caller, "See the news from other ports? (y/N)"));
            EXPECT_TRUE(ScreenHas(s.Caller, "The Spanish Main - the league's top ten")) << Describe(s);
            EXPECT_TRUE(ScreenHas(s.Caller, "No packets have come in from the league yet.")) << Describe(s);
            EXPECT_TRUE(ScreenHas(s.Caller, "The league has no monthly champion yet.")) << Describe(s);
            Type(s, Side::Caller, "n");
            ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
            Type(s, Side::Caller, "\r");
            ASSERT_TRUE(WaitRaw(s, Side::Caller, ansi ? "Your command:" : "Command: ", ansi ? 2 : 3));
            EXPECT_FALSE(FileIn(dir, LeagueStateFileName)) << "the game never writes the league state";
        }
        Quit(s);
        ASSERT_FALSE(HasFailure());
    }
}

// The first start of a new day queues the board's packet for the other
// boards; without a usable key it says why in PROG_ERR.LOG and plays on.
TEST(League, NewDayQueuesAPacket)
{
    for (bool withKey : {true, false}) {
        SCOPED_TRACE(withKey ? "with the key" : "without a key");
        GameFolder dir;
        PlayerRecord me = NewPlayer("John Smith", "Flint", "Walrus", 7, 9);
        WriteReturningWorld(dir, me);
        // The day file is dated yesterday, so this start is the first of a new day and runs the
        // new-day work.
        WriteDayFile(dir, DayFile{2026, 12, 11, 5, 13, 13});   // yesterday
        WriteFileIn(dir, LeagueDefFileName, Definition(1));
        if (withKey) {
            // The packets below are opened with a key whose every byte is 0xaa. This 64-character
            // text must therefore stand for that key.
            WriteFileIn(dir, LeagueKeyFileName, std::string(64, 'a') + "\n");
            ASSERT_EQ(chmod(PathIn(dir, LeagueKeyFileName).c_str(), 0600), 0);
        }
        Session s;
        // Once the lottery question shows, the new-day work, including queuing the packets, is
        // done.
        ASSERT_TRUE(ReachPrompt(s, dir, "Would you like to play the lottery? y/N: "));
        for (int board : {2, 3}) {
            std::vector<std::string> out;
            std::string box = dir.Path + "/league/out/" + std::to_string(board);
            // Without a key the outbox may not exist at all, which is counted as holding no file.
            if (std::filesystem::exists(box))
                for (const auto& e : std::filesystem::directory_iterator(box))
                    out.push_back(e.path().filename());
            ASSERT_EQ(out.size(), withKey ? 1u : 0u) << board;
            if (!withKey)
                continue;
            uint8_t key[LeagueKeySize];
            std::fill(key, key + LeagueKeySize, 0xaa);
            std::string body, why;
            ASSERT_TRUE(OpenPacket(ReadFileIn(dir, "league/out/" + std::to_string(board) + "/" + out[0]), key, body,
                                   why)) << why;
            LeaguePacket p;
            ASSERT_TRUE(DecodePacketBody(body, p, why)) << why;
            EXPECT_EQ(p.From, 1);
            ASSERT_FALSE(p.Top.empty());
            EXPECT_EQ(p.Top[0].Alias, "Anne") << "the roster after the new day's work";
            // The news ends with the log header for 12/12/2026, the day after the one in the day
            // file.
            EXPECT_EQ(p.News.back(), "**** Log entries for 12/12/2026 ****");
        }
        std::string errors = ReadFileIn(dir, "PROG_ERR.LOG");
        // With a usable key, the new day must write nothing to PROG_ERR.LOG.
        if (withKey)
            EXPECT_EQ(errors, "");
        else
            EXPECT_NE(errors.find("League: no packet queued at the new day: "), std::string::npos) << errors;
        Type(s, Side::Caller, "n");
        ASSERT_TRUE(WaitText(s, Side::Caller, "Your command:"));
        Quit(s);
        ASSERT_FALSE(HasFailure());
    }
}

}  // namespace
