// For the tests of the locks between processes: whether another process is
// blocked on a lock of this folder's lock file.
#pragma once

#include <chrono>
#include <fstream>
#include <string>

#include <sched.h>
#include <sys/stat.h>

#include "records/Records.h"

// True when some process is blocked on a lock of the lock file at path (a
// "->" line of /proc/locks naming its inode).
inline bool SomeoneWaitsForLock(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    std::string inode = ":" + std::to_string(st.st_ino) + " ";
    std::ifstream in("/proc/locks");
    std::string line;
    while (std::getline(in, line))
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    return false;
}

// Waits until a process is blocked on a lock of SKAV.LCK in this folder, at
// most five seconds.
inline bool WaiterOnLockFile()
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        if (SomeoneWaitsForLock(LockFileName))
            return true;
        sched_yield();
    }
    return false;
}
