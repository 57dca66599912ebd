// A clean game in a fresh temporary folder, on the scripted devices.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "fake/FakePlatform.h"
#include "game/Game.h"

struct GameFolder {
    std::string Old, Path;
    GameFolder()
    {
        char buf[4096];
        Old = getcwd(buf, sizeof buf);
        char tmpl[] = "/tmp/skav-game-XXXXXX";
        Path = mkdtemp(tmpl);
        EXPECT_EQ(chdir(Path.c_str()), 0);
    }
    ~GameFolder()
    {
        EXPECT_EQ(chdir(Old.c_str()), 0);
        std::system(("rm -rf '" + Path + "'").c_str());
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;
};

inline std::string ReadFileText(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFileText(const std::string& name, const std::string& data)
{
    std::ofstream(name, std::ios::binary) << data;
}

// Resets the devices, the door layer and the game; a local caller with an
// hour to play and the clock at the given date and time.
inline void FreshGame(int year = 2026, int month = 12, int day = 12, int dow = 6, int hour = 10, int minute = 0)
{
    FakeReset(hour, minute, 0);
    Fake.Year = year;
    Fake.Month = month;
    Fake.Day = day;
    Fake.DayOfWeek = dow;
    DoorInit();
    Door.MinutesLeft = 600;
    Door.UserName = "John Smith";
    ResetGame();
    SetRandomSource(nullptr);
    // The lock file is opened anew in the test's folder.
    ResetLocks();
}

inline PlayerRecord MakePlayer(const std::string& realName, const std::string& alias, const std::string& ship)
{
    PlayerRecord r;
    r.RealName.Set(realName);
    r.Alias.Set(alias);
    r.ShipName.Set(ship);
    r.Guns = 5;
    r.Crew = 5;
    r.Gold = 500;
    r.Buried = 500;
    r.XLoc = 3;
    r.YLoc = 3;
    r.Afloat = 1;
    r.TurnsLeft = 15;
    r.Flags.Set("----------------");
    return r;
}

inline void WriteRoster(const std::vector<PlayerRecord>& all)
{
    std::string data;
    for (const PlayerRecord& r : all) {
        uint8_t buf[PlayerRecordSize];
        EncodePlayer(r, buf);
        data.append(reinterpret_cast<const char*>(buf), sizeof buf);
    }
    WriteFileText("SKAV.USR", data);
}

inline std::vector<PlayerRecord> ReadRoster()
{
    std::vector<PlayerRecord> all;
    RosterReadAll("SKAV.USR", all);
    return all;
}
