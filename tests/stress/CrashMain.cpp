// kill -9 at random moments: a BBS killing a hung door, or a power cut seen
// from the files' side. After every kill each data file must parse with no
// torn record; the next start must leave no temporary file behind; and the
// day's work must have run either not at all or wholly, never twice.
//
//     skav_crash [--visits=K] [--passes=P] [--roster=R] [--seed=S]
//
// Visits: K visits of a small world, each killed at a random moment between
// the title and one and a fifth times the mean length of the whole visits
// seen, so that most visits are cut short somewhere; every other visit is
// killed within the same span of its play after the command prompt (the day
// moves on every fourth visit, so some kills land in a new day's work). Passes: a roster of R players (30,000 by
// default) and P new days, each start killed at a random moment of the
// start-up, the new day's pass included, then started again to the end.
//
// In both, a watcher reads the roster every few milliseconds while the
// program runs and is killed: every caller whose visit has reached the
// command prompt must have exactly one whole record at every look, and after
// every kill. A visit counts as killed only when the kill ended it.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "stress/Drive.h"
#include "stress/WorldCheck.h"

namespace {

struct CrashSize {
    int Visits = 30;
    int Passes = 20;
    int Roster = 30000;
    unsigned Seed = 1;
};
CrashSize Size;

using Ms = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// The next date of the game: the next day, or every fourth time the first of
// the next month (a month roll-over with its reset pass).
DayFile NextDate(const DayFile& d, int step)
{
    if (step % 4 == 3)
        return d.Month == 12 ? DayOf(d.Year + 1, 1, 1) : DayOf(d.Year, d.Month + 1, 1);
    return DayOf(d.Year, d.Month, d.Day + 1);  // timegm carries past the month's end
}

std::string ClockOf(const DayFile& d)
{
    return ClockText(d.Year, d.Month, d.Day);
}

std::string Short(const std::string& text)
{
    return text.size() > 3000 ? text.substr(0, 3000) + "..." : text;
}

// Litter of processes that are no longer running.
std::vector<std::string> DeadLitter(const WorldFiles& w)
{
    std::vector<std::string> dead;
    for (const std::string& name : w.Litter) {
        long pid = LitterPid(name);
        if (pid <= 0 || kill(static_cast<pid_t>(pid), 0) != 0)
            dead.push_back(name);
    }
    return dead;
}

TEST(Crash, KilledVisitsLeaveWholeFiles)
{
    GameFolder dir;
    WriteConfig(dir);
    std::mt19937 rng(Size.Seed);
    std::vector<Caller> callers;
    DayFile day = DayOf(2026, 12, 12);
    Ms longest{0};
    long long wholeMs = 0, wholeCount = 0;  // the visits that ran to their end
    long long playMs = 0;                   // their time from the prompt on
    int kills = 0, reached = 0, litterSeen = 0, whole = 0;
    std::set<std::string> earlierLitter, reported;
    RosterWatch watch;
    WatchStart(watch, dir.Path);
    int missingAfterKill = 0;
    for (int i = 0; i < Size.Visits + 3; i++) {
        SCOPED_TRACE("visit " + std::to_string(i));
        if (i > 0 && i % 4 == 0)
            day = NextDate(day, i / 4);
        std::uniform_int_distribution<int> coin(0, 9);
        if (callers.size() < 3 || coin(rng) < 3)
            callers.push_back(MakeCaller(0, static_cast<int>(callers.size())));
        Caller& c = callers[std::uniform_int_distribution<size_t>(0, callers.size() - 1)(rng)];
        VisitPlan plan;
        plan.StartTime = ClockOf(day);
        for (int k = coin(rng) % 4; k >= 0; k--)
            plan.Commands += "aansewgc"[coin(rng) % 8];
        plan.TakeTreasure = coin(rng) < 5;
        plan.BuyGuns = coin(rng) < 5;

        Session s;
        ASSERT_TRUE(StartVisit(s, dir, c, plan.StartTime));
        VisitOutcome out;
        SteadyClock::time_point t0 = SteadyClock::now();
        if (i < 3) {
            // The first visits run whole: their length sets the range of
            // the kill moments.
            DriveVisit(s, c, plan, out, std::nullopt, &watch);
            c.HasRecord = c.HasRecord || out.ReachedPrompt;
            ASSERT_TRUE(out.Finished) << out.Failure;
            longest = std::max(longest, std::chrono::duration_cast<Ms>(SteadyClock::now() - t0));
            wholeMs += std::chrono::duration_cast<Ms>(SteadyClock::now() - t0).count();
            playMs += std::chrono::duration_cast<Ms>(SteadyClock::now() - out.PromptAt).count();
            wholeCount++;
            continue;
        }
        // Every other visit is killed while the caller plays (after the
        // prompt), where his record is written; the others anywhere.
        bool inPlay = i % 2 == 1;
        Ms at{std::uniform_int_distribution<long long>(0, (inPlay ? playMs : wholeMs) * 6 / 5 / wholeCount)(rng)};
        if (inPlay)
            plan.KillAfterPromptMs = static_cast<int>(at.count());
        DriveVisit(s, c, plan, out, inPlay ? std::nullopt : std::optional<SteadyTime>(t0 + at), &watch);
        c.HasRecord = c.HasRecord || out.ReachedPrompt;
        if (!out.Killed) {
            EXPECT_TRUE(out.Finished) << Short(out.Failure);
            longest = std::max(longest, std::chrono::duration_cast<Ms>(SteadyClock::now() - t0));
            wholeMs += std::chrono::duration_cast<Ms>(SteadyClock::now() - t0).count();
            if (out.ReachedPrompt)
                playMs += std::chrono::duration_cast<Ms>(SteadyClock::now() - out.PromptAt).count();
            wholeCount++;
            whole++;
        }
        kills += out.Killed;
        reached += out.Killed && out.ReachedPrompt;

        std::vector<std::string> problems;
        WorldFiles w = ReadWorld(dir.Path, problems);
        for (const std::string& p : problems)
            ADD_FAILURE() << "after a kill " << at.count() << " ms into the " << (inPlay ? "play: " : "visit: ") << p;
        // Every caller who has been at the prompt keeps exactly one record.
        for (const Caller& k : callers) {
            if (!k.HasRecord)
                continue;
            long n = std::count_if(w.Players.begin(), w.Players.end(),
                                   [&](const PlayerRecord& r) { return r.RealName.Str() == k.RealName; });
            if (n != 1) {
                missingAfterKill++;
                ADD_FAILURE() << "after " << (out.Killed ? "a kill " : "a visit ") << at.count() << " ms into it, "
                              << k.RealName << " has " << n << " records (" << w.Players.size() << " in all)";
            }
        }
        // A start that got as far as the command prompt has done its
        // start-up: what killed programs left before it must be gone.
        for (const std::string& name : DeadLitter(w)) {
            if (out.ReachedPrompt && earlierLitter.count(name) && reported.insert(name).second)
                ADD_FAILURE() << name << " was left by a killed program and is still there after the next start";
            if (!earlierLitter.count(name))
                litterSeen++;
            earlierLitter.insert(name);
        }
    }
    WatchStop(watch);
    std::printf("%d visits killed (%d of them after the command prompt came), %d ended before their moment; %d "
                "temporary files left by the killed ones; %d callers' records missing or doubled after a visit\n",
                kills, reached, whole, litterSeen, missingAfterKill);
    std::printf("the roster's watcher looked %ld times, %ld of them found a fault\n", watch.Looks, watch.BadLooks);
    for (const std::string& f : watch.Faults)
        ADD_FAILURE() << "while the visits ran: " << f;
    std::printf("the longest whole visit took %lld ms\n", static_cast<long long>(longest.count()));

    // One more start, run to the end: nothing of the killed programs is left.
    Session s;
    ASSERT_TRUE(StartVisit(s, dir, callers[0], ClockOf(day)));
    VisitOutcome out;
    DriveVisit(s, callers[0], VisitPlan{ClockOf(day), "", false, false}, out);
    ASSERT_TRUE(out.Finished) << Short(out.Failure);
    std::vector<std::string> problems;
    WorldFiles w = ReadWorld(dir.Path, problems);
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    EXPECT_TRUE(w.Litter.empty()) << w.Litter.size() << " temporary file(s) left after a whole visit, such as "
                                  << w.Litter[0];
}

// The roster of the pass test: every player a record of its own, with a
// DaysIdle below the idle limit and 7 guns and crew, so that the new day's
// count and the month's reset show in each record.
std::vector<PlayerRecord> BigRoster(const Caller& me, int n)
{
    std::vector<PlayerRecord> all;
    all.reserve(static_cast<size_t>(n));
    PlayerRecord first = NewPlayer(me.RealName, me.Alias, me.Ship, 7, 7);
    LotteryMark(first) = 'X';
    all.push_back(first);
    for (int i = 1; i < n; i++) {
        std::string id = std::to_string(i);
        PlayerRecord r = NewPlayer("Pirate " + id, "Rover" + id, "Sloop " + id, static_cast<int16_t>(1 + i % 13),
                                   static_cast<int16_t>(1 + i / 13 % 13));
        r.DaysIdle = static_cast<int16_t>(i % 100);
        r.Guns = 7;
        r.Crew = 7;
        r.Gold = 1000;
        all.push_back(r);
    }
    return all;
}

void WriteRoster(const GameFolder& dir, const std::vector<PlayerRecord>& all)
{
    std::string bytes(all.size() * PlayerRecordSize, '\0');
    for (size_t i = 0; i < all.size(); i++)
        EncodePlayer(all[i], reinterpret_cast<uint8_t*>(bytes.data() + i * PlayerRecordSize));
    WriteFileIn(dir, "SKAV.USR", bytes);
}

// How far the day's work of one record has gone, against what it was
// before: 0 not run, 1 run once, 2 twice, -1 neither.
int PassesSeen(const PlayerRecord& before, const PlayerRecord& now, bool monthEnd)
{
    for (int k = 0; k <= 2; k++) {
        bool idle = now.DaysIdle == before.DaysIdle + k;
        bool month = k == 0 || !monthEnd ? now.Guns == before.Guns : now.Guns == 5;
        if (idle && month)
            return k;
    }
    return -1;
}

// Counts the records by how often the day's work has run on them; the
// caller's own record (number 0) is left out: his visit writes it too.
std::map<int, int> PassCounts(const std::vector<PlayerRecord>& before, const std::vector<PlayerRecord>& now,
                              bool monthEnd)
{
    std::map<int, int> counts;
    for (size_t i = 1; i < before.size(); i++) {
        if (i >= now.size()) {
            counts[-2]++;  // lost
            continue;
        }
        counts[PassesSeen(before[i], now[i], monthEnd)]++;
    }
    return counts;
}

std::string CountsText(const std::map<int, int>& counts)
{
    std::string t;
    for (const auto& [k, n] : counts)
        t += (t.empty() ? "" : ", ") + std::to_string(n) +
             (k == -2 ? " lost" : k == -1 ? " changed otherwise" : " with the day's work run " + std::to_string(k) + "x");
    return t;
}

TEST(Crash, KilledNewDayRunsItsWorkAtMostOnce)
{
    GameFolder dir;
    WriteConfig(dir);
    Caller me = MakeCaller(0, 0);
    std::vector<PlayerRecord> expect = BigRoster(me, Size.Roster);
    WriteRoster(dir, expect);
    DayFile day = DayOf(2026, 12, 12);
    DayFile stored = day;
    stored.ArmadaX = 13;
    stored.ArmadaY = 13;
    WriteDayFile(dir, stored);
    std::mt19937 rng(Size.Seed + 1);
    Ms typical{0};
    int beforeWork = 0, litterAtKill = 0, workWithoutDay = 0, dayStored = 0, dayWithoutWork = 0, twice = 0,
        notOnce = 0, lateKills = 0;
    std::set<std::string> reported;
    RosterWatch watch;
    watch.IntervalMs = 20;
    WatchReached(watch, me.RealName);
    WatchStart(watch, dir.Path);

    for (int i = 0; i <= Size.Passes; i++) {
        DayFile next = NextDate(day, i);
        bool monthEnd = next.Day < day.Day || next.Day == 1;
        SCOPED_TRACE("new day " + DateText(next));
        VisitPlan plan;
        plan.StartTime = ClockOf(next);
        bool ended = false;  // a start has run to the end on this day
        std::string killState;
        if (i > 0) {
            Session s;
            ASSERT_TRUE(StartVisit(s, dir, me, plan.StartTime));
            VisitOutcome out;
            Ms at{std::uniform_int_distribution<long long>(0, typical.count() * 6 / 5)(rng)};
            DriveVisit(s, me, plan, out, SteadyClock::now() + at);
            if (!out.Killed) {
                ASSERT_TRUE(out.Finished) << Short(out.Failure);
                ended = true;  // before the moment of the kill
                lateKills++;
            } else {
                std::vector<std::string> problems;
                WorldFiles w = ReadWorld(dir.Path, problems);
                for (const std::string& p : problems)
                    ADD_FAILURE() << "after a kill " << at.count() << " ms into the start: " << p;
                for (const std::string& name : w.Litter)
                    if (LitterPid(name) == s.Pid) {
                        litterAtKill++;
                        break;
                    }
                ASSERT_TRUE(w.HasDay);
                std::map<int, int> counts = PassCounts(expect, w.Players, monthEnd);
                bool newDay = SameDate(w.Day, next);
                if (!newDay) {
                    EXPECT_TRUE(SameDate(w.Day, day)) << "SKAV.DAY holds " << DateText(w.Day);
                }
                // Never half a pass: every record shows the day's work not
                // run, or every record shows it run once.
                bool whole = counts[0] == Size.Roster - 1 || counts[1] == Size.Roster - 1;
                EXPECT_TRUE(whole) << "killed " << at.count() << " ms into the start, the records show "
                                   << CountsText(counts);
                // Where the day file and the records disagree, only the next
                // start can tell whether the work is done: that is checked
                // below.
                if (!newDay && counts[0] == Size.Roster - 1)
                    beforeWork++;
                else if (!newDay)
                    workWithoutDay++;
                else if (counts[1] == Size.Roster - 1)
                    dayStored++;
                else
                    dayWithoutWork++;
                killState = "killed " + std::to_string(at.count()) + " ms into the start, it left SKAV.DAY at " +
                            DateText(w.Day) + " and the records with " + CountsText(counts);
            }
        }
        if (!ended) {
            // The next start runs to the end.
            Session s;
            ASSERT_TRUE(StartVisit(s, dir, me, plan.StartTime));
            VisitOutcome out;
            SteadyClock::time_point t0 = SteadyClock::now();
            DriveVisit(s, me, plan, out);
            ASSERT_TRUE(out.Finished) << Short(out.Failure);
            if (i == 0) {
                typical = std::chrono::duration_cast<Ms>(SteadyClock::now() - t0);
                std::printf("a start with a new day and %d players takes %lld ms to the end of the visit\n",
                            Size.Roster, static_cast<long long>(typical.count()));
            }
        }
        // The day's work has now run once, and nothing of the killed
        // programs is left.
        std::vector<std::string> problems;
        WorldFiles w = ReadWorld(dir.Path, problems);
        for (const std::string& p : problems)
            ADD_FAILURE() << p;
        for (const std::string& name : w.Litter)
            if (reported.insert(name).second)
                ADD_FAILURE() << name << " is left after the next start ran to its end";
        ASSERT_TRUE(w.HasDay);
        EXPECT_TRUE(SameDate(w.Day, next)) << "SKAV.DAY holds " << DateText(w.Day);
        std::map<int, int> counts = PassCounts(expect, w.Players, monthEnd);
        if (counts[1] != Size.Roster - 1) {
            notOnce++;
            twice += counts[2] > 0;
            ADD_FAILURE() << "after the day's start ran to its end the records show " << CountsText(counts)
                          << (killState.empty() ? "" : "; " + killState);
        }
        // From here on the records as they are now are the expectation.
        expect = w.Players;
        day = next;
    }
    WatchStop(watch);
    std::printf("the roster's watcher looked %ld times, %ld of them found a fault\n", watch.Looks, watch.BadLooks);
    for (const std::string& f : watch.Faults)
        ADD_FAILURE() << "while the starts ran: " << f;
    std::printf("%d starts ended before the moment of their kill; the kills left: %d the old day and the records "
                "untouched, %d the old day and the records with the new day's work, %d the new day and its work, %d "
                "the new day without its work; %d left a temporary file of their own; %d days whose work did not "
                "run exactly once (%d of them twice)\n",
                lateKills, beforeWork, workWithoutDay, dayStored, dayWithoutWork, litterAtKill, notOnce, twice);
}

}  // namespace

int main(int argc, char** argv)
{
    return RunWithSizeOptions(argc, argv,
                              {Option("--visits", Size.Visits), Option("--passes", Size.Passes),
                               Option("--roster", Size.Roster), Option("--seed", Size.Seed)},
                              "[--visits=K] [--passes=P] [--roster=R] [--seed=S]");
}
