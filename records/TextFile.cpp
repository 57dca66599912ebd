// Text files: lines ending in CR LF on writing; CR LF or LF alone on
// reading, up to the end of the file or the first ^Z.
#include "records/Records.h"

#include "platform/Platform.h"

#include <cerrno>

namespace {

constexpr char EndOfText = 0x1A;  // ^Z

}  // namespace

// A CR is part of the line end only right before LF; a lone CR stays in the
// line. Lines are not cut.
std::vector<std::string> SplitTextLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == EndOfText)
            break;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
            continue;
        }
        line.push_back(c);
    }
    if (!line.empty())  // a last line without a line end
        lines.push_back(line);
    return lines;
}

std::string JoinTextLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// A missing file (or a missing directory on its path) is "cannot be
// opened"; any other failure is a disk error and ends the program.
bool ReadTextFile(const std::string& name, std::vector<std::string>& lines)
{
    std::string data;
    if (!ReadWholeFile(name, data)) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        CHECK_IO(false, ErrDiskRead);
    }
    lines = SplitTextLines(data);
    return true;
}

void RewriteIfChanged(const std::string& name, const std::string& data, bool sync)
{
    std::string now;
    if (ReadWholeFile(name, now) && now == data)
        return;
    CHECK_IO(ReplaceFile(name, data, sync), ErrDiskWrite);
}

void WriteTextFile(const std::string& name, const std::vector<std::string>& lines, bool sync)
{
    CHECK_IO(ReplaceFile(name, JoinTextLines(lines), sync), ErrDiskWrite);
}
