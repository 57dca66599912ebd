// Terminal output: every character to the caller's line and the local
// screen, colours as ANSI sequences, cursor moves, hot keys that break off
// a listing, and the sysop status line kept on local rows 24 and 25.
//
// What the caller is sent gathers in the line's queue and leaves in blocks
// of the line's block size, always ending outside an escape sequence. The
// input is looked at for a hot key between blocks, so a key stops a text at
// the end of the block that was going out when it came; the rest of the text
// is never sent. Every wait (key, delay, child program) and the end of the
// program send what is queued.
#include <cerrno>
#include <cstdint>

#include "door/DoorState.h"

namespace {

constexpr uint8_t AnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr size_t TextRoom = 255;
// In local mode, how many characters go to the screen between looks at the
// keyboard.
constexpr int LocalBlock = 4096;

enum LineEnd { NoCrLf, CrLf };

void LocalText(const uint8_t* text, size_t len)
{
    CHECK_IO(ConsoleWriteText(text, len), ErrDiskWrite);
}

// Queues all of text for the caller.
void LineText(const uint8_t* text, size_t len)
{
    while (len > 0) {
        size_t taken = LineSendText(text, len, SIZE_MAX);
        text += taken;
        len -= taken;
    }
}

// Sends up to len characters of text as DoorSendChar would, stopping after
// the one that fills the block. Returns how many went.
size_t SendRun(const uint8_t* text, size_t len)
{
    if (Door.LocalMode) {
        size_t left = DoorSt.LocalGathered < LocalBlock ? static_cast<size_t>(LocalBlock - DoorSt.LocalGathered) : 1;
        if (len > left)
            len = left;
        LocalText(text, len);
        return len;
    }
    len = LineSendText(text, len, static_cast<size_t>(LineBlockSize()));
    // The bell rings on the caller's terminal only.
    size_t from = 0;
    for (size_t at = 0; at < len; at++)
        if (text[at] == 7) {
            LocalText(text + from, at - from);
            from = at + 1;
        }
    LocalText(text + from, len - from);
    return len;
}

// Follows InsideEscape over a run of characters.
void FollowEscapes(const uint8_t* text, size_t len)
{
    size_t i = 0;
    if (DoorSt.EscState == 0)
        while (i < len && text[i] != 27)
            i++;
    for (; i < len; i++)
        InsideEscape(text[i]);
}

// Sends text to the caller and the local screen with the block ends and
// hot-key looks that DoorSendChar and DoorBlockEnd give after each
// character, a run at a time: between the looks nothing depends on the
// single character. True when a hot key broke the text off.
bool SendText(const uint8_t* text, size_t len, bool hotKeys)
{
    while (len > 0) {
        bool due = hotKeys && DoorSt.HotKeysOn && DoorSt.CheckDue;
        // A due look follows the first character outside a sequence;
        // otherwise the next look comes when the block is full.
        size_t sent = SendRun(text, due ? 1 : len);
        DoorSt.LocalGathered += static_cast<int>(sent);
        FollowEscapes(text, sent);
        text += sent;
        len -= sent;
        if (DoorSt.EscState != 0)
            continue;
        bool full = Door.LocalMode ? DoorSt.LocalGathered >= LocalBlock
                                   : LineQueued() >= static_cast<size_t>(LineBlockSize());
        if (!due && !full)
            continue;
        if (full)
            DoorSendBlock();
        DoorSt.CheckDue = false;
        if (hotKeys && DoorSt.HotKeysOn && DoorHotKeyCheck())
            return true;
    }
    return false;
}

void WriteText(uint8_t bg, uint8_t fg, uint8_t blink, const std::string& text, LineEnd end)
{
    if (DoorSt.HotKeysOn && DoorSt.OutputAborted)
        return;
    size_t len = text.size() < TextRoom ? text.size() : TextRoom;
    size_t room = end == CrLf ? TextRoom - len : 0;
    // One time check per text: a minute can turn at most once in 255
    // characters, and the next text or key wait sees it.
    DoorCheckTime();
    DoorColour& r = DoorSt.Remembered;
    if (r.Bg != bg || r.Fg != fg || r.Blink != blink) {
        r = DoorColour{bg, fg, blink};
        DoorSetColour(bg, fg, blink);
    }
    static const uint8_t CrLfText[2] = {'\r', '\n'};
    if (SendText(reinterpret_cast<const uint8_t*>(text.data()), len, true))
        return;
    if (room > 0)
        SendText(CrLfText, room > 1 ? 2 : 1, true);
}

// The colour sequence AnsiColour gives, into out (room for 16); returns its
// length.
size_t AnsiColourText(uint8_t bg, uint8_t fg, uint8_t blink, char* out)
{
    char bright = '0';
    if (fg > 7) {
        bright = '1';
        fg = static_cast<uint8_t>(fg - 8);
    }
    size_t n = 0;
    out[n++] = 27;
    out[n++] = '[';
    if (blink == 1) {
        out[n++] = bright;
        out[n++] = ';';
        out[n++] = '5';
    } else {
        out[n++] = '0';
        out[n++] = ';';
        out[n++] = bright;
    }
    out[n++] = ';';
    out[n++] = '3';
    out[n++] = static_cast<char>('0' + AnsiDigit[fg & 7]);
    out[n++] = ';';
    out[n++] = '4';
    out[n++] = static_cast<char>('0' + AnsiDigit[bg & 7]);
    out[n++] = 'm';
    return n;
}

}  // namespace

void DoorResetState()
{
    DoorSt = DoorState{};
    DoorSt.HotKeys.Add(0);
}

// A hot key that cut a colour or cursor sequence in half would leave the
// caller's terminal swallowing whatever comes next, so the check waits for
// the end of the sequence: ESC and one character, or ESC [ up to its final
// character.
bool InsideEscape(uint8_t ch)
{
    uint8_t& st = DoorSt.EscState;
    if (st == 0)
        st = ch == 27 ? 1 : 0;
    else if (st == 1)
        st = ch == '[' ? 2 : 0;
    else if (ch >= 0x40 && ch <= 0x7e)
        st = 0;
    return st != 0;
}

void LocalPut(uint8_t ch)
{
    CHECK_IO(ConsoleWrite(ch), ErrDiskWrite);
}

void LocalWrite(const std::string& text)
{
    LocalText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void DoorTone(int hz, int ms)
{
    SpeakerTone(hz, ms);
}

void LocalWriteLn(const std::string& text)
{
    LocalWrite(text);
    LocalPut('\r');
    LocalPut('\n');
    if (StatusLineOn)
        DoorKeepStatusRows();
}

void DoorLineSend(uint8_t ch)
{
    LineSend(ch);
}

void DoorSendBlock()
{
    DoorSt.LocalGathered = 0;
    DoorSt.CheckDue = false;
    if (Door.LocalMode)
        return;
    if (DoorSt.BufferedOutput)
        LineFlush();
    else
        LineDrain();
}

bool DoorBlockEnd(uint8_t ch, bool hotKeys)
{
    ++DoorSt.LocalGathered;
    if (InsideEscape(ch))
        return false;
    bool due = hotKeys && DoorSt.HotKeysOn && DoorSt.CheckDue;
    bool full = Door.LocalMode ? DoorSt.LocalGathered >= LocalBlock
                               : LineQueued() >= static_cast<size_t>(LineBlockSize());
    if (!due && !full)
        return false;
    // A look for a key typed ahead needs no write; a full block goes out first.
    if (full)
        DoorSendBlock();
    DoorSt.CheckDue = false;
    return hotKeys && DoorSt.HotKeysOn && DoorHotKeyCheck();
}

void DoorSendChar(uint8_t ch)
{
    if (!Door.LocalMode) {
        DoorLineSend(ch);
        if (ch != 7)
            LocalPut(ch);
    } else {
        LocalPut(ch);
    }
}

bool DoorHotKeyCheck()
{
    int key = -1;
    if (!Door.LocalMode && LineCharReady()) {
        DoorSt.PendingKey = 0;
        key = UpperChar(static_cast<char>(DoorRawKey()));
    } else if (ConsoleKeyPressed()) {
        uint8_t k = ConsoleReadKey();
        if (k == 0) {
            k = ConsoleReadKey();
            DoorSt.ExtendedKey = true;
        }
        key = UpperChar(static_cast<char>(k));
    }
    if (key < 0)
        return false;
    uint8_t k = static_cast<uint8_t>(key);
    if (DoorSt.HotKeys.Has(k)) {
        DoorSt.OutputAborted = true;
        DoorSt.PendingKey = DoorSt.DiscardHotKey ? 0 : k;
        return true;
    }
    DoorSt.OutputAborted = false;
    return false;
}

DoorColour RememberedColour()
{
    return DoorSt.Remembered;
}

bool DoorOutputAborted()
{
    return DoorSt.OutputAborted;
}

void DoorWrite(uint8_t bg, uint8_t fg, uint8_t blink, const std::string& text)
{
    WriteText(bg, fg, blink, text, NoCrLf);
}

void DoorWriteLn(uint8_t bg, uint8_t fg, uint8_t blink, const std::string& text)
{
    WriteText(bg, fg, blink, text, CrLf);
    if (StatusLineOn)
        DoorKeepStatusRows();
}

void DoorNewLine()
{
    if (!Door.LocalMode) {
        DoorLineSend('\r');
        DoorLineSend('\n');
    }
    LocalPut('\r');
    LocalPut('\n');
    if (StatusLineOn)
        DoorKeepStatusRows();
}

std::string AnsiColour(uint8_t bg, uint8_t fg, uint8_t blink)
{
    char seq[16];
    return std::string(seq, AnsiColourText(bg, fg, blink, seq));
}

void DoorSetColour(uint8_t bg, uint8_t fg, uint8_t blink)
{
    if (Door.GraphicsMode != 1)
        return;
    char seq[16];
    size_t n = AnsiColourText(bg, fg, blink, seq);
    const uint8_t* text = reinterpret_cast<const uint8_t*>(seq);
    if (!Door.LocalMode)
        LineText(text, n);
    LocalText(text, n);
}

void DoorClearScreen()
{
    if (StatusLineOn) {
        LocalWrite("\x1b[0;37;40m");
        // The caller's screen is cleared whole: with the ANSI clear and home
        // for an ANSI caller (terminals of the xterm kind ignore a form
        // feed), with a form feed for plain text.
        if (!Door.LocalMode) {
            if (Door.GraphicsMode != 0)
                for (char c : std::string("\x1b[2J\x1b[H"))
                    DoorLineSend(static_cast<uint8_t>(c));
            else
                DoorLineSend(12);
        }
        for (int row = 1; row <= 23; row++)
            LocalWrite("\x1b[" + std::to_string(row) + ";1H\x1b[K");
        LocalWrite("\x1b[1;1H");
    } else {
        DoorWrite(0, 15, 0, Door.GraphicsMode != 0 ? std::string("\x1b[2J") : std::string("\x0c"));
    }
}

void DoorCursorTo(int row, int col)
{
    if (row > 25 || col > 80 || Door.GraphicsMode == 0)
        return;
    DoorColour r = DoorSt.Remembered;
    DoorWrite(r.Bg, r.Fg, r.Blink, "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H");
}

void DoorBackspace(char ch)
{
    if (!Door.LocalMode) {
        DoorCheckTime();
        DoorLineSend(8);
        DoorLineSend(static_cast<uint8_t>(ch));
        DoorLineSend(8);
    }
    LocalPut(8);
    LocalPut(static_cast<uint8_t>(ch));
    LocalPut(8);
}

void DoorSetHotKeys(uint8_t keep, const KeySet& keys)
{
    DoorSt.HotKeys = keys;
    DoorSt.HotKeysOn = true;
    DoorSt.OutputAborted = false;
    DoorSt.DiscardHotKey = keep == 0;
    DoorSt.CheckDue = true;
}

void DoorClearHotKeys()
{
    DoorSt.HotKeysOn = false;
    DoorSt.HotKeys = KeySet{};
    DoorSt.HotKeys.Add(0);
    DoorSt.OutputAborted = false;
    DoorSt.DiscardHotKey = false;
}

// The local terminal scrolls rows 1 to 23 by itself once a scroll region
// keeps rows 24 and 25 out of it; the keeper moves a cursor that strayed onto
// the status rows back to row 23, scrolling the caller's text up one line.
void DoorKeepStatusRows()
{
    int row = ConsoleRow();
    if (row < 24)
        return;
    int col = ConsoleColumn();
    LocalWrite("\x1b[1;23r\x1b[23;1H\n\x1b[r\x1b[23;" + std::to_string(col) + "H");
}

void DoorStatusLine()
{
    auto field = [](int row, int col, const std::string& text) {
        LocalWrite("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H" + text);
    };
    std::string baud = ProperCase(Door.BaudText);
    size_t blank = baud.find(' ');
    if (blank != std::string::npos)
        baud.resize(blank);
    std::string top = ProperCase(Door.UserName) + " of " + ProperCase(Door.UserCity) + " at " + baud + " baud";
    if (top.size() > 69)
        top.resize(69);
    std::string tag = StatusTag.substr(0, 20);

    // The caller's text may stand on the bottom rows when the status line
    // is first drawn (a line-mode screen clear only moves the cursor down):
    // the whole screen moves up until the cursor is on row 23, so that from
    // here on the keeper holds every line above the status rows.
    int row = ConsoleRow();
    if (row >= 24) {
        int col = ConsoleColumn();
        LocalWrite("\x1b[25;1H" + std::string(static_cast<size_t>(row - 23), '\n') + "\x1b[23;" +
                   std::to_string(col) + "H");
    }
    LocalWrite("\x1b" "7\x1b[0;30;47m");
    field(24, 1, std::string(80, ' '));
    // The last cell of row 25 leaves the cursor waiting to wrap, not
    // scrolled: the restore below puts it back before anything else is
    // written.
    field(25, 1, std::string(80, ' '));
    field(24, 1, top);
    field(24, 70, std::string("[Line ") + Door.NodeChar + "]");
    field(25, 1, "Security: " + std::to_string(Door.SecurityLevel));
    field(25, 18, "Time: " + std::to_string(Door.MinutesLeft) + " Mins");
    field(25, 43, Door.GraphicsMode == 1 ? "[ANSI]" : "      ");
    if (!tag.empty())
        field(25, 61, tag);
    LocalWrite("\x1b" "8");
}
