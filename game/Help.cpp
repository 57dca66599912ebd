// H: the help browser. A help screen lists the topics; each key typed shows
// that command's section of skavhlp.txt in the screen's text area, until a
// blank closes the browser.
//
// skavhlp.txt is plain text. A section starts with a line whose first two
// characters are '*' and the key in upper case (the rest of that line is a
// note for whoever edits the file); its text is every line up to the next
// line that starts with '*', or the end of the file.
#include <cerrno>
#include <vector>

#include "game/Game.h"

namespace {

constexpr size_t LineRoom = 255;

// The help screen's text area: rows 15 to 19 from column 3.
constexpr int AreaTop = 15;
constexpr int AreaBottom = 19;
constexpr int AreaCol = 3;


bool StartsSection(const std::string& line)
{
    return !line.empty() && line[0] == '*';
}

}  // namespace

void HelpSection(const std::string& fileName, char key, int row, int col)
{
    std::vector<std::string> lines;
    CHECK_IO(ReadTextFile(fileName, lines), ErrFileNotFound);
    size_t i = 0;
    while (i < lines.size() && !(lines[i].size() >= 2 && lines[i][0] == '*' && lines[i][1] == key))
        i++;
    if (i == lines.size())
        return;
    for (i++; i < lines.size() && !StartsSection(lines[i]); i++) {
        std::string line = lines[i].substr(0, LineRoom);
        DoorCursorTo(row, col);
        DoorWriteLn(3, 14, 0, line);
        row++;
    }
}

void HelpBrowser()
{
    const bool ansi = AnsiMode();
    DoorClearScreen();
    Game.RedrawScreen = true;
    if (ansi)
        ShowTextFile("skavans.002");
    const std::string blank(73, ' ');
    for (;;) {
        if (!ansi)
            ShowTextFile("skavasc.002");
        char key = UpperChar(static_cast<char>(DoorReadKey()));
        if (ansi) {
            for (int row = AreaTop; row <= AreaBottom; row++) {
                DoorCursorTo(row, AreaCol);
                DoorWrite(3, 7, 0, blank);
            }
            DoorCursorTo(AreaTop, AreaCol);
        }
        HelpSection("skavhlp.txt", key, AreaTop, AreaCol);
        if (!ansi)
            DoorNewLine();
        if (key == ' ')
            break;
        if (!ansi)
            PressReturn(0);
    }
    DoorClearScreen();
}
