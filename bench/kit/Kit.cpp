#include "bench/kit/Kit.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "records/Records.h"

extern char** environ;

namespace bench {

namespace {

bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Writes a file and syncs it, so that no run pays for writing back a
// fixture's dirty pages.
void PutFile(const std::string& path, const std::string& data)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !WriteAll(fd, data.data(), data.size()) || fsync(fd) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(2);
    }
    close(fd);
}

std::string GetFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Crlf(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

std::string ExeDir()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/'));
}

void SetFlags(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Reads what a master has; false at end (the slave side is gone).
bool Drain(int fd, std::string& into, Clock::time_point& last)
{
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<size_t>(n));
            last = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

void Reap(Run& r, int options)
{
    if (r.Exited || r.Pid < 0)
        return;
    int status = 0;
    pid_t got;
    do {
        got = waitpid(r.Pid, &status, options);
    } while (got < 0 && errno == EINTR);
    if (got == r.Pid) {
        r.Exited = true;
        r.Status = status;
    }
}

// Counts the occurrences of a text (not overlapping) in bytes that keep
// growing, looking only at what came since the last count: a listing of
// megabytes would otherwise be searched again from its start after every
// read, and the reader would fall behind the program.
struct Counter {
    const std::string& Hay;
    const std::string& Needle;
    size_t At;  // where the next occurrence may start
    size_t Found = 0;

    size_t Count()
    {
        for (size_t p = Hay.find(Needle, At); p != std::string::npos; p = Hay.find(Needle, At)) {
            Found++;
            At = p + Needle.size();
        }
        // Nothing starts before the last needle-length bytes.
        if (Hay.size() >= Needle.size() && At < Hay.size() - Needle.size() + 1)
            At = Hay.size() - Needle.size() + 1;
        return Found;
    }
};

pid_t SpawnTrue()
{
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/true", "true", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

}  // namespace

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ------------------------------------------------------------ folders

PlayerRecord FillerPlayer(int i)
{
    PlayerRecord r;
    r.RealName.Set("Player " + std::to_string(i));
    r.Alias.Set("Alias" + std::to_string(i));
    r.ShipName.Set("Ship" + std::to_string(i));
    r.Guns = 5;
    r.Crew = 5;
    r.Gold = 500 + i;
    r.Buried = 500;
    r.XLoc = static_cast<int16_t>(i % 13 + 1);
    r.YLoc = static_cast<int16_t>(i / 13 % 13 + 1);
    r.Afloat = 1;
    r.TurnsLeft = 15;
    r.Flags.Set("----------------");
    return r;
}

int32_t CallerRecord(const FolderSpec& want)
{
    return want.Players - 1;
}

void WriteRoster(const std::string& dir, const FolderSpec& want)
{
    std::string data(static_cast<size_t>(want.Players) * PlayerRecordSize, '\0');
    for (int i = 0; i < want.Players; i++) {
        PlayerRecord r = FillerPlayer(i);
        if (i == CallerRecord(want)) {
            // Fresh names: Set keeps the bytes beyond the new length.
            r.RealName = {};
            r.Alias = {};
            r.ShipName = {};
            r.RealName.Set(CallerName);
            r.Alias.Set("Jack");
            r.ShipName.Set("Black Pearl");
        }
        AnsiMark(r) = want.Ansi ? '-' : 'X';
        LotteryMark(r) = 'X';
        EncodePlayer(r, reinterpret_cast<uint8_t*>(data.data()) + static_cast<size_t>(i) * PlayerRecordSize);
    }
    PutFile(dir + "/SKAV.USR", data);
}

void WriteDay(const std::string& dir, bool yesterday)
{
    time_t now = time(nullptr);
    if (yesterday)
        now -= 24 * 3600;
    tm t{};
    localtime_r(&now, &t);
    DayFile day;
    day.Year = t.tm_year + 1900;
    day.Month = t.tm_mon + 1;
    day.Day = t.tm_mday;
    day.DayOfWeek = t.tm_wday;
    day.ArmadaX = 13;
    day.ArmadaY = 13;
    PutFile(dir + "/SKAV.DAY", FormatDayFile(day));
}

std::string MakeFolder(const FolderSpec& want)
{
    char tmpl[] = "/tmp/skav-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    std::string dir = tmpl;
    for (const char* name : {"skavans.000", "skavasc.000", "SKAVans.001", "skavans.002", "skavasc.002",
                             "skavans.004", "skavasc.004", "skavhlp.txt"})
        PutFile(dir + "/" + name, GetFile(std::string(SKAV_DATA_DIR) + "/" + name));
    GameConfig cfg;
    cfg.DropDir = dir + "/";
    PutFile(dir + "/SKAV.CFG", FormatConfig(cfg));
    ShipsFile ships;
    std::string shipBytes(ShipCount * TreasureShipSize, '\0');
    for (int i = 0; i < ShipCount; i++) {
        ships.Ship[i] = TreasureShip{static_cast<int16_t>(i + 1), static_cast<int16_t>(13 - i), 0, 5};
        EncodeShip(ships.Ship[i], reinterpret_cast<uint8_t*>(shipBytes.data()) + i * TreasureShipSize);
    }
    PutFile(dir + "/SKAVSHIP.DAT", shipBytes);
    PutFile(dir + "/DORINFO1.DEF", Crlf({"TEST BBS", "SYSOP", "PERSON", want.Remote ? "COM1" : "COM0",
                                         "38400 BAUD,N,8,1", "0", "JOHN", "SMITH", "SPRINGFIELD, IL",
                                         want.Ansi ? "1" : "0", "100", "60", " "}));
    WriteDay(dir, want.NewDay);
    WriteRoster(dir, want);
    return dir;
}

void RemoveFolder(const std::string& dir)
{
    if (dir.rfind("/tmp/skav-bench-", 0) == 0)
        std::system(("rm -rf '" + dir + "'").c_str());
}

// ------------------------------------------------------------ runs

bool Start(Run& r, const RunSpec& want)
{
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int consoleSlave = -1;
    if (openpty(&r.Console, &consoleSlave, nullptr, nullptr, &size) != 0) {
        std::perror("openpty");
        return false;
    }
    SetFlags(r.Console);
    r.LocalNeverRead = want.LocalNeverRead;
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        std::string v = *e;
        if (v.rfind("SKAV_COM", 0) != 0 && v.rfind("LD_PRELOAD=", 0) != 0 && v.rfind("SKAVBENCH_", 0) != 0)
            env.push_back(v);
    }
    if (want.Remote) {
        if (openpty(&r.Line, &r.LineSlave, nullptr, nullptr, &size) != 0) {
            std::perror("openpty");
            return false;
        }
        SetFlags(r.Line);
        fcntl(r.LineSlave, F_SETFD, FD_CLOEXEC);
        r.LinePath = ttyname(r.LineSlave);
        env.push_back("SKAV_COM1=" + r.LinePath);
    }
    if (want.Count) {
        std::string lib = CounterLibrary();
        env.push_back("LD_PRELOAD=" + lib);
        env.push_back("SKAVBENCH_LINE=" + r.LinePath);
        env.push_back("SKAVBENCH_COUNT=" + want.CountFile);
    }
    std::vector<std::string> args = want.Args;
    args.insert(args.begin(), std::string(getenv("SKAVBENCH_SKAV") ? getenv("SKAVBENCH_SKAV") : "skav"));
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    r.Started = Clock::now();
    r.LastCallerByte = r.LastLocalByte = r.Started;
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(consoleSlave, TIOCSCTTY, 0);
        dup2(consoleSlave, 0);
        dup2(consoleSlave, 1);
        dup2(consoleSlave, 2);
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (chdir(want.Dir.c_str()) == 0)
            execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(consoleSlave);
    if (pid < 0) {
        std::perror("fork");
        return false;
    }
    r.Pid = pid;
    r.PidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return r.PidFd >= 0;
}

bool WaitsForKey(Run& r)
{
    if (r.Exited)
        return false;
    std::string stat = GetFile("/proc/" + std::to_string(r.Pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'S')
        return false;
    // The first field is the number of the system call it sleeps in.
    std::string call = GetFile("/proc/" + std::to_string(r.Pid) + "/syscall");
    if (std::atol(call.c_str()) != SYS_ppoll)
        return false;
    pollfd p[2] = {{r.LocalNeverRead ? -1 : r.Console, POLLIN, 0}, {r.Line, POLLIN, 0}};
    return poll(p, r.Line >= 0 ? 2 : 1, 0) == 0;
}

bool Pump(Run& r, const std::function<bool()>& done, double limitMs)
{
    auto deadline = Clock::now() + std::chrono::microseconds(static_cast<long>(limitMs * 1000));
    for (;;) {
        if (done())
            return true;
        if (r.Exited)
            return false;
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "time limit; the caller's last bytes: %s\n",
                         r.Caller.substr(r.Caller.size() > 200 ? r.Caller.size() - 200 : 0).c_str());
            return false;
        }
        int console = r.LocalNeverRead ? -1 : r.Console;
        pollfd p[3] = {{console, POLLIN, 0}, {r.PidFd, POLLIN, 0}, {r.Line, POLLIN, 0}};
        int n = r.Line >= 0 ? 3 : 2;
        // A short time limit: whether the program waits for a key is seen
        // in /proc, not on a descriptor.
        poll(p, static_cast<nfds_t>(n), 1);
        if (console >= 0)
            Drain(console, r.Local, r.LastLocalByte);
        if (r.Line >= 0)
            Drain(r.Line, r.Caller, r.LastCallerByte);
        if (p[1].revents & POLLIN) {
            if (console >= 0)
                Drain(console, r.Local, r.LastLocalByte);
            if (r.Line >= 0)
                Drain(r.Line, r.Caller, r.LastCallerByte);
            Reap(r, 0);
        }
    }
}

bool WaitScreen(Run& r, size_t from, const std::string& text, int times, double limitMs)
{
    Counter count{r.Line >= 0 ? r.Caller : r.Local, text, from};
    return Pump(r, [&] { return count.Count() >= static_cast<size_t>(times) && WaitsForKey(r); }, limitMs);
}

void TypeCaller(Run& r, const std::string& keys)
{
    WriteAll(r.Line >= 0 ? r.Line : r.Console, keys.data(), keys.size());
}

void HangUp(Run& r)
{
    if (r.Line >= 0)
        close(r.Line);
    if (r.LineSlave >= 0)
        close(r.LineSlave);
    r.Line = r.LineSlave = -1;
}

bool WaitExit(Run& r, double limitMs)
{
    return Pump(r, [&] { return r.Exited; }, limitMs);
}

void Finish(Run& r)
{
    if (!r.Exited && r.Pid > 0) {
        kill(r.Pid, SIGKILL);
        Reap(r, 0);
    }
    for (int* fd : {&r.PidFd, &r.Console, &r.Line, &r.LineSlave})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

long ProcKb(pid_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

bool ResetPeak(pid_t pid)
{
    std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

ProcIo ReadProcIo(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    ProcIo io;
    while (in >> key >> value) {
        if (key == "syscw:")
            io.Calls = value;
        if (key == "wchar:")
            io.Bytes = value;
    }
    return io;
}

// ------------------------------------------------------------ counting

Counters* MapCounters(std::string& path)
{
    char tmpl[] = "/tmp/skav-bench-count-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0)
        return nullptr;
    path = tmpl;
    if (ftruncate(fd, sizeof(Counters)) != 0) {
        close(fd);
        return nullptr;
    }
    void* p = mmap(nullptr, sizeof(Counters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<Counters*>(p);
}

std::string CounterLibrary()
{
    return ExeDir() + "/libskav_writecount.so";
}

// ------------------------------------------------------------ references

double RefPtyWrite(const std::string& data, int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        int master = -1, slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return -1;
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        size_t want = data.size();
        Clock::time_point done;
        std::thread reader([&] {
            char buf[65536];
            size_t got = 0;
            while (got < want) {
                ssize_t n = read(master, buf, sizeof buf);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            done = Clock::now();
        });
        auto start = Clock::now();
        WriteAll(slave, data.data(), data.size());
        reader.join();
        t.push_back(Ms(done - start));
        close(slave);
        close(master);
    }
    return Median(t);
}

double RefPtyWriteBoth(const std::string& caller, const std::string& local, int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        int master[2] = {-1, -1}, slave[2] = {-1, -1};
        bool opened = true;
        for (int k = 0; k < 2; k++) {
            opened = opened && openpty(&master[k], &slave[k], nullptr, nullptr, nullptr) == 0;
            if (!opened)
                break;
            termios raw{};
            tcgetattr(slave[k], &raw);
            cfmakeraw(&raw);
            tcsetattr(slave[k], TCSANOW, &raw);
        }
        if (!opened)
            return -1;
        size_t want[2] = {caller.size(), local.size()};
        Clock::time_point done;
        std::thread reader([&] {
            char buf[65536];
            size_t got[2] = {0, 0};
            bool callerDone = want[0] == 0;
            if (callerDone)
                done = Clock::now();
            while (got[0] < want[0] || got[1] < want[1]) {
                pollfd fds[2] = {{master[0], POLLIN, 0}, {master[1], POLLIN, 0}};
                if (poll(fds, 2, 1000) <= 0)
                    break;
                for (int k = 0; k < 2; k++) {
                    if ((fds[k].revents & POLLIN) == 0)
                        continue;
                    ssize_t n = read(master[k], buf, sizeof buf);
                    if (n > 0)
                        got[k] += static_cast<size_t>(n);
                }
                if (!callerDone && got[0] >= want[0]) {
                    callerDone = true;
                    done = Clock::now();
                }
            }
        });
        auto start = Clock::now();
        std::thread localWriter([&] { WriteAll(slave[1], local.data(), local.size()); });
        WriteAll(slave[0], caller.data(), caller.size());
        localWriter.join();
        reader.join();
        t.push_back(Ms(done - start));
        for (int k = 0; k < 2; k++) {
            close(slave[k]);
            close(master[k]);
        }
    }
    return Median(t);
}

double RefSpawn(int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        auto start = Clock::now();
        pid_t pid = SpawnTrue();
        int status;
        waitpid(pid, &status, 0);
        t.push_back(Ms(Clock::now() - start));
    }
    return Median(t);
}

double RefRead(const std::string& path, int runs)
{
    std::vector<double> t;
    std::vector<char> buf;
    for (int i = 0; i < runs; i++) {
        auto start = Clock::now();
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        fstat(fd, &st);
        buf.resize(static_cast<size_t>(st.st_size) + 1);
        ssize_t n = read(fd, buf.data(), buf.size());
        close(fd);
        t.push_back(Ms(Clock::now() - start));
        if (n != st.st_size)
            return -1;
    }
    return Median(t);
}

double RefDurableRewrite(const std::string& path, int runs)
{
    std::string data = GetFile(path);
    std::string dir = path.substr(0, path.rfind('/'));
    std::string copy = dir + "/ref-rewrite.dat", temp = dir + "/ref-rewrite.tmp";
    PutFile(copy, data);
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        auto start = Clock::now();
        int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::string bytes(data.size(), '\0');
        ssize_t got = read(in, bytes.data(), bytes.size());
        close(in);
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = got == static_cast<ssize_t>(bytes.size()) && WriteAll(fd, bytes.data(), bytes.size()) &&
                  fsync(fd) == 0;
        close(fd);
        ok = ok && rename(temp.c_str(), copy.c_str()) == 0;
        int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ok && fsync(d) == 0;
        close(d);
        t.push_back(Ms(Clock::now() - start));
        if (!ok)
            return -1;
    }
    unlink(copy.c_str());
    return Median(t);
}

namespace {

// Runs this benchmark again as the memory helper and reads the peak it
// reports. The peak is read by the helper itself from /proc/self/status
// after exec: the peak that wait4 reports would also count the pages of
// the benchmark that forked it.
long HelperPeakKb(const std::string& path)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl("/proc/self/exe", "bench-helper", "--peak-after-reading", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::atol(text.c_str()) : -1;
}

}  // namespace

void MemoryHelper(int argc, char** argv)
{
    if (argc < 3 || std::string(argv[1]) != "--peak-after-reading")
        return;
    std::string path = argv[2];
    if (!path.empty()) {
        int fd = open(path.c_str(), O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0)
            _exit(1);
        std::vector<char> data(static_cast<size_t>(st.st_size));
        if (read(fd, data.data(), data.size()) != st.st_size)
            _exit(1);
        close(fd);
        std::printf("%ld\n", ProcKb(getpid(), "VmHWM"));
    } else {
        std::printf("%ld\n", ProcKb(getpid(), "VmHWM"));
    }
    std::exit(0);
}

long RefReadOnceRssKb(const std::string& path)
{
    return HelperPeakKb(path);
}

long RefEmptyRssKb()
{
    return HelperPeakKb("");
}

double RefHangup(int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        int master = -1, slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return -1;
        int ready[2];
        if (pipe(ready) != 0)
            return -1;
        pid_t pid = fork();
        if (pid == 0) {
            close(master);
            close(ready[0]);
            char c = 1;
            ssize_t w = write(ready[1], &c, 1);
            (void)w;
            pollfd p{slave, POLLIN, 0};
            for (;;) {
                ppoll(&p, 1, nullptr, nullptr);
                if (p.revents & (POLLHUP | POLLERR))
                    _exit(1);
            }
        }
        close(slave);
        close(ready[1]);
        char c;
        ssize_t got = read(ready[0], &c, 1);
        (void)got;
        close(ready[0]);
        // Let it reach its wait, as skav sits in its key wait.
        for (int k = 0; k < 1000; k++) {
            std::string call = GetFile("/proc/" + std::to_string(pid) + "/syscall");
            if (std::atol(call.c_str()) == SYS_ppoll)
                break;
            usleep(100);
        }
        auto start = Clock::now();
        close(master);
        int status;
        waitpid(pid, &status, 0);
        t.push_back(Ms(Clock::now() - start));
    }
    return Median(t);
}

std::string SkavPath(int argc, char** argv)
{
    std::string skav = argc > 1 && *argv[1] ? argv[1] : ExeDir() + "/../skav";
    char buf[PATH_MAX];
    if (realpath(skav.c_str(), buf))
        skav = buf;
    setenv("SKAVBENCH_SKAV", skav.c_str(), 1);
    return skav;
}

void PrintLoad()
{
    std::string load = GetFile("/proc/loadavg");
    std::printf("load average (1, 5, 15 min): %s, %ld cores\n", load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1)).c_str(),
                sysconf(_SC_NPROCESSORS_ONLN));
}

bool Report(const std::string& what, double figure, const std::string& unit, double reference,
            double goalRatio, const std::string& refWhat)
{
    double ratio = reference > 0 ? figure / reference : 0;
    bool ok = reference > 0 && ratio <= goalRatio;
    std::printf("%-44s %10.3f %-3s  ref %9.3f %-3s (%s)  ratio %6.2f  goal <= %.1f  %s\n", what.c_str(), figure,
                unit.c_str(), reference, unit.c_str(), refWhat.c_str(), ratio, goalRatio, ok ? "ok" : "MISSED");
    std::fflush(stdout);
    return ok;
}

}  // namespace bench
