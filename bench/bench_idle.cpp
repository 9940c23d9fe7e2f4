// A host at rest: the CPU (per cent of one core) and the memory (PSS) of the
// whole process tree, host and engine processes, summed from /proc over a
// window after the tree has settled, per process and per thread:
//   still     the host on a course shell of one frame that stops
//   demo      the host on the demo course shell, its login screen
//   viewers   a shell player and three viewer players behind it, all still,
//             engine set up as the host sets it up
//   animated  one player on a movie whose square moves every frame, at 24
//             frames a second; its frames per second are counted from the
//             movie's own fscommands, one a frame
// Needs a display: run it under scripts/with-xvfb.sh. VELORIX_IDLE_SETTLE_S
// (15) and VELORIX_IDLE_WINDOW_S (20) set the two times.
//
//   scripts/with-xvfb.sh build/bench/bench_idle [still|demo|viewers|animated]...
#include "ProcessCpu.h"
#include "EventLoopWait.h"
#include "Settings.h"

#include <Avm1Builder.h>
#include <Avm1Op.h>
#include <FlashPlayerControl.h>
#include <engine/EngineSetup.h>
#include <HostMovies.h>
#include <StoreConfig.h>
#include <SwfMovies.h>
#include <SwfWriter.h>
#include <uTables.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace velorix;
using namespace velorix::bench;

namespace {

// Shared timeout for every wait on a first sign of life: a player's first fscommand in the child,
// and the start marker in measure().
constexpr int kStartTimeoutMs = 60000;
// CPU ceilings in per cent of one core that measure() marks as met or NOT met. The child modes
// pass 0 instead, so they print no verdict.
constexpr double kStillGoal = 2.0;
constexpr double kDemoGoal = 5.0;
// Only printed beside the measured frame rate for comparison; nothing here sets the movie's rate
// from it.
constexpr int kAnimatedRate = 24;
// main treats exactly two arguments beginning with this as a request to run players in this
// process. runChildMode starts the bench's own executable with it.
const char *const kChildMode = "--child";

// qEnvironmentVariableIntValue gives 0 for an unset or non-numeric variable, so those cases, like
// zero and negatives, fall back. For example, VELORIX_IDLE_SETTLE_S=abc gives 15.
int seconds(const char *name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

// Returns false if the file cannot be opened for writing or if fewer bytes were written than
// given.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// _root.<method>(args...), its result dropped.
void callRootMethod(Avm1Builder &a, const QString &method, const QVector<double> &args)
{
    // Each argument becomes an AVM1 number value, kept in order.
    QVector<Avm1Value> values;
    for (double value : args)
        values.append(Avm1Value::number(value));
    a.callMethod(QStringLiteral("_root"), method, values);
}

// Draws a 100-pixel square at `x` with the drawing API, replacing the last.
void drawSquare(Avm1Builder &a, double x)
{
    // Clearing first makes each frame's square replace the previous one instead of stacking fills.
    callRootMethod(a, QStringLiteral("clear"), {});
    callRootMethod(a, QStringLiteral("beginFill"), {0x3366cc});
    // The square spans x to x+100 across and 100 to 200 down. With x = 100 and x = 300 the two
    // positions never overlap, so every frame changes pixels.
    callRootMethod(a, QStringLiteral("moveTo"), {x, 100});
    callRootMethod(a, QStringLiteral("lineTo"), {x + 100, 100});
    callRootMethod(a, QStringLiteral("lineTo"), {x + 100, 200});
    callRootMethod(a, QStringLiteral("lineTo"), {x, 200});
    callRootMethod(a, QStringLiteral("endFill"), {});
}

// A square that moves every frame: frame 1 draws it on the left, frame 2 on
// the right, each sends fscommand(name), and the movie loops by itself.
QByteArray movingMovie(const QString &name)
{
    SwfWriter writer = HostMovies::movieWriter();
    for (const double x : {100.0, 300.0}) {
        Avm1Builder frame;
        drawSquare(frame, x);
        // A getURL target with the FSCommand: prefix is sent as an fscommand. runChild counts each
        // one as a tick.
        frame.getUrl(QStringLiteral("FSCommand:") + name, QString());
        writer.addDoAction(frame.code());
        writer.showFrame();
    }
    return writer.toByteArray();
}

// ---- the child: players in this process, as the host runs them ----

int runChild(const QString &mode, int argc, char *argv[])
{
    // URL scheme registration and engine-process sharing come before the QApplication exists; the
    // spare page, rendering choice and engine install come after it.
    EngineSetup::registerUrlScheme();
    EngineSetup::shareEngineProcess();
    QApplication app(argc, argv);
    TFlashPlayerControl::keepSparePage(true);
    EngineSetup::chooseRendering(EngineSetup::Rendering::Automatic);
    // Exit code 2 means no engine. The parent then sees the child end without printing "ready" and
    // reports its output.
    if (!installFlashEngine()) {
        std::fprintf(stderr, "no Flash engine\n");
        return 2;
    }
    // The directory lives until runChild returns, after app.exec() ends, so both movie files exist
    // for as long as the players run.
    QTemporaryDir dir;
    const QString still = dir.filePath(QStringLiteral("still.swf"));
    const QString ticking = dir.filePath(QStringLiteral("tick.swf"));
    if (!writeFile(still, SwfMovies::fsCommandMovie(QStringLiteral("first"), QString()))
        || !writeFile(ticking, movingMovie(QStringLiteral("tick"))))
        return 1;

    // The players are owned here for the whole event loop. The fscommand handlers capture firsts
    // and ticks by reference, which stays valid because both outlive app.exec().
    std::vector<std::unique_ptr<TFlashPlayerControl>> players;
    int firsts = 0;
    qint64 ticks = 0;
    // Each control adds to the shared counters: "first" comes from the still movie and "tick" from
    // the moving one.
    const auto open = [&](const QString &movie, bool maximised) {
        auto control = std::make_unique<TFlashPlayerControl>();
        QObject::connect(control.get(), &TFlashPlayerControl::OnFSCommand, control.get(),
                         [&](const QString &command, const QString &) {
                             if (command == QLatin1String("first"))
                                 ++firsts;
                             else if (command == QLatin1String("tick"))
                                 ++ticks;
                         });
        if (maximised)
            control->showMaximized();
        else
            control->resize(800, 563), control->show();
        control->SetMovie(movie);
        players.push_back(std::move(control));
    };

    if (mode == QLatin1String("animated")) {
        open(ticking, false);
        // The first tick shows the moving movie is playing before the parent is told "ready".
        if (!waitUntil([&] { return ticks > 0; }, kStartTimeoutMs))
            return 1;
    } else {
        // The viewers open first, then the shell comes to the front over them.
        for (int i = 0; i < 3; ++i) {
            open(still, false);
            // Waiting for firsts to reach i + 1 ties each count to the player just opened. The 2 s
            // pause spaces out the viewers' starts.
            if (!waitUntil([&] { return firsts == i + 1; }, kStartTimeoutMs))
                return 1;
            wait(2000);
        }
        open(still, true);
        // The fourth "first" can only come from the maximised shell player.
        if (!waitUntil([&] { return firsts == 4; }, kStartTimeoutMs))
            return 1;
        // The shell is opened last, so it is raised and activated to sit over the three viewers.
        players.back()->raise();
        players.back()->activateWindow();
    }
    // The parent's measure() waits for this marker on stdout. Flushing pushes it through the pipe
    // at once instead of leaving it in the stdio buffer.
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer report;
    // Every 100 ms the child prints the running total, never a difference. The parent reads only
    // the last line, through lastTicks(). The still players always print "ticks 0".
    QObject::connect(&report, &QTimer::timeout, [&] {
        std::printf("ticks %lld\n", static_cast<long long>(ticks));
        std::fflush(stdout);
    });
    report.start(100);
    return app.exec();
}

// ---- the parent: starts a process and measures its tree ----

struct Run
{
    // Everything the child has printed accumulates in output, which waitFor, idle and lastTicks
    // all search.
    QProcess process;
    QByteArray output;

    bool waitFor(const QByteArray &marker, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        // The marker is checked before each read, so one already received returns at once. If the
        // child exits, a final check runs over what was read.
        while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
            if (output.contains(marker))
                return true;
            process.waitForReadyRead(50);
            output += process.readAll();
        }
        return output.contains(marker);
    }

    // The event loop of the child runs on; this one only reads its output.
    void idle(int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
            // Each read wait is clamped to 1–200 ms and to the time left, so the loop ends near
            // the deadline; with 130 ms left it waits 130. Reading all the time also keeps the
            // child's output pipe from filling.
            process.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(200, deadline.remainingTime()))));
            output += process.readAll();
        }
    }

    qint64 lastTicks() const
    {
        // The most recent "ticks N" line wins, and -1 means none has arrived yet.
        const qsizetype at = output.lastIndexOf("ticks ");
        if (at < 0)
            return -1;
        // The digits run from after the 6 characters of "ticks " to the next newline. For example,
        // "ticks 480\n" found at 10 gives mid(16, 3), which is 480.
        return output.mid(at + 6, output.indexOf('\n', at) - at - 6).toLongLong();
    }

    ~Run()
    {
        // A child still running when the Run is destroyed, for example after a failed wait, is
        // killed and given up to 10 s to end.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
};

QProcessEnvironment environment(const QString &tempDir, const QString &configDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each run gets its own temporary and config directories, so runs share no temporary files or
    // configuration.
    env.insert(QStringLiteral("TMPDIR"), tempDir);
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), configDir);
    // This turns on the velorix.command debug category. runHost searches the merged output for
    // "fscommand ready" or "fscommand".
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velorix.command.debug=true"));
    // The WebEngine sandbox is switched off only when running as root and only if the caller has
    // not set the variable already.
    if (!env.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")) && geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    return env;
}

bool measure(const QString &name, Run &run, const QByteArray &marker, double goal)
{
    const int settleS = seconds("VELORIX_IDLE_SETTLE_S", 15);
    const int windowS = seconds("VELORIX_IDLE_WINDOW_S", 20);
    if (!run.waitFor(marker, kStartTimeoutMs)) {
        std::fprintf(stderr, "%s: no '%s':\n%s\n", qPrintable(name), marker.constData(),
                     run.output.right(2000).constData());
        return false;
    }
    // Settling comes before any sample, so startup work is left out of the figures.
    run.idle(settleS * 1000);
    // Threads, CPU and PSS are all gathered for the tree below this process id.
    const int root = int(run.process.processId());
    // Ticks are read just before the window opens. Ticks gained over ms then give the frame rate;
    // 480 over 20000 ms is 24.0.
    const qint64 ticksBefore = run.lastTicks();
    QElapsedTimer clock;
    clock.start();
    const auto before = sampleThreads(root);
    run.idle(windowS * 1000);
    const auto after = sampleThreads(root);
    const qint64 ms = clock.elapsed();
    const qint64 ticksAfter = run.lastTicks();
    // If the process ended, the second sample does not cover the tree that was sampled first, so
    // the result is discarded and the exit code and recent output are shown.
    if (run.process.state() == QProcess::NotRunning) {
        std::fprintf(stderr, "%s: the process ended during the measurement (exit %d):\n%s\n", qPrintable(name),
                     run.process.exitCode(), run.output.right(3000).constData());
        return false;
    }
    int count = 0;
    // PSS is taken once, after the window, and count receives the number of processes summed.
    const double pss = treePssMb(root, &count);
    const CpuFigures cpu = cpuBetween(before, after, ms);

    std::printf("\n== %s (%d s settled, %lld ms measured)\n", qPrintable(name), settleS,
                static_cast<long long>(ms));
    std::printf("CPU %.2f %% of one core, PSS %.0f MB over %d processes", cpu.totalPercent, pss, count);
    if (goal > 0)
        std::printf("; goal <= %.0f %%: %s", goal, cpu.totalPercent <= goal ? "met" : "NOT met");
    std::printf("\n  per process:");
    for (const auto &p : cpu.processes)
        std::printf(" %s %.2f;", p.first.constData(), p.second);
    std::printf("\n  threads above 0.05 %%:\n");
    for (const auto &t : cpu.threads) {
        // Threads below 0.05 % are left out of the list.
        if (t.second >= 0.05)
            std::printf("    %-40s %6.2f\n", t.first.constData(), t.second);
    }
    // Host modes never print "ticks" (lastTicks is -1), and the still child modes never gain any,
    // so only a moving movie prints a frame rate.
    if (ticksBefore >= 0 && ticksAfter > ticksBefore) {
        // One fscommand a frame (see movingMovie()).
        const double fps = double(ticksAfter - ticksBefore) * 1000.0 / double(ms);
        std::printf("  frames per second: %.1f (the movie's rate %d)\n", fps, kAnimatedRate);
    }
    std::fflush(stdout);
    return true;
}

bool runHost(const QString &name, const QByteArray &shell, const QByteArray &marker, double goal)
{
    // The install directory becomes the host's working directory, holding database/, folders/ and
    // start.swf as the shell.
    QTemporaryDir install;
    QTemporaryDir temp;
    QTemporaryDir config;
    QDir(install.path()).mkpath(QStringLiteral("database"));
    QDir(install.path()).mkpath(QStringLiteral("folders"));
    if (!writeFile(install.filePath(QStringLiteral("start.swf")), shell))
        return false;
    const MemorySettings defaults;
    // The user database is created with default memory settings before the host starts, in the
    // layout StoreConfig::forAppDir gives the install directory.
    CreateUserDatabase(StoreConfig::forAppDir(install.path(), defaults));
    Run run;
    run.process.setProcessEnvironment(environment(temp.path(), config.path()));
    run.process.setWorkingDirectory(install.path());
    // Merged channels let the marker be found whether the host writes it to stdout or stderr.
    run.process.setProcessChannelMode(QProcess::MergedChannels);
    run.process.start(QStringLiteral(VELORIX_HOST_PATH), {});
    return measure(name, run, marker, goal);
}

bool runChildMode(const QString &mode)
{
    QTemporaryDir temp;
    QTemporaryDir config;
    Run run;
    run.process.setProcessEnvironment(environment(temp.path(), config.path()));
    // Only stdout is read, where the child prints "ready" and the tick lines.
    run.process.setProcessChannelMode(QProcess::SeparateChannels);
    run.process.setReadChannel(QProcess::StandardOutput);
    run.process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildMode), mode});
    return measure(mode, run, "ready", 0);
}

} // namespace

int main(int argc, char *argv[])
{
    // The child is recognised only with exactly two arguments, the first being kChildMode; then no
    // QCoreApplication is made here, because runChild builds its own QApplication.
    if (argc == 3 && qstrcmp(argv[1], kChildMode) == 0)
        return runChild(QString::fromLatin1(argv[2]), argc, argv);

    QCoreApplication app(argc, argv);
    QStringList modes = app.arguments().mid(1);
    // With no modes named, all four run in this order.
    if (modes.isEmpty())
        modes = {QStringLiteral("still"), QStringLiteral("demo"), QStringLiteral("viewers"),
                 QStringLiteral("animated")};
    std::printf("CPU in per cent of one core (%d cores here); a native player shows a still movie at 0-2 %%\n",
                int(sysconf(_SC_NPROCESSORS_ONLN)));
    bool ok = true;
    // ok &= lets every mode run even after one fails. An unknown mode, though, stops at once with
    // exit code 2.
    for (const QString &mode : modes) {
        if (mode == QLatin1String("still")) {
            ok &= runHost(QStringLiteral("still: host on a one-frame shell that stops"),
                          SwfMovies::fsCommandMovie(QStringLiteral("ready"), QString()), "fscommand ready",
                          kStillGoal);
        } else if (mode == QLatin1String("demo")) {
            // VELORIX_DEMO_SHELL_SWF is a path fixed at build time. If that file is missing, the
            // mode fails and the remaining modes still run.
            QFile demo(QStringLiteral(VELORIX_DEMO_SHELL_SWF));
            if (!demo.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "demo: no demo shell at %s (build velorix_demo_shell)\n",
                             VELORIX_DEMO_SHELL_SWF);
                ok = false;
                continue;
            }
            ok &= runHost(QStringLiteral("demo: host on the demo shell's login screen"), demo.readAll(),
                          "fscommand", kDemoGoal);
        } else if (mode == QLatin1String("viewers") || mode == QLatin1String("animated")) {
            ok &= runChildMode(mode);
        } else {
            std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
            return 2;
        }
    }
    return ok ? 0 : 1;
}
