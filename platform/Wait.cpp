// The one place the programs sleep while waiting for a key: the line and the
// local keyboard are watched together (and the local screen for room while
// output is owed to it), and the wait also ends on a hang-up,
// a hang-up signal or the time-out.
#include <cerrno>
#include <csignal>
#include <ctime>

#include <poll.h>
#include <pthread.h>

#include "platform/Devices.h"
#include "platform/Platform.h"

int PollUnlessHangup(pollfd* fds, int count, int timeoutMs)
{
    // SIGHUP and SIGTERM stay blocked until ppoll lets them in, so one that
    // arrives between the check and the wait still ends the wait.
    sigset_t hangups, old;
    sigemptyset(&hangups);
    sigaddset(&hangups, SIGHUP);
    sigaddset(&hangups, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &hangups, &old);
    int r;
    if (HangupSignal() != 0) {
        errno = EINTR;
        r = -1;
    } else {
        timespec limit{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000};
        r = ppoll(fds, static_cast<nfds_t>(count), timeoutMs >= 0 ? &limit : nullptr, &old);
    }
    int err = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return r;
}

void WaitForInput(int timeoutMs)
{
    LineFlush();
    ConsoleFlush();
    if (LineHasByte() || ConsoleHasKey())
        return;

    pollfd fds[3];
    int n = 0;
    int lineAt = -1, keysAt = -1, screenAt = -1;
    if (int fd = LineWaitFd(); fd >= 0) {
        lineAt = n;
        fds[n++] = pollfd{fd, POLLIN, 0};
    }
    if (int fd = ConsoleWaitFd(); fd >= 0 && fd != LineWaitFd()) {
        keysAt = n;
        fds[n++] = pollfd{fd, POLLIN, 0};
    }
    // A local screen that is owed output gets it when it has room again.
    if (int fd = ConsoleOutWaitFd(); fd >= 0) {
        screenAt = n;
        fds[n++] = pollfd{fd, POLLOUT, 0};
    }

    int r = PollUnlessHangup(fds, n, timeoutMs);
    if (r <= 0)
        return;

    // Take in what woke us, so that a descriptor at end of file or hung up
    // is seen as such now and left out of the next wait instead of waking
    // it again at once.
    if (lineAt >= 0 && fds[lineAt].revents != 0) {
        if (fds[lineAt].revents & POLLIN)
            LineCharReady();
        else
            LineMarkHungUp();
    }
    if (keysAt >= 0 && fds[keysAt].revents != 0) {
        if (fds[keysAt].revents & POLLIN)
            ConsoleKeyPressed();
        else
            ConsoleKeyboardGone();
    }
    if (screenAt >= 0 && fds[screenAt].revents != 0)
        ConsoleFlush();
}
