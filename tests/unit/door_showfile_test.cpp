// File display: ShowFile's lines, control codes, macros, paging and hot
// keys, and ShowTextFile's plain listing of a screen file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "door/DoorState.h"
#include "fake/FakePlatform.h"

namespace {

struct TempDir {
    std::string Path;
    TempDir()
    {
        char tmpl[] = "/tmp/skav-showfile-XXXXXX";
        Path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + Path + "'").c_str()); }
    void Write(const std::string& name, const std::string& data) const
    {
        std::ofstream(Path + "/" + name, std::ios::binary) << data;
    }
};

void ReportToStderr(int code, const RunErrorInfo& err)
{
    std::fprintf(stderr, "ended code=%d runerror=%d\n", code, err.Occurred ? 1 : 0);
}

// A caller on the line (or the sysop at the console), the first minute
// already counted, EXITINFO.BBS not used unless a test asks for it.
void Begin(bool remote = true, uint8_t graphics = 1)
{
    FakeReset();
    DoorInit();
    DoorSetExitReport(ReportToStderr);
    UseExitinfo = false;
    Door.LocalMode = !remote;
    Door.GraphicsMode = graphics;
    Door.MinutesLeft = 60;
    DoorCheckTime();
    Fake.LineOut.clear();
    Fake.Screen.clear();
    // Every key a test expects to be read is typed beforehand; a wait for
    // another one (a page prompt too many, say) fails the test and ends it.
    Fake.OnWait = [] {
        ADD_FAILURE() << "waited for a key";
        FakeTypeLine("N\r");
    };
}

const std::string Esc = "\x1b";
const std::string Rubout = [] {
    std::string s;
    for (int i = 0; i < 12; i++)
        s += "\b \b";
    return s;
}();

// Lines "line01" .. "lineNN", each ended by CR LF as the caller sees them.
std::string Numbered(int from, int to, const std::string& end = "\r\n")
{
    std::string s;
    char buf[16];
    for (int i = from; i <= to; i++) {
        std::snprintf(buf, sizeof buf, "line%02d", i);
        s += buf + end;
    }
    return s;
}

size_t Count(const std::string& hay, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        n++;
    return n;
}

// The status line is drawn with the local cursor saved first.
size_t StatusDraws()
{
    return Count(Fake.Screen, Esc + "7");
}

// The file lies on disk in lower case; the programs ask for it in mixed case.
void ShowContent(const TempDir& dir, const std::string& content, uint8_t text = 0, uint8_t pause = 2,
                 uint8_t prompt = 10)
{
    dir.Write("skavans.001", content);
    ShowFile(text, pause, prompt, "SKAVans.001", dir.Path);
}

TEST(ShowFile, PausesAfterAPageAndGoesOnOrStops)
{
    struct Case { const char* keys; bool goesOn; };
    const Case cases[] = {{"\r", true}, {"y", true}, {"x?Y", true}, {"n", false}, {"zN", false}};
    const std::string more = AnsiColour(0, 10, 0) + AnsiColour(0, 10, 0) + "More? (Y,n) " + Rubout;
    for (const Case& c : cases) {
        TempDir dir;
        Begin();
        StatusLineOn = true;
        Door.PageLength = 20;
        FakeTypeLine(c.keys);
        ShowContent(dir, Numbered(1, 25, "\n"));
        std::string expected = Numbered(1, 20) + more + (c.goesOn ? Numbered(21, 25) : "");
        EXPECT_EQ(Fake.LineOut, expected) << c.keys;
        EXPECT_TRUE(Fake.LineIn.empty()) << c.keys;
        // Drawn at the start, and again at the end only when the listing ran out.
        EXPECT_EQ(StatusDraws(), c.goesOn ? 2u : 1u) << c.keys;
    }
}

TEST(ShowFile, EmptyLinesCountButNeverPause)
{
    TempDir dir;
    Begin();
    Door.PageLength = 5;
    FakeTypeLine("\r");
    // Line 5 is empty: no pause there; line 10 is the next page end.
    ShowContent(dir, Numbered(1, 4, "\n") + "\n" + Numbered(6, 12, "\n"));
    EXPECT_EQ(Count(Fake.LineOut, "More?"), 1u);
    size_t more = Fake.LineOut.find("More?");
    EXPECT_EQ(Fake.LineOut.substr(0, Fake.LineOut.find(Esc)), Numbered(1, 4) + "\r\n" + Numbered(6, 10));
    EXPECT_EQ(Fake.LineOut.substr(more + 12 + Rubout.size()), Numbered(11, 12));
}

TEST(ShowFile, WhenPagingHappens)
{
    struct Case { const char* name; std::string content; uint8_t pause, prompt; size_t prompts; };
    // Page length 2 throughout.
    const std::string six = Numbered(1, 6, "\n");
    const Case cases[] = {
        {"pauses every 2 lines", six, 2, 10, 3},
        {"pause mode 1 never pauses", six, 1, 10, 0},
        {"pause mode above 2 counts as 0", six, 3, 10, 0},
        {"no prompt colour, no paging", six, 2, 0, 0},
        {"prompt colour above 15 counts as 0", six, 2, 16, 0},
        // ^E in line 1 turns paging off; ^D at the end of line 4 back on.
        {"^E off, ^D on", "\x05" "a\nb\nc\nd\x04\ne\nf\n", 2, 10, 2},
        {"^E for the rest of the call", "a\x05\nb\nc\nd\n", 2, 10, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Begin();
        Door.PageLength = 2;
        FakeTypeLine("\r\r\r\r");
        ShowContent(dir, c.content, 0, c.pause, c.prompt);
        EXPECT_EQ(Count(Fake.LineOut, "More? (Y,n) "), c.prompts) << c.name;
    }
    // ^D at the end of line 4 is read before line 4's page check.
    TempDir dir;
    Begin();
    Door.PageLength = 2;
    FakeTypeLine("\r\r");
    ShowContent(dir, "\x05" "a\nb\nc\nd\x04\ne\nf\n");
    EXPECT_EQ(Fake.LineOut.find("More?"), Fake.LineOut.find("d\r\n") + 3 + 2 * AnsiColour(0, 10, 0).size());
}

TEST(ShowFile, TextColourIsSetAtTheStartAndAfterEveryPrompt)
{
    TempDir dir;
    Begin();
    Door.PageLength = 1;
    FakeTypeLine("\r\r");
    ShowContent(dir, "a\nb", 14, 2, 10);
    const std::string yellow = AnsiColour(0, 14, 0), green = AnsiColour(0, 10, 0);
    EXPECT_EQ(Fake.LineOut, yellow + "a\r\n" + green + green + "More? (Y,n) " + Rubout + yellow + "b\r\n" + green +
                                "More? (Y,n) " + Rubout + yellow);

    // A text colour above 15 counts as 0: the colour is left alone.
    Begin();
    ShowContent(dir, "a", 16, 0, 0);
    EXPECT_EQ(Fake.LineOut, "a\r\n");
}

TEST(ShowFile, LinesAsTheTextReaderCutsThem)
{
    struct Case { const char* name; std::string content; std::string shown; };
    const std::string x255(255, 'x');
    const Case cases[] = {
        {"CR LF and LF", "a\r\nb\nc", "a\r\nb\r\nc\r\n"},
        {"^Z ends the file", "a\n\x1a" "b\n", "a\r\n"},
        {"^Z inside a line", "ab\x1a" "cd\n", "ab\r\n"},
        {"empty file", "", ""},
        {"one empty line", "\n", "\r\n"},
        {"lone CR stays", "a\rb\n", "a\rb\r\n"},
        {"255 characters is one line", x255 + "\n", x255 + "\r\n"},
        {"longer lines come in pieces", std::string(300, 'y'),
         std::string(255, 'y') + "\r\n" + std::string(45, 'y') + "\r\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Begin();
        ShowContent(dir, c.content, 0, 0, 0);
        EXPECT_EQ(Fake.LineOut, c.shown) << c.name;
        EXPECT_EQ(Fake.Screen, c.shown) << c.name;
    }
}

TEST(ShowFile, ControlCodes)
{
    struct Case { const char* name; uint8_t graphics; std::string content; std::string shown; };
    const Case cases[] = {
        {"^B and ^C dropped", 1, "a\x02" "b\x03" "c", "abc\r\n"},
        {"ESC [2J alone clears (ANSI)", 1, "\x1b[2J", Esc + "[2J\r\n"},
        {"ESC [2J alone clears (plain)", 0, "\x1b[2J", "\x0c\r\n"},
        {"ESC [2J inside a line", 0, "a\x1b[2Jb", "a\x0c" "b\r\n"},
        {"other ESC sequences pass", 1, "\x1b[1mX\x1b", Esc + "[1mX" + Esc + "\r\n"},
        {"^L clears", 0, "a\x0c" "b", "a\x0c" "b\r\n"},
        {"^L clears (ANSI)", 1, "\x0c", Esc + "[2J\r\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Begin(true, c.graphics);
        ShowContent(dir, c.content);
        EXPECT_EQ(Fake.LineOut, c.shown) << c.name;
    }
}

TEST(ShowFile, CtrlWWaitsASecondAndCtrlAWaitsForEnter)
{
    TempDir dir;
    Begin();
    int64_t before = Fake.Millis;
    ShowContent(dir, "a\x17" "b\x17");
    EXPECT_EQ(Fake.LineOut, "ab\r\n");
    EXPECT_EQ(Fake.Millis - before, 2000);

    Begin();
    FakeTypeLine("x \rZ");
    ShowContent(dir, "one\x01two");
    EXPECT_EQ(Fake.LineOut, "onetwo\r\n");
    // The keys up to Enter were taken and dropped; the next one is left.
    ASSERT_EQ(Fake.LineIn.size(), 1u);
    EXPECT_EQ(Fake.LineIn.front(), 'Z');
}

TEST(ShowFile, EveryCharacterIsEchoedLocally)
{
    TempDir dir;
    Begin();
    ShowContent(dir, "a\x07");
    EXPECT_EQ(Fake.LineOut, "a\x07\r\n");
    EXPECT_EQ(Fake.Screen, "a\x07\r\n");

    Begin(false);
    ShowContent(dir, "a\x07");
    EXPECT_EQ(Fake.LineOut, "");
    EXPECT_EQ(Fake.Screen, "a\x07\r\n");
}

// An EXITINFO.BBS record with a value in each field the macros show.
std::string ExitinfoFixture()
{
    std::string rec(ExitinfoSize, '\0');
    auto word = [&](size_t off, unsigned v) {
        rec[off] = static_cast<char>(v & 0xFF);
        rec[off + 1] = static_cast<char>(v >> 8);
    };
    auto text = [&](size_t off, const std::string& s) {
        rec[off] = static_cast<char>(s.size());
        rec.replace(off + 1, s.size(), s);
    };
    word(2, 0xFFFB);   // 32-bit -5
    word(4, 0xFFFF);
    text(319, "555-1234");
    text(332, "555-9876");
    text(345, "ANSI");
    text(351, "12-31-65");
    rec[360] = 0x44;   // bits 6 and 2
    rec[392] = 0x01;   // bit 0
    word(365, 300);
    word(369, 369);
    word(371, 371);
    word(373, 373);
    word(375, 375);
    word(377, 377);
    word(379, 379);
    word(381, 381);
    word(383, 40000);  // unsigned
    word(387, 0xFFF9); // signed -7
    word(389, 23);
    word(449, 65535);
    // A length byte beyond the field's room reads as the whole field.
    rec[345] = 40;
    rec.replace(346, 5, "ANSI!");
    return rec;
}

TEST(ShowFile, Macros)
{
    struct Case { std::string code; bool exitinfo; std::string shown; };
    const std::string F = "\x06", K = "\x0b";
    const Case cases[] = {
        {F + "A", false, "John Smith"},
        {F + "A", true, "John Smith"},
        {F + "B", false, "New York, Ny"},
        {F + "C", false, "Hidden"},
        {F + "C", true, "Hidden"},
        {F + "W", false, "John"},
        {K + "W", false, "JOHN"},
        {F + "X", false, "YES"},
        {K + "X", false, "YES"},
        {K + "O", false, "45"},
        {K + "R", false, "2400"},
        {K + "L", false, "0"},
        {K + "N", true, "0"},
        {K + "P", false, "0"},
        {K + "I", false, "09:05:07"},
        {K + "J", false, "03-04-07"},
        {K + "B", true, "N/A"},
        {K + "Q", true, "N/A"},
        {F + "a", true, "N/A"},
        {F + "!", false, "N/A"},
        // Values from EXITINFO.BBS.
        {F + "L", false, "N/A"},
        {F + "L", true, "300"},
        {F + "M", true, "369"},
        {F + "N", true, "371"},
        {F + "O", true, "373"},
        {F + "P", true, "375"},
        {F + "Q", true, "377"},
        {F + "R", true, "381"},
        {F + "S", true, "379"},
        {K + "S", true, "379"},
        {F + "T", true, "40000"},
        {F + "U", true, "-7"},
        {K + "U", true, "-7"},
        {K + "M", true, "-7"},
        {K + "M", false, "N/A"},
        {F + "V", true, "23"},
        {K + "A", true, "-5"},
        {K + "A", false, "N/A"},
        {K + "F", true, "65535"},
        {F + "D", true, "555-1234"},
        {F + "D", false, "N/A"},
        {F + "E", true, "555-9876"},
        {F + "F", true, "12-31-65"},
        {F + "G", true, "ANSI!"},
        {F + "H", true, "X-------"},
        {F + "K", true, "-----X-X"},
        {F + "K", false, "N/A"},
        // Bits of record bytes 360 and 392.
        {F + "0", true, "YES"},
        {K + "1", true, "NO"},
        {F + "2", true, "YES"},
        {K + "Y", true, "YES"},
        {F + "Z", true, "NO"},
        {F + "0", false, "N/A"},
        {F + "Y", false, "N/A"},
    };
    TempDir dir;
    dir.Write("EXITINFO.BBS", ExitinfoFixture());
    for (const Case& c : cases) {
        Begin();
        Fake.Millis = (9 * 3600 + 5 * 60 + 7) * 1000;
        Fake.Year = 2007;
        Fake.Month = 3;
        Fake.Day = 4;
        DoorCheckTime();
        UseExitinfo = c.exitinfo;
        Door.DropPath = dir.Path + "/";
        Door.UserName = "JOHN SMITH";
        Door.UserFirstName = "JOHN";
        Door.UserCity = "NEW YORK, NY";
        Door.BaudText = "2400 BAUD,N,8,1";
        Door.MinutesLeft = 45;
        Door.FlagsA = "X-------";
        Door.FlagsD = "-----X-X";
        ShowContent(dir, "<" + c.code + ">");
        EXPECT_EQ(Fake.LineOut, "<" + c.shown + ">\r\n") << "code " << int(c.code[0]) << " " << c.code.substr(1)
                                       << (c.exitinfo ? " with EXITINFO" : "");
    }
}

TEST(ShowFile, MacroInALineAndLongMacroResults)
{
    TempDir dir;
    Begin();
    Door.UserName = "JOHN SMITH";
    ShowContent(dir, "Hello \x06" "A");
    EXPECT_EQ(Fake.LineOut, "Hello John Smith\r\n");

    // A macro code at the very end of a line has no letter.
    Begin();
    ShowContent(dir, "<\x06\n<\x0b");
    EXPECT_EQ(Fake.LineOut, "<N/A\r\n<N/A\r\n");

    Begin();
    Door.UserCity = std::string(100, 'c');
    ShowContent(dir, "\x06" "B.");
    EXPECT_EQ(Fake.LineOut, "C" + std::string(79, 'c') + ".\r\n");
}

KeySet Letters()
{
    KeySet keys;
    for (char c = 'A'; c <= 'Z'; c++)
        keys.Add(static_cast<uint8_t>(c));
    return keys;
}

TEST(ShowFile, HotKeyStopsTheListingAtOnce)
{
    for (uint8_t keep : {uint8_t{1}, uint8_t{0}}) {
        for (bool remote : {true, false}) {
            TempDir dir;
            Begin(remote);
            StatusLineOn = true;
            DoorSetHotKeys(keep, Letters());
            if (remote)
                FakeTypeLine("s");
            else
                FakeTypeLocal("s");
            ShowContent(dir, "first line\nsecond\n");
            const std::string shown = Fake.Screen.substr(Fake.Screen.rfind(Esc + "8") + 2);
            EXPECT_EQ(shown, "f") << int(keep) << remote;
            EXPECT_EQ(StatusDraws(), 1u) << int(keep) << remote;
            EXPECT_TRUE(DoorOutputAborted());
            int waits = Fake.Waits;
            Fake.OnWait = [] { FakeTypeLocal("x"); };
            EXPECT_EQ(DoorReadKey(), keep ? 'S' : 'x') << int(keep) << remote;
            EXPECT_EQ(Fake.Waits > waits, keep == 0) << int(keep) << remote;
        }
    }
}

TEST(ShowFile, KeysOutsideTheSetAreDroppedAndKeysWithoutHotKeysWait)
{
    TempDir dir;
    Begin();
    DoorSetHotKeys(1, Letters());
    FakeTypeLine("?");
    ShowContent(dir, "ab\ncd\n");
    EXPECT_EQ(Fake.LineOut, "ab\r\ncd\r\n");
    EXPECT_TRUE(Fake.LineIn.empty());

    // Without hot keys a listing leaves typed keys alone.
    Begin();
    FakeTypeLine("s");
    ShowContent(dir, "ab\ncd\n");
    EXPECT_EQ(Fake.LineOut, "ab\r\ncd\r\n");
    EXPECT_EQ(DoorReadKey(), 's');
}

TEST(ShowFile, DirectoryWithOrWithoutItsSeparator)
{
    TempDir dir;
    dir.Write("skavhlp.txt", "help");
    for (const std::string& path : {dir.Path, dir.Path + "/", dir.Path + "\\"}) {
        Begin();
        ShowFile(0, 0, 0, "SKAVHLP.TXT", path);
        EXPECT_EQ(Fake.LineOut, "help\r\n") << path;
    }
    Begin();
    ShowFile(0, 0, 0, dir.Path + "/SkavHlp.Txt", "");
    EXPECT_EQ(Fake.LineOut, "help\r\n");
}

TEST(ShowFile, MissingFileIsReportedInBlueAndMagenta)
{
    TempDir dir;
    Begin();
    StatusLineOn = true;
    ShowFile(14, 2, 10, "nope.txt", dir.Path);
    std::string name = UpperCase(dir.Path + "/nope.txt");
    EXPECT_EQ(Fake.LineOut,
              AnsiColour(0, 1, 0) + "ShowFile Error: missing file: " + AnsiColour(0, 5, 0) + name + "\r\n");
    // No redraw of the status line after the message.
    EXPECT_EQ(StatusDraws(), 1u);
}

using ShowFileDeathTest = testing::Test;

TEST_F(ShowFileDeathTest, ExitinfoMissingOrShort)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    dir.Write("skavans.001", "x\n");
    auto show = [&] {
        Begin();
        UseExitinfo = true;
        Door.DropPath = dir.Path + "/";
        ShowFile(0, 0, 0, "skavans.001", dir.Path);
    };
    EXPECT_EXIT(show(), testing::ExitedWithCode(4), "ended code=4 runerror=0");
    dir.Write("exitinfo.bbs", std::string(ExitinfoSize - 1, '\0'));
    EXPECT_EXIT(show(), testing::ExitedWithCode(100), "ended code=100 runerror=1");
}

TEST(ShowTextFile, MissingFileShowsTheErrorNumberInYellow)
{
    TempDir dir;
    Begin();
    ShowTextFile(dir.Path + "/skavasc.000");
    EXPECT_EQ(Fake.LineOut, AnsiColour(0, 14, 0) + "Error :2 File Not Found...\r\n");
    EXPECT_EQ(Fake.Screen, Fake.LineOut);

    // A directory cannot be listed: access denied.
    Begin();
    ShowTextFile(dir.Path);
    EXPECT_EQ(Fake.LineOut, AnsiColour(0, 14, 0) + "Error :5 File Not Found...\r\n");
}

TEST(ShowTextFile, ClearsTheScreenAndListsInWhite)
{
    TempDir dir;
    dir.Write("SKAVEDIT.ANS", "\x1b[2J\r\nHi\x1a junk");
    Begin();
    DoorWrite(0, 14, 0, "");
    Fake.LineOut.clear();
    // The clear-screen goes out in white; the lines find the screen white.
    ShowTextFile(dir.Path + "/skavedit.ans");
    const std::string white = AnsiColour(0, 15, 0);
    EXPECT_EQ(Fake.LineOut, white + Esc + "[2J" + Esc + "[2J" + std::string(4, '\0') + "\r\nHi\r\n");

    // With the status line the clear is the ANSI clear and home, sent to
    // the caller alone, and the white is sent once, because the screens
    // were yellow.
    Begin();
    StatusLineOn = true;
    DoorWrite(0, 14, 0, "");
    Fake.LineOut.clear();
    ShowTextFile(dir.Path + "/skavedit.ans");
    const std::string clear = Esc + "[2J" + Esc + "[H";
    EXPECT_EQ(Fake.LineOut, clear + white + clear + std::string(4, '\0') + "\r\nHi\r\n");
    EXPECT_EQ(RememberedColour().Fg, 15);
}

TEST(ShowTextFile, BellGoesToTheLineOnlyAndHotKeysAreIgnored)
{
    TempDir dir;
    dir.Write("bell.txt", "a\x07" "b\n");
    Begin();
    ShowTextFile(dir.Path + "/bell.txt");
    EXPECT_EQ(Fake.LineOut, Esc + "[2J" + "a\x07" "b\r\n");
    EXPECT_EQ(Fake.Screen, Esc + "[2J" + "ab\r\n");

    // The lines are not broken off by a hot key (with the status line the
    // clear-screen is no text writer either).
    Begin();
    StatusLineOn = true;
    DoorSetHotKeys(1, Letters());
    FakeTypeLine("q");
    ShowTextFile(dir.Path + "/bell.txt");
    EXPECT_EQ(Fake.LineOut, Esc + "[2J" + Esc + "[H" + "a\x07" "b\r\n");
    EXPECT_EQ(Fake.LineIn.size(), 1u);

    Begin(false);
    ShowTextFile(dir.Path + "/bell.txt");
    EXPECT_EQ(Fake.Screen, Esc + "[2J" + "a\x07" "b\r\n");
}

}  // namespace
