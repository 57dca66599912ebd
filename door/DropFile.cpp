// Drop files named on the command line, DOOR32.SYS, and the checks that turn
// a drop file the door cannot use into a plain message and exit code 5
// instead of a caller left at a silent line.
//
// DOOR32.SYS, as today's BBSes write it for native doors, eleven lines:
//    1 comm type: 0 local, 1 serial, 2 telnet
//    2 the descriptor of the caller's line, left open by the BBS; -1 when
//      the BBS runs the door with the caller on its standard streams (the
//      line is then the one SKAV_COM1 names, or standard input and output)
//    3 line speed
//    4 the BBS software's name and version
//    5 the caller's record number at the BBS
//    6 real name            7 alias
//    8 security level       9 minutes left
//   10 emulation: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics (some
//      BBSes write the word instead)
//   11 node number
// Lines 10 and 11 may be missing; blanks at either end of a line are
// dropped.
#include <climits>

#include "door/DoorState.h"

namespace {

std::string FaultText;

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
        a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        b--;
    return s.substr(a, b - a);
}

// A whole number, blanks around it allowed; false for anything else.
bool WholeNumber(const std::string& s, long& v)
{
    std::string t = Trim(s);
    if (t.empty() || t.size() > 10)
        return false;
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i == t.size())
        return false;
    long n = 0;
    for (; i < t.size(); i++) {
        if (t[i] < '0' || t[i] > '9')
            return false;
        n = n * 10 + (t[i] - '0');
    }
    v = t[0] == '-' ? -n : n;
    return true;
}

// A line holding control characters (a NUL, an escape) is not text: the
// file is binary junk or the wrong file.
DropFault ControlCharacters(const std::string* lines, int count)
{
    for (int i = 0; i < count; i++)
        for (char c : lines[i]) {
            auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t') || u == 0x7f)
                return {i + 1, "holds control characters; this is not a drop file"};
        }
    return {};
}

// A DORINFO line is text a BBS may colour (its name in ANSI codes, say);
// only a NUL byte, which no text file holds, marks junk.
DropFault NulBytes(const std::string* lines, int count)
{
    for (int i = 0; i < count; i++)
        if (lines[i].find('\0') != std::string::npos)
            return {i + 1, "holds a NUL byte; this is not a drop file"};
    return {};
}

bool Blank(const std::string& s)
{
    return Trim(s).empty();
}

std::string Upper(const std::string& s)
{
    return UpperCase(s);
}

// Emulation line: 1 for ANSI-capable callers, 0 for plain text, -1 unknown.
int Emulation(const std::string& text)
{
    long n = 0;
    if (WholeNumber(text, n))
        return n == 0 ? 0 : n >= 1 && n <= 4 ? 1 : -1;
    std::string t = Upper(Trim(text));
    for (const char* plain : {"ASCII", "TTY", "PLAIN", "NONE"})
        if (t == plain)
            return 0;
    for (const char* ansi : {"ANSI", "AVATAR", "AVT", "RIP", "MAX", "MAXGRAPHICS", "MAX GRAPHICS"})
        if (t == ansi)
            return 1;
    return -1;
}

}  // namespace

std::string ShownText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        auto u = static_cast<unsigned char>(text[i]);
        if (u == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
            // A whole control sequence: parameters, then one final byte.
            i += 2;
            while (i < text.size() && (static_cast<unsigned char>(text[i]) < 0x40 ||
                                       static_cast<unsigned char>(text[i]) > 0x7e))
                i++;
            continue;
        }
        if (u == '\t')
            out += ' ';
        else if (u >= 0x20 && u != 0x7f)
            out += text[i];
    }
    return out;
}

bool IsDropFileArgument(const std::string& arg)
{
    if (arg.empty())
        return false;
    if (arg[0] != '/')
        return true;
    return arg.find('/', 1) != std::string::npos || arg.find('.') != std::string::npos;
}

DropKind DropFileKind(const std::string& path, char& node)
{
    size_t slash = path.find_last_of('/');
    std::string base = Upper(slash == std::string::npos ? path : path.substr(slash + 1));
    if (base == "DOOR32.SYS")
        return DropKind::Door32Sys;
    if (base == "DOOR.SYS")
        return DropKind::DoorSys;
    if (base.size() == 12 && base.starts_with("DORINFO") && base.ends_with(".DEF") && base[7] != '.') {
        node = base[7];
        return DropKind::Dorinfo;
    }
    return DropKind::Unknown;
}

DropFault CheckDorinfo(const std::string* lines, int count)
{
    if (count == 0)
        return {0, "the file is empty"};
    if (DropFault f = NulBytes(lines, count); f.Found())
        return f;
    if (count < 4)
        return {4, "missing; the port (COM0 for local, COM1 and up) must be named there"};
    if (count < 7 || Blank(ShownText(lines[6])))
        return {7, "no caller name"};
    return {};
}

DropFault CheckDoorSys(const std::string* lines, int count)
{
    if (count == 0)
        return {0, "the file is empty"};
    if (DropFault f = ControlCharacters(lines, count); f.Found())
        return f;
    bool longForm = lines[0].size() >= 5 && lines[0][4] == ':';
    if (longForm)
        return count < 10 || Blank(lines[9]) ? DropFault{10, "no caller name"} : DropFault{};
    if (Blank(lines[0]))
        return {1, "no caller name"};
    if (count < 2)
        return {2, "missing; the port (0 for local) must be named there"};
    return {};
}

DropFault ApplyDoor32(const std::string* lines, int count)
{
    if (count == 0)
        return {0, "the file is empty"};
    if (DropFault f = ControlCharacters(lines, count); f.Found())
        return f;
    auto line = [&](int n) { return n <= count ? Trim(lines[n - 1]) : std::string(); };
    // Lines 1 to 9 must be there; 10 and 11 have defaults.
    for (int n = 1; n <= 9; n++)
        if (n > count)
            return {n, "missing"};

    long comm = 0;
    if (!WholeNumber(line(1), comm) || comm < 0 || comm > 2)
        return {1, "comm type \"" + line(1) + "\" is not 0 (local), 1 (serial) or 2 (telnet)"};
    long handle = -1;
    if (comm != 0 && (!WholeNumber(line(2), handle) || handle < -1 || handle > INT_MAX))
        return {2, "\"" + line(2) + "\" is not the handle of the caller's line (-1: standard input and output)"};
    long security = 0;
    if (!WholeNumber(line(8), security) || security < 0 || security > 65535)
        return {8, "security level \"" + line(8) + "\" is not a number from 0 to 65535"};
    long minutes = 0;
    if (!WholeNumber(line(9), minutes) || minutes < 0)
        return {9, "minutes left \"" + line(9) + "\" is not a number"};
    int graphics = count >= 10 && !line(10).empty() ? Emulation(line(10)) : 1;
    if (graphics < 0)
        return {10, "emulation \"" + line(10) + "\" is not 0 to 4, ASCII or ANSI"};
    long node = -1;
    if (count >= 11 && !line(11).empty() && (!WholeNumber(line(11), node) || node < 0))
        return {11, "node \"" + line(11) + "\" is not a number"};
    if (line(6).empty())
        return {6, "no caller name"};

    Door.CommType = static_cast<uint8_t>(comm);
    Door.LocalMode = comm == 0;
    Door.LineHandle = comm == 0 ? -1 : static_cast<int>(handle);
    // Without a handle the BBS has dealt with telnet itself.
    Door.Telnet = comm == 2 && handle >= 0;
    Door.ComPort = 0;
    Door.BaudText = line(3).empty() ? std::string() : (line(3) + " BAUD,N,8,1").substr(0, 35);
    Door.BbsId = line(4).substr(0, 255);
    Door.BbsName = Door.BbsId.empty() ? std::string("BBS") : Upper(Door.BbsId);
    Door.SysopFirstName = "Sysop";
    Door.SysopLastName.clear();
    Door.SysopName = "Sysop";
    long record = 0;
    Door.UserRecord = WholeNumber(line(5), record) ? record : 0;
    Door.UserName = ProperCase(line(6).substr(0, 35));
    size_t blank = Door.UserName.find(' ');
    Door.UserFirstName = Door.UserName.substr(0, blank);
    Door.UserLastName = blank == std::string::npos ? std::string() : Trim(Door.UserName.substr(blank));
    Door.UserAlias = line(7).substr(0, 35);
    Door.UserCity = "Unknown";
    Door.SecurityLevel = static_cast<uint16_t>(security);
    Door.MinutesLeft = static_cast<int16_t>(minutes > 32767 ? 32767 : minutes);
    Door.GraphicsMode = static_cast<uint8_t>(graphics);
    // The status line has room for one character of the node.
    if (node >= 0 && node <= 9)
        Door.NodeChar = static_cast<char>('0' + node);
    return {};
}

DropFault DropFileFault(DropKind kind, const std::string& name)
{
    int present = 0;
    switch (kind) {
    case DropKind::Dorinfo: {
        std::vector<std::string> lines = ReadDropLines(name, 12, &present);
        return CheckDorinfo(lines.data(), present);
    }
    case DropKind::DoorSys: {
        std::vector<std::string> first = ReadDropLines(name, 1);
        bool longForm = first[0].size() >= 5 && first[0][4] == ':';
        std::vector<std::string> lines = ReadDropLines(name, longForm ? 21 : 6, &present);
        return CheckDoorSys(lines.data(), present);
    }
    case DropKind::Door32Sys: {
        std::vector<std::string> lines = ReadDropLines(name, 11, &present);
        DoorInfo kept = Door;
        DropFault fault = ApplyDoor32(lines.data(), present);
        Door = kept;
        return fault;
    }
    default:
        return {0, "not a drop file this door reads (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)"};
    }
}

void DoorDropFault(const std::string& file, const DropFault& fault)
{
    FaultText = file + (fault.Line > 0 ? ", line " + std::to_string(fault.Line) : std::string()) + ": " +
                fault.What;
    // The log is written before the program ends: the exit report shows the
    // text on the local screen. A log that cannot be written is said there
    // too, not made a second error.
    if (!AppendFile(ResolveName("PROG_ERR.LOG"), "Bad drop file: " + FaultText + "\r\n"))
        FaultText += " (PROG_ERR.LOG could not be written)";
    DoorHalt(ExitNoDropFile);
}

const std::string& DropFaultText()
{
    return FaultText;
}

void DoorMissingDropFile(const std::string& file)
{
    FaultText = "Unable to find " + file;
    DoorHalt(ExitNoDropFile);
}

void DoorClearDropFault()
{
    FaultText.clear();
}
