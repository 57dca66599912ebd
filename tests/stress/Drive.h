// One caller's visit to the real skav, driven from the title to the end by
// answering whatever the game asks, the way a caller would: a new player
// names himself and his ship, then the planned commands are typed at the
// command prompt, every question they raise is answered, and Q ends the
// visit. A visit may be cut short by kill -9 at a chosen moment.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "harness/Harness.h"
#include "stress/WorldCheck.h"

struct Caller {
    std::string First, Last;  // as the drop file gives them, upper case
    std::string RealName;     // as the game stores it: "First Last", proper case
    std::string Alias, Ship;  // proper case, unique to this caller
    int Node = 0;
    bool HasRecord = false;      // a visit reached the command prompt
    int Finished = 0;            // visits ended through Q with exit code 0
    int Unfinished = 0;          // visits that ended any other way
    int LastPhase = -1;          // phase of the last finished visit
    int16_t X = 0, Y = 0;        // the position on the panel just before that Q
    int LastRound = -1;          // round of the last finished visit
};

// A caller whose names follow from a number: node n's k-th caller.
Caller MakeCaller(int node, int k);

struct VisitPlan {
    std::string StartTime;      // the program's clock, "YYYY-MM-DD hh:mm:ss"
    std::string Commands;       // command letters typed before Q; '.' waits 0.3 s at the prompt
    bool TakeTreasure = false;  // yes to "Attack treasure ship ...?"
    bool BuyGuns = false;       // G buys one gun, else sells one
    // The same new caller starts on another node at the same moment: his
    // alias or ship's name may be refused as taken by his own record made
    // there, and is then given again with a letter more; nothing is typed
    // ahead.
    bool Twin = false;
    // At least 0: the program is killed this long after the command prompt
    // first shows (unless it has ended before).
    int KillAfterPromptMs = -1;
};

// A battle against another player and how it ended for the caller.
struct Fight {
    std::string Alias;  // the other player
    int Result = 0;     // 1 won, -1 lost, 0 not seen
};

struct VisitOutcome {
    bool ReachedPrompt = false;  // the start-up is over: "logged in." is written
    std::chrono::steady_clock::time_point PromptAt;  // when the prompt first showed
    bool Finished = false;       // ended through Q with exit code 0
    bool Killed = false;         // ended by the kill -9 of the plan (and not before it)
    int16_t X = 0, Y = 0;        // the panel's position before Q
    std::vector<std::string> Fought;  // aliases of the players attacked
    std::vector<Fight> Fights;        // the same, with the outcome
    std::string Failure;         // why the visit did not finish, with both screens
};

using SteadyTime = std::chrono::steady_clock::time_point;

// skav /N for a remote caller on the session's own line, the drop file
// (DORINFO1.DEF in the game folder) written for the caller first. Waits for
// the title, so the drop file has been read when it returns.
::testing::AssertionResult StartVisit(Session& s, const GameFolder& dir, const Caller& c, const std::string& startTime);

// From the title to the end of the visit. With killAt the program is killed
// (SIGKILL to its process group) at that moment unless it has ended before;
// a visit counts as killed only when the kill ended it. With watch, the
// caller is named to the roster's watcher as soon as the prompt shows.
void DriveVisit(Session& s, const Caller& c, const VisitPlan& plan, VisitOutcome& out,
                std::optional<SteadyTime> killAt = std::nullopt, RosterWatch* watch = nullptr);

// One "--name=N" option of a program's command line and where N goes.
struct SizeOption {
    const char* Name;  // "--visits"
    std::function<void(long)> Store;
};

template <typename T>
SizeOption Option(const char* name, T& field)
{
    return {name, [&field](long n) { field = static_cast<T>(n); }};
}

// main() of a program of these tests: gtest takes its own options, every
// other argument must be one of the options; then all tests run. With an
// unknown argument it prints "usage: <program> <usage>" and returns 2.
int RunWithSizeOptions(int argc, char** argv, const std::vector<SizeOption>& options, const char* usage);
