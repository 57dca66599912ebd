// The ship's log, SKAV.LOG: the players' news. Events are appended with the
// time and the player's alias, the daily maintenance adds a dated header,
// and the R command lists the log oldest first or newest first.
//
// The file holds at most 100 lines of at most 80 characters, each ended by
// CR LF. Every append holds the Log lock while it reads the file whole and
// rewrites it through a temporary file and a rename: no other node's line
// is lost between the read and the rename, and a reader (which takes no
// lock) sees the old log or the new one. A kill leaves at most a temporary
// file, removed at the next start.
//
// The log is news and is not synced: a power cut may take back its latest
// lines (see ReplaceFile for file systems that may leave it empty). Nothing
// else is read from it.
#include <cerrno>
#include <cstdio>
#include <vector>

#include "game/Game.h"

namespace {

constexpr size_t LogLines = 100;
constexpr size_t LogWidth = 80;
constexpr uint32_t ReverseBlock = 1024;

std::string TwoDigits(int n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// A failed step of the backward reader is reported and the listing goes on.
void CheckReader()
{
    if (RevError() != 0)
        DoorWriteLn(3, 14, 0, "Error reading log. ");
}

void ListReverse()
{
    RevOpen(ReverseBlock);
    CheckReader();
    int perPage = Door.PageLength - 2;
    int count = 0;
    char answer = 'Y';
    do {
        std::string line;
        RevReadLine(line);
        CheckReader();
        // The log is a shared file another tool may have written: control
        // characters are shown, never sent.
        DoorWriteLn(0, 11, 0, ShownName(line));
        count++;
        if (count >= perPage) {
            DoorWrite(0, 10, 0, "More? (Y,n) ");
            answer = UpperChar(static_cast<char>(DoorReadKey()));
            count = 0;
            DoorNewLine();
            if (answer == ' ' || answer == 'S')
                answer = 'N';
        }
    } while (!RevAtStart() && answer != 'N');
    RevClose();
    CheckReader();
}

}  // namespace

void LogEvent(const std::string& text)
{
    ClockTime now;
    DoorNow(now);
    std::string line;
    if (text == "DATE") {
        line = "**** Log entries for " + TwoDigits(now.Month) + "/" + TwoDigits(now.Day) + "/" +
               std::to_string(now.Year) + " ****";
        AppendLogLine(line, true);
        return;
    } else {
        std::string stamp = TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute);
        if (!text.empty() && text[0] == '*')
            line = stamp + " - NEW PLAYER => " + ShownName(Game.Player.Alias.Str()) + " of The " +
                   ShownName(Game.Player.ShipName.Str());
        else
            line = stamp + " - " + ShownName(Game.Player.Alias.Str()) + " " + text;
    }
    AppendLogLine(line);
}

void AppendLogLine(const std::string& line, bool once)
{
    LockHolder log(SharedLock::Log);
    CHECK_IO(EnsureFile(LogFileName), ErrDiskWrite);
    std::vector<std::string> lines;
    CHECK_IO(ReadTextFile(LogFileName, lines), ErrFileNotFound);
    if (once) {
        for (const std::string& l : lines)
            if (l == line.substr(0, LogWidth))
                return;
    }
    // Lines beyond the 100th, which only an outside edit can leave, are lost.
    if (lines.size() > LogLines)
        lines.resize(LogLines);
    for (std::string& l : lines) {
        if (l.size() > LogWidth)
            l.resize(LogWidth);
    }
    if (lines.size() == LogLines)
        lines.erase(lines.begin());
    lines.push_back(line.substr(0, LogWidth));
    WriteTextFile(LogFileName, lines, false);
}

void ReadLog()
{
    KeySet keys;
    keys.Add(' ');
    keys.Add('N');
    keys.Add('S');
    DoorSetHotKeys(1, keys);
    DoorClearScreen();
    Game.RedrawScreen = true;

    const std::string rule = "  ----------------------------------------------------------------------------";
    DoorWriteLn(0, 14, 0, rule);
    DoorWriteLn(0, 15, 0, "                                    SHIP'S LOG");
    DoorWriteLn(0, 14, 0, rule);
    DoorWrite(0, 13, 0, "  Read log in [");
    DoorWrite(0, 14, 0, "F");
    DoorWrite(0, 13, 0, "]orward or [");
    DoorWrite(0, 14, 0, "R");
    DoorWriteLn(0, 13, 0, "]everse order?:");

    if (UpperChar(static_cast<char>(DoorReadKey())) == 'R')
        ListReverse();
    else
        ShowFile(14, 2, 10, "SKAV.log", "");

    DoorClearHotKeys();
    DoorNewLine();
    DoorWriteLn(0, 14, 0, std::string("CORSAVANT ") + VersionText + " - the Corsavant crew");
    DoorNewLine();
    PressReturn(0);
}
