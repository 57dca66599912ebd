// Driving one visit: the questions of the game and the caller's answers.
#include "stress/Drive.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

enum class Ask {
    Command,
    Return,
    Lottery,
    Alias,
    Ship,
    Taken,
    Treasure,
    HighScore,
    AttackPlayer,
    Guns,
    Crew,
    HowMany,
    More,
    Island,
    Cheat,
};

struct AskText {
    Ask What;
    const char* Text;
};

// What the game asks, as it stands in the bytes sent to the caller. The
// first one to appear in the output since the last key is the question now
// waiting: the game writes nothing more until it has its answer.
const AskText Questions[] = {
    {Ask::Command, "Your command:"},
    {Ask::Return, "Press <RETURN> to continue."},
    {Ask::Lottery, "Would you like to play the lottery? y/N"},
    {Ask::Alias, "Enter an alias: "},
    {Ask::Ship, "Please name your ship: "},
    {Ask::Taken, "already been taken, mate!"},
    {Ask::Taken, "be already taken!"},
    {Ask::Treasure, "Attack treasure ship bearing"},
    {Ask::HighScore, "Want to see the high score list? (y/N)"},
    {Ask::AttackPlayer, "? (y/N) "},
    {Ask::Guns, "Do you wish to (B)uy or (S)ell guns? :"},
    {Ask::Crew, "Do you wish to (H)ire or (F)ire crew members? :"},
    {Ask::HowMany, "How many "},
    {Ask::More, "More? (Y,n)"},
    {Ask::Island, "(L)eave the island? :"},
    {Ask::Cheat, "Do you want to cheat?"},
};

char Letters(int n)
{
    return static_cast<char>('A' + n % 26);
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string Proper(const std::string& s)
{
    std::string out = s;
    for (size_t i = 0; i < out.size(); i++) {
        bool start = i == 0 || out[i - 1] == ' ';
        if (!start && out[i] >= 'A' && out[i] <= 'Z')
            out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
}

// Kills the program; true when the kill is what ended it. A program that
// had already ended on its own is not counted as killed: its exit code
// stands in the session.
bool KillNow(Session& s, VisitOutcome& out)
{
    if (s.Running)
        kill(-s.Pid, SIGKILL);
    ::testing::AssertionResult ended = WaitExit(s);
    if (!ended)
        out.Failure = "the killed program did not end\n" + std::string(ended.message());
    out.Killed = ended && s.Signal == SIGKILL;
    return out.Killed;
}

// Kills the program at the moment of the plan. One that had ended before it
// ended on its own while a question was awaited: a failure.
void KillAtMoment(Session& s, VisitOutcome& out)
{
    if (!KillNow(s, out) && out.Failure.empty())
        out.Failure = "the program ended before the moment of its kill, exit code " + std::to_string(s.ExitCode) +
                      "\n" + Describe(s);
}

// Waits for the next question in what the caller received from `from` on.
// False when the program ended first, the time ran out, or killAt came (the
// program is then killed).
bool NextQuestion(Session& s, size_t from, Ask& what, size_t& at, size_t& end, VisitOutcome& out,
                  const std::optional<SteadyTime>& killAt)
{
    auto found = [&] {
        std::string_view fresh = std::string_view(s.Caller.Raw).substr(std::min(from, s.Caller.Raw.size()));
        size_t best = std::string_view::npos;
        for (const AskText& q : Questions) {
            size_t p = fresh.find(q.Text);
            if (p < best) {
                best = p;
                what = q.What;
                end = from + p + std::string_view(q.Text).size();
            }
        }
        at = from + best;
        return best != std::string_view::npos;
    };
    for (;;) {
        std::chrono::milliseconds limit = DefaultWait * 2;
        bool killing = false;
        if (killAt) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*killAt - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                KillAtMoment(s, out);
                return false;
            }
            if (left < limit) {
                limit = left;
                killing = true;
            }
        }
        ::testing::AssertionResult r = WaitUntil(s, found, "the game's next question", limit);
        if (r)
            return true;
        if (killing && s.Running)
            continue;  // the moment of the kill has come
        if (!s.Running && out.Failure.empty())
            out.Failure = r.message();
        if (s.Running && out.Failure.empty()) {
            out.Failure = r.message();
            KillNow(s, out);
            out.Killed = false;
        }
        return false;
    }
}

// The panel's position in the ANSI frame: "x,y" from row 13, column 13.
void ReadPosition(const Session& s, VisitOutcome& out)
{
    std::string text = TextAt(s.Caller, 13, 13, 8);
    int x = 0, y = 0;
    if (std::sscanf(text.c_str(), "%d,%d", &x, &y) == 2) {
        out.X = static_cast<int16_t>(x);
        out.Y = static_cast<int16_t>(y);
    }
}

}  // namespace

Caller MakeCaller(int node, int k)
{
    Caller c;
    c.Node = node;
    c.First = std::string("N") + Letters(node / 26) + Letters(node);
    c.Last = std::string("K") + Letters(k / (26 * 26)) + Letters(k / 26) + Letters(k);
    c.RealName = Proper(c.First) + " " + Proper(c.Last);
    c.Alias = Proper(c.First + c.Last);
    c.Ship = "Brig " + c.Alias;
    return c;
}

::testing::AssertionResult StartVisit(Session& s, const GameFolder& dir, const Caller& c, const std::string& startTime)
{
    Dorinfo d;
    d.First = Upper(c.First);
    d.Last = Upper(c.Last);
    WriteDorinfo(dir, d);
    Launch how = CallerSkav({"/N"});
    how.StartTime = startTime;
    // A program minute lasts six real seconds: the pauses of a battle pass
    // quickly, and a visit still stays within one minute of its day.
    how.Speed = 10;
    return StartToTitle(s, dir, how);
}

namespace {

// How a battle ended, from what the caller was shown between the answer
// to its question and the next question.
int BattleResult(const Session& s, size_t from, size_t to)
{
    std::string_view shown = std::string_view(s.Caller.Raw).substr(from, to > from ? to - from : 0);
    if (shown.find("We won!") != std::string_view::npos)
        return 1;
    if (shown.find("They won!") != std::string_view::npos)
        return -1;
    return 0;
}

}  // namespace

void DriveVisit(Session& s, const Caller& c, const VisitPlan& plan, VisitOutcome& out,
                std::optional<SteadyTime> killAt, RosterWatch* watch)
{
    size_t mark = s.Caller.Raw.size();
    Type(s, Side::Caller, "\r");
    size_t next = 0;
    bool shipTyped = false;
    std::string suffix;    // a twin's names after a refusal
    size_t fightFrom = 0;  // where the last battle's results begin
    for (;;) {
        Ask what = Ask::Command;
        size_t at = 0;
        // The next question is looked for after the end of this one: typed
        // ahead, an answer may let the game ask more before it is seen.
        bool asked = NextQuestion(s, mark, what, at, mark, out, killAt);
        if (!out.Fights.empty() && out.Fights.back().Result == 0)
            out.Fights.back().Result = BattleResult(s, fightFrom, asked ? at : s.Caller.Raw.size());
        if (!asked)
            return;
        switch (what) {
        case Ask::Command:
            if (!out.ReachedPrompt) {
                if (watch)
                    WatchReached(*watch, c.RealName);
                out.PromptAt = std::chrono::steady_clock::now();
                if (plan.KillAfterPromptMs >= 0)
                    killAt = out.PromptAt + std::chrono::milliseconds(plan.KillAfterPromptMs);
            }
            out.ReachedPrompt = true;
            // '.': the caller sits at the prompt a while, online.
            for (; next < plan.Commands.size() && plan.Commands[next] == '.'; next++)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (next < plan.Commands.size()) {
                Type(s, Side::Caller, std::string(1, plan.Commands[next++]));
            } else {
                ReadPosition(s, out);
                Type(s, Side::Caller, "q");
            }
            break;
        case Ask::Return:
            Type(s, Side::Caller, "\r");
            break;
        case Ask::Lottery:
        case Ask::More:
        case Ask::Cheat:
            Type(s, Side::Caller, "n");
            break;
        case Ask::Alias:
            TypeLine(s, Side::Caller, c.Alias + suffix);
            if (plan.Twin)
                break;
            // The ship's name is typed ahead with the alias: new players
            // who start together then reach the roster together.
            TypeLine(s, Side::Caller, c.Ship);
            shipTyped = true;
            break;
        case Ask::Ship:
            if (!shipTyped)
                TypeLine(s, Side::Caller, c.Ship + suffix);
            shipTyped = false;
            break;
        case Ask::Taken:
            if (plan.Twin) {
                // His own record, made by his twin meanwhile.
                suffix += "X";
                break;
            }
            // Each caller's names are his own: another record holds them.
            out.Failure = "the game refused " + c.RealName + "'s own alias or ship's name as taken\n" + Describe(s);
            KillNow(s, out);
            out.Killed = false;
            return;
        case Ask::Treasure:
            Type(s, Side::Caller, plan.TakeTreasure ? "y" : "n");
            break;
        case Ask::AttackPlayer: {
            std::string_view raw = s.Caller.Raw;
            size_t attack = raw.rfind("Attack ", at);
            if (attack != std::string_view::npos && attack + 7 <= at) {
                out.Fought.emplace_back(raw.substr(attack + 7, at - attack - 7));
                out.Fights.push_back(Fight{out.Fought.back(), 0});
                fightFrom = mark;
            }
            Type(s, Side::Caller, "y");
            break;
        }
        case Ask::Guns:
            Type(s, Side::Caller, plan.BuyGuns ? "b" : "s");
            break;
        case Ask::Crew:
            Type(s, Side::Caller, "h");
            break;
        case Ask::HowMany:
            TypeLine(s, Side::Caller, "1");
            break;
        case Ask::Island:
            Type(s, Side::Caller, "l");
            break;
        case Ask::HighScore: {
            Type(s, Side::Caller, "n");
            std::chrono::milliseconds limit = DefaultWait * 2;
            bool killing = false;
            if (killAt) {
                auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*killAt - std::chrono::steady_clock::now());
                if (left < limit) {
                    limit = std::max(std::chrono::milliseconds(0), left);
                    killing = true;
                }
            }
            ::testing::AssertionResult ended = WaitExit(s, limit);
            if (!ended && s.Running) {
                // The wait ended at the moment of the kill (give or take the
                // part of a millisecond that the time limit drops). A
                // program that ended meanwhile finished its visit.
                if (killing) {
                    if (!KillNow(s, out) && out.Failure.empty()) {
                        out.Finished = s.ExitCode == 0 && s.Signal == 0;
                        if (!out.Finished)
                            out.Failure = "the visit ended with exit code " + std::to_string(s.ExitCode) + "\n" +
                                          Describe(s);
                    }
                    return;
                }
                out.Failure = ended.message();
                KillNow(s, out);
                out.Killed = false;
                return;
            }
            out.Finished = s.ExitCode == 0 && s.Signal == 0;
            if (!out.Finished)
                out.Failure = "the visit ended with exit code " + std::to_string(s.ExitCode) + "\n" + Describe(s);
            return;
        }
        }
    }
}

int RunWithSizeOptions(int argc, char** argv, const std::vector<SizeOption>& options, const char* usage)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool known = false;
        for (const SizeOption& o : options) {
            std::string prefix = std::string(o.Name) + "=";
            if (a.rfind(prefix, 0) == 0) {
                o.Store(std::strtol(a.c_str() + prefix.size(), nullptr, 10));
                known = true;
                break;
            }
        }
        if (!known) {
            std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
