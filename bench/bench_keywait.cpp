// What a caller sitting at a prompt costs: skav waits for a key for 60
// seconds under a pseudo-terminal while this program measures the CPU time
// it uses. Goal: under 1 % of one core.
//
//     bench_keywait [path/to/skav] [seconds]
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// User plus system time of a process, in clock ticks.
long CpuTicks(pid_t pid)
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
    return utime + stime;
}

std::string ExeDir()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/'));
}

}  // namespace

int main(int argc, char** argv)
{
    std::string skav = argc > 1 ? argv[1] : ExeDir() + "/../skav";
    int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    char tmpl[] = "/tmp/skav-keywait-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/DORINFO1.DEF")
        << "BBS\r\nSYSOP\r\nONE\r\nCOM0\r\n0 BAUD,N,8,1\r\n1\r\nJOHN\r\nSMITH\r\nHERE\r\n1\r\n100\r\n999\r\n \r\n";

    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        execl(skav.c_str(), skav.c_str(), "/N", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Read the screen until the title's press-return prompt: the key wait.
    std::string screen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (screen.find("Press <RETURN>") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            screen.append(buf, static_cast<size_t>(n));
        }
    }
    if (screen.find("Press <RETURN>") == std::string::npos) {
        std::fprintf(stderr, "skav did not reach its first key wait\n");
        kill(pid, SIGKILL);
        return 2;
    }
    long before = CpuTicks(pid);
    auto start = std::chrono::steady_clock::now();
    sleep(static_cast<unsigned>(seconds));
    long after = CpuTicks(pid);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK));
    double share = 100.0 * cpu / wall;
    std::printf("key wait: %.3f s of CPU in %.1f s = %.3f %% of one core (goal < 1 %%) %s\n", cpu, wall, share,
                share < 1.0 ? "ok" : "MISSED");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::system(("rm -rf '" + dir + "'").c_str());
    return share < 1.0 ? 0 : 1;
}
