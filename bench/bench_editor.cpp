// How the editor fares with a full roster of 32,767 players: 'U' finding the
// last player by name and 'P' going to a record number, each typed on the
// local keyboard (a pipe here) and run to the loaded record.
//
// Goals: each under 5 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/kit/Kit.h"
#include "editor/Editor.h"

namespace {

constexpr int Players = 32767;
int KeysIn = -1;  // the write end of the keyboard pipe

void WriteRoster(const std::string& dir)
{
    std::vector<PlayerRecord> all(Players);
    for (int i = 0; i < Players; i++) {
        PlayerRecord& r = all[static_cast<size_t>(i)];
        r.RealName.Set("Player " + std::to_string(i));
        r.Alias.Set("Alias" + std::to_string(i));
        r.ShipName.Set("Ship" + std::to_string(i));
        r.Guns = 5;
        r.Gold = 500 + i;
        r.Afloat = 1;
        r.Flags.Set("----------------");
    }
    RosterReplace(dir + "/SKAV.USR", all);
}

void Keys(const std::string& keys)
{
    if (write(KeysIn, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        std::exit(2);
}

template <typename F>
double Median(int runs, F f)
{
    return bench::Median(bench::SortedTimes(runs, f));
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/skav-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    if (chdir(dir.c_str()) != 0)
        return 1;
    int pipeFds[2];
    if (pipe(pipeFds) != 0 || dup2(pipeFds[0], 0) < 0)
        return 1;
    KeysIn = pipeFds[1];
    // The editor's screen output goes nowhere; the results go to stderr.
    FILE* out = std::freopen("/dev/null", "w", stdout);
    (void)out;

    DoorInit();
    ResetEditor();
    TimeLimitOn = false;
    Door.GraphicsMode = 1;
    WriteRoster(dir);

    bool found = true;
    double find = Median(101, [&] {
        Keys("player 32000\r");
        FindPlayerCommand();
        found = found && Ed.CurrentIndex == 32000;
    });
    bool went = true;
    double go = Median(101, [&] {
        Keys("20000\r");
        GotoRecordCommand();
        went = went && Ed.CurrentIndex == 19999 && Ed.Shown.RealName.Str() == "Player 19999";
    });

    std::fprintf(stderr, "players: %d\n", RosterCount("SKAV.USR"));
    std::fprintf(stderr, "U, find by name (last of %d): %.3f ms (goal < 5 ms) %s%s\n", Players, find,
                 find < 5.0 ? "ok" : "MISSED", found ? "" : " WRONG RECORD");
    std::fprintf(stderr, "P, go to record 20000:        %.3f ms (goal < 5 ms) %s%s\n", go,
                 go < 5.0 ? "ok" : "MISSED", went ? "" : " WRONG RECORD");
    std::system(("rm -rf '" + dir + "'").c_str());
    DoorHalt(find < 5.0 && go < 5.0 && found && went ? 0 : 1);
}
