// SKAV.DAY from any text.
//
// Properties:
// - a file is taken wholly or not at all: a rejected file leaves the day
//   as it was;
// - a day taken from a file is written and read back unchanged;
// - only the first six lines count: more lines after them change nothing;
// - LF line ends read as CR LF ones do.
#include "fuzz/FuzzCheck.h"
#include "records/Records.h"

namespace {

DayFile Sentinel()
{
    DayFile d;
    d.Year = -7;
    d.Month = 99;
    d.Day = -1;
    d.DayOfWeek = 42;
    d.ArmadaX = -5;
    d.ArmadaY = 777;
    return d;
}

bool Same(const DayFile& a, const DayFile& b)
{
    return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.DayOfWeek == b.DayOfWeek &&
           a.ArmadaX == b.ArmadaX && a.ArmadaY == b.ArmadaY;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    DayFile day = Sentinel();
    bool ok = ParseDayFile(text, day);
    if (!ok) {
        FUZZ_CHECK(Same(day, Sentinel()));
    } else {
        DayFile back = Sentinel();
        FUZZ_CHECK(ParseDayFile(FormatDayFile(day), back));
        FUZZ_CHECK(Same(back, day));
    }

    if (SplitTextLines(text).size() >= 6) {
        DayFile longer = Sentinel();
        FUZZ_CHECK(ParseDayFile(text + "\r\n12345\r\nnot a number\r\n", longer) == ok);
        FUZZ_CHECK(Same(longer, day));
    }

    if (text.find('\r') == std::string::npos) {
        DayFile other = Sentinel();
        FUZZ_CHECK(ParseDayFile(WithCrlf(text), other) == ok);
        FUZZ_CHECK(Same(other, day));
    }
    return 0;
}
