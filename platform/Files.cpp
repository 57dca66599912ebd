// File services: names matched without regard to case, whole-file reads
// and replacements, appends, record access at an offset, and the record
// locks between processes.
//
// Each function opens the file, does its one operation and closes it; no
// descriptor outlives a call. Failures return false (or -1) with errno
// set by the call that failed.
//
// A name is resolved component by component: a component that exists as
// spelled is used as spelled; otherwise its directory is searched for an
// entry that differs only in the case of ASCII letters. When several do,
// the one first in byte order wins, so the choice does not depend on the
// order of the directory. A name that matches nothing is kept as given.
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

bool (*FileFaultHook)(int step) = nullptr;

namespace {

// Temporary names of ReplaceFile: a counter keeps them apart within a
// process, the process number between processes.
unsigned TempCounter = 0;

int OpenFile(const std::string& name, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = open(name.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Closes a descriptor after a failure without disturbing errno.
void CloseAfterFailure(int fd)
{
    int saved = errno;
    close(fd);
    errno = saved;
}

// Closes a descriptor and reports whether the close succeeded; a delayed
// write error shows up here. EINTR still leaves the descriptor closed on
// Linux and is not an error of the data.
bool CloseFile(int fd)
{
    return close(fd) == 0 || errno == EINTR;
}

// Writes len bytes at offset (or at the file position when offset < 0).
bool WriteAll(int fd, const char* p, size_t len, int64_t offset)
{
    while (len > 0) {
        ssize_t n = offset < 0 ? write(fd, p, len) : pwrite(fd, p, len, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
        if (offset >= 0)
            offset += n;
    }
    return true;
}

// Splits a name into its directory ("" when it has none) and last part.
void SplitName(const std::string& name, std::string& dir, std::string& base)
{
    size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        dir.clear();
        base = name;
    } else {
        dir = name.substr(0, slash == 0 ? 1 : slash);
        base = name.substr(slash + 1);
    }
}

std::string JoinName(const std::string& dir, const std::string& base)
{
    if (dir.empty())
        return base;
    if (dir.back() == '/')
        return dir + base;
    return dir + "/" + base;
}

// Counts a step of ReplaceFile and asks the test hook whether it fails.
bool InjectedFault(int& step)
{
    step++;
    if (FileFaultHook != nullptr && FileFaultHook(step)) {
        errno = EIO;
        return true;
    }
    return false;
}

std::string Resolve(const std::string& name)
{
    struct stat st;
    if (name.empty() || lstat(name.c_str(), &st) == 0)
        return name;
    std::string dir, base;
    SplitName(name, dir, base);
    if (!dir.empty() && dir != "/")
        dir = Resolve(dir);
    std::string exact = JoinName(dir, base);
    if (base.empty() || base == "." || base == ".." || lstat(exact.c_str(), &st) == 0)
        return exact;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr)
        return exact;
    std::string found;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, base.c_str()) == 0 && (found.empty() || found > e->d_name))
            found = e->d_name;
    }
    closedir(d);
    return found.empty() ? exact : JoinName(dir, found);
}


// Writes the temporary file of ReplaceFile, and syncs it when asked; on
// failure it is gone.
bool StageFileSteps(const std::string& name, const std::string& data, std::string& temp, FileId& id,
                    int& step, bool sync)
{
    std::string target = ResolveName(name);
    std::string dir, base;
    SplitName(target, dir, base);

    // Hidden, and derived from the name so that a stray one is recognised.
    std::string stem = JoinName(dir, "." + base.substr(0, 64) + ".");
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; tries++) {
        temp = stem + std::to_string(getpid()) + "-" + std::to_string(TempCounter++) + ".tmp";
        fd = OpenFile(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    // The new file keeps the permissions of the one it replaces.
    struct stat st;
    bool ok = true;
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ok = fchmod(fd, st.st_mode & 07777) == 0;

    const char* p = data.data();
    size_t left = data.size();
    while (ok && left > 0) {
        if (InjectedFault(step)) {
            ok = false;
            break;
        }
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (ok && sync)
        ok = !InjectedFault(step) && fsync(fd) == 0;
    if (ok)
        ok = fstat(fd, &st) == 0;
    if (!ok) {
        CloseAfterFailure(fd);
    } else {
        ok = CloseFile(fd);
    }
    if (!ok) {
        int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return false;
    }
    id.Device = static_cast<uint64_t>(st.st_dev);
    id.Inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

// Renames the staged file over the target and, when asked, syncs the
// directory.
bool CommitStagedSteps(const std::string& temp, const std::string& name, int& step, bool sync)
{
    std::string target = ResolveName(name);
    std::string dir, base;
    SplitName(target, dir, base);
    if (InjectedFault(step) || rename(temp.c_str(), target.c_str()) != 0) {
        int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return false;
    }
    if (!sync)
        return true;

    if (InjectedFault(step))
        return false;
    int dfd = OpenFile(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY);
    if (dfd < 0)
        return false;
    // Some file systems cannot sync a directory; that is not a failure.
    if (fsync(dfd) != 0 && errno != EINVAL && errno != ENOTSUP) {
        CloseAfterFailure(dfd);
        return false;
    }
    return CloseFile(dfd);
}

}  // namespace

std::string ResolveName(const std::string& name)
{
    int saved = errno;
    std::string resolved = Resolve(name);
    errno = saved;
    return resolved;
}

bool PathExists(const std::string& name)
{
    struct stat st;
    return stat(ResolveName(name).c_str(), &st) == 0;
}

int64_t PathSize(const std::string& name)
{
    struct stat st;
    if (stat(ResolveName(name).c_str(), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

// The new name is resolved too, so that an existing file that differs only
// in case is replaced rather than joined by a second spelling.
bool PathRename(const std::string& from, const std::string& to)
{
    return rename(ResolveName(from).c_str(), ResolveName(to).c_str()) == 0;
}

bool PathErase(const std::string& name)
{
    return unlink(ResolveName(name).c_str()) == 0;
}

// The root directory is the one name that keeps its '/'.
std::string ProgramDirectory()
{
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return std::string();
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    size_t slash = buf.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    buf.resize(slash == 0 ? 1 : slash);
    return buf;
}

std::string CurrentDirectory()
{
    std::string buf(256, '\0');
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE)
            return std::string();
        buf.resize(buf.size() * 2);
    }
    buf.resize(strlen(buf.c_str()));
    while (buf.size() > 1 && buf.back() == '/')
        buf.pop_back();
    return buf;
}

bool ChangeDirectory(const std::string& dir)
{
    return chdir(ResolveName(dir).c_str()) == 0;
}

bool ReadWholeFile(const std::string& name, std::string& data)
{
    int fd = OpenFile(ResolveName(name), O_RDONLY);
    if (fd < 0)
        return false;
    // Read straight into the caller's string, sized once from the file's
    // size and one byte more, so that the read that finds the end needs no
    // larger string; a string reused between calls keeps its storage.
    struct stat st;
    if (fstat(fd, &st) != 0) {
        CloseAfterFailure(fd);
        return false;
    }
    data.resize(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 1);
    size_t got = 0;
    for (;;) {
        if (got == data.size())
            data.resize(got + 65536);
        ssize_t n = read(fd, data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            CloseAfterFailure(fd);
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    data.resize(got);
    return CloseFile(fd);
}

// Steps offered to FileFaultHook, in order: each write, the sync of the
// new file, the rename, the sync of the directory (unsynced: each write and
// the rename). A failure before the
// rename removes the temporary file and leaves the old file as it was. A
// failure of the directory sync comes after the rename: the new content is
// in place but may not survive a crash, and the call reports the failure.
bool ReplaceFile(const std::string& name, const std::string& data, bool sync)
{
    std::string temp;
    FileId id;
    int step = 0;
    if (!StageFileSteps(name, data, temp, id, step, sync))
        return false;
    return CommitStagedSteps(temp, name, step, sync);
}

bool StageFile(const std::string& name, const std::string& data, std::string& temp, FileId& id, bool sync)
{
    int step = 0;
    return StageFileSteps(name, data, temp, id, step, sync);
}

bool CommitStagedFile(const std::string& temp, const std::string& name, bool sync)
{
    int step = 0;
    return CommitStagedSteps(temp, name, step, sync);
}

bool SyncFiles(const std::vector<std::string>& names)
{
    int step = 0;
    if (InjectedFault(step))
        return false;
    std::vector<int> fds;
    std::vector<std::string> dirs;
    bool ok = true;
    for (const std::string& name : names) {
        std::string resolved = ResolveName(name), dir, base;
        SplitName(resolved, dir, base);
        if (dir.empty())
            dir = ".";
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end())
            dirs.push_back(dir);
        int fd = OpenFile(resolved, O_RDONLY);
        if (fd < 0) {
            ok = false;
            break;
        }
        fds.push_back(fd);
        // Only starts the writing out; the fsync below waits for it.
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    for (int fd : fds) {
        if (ok && fsync(fd) != 0)
            ok = false;
        if (ok)
            ok = CloseFile(fd);
        else
            CloseAfterFailure(fd);
    }
    for (size_t i = 0; ok && i < dirs.size(); i++) {
        int dfd = OpenFile(dirs[i], O_RDONLY | O_DIRECTORY);
        if (dfd < 0)
            return false;
        // Some file systems cannot sync a directory; that is not a failure.
        if (fsync(dfd) != 0 && errno != EINVAL && errno != ENOTSUP) {
            CloseAfterFailure(dfd);
            return false;
        }
        ok = CloseFile(dfd);
    }
    return ok;
}

bool GetFileId(const std::string& name, FileId& id)
{
    struct stat st;
    if (stat(ResolveName(name).c_str(), &st) != 0)
        return false;
    id.Device = static_cast<uint64_t>(st.st_dev);
    id.Inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool ListDirectory(const std::string& dir, std::vector<std::string>& names)
{
    names.clear();
    DIR* d = opendir(dir.empty() ? "." : ResolveName(dir).c_str());
    if (d == nullptr)
        return false;
    errno = 0;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    int err = errno;
    closedir(d);
    errno = err;
    return err == 0;
}

bool AppendFile(const std::string& name, const std::string& data)
{
    int fd = OpenFile(ResolveName(name), O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (fd < 0)
        return false;
    if (!WriteAll(fd, data.data(), data.size(), -1)) {
        CloseAfterFailure(fd);
        return false;
    }
    return CloseFile(fd);
}

bool EnsureFile(const std::string& name)
{
    std::string resolved = ResolveName(name);
    struct stat st;
    if (stat(resolved.c_str(), &st) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    int fd = OpenFile(resolved, O_WRONLY | O_CREAT, 0666);
    if (fd < 0)
        return false;
    return CloseFile(fd);
}

bool ReadAt(const std::string& name, int64_t offset, void* buf, size_t len)
{
    int fd = OpenFile(ResolveName(name), O_RDONLY);
    if (fd < 0)
        return false;
    char* p = static_cast<char*>(buf);
    while (len > 0) {
        ssize_t n = pread(fd, p, len, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENODATA;  // the file ends before the bytes asked for
            CloseAfterFailure(fd);
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
        offset += n;
    }
    return CloseFile(fd);
}

bool FileReadOpen(const std::string& name, FileReading& f)
{
    f.Fd = OpenFile(ResolveName(name), O_RDONLY);
    return f.Fd >= 0;
}

int64_t FileReadNext(FileReading& f, void* buf, size_t len)
{
    char* p = static_cast<char*>(buf);
    size_t got = 0;
    while (got < len) {
        ssize_t n = read(f.Fd, p + got, len - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(got);
}

bool FileReadClose(FileReading& f)
{
    if (f.Fd < 0)
        return true;
    int fd = f.Fd;
    f.Fd = -1;
    return CloseFile(fd);
}

bool WriteAt(const std::string& name, int64_t offset, const void* buf, size_t len)
{
    if (offset < 0) {
        errno = EINVAL;
        return false;
    }
    int fd = OpenFile(ResolveName(name), O_WRONLY | O_CREAT, 0666);
    if (fd < 0)
        return false;
    if (!WriteAll(fd, static_cast<const char*>(buf), len, offset)) {
        CloseAfterFailure(fd);
        return false;
    }
    return CloseFile(fd);
}

bool TruncateFile(const std::string& name, int64_t size)
{
    int r;
    do {
        r = truncate(ResolveName(name).c_str(), static_cast<off_t>(size));
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

// ------------------------------------------------------------ record locks

namespace {

void OnLockTimer(int) {}

// The timed wait is a blocking F_OFD_SETLKW cut short by SIGALRM from a
// timer. The handler does nothing; it is installed without SA_RESTART so that
// the wait returns EINTR.
void InstallLockTimerHandler()
{
    static bool installed = false;
    if (installed)
        return;
    struct sigaction sa{};
    sa.sa_handler = OnLockTimer;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGALRM, &sa, nullptr);
    installed = true;
}

int64_t MonotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct flock ByteRange(short type, int64_t index)
{
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(index);
    fl.l_len = 1;
    fl.l_pid = 0;  // must be 0 for an open-file-description lock
    return fl;
}

}  // namespace

int LockFileOpen(const std::string& name)
{
    return OpenFile(ResolveName(name), O_RDWR | O_CREAT, 0666);
}

bool LockByte(int fd, int64_t index, int timeoutMs)
{
    struct flock fl = ByteRange(F_WRLCK, index);
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR)
        return false;
    if (timeoutMs <= 0) {
        errno = ETIMEDOUT;
        return false;
    }

    InstallLockTimerHandler();
    sigevent sev{};
    sev.sigev_notify = SIGEV_SIGNAL;
    sev.sigev_signo = SIGALRM;
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &sev, &timer) != 0)
        return false;
    // The first tick comes at the deadline; the later ones every 20 ms only
    // make sure that a tick falling just before the wait began is not the
    // last one, so the wait cannot outlast the deadline by more than that.
    itimerspec its{};
    its.it_value.tv_sec = timeoutMs / 1000;
    its.it_value.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    its.it_interval.tv_nsec = 20 * 1000000L;
    int64_t deadline = MonotonicMs() + timeoutMs;
    bool ok = false;
    if (timer_settime(timer, 0, &its, nullptr) == 0) {
        for (;;) {
            fl = ByteRange(F_WRLCK, index);
            if (fcntl(fd, F_OFD_SETLKW, &fl) == 0) {
                ok = true;
                break;
            }
            if (errno != EINTR)
                break;
            // Another signal (a hang-up) does not end the wait early.
            if (MonotonicMs() >= deadline) {
                errno = ETIMEDOUT;
                break;
            }
        }
    }
    int saved = errno;
    timer_delete(timer);
    errno = saved;
    return ok;
}

bool UnlockByte(int fd, int64_t index)
{
    struct flock fl = ByteRange(F_UNLCK, index);
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}
