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
//
// The game's own files (SetLinkFreeNames) are never reached through a
// symbolic link: they are opened with O_NOFOLLOW, a replace refuses a link
// in their place, and their temporary files are made with O_EXCL and
// O_NOFOLLOW. A link there fails with ELOOP, so no record, log line or
// report lands outside the folder and no outside file is read as one of
// them. A process running as root does not create them, nor their
// temporary files, in a folder that belongs to another user (EPERM): the
// new file would belong to root and lock that user out.
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

bool (*FileFaultHook)(int step) = nullptr;

namespace {

// Temporary names of ReplaceFile: a counter keeps them apart within a
// process, the process number between processes.
unsigned TempCounter = 0;

// New files: read and write for the owner and the group, never for all,
// whatever the umask (which can only take bits away).
constexpr mode_t NewFileMode = 0664;

std::vector<std::string> LinkFree;

// The last failed operation of the public functions, for the report.
struct Failure {
    std::string Name;
    int Err = 0;
};
Failure LastFailure;

// Whether a name (its last part) is one of the link-free names, or the
// staged form ".<name>.new" of one.
bool IsLinkFree(const std::string& name)
{
    size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.size() > 5 && base[0] == '.' && strcasecmp(base.c_str() + base.size() - 4, ".new") == 0)
        base = base.substr(1, base.size() - 5);
    for (const std::string& n : LinkFree)
        if (strcasecmp(n.c_str(), base.c_str()) == 0)
            return true;
    return false;
}

std::string FolderOf(const std::string& name)
{
    size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// False (EPERM) when this process runs as root and the folder of name
// belongs to another user.
bool RootMayCreateIn(const std::string& name)
{
    if (geteuid() != 0)
        return true;
    struct stat st;
    if (stat(FolderOf(name).c_str(), &st) != 0)
        return false;
    if (st.st_uid == 0)
        return true;
    errno = EPERM;
    return false;
}

int OpenFile(const std::string& name, int flags, mode_t mode = 0)
{
    if (IsLinkFree(name)) {
        flags |= O_NOFOLLOW;
        if ((flags & O_CREAT) != 0 && geteuid() == 0) {
            struct stat st;
            if (lstat(name.c_str(), &st) != 0 && errno == ENOENT && !RootMayCreateIn(name))
                return -1;
        }
    }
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

// Starts a public operation: no failure noted yet.
void Begin()
{
    LastFailure = Failure{};
}

// False with ELOOP when name is a link-free name that exists as a link.
bool NotALink(const std::string& name)
{
    struct stat st;
    if (IsLinkFree(name) && lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return false;
    }
    return true;
}

std::string UserName(uid_t uid)
{
    if (passwd* pw = getpwuid(uid))
        return pw->pw_name;
    return std::to_string(uid);
}

std::string GroupName(gid_t gid)
{
    if (group* gr = getgrgid(gid))
        return gr->gr_name;
    return std::to_string(gid);
}

std::string Octal(mode_t mode)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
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

// Notes the failure of an operation on name (errno kept) and passes ok on.
bool Noted(bool ok, const std::string& name)
{
    if (!ok) {
        int err = errno;
        LastFailure.Name = Resolve(name);
        LastFailure.Err = err;
        errno = err;
    }
    return ok;
}

// Writes the temporary file of ReplaceFile, and syncs it when asked; on
// failure it is gone.
bool StageFileSteps(const std::string& name, const std::string& data, std::string& temp, FileId& id,
                    int& step, bool sync)
{
    std::string target = ResolveName(name);
    std::string dir, base;
    SplitName(target, dir, base);
    if (!NotALink(target))
        return false;
    if (IsLinkFree(target) && !RootMayCreateIn(target))
        return false;

    // Hidden, and derived from the name so that a stray one is recognised;
    // the process number in it tells whether its maker still runs.
    std::string stem = JoinName(dir, "." + base.substr(0, 64) + ".");
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; tries++) {
        temp = stem + std::to_string(getpid()) + "-" + std::to_string(TempCounter++) + ".tmp";
        fd = OpenFile(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, NewFileMode);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    // The new file keeps the permissions of the one it replaces, except
    // writing for all.
    struct stat st;
    bool ok = true;
    if (lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ok = fchmod(fd, st.st_mode & 07775) == 0;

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
    if (!NotALink(target) || InjectedFault(step) || rename(temp.c_str(), target.c_str()) != 0) {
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
static bool PathRenameBody(const std::string& from, const std::string& to)
{
    return rename(ResolveName(from).c_str(), ResolveName(to).c_str()) == 0;
}

static bool PathEraseBody(const std::string& name)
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

static bool ReadWholeFileBody(const std::string& name, std::string& data)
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
static bool ReplaceFileBody(const std::string& name, const std::string& data, bool sync)
{
    std::string temp;
    FileId id;
    int step = 0;
    if (!StageFileSteps(name, data, temp, id, step, sync))
        return false;
    return CommitStagedSteps(temp, name, step, sync);
}

static bool StageFileBody(const std::string& name, const std::string& data, std::string& temp, FileId& id, bool sync)
{
    int step = 0;
    return StageFileSteps(name, data, temp, id, step, sync);
}

static bool CommitStagedFileBody(const std::string& temp, const std::string& name, bool sync)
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

static bool AppendFileBody(const std::string& name, const std::string& data)
{
    int fd = OpenFile(ResolveName(name), O_WRONLY | O_CREAT | O_APPEND, NewFileMode);
    if (fd < 0)
        return false;
    if (!WriteAll(fd, data.data(), data.size(), -1)) {
        CloseAfterFailure(fd);
        return false;
    }
    return CloseFile(fd);
}

static bool EnsureFileBody(const std::string& name)
{
    std::string resolved = ResolveName(name);
    struct stat st;
    if (lstat(resolved.c_str(), &st) == 0)
        return NotALink(resolved);
    if (errno != ENOENT)
        return false;
    int fd = OpenFile(resolved, O_WRONLY | O_CREAT, NewFileMode);
    if (fd < 0)
        return false;
    return CloseFile(fd);
}

static bool ReadAtBody(const std::string& name, int64_t offset, void* buf, size_t len)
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

static bool FileReadOpenBody(const std::string& name, FileReading& f)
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

static bool WriteAtBody(const std::string& name, int64_t offset, const void* buf, size_t len)
{
    if (offset < 0) {
        errno = EINVAL;
        return false;
    }
    int fd = OpenFile(ResolveName(name), O_WRONLY | O_CREAT, NewFileMode);
    if (fd < 0)
        return false;
    if (!WriteAll(fd, static_cast<const char*>(buf), len, offset)) {
        CloseAfterFailure(fd);
        return false;
    }
    return CloseFile(fd);
}

static bool TruncateFileBody(const std::string& name, int64_t size)
{
    int fd = OpenFile(ResolveName(name), O_WRONLY);
    if (fd < 0)
        return false;
    int r;
    do {
        r = ftruncate(fd, static_cast<off_t>(size));
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        CloseAfterFailure(fd);
        return false;
    }
    return CloseFile(fd);
}

// The public forms note what failed, for FileFailureText.

bool PathRename(const std::string& from, const std::string& to)
{
    Begin();
    return Noted(PathRenameBody(from, to), from);
}

bool PathErase(const std::string& name)
{
    Begin();
    return Noted(PathEraseBody(name), name);
}

bool ReadWholeFile(const std::string& name, std::string& data)
{
    Begin();
    return Noted(ReadWholeFileBody(name, data), name);
}

bool ReplaceFile(const std::string& name, const std::string& data, bool sync)
{
    Begin();
    return Noted(ReplaceFileBody(name, data, sync), name);
}

bool StageFile(const std::string& name, const std::string& data, std::string& temp, FileId& id, bool sync)
{
    Begin();
    return Noted(StageFileBody(name, data, temp, id, sync), name);
}

bool CommitStagedFile(const std::string& temp, const std::string& name, bool sync)
{
    Begin();
    return Noted(CommitStagedFileBody(temp, name, sync), name);
}

bool AppendFile(const std::string& name, const std::string& data)
{
    Begin();
    return Noted(AppendFileBody(name, data), name);
}

bool EnsureFile(const std::string& name)
{
    Begin();
    return Noted(EnsureFileBody(name), name);
}

bool ReadAt(const std::string& name, int64_t offset, void* buf, size_t len)
{
    Begin();
    return Noted(ReadAtBody(name, offset, buf, len), name);
}

bool FileReadOpen(const std::string& name, FileReading& f)
{
    Begin();
    return Noted(FileReadOpenBody(name, f), name);
}

bool WriteAt(const std::string& name, int64_t offset, const void* buf, size_t len)
{
    Begin();
    return Noted(WriteAtBody(name, offset, buf, len), name);
}

bool TruncateFile(const std::string& name, int64_t size)
{
    Begin();
    return Noted(TruncateFileBody(name, size), name);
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
    Begin();
    int fd = OpenFile(ResolveName(name), O_RDWR | O_CREAT, NewFileMode);
    Noted(fd >= 0, name);
    return fd;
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

// ------------------------------------------------------- link-free names

void SetLinkFreeNames(const std::vector<std::string>& names)
{
    LinkFree = names;
}

void AddLinkFreeName(const std::string& name)
{
    size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!base.empty() && !IsLinkFree(base))
        LinkFree.push_back(base);
}

bool IsLinkFreeName(const std::string& name)
{
    return IsLinkFree(name);
}

int OpenForReading(const std::string& name)
{
    Begin();
    int fd = OpenFile(ResolveName(name), O_RDONLY);
    Noted(fd >= 0, name);
    return fd;
}

std::string FileUserText()
{
    return UserName(geteuid());
}

std::string FileAccessText(const std::string& name)
{
    struct stat st;
    if (lstat(name.c_str(), &st) != 0)
        return std::string();
    return "owner " + UserName(st.st_uid) + ", group " + GroupName(st.st_gid) + ", mode " + Octal(st.st_mode);
}

std::string FileFailureText(int err)
{
    if (LastFailure.Name.empty() || LastFailure.Err != err)
        return std::string();
    const std::string& name = LastFailure.Name;
    switch (err) {
    case ELOOP:
        return name + " is a link; the game's files must be the files themselves, not links to them.";
    case EACCES:
    case EPERM:
    case EROFS: {
        std::string why = name + ": " + std::strerror(err) + " for user " + UserName(geteuid());
        std::string file = FileAccessText(name);
        std::string folder = FileAccessText(FolderOf(name));
        if (!file.empty())
            why += " (file: " + file + ")";
        if (!folder.empty())
            why += " (folder: " + folder + ")";
        return why + ".";
    }
    default:
        return name + ": " + std::strerror(err) + ".";
    }
}
