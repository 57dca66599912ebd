// The door layer: everything between the programs and the caller. It reads
// the BBS drop file, writes every character to the caller's line and to the
// local screen, reads keys from both, watches the caller's minutes, patience
// and carrier, shows files, and owns the one way out of the program.
//
// skav and skavedit call only this layer; it calls only platform/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

// ------------------------------------------------------------ DoorStart.cpp

constexpr size_t ExitinfoSize = 1493;

struct DoorInfo {
    std::string BbsName;
    std::string SysopFirstName;
    std::string SysopLastName;
    std::string SysopName;
    std::string UserName;
    std::string UserFirstName;
    std::string UserLastName;
    std::string UserCity;
    std::string BaudText;
    uint16_t SecurityLevel = 0;
    int16_t MinutesLeft = 5;
    uint8_t GraphicsMode = 0;    // 1 = ANSI caller
    bool LocalMode = true;       // no remote caller, no line calls
    uint8_t ComPort = 0;         // COM1 = 0
    char NodeChar = '1';
    uint8_t PageLength = 24;
    std::string DropPath;        // drop-file directory with trailing '/', or empty
    std::string FlagsA, FlagsB, FlagsC, FlagsD;
    // From DOOR32.SYS only.
    std::string BbsId;           // the BBS software's name and version
    long UserRecord = 0;         // the caller's record number at the BBS
    std::string UserAlias;
    uint8_t CommType = 0;        // 0 local, 1 serial, 2 telnet
    int LineHandle = -1;         // descriptor of the caller's line, or -1
    bool Telnet = false;         // the line is a telnet connection
};

// The door layer's module state visible to the programs.
extern DoorInfo Door;
extern bool UseExitinfo;      // read EXITINFO.BBS (default on)
extern bool UseDoorSys;       // read DOOR.SYS instead of DORINFOn.DEF
extern bool StatusLineOn;     // keep the sysop status line on local rows 24-25
extern bool TimeLimitOn;      // count MinutesLeft down and end at zero (default on)
extern std::string StatusTag; // right end of the status line
extern uint8_t ExitinfoRecord[ExitinfoSize];
// The drop file named on the command line (folder and name), or empty for
// DORINFOn.DEF or DOOR.SYS in the folder DoorStart is given. DoorInit takes
// it from the environment variable SKAV_DROPFILE, which DoorStart sets for
// the programs this one starts (the editor reads the caller's file too).
extern std::string DropFileArg;

// First thing in every program: resets the layer and installs its exit step.
void DoorInit();
// Reads the drop file named by node from path (may be empty) into Door.
// Ends the program with code 5 when the drop file is missing, 4 when
// EXITINFO.BBS is needed and missing, 6 when path cannot be entered.
void DoorStart(char node, const std::string& path);

// Drop-file directory as the layer uses it: one trailing '/' or '\' removed,
// the directory entered and left again (failure ends the program with code
// 6), and '/' appended.
std::string ValidDropPath(const std::string& path);

// True when ValidDropPath would accept the directory.
bool DropDirUsable(const std::string& path);

bool FileExists(const std::string& name);
// "JOHN o'DAY-smith" -> "John O'day-Smith".
std::string ProperCase(const std::string& text);
// ASCII letters only.
std::string UpperCase(const std::string& text);
char UpperChar(char c);
// 8-character '-'/'X' picture of a byte, character 1 showing bit 0.
std::string BitPattern(uint8_t b);

// Reads the first count lines of a drop file; a missing line reads as
// empty, a line is cut to 255 characters, CR LF or LF ends a line and ^Z
// ends the file. present, when given, gets the number of lines the file has
// among the first count.
std::vector<std::string> ReadDropLines(const std::string& name, int count, int* present = nullptr);
// A drop-file text as the door shows it: ANSI control sequences and other
// control characters left out, a tab made a blank.
std::string ShownText(const std::string& text);
// The parsers behind DoorStart, for a drop file already read into lines.
void ApplyDorinfo(const std::string lines[12]);
void ApplyDoorSys(const std::string* lines, int count);

// ------------------------------------------------------------- DropFile.cpp

// What is wrong with a drop file: the line at fault (1-based; 0 for the
// file as a whole) and why. Empty What: nothing wrong.
struct DropFault {
    int Line = 0;
    std::string What;
    bool Found() const { return !What.empty(); }
};

// The kinds of drop file, told by the file's name without regard to case.
enum class DropKind { Unknown, Door32Sys, DoorSys, Dorinfo };
// DOOR32.SYS, DOOR.SYS or DORINFOn.DEF (node set to n); the folder part of
// the path is not looked at.
DropKind DropFileKind(const std::string& path, char& node);
// True for a command-line argument that names a drop file rather than a
// switch: anything not starting with '/', and a '/' path with a folder or a
// dot in it (/srv/bbs/node1/door32.sys).
bool IsDropFileArgument(const std::string& arg);

// The checks a drop file must pass before the door opens the line. lines
// holds the lines read, count how many the file had (at most lines.size()).
DropFault CheckDorinfo(const std::string* lines, int count);
DropFault CheckDoorSys(const std::string* lines, int count);
// Reads DOOR32.SYS lines into Door, or says what is wrong with them.
DropFault ApplyDoor32(const std::string* lines, int count);
// What DoorStart finds wrong with the drop file of that kind (its lines as
// it reads them), without starting anything; Door is left as it was.
DropFault DropFileFault(DropKind kind, const std::string& name);

// Ends the program with exit code 5 for a drop file that cannot be used:
// "<file>, line <n>: <what>" on the local screen (through the exit report)
// and in PROG_ERR.LOG.
[[noreturn]] void DoorDropFault(const std::string& file, const DropFault& fault);
// The text DoorDropFault reported, or empty.
const std::string& DropFaultText();
// Number in a drop file: leading blanks skipped, anything else makes it 0.
long DropNumber(const std::string& s);

// ----------------------------------------------------------- DoorOutput.cpp

// The colour the screens are assumed to be in (set by the text writers).
struct DoorColour {
    uint8_t Bg = 0, Fg = 15, Blink = 0;
};
DoorColour RememberedColour();

void DoorWrite(uint8_t bg, uint8_t fg, uint8_t blink, const std::string& text);
void DoorWriteLn(uint8_t bg, uint8_t fg, uint8_t blink, const std::string& text);
void DoorNewLine();
void DoorClearScreen();
void DoorSetColour(uint8_t bg, uint8_t fg, uint8_t blink);
void DoorCursorTo(int row, int col);
void DoorBackspace(char ch);
// A set of the 256 byte values, as 32 bytes.
struct KeySet {
    uint8_t Bits[32] = {};
    void Add(uint8_t c) { Bits[c >> 3] |= static_cast<uint8_t>(1u << (c & 7)); }
    bool Has(uint8_t c) const { return (Bits[c >> 3] >> (c & 7)) & 1; }
};
void DoorSetHotKeys(uint8_t keep, const KeySet& keys);
void DoorClearHotKeys();
// True while a hot key has broken off the output.
bool DoorOutputAborted();
// The ANSI sequence DoorSetColour sends for a colour.
std::string AnsiColour(uint8_t bg, uint8_t fg, uint8_t blink);
// One character to the caller (unless local) and the local screen, as
// ShowFile and ShowTextFile send them.
void DoorSendChar(uint8_t ch);
// The hot-key check run after each character of a listing. True when a key
// of the set broke the output off.
bool DoorHotKeyCheck();
// Keeps the caller's text off the status rows.
void DoorKeepStatusRows();
// Redraws the sysop status line on local rows 24 and 25 (local screen only).
void DoorStatusLine();

// ------------------------------------------------------------ DoorInput.cpp

uint8_t DoorReadKey();
std::string DoorReadLine(const std::string& mask, uint8_t upcase, int maxlen);
void DoorPauseMessage(const std::string& text, uint8_t fg);
char DoorAskYesNo(const std::string& prompt, uint8_t fg);
void DoorCheckTime();
void DoorMinuteTick();
uint8_t DoorRawKey();
// The machine's clock and a pause, for the programs. The pause ends early,
// through the time check, when the carrier drops or a hang-up signal comes.
void DoorNow(ClockTime& t);
void DoorDelay(int ms);
// Starts counting the caller's minutes afresh: the next time check counts
// as a minute change and takes the caller's first minute off.
void DoorRestartMinuteWatch();

// ------------------------------------------------------------- ShowFile.cpp

// Lists a text file to both screens with the caller-data macros (^F and ^K
// followed by a letter), the display control codes, hot keys and, with
// pauseMode 2 and a promptColour, "More? (Y,n) " paging every PageLength
// lines. A missing file gets a one-line message.
void ShowFile(uint8_t textColour, uint8_t pauseMode, uint8_t promptColour, const std::string& name,
              const std::string& path);
// Clears the screen and lists a text file (an ANSI screen, say) line by line.
void ShowTextFile(const std::string& name);

// ------------------------------------------------------------- DoorExit.cpp

// Exit codes of the door layer.
enum DoorExitCode : int {
    ExitNormal = 0,
    ExitCarrierLost = 1,
    ExitTimeLimit = 2,
    ExitInactive = 3,
    ExitNoExitinfo = 4,
    ExitNoDropFile = 5,
    ExitBadDropDir = 6,
};

// The program's end-of-program report, run first on every way out. It gets
// the exit code and, after a run-time error, the error address.
struct RunErrorInfo {
    bool Occurred = false;
    unsigned Segment = 0;
    unsigned Offset = 0;
};
using ExitProc = void (*)(int code, const RunErrorInfo& err);
void DoorSetExitReport(ExitProc report);

// The one way out: runs the exit report, then DoorExitStep, puts the
// console back, and ends the process with code.
[[noreturn]] void DoorHalt(int code);
// Ends the program as a run-time error with this error number and address.
[[noreturn]] void DoorRunError(int code, unsigned segment, unsigned offset);
// Puts converted drop files back as the BBS wrote them.
void DoorExitStep();

// The exit report both programs install: the five-line run-time error
// report, followed by a line naming the file and the reason when a file
// operation failed (screen and PROG_ERR.LOG, or standard error and the
// system log when the log cannot be written), and one plain line to a
// remote caller; or the reason for a door exit code.
void ExitReport(int code, const RunErrorInfo& err);
void ExitReason(int code);
// The run-time error report's file, in the current directory.
inline const char* const ErrorLogName = "PROG_ERR.LOG";
// The one line a remote caller gets when a run-time error ends the visit.
inline const char* const CallerErrorLine = "Sorry, the game has stopped on an error. The sysop has been told.";
// Writes a text, or a line, on the local screen only.
void LocalWrite(const std::string& text);
void LocalWriteLn(const std::string& text);
// Runs another program as a child with an empty command line and waits for
// it. The local console is handed over in its normal mode and taken back raw;
// the child inherits the environment and the line, so a door program it
// starts reaches the same caller. False when it could not be started.
bool DoorRunChild(const std::string& path);
// A tone on the local machine's speaker (0 Hz = silence); the caller hears
// nothing.
void DoorTone(int hz, int ms);
