// Helpers for the game's unit tests that talk to a caller: a remote caller
// on the fake line, and keys handed over only when the game waits for one.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>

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
