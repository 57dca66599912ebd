// Helpers for the game's unit tests that talk to a caller: a remote caller
// on the fake line, keys handed over only when the game waits for one, what
// the line received, and the random source scripted.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game_fixture.h"

// Keys the caller types, one chunk each time the game waits for input. A
// key waiting on the line while the game writes would be taken by the
// hot-key check, so each chunk arrives only when asked for.
struct KeyScript {
    std::deque<std::string> Chunks;
    bool Overrun = false;   // the game waited once more than scripted
};

inline KeyScript Script;

inline void ScriptKeys(std::initializer_list<std::string> chunks)
{
    Script = KeyScript{};
    for (const std::string& c : chunks)
        Script.Chunks.push_back(c);
    Fake.OnWait = [] {
        if (!Fake.LineIn.empty())
            return;
        if (Script.Chunks.empty()) {
            Script.Overrun = true;   // Enter, so that the game can go on
            FakeTypeLine("\r");
            return;
        }
        FakeTypeLine(Script.Chunks.front());
        Script.Chunks.pop_front();
    };
}

// What the line had received each time the game waited for a key with none
// typed: what the caller saw then.
inline std::vector<std::string> Pauses;

// ScriptKeys, and what the line had received at each of those waits kept in
// Pauses.
inline void Keys(std::initializer_list<std::string> chunks)
{
    ScriptKeys(chunks);
    Pauses.clear();
    std::function<void()> feed = Fake.OnWait;
    Fake.OnWait = [feed] {
        if (Fake.LineIn.empty())
            Pauses.push_back(Fake.LineOut);
        feed();
    };
}

// Every key scripted was asked for, and no more.
inline void ExpectKeysUsed()
{
    EXPECT_FALSE(Script.Overrun) << "the game waited for a key more often than scripted";
    EXPECT_TRUE(Script.Chunks.empty()) << "the game waited for a key less often than scripted";
}

// A remote caller, ANSI (graphics 1) or line mode (0), with a page length of
// 20 and the first minute already counted; the game state fresh.
inline void StartCaller(uint8_t graphics)
{
    FakeReset();
    DoorInit();
    Door.LocalMode = false;
    Door.GraphicsMode = graphics;
    Door.MinutesLeft = 60;
    Door.PageLength = 20;
    DoorCheckTime();
    ResetGame();
    Fake.LineOut.clear();
    Fake.Screen.clear();
}

// ------------------------------------------------------- what the line received

// What the caller's line received, without colour sequences.
inline std::string Plain(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
            size_t j = s.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 2);
            if (j != std::string::npos && s[j] == 'm') {
                i = j;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The cursor sent to (row, col).
inline std::string Place(int row, int col)
{
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// The text was written from (row, col) in colour fg on background 3.
inline bool ShownIn(int row, int col, uint8_t fg, const std::string& text)
{
    return Fake.LineOut.find(Place(row, col) + AnsiColour(3, fg, 0) + text) != std::string::npos;
}

// The press-return pause of line mode as the line receives it: the prompt,
// rubbed out again, and a line end.
inline std::string PauseText()
{
    std::string rubOut;
    for (int i = 0; i < 27; i++)
        rubOut += "\b \b";
    return "Press <RETURN> to continue." + rubOut + "\r\n";
}

// The lines of SKAV.LOG; none when there is no log.
inline std::vector<std::string> LogLines()
{
    std::vector<std::string> lines;
    if (FileExists("SKAV.LOG"))
        ReadTextFile("SKAV.LOG", lines);
    return lines;
}

// ------------------------------------------------------- scripted draws

inline std::deque<int> Draws;     // the values Random hands out, in order
inline std::vector<int> Asked;    // the n of every Random(n) the game called

inline int ScriptedRandom(int n)
{
    Asked.push_back(n);
    if (Draws.empty()) {
        ADD_FAILURE() << "unscripted draw Random(" << n << ")";
        return 0;
    }
    int v = Draws.front();
    Draws.pop_front();
    EXPECT_LT(v, n) << "scripted draw out of range for Random(" << n << ")";
    return v;
}

// Random hands out these draws, in order, and nothing has been asked yet.
inline void ScriptDraws(const std::vector<int>& draws)
{
    Draws.assign(draws.begin(), draws.end());
    Asked.clear();
    SetRandomSource(ScriptedRandom);
}
