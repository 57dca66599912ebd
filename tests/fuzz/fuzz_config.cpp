// SKAV.CFG from any text.
//
// Properties:
// - text values keep their limits (255 characters, the new-player marks 16)
//   and never hold a line end or a ';' (such a line is a comment);
// - money read from the file is a 6-byte value already;
// - LF line ends read as CR LF ones do, and a comment or empty line put in
//   before any line changes nothing;
// - the file written for a configuration reads back as that configuration
//   (money rounded to whole dollars), and a second trip changes nothing.
#include <cmath>

#include "fuzz/FuzzCheck.h"
#include "records/Records.h"

namespace {

// Defaults unlike the built-in ones, so that a value left alone shows.
GameConfig Defaults(int which)
{
    GameConfig cfg;
    cfg.DropDir = which == 0 ? "/bbs/node1/" : "/elsewhere/";
    if (which != 0) {
        cfg.HighScoreFile = "OTHER.ASC";
        cfg.HireCrewPrice = 7;
        cfg.TurnsPerDay = -3;
        cfg.NewPlayerFlags = "XXXXXXXXXXXXXXXX";
    }
    return cfg;
}

bool Money(double v) { return Real6Round(v) == v; }

bool Same(const GameConfig& a, const GameConfig& b)
{
    return a.DropDir == b.DropDir && a.HighScoreFile == b.HighScoreFile &&
           a.HireCrewPrice == b.HireCrewPrice && a.FireCrewPrice == b.FireCrewPrice &&
           a.CrewDeathReward == b.CrewDeathReward && a.BuyGunPrice == b.BuyGunPrice &&
           a.SellGunPrice == b.SellGunPrice && a.LostGunReward == b.LostGunReward &&
           a.TurnsPerDay == b.TurnsPerDay && a.ExtraTurnPrice == b.ExtraTurnPrice &&
           a.SysopLevel == b.SysopLevel && a.NewPlayerFlags == b.NewPlayerFlags;
}

// Within half a dollar, or the 6-byte real's precision for large amounts.
bool NearWhole(double written, double read)
{
    return std::fabs(written - read) <= 0.5 + std::ldexp(std::fabs(written), -38);
}

void CheckText(const std::string& s, size_t room)
{
    FUZZ_CHECK(!s.empty() && s.size() <= room);
    FUZZ_CHECK(s.find('\n') == std::string::npos && s.find(';') == std::string::npos);
    FUZZ_CHECK(s.find('\x1a') == std::string::npos);
}

GameConfig Parse(const std::string& text, int defaults)
{
    GameConfig cfg = Defaults(defaults);
    ParseConfig(text, cfg);
    return cfg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    const size_t insertAt = in.Byte();
    const std::string text = in.Rest();

    GameConfig cfg = Parse(text, 0);
    CheckText(cfg.DropDir, 255);
    CheckText(cfg.HighScoreFile, 255);
    CheckText(cfg.NewPlayerFlags, 16);
    for (double v : {cfg.HireCrewPrice, cfg.FireCrewPrice, cfg.CrewDeathReward, cfg.BuyGunPrice,
                     cfg.SellGunPrice, cfg.LostGunReward, cfg.ExtraTurnPrice})
        FUZZ_CHECK(Money(v));

    if (text.find('\r') == std::string::npos) {
        FUZZ_CHECK(Same(Parse(WithCrlf(text), 0), cfg));
    }

    // The comment goes in at the start of the insertAt-th line (or at the end).
    size_t pos = 0;
    for (size_t n = 0; n < insertAt && pos < text.size(); n++) {
        size_t lf = text.find('\n', pos);
        pos = lf == std::string::npos ? text.size() : lf + 1;
    }
    if (pos == text.size() && !text.empty() && text.back() != '\n')
        pos = 0;  // not inside an unfinished last line
    const char* comment = insertAt % 2 == 0 ? "; a comment\r\n" : "\r\n";
    FUZZ_CHECK(Same(Parse(text.substr(0, pos) + comment + text.substr(pos), 0), cfg));

    GameConfig back = Parse(FormatConfig(cfg), 1);
    FUZZ_CHECK(back.DropDir == cfg.DropDir && back.HighScoreFile == cfg.HighScoreFile &&
               back.NewPlayerFlags == cfg.NewPlayerFlags);
    FUZZ_CHECK(back.TurnsPerDay == cfg.TurnsPerDay && back.SysopLevel == cfg.SysopLevel);
    FUZZ_CHECK(NearWhole(cfg.HireCrewPrice, back.HireCrewPrice));
    FUZZ_CHECK(NearWhole(cfg.FireCrewPrice, back.FireCrewPrice));
    FUZZ_CHECK(NearWhole(cfg.CrewDeathReward, back.CrewDeathReward));
    FUZZ_CHECK(NearWhole(cfg.BuyGunPrice, back.BuyGunPrice));
    FUZZ_CHECK(NearWhole(cfg.SellGunPrice, back.SellGunPrice));
    FUZZ_CHECK(NearWhole(cfg.LostGunReward, back.LostGunReward));
    FUZZ_CHECK(NearWhole(cfg.ExtraTurnPrice, back.ExtraTurnPrice));
    FUZZ_CHECK(Same(Parse(FormatConfig(back), 0), back));
    return 0;
}
