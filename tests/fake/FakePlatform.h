// Scripted stand-ins for the line, console, clock and speaker, for unit
// tests of the door layer and the game. Time only moves when the program
// waits or sleeps: a key wait with nothing queued jumps the clock to its
// timeout, so minutes of inactivity pass in no real time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/Platform.h"

struct FakeWorld {
    // Clock: seconds since midnight of the fake date, and the date.
    int Year = 2026, Month = 12, Day = 12, DayOfWeek = 6;
    int64_t Millis = 10 * 3600 * 1000;   // 10:00:00.000

    // Line.
    bool LineOpened = false;
    int LineDescriptor = -1;   // the descriptor LineOpenFd was given
    bool LineStdioDefault = false;  // opened by LineOpenOrStdio
    bool Carrier = true;
    std::deque<uint8_t> LineIn;
    // Everything handed to the line, in order; the last LineQueuedBytes of
    // it are still queued. LineWrites counts the blocks handed to the kernel.
    std::string LineOut;
    size_t LineQueuedBytes = 0;
    int LineWrites = 0;
    int LineBlock = 4096;
    bool Telnet = false;
    bool Utf8 = false;
    int LineDrains = 0;
    // Called when a block is handed to the kernel, after LineWrites counts it.
    std::function<void()> OnFlush;

    // Clock readings taken (ClockNow).
    int ClockReads = 0;

    // Console.
    std::deque<uint8_t> Keys;
    std::string Screen;

    // Speaker: (hz, ms) pairs as text "hz/ms ".
    std::string Tones;

    int Hangup = 0;
    // Called at the start of every wait with the fake time; may queue keys,
    // drop the carrier or raise a hang-up.
    std::function<void()> OnWait;
    int Waits = 0;
};

extern FakeWorld Fake;

// Resets the fake machine and sets the clock to hh:mm:ss.
void FakeReset(int hour = 10, int minute = 0, int second = 0);
void FakeTypeLine(const std::string& bytes);
void FakeTypeLocal(const std::string& bytes);
// Current fake time as "hh:mm:ss".
std::string FakeClockText();
