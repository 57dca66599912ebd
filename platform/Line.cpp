// The caller's line: a serial port, a pseudo-terminal, an inherited socket or
// tty, or the standard streams, chosen by SKAV_COM<n>.
//
// One character is read ahead so that "is a character ready" can be answered
// without losing it. The carrier counts as lost for good once the other end
// has hung up: a hang-up seen by poll, end of file, or a failed read or
// write. A serial port also needs DCD.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Devices.h"
#include "platform/Platform.h"

namespace {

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
};

LineState Line;
bool AtExitDone = false;

void PutTtyBack()
{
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

// Waits for events on fd. Returns the poll result (-1 with errno on failure,
// 0 on time-out) and the events seen.
int PollFd(int fd, short events, int timeoutMs, short& revents)
{
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, timeoutMs);
    revents = n > 0 ? p.revents : 0;
    return n;
}

// Reads one character into the look-ahead if one arrives within timeoutMs
// (-1: no limit). End of file or a read error is a hang-up. Gives up on a
// hang-up signal.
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
            if (r == 1) {
                Line.Ahead = b;
                Line.HaveAhead = true;
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                Line.HungUp = true;
            }
        } else if (rev & (POLLHUP | POLLERR | POLLNVAL)) {
            Line.HungUp = true;
        }
        if (timeoutMs >= 0)
            return;
    }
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

// The common end of opening the line: what kind of file it is, and raw
// mode for a terminal.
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
        if (!AtExitDone) {
            AtExitDone = true;
            std::atexit(PutTtyBack);
        }
    }
    return true;
}

}  // namespace

bool LineOpen(int port)
{
    LineClose();
    if (port < 0 || port > 98) {
        errno = EINVAL;
        return false;
    }
    std::string var = "SKAV_COM" + std::to_string(port + 1);
    const char* value = std::getenv(var.c_str());
    std::string device = "/dev/ttyS" + std::to_string(port);
    bool ok;
    if (value == nullptr || *value == '\0') {
        ok = OpenPath(device.c_str());
    } else if (std::strcmp(value, "stdio") == 0) {
        Line.ReadFd = 0;
        Line.WriteFd = 1;
        Line.Stdio = true;
        ok = true;
    } else if (std::strncmp(value, "fd:", 3) == 0) {
        ok = OpenInherited(value + 3);
    } else {
        ok = OpenPath(value);
    }
    return FinishOpen(ok);
}

bool LineOpenDescriptor(int fd)
{
    LineClose();
    return FinishOpen(OpenInherited(std::to_string(fd).c_str()));
}

void LineClose()
{
    if (!Line.Open)
        return;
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
    while (Line.Open && !Line.HungUp) {
        ssize_t n = Line.Socket ? send(Line.WriteFd, &ch, 1, MSG_NOSIGNAL)
                                : write(Line.WriteFd, &ch, 1);
        if (n == 1)
            return;
        if (n < 0 && errno == EINTR) {
            if (HangupSignal() != 0)
                return;
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            short rev = 0;
            if (PollFd(Line.WriteFd, POLLOUT, -1, rev) < 0) {
                if (errno == EINTR && HangupSignal() == 0)
                    continue;
                return;
            }
            if ((rev & POLLOUT) == 0 && (rev & (POLLHUP | POLLERR | POLLNVAL)))
                Line.HungUp = true;
            continue;
        }
        // EPIPE, EIO, ECONNRESET and the like: the other end is gone.
        Line.HungUp = true;
    }
}

void LineDrain()
{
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
    if (!Line.Open || !Line.Tty || Line.HungUp)
        return true;
    int queued = 0;
    if (ioctl(Line.WriteFd, TIOCOUTQ, &queued) != 0)
        return true;
    return queued == 0;
}

bool LineCarrier()
{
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
