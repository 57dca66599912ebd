// The daily lottery, offered at the start of a visit while the player's
// lottery mark is not 'X'. A ticket costs $5; six windows open one after the
// other, each on $1,000 to $6,000, and three or more alike win.
//
// The lottery screen (skavans.004 in ANSI mode, skavasc.004 otherwise) has
// six windows of 11 x 3 at columns 46 and 59, rows 4, 8 and 12; the
// question goes on row 19 and the result on row 20, both from column 20.
#include <cassert>

#include "game/Game.h"

namespace {

constexpr int TicketPrice = 5;
constexpr int StepMs = 200;

struct Window {
    int Row, Col;   // top left corner
};
constexpr Window Windows[6] = {{4, 46}, {8, 46}, {12, 46}, {4, 59}, {8, 59}, {12, 59}};

// Lifts the cover of a window row by row, then shows its number on the
// middle row.
void Reveal(int i, int number)
{
    const Window& w = Windows[i];
    const std::string blanks(11, ' ');
    for (int r = 0; r < 3; r++) {
        DoorDelay(StepMs);
        DoorCursorTo(w.Row + r, w.Col);
        if (r < 2)
            DoorWrite(7, 0, 0, blanks);
        else
            DoorWriteLn(7, 0, 0, blanks);
    }
    DoorDelay(StepMs);
    DoorCursorTo(w.Row + 1, w.Col);
    std::string text = " $" + std::to_string(number) + ",000";
    if (i == 5)
        DoorWriteLn(7, 0, 0, text);
    else
        DoorWrite(7, 0, 0, text);
}

}  // namespace

int LotteryPrize(const int draws[6])
{
    // Sorted, n copies of a digit stand in a row; the highest digit drawn at
    // least three times wins its worth, ten times more for each copy past
    // the third.
    int copies[7] = {};
    for (int i = 0; i < 6; i++) {
        assert(draws[i] >= 1 && draws[i] <= 6);
        copies[draws[i]]++;
    }
    for (int v = 6; v >= 1; v--) {
        if (copies[v] < 3)
            continue;
        int m = 1;
        for (int c = 3; c < copies[v]; c++)
            m *= 10;
        return v * m;
    }
    return 0;
}

void Lottery()
{
    PlayerRecord& p = Game.Player;
    if (p.Gold < TicketPrice)
        return;
    DoorClearScreen();
    // An answer typed while the screen is drawn breaks the drawing off.
    KeySet answers;
    answers.Add('N');
    answers.Add('Y');
    DoorSetHotKeys(1, answers);
    ShowTextFile(Door.GraphicsMode == 1 ? "skavans.004" : "skavasc.004");
    DoorCursorTo(19, 20);
    DoorWrite(0, 15, 0, "Would you like to play the lottery? y/N: ");
    char answer = UpperChar(static_cast<char>(DoorReadKey()));
    DoorWriteLn(0, 14, 0, std::string(1, answer));
    DoorClearHotKeys();
    RandomSeedFromClock();
    if (answer != 'Y')
        return;

    LotteryMark(p) = 'X';
    p.Gold = Real6Round(p.Gold - TicketPrice);
    int draws[6];
    for (int& d : draws)
        d = Random(6) + 1;
    for (int i = 0; i < 6; i++)
        Reveal(i, draws[i]);
    DoorDelay(StepMs);

    int32_t prize = LotteryPrize(draws);
    DoorCursorTo(20, 20);
    if (prize > 0) {
        DoorWrite(0, 14, 0, "You won $");
        DoorWrite(0, 14, 0, std::to_string(prize));
        DoorWriteLn(0, 14, 0, ",000!");
        p.Gold = Real6Round(p.Gold + static_cast<double>(prize * 1000));
    } else {
        DoorWriteLn(0, 14, 0, "Sorry...better luck next time!");
    }
    DoorCursorTo(21, 20);
    PressReturn(0);
}
