// Memory and hang-up, measured from outside on the real skav with a roster
// of 32,767 players.
//
// Memory: a scripted visit (title, panel, 'K', the player list, the panel
// again, Q, the score board shown) in three stretches: the start-up to the
// first prompt, the list and back to the prompt, the score board to its
// last key wait. The peak of each stretch is read from /proc (VmHWM, set
// back between stretches through clear_refs), the resident size at the
// prompt before and after the list. Reference: the peak of a process that
// reads the roster once. Goals: the visit's peak under 8 MB, and within
// 1.6x of the reference (the ratio of the two in the first measurements);
// the list leaves no more than 256 KB behind at the prompt.
//
// Hang-up: the caller turns ANSI mode off with X (which writes the record),
// then the line is closed at the prompt; the figure is the time from the
// close to the program's end, and the record must hold the change.
// Reference: an empty process start. Goal within 3x.
//
//     bench_visit [path/to/skav] [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "bench/kit/Kit.h"
#include "records/Records.h"

using namespace bench;

namespace {

constexpr int Players = 32767;

bool Step(Run& r, const std::string& keys, const std::string& endText)
{
    size_t from = r.Caller.size();
    TypeCaller(r, keys);
    if (WaitScreen(r, from, endText, 1, 600000))
        return true;
    std::fprintf(stderr, "after '%s' no \"%s\"\n", keys.c_str(), endText.c_str());
    return false;
}

struct Memory {
    long StartPeak = 0, AtPrompt = 0, ListPeak = 0, AfterList = 0, EndPeak = 0, VisitPeak = 0;
};

bool MemoryVisit(const std::string& dir, Memory& m)
{
    Run r;
    RunSpec want;
    want.Dir = dir;
    if (!Start(r, want))
        return false;
    bool ok = WaitScreen(r, 0, "Press <RETURN>") && Step(r, "\r", "Your command:") && Step(r, "K", "Your command:");
    if (ok) {
        m.StartPeak = ProcKb(r.Pid, "VmHWM");
        m.AtPrompt = ProcKb(r.Pid, "VmRSS");
        ok = ResetPeak(r.Pid);
        if (!ok)
            std::fprintf(stderr, "cannot reset the peak through /proc/%d/clear_refs\n", r.Pid);
    }
    ok = ok && Step(r, "L", "Press <RETURN>") && Step(r, "\r", "Your command:") && Step(r, "K", "Your command:");
    if (ok) {
        m.ListPeak = ProcKb(r.Pid, "VmHWM");
        m.AfterList = ProcKb(r.Pid, "VmRSS");
        ok = ResetPeak(r.Pid);
    }
    ok = ok && Step(r, "Q", "Want to see the high score list?") && Step(r, "Y", "Press <RETURN>");
    if (ok) {
        m.EndPeak = ProcKb(r.Pid, "VmHWM");
        m.VisitPeak = std::max({m.StartPeak, m.ListPeak, m.EndPeak});
        TypeCaller(r, "\r");
        ok = WaitExit(r) && WIFEXITED(r.Status) && WEXITSTATUS(r.Status) == 0;
    }
    Finish(r);
    return ok;
}

// Returns ms from the hang-up to the end, or -1; checks the record.
double HangupRun(const std::string& dir, const FolderSpec& want, bool& recordKept)
{
    WriteRoster(dir, want);
    Run r;
    RunSpec run;
    run.Dir = dir;
    if (!Start(r, run))
        return -1;
    bool ok = WaitScreen(r, 0, "Press <RETURN>") && Step(r, "\r", "Your command:") && Step(r, "X", "Command: ");
    Clock::time_point closed = Clock::now();
    HangUp(r);
    ok = ok && WaitExit(r);
    double ms = Ms(Clock::now() - closed);
    ok = ok && WIFEXITED(r.Status) && WEXITSTATUS(r.Status) == 1;
    Finish(r);
    PlayerRecord rec;
    std::string data;
    FILE* f = std::fopen((dir + "/SKAV.USR").c_str(), "rb");
    uint8_t buf[PlayerRecordSize];
    recordKept = f && std::fseek(f, static_cast<long>(CallerRecord(want)) * PlayerRecordSize, SEEK_SET) == 0 &&
                 std::fread(buf, 1, sizeof buf, f) == sizeof buf;
    if (f)
        std::fclose(f);
    if (recordKept) {
        DecodePlayer(buf, rec);
        // The roster was written in ANSI mode; X turned it to line mode.
        recordKept = rec.RealName.Str() == CallerName && AnsiMark(rec) == 'X';
    }
    return ok ? ms : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    MemoryHelper(argc, argv);
    SkavPath(argc, argv);
    int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    FolderSpec want;
    want.Players = Players;
    std::string dir = MakeFolder(want);
    bool all = true;

    Memory m;
    if (!MemoryVisit(dir, m)) {
        std::fprintf(stderr, "the scripted visit failed\n");
        RemoveFolder(dir);
        return 2;
    }
    long readOnce = RefReadOnceRssKb(dir + "/SKAV.USR");
    long empty = RefEmptyRssKb();
    PrintLoad();
    std::printf("Memory of a visit with %d players (KB)\n\n", Players);
    std::printf("  peak of the start-up, to the first prompt     %8ld\n", m.StartPeak);
    std::printf("  resident at the prompt                        %8ld\n", m.AtPrompt);
    std::printf("  peak from there through the list              %8ld\n", m.ListPeak);
    std::printf("  resident at the prompt after the list         %8ld\n", m.AfterList);
    std::printf("  peak of the score board                       %8ld\n", m.EndPeak);
    std::printf("  peak of the whole visit                       %8ld\n", m.VisitPeak);
    std::printf("  reference: a process reading the roster once  %8ld\n", readOnce);
    std::printf("  reference: the same process reading nothing   %8ld\n\n", empty);
    all = Report("peak resident memory of the visit", static_cast<double>(m.VisitPeak) / 1024, "MB",
                 static_cast<double>(readOnce) / 1024, 1.6, "reading the roster once") &&
          all;
    bool under = m.VisitPeak < 8 * 1024;
    std::printf("%-44s %10.3f MB  goal < 8 MB  %s\n", "peak resident memory, absolute",
                static_cast<double>(m.VisitPeak) / 1024, under ? "ok" : "MISSED");
    bool released = m.AfterList - m.AtPrompt <= 256;
    std::printf("%-44s %10ld KB  goal <= 256 KB  %s\n", "kept after the list", m.AfterList - m.AtPrompt,
                released ? "ok" : "MISSED");
    all = all && under && released;

    std::vector<double> t;
    bool kept = true;
    for (int i = 0; i < runs; i++) {
        bool recordKept = false;
        double ms = HangupRun(dir, want, recordKept);
        if (ms < 0) {
            std::fprintf(stderr, "a hang-up run failed\n");
            RemoveFolder(dir);
            return 2;
        }
        kept = kept && recordKept;
        t.push_back(ms);
    }
    std::printf("\n");
    double spawn = RefSpawn(21);
    double hang = RefHangup(21);
    all = Report("hang-up to exit", Median(t), "ms", spawn, 3.0, "empty process start") && all;
    std::printf("%-44s %10.3f ms  (a child in ppoll ending on the hang-up)\n", "  another reference", hang);
    std::printf("%-44s %s\n", "record written before the hang-up kept", kept ? "yes" : "NO");
    all = all && kept;
    RemoveFolder(dir);
    return all ? 0 : 1;
}
