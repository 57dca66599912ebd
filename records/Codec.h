// Field access for the record layouts: little-endian integers and
// length-prefixed strings, written byte by byte at fixed offsets.
#pragma once

#include "records/Records.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint16_t GetU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void PutS16(uint8_t* p, int16_t v) { PutU16(p, static_cast<uint16_t>(v)); }
inline int16_t GetS16(const uint8_t* p) { return static_cast<int16_t>(GetU16(p)); }

// A string field: the length byte, then all N character bytes, including
// those beyond the length, so that a record read and written back is
// unchanged.
template <size_t N>
void PutPString(uint8_t* p, const PString<N>& s)
{
    p[0] = s.Len < N ? s.Len : static_cast<uint8_t>(N);
    for (size_t i = 0; i < N; i++)
        p[1 + i] = static_cast<uint8_t>(s.Ch[i]);
}

// A length byte larger than the room is cut to the room.
template <size_t N>
void GetPString(const uint8_t* p, PString<N>& s)
{
    s.Len = p[0] < N ? p[0] : static_cast<uint8_t>(N);
    for (size_t i = 0; i < N; i++)
        s.Ch[i] = static_cast<char>(p[1 + i]);
}

// The whole-number reader behind ParseWholeNumber: leading blanks, an
// optional sign, then digits up to the end. False when the text is not
// such a number or does not fit in a long.
bool ScanWholeNumber(const std::string& s, long& v);
