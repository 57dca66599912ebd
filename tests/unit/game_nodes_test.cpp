// Several nodes on one game folder, as real processes: new players created
// at once, log lines written at once, a new day started at once, and a
// new-day pass killed at each of its steps.
#include "unit/game_fixture.h"
#include "unit/lock_wait_util.h"

#include <chrono>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// Children forked by RunNodes wait on a pipe until every one is running, so
// their work overlaps as much as it can.
template <typename Work>
void RunNodes(int nodes, Work work)
{
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> kids;
    for (int n = 0; n < nodes; n++) {
        pid_t pid = fork();
        if (pid == 0) {
            close(gate[1]);
            char c;
            ssize_t got = read(gate[0], &c, 1);  // returns 0 when the gate opens
            (void)got;
            ResetLocks();
            work(n);
            _exit(0);
        }
        kids.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node status " << status;
    }
}

TEST(Nodes, NewPlayersCreatedAtOnceEachGetOneRecord)
{
    GameFolder folder;
    FreshGame();
    WriteRoster({MakePlayer("Old Hand", "Hook", "Jolly Roger")});
    const int nodes = 8, visits = 6;
    RunNodes(nodes, [&](int n) {
        for (int v = 0; v < visits; v++) {
            FreshGame();
            std::string id = std::to_string(n) + "x" + std::to_string(v);
            // Every node also tries to create caller "Twin v" at once.
            for (const std::string& name : {"Caller " + id, "Twin " + std::to_string(v)}) {
                ResetGame();
                Door.UserName = name;
                FakeTypeLocal("alias" + id + "\rship" + id + "\ralias" + id + "b\rship" + id + "b\r");
                FindPlayer();
                if (Game.Player.RealName.Str() != name)
                    _exit(2);
            }
        }
    });
    std::vector<PlayerRecord> all = ReadRoster();
    std::multiset<std::string> names, aliases, ships;
    for (const PlayerRecord& r : all) {
        names.insert(r.RealName.Str());
        aliases.insert(r.Alias.Str());
        ships.insert(r.ShipName.Str());
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(1 + nodes * visits + visits));
    for (int n = 0; n < nodes; n++)
        for (int v = 0; v < visits; v++)
            EXPECT_EQ(names.count("Caller " + std::to_string(n) + "x" + std::to_string(v)), 1u);
    for (int v = 0; v < visits; v++)
        EXPECT_EQ(names.count("Twin " + std::to_string(v)), 1u) << v;
    for (const std::string& a : aliases)
        EXPECT_EQ(aliases.count(a), 1u) << a;
    for (const std::string& s : ships)
        EXPECT_EQ(ships.count(s), 1u) << s;
}

// The record another node makes while this node's caller is still in the
// dialogue: the same caller is found, not appended again; a taken alias or
// ship's name is asked for again.
TEST(Nodes, ANewPlayerIsLookedUpAgainUnderTheLock)
{
    struct Case {
        const char* what;
        PlayerRecord made;        // appended by the "other node" meanwhile
        size_t records;           // in the roster afterwards
        const char* alias;        // of the caller's record
        const char* ship;
    };
    const Case cases[] = {
        {"same caller", MakePlayer("John Smith", "Quick", "Swift"), 2, "Quick", "Swift"},
        {"alias taken", MakePlayer("Jane Roe", "Silver", "Other Ship"), 3, "Flint", "Pearl"},
        {"ship taken", MakePlayer("Jane Roe", "Other", "Pearl"), 3, "Silver", "Walrus"},
        {"nothing taken", MakePlayer("Jane Roe", "Other", "Other Ship"), 3, "Silver", "Pearl"},
    };
    for (const Case& c : cases) {
        GameFolder folder;
        FreshGame();
        WriteRoster({MakePlayer("Old Hand", "Hook", "Jolly Roger")});
        ResetLocks();
        ASSERT_TRUE(LockTryTake(SharedLock::Sea, 0));
        pid_t pid = fork();
        if (pid == 0) {
            ResetLocks();
            FreshGame();
            // Alias, ship; then the answers asked again when taken.
            FakeTypeLocal(std::string("silver\rpearl\r") + (std::strcmp(c.what, "alias taken") == 0 ? "flint\r" : "walrus\r"));
            // FindPlayer found no record before the parent took the lock.
            CreatePlayer();
            _exit(Game.Player.RealName.Str() == "John Smith" ? 0 : 2);
        }
        EXPECT_TRUE(WaiterOnLockFile()) << c.what << ": the new player was not appended under the lock";
        std::vector<PlayerRecord> all = ReadRoster();
        all.push_back(c.made);
        WriteRoster(all);
        LockRelease(SharedLock::Sea);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
        all = ReadRoster();
        EXPECT_EQ(all.size(), c.records) << c.what;
        int mine = 0;
        for (const PlayerRecord& r : all) {
            if (r.RealName.Str() != "John Smith")
                continue;
            mine++;
            EXPECT_EQ(r.Alias.Str(), c.alias) << c.what;
            EXPECT_EQ(r.ShipName.Str(), c.ship) << c.what;
        }
        EXPECT_EQ(mine, 1) << c.what;
    }
}

TEST(Nodes, LogLinesWrittenAtOnceAreAllKept)
{
    GameFolder folder;
    FreshGame();
    const int nodes = 8, lines = 12;
    RunNodes(nodes, [&](int n) {
        for (int i = 0; i < lines; i++)
            AppendLogLine("node " + std::to_string(n) + " line " + std::to_string(i));
    });
    std::vector<std::string> log;
    ASSERT_TRUE(ReadTextFile("SKAV.LOG", log));
    EXPECT_EQ(log.size(), static_cast<size_t>(nodes * lines));
    std::set<std::string> seen(log.begin(), log.end());
    for (int n = 0; n < nodes; n++)
        for (int i = 0; i < lines; i++)
            EXPECT_EQ(seen.count("node " + std::to_string(n) + " line " + std::to_string(i)), 1u);
    // Past the cap the oldest go and the newest 100 stay.
    RunNodes(2, [&](int n) {
        for (int i = 0; i < 10; i++)
            AppendLogLine("late " + std::to_string(n) + " " + std::to_string(i));
    });
    ASSERT_TRUE(ReadTextFile("SKAV.LOG", log));
    EXPECT_EQ(log.size(), 100u);
    seen = std::set<std::string>(log.begin(), log.end());
    for (int n = 0; n < 2; n++)
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(seen.count("late " + std::to_string(n) + " " + std::to_string(i)), 1u);
}

TEST(Nodes, TheNewDayRunsOnceWhenNodesStartTogether)
{
    GameFolder folder;
    FreshGame();
    std::vector<PlayerRecord> all;
    for (int i = 0; i < 300; i++)
        all.push_back(MakePlayer("P" + std::to_string(i), "A" + std::to_string(i), "S" + std::to_string(i)));
    WriteRoster(all);
    WriteFileText("SKAV.DAY", FormatDayFile(DayFile{2026, 12, 11, 5, 4, 9}));
    RunNodes(6, [&](int) {
        FreshGame(2026, 12, 12, 6);
        DailyMaintenance();
    });
    for (const PlayerRecord& r : ReadRoster())
        ASSERT_EQ(r.DaysIdle, 1) << r.RealName.Str();
    std::vector<std::string> log;
    ASSERT_TRUE(ReadTextFile("SKAV.LOG", log));
    EXPECT_EQ(std::count(log.begin(), log.end(), "**** Log entries for 12/12/2026 ****"), 1);
    DayFile day;
    ASSERT_TRUE(ParseDayFile(ReadFileText("SKAV.DAY"), day));
    EXPECT_EQ(day.Day, 12);
}

// Idle removal rewrites the roster while other nodes append new players:
// nobody's record may fall between its read and its rename.
TEST(Nodes, IdleRemovalLosesNoPlayerAppendedMeanwhile)
{
    GameFolder folder;
    FreshGame();
    std::vector<PlayerRecord> all;
    for (int i = 0; i < 2000; i++) {
        all.push_back(MakePlayer("P" + std::to_string(i), "A" + std::to_string(i), "S" + std::to_string(i)));
        all.back().DaysIdle = static_cast<int16_t>(i % 2 == 0 ? 0 : 400);
    }
    WriteRoster(all);
    RunNodes(4, [&](int n) {
        for (int v = 0; v < 20; v++) {
            FreshGame();
            if (n == 0) {
                // An idle player to remove, so that every pass rewrites.
                PlayerRecord idle = MakePlayer("Idle" + std::to_string(v), "I" + std::to_string(v), "T" + std::to_string(v));
                idle.DaysIdle = 999;
                int32_t no = -1;
                WritePlayerChecked(no, idle, true);
                RemoveIdlePlayers();
            } else {
                Door.UserName = "New " + std::to_string(n) + "-" + std::to_string(v);
                std::string id = std::to_string(n) + "-" + std::to_string(v);
                FakeTypeLocal("al" + id + "\rsh" + id + "\r");
                FindPlayer();
            }
        }
    });
    std::set<std::string> names;
    for (const PlayerRecord& r : ReadRoster())
        names.insert(r.RealName.Str());
    for (int n = 1; n < 4; n++)
        for (int v = 0; v < 20; v++)
            EXPECT_EQ(names.count("New " + std::to_string(n) + "-" + std::to_string(v)), 1u) << n << "-" << v;
    EXPECT_EQ(names.count("P0"), 1u);
    EXPECT_EQ(names.count("P1"), 0u);
}

// A kill before each write, sync and rename of the new-day pass in turn:
// afterwards the next holder of the Sea lock sees the whole old day or the
// whole new day, and a start after that runs the pass at most once.
TEST(Nodes, ANewDayKilledAtAnyStepIsWhollyOldOrWhollyNew)
{
    GameFolder folder;
    std::vector<PlayerRecord> roster;
    for (int i = 0; i < 50; i++)
        roster.push_back(MakePlayer("P" + std::to_string(i), "A" + std::to_string(i), "S" + std::to_string(i)));
    bool sawOld = false, sawNew = false;
    for (int killAt = 1;; killAt++) {
        std::system(("rm -rf '" + folder.Path + "'/* '" + folder.Path + "'/.[!.]*").c_str());
        FreshGame(2026, 12, 1, 2);
        WriteRoster(roster);
        WriteFileText("SKAV.DAY", FormatDayFile(DayFile{2026, 11, 30, 1, 4, 9}));
        WriteFileText("SKAVKING.SCO", "old king\r\nold score\r\n");
        WriteFileText("SKAVHIGH.ASC", "");
        std::string oldRoster = ReadFileText("SKAV.USR");
        std::string oldDay = ReadFileText("SKAV.DAY");
        pid_t pid = fork();
        if (pid == 0) {
            ResetLocks();
            static int calls;
            static int limit;
            calls = 0;
            limit = killAt;
            FileFaultHook = [](int) {
                if (++calls == limit)
                    _exit(9);  // killed just before this step
                return false;
            };
            DailyMaintenance();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        bool finished = WEXITSTATUS(status) == 0;

        ResetLocks();
        LockTake(SharedLock::Sea);  // settles what the killed pass left
        std::string day = ReadFileText("SKAV.DAY");
        std::vector<PlayerRecord> now = ReadRoster();
        ASSERT_EQ(now.size(), roster.size()) << killAt;
        if (day == oldDay) {
            sawOld = true;
            EXPECT_EQ(ReadFileText("SKAV.USR"), oldRoster) << killAt;
            EXPECT_EQ(ReadFileText("SKAVKING.SCO"), "old king\r\nold score\r\n") << killAt;
        } else {
            sawNew = true;
            DayFile d;
            ASSERT_TRUE(ParseDayFile(day, d)) << killAt;
            EXPECT_EQ(d.Day, 1) << killAt;
            for (const PlayerRecord& r : now)
                EXPECT_EQ(r.DaysIdle, 1) << killAt;
            EXPECT_NE(ReadFileText("SKAVKING.SCO"), "old king\r\nold score\r\n") << killAt;
        }
        LockRelease(SharedLock::Sea);

        // The next start: leftovers go, and the day's pass runs at most once.
        FreshGame(2026, 12, 1, 2);
        RemoveLeftoverFiles();
        DailyMaintenance();
        for (const PlayerRecord& r : ReadRoster())
            EXPECT_EQ(r.DaysIdle, 1) << killAt;
        std::vector<std::string> names;
        ASSERT_TRUE(ListDirectory("", names));
        for (const std::string& n : names)
            EXPECT_TRUE(n == "SKAV.LCK" || n[0] != '.') << killAt << ": left " << n;
        ResetLocks();
        if (finished)
            break;
        ASSERT_LT(killAt, 100);
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

}  // namespace
