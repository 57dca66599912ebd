// Reading a game folder back and checking every file of it.
#include "stress/WorldCheck.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace {

// The file of that name in the folder, matched without regard to case as
// the programs match names; empty when there is none.
std::string Find(const std::string& dir, const char* name)
{
    // The error code turns a missing or unreadable folder into an empty walk instead of an
    // exception, so the search just finds nothing.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (strcasecmp(entry.path().filename().c_str(), name) == 0)
            return entry.path().string();
    // Callers treat the empty path as "no such file" and test it with empty().
    return "";
}

// Reads the whole file in binary mode, so CR LF pairs survive for the line checks. Returns false
// only when the file cannot be opened.
bool Slurp(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Bytes of 128 and above pass, because the cast makes them unsigned before the compare. An empty
// string counts as printable.
bool Printable(const std::string& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            return false;
    return true;
}

// Too short a string fails before any character is read. For example, Digits("12:3", 3, 2) is
// false because the size is 4, not at least 5.
bool Digits(const std::string& s, size_t at, size_t n)
{
    if (s.size() < at + n)
        return false;
    for (size_t i = at; i < at + n; i++)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// A record as the game writes it: names within their room and not empty
// (a torn write leaves zero bytes), the sea's coordinates, marks of '-'
// and 'X' only, money that is a number and not negative.
std::string RecordFault(const uint8_t* raw, const PlayerRecord& r)
{
    // The checks run in order and only the first failure is returned, so a record with several
    // faults reports just one.
    if (raw[0] > 35 || raw[36] > 20 || raw[57] > 20 || raw[103] != 16)
        return "a length byte out of range";
    if (r.RealName.Len == 0 || r.Alias.Len == 0 || r.ShipName.Len == 0)
        return "an empty name";
    if (!Printable(r.RealName.Str()) || !Printable(r.Alias.Str()) || !Printable(r.ShipName.Str()))
        return "a control character in a name";
    // Both coordinates must lie in 1..13 inclusive. For example, 0,5 yields "position 0,5".
    if (r.XLoc < 1 || r.XLoc > 13 || r.YLoc < 1 || r.YLoc > 13)
        return "position " + std::to_string(r.XLoc) + "," + std::to_string(r.YLoc);
    if (r.Afloat > 1)
        return "Afloat " + std::to_string(r.Afloat);
    if (r.Guns > 10 || r.Crew > 10)
        return "guns " + std::to_string(r.Guns) + ", crew " + std::to_string(r.Crew);
    if (r.DaysIdle < 0)
        return "DaysIdle " + std::to_string(r.DaysIdle);
    // isfinite comes first because a NaN compares false with 0 and would slip past the negative
    // test.
    if (!std::isfinite(r.Gold) || !std::isfinite(r.Buried) || r.Gold < 0 || r.Buried < 0)
        return "gold " + std::to_string(r.Gold) + ", buried " + std::to_string(r.Buried);
    for (int i = 0; i < 16; i++)
        if (r.Flags.Ch[i] != '-' && r.Flags.Ch[i] != 'X')
            return "a mark that is neither '-' nor 'X'";
    // An empty string means the record passed every check.
    return "";
}

// The three kinds of log line: the day header, the new player, an event.
bool LogLineSane(const std::string& line)
{
    // Every kind of line is at most 80 characters and free of control bytes.
    if (line.size() > 80 || !Printable(line))
        return false;
    // A header is exactly 36 characters: the 21-character prefix, two digits, '/', two digits,
    // '/', four digits, then " ****" at 31..35.
    if (line.rfind("**** Log entries for ", 0) == 0)
        return line.size() == 36 && Digits(line, 21, 2) && line[23] == '/' && Digits(line, 24, 2) &&
               line[26] == '/' && Digits(line, 27, 4) && line.compare(31, 5, " ****") == 0;
    // An event line starts with "hh:mm - " (8 characters). It needs a size above 9, so at least
    // two characters of text follow.
    return Digits(line, 0, 2) && line[2] == ':' && Digits(line, 3, 2) && line.compare(5, 3, " - ") == 0 &&
           line.size() > 9;
}

void ReadRoster(const std::string& dir, WorldFiles& w, std::vector<std::string>& problems)
{
    std::string path = Find(dir, "SKAV.USR");
    std::string bytes;
    if (path.empty() || !Slurp(path, bytes)) {
        problems.push_back("SKAV.USR is missing");
        return;
    }
    // A torn size is reported, but the whole records before the tail are still decoded. With 250
    // bytes, records 0 and 1 are read and the last 10 bytes are skipped by the loop bound.
    if (bytes.size() % PlayerRecordSize != 0)
        problems.push_back("SKAV.USR is torn: " + std::to_string(bytes.size()) + " bytes, not a multiple of 120");
    for (size_t at = 0; at + PlayerRecordSize <= bytes.size(); at += PlayerRecordSize) {
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        PlayerRecord r;
        DecodePlayer(raw, r);
        std::string fault = RecordFault(raw, r);
        if (!fault.empty())
            problems.push_back("SKAV.USR record " + std::to_string(at / PlayerRecordSize) + " (" + r.RealName.Str() +
                               ") is insane: " + fault);
        // Faulty records are kept as well, so the watcher's per-name count still sees them.
        w.Players.push_back(r);
    }
}

void ReadDay(const std::string& dir, WorldFiles& w, std::vector<std::string>& problems)
{
    std::string path = Find(dir, "SKAV.DAY");
    std::string text;
    if (path.empty() || !Slurp(path, text)) {
        problems.push_back("SKAV.DAY is missing");
        return;
    }
    // The text must both parse and split into exactly six lines; either failure gives the same
    // message.
    if (!ParseDayFile(text, w.Day) || SplitTextLines(text).size() != 6) {
        problems.push_back("SKAV.DAY does not parse: \"" + text + "\"");
        return;
    }
    const DayFile& d = w.Day;
    if (d.Month < 1 || d.Month > 12 || d.Day < 0 || d.Day > 31 || d.DayOfWeek < 0 || d.DayOfWeek > 6 ||
        d.ArmadaX < 1 || d.ArmadaX > 13 || d.ArmadaY < 1 || d.ArmadaY > 13)
        problems.push_back("SKAV.DAY holds values out of range: \"" + text + "\"");
    // HasDay is set even when values are out of range, but not when the file is missing or does
    // not parse.
    w.HasDay = true;
}

void ReadShipsFile(const std::string& dir, std::vector<std::string>& problems)
{
    std::string path = Find(dir, "SKAVSHIP.DAT");
    std::string bytes;
    // Unlike the roster and day files, an absent ships file is no fault.
    if (path.empty())
        return;  // written by the first new day
    // The size must match exactly. When the read fails, bytes stays empty and the message reports
    // 0 bytes.
    if (!Slurp(path, bytes) || bytes.size() != ShipCount * TreasureShipSize) {
        problems.push_back("SKAVSHIP.DAT is torn: " + std::to_string(bytes.size()) + " bytes");
        return;
    }
    for (int i = 0; i < ShipCount; i++) {
        TreasureShip s;
        DecodeShip(reinterpret_cast<const uint8_t*>(bytes.data()) + i * TreasureShipSize, s);
        if (s.XLoc < 1 || s.XLoc > 13 || s.YLoc < 1 || s.YLoc > 13 || s.Sunk > 1 || s.Value < 0 || s.Value > 29)
            problems.push_back("SKAVSHIP.DAT ship " + std::to_string(i + 1) + " is insane");
    }
}

void ReadLogFile(const std::string& dir, WorldFiles& w, std::vector<std::string>& problems)
{
    std::string path = Find(dir, "SKAV.LOG");
    std::string text;
    if (path.empty())
        return;
    if (!Slurp(path, text)) {
        problems.push_back("SKAV.LOG cannot be read");
        return;
    }
    // Only a file of two or more bytes is checked for a closing CR LF; an empty or one-byte file
    // passes here.
    if (!text.empty() && text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") != 0)
        problems.push_back("SKAV.LOG does not end with a whole line");
    w.Log = SplitTextLines(text);
    // Too many lines are reported, yet each line is still checked below.
    if (w.Log.size() > 100)
        problems.push_back("SKAV.LOG holds " + std::to_string(w.Log.size()) + " lines");
    for (size_t i = 0; i < w.Log.size(); i++)
        if (!LogLineSane(w.Log[i]))
            problems.push_back("SKAV.LOG line " + std::to_string(i + 1) + " is torn: \"" + w.Log[i] + "\"");
}

void ReadKing(const std::string& dir, std::vector<std::string>& problems)
{
    std::string path = Find(dir, "SKAVKING.SCO");
    std::string text;
    if (path.empty())
        return;
    // A failed read and a wrong line count give the same message.
    if (!Slurp(path, text) || SplitTextLines(text).size() != 2)
        problems.push_back("SKAVKING.SCO is not two lines");
}

}  // namespace

// For ".SKAV.USR.1234-7.tmp", the last '-' is found first and the last '.' before it, giving
// "1234". No dash, no dot before it, an empty pid or a non-digit gives -1.
long LitterPid(const std::string& name)
{
    // ".SKAV.USR.<pid>-<n>.tmp"
    size_t dash = name.rfind('-');
    if (dash == std::string::npos)
        return -1;
    size_t dot = name.rfind('.', dash);
    if (dot == std::string::npos || dot + 1 >= dash)
        return -1;
    std::string pid = name.substr(dot + 1, dash - dot - 1);
    for (char c : pid)
        if (c < '0' || c > '9')
            return -1;
    return std::stol(pid);
}

// Each reader appends its own problems. A missing roster, day file or config is a fault; a missing
// ships, log or king file is not.
WorldFiles ReadWorld(const std::string& dir, std::vector<std::string>& problems)
{
    WorldFiles w;
    ReadRoster(dir, w, problems);
    ReadDay(dir, w, problems);
    ReadShipsFile(dir, problems);
    ReadLogFile(dir, w, problems);
    ReadKing(dir, problems);
    std::string cfgPath = Find(dir, "SKAV.CFG");
    std::string cfg;
    // The config must exist and hold at least 12 lines.
    if (cfgPath.empty() || !Slurp(cfgPath, cfg) || SplitTextLines(cfg).size() < 12)
        problems.push_back("SKAV.CFG is missing or short");
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        // Litter is any name that begins with '.' and ends in ".tmp"; a bare ".tmp" is too short
        // to match.
        if (name.size() > 4 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0)
            w.Litter.push_back(name);
    }
    return w;
}

namespace {

void WatchLoop(RosterWatch& w)
{
    while (!w.Stop.load()) {
        // Reached is copied under the lock so the file is read without holding it, and
        // WatchReached is never kept waiting for a read.
        std::set<std::string> reached;
        {
            std::lock_guard<std::mutex> hold(w.Lock);
            reached = w.Reached;
        }
        WorldFiles world;
        std::vector<std::string> problems;
        ReadRoster(w.Dir, world, problems);
        // With nobody reached and no records yet, a missing file is not counted against the look.
        if (reached.empty() && world.Players.empty())
            problems.clear();  // before the first start made the file
        // Records are counted per real name, so both a missing record and a duplicate give a count
        // other than 1.
        std::map<std::string, int> count;
        for (const PlayerRecord& r : world.Players)
            count[r.RealName.Str()]++;
        for (const std::string& name : reached) {
            int n = count.count(name) ? count[name] : 0;
            if (n != 1)
                problems.push_back(name + " reached the command prompt but has " + std::to_string(n) + " records (" +
                                   std::to_string(world.Players.size()) + " records in all)");
        }
        {
            std::lock_guard<std::mutex> hold(w.Lock);
            // Looks counts every pass and BadLooks those with any problem. Faults stops growing at
            // 20 lines, so later problems are only counted.
            w.Looks++;
            if (!problems.empty())
                w.BadLooks++;
            for (const std::string& p : problems)
                if (w.Faults.size() < 20)
                    w.Faults.push_back("look " + std::to_string(w.Looks) + ": " + p);
        }
        // Stop is tested only at the top of the loop, so stopping can take up to one interval plus
        // one read.
        std::this_thread::sleep_for(std::chrono::milliseconds(w.IntervalMs));
    }
}

}  // namespace

void WatchStart(RosterWatch& w, const std::string& dir)
{
    // Dir and Stop are set before the thread starts, so its first look already sees them.
    w.Dir = dir;
    w.Stop = false;
    w.Thread = std::thread(WatchLoop, std::ref(w));
}

RosterWatch::~RosterWatch()
{
    WatchStop(*this);
}

void WatchReached(RosterWatch& w, const std::string& realName)
{
    std::lock_guard<std::mutex> hold(w.Lock);
    w.Reached.insert(realName);
}

void WatchStop(RosterWatch& w)
{
    // On a second call the thread is no longer joinable and the call returns at once; the
    // destructor relies on this.
    w.Stop = true;
    if (w.Thread.joinable())
        w.Thread.join();
}

std::string ClockText(int year, int month, int day)
{
    char buf[32];
    // The time of day is always 10:00:30; only the date varies.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d 10:00:30", year, month, day);
    return buf;
}

DayFile DayOf(int year, int month, int day)
{
    std::tm t{};
    // timegm normalises the fields, so an out-of-range day rolls over. Month 1, day 32 comes back
    // as month 2, day 1, with the weekday taken from the calendar.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    time_t when = timegm(&t);
    std::tm back{};
    gmtime_r(&when, &back);
    DayFile d;
    d.Year = back.tm_year + 1900;
    d.Month = back.tm_mon + 1;
    d.Day = back.tm_mday;
    d.DayOfWeek = back.tm_wday;
    return d;
}

bool SameDate(const DayFile& a, const DayFile& b)
{
    // The weekday is compared as well, so a day file whose weekday disagrees with its date does
    // not match.
    return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.DayOfWeek == b.DayOfWeek;
}

std::string DateText(const DayFile& d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
    return buf;
}
