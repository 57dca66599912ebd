// What a caller sitting at the command prompt costs: skav waits for a key at
// "Your command:" while this program measures the CPU time it uses, once
// with a remote caller and once at the local console. The figure is itself
// a ratio, CPU time over wall time; beside it, the CPU time of a process
// that sits in ppoll on a pseudo-terminal for the same time.
// Goal: under 1 % of one core.
//
//     bench_keywait [path/to/skav] [seconds]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pty.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/kit/Kit.h"

using namespace bench;

namespace {

// User plus system time of a process, in seconds.
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; i++) {
        if (i == 14)
            utime = std::atol(field.c_str());
        if (i == 15)
            stime = std::atol(field.c_str());
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds of a child asleep in ppoll on a pseudo-terminal for the time.
double IdleReference(int seconds)
{
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        pollfd p{slave, POLLIN, 0};
        ppoll(&p, 1, nullptr, nullptr);
        _exit(0);
    }
    close(slave);
    sleep(static_cast<unsigned>(seconds));
    double cpu = CpuSeconds(pid);
    close(master);
    int status;
    waitpid(pid, &status, 0);
    return cpu;
}

bool Idle(bool remote, int seconds)
{
    FolderSpec want;
    want.Remote = remote;
    std::string dir = MakeFolder(want);
    Run r;
    RunSpec run;
    run.Dir = dir;
    run.Remote = remote;
    bool ok = Start(r, run) && WaitScreen(r, 0, "Press <RETURN>");
    if (ok) {
        size_t from = remote ? r.Caller.size() : r.Local.size();
        TypeCaller(r, "\r");
        ok = WaitScreen(r, from, "Your command:");
    }
    if (!ok) {
        std::fprintf(stderr, "skav did not reach the command prompt\n");
        Finish(r);
        RemoveFolder(dir);
        return false;
    }
    double before = CpuSeconds(r.Pid);
    auto start = Clock::now();
    sleep(static_cast<unsigned>(seconds));
    double cpu = CpuSeconds(r.Pid) - before;
    double wall = Ms(Clock::now() - start) / 1000;
    bool waiting = Pump(r, [&] { return WaitsForKey(r); }, 2000);
    Finish(r);
    RemoveFolder(dir);
    double share = 100.0 * cpu / wall;
    std::printf("%-26s %.3f s of CPU in %.1f s = %.3f %% of one core (goal < 1 %%) %s%s\n",
                remote ? "key wait, remote caller:" : "key wait, local console:", cpu, wall, share,
                share < 1.0 ? "ok" : "MISSED", waiting ? "" : " (it left the key wait)");
    return share < 1.0 && waiting;
}

}  // namespace

int main(int argc, char** argv)
{
    SkavPath(argc, argv);
    int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    PrintLoad();
    bool ok = Idle(true, seconds);
    ok = Idle(false, seconds) && ok;
    double ref = IdleReference(seconds);
    std::printf("%-26s %.3f s of CPU in %d s (a process asleep in ppoll)\n", "reference:", ref, seconds);
    return ok ? 0 : 1;
}
