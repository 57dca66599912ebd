// skavedit's start-up paths, its screen and its way out: local and door
// mode, the fatal errors, the screen map, the key table and the closing.
#include "harness/Harness.h"

namespace {

std::vector<PlayerRecord> ThreePlayers()
{
    PlayerRecord a = NewPlayer("Anne Bonny", "Anne", "Revenge", 2, 3);
    PlayerRecord b = NewPlayer("Jack Rackham", "Calico", "Ranger", 4, 5);
    PlayerRecord c = NewPlayer("Mary Read", "Mark", "William", 6, 7);
    return {a, b, c};
}

bool AnyText(const Terminal& t)
{
    for (int row = 1; row <= t.Rows; row++)
        if (!RowText(t, row).empty())
            return true;
    return false;
}

}  // namespace

TEST(EditorStart, LocalSwitchInEitherCaseStartsTheEditorAndOtherParametersEndAtOnce)
{
    struct Case {
        std::vector<std::string> Args;
        bool Starts;
    };
    const Case cases[] = {
        {{"/L"}, true}, {{"/l"}, true}, {{"/L", "junk"}, true},
        {{"L"}, false}, {{"/X"}, false}, {{"/LL"}, false}, {{"-L"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[0]);
        GameFolder dir;
        WriteEditorWorld(dir, ThreePlayers());
        Session s;
        if (!c.Starts) {
            ASSERT_TRUE(Start(s, dir, LocalEdit(c.Args)));
            ASSERT_TRUE(WaitExit(s));
            EXPECT_EQ(s.ExitCode, 0);
            EXPECT_FALSE(AnyText(s.Local)) << Describe(s);
            continue;
        }
        ASSERT_TRUE(StartEditor(s, dir, LocalEdit(c.Args)));
        EXPECT_EQ(ValueAt(s.Local, 3, 16, 35), "Anne Bonny") << Describe(s);
        // Local mode: no status line.
        EXPECT_FALSE(ScreenHas(s.Local, "Skavedit 2.10")) << Describe(s);
        EditorQuit(s, Side::Local);
    }
}

TEST(EditorStart, MissingFilesEndWithTheirMessages)
{
    struct Case {
        const char* Remove;
        const char* Message;
    };
    const Case cases[] = {
        {"SKAV.USR", "FATAL ERROR:Unable to find SKAV.USR"},
        {"SKAVSHIP.DAT", "FATAL ERROR:Unable to find SKAVSHIP.DAT"},
        {"skavedit.ANS", "FATAL ERROR:Unable to find SKAVEDIT.ANS"},
        {"SKAV.CFG", "Unable to find SKAV.CFG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Remove);
        GameFolder dir;
        WriteEditorWorld(dir, ThreePlayers());
        ASSERT_EQ(std::remove(PathIn(dir, c.Remove).c_str()), 0);
        Session s;
        ASSERT_TRUE(Start(s, dir, LocalEdit({"/L"})));
        ASSERT_TRUE(WaitText(s, Side::Local, c.Message));
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, 0);
        // The editor never makes a configuration of its own.
        EXPECT_FALSE(FileIn(dir, "SKAV.CFG") && std::string(c.Remove) == "SKAV.CFG");
    }
    // "FATAL ERROR:" white on blue, the message yellow, on one line.
    GameFolder dir;
    WriteEditorWorld(dir, ThreePlayers());
    ASSERT_EQ(std::remove(PathIn(dir, "skavedit.ANS").c_str()), 0);
    Session s;
    ASSERT_TRUE(Start(s, dir, LocalEdit({"/l"})));
    ASSERT_TRUE(WaitExit(s));
    int row = FindRow(s.Local, "FATAL ERROR:Unable to find SKAVEDIT.ANS");
    ASSERT_GT(row, 0) << Describe(s);
    int col = static_cast<int>(RowText(s.Local, row).find("FATAL")) + 1;
    EXPECT_TRUE(WhiteOnBlue(s.Local, row, col, 12)) << Describe(s);
    EXPECT_EQ(CellAt(s.Local, row, col + 12).Fg, 14) << Describe(s);
}

TEST(EditorStart, DoorModeNeedsTheDropFileAndAnAnsiCaller)
{
    {
        GameFolder dir;
        WriteEditorWorld(dir, ThreePlayers());
        ASSERT_EQ(std::remove(PathIn(dir, "DORINFO1.DEF").c_str()), 0);
        Session s;
        ASSERT_TRUE(Start(s, dir, CallerEdit()));
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, 5) << Describe(s);
    }
    {
        GameFolder dir;
        WriteEditorWorld(dir, ThreePlayers());
        Dorinfo plain;
        plain.Graphics = "0";
        WriteDorinfo(dir, plain);
        Session s;
        ASSERT_TRUE(Start(s, dir, CallerEdit()));
        ASSERT_TRUE(WaitText(s, Side::Caller, "Skavedit needs an ANSI terminal. Back to the game..."));
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, 0);
        // Not one cursor move reached that caller.
        EXPECT_EQ(CountRaw(s.Caller, "\x1b["), 0u) << Describe(s);
    }
}

// Every value of the screen map stands at its place, white on blue, padded to
// its width, beside the label the picture carries.
TEST(EditorScreen, ValuesStandAtTheirPlaces)
{
    GameFolder dir;
    PlayerRecord p = NewPlayer("Anne Bonny", "Anne", "Revenge", 12, 9);
    p.Guns = 7;
    p.Crew = 10;
    p.TurnsLeft = 13;
    p.Gold = 1234.5;
    p.Buried = 99.49;
    p.DaysIdle = 42;
    p.Afloat = 0;
    p.Flags.Set("X-X-------------");
    p.Flags.Len = 3;  // the marks show at their places whatever the length byte says
    WriteEditorWorld(dir, {p, NewPlayer("Mary Read", "Mark", "William")});
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
    struct Place {
        int Row, Col, Width;
        const char* Value;
        const char* Label;
    };
    const Place places[] = {
        {3, 16, 35, "Anne Bonny", "Real name:"},
        {3, 70, 4, "1", "Record:"},
        {4, 16, 20, "Anne", "Alias:"},
        {4, 49, 20, "Revenge", "Ship:"},
        {5, 16, 2, "7", "Guns:"},
        {5, 27, 9, "SUNK", "Hull:"},
        {5, 57, 12, "1235", "Gold:"},
        {6, 16, 2, "10", "Crew:"},
        {6, 27, 2, "13", "Turn:"},
        {6, 57, 12, "99", "Buried:"},
        {7, 16, 16, "X-X-------------", "Flags:"},
        {7, 41, 2, "12", "X:"},
        {7, 48, 2, "9", "Y:"},
        {7, 67, 3, "42", "Idle:"},
        {14, 34, 2, "13", "Armada X,Y:"},
        {14, 37, 2, "13", ""},  // after the ',' between the two
    };
    for (const Place& pl : places) {
        SCOPED_TRACE(pl.Label);
        EXPECT_EQ(ValueAt(s.Local, pl.Row, pl.Col, pl.Width), pl.Value) << Describe(s);
        EXPECT_TRUE(WhiteOnBlue(s.Local, pl.Row, pl.Col, pl.Width)) << Describe(s);
        std::string label = pl.Label;
        if (label.empty()) {
            EXPECT_EQ(TextAt(s.Local, pl.Row, pl.Col - 1, 1), ",");
            continue;
        }
        int at = pl.Col - 1 - static_cast<int>(label.size());
        EXPECT_EQ(TextAt(s.Local, pl.Row, at, static_cast<int>(label.size())), label) << Describe(s);
    }
    // Ship k: X, Y, value and A/S at its slot; odd ships on row 11, even on
    // row 12, 9 and 0 in the rightmost column.
    const int slotRow[] = {12, 11, 12, 11, 12, 11, 12, 11, 12, 11};
    const int slotCol[] = {65, 9, 9, 23, 23, 37, 37, 51, 51, 65};
    for (int k = 0; k < ShipCount; k++) {
        SCOPED_TRACE("ship " + std::to_string(k));
        int r = slotRow[k], c = slotCol[k];
        EXPECT_EQ(TextAt(s.Local, r, c - 3, 1), std::to_string(k));
        EXPECT_EQ(ValueAt(s.Local, r, c, 2), std::to_string(k + 2));
        EXPECT_EQ(ValueAt(s.Local, r, c + 3, 2), std::to_string(k + 1));
        EXPECT_EQ(ValueAt(s.Local, r, c + 6, 2), std::to_string(10 + k));
        EXPECT_EQ(ValueAt(s.Local, r, c + 9, 1), "A");
        EXPECT_TRUE(WhiteOnBlue(s.Local, r, c, 2) && WhiteOnBlue(s.Local, r, c + 9, 1)) << Describe(s);
    }
    // The cursor waits on the command field.
    EXPECT_EQ(CursorRow(s.Local), 14);
    EXPECT_EQ(CursorCol(s.Local), 59);
    EditorQuit(s, Side::Local);
}

// The command field takes lower case, ',' and '.' stand for '<' and '>',
// and unassigned keys only redraw.
TEST(EditorScreen, KeyTableMapsAndIgnores)
{
    struct Case {
        const char* Keys;
        const char* NameAfter;
        const char* RecordAfter;
    };
    const Case cases[] = {
        {">", "Jack Rackham", "2"}, {".", "Jack Rackham", "2"}, {"<", "Mary Read", "3"},
        {",", "Mary Read", "3"},    {">>>", "Anne Bonny", "1"}, {"e", "Anne Bonny", "1"},
        {"=", "Anne Bonny", "1"},   {"h", "Anne Bonny", "1"},   {"k", "Anne Bonny", "1"},
    };
    GameFolder dir;
    WriteEditorWorld(dir, ThreePlayers());
    std::string before = ReadFileIn(dir, "SKAV.USR");
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        for (const char* k = c.Keys; *k; k++)
            ASSERT_TRUE(EditorKeys(s, Side::Local, std::string(1, *k)));
        EXPECT_EQ(ValueAt(s.Local, 3, 16, 35), c.NameAfter) << Describe(s);
        EXPECT_EQ(ValueAt(s.Local, 3, 70, 4), c.RecordAfter) << Describe(s);
        // Back to record 1 for the next case.
        while (ValueAt(s.Local, 3, 70, 4) != "1")
            ASSERT_TRUE(EditorKeys(s, Side::Local, ">"));
    }
    // The echo of a lower-case key is its upper case, white on blue.
    Type(s, Side::Local, "e");
    ASSERT_TRUE(WaitRaw(s, Side::Local, "E"));
    EditorQuit(s, Side::Local);
    EXPECT_EQ(ReadFileIn(dir, "SKAV.USR"), before);
}

// The closing questions come in their order, only for what changed, and each
// answer decides its own file.
TEST(EditorScreen, ClosingAsksPlayerThenShipsThenArmada)
{
    struct Case {
        const char* Keys;  // edits before Q
        std::vector<std::string> Questions;
        std::vector<std::string> Answers;
    };
    const Case cases[] = {
        {"", {}, {}},
        {"s", {"Player data may have been changed. Save? y/N:"}, {"y"}},
        {"s15\r\r\r\ri2\r1\r",
         {"Player data may have been changed. Save? y/N:", "Treasure ship data may have been changed. Save? y/N:",
          "Spanish Armada data may have been changed. Save? y/N:"},
         {"n", "y", "Y"}},
        {"15\r\r\r\ri2\r1\r",
         {"Treasure ship data may have been changed. Save? y/N:",
          "Spanish Armada data may have been changed. Save? y/N:"},
         {"N", "n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        GameFolder dir;
        WriteEditorWorld(dir, ThreePlayers());
        std::string roster = ReadFileIn(dir, "SKAV.USR");
        std::string ships = ReadFileIn(dir, "SKAVSHIP.DAT");
        std::string day = ReadFileIn(dir, "SKAV.DAY");
        Session s;
        ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
        // One command at a time: the ship command is 4 entries, the Armada 2.
        std::string keys = c.Keys;
        if (!keys.empty())
            Type(s, Side::Local, keys);
        Type(s, Side::Local, "q");
        for (size_t i = 0; i < c.Questions.size(); i++) {
            ASSERT_TRUE(WaitRaw(s, Side::Local, c.Questions[i]));
            // No later question before this one is answered.
            for (size_t j = i + 1; j < c.Questions.size(); j++)
                EXPECT_EQ(CountRaw(s.Local, c.Questions[j]), 0u) << Describe(s);
            EXPECT_EQ(FindRow(s.Local, c.Questions[i]), 22) << Describe(s);
            Type(s, Side::Local, c.Answers[i]);
        }
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, 0);
        EXPECT_TRUE(ScreenHas(s.Local, "SKAVEDIT written by the Corsavant developers, 2026.")) << Describe(s);
        EXPECT_EQ(CellAt(s.Local, FindRow(s.Local, "SKAVEDIT "), 1).Fg, 14);
        bool playerSaved = c.Answers.size() == 1 && c.Answers[0] == "y";
        bool shipsSaved = c.Answers.size() == 3 && c.Answers[1] == "y";
        bool armadaSaved = c.Answers.size() == 3;
        EXPECT_EQ(ReadFileIn(dir, "SKAV.USR") != roster, playerSaved);
        EXPECT_EQ(ReadFileIn(dir, "SKAVSHIP.DAT") != ships, shipsSaved);
        EXPECT_EQ(ReadFileIn(dir, "SKAV.DAY") != day, armadaSaved);
        if (c.Questions.empty()) {
            EXPECT_EQ(CountRaw(s.Local, "Save? y/N:"), 0u);
        }
    }
}

// The door layer's time limit is the caller's: at the console the editor
// runs until the sysop leaves or stops typing, and a forced end says what
// was lost.
TEST(EditorTime, LocalModeHasNoTimeLimitOnlyTheInactivityWatch)
{
    GameFolder dir;
    WriteEditorWorld(dir, ThreePlayers());
    std::string roster = ReadFileIn(dir, "SKAV.USR");
    Session s;
    Launch how = LocalEdit({"/L"});
    how.Speed = 60;
    ASSERT_TRUE(StartEditor(s, dir, how));
    ASSERT_TRUE(EditorKeys(s, Side::Local, "s"));
    // Five idle minutes: the time limit of the door layer's default (5)
    // would end it with code 2 at the same minute.
    ASSERT_TRUE(WaitExit(s, std::chrono::milliseconds(30000)));
    EXPECT_EQ(s.ExitCode, 3) << Describe(s);
    EXPECT_TRUE(ScreenHas(s.Local, "Skavedit is ending: unsaved changes lost (player).")) << Describe(s);
    EXPECT_EQ(ReadFileIn(dir, "SKAV.USR"), roster);
}

TEST(EditorTime, RemoteSysopKeepsTheCallersLimitAndCarrierWatch)
{
    {
        GameFolder dir;
        WriteEditorWorld(dir, ThreePlayers());
        Dorinfo d;
        d.Minutes = "2";
        WriteDorinfo(dir, d);
        Session s;
        Launch how = CallerEdit();
        how.Speed = 60;
        ASSERT_TRUE(StartEditor(s, dir, how));
        ASSERT_TRUE(WaitExit(s, std::chrono::milliseconds(30000)));
        EXPECT_EQ(s.ExitCode, 2) << Describe(s);
    }
    {
        GameFolder dir;
        WriteEditorWorld(dir, ThreePlayers());
        Session s;
        ASSERT_TRUE(StartEditor(s, dir, CallerEdit()));
        ASSERT_TRUE(EditorKeys(s, Side::Caller, "1\r\r\r\r"));
        ASSERT_TRUE(EditorKeys(s, Side::Caller, "i2\r1\r"));
        Hangup(s);
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, 1) << Describe(s);
        EXPECT_TRUE(ScreenHas(s.Local, "Skavedit is ending: unsaved changes lost (treasure ships, Spanish Armada)."))
            << Describe(s);
    }
}

// A sysop on the line sees the same screen, and the status line on the
// local screen carries the editor's tag.
TEST(EditorRemote, SysopOnTheLineEditsWithTheStatusLine)
{
    GameFolder dir;
    WriteEditorWorld(dir, ThreePlayers());
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, CallerEdit()));
    EXPECT_EQ(ValueAt(s.Caller, 3, 16, 35), "Anne Bonny") << Describe(s);
    EXPECT_TRUE(WhiteOnBlue(s.Caller, 3, 16, 35)) << Describe(s);
    // The local copy leaves on its own pty and may arrive after the caller's.
    EXPECT_TRUE(WaitUntil(s, [&] { return ScreenHas(s.Local, "Skavedit 2.10"); }, "the editor's status line"));
    EXPECT_FALSE(ScreenHas(s.Caller, "Skavedit 2.10")) << Describe(s);
    ASSERT_TRUE(EditorKeys(s, Side::Caller, "g9\r"));
    ASSERT_TRUE(EditorKeys(s, Side::Caller, "+"));
    EXPECT_EQ(ValueAt(s.Caller, 5, 16, 2), "9");
    EXPECT_EQ(ReadPlayers(dir)[0].Guns, 9);
    EditorQuit(s, Side::Caller);
}
