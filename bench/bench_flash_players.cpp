// Opening further Flash players while one already plays, as viewer windows
// do: the time from a control's creation to its movie's first frame (the
// movie announces it with an fscommand from frame 1), and the memory (PSS)
// of the whole process tree (host, browser, renderer, GPU and utility
// processes) with 0 to 5 further players open and after closing them all.
// Each way of running goes in a child process of its own, since Chromium's
// switches are read once per process:
//   cold    every player starts its own engine page
//   spare   a started page waits for the next player
//   shared  spare, and the pages share one renderer process
//           (EngineSetup::shareEngineProcess())
// Needs a display: run it under scripts/with-xvfb.sh. Figures only, no goals
// checked here; VELORIX_BENCH_PLAYERS sets the number of timed opens (10).
//
//   scripts/with-xvfb.sh build/bench/bench_flash_players [cold|spare|shared]
#include <FlashPlayerControl.h>
#include <engine/EngineSetup.h>
#include <SwfMovies.h>
#include <Avm1Builder.h>
#include <Avm1Op.h>
#include <SwfWriter.h>

#include "ProcessTree.h"
#include "EventLoopWait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace velorix;

using velorix::TFlashPlayerControl;
namespace EngineSetup = velorix::EngineSetup;
using namespace velorix::bench;

namespace {

constexpr int kTimeoutMs = 60000;
// Time between two opens: a user opens viewers seconds apart, and the spare
// page is refilled in that time.
constexpr int kPauseMs = 4000;
// Time for the process tree to settle before memory is read.
constexpr int kSettleMs = 3000;

// Frame 1 sends fscommand(name), frame 2 goes back to frame 1: `name` comes
// once per loop of the movie, for as long as it plays.
QByteArray tickMovie(const QString &name)
{
    Avm1Builder first;
    first.getUrl(QStringLiteral("FSCommand:") + name, QString());
    Avm1Builder second;
    second.gotoFrame(0);
    second.op(Avm1Op::Play);
    SwfWriter writer = HostMovies::movieWriter();
    writer.addDoAction(first.code());
    writer.showFrame();
    writer.addDoAction(second.code());
    writer.showFrame();
    return writer.toByteArray();
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QString();
    return path;
}

// A player in a top-level window of its own, as a viewer has it. Returns the
// milliseconds until its movie's first frame, -1 on timeout.
std::unique_ptr<TFlashPlayerControl> openPlayer(const QString &movie, qint64 *ms)
{
    QElapsedTimer clock;
    clock.start();
    auto control = std::make_unique<TFlashPlayerControl>();
    bool first = false;
    QObject::connect(control.get(), &TFlashPlayerControl::OnFSCommand, control.get(),
                     [&first](const QString &command, const QString &) {
                         if (command == QLatin1String("first"))
                             first = true;
                     });
    control->resize(800, 563);
    control->show();
    control->SetMovie(movie);
    const bool ok = waitUntil([&] { return first; }, kTimeoutMs);
    *ms = ok ? clock.elapsed() : -1;
    QObject::disconnect(control.get(), &TFlashPlayerControl::OnFSCommand, nullptr, nullptr);
    return control;
}

int runMode(const QString &mode, int argc, char *argv[])
{
    const bool spare = mode != QLatin1String("cold");
    if (mode == QLatin1String("shared"))
        EngineSetup::shareEngineProcess();
    EngineSetup::registerUrlScheme();
    QApplication app(argc, argv);
    if (!velorix::installFlashEngine()) {
        std::fprintf(stderr, "no Flash engine\n");
        return 2;
    }
    TFlashPlayerControl::keepSparePage(spare);
    QTemporaryDir dir;
    const QString playerMovie = writeFile(dir, QStringLiteral("first.swf"),
                                          SwfMovies::fsCommandMovie(QStringLiteral("first"), QString()));
    const QString shellMovie = writeFile(dir, QStringLiteral("tick.swf"), tickMovie(QStringLiteral("tick")));
    const int players = qEnvironmentVariableIntValue("VELORIX_BENCH_PLAYERS") > 0
        ? qEnvironmentVariableIntValue("VELORIX_BENCH_PLAYERS") : 10;

    std::printf("== %s\n", qPrintable(mode));
    const TreeFigures bare = treeFigures();
    std::printf("no player: PSS %.0f MB, %d processes\n", bare.pssMb, bare.processCount);

    // The shell's player: plays all along and counts its frames.
    auto shell = std::make_unique<TFlashPlayerControl>();
    QList<qint64> ticks;
    QElapsedTimer since;
    since.start();
    QObject::connect(shell.get(), &TFlashPlayerControl::OnFSCommand, shell.get(),
                     [&](const QString &command, const QString &) {
                         if (command == QLatin1String("tick"))
                             ticks.append(since.elapsed());
                     });
    shell->resize(800, 595);
    shell->show();
    shell->SetMovie(shellMovie);
    if (!waitUntil([&] { return ticks.size() >= 3; }, kTimeoutMs)) {
        std::fprintf(stderr, "the shell movie does not play\n");
        return 1;
    }
    wait(kPauseMs);

    // The longest pause of the shell's movie between `from` and `to`.
    const auto longestPause = [&](qint64 from, qint64 to) {
        qint64 longest = 0;
        qint64 last = from;
        for (qint64 t : ticks) {
            if (t < from || t > to)
                continue;
            longest = std::max(longest, t - last);
            last = t;
        }
        return std::max(longest, to - last);
    };

    std::vector<qint64> times;
    for (int i = 0; i < players; ++i) {
        if (spare)
            waitUntil([] { return TFlashPlayerControl::isSparePageReady(); }, 20000);
        const qint64 from = since.elapsed();
        qint64 ms = -1;
        auto player = openPlayer(playerMovie, &ms);
        const qint64 pause = longestPause(from, since.elapsed());
        std::printf("open %d: %lld ms (shell movie's longest pause %lld ms)\n", i + 1, (long long)ms,
                    (long long)pause);
        std::fflush(stdout);
        times.push_back(ms);
        player.reset();
        wait(kPauseMs);
    }
    std::vector<qint64> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.size() % 2 ? sorted[sorted.size() / 2]
                                            : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2.0;
    std::printf("open median of %d: %.0f ms\n", players, median);

    wait(kSettleMs);
    const TreeFigures base = treeFigures();
    printFigures("shell player only", base);
    std::vector<std::unique_ptr<TFlashPlayerControl>> open;
    for (int i = 1; i <= 5; ++i) {
        qint64 ms = -1;
        if (spare)
            waitUntil([] { return TFlashPlayerControl::isSparePageReady(); }, 20000);
        open.push_back(openPlayer(playerMovie, &ms));
        wait(kSettleMs);
        const TreeFigures now = treeFigures();
        std::printf("%d more players: PSS %.0f MB (+%.0f MB each; host process %.0f MB), %d processes, "
                    "%d renderers\n", i, now.pssMb, (now.pssMb - base.pssMb) / i, now.hostMb, now.processCount,
                    now.renderers);
        std::fflush(stdout);
    }
    open.clear();
    wait(kSettleMs);
    const TreeFigures closed = treeFigures();
    printFigures("all closed", closed);
    std::printf("all closed against the shell player only: %+.0f MB\n", closed.pssMb - base.pssMb);
    TFlashPlayerControl::keepSparePage(false);
    wait(kSettleMs);
    printFigures("spare freed", treeFigures());
    // What the host's allocator keeps of what it freed, returned to the system.
    malloc_trim(0);
    wait(500);
    printFigures("after malloc_trim", treeFigures());
    shell.reset();
    wait(500);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const QStringList modes{QStringLiteral("cold"), QStringLiteral("spare"), QStringLiteral("shared")};
    if (argc > 1 && modes.contains(QString::fromLocal8Bit(argv[1])))
        return runMode(QString::fromLocal8Bit(argv[1]), argc, argv);
    int status = 0;
    for (const QString &mode : modes) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]), {mode});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            status = 1;
    }
    return status;
}
