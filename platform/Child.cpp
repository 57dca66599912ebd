// Running another program (the editor) in the middle of a visit. It shares
// the terminal: the local keyboard goes back to the mode it was found in for
// the child's time and is made raw again when the child has ended.
//
// The caller may go while the child runs. A hang-up signal to this program
// is passed on to the child, and a hang-up of the line is passed on as
// SIGHUP (the line is watched for it without reading: the keys are the
// child's); a child still running ChildGraceMs later is killed, so that
// both programs end within a second of the caller. The child's data files
// are replaced whole, so a killed child leaves each one old or new.
#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Devices.h"
#include "platform/Platform.h"

namespace {

constexpr int ChildGraceMs = 500;

long NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool Reaped(pid_t pid, int options)
{
    int status = 0;
    pid_t r = waitpid(pid, &status, options);
    return r == pid || (r < 0 && errno != EINTR);
}

// Waits for the child, passing on the caller's going as described above.
void WaitForChild(pid_t pid)
{
    // Readable once the child has ended. Without it (a kernel before 5.3)
    // the wait blocks in waitpid: a hang-up signal interrupts it and is
    // passed on, but the line is not watched and nothing is killed.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        bool told = false;
        while (!Reaped(pid, 0)) {
            if (!told && HangupSignal() != 0) {
                kill(pid, HangupSignal());
                told = true;
            }
        }
        return;
    }
    long toldAt = -1;
    while (!Reaped(pid, WNOHANG)) {
        if (toldAt < 0) {
            int sig = HangupSignal() != 0 ? HangupSignal() : LineLost() ? SIGHUP : 0;
            if (sig != 0) {
                kill(pid, sig);
                toldAt = NowMs();
            }
        }
        if (toldAt < 0) {
            // Until then: the child's end, the line's hang-up (no input
            // events asked for; POLLRDHUP shows a socket's peer shutting
            // down) or a hang-up signal.
            pollfd fds[2] = {{pidfd, POLLIN, 0}, {LineWaitFd(), POLLRDHUP, 0}};
            int r = PollUnlessHangup(fds, fds[1].fd >= 0 ? 2 : 1, -1);
            if (r > 0 && fds[1].fd >= 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)))
                LineMarkHungUp();
            continue;
        }
        long left = ChildGraceMs - (NowMs() - toldAt);
        if (left <= 0) {
            kill(pid, SIGKILL);
            while (!Reaped(pid, 0)) {
            }
            break;
        }
        pollfd child{pidfd, POLLIN, 0};
        poll(&child, 1, static_cast<int>(left));
    }
    close(pidfd);
}

}  // namespace

bool RunChild(const std::string& path)
{
    // The child reports a failed exec through this pipe; a successful exec
    // closes it, and the parent reads end of file.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    // The child writes to the same line and screen: what is queued goes first.
    LineFlush();
    ConsoleSuspend();
    pid_t pid = fork();
    if (pid == 0) {
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        execv(path.c_str(), argv);
        int err = errno;
        ssize_t ignored = write(report[1], &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    int err = errno;
    close(report[1]);
    bool started = pid > 0;
    if (started) {
        int childErr = 0;
        ssize_t n;
        do
            n = read(report[0], &childErr, sizeof childErr);
        while (n < 0 && errno == EINTR);
        if (n == static_cast<ssize_t>(sizeof childErr)) {
            started = false;
            err = childErr;
        }
        WaitForChild(pid);
    }
    close(report[0]);
    ConsoleResume();
    errno = err;
    return started;
}
