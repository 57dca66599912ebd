// The drop files the BBS leaves: DORINFOn.DEF, DOOR.SYS, DOOR32.SYS (named
// on the command line) and EXITINFO.BBS. The first byte of the input picks
// the reader, the rest is the file.
//
// Properties:
// - a file the door refuses is refused for a line it reads (or the file as
//   a whole); any other file starts the door: no exit code, no run-time
//   error, and a caller name;
// - every field keeps its room (names 35 characters, texts 255), the
//   graphics mode is 0 or 1, and a remote caller's line was opened;
// - a reader looks at no line after the last one it uses: anything after
//   that line changes nothing;
// - LF line ends read as CR LF ones do;
// - EXITINFO.BBS: the flag patterns and the page length are those of the
//   record's bytes.
//
// To fuzz another reader, add a row to Readers: the file the input goes
// to, how the door is started for it, and the number of lines it reads.
#include <cstring>
#include <vector>

#include <fcntl.h>

#include "door/DoorState.h"
#include "fake/FakePlatform.h"
#include "fuzz/FuzzCheck.h"

namespace {

using StartFn = void (*)(const std::string& dir);

struct DropReader {
    const char* File;        // where the input goes, in the drop-file folder
    StartFn Start;           // picks the reader and starts the door
    int LinesRead;           // lines the reader looks at; 0 for a binary file
    DropKind Kind;           // the checks the file must pass first
};

// A DORINFO1.DEF that goes with a fuzzed EXITINFO.BBS.
const char* const FixedDorinfo =
    "MY BBS\r\nJOE\r\nSYSOP\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\nTOWN\r\n1\r\n100\r\n45\r\n";

const DropReader Readers[] = {
    {"DORINFO1.DEF", [](const std::string& dir) { UseExitinfo = false; DoorStart('1', dir); }, 12,
     DropKind::Dorinfo},
    {"DORINFO7.DEF", [](const std::string& dir) { UseExitinfo = false; DoorStart('7', dir + "/"); }, 12,
     DropKind::Dorinfo},
    {"DOOR.SYS", [](const std::string& dir) { UseDoorSys = true; DoorStart('1', dir); }, 21, DropKind::DoorSys},
    {"EXITINFO.BBS", [](const std::string& dir) { FuzzWrite("DORINFO1.DEF", FixedDorinfo); DoorStart('1', dir); }, 0,
     DropKind::Dorinfo},
    {"DOOR32.SYS", [](const std::string& dir) { DropFileArg = dir + "/DOOR32.SYS"; DoorStart('1', ""); }, 11,
     DropKind::Door32Sys},
};
constexpr size_t ReaderCount = sizeof Readers / sizeof Readers[0];

bool Same(const DoorInfo& a, const DoorInfo& b)
{
    return a.BbsName == b.BbsName && a.SysopFirstName == b.SysopFirstName &&
           a.SysopLastName == b.SysopLastName && a.SysopName == b.SysopName && a.UserName == b.UserName &&
           a.UserFirstName == b.UserFirstName && a.UserLastName == b.UserLastName &&
           a.UserCity == b.UserCity && a.BaudText == b.BaudText && a.SecurityLevel == b.SecurityLevel &&
           a.MinutesLeft == b.MinutesLeft && a.GraphicsMode == b.GraphicsMode &&
           a.LocalMode == b.LocalMode && a.ComPort == b.ComPort && a.NodeChar == b.NodeChar &&
           a.PageLength == b.PageLength && a.DropPath == b.DropPath && a.FlagsA == b.FlagsA &&
           a.FlagsB == b.FlagsB && a.FlagsC == b.FlagsC && a.FlagsD == b.FlagsD && a.BbsId == b.BbsId &&
           a.UserRecord == b.UserRecord && a.UserAlias == b.UserAlias && a.CommType == b.CommType &&
           a.LineHandle == b.LineHandle && a.Telnet == b.Telnet;
}

void RemoveFiles()
{
    for (const DropReader& r : Readers)
        unlink((FuzzFolder() + "/" + r.File).c_str());
}

DoorInfo Start(const DropReader& reader, const std::string& file)
{
    RemoveFiles();
    FuzzWrite(reader.File, file);
    // DoorStart names the drop file in the environment for the programs it
    // starts; each run begins without it.
    unsetenv("SKAV_DROPFILE");
    FakeReset();
    DoorInit();
    DoorSetExitReport(FUZZ_DOOR_EXIT_REPORT);
    reader.Start(FuzzFolder());
    FUZZ_CHECK(Door.LocalMode || Fake.LineOpened);
    return Door;
}

void CheckRooms(const DoorInfo& d)
{
    for (const std::string* s : {&d.SysopFirstName, &d.SysopLastName, &d.SysopName, &d.UserName,
                                 &d.UserFirstName, &d.UserLastName, &d.BaudText, &d.UserAlias})
        FUZZ_CHECK(s->size() <= 35);
    FUZZ_CHECK(d.BbsName.size() <= 255 && d.UserCity.size() <= 255 && d.BbsId.size() <= 255);
    FUZZ_CHECK(!d.UserName.empty());
    FUZZ_CHECK(d.GraphicsMode <= 1);
    for (const std::string* s : {&d.FlagsA, &d.FlagsB, &d.FlagsC, &d.FlagsD})
        FUZZ_CHECK(s->empty() || s->size() == 8);
}

// The file up to the end of line n, or false when it has fewer line ends.
bool FirstLines(const std::string& file, int n, std::string& prefix)
{
    size_t pos = 0;
    for (int i = 0; i < n; i++) {
        size_t lf = file.find('\n', pos);
        if (lf == std::string::npos)
            return false;
        pos = lf + 1;
    }
    prefix = file.substr(0, pos);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetRunErrorHandler(FuzzRunError);
    FuzzInput in{data, size};
    const DropReader& reader = Readers[in.Byte() % ReaderCount];
    std::string file = in.Rest();

    if (reader.LinesRead == 0) {
        // EXITINFO.BBS holds at least one whole record; a shorter file
        // is a read error by design.
        if (file.size() < ExitinfoSize)
            file.resize(ExitinfoSize, '\0');
        DoorInfo d = Start(reader, file);
        CheckRooms(d);
        for (int i = 0; i < 4; i++) {
            const std::string& got = i == 0 ? d.FlagsA : i == 1 ? d.FlagsB : i == 2 ? d.FlagsC : d.FlagsD;
            FUZZ_CHECK(got == BitPattern(static_cast<uint8_t>(file[361 + i])));
        }
        uint8_t low = static_cast<uint8_t>(file[389]), high = static_cast<uint8_t>(file[390]);
        FUZZ_CHECK(d.PageLength == (low == 0 && high == 0 ? 24 : low));
        FUZZ_CHECK(std::memcmp(ExitinfoRecord, file.data(), ExitinfoSize) == 0);
        return 0;
    }

    // A refused file names a line the reader reads; the door then ends with
    // code 5 and is not started here.
    RemoveFiles();
    std::string path = FuzzWrite(reader.File, file);
    DropFault fault = DropFileFault(reader.Kind, path);
    if (fault.Found()) {
        FUZZ_CHECK(fault.Line >= 0 && fault.Line <= reader.LinesRead);
        return 0;
    }
    // A DOOR32.SYS handle that is not open in this process is refused when
    // the line is opened.
    if (reader.Kind == DropKind::Door32Sys) {
        std::vector<std::string> lines = ReadDropLines(path, 11);
        DoorInfo kept = Door;
        ApplyDoor32(lines.data(), 11);
        int handle = Door.LineHandle;
        Door = kept;
        if (handle >= 0 && fcntl(handle, F_GETFL) < 0)
            return 0;
    }

    DoorInfo d = Start(reader, file);
    CheckRooms(d);

    std::string prefix;
    if (FirstLines(file, reader.LinesRead, prefix))
        FUZZ_CHECK(Same(Start(reader, prefix + "COM2:\r\n1\r\nLAST LINE\r\n"), d));

    if (file.find('\r') == std::string::npos) {
        FUZZ_CHECK(Same(Start(reader, WithCrlf(file)), d));
    }
    return 0;
}
