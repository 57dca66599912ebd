// The start tune. The machine has no speaker of its own to play it on, and
// the caller never heard the PC speaker either, so a tune keeps only its
// timing: every tone is waited out. When the local screen is a terminal, a
// tune that starts after silence rings its bell once, so the operator at the
// console still hears that a caller has come in.
#include <unistd.h>

#include "platform/Platform.h"

namespace {

bool Sounding = false;

}  // namespace

void SpeakerTone(int hz, int ms)
{
    if (hz > 0 && !Sounding && isatty(1))
        ConsoleWrite(7);
    Sounding = hz > 0;
    DelayMs(ms);
}
