// Running another program (the editor) in the middle of a visit. It shares
// the terminal: the local keyboard goes back to the mode it was found in for
// the child's time and is made raw again when the child has ended.
#include <cerrno>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Devices.h"
#include "platform/Platform.h"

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
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close(report[0]);
    ConsoleResume();
    errno = err;
    return started;
}
