#pragma once

// Waiting in the benchmarks that drive windows: the event loop keeps running
// so that pages, players and timers go on while the benchmark waits.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace velorix::bench {

/// Runs the event loop for `ms` milliseconds.
inline void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Runs the event loop until `done` holds, looking every `stepMs`; false
/// when `timeoutMs` passed first.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs, int stepMs = 5)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        wait(stepMs);
    }
    return true;
}

} // namespace velorix::bench
