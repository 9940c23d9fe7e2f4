#pragma once

// CPU time of a process tree, per process and per thread, read from /proc:
// each thread's run time in nanoseconds (schedstat), so that a figure of a
// few per cent over some seconds is not lost in the clock ticks of stat.

#include "ProcessTree.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace velorix::bench {

struct ThreadKey
{
    int pid;
    int tid;
    friend bool operator==(const ThreadKey &a, const ThreadKey &b) { return a.pid == b.pid && a.tid == b.tid; }
};

inline size_t qHash(const ThreadKey &key, size_t seed = 0)
{
    return ::qHash((quint64(quint32(key.pid)) << 32) | quint32(key.tid), seed);
}

struct ThreadSample
{
    QByteArray process;   // "host" or Chromium's process type
    QByteArray thread;    // the thread's name
    qint64 ns = 0;
};

// A short name for a process of the tree: "host" for the root, else the
// value of its --type= switch ("renderer", "gpu-process", "utility", ...).
inline QByteArray processKind(const Process &p, int root)
{
    if (p.pid == root)
        return "host";
    const QList<QByteArray> args = p.commandLine.split('\0');
    for (const QByteArray &arg : args) {
        if (arg.startsWith("--type="))
            return arg.mid(7);
    }
    const QByteArray first = args.value(0);
    return first.mid(first.lastIndexOf('/') + 1);
}

// Every thread of `root` and its descendants now.
inline QHash<ThreadKey, ThreadSample> sampleThreads(int root)
{
    const QList<Process> tree = processTree(root);
    QHash<ThreadKey, ThreadSample> samples;
    for (const Process &p : tree) {
        const QByteArray kind = processKind(p, root);
        const QString taskDir = QStringLiteral("/proc/%1/task").arg(p.pid);
        for (const QString &entry : QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile schedstat(taskDir + QLatin1Char('/') + entry + QStringLiteral("/schedstat"));
            QFile comm(taskDir + QLatin1Char('/') + entry + QStringLiteral("/comm"));
            if (!schedstat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
                continue;
            ThreadSample sample;
            sample.process = kind;
            sample.thread = comm.readAll().trimmed();
            sample.ns = schedstat.readAll().split(' ').value(0).toLongLong();
            samples.insert({p.pid, entry.toInt()}, sample);
        }
    }
    return samples;
}

struct CpuFigures
{
    double totalPercent = 0;   // of one core, the whole tree
    // Per process kind and per "kind/thread", per cent of one core, largest first.
    QList<QPair<QByteArray, double>> processes;
    QList<QPair<QByteArray, double>> threads;
};

// The CPU the tree used between two samples taken `ms` apart. Threads that
// came or went in between count with what they have at the sample they are in.
inline CpuFigures cpuBetween(const QHash<ThreadKey, ThreadSample> &before,
                             const QHash<ThreadKey, ThreadSample> &after, qint64 ms)
{
    QHash<QByteArray, qint64> byProcess;
    QHash<QByteArray, qint64> byThread;
    qint64 total = 0;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const qint64 start = before.contains(it.key()) ? before.value(it.key()).ns : 0;
        const qint64 used = qMax<qint64>(0, it.value().ns - start);
        total += used;
        byProcess[it.value().process] += used;
        byThread[it.value().process + '/' + it.value().thread] += used;
    }
    const auto percent = [ms](qint64 ns) { return ms > 0 ? 100.0 * double(ns) / (double(ms) * 1e6) : 0.0; };
    CpuFigures figures;
    figures.totalPercent = percent(total);
    for (auto it = byProcess.constBegin(); it != byProcess.constEnd(); ++it)
        figures.processes.append({it.key(), percent(it.value())});
    for (auto it = byThread.constBegin(); it != byThread.constEnd(); ++it)
        figures.threads.append({it.key(), percent(it.value())});
    const auto larger = [](const auto &a, const auto &b) { return a.second > b.second; };
    std::sort(figures.processes.begin(), figures.processes.end(), larger);
    std::sort(figures.threads.begin(), figures.threads.end(), larger);
    return figures;
}

// PSS of `root` and its descendants, in MB, and the number of processes.
inline double treePssMb(int root, int *count = nullptr)
{
    const QList<Process> tree = processTree(root);
    qint64 kb = 0;
    for (const Process &p : tree)
        kb += pssKb(p.pid);
    if (count)
        *count = int(tree.size());
    return kb / 1024.0;
}

} // namespace velorix::bench
