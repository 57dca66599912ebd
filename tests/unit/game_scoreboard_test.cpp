// The score board: the ranking, the bulletin to the byte, the champion
// banner file and the question at the end of the visit.
#include "game_test_util.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "records/Records.h"

namespace {

// One roster entry for these tests; the board ranks a captain by Gold plus Buried, so Hook below
// scores 1000 and Blackbeard 700 + 300 = 1000.
struct Captain {
    std::string Alias;
    double Gold, Buried;
};

// Only the alias and the two sums vary; the real and ship names are built from the alias, and
// crew, guns, the afloat value and the 16 flags are fixed, so every captain differs from the
// others only in what the board reads.
PlayerRecord CaptainRecord(const Captain& c)
{
    PlayerRecord r;
    r.RealName.Set("Real " + c.Alias);
    r.Alias.Set(c.Alias);
    r.ShipName.Set("Ship " + c.Alias);
    r.Gold = c.Gold;
    r.Buried = c.Buried;
    r.Crew = 5;
    r.Guns = 5;
    r.Afloat = 1;
    r.Flags.Set("----------------");
    return r;
}

// Writes the roster; the caller is record 0 and is loaded as the current
// player.
void MakeRoster(const std::vector<Captain>& captains)
{
    // Appended one by one, so roster order is the order of the vector, and that order breaks ties
    // on the board.
    for (const Captain& c : captains)
        RosterAppend(RosterFileName, CaptainRecord(c));
    // The caller is record 0, and ScoreBoard writes Game.Player back over it before ranking; tests
    // can change the caller's gold in memory only after this read.
    Game.RecordNo = 0;
    RosterRead(RosterFileName, 0, Game.Player);
    Game.HaveRecord = true;
}

// The bulletin's frame, indented 20 columns; Top is five lines, so places start on line index 5 of
// the file.
const std::string Sep = "                    ======--------------------------======";
const std::string Top = Sep + "\r\n"
                        "                    >>>   Top Ten Corsavant Captains   <<<\r\n" +
                        Sep + "\r\n"
                        "                    #    Captain's Name        Score\r\n"
                        "                    --- ---------------------  -----------\r\n";
const std::string LastMonth = "                     ///     High Score Last Month    \\\\\\\r\n";
const std::string NoneName = "                    <<<               None             >>>";
const std::string NoneScore = "                     \\\\\\               $0             ///";
const std::string Bottom = Sep + "\r\n                    Press <RETURN> to continue...\x01\r\n \r\n";

// The aliases listed in the bulletin, best first.
std::vector<std::string> Listed()
{
    // Each place line has 20 blanks plus a five-character number field ("1.   " or "10.  "), so
    // the 20-column alias starts at column 25; the dots that pad it are stripped, and the Sep line
    // ends the list.
    std::vector<std::string> lines = SplitTextLines(ReadFileText("SKAVHIGH.ASC"));
    std::vector<std::string> aliases;
    for (size_t i = 5; i < lines.size() && lines[i] != Sep; i++) {
        std::string name = lines[i].substr(25, 20);
        name.erase(name.find_last_not_of('.') + 1);
        aliases.push_back(name);
    }
    return aliases;
}

// Each test gets its own GameFolder and a caller started with graphics mode 1, the ANSI case in
// YesListsTheBulletinUpToThePrompt.
class GameScoreBoard : public testing::Test {
protected:
    GameFolder Dir;
    void SetUp() override { StartCaller(1); }
};

TEST_F(GameScoreBoard, BulletinByteForByte)
{
    // Hook, the caller, scores 999.5 + 500 = 1499.5, shown as 1500; 1234.5 shows as 1235 and 1.5 +
    // 1 shows as 3, so halves go up. Kidd's 0.25 is above zero and listed as 0, while Zero (0) and
    // Sunk (-50) are left out. Blackbeard and Anne tie at 1000 and keep roster order; a 20-letter
    // alias gets no dots.
    MakeRoster({
        {"Hook", 500, 500},
        {"Blackbeard", 700, 300},
        {"Zero", 0, 0},
        {"Sunk", -100, 50},
        {"Abcdefghijklmnopqrst", 1234.5, 0},
        {"Mary", 1.5, 1},
        {"Kidd", 0.25, 0},
        {"Anne", 700, 300},
    });
    // The caller's gold in memory is what counts: the record is written
    // back first.
    Game.Player.Gold = 999.5;
    // Declining the question writes the bulletin without showing it.
    ScriptKeys({"n"});
    ScoreBoard();
    EXPECT_EQ(ReadFileText("SKAVHIGH.ASC"),
              Top +
              "                    1.   Hook................  1500\r\n"
              "                    2.   Abcdefghijklmnopqrst  1235\r\n"
              "                    3.   Blackbeard..........  1000\r\n"
              "                    4.   Anne................  1000\r\n"
              "                    5.   Mary................   3\r\n"
              "                    6.   Kidd................   0\r\n" +
              Sep + "\r\n" + LastMonth + NoneName + "\r\n" + NoneScore + "\r\n" + Bottom);
    // In a fresh folder no champion file exists, so one is written with the two None lines that
    // also follow LastMonth in the bulletin.
    EXPECT_EQ(ReadFileText("SKAVKING.SCO"), NoneName + "\r\n" + NoneScore + "\r\n");
    EXPECT_EQ(NoneName.size(), 58u);
    EXPECT_EQ(NoneScore.size(), 57u);
    // Record 0 on disk now carries the in-memory gold.
    PlayerRecord back;
    RosterRead(RosterFileName, 0, back);
    EXPECT_EQ(back.Gold, 999.5);
}

TEST_F(GameScoreBoard, TenPlacesAndTies)
{
    // many gives n captains stem1..stemn at one score; plus copies a roster and adds one captain.
    auto many = [](int n, double score, const std::string& stem) {
        std::vector<Captain> v;
        for (int i = 1; i <= n; i++)
            v.push_back({stem + std::to_string(i), score, 0});
        return v;
    };
    auto plus = [](std::vector<Captain> v, const Captain& c) {
        v.push_back(c);
        return v;
    };
    struct Case { std::string name; std::vector<Captain> roster; std::vector<std::string> listed; };
    // Scores 10, 20, 10, 20, 30 rank E, then B before D, then A before C. Eleven equal captains
    // drop P11; Q at 200 goes first and pushes P10 off. C's 0 - 0.5 and A's 0 both stay off the
    // board.
    const Case cases[] = {
        {"ties in roster order", {{"A", 10, 0}, {"B", 20, 0}, {"C", 5, 5}, {"D", 0, 20}, {"E", 30, 0}},
         {"E", "B", "D", "A", "C"}},
        {"eleven equal", many(11, 100, "P"), {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10"}},
        {"a better twelfth", plus(many(11, 100, "P"), {"Q", 150, 50}),
         {"Q", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9"}},
        {"twelve rising", {{"S1", 1, 0}, {"S2", 2, 0}, {"S3", 3, 0}, {"S4", 4, 0}, {"S5", 5, 0}, {"S6", 6, 0},
                           {"S7", 7, 0}, {"S8", 8, 0}, {"S9", 9, 0}, {"S10", 10, 0}, {"S11", 11, 0}, {"S12", 12, 0}},
         {"S12", "S11", "S10", "S9", "S8", "S7", "S6", "S5", "S4", "S3"}},
        {"nobody above zero", {{"A", 0, 0}, {"B", -5, 0}, {"C", 0, -0.5}}, {}},
    };
    for (const Case& c : cases) {
        // MakeRoster only appends, so each case starts with no roster file and a newly started
        // caller.
        std::remove("SKAV.USR");
        StartCaller(1);
        MakeRoster(c.roster);
        ScriptKeys({"n"});
        ScoreBoard();
        EXPECT_EQ(Listed(), c.listed) << c.name;
    }
}

TEST_F(GameScoreBoard, PlaceTenAndTheAliasColumns)
{
    std::vector<Captain> roster;
    for (int i = 1; i <= 10; i++)
        roster.push_back({std::string(static_cast<size_t>(i) * 2, static_cast<char>('A' + i)), 1000.0 - i, 0});
    MakeRoster(roster);
    ScriptKeys({"n"});
    ScoreBoard();
    std::vector<std::string> lines = SplitTextLines(ReadFileText("SKAVHIGH.ASC"));
    ASSERT_GE(lines.size(), 16u);
    EXPECT_EQ(lines[5], "                    1.   BB..................  999");
    EXPECT_EQ(lines[13], "                    9.   JJJJJJJJJJJJJJJJJJ..  991");
    // "10." takes one more column than "9.", yet the alias still starts at column 25, and the list
    // stops at ten with Sep right after.
    EXPECT_EQ(lines[14], "                    10.  KKKKKKKKKKKKKKKKKKKK  990");
    EXPECT_EQ(lines[15], Sep);
}

// Equal scores in roster order, the ten best above zero: what a stable sort
// gives, over rosters with many ties.
TEST_F(GameScoreBoard, RankingMatchesAStableSort)
{
    // The last seeds give rosters longer than the block the roster is read
    // in, so places are taken from several blocks; seeds 25 to 28 give
    // rosters in rising and falling order of wealth, with and without ties.
    for (unsigned seed = 1; seed <= 28; seed++) {
        std::mt19937 gen(seed);
        std::vector<Captain> roster;
        // Seeds 1 to 20 give 1 to 40 captains, the rest 1025 to 2524; gold is one of -100, 0, 100,
        // 200, 300, which makes ties common.
        int n = seed <= 20 ? 1 + static_cast<int>(gen() % 40) : 1025 + static_cast<int>(gen() % 1500);
        for (int i = 0; i < n; i++) {
            double gold = static_cast<double>(gen() % 5) * 100 - 100;
            if (seed == 25 || seed == 26)
                gold = seed == 25 ? i : n - i;
            else if (seed == 27 || seed == 28)
                gold = seed == 27 ? i / 7 : (n - i) / 7;
            roster.push_back({"C" + std::to_string(i), gold, 0});
        }
        std::vector<Captain> sorted = roster;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Captain& a, const Captain& b) { return a.Gold > b.Gold; });
        // The expectation is the stable sort's first ten captains above zero.
        std::vector<std::string> expected;
        for (const Captain& c : sorted)
            if (c.Gold > 0 && expected.size() < 10)
                expected.push_back(c.Alias);

        // Each seed starts from no roster file, since MakeRoster appends.
        std::remove("SKAV.USR");
        StartCaller(1);
        MakeRoster(roster);
        ScriptKeys({"n"});
        ScoreBoard();
        EXPECT_EQ(Listed(), expected) << "seed " << seed;
    }
}

// The ten best of a long roster sit on both sides of the places where the
// roster is read in a new block; each keeps its own alias.
TEST_F(GameScoreBoard, PlacesFromEveryPartOfALongRoster)
{
    std::vector<Captain> roster;
    for (int i = 0; i < 2100; i++)
        roster.push_back({"C" + std::to_string(i), 1, 0});
    // Each chosen captain scores 1000 - k, so the board must list them in exactly this order,
    // above the 2090 others at 1.
    const std::vector<int> best = {2047, 2048, 0, 1023, 1024, 1025, 255, 256, 257, 2099};
    std::vector<std::string> expected;
    for (size_t k = 0; k < best.size(); k++) {
        roster[static_cast<size_t>(best[k])].Gold = 1000 - static_cast<double>(k);
        expected.push_back("C" + std::to_string(best[k]));
    }
    StartCaller(1);
    MakeRoster(roster);
    ScriptKeys({"n"});
    ScoreBoard();
    EXPECT_EQ(Listed(), expected);
}

// The bulletin goes out to callers by the BBS as well: an alias with
// control characters in it is written with question marks.
TEST_F(GameScoreBoard, ControlCharactersInAliasesStayOutOfTheBulletin)
{
    // The alias is 8 characters, so 12 dots pad it; "y" shows the bulletin, and "\r" answers the
    // pause after it.
    MakeRoster({{"Hook", 10, 0}, {"Ev\x1b[2Jil", 20, 0}});
    ScriptKeys({"y", "\r"});
    ScoreBoard();
    std::string bulletin = ReadFileText("SKAVHIGH.ASC");
    EXPECT_NE(bulletin.find("1.   Ev?[2Jil" + std::string(12, '.') + "  20\r\n"), std::string::npos) << bulletin;
    // No escape byte is left anywhere in the file, not only in the alias's place line.
    EXPECT_EQ(bulletin.find('\x1b'), std::string::npos);
    EXPECT_EQ(Fake.LineOut.find("\x1b[2J" "il"), std::string::npos);
}

TEST_F(GameScoreBoard, AnExistingChampionFileIsUsedUnchanged)
{
    // Three lines, of which only the first two are copied into the bulletin after LastMonth; the
    // file itself keeps all three.
    const std::string king = "  <<< Old Salt >>>\r\n  \\\\\\ $12345 ///\r\nthird line\r\n";
    WriteFileText("skavking.sco", king);
    MakeRoster({{"Hook", 10, 0}});
    ScriptKeys({"n"});
    ScoreBoard();
    EXPECT_EQ(ReadFileText("skavking.sco"), king);
    EXPECT_EQ(ReadFileText("SKAVHIGH.ASC"),
              Top + "                    1.   Hook................  10\r\n" + Sep + "\r\n" + LastMonth +
                  "  <<< Old Salt >>>\r\n  \\\\\\ $12345 ///\r\n" + Bottom);
}

TEST_F(GameScoreBoard, TheBulletinGoesUnderItsConfiguredName)
{
    // With a configured name the bulletin goes there, and SKAVHIGH.ASC reads empty.
    Game.HighScoreName = "TOPTEN.TXT";
    MakeRoster({{"Hook", 10, 0}});
    ScriptKeys({"n"});
    ScoreBoard();
    EXPECT_NE(ReadFileText("TOPTEN.TXT").find("Hook....."), std::string::npos);
    EXPECT_EQ(ReadFileText("SKAVHIGH.ASC"), "");
}

TEST_F(GameScoreBoard, AnythingButYJustClearsTheScreen)
{
    // The question is placed at row 15, column 3; any answer but y or Y is followed directly by
    // the white-on-black clear and nothing more.
    const std::string question = "\x1b[15;3H\x1b[0;1;36;46m   Want to see the high score list? (y/N) ";
    const std::string clear = "\x1b[0;1;37;40m\x1b[2J";
    for (const char* key : {"n", "N", "\r", " ", "x"}) {
        std::remove("SKAV.USR");
        StartCaller(1);
        MakeRoster({{"Hook", 10, 0}});
        ScriptKeys({key});
        ScoreBoard();
        const std::string& out = Fake.LineOut;
        ASSERT_GE(out.size(), question.size() + clear.size());
        EXPECT_EQ(out.substr(out.size() - question.size() - clear.size()), question + clear) << int(key[0]);
        // Overrun false means ScoreBoard read no key beyond the one scripted.
        EXPECT_FALSE(Script.Overrun);
    }
}

TEST_F(GameScoreBoard, YesListsTheBulletinUpToThePrompt)
{
    struct Case { uint8_t graphics; std::string key, start, yellow, grey, cyan; };
    // In ANSI mode the listing opens with a clear and is coloured yellow, then grey for the indent
    // and cyan for the pause. Without graphics, a form feed and CRLF open it and no colour is
    // sent.
    const Case cases[] = {
        {1, "y", "\x1b[0;1;37;40m\x1b[2J", "\x1b[0;1;33;40m", "\x1b[0;0;37;40m", "\x1b[0;1;36;40m"},
        {0, "Y", "\x0c\r\n", "", "", ""},
    };
    for (const Case& c : cases) {
        std::remove("SKAV.USR");
        StartCaller(c.graphics);
        MakeRoster({{"Hook", 10, 0}, {"Anne", 5, 0}});
        ScriptKeys({c.key, "\r"});
        ScoreBoard();
        // The bulletin up to its closing Sep line, without Bottom's prompt line; the screen ends
        // in the 20-blank indent and PauseText instead.
        std::string listing = Top +
                              "                    1.   Hook................  10\r\n"
                              "                    2.   Anne................   5\r\n" +
                              Sep + "\r\n" + LastMonth + NoneName + "\r\n" + NoneScore + "\r\n" + Sep + "\r\n";
        std::string expected = c.start + c.yellow + listing + c.grey + std::string(20, ' ') + c.cyan + PauseText();
        const std::string& out = Fake.LineOut;
        size_t question = out.find("(y/N) ");
        ASSERT_NE(question, std::string::npos);
        EXPECT_EQ(out.substr(question + 6), expected) << int(c.graphics);
        EXPECT_FALSE(Script.Overrun);
        // Both scripted keys were used up: one for the question, one for the pause.
        EXPECT_TRUE(Script.Chunks.empty());
    }
}

}  // namespace
