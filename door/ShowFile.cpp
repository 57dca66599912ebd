// File display: ShowFile, which lists a text file with the caller-data
// macros, display control codes, hot keys and "More?" paging, and
// ShowTextFile, which clears the screen and lists a file (an ANSI screen)
// as it stands.
//
// Both read the file whole (display files are a few kilobytes) and cut it
// into lines the way a text reader with a 255-character line does: CR LF or
// LF ends a line, ^Z ends the file, and a longer line comes out as pieces
// of 255 characters, each piece a line of its own.
#include <cerrno>
#include <cstdio>

#include "door/DoorState.h"

namespace {

constexpr size_t LineRoom = 255;
constexpr size_t MacroRoom = 80;
const std::string MorePrompt = "More? (Y,n) ";
const std::string ClearSequence = "\x1b[2J";

// The text of a file: everything before the first ^Z.
std::string CutAtEof(const std::string& data)
{
    size_t eof = data.find('\x1a');
    return eof == std::string::npos ? data : data.substr(0, eof);
}

// The next line of text from pos on; false at the end of the text.
bool NextLine(const std::string& text, size_t& pos, std::string& line)
{
    if (pos >= text.size())
        return false;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos)
        end = text.size();
    size_t stop = end;
    if (stop > pos && text[stop - 1] == '\r')
        stop--;
    if (stop - pos > LineRoom) {
        line = text.substr(pos, LineRoom);
        pos += LineRoom;
        return true;
    }
    line = text.substr(pos, stop - pos);
    pos = end + 1;
    return true;
}

// Reads a display file. False when it cannot be opened (errno tells why);
// a read error once it is open ends the program.
bool LoadText(const std::string& name, std::string& text)
{
    std::string data;
    if (!ReadWholeFile(name, data)) {
        if (errno == EIO)
            RUN_ERROR(ErrDiskRead);
        // A game file (the log) that is a link stops the program; a
        // screen file may be a link.
        if (errno == ELOOP && IsLinkFreeName(name))
            CHECK_IO(false, ErrAccessDenied);
        return false;
    }
    text = CutAtEof(data);
    return true;
}

// ------------------------------------------------------------ EXITINFO.BBS

// The record's numbers are little-endian.
unsigned RecordWord(size_t off)
{
    return static_cast<unsigned>(ExitinfoRecord[off] | (ExitinfoRecord[off + 1] << 8));
}

int RecordInteger(size_t off)
{
    return static_cast<int16_t>(RecordWord(off));
}

long RecordLong(size_t off)
{
    uint32_t v = static_cast<uint32_t>(RecordWord(off)) | (static_cast<uint32_t>(RecordWord(off + 2)) << 16);
    return static_cast<int32_t>(v);
}

// A string field: its length byte, then room for room characters.
std::string RecordString(size_t off, size_t room)
{
    size_t len = ExitinfoRecord[off];
    if (len > room)
        len = room;
    return std::string(reinterpret_cast<const char*>(ExitinfoRecord + off + 1), len);
}

// Every listing reads the caller's record afresh, so that the macros show
// what EXITINFO.BBS holds now rather than at start-up.
void RereadExitinfo()
{
    std::string name = ResolveName(Door.DropPath + "exitinfo.bbs");
    if (!PathExists(name))
        DoorHalt(ExitNoExitinfo);
    CHECK_IO(ReadAt(name, 0, ExitinfoRecord, ExitinfoSize), ErrDiskRead);
}

// ------------------------------------------------------------------ Macros

std::string Two(int v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v % 100);
    return buf;
}

const char* YesNo(const std::string& pattern, int bit)
{
    return pattern[static_cast<size_t>(bit)] == 'X' ? "YES" : "NO";
}

// Flags of the record as bit patterns, character 1 standing for bit 0.
struct Patterns {
    std::string P1;   // record byte 360
    std::string P2;   // record byte 392
};

// The text of macro letter after ^F (ctrlK false) or ^K (ctrlK true).
// Values that only EXITINFO.BBS holds read "N/A" while it is not used.
std::string MacroText(bool ctrlK, char letter, const Patterns& p)
{
    const bool ex = UseExitinfo;
    const std::string na = "N/A";
    auto word = [&](size_t off) { return ex ? std::to_string(RecordWord(off)) : na; };
    auto integer = [&](size_t off) { return ex ? std::to_string(RecordInteger(off)) : na; };
    auto bit = [&](const std::string& pattern, int b) { return ex ? std::string(YesNo(pattern, b)) : na; };

    // Letters that mean the same after either code.
    switch (letter) {
    case '0': return bit(p.P1, 6);
    case '1': return bit(p.P1, 7);
    case '2': return bit(p.P2, 0);
    case 'S': return word(379);
    case 'T': return word(383);
    case 'U': return integer(387);
    case 'V': return word(389);
    case 'X': return Door.GraphicsMode == 1 ? "YES" : "NO";
    case 'Y': return bit(p.P1, 2);
    case 'Z': return bit(p.P1, 1);
    default: break;
    }

    if (ctrlK) {
        switch (letter) {
        case 'A': return ex ? std::to_string(RecordLong(2)) : na;
        case 'F': return word(449);
        case 'I': {
            ClockTime t;
            ClockNow(t);
            return Two(t.Hour) + ":" + Two(t.Minute) + ":" + Two(t.Second);
        }
        case 'J': {
            ClockTime t;
            ClockNow(t);
            return Two(t.Month) + "-" + Two(t.Day) + "-" + Two(t.Year);
        }
        case 'L': case 'N': case 'P': return "0";
        case 'M': return integer(387);
        case 'O': return std::to_string(Door.MinutesLeft);
        case 'R': return Door.BaudText.substr(0, Door.BaudText.find(' '));
        case 'W': return Door.UserFirstName;
        default: return na;
        }
    }

    auto text = [&](const std::string& s) { return ex ? s : na; };
    switch (letter) {
    case 'A': return ProperCase(Door.UserName);
    case 'B': return ProperCase(Door.UserCity);
    case 'C': return "Hidden";
    case 'D': return text(RecordString(319, 12));
    case 'E': return text(RecordString(332, 12));
    case 'F': return text(RecordString(351, 8));
    case 'G': return text(RecordString(345, 5));
    case 'H': return text(Door.FlagsA);
    case 'I': return text(Door.FlagsB);
    case 'J': return text(Door.FlagsC);
    case 'K': return text(Door.FlagsD);
    case 'L': return word(365);
    case 'M': return word(369);
    case 'N': return word(371);
    case 'O': return word(373);
    case 'P': return word(375);
    case 'Q': return word(377);
    case 'R': return word(381);
    case 'W': return ProperCase(Door.UserFirstName);
    default: return na;
    }
}

// ---------------------------------------------------------------- ShowFile

// One character of a listing to the caller and the local screen. Unlike the
// text writers, a listing echoes every character locally, BEL included.
// False when a hot key broke the listing off.
bool ListChar(uint8_t ch)
{
    if (!Door.LocalMode)
        DoorLineSend(ch);
    LocalPut(ch);
    if (StatusLineOn)
        DoorKeepStatusRows();
    return !DoorBlockEnd(ch, true);
}

bool ListText(const std::string& text)
{
    if (text.empty())
        return true;
    DoorCheckTime();
    for (char c : text)
        if (!ListChar(static_cast<uint8_t>(c)))
            return false;
    return true;
}

// The page prompt; true to go on, false when the caller answered N.
bool AskMore(uint8_t textColour, uint8_t promptColour)
{
    DoorSetColour(0, promptColour, 0);
    DoorWrite(0, promptColour, 0, MorePrompt);
    char key = 0;
    while (key != 'Y' && key != 'N') {
        uint8_t k = DoorReadKey();
        key = k == 13 ? 'Y' : UpperChar(static_cast<char>(k));
    }
    for (size_t i = 0; i < MorePrompt.size(); i++)
        DoorBackspace(' ');
    if (textColour != 0)
        DoorSetColour(0, textColour, 0);
    return key == 'Y';
}

// Per listing: the page counting and the flags of the record.
struct Listing {
    uint8_t TextColour = 0;
    uint8_t PromptColour = 0;
    bool Paged = false;        // pause mode 2 with a prompt colour
    bool PagingOff = false;    // ^E .. ^D
    uint16_t LineCount = 0;
    Patterns Flags;
};

// The listing stops on a page boundary. A page length of 0 (a record that
// gives 256 lines, say) never stops.
bool PageEnds(const Listing& l)
{
    return l.Paged && !l.PagingOff && Door.PageLength != 0 && l.LineCount % Door.PageLength == 0;
}

enum LineResult { LineDone, ListingEnds };

LineResult ListLine(Listing& l, const std::string& line)
{
    l.LineCount++;
    if (line.empty())
        return ListText("\r\n") ? LineDone : ListingEnds;

    const size_t last = line.size() - 1;
    for (size_t j = 0; j < line.size(); j++) {
        const char c = line[j];
        std::string r(1, c);
        switch (c) {
        case 1:
            r.clear();
            while (DoorReadKey() != 13) {
            }
            break;
        case 2:
        case 3:
            r.clear();
            break;
        case 4:
            r.clear();
            l.PagingOff = false;
            break;
        case 5:
            r.clear();
            l.PagingOff = true;
            break;
        case 12:
            r.clear();
            DoorClearScreen();
            break;
        case 6:
        case 11: {
            // A code at the very end of the line has no letter: "N/A".
            char letter = j < last ? line[j + 1] : '\0';
            if (j < last)
                j++;
            r = MacroText(c == 11, letter, l.Flags);
            if (r.size() > MacroRoom)
                r.resize(MacroRoom);
            break;
        }
        case 27:
            if (line.compare(j + 1, 3, "[2J") == 0) {
                r.clear();
                j += 3;
                DoorClearScreen();
            }
            break;
        case 23:
            r.clear();
            DoorDelay(1000);
            break;
        default:
            break;
        }
        const bool atEnd = j >= last;
        if (atEnd)
            r += "\r\n";
        if (!ListText(r))
            return ListingEnds;
        if (atEnd && PageEnds(l) && !AskMore(l.TextColour, l.PromptColour))
            return ListingEnds;
    }
    return LineDone;
}

// ------------------------------------------------------------ ShowTextFile

// One character of a screen file, sent as the text writers send it; a
// screen file is not broken off by hot keys.
void ScreenChar(uint8_t ch)
{
    DoorSendChar(ch);
    DoorBlockEnd(ch, false);
}

// A line of a screen file in white on black. The colour goes out only when
// the screens are not already in it; a clear-screen sequence clears both
// screens and leaves four NULs in its place.
void ScreenLine(const std::string& line)
{
    std::string s = line + "\r\n";
    if (s.size() > LineRoom)
        s.resize(LineRoom);
    DoorCheckTime();
    const DoorColour white{0, 15, 0};
    DoorColour& r = DoorSt.Remembered;
    if (r.Bg != white.Bg || r.Fg != white.Fg || r.Blink != white.Blink) {
        r = white;
        DoorSetColour(white.Bg, white.Fg, white.Blink);
    }
    for (size_t i = 0; i < s.size(); i++) {
        if (s.compare(i, ClearSequence.size(), ClearSequence) == 0) {
            DoorClearScreen();
            for (size_t k = 0; k < ClearSequence.size(); k++)
                ScreenChar(0);
            i += ClearSequence.size() - 1;
        } else {
            ScreenChar(static_cast<uint8_t>(s[i]));
        }
    }
}

}  // namespace

void ShowFile(uint8_t textColour, uint8_t pauseMode, uint8_t promptColour, const std::string& name,
              const std::string& path)
{
    if (StatusLineOn)
        DoorStatusLine();
    if (textColour > 15)
        textColour = 0;
    if (promptColour > 15)
        promptColour = 0;
    if (pauseMode > 2)
        pauseMode = 0;
    if (UseExitinfo)
        RereadExitinfo();

    Listing l;
    l.TextColour = textColour;
    l.PromptColour = promptColour;
    l.Paged = pauseMode == 2 && promptColour != 0;
    l.Flags = Patterns{BitPattern(ExitinfoRecord[360]), BitPattern(ExitinfoRecord[392])};

    // A directory given the DOS way, with a trailing backslash, works too.
    std::string file = name;
    if (!path.empty()) {
        std::string dir = path;
        if (dir.back() == '\\')
            dir.back() = '/';
        else if (dir.back() != '/')
            dir += '/';
        file = dir + name;
    }

    // Names are matched without regard to case, so the file is looked up
    // under the name as given and the upper-cased form is what the caller
    // sees; a directory is never mistaken for another that differs from it
    // only in case.
    std::string text;
    if (!LoadText(file, text)) {
        DoorWrite(0, 1, 0, "ShowFile Error: missing file: ");
        DoorWriteLn(0, 5, 0, UpperCase(file));
        return;
    }
    if (textColour != 0)
        DoorSetColour(0, textColour, 0);

    size_t pos = 0;
    std::string line;
    while (NextLine(text, pos, line))
        if (ListLine(l, line) == ListingEnds)
            return;

    if (StatusLineOn)
        DoorStatusLine();
}

void ShowTextFile(const std::string& name)
{
    // File attributes mean nothing here: the file is read and left as it is.
    std::string text;
    if (!LoadText(name, text)) {
        int code = DosErrorFromErrno(errno, ErrFileNotFound);
        DoorWriteLn(0, 14, 0, "Error :" + std::to_string(code) + " File Not Found...");
        return;
    }
    DoorClearScreen();
    size_t pos = 0;
    std::string line;
    while (NextLine(text, pos, line))
        ScreenLine(line);
}
