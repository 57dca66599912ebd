// SKAV.USR: the 120-byte player record and the roster file routines.
//
// Every routine opens the file, does one read or write (or one pass), and
// closes it again; a failure ends the program as a run-time error. A
// partial record at the end of the file (a write cut short) is not counted
// and is overwritten by the next append.
#include "records/Codec.h"
#include "records/Records.h"

#include "platform/Platform.h"

#include <cerrno>
#include <cstring>

namespace {

// Field offsets in the record.
constexpr size_t OffRealName = 0;
// Each string field is a length byte followed by Room characters, so Alias starts at 36 because
// RealName holds 35 characters after its length byte at 0.
constexpr size_t OffAlias = 36;
constexpr size_t OffShipName = 57;
constexpr size_t OffGuns = 78;
constexpr size_t OffBuried = 80;
// Buried and Gold are 6-byte reals, which is why Gold sits 6 bytes after Buried and Crew 6 bytes
// after Gold.
constexpr size_t OffGold = 86;
constexpr size_t OffCrew = 92;
constexpr size_t OffXLoc = 94;
constexpr size_t OffYLoc = 96;
constexpr size_t OffAfloat = 98;
constexpr size_t OffDaysIdle = 99;
constexpr size_t OffTurnsLeft = 101;
constexpr size_t OffFlags = 103;

// These asserts tie each offset to the field sizes in PlayerRecord, so changing a string's Room
// without moving the offsets after it fails to compile.
static_assert(OffAlias == OffRealName + 1 + decltype(PlayerRecord::RealName)::Room);
static_assert(OffShipName == OffAlias + 1 + decltype(PlayerRecord::Alias)::Room);
static_assert(OffGuns == OffShipName + 1 + decltype(PlayerRecord::ShipName)::Room);
static_assert(OffBuried == OffGuns + 2);
static_assert(OffGold == OffBuried + 6);
static_assert(OffCrew == OffGold + 6);
static_assert(OffXLoc == OffCrew + 2);
static_assert(OffYLoc == OffXLoc + 2);
static_assert(OffAfloat == OffYLoc + 2);
static_assert(OffDaysIdle == OffAfloat + 1);
static_assert(OffTurnsLeft == OffDaysIdle + 2);
static_assert(OffFlags == OffTurnsLeft + 2);
static_assert(OffFlags + 1 + decltype(PlayerRecord::Flags)::Room == PlayerRecordSize);
// The ANSI mark is the first character of Flags, the lottery mark the last.
static_assert(OffFlags + 1 == 104 && OffFlags + 16 == 119);

// The multiply is done in 64 bits so a large record number cannot overflow: n = 20,000,000 gives
// byte 2,400,000,000, which is above INT32_MAX.
int64_t RecordOffset(int32_t n)
{
    return static_cast<int64_t>(n) * static_cast<int64_t>(PlayerRecordSize);
}

}  // namespace

// Each field is written at its fixed offset. Afloat is the only field stored as one raw byte, and
// money goes through the 6-byte real encoding.
void EncodePlayer(const PlayerRecord& r, uint8_t out[PlayerRecordSize])
{
    PutPString(out + OffRealName, r.RealName);
    PutPString(out + OffAlias, r.Alias);
    PutPString(out + OffShipName, r.ShipName);
    PutU16(out + OffGuns, r.Guns);
    Real6Encode(r.Buried, out + OffBuried);
    Real6Encode(r.Gold, out + OffGold);
    PutU16(out + OffCrew, r.Crew);
    PutS16(out + OffXLoc, r.XLoc);
    PutS16(out + OffYLoc, r.YLoc);
    out[OffAfloat] = r.Afloat;
    PutS16(out + OffDaysIdle, r.DaysIdle);
    PutU16(out + OffTurnsLeft, r.TurnsLeft);
    PutPString(out + OffFlags, r.Flags);
}

// This mirrors EncodePlayer field by field, so a record that is encoded and then decoded gives
// back the same values, apart from the rounding of money to 6-byte reals.
void DecodePlayer(const uint8_t in[PlayerRecordSize], PlayerRecord& r)
{
    GetPString(in + OffRealName, r.RealName);
    GetPString(in + OffAlias, r.Alias);
    GetPString(in + OffShipName, r.ShipName);
    r.Guns = GetU16(in + OffGuns);
    r.Buried = Real6Decode(in + OffBuried);
    r.Gold = Real6Decode(in + OffGold);
    r.Crew = GetU16(in + OffCrew);
    r.XLoc = GetS16(in + OffXLoc);
    r.YLoc = GetS16(in + OffYLoc);
    r.Afloat = in[OffAfloat];
    r.DaysIdle = GetS16(in + OffDaysIdle);
    r.TurnsLeft = GetU16(in + OffTurnsLeft);
    GetPString(in + OffFlags, r.Flags);
}

// Only whole records are counted: a 250-byte file holds 2 records, and its last 10 bytes are
// ignored. A missing file counts as 0; any other failure to get the size ends the program.
int32_t RosterCount(const std::string& name)
{
    int64_t size = PathSize(name);
    if (size < 0) {
        if (errno == ENOENT)
            return 0;
        CHECK_IO(false, ErrDiskRead);
    }
    return static_cast<int32_t>(size / static_cast<int64_t>(PlayerRecordSize));
}

// A negative number is refused before its offset is computed.
void RosterRead(const std::string& name, int32_t n, PlayerRecord& r)
{
    uint8_t buf[PlayerRecordSize];
    if (n < 0)
        RUN_ERROR(ErrDiskRead);
    // A record beyond the end is a short read: ErrDiskRead.
    CHECK_IO(ReadAt(name, RecordOffset(n), buf, sizeof buf), ErrDiskRead);
    DecodePlayer(buf, r);
}

void RosterWrite(const std::string& name, int32_t n, const PlayerRecord& r)
{
    uint8_t buf[PlayerRecordSize];
    if (n < 0)
        RUN_ERROR(ErrDiskWrite);
    EncodePlayer(r, buf);
    CHECK_IO(WriteAt(name, RecordOffset(n), buf, sizeof buf), ErrDiskWrite);
}

// The record goes at count × 120, so any trailing partial record is overwritten. For a 250-byte
// file, n = 2 and the write starts at byte 240. The returned number is the new record's number.
int32_t RosterAppend(const std::string& name, const PlayerRecord& r)
{
    int32_t n = RosterCount(name);
    RosterWrite(name, n, r);
    return n;
}

void RosterReadAll(const std::string& name, std::vector<PlayerRecord>& all)
{
    // Decoded block by block, so the file's bytes are never held whole
    // beside the records.
    all.clear();
    // The count is taken before the walk, so it only sizes the vector. The walk itself decides how
    // many records are read.
    all.reserve(static_cast<size_t>(RosterCount(name)));
    RosterWalk walk;
    RosterWalkStart(name, walk);
    PlayerRecord r;
    while (RosterWalkNext(walk, r))
        all.push_back(r);
}

void RosterReadRaw(const std::string& name, std::string& buf)
{
    CHECK_IO(ReadWholeFile(name, buf), ErrDiskRead);
}

void RosterReadRecords(const std::string& name, std::string& bytes)
{
    RosterReadRaw(name, bytes);
    // Trailing bytes that don't form a whole record are cut off, so 250 bytes become 240.
    bytes.resize(bytes.size() / PlayerRecordSize * PlayerRecordSize);
}

// Returns the number of the first match, or of the last match when last is set, among records
// numbered below limit. Returns -1 when nothing matches. Names are compared byte for byte.
int32_t RosterFindName(const std::string& name, const std::string& realName, bool last, int32_t limit)
{
    int32_t found = -1;
    RosterWalk walk;
    RosterWalkStart(name, walk);
    while (const uint8_t* rec = RosterWalkRaw(walk)) {
        // The check happens only once the next record is fetched, so a first-match search reads
        // one record past its hit. It then stops the walk itself, because an early break would
        // otherwise leave the file open.
        if (walk.Number >= limit || (found >= 0 && !last)) {
            RosterWalkStop(walk);
            break;
        }
        if (PeekRealNameIs(rec, realName))
            found = walk.Number;
    }
    return found;
}

// Kept records move down over the dropped ones in their original order. With 5 records and record
// 1 dropped, records 2 to 4 each move down one slot, kept becomes 4, and 1 is returned.
int32_t RosterDropRecords(std::string& bytes, const std::function<bool(const uint8_t*)>& gone)
{
    uint8_t* p = reinterpret_cast<uint8_t*>(bytes.data());
    size_t count = bytes.size() / PlayerRecordSize;
    size_t kept = 0;
    for (size_t i = 0; i < count; i++) {
        uint8_t* rec = p + i * PlayerRecordSize;
        if (gone(rec))
            continue;
        if (kept != i)
            std::memmove(p + kept * PlayerRecordSize, rec, PlayerRecordSize);
        kept++;
    }
    bytes.resize(kept * PlayerRecordSize);
    return static_cast<int32_t>(count - kept);
}

// The Peek routines read single fields straight from raw record bytes, without decoding the whole
// record.
ShipAt PeekShip(const uint8_t rec[PlayerRecordSize])
{
    ShipAt at;
    at.XLoc = GetS16(rec + OffXLoc);
    at.YLoc = GetS16(rec + OffYLoc);
    at.Afloat = rec[OffAfloat];
    return at;
}

int16_t PeekDaysIdle(const uint8_t rec[PlayerRecordSize])
{
    return GetS16(rec + OffDaysIdle);
}

double PeekWealth(const uint8_t rec[PlayerRecordSize])
{
    return Real6Decode(rec + OffGold) + Real6Decode(rec + OffBuried);
}

void PeekAlias(const uint8_t rec[PlayerRecordSize], PString<20>& alias)
{
    GetPString(rec + OffAlias, alias);
}

bool PeekRealNameIs(const uint8_t rec[PlayerRecordSize], const std::string& name)
{
    constexpr size_t room = decltype(PlayerRecord::RealName)::Room;
    // A length byte above Room is clamped to Room, so the comparison never reads past the RealName
    // field into Alias.
    size_t len = rec[OffRealName] < room ? rec[OffRealName] : room;
    return name.size() == len && name.compare(0, len, reinterpret_cast<const char*>(rec + OffRealName + 1), len) == 0;
}

std::string EncodeRoster(const std::vector<PlayerRecord>& all)
{
    // The buffer starts zero-filled, and each record is then encoded into its own 120-byte slot.
    std::string data(all.size() * PlayerRecordSize, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(data.data());
    for (size_t i = 0; i < all.size(); i++)
        EncodePlayer(all[i], p + i * PlayerRecordSize);
    return data;
}

void RosterReplace(const std::string& name, const std::vector<PlayerRecord>& all)
{
    CHECK_IO(ReplaceFile(name, EncodeRoster(all)), ErrDiskWrite);
}

namespace {

// Records read per block: 120 KB at a time, few reads for a full roster
// and little memory.
constexpr size_t WalkBlockRecords = 1024;

}  // namespace

void RosterWalkStart(const std::string& name, RosterWalk& w)
{
    // Any walk still open on w is closed first. Number starts at -1 so that the first record
    // returned is number 0.
    RosterWalkStop(w);
    w.Block.resize(WalkBlockRecords * PlayerRecordSize);
    w.Have = w.At = 0;
    w.Number = -1;
    CHECK_IO(FileReadOpen(name, w.File), ErrDiskRead);
}

const uint8_t* RosterWalkRaw(RosterWalk& w)
{
    if (w.File.Fd < 0)
        return nullptr;
    // A new block is read once fewer than 120 bytes remain. With 1024-record blocks this happens
    // when At reaches Have, after 122,880 bytes.
    if (w.At + PlayerRecordSize > w.Have) {
        // A block is always read whole unless the file ends, so what is
        // left over here is a partial record at the end of the file.
        int64_t n = FileReadNext(w.File, w.Block.data(), w.Block.size());
        CHECK_IO(n >= 0, ErrDiskRead);
        w.Have = static_cast<size_t>(n);
        w.At = 0;
        // Fewer bytes than one record means the file has ended. The walk closes itself here, so
        // callers that reach the end need not stop it.
        if (w.Have < PlayerRecordSize) {
            RosterWalkStop(w);
            return nullptr;
        }
    }
    const uint8_t* rec = w.Block.data() + w.At;
    w.At += PlayerRecordSize;
    w.Number++;
    return rec;
}

bool RosterWalkNext(RosterWalk& w, PlayerRecord& r)
{
    const uint8_t* rec = RosterWalkRaw(w);
    if (!rec)
        return false;
    DecodePlayer(rec, r);
    return true;
}

void RosterWalkStop(RosterWalk& w)
{
    CHECK_IO(FileReadClose(w.File), ErrDiskRead);
}
