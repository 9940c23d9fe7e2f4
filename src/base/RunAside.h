#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <memory>

namespace velorix {

/// Runs `work` on a thread of its own while this thread goes on with its
/// events (those `flags` let through), and returns what `work` returned.
/// For slow steps of the GUI thread: the windows keep painting meanwhile.
/// Without an application object there are no events to keep: `work` runs
/// here.
template <typename Work>
auto runAside(Work work, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) -> decltype(work())
{
    if (!QCoreApplication::instance())
        return work();
    decltype(work()) result{};
    std::unique_ptr<QThread> worker(QThread::create([&] { result = work(); }));
    QEventLoop waiting;
    QObject::connect(worker.get(), &QThread::finished, &waiting, &QEventLoop::quit);
    worker->start();
    waiting.exec(flags);
    worker->wait();
    return result;
}

} // namespace velorix
