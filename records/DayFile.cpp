// SKAV.DAY: the date of the last new day (year, month, day, day of the
// week) on lines 1 to 4, and the Armada's position on lines 5 and 6.
#include "records/Codec.h"
#include "records/Records.h"

#include <climits>

namespace {

bool ReadInt(const std::string& line, long lo, long hi, long& v)
{
    return ScanWholeNumber(line, v) && v >= lo && v <= hi;
}

}  // namespace

// Every line must be entirely a whole number (leading blanks allowed) that
// fits its field; lines after the sixth are not looked at. On failure the
// day is left as it was.
bool ParseDayFile(const std::string& text, DayFile& day)
{
    std::vector<std::string> lines = SplitTextLines(text);
    if (lines.size() < 6)
        return false;
    long v[6];
    for (size_t i = 0; i < 6; i++) {
        bool armada = i >= 4;
        long lo = armada ? INT16_MIN : INT_MIN;
        long hi = armada ? INT16_MAX : INT_MAX;
        if (!ReadInt(lines[i], lo, hi, v[i]))
            return false;
    }
    day.Year = static_cast<int>(v[0]);
    day.Month = static_cast<int>(v[1]);
    day.Day = static_cast<int>(v[2]);
    day.DayOfWeek = static_cast<int>(v[3]);
    day.ArmadaX = static_cast<int16_t>(v[4]);
    day.ArmadaY = static_cast<int16_t>(v[5]);
    return true;
}

std::string FormatDayFile(const DayFile& day)
{
    return JoinTextLines({
        std::to_string(day.Year),
        std::to_string(day.Month),
        std::to_string(day.Day),
        std::to_string(day.DayOfWeek),
        std::to_string(day.ArmadaX),
        std::to_string(day.ArmadaY),
    });
}
