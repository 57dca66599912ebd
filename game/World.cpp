// The sea's computer-run ships: the ten treasure ships of SKAVSHIP.DAT, the
// Spanish Armada (its position kept on lines 5 and 6 of SKAV.DAY) and the
// Flying Dutchman (in memory only, placed anew at every start).
//
// SKAVSHIP.DAT and SKAV.DAY are written whole (temporary file, rename) under
// the Sea lock, and SaveWorld writes ships, record and Armada under one hold
// of it; a file that already holds the bytes to be written is left alone,
// and a kill leaves each file old or new. The new day writes them through
// CommitNewDay instead (see Maintenance.cpp).
//
// This node's ships and Armada are its copy from LoadWorld, and other nodes
// sink ships and run the new day meanwhile. So a save merges, under the
// lock, against the base (what this node last read or wrote):
//   - when SKAV.DAY's date moved since the base was read, a new day placed
//     the ships and the Armada anew: the file's stand whole, this node's
//     copies are replaced by them, and the caller's record takes the turn at
//     its next save (CatchUpDay);
//   - else each ship this node did not change takes the file's entry, one
//     only it changed takes its own, and where both changed it a sinking
//     stands: a ship sunk by either side stays sunk, and a sunk ship is
//     never written afloat again (MergeShips);
//   - the Armada's position in the file stands unless this node moved it.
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
        Game.KnownShips = Game.Ships;
        SaveShips();
    }
    Game.KnownShips = Game.Ships;
}

namespace {

bool SameShip(const TreasureShip& a, const TreasureShip& b)
{
    return a.XLoc == b.XLoc && a.YLoc == b.YLoc && a.Sunk == b.Sunk && a.Value == b.Value;
}

}  // namespace

ShipsFile MergeShips(const ShipsFile& base, const ShipsFile& mine, const ShipsFile& now, bool dayPassed)
{
    if (dayPassed)
        return now;
    ShipsFile out = now;
    for (int k = 0; k < ShipCount; k++) {
        const TreasureShip& b = base.Ship[k];
        const TreasureShip& m = mine.Ship[k];
        const TreasureShip& n = now.Ship[k];
        if (SameShip(m, b))
            continue;
        if (SameShip(n, b)) {
            out.Ship[k] = m;
            continue;
        }
        // Both changed it: a sinking stands, else the later change (this
        // node's).
        out.Ship[k] = m;
        if (n.Sunk != 0 && m.Sunk == 0)
            out.Ship[k] = n;
    }
    return out;
}

void CatchUpDay()
{
    if (!Game.HaveKnown)
        return;
    LockHolder sea(SharedLock::Sea);
    std::string text;
    DayFile day;
    if (!ReadWholeFile(DayName(), text) || !ParseDayFile(text, day))
        return;
    DayTurn turn = DayTurnBetween(Game.KnownDay, day);
    if (!turn.Passed)
        return;
    Game.PendingTurn.Passed = true;
    Game.PendingTurn.MonthOver = Game.PendingTurn.MonthOver || turn.MonthOver;
    ShipsFile ships;
    if (ShipsRead(ShipsName(), ships)) {
        Game.Ships = ships;
        Game.KnownShips = ships;
    }
    Game.Armada = SeaPos{day.ArmadaX, day.ArmadaY};
    Game.KnownArmada = Game.Armada;
    Game.KnownDay = day;
}

void SaveShips()
{
    LockHolder sea(SharedLock::Sea);
    CatchUpDay();
    ShipsFile now;
    if (Game.HaveKnown && ShipsRead(ShipsName(), now))
        Game.Ships = MergeShips(Game.KnownShips, Game.Ships, now, false);
    ShipsWrite(ShipsName(), Game.Ships);
    Game.KnownShips = Game.Ships;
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
    KnowPlayer();
    DayFile day = ReadDayFile();
    Game.KnownDay = day;
    Game.PendingTurn = DayTurn{};
    LoadShips();
    Game.Armada = SeaPos{day.ArmadaX, day.ArmadaY};
    Game.KnownArmada = Game.Armada;
}

void SaveWorld()
{
    // Ships, record and Armada go in together.
    LockHolder sea(SharedLock::Sea);
    SaveShips();
    SavePlayer();
    // The date on lines 1 to 4 goes back as it was written ("03" stays
    // "03"); only the Armada's lines are new, and only when this node moved
    // the Armada since it read the file.
    std::string text;
    CHECK_IO(ReadWholeFile(DayName(), text), ErrDiskRead);
    DayFile day;
    if (!ParseDayFile(text, day))
        RUN_ERROR(ErrInvalidNumber);
    bool moved = Game.Armada.XLoc != Game.KnownArmada.XLoc || Game.Armada.YLoc != Game.KnownArmada.YLoc;
    if (!moved)
        Game.Armada = SeaPos{day.ArmadaX, day.ArmadaY};
    Game.KnownArmada = Game.Armada;
    if (!moved)
        return;
    std::vector<std::string> lines = SplitTextLines(text);
    lines.resize(4);
    lines.push_back(std::to_string(Game.Armada.XLoc));
    lines.push_back(std::to_string(Game.Armada.YLoc));
    RewriteIfChanged(DayName(), JoinTextLines(lines));
}
