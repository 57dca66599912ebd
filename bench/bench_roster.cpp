// How the game's own steps fare with a full roster of 32,767 players, run
// in-process: one status panel (its sighting pass reads the whole roster)
// and the start-up steps of a new day, from the roster's read to the first
// panel (with the median of each step, to show where the time goes). Before each new-day run the roster and the day file are written
// back outside the timed part, so the figure holds only what a start does.
//
// References, measured in the same run: one read() of the roster (panel);
// one durable rewrite of it, read + write + fsync + rename + fsync of the
// folder (new day). Goals on the ratio: within 3x of each.
//
//     bench_roster [runs]
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/kit/Kit.h"
#include "game/Game.h"

using namespace bench;

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    FolderSpec want;
    want.Players = 32767;
    want.NewDay = true;
    std::string dir = MakeFolder(want);
    if (chdir(dir.c_str()) != 0)
        return 2;
    std::string roster = dir + "/SKAV.USR";
    // The game's screen output goes nowhere while it runs; the results go
    // to the standard output the benchmark was given.
    std::fflush(stdout);
    int results = dup(1);
    int null = open("/dev/null", O_WRONLY);
    if (results < 0 || null < 0 || dup2(null, 1) < 0)
        return 2;
    close(null);

    DoorInit();
    ResetGame();
    Door.MinutesLeft = 30000;
    Door.GraphicsMode = 1;
    Door.UserName = CallerName;

    // The start's steps as a visit runs them, each timed on its own too.
    const char* const stepNames[] = {"configuration", "roster read under the lock", "idle removal",
                                     "caller's lookup", "the day's pass and commit", "world and log line",
                                     "first panel"};
    constexpr int Steps = 7;
    std::vector<double> start, step[Steps];
    for (int i = 0; i < runs; i++) {
        WriteRoster(dir, want);
        WriteDay(dir, true);
        auto t0 = Clock::now();
        auto mark = t0;
        int at = 0;
        auto lap = [&] {
            auto now = Clock::now();
            step[at++].push_back(Ms(now - mark));
            mark = now;
        };
        ResetGame();
        ReadConfig();
        Game.RedrawScreen = false;
        lap();
        StartRosterBegin();
        lap();
        RemoveIdlePlayers();
        lap();
        FindPlayer();
        lap();
        DailyMaintenance();
        StartRosterEnd();
        lap();
        LoadWorld();
        PlaceDutchman();
        LogEvent("logged in.");
        lap();
        StatusPanel();
        lap();
        start.push_back(Ms(Clock::now() - t0));
    }
    Game.RedrawScreen = false;
    std::vector<double> panel;
    for (int i = 0; i < 101; i++) {
        auto t0 = Clock::now();
        StatusPanel();
        panel.push_back(Ms(Clock::now() - t0));
    }
    double readRef = RefRead(roster, 21);
    double rewriteRef = RefDurableRewrite(roster, 11);

    int players = RosterCount("SKAV.USR");
    ConsoleFlush();
    std::fflush(stdout);
    if (dup2(results, 1) < 0)
        return 2;
    PrintLoad();
    std::printf("players: %d\n", players);
    bool ok = Report("status panel with sighting pass", Median(panel), "ms", readRef, 3.0,
                     "one read of the roster");
    ok = Report("new-day start steps to first panel", Median(start), "ms", rewriteRef, 3.0,
                "durable rewrite of the roster") &&
         ok;
    for (int i = 0; i < Steps; i++)
        std::printf("  %-40s %8.3f ms\n", stepNames[i], Median(step[i]));
    RemoveFolder(dir);
    std::fflush(stdout);
    // Not through the door layer's end: it would write its closing steps
    // to the results.
    _exit(ok ? 0 : 1);
}
