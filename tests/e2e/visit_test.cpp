// A whole visit as callers see it: the first start in an empty folder, a
// second start on the same day, the panel in both modes, the X toggle, the
// menu, a hot key cutting the panel short, and a visit cut short by the line.
#include <csignal>

#include <sys/stat.h>

#include "harness/Harness.h"

namespace {

// A returning player on a day whose new-day work is already done.
struct World {
    GameFolder Dir;
    World(char ansiMark = '-', int16_t daysIdle = 4)
    {
        PlayerRecord flint = NewPlayer("John Smith", "Flint", "Walrus", 7, 9);
        flint.Guns = 3;
        flint.Crew = 8;
        flint.TurnsLeft = 11;
        flint.DaysIdle = daysIdle;
        AnsiMark(flint) = ansiMark;
        LotteryMark(flint) = 'X';
        WriteReturningWorld(Dir, flint);
    }
};

TEST(Visit, FirstStartInAnEmptyFolderThenASecondStartTheSameDay)
{
    GameFolder dir;
    {
        Session s;
        ASSERT_TRUE(Start(s, dir, LocalSkav({"/L"})));
        ASSERT_NO_FATAL_FAILURE(FirstLocalVisit(s));
    }
    for (const char* name : {"SKAV.CFG", "SKAV.DAY", "SKAVSHIP.DAT", "SKAV.LOG", "SKAV.USR", "SKAVKING.SCO",
                             "SKAVHIGH.ASC"})
        EXPECT_TRUE(FileIn(dir, name)) << name;
    // The day file now holds today, with the Armada placed somewhere on the
    // sea; the ships file holds ten fresh ships.
    std::vector<std::string> day = LinesIn(dir, "SKAV.DAY");
    ASSERT_EQ(day.size(), 6u);
    EXPECT_EQ(day[0], "2026");
    EXPECT_EQ(day[1], "12");
    EXPECT_EQ(day[2], "12");
    EXPECT_EQ(day[3], "6");
    EXPECT_EQ(ReadFileIn(dir, "SKAVSHIP.DAT").size(), 70u);
    std::vector<std::string> log = LinesIn(dir, "SKAV.LOG");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "10:00 - NEW PLAYER => Hook of The Black Pearl");
    EXPECT_EQ(log[1], "**** Log entries for 12/12/2026 ****");
    EXPECT_EQ(log[2], "10:00 - Hook logged in.");
    std::vector<PlayerRecord> players = ReadPlayers(dir);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].RealName.Str(), "John Smith");
    EXPECT_EQ(players[0].DaysIdle, 0);

    // The same day again: no new-day work, only the login.
    std::string ships = ReadFileIn(dir, "SKAVSHIP.DAT");
    std::string dayText = ReadFileIn(dir, "SKAV.DAY");
    {
        Session s;
        ASSERT_TRUE(PassTitle(s, dir, LocalSkav({"/N"})));
        // The lottery was declined, not played: it is offered again.
        ASSERT_TRUE(WaitText(s, Side::Local, "Would you like to play the lottery? y/N: "));
        Type(s, Side::Local, "n");
        ASSERT_TRUE(WaitText(s, Side::Local, "Your command:"));
        EXPECT_EQ(CountRaw(s.Local, "Enter an alias"), 0u);
        Quit(s, Side::Local);
    }
    EXPECT_EQ(ReadFileIn(dir, "SKAVSHIP.DAT"), ships);
    EXPECT_EQ(ReadFileIn(dir, "SKAV.DAY"), dayText);
    log = LinesIn(dir, "SKAV.LOG");
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[3], "10:00 - Hook logged in.");
}

TEST(Visit, LineModePanelAndMenu)
{
    World w('X');
    Session s;
    ASSERT_TRUE(ReachPrompt(s, w.Dir, "Command: "));
    int row = FindRow(s.Caller, "X: 7 Y: 9  TURNS: 11  GUNS: 3   CREW: 8");
    ASSERT_GT(row, 0) << Describe(s);
    // The title still follows the drop file; from the record on, the
    // caller gets no escape sequences.
    std::string panel = s.Caller.Raw.substr(s.Caller.Raw.find("X: 7"));
    EXPECT_EQ(panel.find("\x1b["), std::string::npos) << Escaped(panel);
    EXPECT_TRUE(ScreenHas(s.Caller, "Press \"M\" for Command Menu"));
    Type(s, Side::Caller, "m");
    ASSERT_TRUE(WaitText(s, Side::Caller, "Corsavant Command Menu"));
    ASSERT_TRUE(WaitText(s, Side::Caller, "H> HELP!!!                 ?> What's a Corsavant? K> KLUDGE (redraw)"));
    EXPECT_FALSE(ScreenHas(s.Caller, "SKAVEDIT")) << "the sysop line is for sysop mode only";
    ASSERT_TRUE(WaitRaw(s, Side::Caller, "Command: ", 2));
    Quit(s);
}

TEST(Visit, MenuIsRefusedInAnsiMode)
{
    World w;
    Session s;
    ASSERT_TRUE(ReachPrompt(s, w.Dir, "Your command:"));
    Type(s, Side::Caller, "m");
    // The next panel clears the message line again at once, so the message
    // is looked for in what the caller received: white on cyan at row 15.
    ASSERT_TRUE(WaitRaw(s, Side::Caller, "\x1b[15;3H\x1b[0;1;37;46mM is an invalid command in ANSI mode.\r\n"));
    ASSERT_TRUE(WaitRaw(s, Side::Caller, "Your command:", 2));
    Quit(s);
}

// The file's inode, which a whole-file rewrite (temporary file, rename)
// changes.
namespace {
ino_t InodeOf(const GameFolder& dir, const std::string& name)
{
    struct stat st{};
    return stat(PathIn(dir, name).c_str(), &st) == 0 ? st.st_ino : 0;
}
}  // namespace

// The toggle writes the caller's record; the ships and the day file, whose
// bytes it does not change, are not rewritten.
TEST(Visit, ToggleAnsiIsSavedAtOnceAndKeptForTheNextVisit)
{
    World w;
    {
        Session s;
        ASSERT_TRUE(ReachPrompt(s, w.Dir, "Your command:"));
        ino_t ships = InodeOf(w.Dir, "SKAVSHIP.DAT"), day = InodeOf(w.Dir, "SKAV.DAY");
        std::string dayText = ReadFileIn(w.Dir, "SKAV.DAY");
        Type(s, Side::Caller, "x");
        ASSERT_TRUE(WaitText(s, Side::Caller, "Command: "));
        EXPECT_EQ(AnsiMark(ReadPlayers(w.Dir)[1]), 'X') << "saved before the visit ends";
        EXPECT_EQ(InodeOf(w.Dir, "SKAVSHIP.DAT"), ships);
        EXPECT_EQ(InodeOf(w.Dir, "SKAV.DAY"), day);
        EXPECT_EQ(ReadFileIn(w.Dir, "SKAV.DAY"), dayText);
        Hangup(s);
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, 1);
    }
    {
        Session s;
        ASSERT_TRUE(ReachPrompt(s, w.Dir, "Command: "));
        EXPECT_EQ(CountRaw(s.Caller, "Your command:"), 0u);
        Type(s, Side::Caller, "x");
        ASSERT_TRUE(WaitText(s, Side::Caller, "Your command:"));
        EXPECT_EQ(AnsiMark(ReadPlayers(w.Dir)[1]), '-');
        Quit(s);
    }
}

TEST(Visit, HotKeyTypedAheadCutsThePanelShort)
{
    World w;
    Session s;
    ASSERT_TRUE(StartToTitle(s, w.Dir, CallerSkav({"/N"})));
    // The letter waits on the line while the game starts; the panel's first
    // figure finds it, the rest of the panel is dropped and the letter runs.
    Type(s, Side::Caller, "\rm");
    ASSERT_TRUE(WaitRaw(s, Side::Caller, "M is an invalid command in ANSI mode."));
    std::string raw = s.Caller.Raw;
    size_t message = raw.find("M is an invalid command");
    EXPECT_EQ(raw.substr(0, message).find("Your command:"), std::string::npos) << Describe(s);
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 13, "Your command:"));
    Quit(s);
}

struct CutShort {
    const char* Name;
    int Signal;   // 0: the caller hangs up
};

TEST(Visit, AVisitCutShortKeepsTheCallersProgress)
{
    for (const CutShort& c : {CutShort{"hang-up", 0}, CutShort{"SIGHUP", SIGHUP}, CutShort{"SIGTERM", SIGTERM}}) {
        World w('-', 4);
        Session s;
        ASSERT_TRUE(ReachPrompt(s, w.Dir, "Your command:")) << c.Name;
        if (c.Signal == 0)
            Hangup(s);
        else
            kill(s.Pid, c.Signal);
        ASSERT_TRUE(WaitExit(s)) << c.Name;
        EXPECT_EQ(s.ExitCode, 1) << c.Name;
        EXPECT_TRUE(ScreenHas(s.Local, "Carrier lost")) << c.Name << "\n" << Describe(s);
        std::vector<PlayerRecord> players = ReadPlayers(w.Dir);
        ASSERT_EQ(players.size(), 2u) << c.Name;
        EXPECT_EQ(players[1].DaysIdle, 0) << c.Name << ": reaching the command loop was saved";
        EXPECT_EQ(players[0].Alias.Str(), "Anne") << c.Name;
    }
}

TEST(Visit, AMissingShipsFileIsSeededAnew)
{
    World w;
    ASSERT_EQ(unlink(PathIn(w.Dir, "SKAVSHIP.DAT").c_str()), 0);
    Session s;
    ASSERT_TRUE(ReachPrompt(s, w.Dir, "Your command:"));
    ShipsFile ships;
    ASSERT_TRUE(ShipsRead(PathIn(w.Dir, "SKAVSHIP.DAT"), ships));
    for (const TreasureShip& t : ships.Ship) {
        EXPECT_GE(t.XLoc, 2);
        EXPECT_LE(t.XLoc, 12);
    }
    Quit(s);
}

}  // namespace
