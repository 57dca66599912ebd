// What the benchmarks share: game folders with a roster of any size, the
// real skav run under pseudo-terminals and watched from outside (bytes on
// the caller's line, /proc for memory and for whether it waits for a key,
// write calls through the counting library), and the physical references
// every figure is set beside.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/Records.h"

namespace bench {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d);
double Median(std::vector<double> v);

// The times of runs calls of f in ms, shortest first.
template <typename F>
std::vector<double> SortedTimes(int runs, F f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        auto start = Clock::now();
        f();
        t.push_back(Ms(Clock::now() - start));
    }
    std::sort(t.begin(), t.end());
    return t;
}

// ---------------------------------------------------------- game folders

struct FolderSpec {
    int Players = 1;            // the caller is the last record
    bool NewDay = false;        // SKAV.DAY holds yesterday
    bool Remote = true;         // the drop file names COM1, else COM0 (local)
    bool Ansi = true;
};

// A fresh folder under /tmp with the screen files, SKAV.CFG, SKAVSHIP.DAT,
// SKAV.DAY, DORINFO1.DEF and a roster of want.Players records, all synced
// to disk. The caller is "John Smith" and has played the lottery today.
std::string MakeFolder(const FolderSpec& want);
// Writes the roster of want.Players records anew (synced).
void WriteRoster(const std::string& dir, const FolderSpec& want);
// Writes SKAV.DAY with today's date, or yesterday's (synced).
void WriteDay(const std::string& dir, bool yesterday);
void RemoveFolder(const std::string& dir);
constexpr const char* CallerName = "John Smith";
// Record i of a big roster: "Player i", alias "Alias<i>", ship "Ship<i>",
// afloat on the 13 by 13 sea with guns, crew, gold and turns to play.
PlayerRecord FillerPlayer(int i);
// Number of the caller's record in a folder made for want.
int32_t CallerRecord(const FolderSpec& want);

// ------------------------------------------------------------ skav runs

// A run of skav as a BBS starts it: the local console is a pseudo-terminal
// of 25 x 80 on its standard streams, the caller's line (when Remote) a
// second one named in SKAV_COM1. Both masters are read by Pump, so the
// program never blocks on a full terminal.
struct Run {
    pid_t Pid = -1;
    int PidFd = -1;
    int Console = -1;     // master of the local console
    int Line = -1;        // master of the caller's line
    int LineSlave = -1;   // held open so the line stays up until HangUp
    std::string LinePath; // the slave's name
    std::string Caller;   // every byte the caller received
    std::string Local;    // every byte the local screen received
    Clock::time_point Started;
    Clock::time_point LastCallerByte;
    Clock::time_point LastLocalByte;
    bool Exited = false;
    int Status = 0;
    bool LocalNeverRead = false;
};

struct Counters;

struct RunSpec {
    std::string Dir;
    std::vector<std::string> Args{"/N"};
    bool Remote = true;
    // Counts the write calls with the counting library (LD_PRELOAD); such
    // a run is not timed.
    Counters* Count = nullptr;
    std::string CountFile;  // the file the counters are mapped from
    // Nothing reads the local console: a sysop's terminal that is stopped.
    bool LocalNeverRead = false;
};

// Starts skav; false (with a message on stderr) when it cannot.
bool Start(Run& r, const RunSpec& want);
// Reads both masters and watches the process until done() holds or the
// time limit passes; false on the time limit or when the program ended
// first (unless done() holds then).
bool Pump(Run& r, const std::function<bool()>& done, double limitMs = 20000);
// True when the program sits in its key wait: asleep in ppoll, and
// nothing is left to read on either terminal.
bool WaitsForKey(Run& r);
// Pumps until the caller's bytes (the local screen's without a caller)
// from `from` on hold `text` `times` times and the program waits for a key.
bool WaitScreen(Run& r, size_t from, const std::string& text, int times = 1, double limitMs = 20000);
// Types on the caller's line (the local keyboard without a caller).
void TypeCaller(Run& r, const std::string& keys);
// Closes the caller's line: a dropped carrier.
void HangUp(Run& r);
// Pumps until the program has ended.
bool WaitExit(Run& r, double limitMs = 20000);
// Kills the program if it still runs and closes everything.
void Finish(Run& r);

// Resident memory of a running process from /proc/<pid>/status, in KB:
// "VmRSS" or "VmHWM" (the peak).
long ProcKb(pid_t pid, const char* field);
// Sets the process's peak (VmHWM) back to its present size.
bool ResetPeak(pid_t pid);
// Write system calls and bytes the kernel counted for the process.
struct ProcIo {
    long long Calls = 0;
    long long Bytes = 0;
};
ProcIo ReadProcIo(pid_t pid);

// -------------------------------------------------------- write counting

// The counting library's shared counters: write calls and bytes to the
// caller's line, and to everything else (the local screen, files).
struct Counters {
    volatile uint64_t LineCalls;
    volatile uint64_t LineBytes;
    volatile uint64_t OtherCalls;
    volatile uint64_t OtherBytes;
};
// Maps a fresh set of counters from a file under /tmp; null on failure.
Counters* MapCounters(std::string& path);
std::string CounterLibrary();

// ----------------------------------------------------------- references

// Median time of one write() of data to a raw pseudo-terminal while a
// reader drains the master, until the reader has it all.
double RefPtyWrite(const std::string& data, int runs);
// The same for what a door must write for one screen: the caller's bytes to
// one raw pseudo-terminal and the local screen's bytes to another, each in
// one write() from its own thread, while one reader drains both masters as
// the benchmarks' pump does; the time until the caller's bytes are all read.
double RefPtyWriteBoth(const std::string& caller, const std::string& local, int runs);
// Median time to start and reap an empty process (/bin/true).
double RefSpawn(int runs);
// Median time of one read() of the whole file.
double RefRead(const std::string& path, int runs);
// Median time to write the file's bytes to a new file, fsync it, rename
// it over a copy and fsync the folder: one durable whole-file rewrite.
double RefDurableRewrite(const std::string& path, int runs);
// Peak resident memory of a C++ process that reads the file once with one
// read(), in KB; and of the same process reading nothing. Both run this
// benchmark's own program as the helper: call MemoryHelper first in main.
long RefReadOnceRssKb(const std::string& path);
long RefEmptyRssKb();
// When the arguments ask for the memory helper, does its work and exits.
void MemoryHelper(int argc, char** argv);
// Median time from closing a pseudo-terminal's master to reaping a child
// that sat in ppoll on its slave and ends on the hang-up.
double RefHangup(int runs);

// The path of the skav binary: argv[1] if given and not empty, else the
// build's skav beside the benchmarks' folder.
std::string SkavPath(int argc, char** argv);

// Prints the machine's load (from /proc/loadavg) beside the figures: on a
// shared machine the references move with it.
void PrintLoad();

// One line of a result table: figure, reference, ratio and goal.
// Returns whether the goal holds.
bool Report(const std::string& what, double figure, const std::string& unit, double reference,
            double goalRatio, const std::string& refWhat);

}  // namespace bench
