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
#include <unistd.h>
#include <cstdio>

using namespace velorix;

namespace {

constexpr int kSplashMs = 2000;
constexpr int kGoalMs = 2500;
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

// Starts `program` and returns the milliseconds until its output holds
// `marker`, or -1 on timeout or exit. The process is killed afterwards.
qint64 timeToMarker(const QString &program, const QStringList &args, const QString &workingDir,
                    const QProcessEnvironment &env, const QByteArray &marker)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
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
    return elapsed;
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
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velorix.command.debug=true"));
    if (!env.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")) && geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));

    QList<qint64> host;
    QList<qint64> cold;
    for (int i = 0; i < runs; ++i) {
        const qint64 h = timeToMarker(QStringLiteral(VELORIX_HOST_PATH), {}, install.path(), env,
                                      "fscommand ready");
        const qint64 c = timeToMarker(QCoreApplication::applicationFilePath(),
                                      {QString::fromLatin1(kColdPageMode), moviePath}, install.path(),
                                      env, kFirstCommand);
        if (h < 0 || c < 0)
            return 1;
        host << h;
        cold << c;
    }

    const qint64 hostMedian = median(host);
    const qint64 sequential = kSplashMs + median(cold);
    std::printf("runs: %d\n", runs);
    std::printf("host, engine page warmed during the splash (ms): %s\n", qPrintable(list(host)));
    std::printf("cold engine page from process start (ms):       %s\n", qPrintable(list(cold)));
    std::printf("median process start -> first fscommand:    %6lld ms\n", static_cast<long long>(hostMedian));
    std::printf("sequential (2000 ms splash, then cold page): %6lld ms\n", static_cast<long long>(sequential));
    std::printf("goal <= %d ms: %s (%.2f of the sequential figure)\n", kGoalMs,
                hostMedian <= kGoalMs ? "met" : "NOT met", double(hostMedian) / double(sequential));
    return 0;
}
