// Movement and sea encounters: the N, S, E and W commands, the Flying
// Dutchman and the Spanish Armada met on arrival, and the sighting pass that
// lists what shares the caller's square before every prompt.
//
// XLoc runs south (1) to north (13) and stops at both edges; YLoc runs west
// to east and wraps, 13 to 1 and 1 to 13.
#include "game/Game.h"

namespace {


// A move over the northern or southern edge: nothing happens and no turn is
// used.
void RefuseMove(const char* edge, uint8_t fg)
{
    DoorNewLine();
    ShowReport(1, 14, "Beyond here be dragons!");
    DoorNewLine();
    ShowReport(2, fg, std::string("Unable to move farther ") + edge + ". ");
    PressReturn(1);
    ClearReportArea();
    DoorNewLine();
}

void Circumnavigated()
{
    // Held, so that the panel drawn after the move shows it again.
    ShowNotice(13, "Globe circumnavigated...the world IS ROUND!!!");
}

}  // namespace

void MoveCommand(char direction)
{
    PlayerRecord& me = Game.Player;
    if (me.Afloat == 0) {
        DoorNewLine();
        ShowMessage(14, "Sunken ships can't be moved.");
        if (AnsiMode())
            PressReturn(1);
        return;
    }
    if (me.TurnsLeft < 1) {
        DoorNewLine();
        ShowMessage(14, "You have used all of your turns For today.");
        if (AnsiMode())
            PressReturn(1);
        DoorNewLine();
        return;
    }
    const char* name = nullptr;
    switch (direction) {
    case 'N':
        name = "NORTH";
        break;
    case 'S':
        name = "SOUTH";
        break;
    case 'E':
        name = "EAST";
        break;
    case 'W':
        name = "WEST";
        break;
    default:
        return;
    }
    ShowMessage(15, std::string("Moving ") + name + "...");
    ClearReportArea();

    switch (direction) {
    case 'N':
        if (me.XLoc >= 13) {
            RefuseMove(name, 14);
            return;
        }
        me.XLoc++;
        break;
    case 'S':
        if (me.XLoc <= 1) {
            RefuseMove(name, 15);
            return;
        }
        me.XLoc--;
        break;
    case 'E':
        me.YLoc++;
        if (me.YLoc == 14) {
            Circumnavigated();
            me.YLoc = 1;
        }
        break;
    default:
        me.YLoc--;
        if (me.YLoc == 0) {
            Circumnavigated();
            me.YLoc = 13;
        }
        break;
    }
    me.TurnsLeft--;
    DutchmanCheck();
    ArmadaCheck();
}

void DutchmanCheck()
{
    PlayerRecord& me = Game.Player;
    if (Game.Dutchman.XLoc != me.XLoc || Game.Dutchman.YLoc != me.YLoc)
        return;
    LogEvent("met THE FLYING DUTCHMAN.");
    ShowMessage(14, "You have encountered THE FLYING DUTCHMAN");
    me.XLoc = static_cast<int16_t>(Random(12) + 1);
    me.YLoc = static_cast<int16_t>(Random(12) + 1);
    if (me.Guns > 0) {
        me.Guns = 0;
        ShowReport(1, 15, "He took all of your guns!");
        DoorNewLine();
    }
    if (Random(100) > 90) {
        ShowReport(2, 13, "The Dutchman gave you $");
        double amount = (Random(99) + 1) * 100.0;
        WriteMoney(3, 13, 0, amount);
        me.Gold += amount;
        LogEvent("got a bonus!");
        DoorNewLine();
    }
    if (AnsiMode())
        PressReturn(1);
}

void ArmadaCheck()
{
    PlayerRecord& me = Game.Player;
    if (Game.Armada.XLoc != me.XLoc || Game.Armada.YLoc != me.YLoc)
        return;
    ClearMessages();
    ShowMessage(14, "You have sighted THE SPANISH ARMADA!!");
    if (Random(100) + 1 > 80) {
        ShowReport(1, 14, "They have not spotted you yet.  I highly recommend you move on!");
        LogEvent("saw the SPANISH ARMADA.");
    } else {
        LogEvent("was sunk by the SPANISH ARMADA.");
        me.Gold /= 2;
        me.Buried /= 2;
        me.Afloat = 0;
        me.TurnsLeft = 0;
        me.Crew = 0;
        ShowReport(1, 11, "Your ship has been sunk, your crew imprisoned and half of your gold");
        ShowReport(2, 11, "has been confiscated for the king's treasury.");
        ShowReport(3, 11, "You escaped on a raft.");
        // The sinking is saved at once: ships, this record and the day file.
        SaveWorld();
    }
    if (AnsiMode())
        PressReturn(1);
}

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
    // The pass runs before every prompt over the whole roster, streamed a
    // block at a time: only the ships on this square are decoded.
    RosterWalk walk;
    RosterWalkStart(RosterFileName, walk);
    while (const uint8_t* rec = RosterWalkRaw(walk)) {
        ShipAt at = PeekShip(rec);
        if (at.XLoc != me.XLoc || at.YLoc != me.YLoc || at.Afloat == 0)
            continue;
        PlayerRecord r;
        DecodePlayer(rec, r);
        if (r.Alias.Str() == me.Alias.Str())
            continue;
        Game.SomeoneHere = true;
        if (ansi)
            row++;
        if (row <= 20) {
            DoorCursorTo(row, 3);
            DoorWriteLn(3, 14, 0, ShownName(r.Alias.Str()) + " commanding the " + ShownName(r.ShipName.Str()));
        }
    }
}
