// Drop files and door start-up: DORINFOn.DEF, DOOR.SYS, EXITINFO.BBS and the
// small helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

#include "door/DoorState.h"
#include "fake/FakePlatform.h"

namespace {

// Makes a fresh directory under /tmp for one test and removes it, with everything written into it,
// when the object goes out of scope.
struct TempDir {
    std::string Path;
    TempDir()
    {
        char tmpl[] = "/tmp/skav-door-XXXXXX";
        // mkdtemp fills in the six X characters in place, which is why the template is a writable
        // array and not a string literal.
        Path = mkdtemp(tmpl);
    }
    // The path is wrapped in single quotes so the shell takes it as one word; rm -rf also takes
    // away files a test wrote into subfolders.
    ~TempDir() { std::system(("rm -rf '" + Path + "'").c_str()); }
    void Write(const std::string& name, const std::string& data) const
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the test reads the file back; binary mode keeps the line ends exactly as given.
        std::ofstream(Path + "/" + name, std::ios::binary) << data;
    }
};

// Puts CR LF after each line, the last one included, as DOS-style drop files are written; LfLines
// below does the same with LF alone.
std::string Lines(std::initializer_list<std::string> lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

// Exit report that Begin hooks in; the death tests match its "ended code=N runerror=0|1" text on
// stderr.
void ReportToStderr(int code, const RunErrorInfo& err)
{
    std::fprintf(stderr, "ended code=%d runerror=%d\n", code, err.Occurred ? 1 : 0);
}

// Returns the fake platform and the door state to a known start before each case; the variable is
// cleared before DoorInit runs because DoorInit copies SKAV_DROPFILE into DropFileArg, as the
// named-file test shows.
void Begin()
{
    // A drop file named by an earlier test must not carry over.
    unsetenv("SKAV_DROPFILE");
    FakeReset();
    DoorInit();
    DoorSetExitReport(ReportToStderr);
}

// The twelve DORINFO lines in order: BBS name, sysop first and last name, port, baud text, a line
// the tests leave as 0, caller first and last name, city, graphics, security level and minutes
// left.
const std::string Dorinfo = Lines({"My Bbs", "joe", "SYSOP", "COM2", "2400 BAUD,N,8,1", "0", "JOHN", "SMITH",
                                   "NEW YORK, NY", "1", "100", "45"});

TEST(DoorStart, ReadsDorinfo)
{
    TempDir dir;
    dir.Write("DORINFO1.DEF", Dorinfo);
    Begin();
    // Without this DoorStart would also want EXITINFO.BBS, and a DORINFO file alone then ends the
    // run, as the death test with DORINFO2.DEF shows.
    UseExitinfo = false;
    DoorStart('1', dir.Path);
    // The BBS name is upper-cased, while the sysop and caller names are joined from their two
    // lines and proper-cased.
    EXPECT_EQ(Door.BbsName, "MY BBS");
    EXPECT_EQ(Door.SysopName, "Joe Sysop");
    EXPECT_FALSE(Door.LocalMode);
    // Ports count from zero, so COM2 gives 1.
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
    // The folder was passed without a trailing separator and one is added.
    EXPECT_EQ(Door.DropPath, dir.Path + "/");
    // With no EXITINFO.BBS read the page length stays at 24.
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
    // A trailing blank on the minutes line reads as 0 while leading blanks are skipped; a security
    // level that is not a number, does not fit (70000) or holds junk bytes becomes 0; graphics is
    // off only for 0; COM0 and an unknown port name both give local mode on port 0.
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
        // The base lines are rebuilt on each pass so only one line differs; line is 1-based, hence
        // the minus one.
        lines[c.line - 1] = c.value;
        Begin();
        // ApplyDorinfo works on the twelve strings directly, with no file read and no check.
        ApplyDorinfo(lines);
        EXPECT_EQ(Door.LocalMode, c.local) << c.name;
        EXPECT_EQ(Door.ComPort, c.port) << c.name;
        EXPECT_EQ(Door.GraphicsMode, c.graphics) << c.name;
        EXPECT_EQ(Door.SecurityLevel, c.security) << c.name;
        EXPECT_EQ(Door.MinutesLeft, c.minutes) << c.name;
    }
}

// A BBS may colour its name or the caller's city with ANSI codes, or leave
// another control character in a line: the file is read, and what the door
// shows of those lines holds no control characters.
TEST(DoorStart, ControlCharactersInDorinfoAreLeftOutOfWhatIsShown)
{
    TempDir dir;
    dir.Write("DORINFO1.DEF", Lines({"\x1b[1;33mMy \x1b[0mBbs\x1b[0m", "joe\x07", "SYS\tOP", "COM2", "2400 BAUD,N,8,1",
                                     "0", "\x1b[32mJOHN", "SMITH\x1b[m", "NEW YORK,\x1b[5m NY\x7f", "1", "100", "45"}));
    int present = 0;
    // ReadDropLines reads up to 12 lines and stores in present how many the file really held;
    // CheckDorinfo judges those before anything is applied.
    std::vector<std::string> lines = ReadDropLines(dir.Path + "/DORINFO1.DEF", 12, &present);
    DropFault fault = CheckDorinfo(lines.data(), present);
    EXPECT_FALSE(fault.Found()) << fault.Line << ": " << fault.What;
    Begin();
    UseExitinfo = false;
    DoorStart('1', dir.Path);
    // An escape sequence goes with its parameters and final letter, the bell and DEL are dropped,
    // and the tab in SYS OP acts as a blank, so proper case gives Sys Op.
    EXPECT_EQ(Door.BbsName, "MY BBS");
    EXPECT_EQ(Door.SysopName, "Joe Sys Op");
    EXPECT_EQ(Door.UserName, "John Smith");
    EXPECT_EQ(Door.UserFirstName, "JOHN");
    EXPECT_EQ(Door.UserCity, "NEW YORK, NY");
    EXPECT_EQ(Door.ComPort, 1);
    EXPECT_EQ(Door.MinutesLeft, 45);
    // A caller's name made of colour codes alone is no name.
    dir.Write("DORINFO1.DEF", Lines({"B", "S", "O", "COM1", "2400", "0", "\x1b[0m", "\x1b[1m", "X", "1", "10", "5"}));
    lines = ReadDropLines(dir.Path + "/DORINFO1.DEF", 12, &present);
    EXPECT_EQ(CheckDorinfo(lines.data(), present).Line, 7);
}

TEST(DoorStart, MissingDorinfoLinesReadAsEmptyAndLongLinesAreCut)
{
    TempDir dir;
    // Twelve lines, the last three missing: the file ends after line 9.
    dir.Write("dorinfo1.def", std::string(5000, 'A') + "\nB\n\nCOM0\n\n\nANN\n\nOSLO\n\x1a" + std::string(300, 'x'));
    Begin();
    UseExitinfo = false;
    DoorStart('1', dir.Path);
    // The 5000-character first line is cut to 255.
    EXPECT_EQ(Door.BbsName.size(), 255u);
    EXPECT_EQ(Door.SysopFirstName, "B");
    // With no last name the caller name is the proper-cased first name alone.
    EXPECT_EQ(Door.UserName, "Ann");
    EXPECT_TRUE(Door.LocalMode);
    // Lines that are not there read as empty: graphics stays on and minutes come out 0.
    EXPECT_EQ(Door.GraphicsMode, 1);
    EXPECT_EQ(Door.MinutesLeft, 0);
}

TEST(DoorStart, ExitinfoSetsFlagsAndPageLength)
{
    TempDir dir;
    dir.Write("DORINFO1.DEF", Dorinfo);
    // A zeroed record of ExitinfoSize bytes with three bytes set; the test expects byte 361 to
    // show as FlagsA, 364 as FlagsD and 389 as the page length.
    std::string rec(ExitinfoSize, '\0');
    rec[361] = 1;
    // 160 is 128 + 32, bits 7 and 5, so with bit 0 leftmost FlagsD reads -----X-X.
    rec[364] = static_cast<char>(160);
    rec[389] = 30;
    dir.Write("EXITINFO.BBS", rec);
    Begin();
    // The folder ends in a separator here and not below; both must lead to the same files.
    DoorStart('1', dir.Path + "/");
    EXPECT_EQ(Door.FlagsA, "X-------");
    EXPECT_EQ(Door.FlagsD, "-----X-X");
    EXPECT_EQ(Door.PageLength, 30);

    // A page length of 0 in the record falls back to 24.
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
    // Reading the drop file sets the count outright: 3 from the file, with nothing taken off for
    // the check already made.
    DoorStart('1', dir.Path);
    EXPECT_EQ(Door.MinutesLeft, 3);
    DoorCheckTime();
    EXPECT_EQ(Door.MinutesLeft, 2);
    DoorCheckTime();
    EXPECT_EQ(Door.MinutesLeft, 2) << "once per minute";
}

TEST(DoorStart, DoorSysLongForm)
{
    // The long form is 21 lines; only those the door reads are filled, at index line number minus
    // one: 0 port, 4 baud, 9 name, 10 city, 14 security, 18 minutes, 19 graphics code.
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
    // A bare baud number gets the " BAUD,N,8,1" tail.
    EXPECT_EQ(Door.BaudText, "9600 BAUD,N,8,1");
    EXPECT_EQ(Door.UserName, "John Smith");
    EXPECT_EQ(Door.UserFirstName, "John");
    // The name is split at its first blank and the blank stays at the front of the last name,
    // unlike ApplyDoor32, which gives "Smith".
    EXPECT_EQ(Door.UserLastName, " Smith");
    EXPECT_EQ(Door.UserCity, "Paris");
    EXPECT_EQ(Door.SecurityLevel, 250);
    EXPECT_EQ(Door.MinutesLeft, 30);
    EXPECT_EQ(Door.GraphicsMode, 1);
    // These lines carry no sysop or BBS name, so fixed defaults are expected.
    EXPECT_EQ(Door.SysopName, "Sysop");
    EXPECT_EQ(Door.BbsName, "BBS");

    struct Case { std::string code; int graphics; };
    // Graphics is on for GR, G and an empty code, and off for NG and for anything else, such as
    // GRX.
    for (const Case& c : {Case{"G", 1}, Case{"", 1}, Case{"NG", 0}, Case{"GRX", 0}}) {
        lines[19] = c.code;
        Begin();
        ApplyDoorSys(lines, 21);
        EXPECT_EQ(Door.GraphicsMode, c.graphics) << c.code;
    }
}

TEST(DoorStart, DoorSysShortForm)
{
    // The short form is six lines: name, port, baud, minutes, graphics code and a last line left
    // empty.
    std::string lines[6] = {"MADONNA", "0", "14400", "20", "G", ""};
    Begin();
    ApplyDoorSys(lines, 6);
    // Port 0 is local.
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_EQ(Door.UserName, "Madonna");
    // A one-word name serves as both first and last name.
    EXPECT_EQ(Door.UserFirstName, "Madonna");
    EXPECT_EQ(Door.UserLastName, "Madonna");
    // City and security level are not in the short form, so Unknown and 0 are expected.
    EXPECT_EQ(Door.UserCity, "Unknown");
    EXPECT_EQ(Door.SecurityLevel, 0);
    EXPECT_EQ(Door.MinutesLeft, 20);
    EXPECT_EQ(Door.GraphicsMode, 1);
    // Port n is COMn, a remote caller.
    lines[1] = "2";
    // Any graphics code but G turns graphics off here.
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
    // With UseDoorSys set, DoorStart reads DOOR.SYS from the folder in place of DORINFOn.DEF.
    UseDoorSys = true;
    DoorStart('1', dir.Path);
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_EQ(Door.UserName, "Ann Lee");
    EXPECT_EQ(Door.MinutesLeft, 15);
    EXPECT_EQ(Door.GraphicsMode, 0);
    // Unlike the DORINFO path, reading DOOR.SYS this way leaves DropPath empty.
    EXPECT_EQ(Door.DropPath, "");
}

using DoorStartDeathTest = testing::Test;

TEST_F(DoorStartDeathTest, MissingFilesAndBadDirectories)
{
    // The threadsafe style runs each EXPECT_EXIT in a freshly started copy of the test program, so
    // no state from the parent carries into the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    // An empty folder ends with code 5, with or without UseDoorSys; a folder that does not exist
    // ends with 6.
    EXPECT_EXIT({ Begin(); DoorStart('1', dir.Path); }, testing::ExitedWithCode(5), "ended code=5");
    EXPECT_EXIT({ Begin(); UseDoorSys = true; DoorStart('1', dir.Path); }, testing::ExitedWithCode(5),
                "ended code=5");
    EXPECT_EXIT({ Begin(); DoorStart('1', dir.Path + "/nowhere"); }, testing::ExitedWithCode(6), "ended code=6");
    dir.Write("DORINFO2.DEF", Dorinfo);
    // A DORINFO2.DEF for node 2 with no EXITINFO.BBS beside it ends with code 4 and no run error.
    EXPECT_EXIT({ Begin(); DoorStart('2', dir.Path); }, testing::ExitedWithCode(4), "ended code=4 runerror=0");
    dir.Write("EXITINFO.BBS", std::string(100, '\0'));
    // This EXITINFO.BBS is 100 bytes, shorter than the ExitinfoSize record used above, and ends
    // the run with code 100 and a run error.
    EXPECT_EXIT({ Begin(); DoorStart('2', dir.Path); }, testing::ExitedWithCode(100), "ended code=100 runerror=1");
}

TEST(DoorHelpers, ProperCase)
{
    struct Case { std::string in, out; };
    // Each word starts upper case and the rest goes lower; a hyphen starts a new word but an
    // apostrophe does not, blanks are kept as they are, and a word that starts with a digit gets
    // no capital.
    const Case cases[] = {
        {"JOHN o'DAY-smith", "John O'day-Smith"}, {"john smith", "John Smith"}, {"", ""},
        {"  two  blanks", "  Two  Blanks"}, {"NEW YORK, NY", "New York, Ny"}, {"3rd MATE", "3rd Mate"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProperCase(c.in), c.out);
}

TEST(DoorHelpers, BitPattern)
{
    // Eight characters, bit 0 leftmost, X for a set bit and - for a clear one.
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
    // The result ends in exactly one "/": one is added when absent, a trailing backslash is turned
    // into one, and the root stays "/".
    EXPECT_EQ(ValidDropPath(dir.Path), dir.Path + "/");
    EXPECT_EQ(ValidDropPath(dir.Path + "/"), dir.Path + "/");
    EXPECT_EQ(ValidDropPath(dir.Path + "\\"), dir.Path + "/");
    EXPECT_EQ(ValidDropPath("/"), "/");
}

TEST(DoorHelpers, FileExistsIgnoresCaseAndCountsDirectories)
{
    TempDir dir;
    // Written as SKAV.usr and looked up as SKAV.USR.
    dir.Write("SKAV.usr", "");
    EXPECT_TRUE(FileExists(dir.Path + "/SKAV.USR"));
    // A directory counts as existing.
    EXPECT_TRUE(FileExists(dir.Path));
    EXPECT_FALSE(FileExists(dir.Path + "/NONE.DAT"));
}

// Drop files of random bytes: each is either refused with a fault that
// names a line of the file, or read with every field in its limits.
TEST(DoorStart, JunkDropFilesAreRefusedOrReadWithinLimits)
{
    TempDir dir;
    // The fixed seed keeps the 600 files the same on every run.
    std::mt19937 gen(99);
    std::uniform_int_distribution<int> byte(0, 255), len(0, 600), coin(0, 3), printable(32, 126);
    int refused = 0, read = 0;
    for (int i = 0; i < 600; i++) {
        // Lengths run from 0 to 600 bytes; each byte is a line end one time in four.
        std::string junk(static_cast<size_t>(len(gen)), ' ');
        // Half the files are text only, so that some get past the check.
        bool text = i % 4 >= 2;
        for (char& c : junk)
            c = coin(gen) == 0 ? '\n' : static_cast<char>(text ? printable(gen) : byte(gen));
        // The three formats take turns and are read with 12, 21 and 11 lines.
        int kind = i % 3;
        dir.Write("JUNK", junk);
        Begin();
        int present = 0;
        std::vector<std::string> lines = ReadDropLines(dir.Path + "/JUNK", kind == 0 ? 12 : kind == 1 ? 21 : 11,
                                                       &present);
        ASSERT_LE(present, static_cast<int>(lines.size()));
        DropFault fault = kind == 0   ? CheckDorinfo(lines.data(), present)
                          : kind == 1 ? CheckDoorSys(lines.data(), present)
                                      : ApplyDoor32(lines.data(), present);
        if (fault.Found()) {
            refused++;
            EXPECT_GE(fault.Line, 0);
            EXPECT_LE(fault.Line, static_cast<int>(lines.size()));
            continue;
        }
        read++;
        // ApplyDorinfo and ApplyDoorSys are only reached once their check has passed.
        if (kind == 0)
            ApplyDorinfo(lines.data());
        else if (kind == 1)
            ApplyDoorSys(lines.data(), static_cast<int>(lines.size()));
        // Every file that passes must leave a caller name of 1 to 35 characters and the other
        // fields within these caps.
        EXPECT_FALSE(Door.UserName.empty());
        EXPECT_LE(Door.UserName.size(), 35u);
        EXPECT_LE(Door.UserFirstName.size(), 35u);
        EXPECT_LE(Door.BaudText.size(), 35u);
        EXPECT_LE(Door.BbsName.size(), 255u);
        if (kind == 0) {
            // Only the DORINFO fields are checked for control characters.
            for (const std::string* t : {&Door.BbsName, &Door.SysopName, &Door.UserName, &Door.UserCity})
                for (char ch : *t) {
                    EXPECT_FALSE(static_cast<unsigned char>(ch) < 32 || ch == 127) << "junk file " << i;
                }
        }
    }
    // Both outcomes must occur at least once, or the seed has not exercised both branches.
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
}

std::string LfLines(std::initializer_list<std::string> lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

TEST(DropFile, KindIsToldByTheNameWithoutRegardToCase)
{
    struct Case { std::string path; DropKind kind; char node; };
    // Only the last path part counts and case is ignored; a DORINFOn.DEF name sets node to its
    // digit, other names leave node as it was, and a folder named door.sys or a name with more
    // after it is no drop file.
    const Case cases[] = {
        {"/bbs/node1/DOOR32.SYS", DropKind::Door32Sys, '1'},
        {"node2/door32.sys", DropKind::Door32Sys, '1'},
        {"door.sys", DropKind::DoorSys, '1'},
        {"/x/Door.Sys", DropKind::DoorSys, '1'},
        {"/x/DORINFO3.DEF", DropKind::Dorinfo, '3'},
        {"temp7/dorinfo7.def", DropKind::Dorinfo, '7'},
        {"DORINFO.DEF", DropKind::Unknown, '1'},
        {"/bbs/door.sys/notes.txt", DropKind::Unknown, '1'},
        {"DOOR32.SYS.bak", DropKind::Unknown, '1'},
        {"EXITINFO.BBS", DropKind::Unknown, '1'},
    };
    for (const Case& c : cases) {
        char node = '1';
        EXPECT_EQ(DropFileKind(c.path, node), c.kind) << c.path;
        EXPECT_EQ(node, c.node) << c.path;
    }
    struct Arg { std::string arg; bool drop; };
    // A slash followed by an option word is a switch, but a path whose file name is a drop-file
    // name is a drop file, "/DOOR.SYS" included.
    const Arg args[] = {
        {"/N", false}, {"/k30", false}, {"/Kxyz", false}, {"/L", false}, {"/whatever", false}, {"", false},
        {"door32.sys", true}, {"node1/DOOR.SYS", true}, {"/srv/bbs/node1/door32.sys", true}, {"/DOOR.SYS", true},
    };
    for (const Arg& a : args)
        EXPECT_EQ(IsDropFileArgument(a.arg), a.drop) << a.arg;
}

TEST(DropFile, Door32AllElevenLines)
{
    // The eleven lines in order: comm type, handle, baud, BBS id, user record, name, alias,
    // security, minutes, emulation and node.
    const std::string full[11] = {"1", "7", "38400", "Mystic BBS 1.12", "42", "JOHN SMITH", "Blackbeard",
                                  "250", "60", "1", "3"};
    Begin();
    ASSERT_FALSE(ApplyDoor32(full, 11).Found());
    // Comm type 1 is neither local nor telnet.
    EXPECT_EQ(Door.CommType, 1);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_FALSE(Door.Telnet);
    EXPECT_EQ(Door.LineHandle, 7);
    EXPECT_EQ(Door.BaudText, "38400 BAUD,N,8,1");
    EXPECT_EQ(Door.BbsId, "Mystic BBS 1.12");
    // BbsName is the BBS id upper-cased, while BbsId keeps its case.
    EXPECT_EQ(Door.BbsName, "MYSTIC BBS 1.12");
    EXPECT_EQ(Door.UserRecord, 42);
    EXPECT_EQ(Door.UserName, "John Smith");
    EXPECT_EQ(Door.UserFirstName, "John");
    EXPECT_EQ(Door.UserLastName, "Smith");
    EXPECT_EQ(Door.UserAlias, "Blackbeard");
    EXPECT_EQ(Door.SecurityLevel, 250);
    EXPECT_EQ(Door.MinutesLeft, 60);
    EXPECT_EQ(Door.GraphicsMode, 1);
    EXPECT_EQ(Door.NodeChar, '3');

    // What real BBSes write: blanks around values, the emulation as a word,
    // the last lines left off.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int comm, handle, graphics, minutes;
        bool local, telnet;
        char node;
    };
    const Case cases[] = {
        {"local", {"0", "0", "0", "BBS", "1", "Ann", "", "10", "5", "0", "1"}, 0, -1, 0, 5, true, false, '1'},
        {"telnet", {"2", "5", "115200", "BBS", "1", "Ann", "", "10", "5", "1", "2"}, 2, 5, 1, 5, false, true, '2'},
        {"trailing blanks", {"2 ", " 5 ", "0", "BBS", "1", "Ann  ", "", "10 ", "45 ", "1 ", "4 "}, 2, 5, 1, 45, false,
         true, '4'},
        {"emulation ANSI", {"0", "0", "0", "BBS", "1", "Ann", "", "10", "5", "ansi"}, 0, -1, 1, 5, true, false, '1'},
        {"emulation ASCII", {"0", "0", "0", "BBS", "1", "Ann", "", "10", "5", "ASCII"}, 0, -1, 0, 5, true, false, '1'},
        {"emulation RIP", {"0", "0", "0", "BBS", "1", "Ann", "", "10", "5", "3"}, 0, -1, 1, 5, true, false, '1'},
        {"no lines 10 and 11", {"0", "0", "0", "BBS", "1", "Ann", "", "10", "5"}, 0, -1, 1, 5, true, false, '1'},
        {"minutes above 16 bits", {"0", "0", "0", "BBS", "1", "Ann", "", "10", "99999"}, 0, -1, 1, 32767, true, false,
         '1'},
        {"node 12 keeps the node", {"0", "0", "0", "BBS", "1", "Ann", "", "10", "5", "1", "12"}, 0, -1, 1, 5, true,
         false, '1'},
    };
    for (const Case& c : cases) {
        Begin();
        DropFault f = ApplyDoor32(c.lines.data(), static_cast<int>(c.lines.size()));
        // ASSERT stops at the first case that faults, since the field checks below would then mean
        // nothing.
        ASSERT_FALSE(f.Found()) << c.name << ": line " << f.Line << " " << f.What;
        EXPECT_EQ(Door.CommType, c.comm) << c.name;
        EXPECT_EQ(Door.LineHandle, c.handle) << c.name;
        EXPECT_EQ(Door.GraphicsMode, c.graphics) << c.name;
        EXPECT_EQ(Door.MinutesLeft, c.minutes) << c.name;
        EXPECT_EQ(Door.LocalMode, c.local) << c.name;
        EXPECT_EQ(Door.Telnet, c.telnet) << c.name;
        EXPECT_EQ(Door.NodeChar, c.node) << c.name;
        EXPECT_EQ(Door.UserName, "Ann") << c.name;
    }
}

TEST(DropFile, BadDropFilesNameTheLineAtFault)
{
    struct Case {
        const char* name;
        int kind;  // 0 DORINFO, 1 DOOR.SYS, 2 DOOR32.SYS
        std::string data;
        // line is 1-based and 0 for an empty file; says is a phrase that must appear in the fault
        // text.
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"dorinfo no caller name", 0, Lines({"B", "S", "O", "COM1", "2400", "0", "", "SMITH", "X", "1", "10", "5"}), 7,
         "no caller name"},
        {"dorinfo blank caller name", 0, Lines({"B", "S", "O", "COM1", "2400", "0", "   ", "", "X", "1", "10", "5"}),
         7, "no caller name"},
        {"dorinfo three lines", 0, Lines({"B", "S", "O"}), 4, "port"},
        {"dorinfo empty", 0, "", 0, "empty"},
        {"dorinfo no line ends", 0, "MY BBS SYSOP COM1", 4, "port"},
        {"dorinfo binary junk", 0, std::string("B\nS\n\x00\x01\x02\nCOM1\n", 13), 3, "NUL"},
        {"door.sys cut short", 1, Lines({"COM1:", "", "", "", "2400", "", "", "", ""}), 10, "no caller name"},
        {"door.sys empty", 1, "", 0, "empty"},
        {"door.sys short form, one line", 1, "ANN LEE\r\n", 2, "port"},
        {"door32 empty", 2, "", 0, "empty"},
        {"door32 comm type", 2, LfLines({"3", "5", "0", "B", "1", "Ann", "", "10", "5"}), 1, "comm type"},
        {"door32 handle", 2, LfLines({"2", "sock", "0", "B", "1", "Ann", "", "10", "5"}), 2, "handle"},
        {"door32 no handle", 2, LfLines({"1", "", "0", "B", "1", "Ann", "", "10", "5"}), 2, "handle"},
        {"door32 no name", 2, LfLines({"0", "0", "0", "B", "1", "", "alias", "10", "5"}), 6, "no caller name"},
        {"door32 security", 2, LfLines({"0", "0", "0", "B", "1", "Ann", "", "high", "5"}), 8, "security"},
        {"door32 minutes", 2, LfLines({"0", "0", "0", "B", "1", "Ann", "", "10", "-1"}), 9, "minutes"},
        {"door32 minutes missing", 2, LfLines({"0", "0", "0", "B", "1", "Ann", "", "10"}), 9, "missing"},
        {"door32 emulation", 2, LfLines({"0", "0", "0", "B", "1", "Ann", "", "10", "5", "PETSCII"}), 10,
         "emulation"},
        {"door32 node", 2, LfLines({"0", "0", "0", "B", "1", "Ann", "", "10", "5", "1", "one"}), 11, "node"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        dir.Write("DROP", c.data);
        int present = 0;
        // DOOR.SYS files are read with up to 21 lines and the other two kinds with 12.
        std::vector<std::string> lines = ReadDropLines(dir.Path + "/DROP", c.kind == 1 ? 21 : 12, &present);
        Begin();
        DropFault f = c.kind == 0   ? CheckDorinfo(lines.data(), present)
                      : c.kind == 1 ? CheckDoorSys(lines.data(), present)
                                    : ApplyDoor32(lines.data(), present);
        EXPECT_EQ(f.Line, c.line) << c.name << ": " << f.What;
        // Only a phrase of the fault text is matched, not the whole of it.
        EXPECT_NE(f.What.find(c.says), std::string::npos) << c.name << ": " << f.What;
    }
    // The good files of the other tests pass the same checks.
    dir.Write("DROP", Dorinfo);
    int present = 0;
    std::vector<std::string> lines = ReadDropLines(dir.Path + "/DROP", 12, &present);
    EXPECT_FALSE(CheckDorinfo(lines.data(), present).Found());
}

// Like ReportToStderr, with DropFaultText added in brackets so the death tests can match the exact
// reason.
void ReportFault(int code, const RunErrorInfo& err)
{
    std::fprintf(stderr, "ended code=%d runerror=%d fault=[%s]\n", code, err.Occurred ? 1 : 0,
                 DropFaultText().c_str());
}

TEST(DropFile, NamedFileIsReadFromItsOwnFolder)
{
    TempDir dir;
    // The drop file sits in a subfolder, apart from the folder passed to DoorStart.
    ASSERT_EQ(std::system(("mkdir -p '" + dir.Path + "/node2'").c_str()), 0);
    dir.Write("node2/dorinfo2.def", Dorinfo);
    std::string rec(ExitinfoSize, '\0');
    // 3 sets bits 0 and 1, so FlagsA reads XX------; seeing it shows EXITINFO.BBS was read from
    // the drop file's own folder.
    rec[361] = 3;
    dir.Write("node2/EXITINFO.BBS", rec);
    unsetenv("SKAV_DROPFILE");
    Begin();
    // The name is given in upper case though the file on disk is lower case.
    DropFileArg = dir.Path + "/node2/DORINFO2.DEF";
    // The folder the programs would give from SKAV.CFG does not matter.
    DoorStart('1', dir.Path + "/nowhere");
    // The node comes from the digit in the file name, not from the '1' passed in.
    EXPECT_EQ(Door.NodeChar, '2');
    EXPECT_EQ(Door.UserName, "John Smith");
    EXPECT_EQ(Door.DropPath, dir.Path + "/node2/");
    EXPECT_EQ(Door.FlagsA, "XX------");
    // A program started from this one is told the same file, and DoorInit
    // takes it from there.
    const char* env = std::getenv("SKAV_DROPFILE");
    ASSERT_NE(env, nullptr);
    // The variable holds the name as found on disk, in lower case.
    EXPECT_EQ(std::string(env), dir.Path + "/node2/dorinfo2.def");
    FakeReset();
    DoorInit();
    EXPECT_EQ(DropFileArg, dir.Path + "/node2/dorinfo2.def");
    // Cleared so that no later test starts with this file named.
    unsetenv("SKAV_DROPFILE");
}

TEST(DropFile, Door32HandleIsTheLine)
{
    int pair[2];
    // A socket pair gives a descriptor that is really open; a handle with no open descriptor, such
    // as 250, is refused in the last test.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    TempDir dir;
    dir.Write("door32.sys", LfLines({"2", std::to_string(pair[0]), "0", "BBS", "1", "ANN LEE", "", "10", "30", "1",
                                     "1"}));
    Begin();
    DropFileArg = dir.Path + "/door32.sys";
    // With DropFileArg set, the folder argument may be empty.
    DoorStart('1', "");
    EXPECT_TRUE(Fake.LineOpened);
    EXPECT_EQ(Fake.LineDescriptor, pair[0]);
    EXPECT_TRUE(Door.Telnet);
    EXPECT_TRUE(Fake.Telnet);
    EXPECT_EQ(Door.UserName, "Ann Lee");
    EXPECT_EQ(Door.MinutesLeft, 30);
    close(pair[0]);
    close(pair[1]);
    unsetenv("SKAV_DROPFILE");
}

// A DOOR32.SYS whose handle is -1 names no descriptor: the BBS runs the door
// on its standard streams, or SKAV_COM1 names the line. Telnet is the BBS's
// business then.
TEST(DropFile, Door32HandleMinusOneIsTheStandardStreamsOrSkavCom1)
{
    TempDir dir;
    // Comm types 1 and 2 are expected to behave alike when the handle is -1.
    for (const char* comm : {"1", "2"}) {
        dir.Write("door32.sys", LfLines({comm, "-1", "38400", "ENiGMA", "1", "ANN LEE", "Ann", "100", "60", "1", "1"}));
        Begin();
        DropFileArg = dir.Path + "/door32.sys";
        DoorStart('1', "");
        EXPECT_TRUE(Fake.LineOpened) << comm;
        // The line falls back to the standard streams, with no descriptor and port 0.
        EXPECT_TRUE(Fake.LineStdioDefault) << comm;
        EXPECT_EQ(Fake.LineDescriptor, -1) << comm;
        EXPECT_FALSE(Door.LocalMode) << comm;
        EXPECT_FALSE(Door.Telnet) << comm;
        EXPECT_FALSE(Fake.Telnet) << comm;
        EXPECT_EQ(Door.ComPort, 0) << comm;
        EXPECT_EQ(Door.SecurityLevel, 100) << comm;
        unsetenv("SKAV_DROPFILE");
    }
    // Below -1 is no handle at all.
    dir.Write("door32.sys", LfLines({"2", "-2", "0", "B", "1", "Ann", "", "10", "5"}));
    int present = 0;
    std::vector<std::string> lines = ReadDropLines(dir.Path + "/door32.sys", 11, &present);
    Begin();
    EXPECT_EQ(ApplyDoor32(lines.data(), present).Line, 2);
}

using DropFileDeathTest = testing::Test;

TEST_F(DropFileDeathTest, UnusableFilesEndWithCodeFiveAndSayWhy)
{
    // Forked, so that the dying child writes its log in this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    // Each run resets the door, names arg as the drop file and moves into the test folder so
    // relative names resolve there; the statement runs only in the dying child, so the parent's
    // working directory stays as it was.
    auto run = [&](const std::string& arg) {
        FakeReset();
        DoorInit();
        DoorSetExitReport(ReportFault);
        DropFileArg = arg;
        // ASSERT inside a lambda returns from the lambda only, so DoorStart is skipped if chdir
        // fails.
        ASSERT_EQ(chdir(dir.Path.c_str()), 0);
        DoorStart('1', "");
    };
    dir.Write("DORINFO1.DEF", Lines({"B", "S", "O", "COM1", "2400", "0", "", "", "X", "1", "10", "5"}));
    // The brackets are escaped because EXPECT_EXIT matches a regular expression.
    EXPECT_EXIT(run("DORINFO1.DEF"), testing::ExitedWithCode(5), "fault=\\[DORINFO1.DEF, line 7: no caller name\\]");
    EXPECT_EXIT(run("nowhere/door32.sys"), testing::ExitedWithCode(5), "fault=\\[Unable to find nowhere/door32.sys\\]");
    // A file that cannot be found and a name that is no drop-file name both end with code 5.
    EXPECT_EXIT(run("notes.txt"), testing::ExitedWithCode(5), "fault=\\[notes.txt: not a drop file");
    dir.Write("door32.sys", LfLines({"2", "250", "0", "BBS", "1", "ANN", "", "10", "30"}));
    EXPECT_EXIT(run("door32.sys"), testing::ExitedWithCode(5), "door32.sys, line 2: descriptor 250 is not open");
    // The same problems without a file on the command line.
    EXPECT_EXIT({ run(""); DoorStart('1', dir.Path); }, testing::ExitedWithCode(5), "line 7: no caller name");
    // Each fault was logged.
    std::string log;
    // Separate children wrote to the same PROG_ERR.LOG and both entries must be there, so a later
    // write keeps what an earlier one left.
    ASSERT_TRUE(ReadWholeFile(dir.Path + "/PROG_ERR.LOG", log));
    // Faults in a bad file are logged with a "Bad drop file: " prefix and a CR LF ending.
    EXPECT_NE(log.find("Bad drop file: DORINFO1.DEF, line 7: no caller name\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("door32.sys, line 2: descriptor 250"), std::string::npos) << log;
    // A file that could not be found ends the run but is not logged.
    EXPECT_EQ(log.find("Unable to find"), std::string::npos) << log;
}

}  // namespace
