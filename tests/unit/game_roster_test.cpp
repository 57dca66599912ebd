// The roster: finding the caller, the new-player dialogue, and checked
// writes of a record whose number may have gone stale.
#include "unit/game_fixture.h"

namespace {

TEST(FindPlayer, FirstMatchingRecordWins)
{
    GameFolder folder;
    FreshGame();
    std::vector<PlayerRecord> all;
    for (int i = 0; i < 9; i++)
        all.push_back(MakePlayer("P" + std::to_string(i), "A" + std::to_string(i), "S" + std::to_string(i)));
    all[3] = MakePlayer("John Smith", "Three", "Third");
    all[7] = MakePlayer("John Smith", "Seven", "Seventh");
    WriteRoster(all);
    FindPlayer();
    EXPECT_EQ(Game.RecordNo, 3);
    EXPECT_EQ(Game.Player.Alias.Str(), "Three");
}

TEST(CreatePlayer, NewPlayerDialogue)
{
    GameFolder folder;
    FreshGame();
    Game.Config.TurnsPerDay = 12;
    Game.Config.NewPlayerFlags = "X---------------";
    WriteRoster({MakePlayer("Other", "Hook", "Jolly Roger")});
    // A taken alias typed in another case, an empty line, a name with a
    // control character, then good answers.
    FakeTypeLocal("hook\r\rbad\x07name\rsilver\rjolly roger\rthe black pearl\r");
    FindPlayer();
    EXPECT_EQ(Game.RecordNo, 1);
    const PlayerRecord& p = Game.Player;
    EXPECT_EQ(p.RealName.Str(), "John Smith");
    EXPECT_EQ(p.Alias.Str(), "Silver");
    EXPECT_EQ(p.ShipName.Str(), "Black Pearl");
    EXPECT_EQ(p.TurnsLeft, 12);
    EXPECT_EQ(AnsiMark(p), 'X');
    EXPECT_EQ(p.Gold, 500);
    EXPECT_EQ(p.Buried, 500);
    EXPECT_EQ(p.Guns, 5);
    EXPECT_EQ(p.Crew, 5);
    EXPECT_EQ(p.Afloat, 1);
    EXPECT_GE(p.XLoc, 1);
    EXPECT_LE(p.XLoc, 5);
    EXPECT_GE(p.YLoc, 1);
    EXPECT_LE(p.YLoc, 5);
    std::vector<PlayerRecord> all = ReadRoster();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].Alias.Str(), "Silver");
    EXPECT_NE(Fake.Screen.find("Hey! That name has already been taken, mate!"), std::string::npos);
    EXPECT_NE(Fake.Screen.find("Argh! Shiver me timbers,mate! That name be already taken!"), std::string::npos);
    EXPECT_NE(ReadFileText("SKAV.LOG").find("10:00 - NEW PLAYER => Silver of The Black Pearl\r\n"),
              std::string::npos);
}

TEST(CreatePlayer, ShipNamedTheAloneKeepsIt)
{
    GameFolder folder;
    FreshGame();
    OpenRoster();
    FakeTypeLocal("flint\rthe\r");
    FindPlayer();
    EXPECT_EQ(Game.Player.ShipName.Str(), "The");
}

TEST(WritePlayerChecked, StaleRecordNumbers)
{
    GameFolder folder;
    FreshGame();
    PlayerRecord me = MakePlayer("John Smith", "Me", "Mine");
    PlayerRecord a = MakePlayer("A", "Aa", "Ship A"), b = MakePlayer("B", "Bb", "Ship B");

    // The record is still where it was.
    WriteRoster({a, me, b});
    int32_t no = 1;
    me.Gold = 1234;
    WritePlayerChecked(no, me);
    EXPECT_EQ(no, 1);
    EXPECT_EQ(ReadRoster()[1].Gold, 1234);

    // Another node removed record 0: the caller moved up one.
    WriteRoster({me, b});
    no = 1;
    me.Gold = 99;
    WritePlayerChecked(no, me);
    EXPECT_EQ(no, 0);
    std::vector<PlayerRecord> all = ReadRoster();
    EXPECT_EQ(all[0].Gold, 99);
    EXPECT_EQ(all[1].RealName.Str(), "B");

    // The record is gone, and the number lies beyond the end.
    WriteRoster({a});
    no = 5;
    WritePlayerChecked(no, me);
    EXPECT_EQ(no, 1);
    all = ReadRoster();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].RealName.Str(), "A");
    EXPECT_EQ(all[1].RealName.Str(), "John Smith");
}

TEST(SavePlayer, RecreatesADeletedRoster)
{
    GameFolder folder;
    FreshGame();
    Game.Player = MakePlayer("John Smith", "Me", "Mine");
    Game.RecordNo = 4;
    SavePlayer();
    EXPECT_EQ(Game.RecordNo, 0);
    EXPECT_EQ(ReadRoster().size(), 1u);
}

}  // namespace
