// The PC character set (code page 437) in UTF-8, for a local terminal that
// speaks UTF-8.
//
// Below 0x80 a character stands for itself, control characters included:
// the local copy of the caller's output carries ESC sequences, CR, LF, BS,
// BEL and FF that the terminal must act on. NUL has no form (the empty
// string). The upper half gives the accented letters, the box-drawing and
// block characters and the Greek and mathematical signs of the PC screen.
#include "platform/Platform.h"

#include <array>
#include <cstdint>

namespace {

constexpr uint16_t UpperHalf[128] = {
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

using Utf8Char = std::array<char, 4>;  // up to three bytes and a NUL

constexpr Utf8Char EncodeUtf8(uint16_t cp)
{
    Utf8Char u = {};
    if (cp < 0x80) {
        u[0] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        u[0] = static_cast<char>(0xC0 | (cp >> 6));
        u[1] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        u[0] = static_cast<char>(0xE0 | (cp >> 12));
        u[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        u[2] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return u;
}

constexpr std::array<Utf8Char, 256> BuildTable()
{
    std::array<Utf8Char, 256> t = {};
    for (int i = 0; i < 128; i++)
        t[static_cast<size_t>(i)] = EncodeUtf8(static_cast<uint16_t>(i));
    for (int i = 0; i < 128; i++)
        t[static_cast<size_t>(128 + i)] = EncodeUtf8(UpperHalf[i]);
    return t;
}

constexpr std::array<Utf8Char, 256> Table = BuildTable();

}  // namespace

const char* Cp437ToUtf8(uint8_t ch)
{
    return Table[ch].data();
}

int Cp437Utf8Length(uint8_t ch)
{
    const Utf8Char& u = Table[ch];
    return u[0] == 0 ? 0 : u[1] == 0 ? 1 : u[2] == 0 ? 2 : 3;
}

int Cp437FromUnicode(uint32_t cp)
{
    if (cp < 0x80)
        return static_cast<int>(cp);
    for (int i = 0; i < 128; i++)
        if (UpperHalf[i] == cp)
            return 128 + i;
    return -1;
}
