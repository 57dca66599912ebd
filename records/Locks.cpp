// The locks between processes: one byte of SKAV.LCK per SharedLock, taken
// through one descriptor that this process keeps open while it runs.
//
// One descriptor per process matters: open-file-description locks taken
// through two separate opens conflict with each other even in one process,
// and a lock taken through a descriptor inherited across fork is shared
// with the parent. So the descriptor is opened again in a child process, and
// a lock this process already holds is counted rather than taken twice.
#include "records/Records.h"

#include "platform/Platform.h"

#include <cassert>
#include <cerrno>
#include <unistd.h>

namespace {

struct LockState {
    int Fd = -1;
    pid_t Owner = 0;  // the process that opened Fd
    int Depth[SharedLockCount] = {};
    int WaitMs = LockWaitMs;
};

LockState Locks;

int Index(SharedLock which)
{
    int i = static_cast<int>(which);
    assert(i >= 0 && i < SharedLockCount);
    return i;
}

void OpenLockFile()
{
    pid_t self = getpid();
    if (Locks.Fd >= 0 && Locks.Owner == self)
        return;
    if (Locks.Fd >= 0) {
        // Inherited from the parent: its locks are the parent's, not ours.
        close(Locks.Fd);
        Locks = LockState{-1, 0, {}, Locks.WaitMs};
    }
    Locks.Fd = LockFileOpen(LockFileName);
    CHECK_IO(Locks.Fd >= 0, ErrAccessDenied);
    Locks.Owner = self;
}

}  // namespace

bool LockTryTake(SharedLock which, int timeoutMs)
{
    int i = Index(which);
    OpenLockFile();
    if (Locks.Depth[i] > 0) {
        Locks.Depth[i]++;
        return true;
    }
    // Taking locks in one order everywhere rules out two processes each
    // waiting for the other.
    for (int j = i + 1; j < SharedLockCount; j++)
        assert(Locks.Depth[j] == 0 && "shared locks are taken in the order Sea, Bulletin, Log");
    if (!LockByte(Locks.Fd, i, timeoutMs)) {
        if (errno == ETIMEDOUT)
            return false;
        CHECK_IO(false, ErrAccessDenied);
    }
    Locks.Depth[i] = 1;
    return true;
}

void LockTake(SharedLock which)
{
    if (!LockTryTake(which, Locks.WaitMs))
        RUN_ERROR(ErrLockViolation);
}

void LockRelease(SharedLock which)
{
    int i = Index(which);
    assert(Locks.Depth[i] > 0 && Locks.Owner == getpid());
    if (Locks.Depth[i] <= 0)
        return;
    if (--Locks.Depth[i] == 0)
        CHECK_IO(UnlockByte(Locks.Fd, i), ErrAccessDenied);
}

bool LockHeld(SharedLock which)
{
    return Locks.Owner == getpid() && Locks.Depth[Index(which)] > 0;
}

void SetLockWait(int ms)
{
    Locks.WaitMs = ms;
}

void ResetLocks()
{
    if (Locks.Fd >= 0)
        close(Locks.Fd);
    Locks = LockState{};
}
