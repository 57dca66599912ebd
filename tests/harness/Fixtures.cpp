// Game folders and data-file builders for the end-to-end tests.
#include "harness/Fixtures.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

GameFolder::GameFolder()
{
    // mkdtemp fills in the Xs of this writable array in place. On failure Path stays empty, so the
    // destructor removes nothing.
    char tmpl[] = "/tmp/skav-e2e-XXXXXX";
    if (!mkdtemp(tmpl)) {
        ADD_FAILURE() << "cannot make a game folder under /tmp";
        return;
    }
    Path = tmpl;
    std::error_code ec;
    // Only regular files are copied. The error_code overloads keep a copy failure from throwing,
    // and each failure is reported for its own entry, because a call that succeeds clears ec.
    for (const auto& entry : fs::directory_iterator(SKAV_DATA_DIR, ec)) {
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), fs::path(Path) / entry.path().filename(), ec);
        if (ec)
            ADD_FAILURE() << "cannot copy " << entry.path() << " into the game folder: " << ec.message();
    }
}

GameFolder::~GameFolder()
{
    if (Path.empty())
        return;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder is kept only when SKAV_E2E_KEEP is set and the current test has failed; outside a
    // test info is null and the folder is removed.
    if (std::getenv("SKAV_E2E_KEEP") && info && info->result()->Failed()) {
        std::fprintf(stderr, "game folder kept: %s\n", Path.c_str());
        return;
    }
    std::error_code ec;
    fs::remove_all(Path, ec);
}

std::string PathIn(const GameFolder& dir, const std::string& name)
{
    std::error_code ec;
    // Names are matched without regard to case, so a file that exists as "skav.usr" is found, read
    // and overwritten under "SKAV.USR". When nothing matches, the path takes the name's own case,
    // and a write creates a new file there.
    for (const auto& entry : fs::directory_iterator(dir.Path, ec))
        if (strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0)
            return entry.path().string();
    return dir.Path + "/" + name;
}

bool FileIn(const GameFolder& dir, const std::string& name)
{
    std::error_code ec;
    return fs::exists(PathIn(dir, name), ec);
}

std::string ReadFileIn(const GameFolder& dir, const std::string& name)
{
    // A file that does not exist reads as an empty string.
    std::ifstream in(PathIn(dir, name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileIn(const GameFolder& dir, const std::string& name, const std::string& bytes)
{
    std::ofstream out(PathIn(dir, name), std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    // The stream is checked after close, so an error while flushing also counts as a failed write.
    if (!out)
        ADD_FAILURE() << "cannot write " << name << " in " << dir.Path;
}

std::vector<std::string> LinesIn(const GameFolder& dir, const std::string& name)
{
    std::string text = ReadFileIn(dir, name);
    std::vector<std::string> lines;
    // Lines are split on CR LF only: a lone LF stays inside a line, and a final CR LF gives no
    // empty last line. "a\r\nb" gives {"a", "b"}, and "a\r\n" gives {"a"}.
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string CrLf(const std::vector<std::string>& lines)
{
    std::string s;
    // Every line, the last included, ends with CR LF.
    for (const std::string& line : lines)
        s += line + "\r\n";
    return s;
}

GameConfig DefaultConfig(const GameFolder& dir)
{
    GameConfig cfg;
    cfg.DropDir = dir.Path + "/";
    return cfg;
}

void WriteConfig(const GameFolder& dir, GameConfig cfg)
{
    // cfg is taken by value, so filling in an empty DropDir leaves the caller's config as it is.
    if (cfg.DropDir.empty())
        cfg.DropDir = dir.Path + "/";
    WriteFileIn(dir, "SKAV.CFG", FormatConfig(cfg));
}

PlayerRecord NewPlayer(const std::string& realName, const std::string& alias, const std::string& ship, int16_t x,
                       int16_t y)
{
    PlayerRecord r;
    r.RealName.Set(realName);
    r.Alias.Set(alias);
    r.ShipName.Set(ship);
    r.Guns = 5;
    r.Buried = 500;
    r.Gold = 500;
    r.Crew = 5;
    r.XLoc = x;
    r.YLoc = y;
    r.Afloat = 1;
    r.DaysIdle = 0;
    r.TurnsLeft = 15;
    r.Flags.Set("----------------");
    return r;
}

void WritePlayers(const GameFolder& dir, const std::vector<PlayerRecord>& players)
{
    std::string bytes;
    for (const PlayerRecord& r : players) {
        uint8_t buf[PlayerRecordSize];
        EncodePlayer(r, buf);
        bytes.append(reinterpret_cast<const char*>(buf), PlayerRecordSize);
    }
    WriteFileIn(dir, "SKAV.USR", bytes);
}

std::vector<PlayerRecord> ReadPlayers(const GameFolder& dir)
{
    std::string bytes = ReadFileIn(dir, "SKAV.USR");
    std::vector<PlayerRecord> players;
    // A partial record at the end of the file is skipped.
    for (size_t at = 0; at + PlayerRecordSize <= bytes.size(); at += PlayerRecordSize) {
        PlayerRecord r;
        DecodePlayer(reinterpret_cast<const uint8_t*>(bytes.data() + at), r);
        players.push_back(r);
    }
    return players;
}

void WriteShips(const GameFolder& dir, const ShipsFile& ships)
{
    std::string bytes;
    // Each ship in the array is encoded in order, so the file is exactly ShipCount times
    // TreasureShipSize bytes.
    for (const TreasureShip& ship : ships.Ship) {
        uint8_t buf[TreasureShipSize];
        EncodeShip(ship, buf);
        bytes.append(reinterpret_cast<const char*>(buf), TreasureShipSize);
    }
    WriteFileIn(dir, "SKAVSHIP.DAT", bytes);
}

void WriteDayFile(const GameFolder& dir, const DayFile& day)
{
    WriteFileIn(dir, "SKAV.DAY", FormatDayFile(day));
}

std::string DorinfoText(const Dorinfo& d)
{
    // The thirteen fields are written one per line in this order.
    return CrLf({d.BbsName, d.SysopFirst, d.SysopLast, d.Port, d.Baud, d.Network, d.First, d.Last, d.City,
                 d.Graphics, d.Security, d.Minutes, d.Line13});
}

void WriteDorinfo(const GameFolder& dir, const Dorinfo& d, char node)
{
    WriteFileIn(dir, std::string("DORINFO") + node + ".DEF", DorinfoText(d));
}

std::string DoorSysText(const DoorSysLong& d)
{
    long minutes = std::strtol(d.Minutes.c_str(), nullptr, 10);
    return CrLf({
        d.Port,                            // 1 port
        d.Baud,                            // 2 caller's speed
        "8",                               // 3 data bits
        "1",                               // 4 node
        d.Baud,                            // 5 line speed
        "Y", "Y", "Y", "Y",                // 6-9 screen, printer, page bell, caller alarm
        d.Name,                            // 10
        d.City,                            // 11
        "555-555-0100", "555-555-0101",    // 12-13 phones
        "SECRET",                          // 14 password
        d.Security,                        // 15
        "7",                               // 16 times on
        "12-11-26",                        // 17 last call
        std::to_string(minutes * 60),      // 18 seconds left
        d.Minutes,                         // 19
        d.Graphics,                        // 20
        "23",                              // 21 page length
    });
}

std::string DoorSysText(const DoorSysShort& d)
{
    return CrLf({d.Name, d.Port, d.Baud, d.Minutes, d.Graphics});
}

void WriteDoorSys(const GameFolder& dir, const std::string& text)
{
    WriteFileIn(dir, "DOOR.SYS", text);
}

std::string ExitinfoText(const std::vector<std::pair<size_t, uint8_t>>& set)
{
    // The record starts as all zero bytes. An offset at or beyond ExitinfoBytes is ignored, and
    // when two pairs name the same offset, the later one wins.
    std::string bytes(ExitinfoBytes, '\0');
    for (const auto& [offset, value] : set)
        if (offset < bytes.size())
            bytes[offset] = static_cast<char>(value);
    return bytes;
}

void WriteExitinfo(const GameFolder& dir, const std::string& bytes)
{
    WriteFileIn(dir, "EXITINFO.BBS", bytes);
}
