// A run of skav or skavedit as the BBS would start it, driven from a test.
//
// The program runs in a game folder with its standard streams on a
// pseudo-terminal of 25 x 80: the local console, where the sysop sits. For
// a remote caller a second pseudo-terminal stands for the serial line: the
// program opens its slave end as COM1 (SKAV_COM1), the test holds the master
// end and is the caller's terminal. Both screens are rendered by libvterm.
//
// Nothing runs in the background: output is read whenever a test waits, so
// every check on a screen comes after a Wait... call. Each wait has a time
// limit; on failure it returns a message with both rendered screens.
//
//     GameFolder dir;
//     WriteDorinfo(dir, Dorinfo{});
//     Session s;
//     ASSERT_TRUE(Start(s, dir, CallerSkav({"/N"})));
//     ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
//     Type(s, Side::Caller, "\r");
//     ...
//     ASSERT_TRUE(WaitExit(s));
//     EXPECT_EQ(s.ExitCode, 0) << Describe(s);
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/Fixtures.h"
#include "harness/Terminal.h"

enum class Side { Local, Caller };

// The time limit of every wait unless a test gives another. The environment
// variable SKAV_E2E_TIME_SCALE (a whole number) multiplies it, for slow
// builds such as the sanitizer ones.
constexpr std::chrono::milliseconds DefaultWait{10000};

struct Launch {
    std::string Program = SKAV_BINARY;  // SKAVEDIT_BINARY for the editor
    std::vector<std::string> Args;
    // A caller on COM1: the slave of the line's pseudo-terminal is named in
    // SKAV_COM1. Without it the program has only the local console.
    bool Remote = false;
    // With Remote: the slave of the line is handed to the program as this
    // descriptor number instead of being named in SKAV_COM1, as a BBS that
    // writes DOOR32.SYS leaves the caller's line open for the door.
    int LineDescriptor = -1;
    // The caller's line is a connected socket instead of a pseudo-terminal,
    // handed to the program as descriptor 3 with SKAV_COM1=telnet:3: a BBS
    // passing on a raw telnet connection. The test holds the other end.
    bool TelnetSocket = false;
    // The caller's terminal takes UTF-8 rather than CP437 (set SKAV_UTF8 in
    // Env for the program's side).
    bool CallerUtf8 = false;
    // The program's clock (libfaketime) starts at this local time, given as
    // "YYYY-MM-DD hh:mm:ss" (the zone is UTC), and runs Speed times as fast
    // as the real one; libfaketime divides the program's sleep and poll time
    // limits by the same factor. Empty: the real clock.
    std::string StartTime;
    int Speed = 1;
    // More environment, "NAME=value" each.
    std::vector<std::string> Env;
    // When not 0: the program runs as this user and group number instead of
    // the test's (the game folder must let it in). For a local run only:
    // the caller's line is not opened by that user.
    uid_t User = 0;
    // When not negative: the program's umask.
    int Umask = -1;
};

// The day the tests' clock starts at unless a test needs another.
constexpr const char* TestDay = "2026-12-12 10:00:30";
// skav with these arguments and the clock at TestDay: at the console only,
// or with a caller on COM1.
Launch LocalSkav(std::vector<std::string> args);
Launch CallerSkav(std::vector<std::string> args);
// skavedit the same way: by hand at the console (args such as "/L"), or for
// a sysop on COM1 with an empty command line, as the game starts it.
Launch LocalEdit(std::vector<std::string> args);
Launch CallerEdit();

struct Session {
    Session();
    ~Session();  // kills the program (its process group) if it still runs
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Terminal Local{"local screen", TermKind::LocalUtf8};
    Terminal Caller{"caller's screen", TermKind::CallerCp437};
    std::string Command;     // for failure messages
    pid_t Pid = -1;
    int PidFd = -1;          // readable when the program has ended
    int ConsoleFd = -1;      // master of the local console
    int LineFd = -1;         // master of the caller's line
    int LineSlaveFd = -1;    // held open so the line stays up until hang-up
                             // (the program's end of the socket for telnet)
    bool Remote = false;     // a caller's line was set up
    bool FakeClock = false;  // the program runs under libfaketime
    bool Running = false;
    bool HungUp = false;
    // The local screen is not read while set: a sysop's terminal that is
    // stopped or a pipe nobody reads. Its output waits in the kernel.
    bool LocalPaused = false;
    // After the end: the exit code, or the signal that ended the program.
    int ExitCode = -1;
    int Signal = 0;
};

// Starts the program in the folder. Fails when it cannot be started.
::testing::AssertionResult Start(Session& s, const GameFolder& dir, const Launch& how);

// Keys for the program: typed on the local keyboard or sent by the caller.
void Type(Session& s, Side side, std::string_view keys);
// The text followed by Enter (CR).
void TypeLine(Session& s, Side side, std::string_view text);
// The caller hangs up: the master of the line is closed.
void Hangup(Session& s);

Terminal& ScreenOf(Session& s, Side side);

// Reads what the program wrote until cond() holds, the program has ended and
// its output is read, or the time runs out. what describes the condition in
// the failure message.
::testing::AssertionResult WaitUntil(Session& s, const std::function<bool()>& cond, const std::string& what,
                                     std::chrono::milliseconds limit = DefaultWait);
// The text appears anywhere on the screen.
::testing::AssertionResult WaitText(Session& s, Side side, std::string_view text,
                                    std::chrono::milliseconds limit = DefaultWait);
// The text appears on the given row (1-based).
::testing::AssertionResult WaitRowText(Session& s, Side side, int row, std::string_view text,
                                       std::chrono::milliseconds limit = DefaultWait);
// The raw byte stream holds bytes at least count times.
::testing::AssertionResult WaitRaw(Session& s, Side side, std::string_view bytes, size_t count = 1,
                                   std::chrono::milliseconds limit = DefaultWait);
// The program ends; its output is read to the end. Then ExitCode or Signal.
::testing::AssertionResult WaitExit(Session& s, std::chrono::milliseconds limit = DefaultWait);

// Both screens, the command and the program's state, for failure messages.
std::string Describe(const Session& s);
