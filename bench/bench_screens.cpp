// What each screen costs a remote caller, measured from outside on the real
// skav with a roster of 32,767 players: the time from the key that asks for
// a screen to its last byte on the caller's pseudo-terminal, the bytes, and
// the write calls to the line and to the local screen. The time is set
// beside one write() of the same bytes to a pseudo-terminal; the title,
// which is the program's first screen, beside an empty process start plus
// that write.
//
// Goals: every screen within 3x of its reference; the status panel redraw
// ('K') also under 2 ms; T, Y and X within 2x of 'K'. The visits are run
// again with a local console that nothing reads: each screen within 1.25x
// of the same screen with the console read.
//
//     bench_screens [path/to/skav] [runs]
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/kit/Kit.h"

using namespace bench;

namespace {

constexpr int Players = 32767;

struct Screen {
    std::string Name;
    std::string Keys;     // typed to ask for it; empty: the program's start
    std::string EndText;  // the text that ends it, before the key wait
    double LimitMs = 20000;
};

// The visit: title, first panel, 'K' redraw, the player list, the panel
// drawn anew after it, then Q and the score board's question.
const std::vector<Screen> Visit = {
    {"title", "", "Press <RETURN>"},
    {"first panel", "\r", "Your command:"},
    {"status panel redraw (K)", "K", "Your command:"},
    // A character at a time, the list takes minutes on a loaded machine.
    {"player list", "L", "Press <RETURN>", 600000},
    {"panel after the list", "\r", "Your command:"},
    {"telescope (T)", "T", "Press <RETURN>"},
    {"panel after the telescope", "\r", "Your command:"},
    {"statistics (Y)", "Y", "Press <RETURN>"},
    {"panel after the statistics", "\r", "Your command:"},
    {"ANSI off (X)", "X", "Command: "},
    {"ANSI on again (X)", "X", "Your command:"},
    {"Q to the score board question", "Q", "Want to see the high score list?"},
};
constexpr size_t KeyK = 2, List = 3, KeyT = 5, KeyY = 7, XOff = 9, XOn = 10;

struct Measure {
    double Ms = 0;
    std::string Bytes;
    std::string Local;   // what the local screen received meanwhile
    uint64_t LineCalls = 0, LineBytes = 0, OtherCalls = 0;
    long long KernelCalls = 0;
};

// One visit; fills one Measure per screen. With counters the calls are
// counted (and the times are not used).
bool OneVisit(const std::string& dir, Counters* count, const std::string& countFile, std::vector<Measure>& out,
              bool localNeverRead = false)
{
    Run r;
    RunSpec want;
    want.Dir = dir;
    want.LocalNeverRead = localNeverRead;
    want.Count = count;
    want.CountFile = countFile;
    if (count)
        *count = Counters{};
    if (!Start(r, want))
        return false;
    out.assign(Visit.size(), Measure{});
    Counters before{};
    ProcIo ioBefore{};
    bool ok = true;
    for (size_t i = 0; i < Visit.size() && ok; i++) {
        size_t from = r.Caller.size();
        size_t localFrom = r.Local.size();
        Clock::time_point asked = r.Started;
        if (!Visit[i].Keys.empty()) {
            asked = Clock::now();
            TypeCaller(r, Visit[i].Keys);
        }
        ok = WaitScreen(r, from, Visit[i].EndText, 1, Visit[i].LimitMs);
        if (!ok) {
            std::fprintf(stderr, "no end of the %s\n", Visit[i].Name.c_str());
            break;
        }
        Measure& m = out[i];
        m.Ms = Ms(r.LastCallerByte - asked);
        m.Bytes = r.Caller.substr(from);
        m.Local = r.Local.substr(localFrom);
        if (count) {
            Counters now = *count;
            ProcIo io = ReadProcIo(r.Pid);
            m.LineCalls = now.LineCalls - before.LineCalls;
            m.LineBytes = now.LineBytes - before.LineBytes;
            m.OtherCalls = now.OtherCalls - before.OtherCalls;
            m.KernelCalls = io.Calls - ioBefore.Calls;
            before = now;
            ioBefore = io;
        }
    }
    if (ok) {
        TypeCaller(r, "N");
        ok = WaitExit(r);
    }
    Finish(r);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    SkavPath(argc, argv);
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    FolderSpec want;
    want.Players = Players;
    std::string dir = MakeFolder(want);

    // Counting run first: the counting library's own cost stays out of the
    // timed runs.
    std::string countFile;
    Counters* count = MapCounters(countFile);
    std::vector<Measure> counted;
    if (!count || !OneVisit(dir, count, countFile, counted)) {
        std::fprintf(stderr, "the counting run failed\n");
        return 2;
    }
    std::vector<std::vector<double>> times(Visit.size());
    std::vector<Measure> last;
    for (int run = 0; run < runs; run++) {
        if (!OneVisit(dir, nullptr, "", last)) {
            std::fprintf(stderr, "run %d failed\n", run + 1);
            return 2;
        }
        for (size_t i = 0; i < Visit.size(); i++)
            times[i].push_back(last[i].Ms);
    }

    // The same visits with a local console that nothing reads.
    std::vector<std::vector<double>> unread(Visit.size());
    for (int run = 0; run < runs; run++) {
        std::vector<Measure> m;
        if (!OneVisit(dir, nullptr, "", m, true)) {
            std::fprintf(stderr, "run %d with the local console never read failed\n", run + 1);
            return 2;
        }
        for (size_t i = 0; i < Visit.size(); i++)
            unread[i].push_back(m[i].Ms);
    }

    PrintLoad();
    std::printf("Screens to a remote caller on a pseudo-terminal, %d players, median of %d runs\n\n", Players,
                runs);
    std::printf("%-32s %9s %12s %12s %12s\n", "screen", "bytes", "line writes", "kernel writes",
                "local writes");
    bool countsAgree = true;
    for (size_t i = 0; i < Visit.size(); i++) {
        const Measure& m = counted[i];
        std::printf("%-32s %9zu %12llu %12lld %12llu\n", Visit[i].Name.c_str(), m.Bytes.size(),
                    static_cast<unsigned long long>(m.LineCalls), m.KernelCalls,
                    static_cast<unsigned long long>(m.OtherCalls));
        countsAgree = countsAgree && static_cast<long long>(m.LineCalls + m.OtherCalls) == m.KernelCalls;
    }
    if (!countsAgree)
        std::printf("note: the counted calls differ from the kernel's write count: some writes were not "
                    "seen by the counting library\n");
    std::printf("\n");

    double spawn = RefSpawn(21);
    // Every panel and the score board pass over the whole roster, as the
    // game's rules ask; shown beside them, not a goal.
    double rosterRead = RefRead(dir + "/SKAV.USR", 21);
    bool all = true;
    double titlePanel = 0, titlePanelRef = 0;
    for (size_t i = 0; i < Visit.size(); i++) {
        double t = Median(times[i]);
        double ref = RefPtyWrite(last[i].Bytes, i == List ? 5 : 21);
        std::string refWhat = "one write of " + std::to_string(last[i].Bytes.size()) + " bytes";
        if (i == 0) {
            ref += spawn;
            refWhat = "empty process start + " + refWhat;
        }
        if (i <= 1) {
            titlePanel += t;
            titlePanelRef += ref;
        }
        all = Report(Visit[i].Name, t, "ms", ref, 3.0, refWhat) && all;
        if (i > 0) {
            double both = RefPtyWriteBoth(last[i].Bytes, last[i].Local, i == List ? 5 : 21);
            std::printf("  %-42s %10.3f ms  ratio %6.2f  (not a goal)\n", "beside that write plus the local copy's",
                        both, t / both);
        }
        if (i != 0 && i != List)
            std::printf("  %-42s %10.3f ms  ratio %6.2f  (not a goal)\n", "beside that write plus one read of the roster",
                        ref + rosterRead, t / (ref + rosterRead));
        if (i == KeyK) {
            bool fast = t < 2.0;
            std::printf("%-44s %10.3f ms  goal < 2 ms  %s\n", "status panel redraw (K), absolute", t,
                        fast ? "ok" : "MISSED");
            all = all && fast;
        }
    }
    all = Report("title + first panel", titlePanel, "ms", titlePanelRef, 3.0, "the two references") && all;
    std::printf("\nT, Y and X beside K\n");
    double k = Median(times[KeyK]);
    for (size_t i : {KeyT, KeyY, XOff, XOn})
        all = Report(Visit[i].Name + " beside K", Median(times[i]), "ms", k, 2.0, "status panel redraw (K)") && all;
    std::printf("\nWith a local console that is never read, beside the same screen with it read\n");
    for (size_t i = 0; i < Visit.size(); i++)
        all = Report(Visit[i].Name + ", console never read", Median(unread[i]), "ms", Median(times[i]), 1.25,
                     "the same with the console read") &&
              all;
    RemoveFolder(dir);
    unlink(countFile.c_str());
    return all ? 0 : 1;
}
