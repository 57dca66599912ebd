// The sea's computer-run ships: the ten treasure ships of SKAVSHIP.DAT, the
// Spanish Armada (its position kept on lines 5 and 6 of SKAV.DAY) and the
// Flying Dutchman (in memory only, placed anew at every start).
//
// SKAVSHIP.DAT and SKAV.DAY are written whole (temporary file, rename) under
// the Sea lock, and SaveWorld writes ships, record and Armada under one hold
// of it; a file that already holds the bytes to be written is left alone. Both files are this node's copy from LoadWorld, so a change another
// node made since is overwritten: the last write wins, but nothing is torn,
// and a kill leaves each file old or new. The new day writes them through
// CommitNewDay instead (see Maintenance.cpp).
#include <cerrno>

#include "game/Game.h"

namespace {

std::string ShipsName()
{
    return ResolveName(ShipsFileName);
}

std::string DayName()
{
    return ResolveName(DayFileName);
}

}  // namespace

DayFile ReadDayFile()
{
    std::string text;
    CHECK_IO(ReadWholeFile(DayName(), text), ErrDiskRead);
    DayFile day;
    if (!ParseDayFile(text, day))
        RUN_ERROR(ErrInvalidNumber);
    return day;
}

void WriteDayFile(const DayFile& day)
{
    LockHolder sea(SharedLock::Sea);
    CHECK_IO(ReplaceFile(DayName(), FormatDayFile(day)), ErrDiskWrite);
}

void LoadShips()
{
    // A missing or cut-short ships file is seeded anew rather than stopping
    // the game: the ships are re-seeded every day anyway.
    if (!ShipsRead(ShipsName(), Game.Ships)) {
        PlaceTreasureShips();
        SaveShips();
    }
}

void SaveShips()
{
    LockHolder sea(SharedLock::Sea);
    ShipsWrite(ShipsName(), Game.Ships);
}

void PlaceTreasureShips()
{
    RandomSeedFromClock();
    for (TreasureShip& s : Game.Ships.Ship) {
        s.XLoc = static_cast<int16_t>(Random(11) + 2);
        s.YLoc = static_cast<int16_t>(Random(12) + 1);
        s.Sunk = 0;
        s.Value = static_cast<int16_t>(Random(29) + 1);
    }
}

void PlaceArmada()
{
    RandomSeedFromClock();
    Game.Armada.XLoc = static_cast<int16_t>(Random(12) + 1);
    Game.Armada.YLoc = static_cast<int16_t>(Random(12) + 1);
}

void PlaceDutchman()
{
    RandomSeedFromClock();
    do
        Game.Dutchman.XLoc = static_cast<int16_t>(Random(12) + 1);
    while (Game.Dutchman.XLoc == Game.Player.XLoc);
    do
        Game.Dutchman.YLoc = static_cast<int16_t>(Random(12) + 1);
    while (Game.Dutchman.YLoc == Game.Player.YLoc);
}

void LoadWorld()
{
    LockHolder sea(SharedLock::Sea);
    // Found again by name when another node moved the record.
    PlayerRecord there;
    if (ReadPlayerNow(Game.RecordNo, Game.Player.RealName.Str(), there))
        Game.Player = there;
    LoadShips();
    DayFile day = ReadDayFile();
    Game.Armada = SeaPos{day.ArmadaX, day.ArmadaY};
}

void SaveWorld()
{
    // Ships, record and Armada go in together.
    LockHolder sea(SharedLock::Sea);
    SaveShips();
    WritePlayerChecked(Game.RecordNo, Game.Player);
    // The date on lines 1 to 4 goes back as it was written ("03" stays
    // "03"); only the Armada's lines are new.
    std::string text;
    CHECK_IO(ReadWholeFile(DayName(), text), ErrDiskRead);
    DayFile day;
    if (!ParseDayFile(text, day))
        RUN_ERROR(ErrInvalidNumber);
    std::vector<std::string> lines = SplitTextLines(text);
    lines.resize(4);
    lines.push_back(std::to_string(Game.Armada.XLoc));
    lines.push_back(std::to_string(Game.Armada.YLoc));
    RewriteIfChanged(DayName(), JoinTextLines(lines));
}
