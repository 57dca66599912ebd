// EXITINFO.BBS written by an older BBS (RemoteAccess 0.04, 476 bytes, or
// QuickBBS 2.75, 644 bytes): the caller gets in, and the BBS finds its file
// back as it wrote it however the visit ends.
#include "harness/Harness.h"

#include <cctype>
#include <csignal>
#include <unistd.h>
#include <sys/stat.h>

namespace {

// A record in the older layout whose bytes all come back: for 0.04 the
// bytes 453 to 474, which no 1.x field keeps, are 0, and the two texts fill
// their room.
std::string OldExitinfo(size_t size)
{
    std::string r(size, '\0');
    for (size_t i = 0; i < size; i++)
        r[i] = static_cast<char>(i * 13 % 251 + 1);
    r[361] = 0;     // flags A
    r[389] = 24;    // screen length (16-bit, with 390)
    r[390] = 0;
    if (size == 476) {
        r[420] = 5;
        r[426] = 8;
        for (size_t i = 453; i < 475; i++)
            r[i] = 0;
    }
    return r;
}

struct Layout {
    const char* Name;
    size_t Size;
    const char* Saved;
};
const Layout Ra004{"RemoteAccess 0.04", 476, "EXITINFO.RA0"};
const Layout Qbbs{"QuickBBS 2.75", 644, "EXITINFO.qck"};

void ExpectPutBack(const GameFolder& dir, const Layout& l, const std::string& original, const Session& s)
{
    EXPECT_EQ(ReadFileIn(dir, "EXITINFO.BBS"), original) << l.Name << "\n" << Describe(s);
    EXPECT_FALSE(FileIn(dir, l.Saved)) << l.Name;
}

enum class Ending { Quit, Hangup, Sighup, Sigterm, TimeLimit, Inactive, RunError };

struct EndCase {
    const char* Name;
    Ending How;
    int Code;
};

TEST(Exitinfo, OlderLayoutsArePutBackOnEveryWayOut)
{
    const EndCase cases[] = {
        {"Q", Ending::Quit, 0},
        {"hang-up", Ending::Hangup, 1},
        {"SIGHUP", Ending::Sighup, 1},
        {"SIGTERM", Ending::Sigterm, 1},
        {"time limit", Ending::TimeLimit, 2},
        {"inactivity", Ending::Inactive, 3},
        {"run-time error", Ending::RunError, -1},
    };
    for (const Layout& l : {Ra004, Qbbs}) {
        for (const EndCase& c : cases) {
            SCOPED_TRACE(std::string(l.Name) + ", " + c.Name);
            GameFolder dir;
            PlayerRecord me = NewPlayer("John Smith", "Flint", "Walrus", 7, 9);
            LotteryMark(me) = 'X';
            WriteReturningWorld(dir, me);
            Dorinfo d;
            if (c.How == Ending::TimeLimit)
                d.Minutes = "1";
            WriteDorinfo(dir, d);
            const std::string original = OldExitinfo(l.Size);
            WriteExitinfo(dir, original);
            if (c.How == Ending::RunError) {
                // A day file without numbers: a run-time error after the title.
                WriteFileIn(dir, "SKAV.DAY", CrLf({"year", "month", "day", "weekday", "13", "13"}));
            }

            Launch how = CallerSkav({});
            if (c.How == Ending::Inactive)
                how.Speed = 60;
            Session s;
            ASSERT_TRUE(Start(s, dir, how));
            if (c.How != Ending::TimeLimit) {
                ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
                // The door runs on the 1.x layout, with the BBS's file saved.
                EXPECT_EQ(ReadFileIn(dir, "EXITINFO.BBS").size(), ExitinfoBytes);
                EXPECT_EQ(ReadFileIn(dir, l.Saved), original);
            }
            switch (c.How) {
            case Ending::Quit:
            case Ending::RunError:
                Type(s, Side::Caller, "\r");
                if (c.How == Ending::Quit) {
                    ASSERT_TRUE(WaitText(s, Side::Caller, "Your command:"));
                    Quit(s);
                }
                break;
            case Ending::Hangup:
                Hangup(s);
                break;
            case Ending::Sighup:
                kill(s.Pid, SIGHUP);
                break;
            case Ending::Sigterm:
                kill(s.Pid, SIGTERM);
                break;
            case Ending::TimeLimit:
            case Ending::Inactive:
                break;
            }
            ASSERT_TRUE(WaitExit(s, std::chrono::seconds(20)));
            if (c.Code >= 0)
                EXPECT_EQ(s.ExitCode, c.Code) << Describe(s);
            else
                EXPECT_TRUE(ScreenHas(s.Local, "Run-time error occurred")) << Describe(s);
            ExpectPutBack(dir, l, original, s);
        }
    }
}

// A run killed outright leaves the 1.x file and the saved copy; the next
// start on the node puts the BBS's file back first, and the caller after
// that leaves it as the BBS wrote it.
TEST(Exitinfo, AKilledRunIsMendedAtTheNextStart)
{
    for (const Layout& l : {Ra004, Qbbs}) {
        SCOPED_TRACE(l.Name);
        GameFolder dir;
        WriteReturningWorld(dir, NewPlayer("John Smith", "Flint", "Walrus", 7, 9));
        const std::string original = OldExitinfo(l.Size);
        WriteExitinfo(dir, original);
        {
            Session s;
            ASSERT_TRUE(Start(s, dir, CallerSkav({})));
            ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
            kill(s.Pid, SIGKILL);
            ASSERT_TRUE(WaitExit(s));
            EXPECT_EQ(s.Signal, SIGKILL);
        }
        EXPECT_EQ(ReadFileIn(dir, "EXITINFO.BBS").size(), ExitinfoBytes);
        EXPECT_EQ(ReadFileIn(dir, l.Saved), original);
        Session s;
        ASSERT_TRUE(Start(s, dir, CallerSkav({})));
        ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
        Hangup(s);
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, 1) << Describe(s);
        ExpectPutBack(dir, l, original, s);
    }
}

// A file the conversion back needs that is gone by the end (erased by hand
// or by the BBS while the caller played) ends the program with a run-time
// error whose report names the file, on the local screen and in
// PROG_ERR.LOG, whatever ended the visit: a hang-up, or a run-time error of
// its own.
TEST(Exitinfo, AFileGoneBeforeTheConversionBackIsNamedInTheReport)
{
    struct Case {
        const Layout* L;
        const char* Gone;
        bool RunErrorFirst;
    };
    const Case cases[] = {{&Qbbs, "EXITINFO.qck", false},
                          {&Qbbs, "EXITINFO.BBS", false},
                          {&Ra004, "EXITINFO.BBS", false},
                          {&Qbbs, "EXITINFO.qck", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.L->Name) + ", " + c.Gone + (c.RunErrorFirst ? ", after a run-time error" : ""));
        GameFolder dir;
        WriteReturningWorld(dir, NewPlayer("John Smith", "Flint", "Walrus", 7, 9));
        WriteExitinfo(dir, OldExitinfo(c.L->Size));
        if (c.RunErrorFirst) {
            // A day file without numbers: a run-time error after the title.
            WriteFileIn(dir, "SKAV.DAY", CrLf({"year", "month", "day", "weekday", "13", "13"}));
        }
        Session s;
        ASSERT_TRUE(Start(s, dir, CallerSkav({})));
        ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
        ASSERT_EQ(unlink(PathIn(dir, c.Gone).c_str()), 0);
        if (c.RunErrorFirst)
            Type(s, Side::Caller, "\r");
        else
            Hangup(s);
        ASSERT_TRUE(WaitExit(s));
        EXPECT_EQ(s.ExitCode, 2) << Describe(s);
        EXPECT_TRUE(ScreenHas(s.Local, "Run-time error occurred")) << Describe(s);
        std::string log = ReadFileIn(dir, "PROG_ERR.LOG");
        EXPECT_NE(log.find("Run-time error occurred\r\nExitcode = 2\r\n"), std::string::npos) << log;
        std::string upper = log;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        std::string gone = c.Gone;
        for (char& ch : gone)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(upper.find(gone), std::string::npos) << log;
    }
}

}  // namespace
