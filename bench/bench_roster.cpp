// How the game fares with a full roster of 32,767 players: one status panel
// (its sighting pass reads the whole roster) and a start on a new day, from
// the removal pass to the first command prompt's panel.
//
// Goals: a panel under 2 ms; a new-day start under 100 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/Game.h"

namespace {

constexpr int Players = 32767;

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void WriteWorld(const std::string& dir)
{
    std::vector<PlayerRecord> all(Players);
    for (int i = 0; i < Players; i++) {
        PlayerRecord& r = all[static_cast<size_t>(i)];
        r.RealName.Set("Player " + std::to_string(i));
        r.Alias.Set("Alias" + std::to_string(i));
        r.ShipName.Set("Ship" + std::to_string(i));
        r.Guns = 5;
        r.Crew = 5;
        r.Gold = 500 + i;
        r.Buried = 500;
        r.XLoc = static_cast<int16_t>(i % 13 + 1);
        r.YLoc = static_cast<int16_t>(i / 13 % 13 + 1);
        r.Afloat = 1;
        r.TurnsLeft = 15;
        r.Flags.Set("----------------");
    }
    RosterReplace(dir + "/SKAV.USR", all);
    DayFile day{2026, 12, 11, 5, 13, 13};
    ReplaceFile(dir + "/SKAV.DAY", FormatDayFile(day));
}

template <typename F>
double Median(int runs, F f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        auto start = std::chrono::steady_clock::now();
        f();
        t.push_back(Ms(std::chrono::steady_clock::now() - start));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/skav-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    if (chdir(dir.c_str()) != 0)
        return 1;
    // The game's screen output goes nowhere; the results go to stderr.
    FILE* out = std::freopen("/dev/null", "w", stdout);
    (void)out;

    DoorInit();
    ResetGame();
    Door.MinutesLeft = 30000;
    Door.GraphicsMode = 1;
    Door.UserName = "Player 20000";
    WriteWorld(dir);

    double start = Median(5, [&] {
        WriteWorld(dir);
        ResetGame();
        Game.RedrawScreen = false;
        RemoveIdlePlayers();
        FindPlayer();
        DailyMaintenance();
        LoadWorld();
        PlaceDutchman();
        LogEvent("logged in.");
        StatusPanel();
    });
    Game.RedrawScreen = false;
    double panel = Median(101, [] { StatusPanel(); });

    std::fprintf(stderr, "players: %d\n", RosterCount("SKAV.USR"));
    std::fprintf(stderr, "status panel with sighting pass: %.3f ms (goal < 2 ms) %s\n", panel,
                 panel < 2.0 ? "ok" : "MISSED");
    std::fprintf(stderr, "new-day start to first panel:    %.3f ms (goal < 100 ms) %s\n", start,
                 start < 100.0 ? "ok" : "MISSED");
    std::system(("rm -rf '" + dir + "'").c_str());
    DoorHalt(panel < 2.0 && start < 100.0 ? 0 : 1);
}
