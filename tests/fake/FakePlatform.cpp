// Scripted devices for unit tests; see FakePlatform.h.
#include <fcntl.h>

#include "fake/FakePlatform.h"

#include <cstdio>

// Shared state of the fake machine that every function below reads and changes; FakeReset replaces
// it wholesale, so the hooks and queues from earlier tests are dropped.
FakeWorld Fake;

void FakeReset(int hour, int minute, int second)
{
    Fake = FakeWorld{};
    // Millis counts milliseconds since midnight, e.g. 10:00:00 gives (36000 + 0 + 0) * 1000 =
    // 36,000,000.
    Fake.Millis = (static_cast<int64_t>(hour) * 3600 + minute * 60 + second) * 1000;
}

void FakeTypeLine(const std::string& bytes)
{
    for (char c : bytes)
        Fake.LineIn.push_back(static_cast<uint8_t>(c));
}

void FakeTypeLocal(const std::string& bytes)
{
    for (char c : bytes)
        Fake.Keys.push_back(static_cast<uint8_t>(c));
}

std::string FakeClockText()
{
    int64_t s = Fake.Millis / 1000;
    char buf[16];
    // Hours wrap modulo 24, so a clock pushed past midnight reads e.g. 25:01:01 as "01:01:01"; the
    // date fields are not advanced.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600 % 24),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return buf;
}

void ClockNow(ClockTime& t)
{
    Fake.ClockReads++;
    int64_t s = Fake.Millis / 1000;
    t.Year = Fake.Year;
    t.Month = Fake.Month;
    t.Day = Fake.Day;
    t.DayOfWeek = Fake.DayOfWeek;
    t.Hour = static_cast<int>(s / 3600 % 24);
    t.Minute = static_cast<int>(s / 60 % 60);
    t.Second = static_cast<int>(s % 60);
}

int ClockMsToNextMinute()
{
    // At 10:00:30.250 this gives 60000 - 30250 = 29750; on an exact minute it gives 60000, never
    // 0.
    return static_cast<int>(60000 - Fake.Millis % 60000);
}

void DelayMs(int ms)
{
    // Queued output is flushed before time moves, so it counts as written before the delay.
    LineFlush();
    Fake.Millis += ms;
}

bool LineOpen(int)
{
    Fake.LineOpened = true;
    return true;
}

bool LineOpenOrStdio(int)
{
    Fake.LineOpened = true;
    Fake.LineStdioDefault = true;
    return true;
}

// The descriptor must be open in the test process, as the real line needs.
bool LineOpenFd(int fd)
{
    // F_GETFL fails for a descriptor that is not open, which is how a closed handle is refused.
    if (fd < 0 || fcntl(fd, F_GETFL) < 0)
        return false;
    Fake.LineOpened = true;
    Fake.LineDescriptor = fd;
    return true;
}

bool LineIsStdio() { return false; }
void LineSend(uint8_t ch)
{
    Fake.LineOut += static_cast<char>(ch);
    Fake.LineQueuedBytes++;
}

size_t LineSendText(const uint8_t* text, size_t len, size_t fullAt)
{
    size_t taken = 0;
    if (len == 0)
        return 0;
    // The do-while sends at least one byte even when the queue already holds fullAt or more; e.g.
    // 4094 queued, fullAt 4096, len 10 sends 2 and returns 2.
    do
        LineSend(text[taken++]);
    while (taken < len && Fake.LineQueuedBytes < fullAt);
    return taken;
}

void LineFlush()
{
    // An empty queue counts no block and does not call OnFlush.
    if (Fake.LineQueuedBytes == 0)
        return;
    Fake.LineWrites++;
    Fake.LineQueuedBytes = 0;
    if (Fake.OnFlush)
        Fake.OnFlush();
}

size_t LineQueued() { return Fake.LineQueuedBytes; }
int LineBlockSize() { return Fake.LineBlock; }
void LineSetTelnet(bool on) { Fake.Telnet = on; }
void LineSetUtf8(bool on) { Fake.Utf8 = on; }
void LineDrain()
{
    LineFlush();
    Fake.LineDrains++;
}

uint8_t LineReceive()
{
    if (Fake.LineIn.empty())
        return 0;
    uint8_t c = Fake.LineIn.front();
    Fake.LineIn.pop_front();
    return c;
}

// Bytes left after the carrier drops are not reported ready, though LineReceive still hands them
// out.
bool LineCharReady() { return Fake.Carrier && !Fake.LineIn.empty(); }
bool LineOutputEmpty() { return true; }
bool LineCarrier()
{
    LineFlush();
    return Fake.Carrier;
}

void ConsoleOpen() {}
void ConsoleRestore() {}

bool ConsoleWrite(uint8_t ch)
{
    Fake.Screen += static_cast<char>(ch);
    return true;
}

bool ConsoleWriteText(const uint8_t* text, size_t len)
{
    Fake.Screen.append(reinterpret_cast<const char*>(text), len);
    return true;
}

bool ConsoleFlush() { return true; }
bool ConsoleFinish() { return true; }
bool ConsoleKeyPressed() { return !Fake.Keys.empty(); }

uint8_t ConsoleReadKey()
{
    if (Fake.Keys.empty())
        return 0;
    uint8_t c = Fake.Keys.front();
    Fake.Keys.pop_front();
    return c;
}

int ConsoleRow() { return 1; }
int ConsoleColumn() { return 1; }

void WaitForInput(int timeoutMs)
{
    LineFlush();
    Fake.Waits++;
    if (Fake.OnWait)
        Fake.OnWait();
    // OnWait may queue input or drop the carrier to stop the clock jumping by the whole timeout.
    if (!Fake.LineIn.empty() || !Fake.Keys.empty() || !Fake.Carrier || Fake.Hangup)
        return;
    Fake.Millis += timeoutMs;
}

void SpeakerTone(int hz, int ms)
{
    Fake.Tones += std::to_string(hz) + "/" + std::to_string(ms) + " ";
}

bool RunChild(const std::string&) { return false; }
void InstallSignals() {}
int HangupSignal() { return Fake.Hangup; }
