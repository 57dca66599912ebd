// The door layer's own module state, shared by its source files and reset
// as a whole by DoorInit.
#pragma once

#include <cstdint>
#include <string>

#include "door/Door.h"

struct DoorState {
    // Output: the colour the screens are in, hot keys.
    DoorColour Remembered;
    bool BufferedOutput = false;
    bool HotKeysOn = false;
    KeySet HotKeys;            // {0} when off
    bool OutputAborted = false;
    bool DiscardHotKey = false;
    uint8_t PendingKey = 0;    // kept hot key, 0 = none

    // Input: the time and inactivity watch.
    int LastMinute = 0;
    bool WaitingForKey = false;
    uint8_t InactivityLimit = 5;
    uint8_t InactivityLeft = 5;
    bool ExtendedKey = false;

    // Where the text writers are in an ANSI escape sequence: a hot key is
    // looked for only between sequences, never inside one.
    uint8_t EscState = 0;

    // The line is open (remote callers only).
    bool LineReady = false;

    // EXITINFO.BBS was converted at start from RemoteAccess 0.04 or from
    // QuickBBS 2.75, and is to be put back at the end.
    bool FromRa004 = false;
    bool FromQbbs = false;

    // End of the program.
    ExitProc Report = nullptr;
};

extern DoorState DoorSt;

// One character to the local screen; a write error ends the program.
void LocalPut(uint8_t ch);
// One character to the caller: waits for the line's output to drain first
// unless output is buffered.
void DoorLineSend(uint8_t ch);
// Follows the escape sequences in a stream of characters; true while the
// character just sent leaves the stream inside a sequence.
bool InsideEscape(uint8_t ch);
// Converts an EXITINFO.BBS in an older layout to the 1.x layout, keeping a
// saved copy beside it, after putting back a saved copy a killed run left.
void ConvertOlderExitinfo(const std::string& name);
// Puts a converted EXITINFO.BBS back into the layout the BBS wrote.
void ConvertExitinfoBack();
// Resets the output and input state to its start values.
void DoorResetState();
