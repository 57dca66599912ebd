// The league: boards on several machines, each with its own game folder,
// share standings, news and a monthly champion through packets that their
// mailers (binkd) carry. This library knows the league's files and bytes;
// the game's screens and the skav-league command call it.
//
// Design notes on the league's files (in the game folder unless a path in
// the definition says otherwise):
//
// 1. SKAVLEAG.DEF, the definition: text written by the league's
//    coordinator and copied unchanged by every member, except for the one
//    line ThisBoard that each board sets to its own number. A board without
//    this file is in no league, and nothing of this library runs.
// 2. SKAVLEAG.KEY, the league's shared key: 64 hex digits, mode 0600. It is
//    never written into a packet, a log line or a screen.
// 3. A packet is a snapshot of one board: its top ten, its ship's log and
//    its last champion, with a sequence number that grows with each export.
//    It is sealed with the key (HMAC-SHA512-256) over every byte before the
//    tag. A board's league state is, for every board, the newest packet
//    accepted from it; so packets that come late, twice or out of order
//    leave the same state as the newest alone.
// 4. SKAVLEAG.DAT, the league state: this board's last sequence number, the
//    newest packet body of every board (checked when it was taken in), and
//    the packets the last import consumed. It is replaced whole (ReplaceFile, synced) under the League
//    lock; readers (the game's screens) take no lock and see the old state
//    or the new one.
// 5. Export (the command, and the game's first start of a new day, once
//    the new day is committed and the Sea lock let go): under the League lock, the new state is committed first, then
//    a packet goes into every other board's outbox, each written under a
//    hidden name and renamed into place (the mailer skips names that begin
//    with a dot). A kill before the rename leaves a hidden file that the
//    next run removes; a board that missed a packet gets the next one,
//    which says everything the missed one did. Older packets still waiting
//    in an outbox are dropped when a newer one is queued.
// 6. Import: under the League lock, every packet file in every inbox is
//    read, checked and either accepted into the state in memory or moved
//    aside into the bad-packet folder with a line in PROG_ERR.LOG naming
//    the board and the reason. The new state, naming the accepted files, is
//    committed with one rename; only then are those files removed. A kill
//    before the commit leaves them to be read again; after it, the next run
//    removes the ones the state names (same file identity) before it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "records/Records.h"

inline const char* const LeagueDefFileName = "SKAVLEAG.DEF";
inline const char* const LeagueKeyFileName = "SKAVLEAG.KEY";
inline const char* const LeagueStateFileName = "SKAVLEAG.DAT";

constexpr size_t LeagueKeySize = 32;
constexpr size_t LeagueTagSize = 32;
constexpr int LeagueTopN = 10;           // standings per board in a packet
constexpr int LeagueNewsLines = 100;     // the ship's log's own bound
constexpr size_t LeagueNewsWidth = 80;
constexpr int LeagueMaxBoards = 255;
// No packet that the format allows is longer than this; a longer file is
// refused before it is read.
constexpr size_t LeagueMaxPacket = 16384;

// ------------------------------------------------------------- Definition.cpp

struct LeagueBoard {
    int Number = 0;       // 1..255
    std::string Name;     // shown to callers
    std::string Outbox;   // where packets for this board are put
    std::string Inbox;    // where packets from this board arrive
};

struct LeagueDef {
    int Id = 0;           // 1..65535
    std::string Name;
    int ThisBoard = 0;
    std::string BadFolder = "league/bad";
    std::vector<LeagueBoard> Boards;
};

// Parses the definition's text. False with a one-line reason in why when it
// is malformed (the line number included).
bool ParseLeagueDef(const std::string& text, LeagueDef& def, std::string& why);
// The board with that number, or null.
const LeagueBoard* FindBoard(const LeagueDef& def, int number);
// The text of a new definition: a commented template naming three boards.
std::string LeagueDefTemplate(int id, const std::string& name);
// True when a league is defined in the current game folder.
bool LeagueDefined();
// Reads and parses the definition of the current game folder; false with a
// reason when it is missing or malformed.
bool LoadLeagueDef(LeagueDef& def, std::string& why);
// Reads the key; false with a reason when it is missing, malformed, or
// readable by anyone but its owner.
bool LoadLeagueKey(uint8_t key[LeagueKeySize], std::string& why);
// Writes a fresh random key, mode 0600; false with a reason when the file
// exists already or cannot be written.
bool MakeLeagueKey(std::string& why);

// ---------------------------------------------------------------- Packet.cpp

struct LeagueEntry {
    std::string Alias;    // at most 20 characters
    std::string Ship;     // at most 20 characters
    double Wealth = 0;    // gold on board plus gold buried
};

struct LeagueChampion {
    int Year = 0;         // 0: no champion
    int Month = 0;
    std::string Alias;
    double Score = 0;
};

// One board's snapshot: what a packet says once opened.
struct LeaguePacket {
    int LeagueId = 0;
    int From = 0;
    uint64_t Seq = 0;
    ClockTime Made;       // the sending board's clock (year to minute)
    LeagueChampion Champion;
    std::vector<LeagueEntry> Top;      // best first, at most LeagueTopN
    std::vector<std::string> News;     // oldest first, at most LeagueNewsLines
};

// The body (everything before the tag).
std::string EncodePacketBody(const LeaguePacket& p);
// Parses and checks a body; texts come out with every byte outside 32-126
// shown as '?'. False with a reason when a field is out of range, the body
// is cut short or has bytes left over. Without news, it stops after the
// standings and leaves the news unread (and unchecked).
bool DecodePacketBody(const std::string& body, LeaguePacket& p, std::string& why, bool news = true);
// Body plus tag.
std::string SealPacket(const std::string& body, const uint8_t key[LeagueKeySize]);
// Checks the size and the tag; on success body holds the bytes before it.
bool OpenPacket(const std::string& file, const uint8_t key[LeagueKeySize], std::string& body,
                std::string& why);
// The file name of a packet: league, sending board and sequence number.
std::string PacketFileName(int leagueId, int from, uint64_t seq);
// Whether a name in an inbox is a packet file to read (not hidden, the
// packet extension); the mailer's partial files do not count.
bool IsPacketFileName(const std::string& name);

// ----------------------------------------------------------------- State.cpp

struct ConsumedFile {
    std::string Path;
    FileId Id;
};

struct LeagueState {
    uint64_t OwnSeq = 0;
    // The newest accepted body of every board, by board number.
    std::map<int, std::string> Bodies;
    std::map<int, uint64_t> Seqs;
    std::vector<ConsumedFile> Consumed;
};

std::string EncodeLeagueState(const LeagueState& s);
bool DecodeLeagueState(const std::string& data, LeagueState& s, std::string& why);
// Reads SKAVLEAG.DAT (an empty state when missing); a file that does not
// parse ends the program as a run-time error.
void ReadLeagueState(LeagueState& s);
void WriteLeagueState(const LeagueState& s);

// What the screens show, from one read of the state.
struct LeagueStanding {
    LeagueEntry Entry;
    int Board = 0;
};
struct LeagueView {
    std::vector<LeagueStanding> Top;                             // best first
    std::vector<std::pair<int, std::vector<std::string>>> News;  // by board
    LeagueChampion Champion;                                     // the latest month's best
    int ChampionBoard = 0;
};
// The league's top ten and the champion of the latest month any board
// reports; with news, also the news of every board but exceptBoard. A body
// that does not read is left out.
void MakeLeagueView(const LeagueState& s, int exceptBoard, LeagueView& v, bool news = true);

// -------------------------------------------------------------- Exchange.cpp

// What an import did, for the command's report and the tests.
struct ImportResult {
    int Accepted = 0;
    int Bad = 0;
};

// The snapshot of this game folder: top ten of the roster, the ship's log,
// the champion banner (for the month before the one SKAV.DAY is in).
void MakeSnapshot(const LeagueDef& def, LeaguePacket& p);
// Exports a packet to every other board; now gives the time stamp and the
// lowest sequence number (seconds since 1970), so that a state file lost
// and begun afresh still sends numbers above the old ones. Returns the
// sequence number used.
uint64_t LeagueExport(const LeagueDef& def, const uint8_t key[LeagueKeySize], const ClockTime& now,
                      uint64_t nowSeconds);
// Imports every packet waiting in the inboxes; stamp heads each error line.
ImportResult LeagueImport(const LeagueDef& def, const uint8_t key[LeagueKeySize],
                          const std::string& stamp);
