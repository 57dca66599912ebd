// A library preloaded into skav by the screen benchmarks: it counts the
// write calls the program makes and their bytes, split into the caller's
// line (the terminal named in SKAVBENCH_LINE) and everything else, in
// counters shared through the file named in SKAVBENCH_COUNT. Each call is
// passed on unchanged. The benchmark checks the total against the kernel's
// own count (/proc/<pid>/io), so a write that goes around these wrappers
// shows up as a mismatch rather than as a saving.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

struct Counters {
    uint64_t LineCalls;
    uint64_t LineBytes;
    uint64_t OtherCalls;
    uint64_t OtherBytes;
};

Counters* Shared = nullptr;
dev_t LineDevice = 0;
bool Ready = false;

void Setup()
{
    if (Ready)
        return;
    Ready = true;
    const char* file = std::getenv("SKAVBENCH_COUNT");
    const char* line = std::getenv("SKAVBENCH_LINE");
    if (line && *line) {
        struct stat st;
        if (stat(line, &st) == 0)
            LineDevice = st.st_rdev;
    }
    if (!file)
        return;
    int fd = open(file, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    void* p = mmap(nullptr, sizeof(Counters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p != MAP_FAILED)
        Shared = static_cast<Counters*>(p);
}

void Count(int fd, ssize_t result)
{
    Setup();
    if (!Shared)
        return;
    uint64_t bytes = result > 0 ? static_cast<uint64_t>(result) : 0;
    struct stat st;
    bool line = LineDevice != 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == LineDevice;
    __atomic_fetch_add(line ? &Shared->LineCalls : &Shared->OtherCalls, 1, __ATOMIC_RELAXED);
    __atomic_fetch_add(line ? &Shared->LineBytes : &Shared->OtherBytes, bytes, __ATOMIC_RELAXED);
}

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n)
{
    static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    ssize_t r = real(fd, buf, n);
    Count(fd, r);
    return r;
}

ssize_t writev(int fd, const struct iovec* iov, int count)
{
    static auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    ssize_t r = real(fd, iov, count);
    Count(fd, r);
    return r;
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at)
{
    static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    ssize_t r = real(fd, buf, n, at);
    Count(fd, r);
    return r;
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at)
{
    static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    ssize_t r = real(fd, buf, n, at);
    Count(fd, r);
    return r;
}

ssize_t send(int fd, const void* buf, size_t n, int flags)
{
    static auto real = Next<ssize_t (*)(int, const void*, size_t, int)>("send");
    ssize_t r = real(fd, buf, n, flags);
    Count(fd, r);
    return r;
}

ssize_t sendto(int fd, const void* buf, size_t n, int flags, const struct sockaddr* to, socklen_t len)
{
    static auto real = Next<ssize_t (*)(int, const void*, size_t, int, const struct sockaddr*, socklen_t)>("sendto");
    ssize_t r = real(fd, buf, n, flags, to, len);
    Count(fd, r);
    return r;
}

ssize_t sendmsg(int fd, const struct msghdr* msg, int flags)
{
    static auto real = Next<ssize_t (*)(int, const struct msghdr*, int)>("sendmsg");
    ssize_t r = real(fd, msg, flags);
    Count(fd, r);
    return r;
}
}
