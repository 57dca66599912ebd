// SKAVSHIP.DAT: ten 7-byte treasure-ship entries, no header.
#include "records/Codec.h"
#include "records/Records.h"

#include "platform/Platform.h"

#include <cerrno>

namespace {

// Field offsets within one 7-byte entry; the asserts below tie them to the entry size, so a moved
// field fails to compile instead of shifting the layout.
constexpr size_t OffXLoc = 0;
constexpr size_t OffYLoc = 2;
constexpr size_t OffSunk = 4;
constexpr size_t OffValue = 5;
static_assert(OffYLoc == OffXLoc + 2 && OffSunk == OffYLoc + 2 && OffValue == OffSunk + 1);
static_assert(OffValue + 2 == TreasureShipSize);

// Ten entries back to back with no header, entry i at byte i*7, 70 bytes in all.
constexpr size_t ShipsFileSize = TreasureShipSize * ShipCount;
static_assert(ShipsFileSize == 70);

}  // namespace

void EncodeShip(const TreasureShip& s, uint8_t out[TreasureShipSize])
{
    PutS16(out + OffXLoc, s.XLoc);
    PutS16(out + OffYLoc, s.YLoc);
    out[OffSunk] = s.Sunk;
    // Value starts at byte 5, right after the one-byte Sunk flag, so it sits on an odd offset.
    PutS16(out + OffValue, s.Value);
}

void DecodeShip(const uint8_t in[TreasureShipSize], TreasureShip& s)
{
    s.XLoc = GetS16(in + OffXLoc);
    s.YLoc = GetS16(in + OffYLoc);
    s.Sunk = in[OffSunk];
    s.Value = GetS16(in + OffValue);
}

bool ShipsRead(const std::string& name, ShipsFile& ships)
{
    std::string data;
    if (!ReadWholeFile(name, data)) {
        // Only a missing file counts as no ships; any other read failure ends the program with a
        // disk-read error.
        if (errno == ENOENT)
            return false;
        CHECK_IO(false, ErrDiskRead);
    }
    // A short file is reported like a missing one, and ships is left untouched.
    if (data.size() < ShipsFileSize)
        return false;
    // Anything after the tenth entry is ignored.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data());
    for (int i = 0; i < ShipCount; i++)
        DecodeShip(p + static_cast<size_t>(i) * TreasureShipSize, ships.Ship[i]);
    return true;
}

void ShipsWrite(const std::string& name, const ShipsFile& ships, bool sync)
{
    std::string data(ShipsFileSize, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(data.data());
    for (int i = 0; i < ShipCount; i++)
        EncodeShip(ships.Ship[i], p + static_cast<size_t>(i) * TreasureShipSize);
    // When the file already holds these exact 70 bytes, nothing is written.
    RewriteIfChanged(name, data, sync);
}
