// Which leftovers of a killed process the next start removes: only the
// temporary and staged files of the file named, whatever their case.
#include "platform/Platform.h"
#include "records/Records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

TEST(RemoveStaleTemps, OnlyTheNamedFilesLeftovers)
{
    char tmpl[] = "/tmp/skav-leftovers-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(tmpl);

    struct Case {
        const char* file;
        bool removed;
    };
    // Process numbers above 4194304, the largest Linux hands out, belong to
    // no process: their files are a dead process's litter.
    const Case cases[] = {
        {"SKAV.USR", false},
        {".SKAV.USR.5000123-0.tmp", true},
        {".skav.usr.5000005-12.tmp", true},
        {".SKAV.USR.abc-1.tmp", false},
        {".SKAV.USR.12-.tmp", false},
        {".SKAV.USR.12-3.tmp.bak", false},
        {".SKAV.USR.new", false},           // no staged roster exists; not ours
        {".SKAV.USRX.1-1.tmp", false},
        {".OTHER.DAT.1-1.tmp", false},
        {"..SKAV.USR.1-1.tmp", false},
    };
    for (const Case& c : cases) {
        FILE* f = std::fopen(c.file, "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    RemoveStaleTemps({RosterFileName});
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(c.file), !c.removed) << c.file;

    // The staged ships of a pass that never wrote its marker go; while a
    // marker is there they belong to that pass and stay.
    for (const char* f : {".SKAVSHIP.DAT.new", "..SKAVSHIP.DAT.new.5000009-9.tmp", ".SKAV.DAY.new"}) {
        FILE* fp = std::fopen(f, "wb");
        ASSERT_NE(fp, nullptr);
        std::fclose(fp);
    }
    RemoveStaleTemps({ShipsFileName});
    EXPECT_TRUE(std::filesystem::exists(".SKAVSHIP.DAT.new"));
    EXPECT_FALSE(std::filesystem::exists("..SKAVSHIP.DAT.new.5000009-9.tmp"));
    RemoveStaleTemps({DayFileName});
    EXPECT_TRUE(std::filesystem::exists(".SKAV.DAY.new")) << "the marker is FinishNewDay's to settle";
    std::filesystem::remove(".SKAV.DAY.new");
    RemoveStaleTemps({ShipsFileName});
    EXPECT_FALSE(std::filesystem::exists(".SKAVSHIP.DAT.new"));
    // A folder that does not exist holds nothing to remove.
    RemoveStaleTemps({"nowhere/SKAVHIGH.ASC"});

    std::filesystem::current_path(old);
    std::filesystem::remove_all(tmpl);
}

// Only plain files whose maker no longer runs are litter: a folder or a link
// of such a name is left alone (and stops nothing), and so is the temporary
// file of a process that still runs, even when its lock looks free.
TEST(RemoveStaleTemps, KeepsWhatIsNoPlainFileAndFilesOfLiveProcesses)
{
    char tmpl[] = "/tmp/skav-leftovers-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(tmpl);

    std::string mine = ".SKAV.USR." + std::to_string(getpid()) + "-0.tmp";
    std::string parents = ".SKAV.LOG." + std::to_string(getppid()) + "-3.tmp";
    for (const std::string& f : {mine, parents, std::string(".SKAV.USR.5000001-1.tmp")}) {
        FILE* fp = std::fopen(f.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        std::fclose(fp);
    }
    ASSERT_TRUE(std::filesystem::create_directory(".SKAV.USR.5000002-0.tmp"));
    ASSERT_TRUE(std::filesystem::create_directory(".SKAVSHIP.DAT.new"));
    std::filesystem::create_symlink("/etc/hostname", ".SKAV.LOG.5000003-0.tmp");
    RemoveStaleTemps({RosterFileName, LogFileName, ShipsFileName});
    EXPECT_TRUE(std::filesystem::exists(mine));
    EXPECT_TRUE(std::filesystem::exists(parents));
    EXPECT_FALSE(std::filesystem::exists(".SKAV.USR.5000001-1.tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(".SKAV.USR.5000002-0.tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(".SKAVSHIP.DAT.new"));
    EXPECT_TRUE(std::filesystem::is_symlink(".SKAV.LOG.5000003-0.tmp"));

    std::filesystem::current_path(old);
    std::filesystem::remove_all(tmpl);
}

}  // namespace
