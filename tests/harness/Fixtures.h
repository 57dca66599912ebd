// Game folders and the data files a test starts from.
//
// A GameFolder is a fresh directory under /tmp holding a copy of the screen
// files of data/; it is removed when the test ends (kept, and its path
// printed, when the test failed and SKAV_E2E_KEEP is set). The builders write
// the files the programs read, with CR LF line ends: the configuration, the
// roster, the treasure ships, the day file and the BBS drop files. Values of
// the drop files are given as text, as they stand in the file, so a test can
// write odd ones ("45 ", "").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "records/Records.h"

struct GameFolder {
    GameFolder();
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    std::string Path;  // without a trailing '/'
};

// Files in the folder. Names are matched without regard to case, as the
// programs match them; a new file takes the name as given.
std::string PathIn(const GameFolder& dir, const std::string& name);
bool FileIn(const GameFolder& dir, const std::string& name);
// The whole file; empty when missing (see FileIn).
std::string ReadFileIn(const GameFolder& dir, const std::string& name);
void WriteFileIn(const GameFolder& dir, const std::string& name, const std::string& bytes);
// The file's lines, split at CR LF (a line end without CR stays in the line
// as LF, so a test sees it).
std::vector<std::string> LinesIn(const GameFolder& dir, const std::string& name);
// Lines joined, each followed by CR LF.
std::string CrLf(const std::vector<std::string>& lines);

// SKAV.CFG from the values; an empty DropDir stands for the folder itself
// (its path and '/'), as the game's own default.
void WriteConfig(const GameFolder& dir, GameConfig cfg = GameConfig{});
// The configuration the game writes when SKAV.CFG is missing.
GameConfig DefaultConfig(const GameFolder& dir);

// A record as the game makes it for a new player: 5 guns, 5 crew, 500.00 on
// board and 500.00 buried, afloat, 15 turns, sixteen '-' marks, at (x, y).
PlayerRecord NewPlayer(const std::string& realName, const std::string& alias, const std::string& ship,
                       int16_t x = 3, int16_t y = 3);
void WritePlayers(const GameFolder& dir, const std::vector<PlayerRecord>& players);
std::vector<PlayerRecord> ReadPlayers(const GameFolder& dir);

void WriteShips(const GameFolder& dir, const ShipsFile& ships);
void WriteDayFile(const GameFolder& dir, const DayFile& day);

// DORINFOn.DEF, line by line. The default is a caller with ANSI, security
// 100 and 60 minutes on COM1.
struct Dorinfo {
    std::string BbsName = "TEST BBS";
    std::string SysopFirst = "SYSOP";
    std::string SysopLast = "PERSON";
    std::string Port = "COM1";
    std::string Baud = "2400 BAUD,N,8,1";
    std::string Network = "0";
    std::string First = "JOHN";
    std::string Last = "SMITH";
    std::string City = "SPRINGFIELD, IL";
    std::string Graphics = "1";
    std::string Security = "100";
    std::string Minutes = "60";
    std::string Line13 = " ";
};
std::string DorinfoText(const Dorinfo& d);
void WriteDorinfo(const GameFolder& dir, const Dorinfo& d = Dorinfo{}, char node = '1');

// DOOR.SYS in its long form: lines 1 to 21 (the lines after 21 are not read).
struct DoorSysLong {
    std::string Port = "COM1:";
    std::string Baud = "2400";
    std::string Name = "JOHN SMITH";
    std::string City = "SPRINGFIELD, IL";
    std::string Security = "100";
    std::string Minutes = "60";
    std::string Graphics = "GR";
};
std::string DoorSysText(const DoorSysLong& d);

// DOOR.SYS in its short form: five lines.
struct DoorSysShort {
    std::string Name = "JOHN SMITH";
    std::string Port = "1";
    std::string Baud = "2400";
    std::string Minutes = "60";
    std::string Graphics = "G";
};
std::string DoorSysText(const DoorSysShort& d);
void WriteDoorSys(const GameFolder& dir, const std::string& text);

// EXITINFO.BBS: 1493 bytes, zero except the bytes given (offset, value).
constexpr size_t ExitinfoBytes = 1493;
std::string ExitinfoText(const std::vector<std::pair<size_t, uint8_t>>& set = {});
void WriteExitinfo(const GameFolder& dir, const std::string& bytes = ExitinfoText());
