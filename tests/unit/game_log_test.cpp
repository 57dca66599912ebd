// The ship's log: the line forms, the 100-line window, the backward line
// reader and the R command's listing.
#include "game_test_util.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "records/Records.h"

namespace {

std::string Numbered(const std::string& stem, int from, int to)
{
    std::string text;
    for (int i = from; i <= to; i++)
        text += stem + std::to_string(i) + "\r\n";
    return text;
}

void SetClock(int year, int month, int day, int hour, int minute)
{
    Fake.Year = year;
    Fake.Month = month;
    Fake.Day = day;
    Fake.Millis = (static_cast<int64_t>(hour) * 3600 + minute * 60) * 1000;
}

// Every line the backward reader delivers, until it reports the start.
std::vector<std::string> ReadBackwardsAll(const std::string& name, uint32_t size)
{
    RevAssign(name);
    RevOpen(size);
    EXPECT_EQ(RevError(), 0);
    std::vector<std::string> lines;
    for (int guard = 0; !RevAtStart() && guard < 10000; guard++) {
        std::string line;
        RevReadLine(line);
        EXPECT_EQ(RevError(), 0);
        lines.push_back(line);
    }
    RevClose();
    EXPECT_EQ(RevError(), 0);
    return lines;
}

class GameLog : public testing::Test {
protected:
    GameFolder Dir;
    void SetUp() override
    {
        StartCaller(1);
        Game.Player.Alias.Set("Hook");
        Game.Player.ShipName.Set("Black Pearl");
        RevError();
        RevAssign(LogFileName);
    }
};

TEST_F(GameLog, LineForms)
{
    struct Case { std::string text; int year, month, day, hour, minute; std::string line; };
    const Case cases[] = {
        {"DATE", 1991, 8, 5, 23, 59, "**** Log entries for 08/05/1991 ****"},
        {"DATE", 2026, 12, 31, 0, 0, "**** Log entries for 12/31/2026 ****"},
        {"logged in.", 1991, 8, 5, 9, 5, "09:05 - Hook logged in."},
        {"attacked Anne and won!", 1991, 8, 5, 23, 0, "23:00 - Hook attacked Anne and won!"},
        {"date", 1991, 8, 5, 0, 7, "00:07 - Hook date"},   // only "DATE" itself is the header
        {"*", 1991, 8, 5, 14, 30, "14:30 - NEW PLAYER => Hook of The Black Pearl"},
        {"*rest unused", 1991, 8, 5, 14, 30, "14:30 - NEW PLAYER => Hook of The Black Pearl"},
    };
    for (const Case& c : cases) {
        std::remove("SKAV.LOG");
        SetClock(c.year, c.month, c.day, c.hour, c.minute);
        LogEvent(c.text);
        EXPECT_EQ(ReadFileText("SKAV.LOG"), c.line + "\r\n") << c.text;
    }
}

// A name from the roster with control characters in it reaches the log,
// which every caller reads, as question marks.
TEST_F(GameLog, ControlCharactersInNamesAreNotLogged)
{
    Game.Player.Alias.Set("Ho\x1b[5mok");
    Game.Player.ShipName.Set("Black\x07Pearl\x7f");
    SetClock(2026, 12, 12, 10, 0);
    LogEvent("*");
    LogEvent("logged in.");
    EXPECT_EQ(ReadFileText("SKAV.LOG"),
              "10:00 - NEW PLAYER => Ho?[5mok of The Black?Pearl?\r\n10:00 - Ho?[5mok logged in.\r\n");
}

TEST_F(GameLog, TheHundredAndFirstLineDropsTheOldest)
{
    for (int i = 1; i <= 100; i++)
        AppendLogLine("entry " + std::to_string(i));
    EXPECT_EQ(ReadFileText("SKAV.LOG"), Numbered("entry ", 1, 100));
    AppendLogLine("entry 101");
    EXPECT_EQ(ReadFileText("SKAV.LOG"), Numbered("entry ", 2, 101));
}

TEST_F(GameLog, ALongerFileKeepsItsFirstHundredLinesLessTheOldest)
{
    WriteFileText("SKAV.LOG", Numbered("old ", 1, 150));
    AppendLogLine("new");
    EXPECT_EQ(ReadFileText("SKAV.LOG"), Numbered("old ", 2, 100) + "new\r\n");
}

TEST_F(GameLog, LinesAreCutToEightyCharacters)
{
    std::string longOld = std::string(80, 'a') + "REST OF THE LINE";
    // An old long line, a line with a bare LF and a last line without an end.
    WriteFileText("SKAV.LOG", longOld + "\r\nshort\nlast");
    SetClock(1991, 8, 5, 9, 5);
    std::string text = "attacked " + std::string(90, 'x') + " and lost!";
    LogEvent(text);
    std::string expectedEvent = ("09:05 - Hook " + text).substr(0, 80);
    EXPECT_EQ(ReadFileText("SKAV.LOG"), std::string(80, 'a') + "\r\nshort\r\nlast\r\n" + expectedEvent + "\r\n");
}

TEST_F(GameLog, AMissingLogIsCreated)
{
    SetClock(1991, 8, 5, 9, 5);
    LogEvent("logged in.");
    LogEvent("had a mutiny.");
    EXPECT_EQ(ReadFileText("SKAV.LOG"), "09:05 - Hook logged in.\r\n09:05 - Hook had a mutiny.\r\n");
}

TEST_F(GameLog, ReverseReaderDeliversLinesNewestFirst)
{
    std::string digits;
    for (int i = 0; i < 300; i++)
        digits += static_cast<char>('0' + i % 10);
    struct Case { std::string name, data; uint32_t size; std::vector<std::string> lines; };
    const Case cases[] = {
        {"ends in CR LF", "a\r\nbb\r\n", 1024, {"", "bb", "a"}},
        {"no line end", "a\r\nbb", 1024, {"bb", "a"}},
        {"empty file", "", 1024, {}},
        {"^Z at the end", "a\r\nb\r\n\x1a\x1a\x1a", 1024, {"", "b", "a"}},
        {"300-char line", "first\r\n" + digits + "\r\n", 1024, {"", digits.substr(46), "first"}},
        {"300-char line, smallest buffer", "first\r\n" + digits + "\r\n", 1, {"", digits.substr(46), "first"}},
        {"254-char line", "x\r\n" + digits.substr(0, 254) + "\r\n", 128, {"", digits.substr(0, 254), "x"}},
        {"255-char line", "x\r\n" + digits.substr(0, 255) + "\r\n", 128, {"", digits.substr(1, 254), "x"}},
    };
    for (const Case& c : cases) {
        WriteFileText("REV.TXT", c.data);
        EXPECT_EQ(ReadBackwardsAll("REV.TXT", c.size), c.lines) << c.name;
    }
}

TEST_F(GameLog, ReverseReaderCrossesBlockBoundaries)
{
    std::string text;
    for (int i = 1; i <= 100; i++)
        text += "line " + std::to_string(i) + " " + std::string(55 + i % 17, static_cast<char>('a' + i % 26)) + "\r\n";
    ASSERT_GT(text.size(), 6u * 1024);
    WriteFileText("SKAV.LOG", text);
    std::vector<std::string> expected = SplitTextLines(text);
    expected.push_back("");   // the line end at the very end comes first
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(ReadBackwardsAll("skav.log", 1024), expected);
    EXPECT_EQ(ReadBackwardsAll("SKAV.LOG", 200), expected);
}

TEST_F(GameLog, ReverseReaderErrorCodeStandsUntilFetched)
{
    // A missing file: the open fails, and the code is fetched only once.
    RevAssign("MISSING.LOG");
    RevOpen(1024);
    EXPECT_EQ(RevError(), ErrFileNotFound);
    EXPECT_EQ(RevError(), 0);

    // Closing a reader that is not open.
    RevClose();
    EXPECT_EQ(RevError(), ErrFileNotOpen);

    // A buffer that cannot be had leaves the file open; while the code
    // stands every step is skipped, the close included.
    WriteFileText("SKAV.LOG", "a\r\nb\r\n");
    RevAssign("SKAV.LOG");
    RevOpen(70000);
    RevAssign("MISSING.LOG");
    std::string line = "old";
    RevReadLine(line);
    EXPECT_EQ(line, "");
    RevClose();
    EXPECT_EQ(RevError(), RevNoMemory);
    RevClose();
    EXPECT_EQ(RevError(), 0);

    // The skipped RevAssign left the name bound to SKAV.LOG.
    RevOpen(1024);
    EXPECT_EQ(RevError(), 0);
    RevReadLine(line);
    RevReadLine(line);
    EXPECT_EQ(line, "b");
    RevClose();
    EXPECT_EQ(RevError(), 0);
}

// ------------------------------------------------------------- R command

const std::string Rule = "  ----------------------------------------------------------------------------";
const std::string Header = Rule + "\r\n                                    SHIP'S LOG\r\n" + Rule +
                           "\r\n  Read log in [F]orward or [R]everse order?:\r\n";
const std::string More = "More? (Y,n) \r\n";
const std::string Closing = "\r\nCORSAVANT 2.10 - the Corsavant crew\r\n\r\n";

std::string Listed(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

// The log of lines "line 1" .. "line n" as the reverse listing shows it:
// the empty line after the last line end first.
std::vector<std::string> ReverseOf(int n)
{
    std::vector<std::string> lines = {""};
    for (int i = n; i >= 1; i--)
        lines.push_back("line " + std::to_string(i));
    return lines;
}

TEST_F(GameLog, ReverseListingPagesEveryEighteenLines)
{
    StartCaller(0);
    RevAssign(LogFileName);
    WriteFileText("SKAV.LOG", Numbered("line ", 1, 40));
    ScriptKeys({"r", "Y", "N", "\r"});
    ReadLog();
    std::vector<std::string> all = ReverseOf(40);
    std::vector<std::string> page1(all.begin(), all.begin() + 18);
    std::vector<std::string> page2(all.begin() + 18, all.begin() + 36);
    EXPECT_EQ(Fake.LineOut, "\x0c" + Header + Listed(page1) + More + Listed(page2) + More + Closing + PauseText());
    EXPECT_TRUE(Script.Chunks.empty());
    EXPECT_FALSE(Script.Overrun);
    EXPECT_TRUE(Game.RedrawScreen);
}

TEST_F(GameLog, ReverseListingAnswers)
{
    struct Case { std::string answer; bool goesOn; };
    const Case cases[] = {
        {"N", false}, {"n", false}, {"S", false}, {"s", false}, {" ", false},
        {"Y", true}, {"y", true}, {"\r", true}, {"x", true},
    };
    for (const Case& c : cases) {
        StartCaller(0);
        RevAssign(LogFileName);
        WriteFileText("SKAV.LOG", Numbered("line ", 1, 20));
        ScriptKeys({"R", c.answer, "\r"});
        ReadLog();
        std::vector<std::string> all = ReverseOf(20);
        std::vector<std::string> page1(all.begin(), all.begin() + 18);
        std::string body = Listed(page1) + More;
        if (c.goesOn)
            body += Listed({"line 3", "line 2", "line 1"});
        EXPECT_EQ(Fake.LineOut, "\x0c" + Header + body + Closing + PauseText()) << int(c.answer[0]);
        EXPECT_FALSE(Script.Overrun);
    }
}

TEST_F(GameLog, AHotKeyCutsTheListingShortAndAnswersTheQuestion)
{
    StartCaller(0);
    RevAssign(LogFileName);
    WriteFileText("SKAV.LOG", Numbered("line ", 1, 40));
    // N comes in with the R: it breaks off the first line written.
    ScriptKeys({"RN", "\r"});
    ReadLog();
    EXPECT_EQ(Fake.LineOut, "\x0c" + Header + "\r" + "\r\n" + Closing + PauseText());
    EXPECT_TRUE(Script.Chunks.empty());
    EXPECT_FALSE(Script.Overrun);
}

TEST_F(GameLog, ReverseListingColours)
{
    WriteFileText("SKAV.LOG", "a\r\nb\r\n");
    ScriptKeys({"R", "\r"});
    ReadLog();
    const std::string yellow = "\x1b[0;1;33;40m", white = "\x1b[0;1;37;40m", magenta = "\x1b[0;1;35;40m",
                      cyan = "\x1b[0;1;36;40m";
    std::string expected = "\x1b[2J" + yellow + Rule + "\r\n" + white + "                                    SHIP'S LOG\r\n" +
                           yellow + Rule + "\r\n" + magenta + "  Read log in [" + yellow + "F" + magenta +
                           "]orward or [" + yellow + "R" + magenta + "]everse order?:\r\n" + cyan +
                           "\r\nb\r\na\r\n\r\n" + yellow + "CORSAVANT 2.10 - the Corsavant crew\r\n\r\n" + cyan +
                           "Press <RETURN> to continue.";
    EXPECT_EQ(Fake.LineOut.substr(0, expected.size()), expected);
}

// A log damaged or written by another tool: its control characters reach
// the caller as visible stand-ins, never as escape sequences.
TEST_F(GameLog, ReverseListingShowsControlCharactersAsStandIns)
{
    StartCaller(0);
    RevAssign(LogFileName);
    WriteFileText("SKAV.LOG", "calm\r\n10:00 - \x1b[2J\x07" "Boom");
    ScriptKeys({"R", "\r"});
    ReadLog();
    EXPECT_EQ(Fake.LineOut, "\x0c" + Header + Listed({"10:00 - ?[2J?Boom", "calm"}) + Closing + PauseText());
}

TEST_F(GameLog, ReaderErrorsAreReportedAndTheListingGoesOn)
{
    // No log: the open fails, the reader then stands at the start (one empty
    // line), and the close of a file never opened fails too.
    ScriptKeys({"R", "\r"});
    ReadLog();
    const std::string error = "\x1b[0;1;33;46mError reading log. \r\n";
    std::string out = Fake.LineOut;
    size_t first = out.find(error);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(out.substr(first, 2 * error.size() + 14), error + "\x1b[0;1;36;40m\r\n" + error);
    EXPECT_NE(out.find("CORSAVANT 2.10"), std::string::npos);
    EXPECT_EQ(RevError(), 0);
}

TEST_F(GameLog, ForwardListingShowsTheLogOldestFirst)
{
    StartCaller(0);
    UseExitinfo = false;   // no EXITINFO.BBS in the test folder
    WriteFileText("SKAV.LOG", "first entry\r\nsecond entry\r\n");
    ScriptKeys({"F", "\r"});
    ReadLog();
    std::string out = Fake.LineOut;
    size_t a = out.find("first entry"), b = out.find("second entry"), c = out.find("CORSAVANT 2.10");
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(out.find("More?"), std::string::npos);
    EXPECT_FALSE(Script.Overrun);
}

}  // namespace
