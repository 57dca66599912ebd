// League packets and the league state from any bytes. The first byte picks
// the reader, the rest is its input:
//   0  a packet body, unauthenticated (DecodePacketBody)
//   1  a packet file, authenticated (OpenPacket, then the body reader)
//   2  the state file (DecodeLeagueState)
//
// Properties:
// - an accepted body holds at most ten standings and a hundred news lines
//   of at most 80 characters, every text in printable ASCII, money finite
//   and not negative, standings best first; written again it has the same
//   length and reads back to the same packet; read without its news it
//   gives the same header, champion and standings;
// - a file opens only when its tag is the key's tag of the bytes before
//   it: sealed again, the body gives the same file; any body sealed opens
//   to itself, and any one bit flipped (the bit chosen by the input) makes
//   it fail; a file larger than the bound never opens;
// - an accepted state file written again is the same bytes.
#include "fuzz/FuzzCheck.h"
#include "league/League.h"

#include <cmath>

namespace {

const uint8_t Key[LeagueKeySize] = {7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1,
                                    3, 5, 3, 5, 3, 5, 3, 5, 3, 5, 3, 5, 3, 5, 3, 5};

bool Printable(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 32 || c > 126)
            return false;
    return true;
}

bool Same(const LeaguePacket& a, const LeaguePacket& b)
{
    if (a.LeagueId != b.LeagueId || a.From != b.From || a.Seq != b.Seq || a.Made.Year != b.Made.Year ||
        a.Made.Month != b.Made.Month || a.Made.Day != b.Made.Day || a.Made.Hour != b.Made.Hour ||
        a.Made.Minute != b.Made.Minute || a.Champion.Year != b.Champion.Year ||
        a.Champion.Month != b.Champion.Month || a.Champion.Alias != b.Champion.Alias ||
        a.Champion.Score != b.Champion.Score || a.Top.size() != b.Top.size() || a.News != b.News)
        return false;
    for (size_t i = 0; i < a.Top.size(); i++)
        if (a.Top[i].Alias != b.Top[i].Alias || a.Top[i].Ship != b.Top[i].Ship ||
            a.Top[i].Wealth != b.Top[i].Wealth)
            return false;
    return true;
}

void CheckBody(const std::string& body)
{
    LeaguePacket p;
    std::string why;
    if (!DecodePacketBody(body, p, why)) {
        FUZZ_CHECK(!why.empty());
        return;
    }
    FUZZ_CHECK(p.Top.size() <= static_cast<size_t>(LeagueTopN));
    FUZZ_CHECK(p.News.size() <= static_cast<size_t>(LeagueNewsLines));
    FUZZ_CHECK(Printable(p.Champion.Alias) && p.Champion.Alias.size() <= 20);
    FUZZ_CHECK(std::isfinite(p.Champion.Score) && p.Champion.Score >= 0);
    for (size_t i = 0; i < p.Top.size(); i++) {
        const LeagueEntry& e = p.Top[i];
        FUZZ_CHECK(Printable(e.Alias) && Printable(e.Ship) && e.Alias.size() <= 20 && e.Ship.size() <= 20);
        FUZZ_CHECK(std::isfinite(e.Wealth) && e.Wealth >= 0);
        FUZZ_CHECK(i == 0 || e.Wealth <= p.Top[i - 1].Wealth);
    }
    for (const std::string& line : p.News)
        FUZZ_CHECK(Printable(line) && line.size() <= LeagueNewsWidth);
    // Read without the news (as the standings screen reads), it says the
    // same of everything before them.
    LeaguePacket head;
    FUZZ_CHECK(DecodePacketBody(body, head, why, false));
    FUZZ_CHECK(head.News.empty());
    head.News = p.News;
    FUZZ_CHECK(Same(head, p));
    std::string again = EncodePacketBody(p);
    FUZZ_CHECK(again.size() == body.size());
    LeaguePacket q;
    FUZZ_CHECK(DecodePacketBody(again, q, why));
    FUZZ_CHECK(Same(p, q));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string body, why;
    switch (data[0] % 3) {
    case 0:
        CheckBody(input);
        break;
    case 1: {
        bool ok = OpenPacket(input, Key, body, why);
        if (input.size() > LeagueMaxPacket)
            FUZZ_CHECK(!ok);
        if (ok) {
            FUZZ_CHECK(SealPacket(body, Key) == input);
            CheckBody(body);
        }
        // The same bytes sealed open again (a file with no body before its
        // tag is never opened); one flipped bit does not.
        if (!input.empty() && input.size() + LeagueTagSize <= LeagueMaxPacket) {
            std::string sealed = SealPacket(input, Key);
            FUZZ_CHECK(OpenPacket(sealed, Key, body, why) && body == input);
            size_t bit = (input.empty() ? 0 : static_cast<unsigned char>(input[0])) * 131u % (sealed.size() * 8);
            sealed[bit / 8] = static_cast<char>(sealed[bit / 8] ^ (1 << (bit % 8)));
            FUZZ_CHECK(!OpenPacket(sealed, Key, body, why));
        }
        break;
    }
    default: {
        LeagueState s;
        if (DecodeLeagueState(input, s, why))
            FUZZ_CHECK(EncodeLeagueState(s) == input);
        break;
    }
    }
    return 0;
}
