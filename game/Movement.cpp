// Movement and sea encounters: what shares the caller's square.
#include "game/Game.h"

void SightingPass()
{
    bool ansi = Door.GraphicsMode == 1;
    const PlayerRecord& me = Game.Player;
    ClearReportArea();
    Game.SomeoneHere = false;
    int row = 16;
    if (!ansi)
        DoorNewLine();
    for (const TreasureShip& s : Game.Ships.Ship) {
        if (s.XLoc != me.XLoc || s.YLoc != me.YLoc)
            continue;
        if (s.Sunk != 0) {
            if (ansi)
                ShowMessage(14, " ");
            continue;
        }
        row++;
        Game.SomeoneHere = true;
        // Rows 17 to 20 hold the sightings; row 21 stays free.
        if (row <= 20) {
            DoorCursorTo(row, 3);
            DoorWriteLn(3, 14, 0, "Treasure ship bearing $" + std::to_string(s.Value) + "000 in gold and jewels");
        }
    }
    std::vector<PlayerRecord> all;
    RosterReadAll(ResolveName(RosterFileName), all);
    for (const PlayerRecord& r : all) {
        if (r.Alias.Str() == me.Alias.Str() || r.XLoc != me.XLoc || r.YLoc != me.YLoc || r.Afloat == 0)
            continue;
        Game.SomeoneHere = true;
        if (ansi)
            row++;
        if (row <= 20) {
            DoorCursorTo(row, 3);
            DoorWriteLn(3, 14, 0, r.Alias.Str() + " commanding the " + r.ShipName.Str());
        }
    }
}
