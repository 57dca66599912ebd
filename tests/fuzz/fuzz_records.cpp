// The record files, SKAV.USR and SKAVSHIP.DAT, from any bytes.
//
// Properties:
// - a player record decodes and encodes back byte for byte, except a length
//   byte larger than its room (cut to the room) and a money field whose
//   exponent byte is 0 (the value 0, stored as six zero bytes); decoding
//   that again gives the same record;
// - the decoded money is a 6-byte value already;
// - the roster routines read the file as the codec reads the bytes: the
//   count of whole records, each record, the raw peek at a ship; a rewrite
//   of the roster gives the encoded bytes and nothing else;
// - the ships file is read when it holds ten entries, and its entries
//   encode back exactly.
#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "records/Records.h"

namespace {

struct StringField {
    size_t Offset;
    uint8_t Room;
};
constexpr StringField StringFields[] = {{0, 35}, {36, 20}, {57, 20}, {103, 16}};
constexpr size_t MoneyFields[] = {80, 86};

void CheckPlayerBytes(const uint8_t* raw)
{
    PlayerRecord r;
    DecodePlayer(raw, r);
    uint8_t out[PlayerRecordSize];
    EncodePlayer(r, out);

    uint8_t expect[PlayerRecordSize];
    std::memcpy(expect, raw, PlayerRecordSize);
    for (const StringField& f : StringFields)
        if (expect[f.Offset] > f.Room)
            expect[f.Offset] = f.Room;
    for (size_t off : MoneyFields)
        if (expect[off] == 0)
            std::memset(expect + off, 0, 6);
    FUZZ_CHECK(std::memcmp(out, expect, PlayerRecordSize) == 0);

    FUZZ_CHECK(Real6Round(r.Gold) == r.Gold);
    FUZZ_CHECK(Real6Round(r.Buried) == r.Buried);

    PlayerRecord again;
    DecodePlayer(out, again);
    uint8_t twice[PlayerRecordSize];
    EncodePlayer(again, twice);
    FUZZ_CHECK(std::memcmp(out, twice, PlayerRecordSize) == 0);

    ShipAt at = PeekShip(raw);
    FUZZ_CHECK(at.XLoc == r.XLoc && at.YLoc == r.YLoc && at.Afloat == r.Afloat);
}

void CheckRosterFile(const std::string& data)
{
    const std::string name = FuzzWrite("SKAV.USR", data);
    const size_t count = data.size() / PlayerRecordSize;
    FUZZ_CHECK(RosterCount(name) == static_cast<int32_t>(count));

    std::vector<PlayerRecord> all;
    RosterReadAll(name, all);
    FUZZ_CHECK(all.size() == count);
    std::string encoded(count * PlayerRecordSize, '\0');
    for (size_t i = 0; i < count; i++) {
        uint8_t* p = reinterpret_cast<uint8_t*>(encoded.data()) + i * PlayerRecordSize;
        EncodePlayer(all[i], p);
        PlayerRecord alone;
        DecodePlayer(reinterpret_cast<const uint8_t*>(data.data()) + i * PlayerRecordSize, alone);
        uint8_t aloneBytes[PlayerRecordSize];
        EncodePlayer(alone, aloneBytes);
        FUZZ_CHECK(std::memcmp(p, aloneBytes, PlayerRecordSize) == 0);
    }
    if (count > 0) {
        // The last record by itself, as a node reads its caller's record.
        PlayerRecord last;
        RosterRead(name, static_cast<int32_t>(count - 1), last);
        uint8_t lastBytes[PlayerRecordSize];
        EncodePlayer(last, lastBytes);
        FUZZ_CHECK(std::memcmp(lastBytes, encoded.data() + (count - 1) * PlayerRecordSize,
                               PlayerRecordSize) == 0);
    }

    std::string raw;
    RosterReadRaw(name, raw);
    FUZZ_CHECK(raw == data);

    // A partial record at the end is dropped by the rewrite.
    RosterReplace(name, all);
    std::string back;
    RosterReadRaw(name, back);
    FUZZ_CHECK(back == encoded);
}

void CheckShipsFile(const std::string& data)
{
    const std::string name = FuzzWrite("SKAVSHIP.DAT", data);
    ShipsFile ships;
    bool read = ShipsRead(name, ships);
    const size_t size = TreasureShipSize * ShipCount;
    FUZZ_CHECK(read == (data.size() >= size));
    if (!read)
        return;
    for (int i = 0; i < ShipCount; i++) {
        uint8_t out[TreasureShipSize];
        EncodeShip(ships.Ship[i], out);
        FUZZ_CHECK(std::memcmp(out, data.data() + static_cast<size_t>(i) * TreasureShipSize,
                               TreasureShipSize) == 0);
    }
    ShipsWrite(name, ships);
    std::string back;
    RosterReadRaw(name, back);
    FUZZ_CHECK(back == data.substr(0, size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetRunErrorHandler(FuzzRunError);
    for (size_t off = 0; off + PlayerRecordSize <= size; off += PlayerRecordSize)
        CheckPlayerBytes(data + off);
    std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckRosterFile(bytes);
    CheckShipsFile(bytes);
    return 0;
}
