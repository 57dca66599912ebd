// skavedit's player commands, read back from SKAV.USR: the fields with
// accepted, refused and empty entries, moving, finding, adding, deleting.
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "harness/Harness.h"
#include "platform/Platform.h"
#include "unit/lock_wait_util.h"

namespace {

std::vector<PlayerRecord> Roster(const std::vector<std::string>& names)
{
    std::vector<PlayerRecord> all;
    for (size_t i = 0; i < names.size(); i++)
        all.push_back(NewPlayer(names[i], "Alias" + std::to_string(i), "Ship" + std::to_string(i),
                                static_cast<int16_t>(i + 1), 2));
    return all;
}

std::string Shown(Session& s)
{
    return ValueAt(s.Local, 3, 16, 35);
}

std::string RecordNo(Session& s)
{
    return ValueAt(s.Local, 3, 70, 4);
}

}  // namespace

// Every field command: refused entries are asked again, amounts keep their
// value on an empty entry, and '+' writes the record where it stands.
TEST(EditorPlayer, FieldCommandsAcceptRefuseAndKeep)
{
    struct Case {
        std::string Keys;    // the command and its entries
        const char* Field;   // for the failure message
        std::function<bool(const PlayerRecord&)> Holds;
    };
    const Case cases[] = {
        {"g11\r-1\r\rx\r7\r", "Guns 0-10", [](const PlayerRecord& p) { return p.Guns == 7; }},
        {"c10\r", "Crew 10", [](const PlayerRecord& p) { return p.Crew == 10; }},
        {"x0\r14\r13\r", "XLoc 1-13", [](const PlayerRecord& p) { return p.XLoc == 13; }},
        {"y\r1\r", "YLoc 1", [](const PlayerRecord& p) { return p.YLoc == 1; }},
        {"t-1\r99\r", "TurnsLeft 0-99", [](const PlayerRecord& p) { return p.TurnsLeft == 99; }},
        {"d-1\r42\r", "DaysIdle 0-99", [](const PlayerRecord& p) { return p.DaysIdle == 42; }},
        {"o-1\rabc\r1e7\r9999999\r", "Gold below 10,000,000",
         [](const PlayerRecord& p) { return p.Gold == 9999999.0; }},
        {"b\r", "Buried kept on an empty entry", [](const PlayerRecord& p) { return p.Buried == 500.0; }},
        {"alOng joHN\r", "Alias proper-cased", [](const PlayerRecord& p) { return p.Alias.Str() == "Long John"; }},
        {"n\r", "ShipName emptied", [](const PlayerRecord& p) { return p.ShipName.Str().empty(); }},
        {"s", "Afloat toggled", [](const PlayerRecord& p) { return p.Afloat == 0; }},
        {"fxXa-" + std::string(12, ' '), "Flags: X only for x and X",
         [](const PlayerRecord& p) { return std::string(p.Flags.Ch, 16) == "XX--------------"; }},
    };
    GameFolder dir;
    std::vector<PlayerRecord> start = Roster({"Anne Bonny", "Mary Read"});
    start[0].Flags.Len = 2;  // the length byte stays as it was
    WriteEditorWorld(dir, start);
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
    for (const Case& c : cases)
        ASSERT_TRUE(EditorKeys(s, Side::Local, c.Keys)) << c.Field;
    EXPECT_EQ(ReadFileIn(dir, "SKAV.USR").size(), 240u);
    EXPECT_EQ(ReadPlayers(dir)[0].Guns, 5) << "nothing is written before '+'";
    ASSERT_TRUE(EditorKeys(s, Side::Local, "+"));
    std::vector<PlayerRecord> after = ReadPlayers(dir);
    ASSERT_EQ(after.size(), 2u);
    for (const Case& c : cases)
        EXPECT_TRUE(c.Holds(after[0])) << c.Field << "\n" << Describe(s);
    EXPECT_EQ(after[0].Flags.Len, 2);
    EXPECT_EQ(after[0].RealName.Str(), "Anne Bonny");
    // The other record is untouched, and the screen shows what the file has.
    EXPECT_EQ(after[1].Guns, start[1].Guns);
    EXPECT_EQ(ValueAt(s.Local, 5, 57, 12), "9999999");
    EXPECT_EQ(ValueAt(s.Local, 7, 16, 16), "XX--------------");
    EXPECT_EQ(ValueAt(s.Local, 5, 27, 9), "SUNK");
    EditorQuit(s, Side::Local);
}

// A refused number leaves the field blank and asks again at the same place.
TEST(EditorPlayer, RefusedNumberIsAskedAgainInPlace)
{
    GameFolder dir;
    WriteEditorWorld(dir, Roster({"Anne Bonny", "Mary Read"}));
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
    size_t blanks = CountRaw(s.Local, "\x1b[5;16H");
    Type(s, Side::Local, "g11\r");
    // Asked a first and a second time at (5, 16).
    ASSERT_TRUE(WaitUntil(s, [&] { return CountRaw(s.Local, "\x1b[5;16H") >= blanks + 2; }, "the second question"));
    EXPECT_EQ(ValueAt(s.Local, 5, 16, 2), "");
    EXPECT_EQ(CursorRow(s.Local), 5);
    EXPECT_EQ(CursorCol(s.Local), 16);
    ASSERT_TRUE(EditorKeys(s, Side::Local, "3\r"));
    EXPECT_EQ(ValueAt(s.Local, 5, 16, 2), "3");
    EditorQuit(s, Side::Local, {"n"});
    EXPECT_EQ(ReadPlayers(dir)[0].Guns, 5);
}

// '<' and '>' wrap around the file and ask first about unsaved changes.
TEST(EditorPlayer, StepsWrapAndAskTheShortSaveQuestion)
{
    struct Case {
        const char* Answer;
        bool Saved;
    };
    const Case cases[] = {{"y", true}, {"Y", true}, {"n", false}, {"x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Answer);
        GameFolder dir;
        WriteEditorWorld(dir, Roster({"Anne Bonny", "Jack Rackham", "Mary Read"}));
        Session s;
        ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
        ASSERT_TRUE(EditorKeys(s, Side::Local, "<"));
        EXPECT_EQ(Shown(s), "Mary Read");
        EXPECT_EQ(RecordNo(s), "3");
        ASSERT_TRUE(EditorKeys(s, Side::Local, ">"));
        EXPECT_EQ(Shown(s), "Anne Bonny");
        ASSERT_TRUE(EditorKeys(s, Side::Local, "g9\r"));
        Type(s, Side::Local, ">");
        ASSERT_TRUE(WaitRowText(s, Side::Local, 22, "  Player data may have been changed. Save? y/N:"));
        ASSERT_TRUE(EditorKeys(s, Side::Local, c.Answer));
        // The question is rubbed out and the next record shown.
        EXPECT_EQ(RowText(s.Local, 22), "") << Describe(s);
        EXPECT_EQ(Shown(s), "Jack Rackham");
        EXPECT_EQ(ReadPlayers(dir)[0].Guns, c.Saved ? 9 : 5);
        // Answered either way, nothing is left to ask at the end.
        EditorQuit(s, Side::Local);
    }
}

TEST(EditorPlayer, GoToRecordNumber)
{
    GameFolder dir;
    WriteEditorWorld(dir, Roster({"Anne Bonny", "Jack Rackham", "Mary Read"}));
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
    ASSERT_TRUE(EditorKeys(s, Side::Local, "p0\r"));
    EXPECT_EQ(Shown(s), "Mary Read") << "0 shows the last record";
    ASSERT_TRUE(EditorKeys(s, Side::Local, "p4\r-1\rx\r\r2\r"));
    EXPECT_EQ(Shown(s), "Jack Rackham");
    EXPECT_EQ(RecordNo(s), "2");
    ASSERT_TRUE(EditorKeys(s, Side::Local, "p1\r"));
    EXPECT_EQ(Shown(s), "Anne Bonny");
    EditorQuit(s, Side::Local);
}

// A roster of more than 999 players: 'P' takes as many digits as the last
// record number has.
TEST(EditorPlayer, GoToRecordBeyond999)
{
    GameFolder dir;
    std::vector<std::string> names;
    for (int i = 1; i <= 1200; i++)
        names.push_back("Player " + std::to_string(i));
    WriteEditorWorld(dir, Roster(names));
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
    ASSERT_TRUE(EditorKeys(s, Side::Local, "p1201\r1150\r"));
    EXPECT_EQ(Shown(s), "Player 1150");
    EXPECT_EQ(RecordNo(s), "1150");
    EditorQuit(s, Side::Local);
}

// 'U': the last record of the name wins; without a match the shown record is
// read again and its unsaved edits are gone.
TEST(EditorPlayer, FindByNameLastMatchWins)
{
    GameFolder dir;
    WriteEditorWorld(dir, Roster({"Anne Bonny", "Jack Rackham", "Mary Read", "Charles Vane", "Jack Rackham"}));
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
    ASSERT_TRUE(EditorKeys(s, Side::Local, "ujack rACKHAM\r"));
    EXPECT_EQ(Shown(s), "Jack Rackham");
    EXPECT_EQ(RecordNo(s), "5");
    ASSERT_TRUE(EditorKeys(s, Side::Local, "g9\r"));
    EXPECT_EQ(ValueAt(s.Local, 5, 16, 2), "9");
    ASSERT_TRUE(EditorKeys(s, Side::Local, "uNobody\r"));
    EXPECT_EQ(RecordNo(s), "5");
    EXPECT_EQ(ValueAt(s.Local, 5, 16, 2), "5") << "the edit is dropped";
    ASSERT_TRUE(EditorKeys(s, Side::Local, "umary read\r"));
    EXPECT_EQ(RecordNo(s), "3");
    // 'U' leaves PlayerChanged as it was: the question at the end is about
    // the record shown then, and 'n' writes nothing.
    EditorQuit(s, Side::Local, {"n"});
    EXPECT_EQ(ReadPlayers(dir)[4].Guns, 5);
}

TEST(EditorPlayer, AddPlayerWithTheNewPlayerValues)
{
    GameFolder dir;
    WriteEditorWorld(dir, Roster({"Anne Bonny", "Mary Read"}));
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
    ASSERT_TRUE(EditorKeys(s, Side::Local, "&\r"));
    EXPECT_EQ(ReadPlayers(dir).size(), 2u) << "an empty name adds nothing";
    EXPECT_EQ(Shown(s), "Anne Bonny");
    ASSERT_TRUE(EditorKeys(s, Side::Local, "&mary READ\r"));
    std::vector<PlayerRecord> all = ReadPlayers(dir);
    ASSERT_EQ(all.size(), 3u) << "a name already there is added again";
    const PlayerRecord& p = all[2];
    EXPECT_EQ(p.RealName.Str(), "Mary Read");
    EXPECT_EQ(p.Alias.Str(), "None");
    EXPECT_EQ(p.ShipName.Str(), "None");
    EXPECT_EQ(p.Guns, 5);
    EXPECT_EQ(p.Crew, 5);
    EXPECT_EQ(p.XLoc, 1);
    EXPECT_EQ(p.YLoc, 1);
    EXPECT_EQ(p.TurnsLeft, 20);
    EXPECT_EQ(p.DaysIdle, 0);
    EXPECT_EQ(p.Gold, 500.0);
    EXPECT_EQ(p.Buried, 500.0);
    EXPECT_EQ(p.Afloat, 1);
    EXPECT_EQ(p.Flags.Str(), "X---------------");
    EXPECT_EQ(RecordNo(s), "3");
    EXPECT_EQ(Shown(s), "Mary Read");
    EditorQuit(s, Side::Local);
}

TEST(EditorPlayer, DeleteRemovesEveryRecordOfTheNameOrIsRefused)
{
    struct Case {
        std::vector<std::string> Names;
        const char* Goto;      // keys to reach the player
        const char* Answer;
        std::vector<std::string> After;
        bool Refused;
    };
    const Case cases[] = {
        {{"Anne Bonny", "Jack Rackham", "Mary Read", "Jack Rackham"}, "p2\r", "n",
         {"Anne Bonny", "Jack Rackham", "Mary Read", "Jack Rackham"}, false},
        {{"Anne Bonny", "Jack Rackham", "Mary Read", "Jack Rackham"}, "p2\r", "y",
         {"Anne Bonny", "Mary Read"}, false},
        {{"Anne Bonny", "Jack Rackham"}, "", "Y", {"Jack Rackham"}, false},
        {{"Anne Bonny"}, "", "y", {"Anne Bonny"}, true},
        {{"Anne Bonny", "Anne Bonny"}, "", "y", {"Anne Bonny", "Anne Bonny"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Names.size());
        SCOPED_TRACE(c.Answer);
        GameFolder dir;
        WriteEditorWorld(dir, Roster(c.Names));
        std::string before = ReadFileIn(dir, "SKAV.USR");
        Session s;
        ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
        if (*c.Goto) {
            ASSERT_TRUE(EditorKeys(s, Side::Local, c.Goto));
        }
        Type(s, Side::Local, "*");
        ASSERT_TRUE(WaitText(s, Side::Local, "DELETE PLAYER! Are you sure? y/N:"));
        EXPECT_EQ(TextAt(s.Local, 20, 23, 33), "DELETE PLAYER! Are you sure? y/N:") << Describe(s);
        EXPECT_EQ(CellAt(s.Local, 20, 23).Bg, 4);
        EXPECT_TRUE(CellAt(s.Local, 20, 23).Blink);
        Type(s, Side::Local, c.Answer);
        if (c.Refused) {
            ASSERT_TRUE(WaitText(s, Side::Local, "One record must remain in the file!"));
        }
        ASSERT_TRUE(WaitPasses(s, Side::Local, EditorPasses(s, Side::Local) + 1));
        std::vector<PlayerRecord> all = ReadPlayers(dir);
        std::vector<std::string> names;
        for (const PlayerRecord& p : all)
            names.push_back(p.RealName.Str());
        EXPECT_EQ(names, c.After);
        if (c.After.size() == c.Names.size()) {
            EXPECT_EQ(ReadFileIn(dir, "SKAV.USR"), before);
        } else {
            EXPECT_EQ(RecordNo(s), "1");
        }
        // Row 20 has its credit line back; no temporary roster is left.
        EXPECT_EQ(TextAt(s.Local, 20, 23, 36), "   Skavedit by the Corsavant crew   ") << Describe(s);
        EXPECT_FALSE(FileIn(dir, "SKAV.$$$"));
        EditorQuit(s, Side::Local);
    }
}

// An empty roster: the editor starts with an empty record and says so; only
// '&', 'U', 'K' and 'Q' act until there is a record.
TEST(EditorPlayer, EmptyRosterWaitsForAPlayer)
{
    GameFolder dir;
    WriteEditorWorld(dir, {});
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
    EXPECT_EQ(TextAt(s.Local, 20, 23, 35), "SKAV.USR is empty: & adds a player ") << Describe(s);
    EXPECT_EQ(Shown(s), "");
    for (const char* k : {"g", "*", "+", ">", "p", "s", "o", "f"})
        ASSERT_TRUE(EditorKeys(s, Side::Local, k)) << k;
    ASSERT_TRUE(EditorKeys(s, Side::Local, "uAnne\r"));
    EXPECT_EQ(ReadFileIn(dir, "SKAV.USR"), "");
    ASSERT_TRUE(EditorKeys(s, Side::Local, "&anne bonny\r"));
    EXPECT_EQ(Shown(s), "Anne Bonny");
    EXPECT_EQ(RecordNo(s), "1");
    EXPECT_EQ(TextAt(s.Local, 20, 23, 36), "   Skavedit by the Corsavant crew   ") << Describe(s);
    ASSERT_TRUE(EditorKeys(s, Side::Local, "g3\r"));
    EditorQuit(s, Side::Local, {"y"});
    std::vector<PlayerRecord> all = ReadPlayers(dir);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].Guns, 3);
}

// A node compacts the roster while the sysop edits: the record is written
// where its name now stands, never over another player.
TEST(EditorPlayer, SaveFollowsTheNameWhenTheRosterMoved)
{
    GameFolder dir;
    std::vector<PlayerRecord> start = Roster({"Anne Bonny", "Jack Rackham", "Mary Read"});
    WriteEditorWorld(dir, start);
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
    ASSERT_TRUE(EditorKeys(s, Side::Local, "p3\r"));
    ASSERT_TRUE(EditorKeys(s, Side::Local, "g9\r"));
    // Another node removes Anne Bonny: Mary Read moves to record 2.
    WritePlayers(dir, {start[1], start[2]});
    ASSERT_TRUE(EditorKeys(s, Side::Local, "+"));
    std::vector<PlayerRecord> all = ReadPlayers(dir);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].RealName.Str(), "Jack Rackham");
    EXPECT_EQ(all[0].Guns, 5);
    EXPECT_EQ(all[1].RealName.Str(), "Mary Read");
    EXPECT_EQ(all[1].Guns, 9);
    EXPECT_EQ(RecordNo(s), "2");
    EditorQuit(s, Side::Local);
}


// The editor writes under the lock the nodes share: while a node holds it
// (here compacting the roster), '+' waits, and then writes by name where the
// record has gone.
TEST(EditorPlayer, WritesWaitForTheSharedLock)
{
    GameFolder dir;
    std::vector<PlayerRecord> start = Roster({"Anne Bonny", "Jack Rackham", "Mary Read"});
    WriteEditorWorld(dir, start);
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
    ASSERT_TRUE(EditorKeys(s, Side::Local, "p3\r"));
    ASSERT_TRUE(EditorKeys(s, Side::Local, "g9\r"));
    std::string lockFile = PathIn(dir, "SKAV.LCK");
    int fd = LockFileOpen(lockFile);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(LockByte(fd, 0, 0));
    Type(s, Side::Local, "+");
    ASSERT_TRUE(WaitUntil(s, [&] { return SomeoneWaitsForLock(lockFile); }, "the editor waiting for the lock"));
    // The node's compaction: Anne Bonny goes, Mary Read moves up.
    WritePlayers(dir, {start[1], start[2]});
    ASSERT_TRUE(UnlockByte(fd, 0));
    close(fd);
    ASSERT_TRUE(WaitPasses(s, Side::Local, EditorPasses(s, Side::Local) + 1));
    std::vector<PlayerRecord> all = ReadPlayers(dir);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Guns, 5);
    EXPECT_EQ(all[1].RealName.Str(), "Mary Read");
    EXPECT_EQ(all[1].Guns, 9);
    EditorQuit(s, Side::Local);
}
