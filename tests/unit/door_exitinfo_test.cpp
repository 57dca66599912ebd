// EXITINFO.BBS in the RemoteAccess 0.04 (476 bytes) and QuickBBS 2.75 (644
// bytes) layouts: converted to the 1493-byte layout at start, put back at
// the end, and put back at the next start after a killed run.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "door/DoorState.h"
#include "fake/FakePlatform.h"

namespace {

struct TempDir {
    std::string Path;
    TempDir()
    {
        char tmpl[] = "/tmp/skav-exitinfo-XXXXXX";
        Path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + Path + "'").c_str()); }
    std::string Name(const std::string& name) const { return Path + "/" + name; }
    void Write(const std::string& name, const std::string& data) const
    {
        std::ofstream(Name(name), std::ios::binary) << data;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(Name(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool Has(const std::string& name) const { return PathExists(Name(name)); }
};

const std::string Dorinfo = "My Bbs\r\njoe\r\nSYSOP\r\nCOM0\r\n2400 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\n"
                            "NEW YORK, NY\r\n1\r\n100\r\n45\r\n";

void Quiet(int, const RunErrorInfo&) {}

void Begin()
{
    FakeReset();
    DoorInit();
    DoorSetExitReport(Quiet);
}

// Every byte differs from its neighbours, none is 0.
std::string Pattern(size_t size, int seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++)
        s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) % 251 + 1);
    return s;
}

// A text field: length byte n at at; the characters after it stay as they
// are (beyond the length they mean nothing).
void SetLength(std::string& rec, size_t at, uint8_t n)
{
    rec[at] = static_cast<char>(n);
}

uint8_t At(const std::string& s, size_t i)
{
    return static_cast<uint8_t>(s[i]);
}

std::string Range(const std::string& s, size_t from, size_t len)
{
    return s.substr(from, len);
}

std::string Zeros(size_t n)
{
    return std::string(n, '\0');
}

struct Span {
    size_t At, Len;
};

// ------------------------------------------------------ RemoteAccess 0.04

// What comes back at the end from a 0.04 record: the 1.x data alone, so
// the bytes in no copied field (453 to 474) and the text characters beyond
// their lengths are 0.
std::string Ra004Back(const std::string& p)
{
    std::string b = p;
    b.replace(453, 22, Zeros(22));
    for (Span t : {Span{420, 5}, Span{426, 8}}) {
        size_t len = At(p, t.At) < t.Len ? At(p, t.At) : t.Len;
        b.replace(t.At + 1 + len, t.Len - len, Zeros(t.Len - len));
    }
    return b;
}

std::string Ra004Record()
{
    std::string p = Pattern(476, 3);
    SetLength(p, 420, 3);   // string 5
    SetLength(p, 426, 5);   // string 8
    return p;
}

TEST(Exitinfo, Ra004IsConvertedAtStartAndBackAtTheEnd)
{
    TempDir dir;
    dir.Write("DORINFO1.DEF", Dorinfo);
    const std::string p = Ra004Record();
    dir.Write("EXITINFO.BBS", p);
    Begin();
    DoorStart('1', dir.Path);

    const std::string r = dir.Read("EXITINFO.BBS");
    ASSERT_EQ(r.size(), 1493u);
    EXPECT_EQ(dir.Read("EXITINFO.RA0"), p) << "the saved copy is the BBS's file";
    // Offsets 0 to 451 are the same in both layouts; texts copy their length
    // and the characters in use only.
    for (Span s : {Span{0, 420}, Span{435, 18}})
        EXPECT_EQ(Range(r, s.At, s.Len), Range(p, s.At, s.Len)) << s.At;
    EXPECT_EQ(Range(r, 420, 4), Range(p, 420, 4));
    EXPECT_EQ(Range(r, 424, 2), Zeros(2));
    EXPECT_EQ(Range(r, 426, 6), Range(p, 426, 6));
    EXPECT_EQ(Range(r, 432, 3), Zeros(3));
    EXPECT_EQ(Range(r, 453, 22), Zeros(22)) << "not in the copied fields";
    EXPECT_EQ(At(r, 475), At(p, 475));
    EXPECT_EQ(Range(r, 476, 1493 - 476), Zeros(1493 - 476));
    // The door reads the converted record.
    EXPECT_EQ(Door.FlagsA, BitPattern(At(p, 361)));
    EXPECT_EQ(Door.PageLength, At(p, 389));
    EXPECT_EQ(Fake.Screen, "\xFE Converting RA 0.04 EXITINFO.BBS to RA 1.xx format\r\n");

    Fake.Screen.clear();
    DoorExitStep();
    std::string back = dir.Read("EXITINFO.BBS");
    ASSERT_EQ(back.size(), 476u);
    const std::string expected = Ra004Back(p);
    EXPECT_EQ(Range(expected, 424, 2), Zeros(2));
    EXPECT_EQ(back, expected);
    EXPECT_FALSE(dir.Has("EXITINFO.RA0"));
    EXPECT_EQ(Fake.Screen, "\xFE Converting RA 1.xx EXITINFO.BBS back to RA 0.04 format\r\n");
    // Only once.
    DoorExitStep();
    EXPECT_EQ(dir.Read("EXITINFO.BBS"), expected);
}

// ------------------------------------------------------- QuickBBS 2.75

std::string QbbsRecord()
{
    std::string q = Pattern(644, 5);
    const struct {
        size_t At;
        uint8_t Len;
    } texts[] = {{241, 10}, {277, 4}, {303, 15}, {319, 0}, {332, 12}, {345, 2}, {351, 8}, {420, 5}, {426, 1}};
    for (auto t : texts)
        SetLength(q, t.At, t.Len);
    return q;
}

// Field of the QuickBBS record and where the 1.x record keeps it; a text's
// width counts its length byte.
struct Moved {
    size_t Q, R, Width;
    bool Text;
    bool Back;
};

const Moved QbbsFields[] = {
    {0, 0, 2, false, true},     {2, 2, 168, false, true},    {241, 241, 36, true, true},
    {277, 277, 26, true, true}, {303, 303, 16, true, true},  {319, 319, 13, true, true},
    {332, 332, 13, true, true}, {345, 345, 6, true, true},   {351, 351, 9, true, true},
    {360, 360, 1, false, true}, {361, 361, 4, false, true},  {365, 365, 26, false, true},
    {399, 399, 1, false, false}, {404, 406, 1, false, false}, {405, 407, 1, false, false},
    {406, 408, 1, false, false}, {418, 418, 2, false, true}, {420, 420, 6, true, true},
    {426, 426, 9, true, true},  {435, 435, 18, false, true}, {453, 475, 1, false, true},
};

size_t Used(const std::string& rec, const Moved& f)
{
    return f.Text ? 1 + At(rec, f.Q) : f.Width;
}

TEST(Exitinfo, QbbsIsConvertedAtStartAndBackOverItsSavedCopy)
{
    TempDir dir;
    dir.Write("DORINFO1.DEF", Dorinfo);
    const std::string q = QbbsRecord();
    dir.Write("exitinfo.bbs", q);
    Begin();
    DoorStart('1', dir.Path);

    std::string r = dir.Read("exitinfo.bbs");
    ASSERT_EQ(r.size(), 1493u);
    ASSERT_TRUE(dir.Has("exitinfo.qck"));
    EXPECT_EQ(dir.Read("exitinfo.qck"), q);
    std::string expected = Zeros(1493);
    for (const Moved& f : QbbsFields)
        expected.replace(f.R, Used(q, f), Range(q, f.Q, Used(q, f)));
    EXPECT_EQ(r, expected);
    EXPECT_EQ(Fake.Screen, "\xFE Converting QBBS V2.75 ExitInfo.Bbs to RA V1.00\r\nSize 1493\r\n");

    // What the 1.x record holds at the end is laid over the saved copy.
    r[0] = 'a';
    r[100] = 'b';
    r[241] = 3;               // a shorter name
    r[242] = 'X';
    r[407] = 'c';             // kept from QuickBBS one way only
    r[475] = 'd';
    r[1000] = 'e';            // no QuickBBS field
    dir.Write("exitinfo.bbs", r);
    Fake.Screen.clear();
    DoorExitStep();
    std::string back = dir.Read("exitinfo.bbs");
    ASSERT_EQ(back.size(), 644u);
    std::string want = q;
    want[0] = 'a';
    want[100] = 'b';
    want[241] = 3;
    want[242] = 'X';
    want[453] = 'd';
    EXPECT_EQ(back, want) << "bytes outside the copied fields come back as the BBS wrote them";
    EXPECT_FALSE(dir.Has("exitinfo.qck"));
    EXPECT_EQ(Fake.Screen, " \xFE Converting RA V1.xx ExitInfo.Bbs back to QBBS V2.75\r\n");
}

TEST(Exitinfo, TheCurrentLayoutIsLeftAlone)
{
    TempDir dir;
    dir.Write("DORINFO1.DEF", Dorinfo);
    const std::string r = Pattern(1493, 9);
    dir.Write("EXITINFO.BBS", r);
    Begin();
    DoorStart('1', dir.Path);
    DoorExitStep();
    EXPECT_EQ(dir.Read("EXITINFO.BBS"), r);
    EXPECT_EQ(Fake.Screen, "");
}

TEST(Exitinfo, WithExitinfoOffAtTheEndBothFilesStay)
{
    TempDir dir;
    dir.Write("DORINFO1.DEF", Dorinfo);
    dir.Write("EXITINFO.BBS", QbbsRecord());
    Begin();
    DoorStart('1', dir.Path);
    UseExitinfo = false;
    DoorExitStep();
    EXPECT_EQ(dir.Read("EXITINFO.BBS").size(), 1493u);
    EXPECT_EQ(dir.Read("EXITINFO.qck"), QbbsRecord());
}

// The 1.x file a start made from the BBS's file in an older layout, as a
// run killed at once leaves it.
std::string ConvertedAtStart(const std::string& old)
{
    TempDir dir;
    dir.Write("DORINFO1.DEF", Dorinfo);
    dir.Write("EXITINFO.BBS", old);
    Begin();
    DoorStart('1', dir.Path);
    return dir.Read("EXITINFO.BBS");
}

// A run killed after the conversion at start leaves the 1.x file and the
// saved copy; the next start puts the saved copy back and converts that.
// A saved copy beside a file in an older layout is stale: the BBS has
// written a new file since. So is one beside a 1.x file that is not the
// conversion of it: the BBS wrote that file, the door runs on it and gives
// it back untouched, and the stale copy is set aside with a notice.
TEST(Exitinfo, TheNextStartPutsBackWhatAKilledRunLeft)
{
    struct Case {
        const char* Name;
        std::string Bbs;        // EXITINFO.BBS as found
        const char* Saved;      // saved copy's name
        std::string SavedBytes;
        std::string AtEnd;      // EXITINFO.BBS after the end step
        bool SetAside;          // the saved copy is kept as <name>.old
    };
    const std::string p = Ra004Record();
    const std::string pBack = Ra004Back(p);
    const std::string q = QbbsRecord();
    std::string freshIn = Pattern(476, 77);
    freshIn[420] = 2;
    freshIn[426] = 7;
    const std::string freshBack = Ra004Back(freshIn);
    const std::string fresh = Pattern(1493, 1);
    // A fresh 1.x file that differs from the conversion in one byte only.
    std::string nearly = ConvertedAtStart(p);
    nearly[1000] = static_cast<char>(nearly[1000] + 1);
    const Case cases[] = {
        {"0.04 killed", ConvertedAtStart(p), "EXITINFO.RA0", p, pBack, false},
        {"QuickBBS killed", ConvertedAtStart(q), "EXITINFO.qck", q, q, false},
        {"stale 0.04 copy", freshIn, "EXITINFO.RA0", p, freshBack, false},
        {"stale QuickBBS copy beside a 0.04 file", freshIn, "EXITINFO.qck", q, freshBack, false},
        {"stale 0.04 copy beside a fresh 1.x file", fresh, "EXITINFO.RA0", p, fresh, true},
        {"stale QuickBBS copy beside a fresh 1.x file", fresh, "EXITINFO.qck", q, fresh, true},
        {"stale 0.04 copy beside a 1.x file one byte off", nearly, "EXITINFO.RA0", p, nearly, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        dir.Write("DORINFO1.DEF", Dorinfo);
        dir.Write("EXITINFO.BBS", c.Bbs);
        dir.Write(c.Saved, c.SavedBytes);
        Begin();
        DoorStart('1', dir.Path);
        EXPECT_EQ(dir.Read("EXITINFO.BBS").size(), 1493u);
        if (c.SetAside) {
            EXPECT_EQ(dir.Read("EXITINFO.BBS"), c.Bbs) << "the door runs on the BBS's file";
            EXPECT_NE(Fake.Screen.find(std::string(c.Saved) + " does not belong to this EXITINFO.BBS"),
                      std::string::npos)
                << Fake.Screen;
        }
        DoorExitStep();
        EXPECT_EQ(dir.Read("EXITINFO.BBS"), c.AtEnd);
        EXPECT_FALSE(dir.Has("EXITINFO.RA0"));
        EXPECT_FALSE(dir.Has("EXITINFO.qck"));
        EXPECT_EQ(dir.Has(std::string(c.Saved) + ".old"), c.SetAside);
        if (c.SetAside) {
            EXPECT_EQ(dir.Read(std::string(c.Saved) + ".old"), c.SavedBytes);
        }
    }
}

// A write, sync or rename that fails while the file is put back (a disk
// error, or a kill at that moment) leaves EXITINFO.BBS whole in one layout
// or the other.
using ExitinfoDeathTest = testing::Test;

// The hook sees the steps of each ReplaceFile call counted from 1; this
// counts them over all calls, so that FailAt names one step of one call.
int FailAt = 0;
int StepsSeen = 0;
bool FailStep(int)
{
    return ++StepsSeen == FailAt;
}

TEST_F(ExitinfoDeathTest, AFailureWhilePuttingBackLeavesOneWholeFile)
{
    for (const bool qbbs : {false, true}) {
        for (int step = 1; step <= 3; step++) {
            SCOPED_TRACE(std::string(qbbs ? "QuickBBS" : "0.04") + " step " + std::to_string(step));
            TempDir dir;
            dir.Write("DORINFO1.DEF", Dorinfo);
            const std::string old = qbbs ? QbbsRecord() : Ra004Record();
            dir.Write("EXITINFO.BBS", old);
            Begin();
            DoorStart('1', dir.Path);
            const std::string r = dir.Read("EXITINFO.BBS");
            FailAt = step;
            StepsSeen = 0;
            FileFaultHook = FailStep;
            EXPECT_EXIT(DoorExitStep(), testing::ExitedWithCode(DosErrorFromErrno(EIO, ErrDiskWrite) & 0xFF), "");
            FileFaultHook = nullptr;
            std::string now = dir.Read("EXITINFO.BBS");
            EXPECT_EQ(now, r) << "the 1.x file stays whole";
            // The saved copy is still there for the next start.
            EXPECT_TRUE(dir.Has(qbbs ? "EXITINFO.qck" : "EXITINFO.RA0"));
            Begin();
            DoorStart('1', dir.Path);
            DoorExitStep();
            EXPECT_EQ(dir.Read("EXITINFO.BBS").size(), old.size());
        }
    }
}

}  // namespace

namespace {

// A failure while converting at start (steps 1 to 3 write the saved copy,
// 4 to 6 the 1.x file) leaves the BBS's file whole under its own name and
// nothing to convert back; the next start converts it as usual.
TEST_F(ExitinfoDeathTest, AFailureWhileConvertingAtStartLeavesTheBbsFileWhole)
{
    for (int step = 1; step <= 6; step++) {
        SCOPED_TRACE("step " + std::to_string(step));
        TempDir dir;
        dir.Write("DORINFO1.DEF", Dorinfo);
        const std::string p = Ra004Record();
        dir.Write("EXITINFO.BBS", p);
        FailAt = step;
        StepsSeen = 0;
        EXPECT_EXIT(
            {
                Begin();
                FileFaultHook = FailStep;
                DoorStart('1', dir.Path);
            },
            testing::ExitedWithCode(DosErrorFromErrno(EIO, ErrDiskWrite) & 0xFF), "");
        EXPECT_EQ(dir.Read("EXITINFO.BBS"), p);
        Begin();
        DoorStart('1', dir.Path);
        EXPECT_EQ(dir.Read("EXITINFO.BBS").size(), 1493u);
        DoorExitStep();
        EXPECT_EQ(dir.Read("EXITINFO.BBS"), Ra004Back(p));
        EXPECT_FALSE(dir.Has("EXITINFO.RA0"));
    }
}

}  // namespace
