// The computer-run part of the sea: the ten treasure ships of SKAVSHIP.DAT
// (keys 0 to 9), the Armada's position on lines 5 and 6 of SKAV.DAY (key I),
// their save questions, and the three values the editor takes from SKAV.CFG.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "editor/Editor.h"

namespace {

// Ship k's slot: odd ships on row 11, even ships on row 12, the pairs 1-2,
// 3-4, 5-6, 7-8 and 9-0 in columns 9, 23, 37, 51 and 65.
const int SlotRow[ShipCount] = {12, 11, 12, 11, 12, 11, 12, 11, 12, 11};
const int SlotCol[ShipCount] = {65, 9, 9, 23, 23, 37, 37, 51, 51, 65};

// A ship field's entry: the text as a number, 0 when it is not one.
int16_t ShipNumber(const std::string& text)
{
    int16_t n = 0;
    return ParseInt16(text, n) ? n : 0;
}

// One ship field: empty keeps the value, else asked again until in range.
void ShipField(int row, int col, int16_t low, int16_t high, int16_t& field)
{
    for (;;) {
        DoorCursorTo(row, col);
        DoorWrite(1, 15, 0, "  ");
        DoorCursorTo(row, col);
        std::string text = DoorReadLine("", 0, 2);
        if (text.empty())
            return;
        int16_t v = ShipNumber(text);
        if (v >= low && v <= high) {
            field = v;
            return;
        }
    }
}

std::string ShipsName()
{
    return ResolveName(EditorShipsName);
}

std::string DayName()
{
    return ResolveName(EditorDayName);
}

// The number at the start of a day-file line (blanks before it allowed);
// the rest of the line is skipped.
int16_t LeadingNumber(const std::string& line)
{
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t')
        p++;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < -32768 || v > 32767)
        RUN_ERROR(ErrInvalidNumber);
    return static_cast<int16_t>(v);
}

}  // namespace

int ShipRow(int k)
{
    return SlotRow[k];
}

int ShipColumn(int k)
{
    return SlotCol[k];
}

void EditorReadConfig()
{
    std::string name = ResolveName(EditorConfigName);
    if (!PathExists(name)) {
        std::fputs("Unable to find SKAV.CFG\r\n", stdout);
        std::fflush(stdout);
        DoorHalt(ExitNormal);
    }
    std::string text;
    CHECK_IO(ReadWholeFile(name, text), ErrDiskRead);
    // A file with fewer than twelve values leaves the rest at their
    // defaults.
    Ed.Config = GameConfig{};
    ParseConfig(text, Ed.Config);
    if (Ed.Config.NewPlayerFlags.size() > 16)
        Ed.Config.NewPlayerFlags.resize(16);
}

void EditorLoadShips()
{
    // Ship k is record k; a file of fewer than ten records leaves the rest
    // at zero, and records beyond the tenth are not read.
    std::string data;
    CHECK_IO(ReadWholeFile(ShipsName(), data), ErrDiskRead);
    size_t count = data.size() / TreasureShipSize;
    for (int k = 0; k < ShipCount; k++) {
        Ed.Ships[k] = TreasureShip{};
        if (static_cast<size_t>(k) < count)
            DecodeShip(reinterpret_cast<const uint8_t*>(data.data()) + k * TreasureShipSize, Ed.Ships[k]);
    }
}

void EditorLoadArmada()
{
    std::vector<std::string> lines;
    CHECK_IO(ReadTextFile(DayName(), lines), ErrFileNotFound);
    if (lines.size() < 6)
        RUN_ERROR(ErrDiskRead);
    Ed.Armada.XLoc = LeadingNumber(lines[4]);
    Ed.Armada.YLoc = LeadingNumber(lines[5]);
}

void DrawShips()
{
    for (int k = 0; k < ShipCount; k++) {
        const TreasureShip& s = Ed.Ships[k];
        int row = ShipRow(k), c = ShipColumn(k);
        DoorCursorTo(row, c);
        ShowNumber(15, 2, s.XLoc);
        DoorCursorTo(row, c + 3);
        ShowNumber(15, 2, s.YLoc);
        DoorCursorTo(row, c + 6);
        ShowNumber(15, 2, s.Value);
        DoorCursorTo(row, c + 9);
        ShowValue(15, 1, s.Sunk == 0 ? "A" : "S");
    }
}

void ShipCommand(int k)
{
    Ed.ShipsChanged = true;
    TreasureShip& s = Ed.Ships[k];
    int row = ShipRow(k), c = ShipColumn(k);
    ShipField(row, c, 2, 13, s.XLoc);
    DoorCursorTo(row, c);
    ShowNumber(15, 2, s.XLoc);
    ShipField(row, c + 3, 1, 13, s.YLoc);
    DoorCursorTo(row, c + 3);
    ShowNumber(15, 2, s.YLoc);
    ShipField(row, c + 6, 0, 29, s.Value);
    DoorCursorTo(row, c + 9);
    DoorWrite(1, 15, 0, " ");
    DoorCursorTo(row, c + 9);
    char key = UpperChar(static_cast<char>(DoorReadKey()));
    if (key == 'A')
        s.Sunk = 0;
    else if (key == 'S')
        s.Sunk = 1;
}

void ArmadaCommand()
{
    Ed.ArmadaChanged = true;
    int16_t v;
    do
        v = ReadNumber(2, 14, 34);
    while (v < 2 || v > 13);
    Ed.Armada.XLoc = v;
    do
        v = ReadNumber(2, 14, 37);
    while (v < 1 || v > 13);
    Ed.Armada.YLoc = v;
}

void AskSaveShips()
{
    DoorCursorTo(22, 3);
    if (DoorAskYesNo("Treasure ship data may have been changed. Save? y/N:", 14) != 'Y')
        return;
    // The file keeps its number of records (and any odd bytes at its end):
    // the records it has, up to ten, are replaced in one rename.
    LockHolder lock(SharedLock::Sea);
    std::string name = ShipsName();
    std::string data;
    CHECK_IO(ReadWholeFile(name, data), ErrDiskRead);
    size_t count = data.size() / TreasureShipSize;
    for (int k = 0; k < ShipCount && static_cast<size_t>(k) < count; k++)
        EncodeShip(Ed.Ships[k], reinterpret_cast<uint8_t*>(data.data()) + k * TreasureShipSize);
    CHECK_IO(ReplaceFile(name, data), ErrDiskWrite);
    Ed.ShipsChanged = false;
}

void AskSaveArmada()
{
    DoorCursorTo(22, 3);
    if (DoorAskYesNo("Spanish Armada data may have been changed. Save? y/N:", 14) != 'Y')
        return;
    // Lines 1 to 4 (the date of the last new day) are kept as they stand.
    LockHolder lock(SharedLock::Sea);
    std::vector<std::string> lines;
    CHECK_IO(ReadTextFile(DayName(), lines), ErrFileNotFound);
    lines.resize(4);
    for (std::string& l : lines)
        if (l.size() > 255)
            l.resize(255);
    lines.push_back(std::to_string(Ed.Armada.XLoc));
    lines.push_back(std::to_string(Ed.Armada.YLoc));
    WriteTextFile(DayName(), lines);
    Ed.ArmadaChanged = false;
}
