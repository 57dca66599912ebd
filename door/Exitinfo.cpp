// EXITINFO.BBS in the two older layouts: RemoteAccess 0.04 (476 bytes) and
// QuickBBS 2.75 (644 bytes). The door runs on the RemoteAccess 1.x layout
// (1493 bytes); an older file is converted at start and put back at the end.
//
// On disk, for a drop folder D:
//   start   D/EXITINFO.BBS old layout          -> saved copy D/EXITINFO.RA0 (or
//           .qck) holding the BBS's bytes, then D/EXITINFO.BBS in 1.x layout.
//   end     D/EXITINFO.BBS old layout again, the saved copy erased.
// Each file is written whole through ReplaceFile, so a process killed at any
// point leaves every file in one layout or the other, never half of each.
// A 1.x file with a saved copy beside it is what a killed run leaves behind
// when the file is, byte for byte, the conversion of the copy (the door
// never writes the file otherwise): the next start puts the saved copy back
// before anything else, so the BBS's record is never converted twice. Any
// other 1.x file beside a saved copy is a fresh file from the BBS: the door
// runs on it and leaves it as it is, and the stale copy is set aside as
// <copy>.old with a notice. An old-layout file with a saved copy beside it
// is a fresh file from the BBS too; the stale copy is replaced.
#include <cstring>

#include "door/DoorState.h"

namespace {

constexpr size_t Ra004Size = 476;
constexpr size_t Qbbs275Size = 644;

enum FieldKind : uint8_t { Bytes, Text };

// One field: where it sits in the old layout and in the 1.x layout, its
// width in bytes (for a text, the room for characters; the length byte comes
// before them), and whether it is copied back at the end.
struct Field {
    uint16_t Old;
    uint16_t New;
    uint16_t Width;
    FieldKind Kind;
    bool Back;
};

// RemoteAccess 0.04 and 1.x agree on every offset they share.
constexpr Field Ra004Fields[] = {
    {0, 0, 2, Bytes, true},       {2, 2, 168, Bytes, true},     {170, 170, 71, Bytes, true},
    {241, 241, 158, Bytes, true}, {399, 399, 19, Bytes, true},  {418, 418, 1, Bytes, true},
    {419, 419, 1, Bytes, true},   {420, 420, 5, Text, true},    {426, 426, 8, Text, true},
    {435, 435, 2, Bytes, true},   {437, 437, 4, Bytes, true},   {441, 441, 4, Bytes, true},
    {445, 445, 2, Bytes, true},   {447, 447, 2, Bytes, true},   {449, 449, 2, Bytes, true},
    {451, 451, 2, Bytes, true},   {475, 475, 1, Bytes, true},
};

constexpr Field QbbsFields[] = {
    {0, 0, 2, Bytes, true},       {2, 2, 168, Bytes, true},     {241, 241, 35, Text, true},
    {277, 277, 25, Text, true},   {303, 303, 15, Text, true},   {319, 319, 12, Text, true},
    {332, 332, 12, Text, true},   {345, 345, 5, Text, true},    {351, 351, 8, Text, true},
    {360, 360, 1, Bytes, true},   {361, 361, 4, Bytes, true},   {365, 365, 26, Bytes, true},
    {399, 399, 1, Bytes, false},  {404, 406, 1, Bytes, false},  {405, 407, 1, Bytes, false},
    {406, 408, 1, Bytes, false},  {418, 418, 1, Bytes, true},   {419, 419, 1, Bytes, true},
    {420, 420, 5, Text, true},    {426, 426, 8, Text, true},    {435, 435, 2, Bytes, true},
    {437, 437, 4, Bytes, true},   {441, 441, 4, Bytes, true},   {445, 445, 2, Bytes, true},
    {447, 447, 2, Bytes, true},   {449, 449, 2, Bytes, true},   {451, 451, 2, Bytes, true},
    {453, 475, 1, Bytes, true},
};

// A text is copied as its length byte and the characters in use; the rest
// of the target field keeps what it held. A length beyond the field's room
// copies only the room.
void CopyField(uint8_t* to, size_t toAt, const uint8_t* from, size_t fromAt, const Field& f)
{
    if (f.Kind == Bytes) {
        std::memcpy(to + toAt, from + fromAt, f.Width);
        return;
    }
    uint8_t len = from[fromAt];
    to[toAt] = len;
    std::memcpy(to + toAt + 1, from + fromAt + 1, len < f.Width ? len : f.Width);
}

template <size_t N>
void CopyToNew(uint8_t* r, const uint8_t* old, const Field (&fields)[N])
{
    for (const Field& f : fields)
        CopyField(r, f.New, old, f.Old, f);
}

template <size_t N>
void CopyToOld(uint8_t* old, const uint8_t* r, const Field (&fields)[N])
{
    for (const Field& f : fields)
        if (f.Back)
            CopyField(old, f.Old, r, f.New, f);
}

// "DIR/EXITINFO.BBS" -> "DIR/EXITINFO" + ext.
std::string WithExtension(const std::string& name, const std::string& ext)
{
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name + ext;
    return name.substr(0, dot) + ext;
}

std::string AsText(const uint8_t* p, size_t n)
{
    return std::string(reinterpret_cast<const char*>(p), n);
}

void ReadWhole(const std::string& name, std::string& data)
{
    CHECK_IO(ReadWholeFile(name, data), ErrDiskRead);
}

void Replace(const std::string& name, const std::string& data)
{
    CHECK_IO(ReplaceFile(name, data), ErrDiskWrite);
}

void Erase(const std::string& name)
{
    CHECK_IO(PathErase(name), ErrDiskWrite);
}

void EraseIfThere(const std::string& name)
{
    std::string real = ResolveName(name);
    if (PathExists(real))
        Erase(real);
}

const std::string Square = "\xFE";

// The 1.x record a start makes from a saved copy.
std::string ConvertedFrom(const std::string& old, bool ra004)
{
    uint8_t r[ExitinfoSize] = {};
    if (ra004)
        CopyToNew(r, reinterpret_cast<const uint8_t*>(old.data()), Ra004Fields);
    else
        CopyToNew(r, reinterpret_cast<const uint8_t*>(old.data()), QbbsFields);
    return AsText(r, ExitinfoSize);
}

// Puts back the BBS's own file that a killed run left in a saved copy, or
// sets aside a saved copy that the file beside it did not come from.
void RestoreSavedCopy(const std::string& name)
{
    if (PathSize(name) != static_cast<int64_t>(ExitinfoSize))
        return;
    for (const char* ext : {".ra0", ".qck"}) {
        std::string saved = ResolveName(WithExtension(name, ext));
        bool ra004 = ext[1] == 'r';
        int64_t size = PathSize(saved);
        bool fits = size == static_cast<int64_t>(ra004 ? Ra004Size : Qbbs275Size);
        if (!fits)
            continue;
        std::string data, current;
        ReadWhole(saved, data);
        ReadWhole(name, current);
        if (data.size() == static_cast<size_t>(size) && current == ConvertedFrom(data, ra004)) {
            Replace(name, data);
            Erase(saved);
            return;
        }
        size_t slash = saved.find_last_of('/');
        std::string base = slash == std::string::npos ? saved : saved.substr(slash + 1);
        LocalWriteLn(Square + " " + base + " does not belong to this EXITINFO.BBS; kept as " + base + ".old");
        CHECK_IO(PathRename(saved, saved + ".old"), ErrDiskWrite);
    }
}

void FromRa004(const std::string& name)
{
    LocalWriteLn(Square + " Converting RA 0.04 EXITINFO.BBS to RA 1.xx format");
    std::string p;
    ReadWhole(name, p);
    if (p.size() != Ra004Size)
        RUN_ERROR(ErrDiskRead);
    uint8_t r[ExitinfoSize] = {};
    CopyToNew(r, reinterpret_cast<const uint8_t*>(p.data()), Ra004Fields);
    Replace(WithExtension(name, ".RA0"), p);
    EraseIfThere(WithExtension(name, ".qck"));
    Replace(name, AsText(r, ExitinfoSize));
    // Only a file that was converted is converted back.
    DoorSt.FromRa004 = true;
}

void FromQbbs(const std::string& name)
{
    LocalWriteLn(Square + " Converting QBBS V2.75 ExitInfo.Bbs to RA V1.00");
    std::string q;
    ReadWhole(name, q);
    if (q.size() != Qbbs275Size)
        RUN_ERROR(ErrDiskRead);
    uint8_t r[ExitinfoSize] = {};
    CopyToNew(r, reinterpret_cast<const uint8_t*>(q.data()), QbbsFields);
    Replace(WithExtension(name, ".qck"), q);
    EraseIfThere(WithExtension(name, ".ra0"));
    Replace(name, AsText(r, ExitinfoSize));
    // Only a file that was converted is converted back.
    DoorSt.FromQbbs = true;
    LocalWriteLn("Size " + std::to_string(ExitinfoSize));
}

// Reads the 1.x record the door ran on.
void ReadNewLayout(const std::string& name, uint8_t* r)
{
    CHECK_IO(ReadAt(ResolveName(name), 0, r, ExitinfoSize), ErrDiskRead);
}

void BackToRa004()
{
    LocalWriteLn(Square + " Converting RA 1.xx EXITINFO.BBS back to RA 0.04 format");
    std::string name = ResolveName(Door.DropPath + "exitinfo.bbs");
    uint8_t r[ExitinfoSize];
    ReadNewLayout(name, r);
    uint8_t p[Ra004Size] = {};
    CopyToOld(p, r, Ra004Fields);
    Replace(name, AsText(p, Ra004Size));
    EraseIfThere(Door.DropPath + "exitinfo.ra0");
}

void BackToQbbs()
{
    LocalWriteLn(" " + Square + " Converting RA V1.xx ExitInfo.Bbs back to QBBS V2.75");
    std::string saved = ResolveName(Door.DropPath + "exitinfo.qck");
    std::string q;
    ReadWhole(saved, q);
    if (q.size() != Qbbs275Size)
        RUN_ERROR(ErrDiskRead);
    std::string name = ResolveName(Door.DropPath + "ExitInfo.Bbs");
    uint8_t r[ExitinfoSize];
    ReadNewLayout(name, r);
    CopyToOld(reinterpret_cast<uint8_t*>(q.data()), r, QbbsFields);
    Replace(name, q);
    Erase(saved);
}

}  // namespace

void ConvertOlderExitinfo(const std::string& name)
{
    RestoreSavedCopy(name);
    int64_t size = PathSize(name);
    if (size == static_cast<int64_t>(Ra004Size))
        FromRa004(name);
    else if (size == static_cast<int64_t>(Qbbs275Size))
        FromQbbs(name);
}

void ConvertExitinfoBack()
{
    if (!UseExitinfo)
        return;
    // Each is tried once: a failure ends the program through the exit steps
    // again, which must not repeat it.
    if (DoorSt.FromRa004) {
        DoorSt.FromRa004 = false;
        BackToRa004();
    }
    if (DoorSt.FromQbbs) {
        DoorSt.FromQbbs = false;
        BackToQbbs();
    }
}
