// The end of the program: the exit report and its reasons.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "door/DoorState.h"
#include "fake/FakePlatform.h"

namespace {

std::string ReadAll(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct InTempDir {
    std::string Old, Path;
    InTempDir()
    {
        char buf[4096];
        Old = getcwd(buf, sizeof buf);
        char tmpl[] = "/tmp/skav-exit-XXXXXX";
        Path = mkdtemp(tmpl);
        EXPECT_EQ(chdir(Path.c_str()), 0);
    }
    ~InTempDir()
    {
        EXPECT_EQ(chdir(Old.c_str()), 0);
        std::system(("rm -rf '" + Path + "'").c_str());
    }
};

// The report's local lines, for the regex of a death test.
void ReportAndEcho(int code, const RunErrorInfo& err)
{
    ExitReport(code, err);
    std::fprintf(stderr, "screen[%s]\n", Fake.Screen.c_str());
}

void Begin()
{
    FakeReset();
    DoorInit();
    DoorSetExitReport(ReportAndEcho);
}

const char* const Report200 =
    "Run-time error occurred\r\nExitcode = 200\r\nAddress of error:\r\n  Segment: 12\r\n  Offset:  345\r\n";

// Fork-style death tests: the child keeps the parent's working folder.
using DoorExitDeathTest = testing::Test;

TEST_F(DoorExitDeathTest, RunTimeErrorIsReportedOnScreenAndAppendedToTheLog)
{
    InTempDir dir;
    EXPECT_EXIT({ Begin(); DoorRunError(200, 12, 345); }, testing::ExitedWithCode(200),
                "screen\\[Run-time error occurred\r\nExitcode = 200\r\nAddress of error:\r\n  Segment: 12\r\n  "
                "Offset:  345\r\n\\]");
    EXPECT_EQ(ReadAll("PROG_ERR.LOG"), Report200);
    EXPECT_EXIT({ Begin(); DoorRunError(200, 12, 345); }, testing::ExitedWithCode(200), "");
    EXPECT_EQ(ReadAll("PROG_ERR.LOG"), std::string(Report200) + Report200);
}

// A log that cannot be written (here a folder in its place, which stops
// root as well) costs neither the report nor the exit code: the report
// reaches the local screen and standard error.
TEST_F(DoorExitDeathTest, AnUnwritableLogStillLeavesTheReportOnScreenAndStandardError)
{
    InTempDir dir;
    ASSERT_EQ(mkdir("PROG_ERR.LOG", 0755), 0);
    EXPECT_EXIT({ Begin(); DoorRunError(200, 12, 345); }, testing::ExitedWithCode(200),
                std::string(Report200) +
                    "PROG_ERR.LOG could not be written: .*\r\n"
                    "screen\\[Run-time error occurred\r\nExitcode = 200\r\n");
}

TEST_F(DoorExitDeathTest, AFailedFileOperationEndsThroughTheReport)
{
    InTempDir dir;
    EXPECT_EXIT(
        {
            Begin();
            char buf[4];
            CHECK_IO(ReadAt("MISSING.DAT", 0, buf, sizeof buf), ErrDiskRead);
        },
        testing::ExitedWithCode(2), "Exitcode = 2\r\nAddress of error:\r\n  Segment: [0-9]+\r\n  Offset:  [1-9][0-9]*\r\n");
    EXPECT_NE(ReadAll("PROG_ERR.LOG").find("Exitcode = 2\r\n"), std::string::npos);
}

TEST_F(DoorExitDeathTest, ReasonsForTheDoorExitCodes)
{
    InTempDir dir;
    struct Case { int code; const char* text; };
    const Case cases[] = {
        {1, "screen\\[Carrier lost\r\n\\]"},
        {2, "screen\\[Time limit exceeded\r\n\\]"},
        {3, "screen\\[User inactive for 5\\+ minutes\r\n\\]"},
        {4, "screen\\[\\]"},
        {5, "screen\\[Unable to find DORINFO1.DEF\r\nConsult your BBS documentation regarding this file.\r\n\\]"},
        {6, "screen\\[\\]"},
        {0, "screen\\[\\]"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT({ Begin(); DoorHalt(c.code); }, testing::ExitedWithCode(c.code), c.text) << c.code;
    EXPECT_FALSE(FileExists("PROG_ERR.LOG"));
}

}  // namespace
