// The editor's number readers and its record moves, on the scripted devices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "editor/Editor.h"
#include "fake/FakePlatform.h"

namespace {

// Gives each test its own fresh directory under /tmp as the working directory, then resets the
// fake devices, the door and the editor there and sets graphics mode 1; the destructor returns to
// the old directory and deletes the folder with everything in it.
struct Folder {
    std::string Old, Path;
    Folder()
    {
        char buf[4096];
        Old = getcwd(buf, sizeof buf);
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
        // string literal.
        char tmpl[] = "/tmp/skav-edit-XXXXXX";
        Path = mkdtemp(tmpl);
        EXPECT_EQ(chdir(Path.c_str()), 0);
        FakeReset();
        DoorInit();
        ResetEditor();
        Door.GraphicsMode = 1;
    }
    ~Folder()
    {
        ResetLocks();
        EXPECT_EQ(chdir(Old.c_str()), 0);
        std::system(("rm -rf '" + Path + "'").c_str());
    }
};

// Builds an otherwise default record with only the real name set.
PlayerRecord Named(const std::string& name)
{
    PlayerRecord p;
    p.RealName.Set(name);
    return p;
}

}  // namespace

TEST(EditorNumbers, WholeNumbersAreSixteenBitAndWholeText)
{
    struct Case {
        const char* Text;
        bool Ok;
        int Value;
    };
    const Case cases[] = {
        {"0", true, 0},       {"13", true, 13},      {"-1", true, -1},      {"+7", true, 7},
        {"32767", true, 32767}, {"-32768", true, -32768}, {"32768", false, 0}, {"-32769", false, 0},
        {"", false, 0},       {"-", false, 0},       {"1 ", false, 0},      {" 1", false, 0},
        {"1a", false, 0},     {"99999999999", false, 0}, {"0x1", false, 0},
    };
    for (const Case& c : cases) {
        // Preset to 12345 so that a parsed value shows up; n is checked only on success, so what a
        // failed parse leaves in it is not tested.
        int16_t n = 12345;
        EXPECT_EQ(ParseInt16(c.Text, n), c.Ok) << '"' << c.Text << '"';
        if (c.Ok) {
            EXPECT_EQ(n, c.Value) << c.Text;
        }
    }
}

TEST(EditorNumbers, AmountsAreDecimalAndShowRounded)
{
    struct Case {
        const char* Text;
        bool Ok;
        double Value;
    };
    const Case cases[] = {
        {"9999999", true, 9999999}, {"0", true, 0},      {"12.5", true, 12.5}, {"1e3", true, 1000},
        {"-1", true, -1},           {"", false, 0},      {"abc", false, 0},    {"0x10", false, 0},
        {"inf", false, 0},          {"nan", false, 0},   {"1.2.3", false, 0},  {"1e999", false, 0},
    };
    for (const Case& c : cases) {
        double r = -5;
        EXPECT_EQ(ParseAmount(c.Text, r), c.Ok) << '"' << c.Text << '"';
        if (c.Ok) {
            EXPECT_EQ(r, c.Value) << c.Text;
        }
    }
    // Whole units: 1234.5 gives 1235 and 99.49 gives 99; -0.4 prints as 0 with no minus sign, and
    // 1e12 prints in full without an exponent.
    EXPECT_EQ(AmountText(1234.5), "1235");
    EXPECT_EQ(AmountText(99.49), "99");
    EXPECT_EQ(AmountText(-0.4), "0");
    EXPECT_EQ(AmountText(9999999.0), "9999999");
    EXPECT_EQ(AmountText(1e12), "1000000000000");
}

// LoadShown wraps past either end, and an empty roster gives an empty
// record rather than a failed read.
TEST(EditorRecords, LoadShownWrapsAndCopesWithAnEmptyRoster)
{
    Folder f;
    RosterReplace("SKAV.USR", {Named("A"), Named("B"), Named("C")});
    struct Case {
        int32_t Index;
        const char* Name;
        int32_t After;
    };
    // Index 3 is one past the last of three records and wraps to 0, and -1 wraps to 2; 40000 also
    // lands on 0, not on 40000 mod 3 = 1.
    for (const Case& c : {Case{3, "A", 0}, Case{-1, "C", 2}, Case{1, "B", 1}, Case{40000, "A", 0}}) {
        Ed.CurrentIndex = c.Index;
        LoadShown();
        EXPECT_EQ(Ed.Shown.RealName.Str(), c.Name) << c.Index;
        EXPECT_EQ(Ed.CurrentIndex, c.After) << c.Index;
        EXPECT_FALSE(Ed.NoRecord);
    }
    // Here NoRecord is set and the index goes back to 0.
    RosterReplace("SKAV.USR", {});
    Ed.CurrentIndex = 2;
    LoadShown();
    EXPECT_TRUE(Ed.NoRecord);
    EXPECT_EQ(Ed.CurrentIndex, 0);
    EXPECT_EQ(Ed.Shown.RealName.Str(), "");
}

// Names are compared exactly, the last match wins, and a length byte larger
// than the field is cut to the field as the record reader does.
TEST(EditorRecords, FindLastByNameComparesWholeNames)
{
    Folder f;
    std::string long35(35, 'x');
    RosterReplace("SKAV.USR", {Named("Ann"), Named("Anne"), Named("anne"), Named("Anne"), Named(long35)});
    // Record 4's length byte says 200: the name is its 35 characters.
    std::string raw;
    // The file is read and written back whole, so it differs from what RosterReplace wrote in that
    // one byte only.
    ASSERT_TRUE(ReadWholeFile("SKAV.USR", raw));
    raw[4 * PlayerRecordSize] = static_cast<char>(200);
    ASSERT_TRUE(ReplaceFile("SKAV.USR", raw));
    // Anne is at records 1 and 3, so 3 comes back, and the lowercase anne at 2 does not count; An
    // is only a prefix and, like the empty name, gives -1.
    EXPECT_EQ(FindLastByName("Anne"), 3);
    EXPECT_EQ(FindLastByName("Ann"), 0);
    EXPECT_EQ(FindLastByName("An"), -1);
    EXPECT_EQ(FindLastByName(""), -1);
    EXPECT_EQ(FindLastByName(long35), 4);
}
