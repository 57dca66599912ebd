// Drop files and door start-up: DORINFOn.DEF, DOOR.SYS, EXITINFO.BBS and the
// small helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <unistd.h>

#include "door/DoorState.h"
#include "fake/FakePlatform.h"

namespace {

struct TempDir {
    std::string Path;
    TempDir()
    {
        char tmpl[] = "/tmp/skav-door-XXXXXX";
        Path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + Path + "'").c_str()); }
    void Write(const std::string& name, const std::string& data) const
    {
        std::ofstream(Path + "/" + name, std::ios::binary) << data;
    }
};

std::string Lines(std::initializer_list<std::string> lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

void ReportToStderr(int code, const RunErrorInfo& err)
{
    std::fprintf(stderr, "ended code=%d runerror=%d\n", code, err.Occurred ? 1 : 0);
}

void Begin()
{
    FakeReset();
    DoorInit();
    DoorSetExitReport(ReportToStderr);
}

const std::string Dorinfo = Lines({"My Bbs", "joe", "SYSOP", "COM2", "2400 BAUD,N,8,1", "0", "JOHN", "SMITH",
                                   "NEW YORK, NY", "1", "100", "45"});

TEST(DoorStart, ReadsDorinfo)
{
    TempDir dir;
    dir.Write("DORINFO1.DEF", Dorinfo);
    Begin();
    UseExitinfo = false;
    DoorStart('1', dir.Path);
    EXPECT_EQ(Door.BbsName, "MY BBS");
    EXPECT_EQ(Door.SysopName, "Joe Sysop");
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.ComPort, 1);
    EXPECT_TRUE(Fake.LineOpened);
    EXPECT_EQ(Door.BaudText, "2400 BAUD,N,8,1");
    EXPECT_EQ(Door.UserName, "John Smith");
    EXPECT_EQ(Door.UserFirstName, "JOHN");
    EXPECT_EQ(Door.UserLastName, "SMITH");
    EXPECT_EQ(Door.UserCity, "NEW YORK, NY");
    EXPECT_EQ(Door.GraphicsMode, 1);
    EXPECT_EQ(Door.SecurityLevel, 100);
    EXPECT_EQ(Door.MinutesLeft, 45);
    EXPECT_EQ(Door.DropPath, dir.Path + "/");
    EXPECT_EQ(Door.PageLength, 24);
}

TEST(DoorStart, DorinfoLineTable)
{
    struct Case {
        const char* name;
        int line;   // 1-based line to replace
        std::string value;
        bool local;
        int port;
        int graphics;
        int security;
        int minutes;
    };
    const Case cases[] = {
        {"COM0 is local", 4, "COM0", true, 0, 1, 100, 45},
        {"unknown port leaves local", 4, "TELNET", true, 0, 1, 100, 45},
        {"COM4", 4, "COM4", false, 3, 1, 100, 45},
        {"graphics 0 plain", 10, "0", false, 1, 0, 100, 45},
        {"graphics 2 ansi", 10, "2", false, 1, 1, 100, 45},
        {"graphics empty ansi", 10, "", false, 1, 1, 100, 45},
        {"minutes with trailing blank", 12, "45 ", false, 1, 1, 100, 0},
        {"minutes with leading blanks", 12, "  45", false, 1, 1, 100, 45},
        {"minutes negative", 12, "-3", false, 1, 1, 100, -3},
        {"security not a number", 11, "lots", false, 1, 1, 0, 45},
        {"security too big", 11, "70000", false, 1, 1, 0, 45},
        {"security junk bytes", 11, std::string("1\x01\xff", 3), false, 1, 1, 0, 45},
    };
    for (const Case& c : cases) {
        std::string lines[12] = {"My Bbs", "joe", "SYSOP", "COM2", "2400 BAUD,N,8,1", "0",
                                 "JOHN", "SMITH", "NEW YORK, NY", "1", "100", "45"};
        lines[c.line - 1] = c.value;
        Begin();
        ApplyDorinfo(lines);
        EXPECT_EQ(Door.LocalMode, c.local) << c.name;
        EXPECT_EQ(Door.ComPort, c.port) << c.name;
        EXPECT_EQ(Door.GraphicsMode, c.graphics) << c.name;
        EXPECT_EQ(Door.SecurityLevel, c.security) << c.name;
        EXPECT_EQ(Door.MinutesLeft, c.minutes) << c.name;
    }
}

TEST(DoorStart, ShortOrJunkDorinfoReadsMissingLinesAsEmpty)
{
    TempDir dir;
    std::string junk = "BBS\n\x1a" + std::string(3000, 'x');
    dir.Write("dorinfo1.def", junk);
    Begin();
    UseExitinfo = false;
    DoorStart('1', dir.Path);
    EXPECT_EQ(Door.BbsName, "BBS");
    EXPECT_EQ(Door.UserName, "");
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_EQ(Door.GraphicsMode, 1);
    EXPECT_EQ(Door.MinutesLeft, 0);

    dir.Write("dorinfo1.def", std::string(5000, 'A') + "\nB\n");
    Begin();
    UseExitinfo = false;
    DoorStart('1', dir.Path);
    EXPECT_EQ(Door.BbsName.size(), 255u);
    EXPECT_EQ(Door.SysopFirstName, "B");
}

TEST(DoorStart, ExitinfoSetsFlagsAndPageLength)
{
    TempDir dir;
    dir.Write("DORINFO1.DEF", Dorinfo);
    std::string rec(ExitinfoSize, '\0');
    rec[361] = 1;
    rec[364] = static_cast<char>(160);
    rec[389] = 30;
    dir.Write("EXITINFO.BBS", rec);
    Begin();
    DoorStart('1', dir.Path + "/");
    EXPECT_EQ(Door.FlagsA, "X-------");
    EXPECT_EQ(Door.FlagsD, "-----X-X");
    EXPECT_EQ(Door.PageLength, 30);

    rec[389] = 0;
    dir.Write("EXITINFO.BBS", rec);
    Begin();
    DoorStart('1', dir.Path);
    EXPECT_EQ(Door.PageLength, 24);
}

// The screen clear before DoorStart runs a time check against the default
// minutes; the drop file's minutes then start afresh, and the next check
// takes their first minute off.
TEST(DoorStart, TheCallersMinutesStartAfresh)
{
    TempDir dir;
    dir.Write("DORINFO1.DEF", Lines({"My Bbs", "joe", "SYSOP", "COM0", "2400 BAUD,N,8,1", "0", "JOHN", "SMITH",
                                     "NEW YORK, NY", "1", "100", "3"}));
    Begin();
    UseExitinfo = false;
    DoorCheckTime();
    EXPECT_EQ(Door.MinutesLeft, 4);
    DoorStart('1', dir.Path);
    EXPECT_EQ(Door.MinutesLeft, 3);
    DoorCheckTime();
    EXPECT_EQ(Door.MinutesLeft, 2);
    DoorCheckTime();
    EXPECT_EQ(Door.MinutesLeft, 2) << "once per minute";
}

TEST(DoorStart, DoorSysLongForm)
{
    std::string lines[21];
    lines[0] = "COM2:";
    lines[4] = "9600";
    lines[9] = "JOHN SMITH";
    lines[10] = "Paris";
    lines[14] = "250";
    lines[18] = "30";
    lines[19] = "GR";
    Begin();
    ApplyDoorSys(lines, 21);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.ComPort, 1);
    EXPECT_EQ(Door.BaudText, "9600 BAUD,N,8,1");
    EXPECT_EQ(Door.UserName, "John Smith");
    EXPECT_EQ(Door.UserFirstName, "John");
    EXPECT_EQ(Door.UserLastName, " Smith");
    EXPECT_EQ(Door.UserCity, "Paris");
    EXPECT_EQ(Door.SecurityLevel, 250);
    EXPECT_EQ(Door.MinutesLeft, 30);
    EXPECT_EQ(Door.GraphicsMode, 1);
    EXPECT_EQ(Door.SysopName, "Sysop");
    EXPECT_EQ(Door.BbsName, "BBS");

    struct Case { std::string code; int graphics; };
    for (const Case& c : {Case{"G", 1}, Case{"", 1}, Case{"NG", 0}, Case{"GRX", 0}}) {
        lines[19] = c.code;
        Begin();
        ApplyDoorSys(lines, 21);
        EXPECT_EQ(Door.GraphicsMode, c.graphics) << c.code;
    }
}

TEST(DoorStart, DoorSysShortForm)
{
    std::string lines[6] = {"MADONNA", "0", "14400", "20", "G", ""};
    Begin();
    ApplyDoorSys(lines, 6);
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_EQ(Door.UserName, "Madonna");
    EXPECT_EQ(Door.UserFirstName, "Madonna");
    EXPECT_EQ(Door.UserLastName, "Madonna");
    EXPECT_EQ(Door.UserCity, "Unknown");
    EXPECT_EQ(Door.SecurityLevel, 0);
    EXPECT_EQ(Door.MinutesLeft, 20);
    EXPECT_EQ(Door.GraphicsMode, 1);
    // Port n is COMn, a remote caller.
    lines[1] = "2";
    lines[4] = "A";
    Begin();
    ApplyDoorSys(lines, 6);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.ComPort, 1);
    EXPECT_EQ(Door.GraphicsMode, 0);
}

TEST(DoorStart, DoorSysFileIsReadWhenAsked)
{
    TempDir dir;
    dir.Write("DOOR.SYS", Lines({"COM0:", "", "", "", "2400", "", "", "", "", "ANN LEE", "Oslo", "", "", "",
                                 "10", "", "", "", "15", "NG", ""}));
    Begin();
    UseDoorSys = true;
    DoorStart('1', dir.Path);
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_EQ(Door.UserName, "Ann Lee");
    EXPECT_EQ(Door.MinutesLeft, 15);
    EXPECT_EQ(Door.GraphicsMode, 0);
    EXPECT_EQ(Door.DropPath, "");
}

using DoorStartDeathTest = testing::Test;

TEST_F(DoorStartDeathTest, MissingFilesAndBadDirectories)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    EXPECT_EXIT({ Begin(); DoorStart('1', dir.Path); }, testing::ExitedWithCode(5), "ended code=5");
    EXPECT_EXIT({ Begin(); UseDoorSys = true; DoorStart('1', dir.Path); }, testing::ExitedWithCode(5),
                "ended code=5");
    EXPECT_EXIT({ Begin(); DoorStart('1', dir.Path + "/nowhere"); }, testing::ExitedWithCode(6), "ended code=6");
    dir.Write("DORINFO2.DEF", Dorinfo);
    EXPECT_EXIT({ Begin(); DoorStart('2', dir.Path); }, testing::ExitedWithCode(4), "ended code=4 runerror=0");
    dir.Write("EXITINFO.BBS", std::string(100, '\0'));
    EXPECT_EXIT({ Begin(); DoorStart('2', dir.Path); }, testing::ExitedWithCode(100), "ended code=100 runerror=1");
}

TEST(DoorHelpers, ProperCase)
{
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"JOHN o'DAY-smith", "John O'day-Smith"}, {"john smith", "John Smith"}, {"", ""},
        {"  two  blanks", "  Two  Blanks"}, {"NEW YORK, NY", "New York, Ny"}, {"3rd MATE", "3rd Mate"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProperCase(c.in), c.out);
}

TEST(DoorHelpers, BitPattern)
{
    EXPECT_EQ(BitPattern(0), "--------");
    EXPECT_EQ(BitPattern(255), "XXXXXXXX");
    EXPECT_EQ(BitPattern(1), "X-------");
    EXPECT_EQ(BitPattern(128), "-------X");
    EXPECT_EQ(BitPattern(160), "-----X-X");
}

TEST(DoorHelpers, ValidDropPathTakesOneSeparatorOff)
{
    TempDir dir;
    Begin();
    EXPECT_EQ(ValidDropPath(dir.Path), dir.Path + "/");
    EXPECT_EQ(ValidDropPath(dir.Path + "/"), dir.Path + "/");
    EXPECT_EQ(ValidDropPath(dir.Path + "\\"), dir.Path + "/");
    EXPECT_EQ(ValidDropPath("/"), "/");
}

TEST(DoorHelpers, FileExistsIgnoresCaseAndCountsDirectories)
{
    TempDir dir;
    dir.Write("SKAV.usr", "");
    EXPECT_TRUE(FileExists(dir.Path + "/SKAV.USR"));
    EXPECT_TRUE(FileExists(dir.Path));
    EXPECT_FALSE(FileExists(dir.Path + "/NONE.DAT"));
}

// Drop files of random bytes: the door starts, with its fields in their
// limits, whatever the file holds.
TEST(DoorStart, JunkDropFilesNeverStopTheDoor)
{
    TempDir dir;
    std::mt19937 gen(99);
    std::uniform_int_distribution<int> byte(0, 255), len(0, 600), coin(0, 3);
    for (int i = 0; i < 300; i++) {
        std::string junk(static_cast<size_t>(len(gen)), ' ');
        for (char& c : junk)
            c = coin(gen) == 0 ? '\n' : static_cast<char>(byte(gen));
        bool doorSys = i % 2 == 1;
        dir.Write(doorSys ? "DOOR.SYS" : "DORINFO1.DEF", junk);
        Begin();
        UseExitinfo = false;
        UseDoorSys = doorSys;
        DoorStart('1', dir.Path);
        EXPECT_LE(Door.UserName.size(), 35u);
        EXPECT_LE(Door.UserFirstName.size(), 35u);
        EXPECT_LE(Door.BaudText.size(), 35u);
        EXPECT_LE(Door.BbsName.size(), 255u);
    }
}

}  // namespace
