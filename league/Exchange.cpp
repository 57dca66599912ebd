// The exchange: a board's snapshot, its export into the other boards'
// outboxes and the import of what their inboxes hold. Both run under the
// League lock; their commit rules are the design notes 4 to 6 of League.h.
#include "league/League.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// The error log's name; ReportBad passes it through ResolveName before each append.
const char* const ErrorLogName = "PROG_ERR.LOG";

// Strips spaces only, at both ends; a string of nothing but spaces gives an empty string, so the
// npos case never reaches substr.
std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return std::string();
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// A copy for the error log with every byte outside 32-126 turned into '?', the same rule the
// packet decoder applies to texts.
std::string Shown(const std::string& s)
{
    std::string t = s;
    for (char& c : t)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
            c = '?';
    return t;
}

std::string InFolder(const std::string& dir, const std::string& name)
{
    // An empty folder means the name is used as it stands, with no leading slash.
    return dir.empty() ? name : dir + "/" + name;
}

// Creates the folder and those above it when missing.
void MakeFolders(const std::string& dir)
{
    // Each '/' and the end of dir close one prefix, made in turn from the top: "league/bad" makes
    // "league" and then "league/bad". Starting at 1 keeps a leading '/' from giving an empty
    // prefix.
    for (size_t at = 1; at <= dir.size(); at++) {
        if (at != dir.size() && dir[at] != '/')
            continue;
        std::string part = dir.substr(0, at);
        // A folder that exists already (EEXIST) is fine at every level; any other failure goes to
        // CHECK_IO as ErrPathNotFound.
        if (mkdir(part.c_str(), 0770) != 0)
            CHECK_IO(errno == EEXIST, ErrPathNotFound);
    }
}

// The champion banner's two lines: the alias between "<<<" and ">>>", the
// score after '$' between "\\\" and "///".
bool ParseBanner(const std::vector<std::string>& lines, std::string& alias, double& score)
{
    if (lines.size() < 2)
        return false;
    size_t a = lines[0].find("<<<"), b = lines[0].rfind(">>>");
    size_t c = lines[1].find("\\\\\\"), d = lines[1].rfind("///");
    // The b < a + 3 and d < c + 3 tests refuse a closing mark found before its opening one, such
    // as ">>> <<<".
    if (a == std::string::npos || b == std::string::npos || b < a + 3 || c == std::string::npos ||
        d == std::string::npos || d < c + 3)
        return false;
    alias = Trim(lines[0].substr(a + 3, b - a - 3));
    std::string s = Trim(lines[1].substr(c + 3, d - c - 3));
    // An empty alias or "None" means no champion; the score must be '$' followed by at least one
    // character.
    if (alias.empty() || alias == "None" || s.size() < 2 || s[0] != '$')
        return false;
    char* end = nullptr;
    score = std::strtod(s.c_str() + 1, &end);
    // The whole rest must parse as a number: "$12x" leaves end at 'x' and fails. NaN fails both
    // comparisons, and the upper bound is the one the packet decoder accepts.
    return end != nullptr && *end == '\0' && score >= 0 && score <= 1.7e38;
}

void ReportBad(const LeagueDef& def, const LeagueBoard& inbox, const std::string& dir,
               const std::string& name, const std::string& why, const std::string& stamp)
{
    MakeFolders(def.BadFolder);
    std::string aside = InFolder(def.BadFolder, name);
    // Takes the first free name, trying name, then name.1, name.2 and so on, so an earlier refused
    // file of the same name is never overwritten.
    for (int n = 1; PathExists(aside); n++)
        aside = InFolder(def.BadFolder, name + "." + std::to_string(n));
    std::string line = stamp + " League: packet " + Shown(InFolder(dir, name)) + " from board " +
                       std::to_string(inbox.Number) + " (" + inbox.Name + "): " + why + "; moved to " +
                       Shown(aside) + "\r\n";
    // The line is appended before the move, so a failing rename still leaves the reason in the
    // log.
    CHECK_IO(AppendFile(ResolveName(ErrorLogName), line), ErrDiskWrite);
    CHECK_IO(PathRename(InFolder(dir, name), aside), ErrDiskWrite);
}

// Why a packet file is refused, or empty when it is taken into s.
std::string CheckPacket(const LeagueDef& def, const uint8_t key[LeagueKeySize], const LeagueBoard& inbox,
                        const std::string& file, LeagueState& s)
{
    // The checks run in order and the first failure is the reason: seal, layout, league, known
    // sender, not this board, sender matching the inbox it came through, then freshness.
    std::string body, why;
    if (!OpenPacket(file, key, body, why))
        return why;
    LeaguePacket p;
    if (!DecodePacketBody(body, p, why))
        return "malformed: " + why;
    if (p.LeagueId != def.Id)
        return "for league " + std::to_string(p.LeagueId) + ", not this one";
    if (FindBoard(def, p.From) == nullptr)
        return "from board " + std::to_string(p.From) + ", which is not in the league";
    if (p.From == def.ThisBoard)
        return "carries this board's own number";
    if (p.From != inbox.Number)
        return "claims to come from board " + std::to_string(p.From);
    auto have = s.Seqs.find(p.From);
    // Compared with the newest accepted sequence of that sender, including one taken earlier in
    // this same import, since s is updated below. An equal number with an equal body is reported
    // as a duplicate; anything else not newer is refused as old.
    if (have != s.Seqs.end() && p.Seq <= have->second) {
        if (p.Seq == have->second && s.Bodies[p.From] == body)
            return "a duplicate of sequence number " + std::to_string(p.Seq) + ", already in";
        return "sequence number " + std::to_string(p.Seq) + " is not newer than " +
               std::to_string(have->second) + ", already in";
    }
    // Only an accepted packet changes s; every refusal above leaves it as it was.
    s.Bodies[p.From] = body;
    s.Seqs[p.From] = p.Seq;
    return std::string();
}

// Hidden files that a killed export left in an outbox, and packets of this
// board that the mailer has not sent yet and that seq supersedes.
void SweepOutbox(const LeagueDef& def, const std::string& dir, uint64_t seq)
{
    std::vector<std::string> names;
    // A missing outbox is passed over; any other listing failure goes to CHECK_IO.
    if (!ListDirectory(dir, names)) {
        CHECK_IO(errno == ENOENT, ErrDiskRead);
        return;
    }
    std::string ours = PacketFileName(def.Id, def.ThisBoard, seq);
    // Keeps the name up to its second '-', the league and sender part: "skl00007-003-" for league
    // 7, board 3. Packets of other boards or leagues do not share it.
    std::string prefix = ours.substr(0, ours.find('-', ours.find('-') + 1) + 1);
    for (const std::string& n : names) {
        bool temp = n.size() > 5 && n.compare(0, 4, ".skl") == 0 && n.compare(n.size() - 4, 4, ".tmp") == 0;
        // Sequence numbers are zero-padded to 20 digits, so n < ours orders them as numbers; only
        // strictly older packets of this board match, never the one about to be written.
        bool older = IsPacketFileName(n) && n.compare(0, prefix.size(), prefix) == 0 && n < ours;
        if (temp || older)
            CHECK_IO(PathErase(InFolder(dir, n)) || errno == ENOENT, ErrDiskWrite);
    }
}

}  // namespace

void MakeSnapshot(const LeagueDef& def, LeaguePacket& p)
{
    // Starts from an empty packet, so the champion stays at year 0 (none) when the banner or the
    // day file cannot be read or parsed.
    p = LeaguePacket{};
    p.LeagueId = def.Id;
    p.From = def.ThisBoard;

    // The top ten by wealth, equal wealth in roster order, as the score
    // board ranks them; only players with something count.
    struct Place {
        double Wealth;
        int32_t Number;
        PlayerRecord Record;
    };
    std::vector<Place> top;
    RosterWalk walk;
    std::string roster = ResolveName(RosterFileName);
    bool players = PathExists(roster);
    if (players)
        RosterWalkStart(roster, walk);
    while (const uint8_t* rec = players ? RosterWalkRaw(walk) : nullptr) {
        double w = PeekWealth(rec);
        // A wealth of zero or less, or NaN, is skipped; once ten are held a newcomer must strictly
        // beat the tenth, so a tie keeps the player who came first in the roster. The record is
        // decoded only after this test.
        if (!(w > 0) || (top.size() == LeagueTopN && !(w > top.back().Wealth)))
            continue;
        Place place{w, walk.Number, {}};
        DecodePlayer(rec, place.Record);
        // upper_bound with v > q.Wealth finds the first entry poorer than w, so w goes after every
        // equal one: with 900, 500, 500 held, a new 500 lands fourth.
        auto at = std::upper_bound(top.begin(), top.end(), w,
                                   [](double v, const Place& q) { return v > q.Wealth; });
        top.insert(at, place);
        // The poorest falls off, keeping at most LeagueTopN.
        if (top.size() > LeagueTopN)
            top.pop_back();
    }
    for (const Place& q : top)
        p.Top.push_back({q.Record.Alias.Str(), q.Record.ShipName.Str(), std::min(q.Wealth, 1.7e38)});

    std::vector<std::string> log;
    if (ReadTextFile(ResolveName(LogFileName), log)) {
        size_t from = log.size() > LeagueNewsLines ? log.size() - LeagueNewsLines : 0;
        for (size_t i = from; i < log.size(); i++)
            p.News.push_back(log[i].substr(0, LeagueNewsWidth));
    } else {
        // Only a missing log is passed over; any other read failure goes to CHECK_IO as
        // ErrDiskRead.
        CHECK_IO(errno == ENOENT, ErrDiskRead);
    }

    // SKAVKING.SCO holds the champion of the month before the one of the
    // last new day.
    std::vector<std::string> banner, day;
    if (ReadTextFile(ResolveName(KingFileName), banner) && ReadTextFile(ResolveName(DayFileName), day)) {
        DayFile d;
        std::string alias;
        double score = 0;
        // The lower bound 1981 keeps a January day's champion year, one less, at or above the 1980
        // that the decoder requires.
        if (ParseDayFile(JoinTextLines(day), d) && d.Year >= 1981 && d.Year <= 9999 && d.Month >= 1 &&
            d.Month <= 12 && ParseBanner(banner, alias, score)) {
            // Month 1 of year Y gives month 12 of Y - 1; month 5 of Y gives month 4 of Y.
            p.Champion.Year = d.Month == 1 ? d.Year - 1 : d.Year;
            p.Champion.Month = d.Month == 1 ? 12 : d.Month - 1;
            // Cut to the 20 characters a packet's alias field holds.
            p.Champion.Alias = alias.substr(0, 20);
            p.Champion.Score = score;
        }
    }
}

uint64_t LeagueExport(const LeagueDef& def, const uint8_t key[LeagueKeySize], const ClockTime& now,
                      uint64_t nowSeconds)
{
    LockHolder hold(SharedLock::League);
    RemoveStaleTemps({LeagueStateFileName});
    LeagueState s;
    ReadLeagueState(s);

    LeaguePacket p;
    MakeSnapshot(def, p);
    p.Made = now;
    // Always above the last number used and never below the clock: OwnSeq 1000 with nowSeconds 900
    // gives 1001; a fresh state (OwnSeq 0) gives nowSeconds.
    p.Seq = std::max(s.OwnSeq + 1, nowSeconds);
    std::string body = EncodePacketBody(p);

    s.OwnSeq = p.Seq;
    // This board's own body goes into the state like any other board's, so views built from the
    // state include it.
    s.Bodies[def.ThisBoard] = body;
    s.Seqs[def.ThisBoard] = p.Seq;
    WriteLeagueState(s);

    // Sealed once; every outbox gets the same bytes under the same name.
    std::string sealed = SealPacket(body, key);
    std::string name = PacketFileName(def.Id, def.ThisBoard, p.Seq);
    for (const LeagueBoard& b : def.Boards) {
        if (b.Number == def.ThisBoard)
            continue;
        MakeFolders(b.Outbox);
        // Clears leftover temporary files and this board's older queued packets before the new one
        // is written.
        SweepOutbox(def, b.Outbox, p.Seq);
        CHECK_IO(ReplaceFile(InFolder(b.Outbox, name), sealed), ErrDiskWrite);
    }
    return p.Seq;
}

ImportResult LeagueImport(const LeagueDef& def, const uint8_t key[LeagueKeySize], const std::string& stamp)
{
    ImportResult result;
    LockHolder hold(SharedLock::League);
    RemoveStaleTemps({LeagueStateFileName});
    LeagueState s;
    ReadLeagueState(s);

    // The files that the last committed import took in and may not have
    // removed: the same file still there is removed now.
    bool dirty = !s.Consumed.empty();
    // Erased only when the path still has the recorded identity; a new file that arrived under the
    // same name is kept and read below.
    for (const ConsumedFile& c : s.Consumed) {
        FileId id;
        if (GetFileId(c.Path, id) && id == c.Id)
            CHECK_IO(PathErase(c.Path) || errno == ENOENT, ErrDiskWrite);
    }
    s.Consumed.clear();

    for (const LeagueBoard& b : def.Boards) {
        if (b.Number == def.ThisBoard)
            continue;
        std::vector<std::string> names;
        if (!ListDirectory(b.Inbox, names)) {
            CHECK_IO(errno == ENOENT, ErrDiskRead);
            continue;
        }
        // Sorted names put each sender's packets in rising sequence order, so several waiting
        // packets are taken oldest first and each newer one replaces the last.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            if (!IsPacketFileName(n))
                continue;
            std::string path = InFolder(b.Inbox, n);
            int64_t size = PathSize(path);
            std::string why;
            std::string file;
            // A negative size with ENOENT means the file went away after the listing; it is
            // skipped.
            if (size < 0) {
                CHECK_IO(errno == ENOENT, ErrDiskRead);
                continue;
            }
            // Refused from its size alone, without reading it.
            if (static_cast<uint64_t>(size) > LeagueMaxPacket) {
                why = "oversized (" + std::to_string(size) + " bytes)";
            } else {
                CHECK_IO(ReadWholeFile(path, file), ErrDiskRead);
                why = CheckPacket(def, key, b, file, s);
            }
            if (!why.empty()) {
                // A refused file is moved aside at once, not at the commit, and never enters
                // Consumed.
                ReportBad(def, b, b.Inbox, n, why, stamp);
                result.Bad++;
                continue;
            }
            ConsumedFile c;
            c.Path = path;
            // The identity lets the next run tell this file from a later one at the same path.
            CHECK_IO(GetFileId(path, c.Id), ErrDiskRead);
            s.Consumed.push_back(c);
            result.Accepted++;
        }
    }
    // Written when something was accepted or when the old Consumed list, now emptied, must be
    // cleared on disk; the files named are erased only after the write.
    if (dirty || result.Accepted > 0) {
        WriteLeagueState(s);
        for (const ConsumedFile& c : s.Consumed)
            CHECK_IO(PathErase(c.Path) || errno == ENOENT, ErrDiskWrite);
    }
    return result;
}
