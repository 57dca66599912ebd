// The game's '*': a sysop on the line runs the editor from inside a visit,
// edits, and comes back to a game that shows the change.
#include <filesystem>

#include "harness/Harness.h"

namespace fs = std::filesystem;

namespace {

// A sysop's returning visit up to the command prompt: security 32000, the
// offer taken, the BBS name kept, the lottery already played today.
::testing::AssertionResult SysopAtPrompt(Session& s, const GameFolder& dir, const Launch& how)
{
    PlayerRecord me = NewPlayer("John Smith", "Flint", "Walrus", 7, 9);
    me.Guns = 3;
    LotteryMark(me) = 'X';
    WriteReturningWorld(dir, me);
    Dorinfo d;
    d.Security = "32000";
    WriteDorinfo(dir, d);
    auto passed = PassTitle(s, dir, how);
    if (!passed)
        return passed;
    auto offer = WaitText(s, Side::Caller, "Do you want to cheat? :-) (y/N): ");
    if (!offer)
        return offer;
    Type(s, Side::Caller, "y");
    auto name = WaitText(s, Side::Caller, "Enter a REAL name (Default=");
    if (!name)
        return name;
    Type(s, Side::Caller, "\r");
    return WaitRowText(s, Side::Caller, 13, "Your command:");
}

// A copy of a program in another folder, as a sysop would install it.
void CopyProgram(const std::string& from, const std::string& to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
}

struct TempFolder {
    TempFolder()
    {
        char tmpl[] = "/tmp/skav-bin-XXXXXX";
        Path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    std::string Path;
};

}  // namespace

// The editor is found beside the running game, or as SKAVEDIT.EXE in the
// game folder in any case; the sysop edits the own gold, guns and a ship,
// and the game shows and keeps them.
TEST(EditorFromGame, SysopEditsAndTheGameShowsTheChange)
{
    enum Where { BesideTheGame, InTheFolderAnyCase };
    for (Where where : {BesideTheGame, InTheFolderAnyCase}) {
        SCOPED_TRACE(where == BesideTheGame ? "beside skav" : "SkavEdit.Exe in the game folder");
        GameFolder dir;
        TempFolder bin;
        Launch how = CallerSkav({"/N"});
        if (where == InTheFolderAnyCase) {
            // The game alone elsewhere, the editor under a DOS name here.
            how.Program = bin.Path + "/skav";
            CopyProgram(SKAV_BINARY, how.Program);
            CopyProgram(SKAVEDIT_BINARY, dir.Path + "/SkavEdit.Exe");
        }
        Session s;
        ASSERT_TRUE(SysopAtPrompt(s, dir, how));
        EXPECT_TRUE(ScreenHas(s.Caller, "SKAVEDIT (Sysop utilities)")) << Describe(s);
        EXPECT_EQ(TextAt(s.Caller, 13, 47, 2), "3 ");

        Type(s, Side::Caller, "*");
        ASSERT_TRUE(WaitPasses(s, Side::Caller, 1));
        // The editor has the line: the caller sees its screen.
        EXPECT_EQ(ValueAt(s.Caller, 3, 16, 35), "Anne Bonny") << Describe(s);
        ASSERT_TRUE(EditorKeys(s, Side::Caller, ">"));
        EXPECT_EQ(ValueAt(s.Caller, 3, 16, 35), "John Smith") << Describe(s);
        ASSERT_TRUE(EditorKeys(s, Side::Caller, "o123456\r"));
        ASSERT_TRUE(EditorKeys(s, Side::Caller, "g9\r"));
        ASSERT_TRUE(EditorKeys(s, Side::Caller, "15\r\r\r\r"));
        size_t prompts = CountRaw(s.Caller, "Your command:");
        Type(s, Side::Caller, "q");
        ASSERT_TRUE(WaitText(s, Side::Caller, "Player data may have been changed. Save? y/N:"));
        Type(s, Side::Caller, "y");
        ASSERT_TRUE(WaitText(s, Side::Caller, "Treasure ship data may have been changed. Save? y/N:"));
        Type(s, Side::Caller, "y");

        // Back in the game: the frame again, with the new guns.
        ASSERT_TRUE(WaitUntil(s, [&] { return CountRaw(s.Caller, "Your command:") > prompts; },
                              "the game's prompt again"));
        ASSERT_TRUE(WaitRowText(s, Side::Caller, 13, "Your command:"));
        EXPECT_EQ(TextAt(s.Caller, 13, 47, 2), "9 ") << Describe(s);
        EXPECT_EQ(CountRaw(s.Caller, "SYSTEM ERROR"), 0u);
        // The local copy leaves on its own pty and may arrive after the
        // caller's prompt.
        EXPECT_TRUE(WaitUntil(s, [&] { return ScreenHas(s.Local, "Corsavant 2.10"); },
                              "the game's status line back on the local screen"));
        // The local keyboard is the game's again.
        ASSERT_NO_FATAL_FAILURE(Quit(s, Side::Local));

        std::vector<PlayerRecord> players = ReadPlayers(dir);
        ASSERT_EQ(players.size(), 2u);
        EXPECT_EQ(players[1].Gold, 123456.0);
        EXPECT_EQ(players[1].Guns, 9);
        std::string ships = ReadFileIn(dir, "SKAVSHIP.DAT");
        ASSERT_EQ(ships.size(), 70u);
        TreasureShip one;
        DecodeShip(reinterpret_cast<const uint8_t*>(ships.data()) + TreasureShipSize, one);
        EXPECT_EQ(one.XLoc, 5);
    }
}

TEST(EditorFromGame, MissingEditorIsASystemErrorAndPlayGoesOn)
{
    GameFolder dir;
    TempFolder bin;
    Launch how = CallerSkav({"/N"});
    how.Program = bin.Path + "/skav";
    CopyProgram(SKAV_BINARY, how.Program);
    // A file of the name that cannot be run counts as missing too.
    WriteFileIn(dir, "SKAVEDIT.EXE", "MZ not a program here");
    Session s;
    ASSERT_TRUE(SysopAtPrompt(s, dir, how));
    size_t prompts = CountRaw(s.Caller, "Your command:");
    Type(s, Side::Caller, "*");
    ASSERT_TRUE(WaitRaw(s, Side::Caller, "SYSTEM ERROR "));
    ASSERT_TRUE(WaitUntil(s, [&] { return CountRaw(s.Caller, "Your command:") > prompts; },
                          "the game's prompt again"));
    ASSERT_TRUE(WaitRowText(s, Side::Caller, 13, "Your command:"));
    EXPECT_EQ(TextAt(s.Caller, 13, 47, 2), "3 ") << Describe(s);
    ASSERT_NO_FATAL_FAILURE(Quit(s));
    EXPECT_EQ(ReadPlayers(dir)[1].Guns, 3);
}

// '*' is nothing for a caller who is not in sysop mode.
TEST(EditorFromGame, StarOutsideSysopModeDoesNothing)
{
    GameFolder dir;
    PlayerRecord me = NewPlayer("John Smith", "Flint", "Walrus", 7, 9);
    LotteryMark(me) = 'X';
    WriteReturningWorld(dir, me);
    Session s;
    ASSERT_TRUE(ReachPrompt(s, dir, "Your command:"));
    size_t prompts = CountRaw(s.Caller, "Your command:");
    Type(s, Side::Caller, "*");
    ASSERT_TRUE(WaitUntil(s, [&] { return CountRaw(s.Caller, "Your command:") > prompts; }, "the prompt again"));
    EXPECT_EQ(CountRaw(s.Caller, "SYSTEM ERROR"), 0u);
    EXPECT_EQ(CountRaw(s.Caller, "Skavedit"), 0u);
    Quit(s);
}
