// The key stream through the door layer: DoorReadKey and the line editor
// DoorReadLine, with keys from the caller's line or the local keyboard.
//
// Input: a length limit (two bytes), a byte of switches, then the keys.
//
// Properties:
// - DoorReadKey gives every key as it came, from either side;
// - DoorReadLine gives what its editing rules make of the keys (Enter ends
//   the line, backspace, Ctrl-P and delete take a character back, the
//   control keys other than BEL, LF, VT and FF are dropped, a key beyond
//   the limit rings the bell), never more than maxlen or 255 characters;
// - the caller sees exactly the echo of those rules: the key or the mask,
//   a bell, a rubbed-out character, CR LF at the end.
#include <algorithm>

#include "door/DoorState.h"
#include "fake/FakePlatform.h"
#include "fuzz/FuzzCheck.h"

namespace {

constexpr size_t LineRoom = 255;

enum Switch : uint8_t {
    Remote = 1,
    UpCase = 2,
    Masked = 4,
    KeysOnly = 8,
};

struct Edited {
    std::string Line;
    std::string Echo;
};

// The editing rules for one line; keys are taken from pos on, up to and
// including Enter (an Enter is typed when the keys run out).
Edited EditLine(const std::string& keys, size_t& pos, size_t maxlen, bool upcase, const std::string& mask)
{
    Edited e;
    const size_t room = std::min(maxlen, LineRoom);
    for (;;) {
        uint8_t k = pos < keys.size() ? static_cast<uint8_t>(keys[pos++]) : 13;
        if (k == 13)
            break;
        if (k == 8 || k == 16 || k == 127) {
            if (!e.Line.empty()) {
                e.Line.pop_back();
                e.Echo += "\b \b";
            }
            continue;
        }
        if (!(k == 7 || k == 10 || k == 11 || k == 12 || (k >= 29 && k <= 126)))
            continue;
        char c = static_cast<char>(k);
        if (upcase && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (e.Line.size() >= room) {
            e.Echo += '\x07';
            continue;
        }
        e.Line += c;
        e.Echo += mask.empty() ? std::string(1, c) : mask;
    }
    e.Echo += "\r\n";
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetRunErrorHandler(FuzzRunError);
    FuzzInput in{data, size};
    const int maxlen = in.Byte() | ((in.Byte() & 1) << 8);
    const uint8_t switches = in.Byte();
    const std::string keys = in.Rest();

    FakeReset();
    DoorInit();
    DoorSetExitReport(FUZZ_DOOR_EXIT_REPORT);
    Door.LocalMode = (switches & Remote) == 0;
    Door.GraphicsMode = 0;
    Door.MinutesLeft = 32767;
    if (Door.LocalMode)
        FakeTypeLocal(keys);
    else
        FakeTypeLine(keys);
    // A wait with no keys left ends the line.
    Fake.OnWait = [] { FakeTypeLocal("\r"); };

    if (switches & KeysOnly) {
        for (char k : keys)
            FUZZ_CHECK(DoorReadKey() == static_cast<uint8_t>(k));
        FUZZ_CHECK(Fake.Waits == 0);
        return 0;
    }

    const bool upcase = (switches & UpCase) != 0;
    const std::string mask = (switches & Masked) != 0 ? "*" : "";
    size_t pos = 0;
    std::string echo;
    do {
        Edited e = EditLine(keys, pos, static_cast<size_t>(maxlen), upcase, mask);
        std::string got = DoorReadLine(mask, upcase ? 1 : 0, maxlen);
        FUZZ_CHECK(got == e.Line);
        echo += e.Echo;
    } while (pos < keys.size());
    if (!Door.LocalMode)
        FUZZ_CHECK(Fake.LineOut == echo);
    return 0;
}
