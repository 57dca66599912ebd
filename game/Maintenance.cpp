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

// The local notices of idle removal. They are collected while the Sea lock
// is held and shown once it is let go: a local screen that takes no output
// (a stopped terminal, a pipe nobody reads) must not keep the lock from the
// other nodes.
struct LocalNotice {
    uint8_t Fg;
    std::string Text;
};
std::vector<LocalNotice> HeldNotices;

void LocalLine(uint8_t fg, const std::string& text)
{
    HeldNotices.push_back(LocalNotice{fg, text});
}

void ShowHeldLocalNotices()
{
    if (LockHeld(SharedLock::Sea))
        return;
    std::vector<LocalNotice> notices;
    notices.swap(HeldNotices);
    for (const LocalNotice& n : notices) {
        DoorSetColour(0, n.Fg, 0);
        LocalWriteLn(n.Text);
    }
}

// The champion banner of the month that ends, for SKAVKING.SCO.
std::vector<std::string> MonthsBanner()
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
    return {lineA, lineB};
}


// What the start of a visit knows of the roster while it holds the Sea lock
// (see StartRosterBegin).
struct StartView {
    bool Active = false;
    bool Whole = false;           // a new day: Bytes is the roster
    std::string Bytes;
    int32_t Idle = 0;             // same day: players past the idle limit
    int32_t Found = -1;           // the caller's number after their removal
    PlayerRecord Caller;
};
StartView Start;

bool SameDate(const DayFile& stored, const ClockTime& now)
{
    return stored.Year == now.Year && stored.Month == now.Month && stored.Day == now.Day &&
           stored.DayOfWeek == now.DayOfWeek;
}

// The roster's bytes: the start's shared copy when there is one, else own
// filled from the file.
std::string& RosterBytes(std::string& own)
{
    if (std::string* shared = StartRosterBytes())
        return *shared;
    RosterReadRecords(ResolveName(RosterFileName), own);
    return own;
}

}  // namespace

void RefreshPlayer(PlayerRecord& r, bool monthOver)
{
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
    if (monthOver) {
        r.Gold = 500.0;
        r.Buried = 500.0;
        r.Guns = 5;
        r.Crew = 5;
    }
}

bool MonthEnds(int fromDay, int toDay)
{
    return toDay < fromDay || toDay == 1;
}

DayTurn DayTurnBetween(const DayFile& from, const DayFile& to)
{
    DayTurn turn;
    turn.Passed = from.Year != to.Year || from.Month != to.Month || from.Day != to.Day;
    turn.MonthOver = turn.Passed && MonthEnds(from.Day, to.Day);
    return turn;
}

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

void StartRosterBegin()
{
    ResetStartRoster();
    LockTake(SharedLock::Sea);
    Start.Active = true;
    ClockTime now;
    DoorNow(now);
    if (!PathExists(ResolveName(DayFileName)) || !SameDate(ReadDayFile(), now)) {
        RosterReadRecords(ResolveName(RosterFileName), Start.Bytes);
        Start.Whole = true;
        return;
    }
    RosterWalk walk;
    RosterWalkStart(ResolveName(RosterFileName), walk);
    while (const uint8_t* rec = RosterWalkRaw(walk)) {
        if (PeekDaysIdle(rec) > Game.IdleLimit) {
            Start.Idle++;
        } else if (Start.Found < 0 && PeekRealNameIs(rec, Door.UserName)) {
            Start.Found = walk.Number - Start.Idle;
            DecodePlayer(rec, Start.Caller);
        }
    }
}

void StartRosterEnd()
{
    if (!Start.Active)
        return;
    Start = StartView{};
    LockRelease(SharedLock::Sea);
    ShowHeldLocalNotices();
}

void ResetStartRoster()
{
    Start = StartView{};
    HeldNotices.clear();
}

std::string* StartRosterBytes()
{
    return Start.Active && Start.Whole ? &Start.Bytes : nullptr;
}

StartLookup StartRosterCaller(int32_t& recordNo, PlayerRecord& r)
{
    if (!Start.Active || Start.Whole)
        return StartLookup::Unknown;
    if (Start.Found < 0)
        return StartLookup::Absent;
    recordNo = Start.Found;
    r = Start.Caller;
    return StartLookup::Found;
}

int32_t StartRosterIdle()
{
    return Start.Active && !Start.Whole ? Start.Idle : -1;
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
    if (SameDate(stored, now))
        return;

    // Each record is decoded, refreshed and encoded in place, so the new
    // roster takes no more memory than the file.
    bool monthOver = MonthEnds(stored.Day, now.Day);
    NewDay next;
    std::string own;
    next.Roster.swap(RosterBytes(own));
    uint8_t* p = reinterpret_cast<uint8_t*>(next.Roster.data());
    size_t count = next.Roster.size() / PlayerRecordSize;
    PlayerRecord r;
    for (size_t i = 0; i < count; i++) {
        DecodePlayer(p + i * PlayerRecordSize, r);
        RefreshPlayer(r, monthOver);
        EncodePlayer(r, p + i * PlayerRecordSize);
    }
    if (monthOver)
        next.King = MonthsBanner();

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
    Game.NewDayRan = true;
    // The shared bytes are the file again.
    if (std::string* shared = StartRosterBytes())
        shared->swap(next.Roster);
}

namespace {

void RemoveIdleLocked()
{
    LockHolder sea(SharedLock::Sea);
    if (StartRosterIdle() == 0) {
        LocalLine(15, "0 users removed from game.");
        return;
    }
    std::string own;
    std::string& bytes = RosterBytes(own);
    int32_t removed = RosterDropRecords(bytes, [](const uint8_t* rec) {
        if (PeekDaysIdle(rec) <= Game.IdleLimit)
            return false;
        PlayerRecord r;
        DecodePlayer(rec, r);
        LocalLine(14, r.RealName.Str() + " being removed from game.");
        return true;
    });
    if (removed > 0)
        CHECK_IO(ReplaceFile(ResolveName(RosterFileName), bytes), ErrDiskWrite);
    LocalLine(15, std::to_string(removed) + " users removed from game.");
}

}  // namespace

void RemoveIdlePlayers()
{
    LocalLine(7, "Removing users who have not played in the last " + std::to_string(Game.IdleLimit) + " days.");
    RemoveIdleLocked();
    // Within the start's hold of the lock, StartRosterEnd shows them.
    ShowHeldLocalNotices();
}

void RemoveLeftoverFiles()
{
    LockHolder sea(SharedLock::Sea);
    LockHolder bulletin(SharedLock::Bulletin);
    LockHolder log(SharedLock::Log);
    RemoveStaleTemps({RosterFileName, ShipsFileName, DayFileName, KingFileName, Game.HighScoreName, LogFileName});
}
