// The backward line reader: the ship's log newest line first. It reads the
// file in blocks from its end, so the newest lines never cost a pass over
// the whole file.
//
// The reader is the one place that keeps a file open between calls, from
// RevOpen to RevClose within one R command. That is on purpose: another node
// that appends to the log replaces the file by renaming a new one over it,
// and the open stream goes on reading the old file whole instead of a mix
// of both.
//
// Errors never end the program. A failed step leaves its error number in
// the reader; every later step is skipped until RevError fetches it.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <unistd.h>

#include "game/Game.h"

namespace {

constexpr uint32_t SmallestBuffer = 128;
// The buffer size is a 16-bit count; a larger buffer cannot be had.
constexpr uint32_t LargestBuffer = 65535;
constexpr int LineRoom = 255;   // staging area; a line keeps at most 254
constexpr uint8_t Lf = 10;
constexpr uint8_t EndOfText = 26;   // ^Z

struct ReverseReader {
    std::string Name;
    std::FILE* File = nullptr;
    int64_t Position = 0;       // bytes before the buffer not read yet
    std::unique_ptr<uint8_t[]> Buffer;
    uint16_t Size = 0;
    uint16_t Fill = 0;          // the first Fill bytes of the buffer are still to come
    int Error = 0;
};

ReverseReader Rev;

void SetErrorFromErrno(int fallback)
{
    Rev.Error = DosErrorFromErrno(errno, fallback);
}

uint8_t TakeFromBuffer()
{
    uint8_t c = Rev.Buffer[Rev.Fill - 1];
    Rev.Fill--;
    return c;
}

// The character before the last one read, loading the next block towards
// the start of the file when the buffer is used up. Past the start it gives
// LF, which ends the first line. After a read error the character has no
// meaning and the error code is set.
uint8_t ReadBackwards()
{
    if (Rev.Fill > 0)
        return TakeFromBuffer();
    if (Rev.Position <= 0)
        return Lf;
    if (!Rev.Buffer || Rev.File == nullptr) {
        // No buffer was had: there is nothing to read the file with.
        Rev.Position = 0;
        return Lf;
    }
    int64_t n = Rev.Size;
    Rev.Position -= n;
    if (Rev.Position < 0) {
        n += Rev.Position;
        Rev.Position = 0;
    }
    if (std::fseek(Rev.File, static_cast<long>(Rev.Position), SEEK_SET) != 0) {
        SetErrorFromErrno(ErrDiskRead);
        return Lf;
    }
    size_t got = std::fread(Rev.Buffer.get(), 1, static_cast<size_t>(n), Rev.File);
    if (got != static_cast<size_t>(n)) {
        if (std::ferror(Rev.File))
            SetErrorFromErrno(ErrDiskRead);
        else
            Rev.Error = ErrDiskRead;   // the file ended early
        return Lf;
    }
    while (got > 0 && Rev.Buffer[got - 1] == EndOfText)
        got--;
    Rev.Fill = static_cast<uint16_t>(got);
    if (Rev.Fill == 0)
        return Lf;
    return TakeFromBuffer();
}

}  // namespace

void RevAssign(const std::string& name)
{
    if (Rev.Error != 0)
        return;
    Rev.Name = name;
}

void RevOpen(uint32_t size)
{
    if (Rev.Error != 0)
        return;
    if (Rev.File != nullptr)
        std::fclose(Rev.File);
    Rev.Buffer.reset();
    Rev.Size = 0;
    Rev.Position = 0;
    Rev.Fill = 0;
    // The log is one of the files that may not be a link: a link there
    // stops the program rather than show another file.
    int fd = OpenForReading(Rev.Name);
    if (fd < 0 && errno == ELOOP)
        CHECK_IO(false, ErrAccessDenied);
    Rev.File = fd < 0 ? nullptr : fdopen(fd, "rb");
    if (Rev.File == nullptr) {
        if (fd >= 0) {
            int saved = errno;
            close(fd);
            errno = saved;
        }
        SetErrorFromErrno(ErrFileNotFound);
        return;
    }
    long end = -1;
    if (std::fseek(Rev.File, 0, SEEK_END) == 0)
        end = std::ftell(Rev.File);
    if (end < 0) {
        SetErrorFromErrno(ErrDiskRead);
        return;
    }
    Rev.Position = end;

    if (size < SmallestBuffer)
        size = SmallestBuffer;
    std::unique_ptr<uint8_t[]> buffer;
    if (size <= LargestBuffer)
        buffer.reset(new (std::nothrow) uint8_t[size]);
    if (!buffer) {
        Rev.Error = RevNoMemory;
        return;
    }
    Rev.Buffer = std::move(buffer);
    Rev.Size = static_cast<uint16_t>(size);
    Rev.Fill = 0;
}

bool RevAtStart()
{
    return Rev.Position <= 0 && Rev.Fill == 0;
}

void RevReadLine(std::string& line)
{
    line.clear();
    if (Rev.Error != 0 || RevAtStart())
        return;
    // The staging area fills from its end: the first character read, the
    // last of the line, goes to the last place. Once it is full the start
    // of a long line is read over and dropped.
    char staged[LineRoom];
    int first = LineRoom;
    for (;;) {
        uint8_t c = ReadBackwards();
        if (Rev.Error != 0)
            return;
        if (c == Lf)
            break;
        if (first > 0)
            staged[--first] = static_cast<char>(c);
    }
    if (first == 0)
        first = 1;   // a line keeps at most its last 254 characters
    line.assign(staged + first, static_cast<size_t>(LineRoom - first));
    // The CR of the CR LF in front of the line just delivered.
    ReadBackwards();
}

void RevClose()
{
    if (Rev.Error != 0)
        return;
    if (Rev.File == nullptr) {
        Rev.Error = ErrFileNotOpen;
        return;
    }
    int closed = std::fclose(Rev.File);
    Rev.File = nullptr;
    if (closed != 0) {
        SetErrorFromErrno(ErrDiskRead);
        return;
    }
    Rev.Buffer.reset();
    Rev.Size = 0;
    Rev.Fill = 0;
    Rev.Position = 0;
}

int RevError()
{
    int code = Rev.Error;
    Rev.Error = 0;
    return code;
}
