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
    // Blocks: characters written since the last block went out (counted for
    // the local screen; the line counts its own queue), and whether the
    // first character after DoorSetHotKeys or a key read is still to come:
    // the input is looked at right after it, so a key typed ahead stops a
    // text at once.
    int LocalGathered = 0;
    bool CheckDue = false;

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
// One character to the caller, queued for the next block.
void DoorLineSend(uint8_t ch);
// Hands what the line has queued to the kernel and, unless output is
// buffered, waits until the line has passed it on.
void DoorSendBlock();
// Called by the writers after each character they sent. Outside an escape
// sequence a full block goes out, and then, when hotKeys is set and hot keys
// are on, the input is looked at; it is also looked at (without a write)
// after the first character following DoorSetHotKeys or a key read. True when
// a hot key broke the output off.
bool DoorBlockEnd(uint8_t ch, bool hotKeys);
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
// Ends the program with exit code 5 for a drop file named on the command
// line that is not there; the exit report names it.
[[noreturn]] void DoorMissingDropFile(const std::string& file);
// Forgets a reported drop-file fault (DoorInit).
void DoorClearDropFault();
