// The machine underneath the door layer: the caller's line, the local
// keyboard and screen, the clock, the speaker, files and child programs.
//
// Only the door layer and the record files call these. The devices have two
// forms: the Linux one in platform/ (linked into skav and skavedit) and a
// scripted one in tests/fake/ for the unit tests. The file services are the
// same for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------- Clock.cpp

struct ClockTime {
    int Year = 0;       // four digits
    int Month = 0;      // 1..12
    int Day = 0;        // 1..31
    int DayOfWeek = 0;  // 0 = Sunday .. 6 = Saturday
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
};

// Local date and time of day.
void ClockNow(ClockTime& t);
// Milliseconds until the wall clock next turns to a new minute (1..60000).
int ClockMsToNextMinute();
// Sleeps for ms milliseconds (the line and the console are flushed first).
void DelayMs(int ms);

// ----------------------------------------------------------------- Line.cpp
// The caller's connection, port n being COM(n+1). The device is /dev/ttyS<n>
// unless the environment variable SKAV_COM<n+1> names another one:
//   a path            a tty device (a serial port or a pseudo-terminal)
//   fd:<number>       an inherited descriptor: a socket or a tty
//   stdio             the standard streams (the local screen and keyboard
//                     are then silent)
//   telnet:<number>   as fd:, for a raw telnet connection (see LineSetTelnet)
//   connect:<host>:<port>
//                     a TCP connection made to a port the BBS listens on;
//                     SKAV_COM<n+1> then becomes fd:<number> of it, for a
//                     program started from this one
//   telnet-connect:<host>:<port>
//                     the same, carrying raw telnet (then telnet:<number>)
// SKAV_UTF8=ON makes the caller a UTF-8 one (see LineSetUtf8).

// Opens port n. On failure returns false and sets errno.
bool LineOpen(int port);
// As LineOpen, except that with SKAV_COM<n+1> unset or empty the line is
// the standard streams rather than /dev/ttyS<n>.
bool LineOpenOrStdio(int port);
// Opens a descriptor left open by whoever started the program, as fd:<fd>
// does (a drop file can name one). On failure returns false and sets errno.
bool LineOpenFd(int fd);
// True when the line uses the standard streams (no local console then).
bool LineIsStdio();
// Queues one character for the line. The queue goes out on LineFlush, on
// every wait (LineDrain, LineCarrier, WaitForInput, DelayMs, RunChild), at
// exit, and by itself when it grows very large.
void LineSend(uint8_t ch);
// Queues the characters of text, in order, until all are queued or the queue
// holds fullAt bytes or more (the character that gets it there is the last
// one taken). Returns how many were taken: at least one. A character may
// take more than one byte on the wire (UTF-8, telnet).
size_t LineSendText(const uint8_t* text, size_t len, size_t fullAt);
// Hands everything queued to the kernel, waiting while the line is full.
void LineFlush();
// Bytes queued and not yet handed to the kernel.
size_t LineQueued();
// How many bytes may gather before they go out as one block: a whole screen
// on a pty, socket or the standard streams; on a serial port what its speed
// sends in about 50 ms, so that a key checked between blocks stops a screen
// promptly.
int LineBlockSize();
// Telnet on the open line: telnet commands from the client are dropped
// rather than read as keys (IAC IAC is the key 0xFF), CR NUL and CR LF come
// in as one CR, and 0xFF goes out as IAC IAC. Nothing is negotiated.
void LineSetTelnet(bool on);
// UTF-8 caller on the open line: the PC characters 0x80-0xFF go out in
// UTF-8, and UTF-8 keys come in as PC characters (a character the PC set
// lacks is dropped).
void LineSetUtf8(bool on);
// Flushes, then blocks until the kernel has passed on everything sent so far
// (the kernel part is a no-op where the line has no output queue of its own,
// as for sockets).
void LineDrain();
// Receives one character; call only when LineCharReady is true.
uint8_t LineReceive();
bool LineCharReady();
bool LineOutputEmpty();
// DCD on a serial port; for a pseudo-terminal or a socket, false once the
// other end has hung up or closed. Flushes first, so a failed write counts.
bool LineCarrier();

// -------------------------------------------------------------- Console.cpp
// Local screen = standard output; local keyboard = standard input, in raw
// mode while it is a terminal.

// Sets up the console: raw keyboard, character set of the local terminal.
void ConsoleOpen();
// Puts the terminal back as it was. Safe to call more than once and from a
// signal handler.
void ConsoleRestore();
// Writes one CP437 character to the local screen (shown as UTF-8 when the
// local terminal uses UTF-8). Returns false on a write error.
bool ConsoleWrite(uint8_t ch);
// Writes len characters as ConsoleWrite would one at a time.
bool ConsoleWriteText(const uint8_t* text, size_t len);
// Hands what ConsoleWrite has buffered to the screen without waiting for it.
// Returns false on a write error.
bool ConsoleFlush();
// As ConsoleFlush, then gives a screen that has fallen behind a little time
// to take what it is owed (once: after one wait in vain it is not waited
// for again). For the end of the program and before a child program.
bool ConsoleFinish();
// True when a key is waiting on the local keyboard.
bool ConsoleKeyPressed();
// Reads one key; an extended key (arrows, F1..F10, Home, End, PgUp, PgDn,
// Ins, Del) comes back as 0 now and as its PC scan code on the next call.
uint8_t ConsoleReadKey();
// Local cursor position (1-based), as far as the console keeps track of it.
int ConsoleRow();
int ConsoleColumn();

// ----------------------------------------------------------------- Wait.cpp

// Blocks in the kernel until the line or the local keyboard has input, the
// line loses its carrier, a signal arrives, or timeoutMs milliseconds pass.
void WaitForInput(int timeoutMs);

// -------------------------------------------------------------- Speaker.cpp

// A tone of hz hertz for ms milliseconds on the local machine (0 = silence).
void SpeakerTone(int hz, int ms);

// ---------------------------------------------------------------- Child.cpp

// Runs a program with an empty command line and waits for it. Returns false
// (errno set) when it could not be started.
bool RunChild(const std::string& path);

// ---------------------------------------------------------------- Files.cpp
// File names are matched without regard to case inside their directory: an
// existing SKAV.usr answers to SKAV.USR; a new file takes the name as given.
// Every function reports failure by its result and leaves errno set; the
// callers turn a failure into a run-time error.

// The name under which the file exists, or the name unchanged when none does.
std::string ResolveName(const std::string& name);
// True when a file or a directory of that name exists.
bool PathExists(const std::string& name);
// Size in bytes, or -1.
int64_t PathSize(const std::string& name);
bool PathRename(const std::string& from, const std::string& to);
bool PathErase(const std::string& name);
// Current directory, without a trailing '/'; empty on failure.
std::string CurrentDirectory();
bool ChangeDirectory(const std::string& dir);
// Directory of the running program's file, without a trailing '/'; empty
// when the system cannot say.
std::string ProgramDirectory();

// Reading a file from start to end in pieces: one open, reads in order, one
// close. A pass over a large file holds one piece at a time. The file read
// is the one open at FileReadOpen: a whole-file replace meanwhile (rename
// over it) does not disturb the pass.
struct FileReading {
    int Fd = -1;
};
bool FileReadOpen(const std::string& name, FileReading& f);
// Fills buf with up to len bytes, fewer only at the end of the file.
// Returns the count (0 at the end) or -1 on failure.
int64_t FileReadNext(FileReading& f, void* buf, size_t len);
// Closes it; false when the close failed. Nothing to do when not open.
bool FileReadClose(FileReading& f);

// Reads the whole file into data, reusing its storage. False when it cannot
// be opened or read (data is then unspecified).
bool ReadWholeFile(const std::string& name, std::string& data);
// Replaces the whole file: the data goes to a temporary file in the same
// directory, is synced, and is renamed over the old file, so that a killed
// process leaves the old file or the new one, never a mix. With sync false
// nothing waits for the disk: a kill still leaves old or new, but a power
// cut may take the change back, and on a file system that does not put a
// file's data on disk before a rename over another file (ext4, XFS and
// btrfs all do) may leave it empty.
bool ReplaceFile(const std::string& name, const std::string& data, bool sync = true);
// ReplaceFile in two halves, for a change of several files that must
// become visible in a chosen order. StageFile writes and syncs the new
// content under a temporary name beside the file (temp) and gives its
// identity, which the rename keeps; CommitStagedFile renames it over the
// file and syncs the directory (on failure before the rename the temporary
// file is removed).
struct FileId {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool operator==(const FileId&) const = default;
};
bool StageFile(const std::string& name, const std::string& data, std::string& temp, FileId& id,
               bool sync = true);
bool CommitStagedFile(const std::string& temp, const std::string& name, bool sync = true);
// Puts the files named, and the folders that hold them, on disk: the
// writing out of all of them is started before the first is waited for, so
// several files staged unsynced cost about one wait for the disk, and what
// other programs have written to the same file system is not waited for.
bool SyncFiles(const std::vector<std::string>& names);
// The identity of an existing file.
bool GetFileId(const std::string& name, FileId& id);
// The names in a directory ("" = the current one), without "." and "..".
bool ListDirectory(const std::string& dir, std::vector<std::string>& names);
// Appends to the file, creating it when missing.
bool AppendFile(const std::string& name, const std::string& data);
// Creates the file empty when it does not exist.
bool EnsureFile(const std::string& name);

// Record access: one open, one read or write at an offset, one close.
// ReadAt reads exactly len bytes (false on a short read).
bool ReadAt(const std::string& name, int64_t offset, void* buf, size_t len);
// WriteAt writes exactly len bytes, creating the file when missing.
bool WriteAt(const std::string& name, int64_t offset, const void* buf, size_t len);
// Cuts or extends the file to size bytes.
bool TruncateFile(const std::string& name, int64_t size);

// Record locks between processes: exclusive open-file-description locks
// (F_OFD_SETLKW) on single bytes of a lock file. Such a lock belongs to the
// open file, not to the process, so closing another descriptor of the same
// file does not drop it; it vanishes when its descriptor is closed or its
// process dies. The lock file is never replaced, so a lock stays valid
// while the data file it guards is renamed over. Two descriptors opened
// separately conflict even inside one process.
//
// Opens the lock file, creating it empty when missing. Returns the
// descriptor, or -1.
int LockFileOpen(const std::string& name);
// Takes byte index of the lock file, waiting in the kernel while another
// open file holds it, at most timeoutMs milliseconds (0: do not wait).
// False with errno ETIMEDOUT when the time ran out, or the error of the call.
bool LockByte(int fd, int64_t index, int timeoutMs);
// Lets the byte go.
bool UnlockByte(int fd, int64_t index);

// The game's own files may not be links. A name whose last part matches
// one of these (without regard to case), or its staged form ".<name>.new",
// is opened without following a link, a replace refuses a link in its place
// (both fail with ELOOP), and a process running as root does not create it
// in a folder that belongs to another user (EPERM). Temporary files of a
// replace are never opened through a link. Other files (screens, help, the
// BBS's drop files) may be links.
void SetLinkFreeNames(const std::vector<std::string>& names);
// Adds the last part of name to the link-free names.
void AddLinkFreeName(const std::string& name);
bool IsLinkFreeName(const std::string& name);
// Opens a file for reading under the rules above; the descriptor, or -1.
int OpenForReading(const std::string& name);

// What the last of the functions above that failed was doing, when its
// error was err: the file and the reason, with the owner and mode of the
// file and its folder when access was refused. Empty otherwise.
std::string FileFailureText(int err);
// "owner NAME, group NAME, mode 0NNN" of a file or folder (not followed
// through a link); empty when it is not there.
std::string FileAccessText(const std::string& name);
// The name of the user this process runs as.
std::string FileUserText();

// Test hook: when set, called before every write, sync and rename that
// ReplaceFile does, with a step number counted from 1; returning true makes
// that step fail as a disk error would.
extern bool (*FileFaultHook)(int step);

// ------------------------------------------------------------- RunError.cpp
// The one path for a failed file operation and for a crash: the handler the
// door layer installs writes the run-time error report and ends the program.
// The error address names the module (segment) and source line (offset) of
// the failing call.

// DOS-style error numbers.
enum RunErrorCode : int {
    ErrFileNotFound = 2,
    ErrPathNotFound = 3,
    ErrTooManyFiles = 4,
    ErrAccessDenied = 5,
    ErrLockViolation = 33,  // a shared file stayed locked too long
    ErrDiskRead = 100,
    ErrDiskWrite = 101,
    ErrFileNotOpen = 103,
    ErrInvalidNumber = 106,
    ErrDivisionByZero = 200,
    ErrRangeCheck = 201,
    ErrStackOverflow = 202,
    ErrGeneralProtection = 216,
};

// Maps errno to the nearest DOS error number (fallback: the given one).
int DosErrorFromErrno(int err, int fallback);
// Module number of a source file name, for the error address.
int ModuleNumber(const char* file);

using RunErrorHandler = void (*)(int code, unsigned segment, unsigned offset);
void SetRunErrorHandler(RunErrorHandler handler);
// From inside the handler: lets the next run-time error reach the handler
// again instead of the plain path, for a handler whose end steps may fail
// and are to be reported too. The handler must guard against its own loop.
void RunErrorRearm();
[[noreturn]] void RunErrorAt(int code, const char* file, int line);
// RunErrorAt after a failed file operation: the report names the file and
// says why (FileFailureText).
[[noreturn]] void RunFileErrorAt(int code, const char* file, int line);
// A line for the report that says what went wrong, in words; empty when
// there is none. Set before ending the program with RUN_ERROR.
void SetRunErrorDetail(const std::string& text);
const std::string& RunErrorDetail();
// Ends the program through the installed handler with this error number and
// an error address already worked out (the crash handler's code address).
[[noreturn]] void RunErrorRaw(int code, unsigned segment, unsigned offset);

// Writes text to standard error as far as it will go; a failure is
// ignored (there is nowhere left to report it).
void StandardErrorWrite(const std::string& text);
// Sends each line of text to the system log (syslog, facility user,
// priority error), tagged with the program's name.
void SystemLogWrite(const std::string& text);

// Ends the program with a run-time error at the call site.
#define RUN_ERROR(code) RunErrorAt((code), __FILE__, __LINE__)
// Ends the program with a run-time error when a file operation failed,
// taking the error number from errno.
#define CHECK_IO(ok, fallback) \
    do { if (!(ok)) RunFileErrorAt(DosErrorFromErrno(errno, (fallback)), __FILE__, __LINE__); } while (0)

// -------------------------------------------------------------- Signals.cpp

// Installs the program's signal handling: SIGHUP and SIGTERM are remembered
// for HangupSignal (and interrupt any wait); SIGPIPE is ignored so that a
// closed line shows as a failed write; SIGSEGV, SIGBUS and SIGFPE end the
// program through the run-time error handler, with the faulting code
// address as the error address.
void InstallSignals();
// The number of the SIGHUP or SIGTERM received, or 0.
int HangupSignal();

// ---------------------------------------------------------------- Cp437.cpp

// UTF-8 form of a CP437 character.
const char* Cp437ToUtf8(uint8_t ch);
// Length in bytes of that form (0 for NUL).
int Cp437Utf8Length(uint8_t ch);
// The CP437 character of a Unicode code point, or -1 when there is none.
// Below 0x80 a code point is its own character.
int Cp437FromUnicode(uint32_t cp);
