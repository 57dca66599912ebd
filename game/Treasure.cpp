// Treasure island (D) and the crew's mood. Gold buried on the island is safe
// from battles and the Armada; the island is no square of the sea, so D works
// anywhere, costs no turn and works for a sunk ship too. A crew that sees
// less than a tenth of the buried gold on board grumbles before every
// prompt, and after a move may mutiny, dig up a share of the treasure and
// sink the ship.
#include "game/Game.h"

namespace {

// An amount typed as text: blanks before it allowed, anything that is not a
// number reads as 0. Held as the 6-byte real the record stores.
double ReadAmount()
{
    return Real6Round(ParseRealNumber(DoorReadLine("", 0, 20)));
}

void Bury()
{
    PlayerRecord& p = Game.Player;
    DoorNewLine();
    if (!(p.Gold > 0)) {
        ShowNotice(14, "You have no treasure to bury!");
        return;
    }
    WriteAt(21, 4, 11, "Enter the amount you want to bury:$");
    double a = ReadAmount();
    if (a > p.Gold) {
        ShowNotice(11, "You don't have that much!");
    } else if (a < 0) {
        ShowNotice(15, "Deficit financing, eh?");
    } else {
        p.Gold = Real6Round(p.Gold - a);
        p.Buried = Real6Round(p.Buried + a);
    }
}

void DigUp()
{
    PlayerRecord& p = Game.Player;
    DoorNewLine();
    if (!(p.Buried > 0)) {
        ShowNotice(11, "You have nothing buried!");
        return;
    }
    WriteAt(21, 4, 11, "Enter the amount you want to dig up:$");
    double a = ReadAmount();
    if (a > p.Buried) {
        return;   // more than is buried: nothing happens, nothing is said
    }
    if (a < 0) {
        ShowNotice(15, "What are you a pirate or a politician?");
    } else {
        p.Gold = Real6Round(p.Gold + a);
        p.Buried = Real6Round(p.Buried - a);
    }
}

}  // namespace

void TreasureIsland()
{
    const PlayerRecord& p = Game.Player;
    char answer = 0;
    while (answer != 'L') {
        ClearMessages();
        ShowHeldNotice();
        DoorNewLine();
        WriteAt(17, 4, 11, "                             -$- Treasure Island -$-");
        DoorNewLine();
        WriteAt(18, 4, 14, "Buried treasure $");
        WriteMoney(3, 14, 0, p.Buried);
        DoorNewLine();
        WriteAt(19, 4, 14, "Treasure onboard $");
        WriteMoney(3, 14, 0, p.Gold);
        DoorNewLine();
        WriteAt(20, 4, 15, "Do you want to (B)ury, (D)ig up or (L)eave the island? : ");
        do
            answer = UpperChar(static_cast<char>(DoorReadKey()));
        while (answer != 'B' && answer != 'D' && answer != 'L');
        DoorWriteLn(3, 14, 0, std::string(1, answer));
        if (answer == 'B')
            Bury();
        else if (answer == 'D')
            DigUp();
    }
}

void MutinyCheck()
{
    PlayerRecord& p = Game.Player;
    if (p.Afloat == 0 || !(p.Buried > 0) || p.Crew == 0)
        return;
    if (!(p.Gold / p.Buried < 0.1))
        return;
    // 76 chances in 100 of grumbling, 24 of the mutiny step.
    if (Random(100) <= 75) {
        ShowNotice(14, "Your crew is talking about mutiny...");
    } else if (!Game.CrewRestless) {
        // No move since the crew was last paid or laid off: words only.
        ShowNotice(14, "Your crew is talking about mutiny!");
        DoorDelay(500);
    } else {
        ShowMessage(15, "Your crew has mutinied!");
        LogEvent("had a mutiny.");
        double share = Random(100) / 100.0 * p.Buried;
        WriteAt(17, 4, 14, "They sailed to treasure island and dug up $");
        WriteMoney(3, 14, 0, share);
        DoorNewLine();
        WriteAt(18, 4, 14, "They also sank your ship.");
        // The panel that follows redraws the message line and the report
        // rows: the caller reads the news first.
        if (AnsiMode())
            PressReturn(1);
        p.Buried = Real6Round(p.Buried - share);
        p.Afloat = 0;
        p.TurnsLeft = 0;
        p.Crew = 0;
    }
    DoorNewLine();
}
