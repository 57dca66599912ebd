// Private to the Linux devices: what the line, the console, the wait and the
// child program need to know of each other, and the hooks the unit tests use
// to start a device afresh.
#pragma once

#include <cstdint>

#include <poll.h>

// ----------------------------------------------------------------- Line.cpp

// Descriptor the line is read from, or -1 when no line is open or the line
// has hung up (so a wait leaves it out).
int LineWaitFd();
// A received character waits in the look-ahead.
bool LineHasByte();
// The other end has gone: the carrier is lost for good.
void LineMarkHungUp();
// Closes the line, putting a tty back the way it was found.
void LineClose();

// -------------------------------------------------------------- Console.cpp

// Descriptor the local keyboard is read from, or -1 when there is no
// keyboard (the line uses the standard streams, or standard input ended).
int ConsoleWaitFd();
// A decoded key waits in the queue.
bool ConsoleHasKey();
// Descriptor of the screen while output is owed to it (a wait watches it for
// room and then flushes), or -1.
int ConsoleOutWaitFd();
// Standard input has hung up: stop reading it.
void ConsoleKeyboardGone();
// Hands the terminal to a child program as it was found, and takes it back.
void ConsoleSuspend();
void ConsoleResume();

// Decodes the first key in buf[0..len): plain bytes are keys as they are; an
// escape sequence of a known key gives 0 and the PC scan code. Returns the
// number of bytes used and puts one or two codes in keys[0..count). Returns
// 0 when buf holds only the start of a sequence that more bytes could
// complete, unless final is set: then an unfinished or unknown sequence
// gives its ESC as the key 27 and the bytes after it follow as plain keys.
int DecodeKey(const uint8_t* buf, int len, bool final, uint8_t keys[2], int& count);

// ----------------------------------------------------------------- Wait.cpp

// poll() on fds for at most timeoutMs (-1: no limit) that a hang-up signal
// always ends, even one that arrived just before the call: then it returns
// at once. Returns as poll does (-1 with EINTR for a signal).
int PollUnlessHangup(pollfd* fds, int count, int timeoutMs);
