// Running a program under pseudo-terminals for the end-to-end tests.
#include "harness/Session.h"

#include <grp.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Multiplies the limit by the whole number in SKAV_E2E_TIME_SCALE. Unset, 0, 1, negative or
// non-numeric values (strtol gives 0) leave it as it is; "3" turns 10000 ms into 30000 ms.
std::chrono::milliseconds Scaled(std::chrono::milliseconds limit)
{
    const char* scale = std::getenv("SKAV_E2E_TIME_SCALE");
    long n = scale ? std::strtol(scale, nullptr, 10) : 1;
    return n > 1 ? limit * n : limit;
}

// Marks the descriptor as closed with -1, which the rest of the harness tests as fd >= 0, so a
// second call on the same variable does nothing.
void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Non-blocking, so ReadMaster stops at EAGAIN instead of waiting and Type can pump output while a
// write would block. Close-on-exec, so the program inherits no copy of a master.
void SetFlags(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Drops every entry whose name, '=' included, matches, then appends, so the last setting wins and
// appears once; "FAKETIME=..." replaces "FAKETIME=x" but leaves "FAKETIMEX=y".
void SetEnv(std::vector<std::string>& env, const std::string& entry)
{
    std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
    env.push_back(entry);
}

// Passes on what the terminal answered (a cursor report, say) as a real
// terminal would.
void SendReplies(int fd, Terminal& t)
{
    // Written to the same master, the replies reach the program as input, as typed keys would;
    // write errors are ignored and the replies are cleared either way, so none is sent twice.
    if (fd >= 0 && !t.Replies.empty()) {
        ssize_t n = write(fd, t.Replies.data(), t.Replies.size());
        (void)n;
    }
    t.Replies.clear();
}

// Reads what is there on a master. Returns false when the other end is gone
// (all of the slave's descriptors closed).
bool ReadMaster(int fd, Terminal& t)
{
    // Reads until EAGAIN, so one call takes everything queued; replies go out after each chunk,
    // before more is read.
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            Feed(t, std::string_view(buf, static_cast<size_t>(n)));
            SendReplies(fd, t);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        return false;  // EIO or end of file: the slave is closed
    }
}

// After the program's end: reads the consoles to their end, which comes
// when the last descriptor of each slave is closed.
void Drain(Session& s)
{
    // The test's own copy of the line's slave must go first: while it is open the line master
    // never reports its end. The console is not waited for while paused.
    CloseFd(s.LineSlaveFd);
    Clock::time_point deadline = Clock::now() + Scaled(std::chrono::milliseconds(3000));
    while ((s.ConsoleFd >= 0 && !s.LocalPaused) || s.LineFd >= 0) {
        pollfd fds[2];
        nfds_t n = 0;
        if (s.ConsoleFd >= 0 && !s.LocalPaused)
            fds[n++] = pollfd{s.ConsoleFd, POLLIN, 0};
        if (s.LineFd >= 0)
            fds[n++] = pollfd{s.LineFd, POLLIN, 0};
        // The poll limit is what remains of the shared deadline; a timeout or a poll error ends
        // the draining with whatever was read.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || poll(fds, n, static_cast<int>(left)) <= 0)
            break;  // a descendant of the program still holds a slave open
        if (s.ConsoleFd >= 0 && !s.LocalPaused && !ReadMaster(s.ConsoleFd, s.Local))
            CloseFd(s.ConsoleFd);
        if (s.LineFd >= 0 && !ReadMaster(s.LineFd, s.Caller))
            CloseFd(s.LineFd);
    }
}

// libfaketime keeps a shared-memory file and a semaphore named after the
// process and removes them when the process ends normally; a killed
// program, or one that replaced itself by another, leaves them behind.
void RemoveClockFiles(pid_t pid)
{
    // The names come from the pid; an unlink of a file that is not there just fails and is
    // ignored.
    std::string id = std::to_string(pid);
    unlink(("/dev/shm/faketime_shm_" + id).c_str());
    unlink(("/dev/shm/sem.faketime_sem_" + id).c_str());
}

void Reap(Session& s)
{
    // The wait is retried after a signal; with any other result ExitCode stays -1 and Signal 0.
    int status = 0;
    pid_t r;
    do {
        r = waitpid(s.Pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r == s.Pid) {
        if (WIFEXITED(status))
            s.ExitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            s.Signal = WTERMSIG(status);
    }
    if (s.FakeClock)
        RemoveClockFiles(s.Pid);
    // The pidfd is closed first so Pump stops watching it, and Running is cleared only after
    // Drain, so a waiting loop that sees the end has the program's last output on its screens.
    CloseFd(s.PidFd);
    Drain(s);
    s.Running = false;
}

// Reads the program's output for at most ms milliseconds; returns as soon as
// something was read or the program has ended.
void Pump(Session& s, int ms)
{
    // Up to three descriptors; each index is remembered because the array is packed: with no
    // console and no line, the pidfd is fds[0].
    pollfd fds[3];
    nfds_t n = 0;
    int console = -1, line = -1, pid = -1;
    if (s.ConsoleFd >= 0 && !s.LocalPaused) {
        console = static_cast<int>(n);
        fds[n++] = pollfd{s.ConsoleFd, POLLIN, 0};
    }
    if (s.LineFd >= 0) {
        line = static_cast<int>(n);
        fds[n++] = pollfd{s.LineFd, POLLIN, 0};
    }
    if (s.Running && s.PidFd >= 0) {
        pid = static_cast<int>(n);
        fds[n++] = pollfd{s.PidFd, POLLIN, 0};
    }
    // With nothing left to watch it returns at once; a timeout or poll error returns with nothing
    // read.
    if (n == 0 || poll(fds, n, ms) <= 0)
        return;
    // Output first: the program's last words are read before its end.
    if (console >= 0 && fds[console].revents)
        if (!ReadMaster(s.ConsoleFd, s.Local))
            CloseFd(s.ConsoleFd);
    // revents also holds POLLHUP, so a master whose slave is gone is read to its end and closed.
    if (line >= 0 && fds[line].revents)
        if (!ReadMaster(s.LineFd, s.Caller))
            CloseFd(s.LineFd);
    // The pidfd turns readable when the program has ended.
    if (pid >= 0 && fds[pid].revents)
        Reap(s);
}

// The words finish a sentence that callers begin with "the program ".
std::string ProgramState(const Session& s)
{
    if (s.Pid < 0)
        return "not started";
    if (s.Running)
        return "still running";
    if (s.Signal)
        return "killed by signal " + std::to_string(s.Signal) + " (" + strsignal(s.Signal) + ")";
    return "ended with exit code " + std::to_string(s.ExitCode);
}

}  // namespace

// Every launch starts with the fake clock at TestDay; a test wanting the real clock clears
// StartTime.
Launch LocalSkav(std::vector<std::string> args)
{
    Launch how;
    how.Args = std::move(args);
    how.StartTime = TestDay;
    return how;
}

Launch CallerSkav(std::vector<std::string> args)
{
    Launch how = LocalSkav(std::move(args));
    how.Remote = true;
    return how;
}

Launch LocalEdit(std::vector<std::string> args)
{
    Launch how = LocalSkav(std::move(args));
    how.Program = SKAVEDIT_BINARY;
    return how;
}

Launch CallerEdit()
{
    Launch how = LocalEdit({});
    how.Remote = true;
    return how;
}

Session::Session() = default;

// Killing -Pid reaches the whole process group, which the child made its own by setsid; the wait
// collects the killed program.
Session::~Session()
{
    if (Running && Pid > 0) {
        kill(-Pid, SIGKILL);  // the program leads its own process group
        int status;
        while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (FakeClock)
            RemoveClockFiles(Pid);
    }
    CloseFd(PidFd);
    CloseFd(ConsoleFd);
    CloseFd(LineFd);
    CloseFd(LineSlaveFd);
}

Terminal& ScreenOf(Session& s, Side side)
{
    return side == Side::Local ? s.Local : s.Caller;
}

::testing::AssertionResult Start(Session& s, const GameFolder& dir, const Launch& how)
{
    // A Session runs one program: Pid is set only here, on a successful fork.
    if (s.Pid >= 0)
        return ::testing::AssertionFailure() << "the session was started already";
    if (dir.Path.empty())
        return ::testing::AssertionFailure() << "no game folder";

    // execve does not search PATH, so Program must be a path. Command is a shell-like line for
    // failure messages only; it is never run.
    std::vector<std::string> args{how.Program};
    args.insert(args.end(), how.Args.begin(), how.Args.end());
    s.Command = "cd " + dir.Path + " &&";
    for (const std::string& a : args)
        s.Command += " " + a;

    // The environment is built afresh: only the sanitizer options come from the test's own. TZ=UTC
    // makes StartTime a UTC time.
    std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + dir.Path, "LANG=C.UTF-8",
                                 "TERM=xterm", "TZ=UTC"};
    for (const char* pass : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = std::getenv(pass))
            env.push_back(std::string(pass) + "=" + v);

    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int consoleSlave = -1;
    if (openpty(&s.ConsoleFd, &consoleSlave, nullptr, nullptr, &size) != 0)
        return ::testing::AssertionFailure() << "openpty for the console: " << std::strerror(errno);
    SetFlags(s.ConsoleFd);
    // The caller's terminal kind is set even for a run with no line.
    s.Caller.Kind = how.CallerUtf8 ? TermKind::CallerUtf8 : TermKind::CallerCp437;
    // The socket's other end goes to the program as descriptor 3 after fork; the test keeps its
    // copy in LineSlaveFd until hang-up.
    if (how.Remote && how.TelnetSocket) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
            close(consoleSlave);
            return ::testing::AssertionFailure() << "socketpair for the line: " << std::strerror(errno);
        }
        s.LineFd = sv[0];
        s.LineSlaveFd = sv[1];
        SetFlags(s.LineFd);
        fcntl(s.LineSlaveFd, F_SETFD, FD_CLOEXEC);
        s.Remote = true;
        SetEnv(env, "SKAV_COM1=telnet:3");
        s.Command = "SKAV_COM1=telnet:3 " + s.Command;
    } else if (how.Remote) {
        if (openpty(&s.LineFd, &s.LineSlaveFd, nullptr, nullptr, &size) != 0) {
            close(consoleSlave);
            return ::testing::AssertionFailure() << "openpty for the line: " << std::strerror(errno);
        }
        SetFlags(s.LineFd);
        s.Remote = true;
        fcntl(s.LineSlaveFd, F_SETFD, FD_CLOEXEC);
        // With LineDescriptor no SKAV_COM1 is set; the program finds the line only by that
        // descriptor number.
        if (how.LineDescriptor >= 0) {
            s.Command = "(line on descriptor " + std::to_string(how.LineDescriptor) + ") " + s.Command;
        } else {
            SetEnv(env, std::string("SKAV_COM1=") + ttyname(s.LineSlaveFd));
            s.Command = "SKAV_COM1=" + std::string(ttyname(s.LineSlaveFd)) + " " + s.Command;
        }
    }
    // With Speed 10 FAKETIME becomes "@<StartTime> x10". An ASAN_OPTIONS passed on above is
    // replaced by the same options plus the new one, "detect_leaks=0" giving
    // "detect_leaks=0:verify_asan_link_order=0".
    if (!how.StartTime.empty()) {
        std::string fake = "@" + how.StartTime;
        if (how.Speed != 1)
            fake += " x" + std::to_string(how.Speed);
        SetEnv(env, std::string("LD_PRELOAD=") + FAKETIME_LIB);
        SetEnv(env, "FAKETIME=" + fake);
        s.FakeClock = true;
        // A sanitizer runtime must otherwise come first among the libraries.
        const char* asan = std::getenv("ASAN_OPTIONS");
        SetEnv(env, std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                        "verify_asan_link_order=0");
        s.Command = "FAKETIME='" + fake + "' " + s.Command;
    }
    // Applied last, so a test's entries override any of the above, TZ or SKAV_COM1 included.
    for (const std::string& e : how.Env)
        SetEnv(env, e);

    // The pointers point into args and env, which stay unchanged until execve.
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Both ends close on exec: a successful execve closes the write end and the parent reads end
    // of file; a failing child writes its errno there.
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(consoleSlave);
        return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The program: its own session, the console as controlling terminal
        // and standard streams, the game folder as current directory.
        setsid();
        // After setsid the child has no controlling terminal; this makes the console its own.
        ioctl(consoleSlave, TIOCSCTTY, 0);
        dup2(consoleSlave, 0);
        dup2(consoleSlave, 1);
        dup2(consoleSlave, 2);
        if (how.Remote && how.TelnetSocket) {
            // If the socket already is descriptor 3, only its close-on-exec flag is cleared.
            if (s.LineSlaveFd == 3)
                fcntl(3, F_SETFD, 0);
            else
                dup2(s.LineSlaveFd, 3);  // the copy is not closed on exec
        }
        // Every other descriptor from 3 (from 4 when 3 is the socket) is marked close-on-exec, so
        // the program starts with its standard streams and the line only.
        close_range(how.Remote && how.TelnetSocket ? 4 : 3, ~0U, CLOSE_RANGE_CLOEXEC);
        // dup2 leaves the new descriptor open across exec.
        if (how.Remote && how.LineDescriptor >= 0) {
            // As with the socket, a slave that already has the wanted number just loses its
            // close-on-exec flag.
            if (how.LineDescriptor == s.LineSlaveFd)
                fcntl(s.LineSlaveFd, F_SETFD, 0);
            else
                dup2(s.LineSlaveFd, how.LineDescriptor);
        }
        int err = 0;
        // Set before exec, the umask governs the files the program creates.
        if (how.Umask >= 0)
            umask(static_cast<mode_t>(how.Umask));
        // Supplementary groups are dropped and the group set before the user, since after setuid
        // the group can no longer be changed; chdir then runs as that user.
        if (how.User != 0 && (setgroups(0, nullptr) != 0 || setgid(how.User) != 0 || setuid(how.User) != 0))
            err = errno;
        else if (chdir(dir.Path.c_str()) != 0)
            err = errno;
        else
            execve(argv[0], argv.data(), envp.data());
        // Reached only when a step or execve failed; 127 is the exit code the parent then reaps.
        if (!err)
            err = errno;
        ssize_t w = write(errPipe[1], &err, sizeof err);
        (void)w;
        _exit(127);
    }
    // The parent drops its slave, so the console's end comes when the program's last copy closes.
    close(consoleSlave);
    close(errPipe[1]);
    if (pid < 0) {
        close(errPipe[0]);
        return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
    }
    // Running is set before the error check so that Reap can collect a child whose exec failed.
    s.Pid = pid;
    s.Running = true;
    int err = 0;
    ssize_t got;
    do {
        got = read(errPipe[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    close(errPipe[0]);
    // The child is not yet waited for, so its pid stays valid even if it has already ended.
    s.PidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // A whole int on the pipe means the child failed before or in execve; end of file (0 bytes)
    // means the exec succeeded.
    if (got == static_cast<ssize_t>(sizeof err)) {
        Reap(s);
        return ::testing::AssertionFailure() << "cannot run " << how.Program << ": " << std::strerror(err);
    }
    if (s.PidFd < 0)
        return ::testing::AssertionFailure() << "pidfd_open: " << std::strerror(errno);
    return ::testing::AssertionSuccess();
}

void Type(Session& s, Side side, std::string_view keys)
{
    // The descriptor is taken by reference, so a master closed by Pump meanwhile is seen as
    // closed.
    int& fd = side == Side::Local ? s.ConsoleFd : s.LineFd;
    Clock::time_point deadline = Clock::now() + Scaled(DefaultWait);
    while (!keys.empty()) {
        if (fd < 0) {
            ADD_FAILURE() << "cannot type on the " << (side == Side::Local ? "local keyboard" : "caller's line")
                          << ": it is closed\n"
                          << Describe(s);
            return;
        }
        // Writes may be partial; the rest is sent on the next pass.
        ssize_t n = write(fd, keys.data(), keys.size());
        if (n > 0) {
            keys.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EAGAIN && Clock::now() < deadline) {
            // A full input queue gives EAGAIN; pumping lets a program blocked on its own output go
            // on and read. After DefaultWait (scaled) the typing fails.
            Pump(s, 20);  // the program is not reading: read its output meanwhile
        } else if (!(n < 0 && errno == EINTR)) {
            ADD_FAILURE() << "typing failed: " << std::strerror(errno) << "\n" << Describe(s);
            return;
        }
    }
}

void TypeLine(Session& s, Side side, std::string_view text)
{
    // Enter on a terminal sends CR.
    Type(s, side, std::string(text) + "\r");
}

void Hangup(Session& s)
{
    if (!s.Remote)
        ADD_FAILURE() << "hang-up without a caller's line";
    // Closing the test's slave copy too leaves the program's descriptors as the last ones on the
    // line.
    CloseFd(s.LineFd);
    CloseFd(s.LineSlaveFd);
    s.HungUp = true;
}

::testing::AssertionResult WaitUntil(Session& s, const std::function<bool()>& cond, const std::string& what,
                                     std::chrono::milliseconds limit)
{
    // The limit is scaled once, so the failure message shows the scaled value: 10000 ms with scale
    // 3 reports 30000 ms.
    limit = Scaled(limit);
    Clock::time_point start = Clock::now();
    Clock::time_point deadline = start + limit;
    for (;;) {
        // cond is checked before Running, so output drained at the program's end is still judged
        // before the wait fails.
        if (cond())
            return ::testing::AssertionSuccess();
        if (!s.Running)
            return ::testing::AssertionFailure() << "the program " << ProgramState(s) << " before " << what << "\n"
                                                 << Describe(s);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return ::testing::AssertionFailure() << "waited " << limit.count() << " ms in vain for " << what << "\n"
                                                 << Describe(s);
        Pump(s, static_cast<int>(left));
    }
}

::testing::AssertionResult WaitText(Session& s, Side side, std::string_view text, std::chrono::milliseconds limit)
{
    Terminal& t = ScreenOf(s, side);
    std::string want(text);
    // The lambda refers to t and want, which live until WaitUntil returns.
    return WaitUntil(s, [&] { return ScreenHas(t, want); }, "\"" + want + "\" on the " + t.Name, limit);
}

::testing::AssertionResult WaitRowText(Session& s, Side side, int row, std::string_view text,
                                       std::chrono::milliseconds limit)
{
    Terminal& t = ScreenOf(s, side);
    std::string want(text);
    // Columns 1 to Cols take in the whole row.
    return WaitUntil(
        s, [&] { return TextAt(t, row, 1, t.Cols).find(want) != std::string::npos; },
        "\"" + want + "\" on row " + std::to_string(row) + " of the " + t.Name, limit);
}

::testing::AssertionResult WaitRaw(Session& s, Side side, std::string_view bytes, size_t count,
                                   std::chrono::milliseconds limit)
{
    Terminal& t = ScreenOf(s, side);
    std::string want(bytes);
    // CountRaw counts occurrences in the raw bytes, not on the rendered screen; count 2 needs the
    // bytes twice.
    return WaitUntil(
        s, [&] { return CountRaw(t, want) >= count; },
        std::to_string(count) + " time(s) \"" + Escaped(want) + "\" in the bytes sent to the " + t.Name, limit);
}

::testing::AssertionResult WaitExit(Session& s, std::chrono::milliseconds limit)
{
    if (s.Pid < 0)
        return ::testing::AssertionFailure() << "the program was not started";
    limit = Scaled(limit);
    Clock::time_point deadline = Clock::now() + limit;
    // Pump reaps the program when the pidfd turns readable, and Reap clears Running only after
    // draining the output.
    while (s.Running) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return ::testing::AssertionFailure() << "waited " << limit.count() << " ms in vain for the program to end\n"
                                                 << Describe(s);
        Pump(s, static_cast<int>(left));
    }
    return ::testing::AssertionSuccess();
}

std::string Describe(const Session& s)
{
    std::string d = "==== " + s.Command + "\n==== the program " + ProgramState(s) + "\n" + DescribeScreen(s.Local);
    // The caller's screen is shown only when a line was set up.
    if (s.Remote)
        d += DescribeScreen(s.Caller) + (s.HungUp ? "---- (the caller has hung up)\n" : "");
    return d;
}
