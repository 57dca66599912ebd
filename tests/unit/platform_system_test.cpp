// The clock, the delay, child programs, the speaker and the signals.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Devices.h"
#include "platform/Platform.h"
#include "tests/unit/platform_util.h"

// The linker's symbol for where the program image begins; ReportCrash adds the reported segment
// and offset to it to get back a real address.
extern "C" char __executable_start[];

namespace {

// The second can tick between the two time() reads, so each second from before to after is tried
// and one match is enough.
TEST(Clock, NowIsTheLocalTime)
{
    ClockTime t;
    time_t before = time(nullptr);
    ClockNow(t);
    time_t after = time(nullptr);
    bool matched = false;
    for (time_t s = before; s <= after && !matched; ++s) {
        tm local{};
        localtime_r(&s, &local);
        // The struct tm fields count years from 1900 and months from 0, so March 2024 reads as
        // tm_year 124 and tm_mon 2, while ClockTime holds 2024 and 3.
        matched = t.Year == local.tm_year + 1900 && t.Month == local.tm_mon + 1 &&
                  t.Day == local.tm_mday && t.DayOfWeek == local.tm_wday &&
                  t.Hour == local.tm_hour && t.Minute == local.tm_min && t.Second == local.tm_sec;
    }
    EXPECT_TRUE(matched) << t.Year << "-" << t.Month << "-" << t.Day << " " << t.Hour << ":"
                         << t.Minute << ":" << t.Second;
}

TEST(Clock, MillisecondsToTheNextMinuteAgreeWithTheClock)
{
    timespec a{}, b{};
    clock_gettime(CLOCK_REALTIME, &a);
    // The result must lie in 1..60000: at a whole minute the next turn is a full minute away,
    // never zero.
    int left = ClockMsToNextMinute();
    clock_gettime(CLOCK_REALTIME, &b);
    ASSERT_GE(left, 1);
    ASSERT_LE(left, 60000);
    // The minute turns at (now + left); that instant is a whole minute.
    long msA = static_cast<long>(a.tv_sec % 60) * 1000 + a.tv_nsec / 1000000;
    // Milliseconds into the current minute at each read. For example, tv_sec%60 = 12 and 300 ms
    // gives 12300, so left may be at most 47700.
    long msB = static_cast<long>(b.tv_sec % 60) * 1000 + b.tv_nsec / 1000000;
    if (msB >= msA) {  // the clock did not pass a minute between the reads
        EXPECT_LE(60000 - msB, left);
        EXPECT_GE(60000 - msA, left);
    }
}

// DelayMs must sleep, not spin: at least 119 ms of wall time but under 30 ms of CPU. Zero and
// negative delays return at once.
TEST(Clock, DelayWaitsAtLeastItsTime)
{
    long cpu = CpuMs();
    long start = MonoMs();
    DelayMs(120);
    long elapsed = MonoMs() - start;
    EXPECT_GE(elapsed, 119);
    EXPECT_LT(elapsed, 3000);
    EXPECT_LT(CpuMs() - cpu, 30);
    start = MonoMs();
    DelayMs(0);
    DelayMs(-5);
    EXPECT_LT(MonoMs() - start, 50);
}

// Each tone blocks for its length, and so does a rest at frequency 0, so 40+20+40 ms takes about
// 100 ms. 99 allows for millisecond rounding.
TEST(Speaker, ATuneKeepsItsTiming)
{
    long start = MonoMs();
    SpeakerTone(440, 40);
    SpeakerTone(0, 20);
    SpeakerTone(880, 40);
    EXPECT_GE(MonoMs() - start, 99);
}

// mkdtemp rewrites the XXXXXX in place, so the template must be a writable array. An empty string
// reports failure.
std::string TempDir()
{
    char tmpl[] = "/tmp/skav-platform-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    return dir != nullptr ? dir : "";
}

// An ASSERT here returns only from this helper. chmod runs after writing, so mode 0644 leaves a
// file that cannot be run.
void WriteScript(const std::string& path, const std::string& body, mode_t mode)
{
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(body.c_str(), f);
    std::fclose(f);
    chmod(path.c_str(), mode);
}

// RunChild is true whenever the program was started, whatever its exit code. When it cannot start,
// it is false with errno saying why: ENOENT for a missing path, and EACCES both for a file without
// execute permission and for a directory.
TEST(Child, StartsProgramsAndReportsThoseThatCannotStart)
{
    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    WriteScript(dir + "/plain.txt", "not a program\n", 0644);
    struct Case {
        std::string Path;
        bool Started;
        int Errno;
    } cases[] = {
        {"/bin/true", true, 0},
        {"/bin/false", true, 0},  // the child's own exit code does not matter
        {dir + "/missing", false, ENOENT},
        {dir + "/plain.txt", false, EACCES},
        {dir, false, EACCES},
    };
    for (const Case& c : cases) {
        // Cleared so that a value left over from an earlier case cannot match.
        errno = 0;
        EXPECT_EQ(RunChild(c.Path), c.Started) << c.Path;
        if (!c.Started) {
            EXPECT_EQ(errno, c.Errno) << c.Path;
        }
    }
    std::string rm = "rm -rf " + dir;
    ASSERT_EQ(std::system(rm.c_str()), 0);
}

// The script writes to a .tmp name and renames it, so the report exists only once complete. It
// shows the child finding the terminal in cooked mode (icanon, echo), the variables set here, and
// no arguments, while ConsoleOpen had it raw.
TEST(Child, SeesTheEnvironmentAndTheTerminalAsFoundAndIsWaitedFor)
{
    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    std::string report = dir + "/report";
    WriteScript(dir + "/child",
                "#!/bin/sh\n"
                "stty -a > \"$SKAV_TEST_OUT.tmp\"\n"
                "echo \"var=$SKAV_TEST_VAR args=$#\" >> \"$SKAV_TEST_OUT.tmp\"\n"
                "mv \"$SKAV_TEST_OUT.tmp\" \"$SKAV_TEST_OUT\"\n",
                0755);
    setenv("SKAV_TEST_OUT", report.c_str(), 1);
    setenv("SKAV_TEST_VAR", "kept", 1);

    Pty pty;
    ASSERT_TRUE(pty.Open());
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
    int slave = open(pty.Slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    int null = open("/dev/null", O_WRONLY);
    {
        // Standard input is the pty slave, so ConsoleOpen works on a real terminal. Output goes to
        // /dev/null and stays out of the test log.
        FdSwap in(0, slave);
        FdSwap out(1, null);
        ConsoleOpen();
        ASSERT_TRUE(RunChild(dir + "/child"));
        // Waited for: the report is complete as soon as RunChild returns.
        std::string text;
        ASSERT_TRUE(ReadWholeFile(report, text));
        // The leading space separates " icanon" from stty's "-icanon", and the spaces around "
        // echo " rule out "-echo" and longer flags such as "echoe".
        EXPECT_NE(text.find(" icanon"), std::string::npos) << text;
        EXPECT_NE(text.find(" echo "), std::string::npos) << text;
        EXPECT_NE(text.find("var=kept args=0"), std::string::npos) << text;
        // Raw again for the program itself.
        termios now{};
        ASSERT_EQ(tcgetattr(slave, &now), 0);
        EXPECT_FALSE(now.c_lflag & (ICANON | ECHO));
        ConsoleRestore();
    }
    close(null);
    close(slave);
    unsetenv("SKAV_TEST_OUT");
    unsetenv("SKAV_TEST_VAR");
    std::string rm = "rm -rf " + dir;
    ASSERT_EQ(std::system(rm.c_str()), 0);
}

// The signal tests run in a child process: the handlers stay installed for
// the rest of the process, and a remembered hang-up cannot be forgotten.

// The caller goes while a child program runs: a hang-up signal is passed on
// to the child, and so is a hang-up of the line (as SIGHUP); a child that
// takes no notice is killed. RunChild comes back within a second or so
// instead of when the child would have ended (twenty seconds).
TEST(Child, TheCallerGoingEndsTheChild)
{
    // The deaf script ignores HUP and TERM and loops for twenty seconds. The plain one execs
    // sleep, so a signal reaches sleep itself. Both create the marker file first, and the caller
    // thread waits for that file.
    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    WriteScript(dir + "/deaf",
                "#!/bin/sh\n"
                "trap '' HUP TERM\n"
                ": > \"$SKAV_TEST_OUT\"\n"
                "i=0\n"
                "while [ $i -lt 20 ]; do sleep 1; i=$((i+1)); done\n",
                0755);
    WriteScript(dir + "/plain", "#!/bin/sh\n: > \"$SKAV_TEST_OUT\"\nexec sleep 20\n", 0755);
    struct Case {
        const char* Name;
        const char* Program;
        // Zero selects closing the caller's end of the socket instead of sending a signal.
        int Signal;  // 0: the line hangs up
    } cases[] = {
        {"SIGHUP, a child that ends on it", "plain", SIGHUP},
        {"SIGTERM, a child that ends on it", "plain", SIGTERM},
        {"SIGTERM, a child that ignores it", "deaf", SIGTERM},
        {"the line hangs up, a child that ends on SIGHUP", "plain", 0},
        {"the line hangs up, a child that ignores SIGHUP", "deaf", 0},
    };
    // Each case gets its own marker path, so a file left by an earlier case cannot release the
    // next caller early.
    int n = 0;
    for (const Case& c : cases) {
        std::string mark = dir + "/running" + std::to_string(n++);
        setenv("SKAV_TEST_OUT", mark.c_str(), 1);
        // The block exits 0 only if the child started and RunChild came back within 3000 ms of the
        // caller going, and, in the hang-up cases, the carrier is gone. Exit 2 marks a failed
        // setup.
        EXPECT_EXIT(
            {
                InstallSignals();
                int sv[2];
                if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0 || !LineOpenFd(sv[0]))
                    _exit(2);
                // The child inherits the line, as the editor does, but not
                // the caller's end of it.
                fcntl(sv[1], F_SETFD, FD_CLOEXEC);
                pthread_t main = pthread_self();
                long goneAt = 0;
                std::thread caller([&] {
                    // Polls every 10 ms for up to 10 s. If the marker never appears the caller
                    // still goes, so the case fails on its result instead of hanging.
                    for (long start = MonoMs(); !PathExists(mark) && MonoMs() - start < 10000;)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    // back - goneAt is how long RunChild took to return after the caller went. A
                    // child left to finish would give about 20000 ms.
                    goneAt = MonoMs();
                    // The signal is aimed at the main thread, the one blocked in RunChild, so the
                    // handler interrupts that wait.
                    if (c.Signal != 0)
                        pthread_kill(main, c.Signal);
                    else
                        close(sv[1]);
                });
                bool started = RunChild(dir + "/" + c.Program);
                long back = MonoMs();
                caller.join();
                bool lineGone = !LineCarrier();
                std::fprintf(stderr, "started %d after %ld ms, line gone %d\n", started, back - goneAt, lineGone);
                _exit(started && back - goneAt < 3000 && (c.Signal != 0 || lineGone) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.Name;
    }
    unsetenv("SKAV_TEST_OUT");
    std::string rm = "rm -rf " + dir;
    ASSERT_EQ(std::system(rm.c_str()), 0);
}

// SIGHUP and SIGTERM both count as a hang-up. HangupSignal gives 0 before one arrives and the
// signal number afterwards.
TEST(Signals, AHangUpSignalEndsAWaitAndIsRemembered)
{
    for (int sig : {SIGHUP, SIGTERM}) {
        EXPECT_EXIT(
            {
                InstallSignals();
                if (HangupSignal() != 0)
                    _exit(2);
                pthread_t waiter = pthread_self();
                pid_t tid = gettid();
                std::thread sender([&] {
                    // The signal is sent only once the waiter sleeps in the kernel, so it
                    // interrupts WaitForInput instead of landing before the wait begins.
                    WaitUntilAsleep(tid, 5000);
                    pthread_kill(waiter, sig);
                });
                long start = MonoMs();
                WaitForInput(60000);
                long elapsed = MonoMs() - start;
                sender.join();
                std::fprintf(stderr, "elapsed %ld signal %d\n", elapsed, HangupSignal());
                // Once remembered, a wait or a delay does not sleep at all.
                start = MonoMs();
                WaitForInput(60000);
                DelayMs(60000);
                long again = MonoMs() - start;
                _exit(elapsed < 5000 && again < 1000 && HangupSignal() == sig ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << "signal " << sig;
    }
}

// After InstallSignals, writing to a pipe whose read end is closed must return -1 with EPIPE
// instead of ending the process.
TEST(Signals, AClosedPipeIsAFailedWriteNotADeath)
{
    EXPECT_EXIT(
        {
            InstallSignals();
            int p[2];
            if (pipe(p) != 0)
                _exit(2);
            close(p[0]);
            errno = 0;
            ssize_t n = write(p[1], "x", 1);
            _exit(n < 0 && errno == EPIPE ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Start address of the function expected to fault, set in the death-test process before the crash.
uintptr_t FaultFrom = 0;

// The crash report: the error number as exit code, and whether the error
// address points into the function that faulted.
void ReportCrash(int code, unsigned segment, unsigned offset)
{
    // The address comes back as a 16-bit segment and an offset: segment 0x0001 with offset 0x2345
    // gives image start + 0x12345. It counts as inside within 256 bytes of FaultFrom, and the
    // error number becomes the exit code.
    uintptr_t at = reinterpret_cast<uintptr_t>(__executable_start) +
                   ((static_cast<uintptr_t>(segment) << 16) | offset);
    bool inside = at >= FaultFrom && at < FaultFrom + 256;
    std::fprintf(stderr, "error %d %s\n", code, inside ? "inside" : "outside");
    _exit(code);
}

// Volatile, so the compiler cannot see that the divisor is zero and fold or drop the division.
volatile int Zero = 0;

// noipa stops inlining and cross-call analysis, so the fault happens in this function's own code.
// no_sanitize lets the null store reach a real hardware fault instead of a sanitizer report.
__attribute__((noipa, no_sanitize("undefined"))) void WriteThroughNull()
{
    volatile int* volatile p = nullptr;
    *p = 1;
}

__attribute__((noipa, no_sanitize("undefined"))) int Divide(int a, int b)
{
    // The divide instruction lives here, which is why the division case compares the fault address
    // with Divide rather than DivideByZero.
    return a / b;
}

void DivideByZero()
{
    // The quotient is printed so the call cannot be discarded as unused.
    std::fprintf(stderr, "%d\n", Divide(7, Zero));
}

// Each case needs both the right exit code and "inside" on stderr. The _exit(1) is reached only if
// no fault happened.
TEST(Signals, ACrashIsARunTimeErrorAtTheFaultingCode)
{
    struct Case {
        const char* Name;
        void (*Crash)();
        uintptr_t Function;
        int Code;
    } cases[] = {
        {"null pointer", WriteThroughNull, reinterpret_cast<uintptr_t>(&WriteThroughNull),
         ErrGeneralProtection},
        {"division by zero", DivideByZero, reinterpret_cast<uintptr_t>(&Divide),
         ErrDivisionByZero},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                SetRunErrorHandler(ReportCrash);
                InstallSignals();
                FaultFrom = c.Function;
                c.Crash();
                _exit(1);
            },
            ::testing::ExitedWithCode(c.Code), "error [0-9]+ inside")
            << c.Name;
    }
}

}  // namespace
