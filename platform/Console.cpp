// The local screen and keyboard of the machine the door runs on: standard
// output and standard input.
//
// Output is buffered and goes out on ConsoleFlush (every wait flushes first),
// shown as UTF-8 when the local terminal's character set is UTF-8. The
// cursor position is followed from what is written.
//
// The local screen never holds up the program: its copy is written without
// blocking. What the terminal has not taken yet waits in a backlog; when the
// backlog would pass BacklogSize (the sysop's terminal is stopped, or slow,
// or a pipe nobody reads) it is dropped, and once the terminal takes output
// again it gets the whole screen redrawn from an image of its 25 rows kept
// from everything written. Waits watch the screen for room while anything
// is owed to it. Keys are read in raw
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

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// Output the terminal has not taken yet, before it counts as fallen behind.
constexpr int BacklogSize = 65536;
// How long the end of the program waits for a terminal that has fallen
// behind to take what it is owed.
constexpr int FinishWaitMs = 1000;
constexpr int ImgRows = 25;
constexpr int ImgCols = 80;
constexpr int ImgParams = 16;

enum class Track : uint8_t { Text, Esc, Csi };

// One character cell: the character, and its colours as bits 0-2 the ANSI
// foreground, 3 bold, 4-6 the ANSI background, 7 blink.
struct Cell {
    uint8_t Ch = ' ';
    uint8_t Attr = 7;
};

// What the local terminal shows, as a VT100-like terminal would show the
// bytes written: cursor moves, erases, colours, the scroll region, and the
// wrap that waits at the last column for the next character.
struct ScreenImage {
    Cell Cells[ImgRows][ImgCols];
    int Row = 0, Col = 0;  // 0-based
    bool WrapDue = false;
    uint8_t Attr = 7;
    int Top = 0, Bottom = ImgRows - 1;
    int SavedRow = 0, SavedCol = 0;
    uint8_t SavedAttr = 7;
    Track State = Track::Text;
    bool Private = false;
    int Param[ImgParams] = {};
    int ParamCount = 0;
};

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
    // Where the screen's bytes go: a descriptor of its own that does not
    // block when standard output is a terminal or a pipe.
    int OutFd = 1;
    bool OwnOutFd = false;
    bool OutSocket = false;
    uint8_t Backlog[BacklogSize] = {};
    int BackStart = 0, BackLen = 0;
    // The backlog was dropped: the screen is owed a redraw.
    bool Behind = false;
    // The end of the program waited once for the screen in vain.
    bool GaveUp = false;
    ScreenImage Img;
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
    ConsoleFinish();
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

// -------------------------------------------------------------- screen image

void ImgBlank(Cell* from, int count)
{
    // Erased cells take the current background, as on a colour terminal.
    Cell blank{' ', static_cast<uint8_t>((Con.Img.Attr & 0x70) | 7)};
    for (int i = 0; i < count; ++i)
        from[i] = blank;
}

void ImgLineFeed()
{
    ScreenImage& m = Con.Img;
    m.WrapDue = false;
    if (m.Row == m.Bottom) {
        for (int r = m.Top; r < m.Bottom; ++r)
            std::memcpy(m.Cells[r], m.Cells[r + 1], sizeof m.Cells[r]);
        ImgBlank(m.Cells[m.Bottom], ImgCols);
    } else if (m.Row < ImgRows - 1) {
        ++m.Row;
    }
}

int ImgParam(int i, int dflt)
{
    const ScreenImage& m = Con.Img;
    return i < m.ParamCount && m.Param[i] != 0 ? m.Param[i] : dflt;
}

void ImgColours()
{
    ScreenImage& m = Con.Img;
    if (m.ParamCount == 0) {
        m.Attr = 7;
        return;
    }
    for (int i = 0; i < m.ParamCount; ++i) {
        int p = m.Param[i];
        if (p == 0)
            m.Attr = 7;
        else if (p == 1)
            m.Attr |= 0x08;
        else if (p == 5)
            m.Attr |= 0x80;
        else if (p == 22)
            m.Attr &= 0xF7;
        else if (p == 25)
            m.Attr &= 0x7F;
        else if ((p >= 30 && p <= 37) || p == 39)
            m.Attr = static_cast<uint8_t>((m.Attr & 0xF8) | (p == 39 ? 7 : p - 30));
        else if ((p >= 40 && p <= 47) || p == 49)
            m.Attr = static_cast<uint8_t>((m.Attr & 0x8F) | ((p == 49 ? 0 : p - 40) << 4));
    }
}

void ImgCsi(uint8_t final)
{
    ScreenImage& m = Con.Img;
    if (m.Private)
        return;
    int n = ImgParam(0, 1);
    if (final != 'm' && final != 'K' && final != 'J')
        m.WrapDue = false;
    switch (final) {
    case 'H':
    case 'f':
        m.Row = Clamp(ImgParam(0, 1), 1, ImgRows) - 1;
        m.Col = Clamp(ImgParam(1, 1), 1, ImgCols) - 1;
        break;
    case 'A':
        m.Row = Clamp(m.Row - n, m.Row >= m.Top ? m.Top : 0, ImgRows - 1);
        break;
    case 'B':
        m.Row = Clamp(m.Row + n, 0, m.Row <= m.Bottom ? m.Bottom : ImgRows - 1);
        break;
    case 'C':
        m.Col = Clamp(m.Col + n, 0, ImgCols - 1);
        break;
    case 'D':
        m.Col = Clamp(m.Col - n, 0, ImgCols - 1);
        break;
    case 'J': {
        int how = m.ParamCount > 0 ? m.Param[0] : 0;
        if (how == 2) {
            ImgBlank(&m.Cells[0][0], ImgRows * ImgCols);
            // The console sends the home after every screen clear.
            m.Row = m.Col = 0;
            m.WrapDue = false;
        } else if (how == 0) {
            ImgBlank(&m.Cells[m.Row][m.Col], (ImgRows - m.Row) * ImgCols - m.Col);
        } else if (how == 1) {
            ImgBlank(&m.Cells[0][0], m.Row * ImgCols + m.Col + 1);
        }
        break;
    }
    case 'K': {
        int how = m.ParamCount > 0 ? m.Param[0] : 0;
        if (how == 0)
            ImgBlank(&m.Cells[m.Row][m.Col], ImgCols - m.Col);
        else if (how == 1)
            ImgBlank(m.Cells[m.Row], m.Col + 1);
        else if (how == 2)
            ImgBlank(m.Cells[m.Row], ImgCols);
        break;
    }
    case 'm':
        ImgColours();
        break;
    case 'r': {
        int top = ImgParam(0, 1), bottom = ImgParam(1, ImgRows);
        if (top < bottom && bottom <= ImgRows) {
            m.Top = top - 1;
            m.Bottom = bottom - 1;
        }
        m.Row = m.Col = 0;
        break;
    }
    case 's':
        m.SavedRow = m.Row;
        m.SavedCol = m.Col;
        m.SavedAttr = m.Attr;
        break;
    case 'u':
        m.Row = m.SavedRow;
        m.Col = m.SavedCol;
        m.Attr = m.SavedAttr;
        break;
    default:
        break;
    }
}

void ImgByte(uint8_t ch)
{
    ScreenImage& m = Con.Img;
    if (m.State == Track::Esc) {
        m.State = Track::Text;
        if (ch == '[') {
            m.State = Track::Csi;
            m.Private = false;
            m.ParamCount = 0;
            m.Param[0] = 0;
        } else if (ch == '7') {
            m.SavedRow = m.Row;
            m.SavedCol = m.Col;
            m.SavedAttr = m.Attr;
        } else if (ch == '8') {
            m.Row = m.SavedRow;
            m.Col = m.SavedCol;
            m.Attr = m.SavedAttr;
            m.WrapDue = false;
        } else if (ch == 27) {
            m.State = Track::Esc;
        }
        return;
    }
    if (m.State == Track::Csi) {
        if (ch >= '0' && ch <= '9') {
            if (m.ParamCount == 0)
                m.ParamCount = 1;
            int& p = m.Param[m.ParamCount - 1];
            if (p < 10000)
                p = p * 10 + (ch - '0');
        } else if (ch == ';') {
            if (m.ParamCount == 0)
                m.ParamCount = 1;
            if (m.ParamCount < ImgParams)
                m.Param[m.ParamCount++] = 0;
        } else if (ch >= '<' && ch <= '?') {
            m.Private = true;
        } else if (ch >= 0x40 && ch <= 0x7E) {
            m.State = Track::Text;
            ImgCsi(ch);
        } else if (ch == 27) {
            m.State = Track::Esc;
        }
        return;
    }
    switch (ch) {
    case 27:
        m.State = Track::Esc;
        break;
    case '\r':
        m.Col = 0;
        m.WrapDue = false;
        break;
    case '\n':
    case 11:
    case 12:
        ImgLineFeed();
        break;
    case 8:
        if (m.Col > 0)
            --m.Col;
        m.WrapDue = false;
        break;
    default:
        break;
    }
}

// Follows the characters written (CP437, before any UTF-8) on the image.
void ImgFeed(const uint8_t* text, size_t len)
{
    ScreenImage& m = Con.Img;
    size_t i = 0;
    while (i < len) {
        uint8_t ch = text[i];
        if (m.State != Track::Text || ch < 32 || ch == 127) {
            if (ch != 127)
                ImgByte(ch);
            ++i;
            continue;
        }
        for (; i < len && text[i] >= 32 && text[i] != 127; ++i) {
            if (m.WrapDue) {
                m.Col = 0;
                ImgLineFeed();
            }
            m.Cells[m.Row][m.Col] = Cell{text[i], m.Attr};
            if (m.Col == ImgCols - 1)
                m.WrapDue = true;
            else
                ++m.Col;
        }
    }
}

// ------------------------------------------------------------- screen output

// Hands the backlog to the terminal as far as it takes it without waiting.
// False on a write error (what was owed is dropped).
bool PushBacklog()
{
    while (Con.BackLen > 0) {
        const uint8_t* from = Con.Backlog + Con.BackStart;
        size_t len = static_cast<size_t>(Con.BackLen);
        ssize_t n = Con.OutSocket ? send(Con.OutFd, from, len, MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : write(Con.OutFd, from, len);
        if (n > 0) {
            Con.BackStart += static_cast<int>(n);
            Con.BackLen -= static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        Con.BackLen = 0;
        Con.Behind = false;
        return false;
    }
    Con.BackStart = 0;
    return true;
}

// Adds bytes to the backlog; false when they do not fit.
bool AddBacklog(const uint8_t* bytes, size_t len)
{
    if (Con.BackStart > 0 && Con.BackLen > 0 && len > static_cast<size_t>(BacklogSize - Con.BackStart - Con.BackLen)) {
        std::memmove(Con.Backlog, Con.Backlog + Con.BackStart, static_cast<size_t>(Con.BackLen));
        Con.BackStart = 0;
    } else if (Con.BackLen == 0) {
        Con.BackStart = 0;
    }
    if (len > static_cast<size_t>(BacklogSize - Con.BackStart - Con.BackLen))
        return false;
    std::memcpy(Con.Backlog + Con.BackStart + Con.BackLen, bytes, len);
    Con.BackLen += static_cast<int>(len);
    return true;
}

void AddColours(std::string& out, uint8_t attr)
{
    out += "\x1b[0";
    if (attr & 0x08)
        out += ";1";
    if (attr & 0x80)
        out += ";5";
    out += ";3";
    out += static_cast<char>('0' + (attr & 7));
    out += ";4";
    out += static_cast<char>('0' + ((attr >> 4) & 7));
    out += 'm';
}

void AddPosition(std::string& out, int row, int col)
{
    out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

// The whole screen as the image has it, for a terminal in any state: an
// escape sequence cut off in the middle ends at the first ESC.
std::string Redraw()
{
    const ScreenImage& m = Con.Img;
    std::string out = "\x1b[r\x1b[0m\x1b[2J";
    uint8_t attr = 7;
    for (int r = 0; r < ImgRows; ++r) {
        // Blank cells at the end of the row are already blank.
        int end = ImgCols;
        while (end > 0 && m.Cells[r][end - 1].Ch == ' ' && m.Cells[r][end - 1].Attr == 7)
            --end;
        if (end == 0)
            continue;
        AddPosition(out, r, 0);
        for (int c = 0; c < end; ++c) {
            const Cell& cell = m.Cells[r][c];
            if (cell.Attr != attr) {
                attr = cell.Attr;
                AddColours(out, attr);
            }
            if (cell.Ch >= 0x80 && Con.Utf8)
                out.append(Cp437ToUtf8(cell.Ch), static_cast<size_t>(Cp437Utf8Length(cell.Ch)));
            else
                out += static_cast<char>(cell.Ch);
        }
    }
    if (m.Top != 0 || m.Bottom != ImgRows - 1)
        out += "\x1b[" + std::to_string(m.Top + 1) + ";" + std::to_string(m.Bottom + 1) + "r";
    AddPosition(out, m.SavedRow, m.SavedCol);
    AddColours(out, m.SavedAttr);
    out += "\x1b" "7";
    AddPosition(out, m.Row, m.Col);
    AddColours(out, m.Attr);
    return out;
}

// A screen that fell behind gets its redraw once it takes output again.
bool CatchUp()
{
    pollfd p{Con.OutFd, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0)
        return true;
    Con.Behind = false;
    Con.BackLen = 0;
    std::string all = Redraw();
    AddBacklog(reinterpret_cast<const uint8_t*>(all.data()), all.size());
    return PushBacklog();
}

// Gives the screen a descriptor of its own that does not block, when
// standard output is a terminal or a pipe open for writing; a socket is
// written without waiting; anything else (a file) as it is.
void OpenScreenOutput()
{
    struct stat st{};
    int flags = fcntl(1, F_GETFL);
    if (fstat(1, &st) != 0 || flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        return;
    if (S_ISSOCK(st.st_mode)) {
        Con.OutSocket = true;
        return;
    }
    if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode))
        return;
    int fd = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    Con.OutFd = fd;
    Con.OwnOutFd = true;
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
        if (Con.OwnOutFd)
            close(Con.OutFd);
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
    OpenScreenOutput();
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
    ConsoleFinish();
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
    ImgFeed(text, len);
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
        Con.BackLen = 0;
        Con.Behind = false;
        return true;
    }
    int len = Con.OutLen;
    Con.OutLen = 0;
    if (Con.Behind)
        return CatchUp();
    if (!AddBacklog(Con.Out, static_cast<size_t>(len))) {
        // The terminal has fallen behind: what it has not taken is dropped,
        // and it is redrawn whole once it takes output again.
        Con.BackLen = 0;
        Con.Behind = true;
        return CatchUp();
    }
    return PushBacklog();
}

bool ConsoleFinish()
{
    bool ok = ConsoleFlush();
    long deadline = NowMs() + FinishWaitMs;
    while (ok && !Con.GaveUp && ConsoleOutWaitFd() >= 0) {
        long left = deadline - NowMs();
        pollfd p{Con.OutFd, POLLOUT, 0};
        int r = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
        if (r == 0) {
            Con.GaveUp = true;
            break;
        }
        if (r < 0 && errno != EINTR)
            break;
        ok = ConsoleFlush();
    }
    return ok;
}

int ConsoleOutWaitFd()
{
    return (Con.BackLen > 0 || Con.Behind) && !Silent() ? Con.OutFd : -1;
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
