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


void SavePlayer()
{
    WritePlayerChecked(Game.RecordNo, Game.Player);
}
