// Starting skav: the local test mode, and the drop files it needs before the
// caller sees anything.
#include "harness/Harness.h"

#include <regex>

namespace {

std::string DefaultConfigText(const GameFolder& dir)
{
    return CrLf({dir.Path + "/", "SKAVHIGH.ASC", "1000", "500", "500", "2000", "1000", "500", "15", "5000", "32000",
                 "----------------"});
}

// A whole visit in local test mode: the two questions, the drop file they
// make, the configuration made with default values, an empty roster, and
// then the visit itself up to Q.
TEST(LocalTestMode, AsksNameAndLevelWritesDropFileAndPlays)
{
    GameFolder dir;
    Session s;
    ASSERT_TRUE(Start(s, dir, LocalSkav({"/L"})));
    ASSERT_TRUE(WaitText(s, Side::Local, "Please enter your name:"));
    EXPECT_EQ(CountRaw(s.Local, "Creating SKAV.CFG using default values."), 1u) << Describe(s);
    EXPECT_TRUE(ScreenHas(s.Local, "LOCAL MODE")) << Describe(s);
    TypeLine(s, Side::Local, "jack sparrow");
    ASSERT_TRUE(WaitText(s, Side::Local, "Please enter your name:JACK SPARROW"));
    ASSERT_TRUE(WaitText(s, Side::Local, "Enter desired security level (1-32000):"));
    TypeLine(s, Side::Local, "");

    // The title: by now the drop file is read and the roster opened.
    ASSERT_TRUE(WaitText(s, Side::Local, "Press <RETURN> to continue."));
    EXPECT_EQ(ReadFileIn(dir, "DORINFO1.DEF"),
              CrLf({"BBS NAME", "SYSOPFIRST", "SYSOPLAST", "COM0", "0 BAUD,N,8,1", "1", "JACK", "SPARROW", "CITY, ST",
                    "1", "32000", "999", " "}));
    EXPECT_EQ(ReadFileIn(dir, "SKAV.CFG"), DefaultConfigText(dir));
    EXPECT_TRUE(FileIn(dir, "SKAV.USR"));
    EXPECT_EQ(ReadFileIn(dir, "SKAV.USR"), "");

    Type(s, Side::Local, "\r");
    ASSERT_TRUE(WaitText(s, Side::Local, "Do you want to cheat? :-) (y/N): "));
    EXPECT_TRUE(ScreenHas(s.Local, "Your security level permits you to access sysop utilities during the game."));
    Type(s, Side::Local, "n");
    ASSERT_TRUE(WaitText(s, Side::Local, "Enter an alias: "));
    TypeLine(s, Side::Local, "Jack");
    ASSERT_TRUE(WaitText(s, Side::Local, "Please name your ship: "));
    TypeLine(s, Side::Local, "the black pearl");
    ASSERT_TRUE(WaitText(s, Side::Local, "Would you like to play the lottery? y/N: "));
    Type(s, Side::Local, "n");
    ASSERT_TRUE(WaitText(s, Side::Local, "Your command:"));
    ASSERT_NO_FATAL_FAILURE(Quit(s, Side::Local));
    EXPECT_TRUE(ScreenHas(s.Local, "CORSAVANT - Version 2.10")) << Describe(s);

    std::vector<PlayerRecord> players = ReadPlayers(dir);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].RealName.Str(), "Jack Sparrow");
    EXPECT_EQ(players[0].Alias.Str(), "Jack");
    EXPECT_EQ(players[0].ShipName.Str(), "Black Pearl");
}

// The answers as they end up in the drop file: the name split at its first
// blank, the level written as typed.
TEST(LocalTestMode, DropFileTakesTheAnswersAsTyped)
{
    struct Case {
        const char* Name;
        const char* Level;
        const char* First;
        const char* Last;
        const char* Line11;
    };
    const Case cases[] = {
        {"bob", "100", "BOB", "", "100"},
        {"anne marie smith", "5", "ANNE", "MARIE SMITH", "5"},
        {"Long John", "abc", "LONG", "JOHN", "abc"},
        {"mary", "", "MARY", "", "32000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("name \"") + c.Name + "\", level \"" + c.Level + "\"");
        GameFolder dir;
        WriteConfig(dir);
        Session s;
        ASSERT_TRUE(Start(s, dir, LocalSkav({"/L"})));
        ASSERT_TRUE(WaitText(s, Side::Local, "Please enter your name:"));
        EXPECT_EQ(CountRaw(s.Local, "Creating SKAV.CFG"), 0u) << "SKAV.CFG was there already";
        TypeLine(s, Side::Local, c.Name);
        ASSERT_TRUE(WaitText(s, Side::Local, "Enter desired security level (1-32000):"));
        TypeLine(s, Side::Local, c.Level);
        ASSERT_TRUE(WaitText(s, Side::Local, "Press <RETURN> to continue."));
        std::vector<std::string> lines = LinesIn(dir, "DORINFO1.DEF");
        ASSERT_EQ(lines.size(), 13u);
        EXPECT_EQ(lines[3], "COM0");
        EXPECT_EQ(lines[6], c.First);
        EXPECT_EQ(lines[7], c.Last);
        EXPECT_EQ(lines[10], c.Line11);
        EXPECT_EQ(lines[11], "999");
    }
}

// Without a drop file the door cannot start: exit code 5 and the two lines,
// whichever drop file was asked for.
TEST(DropFiles, MissingDropFileEndsWithCode5)
{
    const std::vector<std::vector<std::string>> argSets = {{}, {"/N"}, {"/D"}, {"/d", "/n"}};
    for (const std::vector<std::string>& args : argSets) {
        std::string shown;
        for (const std::string& a : args)
            shown += a + " ";
        SCOPED_TRACE("arguments: " + shown);
        GameFolder dir;
        WriteConfig(dir);
        WriteExitinfo(dir);
        Session s;
        ASSERT_TRUE(Start(s, dir, LocalSkav(args)));
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, 5) << Describe(s);
        int row = FindRow(s.Local, "Unable to find DORINFO1.DEF");
        ASSERT_NE(row, 0) << Describe(s);
        EXPECT_EQ(RowText(s.Local, row), "Unable to find DORINFO1.DEF") << Describe(s);
        EXPECT_EQ(RowText(s.Local, row + 1), "Consult your BBS documentation regarding this file.") << Describe(s);
    }
}

// EXITINFO.BBS is needed unless /N says otherwise: without it the program
// ends with code 4 and no text; with it, or with /N, the title follows.
TEST(DropFiles, MissingExitinfoEndsWithCode4UnlessSwitchedOff)
{
    struct Case {
        std::vector<std::string> Args;
        bool WithExitinfo;
        int Code;  // -1: the visit starts
    };
    const Case cases[] = {
        {{}, false, 4},
        {{"/B"}, false, 4},
        {{}, true, -1},
        {{"/N"}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.WithExitinfo ? "with" : "without") + " EXITINFO.BBS, " +
                     std::to_string(c.Args.size()) + " argument(s)");
        GameFolder dir;
        WriteConfig(dir);
        Dorinfo d;
        d.Port = "COM0";
        WriteDorinfo(dir, d);
        if (c.WithExitinfo)
            WriteExitinfo(dir);
        Session s;
        ASSERT_TRUE(Start(s, dir, LocalSkav(c.Args)));
        if (c.Code < 0) {
            ASSERT_TRUE(WaitText(s, Side::Local, "Press <RETURN> to continue."));
            continue;
        }
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, c.Code) << Describe(s);
        std::string text;
        for (int row = 1; row <= s.Local.Rows; row++)
            text += RowText(s.Local, row);
        EXPECT_EQ(text, "") << "the local screen should be blank\n" << Describe(s);
    }
}

// A day file that does not hold numbers stops the program as a run-time
// error: the five-line report on the local screen and appended to
// PROG_ERR.LOG, and the error number as the exit code.
TEST(RunTimeError, IsShownAndAppendedToTheLog)
{
    GameFolder dir;
    WriteConfig(dir);
    Dorinfo d;
    d.Port = "COM0";
    WriteDorinfo(dir, d);
    WritePlayers(dir, {NewPlayer("John Smith", "Flint", "Walrus")});
    WriteFileIn(dir, "SKAV.DAY", CrLf({"year", "month", "day", "weekday", "13", "13"}));
    WriteFileIn(dir, "PROG_ERR.LOG", "earlier report\r\n");
    Session s;
    ASSERT_TRUE(PassTitle(s, dir, LocalSkav({"/N"})));
    ASSERT_TRUE(WaitExit(s));
    ASSERT_GT(s.ExitCode, 0) << Describe(s);
    const std::string code = std::to_string(s.ExitCode);

    std::vector<std::string> log = LinesIn(dir, "PROG_ERR.LOG");
    ASSERT_EQ(log.size(), 6u) << ReadFileIn(dir, "PROG_ERR.LOG");
    EXPECT_EQ(log[0], "earlier report");
    EXPECT_EQ(log[1], "Run-time error occurred");
    EXPECT_EQ(log[2], "Exitcode = " + code);
    EXPECT_EQ(log[3], "Address of error:");
    const std::regex segment("  Segment: (0|[1-9][0-9]*)");
    const std::regex offset("  Offset:  (0|[1-9][0-9]*)");
    EXPECT_TRUE(std::regex_match(log[4], segment)) << log[4];
    EXPECT_TRUE(std::regex_match(log[5], offset)) << log[5];
    EXPECT_EQ(ReadFileIn(dir, "PROG_ERR.LOG").back(), '\n');

    int row = FindRow(s.Local, "Run-time error occurred");
    ASSERT_NE(row, 0) << Describe(s);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(RowText(s.Local, row + i), log[1 + static_cast<size_t>(i)]) << Describe(s);
}

}  // namespace

namespace {

// A SKAV.CFG whose drop-file directory cannot be entered (binary junk, a
// folder that is not there) ends with code 6, and the sysop is told which
// file and which line.
TEST(Config, ADropDirectoryThatCannotBeEnteredIsNamedWithItsLine)
{
    struct Case {
        const char* Name;
        std::string Text;
        std::string Shown;
    };
    const Case cases[] = {
        {"binary junk", std::string("\x01\x02\xfe\x1b[2J\x00junk\x7f", 13) + "\r\n\x03\x04\r\n",
         "SKAV.CFG line 1: the drop-file directory \"????[2J?junk?\" cannot be entered."},
        {"after comments", "; where the BBS leaves its drop files\r\n\r\n/no/such/folder/\r\nSKAVHIGH.ASC\r\n",
         "SKAV.CFG line 3: the drop-file directory \"/no/such/folder/\" cannot be entered."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameFolder dir;
        WriteFileIn(dir, "SKAV.CFG", c.Text);
        WriteDorinfo(dir);
        Session s;
        ASSERT_TRUE(Start(s, dir, LocalSkav({"/N"})));
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, 6) << Describe(s);
        EXPECT_NE(FindRow(s.Local, c.Shown), 0) << Describe(s);
    }
}

}  // namespace
