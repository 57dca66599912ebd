// The file services under the records, the record files themselves, and
// the run-time error path a failed file operation takes.
#include "platform/Platform.h"
#include "records/Records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture files are made and inspected with the C library, not with the
// functions under test.
void WriteRaw(const std::string& path, const std::string& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    ASSERT_EQ(std::fclose(f), 0);
}

std::string ReadRaw(const std::string& path)
{
    std::string data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    std::fclose(f);
    return data;
}

std::vector<std::string> ListDir(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/skav-records-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
    }
    void TearDown() override
    {
        FileFaultHook = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    std::string Path(const std::string& name) const { return Dir + "/" + name; }

    std::string Dir;
};

// ------------------------------------------------------------ names

TEST_F(FilesTest, NamesResolveWithoutRegardToCase)
{
    WriteRaw(Path("SKAV.usr"), "x");
    ASSERT_EQ(mkdir(Path("Data").c_str(), 0777), 0);
    WriteRaw(Path("Data/Ships.DAT"), "y");

    EXPECT_EQ(ResolveName(Path("SKAV.usr")), Path("SKAV.usr"));
    EXPECT_EQ(ResolveName(Path("SKAV.USR")), Path("SKAV.usr"));
    EXPECT_EQ(ResolveName(Path("skav.USR")), Path("SKAV.usr"));
    // Directories on the way are matched too.
    EXPECT_EQ(ResolveName(Path("DATA/SHIPS.dat")), Path("Data/Ships.DAT"));
    EXPECT_EQ(ResolveName(Path("data")), Path("Data"));
    // A new name keeps its spelling, in the directory as it exists.
    EXPECT_EQ(ResolveName(Path("New.Dat")), Path("New.Dat"));
    EXPECT_EQ(ResolveName(Path("DATA/New.Dat")), Path("Data/New.Dat"));
    EXPECT_EQ(ResolveName(Path("SKAV.USRX")), Path("SKAV.USRX"));

    EXPECT_TRUE(PathExists(Path("skav.usr")));
    EXPECT_TRUE(PathExists(Path("DATA")));  // a directory counts
    EXPECT_FALSE(PathExists(Path("SKAV.DAY")));
    EXPECT_EQ(PathSize(Path("Skav.Usr")), 1);
    EXPECT_EQ(PathSize(Path("SKAV.DAY")), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FilesTest, AnExactNameWinsOverOtherSpellings)
{
    WriteRaw(Path("a.txt"), "lower");
    WriteRaw(Path("A.TXT"), "upper");
    EXPECT_EQ(ResolveName(Path("a.txt")), Path("a.txt"));
    EXPECT_EQ(ResolveName(Path("A.TXT")), Path("A.TXT"));
    // Neither spelling exactly: the first in byte order, whatever the
    // order of the directory.
    EXPECT_EQ(ResolveName(Path("A.txt")), Path("A.TXT"));
}

TEST_F(FilesTest, RelativeNamesResolveInTheCurrentDirectory)
{
    std::string before = CurrentDirectory();
    ASSERT_FALSE(before.empty());
    WriteRaw(Path("SKAV.CFG"), "cfg");
    std::string upper = Dir;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    ASSERT_TRUE(ChangeDirectory(upper));
    char* real = realpath(Dir.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(CurrentDirectory(), real);
    std::free(real);
    EXPECT_EQ(ResolveName("skav.cfg"), "SKAV.CFG");
    std::string data;
    EXPECT_TRUE(ReadWholeFile("Skav.Cfg", data));
    EXPECT_EQ(data, "cfg");
    ASSERT_TRUE(ChangeDirectory(before));
    EXPECT_FALSE(ChangeDirectory(Path("nowhere")));
}

TEST_F(FilesTest, RenameEraseAndTruncateFindTheFile)
{
    WriteRaw(Path("skav.$$$"), "0123456789");
    WriteRaw(Path("skav.usr"), "old");
    // The new name replaces the existing file of another spelling.
    ASSERT_TRUE(PathRename(Path("SKAV.$$$"), Path("SKAV.USR")));
    EXPECT_EQ(ListDir(Dir), std::vector<std::string>{"skav.usr"});
    EXPECT_EQ(ReadRaw(Path("skav.usr")), "0123456789");

    ASSERT_TRUE(TruncateFile(Path("SKAV.USR"), 4));
    EXPECT_EQ(ReadRaw(Path("skav.usr")), "0123");
    ASSERT_TRUE(PathErase(Path("Skav.Usr")));
    EXPECT_TRUE(ListDir(Dir).empty());
    EXPECT_FALSE(PathErase(Path("SKAV.USR")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(TruncateFile(Path("SKAV.USR"), 0));
}

// ------------------------------------------------------------ whole files

TEST_F(FilesTest, WholeFileReadAppendAndEnsure)
{
    std::string data = "untouched";
    EXPECT_FALSE(ReadWholeFile(Path("SKAV.LOG"), data));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(data, "untouched");

    ASSERT_TRUE(AppendFile(Path("SKAV.LOG"), "one\r\n"));
    ASSERT_TRUE(AppendFile(Path("skav.log"), "two\r\n"));
    EXPECT_EQ(ReadRaw(Path("SKAV.LOG")), "one\r\ntwo\r\n");

    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); i++)
        big[i] = static_cast<char>(i * 7);
    WriteRaw(Path("big"), big);
    ASSERT_TRUE(ReadWholeFile(Path("BIG"), data));
    EXPECT_EQ(data, big);

    // EnsureFile creates a missing file empty and leaves an existing one.
    ASSERT_TRUE(EnsureFile(Path("SKAV.USR")));
    EXPECT_EQ(ReadRaw(Path("SKAV.USR")), "");
    ASSERT_TRUE(EnsureFile(Path("skav.log")));
    EXPECT_EQ(ReadRaw(Path("SKAV.LOG")), "one\r\ntwo\r\n");
    EXPECT_FALSE(EnsureFile(Path("nowhere/SKAV.USR")));

    // A directory is not a file to read.
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0777), 0);
    EXPECT_FALSE(ReadWholeFile(Path("sub"), data));
}

// Syncing a set of files finds each by any spelling, in any folder, and
// fails when one of them is not there or the sync itself fails.
TEST_F(FilesTest, SyncFilesNeedsEveryFileNamed)
{
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0777), 0);
    WriteRaw(Path("SKAV.USR"), "roster");
    WriteRaw(Path("sub/.SKAVSHIP.DAT.new"), "ships");
    struct Case {
        const char* What;
        std::vector<std::string> Names;
        bool Fault;
        bool Ok;
    } cases[] = {
        {"one file", {Path("SKAV.USR")}, false, true},
        {"two folders, any spelling", {Path("skav.usr"), Path("SUB/.skavship.dat.new")}, false, true},
        {"a missing file", {Path("SKAV.USR"), Path("SKAV.DAY")}, false, false},
        {"a failing sync", {Path("SKAV.USR")}, true, false},
    };
    for (const Case& c : cases) {
        FileFaultHook = c.Fault ? [](int) { return true; } : static_cast<bool (*)(int)>(nullptr);
        EXPECT_EQ(SyncFiles(c.Names), c.Ok) << c.What;
    }
    FileFaultHook = nullptr;
}

TEST_F(FilesTest, ReplaceFileWritesTheWholeFileUnderItsExistingName)
{
    WriteRaw(Path("skav.day"), "old\r\n");
    ASSERT_EQ(chmod(Path("skav.day").c_str(), 0640), 0);
    ASSERT_TRUE(ReplaceFile(Path("SKAV.DAY"), "new\r\n"));
    EXPECT_EQ(ListDir(Dir), std::vector<std::string>{"skav.day"});
    EXPECT_EQ(ReadRaw(Path("skav.day")), "new\r\n");
    struct stat st;
    ASSERT_EQ(stat(Path("skav.day").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    ASSERT_TRUE(ReplaceFile(Path("SKAVSHIP.DAT"), ""));
    EXPECT_EQ(ReadRaw(Path("SKAVSHIP.DAT")), "");

    EXPECT_FALSE(ReplaceFile(Path("nowhere/SKAV.DAY"), "x"));
    EXPECT_EQ(errno, ENOENT);

    // A rename that fails (the name is a directory) leaves no temporary.
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0777), 0);
    WriteRaw(Path("sub/keep"), "k");
    EXPECT_FALSE(ReplaceFile(Path("sub"), "x"));
    EXPECT_EQ(ListDir(Dir), (std::vector<std::string>{"SKAVSHIP.DAT", "skav.day", "sub"}));
}

int FailStep = 0;
int LastStep = 0;

bool FailAtStep(int step)
{
    LastStep = std::max(LastStep, step);
    return step == FailStep;
}

// Each write, sync and rename fails in turn: the file is then wholly old
// (the failure came before the rename) or wholly new (only the directory
// sync after it failed), and no temporary file is left. Unsynced, the
// rename is the last step, so every failure leaves the old file.
TEST_F(FilesTest, ReplaceFileLeavesOldOrNewUnderEveryFault)
{
    struct Case {
        bool sync;
        int leastSteps;      // write, sync, rename, directory sync; or write, rename
        bool lastStepNew;    // a failure of the last step leaves the new file
    };
    for (const Case& c : {Case{true, 4, true}, Case{false, 2, false}}) {
        SCOPED_TRACE(c.sync ? "synced" : "unsynced");
        const std::string oldData = "old record data";
        const std::string newData(5000, 'N');
        FileFaultHook = FailAtStep;
        FailStep = 0;
        LastStep = 0;
        WriteRaw(Path("SKAV.USR"), oldData);
        ASSERT_TRUE(ReplaceFile(Path("SKAV.USR"), newData, c.sync));
        ASSERT_EQ(ReadRaw(Path("SKAV.USR")), newData);
        int steps = LastStep;
        ASSERT_GE(steps, c.leastSteps);

        for (int k = 1; k <= steps; k++) {
            SCOPED_TRACE("failing step " + std::to_string(k));
            WriteRaw(Path("SKAV.USR"), oldData);
            FailStep = k;
            errno = 0;
            EXPECT_FALSE(ReplaceFile(Path("skav.usr"), newData, c.sync));
            EXPECT_EQ(errno, EIO);
            EXPECT_EQ(ReadRaw(Path("SKAV.USR")), k == steps && c.lastStepNew ? newData : oldData);
            EXPECT_EQ(ListDir(Dir), std::vector<std::string>{"SKAV.USR"});
        }
    }
}

// ------------------------------------------------------------ records at an offset

// The game's own files are never reached through a link: every operation
// on one that is a link to a file elsewhere fails with ELOOP, leaves the
// file elsewhere as it was, and says which file; a dangling link is not
// followed to make a file. A screen file may be a link.
TEST_F(FilesTest, GameFilesAreNotFollowedThroughLinks)
{
    std::string outside = Path("outside.txt");
    const std::string text = "not the game's\r\n";
    WriteRaw(outside, text);
    SetLinkFreeNames({"SKAV.USR", "SKAV.LOG"});
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> op;
    };
    char buf[4] = {};
    std::string data;
    FileReading reading;
    const Case cases[] = {
        {"ReadWholeFile", [&](const std::string& n) { return ReadWholeFile(n, data); }},
        {"ReadAt", [&](const std::string& n) { return ReadAt(n, 0, buf, 4); }},
        {"FileReadOpen", [&](const std::string& n) { bool ok = FileReadOpen(n, reading); FileReadClose(reading); return ok; }},
        {"OpenForReading", [&](const std::string& n) { int fd = OpenForReading(n); if (fd >= 0) close(fd); return fd >= 0; }},
        {"WriteAt", [&](const std::string& n) { return WriteAt(n, 0, "XXXX", 4); }},
        {"AppendFile", [&](const std::string& n) { return AppendFile(n, "more"); }},
        {"EnsureFile", [&](const std::string& n) { return EnsureFile(n); }},
        {"TruncateFile", [&](const std::string& n) { return TruncateFile(n, 0); }},
        {"ReplaceFile", [&](const std::string& n) { return ReplaceFile(n, "new"); }},
        {"ReplaceFile unsynced", [&](const std::string& n) { return ReplaceFile(n, "new", false); }},
        {"LockFileOpen", [&](const std::string& n) { int fd = LockFileOpen(n); if (fd >= 0) close(fd); return fd >= 0; }},
    };
    for (const char* name : {"SKAV.USR", "skav.log"}) {
        std::string link = Path(name);
        for (const Case& c : cases) {
            ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
            errno = 0;
            EXPECT_FALSE(c.op(link)) << c.what << " on " << name;
            EXPECT_EQ(errno, ELOOP) << c.what;
            EXPECT_EQ(FileFailureText(ELOOP), link + " is a link; the game's files must be the files themselves, not links to them.")
                << c.what;
            EXPECT_EQ(ReadRaw(outside), text) << c.what;
            struct stat st;
            ASSERT_EQ(lstat(link.c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what << " replaced the link";
            ASSERT_EQ(unlink(link.c_str()), 0);
        }
    }
    // A link to nowhere: nothing is made at its end.
    std::string nowhere = Path("made-through-link");
    ASSERT_EQ(symlink(nowhere.c_str(), Path("SKAV.USR").c_str()), 0);
    EXPECT_FALSE(EnsureFile(Path("SKAV.USR")));
    EXPECT_FALSE(WriteAt(Path("SKAV.USR"), 0, "X", 1));
    EXPECT_FALSE(AppendFile(Path("SKAV.USR"), "X"));
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // The staged form of a game file counts as the file.
    ASSERT_EQ(symlink(outside.c_str(), Path(".SKAV.USR.new").c_str()), 0);
    EXPECT_FALSE(ReplaceFile(Path(".SKAV.USR.new"), "new"));
    EXPECT_EQ(ReadRaw(outside), text);
    // Any other file may be a link, and is read through it.
    ASSERT_EQ(symlink(outside.c_str(), Path("skavans.000").c_str()), 0);
    ASSERT_TRUE(ReadWholeFile(Path("skavans.000"), data));
    EXPECT_EQ(data, text);
    // A failure of another kind names the file and why; a success leaves
    // nothing to say.
    EXPECT_FALSE(ReadWholeFile(Path("SKAV.LOG"), data));
    EXPECT_EQ(FileFailureText(ENOENT), Path("SKAV.LOG") + ": " + std::strerror(ENOENT) + ".");
    EXPECT_EQ(FileFailureText(EACCES), "") << "another error than the one noted";
    ASSERT_TRUE(ReadWholeFile(outside, data));
    EXPECT_EQ(FileFailureText(ENOENT), "");
    SetLinkFreeNames({});
}

// Whatever the umask, a new file is not writable for all, and a replaced
// file keeps its mode except writing for all.
TEST_F(FilesTest, NewFilesAreNeverWritableForAll)
{
    mode_t old = umask(0);
    EXPECT_TRUE(EnsureFile(Path("a")));
    EXPECT_TRUE(AppendFile(Path("b"), "x"));
    EXPECT_TRUE(WriteAt(Path("c"), 0, "x", 1));
    EXPECT_TRUE(ReplaceFile(Path("d"), "x"));
    int fd = LockFileOpen(Path("e"));
    EXPECT_GE(fd, 0);
    close(fd);
    WriteRaw(Path("f"), "old");
    ASSERT_EQ(chmod(Path("f").c_str(), 0666), 0);
    EXPECT_TRUE(ReplaceFile(Path("f"), "new"));
    WriteRaw(Path("g"), "old");
    ASSERT_EQ(chmod(Path("g").c_str(), 0640), 0);
    EXPECT_TRUE(ReplaceFile(Path("g"), "new"));
    umask(old);
    struct Case {
        const char* name;
        mode_t mode;
    };
    for (const Case& c : {Case{"a", 0664}, Case{"b", 0664}, Case{"c", 0664}, Case{"d", 0664}, Case{"e", 0664},
                          Case{"f", 0664}, Case{"g", 0640}}) {
        struct stat st;
        ASSERT_EQ(stat(Path(c.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
    }
}

TEST_F(FilesTest, ReadAtAndWriteAt)
{
    char buf[8] = {};
    EXPECT_FALSE(ReadAt(Path("SKAV.USR"), 0, buf, 4));
    EXPECT_EQ(errno, ENOENT);

    ASSERT_TRUE(WriteAt(Path("SKAV.USR"), 4, "abcd", 4));  // creates, with a hole
    EXPECT_EQ(ReadRaw(Path("SKAV.USR")), std::string("\0\0\0\0abcd", 8));
    ASSERT_TRUE(WriteAt(Path("skav.usr"), 2, "XY", 2));
    EXPECT_EQ(ReadRaw(Path("SKAV.USR")), std::string("\0\0XYabcd", 8));
    EXPECT_EQ(ListDir(Dir), std::vector<std::string>{"SKAV.USR"});

    ASSERT_TRUE(ReadAt(Path("SKAV.USR"), 3, buf, 5));
    EXPECT_EQ(std::string(buf, 5), "Yabcd");
    // Fewer bytes than asked for is a failure.
    EXPECT_FALSE(ReadAt(Path("SKAV.USR"), 4, buf, 5));
    EXPECT_FALSE(ReadAt(Path("SKAV.USR"), 100, buf, 1));
    EXPECT_FALSE(WriteAt(Path("SKAV.USR"), -1, "x", 1));
    EXPECT_EQ(ReadRaw(Path("SKAV.USR")), std::string("\0\0XYabcd", 8));
}

// ------------------------------------------------------------ the roster

PlayerRecord Player(const std::string& name, double gold)
{
    PlayerRecord r;
    r.RealName.Set(name);
    r.Alias.Set(name.substr(0, 3));
    r.Gold = gold;
    r.Guns = 5;
    r.Flags.Set("----------------");
    return r;
}

void ExpectSamePlayer(const PlayerRecord& a, const PlayerRecord& b)
{
    uint8_t x[PlayerRecordSize];
    uint8_t y[PlayerRecordSize];
    EncodePlayer(a, x);
    EncodePlayer(b, y);
    EXPECT_EQ(std::memcmp(x, y, PlayerRecordSize), 0) << a.RealName.Str() << " / " << b.RealName.Str();
}

TEST_F(FilesTest, RosterRecordsRoundTrip)
{
    const std::string roster = Path("SKAV.USR");
    EXPECT_EQ(RosterCount(roster), 0);  // missing

    EXPECT_EQ(RosterAppend(roster, Player("Anne Bonny", 500)), 0);
    EXPECT_EQ(RosterAppend(Path("skav.usr"), Player("Mary Read", 1500.25)), 1);
    EXPECT_EQ(RosterAppend(roster, Player("Jack Rackham", -3)), 2);
    EXPECT_EQ(RosterCount(roster), 3);
    EXPECT_EQ(ListDir(Dir), std::vector<std::string>{"SKAV.USR"});

    PlayerRecord r;
    RosterRead(roster, 1, r);
    ExpectSamePlayer(r, Player("Mary Read", 1500.25));

    r.Gold = 42;
    r.XLoc = 7;
    RosterWrite(roster, 1, r);
    PlayerRecord again;
    RosterRead(roster, 1, again);
    ExpectSamePlayer(again, r);
    RosterRead(roster, 2, again);
    ExpectSamePlayer(again, Player("Jack Rackham", -3));

    std::vector<PlayerRecord> all;
    RosterReadAll(roster, all);
    ASSERT_EQ(all.size(), 3u);
    ExpectSamePlayer(all[0], Player("Anne Bonny", 500));
    ExpectSamePlayer(all[1], r);
    ExpectSamePlayer(all[2], Player("Jack Rackham", -3));

    // A partial record at the end is not counted, and the next append
    // takes its place.
    WriteRaw(roster, ReadRaw(roster) + std::string(50, 'Z'));
    EXPECT_EQ(RosterCount(roster), 3);
    RosterReadAll(roster, all);
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(RosterAppend(roster, Player("Calico Jack", 1)), 3);
    EXPECT_EQ(PathSize(roster), 4 * 120);

    RosterReplace(Path("Skav.Usr"), {all[2], all[0]});
    EXPECT_EQ(ListDir(Dir), std::vector<std::string>{"SKAV.USR"});
    EXPECT_EQ(RosterCount(roster), 2);
    RosterRead(roster, 0, again);
    ExpectSamePlayer(again, Player("Jack Rackham", -3));
    RosterRead(roster, 1, again);
    ExpectSamePlayer(again, Player("Anne Bonny", 500));

    RosterReplace(roster, {});
    EXPECT_EQ(RosterCount(roster), 0);
    EXPECT_EQ(PathSize(roster), 0);
}

int OpenDescriptors()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        n += e.path().filename() != "." ? 1 : 0;
    return n;
}

// A walk gives every whole record in file order with its number, across
// block boundaries, leaves out a partial record at the end, and closes the
// file when it reaches the end.
TEST_F(FilesTest, RosterWalkGivesEveryRecordInOrder)
{
    const std::string roster = Path("SKAV.USR");
    struct Case {
        int Records;
        size_t Tail;  // bytes of a partial record after them
    };
    for (Case c : {Case{0, 0}, Case{0, 50}, Case{1, 0}, Case{255, 0}, Case{256, 0}, Case{256, 119},
                   Case{257, 1}, Case{513, 0}}) {
        SCOPED_TRACE(std::to_string(c.Records) + " records + " + std::to_string(c.Tail));
        std::string data;
        uint8_t rec[PlayerRecordSize];
        for (int i = 0; i < c.Records; i++) {
            EncodePlayer(Player("Pirate " + std::to_string(i), i), rec);
            data.append(reinterpret_cast<const char*>(rec), sizeof rec);
        }
        data.append(c.Tail, 'Z');
        WriteRaw(Path("skav.usr"), data);

        int open = OpenDescriptors();
        RosterWalk w;
        RosterWalkStart(roster, w);
        PlayerRecord r;
        int seen = 0;
        while (RosterWalkNext(w, r)) {
            ASSERT_EQ(w.Number, seen);
            ExpectSamePlayer(r, Player("Pirate " + std::to_string(seen), seen));
            seen++;
        }
        EXPECT_EQ(seen, c.Records);
        EXPECT_EQ(OpenDescriptors(), open);
        EXPECT_EQ(RosterWalkRaw(w), nullptr);
        RosterWalkStop(w);
    }
}

// A walk reads the roster as it was when it began, even when the whole
// file is replaced halfway; a walk stopped early closes the file.
TEST_F(FilesTest, RosterWalkKeepsItsFileAndStopsEarly)
{
    const std::string roster = Path("SKAV.USR");
    std::vector<PlayerRecord> before;
    for (int i = 0; i < 600; i++)
        before.push_back(Player("Pirate " + std::to_string(i), i));
    RosterReplace(roster, before);

    int open = OpenDescriptors();
    RosterWalk w;
    RosterWalkStart(roster, w);
    PlayerRecord r;
    ASSERT_TRUE(RosterWalkNext(w, r));
    RosterReplace(roster, {Player("Anne Bonny", 1)});
    int seen = 1;
    while (RosterWalkNext(w, r)) {
        ExpectSamePlayer(r, before[static_cast<size_t>(seen)]);
        seen++;
    }
    EXPECT_EQ(seen, 600);

    RosterWalkStart(roster, w);
    ASSERT_TRUE(RosterWalkNext(w, r));
    ExpectSamePlayer(r, Player("Anne Bonny", 1));
    EXPECT_EQ(OpenDescriptors(), open + 1);
    RosterWalkStop(w);
    EXPECT_EQ(OpenDescriptors(), open);
    EXPECT_FALSE(RosterWalkNext(w, r));
}

// Bytes of a record that the game gives no meaning survive a read and a
// write through the roster.
TEST_F(FilesTest, RosterKeepsRecordsByteForByte)
{
    std::string raw(2 * PlayerRecordSize, '\0');
    for (size_t i = 0; i < raw.size(); i++)
        raw[i] = static_cast<char>(i * 13 + 1);
    for (size_t rec = 0; rec < 2; rec++) {
        size_t base = rec * PlayerRecordSize;
        raw[base + 0] = 30;
        raw[base + 36] = 20;
        raw[base + 57] = 1;
        raw[base + 103] = 16;
        raw[base + 80] = static_cast<char>(0x89);  // Buried and Gold non-zero
        raw[base + 86] = static_cast<char>(0x90);
    }
    WriteRaw(Path("SKAV.USR"), raw);
    PlayerRecord r;
    RosterRead(Path("SKAV.USR"), 1, r);
    RosterWrite(Path("SKAV.USR"), 1, r);
    std::vector<PlayerRecord> all;
    RosterReadAll(Path("SKAV.USR"), all);
    RosterReplace(Path("SKAV.USR"), all);
    EXPECT_EQ(ReadRaw(Path("SKAV.USR")), raw);
}

// ------------------------------------------------------------ ships and text files

TEST_F(FilesTest, ShipsFileRoundTripAndShortFiles)
{
    ShipsFile ships;
    for (int i = 0; i < ShipCount; i++)
        ships.Ship[i] = {static_cast<int16_t>(i + 2), static_cast<int16_t>(-i),
                         static_cast<uint8_t>(i % 2), static_cast<int16_t>(i * 3 + 1)};
    ShipsWrite(Path("SKAVSHIP.DAT"), ships);
    EXPECT_EQ(PathSize(Path("SKAVSHIP.DAT")), 70);

    ShipsFile back;
    ASSERT_TRUE(ShipsRead(Path("skavship.dat"), back));
    for (int i = 0; i < ShipCount; i++) {
        EXPECT_EQ(back.Ship[i].XLoc, ships.Ship[i].XLoc);
        EXPECT_EQ(back.Ship[i].YLoc, ships.Ship[i].YLoc);
        EXPECT_EQ(back.Ship[i].Sunk, ships.Ship[i].Sunk);
        EXPECT_EQ(back.Ship[i].Value, ships.Ship[i].Value);
    }

    std::string raw = ReadRaw(Path("SKAVSHIP.DAT"));
    WriteRaw(Path("SKAVSHIP.DAT"), raw + "extra");
    EXPECT_TRUE(ShipsRead(Path("SKAVSHIP.DAT"), back));
    EXPECT_EQ(back.Ship[9].Value, 28);
    WriteRaw(Path("SKAVSHIP.DAT"), raw.substr(0, 69));
    EXPECT_FALSE(ShipsRead(Path("SKAVSHIP.DAT"), back));
    EXPECT_FALSE(ShipsRead(Path("MISSING.DAT"), back));
}

TEST_F(FilesTest, TextFilesReadAndWrite)
{
    std::vector<std::string> lines = {"untouched"};
    EXPECT_FALSE(ReadTextFile(Path("SKAVKING.SCO"), lines));
    EXPECT_FALSE(ReadTextFile(Path("nowhere/SKAVKING.SCO"), lines));
    WriteRaw(Path("plain"), "x");
    EXPECT_FALSE(ReadTextFile(Path("plain/SKAVKING.SCO"), lines));  // ENOTDIR
    EXPECT_EQ(lines, std::vector<std::string>{"untouched"});

    WriteTextFile(Path("SKAVKING.SCO"), {"  <<< None >>>", "", "$0"});
    EXPECT_EQ(ReadRaw(Path("SKAVKING.SCO")), "  <<< None >>>\r\n\r\n$0\r\n");
    WriteRaw(Path("SKAVKING.SCO"), "one\ntwo\r\nthree\x1Agarbage");
    ASSERT_TRUE(ReadTextFile(Path("skavking.sco"), lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

// ------------------------------------------------------------ run-time errors

using FilesDeathTest = FilesTest;

void ReportAndExit(int code, unsigned segment, unsigned offset)
{
    std::fprintf(stderr, "code=%d segment=%u offset=%u\n", code, segment, offset);
    std::fflush(stderr);
    _exit(42);
}

std::string ReportPattern(int code, const char* module)
{
    return "code=" + std::to_string(code) + " segment=" + std::to_string(ModuleNumber(module)) +
           " offset=[1-9][0-9]*\n";
}

TEST_F(FilesDeathTest, ReadingBeyondTheRosterIsADiskReadError)
{
    const std::string roster = Path("SKAV.USR");
    RosterAppend(roster, Player("Anne Bonny", 500));
    PlayerRecord r;
    // Without a handler: a one-line message and the error code as the
    // exit code.
    EXPECT_EXIT(RosterRead(roster, 1, r), ::testing::ExitedWithCode(100), "Run-time error 100");
    EXPECT_EXIT(
        {
            SetRunErrorHandler(ReportAndExit);
            RosterRead(roster, 1, r);
        },
        ::testing::ExitedWithCode(42), ReportPattern(100, "Player.cpp"));
    EXPECT_EXIT(
        {
            SetRunErrorHandler(ReportAndExit);
            RosterRead(roster, -1, r);
        },
        ::testing::ExitedWithCode(42), ReportPattern(100, "Player.cpp"));
}

TEST_F(FilesDeathTest, FileFailuresEndWithTheirDosCodes)
{
    PlayerRecord r;
    std::vector<PlayerRecord> all;
    ShipsFile ships;
    ASSERT_EQ(mkdir(Path("SKAVSHIP.DAT").c_str(), 0777), 0);
    EXPECT_EXIT(
        {
            SetRunErrorHandler(ReportAndExit);
            RosterRead(Path("SKAV.USR"), 0, r);
        },
        ::testing::ExitedWithCode(42), ReportPattern(2, "Player.cpp"));
    EXPECT_EXIT(
        {
            SetRunErrorHandler(ReportAndExit);
            RosterReadAll(Path("SKAV.USR"), all);
        },
        ::testing::ExitedWithCode(42), ReportPattern(2, "Player.cpp"));
    EXPECT_EXIT(
        {
            SetRunErrorHandler(ReportAndExit);
            RosterWalk w;
            RosterWalkStart(Path("SKAV.USR"), w);
        },
        ::testing::ExitedWithCode(42), ReportPattern(2, "Player.cpp"));
    // Opened but not readable: the read's failure ends the walk.
    EXPECT_EXIT(
        {
            SetRunErrorHandler(ReportAndExit);
            RosterWalk w;
            RosterWalkStart(Path("SKAVSHIP.DAT"), w);
            RosterWalkNext(w, r);
        },
        ::testing::ExitedWithCode(42), ReportPattern(5, "Player.cpp"));
    EXPECT_EXIT(
        {
            SetRunErrorHandler(ReportAndExit);
            RosterWrite(Path("nowhere/SKAV.USR"), 0, r);
        },
        ::testing::ExitedWithCode(42), ReportPattern(2, "Player.cpp"));
    EXPECT_EXIT(
        {
            SetRunErrorHandler(ReportAndExit);
            ShipsRead(Path("SKAVSHIP.DAT"), ships);  // a directory
        },
        ::testing::ExitedWithCode(42), ReportPattern(5, "Ships.cpp"));
    EXPECT_EXIT(
        {
            SetRunErrorHandler(ReportAndExit);
            FileFaultHook = [](int) { return true; };
            WriteTextFile(Path("SKAV.DAY"), {"1"});
        },
        ::testing::ExitedWithCode(42), ReportPattern(101, "TextFile.cpp"));
}

TEST(RunErrorDeathTest, AHandlerThatReturnsStillEndsTheProgram)
{
    EXPECT_EXIT(
        {
            SetRunErrorHandler([](int, unsigned, unsigned) {});
            RUN_ERROR(ErrRangeCheck);
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

// A run-time error inside the handler (the error log cannot be written)
// ends the program with that error instead of entering the handler again.
TEST(RunErrorDeathTest, AnErrorInsideTheHandlerDoesNotRecurse)
{
    EXPECT_EXIT(
        {
            SetRunErrorHandler([](int, unsigned, unsigned) { RUN_ERROR(ErrDiskWrite); });
            RUN_ERROR(ErrDivisionByZero);
        },
        ::testing::ExitedWithCode(101), "Run-time error 101");
}

TEST(RunError, ModuleNumbers)
{
    int player = ModuleNumber("records/Player.cpp");
    EXPECT_GT(player, 0);
    EXPECT_EQ(ModuleNumber("/work/main/records/Player.cpp"), player);
    EXPECT_EQ(ModuleNumber("Player.cpp"), player);
    EXPECT_EQ(ModuleNumber("Player.h"), player);
    EXPECT_NE(ModuleNumber("Ships.cpp"), player);
    EXPECT_GT(ModuleNumber("platform/Files.cpp"), 0);
    EXPECT_EQ(ModuleNumber("NoSuchModule.cpp"), 0);
    EXPECT_EQ(ModuleNumber("Play.cpp"), 0);
    EXPECT_EQ(ModuleNumber("PlayerX.cpp"), 0);
    EXPECT_EQ(ModuleNumber(""), 0);
    EXPECT_EQ(ModuleNumber(nullptr), 0);
}

TEST(RunError, DosErrorNumbers)
{
    const struct {
        int Errno;
        int Dos;
    } cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5}, {EPERM, 5},
        {EROFS, 5}, {EISDIR, 5}, {EBADF, 103}, {EIO, 77}, {ENOSPC, 77}, {0, 77},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DosErrorFromErrno(c.Errno, 77), c.Dos) << "errno " << c.Errno;
}

// ------------------------------------------------------------ the PC character set

// Decodes one UTF-8 character; -1 when the bytes are not exactly one.
long DecodeUtf8(const char* s)
{
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    size_t len = std::strlen(s);
    if (len == 1 && u[0] < 0x80)
        return u[0];
    if (len == 2 && (u[0] & 0xE0) == 0xC0 && (u[1] & 0xC0) == 0x80)
        return ((u[0] & 0x1F) << 6) | (u[1] & 0x3F);
    if (len == 3 && (u[0] & 0xF0) == 0xE0 && (u[1] & 0xC0) == 0x80 && (u[2] & 0xC0) == 0x80)
        return ((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F);
    return -1;
}

TEST(Cp437, MapsToUnicode)
{
    const struct {
        uint8_t Ch;
        long CodePoint;
    } cases[] = {
        {'A', 'A'}, {0x1B, 0x1B}, {'\r', '\r'}, {0x07, 0x07}, {0x7F, 0x7F},
        {0x80, 0x00C7}, {0x81, 0x00FC}, {0x9E, 0x20A7}, {0x9F, 0x0192}, {0xA9, 0x2310},
        {0xB0, 0x2591}, {0xB3, 0x2502}, {0xBA, 0x2551}, {0xC4, 0x2500}, {0xC9, 0x2554},
        {0xCD, 0x2550}, {0xDB, 0x2588}, {0xDF, 0x2580}, {0xE1, 0x00DF}, {0xE3, 0x03C0},
        {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeUtf8(Cp437ToUtf8(c.Ch)), c.CodePoint) << "character " << int(c.Ch);
    EXPECT_STREQ(Cp437ToUtf8(0), "");

    // The upper half: 128 different characters, none of them ASCII.
    std::vector<long> seen;
    for (int ch = 0x80; ch <= 0xFF; ch++) {
        long cp = DecodeUtf8(Cp437ToUtf8(static_cast<uint8_t>(ch)));
        EXPECT_GE(cp, 0xA0) << "character " << ch;
        seen.push_back(cp);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

}  // namespace
