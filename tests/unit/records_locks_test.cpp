// The locks between processes, proven with real processes: a holder in a
// forked child, the parent trying to take the same lock.
#include "platform/Platform.h"
#include "records/Records.h"
#include "unit/lock_wait_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class LocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/skav-locks-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
        Old = std::filesystem::current_path();
        std::filesystem::current_path(Dir);
        ResetLocks();
    }
    void TearDown() override
    {
        ResetLocks();
        std::filesystem::current_path(Old);
        std::filesystem::remove_all(Dir);
    }
    std::string Dir;
    std::filesystem::path Old;
};

// A child process that takes locks, reports on a pipe, and waits for the
// parent's word (or its own end) before it lets go.
struct Holder {
    pid_t Pid = -1;
    int ToParent = -1;
    int ToChild = -1;
};

Holder HoldInChild(std::initializer_list<SharedLock> locks)
{
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0)
        std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        close(up[0]);
        close(down[1]);
        for (SharedLock l : locks)
            LockTake(l);
        char c = 'L';
        if (write(up[1], &c, 1) != 1)
            _exit(3);
        // The parent's byte (or its closing the pipe) ends the hold.
        ssize_t n = read(down[0], &c, 1);
        (void)n;
        for (SharedLock l : locks)
            LockRelease(l);
        _exit(0);
    }
    close(up[1]);
    close(down[0]);
    char c = 0;
    EXPECT_EQ(read(up[0], &c, 1), 1);
    return Holder{pid, up[0], down[1]};
}

int Finish(Holder& h)
{
    char c = 'G';
    if (write(h.ToChild, &c, 1) != 1)
        return -1;
    int status = 0;
    waitpid(h.Pid, &status, 0);
    close(h.ToChild);
    close(h.ToParent);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long ElapsedMs(std::chrono::steady_clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - since)
                                 .count());
}

TEST_F(LocksTest, AHeldLockShutsOutOtherProcessesAndOnlyThatLock)
{
    Holder h = HoldInChild({SharedLock::Sea});
    EXPECT_FALSE(LockTryTake(SharedLock::Sea, 0));
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_FALSE(LockHeld(SharedLock::Sea));
    // The other locks are other bytes.
    EXPECT_TRUE(LockTryTake(SharedLock::Bulletin, 0));
    EXPECT_TRUE(LockTryTake(SharedLock::Log, 0));
    LockRelease(SharedLock::Log);
    LockRelease(SharedLock::Bulletin);
    EXPECT_EQ(Finish(h), 0);
    EXPECT_TRUE(LockTryTake(SharedLock::Sea, 0));
    LockRelease(SharedLock::Sea);
}

TEST_F(LocksTest, AWaiterGetsTheLockWhenTheHolderLetsGo)
{
    Holder h = HoldInChild({SharedLock::Sea, SharedLock::Log});
    // The releaser lets the holder go once the parent is seen waiting in
    // the kernel for the lock.
    pid_t releaser = fork();
    if (releaser == 0) {
        bool seen = WaiterOnLockFile();
        char c = 'G';
        _exit(write(h.ToChild, &c, 1) == 1 && seen ? 0 : 1);
    }
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(LockTryTake(SharedLock::Sea, 20000));
    EXPECT_LT(ElapsedMs(start), 10000);
    EXPECT_TRUE(LockHeld(SharedLock::Sea));
    LockRelease(SharedLock::Sea);
    int status = 0;
    waitpid(releaser, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no waiter seen";
    waitpid(h.Pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(h.ToChild);
    close(h.ToParent);
}

TEST_F(LocksTest, TheWaitForAStuckHolderIsBounded)
{
    Holder h = HoldInChild({SharedLock::Bulletin});
    for (int ms : {0, 250, 600}) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(LockTryTake(SharedLock::Bulletin, ms)) << ms;
        EXPECT_EQ(errno, ETIMEDOUT) << ms;
        long waited = ElapsedMs(start);
        EXPECT_GE(waited, ms) << ms;
        EXPECT_LT(waited, ms + 5000) << ms;
    }
    EXPECT_EQ(Finish(h), 0);
}

TEST_F(LocksTest, LockTakeEndsWithRunTimeError33WhenTheLockStaysHeld)
{
    Holder h = HoldInChild({SharedLock::Sea});
    SetLockWait(200);
    EXPECT_EXIT(LockTake(SharedLock::Sea), ::testing::ExitedWithCode(33), "Run-time error 33");
    EXPECT_EQ(Finish(h), 0);
}

TEST_F(LocksTest, AKilledHolderLeavesNoLockBehind)
{
    Holder h = HoldInChild({SharedLock::Sea, SharedLock::Bulletin, SharedLock::Log});
    EXPECT_FALSE(LockTryTake(SharedLock::Sea, 0));
    kill(h.Pid, SIGKILL);
    int status = 0;
    waitpid(h.Pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    for (SharedLock l : {SharedLock::Sea, SharedLock::Bulletin, SharedLock::Log})
        EXPECT_TRUE(LockTryTake(l, 0)) << static_cast<int>(l);
    close(h.ToChild);
    close(h.ToParent);
}

TEST_F(LocksTest, ALockOutlivesOtherOpensOfTheLockFileAndRenamesOfDataFiles)
{
    ASSERT_TRUE(LockTryTake(SharedLock::Sea, 0));
    // A plain lock of the process would go with the first close of any
    // descriptor of the file; an open-file-description lock does not.
    std::string data;
    ASSERT_TRUE(ReadWholeFile(LockFileName, data));
    ASSERT_TRUE(ReplaceFile("SKAV.USR", std::string(240, 'x')));
    ASSERT_TRUE(ReplaceFile("SKAV.USR", std::string(120, 'y')));
    pid_t pid = fork();
    if (pid == 0) {
        ResetLocks();
        _exit(LockTryTake(SharedLock::Sea, 0) ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child got the lock";
    LockRelease(SharedLock::Sea);
}

TEST_F(LocksTest, ANestedTakeIsCountedAndAForkedChildDoesNotShareTheParentsLock)
{
    ASSERT_TRUE(LockTryTake(SharedLock::Sea, 0));
    ASSERT_TRUE(LockTryTake(SharedLock::Sea, 0));
    LockRelease(SharedLock::Sea);
    EXPECT_TRUE(LockHeld(SharedLock::Sea));
    // The child inherits the module's descriptor, whose lock is the
    // parent's; it must not count itself a holder.
    pid_t child = fork();
    if (child == 0)
        _exit(!LockHeld(SharedLock::Sea) && !LockTryTake(SharedLock::Sea, 0) ? 0 : 1);
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
    EXPECT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0);
    LockRelease(SharedLock::Sea);
    EXPECT_FALSE(LockHeld(SharedLock::Sea));
    pid_t pid = fork();
    if (pid == 0)
        _exit(LockTryTake(SharedLock::Sea, 0) ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Four processes each add 1 to a counter record 300 times, every step a
// read and a write under the lock: no increment may be lost.
TEST_F(LocksTest, ReadModifyWritesUnderTheLockLoseNothing)
{
    const int procs = 4, rounds = 300;
    uint32_t zero = 0;
    ASSERT_TRUE(WriteAt("COUNTER", 0, &zero, sizeof zero));
    std::vector<pid_t> kids;
    for (int p = 0; p < procs; p++) {
        pid_t pid = fork();
        if (pid == 0) {
            ResetLocks();
            for (int r = 0; r < rounds; r++) {
                LockHolder hold(SharedLock::Sea);
                uint32_t v = 0;
                if (!ReadAt("COUNTER", 0, &v, sizeof v))
                    _exit(2);
                v++;
                if (!WriteAt("COUNTER", 0, &v, sizeof v))
                    _exit(2);
            }
            _exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    uint32_t v = 0;
    ASSERT_TRUE(ReadAt("COUNTER", 0, &v, sizeof v));
    EXPECT_EQ(v, static_cast<uint32_t>(procs * rounds));
}

}  // namespace
