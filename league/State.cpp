// The league state, SKAVLEAG.DAT: owned by the import and the export of
// the skav-league command, which replace it whole under the League lock
// (write-then-rename, synced); the game reads it without a lock.
//
// Layout (integers little-endian):
//   "SKLS" u8 version 1
//   u64 this board's last sequence number
//   u16 count of consumed files, each: u64 device, u64 inode, u16 length, path
//   u16 count of boards, each: u8 board, u64 sequence, u32 length, packet body
#include "league/League.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr char Magic[4] = {'S', 'K', 'L', 'S'};

void Put(std::string& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

struct Reader {
    const std::string& Data;
    size_t At = 0;
    bool Short = false;
    uint64_t Get(int bytes)
    {
        if (Data.size() - At < static_cast<size_t>(bytes)) {
            Short = true;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; i++)
            v |= static_cast<uint64_t>(static_cast<unsigned char>(Data[At++])) << (8 * i);
        return v;
    }
    std::string Bytes(size_t n)
    {
        if (Short || Data.size() - At < n) {
            Short = true;
            return std::string();
        }
        std::string s = Data.substr(At, n);
        At += n;
        return s;
    }
};

}  // namespace

std::string EncodeLeagueState(const LeagueState& s)
{
    std::string out(Magic, sizeof Magic);
    Put(out, 1, 1);
    Put(out, s.OwnSeq, 8);
    Put(out, s.Consumed.size(), 2);
    for (const ConsumedFile& c : s.Consumed) {
        Put(out, c.Id.Device, 8);
        Put(out, c.Id.Inode, 8);
        Put(out, c.Path.size(), 2);
        out += c.Path;
    }
    Put(out, s.Bodies.size(), 2);
    for (const auto& [board, body] : s.Bodies) {
        auto seq = s.Seqs.find(board);
        Put(out, static_cast<uint64_t>(board), 1);
        Put(out, seq == s.Seqs.end() ? 0 : seq->second, 8);
        Put(out, body.size(), 4);
        out += body;
    }
    return out;
}

bool DecodeLeagueState(const std::string& data, LeagueState& s, std::string& why)
{
    s = LeagueState{};
    Reader r{data};
    if (data.size() < 5 || std::memcmp(data.data(), Magic, sizeof Magic) != 0 || data[4] != 1) {
        why = "not a league state file";
        return false;
    }
    r.At = 5;
    s.OwnSeq = r.Get(8);
    size_t consumed = r.Get(2);
    for (size_t i = 0; i < consumed && !r.Short; i++) {
        ConsumedFile c;
        c.Id.Device = r.Get(8);
        c.Id.Inode = r.Get(8);
        c.Path = r.Bytes(r.Get(2));
        s.Consumed.push_back(c);
    }
    size_t boards = r.Get(2);
    for (size_t i = 0; i < boards && !r.Short; i++) {
        int board = static_cast<int>(r.Get(1));
        if (!r.Short && !s.Bodies.empty() && board <= s.Bodies.rbegin()->first) {
            why = "boards out of order";
            return false;
        }
        uint64_t seq = r.Get(8);
        size_t len = r.Get(4);
        if (len > LeagueMaxPacket) {
            why = "a packet body is oversized";
            return false;
        }
        std::string body = r.Bytes(len);
        // The body was checked when it was taken in; here only that it is
        // the board's packet with that number (the screens read the rest,
        // and leave out a body that does not read).
        uint64_t bodySeq = 0;
        for (int b = 0; b < 8 && body.size() >= 16; b++)
            bodySeq |= static_cast<uint64_t>(static_cast<unsigned char>(body[8 + b])) << (8 * b);
        if (!r.Short && (body.size() < 16 || body.compare(0, 4, "SKLP") != 0 ||
                         static_cast<unsigned char>(body[7]) != board || bodySeq != seq)) {
            why = "board " + std::to_string(board) + ": not its packet";
            return false;
        }
        s.Bodies[board] = body;
        s.Seqs[board] = seq;
    }
    if (r.Short || r.At != data.size()) {
        why = "cut short or with bytes left over";
        return false;
    }
    return true;
}

void ReadLeagueState(LeagueState& s)
{
    std::string name = ResolveName(LeagueStateFileName);
    std::string data;
    if (!ReadWholeFile(name, data)) {
        CHECK_IO(errno == ENOENT, ErrDiskRead);
        s = LeagueState{};
        return;
    }
    std::string why;
    if (!DecodeLeagueState(data, s, why))
        RUN_ERROR(ErrDiskRead);
}

void WriteLeagueState(const LeagueState& s)
{
    CHECK_IO(ReplaceFile(ResolveName(LeagueStateFileName), EncodeLeagueState(s)), ErrDiskWrite);
}

void MakeLeagueView(const LeagueState& s, int exceptBoard, LeagueView& v, bool news)
{
    v = LeagueView{};
    LeaguePacket p;
    std::string why;
    for (const auto& [board, body] : s.Bodies) {
        if (!DecodePacketBody(body, p, why, news))
            continue;
        // Each board's standings are best first, so the first that does not
        // beat the tenth place ends its board; equal wealth keeps board
        // order, each board's own order kept.
        for (LeagueEntry& e : p.Top) {
            if (v.Top.size() == LeagueTopN && !(e.Wealth > v.Top.back().Entry.Wealth))
                break;
            auto at = std::upper_bound(v.Top.begin(), v.Top.end(), e.Wealth,
                                       [](double w, const LeagueStanding& t) { return w > t.Entry.Wealth; });
            v.Top.insert(at, {std::move(e), board});
            if (v.Top.size() > LeagueTopN)
                v.Top.pop_back();
        }
        if (board != exceptBoard && !p.News.empty())
            v.News.push_back({board, std::move(p.News)});
        const LeagueChampion& c = p.Champion;
        if (c.Month != 0) {
            int have = v.Champion.Year * 12 + v.Champion.Month;
            int got = c.Year * 12 + c.Month;
            if (got > have || (got == have && c.Score > v.Champion.Score)) {
                v.Champion = c;
                v.ChampionBoard = board;
            }
        }
    }
}
