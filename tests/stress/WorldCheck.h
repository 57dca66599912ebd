// Reading a game folder back after many nodes have played in it, or after a
// program was killed in the middle of a write: every data file parsed and
// checked for sane values, and the temporary files of whole-file rewrites
// that were left behind.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "records/Records.h"

struct WorldFiles {
    std::vector<PlayerRecord> Players;
    bool HasDay = false;
    DayFile Day;
    std::vector<std::string> Log;     // SKAV.LOG, line by line
    std::vector<std::string> Litter;  // names of temporary files (".NAME.<pid>-<n>.tmp")
};

// Reads the files of the folder. Every fault found (a torn or insane record,
// a file that does not parse) is added to problems, one line each. Litter is
// listed, not counted as a fault: whether it may be there depends on the
// moment.
WorldFiles ReadWorld(const std::string& dir, std::vector<std::string>& problems);

// The pid in a temporary file's name; -1 when the name has none.
long LitterPid(const std::string& name);

// "YYYY-MM-DD hh:mm:ss" for the program's clock, and the day file's date of
// the same day (the day of the week from the calendar).
std::string ClockText(int year, int month, int day);
DayFile DayOf(int year, int month, int day);
bool SameDate(const DayFile& a, const DayFile& b);
std::string DateText(const DayFile& d);

// A watcher of SKAV.USR while callers play: a thread reads the file every
// few milliseconds, as the game's readers do (no lock), and checks at each
// look that it holds whole, sane records only and that every caller whose
// visit has reached the command prompt has exactly one record. A caller is
// named to it (WatchReached) once the prompt has been seen, so his record was
// in the file before any look that counts him.
struct RosterWatch {
    std::string Dir;
    std::thread Thread;
    std::atomic<bool> Stop{false};
    int IntervalMs = 5;  // between looks
    std::mutex Lock;  // guards the fields below
    std::set<std::string> Reached;
    long Looks = 0;
    long BadLooks = 0;
    std::vector<std::string> Faults;  // the first few, in full
    ~RosterWatch();                   // stops the thread
};
void WatchStart(RosterWatch& w, const std::string& dir);
void WatchReached(RosterWatch& w, const std::string& realName);
void WatchStop(RosterWatch& w);
