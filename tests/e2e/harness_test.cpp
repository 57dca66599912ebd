// The harness checked against small shell scripts: what a program writes is
// read back with its positions and colours, keys arrive, a hang-up is seen,
// the clock is moved, and a failed wait shows the screens.
#include "harness/Harness.h"

namespace {

// Runs a shell script in place of the game. With remote set, the script also gets a caller line,
// which the scripts below reach through SKAV_COM1.
Launch Shell(const std::string& script, bool remote = false)
{
    Launch how;
    how.Program = "/bin/sh";
    how.Args = {"-c", script};
    how.Remote = remote;
    return how;
}

TEST(Harness, LocalScreenShowsTextColoursAndTakesKeys)
{
    GameFolder dir;
    Session s;
    // ESC [2;5H puts "Hi" at row 2, column 5. Each colour group starts with 0, so no attribute
    // carries over from the one before. After ESC [0m the following cell is back to the default.
    // The read blocks until a line is typed, and exit 3 then becomes the session's exit code.
    ASSERT_TRUE(Start(s, dir,
                      Shell("printf '\\033[2;5H\\033[0;1;33;40mHi\\033[0;34;47mB\\033[0;5;31;44mX\\033[0m\\r\\n'; "
                            "printf '\\342\\225\\220ok\\r\\n'; read x; echo \"got $x\"; exit 3")));
    ASSERT_TRUE(WaitText(s, Side::Local, "ok"));
    // Four blanks come before "Hi" because the cursor was moved to column 5 before anything was
    // printed.
    EXPECT_EQ(RowText(s.Local, 2), "    HiBX");
    struct Want {
        int Col;
        const char* Ch;
        int Fg, Bg;
        bool Blink;
    };
    // Colours are expected in PC numbering: bold with 33 gives 14, 34 on 47 gives 1 on 7, and 31
    // on 44 gives 4 on 1, with 5 making the X blink. Column 9, after the reset, holds 7 on 0.
    for (const Want& w : {Want{5, "H", 14, 0, false}, Want{6, "i", 14, 0, false}, Want{7, "B", 1, 7, false},
                          Want{8, "X", 4, 1, true}, Want{9, " ", 7, 0, false}}) {
        Cell c = CellAt(s.Local, 2, w.Col);
        EXPECT_EQ(c.Ch, w.Ch) << "column " << w.Col;
        EXPECT_EQ(c.Fg, w.Fg) << "column " << w.Col;
        EXPECT_EQ(c.Bg, w.Bg) << "column " << w.Col;
        EXPECT_EQ(c.Blink, w.Blink) << "column " << w.Col;
    }
    // The UTF-8 bytes printed on the second line must read back as the same character as CP437
    // code 205.
    EXPECT_EQ(CellAt(s.Local, 3, 1).Ch, Cp437Char(205));
    // The two CR LF pairs after row 2 leave the cursor at row 4, column 1, where the script waits
    // in read.
    EXPECT_EQ(CursorRow(s.Local), 4);
    EXPECT_EQ(CursorCol(s.Local), 1);
    TypeLine(s, Side::Local, "abc");
    ASSERT_TRUE(WaitText(s, Side::Local, "got abc"));
    ASSERT_TRUE(WaitExit(s));
    EXPECT_EQ(s.ExitCode, 3);
}

TEST(Harness, CallerLineIsCp437AndSeparateFromTheConsole)
{
    GameFolder dir;
    Session s;
    // Box characters in CP437, then a form feed and ESC [2J, which clear the
    // caller's screen and home the cursor.
    ASSERT_TRUE(Start(s, dir,
                      Shell("printf 'gone\\r\\n\\014\\311\\315\\273 \\201\\r\\nline2\\r\\n' > \"$SKAV_COM1\"; "
                            "echo local only; read x < \"$SKAV_COM1\"; "
                            "printf 'xx\\033[2JTop' > \"$SKAV_COM1\"; "
                            "read x < \"$SKAV_COM1\" || echo line closed; exit 1",
                            true)));
    ASSERT_TRUE(WaitText(s, Side::Caller, "line2"));
    ASSERT_TRUE(WaitText(s, Side::Local, "local only"));
    // The form feed after "gone" clears the caller's screen, so "gone" is no longer shown and the
    // box characters start at row 1.
    EXPECT_FALSE(ScreenHas(s.Caller, "gone"));
    // The octal bytes 311, 315 and 273 are CP437 codes 201, 205 and 187, and each reads back as
    // the character Cp437Char gives for it. Byte 201 (octal) comes back as the two bytes spelled
    // out last.
    EXPECT_EQ(RowText(s.Caller, 1), Cp437Char(201) + Cp437Char(205) + Cp437Char(187) + " " + "\xC3\xBC");
    EXPECT_EQ(RowText(s.Caller, 2), "line2");
    // Nothing crosses between the two sides: console output is absent from the caller's raw
    // stream, and caller output from the console's.
    EXPECT_EQ(s.Caller.Raw.find("local only"), std::string::npos);
    EXPECT_EQ(s.Local.Raw.find("line2"), std::string::npos);
    // The typed line wakes the script's read, which then writes "xx" and ESC [2J. Those clear the
    // screen and home the cursor, so only "Top" is left on row 1 and row 2 is empty.
    TypeLine(s, Side::Caller, "go");
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 1, "Top"));
    EXPECT_EQ(RowText(s.Caller, 2), "");
    // Closing the line makes the script's last read fail, so it prints "line closed" on the
    // console and exits with 1.
    Hangup(s);
    ASSERT_TRUE(WaitExit(s));
    EXPECT_EQ(s.ExitCode, 1);
    EXPECT_TRUE(ScreenHas(s.Local, "line closed")) << Describe(s);
}

TEST(Harness, ClockStartsWhereTheTestSays)
{
    GameFolder dir;
    Session s;
    Launch how = Shell("date '+now %Y-%m-%d %H:%M'");
    // The check stops at the minute because date prints no seconds. The :30 in the start time then
    // cannot tip the expected text over.
    how.StartTime = "2026-12-12 10:00:30";
    ASSERT_TRUE(Start(s, dir, how));
    ASSERT_TRUE(WaitExit(s));
    EXPECT_TRUE(ScreenHas(s.Local, "now 2026-12-12 10:00")) << Describe(s);
}

TEST(Harness, FailedWaitShowsBothScreens)
{
    GameFolder dir;
    Session s;
    ASSERT_TRUE(Start(s, dir, Shell("echo on the caller > \"$SKAV_COM1\"; echo at the console; read x", true)));
    ASSERT_TRUE(WaitText(s, Side::Local, "at the console"));
    ASSERT_TRUE(WaitText(s, Side::Caller, "on the caller"));
    ::testing::AssertionResult r = WaitText(s, Side::Local, "never shown", std::chrono::milliseconds(200));
    ASSERT_FALSE(r);
    std::string msg = r.message();
    EXPECT_NE(msg.find("\"never shown\" on the local screen"), std::string::npos) << msg;
    // The message dumps both screens, each row prefixed by its number and a bar.
    EXPECT_NE(msg.find(" 1|at the console"), std::string::npos) << msg;
    EXPECT_NE(msg.find(" 1|on the caller"), std::string::npos) << msg;
    // The script is still blocked in read, so the message reports the program as still running.
    EXPECT_NE(msg.find("still running"), std::string::npos) << msg;
}

TEST(Harness, WaitEndsEarlyWhenTheProgramEnds)
{
    GameFolder dir;
    Session s;
    ASSERT_TRUE(Start(s, dir, Shell("echo bye; exit 7")));
    ::testing::AssertionResult r = WaitText(s, Side::Local, "never shown");
    ASSERT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("ended with exit code 7"), std::string::npos) << r.message();
    EXPECT_TRUE(ScreenHas(s.Local, "bye"));
}

TEST(Harness, FixturesWriteCrLfFiles)
{
    GameFolder dir;
    // The '2' selects the name dorinfo2.def. The lookup below spells it in capitals and still
    // expects all 13 lines.
    WriteDorinfo(dir, Dorinfo{}, '2');
    EXPECT_EQ(ReadFileIn(dir, "dorinfo2.def"),
              "TEST BBS\r\nSYSOP\r\nPERSON\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\nSPRINGFIELD, IL\r\n1\r\n"
              "100\r\n60\r\n \r\n");
    EXPECT_EQ(LinesIn(dir, "DORINFO2.DEF").size(), 13u);
    WriteDoorSys(dir, DoorSysText(DoorSysShort{}));
    EXPECT_EQ(ReadFileIn(dir, "DOOR.SYS"), "JOHN SMITH\r\n1\r\n2400\r\n60\r\nG\r\n");
    std::vector<std::string> longForm = [] {
        GameFolder d;
        WriteDoorSys(d, DoorSysText(DoorSysLong{}));
        return LinesIn(d, "DOOR.SYS");
    }();
    ASSERT_EQ(longForm.size(), 21u);
    EXPECT_EQ(longForm[0], "COM1:");
    EXPECT_EQ(longForm[9], "JOHN SMITH");
    EXPECT_EQ(longForm[14], "100");
    EXPECT_EQ(longForm[18], "60");
    EXPECT_EQ(longForm[19], "GR");
    // Each pair is an offset and a byte value, and every other byte of the 1493 stays zero, as the
    // check on byte 0 shows. The uint8_t cast is needed because char may be signed, and 0x81 would
    // then not compare equal.
    std::string exitinfo = ExitinfoText({{389, 20}, {361, 0x81}});
    ASSERT_EQ(exitinfo.size(), 1493u);
    EXPECT_EQ(exitinfo[389], 20);
    EXPECT_EQ(static_cast<uint8_t>(exitinfo[361]), 0x81);
    EXPECT_EQ(exitinfo[0], 0);
}

}  // namespace
