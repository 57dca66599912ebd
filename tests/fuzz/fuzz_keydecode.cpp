// The local keyboard: escape sequences of the cursor and function keys
// turned into the PC's extended keys (0 and a scan code).
//
// Input: a byte that sets where the bytes are cut into reads, then the
// bytes as the terminal sends them.
//
// Properties:
// - every byte is used exactly once, and the decoder reads only the bytes
//   it is given;
// - a byte that is not the start of a known sequence is a key as it is; an
//   extended key is 0 and a scan code, from NUL alone or from ESC and at
//   least two more bytes;
// - the keys do not depend on how the bytes were cut into reads (as long
//   as each read arrives before the wait for the rest of a sequence ends).
#include <memory>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/Devices.h"

namespace {

// Decodes buf[0..len) by the rules of a read that may still be continued
// (final false) and, when that needs more bytes, as the last read.
int DecodeOne(const uint8_t* buf, int len, bool more, std::vector<uint8_t>& keys)
{
    // A copy of exactly len bytes, so that a read past them is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[static_cast<size_t>(len)]);
    std::copy(buf, buf + len, copy.get());
    uint8_t out[2] = {0xAA, 0xAA};
    int count = -1;
    int used = DecodeKey(copy.get(), len, false, out, count);
    if (used == 0) {
        FUZZ_CHECK(count == 0 && buf[0] == 27);
        if (more)
            return 0;
        used = DecodeKey(copy.get(), len, true, out, count);
    }
    FUZZ_CHECK(used >= 1 && used <= len);
    FUZZ_CHECK(count == 1 || count == 2);
    if (count == 1) {
        FUZZ_CHECK(used == 1 && out[0] == buf[0] && buf[0] != 0);
    } else {
        FUZZ_CHECK(out[0] == 0);
        if (buf[0] == 0)
            FUZZ_CHECK(used == 1 && out[1] == 3);
        else
            FUZZ_CHECK(buf[0] == 27 && used >= 3 && used <= 5);
    }
    keys.insert(keys.end(), out, out + count);
    return used;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    const uint8_t cut = in.Byte();
    const std::string bytes = in.Rest();
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const int len = static_cast<int>(bytes.size());

    // All bytes at once.
    std::vector<uint8_t> whole;
    for (int pos = 0; pos < len;)
        pos += DecodeOne(b + pos, len - pos, false, whole);

    // The same bytes in reads of 1 to 8 bytes, the sizes taken from cut.
    std::vector<uint8_t> pieces;
    std::vector<uint8_t> pending;
    int next = 0;
    unsigned sizes = cut;
    while (next < len || !pending.empty()) {
        if (next < len) {
            int n = std::min(len - next, static_cast<int>(sizes % 8) + 1);
            sizes = sizes / 8 + static_cast<unsigned>(n) * 37;
            pending.insert(pending.end(), b + next, b + next + n);
            next += n;
        }
        int pos = 0;
        while (pos < static_cast<int>(pending.size())) {
            int used = DecodeOne(pending.data() + pos, static_cast<int>(pending.size()) - pos, next < len, pieces);
            if (used == 0)
                break;
            pos += used;
        }
        pending.erase(pending.begin(), pending.begin() + pos);
    }
    FUZZ_CHECK(pieces == whole);
    return 0;
}
