// The game's day: the first start on a new date refreshes every player,
// rolls the month over with its champion, re-seeds the treasure ships and the
// Armada and stores the date in SKAV.DAY. Idle players are removed at every
// start.
//
// Both passes hold the Sea lock from their first read of the roster to its
// rename, so no other node's write falls in between. The new day re-reads
// SKAV.DAY under the lock: only the node that still sees yesterday runs it,
// and it commits roster, ships, banner and date as one (CommitNewDay), so a
// kill leaves the day either not run or run once.
#include <cerrno>

#include "game/Game.h"

namespace {

std::string Chars(const std::string& line, size_t from, size_t to)
{
    if (line.size() < from)
        return "";
    return line.substr(from - 1, to - from + 1);
}

void LocalLine(uint8_t fg, const std::string& text)
{
    DoorSetColour(0, fg, 0);
    LocalWriteLn(text);
}

// The champion banner of the month that ends, for SKAVKING.SCO, and every
// fortune reset.
std::vector<std::string> RollMonthOver(std::vector<PlayerRecord>& all)
{
    std::string lineA = "                    <<<               None             >>>";
    std::string lineB = std::string(21, ' ') + "\\\\\\" + std::string(15, ' ') + "$0" + std::string(13, ' ') + "///";
    std::string king = ResolveName(KingFileName);
    if (PathExists(king)) {
        // Without a bulletin there is no champion to name: the banner stays
        // at "None".
        std::vector<std::string> bulletin;
        if (ReadTextFile(ResolveName(Game.HighScoreName), bulletin))
            ChampionBanner(bulletin.size() >= 6 ? bulletin[5] : std::string(), lineA, lineB);
    }
    for (PlayerRecord& r : all) {
        r.Gold = 500.0;
        r.Buried = 500.0;
        r.Guns = 5;
        r.Crew = 5;
    }
    return {lineA, lineB};
}

}  // namespace

void ChampionBanner(const std::string& line6, std::string& lineA, std::string& lineB)
{
    std::string line = line6.size() > 255 ? line6.substr(0, 255) : line6;
    std::string score = "$" + Chars(line, 48, 62);
    while (score.size() < 20)
        score = " " + score + " ";
    std::string name = Chars(line, 26, 45);
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    if (name.size() % 2 == 0)
        name += ' ';
    while (name.size() < 20)
        name = " " + name + " ";
    lineA = std::string(20, ' ') + "<<<" + std::string(6, ' ') + name + std::string(5, ' ') + ">>>";
    lineB = std::string(21, ' ') + "\\\\\\" + std::string(5, ' ') + score + std::string(5, ' ') + "///";
}

void DailyMaintenance()
{
    ClockTime now;
    DoorNow(now);
    LockHolder sea(SharedLock::Sea);
    if (!PathExists(ResolveName(DayFileName))) {
        DayFile fresh;
        fresh.Year = now.Year;
        fresh.Month = now.Month;
        fresh.Day = now.Day - 1;
        fresh.DayOfWeek = now.DayOfWeek;
        fresh.ArmadaX = 13;
        fresh.ArmadaY = 13;
        WriteDayFile(fresh);
    }
    DayFile stored = ReadDayFile();
    Game.Armada = SeaPos{stored.ArmadaX, stored.ArmadaY};
    if (stored.Year == now.Year && stored.Month == now.Month && stored.Day == now.Day &&
        stored.DayOfWeek == now.DayOfWeek)
        return;

    NewDay next;
    RosterReadAll(ResolveName(RosterFileName), next.Roster);
    for (PlayerRecord& r : next.Roster) {
        r.Afloat = 1;
        r.TurnsLeft = static_cast<uint16_t>(Game.Config.TurnsPerDay);
        r.DaysIdle = static_cast<int16_t>(r.DaysIdle + 1);
        LotteryMark(r) = '-';
        if (r.Gold == 0) {
            if (r.Buried <= 500) {
                r.Gold = 500;
                r.Buried = 0;
            } else {
                r.Gold = 500;
                r.Buried -= 500;
            }
        }
    }
    if (now.Day < stored.Day || now.Day == 1)
        next.King = RollMonthOver(next.Roster);

    // The header goes in before the commit; it is written once per date, so
    // a pass cut short and run again does not repeat it.
    LogEvent("DATE");
    PlaceArmada();
    PlaceTreasureShips();
    next.Ships = Game.Ships;
    next.Day.Year = now.Year;
    next.Day.Month = now.Month;
    next.Day.Day = now.Day;
    next.Day.DayOfWeek = now.DayOfWeek;
    next.Day.ArmadaX = Game.Armada.XLoc;
    next.Day.ArmadaY = Game.Armada.YLoc;
    CommitNewDay(next);
}

void RemoveIdlePlayers()
{
    LocalLine(7, "Removing users who have not played in the last " + std::to_string(Game.IdleLimit) + " days.");
    LockHolder sea(SharedLock::Sea);
    std::string roster = ResolveName(RosterFileName);
    std::vector<PlayerRecord> all;
    RosterReadAll(roster, all);
    // Compacted in place: a full roster is held once, not twice.
    size_t kept = 0;
    int removed = 0;
    for (size_t i = 0; i < all.size(); i++) {
        if (all[i].DaysIdle > Game.IdleLimit) {
            LocalLine(14, all[i].RealName.Str() + " being removed from game.");
            removed++;
        } else {
            if (kept != i)
                all[kept] = all[i];
            kept++;
        }
    }
    if (removed > 0) {
        all.resize(kept);
        RosterReplace(roster, all);
    }
    LocalLine(15, std::to_string(removed) + " users removed from game.");
}

void RemoveLeftoverFiles()
{
    {
        LockHolder sea(SharedLock::Sea);
        for (const char* name : {RosterFileName, ShipsFileName, DayFileName, KingFileName})
            RemoveStaleTemps(name);
    }
    {
        LockHolder bulletin(SharedLock::Bulletin);
        RemoveStaleTemps(Game.HighScoreName);
    }
    LockHolder log(SharedLock::Log);
    RemoveStaleTemps(LogFileName);
}
