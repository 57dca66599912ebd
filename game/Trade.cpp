// Trading on board: B buys extra turns, C hires or fires crew, G buys or
// sells guns, P shows the price list. Every trade pays with the gold on
// board, never the buried gold; a ship carries at most 10 guns and 10 crew.
//
// Counts are typed as text and read as whole numbers (blanks before them
// allowed, anything else reads as 0). They are held in 64 bits, so a huge
// answer is refused as too many rather than wrapping into a small one. A
// price of 0 or below, which SKAV.CFG allows, refuses its trade outright:
// the affordable count would be a division by it.
#include <cmath>

#include "game/Game.h"

namespace {

constexpr int64_t MaxGuns = 10;
constexpr int64_t MaxCrew = 10;
constexpr int64_t MaxTurns = UINT16_MAX;   // TurnsLeft is a 16-bit field

const char* const NoPrice = "No trade: the SysOp has set no price for that.";

int64_t ReadCount(int maxlen)
{
    return ParseWholeNumber(DoorReadLine("", 0, maxlen));
}

// The question of G or C on the message line; the key answered, upper
// case, echoed after it.
char AskChoice(const char* question)
{
    DoorNewLine();
    DoorNewLine();
    ShowMessage(14, question);
    char key = UpperChar(static_cast<char>(DoorReadKey()));
    DoorWriteLn(3, 14, 0, std::string(1, key));
    return key;
}

// Int(gold / price), but never more than cap (cap >= 0, price > 0).
int64_t Affordable(double gold, double price, int64_t cap)
{
    double whole = std::floor(gold / price);
    if (!(whole < static_cast<double>(cap)))
        return cap;
    return whole < 0 ? 0 : static_cast<int64_t>(whole);
}

void Pause()
{
    DoorNewLine();
    PressReturn(1);
}

// A refusal on the message line and the pause: the command ends there.
bool Refuse(const char* text)
{
    ShowMessage(14, text);
    Pause();
    return false;
}

// Report line 1: text, the count n, then unit. The count stands on
// background bg: 0 for guns bought and turns, 3 for the others.
void ShowUpTo(const char* text, uint8_t bg, int64_t n, const char* unit)
{
    ShowReport(1, 14, text);
    DoorWrite(bg, 14, 0, std::to_string(n));
    DoorWriteLn(3, 14, 0, unit);
}

// n more of count, paid for with the gold on board at price each.
void Buy(uint16_t& count, int64_t n, double price)
{
    Game.Player.Gold = Real6Round(Game.Player.Gold - static_cast<double>(n) * price);
    count = static_cast<uint16_t>(count + n);
}

// n fewer of count, paid out to the gold on board at price each.
void Sell(uint16_t& count, int64_t n, double price)
{
    count = static_cast<uint16_t>(count - n);
    Game.Player.Gold = Real6Round(Game.Player.Gold + static_cast<double>(n) * price);
}

// G, buying. False when the command ended on a refusal with its own pause.
bool BuyGuns()
{
    PlayerRecord& p = Game.Player;
    const double price = Game.Config.BuyGunPrice;
    if (price <= 0)
        return Refuse(NoPrice);
    if (p.Gold < price) {
        DoorNewLine();
        ShowMessage(14, "Insufficient funds on board.");
        ShowReport(1, 14, "Guns cost $");
        WriteMoney(3, 14, 0, price);
        DoorWriteLn(3, 14, 0, " each.");
        ShowReport(2, 14, "You must have gold ONBOARD.");
        Pause();
        return false;
    }
    if (p.Guns > 9) {
        DoorNewLine();
        return Refuse("Your ship is already equipped at maximum strength.");
    }
    int64_t max = Affordable(p.Gold, price, MaxGuns - p.Guns);
    ShowUpTo("You may buy up to ", 0, max, " guns.");
    ShowReport(2, 14, "How many would you like to buy? ");
    int64_t n = ReadCount(2);
    DoorNewLine();
    if (n > max) {
        ShowMessage(15, "Get more gold, man.");
    } else if (n < 0) {
        ShowMessage(15, "What are you, a Pirate or a Politician?");
    } else {
        Buy(p.Guns, n, price);
    }
    return true;
}

// G, selling. False when the command ended on a refusal with its own pause.
bool SellGuns()
{
    PlayerRecord& p = Game.Player;
    const double price = Game.Config.SellGunPrice;
    if (price <= 0)
        return Refuse(NoPrice);
    if (p.Guns == 0)
        return Refuse("You have no guns to sell.");
    ShowUpTo("You sell up to ", 3, p.Guns, " guns.");
    ShowReport(2, 14, "How many do you wish to sell? ");
    int64_t n = ReadCount(2);
    if (n < 0) {
        ShowMessage(14, "I always knew pirates were a little slow at arithmetic...");
    } else if (n > p.Guns) {
        ShowMessage(14, "Smuggling guns, hey?");
    } else {
        Sell(p.Guns, n, price);
    }
    return true;
}

// C, hiring. False when the command ended on a refusal.
bool HireCrew()
{
    PlayerRecord& p = Game.Player;
    const double price = Game.Config.HireCrewPrice;
    if (price <= 0)
        return Refuse(NoPrice);
    if (p.Gold < price) {
        DoorNewLine();
        ShowReport(1, 14, "Insufficient funds on board.");
        DoorNewLine();
        ShowReport(2, 14, "Crew members cost $");
        WriteMoney(3, 14, 0, price);
        DoorWriteLn(3, 14, 0, " each.");
        ShowReport(3, 14, "You must have cash ONBOARD.");
        Pause();
        return false;
    }
    if (p.Crew > 9) {
        DoorNewLine();
        return Refuse("Your crew is at maximum strength already.");
    }
    int64_t max = Affordable(p.Gold, price, MaxCrew - p.Crew);
    ShowUpTo("You may hire up to ", 3, max, " crew members.");
    ShowReport(2, 14, "How many would you like to hire? ");
    int64_t n = ReadCount(20);
    DoorNewLine();
    if (n > max || n < 0) {
        ShowNotice(15, "Purchase denied.");
    } else {
        Buy(p.Crew, n, price);
    }
    return true;
}

// C, firing. False when the command ended on a refusal, or at once on a
// count that is negative or more than the crew.
bool FireCrew()
{
    PlayerRecord& p = Game.Player;
    const double price = Game.Config.FireCrewPrice;
    if (price <= 0)
        return Refuse(NoPrice);
    if (p.Crew == 0)
        return Refuse("No crew to fire...");
    ShowUpTo("You can fire up to ", 3, p.Crew, " crew members.");
    ShowReport(2, 14, "How many do you wish to fire? ");
    int64_t n = ReadCount(2);
    if (n < 0 || n > p.Crew)
        return false;
    Sell(p.Crew, n, price);
    return true;
}

void PriceLine(const char* label, double amount)
{
    DoorWrite(0, 15, 0, label);
    WriteMoney(0, 15, 0, amount);
    DoorNewLine();
}

}  // namespace

void BuySellGuns()
{
    char choice = AskChoice("Do you wish to (B)uy or (S)ell guns? :");
    bool goOn = true;
    if (choice == 'B')
        goOn = BuyGuns();
    else if (choice == 'S')
        goOn = SellGuns();
    if (goOn)
        Pause();
}

void HireFireCrew()
{
    char choice = AskChoice("Do you wish to (H)ire or (F)ire crew members? :");
    bool goOn = true;
    if (choice == 'H')
        goOn = HireCrew();
    else if (choice == 'F')
        goOn = FireCrew();
    if (!goOn)
        return;
    // Paid or laid off, the crew settles down: no mutiny until the next move.
    DoorNewLine();
    Game.CrewRestless = false;
    ClearMessages();
}

void BuyTurns()
{
    PlayerRecord& p = Game.Player;
    const double price = Game.Config.ExtraTurnPrice;
    if (price <= 0) {
        ShowNotice(14, NoPrice);
        return;
    }
    if (p.Gold < price) {
        ShowMessage(14, "Insufficient funds on board.");
        ShowReport(1, 14, "Extra turns cost $");
        WriteMoney(3, 14, 0, price);
        DoorWriteLn(3, 14, 0, " each.  You must have gold ONBOARD.");
        // The next panel clears both lines.
        if (AnsiMode())
            PressReturn(1);
        return;
    }
    // The offer never takes TurnsLeft past what its 16 bits hold.
    int64_t max = Affordable(p.Gold, price, MaxTurns - p.TurnsLeft);
    ShowUpTo("You may purchase up to ", 0, max, " turns.");
    ShowReport(2, 14, "How many turns would you like to buy? ");
    DoorNewLine();
    int64_t n = ReadCount(20);
    DoorNewLine();
    if (n > max) {
        ShowMessage(15, "Get real, man.");
    } else if (n < 0) {
        ShowMessage(15, "Did they teach math where you went to school?");
    } else {
        Buy(p.TurnsLeft, n, price);
    }
    PressReturn(1);
}

void PriceList()
{
    const GameConfig& c = Game.Config;
    DoorClearScreen();
    Game.RedrawScreen = true;
    DoorWriteLn(0, 14, 0, "The SysOp has set the following prices: ");
    DoorWriteLn(0, 11, 0, "---------------------------------------");
    PriceLine("HIRE CREW MEMBERS:$", c.HireCrewPrice);
    PriceLine("FIRE CREW MEMBERS:$", c.FireCrewPrice);
    PriceLine("CREW DEATH REWARD:$", c.CrewDeathReward);
    PriceLine("         BUY GUNS:$", c.BuyGunPrice);
    PriceLine("        SELL GUNS:$", c.SellGunPrice);
    PriceLine("  LOST GUN REWARD:$", c.LostGunReward);
    PriceLine("      EXTRA TURNS:$", c.ExtraTurnPrice);
    DoorNewLine();
    if (Door.GraphicsMode == 1)
        PressReturn(0);
    DoorNewLine();
}
