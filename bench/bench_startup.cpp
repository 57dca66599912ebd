// Start-up to the first "Your command:" on the caller's pseudo-terminal,
// measured from outside on the real skav, with 1, 1,000 and 32,767 players,
// on the same day and on a new day. The figure is the time from the start
// to the title's key wait plus the time from the caller's Return to the
// prompt, so it holds no waiting for a person. Before each
// new-day run the roster and the day file are written back (synced) outside
// the timed part, so every run does the same work.
//
// References, measured in the same run: an empty process start plus one
// read() of the roster (same day); an empty process start plus one durable
// rewrite of the roster, read + write + fsync + rename + fsync of the
// folder (new day).
//
// Goals on the ratio: same day within 4x, new day within 3x.
//
// Then the new day with 32,767 players again, each start made while another
// program has 128 MB written and not yet on disk in a file beside the game
// folder, set beside the same start without it: within 1.5x. The file is
// removed after each start, which drops what of it is still unwritten.
//
//     bench_startup [path/to/skav] [runs]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "bench/kit/Kit.h"

using namespace bench;

namespace {

// One start to the prompt; the program is then hung up. Returns ms or -1.
double OneStart(const std::string& dir)
{
    Run r;
    RunSpec want;
    want.Dir = dir;
    if (!Start(r, want))
        return -1;
    bool ok = WaitScreen(r, 0, "Press <RETURN>");
    double ms = Ms(r.LastCallerByte - r.Started);
    Clock::time_point title = r.LastCallerByte;
    size_t from = r.Caller.size();
    Clock::time_point typed = Clock::now();
    TypeCaller(r, "\r");
    // A new day offers the lottery again: the question and the answer's
    // way to the prompt are timed as the title's are.
    const std::string lottery = "Would you like to play the lottery?";
    ok = ok && Pump(r, [&] {
             return (r.Caller.find("Your command:", from) != std::string::npos ||
                     r.Caller.find(lottery, from) != std::string::npos) &&
                    WaitsForKey(r);
         });
    ms += Ms(r.LastCallerByte - typed);
    if (ok && r.Caller.find(lottery, from) != std::string::npos) {
        from = r.Caller.size();
        typed = Clock::now();
        TypeCaller(r, "N");
        ok = WaitScreen(r, from, "Your command:");
        ms += Ms(r.LastCallerByte - typed);
    }
    if (getenv("SKAVBENCH_VERBOSE"))
        std::fprintf(stderr, "title %.3f ms, to the prompt %.3f ms\n", Ms(title - r.Started), ms - Ms(title - r.Started));
    HangUp(r);
    ok = WaitExit(r) && ok;
    Finish(r);
    return ok ? ms : -1;
}

// Writes 128 MB to path without syncing it: another program's unwritten
// data on the game's file system.
bool WriteForeignData(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    std::string block(1 << 20, 'x');
    bool ok = true;
    for (int i = 0; i < 128 && ok; i++)
        ok = write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    return close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    SkavPath(argc, argv);
    int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    bool all = true;
    PrintLoad();
    std::printf("Start to the first prompt, remote caller, median of %d runs\n\n", runs);
    for (int players : {1, 1000, 32767}) {
        for (bool newDay : {false, true}) {
            FolderSpec want;
            want.Players = players;
            want.NewDay = newDay;
            std::string dir = MakeFolder(want);
            std::vector<double> t;
            // One start first to create what a first start creates (the
            // log), then the measured ones.
            bool ok = OneStart(dir) >= 0;
            for (int i = 0; i < runs && ok; i++) {
                if (newDay) {
                    WriteRoster(dir, want);
                    WriteDay(dir, true);
                }
                double ms = OneStart(dir);
                ok = ms >= 0;
                t.push_back(ms);
            }
            if (!ok) {
                std::fprintf(stderr, "a start with %d players failed\n", players);
                RemoveFolder(dir);
                return 2;
            }
            std::string roster = dir + "/SKAV.USR";
            std::vector<double> dirty;
            if (newDay && players == 32767) {
                std::string foreign = dir + ".foreign";
                for (int i = 0; i < runs && ok; i++) {
                    WriteRoster(dir, want);
                    WriteDay(dir, true);
                    ok = WriteForeignData(foreign);
                    double ms = ok ? OneStart(dir) : -1;
                    unlink(foreign.c_str());
                    ok = ms >= 0;
                    dirty.push_back(ms);
                }
                if (!ok) {
                    std::fprintf(stderr, "a start beside unwritten data failed\n");
                    RemoveFolder(dir);
                    return 2;
                }
            }
            double spawn = RefSpawn(21);
            double ref = spawn + (newDay ? RefDurableRewrite(roster, 11) : RefRead(roster, 21));
            std::string what = std::string(newDay ? "new day, " : "same day, ") + std::to_string(players) +
                               (players == 1 ? " player" : " players");
            all = Report(what, Median(t), "ms", ref, newDay ? 3.0 : 4.0,
                         newDay ? "start + durable rewrite of the roster" : "start + one read of the roster") &&
                  all;
            if (!dirty.empty())
                all = Report(what + ", 128 MB of another program unwritten", Median(dirty), "ms", Median(t), 1.5,
                             "the same start without it") &&
                      all;
            RemoveFolder(dir);
        }
    }
    return all ? 0 : 1;
}
