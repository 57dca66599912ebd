// SKAV.CFG: twelve values, one per line, in a fixed order, and the number
// readers shared with the drop files.
//
// A line is read as a string of at most 255 characters; the rest of a
// longer line is skipped. A line that is then empty or holds ';' anywhere
// is a comment. The values have no names: the n-th value line is value n.
// A file that ends (or reaches ^Z) early leaves the remaining values as
// they were, so the caller's defaults stand.
#include "records/Codec.h"
#include "records/Records.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t MaxLineLength = 255;
constexpr size_t FlagsLength = 16;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves i past the leading blanks and an optional sign; true for '-'.
bool SkipBlanksAndSign(const std::string& s, size_t& i)
{
    while (i < s.size() && IsBlank(s[i]))
        i++;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        i++;
    }
    return negative;
}

// A 16-bit value: a whole number in -32768..32767, else 0.
int16_t ParseInt16(const std::string& s)
{
    long v = ParseWholeNumber(s);
    if (v < INT16_MIN || v > INT16_MAX)
        return 0;
    return static_cast<int16_t>(v);
}

// Money is held as the 6-byte real in memory as on disk.
double ParseMoney(const std::string& s)
{
    return Real6Round(ParseRealNumber(s));
}

std::string FormatWhole(double v)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    if (std::strcmp(buf, "-0") == 0)  // a small negative amount
        return std::string("0");
    return std::string(buf);
}

}  // namespace

bool ScanWholeNumber(const std::string& s, long& v)
{
    size_t i = 0;
    bool negative = SkipBlanksAndSign(s, i);
    if (i == s.size())
        return false;
    // Gathered as a magnitude; LONG_MIN has one more than LONG_MAX.
    unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : LONG_MAX;
    unsigned long magnitude = 0;
    for (; i < s.size(); i++) {
        if (!IsDigit(s[i]))
            return false;
        unsigned long digit = static_cast<unsigned long>(s[i] - '0');
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        v = magnitude == limit ? LONG_MIN : -static_cast<long>(magnitude);
    else
        v = static_cast<long>(magnitude);
    return true;
}

long ParseWholeNumber(const std::string& s)
{
    long v = 0;
    return ScanWholeNumber(s, v) ? v : 0;
}

// Decimal notation: optional sign, digits with an optional decimal point
// (at least one digit in all: "5.", ".5" and "5.5" are numbers), then an
// optional exponent of 'e' or 'E', an optional sign and digits. A number
// beyond the range of a double gives 0 like any other unreadable value.
double ParseRealNumber(const std::string& s)
{
    size_t i = 0;
    bool negative = SkipBlanksAndSign(s, i);
    size_t start = i;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        i++;
        digits++;
    }
    if (i < s.size() && s[i] == '.') {
        i++;
        while (i < s.size() && IsDigit(s[i])) {
            i++;
            digits++;
        }
    }
    if (digits == 0)
        return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            i++;
        size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i])) {
            i++;
            expDigits++;
        }
        if (expDigits == 0)
            return 0.0;
    }
    if (i != s.size())
        return 0.0;
    double v = 0.0;
    const char* first = s.data() + start;
    const char* last = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec != std::errc() || ptr != last)
        return 0.0;
    return negative ? -v : v;
}

namespace {

// The next line holding a value, from lines[next] on: a comment (any line
// with a ';') and an empty line hold none. Lines are cut to their room.
bool NextValueLine(const std::vector<std::string>& lines, size_t& next, std::string& line)
{
    while (next < lines.size()) {
        line = lines[next++];
        if (line.size() > MaxLineLength)
            line.resize(MaxLineLength);
        if (!line.empty() && line.find(';') == std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

int ConfigValueLine(const std::string& text, int value)
{
    std::vector<std::string> lines = SplitTextLines(text);
    size_t next = 0;
    std::string line;
    for (int v = 1; v <= value; v++)
        if (!NextValueLine(lines, next, line))
            return 0;
    return static_cast<int>(next);
}

void ParseConfig(const std::string& text, GameConfig& cfg)
{
    std::vector<std::string> lines = SplitTextLines(text);
    size_t next = 0;
    for (int value = 1; value <= 12; value++) {
        std::string line;
        if (!NextValueLine(lines, next, line))
            return;
        switch (value) {
        case 1: cfg.DropDir = line; break;
        case 2: cfg.HighScoreFile = line; break;
        case 3: cfg.HireCrewPrice = ParseMoney(line); break;
        case 4: cfg.FireCrewPrice = ParseMoney(line); break;
        case 5: cfg.CrewDeathReward = ParseMoney(line); break;
        case 6: cfg.BuyGunPrice = ParseMoney(line); break;
        case 7: cfg.SellGunPrice = ParseMoney(line); break;
        case 8: cfg.LostGunReward = ParseMoney(line); break;
        case 9: cfg.TurnsPerDay = ParseInt16(line); break;
        case 10: cfg.ExtraTurnPrice = ParseMoney(line); break;
        case 11: cfg.SysopLevel = ParseInt16(line); break;
        case 12: cfg.NewPlayerFlags = line.substr(0, FlagsLength); break;
        }
    }
}

std::string FormatConfig(const GameConfig& cfg)
{
    std::vector<std::string> lines = {
        cfg.DropDir,
        cfg.HighScoreFile,
        FormatWhole(cfg.HireCrewPrice),
        FormatWhole(cfg.FireCrewPrice),
        FormatWhole(cfg.CrewDeathReward),
        FormatWhole(cfg.BuyGunPrice),
        FormatWhole(cfg.SellGunPrice),
        FormatWhole(cfg.LostGunReward),
        std::to_string(cfg.TurnsPerDay),
        FormatWhole(cfg.ExtraTurnPrice),
        std::to_string(cfg.SysopLevel),
        cfg.NewPlayerFlags,
    };
    return JoinTextLines(lines);
}
