// The run-time error path: DOS error numbers, the error address, and the
// handler that reports the error and ends the program.
//
// The error address is the module number of the failing source file (its
// place in the table below, from 1; 0 for a file not listed) and the source
// line. The table only ever grows at its end, so that an address in an old
// PROG_ERR.LOG still names the same module.
#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <syslog.h>
#include <unistd.h>

namespace {

const char* const ModuleNames[] = {
    // platform/
    "Files", "RunError", "Cp437", "Line", "Console", "Clock", "Wait", "Signals", "Speaker", "Child",
    // records/
    "Real6", "Player", "Ships", "Config", "DayFile", "TextFile",
    // door/
    "DoorStart", "DoorOutput", "DoorInput", "DoorExit", "DoorStatus", "DoorVideo", "ShowFile",
    "Exitinfo",
    // game/ and editor/
    "Main", "Startup", "Roster", "World", "Maintenance", "CommandLoop", "Screen", "Log",
    "ScoreBoard", "Movement", "Combat", "Trade", "Treasure", "Lottery", "Views", "Editor",
    "PlayerEditor", "ShipEditor",
    // added later
    "Locks", "DayPass", "FileCheck",
    // league/
    "Definition", "Packet", "State", "Exchange",
};

RunErrorHandler Handler = nullptr;
// Set while the handler runs: a second run-time error inside it (say, the
// error log cannot be written) takes the plain path instead of recursing.
bool InHandler = false;
std::string Detail;

[[noreturn]] void PlainRunError(int code, unsigned segment, unsigned offset)
{
    char line[96];
    int n = std::snprintf(line, sizeof line, "Run-time error %d in module %u at line %u\n", code,
                          segment, offset);
    if (n > 0) {
        ssize_t ignored = write(STDERR_FILENO, line, static_cast<size_t>(n));
        (void)ignored;
    }
    if (!Detail.empty())
        StandardErrorWrite(Detail + "\n");
    _exit(code & 0xFF);
}

}  // namespace

int DosErrorFromErrno(int err, int fallback)
{
    switch (err) {
    case ENOENT:
        return ErrFileNotFound;
    case ENOTDIR:
        return ErrPathNotFound;
    case EMFILE:
    case ENFILE:
        return ErrTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:  // opening a directory as a file is refused
    case ELOOP:   // a link where a file of the game must be
        return ErrAccessDenied;
    case EBADF:
        return ErrFileNotOpen;
    default:
        return fallback;
    }
}

// Compared by base name without directory or extension: records/Player.cpp
// and Player.h are both "Player".
int ModuleNumber(const char* file)
{
    if (file == nullptr)
        return 0;
    const char* base = std::strrchr(file, '/');
    base = base != nullptr ? base + 1 : file;
    const char* dot = std::strchr(base, '.');
    size_t len = dot != nullptr ? static_cast<size_t>(dot - base) : std::strlen(base);
    int number = 1;
    for (const char* module : ModuleNames) {
        if (std::strlen(module) == len && std::strncmp(module, base, len) == 0)
            return number;
        number++;
    }
    return 0;
}

void StandardErrorWrite(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(2, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}

void SystemLogWrite(const std::string& text)
{
    openlog(program_invocation_short_name, LOG_PID, LOG_USER);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            syslog(LOG_ERR, "%s", line.c_str());
        pos = end + 1;
    }
    closelog();
}

void SetRunErrorDetail(const std::string& text)
{
    Detail = text;
}

const std::string& RunErrorDetail()
{
    return Detail;
}

void RunFileErrorAt(int code, const char* file, int line)
{
    int err = errno;
    if (Detail.empty())
        Detail = FileFailureText(err);
    RunErrorAt(code, file, line);
}

void SetRunErrorHandler(RunErrorHandler handler)
{
    Handler = handler;
}

void RunErrorRearm()
{
    InHandler = false;
}

void RunErrorAt(int code, const char* file, int line)
{
    RunErrorRaw(code, static_cast<unsigned>(ModuleNumber(file)), line > 0 ? static_cast<unsigned>(line) : 0);
}

void RunErrorRaw(int code, unsigned segment, unsigned offset)
{
    if (Handler != nullptr && !InHandler) {
        InHandler = true;
        Handler(code, segment, offset);
        // A handler must end the program; one that comes back is a bug.
        std::abort();
    }
    PlainRunError(code, segment, offset);
}
