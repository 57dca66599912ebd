// The player commands: moving through SKAV.USR, finding, adding and deleting
// players, the field commands on Shown, and writing Shown back.
//
// Nodes may play while the sysop edits, and a node compacts the roster when
// it removes idle players, so a record number held across commands can go
// stale. Shown is therefore written where its RealName stands (the editor
// never changes RealName), and a delete replaces the whole file in one
// rename, so that no node ever finds the roster missing. Every read that
// counts on a record number and every write hold the sea lock, which a node
// holds while it compacts the roster.
#include <cerrno>

#include "editor/Editor.h"

namespace {

// Positions and counts are 16-bit on screen and for 'P': the editor works
// with the first 32,767 records of a larger file.
constexpr int32_t MaxRecords = 32767;

std::string RosterFile()
{
    return ResolveName(EditorRosterName);
}

int32_t RecordCount()
{
    int32_t n = RosterCount(RosterFile());
    return n > MaxRecords ? MaxRecords : n;
}

// Row 20 for a moment, then the credit line again.
void Row20Message(const std::string& text)
{
    DoorCursorTo(20, 23);
    DoorWrite(4, 14, 0, text);
    DoorDelay(2000);
    DoorCursorTo(20, 23);
    WriteCreditLine();
}

struct NumberField {
    char Key;
    int Row, Col;
    int16_t Low, High;
};

const NumberField NumberFields[] = {
    {'G', 5, 16, 0, 10}, {'C', 6, 16, 0, 10}, {'X', 7, 41, 1, 13},
    {'Y', 7, 48, 1, 13}, {'T', 6, 27, 0, 99}, {'D', 7, 67, 0, 99},
};

void StoreNumber(char key, int16_t v)
{
    PlayerRecord& p = Ed.Shown;
    switch (key) {
    case 'G': p.Guns = static_cast<uint16_t>(v); break;
    case 'C': p.Crew = static_cast<uint16_t>(v); break;
    case 'X': p.XLoc = v; break;
    case 'Y': p.YLoc = v; break;
    case 'T': p.TurnsLeft = static_cast<uint16_t>(v); break;
    case 'D': p.DaysIdle = v; break;
    default: break;
    }
}

}  // namespace

void LoadShown()
{
    LockHolder lock(SharedLock::Sea);
    int32_t count = RecordCount();
    if (count == 0) {
        Ed.Shown = PlayerRecord{};
        Ed.CurrentIndex = 0;
        Ed.NoRecord = true;
        return;
    }
    int32_t last = count - 1;
    if (Ed.CurrentIndex > last)
        Ed.CurrentIndex = 0;
    if (Ed.CurrentIndex < 0)
        Ed.CurrentIndex = last;
    RosterRead(RosterFile(), Ed.CurrentIndex, Ed.Shown);
    Ed.NoRecord = false;
}

int32_t FindLastByName(const std::string& name)
{
    return RosterFindName(RosterFile(), name, true, MaxRecords);
}

bool SaveShown(int32_t position)
{
    Ed.PlayerChanged = false;
    int32_t at = -1;
    {
        LockHolder lock(SharedLock::Sea);
        std::string file = RosterFile();
        std::string name = Ed.Shown.RealName.Str();
        if (position >= 0 && position < RosterCount(file)) {
            PlayerRecord there;
            RosterRead(file, position, there);
            if (there.RealName.Str() == name)
                at = position;
        }
        // Moved by another node's compaction: where the name stands now.
        if (at < 0)
            at = FindLastByName(name);
        if (at >= 0) {
            Ed.CurrentIndex = at;
            RosterWrite(file, at, Ed.Shown);
        }
    }
    if (at < 0)
        Row20Message("Not saved: player no longer there! ");
    return at >= 0;
}

void StepCommand(int step)
{
    if (Ed.PlayerChanged) {
        DoorCursorTo(22, 3);
        DoorWriteLn(0, 14, 0, "Player data may have been changed. Save? y/N:");
        char key = UpperChar(static_cast<char>(DoorReadKey()));
        DoorCursorTo(22, 49);
        for (int i = 0; i < 46; i++)
            DoorBackspace(' ');
        if (key == 'Y')
            SaveShown(Ed.CurrentIndex);
        else
            Ed.PlayerChanged = false;
    }
    Ed.CurrentIndex += step;
    LoadShown();
}

void GotoRecordCommand()
{
    int32_t n;
    {
        LockHolder lock(SharedLock::Sea);
        n = RecordCount();
    }
    // Three places, or as many as the last record number has: a file of
    // thousands of players must be reachable too.
    int width = static_cast<int>(std::to_string(n).size());
    if (width < 3)
        width = 3;
    int16_t v;
    do
        v = ReadNumber(width, 3, 70);
    while (v < 0 || v > n);
    Ed.CurrentIndex = v - 1;
    LoadShown();
}

void FindPlayerCommand()
{
    DoorCursorTo(3, 16);
    BlankField(35);
    std::string name = ProperCase(DoorReadLine("", 1, 35));
    if (name.size() > 35)
        name.resize(35);
    LockHolder lock(SharedLock::Sea);
    int32_t found = FindLastByName(name);
    if (found >= 0)
        Ed.CurrentIndex = found;
    LoadShown();
}

void AddPlayerCommand()
{
    DoorCursorTo(3, 16);
    BlankField(35);
    std::string text = DoorReadLine("", 1, 35);
    if (text.empty())
        return;
    PlayerRecord p;
    p.RealName.Set(ProperCase(text));
    p.Alias.Set("None");
    p.ShipName.Set("None");
    p.Guns = 5;
    p.Crew = 5;
    p.XLoc = 1;
    p.YLoc = 1;
    p.TurnsLeft = static_cast<uint16_t>(Ed.Config.TurnsPerDay);
    p.DaysIdle = 0;
    p.Gold = 500;
    p.Buried = 500;
    p.Afloat = 1;
    p.Flags.Set(Ed.Config.NewPlayerFlags);
    Ed.Shown = p;
    LockHolder lock(SharedLock::Sea);
    std::string file = RosterFile();
    CHECK_IO(EnsureFile(file), ErrDiskWrite);
    Ed.CurrentIndex = RosterAppend(file, Ed.Shown);
    Ed.NoRecord = false;
}

void DeletePlayerCommand()
{
    DoorCursorTo(20, 23);
    DoorWrite(4, 0, 1, "DELETE PLAYER! Are you sure? y/N:");
    char key = UpperChar(static_cast<char>(DoorReadKey())) == 'Y' ? 'Y' : 'N';
    DoorWrite(4, 14, 0, std::string(1, key));
    if (key == 'N') {
        DoorCursorTo(20, 23);
        WriteCreditLine();
        return;
    }
    bool refused = false;
    {
        LockHolder lock(SharedLock::Sea);
        std::string file = RosterFile();
        std::string bytes;
        RosterReadRecords(file, bytes);
        std::string name = Ed.Shown.RealName.Str();
        size_t count = bytes.size() / PlayerRecordSize;
        RosterDropRecords(bytes, [&](const uint8_t* rec) { return PeekRealNameIs(rec, name); });
        // A roster that would be left empty (one record, or every record of
        // the shown name) is refused: the editor and the game need a record.
        refused = count < 2 || bytes.empty();
        if (!refused)
            CHECK_IO(ReplaceFile(file, bytes), ErrDiskWrite);
    }
    if (refused) {
        Row20Message("One record must remain in the file! ");
        return;
    }
    DoorCursorTo(20, 23);
    WriteCreditLine();
    Ed.CurrentIndex = 0;
    LoadShown();
}

void TextFieldCommand(char key)
{
    Ed.PlayerChanged = true;
    DoorCursorTo(4, key == 'A' ? 16 : 49);
    BlankField(20);
    std::string text = ProperCase(DoorReadLine("", 1, 20));
    if (key == 'A')
        Ed.Shown.Alias.Set(text);
    else
        Ed.Shown.ShipName.Set(text);
}

void NumberFieldCommand(char key)
{
    for (const NumberField& f : NumberFields) {
        if (f.Key != key)
            continue;
        Ed.PlayerChanged = true;
        int16_t v;
        do
            v = ReadNumber(2, f.Row, f.Col);
        while (v < f.Low || v > f.High);
        StoreNumber(key, v);
        return;
    }
}

void AmountFieldCommand(char key)
{
    Ed.PlayerChanged = true;
    double& field = key == 'O' ? Ed.Shown.Gold : Ed.Shown.Buried;
    for (;;) {
        DoorCursorTo(key == 'O' ? 5 : 6, 57);
        BlankField(7);
        std::string text = DoorReadLine("", 0, 7);
        if (text.empty())
            return;
        double v = 0;
        if (ParseAmount(text, v) && v >= 0 && v < 10000000.0) {
            field = v;
            return;
        }
    }
}

void FlagsCommand()
{
    Ed.PlayerChanged = true;
    // The marks are the bytes at record offsets 104 to 119, whatever the
    // length byte of the field says; it is left as it is.
    for (int i = 1; i <= 16; i++) {
        DoorCursorTo(7, 15 + i);
        char c = UpperChar(static_cast<char>(DoorReadKey())) == 'X' ? 'X' : '-';
        DoorWrite(1, 15, 0, std::string(1, c));
        Ed.Shown.Flags.Ch[i - 1] = c;
    }
}

void ToggleAfloatCommand()
{
    Ed.PlayerChanged = true;
    Ed.Shown.Afloat = Ed.Shown.Afloat == 0 ? 1 : 0;
}
