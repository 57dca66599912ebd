// What a node killed in the middle of its work leaves for the next start:
// a new day it committed is finished, not run again; one it did not commit
// is run once; its temporary files are removed.
#include "harness/Harness.h"

#include <sys/stat.h>

namespace {

TEST(Nodes, TheStartAfterAKilledNewDayFinishesOrRerunsItOnceAndClearsLeftovers)
{
    struct Case {
        const char* what;
        bool committed;  // the killed node had renamed its new roster into place
    };
    for (const Case& c : {Case{"committed", true}, Case{"not committed", false}}) {
        GameFolder dir;
        PlayerRecord flint = NewPlayer("John Smith", "Flint", "Walrus", 7, 9);
        WriteReturningWorld(dir, flint);
        // The roster as the killed pass left it: refreshed when the pass was
        // committed, untouched when not; SKAV.DAY still names yesterday.
        std::vector<PlayerRecord> players = ReadPlayers(dir);
        for (PlayerRecord& p : players)
            p.DaysIdle = c.committed ? 1 : 0;
        WritePlayers(dir, players);
        WriteDayFile(dir, DayFile{2026, 12, 11, 5, 13, 13});
        struct stat st;
        ASSERT_EQ(stat(PathIn(dir, "SKAV.USR").c_str(), &st), 0);
        // The marker names the new roster's inode: this roster's when the
        // pass was committed, another one's when not.
        uint64_t inode = c.committed ? st.st_ino : st.st_ino + 1000;
        WriteFileIn(dir, ".SKAV.DAY.new",
                    std::to_string(st.st_dev) + " " + std::to_string(inode) + "\r\n" +
                        FormatDayFile(DayFile{2026, 12, 12, 6, 5, 6}));
        std::string staged(TreasureShipSize * ShipCount, '\0');
        for (int i = 0; i < ShipCount; i++) {
            uint8_t* e = reinterpret_cast<uint8_t*>(staged.data()) + i * TreasureShipSize;
            EncodeShip(TreasureShip{9, static_cast<int16_t>(i + 1), 0, 20}, e);
        }
        WriteFileIn(dir, ".SKAVSHIP.DAT.new", staged);
        for (const char* litter : {".SKAV.USR.5000001-0.tmp", ".SKAV.LOG.5000001-7.tmp", ".SKAVHIGH.ASC.5000017-2.tmp"})
            WriteFileIn(dir, litter, std::string(240, 'x'));
        WriteFileIn(dir, ".KEEP.ME.1-1.tmp", "not the game's");

        Session s;
        // Either way the day is new to the players: the lottery is offered.
        ASSERT_TRUE(ReachPrompt(s, dir, "Would you like to play the lottery? y/N:")) << c.what;
        Type(s, Side::Caller, "n");
        ASSERT_TRUE(WaitText(s, Side::Caller, "Your command:")) << c.what << Describe(s);
        Quit(s);
        EXPECT_EQ(s.ExitCode, 0) << c.what << Describe(s);

        // Anne did not play: her idle count shows how often the pass ran.
        players = ReadPlayers(dir);
        ASSERT_EQ(players.size(), 2u) << c.what;
        EXPECT_EQ(players[0].DaysIdle, 1) << c.what;
        std::vector<std::string> day = LinesIn(dir, "SKAV.DAY");
        ASSERT_EQ(day.size(), 6u) << c.what;
        EXPECT_EQ(day[2], "12") << c.what;
        std::vector<std::string> log = LinesIn(dir, "SKAV.LOG");
        EXPECT_EQ(std::count(log.begin(), log.end(), "**** Log entries for 12/12/2026 ****"), c.committed ? 0 : 1)
            << c.what;
        if (c.committed) {
            // The staged ships and the marker's Armada are the day's.
            EXPECT_EQ(day[4], "5") << c.what;
            EXPECT_EQ(day[5], "6") << c.what;
            EXPECT_EQ(ReadFileIn(dir, "SKAVSHIP.DAT").substr(0, staged.size()), staged) << c.what;
        }
        for (const char* gone : {".SKAV.DAY.new", ".SKAVSHIP.DAT.new", ".SKAV.USR.5000001-0.tmp",
                                 ".SKAV.LOG.5000001-7.tmp", ".SKAVHIGH.ASC.5000017-2.tmp"})
            EXPECT_FALSE(FileIn(dir, gone)) << c.what << ": " << gone;
        EXPECT_TRUE(FileIn(dir, ".KEEP.ME.1-1.tmp")) << c.what;
    }
}

}  // namespace
