// The player roster SKAV.USR: finding the caller, the new-player dialogue,
// and every write of a player's record.
#include <cerrno>

#include "game/Game.h"

namespace {

std::string RosterName()
{
    return ResolveName(RosterFileName);
}

// Index of the first record carrying realName, or -1.
int32_t FindByName(const std::vector<PlayerRecord>& all, const std::string& realName)
{
    for (size_t i = 0; i < all.size(); i++)
        if (all[i].RealName.Str() == realName)
            return static_cast<int32_t>(i);
    return -1;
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

void FindPlayer()
{
    std::vector<PlayerRecord> all;
    RosterReadAll(RosterName(), all);
    int32_t found = FindByName(all, Door.UserName);
    if (found < 0) {
        CreatePlayer();
    } else {
        Game.RecordNo = found;
    }
    RosterRead(RosterName(), Game.RecordNo, Game.Player);
}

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

    for (;;) {
        p.Alias.Set(ProperCase(AskName("Enter an alias: ")));
        DoorNewLine();
        RandomSeedFromClock();
        p.XLoc = static_cast<int16_t>(Random(5) + 1);
        p.YLoc = static_cast<int16_t>(Random(5) + 1);
        std::vector<PlayerRecord> all;
        RosterReadAll(RosterName(), all);
        bool taken = false;
        for (const PlayerRecord& r : all)
            taken = taken || r.Alias.Str() == p.Alias.Str();
        if (!taken)
            break;
        DoorNewLine();
        DoorWriteLn(0, 14, 0, "Hey! That name has already been taken, mate!");
        DoorNewLine();
    }

    DoorNewLine();
    DoorWriteLn(0, 14, 0, "Pirates also gave colorful names to their ships.");
    for (;;) {
        std::string ship = ProperCase(AskName("Please name your ship: "));
        if (ship.starts_with("The "))
            ship = ship.substr(4);
        p.ShipName.Set(ship);
        std::vector<PlayerRecord> all;
        RosterReadAll(RosterName(), all);
        bool taken = false;
        for (const PlayerRecord& r : all)
            taken = taken || r.ShipName.Str() == p.ShipName.Str();
        if (!taken)
            break;
        DoorNewLine();
        DoorWriteLn(0, 14, 0, "Argh! Shiver me timbers,mate! That name be already taken!");
        DoorNewLine();
    }

    Game.RecordNo = RosterAppend(RosterName(), p);
    LogEvent("*");
}

void WritePlayerChecked(int32_t& recordNo, const PlayerRecord& r, bool appendIfGone)
{
    std::string name = RosterName();
    CHECK_IO(EnsureFile(name), ErrDiskWrite);
    if (recordNo >= 0 && recordNo < RosterCount(name)) {
        PlayerRecord there;
        RosterRead(name, recordNo, there);
        if (there.RealName.Str() == r.RealName.Str()) {
            RosterWrite(name, recordNo, r);
            return;
        }
    }
    std::vector<PlayerRecord> all;
    RosterReadAll(name, all);
    int32_t found = FindByName(all, r.RealName.Str());
    if (found >= 0) {
        recordNo = found;
        RosterWrite(name, recordNo, r);
    } else if (appendIfGone) {
        recordNo = RosterAppend(name, r);
    }
}

void SavePlayer()
{
    WritePlayerChecked(Game.RecordNo, Game.Player);
}
