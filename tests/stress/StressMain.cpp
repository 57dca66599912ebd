// Many nodes, one sea: the real skav on N nodes at once, all in one game
// folder, each node with its own caller's line, for many back-to-back
// visits in rounds. New players and returning ones, battles between players,
// treasure ships and gun trades; the game's clock moves from one day to the
// next and into a new month in the middle, and the last rounds are bursts of
// logins at the same moment. Then the folder is read back and checked.
//
//     skav_stress [--nodes=N] [--visits=V] [--roster=R] [--seed=S]
//
// V is the number of visits per node (at least 8). With R the roster starts
// with R players who never call, on the sea's northern edge: each new day's
// work then takes longer, and every one of them must come out of the run
// with one idle day per new day. Every node starts each
// round at the same moment: all of them wait at the title until the last one
// is there, then all press Enter together.
//
// The drop file's folder is one for all nodes (SKAV.CFG names one folder):
// the nodes take turns to write DORINFO1.DEF and start the program up to
// the title, by which time it has read the file.
//
// While they play, a watcher reads the roster every few milliseconds: every
// caller whose visit has reached the command prompt must have exactly one
// whole record at every look. In every fourth round of the first days, the
// nodes play in pairs: both nodes of a pair start the same new caller at the
// same moment, and he must end up with one record. In every fourth round
// from the fourth, the pairs meet on a square of their own: the first node's
// caller sits online at the prompt while the second node's caller attacks
// him, then he quits. A battle's loser stays
// sunk to the end of its day, whatever his own node writes afterwards: the
// roster is looked at between the days and at the end.
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "stress/Drive.h"
#include "stress/WorldCheck.h"

namespace {

struct StressSize {
    int Nodes = 4;
    int Visits = 30;
    int Roster = 0;  // players who never call, in the roster from the start
    unsigned Seed = 1;
};
StressSize Size;

// The game's days: two new days and a month's end in the middle, then the
// bursts on the last day (no new day there).
const DayFile PhaseDays[] = {DayOf(2026, 12, 30), DayOf(2026, 12, 31), DayOf(2027, 1, 1)};
constexpr int DayPhases = 3;
constexpr int BurstPhase = 3;

struct NodeRun {
    int Node = 0;
    std::vector<Caller> Callers;
    std::mt19937 Rng;
    // Per visit of a burst round: the caller's alias, when the visit
    // reached the command prompt.
    std::vector<std::string> BurstLogins;
    std::vector<std::string> Failures;
    int Visits = 0;
    int FinishedVisits = 0;
    int Battles = 0;
};

// Which phase a round belongs to: the first rounds split into the three
// days, the last `burst` rounds are bursts.
int PhaseOf(int round, int rounds, int burst)
{
    int dayRounds = rounds - burst;
    if (round >= dayRounds)
        return BurstPhase;
    return round * DayPhases / dayRounds;
}

// Rounds in which the nodes play in pairs (0 and 1, 2 and 3, ...) as one new
// caller: every fourth round of the days before the last.
bool TwinRound(int round, int phase)
{
    return phase < DayPhases - 1 && round % 4 == 2 && Size.Nodes >= 2;
}

// The caller both nodes of a pair play in a twin round: named after the
// pair's first node and the round.
Caller TwinCaller(int node, int round)
{
    return MakeCaller(node - node % 2, 10000 + round);
}

// Rounds in which the pairs meet: every fourth round from the fourth, in
// the days.
bool AmbushRound(int round, int phase)
{
    return phase < DayPhases && round > 0 && round % 4 == 0 && Size.Nodes >= 2;
}

// The pair's callers of those rounds: the first node's sits, the second
// node's attacks; both start on the pair's own square.
Caller AmbushCaller(int node)
{
    return MakeCaller(node, 20000);
}

// The pair's square: north of where new players start.
int16_t AmbushRow(int node)
{
    return static_cast<int16_t>(7 + node / 2 % 6);
}

VisitPlan PlanFor(NodeRun& n, int phase)
{
    VisitPlan plan;
    const DayFile& day = PhaseDays[phase == BurstPhase ? DayPhases - 1 : phase];
    plan.StartTime = ClockText(day.Year, day.Month, day.Day);
    if (phase == BurstPhase)
        return plan;  // a login and Q: the only line it logs is "logged in."
    std::uniform_int_distribution<int> count(1, 4), pick(0, 9);
    int k = count(n.Rng);
    for (int i = 0; i < k; i++) {
        int p = pick(n.Rng);
        // Mostly attacks: players that start on the same few squares meet.
        plan.Commands += p < 5 ? 'a' : p < 8 ? "nsew"[pick(n.Rng) % 4] : p < 9 ? 'g' : 'c';
    }
    plan.TakeTreasure = pick(n.Rng) < 3;
    plan.BuyGuns = pick(n.Rng) < 5;
    return plan;
}

Caller& PickCaller(NodeRun& n, int phase)
{
    std::vector<size_t> known;
    for (size_t i = 0; i < n.Callers.size(); i++)
        if (n.Callers[i].HasRecord)
            known.push_back(i);
    std::uniform_int_distribution<int> coin(0, 9);
    bool fresh = known.empty() || (phase != BurstPhase && coin(n.Rng) < 4);
    if (fresh) {
        n.Callers.push_back(MakeCaller(n.Node, static_cast<int>(n.Callers.size())));
        return n.Callers.back();
    }
    std::uniform_int_distribution<size_t> which(0, known.size() - 1);
    return n.Callers[known[which(n.Rng)]];
}

std::string Short(const std::string& text)
{
    return text.size() > 3000 ? text.substr(0, 3000) + "..." : text;
}

// The lines of the log written since `before` was read: the log keeps its
// last 100 lines, so the start of the log now is the end of the log then.
std::vector<std::string> WrittenSince(const std::vector<std::string>& before, const std::vector<std::string>& now)
{
    size_t keep = std::min(before.size(), now.size());
    for (; keep > 0; keep--)
        if (std::equal(now.begin(), now.begin() + static_cast<long>(keep), before.end() - static_cast<long>(keep)))
            break;
    return std::vector<std::string>(now.begin() + static_cast<long>(keep), now.end());
}

TEST(Stress, ManyNodesOneSea)
{
    ASSERT_GE(Size.Nodes, 1);
    ASSERT_GE(Size.Visits, 8) << "at least 8 visits per node";
    GameFolder dir;
    WriteConfig(dir);
    std::vector<PlayerRecord> idlers;
    for (int i = 0; i < Size.Roster; i++) {
        std::string id = std::to_string(i);
        PlayerRecord r = NewPlayer("Idle " + id, "Idler" + id, "Hulk " + id, 13, static_cast<int16_t>(1 + i % 13));
        r.DaysIdle = static_cast<int16_t>(i % 50);
        idlers.push_back(r);
    }
    std::vector<PlayerRecord> roster = idlers;
    for (int i = 0; i + 1 < Size.Nodes; i += 2) {
        for (int node : {i, i + 1}) {
            Caller c = AmbushCaller(node);
            PlayerRecord r = NewPlayer(c.RealName, c.Alias, c.Ship, AmbushRow(node), 9);
            if (node == i) {
                r.Crew = 0;  // the sitter: a strength of 1 against 15
                r.Guns = 0;
            } else {
                r.Crew = 10;
            }
            roster.push_back(r);
        }
    }
    if (!roster.empty()) {
        WritePlayers(dir, roster);
        DayFile before = DayOf(2026, 12, 29);
        WriteDayFile(dir, before);
    }
    const int rounds = Size.Visits;
    // The bursts write one line per visit; they stay well within the log's
    // 100 lines so that every one of them must still be there at the end.
    const int burst = std::max(1, std::min(rounds / 4, 90 / Size.Nodes));
    std::printf("%d nodes x %d visits (%d burst rounds), %d idle players, seed %u, folder %s\n", Size.Nodes, rounds,
                burst, Size.Roster, Size.Seed, dir.Path.c_str());

    std::vector<NodeRun> nodes(static_cast<size_t>(Size.Nodes));
    for (int i = 0; i < Size.Nodes; i++) {
        nodes[i].Node = i;
        nodes[i].Rng.seed(Size.Seed * 7919u + static_cast<unsigned>(i));
    }
    std::mutex dropFile;   // one DORINFO1.DEF for all nodes
    std::mutex shared;     // the battle bookkeeping across nodes
    std::map<std::string, int> foughtPhase;  // alias -> last phase of a battle
    std::map<std::string, int> foughtRound;  // alias -> last round of a battle
    std::vector<std::string> logBeforeBurst;
    std::mutex twinLock;
    std::map<std::string, int> twins;  // twin's real name -> visits that reached the prompt
    // Battles of each day, by the loser's alias: the visits that saw them.
    // At the end of each day every loser must still be sunk.
    std::map<std::string, std::vector<std::string>> sunk[DayPhases];
    std::vector<std::string> raisedFaults;
    int losers = 0;
    auto checkSunk = [&](int day, const std::vector<PlayerRecord>& players) {
        std::map<std::string, const PlayerRecord*> byAlias;
        for (const PlayerRecord& r : players)
            byAlias[r.Alias.Str()] = &r;
        losers += static_cast<int>(sunk[day].size());
        for (const auto& [alias, seen] : sunk[day]) {
            auto it = byAlias.find(alias);
            if (it != byAlias.end() && it->second->Afloat != 0)
                raisedFaults.push_back(alias + " lost a battle on " + DateText(PhaseDays[day]) +
                                       " but is afloat at the day's end (" + seen.back() + ", " +
                                       std::to_string(seen.size()) + " battle(s))");
        }
    };
    std::atomic<int> endedDay{0};
    std::barrier dayEnd(Size.Nodes, [&]() noexcept {
        std::vector<std::string> ignored;
        checkSunk(endedDay.load(), ReadWorld(dir.Path, ignored).Players);
    });
    RosterWatch watch;
    watch.IntervalMs = Size.Roster > 5000 ? 20 : 5;
    WatchStart(watch, dir.Path);
    std::barrier atTitle(Size.Nodes, [&]() noexcept {});
    std::barrier beforeBurst(Size.Nodes, [&]() noexcept {
        std::vector<std::string> ignored;
        logBeforeBurst = ReadWorld(dir.Path, ignored).Log;
    });

    auto runNode = [&](NodeRun& n) {
        for (int round = 0; round < rounds; round++) {
            int phase = PhaseOf(round, rounds, burst);
            if (phase == BurstPhase && PhaseOf(round - 1, rounds, burst) != BurstPhase)
                beforeBurst.arrive_and_wait();
            if (round > 0 && phase < DayPhases && phase != PhaseOf(round - 1, rounds, burst)) {
                endedDay = phase - 1;  // every node writes the same
                dayEnd.arrive_and_wait();
            }
            bool paired = n.Node % 2 == 1 || n.Node + 1 < Size.Nodes;
            bool twin = TwinRound(round, phase) && paired;
            bool ambush = AmbushRound(round, phase) && paired;
            Caller twinCaller = TwinCaller(n.Node, round);
            Caller ambushCaller = AmbushCaller(n.Node);
            Caller& c = twin ? twinCaller : ambush ? ambushCaller : PickCaller(n, phase);
            VisitPlan plan = twin || ambush ? VisitPlan{} : PlanFor(n, phase);
            if (twin || ambush)
                plan.StartTime = ClockText(PhaseDays[phase].Year, PhaseDays[phase].Month, PhaseDays[phase].Day);
            plan.Twin = twin;
            if (ambush)
                plan.Commands = n.Node % 2 == 0 ? "......." : "..a";
            Session s;
            VisitOutcome out;
            ::testing::AssertionResult started = ::testing::AssertionSuccess();
            {
                std::lock_guard<std::mutex> hold(dropFile);
                started = StartVisit(s, dir, c, plan.StartTime);
            }
            atTitle.arrive_and_wait();
            n.Visits++;
            if (!started) {
                c.Unfinished++;
                n.Failures.push_back("round " + std::to_string(round) + ", " + c.RealName +
                                     ": did not reach the title\n" + Short(started.message()));
                continue;
            }
            DriveVisit(s, c, plan, out, std::nullopt, &watch);
            if (out.ReachedPrompt)
                c.HasRecord = true;
            if (twin) {
                std::lock_guard<std::mutex> hold(twinLock);
                twins[c.RealName] += out.ReachedPrompt ? 1 : 0;
                n.FinishedVisits += out.Finished ? 1 : 0;
                if (!out.Finished)
                    n.Failures.push_back("round " + std::to_string(round) + ", twin " + c.RealName + ": " +
                                         Short(out.Failure));
                continue;
            }
            {
                std::lock_guard<std::mutex> hold(shared);
                int day = phase == BurstPhase ? DayPhases - 1 : phase;
                for (const Fight& f : out.Fights)
                    if (f.Result != 0)
                        sunk[day][f.Result > 0 ? f.Alias : c.Alias].push_back(
                            "round " + std::to_string(round) + ": " + c.Alias + " attacked " + f.Alias + " and " +
                            (f.Result > 0 ? "won" : "lost"));
            }
            if (!out.Fought.empty()) {
                std::lock_guard<std::mutex> hold(shared);
                n.Battles += static_cast<int>(out.Fought.size());
                foughtPhase[c.Alias] = phase;
                foughtRound[c.Alias] = round;
                for (const std::string& alias : out.Fought) {
                    foughtPhase[alias] = phase;
                    foughtRound[alias] = round;
                }
            }
            if (out.Finished) {
                n.FinishedVisits++;
                c.Finished++;
                c.LastPhase = phase == BurstPhase ? DayPhases - 1 : phase;
                c.LastRound = round;
                c.X = out.X;
                c.Y = out.Y;
                if (phase == BurstPhase)
                    n.BurstLogins.push_back(c.Alias);
            } else {
                c.Unfinished++;
                if (phase == BurstPhase && out.ReachedPrompt)
                    n.BurstLogins.push_back(c.Alias);
                n.Failures.push_back("round " + std::to_string(round) + ", " + c.RealName + ": " +
                                     Short(out.Failure));
            }
        }
    };
    std::vector<std::thread> threads;
    for (NodeRun& n : nodes)
        threads.emplace_back(runNode, std::ref(n));
    for (std::thread& t : threads)
        t.join();
    WatchStop(watch);
    std::printf("the roster's watcher looked %ld times, %ld of them found a fault\n", watch.Looks, watch.BadLooks);
    for (const std::string& f : watch.Faults)
        ADD_FAILURE() << "while the nodes played: " << f;
    EXPECT_GT(watch.Looks, 0);

    // Every visit ended through Q.
    int visits = 0, finished = 0, battles = 0;
    for (const NodeRun& n : nodes) {
        visits += n.Visits;
        finished += n.FinishedVisits;
        battles += n.Battles;
        for (size_t i = 0; i < n.Failures.size() && i < 3; i++)
            ADD_FAILURE() << "node " << n.Node + 1 << ", " << n.Failures[i];
    }
    std::printf("%d visits, %d ended through Q, %d battles between players\n", visits, finished, battles);
    EXPECT_EQ(finished, visits) << "visits that did not end through Q";

    std::vector<std::string> problems;
    WorldFiles w = ReadWorld(dir.Path, problems);
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    EXPECT_TRUE(w.Litter.empty()) << "temporary files left: " << w.Litter.size() << ", such as " << w.Litter[0];
    ASSERT_TRUE(w.HasDay);
    EXPECT_TRUE(SameDate(w.Day, PhaseDays[DayPhases - 1])) << "SKAV.DAY holds " << DateText(w.Day);

    // One record per caller, and no name twice.
    std::map<std::string, std::vector<const PlayerRecord*>> byName;
    std::map<std::string, int> aliases, ships;
    for (const PlayerRecord& r : w.Players) {
        byName[r.RealName.Str()].push_back(&r);
        aliases[r.Alias.Str()]++;
        ships[r.ShipName.Str()]++;
    }
    for (const auto& [name, n] : aliases)
        EXPECT_EQ(n, 1) << "alias " << name << " is held by " << n << " records";
    for (const auto& [name, n] : ships)
        EXPECT_EQ(n, 1) << "ship's name " << name << " is held by " << n << " records";
    std::set<std::string> known;
    for (int i = 0; i < Size.Nodes - Size.Nodes % 2; i++)
        known.insert(AmbushCaller(i).RealName);
    // The same new caller on two nodes at once: one record, or none when
    // neither visit reached the prompt.
    int twinDoubled = 0, twinVisits = 0;
    for (const auto& [name, reachedPrompt] : twins) {
        known.insert(name);
        twinVisits += reachedPrompt;
        size_t n = byName.count(name) ? byName[name].size() : 0;
        if (n > 1 || (reachedPrompt > 0 && n != 1)) {
            twinDoubled++;
            ADD_FAILURE() << name << " started on two nodes at once and has " << n << " records";
        }
    }
    std::printf("%zu callers started on two nodes at once (%d visits reached the prompt): %d with other than one "
                "record\n",
                twins.size(), twinVisits, twinDoubled);
    // The losers of each day's battles were still sunk at its end: no later
    // save of their own node floated them again.
    checkSunk(DayPhases - 1, w.Players);
    for (const std::string& f : raisedFaults)
        ADD_FAILURE() << f;
    std::printf("%d battles' losers over the days: %zu of them afloat again at the day's end\n", losers,
                raisedFaults.size());
    int lost = 0, doubled = 0, wrongPlace = 0, wrongIdle = 0, noMonth = 0, callers = 0;
    for (const NodeRun& n : nodes) {
        for (const Caller& c : n.Callers) {
            known.insert(c.RealName);
            if (!c.HasRecord)
                continue;
            callers++;
            auto it = byName.find(c.RealName);
            if (it == byName.end()) {
                if (c.Finished > 0) {
                    lost++;
                    ADD_FAILURE() << c.RealName << " finished " << c.Finished << " visit(s) but has no record";
                }
                continue;
            }
            if (it->second.size() != 1) {
                doubled++;
                ADD_FAILURE() << c.RealName << " has " << it->second.size() << " records";
            }
            const PlayerRecord& r = *it->second.front();
            EXPECT_EQ(r.Alias.Str(), c.Alias) << c.RealName << "'s record carries another caller's names";
            EXPECT_EQ(r.ShipName.Str(), c.Ship) << c.RealName << "'s record carries another caller's names";
            if (c.Finished == 0 || c.Unfinished > 0)
                continue;  // the caller's last state is not known
            // The last visit's position was saved at its end; nothing but
            // the caller himself moves his ship.
            auto fought = foughtRound.find(c.Alias);
            bool sameRound = fought != foughtRound.end() && fought->second == c.LastRound;
            if (r.XLoc != c.X || r.YLoc != c.Y) {
                wrongPlace++;
                ADD_FAILURE() << c.RealName << " left the game at " << c.X << "," << c.Y << " but the record says "
                              << r.XLoc << "," << r.YLoc
                              << (sameRound ? " (a battle in the round of that visit wrote it too)" : "");
            }
            // Each new day after the last visit counts one idle day.
            int expectIdle = DayPhases - 1 - c.LastPhase;
            if (r.DaysIdle != expectIdle) {
                wrongIdle++;
                ADD_FAILURE() << c.RealName << " last played on " << DateText(PhaseDays[c.LastPhase])
                              << ": DaysIdle should be " << expectIdle << " (one per new day since), is "
                              << r.DaysIdle << (sameRound ? " (a battle in the round of that visit wrote it too)" : "");
            }
            // The new month reset the fortunes of everyone who did not play
            // or fight after it.
            auto f = foughtPhase.find(c.Alias);
            bool foughtLater = f != foughtPhase.end() && f->second >= DayPhases - 1;
            if (c.LastPhase < DayPhases - 1 && !foughtLater &&
                (r.Gold != 500 || r.Buried != 500 || r.Guns != 5 || r.Crew != 5)) {
                noMonth++;
                ADD_FAILURE() << c.RealName << " did not play in the new month, but the record holds gold "
                              << r.Gold << ", buried " << r.Buried << ", guns " << r.Guns << ", crew " << r.Crew;
            }
        }
    }
    // The players who never called: each still there once, one idle day
    // more for each new day, and the new month's fortune unless a battle
    // after it changed theirs.
    int idleLost = 0, idleWrong = 0;
    for (const PlayerRecord& was : idlers) {
        std::string name = was.RealName.Str();
        known.insert(name);
        auto it = byName.find(name);
        if (it == byName.end() || it->second.size() != 1) {
            idleLost++;
            ADD_FAILURE() << name << " never called, and has " << (it == byName.end() ? 0 : it->second.size())
                          << " records";
            continue;
        }
        const PlayerRecord& r = *it->second.front();
        auto f = foughtPhase.find(was.Alias.Str());
        bool foughtLater = f != foughtPhase.end() && f->second >= DayPhases - 1;
        bool idleRight = r.DaysIdle == was.DaysIdle + DayPhases;
        bool monthRight = foughtLater || (r.Gold == 500 && r.Buried == 500 && r.Guns == 5 && r.Crew == 5);
        if (!idleRight || !monthRight || r.XLoc != was.XLoc || r.YLoc != was.YLoc) {
            idleWrong++;
            if (idleWrong <= 10)
                ADD_FAILURE() << name << " never called: DaysIdle should be " << was.DaysIdle + DayPhases << ", is "
                              << r.DaysIdle << "; position " << r.XLoc << "," << r.YLoc << "; gold " << r.Gold
                              << ", buried " << r.Buried << ", guns " << r.Guns << ", crew " << r.Crew;
        }
    }
    if (!idlers.empty())
        std::printf("%zu players who never called: %d lost or doubled, %d with a wrong idle count, position or "
                    "month's reset\n",
                    idlers.size(), idleLost, idleWrong);
    for (const auto& [name, recs] : byName)
        EXPECT_TRUE(known.count(name)) << "a record for " << name << ", who never called";
    std::printf("%zu records for %d callers: %d lost, %d doubled, %d at a stale position, %d with a wrong idle count, "
                "%d missing the month's reset\n",
                w.Players.size(), callers, lost, doubled, wrongPlace, wrongIdle, noMonth);

    // Every login of the bursts is in the log, once per visit.
    std::map<std::string, int> expected, logged;
    for (const NodeRun& n : nodes)
        for (const std::string& alias : n.BurstLogins)
            expected[alias]++;
    int expectedLines = 0, missing = 0;
    for (const auto& [alias, k] : expected)
        expectedLines += k;
    for (const std::string& line : WrittenSince(logBeforeBurst, w.Log)) {
        size_t end = line.rfind(" logged in.");
        if (end != std::string::npos && end + 11 == line.size() && line.size() > 8)
            logged[line.substr(8, end - 8)]++;
    }
    for (const auto& [alias, k] : expected) {
        int got = logged.count(alias) ? logged[alias] : 0;
        if (got < k)
            missing += k - got;
        EXPECT_EQ(got, k) << "\"" << alias << " logged in.\" lines of the bursts";
    }
    std::printf("bursts: %d logins, %d of their lines missing from the log\n", expectedLines, missing);
}

}  // namespace

int main(int argc, char** argv)
{
    return RunWithSizeOptions(argc, argv,
                              {Option("--nodes", Size.Nodes), Option("--visits", Size.Visits),
                               Option("--roster", Size.Roster), Option("--seed", Size.Seed)},
                              "[--nodes=N] [--visits=V] [--roster=R] [--seed=S]");
}
