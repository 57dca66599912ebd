// The league at its largest: 50 other boards, each packet as full as the
// format allows (ten standings, a hundred news lines of 80 characters).
//
// Figures: one import of 50 packets (read, authenticate, check, commit the
// state, remove the files), and what the league's standings screen computes
// before it writes (one read of the state file and the league view). Both
// are also measured with 10 boards, to show the cost per board. The news
// from other ports, read only when the caller asks, is shown as a figure
// of its own (the view with all news lines, from the state in memory).
//
// References, measured in the same run: one durable rewrite of the state
// file (import); one read of the state file (screens). Goals: import within
// 3x of its reference, screens within 10x of theirs, and the cost per board
// at 50 boards within 1.5x of the cost per board at 10.
//
//     bench_league [runs]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/kit/Kit.h"
#include "league/League.h"

using namespace bench;

namespace {

const uint8_t Key[LeagueKeySize] = {42};

LeagueDef Define(int boards)
{
    LeagueDef def;
    def.Id = 1;
    def.Name = "Bench League";
    def.ThisBoard = 1;
    for (int n = 1; n <= boards + 1; n++)
        def.Boards.push_back({n, "Board " + std::to_string(n), "out/" + std::to_string(n),
                              "in/" + std::to_string(n)});
    return def;
}

std::string FullPacket(int from, uint64_t seq)
{
    LeaguePacket p;
    p.LeagueId = 1;
    p.From = from;
    p.Seq = seq;
    p.Made = {2026, 12, 12, 6, 10, 0, 0};
    p.Champion = {2026, 11, "Champion of " + std::to_string(from), 1e6};
    for (int i = 0; i < LeagueTopN; i++)
        p.Top.push_back({"Captain " + std::to_string(from) + "-" + std::to_string(i), "Ship of the line",
                         1e6 - i * 1000.0});
    for (int i = 0; i < LeagueNewsLines; i++)
        p.News.push_back(std::string(LeagueNewsWidth - 12, 'n') + " line " + std::to_string(i));
    return SealPacket(EncodePacketBody(p), Key);
}

void Deliver(const LeagueDef& def, uint64_t seq)
{
    for (const LeagueBoard& b : def.Boards) {
        if (b.Number == def.ThisBoard)
            continue;
        std::filesystem::create_directories(b.Inbox);
        std::ofstream(b.Inbox + "/" + PacketFileName(def.Id, b.Number, seq), std::ios::binary)
            << FullPacket(b.Number, seq);
    }
}

struct Figures {
    double Import = 0;
    double View = 0;
    double News = 0;
};

Figures Measure(int boards, int runs)
{
    LeagueDef def = Define(boards);
    std::filesystem::remove(LeagueStateFileName);
    std::vector<double> import, view;
    for (int i = 0; i < runs; i++) {
        Deliver(def, static_cast<uint64_t>(i + 1));
        auto t0 = Clock::now();
        ImportResult r = LeagueImport(def, Key, "bench");
        import.push_back(Ms(Clock::now() - t0));
        if (r.Accepted != boards || r.Bad != 0) {
            std::fprintf(stderr, "import took %d of %d packets\n", r.Accepted, boards);
            std::exit(2);
        }
    }
    size_t shown = 0;
    view = SortedTimes(runs * 3, [&] {
        LeagueState s;
        ReadLeagueState(s);
        LeagueView v;
        MakeLeagueView(s, def.ThisBoard, v, false);
        shown += v.Top.size();
    });
    LeagueState state;
    ReadLeagueState(state);
    std::vector<double> news = SortedTimes(runs * 3, [&] {
        LeagueView v;
        MakeLeagueView(state, def.ThisBoard, v, true);
        shown += v.News.size();
    });
    if (shown == 0)
        std::exit(2);
    return {Median(import), Median(view), Median(news)};
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    char tmpl[] = "/tmp/skav-bench-league-XXXXXX";
    if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0)
        return 2;

    Figures small = Measure(10, runs);
    Figures large = Measure(50, runs);
    std::string state = std::string(tmpl) + "/" + LeagueStateFileName;
    long stateBytes = static_cast<long>(std::filesystem::file_size(state));
    double readRef = RefRead(state, 21);
    double rewriteRef = RefDurableRewrite(state, 11);

    PrintLoad();
    std::printf("boards: 50 (and 10), packet %zu bytes, state %ld bytes\n", FullPacket(2, 1).size(),
                stateBytes);
    bool ok = Report("import of 50 packets", large.Import, "ms", rewriteRef, 3.0,
                     "durable rewrite of the state file");
    ok = Report("standings screen's data (state read + view)", large.View, "ms", readRef, 10.0,
                "one read of the state file") &&
         ok;
    std::printf("  news from 49 other ports (5,000 lines), from memory: %.3f ms\n", large.News);
    double importGrowth = (large.Import / 50) / (small.Import / 10);
    double viewGrowth = (large.View / 50) / (small.View / 10);
    std::printf("  per board, 10 boards: import %.3f ms, screens %.4f ms\n", small.Import / 10, small.View / 10);
    std::printf("  per board, 50 boards: import %.3f ms, screens %.4f ms\n", large.Import / 50, large.View / 50);
    std::printf("  growth of the cost per board from 10 to 50 boards: import %.2fx, screens %.2fx (goal <= 1.5x) %s\n",
                importGrowth, viewGrowth, importGrowth <= 1.5 && viewGrowth <= 1.5 ? "ok" : "MISSED");
    ok = ok && importGrowth <= 1.5 && viewGrowth <= 1.5;
    std::filesystem::remove_all(tmpl);
    return ok ? 0 : 1;
}
