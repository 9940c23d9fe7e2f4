// Start-up figure: from process start to the course shell's first command,
// for the host as built (the engine page warmed while the splash shows) and,
// for comparison, for the same steps done one after the other (the 2000 ms
// splash, then a cold engine page). Needs a display: run it under
// scripts/with-xvfb.sh. VELORIX_BENCH_RUNS sets the number of runs (5).
//
//   scripts/with-xvfb.sh build/bench/bench_startup
#include "Settings.h"

#include <FlashPlayerControl.h>
#include <engine/EngineSetup.h>
#include <StoreConfig.h>
#include <SwfMovies.h>
#include <uTables.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <unistd.h>
#include <cstdio>

using namespace velorix;

namespace {

constexpr int kSplashMs = 2000;
constexpr int kGoalMs = 2100;
constexpr int kTimeoutMs = 60000;
const char *const kColdPageMode = "--cold-page";
const char *const kFirstCommand = "first-command";

// The engine page made only when the movie is set: what the host would do
// after its splash without the warm-up.
int coldPage(int argc, char *argv[], const QString &moviePath)
{
    velorix::EngineSetup::registerUrlScheme();
    QApplication app(argc, argv);
    if (!velorix::installFlashEngine())
        return 2;
    velorix::TFlashPlayerControl control;
    QObject::connect(&control, &velorix::TFlashPlayerControl::OnFSCommand, [] {
        std::printf("%s\n", kFirstCommand);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    control.resize(800, 595);
    control.show();
    control.SetMovie(moviePath);
    return app.exec();
}

struct Run
{
    qint64 elapsed = -1;     // ms from start to the marker, -1 when it never came
    qint64 startedAt = 0;    // the monotonic clock when the process started (ms)
    QByteArray output;
};

// Starts `program` and measures the milliseconds until its output holds
// `marker`. The process is killed afterwards.
Run timeToMarker(const QString &program, const QStringList &args, const QString &workingDir,
                 const QProcessEnvironment &env, const QByteArray &marker)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    Run run;
    run.startedAt = QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs() / 1000000;
    process.start(program, args);
    qint64 elapsed = -1;
    const QDeadlineTimer deadline(kTimeoutMs);
    while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(50);
        output += process.readAll();
        if (output.contains(marker)) {
            elapsed = clock.elapsed();
            break;
        }
    }
    if (elapsed < 0)
        std::fprintf(stderr, "no '%s' from %s:\n%s\n", marker.constData(), qPrintable(program),
                     output.right(2000).constData());
    process.kill();
    process.waitForFinished(10000);
    run.elapsed = elapsed;
    run.output = std::move(output);
    return run;
}

// The host's milestone "<what> at <ms>" on the monotonic clock, counted
// from the start of `run`; -1 when it did not log it.
qint64 milestone(const Run &run, const QByteArray &what)
{
    const QByteArray key = "velorix.startup: " + what + " at ";
    const qsizetype at = run.output.indexOf(key);
    if (at < 0)
        return -1;
    const qsizetype from = at + key.size();
    qsizetype end = from;
    while (end < run.output.size() && std::isdigit(static_cast<unsigned char>(run.output.at(end))))
        ++end;
    bool ok = false;
    const qint64 value = run.output.mid(from, end - from).toLongLong(&ok);
    return ok ? value - run.startedAt : -1;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

QString list(const QList<qint64> &values)
{
    QStringList parts;
    for (qint64 v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(' '));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], kColdPageMode) == 0)
        return coldPage(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    const int runs = qMax(1, qEnvironmentVariableIntValue("VELORIX_BENCH_RUNS") ?: 5);

    // An installation whose course shell sends a command from its first frame.
    QTemporaryDir install;
    QTemporaryDir temp;
    QTemporaryDir config;
    QDir(install.path()).mkpath(QStringLiteral("database"));
    QDir(install.path()).mkpath(QStringLiteral("folders"));
    const QString moviePath = install.filePath(QStringLiteral("start.swf"));
    QFile movie(moviePath);
    if (!movie.open(QIODevice::WriteOnly)
        || movie.write(SwfMovies::fsCommandMovie(QStringLiteral("ready"), QString())) <= 0)
        return 1;
    movie.close();
    const velorix::MemorySettings defaults;
    velorix::CreateUserDatabase(velorix::StoreConfig::forAppDir(install.path(), defaults));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), config.path());
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("velorix.command.debug=true;velorix.startup.debug=true"));
    if (!env.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")) && geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));

    QList<qint64> host;
    QList<qint64> cold;
    QList<qint64> beforeSplash;
    QList<qint64> splashShown;
    QList<qint64> afterSplash;
    for (int i = 0; i < runs; ++i) {
        const Run h = timeToMarker(QStringLiteral(VELORIX_HOST_PATH), {}, install.path(), env,
                                   "fscommand ready");
        const Run c = timeToMarker(QCoreApplication::applicationFilePath(),
                                   {QString::fromLatin1(kColdPageMode), moviePath}, install.path(),
                                   env, kFirstCommand);
        if (h.elapsed < 0 || c.elapsed < 0)
            return 1;
        host << h.elapsed;
        cold << c.elapsed;
        const qint64 shown = milestone(h, "splash shown");
        const qint64 closed = milestone(h, "splash closed");
        if (shown >= 0 && closed >= shown) {
            beforeSplash << shown;
            splashShown << closed - shown;
            afterSplash << h.elapsed - closed;
        }
    }

    const qint64 hostMedian = median(host);
    const qint64 sequential = kSplashMs + median(cold);
    std::printf("runs: %d\n", runs);
    std::printf("host, engine page warmed during the splash (ms): %s\n", qPrintable(list(host)));
    std::printf("cold engine page from process start (ms):       %s\n", qPrintable(list(cold)));
    std::printf("median process start -> first fscommand:    %6lld ms\n", static_cast<long long>(hostMedian));
    if (!beforeSplash.isEmpty()) {
        std::printf("  of which, medians: start -> splash shown %lld ms, splash on screen %lld ms,\n"
                    "  splash closed -> first fscommand %lld ms\n",
                    static_cast<long long>(median(beforeSplash)), static_cast<long long>(median(splashShown)),
                    static_cast<long long>(median(afterSplash)));
    }
    std::printf("sequential (2000 ms splash, then cold page): %6lld ms\n", static_cast<long long>(sequential));
    std::printf("goal <= %d ms: %s (%.2f of the sequential figure)\n", kGoalMs,
                hostMedian <= kGoalMs ? "met" : "NOT met", double(hostMedian) / double(sequential));
    return 0;
}
