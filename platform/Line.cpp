// The caller's line: a serial port, a pseudo-terminal, an inherited socket or
// tty, a connection made to the BBS's port, or the standard streams, chosen
// by SKAV_COM<n>.
//
// One key is read ahead so that "is a character ready" can be answered
// without losing it; bytes are read one at a time, so nothing beyond the next
// key is taken from a descriptor that skavedit inherits. The carrier counts as
// lost for good once the other end has hung up: a hang-up seen by poll, end of
// file, or a failed read or write. A serial port also needs DCD.
//
// Output is queued here and handed to the kernel in blocks: by LineFlush, by
// everything that waits (LineDrain, LineCarrier, the key wait, a delay, a
// child program) and when the queue is full. LineBlockSize tells the door
// layer how large a block the line can take and still let a hot key stop a
// screen quickly.
//
// Two per-caller translations sit between the game and the bytes on the wire:
// - telnet: commands from the client (IAC WILL/WONT/DO/DONT x, IAC SB .. IAC
//   SE, other IAC commands) are dropped, IAC IAC is the byte 0xFF, CR NUL and
//   CR LF are one CR; 0xFF sent is doubled. Nothing is ever answered, so the
//   options the BBS agreed with the client stay as they are.
// - UTF-8: the PC characters 0x80-0xFF go out as UTF-8, and UTF-8 keys come in
//   as PC characters; a character the PC set lacks is dropped.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Devices.h"
#include "platform/Platform.h"

namespace {

enum class Telnet : uint8_t { Data, Iac, Option, Sub, SubIac };

// Beyond this the queue goes out whatever the door layer's blocks are.
constexpr size_t QueueLimit = 65536;
// A pty, socket or pipe takes a whole screen at once.
constexpr int StreamBlock = 16384;

struct LineState {
    bool Open = false;
    int ReadFd = -1;
    int WriteFd = -1;
    bool OwnFd = false;       // opened here from a path, closed by LineClose
    bool Stdio = false;
    bool Socket = false;      // send() with MSG_NOSIGNAL
    bool Tty = false;
    bool ModemLines = false;  // a real serial port: DCD is read with TIOCMGET
    bool HungUp = false;
    bool HaveAhead = false;
    uint8_t Ahead = 0;
    bool SavedTermios = false;
    termios Saved{};
    int Block = StreamBlock;
    std::string Out;          // queued, not yet handed to the kernel
    // Caller translations and their decoders' state.
    bool TelnetOn = false;
    bool Utf8On = false;
    Telnet TelnetState = Telnet::Data;
    int SubBytes = 0;         // telnet: bytes of the subnegotiation so far
    bool AfterCr = false;     // telnet: a NUL or LF right after CR is dropped
    int Utf8Left = 0;         // continuation bytes still expected
    uint32_t Utf8Code = 0;
};

LineState Line;
bool AtExitDone = false;

void WriteQueue();
void PutTtyBack();

void AtExit()
{
    PutTtyBack();
}

void PutTtyBack()
{
    if (Line.Open)
        WriteQueue();
    if (Line.Open && Line.SavedTermios)
        tcsetattr(Line.ReadFd, TCSANOW, &Line.Saved);
    Line.SavedTermios = false;
}

// Raw eight-bit mode at the speed the port already has. A serial port keeps
// CLOCAL off so that the kernel and TIOCMGET follow DCD.
void MakeRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return;
    Line.Saved = t;
    Line.SavedTermios = true;
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cflag |= CREAD;
    if (Line.ModemLines)
        t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    tcsetattr(fd, TCSANOW, &t);
}

// Bytes that take about 50 ms at the port's speed (ten bits a character), so
// that a hot key stops a screen within that time.
int SerialBlock(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return StreamBlock;
    static const struct { speed_t Code; int Baud; } Speeds[] = {
        {B50, 50}, {B75, 75}, {B110, 110}, {B134, 134}, {B150, 150}, {B200, 200},
        {B300, 300}, {B600, 600}, {B1200, 1200}, {B1800, 1800}, {B2400, 2400},
        {B4800, 4800}, {B9600, 9600}, {B19200, 19200}, {B38400, 38400},
        {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
        {B921600, 921600},
    };
    speed_t code = cfgetospeed(&t);
    int baud = 0;
    for (const auto& s : Speeds)
        if (s.Code == code)
            baud = s.Baud;
    if (baud == 0)
        return StreamBlock;
    int block = baud / 200;
    return block < 1 ? 1 : block;
}

// Waits for events on fd. Returns the poll result (-1 with errno on failure,
// 0 on time-out) and the events seen.
int PollFd(int fd, short events, int timeoutMs, short& revents)
{
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, timeoutMs);
    revents = n > 0 ? p.revents : 0;
    return n;
}

// The telnet layer: true when b is a data byte, false when it belongs to a
// command. A subnegotiation that never ends gives up after SubLimit bytes.
constexpr int SubLimit = 1024;

bool TelnetData(uint8_t b)
{
    switch (Line.TelnetState) {
    case Telnet::Data:
        if (b != 255)
            return true;
        Line.TelnetState = Telnet::Iac;
        return false;
    case Telnet::Iac:
        Line.TelnetState = Telnet::Data;
        if (b == 255)
            return true;  // IAC IAC: the byte 0xFF
        if (b >= 251)
            Line.TelnetState = Telnet::Option;  // WILL, WONT, DO, DONT
        else if (b == 250) {
            Line.TelnetState = Telnet::Sub;
            Line.SubBytes = 0;
        }
        return false;
    case Telnet::Option:
        Line.TelnetState = Telnet::Data;
        return false;
    case Telnet::Sub:
        if (b == 255)
            Line.TelnetState = Telnet::SubIac;
        else if (++Line.SubBytes > SubLimit)
            Line.TelnetState = Telnet::Data;
        return false;
    case Telnet::SubIac:
        Line.TelnetState = b == 240 ? Telnet::Data : Telnet::Sub;  // IAC SE ends it
        return false;
    }
    return false;
}

// The UTF-8 layer: true when b completes a character the PC set has, which
// then replaces b.
bool Utf8Char(uint8_t& b)
{
    if (Line.Utf8Left > 0 && (b & 0xC0) == 0x80) {
        Line.Utf8Code = (Line.Utf8Code << 6) | (b & 0x3Fu);
        if (--Line.Utf8Left > 0)
            return false;
        int pc = Line.Utf8Code >= 0x80 ? Cp437FromUnicode(Line.Utf8Code) : -1;  // no overlong forms
        if (pc < 0)
            return false;
        b = static_cast<uint8_t>(pc);
        return true;
    }
    // Anything else starts afresh; a character cut short is dropped.
    Line.Utf8Left = 0;
    if (b < 0x80)
        return true;
    if (b >= 0xC2 && b <= 0xDF) {
        Line.Utf8Left = 1;
        Line.Utf8Code = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        Line.Utf8Left = 2;
        Line.Utf8Code = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        Line.Utf8Left = 3;
        Line.Utf8Code = b & 0x07u;
    }
    return false;
}

// Runs one received byte through the caller's translations. True when it
// gives a key, which is then in the look-ahead.
bool TakeByte(uint8_t b)
{
    if (Line.TelnetOn) {
        if (!TelnetData(b))
            return false;
        bool afterCr = Line.AfterCr;
        Line.AfterCr = b == 13;
        if (afterCr && (b == 0 || b == 10))
            return false;
    }
    if (Line.Utf8On && !Utf8Char(b))
        return false;
    Line.Ahead = b;
    Line.HaveAhead = true;
    return true;
}

// Reads bytes until one gives a key for the look-ahead, waiting at most
// timeoutMs for each (-1: no limit). End of file or a read error is a
// hang-up. Gives up on a hang-up signal.
void ReadAhead(int timeoutMs)
{
    while (!Line.HaveAhead && !Line.HungUp) {
        short rev = 0;
        int n = PollFd(Line.ReadFd, POLLIN, timeoutMs, rev);
        if (n < 0) {
            if (errno == EINTR && HangupSignal() == 0 && timeoutMs < 0)
                continue;
            return;
        }
        if (n == 0)
            return;
        if (rev & POLLIN) {
            uint8_t b = 0;
            ssize_t r = read(Line.ReadFd, &b, 1);
            if (r == 1)
                TakeByte(b);
            else if (r == 0 || (errno != EINTR && errno != EAGAIN))
                Line.HungUp = true;
        } else if (rev & (POLLHUP | POLLERR | POLLNVAL)) {
            Line.HungUp = true;
        }
    }
}

// Hands the queue to the kernel, waiting while the line is full. A failed
// write is a hang-up; a hang-up signal drops what is left.
void WriteQueue()
{
    size_t done = 0;
    while (done < Line.Out.size() && Line.Open && !Line.HungUp) {
        const char* p = Line.Out.data() + done;
        size_t len = Line.Out.size() - done;
        ssize_t n = Line.Socket ? send(Line.WriteFd, p, len, MSG_NOSIGNAL) : write(Line.WriteFd, p, len);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            if (HangupSignal() != 0)
                break;
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            short rev = 0;
            if (PollFd(Line.WriteFd, POLLOUT, -1, rev) < 0) {
                if (errno == EINTR && HangupSignal() == 0)
                    continue;
                break;
            }
            if ((rev & POLLOUT) == 0 && (rev & (POLLHUP | POLLERR | POLLNVAL)))
                Line.HungUp = true;
            continue;
        }
        // EPIPE, EIO, ECONNRESET and the like: the other end is gone.
        Line.HungUp = true;
    }
    Line.Out.clear();
}

bool OpenPath(const char* path)
{
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    Line.ReadFd = Line.WriteFd = fd;
    Line.OwnFd = true;
    return true;
}

// "fd:<number>": a descriptor left open by whoever started the program. Its
// flags are shared with that program, so they are left as they are.
bool OpenInherited(const char* text)
{
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || n < 0 || n > 65535) {
        errno = EINVAL;
        return false;
    }
    int fd = static_cast<int>(n);
    if (fcntl(fd, F_GETFL) < 0)
        return false;
    Line.ReadFd = Line.WriteFd = fd;
    // Standard input or output as the line leaves the console without them.
    Line.Stdio = fd <= 1;
    return true;
}

// "connect:<host>:<port>": a TCP connection to a port the BBS listens on
// for its door. The descriptor is left open across exec and the variable
// is set to it by number, so that a program started from this one (the
// editor) takes over the same connection instead of making another.
bool OpenConnection(const char* text, const std::string& var, bool telnet)
{
    std::string where = text;
    size_t colon = where.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == where.size()) {
        errno = EINVAL;
        return false;
    }
    std::string host = where.substr(0, colon);
    std::string port = where.substr(colon + 1);
    char* end = nullptr;
    long number = std::strtol(port.c_str(), &end, 10);
    if (*end != '\0' || number < 1 || number > 65535) {
        errno = EINVAL;
        return false;
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
        errno = EHOSTUNREACH;
        return false;
    }
    int fd = -1;
    int err = ECONNREFUSED;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        int r;
        do
            r = connect(fd, a->ai_addr, a->ai_addrlen);
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            err = errno;
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        errno = err;
        return false;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        err = errno;
        close(fd);
        errno = err;
        return false;
    }
    std::string handed = (telnet ? "telnet:" : "fd:") + std::to_string(fd);
    if (setenv(var.c_str(), handed.c_str(), 1) != 0) {
        err = errno;
        close(fd);
        errno = err;
        return false;
    }
    Line.ReadFd = Line.WriteFd = fd;
    Line.OwnFd = true;
    Line.TelnetOn = telnet;
    return true;
}

}  // namespace

namespace {
bool FinishOpen(bool ok);
bool OpenPort(int port, bool stdioDefault);
}  // namespace

bool LineOpen(int port)
{
    return OpenPort(port, false);
}

bool LineOpenOrStdio(int port)
{
    return OpenPort(port, true);
}

namespace {

bool OpenPort(int port, bool stdioDefault)
{
    LineClose();
    if (port < 0 || port > 98) {
        errno = EINVAL;
        return false;
    }
    std::string var = "SKAV_COM" + std::to_string(port + 1);
    const char* value = std::getenv(var.c_str());
    std::string device = "/dev/ttyS" + std::to_string(port);
    bool unset = value == nullptr || *value == '\0';
    bool ok;
    if (unset && !stdioDefault) {
        ok = OpenPath(device.c_str());
    } else if (unset || std::strcmp(value, "stdio") == 0) {
        Line.ReadFd = 0;
        Line.WriteFd = 1;
        Line.Stdio = true;
        ok = true;
    } else if (std::strncmp(value, "fd:", 3) == 0) {
        ok = OpenInherited(value + 3);
    } else if (std::strncmp(value, "telnet:", 7) == 0) {
        ok = OpenInherited(value + 7);
        Line.TelnetOn = ok;
    } else if (std::strncmp(value, "connect:", 8) == 0) {
        ok = OpenConnection(value + 8, var, false);
    } else if (std::strncmp(value, "telnet-connect:", 15) == 0) {
        ok = OpenConnection(value + 15, var, true);
    } else {
        ok = OpenPath(value);
    }
    return FinishOpen(ok);
}

}  // namespace

bool LineOpenFd(int fd)
{
    LineClose();
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    return FinishOpen(OpenInherited(std::to_string(fd).c_str()));
}

namespace {

// The common end of LineOpen and LineOpenFd once the descriptors are chosen.
bool FinishOpen(bool ok)
{
    if (!ok) {
        int err = errno;
        Line = LineState{};
        errno = err;
        return false;
    }
    Line.Open = true;
    struct stat st{};
    Line.Socket = fstat(Line.WriteFd, &st) == 0 && S_ISSOCK(st.st_mode);
    Line.Tty = isatty(Line.ReadFd) != 0;
    if (Line.Tty) {
        int bits = 0;
        Line.ModemLines = ioctl(Line.ReadFd, TIOCMGET, &bits) == 0;
        MakeRaw(Line.ReadFd);
        if (Line.ModemLines)
            Line.Block = SerialBlock(Line.ReadFd);
    }
    if (!AtExitDone) {
        AtExitDone = true;
        std::atexit(AtExit);
    }
    const char* utf8 = std::getenv("SKAV_UTF8");
    if (utf8 != nullptr && strcasecmp(utf8, "ON") == 0)
        Line.Utf8On = true;
    Line.Out.reserve(static_cast<size_t>(Line.Block) + 64);
    return true;
}

}  // namespace

void LineClose()
{
    if (!Line.Open)
        return;
    WriteQueue();
    PutTtyBack();
    if (Line.OwnFd)
        close(Line.ReadFd);
    Line = LineState{};
}

bool LineIsStdio()
{
    return Line.Open && Line.Stdio;
}

void LineSend(uint8_t ch)
{
    LineSendText(&ch, 1, QueueLimit);
}

size_t LineSendText(const uint8_t* text, size_t len, size_t fullAt)
{
    if (len == 0)
        return 0;
    size_t taken = 0;
    if (!Line.Open || Line.HungUp)
        return Line.Out.size() >= fullAt ? 1 : len;  // dropped; the queue does not grow
    if (!Line.Utf8On && !Line.TelnetOn) {
        // One byte a character.
        taken = 1;
        if (fullAt > Line.Out.size() + 1)
            taken = fullAt - Line.Out.size();
        if (taken > len)
            taken = len;
        Line.Out.append(reinterpret_cast<const char*>(text), taken);
    } else {
        do {
            uint8_t ch = text[taken++];
            if (Line.Utf8On && ch >= 0x80)
                Line.Out += Cp437ToUtf8(ch);
            else if (Line.TelnetOn && ch == 255)
                Line.Out += "\xff\xff";
            else
                Line.Out += static_cast<char>(ch);
        } while (taken < len && Line.Out.size() < fullAt);
    }
    if (Line.Out.size() >= QueueLimit)
        WriteQueue();
    return taken;
}

void LineFlush()
{
    if (!Line.Out.empty())
        WriteQueue();
}

size_t LineQueued()
{
    return Line.Out.size();
}

int LineBlockSize()
{
    return Line.Block;
}

void LineSetTelnet(bool on)
{
    Line.TelnetOn = on;
    Line.TelnetState = Telnet::Data;
    Line.AfterCr = false;
}

void LineSetUtf8(bool on)
{
    Line.Utf8On = on;
    Line.Utf8Left = 0;
}

void LineDrain()
{
    LineFlush();
    if (Line.Open && Line.Tty && !Line.HungUp)
        tcdrain(Line.WriteFd);
}

uint8_t LineReceive()
{
    if (!Line.Open)
        return 0;
    ReadAhead(-1);
    if (!Line.HaveAhead)
        return 0;
    Line.HaveAhead = false;
    return Line.Ahead;
}

bool LineCharReady()
{
    if (!Line.Open)
        return false;
    ReadAhead(0);
    return Line.HaveAhead;
}

bool LineOutputEmpty()
{
    if (!Line.Out.empty() && Line.Open && !Line.HungUp)
        return false;
    if (!Line.Open || !Line.Tty || Line.HungUp)
        return true;
    int queued = 0;
    if (ioctl(Line.WriteFd, TIOCOUTQ, &queued) != 0)
        return true;
    return queued == 0;
}

bool LineCarrier()
{
    LineFlush();
    if (!Line.Open || Line.HungUp)
        return false;
    // No events asked for: poll still reports a hang-up and an error, and
    // the input stays where it is. POLLRDHUP shows a socket whose peer has
    // shut down its side.
    short rev = 0;
    if (PollFd(Line.ReadFd, Line.Socket ? POLLRDHUP : 0, 0, rev) > 0 &&
        (rev & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)))
        Line.HungUp = true;
    if (!Line.HungUp && Line.ModemLines) {
        int bits = 0;
        if (ioctl(Line.ReadFd, TIOCMGET, &bits) == 0) {
            if ((bits & TIOCM_CD) == 0)
                return false;
        } else if (errno != ENOTTY && errno != EINVAL) {
            Line.HungUp = true;
        }
    }
    return !Line.HungUp;
}

int LineWaitFd()
{
    return Line.Open && !Line.HungUp ? Line.ReadFd : -1;
}

bool LineHasByte()
{
    return Line.HaveAhead;
}

void LineMarkHungUp()
{
    if (Line.Open)
        Line.HungUp = true;
}
