// File display: ShowFile (macros, display codes, "More?" paging) and
// ShowTextFile, on a display file of any bytes.
//
// Input: a page length, a byte of switches, then the file.
//
// The listing is followed against its rules, line by line: the file ends at
// ^Z, a line ends at LF (a CR before it dropped), and a longer line comes
// out as pieces of 255 characters. Properties:
// - the listing ends normally (no exit code, no run-time error; ^A and the
//   page prompt get their keys from the keyboard);
// - ShowFile ends every piece with CR LF and writes no other LF, on both
//   screens;
// - the listing waits for a key exactly at each ^A and where the paging
//   rules put the page prompt, and an answer of N ends the listing there
//   (the file may hold the prompt's text itself, so the waits are counted);
// - a macro's text is cut to 80 characters: the caller's name and first
//   name are set far longer, in bytes nothing else in a listing writes;
// - ShowTextFile sends a piece's CR LF only while the piece and its line
//   end fit in 255 characters.
#include <vector>

#include "door/DoorState.h"
#include "fake/FakePlatform.h"
#include "fuzz/FuzzCheck.h"

namespace {

constexpr size_t MacroRoom = 80;
constexpr char NameMark = '\x01';   // ^A and ^B are never written as they are
constexpr char FirstNameMark = '\x03';

enum Switch : uint8_t {
    Exitinfo = 1,
    Ansi = 2,
    Paged = 4,
    Remote = 8,
    TextFile = 16,
    AnswerNo = 32,
};

std::vector<std::string> Pieces(const std::string& data)
{
    std::string text = data.substr(0, data.find('\x1a'));
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        size_t end = lf == std::string::npos ? text.size() : lf;
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            out.push_back(line);
        for (size_t i = 0; i < line.size(); i += 255)
            out.push_back(line.substr(i, 255));
        pos = end + 1;
    }
    return out;
}

struct Expected {
    size_t Lines = 0;
    size_t Waits = 0;      // for the Enter of ^A and for the page prompt
    size_t NameMarks = 0;
    size_t FirstNameMarks = 0;
};

Expected FollowShowFile(const std::vector<std::string>& pieces, bool paged, uint8_t pageLength, bool answerNo)
{
    Expected e;
    bool pagingOff = false;
    uint16_t count = 0;
    for (const std::string& p : pieces) {
        count++;
        e.Lines++;
        if (p.empty())
            continue;
        const size_t last = p.size() - 1;
        for (size_t j = 0; j <= last; j++) {
            char c = p[j];
            if (c == 1)
                e.Waits++;
            else if (c == 4)
                pagingOff = false;
            else if (c == 5)
                pagingOff = true;
            else if ((c == 6 || c == 11) && j < last) {
                char letter = p[++j];
                if (c == 6 && letter == 'A')
                    e.NameMarks += MacroRoom;
                if (letter == 'W')
                    e.FirstNameMarks += MacroRoom;
            } else if (c == 27 && p.compare(j + 1, 3, "[2J") == 0) {
                j += 3;
            }
        }
        if (paged && !pagingOff && pageLength != 0 && count % pageLength == 0) {
            e.Waits++;
            if (answerNo)
                return e;
        }
    }
    return e;
}

size_t Count(const std::string& s, const std::string& what)
{
    size_t n = 0;
    for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + what.size()))
        n++;
    return n;
}

void Begin(uint8_t switches, uint8_t pageLength)
{
    FakeReset();
    DoorInit();
    DoorSetExitReport(FUZZ_DOOR_EXIT_REPORT);
    UseExitinfo = (switches & Exitinfo) != 0;
    Door.GraphicsMode = (switches & Ansi) != 0 ? 1 : 0;
    Door.LocalMode = (switches & Remote) == 0;
    Door.PageLength = pageLength;
    Door.MinutesLeft = 32767;
    Door.UserName = std::string(200, NameMark);
    Door.UserFirstName = std::string(120, FirstNameMark);
    Door.UserCity = "SOMEWHERE";
    Door.BaudText = "2400 BAUD,N,8,1";
    Door.DropPath = FuzzFolder() + "/";
    // Every wait for a key finds one typed on the keyboard.
    const bool no = (switches & AnswerNo) != 0;
    Fake.OnWait = [no] { FakeTypeLocal(no ? "n\r" : "\r"); };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetRunErrorHandler(FuzzRunError);
    FuzzInput in{data, size};
    const uint8_t pageLength = in.Byte();
    const uint8_t switches = in.Byte();
    const std::string file = in.Rest();
    FuzzWrite("SHOW.TXT", file);
    // Length bytes of 255 in every string field of the caller's record.
    FuzzWrite("EXITINFO.BBS", std::string(ExitinfoSize, '\xff'));

    Begin(switches, pageLength);
    const std::vector<std::string> pieces = Pieces(file);
    std::vector<const std::string*> screens = {&Fake.Screen};
    if (!Door.LocalMode)
        screens.push_back(&Fake.LineOut);

    if (switches & TextFile) {
        ShowTextFile(FuzzFolder() + "/SHOW.TXT");
        size_t ends = 0;
        for (const std::string& p : pieces)
            if (p.size() + 2 <= 255)
                ends++;
        for (const std::string* s : screens)
            FUZZ_CHECK(Count(*s, "\n") == ends);
        return 0;
    }

    const bool paged = (switches & Paged) != 0;
    ShowFile(14, paged ? 2 : 0, paged ? 10 : 0, "show.txt", FuzzFolder());
    Expected e = FollowShowFile(pieces, paged, pageLength, (switches & AnswerNo) != 0);
    FUZZ_CHECK(Fake.Waits == static_cast<int>(e.Waits));
    for (const std::string* s : screens) {
        FUZZ_CHECK(Count(*s, "\n") == e.Lines);
        FUZZ_CHECK(Count(*s, std::string(1, NameMark)) == e.NameMarks);
        FUZZ_CHECK(Count(*s, std::string(1, FirstNameMark)) == e.FirstNameMarks);
    }
    return 0;
}
