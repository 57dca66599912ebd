// Terminal input and the watch over the call: keys from the caller and the
// local keyboard, edited lines, the caller's minutes, inactivity and carrier.
//
// A key wait blocks in the kernel until a key arrives, the carrier drops, a
// hang-up signal comes, or the clock turns to a new minute, so a caller
// sitting at a prompt costs nothing between minute ticks.
#include "door/DoorState.h"

namespace {

// The line buffer of DoorReadLine holds at most this many characters,
// whatever maxlen a caller passes.
constexpr size_t LineRoom = 255;

bool LineHasKey()
{
    return !Door.LocalMode && LineCharReady();
}

bool PendingHotKey()
{
    return DoorSt.PendingKey != 0 && DoorSt.HotKeysOn;
}

// One pass of a key wait: the time check while waiting, then sleep until
// something happens or the minute changes.
void WaitOnce()
{
    DoorSt.WaitingForKey = true;
    DoorCheckTime();
    DoorSt.WaitingForKey = false;
    if (!LineHasKey() && !ConsoleKeyPressed())
        WaitForInput(ClockMsToNextMinute() + 5);
}

uint8_t TakePendingKey()
{
    uint8_t k = DoorSt.PendingKey;
    DoorSt.PendingKey = 0;
    DoorSt.OutputAborted = false;
    return k;
}

// Reads a local key; an extended key gives its scan code.
uint8_t LocalKey()
{
    uint8_t k = ConsoleReadKey();
    if (k == 0) {
        k = ConsoleReadKey();
        DoorSt.ExtendedKey = true;
    }
    return k;
}

}  // namespace

void DoorNow(ClockTime& t)
{
    ClockNow(t);
}

void DoorDelay(int ms)
{
    DelayMs(ms);
    DoorCheckTime();
}

void DoorRestartMinuteWatch()
{
    // No minute of the day is 0 but midnight itself.
    DoorSt.LastMinute = 0;
}

void DoorCheckTime()
{
    ClockTime t;
    ClockNow(t);
    int m = t.Hour * 60 + t.Minute;
    if (m != DoorSt.LastMinute) {
        DoorSt.LastMinute = m;
        DoorMinuteTick();
        if (StatusLineOn)
            DoorStatusLine();
    }
    if (HangupSignal() != 0)
        DoorHalt(ExitCarrierLost);
    // A line known to be gone (a write failed) ends the visit whatever is
    // queued. Otherwise the carrier is looked at between blocks: with output
    // queued, the next block's write tells as much, and a look now would
    // send it early.
    if (!Door.LocalMode && (LineLost() || (LineQueued() == 0 && !LineCarrier())))
        DoorHalt(ExitCarrierLost);
}

void DoorMinuteTick()
{
    // Without a time limit (the sysop at the console) only inactivity counts.
    if (TimeLimitOn) {
        Door.MinutesLeft = static_cast<int16_t>(Door.MinutesLeft - 1);
        if (StatusLineOn)
            DoorStatusLine();
        if (Door.MinutesLeft < 1)
            DoorHalt(ExitTimeLimit);
    }
    if (!DoorSt.WaitingForKey)
        return;
    DoorSt.InactivityLeft = static_cast<uint8_t>(DoorSt.InactivityLeft - 1);
    if (DoorSt.InactivityLeft == 1) {
        if (!Door.LocalMode)
            DoorLineSend(7);
    } else if (DoorSt.InactivityLeft == 0) {
        if (!Door.LocalMode)
            for (int i = 0; i < 3; i++)
                DoorLineSend(7);
        DelayMs(1000);
        DoorHalt(ExitInactive);
    }
}

uint8_t DoorRawKey()
{
    DoorSt.CheckDue = true;
    if (PendingHotKey())
        return TakePendingKey();
    if (LineHasKey()) {
        DoorCheckTime();
        return LineReceive();
    }
    if (ConsoleKeyPressed()) {
        DoorCheckTime();
        return LocalKey();
    }
    DoorSt.InactivityLeft = DoorSt.InactivityLimit;
    int key = -1;
    while (key < 0 && !LineHasKey()) {
        WaitOnce();
        if (ConsoleKeyPressed())
            key = LocalKey();
    }
    if (LineHasKey())
        key = LineReceive();
    DoorCheckTime();
    return static_cast<uint8_t>(key);
}

uint8_t DoorReadKey()
{
    DoorSt.ExtendedKey = false;
    // Keys typed ahead with this one stop the next text at its first
    // character, as they would have between characters.
    DoorSt.CheckDue = true;
    DoorCheckTime();
    DoorSt.InactivityLeft = DoorSt.InactivityLimit;
    while (!LineHasKey() && !ConsoleKeyPressed() && !PendingHotKey())
        WaitOnce();
    if (PendingHotKey())
        return TakePendingKey();
    if (ConsoleKeyPressed())
        return ConsoleReadKey();
    return DoorRawKey();
}

std::string DoorReadLine(const std::string& mask, uint8_t upcase, int maxlen)
{
    std::string buf;
    for (;;) {
        uint8_t k = DoorReadKey();
        while (DoorSt.ExtendedKey)
            k = DoorReadKey();
        if (k == 13)
            break;
        if (k == 8 || k == 16 || k == 127) {
            if (!buf.empty()) {
                buf.pop_back();
                DoorBackspace(' ');
            }
            continue;
        }
        bool accepted = k == 7 || k == 10 || k == 11 || k == 12 || (k >= 29 && k <= 126);
        if (!accepted)
            continue;
        char c = static_cast<char>(k);
        if (upcase == 1)
            c = UpperChar(c);
        DoorColour r = RememberedColour();
        if (static_cast<int>(buf.size()) >= maxlen || buf.size() >= LineRoom) {
            DoorWrite(r.Bg, r.Fg, r.Blink, "\x07");
            continue;
        }
        buf += c;
        DoorWrite(r.Bg, r.Fg, r.Blink, mask.empty() ? std::string(1, c) : mask.substr(0, 1));
    }
    DoorNewLine();
    if (StatusLineOn)
        DoorStatusLine();
    return buf;
}

void DoorPauseMessage(const std::string& text, uint8_t fg)
{
    DoorWrite(0, fg, 0, text);
    DoorReadKey();
    for (size_t i = 0; i < text.size(); i++)
        DoorBackspace(' ');
}

char DoorAskYesNo(const std::string& prompt, uint8_t fg)
{
    DoorWrite(0, fg, 0, prompt);
    char key = 0;
    while (key != 'Y' && key != 'N')
        key = UpperChar(static_cast<char>(DoorReadKey()));
    DoorWrite(0, fg, 0, std::string(1, key));
    uint8_t count = static_cast<uint8_t>(prompt.size() + 1);
    for (int i = 0; i < count; i++)
        DoorBackspace(' ');
    return key;
}
