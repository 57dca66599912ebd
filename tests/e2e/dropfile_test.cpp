// The drop file as a BBS names it on the command line: one game folder for
// every node, each node's drop file in its own folder; DOOR32.SYS local and
// with the caller's line left open as a descriptor; drop files the door
// cannot use.
#include "harness/Harness.h"

#include <filesystem>

namespace {

std::string Lf(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

// SKAV.CFG names a drop folder holding no drop file at all: whatever a node
// reads comes from the command line.
void WriteSharedFolder(const GameFolder& dir)
{
    std::filesystem::create_directories(dir.Path + "/drop");
    std::filesystem::create_directories(dir.Path + "/node1");
    std::filesystem::create_directories(dir.Path + "/node2");
    GameConfig cfg = DefaultConfig(dir);
    cfg.DropDir = dir.Path + "/drop/";
    WriteConfig(dir, cfg);
}

// A new player's way from the title to the command prompt.
void NewPlayerToPrompt(Session& s, const std::string& alias, const std::string& ship)
{
    ASSERT_TRUE(WaitText(s, Side::Caller, "Enter an alias: "));
    TypeLine(s, Side::Caller, alias);
    ASSERT_TRUE(WaitText(s, Side::Caller, "Please name your ship: "));
    TypeLine(s, Side::Caller, ship);
    ASSERT_TRUE(WaitText(s, Side::Caller, "Would you like to play the lottery? y/N: "));
    Type(s, Side::Caller, "n");
    ASSERT_TRUE(WaitText(s, Side::Caller, "Your command:"));
}

// Two callers at once on one game folder. Node 1's BBS writes DOOR32.SYS
// and leaves the caller's line open as descriptor 5; node 2's writes
// DORINFO2.DEF naming COM1, with EXITINFO.BBS beside it.
TEST(DropFileArgument, TwoNodesShareOneGameFolder)
{
    GameFolder dir;
    WriteSharedFolder(dir);
    WriteFileIn(dir, "node1/DOOR32.SYS",
                Lf({"1", "5", "38400", "Test BBS 1.0", "7", "ANNE BONNY", "Anne", "100", "60", "1", "1"}));
    Dorinfo d;
    d.First = "MARY";
    d.Last = "READ";
    WriteFileIn(dir, "node2/DORINFO2.DEF", DorinfoText(d));
    WriteFileIn(dir, "node2/exitinfo.bbs", ExitinfoText());

    Launch one = CallerSkav({"/N", dir.Path + "/node1/DOOR32.SYS"});
    one.LineDescriptor = 5;
    Launch two = CallerSkav({"node2/dorinfo2.def"});
    Session a, b;
    ASSERT_TRUE(PassTitle(a, dir, one));
    ASSERT_TRUE(PassTitle(b, dir, two));
    ASSERT_NO_FATAL_FAILURE(NewPlayerToPrompt(a, "Anne", "Revenge"));
    ASSERT_NO_FATAL_FAILURE(NewPlayerToPrompt(b, "Mary", "Ranger"));
    // Each sysop status line shows its own caller and node.
    EXPECT_TRUE(WaitText(a, Side::Local, "Anne Bonny"));
    EXPECT_TRUE(WaitText(a, Side::Local, "[Line 1]"));
    EXPECT_TRUE(WaitText(b, Side::Local, "Mary Read"));
    EXPECT_TRUE(WaitText(b, Side::Local, "[Line 2]"));
    ASSERT_NO_FATAL_FAILURE(Quit(a));
    ASSERT_NO_FATAL_FAILURE(Quit(b));

    std::vector<PlayerRecord> players = ReadPlayers(dir);
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].RealName.Str(), "Anne Bonny");
    EXPECT_EQ(players[1].RealName.Str(), "Mary Read");
    // Nothing was looked for in SKAV.CFG's folder, and the drop files are
    // left as the BBS wrote them.
    EXPECT_FALSE(FileIn(dir, "PROG_ERR.LOG"));
    EXPECT_EQ(ReadFileIn(dir, "node2/DORINFO2.DEF"), DorinfoText(d));
}

// DOOR32.SYS for the sysop at the console (comm type 0), as a BBS writes
// it: CR LF, blanks after values, the emulation as a word, no node line.
// SKAV.CFG's drop folder is not there: with the drop file named, it is not
// needed.
TEST(DropFileArgument, Door32LocalCaller)
{
    GameFolder dir;
    WriteSharedFolder(dir);
    GameConfig cfg = DefaultConfig(dir);
    cfg.DropDir = dir.Path + "/gone/";
    WriteConfig(dir, cfg);
    WriteFileIn(dir, "node1/door32.sys",
                CrLf({"0 ", "0", "0", "Test BBS", "1", "JACK RACKHAM  ", "", "100 ", "60 ", "ASCII"}));
    Session s;
    ASSERT_TRUE(PassTitle(s, dir, LocalSkav({"node1/door32.sys"})));
    ASSERT_TRUE(WaitText(s, Side::Local, "Enter an alias: "));
    TypeLine(s, Side::Local, "Calico");
    ASSERT_TRUE(WaitText(s, Side::Local, "Please name your ship: "));
    TypeLine(s, Side::Local, "Kingston");
    ASSERT_TRUE(WaitText(s, Side::Local, "Would you like to play the lottery? y/N: "));
    Type(s, Side::Local, "n");
    ASSERT_TRUE(WaitText(s, Side::Local, "Your command:"));
    ASSERT_NO_FATAL_FAILURE(Quit(s, Side::Local));
    std::vector<PlayerRecord> players = ReadPlayers(dir);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].RealName.Str(), "Jack Rackham");
}

// Drop files the door cannot use end it with code 5 and a message naming
// the file and the line, on the local screen and in PROG_ERR.LOG; the
// caller is not left at a silent line.
TEST(DropFileArgument, UnusableDropFilesEndWithCodeFive)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* file;      // written in the game folder
        std::string data;
        const char* says;      // on the local screen and in the log
    };
    Dorinfo noName;
    noName.First = "";
    noName.Last = "";
    // A DOOR.SYS that ends before the caller's name on line 10.
    std::string cutShort = CrLf({"COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y"});
    const Case cases[] = {
        {"DORINFO without a caller name", {"/N"}, "DORINFO1.DEF", DorinfoText(noName),
         "DORINFO1.DEF, line 7: no caller name"},
        {"DOOR.SYS cut short", {"/N", "/D"}, "DOOR.SYS", cutShort, "DOOR.SYS, line 10: no caller name"},
        {"DORINFO of three lines", {"/N"}, "DORINFO1.DEF", CrLf({"BBS", "SYSOP", "PERSON"}),
         "DORINFO1.DEF, line 4: missing"},
        {"empty DORINFO", {"/N"}, "DORINFO1.DEF", "", "DORINFO1.DEF: the file is empty"},
        {"DORINFO without line ends", {"/N"}, "DORINFO1.DEF", "TEST BBS SYSOP PERSON COM1",
         "DORINFO1.DEF, line 4: missing"},
        {"DORINFO of binary junk", {"/N"}, "DORINFO1.DEF", std::string("\x1b[2J\x00\xff\x01\r\n\x02\n", 10),
         "DORINFO1.DEF, line 1: holds a NUL byte"},
        {"DOOR32.SYS with a word for a handle", {"door32.sys"}, "door32.sys",
         Lf({"2", "socket", "0", "BBS", "1", "ANN", "", "10", "30"}), "door32.sys, line 2: \"socket\" is not the handle"},
        {"DOOR32.SYS with a closed handle", {"door32.sys"}, "door32.sys",
         Lf({"2", "9", "0", "BBS", "1", "ANN", "", "10", "30"}), "door32.sys, line 2: descriptor 9 is not open"},
        {"a file that is not a drop file", {"notes.txt"}, "notes.txt", "hello\n", "notes.txt: not a drop file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder dir;
        WriteConfig(dir, DefaultConfig(dir));
        WriteFileIn(dir, c.file, c.data);
        Session s;
        ASSERT_TRUE(Start(s, dir, CallerSkav(c.args)));
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, 5) << Describe(s);
        EXPECT_TRUE(ScreenHas(s.Local, c.says)) << Describe(s);
        EXPECT_TRUE(ScreenHas(s.Local, "Consult your BBS documentation regarding this file.")) << Describe(s);
        EXPECT_FALSE(ScreenHas(s.Local, "Unable to find")) << Describe(s);
        EXPECT_NE(ReadFileIn(dir, "PROG_ERR.LOG").find(c.says), std::string::npos)
            << ReadFileIn(dir, "PROG_ERR.LOG");
        EXPECT_EQ(s.Caller.Raw.find("Time limit"), std::string::npos) << Describe(s);
    }
}

// A drop file named on the command line that is not there is named in the
// message; no log is written for a missing file.
TEST(DropFileArgument, MissingNamedFileIsNamed)
{
    GameFolder dir;
    WriteSharedFolder(dir);
    Session s;
    ASSERT_TRUE(Start(s, dir, CallerSkav({"/N", "node9/DOOR32.SYS"})));
    ASSERT_TRUE(WaitExit(s));
    EXPECT_EQ(s.ExitCode, 5) << Describe(s);
    EXPECT_TRUE(ScreenHas(s.Local, "Unable to find node9/DOOR32.SYS")) << Describe(s);
    EXPECT_FALSE(FileIn(dir, "PROG_ERR.LOG"));
}

}  // namespace
