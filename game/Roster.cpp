// The player roster SKAV.USR: finding the caller, the new-player dialogue,
// and every write of a player's record.
//
// Every write holds the Sea lock from the read that finds the record to the
// write itself. A new player is appended only after the name, the alias and
// the ship's name are looked up again under the lock: a caller who started
// on two nodes at once gets one record, two callers get two, and an alias
// or ship's name taken meanwhile on another node is asked for again. The
// dialogue itself runs without the lock. A kill leaves the roster with or
// without the whole record (one write of 120 bytes; a cut-short tail is not
// counted and is overwritten by the next append).
//
// The caller's record is kept in memory for the visit, while other nodes
// (a battle, the new day, the editor) change it on disk. A save therefore
// never writes the copy back whole: under the Sea lock it reads the record
// as it stands now and lays the caller's own changes over it, a three-way
// merge against the base, the record as this node last read or wrote it
// (MergePlayer). Fields he did not change take the record's value now;
// fields only he changed take his. Where both sides changed a field:
//   - amounts (Gold, Buried, Guns, Crew, TurnsLeft) take both changes, the
//     record's value now plus his change, held within the game's limits
//     (never below 0; guns and crew at most 10 unless a side already holds
//     more; turns within 16 bits);
//   - states (Afloat, the position, each mark of Flags, the names,
//     DaysIdle) take the later event, which is the caller's: the file's was
//     written before this save.
// When a new day ran in between (SKAV.DAY's date moved since the base was
// read), the day's work is first applied to both the base and his copy, so
// the refill, the refloat and the month's reset stand and only what he did
// on top of them is laid over. After the write, the merged record is both
// his copy and the next base. A record that is gone is appended again as
// his copy.
#include <algorithm>
#include <cerrno>

#include "game/Game.h"

namespace {

std::string RosterName()
{
    return ResolveName(RosterFileName);
}

// What one walk of the roster finds of a new player's names: the first
// record carrying his real name (At, -1 for none), and whether his alias or
// his ship's name is somebody's already.
struct NameScan {
    int32_t At = -1;
    PlayerRecord Found;
    bool AliasTaken = false;
    bool ShipTaken = false;
};

NameScan ScanNames(const PlayerRecord& p)
{
    NameScan scan;
    RosterWalk walk;
    RosterWalkStart(RosterName(), walk);
    PlayerRecord r;
    while (RosterWalkNext(walk, r)) {
        if (scan.At < 0 && r.RealName.View() == p.RealName.View()) {
            scan.At = walk.Number;
            scan.Found = r;
        }
        scan.AliasTaken = scan.AliasTaken || r.Alias.View() == p.Alias.View();
        scan.ShipTaken = scan.ShipTaken || r.ShipName.View() == p.ShipName.View();
    }
    return scan;
}

// Reads a name for the dialogue: upper-cased as typed, at most 20
// characters, an empty line read again. A name holding a control character
// would break the one-line files it goes into, so it is asked for again.
std::string AskName(const std::string& prompt)
{
    DoorWrite(0, 14, 0, prompt);
    for (;;) {
        std::string line = DoorReadLine("", 1, 20);
        if (line.empty())
            continue;
        if (NameIsPrintable(line))
            return line;
        DoorWrite(0, 14, 0, prompt);
    }
}

}  // namespace

bool NameIsPrintable(const std::string& name)
{
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
            return false;
    return true;
}

std::string ShownName(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
            c = '?';
    return out;
}

void OpenRoster()
{
    CHECK_IO(EnsureFile(RosterName()), ErrDiskWrite);
}

namespace {

// Looks the caller up under the Sea lock: the start's walk answers when it
// has seen the roster, the start's bytes are searched when it holds them,
// and otherwise the roster is walked.
bool LookUpCaller()
{
    LockHolder sea(SharedLock::Sea);
    StartLookup known = StartRosterCaller(Game.RecordNo, Game.Player);
    if (known != StartLookup::Unknown)
        return known == StartLookup::Found;
    if (const std::string* bytes = StartRosterBytes()) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes->data());
        size_t count = bytes->size() / PlayerRecordSize;
        for (size_t i = 0; i < count; i++) {
            const uint8_t* rec = p + i * PlayerRecordSize;
            if (PeekRealNameIs(rec, Door.UserName)) {
                Game.RecordNo = static_cast<int32_t>(i);
                DecodePlayer(rec, Game.Player);
                return true;
            }
        }
        return false;
    }
    Game.RecordNo = -1;
    return ReadPlayerNow(Game.RecordNo, Door.UserName, Game.Player);
}

}  // namespace

void FindPlayer()
{
    if (LookUpCaller())
        return;
    // The dialogue runs without the lock.
    StartRosterEnd();
    CreatePlayer();
}

namespace {

void AskAlias(PlayerRecord& p)
{
    for (;;) {
        p.Alias.Set(ProperCase(AskName("Enter an alias: ")));
        DoorNewLine();
        RandomSeedFromClock();
        p.XLoc = static_cast<int16_t>(Random(5) + 1);
        p.YLoc = static_cast<int16_t>(Random(5) + 1);
        if (!ScanNames(p).AliasTaken)
            return;
        DoorNewLine();
        DoorWriteLn(0, 14, 0, "Hey! That name has already been taken, mate!");
        DoorNewLine();
    }
}

void AskShipName(PlayerRecord& p)
{
    for (;;) {
        std::string ship = ProperCase(AskName("Please name your ship: "));
        if (ship.starts_with("The "))
            ship = ship.substr(4);
        p.ShipName.Set(ship);
        if (!ScanNames(p).ShipTaken)
            return;
        DoorNewLine();
        DoorWriteLn(0, 14, 0, "Argh! Shiver me timbers,mate! That name be already taken!");
        DoorNewLine();
    }
}

// Under the Sea lock: the caller's record when another node has made it
// meanwhile, else the new record appended, unless its alias or ship's name
// has been taken meanwhile (false then, with the reason).
bool AppendNewPlayer(PlayerRecord& p, bool& aliasTaken, bool& shipTaken)
{
    LockHolder sea(SharedLock::Sea);
    NameScan scan = ScanNames(p);
    if (scan.At >= 0) {
        Game.RecordNo = scan.At;
        p = scan.Found;
        return true;
    }
    aliasTaken = scan.AliasTaken;
    shipTaken = scan.ShipTaken;
    if (aliasTaken || shipTaken)
        return false;
    Game.RecordNo = RosterAppend(RosterName(), p);
    LogEvent("*");
    return true;
}

}  // namespace

void CreatePlayer()
{
    PlayerRecord& p = Game.Player;
    p = PlayerRecord{};
    p.RealName.Set(Door.UserName);
    p.Guns = 5;
    p.Buried = 500.0;
    p.Gold = 500.0;
    p.Crew = 5;
    p.Afloat = 1;
    p.DaysIdle = 0;
    p.TurnsLeft = static_cast<uint16_t>(Game.Config.TurnsPerDay);
    p.Flags.Set(Game.Config.NewPlayerFlags.substr(0, 16));

    DoorNewLine();
    DoorWriteLn(0, 14, 0, "In this game you must assume an alias. ");
    DoorWriteLn(0, 14, 0, "No one except the SysOp will know who you are unless you choose to reveal");
    DoorWriteLn(0, 14, 0, "your identity to them.");
    DoorNewLine();
    AskAlias(p);
    DoorNewLine();
    DoorWriteLn(0, 14, 0, "Pirates also gave colorful names to their ships.");
    AskShipName(p);

    bool aliasTaken = false, shipTaken = false;
    while (!AppendNewPlayer(p, aliasTaken, shipTaken)) {
        if (aliasTaken) {
            DoorNewLine();
            DoorWriteLn(0, 14, 0, "Hey! That name has already been taken, mate!");
            DoorNewLine();
            AskAlias(p);
        }
        if (shipTaken) {
            DoorNewLine();
            DoorWriteLn(0, 14, 0, "Argh! Shiver me timbers,mate! That name be already taken!");
            DoorNewLine();
            AskShipName(p);
        }
    }
}

bool ReadPlayerNow(int32_t& recordNo, const std::string& realName, PlayerRecord& r)
{
    LockHolder sea(SharedLock::Sea);
    std::string name = RosterName();
    if (recordNo >= 0 && recordNo < RosterCount(name)) {
        RosterRead(name, recordNo, r);
        if (r.RealName.View() == realName)
            return true;
    }
    // Moved by another node's compaction: where the name stands now.
    int32_t found = RosterFindName(name, realName);
    if (found < 0)
        return false;
    recordNo = found;
    RosterRead(name, recordNo, r);
    return true;
}

void WritePlayerChecked(int32_t& recordNo, const PlayerRecord& r, bool appendIfGone)
{
    LockHolder sea(SharedLock::Sea);
    std::string name = RosterName();
    CHECK_IO(EnsureFile(name), ErrDiskWrite);
    PlayerRecord there;
    if (ReadPlayerNow(recordNo, r.RealName.Str(), there))
        RosterWrite(name, recordNo, r);
    else if (appendIfGone)
        recordNo = RosterAppend(name, r);
}


namespace {

// An amount: both sides' changes, never below 0.
double MergeAmount(double base, double mine, double now)
{
    if (mine == base)
        return now;
    if (now == base)
        return mine;
    double v = Real6Round(now + (mine - base));
    return v < 0 ? 0 : v;
}

// A count: both sides' changes, within 0..hi.
template <typename T>
T MergeCount(T base, T mine, T now, long hi)
{
    if (mine == base)
        return now;
    if (now == base)
        return mine;
    long v = static_cast<long>(now) + static_cast<long>(mine) - static_cast<long>(base);
    if (v < 0)
        v = 0;
    if (v > hi)
        v = hi;
    return static_cast<T>(v);
}

// A state: the side that changed it, his when both did.
template <typename T>
T MergeState(const T& mine, const T& now, bool unchanged)
{
    return unchanged ? now : mine;
}

template <size_t N>
bool SameText(const PString<N>& a, const PString<N>& b)
{
    return a.View() == b.View();
}

constexpr long MaxOnBoard = 10;   // guns and crew, as the trade commands hold them

}  // namespace

PlayerRecord MergePlayer(const PlayerRecord& base0, const PlayerRecord& mine0, const PlayerRecord& now,
                         const DayTurn& turn)
{
    PlayerRecord base = base0, mine = mine0;
    if (turn.Passed) {
        RefreshPlayer(base, turn.MonthOver);
        RefreshPlayer(mine, turn.MonthOver);
    }
    PlayerRecord out = now;
    out.RealName = MergeState(mine.RealName, now.RealName, SameText(mine.RealName, base.RealName));
    out.Alias = MergeState(mine.Alias, now.Alias, SameText(mine.Alias, base.Alias));
    out.ShipName = MergeState(mine.ShipName, now.ShipName, SameText(mine.ShipName, base.ShipName));
    out.Gold = MergeAmount(base.Gold, mine.Gold, now.Gold);
    out.Buried = MergeAmount(base.Buried, mine.Buried, now.Buried);
    long gunsCap = std::max<long>({MaxOnBoard, mine.Guns, now.Guns});
    long crewCap = std::max<long>({MaxOnBoard, mine.Crew, now.Crew});
    out.Guns = MergeCount(base.Guns, mine.Guns, now.Guns, gunsCap);
    out.Crew = MergeCount(base.Crew, mine.Crew, now.Crew, crewCap);
    out.TurnsLeft = MergeCount(base.TurnsLeft, mine.TurnsLeft, now.TurnsLeft, UINT16_MAX);
    bool moved = mine.XLoc != base.XLoc || mine.YLoc != base.YLoc;
    out.XLoc = moved ? mine.XLoc : now.XLoc;
    out.YLoc = moved ? mine.YLoc : now.YLoc;
    out.Afloat = MergeState(mine.Afloat, now.Afloat, mine.Afloat == base.Afloat);
    out.DaysIdle = MergeState(mine.DaysIdle, now.DaysIdle, mine.DaysIdle == base.DaysIdle);
    // The marks one by one (the two that mean something are read as single
    // bytes), the length byte as a state of its own.
    out.Flags.Len = mine.Flags.Len == base.Flags.Len ? now.Flags.Len : mine.Flags.Len;
    for (size_t i = 0; i < out.Flags.Room; i++)
        out.Flags.Ch[i] = mine.Flags.Ch[i] == base.Flags.Ch[i] ? now.Flags.Ch[i] : mine.Flags.Ch[i];
    return out;
}

void KnowPlayer()
{
    Game.Known = Game.Player;
    Game.HaveKnown = true;
}

void SavePlayer()
{
    LockHolder sea(SharedLock::Sea);
    std::string name = RosterName();
    CHECK_IO(EnsureFile(name), ErrDiskWrite);
    PlayerRecord now;
    if (!ReadPlayerNow(Game.RecordNo, Game.Player.RealName.Str(), now)) {
        Game.RecordNo = RosterAppend(name, Game.Player);
    } else {
        if (Game.HaveKnown) {
            CatchUpDay();
            Game.Player = MergePlayer(Game.Known, Game.Player, now, Game.PendingTurn);
        }
        RosterWrite(name, Game.RecordNo, Game.Player);
    }
    Game.PendingTurn = DayTurn{};
    KnowPlayer();
}
