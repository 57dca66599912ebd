// The wall clock and the millisecond delay.
#include <cerrno>
#include <ctime>

#include <poll.h>

#include "platform/Devices.h"
#include "platform/Platform.h"

void ClockNow(ClockTime& t)
{
    // Every text written reads the clock: the local time is worked out once
    // a second.
    static time_t last = -1;
    static tm local{};
    time_t now = time(nullptr);
    if (now != last) {
        localtime_r(&now, &local);
        last = now;
    }
    t.Year = local.tm_year + 1900;
    t.Month = local.tm_mon + 1;
    t.Day = local.tm_mday;
    t.DayOfWeek = local.tm_wday;
    t.Hour = local.tm_hour;
    t.Minute = local.tm_min;
    t.Second = local.tm_sec;
}

int ClockMsToNextMinute()
{
    // Time zones differ from UTC by whole minutes, so the minute turns over
    // at the same instant in local time.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    long intoMinute = static_cast<long>(ts.tv_sec % 60) * 1000 + ts.tv_nsec / 1000000;
    long left = 60000 - intoMinute;
    return static_cast<int>(left < 1 ? 1 : left);
}

void DelayMs(int ms)
{
    bool lost = LineLost();
    LineFlush();
    ConsoleFlush();
    // A hang-up signal or a hang-up of the line (a failed write of what was
    // queued included) ends the delay early; the door layer notices either
    // at its next time check. Input on the line does not: what the caller
    // types waits for the next key read. Other signals only interrupt the
    // delay.
    if (ms <= 0 || (LineLost() && !lost))
        return;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    int left = ms;
    for (;;) {
        pollfd line{LineWaitFd(), POLLRDHUP, 0};
        int r = PollUnlessHangup(&line, line.fd >= 0 ? 1 : 0, left);
        if (r > 0) {
            LineMarkHungUp();
            return;
        }
        if (r == 0 || errno != EINTR || HangupSignal() != 0)
            return;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long spent = static_cast<long>(now.tv_sec - start.tv_sec) * 1000 +
                     (now.tv_nsec - start.tv_nsec) / 1000000;
        if (spent >= ms)
            return;
        left = ms - static_cast<int>(spent);
    }
}
