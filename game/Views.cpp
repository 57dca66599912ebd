// The views: T (telescope), V (the sea chart), L (the list of pirates),
// Y (a player's statistics) and I (about the game). Only the telescope
// changes anything: it costs a turn. The telescope, the list and the
// statistics first write the caller's record back, so that the roster they
// read shows the caller as things stand now.
#include "game/Game.h"

namespace {

const std::string Dashes(68, '-');


// What the telescope sees on one square of the sea.
struct Sighting {
    int16_t Pirates = 0;
    int16_t TreasureShips = 0;
    int16_t Armada = 0;
};

// What is seen on the block of nine squares around (x, y), block[n + 1][e + 1]
// being the square at (x + n, y + e), with one pass over the roster. The sea
// wraps east-west; north of row 13 and south of row 1 there is no sea, and
// nothing is seen there.
void LookAround(int x, int y, Sighting (&block)[3][3])
{
    struct Square {
        int X, Y;
        bool Sea;
    } squares[9];
    for (int n = 0; n < 3; n++)
        for (int e = 0; e < 3; e++) {
            Square& q = squares[n * 3 + e];
            q.X = x + n - 1;
            q.Y = y + e - 1;
            if (q.Y == 0)
                q.Y = 13;
            else if (q.Y == 14)
                q.Y = 1;
            q.Sea = q.X >= 1 && q.X <= 13;
            block[n][e] = Sighting{};
        }
    RosterWalk walk;
    RosterWalkStart(RosterFileName, walk);
    while (const uint8_t* rec = RosterWalkRaw(walk)) {
        ShipAt at = PeekShip(rec);
        if (at.Afloat != 1 || at.XLoc < x - 1 || at.XLoc > x + 1)
            continue;
        for (int i = 0; i < 9; i++)
            if (squares[i].Sea && at.XLoc == squares[i].X && at.YLoc == squares[i].Y)
                block[i / 3][i % 3].Pirates++;
    }
    for (int i = 0; i < 9; i++) {
        const Square& q = squares[i];
        if (!q.Sea)
            continue;
        Sighting& s = block[i / 3][i % 3];
        for (const TreasureShip& t : Game.Ships.Ship)
            if (t.XLoc == q.X && t.YLoc == q.Y && t.Sunk == 0)
                s.TreasureShips++;
        if (Game.Armada.XLoc == q.X && Game.Armada.YLoc == q.Y)
            s.Armada = 1;
    }
}

// Steps (north, east) from the ship to the eight points of the compass, in
// the order they are shown: N, NE, E, SE, S, SW, W, NW.
struct Step {
    int North;
    int East;
};
constexpr Step CompassPoints[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

void CountsRow(int row, uint8_t fg, const std::string& label, const Sighting (&seen)[8],
               int16_t Sighting::*count)
{
    WriteAt(row, 3, fg, label);
    for (const Sighting& s : seen)
        WritePadded(s.*count, 7, fg, 3);
    DoorNewLine();
}

// The name padded with dots to the width of the list's column, into text
// (kept from row to row, so that a long list does not allocate per row).
const std::string& Dotted(const std::string& name, std::string& text)
{
    text = name;
    if (text.size() < 20)
        text.append(20 - text.size(), '.');
    return text;
}

const char* StatusWord(const PlayerRecord& r)
{
    if (r.Afloat == 0)
        return "Sunk     ";
    if (r.TurnsLeft == 0)
        return "Anchored ";
    return "Afloat   ";
}

// The list shows a ship's strength as a battle counts it: at least 1.
int16_t ListedStrength(const PlayerRecord& r)
{
    int strength = Strength(r);
    return static_cast<int16_t>(strength > 32767 ? 32767 : strength);
}

void HeaderRow(uint8_t fg, const std::string& first, const std::string& second)
{
    if (Game.SysopMode) {
        DoorWrite(0, fg, 0, first);
        DoorWriteLn(0, fg, 0, second);
    } else {
        DoorWriteLn(0, fg, 0, first);
    }
}

// One value of the statistics: its label in light cyan, the value in yellow.
void StatsLine(int row, const std::string& label, const std::string& value)
{
    WriteAt(row, 3, 11, label);
    DoorWrite(3, 14, 0, value);
    DoorNewLine();
}

}  // namespace

void Telescope()
{
    PlayerRecord& me = Game.Player;
    if (me.TurnsLeft == 0)
        return;
    me.TurnsLeft--;
    SavePlayer();

    // The telescope sweeps the block of nine squares; the ship's own square
    // is counted with the others but only the eight around it are shown.
    Sighting block[3][3];
    LookAround(me.XLoc, me.YLoc, block);
    Sighting seen[8];
    for (int i = 0; i < 8; i++)
        seen[i] = block[CompassPoints[i].North + 1][CompassPoints[i].East + 1];

    bool ansi = AnsiMode();
    ClearMessages();
    if (!ansi)
        DoorWriteLn(0, 7, 0, Dashes);
    DoorNewLine();
    WriteAt(17, 3, 10, " Compass point: N      NE     E      SE     S      SW     W      NW");
    DoorNewLine();
    if (!ansi)
        DoorWriteLn(0, 7, 0, Dashes);
    DoorNewLine();
    CountsRow(18, 14, " Other pirates: ", seen, &Sighting::Pirates);
    CountsRow(19, 11, "Treasure Ships: ", seen, &Sighting::TreasureShips);
    CountsRow(20, 15, "Spanish Armada: ", seen, &Sighting::Armada);
    if (ansi)
        PressReturn(1);
    else
        DoorWriteLn(0, 7, 0, Dashes);
    ClearMessages();
    DoorNewLine();
}

void SeaMap()
{
    DoorClearScreen();
    Game.RedrawScreen = true;
    DoorWriteLn(0, 14, 0, " _ _ _ _ _ _ _ _ _ _ _ _ _");
    // North at the top: the first row is XLoc 13, the last XLoc 1.
    for (int i = 1; i <= 13; i++) {
        int x = 14 - i;
        for (int y = 1; y <= 13; y++) {
            DoorWrite(0, 14, 0, "|");
            if (x == Game.Player.XLoc && y == Game.Player.YLoc)
                DoorWrite(0, 15, 1, "X");
            else
                DoorWrite(0, 14, 0, "_");
        }
        DoorWriteLn(0, 14, 0, "|");
    }
    DoorNewLine();
    PressReturn(0);
}

void PlayerList()
{
    DoorClearScreen();
    Game.RedrawScreen = true;
    const std::string rule = "------------------------------------------------";
    const std::string sysopRule = "-------------------------";
    HeaderRow(15, rule, sysopRule);
    HeaderRow(11, "Name                 Ship                 Status", " Xloc Yloc Strn Gold");
    HeaderRow(15, rule, sysopRule);

    SavePlayer();
    // The list may be long and the line slow: the roster is streamed, one
    // block in memory at a time.
    RosterWalk walk;
    RosterWalkStart(RosterFileName, walk);
    PlayerRecord r;
    std::string column;
    while (RosterWalkNext(walk, r)) {
        DoorWrite(0, 14, 0, Dotted(ShownName(r.Alias.Str()), column));
        DoorWrite(0, 7, 0, " ");
        DoorWrite(0, 14, 0, Dotted(ShownName(r.ShipName.Str()), column));
        DoorWrite(0, 7, 0, " ");
        DoorWrite(0, 14, 0, StatusWord(r));
        if (Game.SysopMode) {
            WritePadded(r.XLoc, 4, 14, 0);
            WritePadded(r.YLoc, 4, 14, 0);
            WritePadded(ListedStrength(r), 5, 14, 0);
            DoorWrite(0, 14, 0, "$" + MoneyText(r.Gold));
        }
        DoorNewLine();
    }
    PressReturn(0);
}

void PlayerStats()
{
    ClearMessages();
    SavePlayer();
    std::string name = Door.UserName;
    if (Game.SysopMode) {
        DoorNewLine();
        ShowMessage(15, "Enter a REAL name or press ENTER to view yourself:");
        std::string typed = DoorReadLine("", 1, 20);
        if (!typed.empty())
            name = typed;
    }
    name = ProperCase(name);
    DoorNewLine();
    DoorNewLine();

    RosterWalk walk;
    RosterWalkStart(RosterFileName, walk);
    PlayerRecord r;
    // Only the record shown is decoded whole.
    while (const uint8_t* rec = RosterWalkRaw(walk)) {
        if (!PeekRealNameIs(rec, name))
            continue;
        DecodePlayer(rec, r);
        StatsLine(17, "         ALIAS: ", ShownName(r.Alias.Str()));
        StatsLine(18, "     SHIP NAME: ", ShownName(r.ShipName.Str()));
        StatsLine(19, "          GOLD: ", "$" + MoneyText(r.Gold));
        StatsLine(20, "        BURIED: ", "$" + MoneyText(r.Buried));
        StatsLine(21, "        STATUS: ", r.Afloat == 0 ? "Sunk" : "Afloat");
        DoorNewLine();
        break;
    }
    RosterWalkStop(walk);
    PressReturn(1);
    ClearMessages();
}

void InfoScreen()
{
    ClearMessages();
    const std::string lines[5] = {
        "CORSAVANT: pirates, plunder and the Spanish Main, one day at a time.",
        std::string("Version ") + VersionText + ", compiled 8/13/91.  Made by the Corsavant crew.",
        "This game may be run on any board free of charge; please pass it on",
        "whole, with its screens and help file.  Newer versions are posted on",
        "the Corsavant support board.  Ask your sysop to fetch the latest.",
    };
    for (int n = 1; n <= 5; n++) {
        ShowReport(n, 14, lines[n - 1]);
        DoorNewLine();
    }
    PressReturn(1);
    ClearMessages();
}
