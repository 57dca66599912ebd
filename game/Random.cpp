// The game's one random source. It is seeded from the clock before each
// placement and before the lottery draw, so a run under a frozen clock draws
// the same numbers every time. Unit tests put a scripted source in its place.
#include <ctime>
#include <random>

#include "game/Game.h"

namespace {

std::mt19937_64 Generator;
RandomSourceFn Injected = nullptr;

}  // namespace

void SetRandomSource(RandomSourceFn source)
{
    Injected = source;
}

void RandomSeedFromClock()
{
    ClockTime t;
    DoorNow(t);
    // The seed is the time of day to the second and the date, as a clock
    // read gives them.
    int64_t days = (static_cast<int64_t>(t.Year) * 13 + t.Month) * 32 + t.Day;
    uint64_t seed = static_cast<uint64_t>(days * 86400 + t.Hour * 3600 + t.Minute * 60 + t.Second);
    Generator.seed(seed);
}

int Random(int n)
{
    if (n <= 0)
        return 0;
    if (Injected)
        return Injected(n);
    // Uniform without modulo bias.
    std::uniform_int_distribution<int> dist(0, n - 1);
    return dist(Generator);
}
