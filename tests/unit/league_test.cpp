// The league's packets, definition, key, import and export, in a scratch
// game folder: what a bad packet does (nothing, and a report), that late
// and doubled packets converge, and that a kill -9 at any moment of an
// import or an export leaves a whole state that the next run completes.
#include "league/League.h"
#include "records/Records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const uint8_t Key[LeagueKeySize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

const char* const DefText =
    "; a league of four\r\n"
    "LeagueId = 7\r\n"
    "LeagueName = The Spanish Main\r\n"
    "ThisBoard = 3\r\n"
    "BadFolder = bad\r\n"
    "Board = 1 | Tortuga BBS | out/1 | in/1\r\n"
    "Board = 2 | Nassau BBS | out/2 | in/2\r\n"
    "Board = 3 | Port Royal | out/3 | in/3\r\n"
    "Board = 4 | Havana Line | out/4 | in/4\r\n";

// Yields an empty string when the file does not exist, which the state checks below rely on to
// mean that no state has been written yet.
std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Creates any missing parent folders and truncates, so delivering the same name twice overwrites
// the first file.
void WriteAll(const std::string& path, const std::string& data)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << data;
}

// Builds a packet for league 7 with a fixed creation time, two standings (the second at half the
// wealth) and two news lines naming the alias, so tests can tell packets apart by seq, alias and
// wealth.
LeaguePacket Snapshot(int from, uint64_t seq, const std::string& alias = "Blackbeard", double wealth = 5000)
{
    LeaguePacket p;
    p.LeagueId = 7;
    p.From = from;
    p.Seq = seq;
    p.Made = {2026, 12, 12, 6, 10, 30, 0};
    p.Top = {{alias, "Revenge", wealth}, {"Anne", "Ranger", wealth / 2}};
    p.News = {"**** Log entries for 12/12/2026 ****", "10:30 - " + alias + " sank a treasure ship."};
    return p;
}

// Encodes and then seals under the given key; passing another key yields a well-formed packet that
// should fail authentication.
std::string Sealed(const LeaguePacket& p, const uint8_t* key = Key)
{
    return SealPacket(EncodePacketBody(p), key);
}

// Puts a packet file into board inbox's folder.
std::string Deliver(int inbox, const std::string& bytes, const std::string& name)
{
    std::string path = "in/" + std::to_string(inbox) + "/" + name;
    WriteAll(path, bytes);
    return path;
}

// Uses the library's own file name, so two packets with the same league, board and seq land on the
// same path.
std::string Deliver(int inbox, const LeaguePacket& p)
{
    return Deliver(inbox, Sealed(p), PacketFileName(p.LeagueId, p.From, p.Seq));
}

struct LeagueFolder : ::testing::Test {
    fs::path Old;
    std::string Dir;
    LeagueDef Def;

    // Each test runs in its own fresh temporary folder made the current directory, since every
    // league file name the code uses is relative; the definition is parsed once here and shared by
    // the test body.
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, so Dir gets the unique name it actually
        // created.
        char tmpl[] = "/tmp/skav-league-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
        Old = fs::current_path();
        fs::current_path(Dir);
        // Clears lock state left by an earlier test in this process before any league call runs.
        ResetLocks();
        std::string why;
        ASSERT_TRUE(ParseLeagueDef(DefText, Def, why)) << why;
    }
    void TearDown() override
    {
        ResetLocks();
        // The old directory is restored before the scratch folder is removed, so the process is
        // never left inside a deleted directory.
        fs::current_path(Old);
        fs::remove_all(Dir);
    }
    // A missing or unreadable state file leaves the return value as a default-constructed
    // LeagueState; the result of ReadLeagueState is not checked.
    LeagueState State()
    {
        LeagueState s;
        ReadLeagueState(s);
        return s;
    }
    // Every import in these tests uses the same fixed time string, so no result depends on the
    // real clock.
    ImportResult Import() { return LeagueImport(Def, Key, "2026-12-12 10:00:00"); }
};

TEST(LeaguePacket, RoundTripFiltersTextAndStaysBounded)
{
    // The alias carries an escape byte and a high byte; after decoding each is expected as '?',
    // e.g. "Bad\x1b[2Jguy\x90" becomes "Bad?[2Jguy?", in the standings and in the news line alike.
    LeaguePacket p = Snapshot(2, 99, "Bad\x1b[2Jguy\x90");
    p.Champion = {2026, 11, "Old\x07King", 123456.0};
    std::string body = EncodePacketBody(p), why;
    LeaguePacket q;
    ASSERT_TRUE(DecodePacketBody(body, q, why)) << why;
    EXPECT_EQ(q.From, 2);
    EXPECT_EQ(q.Seq, 99u);
    EXPECT_EQ(q.Top.at(0).Alias, "Bad?[2Jguy?");
    EXPECT_EQ(q.Champion.Alias, "Old?King");
    EXPECT_EQ(q.Champion.Score, 123456.0);
    EXPECT_EQ(q.News.at(1), "10:30 - Bad?[2Jguy? sank a treasure ship.");

    // The most a packet can carry still fits the bound.
    LeaguePacket big = Snapshot(2, 1);
    // Fills every field to its maximum (LeagueTopN standings, LeagueNewsLines full-width lines,
    // 20-character names and 1e30 amounts) so the sealed size is the largest the encoder can
    // produce.
    big.Top.assign(LeagueTopN, {std::string(20, 'A'), std::string(20, 'S'), 1e30});
    big.News.assign(LeagueNewsLines, std::string(LeagueNewsWidth, 'n'));
    big.Champion = {2026, 1, std::string(20, 'C'), 1e30};
    std::string sealed = Sealed(big);
    EXPECT_LE(sealed.size(), LeagueMaxPacket);
    std::string opened;
    ASSERT_TRUE(OpenPacket(sealed, Key, opened, why)) << why;
    // Opening must give back exactly the encoded body, so sealing adds nothing to the body and
    // loses nothing from it.
    EXPECT_EQ(opened, EncodePacketBody(big));
}

// Every way a packet can be wrong leaves the state as it was, and is moved
// aside with a line naming the board it came through and the reason.
TEST_F(LeagueFolder, BadPacketsChangeNothingAndAreReported)
{
    Deliver(1, Snapshot(1, 10));
    ASSERT_EQ(Import().Accepted, 1);
    Import();   // forgets the packet file it took in
    // Taken after the second import so that every bad case below can be compared byte for byte
    // against a settled state.
    const std::string before = ReadAll(LeagueStateFileName);
    ASSERT_FALSE(before.empty());

    uint8_t otherKey[LeagueKeySize] = {9};
    std::string good11 = Sealed(Snapshot(1, 11, "Newer"));
    std::string flipped = good11;
    // Flips a single bit inside the sealed data, which must be caught by authentication rather
    // than by decoding.
    flipped[40] = static_cast<char>(flipped[40] ^ 0x04);
    LeaguePacket tooMany = Snapshot(1, 12);
    std::string manyBody = EncodePacketBody(tooMany);
    // Overwrites the standings count in the raw body, so the packet seals and authenticates
    // correctly and only the decoder can refuse it.
    manyBody[34] = 11;  // the count of standings (no champion): one too many
    LeaguePacket otherLeague = Snapshot(1, 13);
    otherLeague.LeagueId = 8;
    LeaguePacket badMonth = Snapshot(1, 14);
    badMonth.Made.Month = 13;

    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // All cases arrive through inbox 1; the last seq accepted from board 1 is 10, so seq 10 counts
    // as a duplicate and seq 9 as older.
    const Case cases[] = {
        {"duplicated", Sealed(Snapshot(1, 10)), "duplicate of sequence number 10"},
        {"reordered (older)", Sealed(Snapshot(1, 9, "Late")), "sequence number 9 is not newer than 10"},
        {"truncated", good11.substr(0, good11.size() - 7), "authentication failed"},
        {"cut to the tag", good11.substr(0, 20), "too short"},
        {"bit-flipped", flipped, "authentication failed"},
        {"forged", Sealed(Snapshot(1, 11), otherKey), "authentication failed"},
        {"oversized", good11 + std::string(LeagueMaxPacket, 'x'), "oversized"},
        {"unknown board", Sealed(Snapshot(9, 11)), "board 9, which is not in the league"},
        {"another board's", Sealed(Snapshot(2, 11)), "claims to come from board 2"},
        {"this board's own", Sealed(Snapshot(3, 11)), "this board's own number"},
        {"another league", Sealed(otherLeague), "for league 8"},
        {"malformed", SealPacket(manyBody, Key), "malformed: more than 10 standings"},
        {"out of range", Sealed(badMonth), "malformed: a header field out of range"},
    };
    // n counts the cases so far; the error log must hold exactly n lines, so each refused packet
    // adds one line and no more.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "p" + std::to_string(++n) + ".lpk";
        std::string path = Deliver(1, c.bytes, name);
        ImportResult r = Import();
        EXPECT_EQ(r.Accepted, 0);
        EXPECT_EQ(r.Bad, 1);
        EXPECT_EQ(ReadAll(LeagueStateFileName), before);
        EXPECT_FALSE(fs::exists(path));
        // The refused file must reappear under the definition's BadFolder with its exact bytes,
        // after it has left the inbox.
        EXPECT_EQ(ReadAll("bad/" + name), c.bytes) << "kept for the sysop";
        std::vector<std::string> log;
        ASSERT_TRUE(ReadTextFile("PROG_ERR.LOG", log));
        ASSERT_EQ(log.size(), static_cast<size_t>(n));
        EXPECT_NE(log.back().find("from board 1 (Tortuga BBS)"), std::string::npos) << log.back();
        EXPECT_NE(log.back().find(c.reason), std::string::npos) << log.back();
    }
    // A good one still goes in afterwards.
    Deliver(1, Snapshot(1, 11, "Newer"));
    // Seq 11 was offered several times above in broken forms; a valid copy must still be accepted,
    // so a refusal does not record the seq as seen.
    EXPECT_EQ(Import().Accepted, 1);
    EXPECT_EQ(State().Seqs.at(1), 11u);
}

// However the packets arrive (late, twice, out of order, several at once,
// over several runs), the state ends as the newest packet of each board
// says.
TEST_F(LeagueFolder, LateDoubledAndReorderedPacketsConverge)
{
    std::vector<LeaguePacket> all;
    // Seqs are seq*100 + board, e.g. 101, 201, 301, 401 for board 1, and wealth is 1000*seq +
    // board, so no two boards share a seq or a body.
    for (int board : {1, 2, 4})
        for (uint64_t seq = 1; seq <= 4; seq++)
            all.push_back(Snapshot(board, seq * 100 + static_cast<uint64_t>(board),
                                   "Cap" + std::to_string(board) + "v" + std::to_string(seq),
                                   static_cast<double>(1000 * seq + static_cast<uint64_t>(board))));
    // The expected state holds each board's last packet pushed, the seq 4 one (401, 402, 404).
    LeagueState expected;
    for (const LeaguePacket& p : all) {
        expected.Bodies[p.From] = EncodePacketBody(p);
        expected.Seqs[p.From] = p.Seq;
    }
    // A fixed seed keeps the deliveries and import points the same on every run.
    std::mt19937 rng(20);
    for (int round = 0; round < 6; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round starts from no inbox, no bad folder and no state, so the rounds are
        // independent.
        fs::remove_all("in");
        fs::remove_all("bad");
        fs::remove(LeagueStateFileName);
        std::vector<LeaguePacket> order = all;
        for (int i = 0; i < 5; i++)
            order.push_back(all[rng() % all.size()]);   // delivered twice
        std::shuffle(order.begin(), order.end(), rng);
        int dup = 0;
        for (size_t i = 0; i < order.size(); i++) {
            const LeaguePacket& p = order[i];
            std::string name = PacketFileName(7, p.From, p.Seq);
            // A second copy of a packet gets a distinct name, so it sits beside the first instead
            // of overwriting it.
            if (fs::exists("in/" + std::to_string(p.From) + "/" + name))
                name = "copy" + std::to_string(++dup) + "-" + name;
            Deliver(p.From, Sealed(p), name);
            // Imports after about one delivery in three, so packets are split across several runs
            // and newer ones may arrive before older ones.
            if (rng() % 3 == 0)
                Import();
        }
        Import();
        LeagueState s = State();
        EXPECT_EQ(s.Seqs, expected.Seqs);
        EXPECT_EQ(s.Bodies, expected.Bodies);
        // Every file, whether accepted, older or duplicate, must have left the inboxes, and the
        // bad folder removed at the start of the round is never checked.
        for (int board : {1, 2, 4})
            EXPECT_TRUE(fs::is_empty("in/" + std::to_string(board)));
    }
}

TEST_F(LeagueFolder, ExportQueuesOneSealedSnapshotPerOtherBoard)
{
    PlayerRecord a, b;
    a.RealName.Set("Ann Bonny");
    a.Alias.Set("Anne");
    a.ShipName.Set("Ranger");
    a.Gold = 700;
    a.Buried = 300;
    b.RealName.Set("Ed Teach");
    b.Alias.Set("Blackbeard");
    b.ShipName.Set("Revenge");
    b.Gold = 9000;
    RosterAppend(RosterFileName, a);
    RosterAppend(RosterFileName, b);
    // The news comes from the log file; the exported packet is expected to end with its last line.
    WriteTextFile(LogFileName, {"**** Log entries for 12/12/2026 ****", "09:15 - Anne dug up treasure."});
    WriteTextFile(KingFileName, {"                    <<<         Calico Jack        >>>",
                                 "                     \\\\\\          $123456          ///"});
    // Only the King file names the champion; the packet must report month 11, one before the month
    // 12 written in the day file.
    WriteTextFile(DayFileName, {"2026", "12", "12", "6", "13", "13"});

    ClockTime now{2026, 12, 12, 6, 10, 0, 0};
    // The last argument is a suggested seq: the first export takes 1000, and the second, given 5,
    // still returns 1001, one more than the last seq used.
    uint64_t first = LeagueExport(Def, Key, now, 1000);
    EXPECT_EQ(first, 1000u);
    uint64_t seq = LeagueExport(Def, Key, now, 5);
    EXPECT_EQ(seq, 1001u) << "numbers keep growing whatever the clock says";
    for (int board : {1, 2, 4}) {
        SCOPED_TRACE(board);
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator("out/" + std::to_string(board)))
            files.push_back(e.path().filename());
        // Each outbox keeps only the newest packet: the seq 1000 packet queued by the first export
        // is gone after the second.
        ASSERT_EQ(files.size(), 1u) << "the unsent older packet is dropped";
        EXPECT_EQ(files[0], PacketFileName(7, 3, seq));
        std::string body, why;
        ASSERT_TRUE(OpenPacket(ReadAll("out/" + std::to_string(board) + "/" + files[0]), Key, body, why)) << why;
        LeaguePacket p;
        ASSERT_TRUE(DecodePacketBody(body, p, why)) << why;
        EXPECT_EQ(p.From, 3);
        EXPECT_EQ(p.Seq, seq);
        ASSERT_EQ(p.Top.size(), 2u);
        EXPECT_EQ(p.Top[0].Alias, "Blackbeard");
        EXPECT_EQ(p.Top[0].Ship, "Revenge");
        // Blackbeard's 9000 gold ranks above Anne's 700 gold plus 300 buried, and the standings
        // carry only alias, ship and wealth from each record.
        EXPECT_EQ(p.Top[0].Wealth, 9000);
        EXPECT_EQ(p.Top[1].Alias, "Anne");
        EXPECT_EQ(p.News.back(), "09:15 - Anne dug up treasure.");
        EXPECT_EQ(p.Champion.Alias, "Calico Jack");
        EXPECT_EQ(p.Champion.Score, 123456);
        EXPECT_EQ(p.Champion.Month, 11);
    }
    // Board 3 is ThisBoard, so no outbox is written for it.
    EXPECT_FALSE(fs::exists("out/3"));
    LeagueState s = State();
    EXPECT_EQ(s.OwnSeq, seq);
    // The export records its own seq both as OwnSeq and as the seq seen for board 3.
    EXPECT_EQ(s.Seqs.at(3), seq);
}

TEST_F(LeagueFolder, ViewRanksAcrossBoardsAndPicksTheLatestChampion)
{
    LeaguePacket one = Snapshot(1, 5, "Alpha", 300);
    one.Champion = {2026, 10, "OldOne", 99999};
    LeaguePacket two = Snapshot(2, 5, "Beta", 900);
    two.Champion = {2026, 11, "Kidd", 5000};
    LeaguePacket four = Snapshot(4, 5, "Gamma", 600);
    four.Champion = {2026, 11, "Morgan", 7000};
    LeagueState s;
    // The state is built by hand here, with no import involved, so the view is tested on its own.
    for (const LeaguePacket& p : {one, two, four}) {
        s.Bodies[p.From] = EncodePacketBody(p);
        s.Seqs[p.From] = p.Seq;
    }
    LeagueView v;
    // The second argument is used as the viewing board here: board 2's standings stay in the
    // ranking, but its news lines are expected to be dropped.
    MakeLeagueView(s, 2, v);
    // Six entries, two per board, sorted by wealth: Beta 900, Gamma 600, Anne 450 (board 2), then
    // Alpha 300 (board 1) and Anne 300 (board 4), then Anne 150 (board 1).
    ASSERT_EQ(v.Top.size(), 6u);
    EXPECT_EQ(v.Top[0].Entry.Alias, "Beta");
    EXPECT_EQ(v.Top[0].Board, 2);
    EXPECT_EQ(v.Top[1].Entry.Alias, "Gamma");
    // Equal wealth keeps board order: board 1's Alpha before board 4's Anne.
    EXPECT_EQ(v.Top[2].Entry.Alias, "Anne");
    EXPECT_EQ(v.Top[2].Board, 2);
    EXPECT_EQ(v.Top[3].Entry.Alias, "Alpha");
    EXPECT_EQ(v.Top[4].Board, 4);
    // Boards 2 and 4 both report month 11, later than board 1's month 10; of those two the
    // expected champion is Morgan with 7000 over Kidd with 5000.
    EXPECT_EQ(v.Champion.Alias, "Morgan");
    EXPECT_EQ(v.ChampionBoard, 4);
    ASSERT_EQ(v.News.size(), 2u) << "the board's own news is not news from other ports";
    EXPECT_EQ(v.News[0].first, 1);
    EXPECT_EQ(v.News[1].first, 4);
}

TEST(LeagueDefinition, MalformedLinesAreNamed)
{
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"LeagueId = 0\nLeagueName = X\nThisBoard = 1\nBoard = 1 | A | o | i\n", "line 1: LeagueId"},
        {"LeagueId = 1\nLeagueName = X\nThisBoard = 2\nBoard = 1 | A | o | i\n", "ThisBoard names no board"},
        {"LeagueId = 1\nLeagueName = X\nThisBoard = 1\nBoard = 1 | A | o\n", "line 4: Board ="},
        {"LeagueId = 1\nLeagueName = X\nThisBoard = 1\nBoard = 1 | A | o | i\nBoard = 1 | B | o | i\n",
         "line 5: board 1 is defined twice"},
        {"LeagueId = 1\nLeagueName = X\nThisBoard = 1\nBoard = 256 | A | o | i\n", "line 4: Board ="},
        {"LeagueId = 1\nColour = red\n", "line 2: unknown setting"},
        {"LeagueId = 1\nLeagueName = X\x01Y\n", "line 2: a character outside"},
        {"LeagueName = X\nThisBoard = 1\nBoard = 1 | A | o | i\n", "LeagueId and LeagueName are needed"},
    };
    // Each reason must start with the expected text, which checks that the line number leads the
    // message.
    for (const Case& c : cases) {
        LeagueDef def;
        std::string why;
        EXPECT_FALSE(ParseLeagueDef(c.text, def, why)) << c.text;
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
    LeagueDef def;
    std::string why;
    // The generated template has to parse as it is, with the given id and three boards.
    ASSERT_TRUE(ParseLeagueDef(LeagueDefTemplate(12, "Test League"), def, why)) << why;
    EXPECT_EQ(def.Id, 12);
    EXPECT_EQ(def.Boards.size(), 3u);
}

TEST_F(LeagueFolder, KeyIsMadePrivateAndRefusedWhenOthersMayReadIt)
{
    std::string why;
    // Runs inside the scratch folder, so the key file is created fresh there.
    ASSERT_TRUE(MakeLeagueKey(why)) << why;
    struct stat st;
    ASSERT_EQ(stat(LeagueKeyFileName, &st), 0);
    // Only the permission bits are compared, and owner read and write is expected with no other
    // access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(MakeLeagueKey(why)) << "an existing key is never replaced";
    uint8_t key[LeagueKeySize];
    ASSERT_TRUE(LoadLeagueKey(key, why)) << why;

    // The key goes into no packet and no state.
    LeagueExport(Def, key, ClockTime{2026, 12, 12, 6, 10, 0, 0}, 1);
    std::string raw(reinterpret_cast<const char*>(key), LeagueKeySize);
    // The first 64 characters of the key file are taken as the key's text form, so neither that
    // text nor the raw bytes may appear in the packet or in the state.
    std::string hex = ReadAll(LeagueKeyFileName).substr(0, 64);
    for (const std::string& f : {std::string("out/1/") + PacketFileName(7, 3, 1), std::string(LeagueStateFileName)}) {
        std::string data = ReadAll(f);
        ASSERT_FALSE(data.empty()) << f;
        EXPECT_EQ(data.find(raw), std::string::npos) << f;
        EXPECT_EQ(data.find(hex), std::string::npos) << f;
    }

    // Adding group read is enough for the load to be refused, and the reason must include the
    // chmod 600 hint.
    ASSERT_EQ(chmod(LeagueKeyFileName, 0640), 0);
    EXPECT_FALSE(LoadLeagueKey(key, why));
    EXPECT_NE(why.find("chmod 600"), std::string::npos) << why;
}

// A kill -9 at a random moment of an import or an export: the state file
// is whole, every packet is in the state or still waiting, and the next run
// ends where an unbroken one would have.
TEST_F(LeagueFolder, KillNineAtRandomMoments)
{
    // Fifteen packets per board for boards 1, 2 and 4 give the import enough work that a kill can
    // land partway through it.
    std::vector<LeaguePacket> all;
    for (int board : {1, 2, 4})
        for (uint64_t seq = 1; seq <= 15; seq++)
            all.push_back(Snapshot(board, seq, "C" + std::to_string(board) + "-" + std::to_string(seq),
                                   static_cast<double>(seq * 10)));
    PlayerRecord r;
    r.RealName.Set("Ann Bonny");
    r.Alias.Set("Anne");
    r.Gold = 100;
    RosterAppend(RosterFileName, r);

    // Runs the import or the export in a child process; a negative delay lets it finish, and
    // otherwise SIGKILL is sent after that many microseconds, which may arrive after the child has
    // already exited.
    auto runChild = [&](bool exportRun, int delayUs) {
        pid_t pid = fork();
        if (pid == 0) {
            // Lock state copied from the parent by fork is cleared before the child runs.
            ResetLocks();
            if (exportRun)
                LeagueExport(Def, Key, ClockTime{2026, 12, 12, 6, 10, 0, 0}, 1);
            else
                Import();
            // _exit skips the parent's exit handlers and gtest teardown inside the child.
            _exit(0);
        }
        if (delayUs >= 0) {
            usleep(static_cast<useconds_t>(delayUs));
            kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    };
    // A state file, if present, must decode in full, and each packet must either be covered by the
    // state's seq for its board or still be in the inbox.
    auto checkWhole = [&](const char* when) {
        SCOPED_TRACE(when);
        std::string data = ReadAll(LeagueStateFileName), why;
        LeagueState s;
        if (!data.empty()) {
            ASSERT_TRUE(DecodeLeagueState(data, s, why)) << why;
        }
        // Nothing lost: a packet not yet in the state still waits.
        for (const LeaguePacket& p : all) {
            std::string path = "in/" + std::to_string(p.From) + "/" + PacketFileName(7, p.From, p.Seq);
            auto have = s.Seqs.find(p.From);
            // A seq at least as high counts as taken in, because only the newest packet per board
            // is kept.
            bool in = have != s.Seqs.end() && have->second >= p.Seq;
            EXPECT_TRUE(in || fs::exists(path)) << path;
        }
        EXPECT_FALSE(fs::exists("bad")) << "a good packet was refused";
    };

    // How long an unbroken import and export take here.
    for (const LeaguePacket& p : all)
        Deliver(p.From, p);
    auto t0 = std::chrono::steady_clock::now();
    runChild(false, -1);
    runChild(true, -1);
    // The time of one unbroken import plus export; kill delays are drawn from 0 to this span so
    // that they fall inside the work.
    int span = static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());
    fs::remove_all("in");
    fs::remove_all("out");
    fs::remove(LeagueStateFileName);

    // A fresh seed each run, shown in the trace so that a failing round can be replayed.
    unsigned seed = static_cast<unsigned>(std::random_device{}());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 16; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all("in");
        fs::remove_all("out");
        fs::remove(LeagueStateFileName);
        for (const LeaguePacket& p : all)
            Deliver(p.From, p);
        // Odd rounds kill an export; an unbroken import runs first so that the export has a state
        // to work from.
        bool exportRun = round % 2 == 1;
        if (exportRun)
            runChild(false, -1);
        runChild(exportRun, static_cast<int>(rng() % static_cast<unsigned>(span + 1)));
        checkWhole("after the kill");
        // Stops the test at the first broken state rather than running more rounds from it.
        ASSERT_FALSE(HasFailure());
        // A full import and export after the kill must reach the same end as an unbroken run: seq
        // 15 for every board, empty inboxes, and one outgoing packet per board named with OwnSeq.
        runChild(false, -1);
        runChild(true, -1);
        checkWhole("after the next run");
        LeagueState s = State();
        for (int board : {1, 2, 4}) {
            EXPECT_EQ(s.Seqs.at(board), 15u);
            EXPECT_TRUE(fs::is_empty("in/" + std::to_string(board)));
            std::vector<std::string> out;
            for (const auto& e : fs::directory_iterator("out/" + std::to_string(board)))
                out.push_back(e.path().filename());
            ASSERT_EQ(out.size(), 1u) << "one packet, no hidden leftovers: " << out[0] << " " << out[1];
            EXPECT_EQ(out[0], PacketFileName(7, 3, s.OwnSeq));
        }
        std::vector<std::string> names;
        // An empty path lists the current scratch folder; a name starting with a dot counts as a
        // temporary file left behind by a killed write.
        ASSERT_TRUE(ListDirectory("", names));
        for (const std::string& n : names)
            EXPECT_NE(n.substr(0, 1), ".") << "leftover " << n;
        ASSERT_FALSE(HasFailure());
    }
}

}  // namespace
