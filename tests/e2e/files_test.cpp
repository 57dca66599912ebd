// The game folder's own files: a link in the place of one stops the start
// with its name, a file or folder the program may not write is named with
// its owner and mode before anything changes, new files are never
// writable for all, and a caller is told in one line when an error ends
// the visit.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "harness/Harness.h"

namespace fs = std::filesystem;

namespace {

// Another user than the tests' own (root), as the BBS's user would be.
constexpr uid_t OtherUser = 65534;

std::string UserName(uid_t uid)
{
    passwd* pw = getpwuid(uid);
    return pw != nullptr ? pw->pw_name : std::to_string(uid);
}

// The whole local screen, row by row.
std::string ScreenText(const Terminal& t)
{
    std::string text;
    for (int row = 1; row <= t.Rows; row++)
        text += RowText(t, row) + "\n";
    return text;
}

std::vector<std::string> Names(const GameFolder& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void ChownAll(const GameFolder& dir, uid_t uid)
{
    ASSERT_EQ(chown(dir.Path.c_str(), uid, uid), 0);
    for (const auto& e : fs::directory_iterator(dir.Path))
        ASSERT_EQ(lchown(e.path().c_str(), uid, uid), 0) << e.path();
}

// The game copied where any user may run it (the build may lie in a folder
// that only root enters), for a run as OtherUser.
struct ProgramCopy {
    std::string Dir, Path;
    ProgramCopy()
    {
        char tmpl[] = "/tmp/skav-program-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            ADD_FAILURE() << "cannot make a folder under /tmp";
            return;
        }
        Dir = tmpl;
        Path = Dir + "/skav";
        fs::copy_file(SKAV_BINARY, Path);
        EXPECT_EQ(chmod(Dir.c_str(), 0755), 0);
        EXPECT_EQ(chmod(Path.c_str(), 0755), 0);
    }
    ~ProgramCopy()
    {
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }
};

// A folder outside the game folder holding the file a link points at.
struct Outside {
    GameFolder Dir;
    std::string File;
    static constexpr const char* Text = "OUTSIDE FILE, NOT THE GAME'S\r\n";
    Outside()
    {
        File = Dir.Path + "/outside.txt";
        WriteFileIn(Dir, "outside.txt", Text);
    }
};

// A returning player's world at the console, with every shared file there.
void WriteWorld(const GameFolder& dir)
{
    WriteReturningWorld(dir, NewPlayer("John Smith", "Flint", "Walrus", 7, 9));
    Dorinfo d;
    d.Port = "COM0";
    WriteDorinfo(dir, d);
    WriteFileIn(dir, "SKAV.LOG", CrLf({"10:00 - Flint logged in."}));
    WriteFileIn(dir, "SKAVKING.SCO", CrLf({"Anne Bonny", "10000"}));
    WriteFileIn(dir, "SKAVHIGH.ASC", CrLf({"high scores"}));
    WriteFileIn(dir, "SKAV.LCK", "");
    WriteFileIn(dir, "PROG_ERR.LOG", "");
}

TEST(GameFiles, ALinkInThePlaceOfAGameFileStopsTheStartAndNamesIt)
{
    for (const char* name : {"SKAV.USR", "SKAVSHIP.DAT", "SKAV.DAY", "SKAV.CFG", "SKAV.LOG", "SKAVKING.SCO",
                             "SKAVHIGH.ASC", "SKAV.LCK", "PROG_ERR.LOG"}) {
        SCOPED_TRACE(name);
        GameFolder dir;
        WriteWorld(dir);
        Outside out;
        ASSERT_EQ(unlink(PathIn(dir, name).c_str()), 0);
        ASSERT_EQ(symlink(out.File.c_str(), PathIn(dir, name).c_str()), 0);

        Session s;
        ASSERT_TRUE(Start(s, dir, LocalSkav({"/N"})));
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, ErrAccessDenied) << Describe(s);
        std::string says = std::string(name) + " is a link";
        EXPECT_NE(ScreenText(s.Local).find(says), std::string::npos) << Describe(s);
        if (std::string(name) != "PROG_ERR.LOG") {
            EXPECT_NE(ReadFileIn(dir, "PROG_ERR.LOG").find(says), std::string::npos);
        }
        EXPECT_EQ(ReadFileIn(out.Dir, "outside.txt"), Outside::Text);
        EXPECT_FALSE(ScreenHas(s.Local, "OUTSIDE FILE")) << Describe(s);
        struct stat st;
        ASSERT_EQ(lstat(PathIn(dir, name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left for the sysop to look at";
    }
}

// The log turned into a link while a caller plays: reading it, forward or
// backward, stops the visit and names the file; the file it points at is
// shown to nobody.
TEST(GameFiles, ALogThatBecomesALinkIsNotShownToTheCaller)
{
    for (const char* order : {"f", "r"}) {
        SCOPED_TRACE(order);
        GameFolder dir;
        PlayerRecord flint = NewPlayer("John Smith", "Flint", "Walrus", 7, 9);
        LotteryMark(flint) = 'X';
        WriteReturningWorld(dir, flint);
        Outside out;
        Session s;
        ASSERT_TRUE(ReachPrompt(s, dir, "Your command:"));
        ASSERT_TRUE(FileIn(dir, "SKAV.LOG"));
        ASSERT_EQ(unlink(PathIn(dir, "SKAV.LOG").c_str()), 0);
        ASSERT_EQ(symlink(out.File.c_str(), PathIn(dir, "SKAV.LOG").c_str()), 0);
        Type(s, Side::Caller, "r");
        ASSERT_TRUE(WaitText(s, Side::Caller, "everse order?:"));
        Type(s, Side::Caller, order);
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, ErrAccessDenied) << Describe(s);
        EXPECT_FALSE(ScreenHas(s.Caller, "OUTSIDE FILE")) << Describe(s);
        EXPECT_FALSE(ScreenHas(s.Local, "OUTSIDE FILE")) << Describe(s);
        EXPECT_TRUE(ScreenHas(s.Local, "SKAV.LOG is a link")) << Describe(s);
        EXPECT_NE(ReadFileIn(dir, "PROG_ERR.LOG").find("SKAV.LOG is a link"), std::string::npos);
        EXPECT_EQ(ReadFileIn(out.Dir, "outside.txt"), Outside::Text);
    }
}

// The user the BBS runs the game as meets a file another user made (a start
// as root leaves them): the start names the file, its owner and its mode,
// on the local screen and in PROG_ERR.LOG, and changes nothing.
TEST(GameFiles, AFileTheUserCannotWriteIsNamedWithItsOwnerAndMode)
{
    GameFolder dir;
    WriteWorld(dir);
    ASSERT_EQ(unlink(PathIn(dir, "SKAV.LCK").c_str()), 0);
    ChownAll(dir, OtherUser);
    ASSERT_EQ(chown(PathIn(dir, "SKAV.USR").c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(PathIn(dir, "SKAV.USR").c_str(), 0644), 0);
    std::string roster = ReadFileIn(dir, "SKAV.USR");
    std::vector<std::string> before = Names(dir);

    Launch how = LocalSkav({"/N"});
    ProgramCopy program;
    how.Program = program.Path;
    how.User = OtherUser;
    Session s;
    ASSERT_TRUE(Start(s, dir, how));
    ASSERT_TRUE(WaitExit(s));
    EXPECT_EQ(s.ExitCode, ErrAccessDenied) << Describe(s);
    std::string says = "SKAV.USR cannot be written by user " + UserName(OtherUser) +
                       " (owner root, group root, mode 0644).";
    EXPECT_NE(ReadFileIn(dir, "PROG_ERR.LOG").find(says), std::string::npos) << ReadFileIn(dir, "PROG_ERR.LOG");
    EXPECT_TRUE(ScreenHas(s.Local, "SKAV.USR cannot be written by user")) << Describe(s);
    EXPECT_EQ(Names(dir), before) << "no lock file or anything else is made";
    EXPECT_EQ(ReadFileIn(dir, "SKAV.USR"), roster);
}

// Run as root in a folder that belongs to the BBS's user, the game or the
// editor makes no file there (every one would belong to root): it tells the
// sysop whom to run it as, on the local screen (standard error as well,
// since the error report cannot be made there either).
TEST(GameFiles, RootInAnotherUsersFolderIsRefusedAndMakesNothing)
{
    ASSERT_EQ(geteuid(), 0u) << "the tests run as root";
    for (const Launch& how : {LocalSkav({"/N"}), LocalEdit({"/L"})}) {
        SCOPED_TRACE(how.Program);
        GameFolder dir;
        WriteWorld(dir);
        for (const char* made : {"SKAV.LCK", "SKAV.LOG", "PROG_ERR.LOG", "SKAVHIGH.ASC"})
            ASSERT_EQ(unlink(PathIn(dir, made).c_str()), 0);
        ChownAll(dir, OtherUser);
        std::vector<std::string> before = Names(dir);

        Session s;
        ASSERT_TRUE(Start(s, dir, how));
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, ErrAccessDenied) << Describe(s);
        std::string screen = ScreenText(s.Local);
        EXPECT_NE(screen.find("This program runs as root in " + dir.Path), std::string::npos) << Describe(s);
        EXPECT_TRUE(ScreenHas(s.Local, "PROG_ERR.LOG could not be written")) << Describe(s);
        EXPECT_EQ(Names(dir), before);
        struct stat st;
        for (const auto& e : fs::directory_iterator(dir.Path)) {
            ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, OtherUser) << e.path();
        }
    }
}

// A first start in an empty folder under umask 000: every file the game
// makes can be written by its owner and group, never by everybody.
TEST(GameFiles, NewFilesAreNotWritableForAllWhateverTheUmask)
{
    GameFolder dir;
    std::vector<std::string> screens = Names(dir);
    Launch how = LocalSkav({"/L"});
    how.Umask = 0;
    {
        Session s;
        ASSERT_TRUE(Start(s, dir, how));
        ASSERT_NO_FATAL_FAILURE(FirstLocalVisit(s));
    }
    int made = 0;
    for (const auto& e : fs::directory_iterator(dir.Path)) {
        std::string name = e.path().filename().string();
        if (std::find(screens.begin(), screens.end(), name) != screens.end())
            continue;
        made++;
        struct stat st;
        ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0002, 0u) << name << " has mode " << std::oct << (st.st_mode & 07777);
        EXPECT_EQ(st.st_mode & 0600, 0600u) << name;
    }
    EXPECT_GE(made, 8) << "SKAV.CFG, .USR, .DAY, .LOG, .LCK, SKAVSHIP.DAT, SKAVKING.SCO, the bulletin";
}

// A run-time error while a caller is on the line (in the visit, or a start
// stopped by the file check): the caller gets one plain line before the
// line is let go; the report stays on the local screen.
TEST(GameFiles, TheCallerIsToldInOnePlainLineWhenAnErrorEndsTheVisit)
{
    for (bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "the roster is a link" : "a day file without numbers");
        GameFolder dir;
        WriteConfig(dir);
        WriteDorinfo(dir, Dorinfo{});
        WritePlayers(dir, {NewPlayer("John Smith", "Flint", "Walrus")});
        Outside out;
        Session s;
        if (atStart) {
            ASSERT_EQ(unlink(PathIn(dir, "SKAV.USR").c_str()), 0);
            ASSERT_EQ(symlink(out.File.c_str(), PathIn(dir, "SKAV.USR").c_str()), 0);
            ASSERT_TRUE(Start(s, dir, CallerSkav({"/N"})));
        } else {
            WriteFileIn(dir, "SKAV.DAY", CrLf({"year", "month", "day", "weekday", "13", "13"}));
            ASSERT_TRUE(PassTitle(s, dir, CallerSkav({"/N"})));
        }
        ASSERT_TRUE(WaitExit(s));
        ASSERT_GT(s.ExitCode, 0) << Describe(s);
        const std::string line = "Sorry, the game has stopped on an error. The sysop has been told.";
        int row = FindRow(s.Caller, line);
        ASSERT_NE(row, 0) << Describe(s);
        EXPECT_EQ(RowText(s.Caller, row), line);
        std::string raw = s.Caller.Raw.substr(s.Caller.Raw.rfind("Sorry, the game"));
        EXPECT_EQ(raw.find('\x1b'), std::string::npos) << "no colour or cursor codes in the line";
        EXPECT_FALSE(ScreenHas(s.Caller, "Run-time error occurred")) << Describe(s);
        EXPECT_TRUE(ScreenHas(s.Local, "Run-time error occurred")) << Describe(s);
    }
}

// skav-newfolder --owner gives a new folder and its shared files to the
// BBS's user at once: that user then plays in it (here a first visit at
// the console), and every file there stays that user's.
TEST(GameFiles, ANewFolderGivenToTheBbsUserServesThatUser)
{
    GameFolder prefix;
    fs::create_directories(prefix.Path + "/bin");
    fs::create_directories(prefix.Path + "/share/corsavant");
    fs::copy_file(std::string(SKAV_DATA_DIR) + "/../scripts/skav-newfolder", prefix.Path + "/bin/skav-newfolder");
    for (const auto& e : fs::directory_iterator(SKAV_DATA_DIR))
        fs::copy_file(e.path(), prefix.Path + "/share/corsavant/" + e.path().filename().string());
    GameFolder dir;
    for (const auto& e : fs::directory_iterator(dir.Path))
        fs::remove(e.path());
    std::string command = "sh '" + prefix.Path + "/bin/skav-newfolder' --owner " + UserName(OtherUser) + " '" +
                          dir.Path + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : {"SKAV.CFG", "SKAV.USR", "SKAV.LOG", "SKAV.LCK", "PROG_ERR.LOG", "skavans.000"})
        EXPECT_TRUE(FileIn(dir, name)) << name;

    Launch how = LocalSkav({"/L"});
    ProgramCopy program;
    how.Program = program.Path;
    how.User = OtherUser;
    {
        Session s;
        ASSERT_TRUE(Start(s, dir, how));
        ASSERT_NO_FATAL_FAILURE(FirstLocalVisit(s));
    }
    EXPECT_EQ(ReadPlayers(dir).size(), 1u);
    struct stat st;
    ASSERT_EQ(stat(dir.Path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, OtherUser);
    for (const auto& e : fs::directory_iterator(dir.Path)) {
        ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, OtherUser) << e.path();
        EXPECT_EQ(st.st_mode & 0002, 0u) << e.path();
    }
    EXPECT_EQ(ReadFileIn(dir, "PROG_ERR.LOG"), "");
}

}  // namespace
