#pragma once

// The memory of this process and everything it started (browser, renderer,
// GPU and utility processes of the Flash engine), read from /proc.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

namespace velorix::bench {

struct Process
{
    int pid;
    int parent;
    QByteArray commandLine;
};

inline QList<Process> processes()
{
    QList<Process> list;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name in parentheses may hold spaces; fields follow it.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        cmdline.open(QIODevice::ReadOnly);
        list.append({pid, fields.at(1).toInt(), cmdline.readAll()});
    }
    return list;
}

// Process `root` (by default this one) and all its descendants.
inline QList<Process> processTree(int root = int(getpid()))
{
    const QList<Process> all = processes();
    QList<Process> tree;
    QList<int> parents{root};
    for (const Process &p : all) {
        if (p.pid == root)
            tree.append(p);
    }
    while (!parents.isEmpty()) {
        const int parent = parents.takeFirst();
        for (const Process &p : all) {
            if (p.parent == parent) {
                tree.append(p);
                parents.append(p.pid);
            }
        }
    }
    return tree;
}

inline qint64 pssKb(int pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

struct TreeFigures
{
    double pssMb = 0;
    double hostMb = 0;   // this process alone: browser side, GPU thread
    int processCount = 0;
    int renderers = 0;
};

inline TreeFigures treeFigures()
{
    TreeFigures figures;
    const QList<Process> tree = processTree();
    QList<int> zygotes;
    for (const Process &p : tree) {
        if (p.commandLine.contains("--type=zygote"))
            zygotes.append(p.pid);
    }
    qint64 kb = 0;
    for (const Process &p : tree) {
        const qint64 pss = pssKb(p.pid);
        kb += pss;
        if (p.pid == getpid())
            figures.hostMb = pss / 1024.0;
        ++figures.processCount;
        // Renderers are forked by a zygote and keep its command line.
        if (zygotes.contains(p.parent) || p.commandLine.contains("--type=renderer"))
            ++figures.renderers;
    }
    figures.pssMb = kb / 1024.0;
    return figures;
}

inline void printFigures(const char *what, const TreeFigures &f)
{
    std::printf("%s: PSS %.0f MB (host process %.0f MB), %d processes, %d renderers\n", what, f.pssMb, f.hostMb,
                f.processCount, f.renderers);
}

} // namespace velorix::bench
