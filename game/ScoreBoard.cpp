// The score board at the end of every visit: all players ranked by wealth
// (gold on board plus gold buried), the top ten written into the high-score
// bulletin with last month's champion from SKAVKING.SCO, and the bulletin
// shown to the caller on request.
//
// The bulletin is a BBS display file and is laid out to the byte: the alias
// fills columns 26 to 45 and the score starts in column 48, because the
// monthly roll-over takes last month's champion from those columns of line 6.
//
// The bulletin is rewritten whole (temporary file, rename) under the Bulletin
// lock, so two nodes ending visits at once leave one whole board, the later
// one; the ranking is read from the roster without a lock. A missing
// SKAVKING.SCO is created under the Sea lock, which also guards the new
// day's banner. A kill leaves the old board or the new one and at most a
// temporary file, removed at the next start. The bulletin is made anew from
// the roster at every visit's end and is not synced: a power cut may take
// back the latest board (see ReplaceFile).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include "game/Game.h"

namespace {

constexpr int Places = 10;
// The score of the placeholders that fill the table before any player is
// seen (gold and buried gold of -1 each); never listed.
constexpr double PlaceholderScore = -2;
constexpr int32_t Placeholder = -1;

const std::string Separator = "                    ======--------------------------======";
const std::string DefaultKingName = "                    <<<               None             >>>";
const std::string DefaultKingScore = std::string(21, ' ') + "\\\\\\" + std::string(15, ' ') + "$0" +
                                     std::string(13, ' ') + "///";

// A place of the ranking holds what the bulletin needs of a record, so the
// roster can be streamed instead of held.
struct Entry {
    double Score = PlaceholderScore;
    int32_t Index = Placeholder;   // roster record number
    PString<20> Alias;
};

// Offers a record to the ten places, kept best first with equal scores in
// the order they came: it takes a place only when it beats the tenth (one
// equal to the tenth came later and stays out), below every score at least
// its own.
void Offer(Entry (&table)[Places], double score, int32_t index, const uint8_t* rec)
{
    if (!(score > table[Places - 1].Score))
        return;
    int at = Places - 1;
    while (at > 0 && table[at - 1].Score < score) {
        table[at] = table[at - 1];
        at--;
    }
    table[at].Score = score;
    table[at].Index = index;
    PeekAlias(rec, table[at].Alias);
}

// Rounded to the nearest whole number, halves away from zero, in a field at
// least 2 wide. Whole values of any size print all their digits.
std::string ScoreText(double score)
{
    char buf[400];
    std::snprintf(buf, sizeof buf, "%2.0f", std::round(score));
    return buf;
}

std::string PlaceLine(int place, const std::string& alias, double score)
{
    std::string name = alias;
    if (name.size() < 20)
        name.append(20 - name.size(), '.');
    return std::string(20, ' ') + std::to_string(place) + (place < 10 ? ".   " : ".  ") + name + "  " +
           ScoreText(score);
}

// Last month's champion: the two lines of SKAVKING.SCO, written with the
// "None" lines when the file is missing.
void ReadKing(std::string& nameLine, std::string& scoreLine)
{
    LockHolder sea(SharedLock::Sea);
    if (!FileExists(KingFileName)) {
        nameLine = DefaultKingName;
        scoreLine = DefaultKingScore;
        WriteTextFile(KingFileName, {nameLine, scoreLine});
        return;
    }
    std::vector<std::string> lines;
    CHECK_IO(ReadTextFile(KingFileName, lines), ErrFileNotFound);
    nameLine = lines.size() > 0 ? lines[0].substr(0, 255) : std::string();
    scoreLine = lines.size() > 1 ? lines[1].substr(0, 255) : std::string();
}

}  // namespace

void ScoreBoard()
{
    SavePlayer();

    // The ranking: the ten best, equal scores in roster order, as a stable
    // sort would give them. Only the wealth of each record is read, and the
    // alias of those that take a place.
    Entry table[Places];
    RosterWalk walk;
    RosterWalkStart(RosterFileName, walk);
    while (const uint8_t* rec = RosterWalkRaw(walk))
        Offer(table, PeekWealth(rec), walk.Number, rec);

    std::string kingName, kingScore;
    ReadKing(kingName, kingScore);

    std::vector<std::string> bulletin = {
        Separator,
        "                    >>>   Top Ten Corsavant Captains   <<<",
        Separator,
        "                    #    Captain's Name        Score",
        "                    --- ---------------------  -----------",
    };
    for (int place = 1; place <= Places; place++) {
        const Entry& e = table[place - 1];
        if (e.Index != Placeholder && e.Score > 0)
            bulletin.push_back(PlaceLine(place, ShownName(e.Alias.Str()), e.Score));
    }
    bulletin.push_back(Separator);
    bulletin.push_back(std::string(21, ' ') + "///" + std::string(5, ' ') + "High Score Last Month" +
                       std::string(4, ' ') + "\\\\\\");
    bulletin.push_back(kingName);
    bulletin.push_back(kingScore);
    bulletin.push_back(Separator);
    // ^A makes a BBS showing the bulletin wait for the Enter key.
    bulletin.push_back("                    Press <RETURN> to continue...\x01");
    bulletin.push_back(" ");
    {
        LockHolder hold(SharedLock::Bulletin);
        WriteTextFile(Game.HighScoreName, bulletin, false);
    }

    ClearMessages();
    WriteAt(15, 3, 11, "   Want to see the high score list? (y/N) ");
    bool show = UpperChar(static_cast<char>(DoorReadKey())) == 'Y';
    DoorClearScreen();
    if (!show)
        return;

    if (Door.GraphicsMode != 1)
        DoorNewLine();
    std::vector<std::string> lines;
    CHECK_IO(ReadTextFile(Game.HighScoreName, lines), ErrFileNotFound);
    for (const std::string& line : lines) {
        if (line.find("<RETURN>") != std::string::npos)
            break;
        DoorWriteLn(0, 14, 0, line);
    }
    DoorWrite(0, 7, 0, std::string(20, ' '));
    PressReturn(0);
}
