// Door start-up: the layer's defaults, the drop files (DORINFOn.DEF, DOOR.SYS,
// EXITINFO.BBS) and the small helpers every part of the system uses.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "door/DoorState.h"

DoorInfo Door;
bool UseExitinfo = true;
bool UseDoorSys = false;
bool StatusLineOn = false;
bool TimeLimitOn = true;
std::string StatusTag;
std::string DropFileArg;
uint8_t ExitinfoRecord[ExitinfoSize];
DoorState DoorSt;

namespace {

constexpr size_t NameRoom = 35;
constexpr size_t LineRoom = 255;

std::string Cut(const std::string& s, size_t room)
{
    return s.size() > room ? s.substr(0, room) : s;
}

}  // namespace

// Returns exactly count strings, padding with empty ones past the end of the file or past a Ctrl-Z
// (0x1a); present receives how many lines were really read. For example, "A\r\nB" with count 3
// gives {"A","B",""} with present 2, and an empty file gives all empty strings with present 0.
std::vector<std::string> ReadDropLines(const std::string& name, int count, int* present)
{
    std::string data;
    CHECK_IO(ReadWholeFile(ResolveName(name), data), ErrDiskRead);
    std::vector<std::string> lines(static_cast<size_t>(count));
    size_t pos = 0;
    int seen = 0;
    for (int i = 0; i < count && pos < data.size() && data[pos] != '\x1a'; i++) {
        size_t end = pos;
        while (end < data.size() && data[end] != '\n' && data[end] != '\x1a')
            end++;
        std::string line = data.substr(pos, end - pos);
        // The CR is dropped so that files with CRLF and files with bare LF read alike.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines[static_cast<size_t>(i)] = Cut(line, LineRoom);
        seen = i + 1;
        // A last line with no newline, or one ended by Ctrl-Z, ends the read.
        if (end >= data.size() || data[end] == '\x1a')
            break;
        pos = end + 1;
    }
    if (present)
        *present = seen;
    return lines;
}

namespace {

// Anything DropNumber rejects, and any value outside 0 to 65535 (negatives included), becomes 0.
uint16_t DropWord(const std::string& s)
{
    long v = DropNumber(s);
    return v >= 0 && v <= 65535 ? static_cast<uint16_t>(v) : 0;
}

// Values outside the int16_t range become 0 rather than wrapping.
int16_t DropInteger(const std::string& s)
{
    long v = DropNumber(s);
    return v >= -32768 && v <= 32767 ? static_cast<int16_t>(v) : 0;
}

void ReadExitinfo()
{
    std::string name = ResolveName(Door.DropPath + "exitinfo.bbs");
    if (!PathExists(name))
        DoorHalt(ExitNoExitinfo);
    // Older layouts (476 and 644 bytes) are converted to this one first;
    // any other file must hold at least one record.
    ConvertOlderExitinfo(name);
    CHECK_IO(ReadAt(name, 0, ExitinfoRecord, ExitinfoSize), ErrDiskRead);
}

void ReadDorinfo(const std::string& name)
{
    // The whole file is checked before it is read, so a file the door cannot use ends in
    // DoorDropFault's message and halt instead of half-filled fields.
    if (DropFault fault = DropFileFault(DropKind::Dorinfo, name); fault.Found())
        DoorDropFault(name, fault);
    std::vector<std::string> lines = ReadDropLines(name, 12);
    if (UseExitinfo) {
        ReadExitinfo();
        Door.FlagsA = BitPattern(ExitinfoRecord[361]);
        Door.FlagsB = BitPattern(ExitinfoRecord[362]);
        Door.FlagsC = BitPattern(ExitinfoRecord[363]);
        Door.FlagsD = BitPattern(ExitinfoRecord[364]);
        // Bytes 389 and 390 form a little-endian word, of which only the low byte becomes the page
        // length. For example, 24,0 sets PageLength to 24, while 0,0 leaves the default as it was.
        unsigned screen = ExitinfoRecord[389] | (ExitinfoRecord[390] << 8);
        if (screen != 0)
            Door.PageLength = ExitinfoRecord[389];
    }
    ApplyDorinfo(lines.data());
}

void ReadDoorSys(const std::string& name)
{
    if (DropFault fault = DropFileFault(DropKind::DoorSys, name); fault.Found())
        DoorDropFault(name, fault);
    std::vector<std::string> first = ReadDropLines(name, 1);
    // A colon at index 4 (as in "COM1:") marks the long form, read as 21 lines; otherwise 6 lines
    // are read. ApplyDoorSys and DropFileFault make the same test.
    bool longForm = first[0].size() >= 5 && first[0][4] == ':';
    std::vector<std::string> lines = ReadDropLines(name, longForm ? 21 : 6);
    ApplyDoorSys(lines.data(), static_cast<int>(lines.size()));
}

void ReadDoor32(const std::string& name)
{
    int present = 0;
    // present is passed on because the padding leaves missing lines indistinguishable from blank
    // ones.
    std::vector<std::string> lines = ReadDropLines(name, 11, &present);
    // ApplyDoor32 both checks the lines and fills Door; a fault halts through DoorDropFault.
    if (DropFault fault = ApplyDoor32(lines.data(), present); fault.Found())
        DoorDropFault(name, fault);
}

// The drop file named on the command line: its name says how to read it,
// and EXITINFO.BBS is looked for beside it. Returns the name it was read
// under.
std::string StartNamedDropFile()
{
    std::string file = DropFileArg;
    // DropFileKind overwrites node only for a DORINFOn.DEF name, so other kinds keep the current
    // NodeChar.
    char node = Door.NodeChar;
    DropKind kind = DropFileKind(file, node);
    if (kind == DropKind::Unknown)
        DoorDropFault(file, {0, "not a drop file this door reads (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)"});
    // "/bbs/door.sys" splits into folder "/bbs/" and base "door.sys"; a name without a slash has
    // an empty folder and is its own base.
    size_t slash = file.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    if (!FileExists(file))
        DoorMissingDropFile(file);
    // With no folder, DropPath stays as DoorStart cleared it, so EXITINFO.BBS is looked for
    // relative to the current directory.
    if (!folder.empty())
        Door.DropPath = ValidDropPath(folder);
    std::string name = Door.DropPath + base;
    name = ResolveName(name);
    // A program started from this one (the editor) reads the same file.
    std::string whole = name;
    // A relative name gets the current directory put in front, with no doubled slash at the root.
    // For example, "/home/bbs" and "door.sys" give "/home/bbs/door.sys".
    if (whole[0] != '/') {
        std::string here = CurrentDirectory();
        if (here.empty())
            DoorHalt(ExitBadDropDir);
        whole = (here == "/" ? here : here + "/") + name;
    }
    setenv("SKAV_DROPFILE", whole.c_str(), 1);
    switch (kind) {
    case DropKind::Dorinfo:
        Door.NodeChar = node;
        ReadDorinfo(name);
        break;
    case DropKind::DoorSys:
        ReadDoorSys(name);
        break;
    default:
        ReadDoor32(name);
        break;
    }
    return name;
}

}  // namespace

// Only leading blanks are skipped. Trailing blanks, any other character, a lone sign and overflow
// all give 0. For example, "  42" is 42, "+7" is 7, "42 " is 0 and "-" is 0.
long DropNumber(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        i++;
    std::string rest = s.substr(i);
    if (rest.empty())
        return 0;
    size_t j = 0;
    if (rest[0] == '+' || rest[0] == '-')
        j = 1;
    if (j >= rest.size())
        return 0;
    for (size_t k = j; k < rest.size(); k++)
        if (rest[k] < '0' || rest[k] > '9')
            return 0;
    // errno is cleared so that an ERANGE seen after strtol comes from this call.
    errno = 0;
    long v = std::strtol(rest.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return 0;
    return v;
}

char UpperChar(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperCase(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = UpperChar(c);
    return out;
}

// The first character after a blank, after a hyphen or at the start is made upper case, and every
// other ASCII capital is made lower case. For example, "JOHN mc-DONALD" becomes "John Mc-Donald".
std::string ProperCase(const std::string& text)
{
    std::string out = text;
    for (size_t i = 0; i < out.size(); i++) {
        bool start = i == 0 || out[i - 1] == ' ' || out[i - 1] == '-';
        if (start)
            out[i] = UpperChar(out[i]);
        else if (out[i] >= 'A' && out[i] <= 'Z')
            out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
}

// Bit 0 is the leftmost character, so 0x05 gives "X-X-----".
std::string BitPattern(uint8_t b)
{
    std::string p(8, '-');
    for (int bit = 0; bit < 8; bit++)
        if (b & (1u << bit))
            p[static_cast<size_t>(bit)] = 'X';
    return p;
}

bool FileExists(const std::string& name)
{
    return PathExists(ResolveName(Cut(name, 79)));
}

// One trailing slash or backslash is stripped unless the path is a single character. The directory
// is then entered and left again to prove it usable; any failure halts with ExitBadDropDir. The
// result always ends in one '/', so "dir\\" gives "dir/" and "/" stays "/".
std::string ValidDropPath(const std::string& path)
{
    std::string p = path;
    if (p.size() > 1 && (p.back() == '/' || p.back() == '\\'))
        p.pop_back();
    std::string here = CurrentDirectory();
    if (here.empty())
        DoorHalt(ExitBadDropDir);
    if (!ChangeDirectory(p))
        DoorHalt(ExitBadDropDir);
    if (!ChangeDirectory(here))
        DoorHalt(ExitBadDropDir);
    return p == "/" ? p : p + "/";
}

// Same test as ValidDropPath, but a directory that cannot be entered returns false. Only a failed
// return to the starting directory halts.
bool DropDirUsable(const std::string& path)
{
    std::string p = path;
    if (p.size() > 1 && (p.back() == '/' || p.back() == '\\'))
        p.pop_back();
    std::string here = CurrentDirectory();
    if (here.empty() || !ChangeDirectory(p))
        return false;
    if (!ChangeDirectory(here))
        DoorHalt(ExitBadDropDir);
    return true;
}

void ApplyDorinfo(const std::string raw[12])
{
    // The texts the door shows lose any colour codes and control characters
    // the BBS left in them; the port and the numbers are read as they are.
    std::string lines[12];
    for (int i = 0; i < 12; i++)
        lines[i] = i <= 8 && i != 3 && i != 5 ? ShownText(raw[i]) : raw[i];
    Door.BbsName = UpperCase(lines[0]);
    Door.SysopFirstName = Cut(lines[1], NameRoom);
    Door.SysopLastName = Cut(lines[2], NameRoom);
    Door.SysopName = Cut(ProperCase(lines[2].empty() ? lines[1] : lines[1] + " " + lines[2]), NameRoom);
    const std::string& port = lines[3];
    // "COM0" anywhere means local. Otherwise the first of COM1 to COM4 found gives port n-1, and
    // no match leaves LocalMode and ComPort unchanged.
    if (port.find("COM0") != std::string::npos) {
        Door.LocalMode = true;
    } else {
        for (int n = 1; n <= 4; n++) {
            if (port.find("COM" + std::to_string(n)) != std::string::npos) {
                Door.LocalMode = false;
                Door.ComPort = static_cast<uint8_t>(n - 1);
                break;
            }
        }
    }
    Door.BaudText = Cut(lines[4], NameRoom);
    Door.UserFirstName = Cut(lines[6], NameRoom);
    Door.UserLastName = Cut(lines[7], NameRoom);
    Door.UserName = Cut(ProperCase(lines[7].empty() ? lines[6] : lines[6] + " " + lines[7]), NameRoom);
    Door.UserCity = lines[8];
    // Only an exact "0" means plain text; anything else, even an empty line, counts as ANSI.
    Door.GraphicsMode = lines[9] == "0" ? 0 : 1;
    Door.SecurityLevel = DropWord(lines[10]);
    Door.MinutesLeft = DropInteger(lines[11]);
}

void ApplyDoorSys(const std::string* lines, int count)
{
    // Lines are numbered from 1, and a number past count reads as an empty string.
    auto line = [&](int n) -> std::string { return n <= count ? lines[n - 1] : std::string(); };
    Door.BbsName = "BBS";
    Door.SysopFirstName = "Sysop";
    Door.SysopLastName.clear();
    Door.SysopName = "Sysop";
    bool longForm = line(1).size() >= 5 && line(1)[4] == ':';
    std::string name;
    if (longForm) {
        const std::string& port = line(1);
        if (port.find("COM0:") != std::string::npos) {
            Door.LocalMode = true;
        } else {
            for (int n = 1; n <= 4; n++) {
                if (port.find("COM" + std::to_string(n) + ":") != std::string::npos) {
                    Door.LocalMode = false;
                    Door.ComPort = static_cast<uint8_t>(n - 1);
                    break;
                }
            }
        }
        // The speed is stored as "<speed> BAUD,N,8,1", cut to 35 characters; DoorStatusLine shows
        // only the first word of it.
        Door.BaudText = Cut(line(5) + " BAUD,N,8,1", NameRoom);
        name = line(10);
        Door.UserCity = line(11);
        Door.SecurityLevel = DropWord(line(15));
        Door.MinutesLeft = DropInteger(line(19));
        Door.GraphicsMode = std::string("GR").starts_with(line(20)) ? 1 : 0;
    } else {
        name = line(1);
        // Port 0 is the local console; port n is COMn, as in the long form.
        long port = DropNumber(line(2));
        if (port == 0) {
            Door.LocalMode = true;
        } else if (port >= 1 && port <= 255) {
            Door.LocalMode = false;
            Door.ComPort = static_cast<uint8_t>(port - 1);
        }
        Door.BaudText = Cut(line(3) + " BAUD,N,8,1", NameRoom);
        Door.MinutesLeft = DropInteger(line(4));
        Door.GraphicsMode = std::string("G").starts_with(line(5)) ? 1 : 0;
        Door.UserCity = "Unknown";
        Door.SecurityLevel = 0;
    }
    Door.UserName = ProperCase(Cut(name, NameRoom));
    size_t blank = Door.UserName.find(' ');
    // A one-word name fills both the first and the last name.
    Door.UserLastName = blank == std::string::npos ? Door.UserName : Door.UserName.substr(blank);
    std::string first = blank == std::string::npos ? std::string() : Door.UserName.substr(0, blank);
    Door.UserFirstName = first.empty() ? Door.UserName : first;
}

void DoorInit()
{
    // Every setting is reset here, so UseExitinfo, UseDoorSys, StatusLineOn and the others must be
    // changed after DoorInit and before DoorStart.
    Door = DoorInfo{};
    UseExitinfo = true;
    UseDoorSys = false;
    StatusLineOn = false;
    TimeLimitOn = true;
    StatusTag.clear();
    std::memset(ExitinfoRecord, 0, sizeof ExitinfoRecord);
    DoorResetState();
    const char* outbuff = std::getenv("OUTBUFF");
    // OUTBUFF=ON, in any case and within its first 12 characters, makes DoorSendBlock use
    // LineFlush instead of LineDrain.
    DoorSt.BufferedOutput = outbuff && UpperCase(Cut(outbuff, 12)) == "ON";
    const char* dropFile = std::getenv("SKAV_DROPFILE");
    // StartNamedDropFile writes the full path back into this variable, so a program started from
    // the door finds the same file.
    DropFileArg = dropFile ? dropFile : "";
    DoorClearDropFault();
    // The error report is one of the files that may not be a link.
    AddLinkFreeName(ErrorLogName);
    SetRunErrorDetail("");
    SetRunErrorHandler(DoorRunError);
    InstallSignals();
    ConsoleOpen();
}

void DoorStart(char node, const std::string& path)
{
    Door.NodeChar = node;
    // DropPath is cleared so that only a named folder, or the DORINFO prefix, sets where
    // EXITINFO.BBS is looked for.
    Door.DropPath.clear();
    std::string dropName;
    // A named drop file takes precedence over both UseDoorSys and path.
    if (!DropFileArg.empty()) {
        dropName = StartNamedDropFile();
    } else {
        std::string prefix;
        if (!path.empty())
            prefix = ValidDropPath(path);
        if (UseDoorSys) {
            dropName = prefix + "door.sys";
            if (!FileExists(dropName))
                DoorHalt(ExitNoDropFile);
            ReadDoorSys(ResolveName(dropName));
        } else {
            Door.DropPath = prefix;
            // For example, prefix "/bbs/" and node '1' give "/bbs/dorinfo1.def".
            dropName = prefix + "dorinfo" + std::string(1, node) + ".def";
            if (!FileExists(dropName))
                DoorHalt(ExitNoDropFile);
            ReadDorinfo(ResolveName(dropName));
        }
    }

    // In local mode no line is opened and LineReady stays false.
    if (!Door.LocalMode) {
        if (Door.LineHandle >= 0) {
            if (!LineOpenFd(Door.LineHandle))
                DoorDropFault(dropName, {2, "descriptor " + std::to_string(Door.LineHandle) +
                                                " is not open; the BBS must leave the caller's connection "
                                                "open for the door"});
            // Comm type 2: the BBS hands on the caller's telnet connection.
            LineSetTelnet(Door.Telnet);
        } else {
            // A DOOR32.SYS without a handle: the caller is on the standard
            // streams unless SKAV_COM1 names the line.
            bool open = Door.CommType != 0 ? LineOpenOrStdio(Door.ComPort) : LineOpen(Door.ComPort);
            if (!open) {
                // errno is saved across LocalWriteLn, which could change it, so CHECK_IO reports
                // the error from the failed open.
                int err = errno;
                LocalWriteLn("Cannot open the line for COM" + std::to_string(Door.ComPort + 1) + ": " +
                             std::strerror(err));
                errno = err;
                CHECK_IO(false, ErrFileNotFound);
            }
        }
        DoorSt.LineReady = true;
    }
    // Time checks before the drop file was read counted against the default
    // minutes; the caller's own minutes start now, the first one taken off
    // at the next time check.
    DoorRestartMinuteWatch();
    // The status line is drawn only after the drop file has filled in the caller's name, speed,
    // security and minutes.
    if (StatusLineOn)
        DoorStatusLine();
}
