// For the tests of the locks between processes: whether another process is
// blocked on a lock of this folder's lock file.
#pragma once

#include <chrono>
#include <fstream>
#include <string>

#include <sched.h>
#include <sys/stat.h>

#include "records/Records.h"

// Waits until a process is blocked on a lock of SKAV.LCK in this folder (a
// "->" line of /proc/locks naming its inode), at most five seconds.
inline bool WaiterOnLockFile()
{
    struct stat st;
    if (stat(LockFileName, &st) != 0)
        return false;
    std::string inode = ":" + std::to_string(st.st_ino) + " ";
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in("/proc/locks");
        std::string line;
        while (std::getline(in, line))
            if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
                return true;
        sched_yield();
    }
    return false;
}
