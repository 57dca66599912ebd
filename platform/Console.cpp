// The local screen and keyboard of the machine the door runs on: standard
// output and standard input.
//
// Output is buffered and goes out on ConsoleFlush (every wait flushes first),
// shown as UTF-8 when the local terminal's character set is UTF-8. The
// cursor position is followed from what is written. Keys are read in raw
// mode; the escape sequences of the cursor and function keys turn into the
// PC's extended keys, 0 followed by the scan code.
//
// While the line uses the standard streams there is no local console: output
// is dropped and standard input is left to the line.
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Devices.h"
#include "platform/Platform.h"

namespace {

constexpr int OutSize = 16384;
constexpr int RawSize = 64;
constexpr int QueueSize = 128;
// How long the rest of an escape sequence may take to follow its ESC.
constexpr int EscWaitMs = 40;

enum class Track : uint8_t { Text, Esc, Csi };

struct ConsoleState {
    bool Opened = false;
    bool KeyboardLive = false;
    bool Utf8 = false;
    uint8_t Out[OutSize] = {};
    int OutLen = 0;
    uint8_t Raw[RawSize] = {};    // bytes read but not yet decoded
    int RawLen = 0;
    uint8_t Queue[QueueSize] = {};  // decoded keys
    int QueueHead = 0;
    int QueueLen = 0;
    // Cursor tracker.
    int Row = 1, Col = 1;
    int SavedRow = 1, SavedCol = 1;
    // A PC console homes the cursor when it clears the screen; a Linux
    // terminal does not, so the home is sent after the clear.
    bool HomeAfterClear = false;
    Track State = Track::Text;
    int Param[2] = {};
    int ParamCount = 0;
};

ConsoleState Con;
// Read by ConsoleRestore, which may run in a signal handler.
volatile sig_atomic_t TermiosSaved = 0;
termios SavedTermios{};
termios RawTermios{};
bool AtExitDone = false;

bool Silent()
{
    return LineIsStdio();
}

void AtExit()
{
    ConsoleFlush();
    ConsoleRestore();
}

bool TerminalIsUtf8()
{
    // Ask the locale the environment names, then put the program's own
    // locale back so nothing else changes behaviour.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::string keep = current ? current : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr)
        utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, keep.c_str());
    return utf8;
}

// ------------------------------------------------------------ cursor tracker

void LineFeed()
{
    if (Con.Row < 25)
        ++Con.Row;
}

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

void TrackCsi(uint8_t final)
{
    int p1 = Con.ParamCount > 0 ? Con.Param[0] : 0;
    int p2 = Con.ParamCount > 1 ? Con.Param[1] : 0;
    switch (final) {
    case 'H':
    case 'f':
        Con.Row = Clamp(p1 == 0 ? 1 : p1, 1, 25);
        Con.Col = Clamp(p2 == 0 ? 1 : p2, 1, 80);
        break;
    case 'J':
        if (p1 == 2) {
            Con.Row = Con.Col = 1;
            Con.HomeAfterClear = true;
        }
        break;
    case 's':
        Con.SavedRow = Con.Row;
        Con.SavedCol = Con.Col;
        break;
    case 'u':
        Con.Row = Con.SavedRow;
        Con.Col = Con.SavedCol;
        break;
    default:
        break;
    }
}

void TrackByte(uint8_t ch)
{
    switch (Con.State) {
    case Track::Esc:
        Con.State = Track::Text;
        if (ch == '[') {
            Con.State = Track::Csi;
            Con.Param[0] = Con.Param[1] = 0;
            Con.ParamCount = 0;
        } else if (ch == '7') {
            Con.SavedRow = Con.Row;
            Con.SavedCol = Con.Col;
        } else if (ch == '8') {
            Con.Row = Con.SavedRow;
            Con.Col = Con.SavedCol;
        }
        return;
    case Track::Csi:
        if (ch >= '0' && ch <= '9') {
            if (Con.ParamCount == 0)
                Con.ParamCount = 1;
            if (Con.ParamCount <= 2) {
                int& p = Con.Param[Con.ParamCount - 1];
                if (p < 1000)
                    p = p * 10 + (ch - '0');
            }
        } else if (ch == ';') {
            if (Con.ParamCount == 0)
                Con.ParamCount = 1;
            if (Con.ParamCount < 3)
                ++Con.ParamCount;
        } else if (ch >= 0x40 && ch <= 0x7E) {
            Con.State = Track::Text;
            TrackCsi(ch);
        }
        return;
    case Track::Text:
        break;
    }
    if (ch == 27) {
        Con.State = Track::Esc;
    } else if (ch == '\r') {
        Con.Col = 1;
    } else if (ch == '\n' || ch == 11 || ch == 12) {
        // A terminal moves down a line on a vertical tab or a form feed
        // too (the line-mode screen clear).
        LineFeed();
    } else if (ch == 8) {
        if (Con.Col > 1)
            --Con.Col;
    } else if (ch >= 32) {
        if (++Con.Col > 80) {
            Con.Col = 1;
            LineFeed();
        }
    }
}

// ------------------------------------------------------------- key decoding

void QueueKey(uint8_t k)
{
    if (Con.QueueLen < QueueSize) {
        Con.Queue[(Con.QueueHead + Con.QueueLen) % QueueSize] = k;
        ++Con.QueueLen;
    }
}

enum class Got : uint8_t { Bytes, Nothing, Interrupted };

// Reads what standard input has, waiting at most timeoutMs (-1: no limit).
Got ReadRaw(int timeoutMs)
{
    if (!Con.KeyboardLive || Con.RawLen >= RawSize)
        return Got::Nothing;
    pollfd p{0, POLLIN, 0};
    int n = poll(&p, 1, timeoutMs);
    if (n < 0)
        return errno == EINTR ? Got::Interrupted : Got::Nothing;
    if (n == 0)
        return Got::Nothing;
    if ((p.revents & POLLIN) == 0) {
        Con.KeyboardLive = false;  // hung up or not readable at all
        return Got::Nothing;
    }
    ssize_t r = read(0, Con.Raw + Con.RawLen, static_cast<size_t>(RawSize - Con.RawLen));
    if (r > 0) {
        Con.RawLen += static_cast<int>(r);
        return Got::Bytes;
    }
    if (r < 0 && (errno == EINTR || errno == EAGAIN))
        return Got::Interrupted;
    Con.KeyboardLive = false;  // end of file or a read error
    return Got::Nothing;
}

long NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Turns the raw bytes into keys. An unfinished escape sequence gets up to
// EscWaitMs for the rest to arrive; after that its bytes count as they are.
void DecodeRaw()
{
    long deadline = -1;
    while (Con.RawLen > 0) {
        uint8_t keys[2];
        int count = 0;
        int used = DecodeKey(Con.Raw, Con.RawLen, false, keys, count);
        if (used == 0) {
            if (deadline < 0)
                deadline = NowMs() + EscWaitMs;
            long left = deadline - NowMs();
            Got got = left > 0 ? ReadRaw(static_cast<int>(left)) : Got::Nothing;
            if (got == Got::Bytes || (got == Got::Interrupted && HangupSignal() == 0))
                continue;
            used = DecodeKey(Con.Raw, Con.RawLen, true, keys, count);
        }
        for (int i = 0; i < count; ++i)
            QueueKey(keys[i]);
        std::memmove(Con.Raw, Con.Raw + used, static_cast<size_t>(Con.RawLen - used));
        Con.RawLen -= used;
    }
}

struct KeyCode {
    const char* Seq;  // what follows ESC
    uint8_t Scan;
};

// xterm, VT220, rxvt and Linux console forms.
constexpr KeyCode KeyCodes[] = {
    {"[A", 72}, {"[B", 80}, {"[C", 77}, {"[D", 75}, {"[H", 71}, {"[F", 79},
    {"OA", 72}, {"OB", 80}, {"OC", 77}, {"OD", 75}, {"OH", 71}, {"OF", 79},
    {"OP", 59}, {"OQ", 60}, {"OR", 61}, {"OS", 62},
    {"[1~", 71}, {"[2~", 82}, {"[3~", 83}, {"[4~", 79}, {"[5~", 73}, {"[6~", 81},
    {"[7~", 71}, {"[8~", 79},
    {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62}, {"[15~", 63},
    {"[17~", 64}, {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68},
    {"[[A", 59}, {"[[B", 60}, {"[[C", 61}, {"[[D", 62}, {"[[E", 63},
};

}  // namespace

int DecodeKey(const uint8_t* buf, int len, bool final, uint8_t keys[2], int& count)
{
    count = 0;
    if (len <= 0)
        return 0;
    if (buf[0] == 0) {
        // Ctrl-@, which the PC keyboard gives as the extended key 3.
        keys[0] = 0;
        keys[1] = 3;
        count = 2;
        return 1;
    }
    if (buf[0] != 27 || len == 1) {
        if (buf[0] == 27 && !final)
            return 0;
        keys[0] = buf[0];
        count = 1;
        return 1;
    }
    // The rest of the sequence after ESC, as far as it has arrived.
    const uint8_t* rest = buf + 1;
    int restLen = len - 1;
    bool prefix = false;
    for (const KeyCode& k : KeyCodes) {
        int n = static_cast<int>(std::strlen(k.Seq));
        int m = restLen < n ? restLen : n;
        if (std::memcmp(rest, k.Seq, static_cast<size_t>(m)) != 0)
            continue;
        if (m == n) {
            keys[0] = 0;
            keys[1] = k.Scan;
            count = 2;
            return n + 1;
        }
        prefix = true;
    }
    if (prefix && !final)
        return 0;
    keys[0] = 27;
    count = 1;
    return 1;
}

void ConsoleOpen()
{
    if (Con.Opened) {
        ConsoleFlush();
        ConsoleRestore();
    }
    Con = ConsoleState{};
    TermiosSaved = 0;
    Con.Opened = true;
    Con.Utf8 = TerminalIsUtf8();
    if (!AtExitDone) {
        AtExitDone = true;
        std::atexit(AtExit);
    }
    if (Silent())
        return;
    Con.KeyboardLive = true;
    if (isatty(0) && tcgetattr(0, &SavedTermios) == 0) {
        RawTermios = SavedTermios;
        // No echo, no line editing, and ^C, ^Z, ^S and ^Q come in as keys
        // as they do on the PC's keyboard. Enter gives CR. A line feed only
        // moves down, as on the PC's screen: every line written ends in CR
        // LF already, and the kernel's NL to CR NL mapping would cut each
        // write in two at every line end. The rest of the output
        // processing is left alone.
        RawTermios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        RawTermios.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
        RawTermios.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        RawTermios.c_cc[VMIN] = 1;
        RawTermios.c_cc[VTIME] = 0;
        if (tcsetattr(0, TCSANOW, &RawTermios) == 0)
            TermiosSaved = 1;
    }
}

void ConsoleRestore()
{
    if (TermiosSaved)
        tcsetattr(0, TCSANOW, &SavedTermios);
}

void ConsoleSuspend()
{
    ConsoleFlush();
    ConsoleRestore();
}

void ConsoleResume()
{
    if (TermiosSaved)
        tcsetattr(0, TCSANOW, &RawTermios);
}

bool ConsoleWrite(uint8_t ch)
{
    return ConsoleWriteText(&ch, 1);
}

bool ConsoleWriteText(const uint8_t* text, size_t len)
{
    if (Silent())
        return true;
    size_t i = 0;
    while (i < len) {
        // Room is kept for the longest thing one character adds: a PC
        // character in UTF-8.
        if (Con.OutLen + 3 > OutSize && !ConsoleFlush())
            return false;
        // A stretch that goes to the buffer as it is: everything but PC
        // characters for a UTF-8 screen, and ending after a screen clear,
        // which adds the home.
        size_t room = static_cast<size_t>(OutSize - 2 - Con.OutLen);
        size_t end = len - i < room ? len : i + room;
        size_t j = i;
        while (j < end && !Con.HomeAfterClear) {
            uint8_t ch = text[j];
            if (ch >= 0x80 && Con.Utf8)
                break;
            if (Con.State != Track::Text || ch < 32) {
                TrackByte(ch);
                j++;
                continue;
            }
            // Characters that only move the cursor along the rows.
            size_t k = j + 1;
            while (k < end && text[k] >= 32 && (text[k] < 0x80 || !Con.Utf8))
                k++;
            int moved = Con.Col - 1 + static_cast<int>(k - j);
            Con.Col = moved % 80 + 1;
            Con.Row = Con.Row + moved / 80 < 25 ? Con.Row + moved / 80 : 25;
            j = k;
        }
        std::memcpy(Con.Out + Con.OutLen, text + i, j - i);
        Con.OutLen += static_cast<int>(j - i);
        i = j;
        if (Con.HomeAfterClear) {
            Con.HomeAfterClear = false;
            if (Con.OutLen + 3 > OutSize && !ConsoleFlush())
                return false;
            std::memcpy(Con.Out + Con.OutLen, "\x1b[H", 3);
            Con.OutLen += 3;
        } else if (i < end) {
            // A PC character for a UTF-8 screen.
            uint8_t ch = text[i++];
            TrackByte(ch);
            if (Con.OutLen + 3 > OutSize && !ConsoleFlush())
                return false;
            int n = Cp437Utf8Length(ch);
            std::memcpy(Con.Out + Con.OutLen, Cp437ToUtf8(ch), static_cast<size_t>(n));
            Con.OutLen += n;
        }
    }
    return true;
}

bool ConsoleFlush()
{
    // Once the caller's line turns out to be the standard streams there is
    // no local screen: what was written for it before the line opened (the
    // local notices, the first screen clear) would reach the caller, late.
    if (Silent()) {
        Con.OutLen = 0;
        return true;
    }
    int done = 0;
    bool ok = true;
    while (done < Con.OutLen) {
        ssize_t n = write(1, Con.Out + done, static_cast<size_t>(Con.OutLen - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{1, POLLOUT, 0};
            if (poll(&p, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        ok = false;
        break;
    }
    Con.OutLen = 0;
    return ok;
}

bool ConsoleKeyPressed()
{
    if (Silent() || !Con.Opened)
        return false;
    if (Con.QueueLen > 0)
        return true;
    if (ReadRaw(0) == Got::Bytes)
        DecodeRaw();
    return Con.QueueLen > 0;
}

uint8_t ConsoleReadKey()
{
    if (Silent() || !Con.Opened)
        return 0;
    while (Con.QueueLen == 0 && Con.KeyboardLive) {
        if (ReadRaw(-1) == Got::Bytes)
            DecodeRaw();
        else if (HangupSignal() != 0)
            break;
    }
    if (Con.QueueLen == 0)
        return 0;
    uint8_t k = Con.Queue[Con.QueueHead];
    Con.QueueHead = (Con.QueueHead + 1) % QueueSize;
    --Con.QueueLen;
    return k;
}

int ConsoleRow()
{
    return Con.Row;
}

int ConsoleColumn()
{
    return Con.Col;
}

int ConsoleWaitFd()
{
    return Con.Opened && Con.KeyboardLive && !Silent() ? 0 : -1;
}

bool ConsoleHasKey()
{
    return Con.QueueLen > 0 && !Silent();
}

void ConsoleKeyboardGone()
{
    Con.KeyboardLive = false;
}
