// skav-league: the sysop's league command. Run it in the game folder (or
// name the folder with -d) from the BBS's timed event, from cron, or from
// the mailer when a league packet arrives:
//
//   skav-league new ID NAME   makes SKAVLEAG.DEF (a template) and a fresh key
//   skav-league import        takes in the packets waiting in the inboxes
//   skav-league export        queues this board's packet for every other board
//   skav-league exchange      import, then export
//
// Exit codes: 0 done, 1 a bad command line, 2 no usable league definition
// or key. A bad packet is no failure of the command: it is moved aside and
// reported in PROG_ERR.LOG. A failed file operation ends it with the
// run-time error's number.
#include "league/League.h"
#include "platform/Platform.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

int Usage()
{
    std::fputs("usage: skav-league [-d GAMEFOLDER] new ID NAME | import | export | exchange\n", stderr);
    return 1;
}

int Fail(const std::string& why)
{
    std::fprintf(stderr, "skav-league: %s\n", why.c_str());
    return 2;
}

std::string Stamp(const ClockTime& t)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second);
    return buf;
}

int NewLeague(int argc, char** argv, int at)
{
    if (argc - at < 2)
        return Usage();
    long id = std::strtol(argv[at], nullptr, 10);
    std::string name;
    for (int i = at + 1; i < argc; i++)
        name += (name.empty() ? "" : " ") + std::string(argv[i]);
    if (id < 1 || id > 65535 || name.empty() || name.size() > 40) {
        std::fputs("skav-league: the league's id is 1 to 65535, its name 1 to 40 characters\n", stderr);
        return 1;
    }
    if (PathExists(ResolveName(LeagueDefFileName)) || PathExists(ResolveName(LeagueKeyFileName)))
        return Fail("this folder has a league definition or key already");
    std::string why;
    if (!MakeLeagueKey(why))
        return Fail(why);
    CHECK_IO(ReplaceFile(LeagueDefFileName, LeagueDefTemplate(static_cast<int>(id), name)), ErrDiskWrite);
    std::printf("Made %s and %s (mode 600). Edit the boards in %s, then give every member board\n"
                "a copy of both over a safe channel.\n",
                LeagueDefFileName, LeagueKeyFileName, LeagueDefFileName);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int at = 1;
    if (at + 1 < argc && std::strcmp(argv[at], "-d") == 0) {
        if (!ChangeDirectory(argv[at + 1]))
            return Fail(std::string(argv[at + 1]) + ": " + std::strerror(errno));
        at += 2;
    }
    if (at >= argc)
        return Usage();
    std::string command = argv[at++];
    if (command == "new")
        return NewLeague(argc, argv, at);
    bool doImport = command == "import" || command == "exchange";
    bool doExport = command == "export" || command == "exchange";
    if ((!doImport && !doExport) || at != argc)
        return Usage();

    LeagueDef def;
    std::string why;
    if (!LoadLeagueDef(def, why))
        return Fail(why);
    uint8_t key[LeagueKeySize];
    if (!LoadLeagueKey(key, why))
        return Fail(why);
    ClockTime now;
    ClockNow(now);
    if (doImport) {
        ImportResult r = LeagueImport(def, key, Stamp(now));
        std::printf("Imported %d packet(s); %d refused (see PROG_ERR.LOG).\n", r.Accepted, r.Bad);
    }
    if (doExport) {
        uint64_t seq = LeagueExport(def, key, now, static_cast<uint64_t>(std::time(nullptr)));
        std::printf("Exported packet %llu.\n", static_cast<unsigned long long>(seq));
    }
    sodium_memzero(key, sizeof key);
    return 0;
}
