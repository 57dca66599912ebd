// Helpers for the tests of the Linux devices: pseudo-terminals, swapping a
// standard descriptor for the length of a test, reading with a time limit.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

inline long MonoMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

inline long CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A pseudo-terminal: the master stays here, the slave is opened by name.
struct Pty {
    int Master = -1;
    std::string Slave;
    bool Open()
    {
        Master = posix_openpt(O_RDWR | O_NOCTTY);
        if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0)
            return false;
        const char* name = ptsname(Master);
        if (name == nullptr)
            return false;
        Slave = name;
        return true;
    }
    void CloseMaster()
    {
        if (Master >= 0)
            close(Master);
        Master = -1;
    }
    ~Pty() { CloseMaster(); }
};

// Puts another descriptor in place of a standard one until destroyed.
struct FdSwap {
    int Target;
    int Saved;
    FdSwap(int target, int with) : Target(target), Saved(dup(target))
    {
        fflush(stdout);
        dup2(with, target);
    }
    ~FdSwap()
    {
        dup2(Saved, Target);
        close(Saved);
    }
};

// Reads from fd until want bytes have come or timeoutMs has passed.
inline std::string ReadFor(int fd, size_t want, int timeoutMs)
{
    std::string got;
    long deadline = MonoMs() + timeoutMs;
    while (got.size() < want) {
        long left = deadline - MonoMs();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buf[256];
        size_t room = want - got.size() < sizeof buf ? want - got.size() : sizeof buf;
        ssize_t n = read(fd, buf, room);
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// True when nothing can be read from fd right now.
inline bool NothingToRead(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

// Waits until the thread tid is asleep in the kernel (state S in its stat
// file), or timeoutMs has passed.
inline bool WaitUntilAsleep(pid_t tid, int timeoutMs)
{
    std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    long deadline = MonoMs() + timeoutMs;
    while (MonoMs() < deadline) {
        FILE* f = std::fopen(path.c_str(), "r");
        if (f == nullptr)
            return false;
        char buf[512] = {};
        size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        std::string stat(buf, n);
        size_t paren = stat.rfind(')');
        if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S')
            return true;
        timespec pause{0, 2 * 1000000};
        nanosleep(&pause, nullptr);
    }
    return false;
}
