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
    const Case cases[] = {
        {"SKAV.USR", false},
        {".SKAV.USR.123-0.tmp", true},
        {".skav.usr.5-12.tmp", true},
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
    for (const char* f : {".SKAVSHIP.DAT.new", "..SKAVSHIP.DAT.new.9-9.tmp", ".SKAV.DAY.new"}) {
        FILE* fp = std::fopen(f, "wb");
        ASSERT_NE(fp, nullptr);
        std::fclose(fp);
    }
    RemoveStaleTemps({ShipsFileName});
    EXPECT_TRUE(std::filesystem::exists(".SKAVSHIP.DAT.new"));
    EXPECT_FALSE(std::filesystem::exists("..SKAVSHIP.DAT.new.9-9.tmp"));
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

}  // namespace
