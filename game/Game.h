// The game program: its run state and the steps of a visit.
#pragma once

#include <cstdint>
#include <string>

#include "door/Door.h"
#include "records/Records.h"

inline const char* const VersionText = "2.10";

struct SeaPos {
    int16_t XLoc = 0;
    int16_t YLoc = 0;
};

// Whether a new day's pass ran between two dates of SKAV.DAY, and whether
// it was a month's first.
struct DayTurn {
    bool Passed = false;
    bool MonthOver = false;
};

// What one visit keeps in memory, reset at each start.
struct GameState {
    GameConfig Config;
    std::string HighScoreName = "SKAVHIGH.ASC";   // the bulletin's file name
    int16_t IdleLimit = 365;
    bool PlayTune = false;
    // A drop file is named on the command line or in the environment, so
    // SKAV.CFG's drop-file directory is not used.
    bool DropFileNamed = false;
    bool SysopMode = false;
    bool RedrawScreen = true;
    bool CrewRestless = false;
    bool SomeoneHere = false;
    bool League = false;          // the game folder holds a league definition
    bool NewDayRan = false;       // this visit's start ran the new day
    int32_t RecordNo = 0;
    bool HaveRecord = false;      // the caller's record is loaded
    PlayerRecord Player;          // the caller's record
    ShipsFile Ships;
    SeaPos Armada{13, 13};
    SeaPos Dutchman;
    // What this node last read from or wrote to the files of the caller's
    // record, the ships and the Armada: the base each save merges against
    // (Roster.cpp, World.cpp). Without a base (nothing read yet) a save
    // writes its copy whole.
    bool HaveKnown = false;
    PlayerRecord Known;
    ShipsFile KnownShips;
    SeaPos KnownArmada{13, 13};
    DayFile KnownDay;             // SKAV.DAY's date when they were read
    // A new day that ran since the caller's base was read, not yet applied
    // to it (the next SavePlayer does).
    DayTurn PendingTurn;
    // A notice a command ended on, written again on the message line at the
    // end of the next status panel (which clears that line) so that it
    // stays until the caller's next key. Empty when none.
    std::string HeldNotice;
    uint8_t HeldNoticeFg = 0;
};

extern GameState Game;

void ResetGame();

// Startup.cpp
// Reads SKAV.CFG into Game.Config, creating it with the defaults first when
// it is missing.
void ReadConfig();
// Applies one command-line argument (upper-cased inside).
void ApplyArgument(const std::string& arg);
// /L: asks for a name and a security level on the local console and writes
// DORINFO1.DEF into the drop-file directory.
void LocalTestMode();
// The visit from the door layer's start to the end of the program.
[[noreturn]] void RunVisit(int argc, char** argv);

// Roster.cpp
// Creates SKAV.USR empty when missing.
void OpenRoster();
// The start of a visit reads the roster once. StartRosterBegin takes the
// Sea lock and reads SKAV.DAY: on a new day it reads SKAV.USR's bytes,
// which the idle removal, the caller's lookup and the day's pass then share
// and keep equal to the file; on the same day one walk of the roster counts
// the players past the idle limit and finds the caller's record as it will
// be numbered once they are gone. Both stay true while the lock is held
// without a break; StartRosterEnd lets go. Without it, each pass reads the
// roster itself.
void StartRosterBegin();
void StartRosterEnd();
// Forgets the start's view without touching the lock (ResetLocks does).
void ResetStartRoster();
// The roster's bytes while the start's hold lasts on a new day, else null.
std::string* StartRosterBytes();
// What the start's walk knows of the caller: Unknown without a walk.
enum class StartLookup { Unknown, Found, Absent };
StartLookup StartRosterCaller(int32_t& recordNo, PlayerRecord& r);
// The number of players past the idle limit the walk counted, or -1.
int32_t StartRosterIdle();
// Finds the caller's record by Door.UserName (running CreatePlayer when
// there is none, after ending the start's hold), sets RecordNo and loads
// it.
void FindPlayer();
// The new-player dialogue; appends the record and sets RecordNo.
void CreatePlayer();
// Writes the caller's record back, merged with what other nodes wrote to
// it since this node read it (MergePlayer); the caller's record in memory
// becomes the merged one.
void SavePlayer();
DayTurn DayTurnBetween(const DayFile& from, const DayFile& to);
// The caller's record as it is to be written: his changes (mine against
// base, the record as this node last read or wrote it) laid over the record
// as it stands now; turn says whether a new day ran in between. The rule is
// set down at the top of Roster.cpp.
PlayerRecord MergePlayer(const PlayerRecord& base, const PlayerRecord& mine, const PlayerRecord& now,
                         const DayTurn& turn);
// Records that the caller's record, as it now stands in memory, is also
// what the file holds: the base of the next save.
void KnowPlayer();
// Writes a record at recordNo only if the record there still carries the
// same RealName; otherwise (another node compacted the roster) finds it
// again by name. A record that is gone is appended again when appendIfGone
// (the caller's own), and left gone otherwise (a player removed while the
// caller fought him). recordNo follows the move.
void WritePlayerChecked(int32_t& recordNo, const PlayerRecord& r, bool appendIfGone = true);
// Reads the record of the player named realName as it stands in the roster
// now: at recordNo when that record still carries the name, else found again
// by name (recordNo follows). False when the player is gone. Call it under
// the Sea lock when the record is to be changed and written back.
bool ReadPlayerNow(int32_t& recordNo, const std::string& realName, PlayerRecord& r);
// A name typed by a player is usable in one-line files: no control characters.
bool NameIsPrintable(const std::string& name);
// A name read from a shared file as a caller may see it: every character
// a typed name could not hold (a control character above all, which would
// reach the caller's terminal as a command) shown as '?'.
std::string ShownName(const std::string& name);

// Random.cpp
using RandomSourceFn = int (*)(int n);
// A uniform random integer in 0..n-1 (0 when n <= 0).
int Random(int n);
void RandomSeedFromClock();
// Replaces the generator (unit tests); nullptr puts it back.
void SetRandomSource(RandomSourceFn source);

// Screen.cpp: the places on the game frame and the number writers.
void WriteAt(int row, int col, uint8_t fg, const std::string& text);
void WriteNumber(uint8_t bg, uint8_t fg, uint8_t blink, int16_t value);
std::string MoneyText(double amount);
void WriteMoney(uint8_t bg, uint8_t fg, uint8_t blink, double amount);
void WritePadded(int16_t value, int width, uint8_t fg, uint8_t bg);
void ShowMessage(uint8_t fg, const std::string& text);
// A message the command ends on: shown now and, in ANSI mode, once more at
// the end of the next status panel.
void ShowNotice(uint8_t fg, const std::string& text);
// Writes the held notice on the message line and forgets it.
void ShowHeldNotice();
void ClearMessageLine();
void ClearReportArea();
void ClearMessages();
void ShowReport(int n, uint8_t fg, const std::string& text);
void PressReturn(int framed);

// World.cpp
// Reads SKAVSHIP.DAT; a missing or short file is seeded anew and written.
void LoadShips();
void SaveShips();
void PlaceTreasureShips();
void PlaceArmada();
void PlaceDutchman();
// Reads the caller's record, the ships and the Armada's position again.
void LoadWorld();
// Writes the ships, the caller's record and the Armada's position, each
// merged with what other nodes wrote since LoadWorld.
void SaveWorld();
// Under the Sea lock: when a new day ran since this node read the sea, its
// ships and Armada replace this node's copies and the turn is kept for the
// caller's next save (PendingTurn).
void CatchUpDay();
// The ships as they are to be written: mine (this node's copy) against base
// (as this node last read or wrote them) laid over now (the file); with a new
// day in between, now stands whole. The rule is set down at the top of
// World.cpp.
ShipsFile MergeShips(const ShipsFile& base, const ShipsFile& mine, const ShipsFile& now, bool dayPassed);
// Reads and writes SKAV.DAY (a malformed file is a run-time error).
DayFile ReadDayFile();
void WriteDayFile(const DayFile& day);

// Maintenance.cpp
void DailyMaintenance();
// The new day for one player, and on a month's first day the reset of his
// fortune.
void RefreshPlayer(PlayerRecord& r, bool monthOver);
// Whether the day after `from` to `to` ends a month: the day of the month
// went back, or it is the first.
bool MonthEnds(int fromDay, int toDay);
void RemoveIdlePlayers();
// Removes the temporary files that killed processes left beside the shared
// files, each under the lock that guards its file.
void RemoveLeftoverFiles();
// The two lines of SKAVKING.SCO made from line 6 of the bulletin.
void ChampionBanner(const std::string& line6, std::string& lineA, std::string& lineB);

// Log.cpp
void LogEvent(const std::string& text);
// Adds a line under the Log lock, keeping the newest 100; with once, not
// when the log holds that line already.
void AppendLogLine(const std::string& line, bool once = false);
// The R command.
void ReadLog();

// ReverseReader.cpp: the backward line reader of the R command; one reader
// for the program. Its error code (an I/O error number, or RevNoMemory)
// stands until RevError fetches it, and while it stands every step but
// RevAtStart and RevError does nothing.
constexpr int RevNoMemory = 203;
void RevAssign(const std::string& name);
// Opens the bound file at its end with a block buffer of size bytes (at
// least 128).
void RevOpen(uint32_t size);
// True when every line has been delivered.
bool RevAtStart();
// The line before the last one delivered (at most its last 254 characters).
void RevReadLine(std::string& line);
void RevClose();
int RevError();

// ScoreBoard.cpp
void ScoreBoard();

// Movement.cpp
// Lists the treasure ships and players sharing the caller's square and sets
// SomeoneHere.
void SightingPass();
// N, S, E, W: one square on the sea, then the Dutchman and Armada checks.
void MoveCommand(char direction);
void DutchmanCheck();
void ArmadaCheck();

// Combat.cpp
// A: fight what shares the caller's square, treasure ships first.
void AttackCommand();
// Crew + min(Guns, Crew), at least 1.
int Strength(const PlayerRecord& r);

// Trade.cpp
void BuyTurns();       // B
void HireFireCrew();   // C
void BuySellGuns();    // G
void PriceList();      // P

// Treasure.cpp
void TreasureIsland(); // D
// The first step of every status panel: a crew short of gold grumbles or
// mutinies.
void MutinyCheck();

// Lottery.cpp
// The daily lottery offered at start-up.
void Lottery();
// The prize of six draws (each 1 to 6), in thousands of dollars: the highest
// number drawn at least three times, times 10 for each copy past the third;
// 0 when none is drawn three times.
int LotteryPrize(const int draws[6]);

// Views.cpp
void Telescope();      // T
void SeaMap();         // V
void PlayerList();     // L
void PlayerStats();    // Y
void InfoScreen();     // I

// League.cpp
// The O command's line on the frame (ANSI) or in the menu, when a league is
// defined.
void LeagueMenuLine();
void LeagueScreens();      // O
// After a new day on a board in a league: queues this board's packet for
// the other boards; what stops it goes into PROG_ERR.LOG.
void QueueLeaguePacket();

// Help.cpp
void HelpBrowser();    // H
// Writes the section of fileName for key (upper case) from (row, col) down,
// one row per line; a key without a section writes nothing. A missing file
// ends the program as a run-time error.
void HelpSection(const std::string& fileName, char key, int row, int col);

// True while the caller plays in ANSI mode: the game frame and its places.
inline bool AnsiMode()
{
    return Door.GraphicsMode == 1;
}

// CommandLoop.cpp
void CommandLoop();
void StatusPanel();
