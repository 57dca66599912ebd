// The one way out of the program. Every end (a normal one, a door exit code,
// a run-time error, a crash or a hang-up signal) runs the program's exit
// report, then the door layer's own end step, puts the console back and
// ends the process with the code.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "door/DoorState.h"

namespace {

enum class Stage : uint8_t { Running, Reporting, PuttingBack };
Stage At = Stage::Running;

[[noreturn]] void Finish(int code, const RunErrorInfo& err)
{
    if (At != Stage::Running) {
        // A failure inside the end steps themselves: leave at once, after
        // reporting a run-time error of the door layer's own step (the
        // report has run already and is not run again for its own error).
        if (At == Stage::PuttingBack && err.Occurred && DoorSt.Report) {
            At = Stage::Reporting;
            DoorSt.Report(code, err);
        }
        LineFlush();
        ConsoleFlush();
        ConsoleRestore();
        _exit(code & 0xFF);
    }
    At = Stage::Reporting;
    if (DoorSt.Report)
        DoorSt.Report(code, err);
    At = Stage::PuttingBack;
    // A failure of the end step after a run-time error is reported too,
    // with its own detail.
    RunErrorRearm();
    SetRunErrorDetail("");
    DoorExitStep();
    LineFlush();
    ConsoleFinish();
    ConsoleRestore();
    std::exit(code & 0xFF);
}

}  // namespace

void DoorSetExitReport(ExitProc report)
{
    DoorSt.Report = report;
}

void DoorHalt(int code)
{
    Finish(code, RunErrorInfo{});
}

void DoorRunError(int code, unsigned segment, unsigned offset)
{
    Finish(code, RunErrorInfo{true, segment, offset});
}

void DoorExitStep()
{
    ConvertExitinfoBack();
}

void ExitReason(int code)
{
    switch (code) {
    case ExitCarrierLost:
        LocalWriteLn("Carrier lost");
        break;
    case ExitTimeLimit:
        LocalWriteLn("Time limit exceeded");
        break;
    case ExitInactive:
        LocalWriteLn("User inactive for 5+ minutes");
        break;
    case ExitNoDropFile:
        // A drop file named on the command line, or one that was found but
        // cannot be used, is named with what is wrong with it.
        LocalWriteLn(DropFaultText().empty() ? std::string("Unable to find DORINFO1.DEF") : DropFaultText());
        LocalWriteLn("Consult your BBS documentation regarding this file.");
        break;
    default:
        break;
    }
}

void ExitReport(int code, const RunErrorInfo& err)
{
    if (!err.Occurred) {
        ExitReason(code & 0xFF);
        return;
    }
    // The caller is told in one plain line, without colour, that the visit
    // ends here; the details are for the sysop.
    if (DoorSt.LineReady && !Door.LocalMode) {
        for (char c : std::string("\r\n") + CallerErrorLine + "\r\n")
            LineSend(static_cast<uint8_t>(c));
    }
    std::vector<std::string> lines = {
        "Run-time error occurred",
        "Exitcode = " + std::to_string(static_cast<int16_t>(code)),
        "Address of error:",
        "  Segment: " + std::to_string(err.Segment),
        "  Offset:  " + std::to_string(err.Offset),
    };
    // What went wrong in words, when it is known: the file and why.
    if (!RunErrorDetail().empty())
        lines.push_back(RunErrorDetail());
    std::string text;
    for (const std::string& line : lines) {
        LocalWriteLn(line);
        text += line + "\r\n";
    }
    ConsoleFlush();
    std::string log = ResolveName(ErrorLogName);
    if (!AppendFile(log, text)) {
        // A second run-time error here would cost the exit code and the end
        // step that puts EXITINFO.BBS back; the report goes to standard
        // error and the system log instead, for whoever runs the BBS (the
        // local screen may be the caller's line).
        int why = errno;
        std::string failed = "PROG_ERR.LOG could not be written: " + std::string(std::strerror(why));
        StandardErrorWrite(text + failed + "\r\n");
        SystemLogWrite(text + failed);
    }
}

bool DoorRunChild(const std::string& path)
{
    if (!ConsoleFlush())
        RUN_ERROR(ErrDiskWrite);
    return RunChild(path);
}
