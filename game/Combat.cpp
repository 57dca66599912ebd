// Combat: the A command. Everything on the caller's square that can be
// fought is offered in turn, the treasure ships first, then the other
// players' ships. A treasure ship falls to a fixed chance; a battle between
// players is a draw weighted by each side's strength. A lost battle sinks the
// caller and ends the command; a won one goes on to the next target.
//
// A battle between players is written to SKAV.USR at once under the Sea
// lock, the defender's record first: the battle is applied to his record as
// it stands then, so his own node's later saves (which merge, see Roster.cpp)
// keep it. The record numbers were read before the battle; another node may
// have compacted the roster meanwhile, so each write first checks that the
// record there still carries the same RealName.
#include "game/Game.h"

namespace {


// A yes/no question on the message line, the cursor left behind it. In ANSI
// mode the line is blanked first, so that a shorter question does not leave
// the end of the one before.
void Ask(uint8_t fg, const std::string& question)
{
    if (AnsiMode())
        ClearMessageLine();
    WriteAt(15, 3, fg, question);
}

// One result line at (row, 3) with a line end. In ANSI mode the row is
// blanked first: the results of a battle land on rows that the odds and the
// other results already used. In line mode the line starts afresh, since the
// report lines before it end without a line end.
void ResultLine(int row, const std::string& text)
{
    if (AnsiMode()) {
        DoorCursorTo(row, 3);
        DoorWrite(3, 7, 0, std::string(73, ' '));
    } else {
        DoorNewLine();
    }
    DoorCursorTo(row, 3);
    DoorWriteLn(3, 14, 0, text);
}

void EndOfBattle()
{
    if (AnsiMode())
        PressReturn(1);
    else
        DoorNewLine();
}

void AttackTreasureShip(TreasureShip& ship)
{
    PlayerRecord& me = Game.Player;
    if (ship.XLoc != me.XLoc || ship.YLoc != me.YLoc || ship.Sunk != 0 || !Game.SomeoneHere)
        return;
    std::string value = std::to_string(ship.Value);
    Ask(14, " Attack treasure ship bearing $" + value + "000? (Y/N): ");
    if (UpperChar(static_cast<char>(DoorReadKey())) != 'Y') {
        DoorWriteLn(3, 14, 0, "N");
        return;
    }
    DoorWriteLn(3, 14, 0, "Y");
    ShowReport(1, 14, "Attacking...");
    DoorDelay(1000);

    if (Random(99) + 1 > 33) {
        LogEvent("sank a treasure ship!");
        DoorWriteLn(3, 14, 0, " You sank them and got $" + value + "000 in gold!");
        me.Gold += ship.Value * 1000.0;
        ship.Value = 0;
        ship.Sunk = 1;
        Game.CrewRestless = false;
        SaveShips();
        EndOfBattle();
        return;
    }

    LogEvent("attacked a treasure ship and lost.");
    ShowReport(1, 14, " They sank your ship.");
    me.Afloat = 0;
    DoorWrite(3, 14, 0, "You lost your treasure of $");
    WriteMoney(3, 14, 0, me.Gold);
    DoorNewLine();
    me.Gold = 0;
    int lost = Random(me.Crew);
    if (lost > 5)
        lost = Random(5);
    ShowReport(2, 14, "and ");
    DoorWrite(3, 14, 0, std::to_string(lost));
    DoorWriteLn(3, 14, 0, " members of your crew.");
    me.Crew = static_cast<uint16_t>(me.Crew - lost);
    me.TurnsLeft = 0;
    Game.SomeoneHere = false;
    // The treasure ship is unchanged; the caller's record is saved when the
    // visit ends.
    SaveShips();
    EndOfBattle();
}

void AttackPlayer(int32_t k)
{
    PlayerRecord& me = Game.Player;
    PlayerRecord them;
    RosterRead(ResolveName(RosterFileName), k, them);
    if (them.Alias.Str() == me.Alias.Str() || !Game.SomeoneHere || them.XLoc != me.XLoc ||
        them.YLoc != me.YLoc || them.Afloat == 0)
        return;
    Ask(11, " Attack " + ShownName(them.Alias.Str()) + "? (y/N) ");
    char answer = UpperChar(static_cast<char>(DoorReadKey())) == 'Y' ? 'Y' : 'N';
    DoorWriteLn(3, 14, 0, std::string(1, answer));
    if (answer != 'Y')
        return;

    int us = Strength(me);
    int theirs = Strength(them);
    ResultLine(17, " The odds in the battle are US: " + std::to_string(us) + " to THEM: " + std::to_string(theirs));
    int a, b;
    do {
        a = Random(us * 100);
        b = Random(theirs * 100);
    } while (a == b);

    // What the battle does to the defender, applied to his record at the end.
    bool won = a > b;
    int theirCrewLost = 0;
    int theirGunsLost = 0;
    double theirGoldGained = 0;
    if (won) {
        ShowReport(2, 14, "We won!");
        if (them.Gold > 0)
            ShowReport(3, 14, "We got their gold!");
        LogEvent("attacked " + ShownName(them.Alias.Str()) + " and won!");
        Game.CrewRestless = false;
        if (them.Crew > 0) {
            int n = Random(them.Crew);
            if (n > 0) {
                ResultLine(17, "They lost " + std::to_string(n) + " members of their crew.");
                me.Gold += n * Game.Config.CrewDeathReward;
                theirCrewLost = n;
            }
        }
        if (them.Guns > 0 && Random(100) > 75) {
            int n = Random(them.Guns);
            ResultLine(18, " They dropped " + std::to_string(n) + " guns overboard.");
            me.Gold += n * Game.Config.LostGunReward;
            theirGunsLost = n;
        }
    } else {
        ShowMessage(14, " They won!");
        LogEvent("attacked " + ShownName(them.Alias.Str()) + " and lost!");
        Game.SomeoneHere = false;
        me.Afloat = 0;
        me.TurnsLeft = 0;
        if (me.Gold > 0)
            ShowReport(1, 14, " They got our gold!");
        if (me.Crew > 0) {
            int n = Random(me.Crew);
            if (n > 0) {
                ResultLine(18, "We lost " + std::to_string(n) + " members of our crew!");
                theirGoldGained += n * Game.Config.CrewDeathReward;
                me.Crew = static_cast<uint16_t>(me.Crew - n);
            }
        }
        if (me.Guns > 0 && Random(100) > 80) {
            int n = Random(me.Guns);
            if (n > 0) {
                ResultLine(19, "We dropped " + std::to_string(n) + " guns overboard!");
                theirGoldGained += n * Game.Config.LostGunReward;
                me.Guns = static_cast<uint16_t>(me.Guns - n);
            }
        }
        // The defender's ship stays afloat and keeps its turns.
        theirGoldGained += me.Gold;
        me.Gold = 0;
    }
    {
        // Defender and attacker go in together under the Sea lock. The
        // defender may have saved his own record on another node since it
        // was read for the question, so the battle is applied to the record
        // as it stands now; a defender who is gone is not written again.
        LockHolder sea(SharedLock::Sea);
        PlayerRecord now;
        if (ReadPlayerNow(k, them.RealName.Str(), now)) {
            if (won) {
                now.Crew = static_cast<uint16_t>(now.Crew > theirCrewLost ? now.Crew - theirCrewLost : 0);
                now.Guns = static_cast<uint16_t>(now.Guns > theirGunsLost ? now.Guns - theirGunsLost : 0);
                now.Afloat = 0;
                now.TurnsLeft = 0;
                me.Gold += now.Gold;
                now.Gold = 0;
            } else {
                now.Gold += theirGoldGained;
            }
            WritePlayerChecked(k, now, false);
        } else if (won) {
            // Gone since the question: the gold the caller was told of is
            // the gold he saw aboard.
            me.Gold += them.Gold;
        }
        SavePlayer();
    }
    // The results stay on the screen until the caller has read them.
    EndOfBattle();
}

}  // namespace

int Strength(const PlayerRecord& r)
{
    int crew = r.Crew;
    int guns = r.Guns < r.Crew ? r.Guns : r.Crew;
    int strength = crew + guns;
    return strength > 0 ? strength : 1;
}

void AttackCommand()
{
    if (Game.SomeoneHere)
        for (TreasureShip& ship : Game.Ships.Ship)
            AttackTreasureShip(ship);
    if (!Game.SomeoneHere)
        return;
    // The count is taken anew at each step: the roster may change under a
    // battle (another node, or a record written back where it was not found).
    for (int32_t k = 0; Game.SomeoneHere && k < RosterCount(ResolveName(RosterFileName)); k++)
        AttackPlayer(k);
}
