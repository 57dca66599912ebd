// The game's data files: their records, byte layouts, and the routines that
// read and write them. This library knows files and bytes, nothing about
// screens; a failed file operation ends the program as a run-time error.
//
// Design notes on the files (all in the game folder, names matched without
// regard to case):
//
// 1. SKAV.USR is a bare array of 120-byte player records, numbered from 0.
//    The player count is the file size / 120. A record is read or written
//    alone: open, seek, one record, close. Nobody keeps the file open.
// 2. SKAVSHIP.DAT holds exactly ten 7-byte treasure-ship entries.
// 3. SKAV.DAY is six lines of text: the date of the last new day (year,
//    month, day, day of the week) and the Armada's position.
// 4. SKAV.CFG is text: twelve values in a fixed order; lines that are empty
//    or hold ';' are comments.
// 5. Integers are little-endian; money is the 6-byte real. Records are
//    encoded and decoded field by field, never copied as structs.
// 6. Strings in records are a length byte plus room for the maximum. A
//    length byte larger than the room is cut to the room on reading.
// 7. Text files are written with CR LF line ends; reading accepts CR LF or
//    LF alone and stops at ^Z.
// 8. A whole-file rewrite (ships, day file, configuration, a compacted
//    roster) goes through ReplaceFile: temporary file, sync, rename. A
//    killed process leaves either the old file or the new one. The news
//    (SKAV.LOG, the bulletin) is replaced without the sync, and a record
//    write is never synced: a power cut may take back their last seconds.
// 9. Nodes of a multi-line BBS and the editor share the files. Every change
//    of a shared file is a read-modify-write under one of three locks
//    (Locks.cpp; bytes of SKAV.LCK, which is never replaced):
//      Sea       SKAV.USR, SKAVSHIP.DAT, SKAV.DAY, SKAVKING.SCO
//      Bulletin  the high-score bulletin
//      Log       SKAV.LOG
//      League    SKAVLEAG.DAT and the league's packet folders
//    taken in that order and held for milliseconds, never across a key
//    wait. A player record is written (or appended, after its name is
//    looked up again) under the Sea lock; a whole-file pass over the roster
//    (idle removal, the new day, an editor's delete) holds it from its first
//    read to its rename, so no other write falls in between. Readers take no
//    lock: a record write is one pwrite and a whole file changes by rename,
//    so a reader sees a record or a file wholly old or wholly new.
//    A record number held across a command may still go stale when a pass
//    compacts the roster; the game checks the name in the record before it
//    writes there.
// 10. A kill at any moment leaves no lock (the kernel drops it) and no torn
//    file (note 8); it may leave ReplaceFile's temporary files
//    (".<name>.<pid>-<n>.tmp"). Those of a locked file can only belong to a
//    process that died holding its lock, so the next start removes them
//    under that lock (RemoveStaleTemps); as a second guard it keeps one
//    whose process still runs on this machine, and anything that is not a
//    plain file.
// 11. The new day changes the roster, the ships, the day file and, on a
//    month's first day, SKAVKING.SCO, and must happen exactly once. The
//    roster's rename is the one commit point (DayPass.cpp): before it the
//    new ships, banner and day file are staged and a marker names the new
//    roster's inode; after it the staged files are moved into place. The
//    next holder of the Sea lock finishes a committed pass or discards an
//    uncommitted one, so the day file says "today" only once the whole pass
//    is in. The pass waits for the disk once, before its commit point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

// Fixed file names in the game folder.
inline const char* const RosterFileName = "SKAV.USR";
inline const char* const ShipsFileName = "SKAVSHIP.DAT";
inline const char* const DayFileName = "SKAV.DAY";
inline const char* const ConfigFileName = "SKAV.CFG";
inline const char* const LogFileName = "SKAV.LOG";
inline const char* const KingFileName = "SKAVKING.SCO";

// ------------------------------------------------------------- Real6.cpp
// The 6-byte real: byte 0 the exponent biased by 129 (0 means the value 0),
// bytes 1..5 the mantissa least significant first, bit 7 of byte 5 the sign,
// 39 fraction bits below an implied leading 1.

// Exact.
double Real6Decode(const uint8_t b[6]);
// Rounds to the nearest 6-byte value. Values beyond the largest magnitude
// are stored as the largest magnitude of their sign; NaN and values too small
// to hold are stored as 0.
void Real6Encode(double v, uint8_t b[6]);
// The value after a trip through the 6-byte form.
double Real6Round(double v);

// ---------------------------------------------------------- PString
// A length-prefixed string with room for N characters, kept byte for byte
// as it lies in a record (bytes beyond the length are kept too).
template <size_t N>
struct PString {
    uint8_t Len = 0;
    char Ch[N] = {};

    std::string Str() const { return std::string(Ch, Len); }
    std::string_view View() const { return std::string_view(Ch, Len); }
    // Sets the text, cut to N characters. Bytes beyond the new length keep
    // their old content.
    void Set(const std::string& s)
    {
        size_t n = s.size() < N ? s.size() : N;
        for (size_t i = 0; i < n; i++)
            Ch[i] = s[i];
        Len = static_cast<uint8_t>(n);
    }
    static constexpr size_t Room = N;
};

// ------------------------------------------------------------ Player.cpp

constexpr size_t PlayerRecordSize = 120;

struct PlayerRecord {
    PString<35> RealName;   // the caller's BBS name; the lookup key
    PString<20> Alias;      // unique among records
    PString<20> ShipName;   // unique, stored without a leading "The "
    uint16_t Guns = 0;
    double Buried = 0;      // gold on the treasure island
    double Gold = 0;        // gold on board
    uint16_t Crew = 0;
    int16_t XLoc = 0;       // north-south 1..13
    int16_t YLoc = 0;       // east-west 1..13, wraps
    uint8_t Afloat = 0;     // 1 afloat, 0 sunk
    int16_t DaysIdle = 0;
    uint16_t TurnsLeft = 0;
    PString<16> Flags;      // sixteen '-' / 'X' marks
};

// Mark 1 (record byte 104): '-' = plays in ANSI mode.
// Mark 16 (record byte 119): 'X' = played the lottery today.
// Both are the single byte at their place, whatever the length byte says.
inline char& AnsiMark(PlayerRecord& r) { return r.Flags.Ch[0]; }
inline char AnsiMark(const PlayerRecord& r) { return r.Flags.Ch[0]; }
inline char& LotteryMark(PlayerRecord& r) { return r.Flags.Ch[15]; }
inline char LotteryMark(const PlayerRecord& r) { return r.Flags.Ch[15]; }

void EncodePlayer(const PlayerRecord& r, uint8_t out[PlayerRecordSize]);
void DecodePlayer(const uint8_t in[PlayerRecordSize], PlayerRecord& r);

// Roster file routines; name is the roster's file name (SKAV.USR).
// Number of whole records in the file (0 when missing).
int32_t RosterCount(const std::string& name);
// Reads record n (0-based).
void RosterRead(const std::string& name, int32_t n, PlayerRecord& r);
// Writes record n (0-based); the file is created when missing.
void RosterWrite(const std::string& name, int32_t n, const PlayerRecord& r);
// Appends a record and returns its number.
int32_t RosterAppend(const std::string& name, const PlayerRecord& r);
// Reads every record in one pass.
void RosterReadAll(const std::string& name, std::vector<PlayerRecord>& all);
// Reads the roster's bytes into buf, reusing its storage: a pass that looks
// at a few fields of every record need not decode them all.
void RosterReadRaw(const std::string& name, std::string& buf);
// The same, whole records only: a partial record at the end is left out.
void RosterReadRecords(const std::string& name, std::string& bytes);
// The number of the first record (with last: the last one) among the first
// limit records whose real name is realName, or -1; one walk of the file.
int32_t RosterFindName(const std::string& name, const std::string& realName, bool last = false,
                       int32_t limit = INT32_MAX);
// Drops from a roster's bytes (whole records) every record for which gone
// is true, the others keeping their order; returns how many it dropped.
int32_t RosterDropRecords(std::string& bytes, const std::function<bool(const uint8_t*)>& gone);
// Where a raw record's ship is, and whether it floats.
struct ShipAt {
    int16_t XLoc = 0;
    int16_t YLoc = 0;
    uint8_t Afloat = 0;
};
ShipAt PeekShip(const uint8_t rec[PlayerRecordSize]);
// A raw record's idle days, and whether its real name is name (compared as
// DecodePlayer would give it).
int16_t PeekDaysIdle(const uint8_t rec[PlayerRecordSize]);
// A raw record's gold on board plus gold buried, and its alias.
double PeekWealth(const uint8_t rec[PlayerRecordSize]);
void PeekAlias(const uint8_t rec[PlayerRecordSize], PString<20>& alias);
bool PeekRealNameIs(const uint8_t rec[PlayerRecordSize], const std::string& name);
// The bytes of a whole roster.
std::string EncodeRoster(const std::vector<PlayerRecord>& all);
// Replaces the whole roster (write-then-rename).
void RosterReplace(const std::string& name, const std::vector<PlayerRecord>& all);

// A pass over the roster in file order, a block of records at a time: one
// open, reads in order, one close. It holds one block of memory whatever
// the roster's size, and reads the file as it was when the walk began (a
// compaction by another node meanwhile replaces the file, not the walk's
// copy). A partial record at the end is not given. A failure ends the
// program as a run-time error.
//
//     RosterWalk w;
//     RosterWalkStart(name, w);
//     PlayerRecord r;
//     while (RosterWalkNext(w, r))
//         ... w.Number is r's record number ...
struct RosterWalk {
    FileReading File;
    std::vector<uint8_t> Block;
    size_t Have = 0;       // bytes in Block
    size_t At = 0;         // where the next record starts in Block
    int32_t Number = -1;   // number of the record given last
};
void RosterWalkStart(const std::string& name, RosterWalk& w);
// The next record's 120 bytes, valid until the next call; null at the end,
// when the file has been closed.
const uint8_t* RosterWalkRaw(RosterWalk& w);
// Decodes the next record; false at the end.
bool RosterWalkNext(RosterWalk& w, PlayerRecord& r);
// Ends a walk before the end (closes the file); harmless after the end.
void RosterWalkStop(RosterWalk& w);

// ------------------------------------------------------------- Ships.cpp

constexpr size_t TreasureShipSize = 7;
constexpr int ShipCount = 10;

struct TreasureShip {
    int16_t XLoc = 0;
    int16_t YLoc = 0;
    uint8_t Sunk = 0;    // non-zero: already sunk and plundered
    int16_t Value = 0;   // treasure in thousands of dollars
};

struct ShipsFile {
    TreasureShip Ship[ShipCount];   // entries 1..10 are Ship[0..9]
};

void EncodeShip(const TreasureShip& s, uint8_t out[TreasureShipSize]);
void DecodeShip(const uint8_t in[TreasureShipSize], TreasureShip& s);
// Reads the ten entries; false when the file is missing or shorter than ten
// entries (the caller decides what that means). Other failures end the
// program as a run-time error.
bool ShipsRead(const std::string& name, ShipsFile& ships);
// Writes the ten entries anew (write-then-rename; unsynced when sync is
// false, see ReplaceFile).
void ShipsWrite(const std::string& name, const ShipsFile& ships, bool sync = true);

// ------------------------------------------------------------ Config.cpp

struct GameConfig {
    std::string DropDir;                 // directory of the drop files
    std::string HighScoreFile = "SKAVHIGH.ASC";
    double HireCrewPrice = 1000;
    double FireCrewPrice = 500;
    double CrewDeathReward = 500;
    double BuyGunPrice = 2000;
    double SellGunPrice = 1000;
    double LostGunReward = 500;
    int16_t TurnsPerDay = 15;
    double ExtraTurnPrice = 5000;
    int16_t SysopLevel = 32000;
    std::string NewPlayerFlags = "----------------";
};

// Parses the text of SKAV.CFG. Values missing at the end of the text keep
// the defaults already in cfg. A value line that is not entirely a number
// (leading blanks allowed) gives 0.
void ParseConfig(const std::string& text, GameConfig& cfg);
// The line (from 1) of SKAV.CFG that holds value number value (1 = the
// drop-file directory), or 0 when the text holds fewer values.
int ConfigValueLine(const std::string& text, int value);
// The text of a new SKAV.CFG: twelve lines, reals as whole numbers.
std::string FormatConfig(const GameConfig& cfg);

// The number readers used by SKAV.CFG and the drop files: leading blanks
// allowed, anything else that is not part of the number gives 0.
long ParseWholeNumber(const std::string& s);
double ParseRealNumber(const std::string& s);

// ----------------------------------------------------------- DayFile.cpp

struct DayFile {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int DayOfWeek = 0;
    int16_t ArmadaX = 13;
    int16_t ArmadaY = 13;
};

// Parses the six lines; false when a line is missing or not a number.
bool ParseDayFile(const std::string& text, DayFile& day);
std::string FormatDayFile(const DayFile& day);

// ---------------------------------------------------------- TextFile.cpp

// Splits text into lines: CR LF or LF alone ends a line, ^Z ends the text.
// A last line without a line end counts. Lines are not cut.
std::vector<std::string> SplitTextLines(const std::string& text);
// Joins lines, each followed by CR LF.
std::string JoinTextLines(const std::vector<std::string>& lines);
// Reads a text file's lines; false when it cannot be opened.
bool ReadTextFile(const std::string& name, std::vector<std::string>& lines);
// Writes a whole text file (write-then-rename; unsynced when sync is false,
// see ReplaceFile); a failure ends the program.
void WriteTextFile(const std::string& name, const std::vector<std::string>& lines, bool sync = true);
// Replaces the file with data as ReplaceFile does (a failure ends the
// program), unless the file already holds exactly these bytes: then nothing
// is written.
void RewriteIfChanged(const std::string& name, const std::string& data, bool sync = true);

// ------------------------------------------------------------- Locks.cpp
// Locks between the nodes and the editor, on bytes of the lock file SKAV.LCK
// in the game folder (created when missing, never replaced, never written;
// its content means nothing). A lock is held for one read-modify-write of a
// file, milliseconds, and is dropped by the kernel when its process dies, so
// a killed node never leaves one behind.
//
// Which lock guards which file, and what a holder may do, is set down in the
// design notes at the top of this header.
enum class SharedLock : int {
    Sea = 0,       // SKAV.USR, SKAVSHIP.DAT, SKAV.DAY, SKAVKING.SCO
    Bulletin = 1,  // the high-score bulletin
    Log = 2,       // SKAV.LOG
    League = 3,    // the league's state and its packet folders
};
constexpr int SharedLockCount = 4;
inline const char* const LockFileName = "SKAV.LCK";
// How long LockTake waits for a lock held elsewhere before it gives up.
constexpr int LockWaitMs = 30000;

// Takes the lock, waiting in the kernel while another process holds it.
// When it is still held after the lock wait, the program ends with run-time
// error 33 (lock violation): a process that holds a lock that long is stuck.
// Locks are taken in the order of SharedLock (Sea before Bulletin before
// Log); taking one that this process already holds only counts it.
void LockTake(SharedLock which);
// The same with a wait of at most timeoutMs: false when the lock stayed
// held (errno ETIMEDOUT); other failures end the program.
bool LockTryTake(SharedLock which, int timeoutMs);
// Lets go of one count of the lock; the last one releases it.
void LockRelease(SharedLock which);
bool LockHeld(SharedLock which);
// The wait of LockTake in milliseconds (LockWaitMs unless a test shortens it).
void SetLockWait(int ms);
// Forgets every lock and closes the lock file (the kernel releases what was
// held); the lock wait goes back to LockWaitMs.
void ResetLocks();

// Holds a lock for the life of a scope.
struct LockHolder {
    explicit LockHolder(SharedLock which) : Which(which) { LockTake(which); }
    ~LockHolder() { LockRelease(Which); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    SharedLock Which;
};

// ----------------------------------------------------------- DayPass.cpp
// The new day's files, committed together (design note 11). All under the
// Sea lock.

// The whole of a new day: the refreshed roster (its bytes, whole records),
// the new ships, the new day file, and on a month's first day the champion
// banner (king empty: none).
struct NewDay {
    std::string Roster;
    ShipsFile Ships;
    DayFile Day;
    std::vector<std::string> King;
};
// Stages everything, commits with the roster's rename, then finishes.
void CommitNewDay(const NewDay& day);
// Finishes a committed pass that a killed process left half moved into
// place, or discards an uncommitted one. True when a pass was finished.
// LockTake runs this whenever this process comes to hold the Sea lock.
bool FinishNewDay();
// Removes the temporary files that ReplaceFile left for each of the files,
// and for their staged new-day files, when killed; each folder is listed
// once. The caller holds the locks that guard the files.
void RemoveStaleTemps(const std::vector<std::string>& files);

// ---------------------------------------------------------- FileCheck.cpp
// The shared files in the game folder (the bulletin, named in SKAV.CFG,
// comes on top).
std::vector<std::string> SharedFileNames();
// Run at the start, before anything in the game folder is changed. Both
// make the files link-free (AddLinkFreeName) and end the program with
// run-time error 5 and a line that names the file or folder and says why:
// CheckSharedFolders when a folder of theirs cannot take new files from
// this user, or this process runs as root in a folder that belongs to
// another user; CheckSharedFiles as well when one of the files is a link
// or not a plain file, or cannot be written by this user (the
// configuration: read).
void CheckSharedFolders(const std::vector<std::string>& files);
void CheckSharedFiles(const std::vector<std::string>& files);
