// The cost of the locks with a full roster of 32,767 players: a status panel
// (its sighting pass reads the roster and takes no lock), a record write
// (the Sea lock, the name check, one write) and a bare take and release of
// the Sea lock, first alone, then with 7 other processes writing their own
// records under the Sea lock, once every 2 ms and flat out.
//
// Goal: a record write under 1 ms alone and under 5 ms with 7 busy nodes.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/kit/Kit.h"
#include "game/Game.h"

namespace {

constexpr int Players = 32767;
constexpr int OtherNodes = 7;

void WriteWorld()
{
    std::vector<PlayerRecord> all(Players);
    for (int i = 0; i < Players; i++)
        all[static_cast<size_t>(i)] = bench::FillerPlayer(i);
    RosterReplace("SKAV.USR", all);
    DayFile day{2026, 12, 11, 5, 13, 13};
    ReplaceFile("SKAV.DAY", FormatDayFile(day));
}

struct Figures {
    double Median = 0;
    double P99 = 0;
};

template <typename F>
Figures Measure(int runs, F f)
{
    std::vector<double> t = bench::SortedTimes(runs, f);
    return Figures{t[t.size() / 2], t[t.size() * 99 / 100]};
}

// Other nodes, each writing its own record under the Sea lock, pausing
// pauseUs between writes.
std::vector<pid_t> StartOthers(int pauseUs)
{
    std::vector<pid_t> kids;
    for (int n = 0; n < OtherNodes; n++) {
        pid_t pid = fork();
        if (pid == 0) {
            ResetLocks();
            PlayerRecord me;
            int32_t no = 1000 + n * 3000;
            RosterRead("SKAV.USR", no, me);
            for (;;) {
                me.Gold += 1;
                WritePlayerChecked(no, me);
                if (pauseUs > 0)
                    usleep(static_cast<useconds_t>(pauseUs));
            }
        }
        kids.push_back(pid);
    }
    return kids;
}

void StopOthers(const std::vector<pid_t>& kids)
{
    for (pid_t pid : kids)
        kill(pid, SIGKILL);
    for (pid_t pid : kids)
        waitpid(pid, nullptr, 0);
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/skav-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    if (chdir(dir.c_str()) != 0)
        return 1;
    FILE* out = std::freopen("/dev/null", "w", stdout);
    (void)out;

    DoorInit();
    ResetGame();
    Door.MinutesLeft = 30000;
    Door.GraphicsMode = 1;
    Door.UserName = "Player 20000";
    WriteWorld();
    FindPlayer();
    LoadWorld();
    Game.RedrawScreen = false;

    struct Load {
        const char* Name;
        int PauseUs;  // < 0: no other nodes
    };
    const Load loads[] = {{"alone", -1}, {"7 nodes, a write every 2 ms", 2000}, {"7 nodes flat out", 0}};
    bool ok = true;
    std::fprintf(stderr, "players: %d\n", RosterCount("SKAV.USR"));
    for (const Load& load : loads) {
        std::vector<pid_t> others;
        if (load.PauseUs >= 0)
            others = StartOthers(load.PauseUs);
        Figures panel = Measure(101, [] { StatusPanel(); });
        Figures write = Measure(501, [] { WritePlayerChecked(Game.RecordNo, Game.Player); });
        Figures lock = Measure(501, [] {
            LockTake(SharedLock::Sea);
            LockRelease(SharedLock::Sea);
        });
        StopOthers(others);
        double goal = load.PauseUs < 0 ? 1.0 : 5.0;
        bool met = write.Median < goal;
        ok = ok && met;
        std::fprintf(stderr, "%-28s panel %.3f ms (p99 %.3f)  record write %.3f ms (p99 %.3f, goal < %.0f ms) %s  "
                             "Sea lock take+release %.3f ms (p99 %.3f)\n",
                     load.Name, panel.Median, panel.P99, write.Median, write.P99, goal, met ? "ok" : "MISSED",
                     lock.Median, lock.P99);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    DoorHalt(ok ? 0 : 1);
}
