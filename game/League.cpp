// O: the league, on a board whose folder holds a league definition. One
// screen of the league's top ten across its boards and its latest monthly
// champion, then, on request, the news from the other ports, paged. All of
// it comes from one read of the league state, which the screens never
// write. Without a definition O stays an invalid command and the frame and
// menu are as they always were.
//
// The new day's start also queues this board's packet (an export, under
// the League lock, after the new day is committed and its Sea lock let go).
#include <cmath>
#include <cstdio>
#include <iterator>

#include "game/Game.h"
#include "league/League.h"

namespace {

const char* const MonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

std::string Padded(const std::string& s, size_t width, char fill)
{
    std::string t = s.substr(0, width);
    t.append(width - t.size(), fill);
    return t;
}

std::string Whole(double amount)
{
    char buf[400];
    std::snprintf(buf, sizeof buf, "$%.0f", std::round(amount));
    return buf;
}

std::string BoardName(const LeagueDef& def, int number)
{
    const LeagueBoard* b = FindBoard(def, number);
    return b != nullptr ? b->Name : "Board " + std::to_string(number);
}

void Standings(const LeagueDef& def, const LeagueView& v)
{
    const std::string rule = "  " + std::string(76, '-');
    DoorWriteLn(0, 15, 0, rule);
    std::string title = def.Name + " - the league's top ten";
    DoorWriteLn(0, 15, 0, std::string((80 - title.size()) / 2, ' ') + title);
    DoorWriteLn(0, 15, 0, rule);
    DoorWriteLn(0, 11, 0, "  ##  Captain              Ship                 Port                  Wealth");
    if (v.Top.empty())
        DoorWriteLn(0, 14, 0, "      No packets have come in from the league yet.");
    for (size_t i = 0; i < v.Top.size(); i++) {
        const LeagueStanding& s = v.Top[i];
        char place[8];
        std::snprintf(place, sizeof place, "  %2d. ", static_cast<int>(i + 1));
        DoorWrite(0, 15, 0, place);
        DoorWrite(0, 14, 0, Padded(s.Entry.Alias, 20, '.') + " ");
        DoorWrite(0, 14, 0, Padded(s.Entry.Ship, 20, '.') + " ");
        DoorWrite(0, s.Board == def.ThisBoard ? 10 : 13, 0, Padded(BoardName(def, s.Board), 18, ' '));
        std::string wealth = Whole(s.Entry.Wealth);
        DoorWriteLn(0, 14, 0, std::string(wealth.size() < 10 ? 10 - wealth.size() : 0, ' ') + wealth);
    }
    DoorWriteLn(0, 15, 0, rule);
    const LeagueChampion& c = v.Champion;
    if (c.Month >= 1 && c.Month <= 12) {
        DoorWrite(0, 11, 0, std::string("  Champion of ") + MonthNames[c.Month - 1] + " " +
                                std::to_string(c.Year) + ": ");
        DoorWrite(0, 14, 0, c.Alias);
        DoorWrite(0, 11, 0, " of ");
        DoorWrite(0, 13, 0, BoardName(def, v.ChampionBoard));
        DoorWriteLn(0, 11, 0, " with " + Whole(c.Score));
    } else {
        DoorWriteLn(0, 11, 0, "  The league has no monthly champion yet.");
    }
}

// The other ports' news, each port under its name, paged as the ship's log
// is.
void News(const LeagueDef& def, const LeagueView& v)
{
    DoorClearScreen();
    if (v.News.empty()) {
        DoorWriteLn(0, 14, 0, "  No news from other ports.");
        return;
    }
    int perPage = Door.PageLength - 2;
    int count = 0;
    auto line = [&](uint8_t fg, const std::string& text) {
        DoorWriteLn(0, fg, 0, text);
        if (++count < perPage)
            return true;
        count = 0;
        DoorWrite(0, 10, 0, "More? (Y,n) ");
        char answer = UpperChar(static_cast<char>(DoorReadKey()));
        DoorNewLine();
        return answer != 'N' && answer != ' ' && answer != 'S';
    };
    for (const auto& [board, lines] : v.News) {
        if (!line(15, "  --- News from " + BoardName(def, board) + " ---"))
            return;
        for (const std::string& l : lines)
            if (!line(11, "  " + l))
                return;
    }
}

}  // namespace

void LeagueMenuLine()
{
    if (!Game.League)
        return;
    if (AnsiMode()) {
        DoorCursorTo(11, 38);
        DoorWrite(3, 14, 0, "O");
        DoorWrite(3, 8, 0, "> ");
        DoorWrite(3, 15, 0, "LEAGUE");
        DoorWrite(3, 0, 0, " of ports");
        DoorCursorTo(13, 65);
    } else {
        DoorWriteLn(0, 15, 0, "   O> The LEAGUE of ports");
    }
}

void QueueLeaguePacket()
{
    LeagueDef def;
    uint8_t key[LeagueKeySize];
    std::string why;
    if (!LoadLeagueDef(def, why) || !LoadLeagueKey(key, why)) {
        CHECK_IO(AppendFile(ResolveName("PROG_ERR.LOG"), "League: no packet queued at the new day: " + why + "\r\n"),
                 ErrDiskWrite);
        return;
    }
    ClockTime now;
    DoorNow(now);
    LeagueExport(def, key, now, 0);
    for (uint8_t& b : key)
        b = 0;
}

void LeagueScreens()
{
    LeagueDef def;
    std::string why;
    DoorClearScreen();
    Game.RedrawScreen = true;
    if (!LoadLeagueDef(def, why)) {
        DoorWriteLn(0, 12, 0, "  The league's definition cannot be read; the sysop will see to it.");
        PressReturn(0);
        return;
    }
    LeagueState state;
    ReadLeagueState(state);
    // A board that has left the league is shown no more.
    for (auto it = state.Bodies.begin(); it != state.Bodies.end();)
        it = FindBoard(def, it->first) == nullptr ? state.Bodies.erase(it) : std::next(it);
    LeagueView view;
    MakeLeagueView(state, def.ThisBoard, view, false);
    Standings(def, view);
    DoorNewLine();
    DoorWrite(0, 11, 0, "  See the news from other ports? (y/N) ");
    bool news = UpperChar(static_cast<char>(DoorReadKey())) == 'Y';
    DoorNewLine();
    if (news) {
        MakeLeagueView(state, def.ThisBoard, view, true);
        News(def, view);
    }
    PressReturn(0);
}
