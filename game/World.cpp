// The sea's computer-run ships: the ten treasure ships of SKAVSHIP.DAT, the
// Spanish Armada (its position kept on lines 5 and 6 of SKAV.DAY) and the
// Flying Dutchman (in memory only, placed anew at every start).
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
    std::string roster = ResolveName(RosterFileName);
    int32_t count = RosterCount(roster);
    PlayerRecord there;
    bool same = Game.RecordNo >= 0 && Game.RecordNo < count;
    if (same) {
        RosterRead(roster, Game.RecordNo, there);
        same = there.RealName.Str() == Game.Player.RealName.Str();
    }
    if (!same) {
        // Another node moved the record: find it again by name.
        std::vector<PlayerRecord> all;
        RosterReadAll(roster, all);
        for (size_t i = 0; i < all.size() && !same; i++) {
            if (all[i].RealName.Str() == Game.Player.RealName.Str()) {
                Game.RecordNo = static_cast<int32_t>(i);
                there = all[i];
                same = true;
            }
        }
    }
    if (same)
        Game.Player = there;
    LoadShips();
    DayFile day = ReadDayFile();
    Game.Armada = SeaPos{day.ArmadaX, day.ArmadaY};
}

void SaveWorld()
{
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
    CHECK_IO(ReplaceFile(DayName(), JoinTextLines(lines)), ErrDiskWrite);
}
