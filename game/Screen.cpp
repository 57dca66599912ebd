// The game screen: the message line (row 15), the five report lines (rows 17
// to 21), the press-return prompt on the frame's bottom border (row 22), and
// the number and money writers. In line mode the cursor moves are dropped by
// the door layer and the text runs on line after line.
#include <cstdio>

#include "game/Game.h"

namespace {

const std::string BlankLine(73, ' ');
const std::string BorderPiece(29, '\xcd');


}  // namespace

void WriteAt(int row, int col, uint8_t fg, const std::string& text)
{
    DoorCursorTo(row, col);
    DoorWrite(3, fg, 0, text);
}

void WriteNumber(uint8_t bg, uint8_t fg, uint8_t blink, int16_t value)
{
    DoorWrite(bg, fg, blink, std::to_string(value));
}

std::string MoneyText(double amount)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", amount);
    return buf;
}

void WriteMoney(uint8_t bg, uint8_t fg, uint8_t blink, double amount)
{
    DoorWrite(bg, fg, blink, MoneyText(amount));
}

void WritePadded(int16_t value, int width, uint8_t fg, uint8_t bg)
{
    std::string text = std::to_string(value);
    while (static_cast<int>(text.size()) < width)
        text += ' ';
    DoorWrite(bg, fg, 0, text);
}

void ShowMessage(uint8_t fg, const std::string& text)
{
    DoorCursorTo(15, 3);
    DoorWriteLn(3, 7, 0, BlankLine);
    DoorCursorTo(15, 3);
    DoorWrite(3, fg, 0, text);
    if (text.empty() || text.back() != ':')
        DoorNewLine();
}

void ShowNotice(uint8_t fg, const std::string& text)
{
    ShowMessage(fg, text);
    if (AnsiMode()) {
        Game.HeldNotice = text;
        Game.HeldNoticeFg = fg;
    }
}

void ShowHeldNotice()
{
    if (Game.HeldNotice.empty())
        return;
    std::string text = std::move(Game.HeldNotice);
    Game.HeldNotice.clear();
    ShowMessage(Game.HeldNoticeFg, text);
}

void ClearMessageLine()
{
    DoorCursorTo(15, 3);
    DoorWrite(3, 7, 0, BlankLine);
    DoorCursorTo(15, 3);
}

void ClearReportArea()
{
    if (!AnsiMode()) {
        DoorNewLine();
        return;
    }
    for (int row = 17; row <= 21; row++) {
        DoorCursorTo(row, 3);
        DoorWrite(3, 7, 0, BlankLine);
    }
}

void ClearMessages()
{
    if (!AnsiMode()) {
        DoorNewLine();
        return;
    }
    ClearMessageLine();
    ClearReportArea();
}

void ShowReport(int n, uint8_t fg, const std::string& text)
{
    int row = n + 16;
    DoorCursorTo(row, 3);
    DoorWriteLn(3, 7, 0, BlankLine);
    DoorCursorTo(row, 3);
    DoorWrite(3, fg, 0, text);
}

void PressReturn(int framed)
{
    // The caller has read the screen before the key.
    Game.HeldNotice.clear();
    if (framed != 1) {
        DoorPauseMessage("Press <RETURN> to continue.", 11);
        DoorNewLine();
        return;
    }
    DoorCursorTo(22, 28);
    DoorWrite(3, 15, 0, " Press <RETURN> to continue. ");
    DoorPauseMessage("", 11);
    DoorCursorTo(22, 28);
    if (AnsiMode())
        DoorWriteLn(3, 8, 0, BorderPiece);
    else
        DoorNewLine();
}
