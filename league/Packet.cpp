// League packets: the byte layout of a board's snapshot and its seal.
//
// Layout (integers little-endian, reals as IEEE 754 binary64 bits):
//   0  "SKLP"            magic
//   4  u8   1            format version
//   5  u16               league id
//   7  u8                sending board
//   8  u64               sequence number, above every earlier one of the board
//  16  u16 u8 u8 u8 u8   made: year, month, day, hour, minute
//  22  u16 u8            champion's year and month (month 0: none)
//  25  text20            champion's alias
//      f64               champion's score
//      u8                standings count (at most 10), each:
//        text20 alias, text20 ship, f64 wealth
//      u8                news count (at most 100), each:
//        u8 length (at most 80), the characters
//      32 bytes          the tag: crypto_auth (HMAC-SHA512-256) of all of
//                        the above with the league key
// text20 is a length byte (at most 20) and that many characters. Nothing may
// follow the last news line. A well-formed packet never reaches
// LeagueMaxPacket.
#include "league/League.h"

#include <sodium.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The first four body bytes; DecodePacketBody refuses anything else before reading further.
constexpr char Magic[4] = {'S', 'K', 'L', 'P'};
constexpr uint8_t Version = 1;
// The largest money a 6-byte real holds.
constexpr double MaxMoney = 1.7e38;
// IsPacketFileName compares it without regard to case.
const char* const PacketExtension = ".lpk";

// Keeps only the low 8 bits: 300 is written as 44.
void PutU8(std::string& out, unsigned v) { out.push_back(static_cast<char>(v & 0xFF)); }

void PutU16(std::string& out, unsigned v)
{
    // Low byte first: 0x1234 is written as 0x34, 0x12.
    PutU8(out, v);
    PutU8(out, v >> 8);
}

void PutU64(std::string& out, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        PutU8(out, static_cast<unsigned>((v >> (8 * i)) & 0xFF));
}

void PutReal(std::string& out, double d)
{
    uint64_t bits;
    static_assert(sizeof bits == sizeof d);
    // The double's bit pattern is written as it stands, so the encoder passes NaN and infinities
    // through unchanged.
    std::memcpy(&bits, &d, sizeof bits);
    PutU64(out, bits);
}

void PutText(std::string& out, const std::string& s, size_t room)
{
    // Longer texts are cut to room: a 25-character alias in a 20 field is written as length 20 and
    // its first 20 characters.
    size_t n = s.size() < room ? s.size() : room;
    PutU8(out, static_cast<unsigned>(n));
    out.append(s, 0, n);
}

// Bytes outside 32-126 are shown as '?', as stored names are.
void ShowInPlace(std::string& s)
{
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
            c = '?';
}

// Reads little-endian fields from Data at At. Short is sticky: after the first read past the end
// every read yields 0 or leaves a text unchanged, and callers test Short at chosen points instead
// of after each field.
struct Reader {
    const std::string& Data;
    size_t At = 0;
    bool Short = false;

    bool Has(size_t n)
    {
        // At never passes Data.size(), so the subtraction cannot wrap.
        if (Data.size() - At < n)
            Short = true;
        return !Short;
    }
    unsigned U8()
    {
        if (!Has(1))
            return 0;
        return static_cast<unsigned char>(Data[At++]);
    }
    unsigned U16()
    {
        // Read in its own statement so the low byte is taken first; two U8 calls in one expression
        // would be unsequenced.
        unsigned lo = U8();
        return lo | (U8() << 8);
    }
    uint64_t U64()
    {
        uint64_t v = 0;
        for (int i = 0; i < 8; i++)
            v |= static_cast<uint64_t>(U8()) << (8 * i);
        return v;
    }
    double Real()
    {
        uint64_t bits = U64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // False when the length byte exceeds room.
    bool Text(size_t room, std::string& s)
    {
        // A length above room fails even on a short body; a length the data cannot hold sets Short
        // and returns true with s untouched.
        size_t n = U8();
        if (n > room)
            return false;
        if (!Has(n))
            return true;
        s.assign(Data, At, n);
        ShowInPlace(s);
        At += n;
        return true;
    }
};

bool MoneyOk(double d)
{
    // Refuses NaN, infinities, negatives and anything above MaxMoney.
    return std::isfinite(d) && d >= 0 && d <= MaxMoney;
}

}  // namespace

std::string EncodePacketBody(const LeaguePacket& p)
{
    std::string out(Magic, sizeof Magic);
    PutU8(out, Version);
    // The casts keep only the low bits of each field; the decoder's range checks apply to what
    // arrives.
    PutU16(out, static_cast<unsigned>(p.LeagueId));
    PutU8(out, static_cast<unsigned>(p.From));
    PutU64(out, p.Seq);
    PutU16(out, static_cast<unsigned>(p.Made.Year));
    PutU8(out, static_cast<unsigned>(p.Made.Month));
    PutU8(out, static_cast<unsigned>(p.Made.Day));
    PutU8(out, static_cast<unsigned>(p.Made.Hour));
    PutU8(out, static_cast<unsigned>(p.Made.Minute));
    PutU16(out, static_cast<unsigned>(p.Champion.Year));
    PutU8(out, static_cast<unsigned>(p.Champion.Month));
    PutText(out, p.Champion.Alias, 20);
    PutReal(out, p.Champion.Score);
    // At most LeagueTopN standings go in; the rest of p.Top is dropped.
    size_t top = p.Top.size() < LeagueTopN ? p.Top.size() : LeagueTopN;
    PutU8(out, static_cast<unsigned>(top));
    for (size_t i = 0; i < top; i++) {
        PutText(out, p.Top[i].Alias, 20);
        PutText(out, p.Top[i].Ship, 20);
        PutReal(out, p.Top[i].Wealth);
    }
    // The newest lines when there are more than a packet holds.
    size_t news = p.News.size() < LeagueNewsLines ? p.News.size() : LeagueNewsLines;
    PutU8(out, static_cast<unsigned>(news));
    // With 130 lines, news is 100 and the loop starts at index 30.
    for (size_t i = p.News.size() - news; i < p.News.size(); i++)
        PutText(out, p.News[i], LeagueNewsWidth);
    return out;
}

bool DecodePacketBody(const std::string& body, LeaguePacket& p, std::string& why, bool withNews)
{
    // p is reset first, so on failure it holds only what was read before the failing field.
    p = LeaguePacket{};
    Reader r{body};
    if (body.size() < sizeof Magic || std::memcmp(body.data(), Magic, sizeof Magic) != 0) {
        why = "not a league packet";
        return false;
    }
    r.At = sizeof Magic;
    unsigned version = r.U8();
    // Range checks are skipped on a short body, whose missing fields read as 0, so it is reported
    // as cut short at the end rather than out of range.
    if (!r.Short && version != Version) {
        why = "format version " + std::to_string(version);
        return false;
    }
    p.LeagueId = static_cast<int>(r.U16());
    p.From = static_cast<int>(r.U8());
    p.Seq = r.U64();
    p.Made.Year = static_cast<int>(r.U16());
    p.Made.Month = static_cast<int>(r.U8());
    p.Made.Day = static_cast<int>(r.U8());
    p.Made.Hour = static_cast<int>(r.U8());
    p.Made.Minute = static_cast<int>(r.U8());
    // A zero league, sender or sequence is refused; the day test allows 31 in any month.
    if (!r.Short && (p.LeagueId == 0 || p.From == 0 || p.Seq == 0 || p.Made.Year < 1980 ||
                     p.Made.Year > 9999 || p.Made.Month < 1 || p.Made.Month > 12 || p.Made.Day < 1 ||
                     p.Made.Day > 31 || p.Made.Hour > 23 || p.Made.Minute > 59)) {
        why = "a header field out of range";
        return false;
    }
    p.Champion.Year = static_cast<int>(r.U16());
    p.Champion.Month = static_cast<int>(r.U8());
    if (!r.Text(20, p.Champion.Alias)) {
        why = "the champion's alias is too long";
        return false;
    }
    p.Champion.Score = r.Real();
    if (!r.Short) {
        bool none = p.Champion.Month == 0;
        // Month 0 means no champion, and then the year, alias and score must all be zero or empty;
        // otherwise the month must be 1-12, the year 1980-9999 and the score valid money.
        if (none ? (p.Champion.Year != 0 || !p.Champion.Alias.empty() || p.Champion.Score != 0)
                 : (p.Champion.Month > 12 || p.Champion.Year < 1980 || p.Champion.Year > 9999 ||
                    !MoneyOk(p.Champion.Score))) {
            why = "the champion's month or score is out of range";
            return false;
        }
    }
    // A count of 11 or more is refused before any standing is read.
    unsigned top = r.U8();
    if (top > LeagueTopN) {
        why = "more than " + std::to_string(LeagueTopN) + " standings";
        return false;
    }
    for (unsigned i = 0; i < top && !r.Short; i++) {
        LeagueEntry e;
        if (!r.Text(20, e.Alias) || !r.Text(20, e.Ship)) {
            why = "a name in the standings is too long";
            return false;
        }
        e.Wealth = r.Real();
        if (!r.Short && !MoneyOk(e.Wealth)) {
            why = "a wealth in the standings is out of range";
            return false;
        }
        // Each wealth must not exceed the one before; equal wealths pass, matching the snapshot
        // that keeps ties in roster order.
        if (!r.Short && !p.Top.empty() && e.Wealth > p.Top.back().Wealth) {
            why = "the standings are not best first";
            return false;
        }
        p.Top.push_back(e);
    }
    // Without news the remaining bytes are neither read nor checked, trailing bytes included.
    if (!withNews) {
        if (r.Short) {
            why = "cut short";
            return false;
        }
        return true;
    }
    unsigned news = r.U8();
    if (news > LeagueNewsLines) {
        why = "more than " + std::to_string(LeagueNewsLines) + " news lines";
        return false;
    }
    for (unsigned i = 0; i < news && !r.Short; i++) {
        std::string line;
        if (!r.Text(LeagueNewsWidth, line)) {
            why = "a news line is too long";
            return false;
        }
        p.News.push_back(line);
    }
    if (r.Short) {
        why = "cut short";
        return false;
    }
    // Every byte of the body must be used: anything after the last news line is refused.
    if (r.At != body.size()) {
        why = "bytes after the last field";
        return false;
    }
    return true;
}

std::string SealPacket(const std::string& body, const uint8_t key[LeagueKeySize])
{
    static_assert(crypto_auth_BYTES == LeagueTagSize && crypto_auth_KEYBYTES == LeagueKeySize);
    // sodium_init may be called again and again; only a negative result is a failure.
    if (sodium_init() < 0)
        RUN_ERROR(ErrGeneralProtection);
    uint8_t tag[LeagueTagSize];
    crypto_auth(tag, reinterpret_cast<const unsigned char*>(body.data()), body.size(), key);
    return body + std::string(reinterpret_cast<const char*>(tag), sizeof tag);
}

bool OpenPacket(const std::string& file, const uint8_t key[LeagueKeySize], std::string& body,
                std::string& why)
{
    if (file.size() > LeagueMaxPacket) {
        why = "oversized (" + std::to_string(file.size()) + " bytes)";
        return false;
    }
    // At least one body byte must remain once the 32-byte tag is taken off.
    if (file.size() <= LeagueTagSize) {
        why = "too short to hold a tag";
        return false;
    }
    if (sodium_init() < 0)
        RUN_ERROR(ErrGeneralProtection);
    size_t n = file.size() - LeagueTagSize;
    // The tag is the last LeagueTagSize bytes, verified over all the bytes before it; body is set
    // only when it matches.
    if (crypto_auth_verify(reinterpret_cast<const unsigned char*>(file.data() + n),
                           reinterpret_cast<const unsigned char*>(file.data()), n, key) != 0) {
        why = "authentication failed (wrong key, damaged or cut short)";
        return false;
    }
    body.assign(file, 0, n);
    return true;
}

std::string PacketFileName(int leagueId, int from, uint64_t seq)
{
    char buf[64];
    // League, sender and sequence are zero-padded to 5, 3 and 20 digits: league 7, board 3,
    // sequence 1700000000 gives skl00007-003-00000000001700000000.lpk. The fixed widths make name
    // order equal numeric order, which the outbox sweep and the import's sort rely on.
    std::snprintf(buf, sizeof buf, "skl%05d-%03d-%020llu%s", leagueId, from,
                  static_cast<unsigned long long>(seq), PacketExtension);
    return buf;
}

bool IsPacketFileName(const std::string& name)
{
    size_t ext = std::strlen(PacketExtension);
    // Hidden names (leading '.') and a bare extension are refused; the extension matches in any
    // case, so .LPK counts.
    return !name.empty() && name[0] != '.' && name.size() > ext &&
           strcasecmp(name.c_str() + name.size() - ext, PacketExtension) == 0;
}
