// The league's definition (SKAVLEAG.DEF) and key (SKAVLEAG.KEY): parsing,
// the template of a new league, and the key's creation. Both are read-only
// to the game and the command; only "skav-league new" writes them, once.
#include "league/League.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Strips only blanks and tabs from both ends, leaving inner ones alone; a line of nothing but
// blanks comes back empty, so "  a b\t" gives "a b".
std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// An empty string passes. A tab fails, because it is below 32, so a value may hold spaces but no
// tabs.
bool Printable(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 32 || c > 126)
            return false;
    return true;
}

// Takes plain digits only, with no sign; leading zeros are allowed, so "007" reads as 7. At most
// nine digits keeps v * 10 inside a long. v is set even when the number is then rejected for being
// out of range.
bool Number(const std::string& s, long lo, long hi, long& v)
{
    if (s.empty() || s.size() > 9)
        return false;
    v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    return v >= lo && v <= hi;
}

// Each '|' starts a new field and every field is trimmed. Empty fields are kept: "1 | A | o |"
// gives four parts, the last one empty, and a value with no bar gives one part.
std::vector<std::string> SplitBar(const std::string& s)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t bar = s.find('|', from);
        parts.push_back(Trim(s.substr(from, bar == std::string::npos ? std::string::npos : bar - from)));
        if (bar == std::string::npos)
            return parts;
        from = bar + 1;
    }
}

}  // namespace

// def is reset first, and the parse stops at the first bad line with why set. Keys match in any
// case. A repeated LeagueId, LeagueName, ThisBoard or BadFolder just overwrites the earlier one;
// only a repeated Board number is refused.
bool ParseLeagueDef(const std::string& text, LeagueDef& def, std::string& why)
{
    def = LeagueDef{};
    std::vector<std::string> lines = SplitTextLines(text);
    bool haveId = false, haveName = false;
    for (size_t i = 0; i < lines.size(); i++) {
        std::string at = "line " + std::to_string(i + 1) + ": ";
        std::string line = Trim(lines[i]);
        // Only a ';' at the first non-blank character makes a comment; a ';' after a value is part
        // of that value.
        if (line.empty() || line[0] == ';')
            continue;
        // The line splits at its first '=', so a value may itself hold '='.
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            why = at + "no '='";
            return false;
        }
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        // This check runs before the key is looked at, so an unknown key with a bad character is
        // reported for the character.
        if (!Printable(value)) {
            why = at + "a character outside the printable ASCII set";
            return false;
        }
        long n = 0;
        if (strcasecmp(key.c_str(), "LeagueId") == 0) {
            if (!Number(value, 1, 65535, n)) {
                why = at + "LeagueId is a number from 1 to 65535";
                return false;
            }
            def.Id = static_cast<int>(n);
            haveId = true;
        } else if (strcasecmp(key.c_str(), "LeagueName") == 0) {
            if (value.empty() || value.size() > 40) {
                why = at + "LeagueName has 1 to 40 characters";
                return false;
            }
            def.Name = value;
            haveName = true;
        } else if (strcasecmp(key.c_str(), "ThisBoard") == 0) {
            // ThisBoard is not matched against the boards here. That check waits until every line
            // is read, so its line may come before the Board lines.
            if (!Number(value, 1, LeagueMaxBoards, n)) {
                why = at + "ThisBoard is a board number from 1 to 255";
                return false;
            }
            def.ThisBoard = static_cast<int>(n);
        } else if (strcasecmp(key.c_str(), "BadFolder") == 0) {
            if (value.empty()) {
                why = at + "BadFolder is empty";
                return false;
            }
            def.BadFolder = value;
        } else if (strcasecmp(key.c_str(), "Board") == 0) {
            std::vector<std::string> f = SplitBar(value);
            LeagueBoard b;
            // The field count is tested first, so f[0] is only read when there are exactly four
            // fields.
            if (f.size() != 4 || !Number(f[0], 1, LeagueMaxBoards, n)) {
                why = at + "Board = number | name | outbox | inbox";
                return false;
            }
            b.Number = static_cast<int>(n);
            b.Name = f[1];
            b.Outbox = f[2];
            b.Inbox = f[3];
            if (b.Name.empty() || b.Name.size() > 30) {
                why = at + "a board's name has 1 to 30 characters";
                return false;
            }
            if (b.Outbox.empty() || b.Inbox.empty()) {
                why = at + "a board needs an outbox and an inbox";
                return false;
            }
            // This finds only boards from earlier lines; the second line that repeats a number is
            // the one reported.
            if (FindBoard(def, b.Number) != nullptr) {
                why = at + "board " + f[0] + " is defined twice";
                return false;
            }
            def.Boards.push_back(b);
        } else {
            why = at + "unknown setting '" + key + "'";
            return false;
        }
    }
    if (!haveId || !haveName) {
        why = "LeagueId and LeagueName are needed";
        return false;
    }
    // ThisBoard must name a board listed somewhere in the file.
    if (FindBoard(def, def.ThisBoard) == nullptr) {
        why = "ThisBoard names no board of the league";
        return false;
    }
    return true;
}

// Returns the first board with that number, as a pointer into def.Boards. The pointer holds only
// while that vector is left unchanged.
const LeagueBoard* FindBoard(const LeagueDef& def, int number)
{
    for (const LeagueBoard& b : def.Boards)
        if (b.Number == number)
            return &b;
    return nullptr;
}

// The name goes into the template as given; a name that ParseLeagueDef would refuse, such as one
// over 40 characters, gives a file that fails to load.
std::string LeagueDefTemplate(int id, const std::string& name)
{
    std::vector<std::string> t = {
        "; The league's definition. The coordinator writes it once; every member",
        "; board copies it unchanged into its game folder and sets ThisBoard.",
        "; Lines that are empty or begin with ';' are comments.",
        ";",
        "; The league's number and name, the same on every board.",
        "LeagueId = " + std::to_string(id),
        "LeagueName = " + name,
        ";",
        "; This board's own number: the one line each board changes.",
        "ThisBoard = 1",
        ";",
        "; Packets that fail their checks are moved into this folder.",
        "BadFolder = league/bad",
        ";",
        "; Board = number | name | outbox | inbox",
        ";   number  1 to 255, the board's place in the league",
        ";   name    what callers see beside its pirates (at most 30 characters)",
        ";   outbox  the folder where this machine puts packets for that board:",
        ";           the mailer's outbound box (binkd: obox) for that board",
        ";   inbox   the folder where packets from that board arrive: the",
        ";           mailer's inbound box (binkd: ibox) for that board",
        "; Relative folders are taken from the game folder, so one copy of this",
        "; file serves every member. A board's own line needs no boxes of use,",
        "; but must be there.",
        "Board = 1 | First Port BBS | league/out/1 | league/in/1",
        "Board = 2 | Second Port BBS | league/out/2 | league/in/2",
        "Board = 3 | Third Port BBS | league/out/3 | league/in/3",
    };
    return JoinTextLines(t);
}

// Tests only that the file exists, not that it parses.
bool LeagueDefined()
{
    return PathExists(ResolveName(LeagueDefFileName));
}

bool LoadLeagueDef(LeagueDef& def, std::string& why)
{
    std::string text;
    std::string name = ResolveName(LeagueDefFileName);
    if (!ReadWholeFile(name, text)) {
        why = name + ": " + std::strerror(errno);
        return false;
    }
    if (!ParseLeagueDef(text, def, why)) {
        why = name + ", " + why;
        return false;
    }
    return true;
}

bool LoadLeagueKey(uint8_t key[LeagueKeySize], std::string& why)
{
    std::string name = ResolveName(LeagueKeyFileName);
    struct stat st;
    if (stat(name.c_str(), &st) != 0) {
        why = name + ": " + std::strerror(errno);
        return false;
    }
    // Any read, write or execute bit for group or others refuses the key before it is read; modes
    // 0600 and 0400 pass.
    if ((st.st_mode & 077) != 0) {
        why = name + " may be read by others than its owner (chmod 600 it)";
        return false;
    }
    std::string text;
    if (!ReadWholeFile(name, text)) {
        why = name + ": " + std::strerror(errno);
        return false;
    }
    // Trailing newlines, carriage returns and blanks are dropped, so a key saved by an editor with
    // a final newline still loads.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    size_t got = 0;
    // The exact length is checked first. The decode, with no separators allowed, must then use
    // every digit, and got confirms that a whole key came out.
    if (text.size() != 2 * LeagueKeySize ||
        sodium_hex2bin(key, LeagueKeySize, text.data(), text.size(), nullptr, &got, nullptr) != 0 ||
        got != LeagueKeySize) {
        // The key buffer is zeroed so a failed load leaves no part of a key behind.
        sodium_memzero(key, LeagueKeySize);
        why = name + " does not hold a key of 64 hex digits";
        return false;
    }
    return true;
}

bool MakeLeagueKey(std::string& why)
{
    // libsodium has to be set up before crypto_auth_keygen can draw random bytes.
    if (sodium_init() < 0) {
        why = "the random source cannot be opened";
        return false;
    }
    std::string name = ResolveName(LeagueKeyFileName);
    uint8_t key[LeagueKeySize];
    crypto_auth_keygen(key);
    char hex[2 * LeagueKeySize + 1];
    sodium_bin2hex(hex, sizeof hex, key, LeagueKeySize);
    // The binary key and its hex copy are wiped as soon as the text line is built.
    sodium_memzero(key, sizeof key);
    std::string text = std::string(hex) + "\n";
    sodium_memzero(hex, sizeof hex);
    // Created with its final mode, never renamed into place: the key must
    // not exist, even for a moment, where others may read it.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes the open fail if a key file already exists, so an existing key is never
    // overwritten.
    bool ok = fd >= 0;
    if (ok)
        ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    // errno is saved right after the write and fsync, so the close cannot replace the cause. A
    // close error is only reported when everything before it worked.
    int err = errno;
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    sodium_memzero(text.data(), text.size());
    if (!ok) {
        // A half-written file is removed only if this call created it, which lets a retry with
        // O_EXCL succeed.
        if (fd >= 0)
            unlink(name.c_str());
        why = name + ": " + std::strerror(err);
        return false;
    }
    return true;
}
