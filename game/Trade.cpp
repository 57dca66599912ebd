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

char ReadChoice()
{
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

void WriteCount(uint8_t bg, int64_t n)
{
    DoorWrite(bg, 14, 0, std::to_string(n));
}

// G, buying. False when the command ended on a refusal with its own pause.
bool BuyGuns()
{
    PlayerRecord& p = Game.Player;
    const double price = Game.Config.BuyGunPrice;
    if (price <= 0) {
        ShowMessage(14, NoPrice);
        Pause();
        return false;
    }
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
        ShowMessage(14, "Your ship is already equipped at maximum strength.");
        Pause();
        return false;
    }
    int64_t max = Affordable(p.Gold, price, MaxGuns - p.Guns);
    ShowReport(1, 14, "You may buy up to ");
    WriteCount(0, max);
    DoorWriteLn(3, 14, 0, " guns.");
    ShowReport(2, 14, "How many would you like to buy? ");
    int64_t n = ReadCount(2);
    DoorNewLine();
    if (n > max) {
        ShowMessage(15, "Get more gold, man.");
    } else if (n < 0) {
        ShowMessage(15, "What are you, a Pirate or a Politician?");
    } else {
        p.Gold = Real6Round(p.Gold - static_cast<double>(n) * price);
        p.Guns = static_cast<uint16_t>(p.Guns + n);
    }
    return true;
}

// G, selling. False when the command ended on a refusal with its own pause.
bool SellGuns()
{
    PlayerRecord& p = Game.Player;
    const double price = Game.Config.SellGunPrice;
    if (price <= 0) {
        ShowMessage(14, NoPrice);
        Pause();
        return false;
    }
    if (p.Guns == 0) {
        ShowMessage(14, "You have no guns to sell.");
        Pause();
        return false;
    }
    ShowReport(1, 14, "You sell up to ");
    WriteCount(3, p.Guns);
    DoorWriteLn(3, 14, 0, " guns.");
    ShowReport(2, 14, "How many do you wish to sell? ");
    int64_t n = ReadCount(2);
    if (n < 0) {
        ShowMessage(14, "I always knew pirates were a little slow at arithmetic...");
    } else if (n > p.Guns) {
        ShowMessage(14, "Smuggling guns, hey?");
    } else {
        p.Guns = static_cast<uint16_t>(p.Guns - n);
        p.Gold = Real6Round(p.Gold + static_cast<double>(n) * price);
    }
    return true;
}

// C, hiring. False when the command ended on a refusal.
bool HireCrew()
{
    PlayerRecord& p = Game.Player;
    const double price = Game.Config.HireCrewPrice;
    if (price <= 0) {
        ShowMessage(14, NoPrice);
        Pause();
        return false;
    }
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
        ShowMessage(14, "Your crew is at maximum strength already.");
        Pause();
        return false;
    }
    int64_t max = Affordable(p.Gold, price, MaxCrew - p.Crew);
    ShowReport(1, 14, "You may hire up to ");
    WriteCount(3, max);
    DoorWriteLn(3, 14, 0, " crew members.");
    ShowReport(2, 14, "How many would you like to hire? ");
    int64_t n = ReadCount(20);
    DoorNewLine();
    if (n > max || n < 0) {
        ShowMessage(15, "Purchase denied.");
    } else {
        p.Gold = Real6Round(p.Gold - static_cast<double>(n) * price);
        p.Crew = static_cast<uint16_t>(p.Crew + n);
    }
    return true;
}

// C, firing. False when the command ended on a refusal, or at once on a
// count that is negative or more than the crew.
bool FireCrew()
{
    PlayerRecord& p = Game.Player;
    const double price = Game.Config.FireCrewPrice;
    if (price <= 0) {
        ShowMessage(14, NoPrice);
        Pause();
        return false;
    }
    if (p.Crew == 0) {
        ShowMessage(14, "No crew to fire...");
        Pause();
        return false;
    }
    ShowReport(1, 14, "You can fire up to ");
    WriteCount(3, p.Crew);
    DoorWriteLn(3, 14, 0, " crew members.");
    ShowReport(2, 14, "How many do you wish to fire? ");
    int64_t n = ReadCount(2);
    if (n < 0 || n > p.Crew)
        return false;
    p.Crew = static_cast<uint16_t>(p.Crew - n);
    p.Gold = Real6Round(p.Gold + static_cast<double>(n) * price);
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
    DoorNewLine();
    DoorNewLine();
    ShowMessage(14, "Do you wish to (B)uy or (S)ell guns? :");
    char choice = ReadChoice();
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
    DoorNewLine();
    DoorNewLine();
    ShowMessage(14, "Do you wish to (H)ire or (F)ire crew members? :");
    char choice = ReadChoice();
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
        ShowMessage(14, NoPrice);
        return;
    }
    if (p.Gold < price) {
        ShowMessage(14, "Insufficient funds on board.");
        ShowReport(1, 14, "Extra turns cost $");
        WriteMoney(3, 14, 0, price);
        DoorWriteLn(3, 14, 0, " each.  You must have gold ONBOARD.");
        return;
    }
    // The offer never takes TurnsLeft past what its 16 bits hold.
    int64_t max = Affordable(p.Gold, price, MaxTurns - p.TurnsLeft);
    ShowReport(1, 14, "You may purchase up to ");
    WriteCount(0, max);
    DoorWriteLn(3, 14, 0, " turns.");
    ShowReport(2, 14, "How many turns would you like to buy? ");
    DoorNewLine();
    int64_t n = ReadCount(20);
    DoorNewLine();
    if (n > max) {
        ShowMessage(15, "Get real, man.");
    } else if (n < 0) {
        ShowMessage(15, "Did they teach math where you went to school?");
    } else {
        p.Gold = Real6Round(p.Gold - static_cast<double>(n) * price);
        p.TurnsLeft = static_cast<uint16_t>(p.TurnsLeft + n);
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
