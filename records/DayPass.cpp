// The new day's commit: the roster, the treasure ships, the day file and on
// a month's first day the champion banner change together, exactly once.
//
// CommitNewDay, all under the Sea lock:
//   1. the new ships go to .SKAVSHIP.DAT.new, the new banner (a month's first
//      day) to .SKAVKING.SCO.new, the new roster and the new day file to
//      temporary names beside their files, each written whole; the
//      roster's inode is noted;
//   2. the marker .SKAV.DAY.new is written whole: that inode, then the new
//      day file's lines;
//   3. one sync of those files and their folders puts all of it on disk:
//      the pass's one wait for the disk, which never waits for what other
//      programs have written;
//   4. the temporary roster is renamed over SKAV.USR: the commit point;
//   5. the staged ships and banner and the new day file are renamed into
//      place, and the marker is erased.
//
// Why a kill at any moment leaves the old day or the new day, never a pass
// run twice or half a pass: a rename keeps a file's inode, and SKAV.USR's
// inode changes only by a whole-roster rename, done under the Sea lock.
// Whoever next takes the Sea lock runs FinishNewDay before anything else.
// Killed before step 4, SKAV.USR is still the old roster, whose inode is not
// the marker's: the marker and the staged files are removed, nothing of the
// pass is visible, SKAV.DAY still names yesterday, and the next start runs
// the pass once. Killed at or after step 4, the inodes match: FinishNewDay
// moves in what is still staged and writes SKAV.DAY from the marker, and
// each of its moves is either done already or still to do, so repeating it
// is harmless. SKAV.DAY names the new day only after the roster, ships and
// banner are in place, and the pass is never computed again, because the
// node that re-reads SKAV.DAY under the lock sees today.
//
// A power cut: after step 3 every new file's content and the marker are on
// disk, and what follows is renames and one erase, which a journaling file
// system (ext4, XFS, btrfs) brings back in the order they were made, or not
// at all. So the disk holds the old day (the marker settles it as above),
// or the committed pass with the marker still there (finished as above), or
// the finished pass. The renames reach the disk with the file system's next
// commit, within seconds; a cut before then loses the pass as a whole, and
// the next start runs it, together with the record writes made since,
// which are never synced. On a file system without a journal nothing is
// promised after a power cut.
#include "records/Records.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <strings.h>
#include <sys/stat.h>

namespace {

std::string StagedName(const char* file)
{
    return "." + ResolveName(file) + ".new";
}

std::string MarkerName()
{
    return StagedName(DayFileName);
}

// Moves a staged file into place when it is there.
void MoveIntoPlace(const char* file)
{
    std::string staged = StagedName(file);
    if (PathExists(staged))
        CHECK_IO(PathRename(staged, ResolveName(file)), ErrDiskWrite);
}

void EraseIfThere(const std::string& name)
{
    if (PathExists(name))
        CHECK_IO(PathErase(name) || errno == ENOENT, ErrDiskWrite);
}

bool ParseMarker(const std::string& text, FileId& id, DayFile& day)
{
    size_t end = text.find("\r\n");
    if (end == std::string::npos)
        return false;
    std::string first = text.substr(0, end);
    char* rest = nullptr;
    id.Device = std::strtoull(first.c_str(), &rest, 10);
    if (rest == first.c_str() || *rest != ' ')
        return false;
    char* last = nullptr;
    id.Inode = std::strtoull(rest + 1, &last, 10);
    if (last == rest + 1 || *last != '\0')
        return false;
    return ParseDayFile(text.substr(end + 2), day);
}

// Whether name is ".<base>.<pid>-<n>.tmp", a temporary file of ReplaceFile
// for base (matched without regard to case, as the names are); pid is set
// to the number of the process that made it.
bool IsTempOf(const std::string& name, const std::string& base, long& pid)
{
    std::string stem = "." + base.substr(0, 64) + ".";
    if (name.size() <= stem.size() + 4 || strncasecmp(name.c_str(), stem.c_str(), stem.size()) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    std::string middle = name.substr(stem.size(), name.size() - stem.size() - 4);
    size_t dash = middle.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == middle.size())
        return false;
    for (size_t i = 0; i < middle.size(); i++)
        if (i != dash && (middle[i] < '0' || middle[i] > '9'))
            return false;
    pid = dash <= 9 ? std::atol(middle.substr(0, dash).c_str()) : -1;
    return true;
}

// Whether a process of that number runs on this machine (one that this
// process may not signal runs too). A temporary file whose maker still
// runs is in use, even when the lock it was made under seems free (a lock
// file deleted under running nodes).
bool ProcessRuns(long pid)
{
    if (pid <= 0 || pid > 0x3FFFFFFF)
        return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// Only a plain file is litter of ours: a folder or a link of the same name
// is somebody else's.
bool IsPlainFile(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void CommitNewDay(const NewDay& d)
{
    assert(LockHeld(SharedLock::Sea));
    assert(d.Roster.size() % PlayerRecordSize == 0);
    ShipsWrite(StagedName(ShipsFileName), d.Ships, false);
    if (!d.King.empty())
        WriteTextFile(StagedName(KingFileName), d.King, false);
    else
        EraseIfThere(StagedName(KingFileName));

    std::string roster = ResolveName(RosterFileName);
    std::string temp, dayTemp;
    FileId id, dayId;
    CHECK_IO(StageFile(roster, d.Roster, temp, id, false), ErrDiskWrite);
    std::string marker = std::to_string(id.Device) + " " + std::to_string(id.Inode) + "\r\n" + FormatDayFile(d.Day);
    bool ok = StageFile(ResolveName(DayFileName), FormatDayFile(d.Day), dayTemp, dayId, false);
    if (ok && !ReplaceFile(MarkerName(), marker, false)) {
        int saved = errno;
        PathErase(dayTemp);
        errno = saved;
        ok = false;
    }
    if (!ok) {
        int saved = errno;
        PathErase(temp);
        errno = saved;
        CHECK_IO(false, ErrDiskWrite);
    }
    // A failed sync leaves the marker and the staged files for the next
    // holder of the lock to discard: SKAV.USR is still the old roster.
    std::vector<std::string> staged = {StagedName(ShipsFileName), temp, dayTemp, MarkerName()};
    if (!d.King.empty())
        staged.push_back(StagedName(KingFileName));
    CHECK_IO(SyncFiles(staged), ErrDiskWrite);
    CHECK_IO(CommitStagedFile(temp, roster, false), ErrDiskWrite);
    MoveIntoPlace(ShipsFileName);
    MoveIntoPlace(KingFileName);
    CHECK_IO(CommitStagedFile(dayTemp, ResolveName(DayFileName), false), ErrDiskWrite);
    CHECK_IO(PathErase(MarkerName()), ErrDiskWrite);
}

bool FinishNewDay()
{
    std::string marker = MarkerName();
    if (!PathExists(marker))
        return false;
    std::string text;
    CHECK_IO(ReadWholeFile(marker, text), ErrDiskRead);
    FileId want, have;
    DayFile day;
    bool committed = ParseMarker(text, want, day) && GetFileId(ResolveName(RosterFileName), have) && have == want;
    if (committed) {
        MoveIntoPlace(ShipsFileName);
        MoveIntoPlace(KingFileName);
        CHECK_IO(ReplaceFile(ResolveName(DayFileName), FormatDayFile(day)), ErrDiskWrite);
    } else {
        EraseIfThere(StagedName(ShipsFileName));
        EraseIfThere(StagedName(KingFileName));
    }
    CHECK_IO(PathErase(marker), ErrDiskWrite);
    return committed;
}

void RemoveStaleTemps(const std::vector<std::string>& files)
{
    // The files by folder: each folder is listed once.
    std::vector<std::pair<std::string, std::vector<std::string>>> folders;
    for (const std::string& file : files) {
        std::string base = ResolveName(file);
        size_t slash = base.rfind('/');
        std::string dir = slash == std::string::npos ? std::string() : base.substr(0, slash);
        if (slash != std::string::npos)
            base = base.substr(slash + 1);
        auto it = std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.first == dir; });
        if (it == folders.end())
            it = folders.insert(folders.end(), {dir, {}});
        it->second.push_back(base);
    }
    // The staged file of a pass that never reached its marker is litter too;
    // a marker still there belongs to a pass that FinishNewDay settles.
    bool passPending = PathExists(MarkerName());
    for (const auto& [dir, bases] : folders) {
        std::vector<std::string> names;
        if (!ListDirectory(dir, names)) {
            // A folder that is not there holds no litter (a bulletin may be
            // set to go somewhere that does not exist yet).
            if (errno == ENOENT || errno == ENOTDIR)
                continue;
            CHECK_IO(false, ErrDiskRead);
        }
        for (const std::string& base : bases) {
            std::string staged = "." + base + ".new";
            bool hasStaged =
                strcasecmp(base.c_str(), ShipsFileName) == 0 || strcasecmp(base.c_str(), KingFileName) == 0;
            for (const std::string& n : names) {
                long pid = 0;
                bool temp = IsTempOf(n, base, pid) || IsTempOf(n, staged, pid);
                bool litter = (temp && !ProcessRuns(pid)) ||
                              (hasStaged && !passPending && strcasecmp(n.c_str(), staged.c_str()) == 0);
                std::string path = dir.empty() ? n : dir + "/" + n;
                if (litter && IsPlainFile(path))
                    CHECK_IO(PathErase(path) || errno == ENOENT, ErrDiskWrite);
            }
        }
    }
}
