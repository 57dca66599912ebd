// The check at the start of both programs, before anything in the game
// folder is created or changed: every shared file that is there must be a
// plain file (not a link) that this user can write, and the folder must take
// new files from this user. A process running as root in a folder that
// belongs to another user is refused rather than run: every file it made
// or replaced would belong to root and lock the folder's owner out. The
// refusal names the file and says why, through the run-time error report.
#include "records/Records.h"

#include "platform/Platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Refuse(const std::string& why)
{
    SetRunErrorDetail(why);
    RUN_ERROR(ErrAccessDenied);
}

std::string FolderOf(const std::string& name)
{
    size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return CurrentDirectory();
    return slash == 0 ? "/" : name.substr(0, slash);
}

std::string OwnerName(uid_t uid)
{
    if (passwd* pw = getpwuid(uid))
        return pw->pw_name;
    return std::to_string(uid);
}

void CheckFolder(const std::string& dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        // A folder that is not there yet (a bulletin's) is made by nobody
        // here; writing there fails later with its own report.
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        Refuse("The folder " + dir + " cannot be looked at: " + std::strerror(errno) + ".");
    }
    if (geteuid() == 0 && st.st_uid != 0) {
        std::string owner = OwnerName(st.st_uid);
        Refuse("This program runs as root in " + dir + ", a folder that belongs to " + owner +
               "; files it made would belong to root. Run it as " + owner + " (sudo -u " + owner + ").");
    }
    if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        Refuse("The folder " + dir + " cannot take new files from user " + FileUserText() + " (" +
               FileAccessText(dir) + ").");
}

void CheckFile(const std::string& file, int need)
{
    std::string name = ResolveName(file);
    struct stat st;
    if (lstat(name.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return;
        Refuse(name + " cannot be looked at: " + std::strerror(errno) + ".");
    }
    if (S_ISLNK(st.st_mode))
        Refuse(name + " is a link; the game's files must be the files themselves, not links to them.");
    if (!S_ISREG(st.st_mode))
        Refuse(name + " is not a plain file.");
    if (faccessat(AT_FDCWD, name.c_str(), need, AT_EACCESS) != 0)
        Refuse(name + " cannot be " + (need & W_OK ? "written" : "read") + " by user " + FileUserText() + " (" +
               FileAccessText(name) + ").");
}

}  // namespace

void CheckSharedFolders(const std::vector<std::string>& files)
{
    std::vector<std::string> folders;
    for (const std::string& file : files) {
        AddLinkFreeName(file);
        std::string dir = FolderOf(ResolveName(file));
        bool seen = false;
        for (const std::string& d : folders)
            seen = seen || d == dir;
        if (!seen) {
            folders.push_back(dir);
            CheckFolder(dir);
        }
    }
}

void CheckSharedFiles(const std::vector<std::string>& files)
{
    CheckSharedFolders(files);
    for (const std::string& file : files) {
        // The configuration is only read once it is there.
        bool readOnly = strcasecmp(file.c_str(), ConfigFileName) == 0;
        CheckFile(file, readOnly ? R_OK : R_OK | W_OK);
    }
}

std::vector<std::string> SharedFileNames()
{
    return {RosterFileName, ShipsFileName, DayFileName, ConfigFileName, LogFileName,
            KingFileName,   LockFileName,  "PROG_ERR.LOG"};
}
