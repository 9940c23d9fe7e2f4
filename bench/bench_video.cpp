// The video viewer's waits, on files made here by the ffmpeg tool in the
// codecs of the course's era (run it under scripts/with-xvfb.sh):
//  - the render test per file, cold (the process's first) and the median of
//    warm runs over the codec table; goal: median ≤ 100 ms;
//  - opening a video window through the player set until its first picture
//    has been painted; goal: median ≤ 300 ms.

#include <AviFrm.h>
#include <CanRenderVideo.h>
#include <RecordingMessenger.h>
#include <VideoFixtures.h>
#include <VideoSurface.h>
#include <ViewerFactories.h>
#include <uPlayerSet.h>
#include <uVideoViewer.h>

#include "EventLoopWait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velorix;
using velorix::test::AviSpec;

using velorix::bench::waitUntil;

namespace {

// The vector is taken by value, so sorting leaves the caller's copy alone. An even count averages
// the two middle values: {3, 1, 4, 2} sorts to 1 2 3 4 and gives 2.5. An empty list gives 0, which
// report prints as met.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The goal counts as met when the median equals it or is below it.
void report(const char *what, double value, double goal)
{
    std::printf("%s: median %.1f ms (goal <= %.0f ms: %s)\n", what, value, goal, value <= goal ? "met" : "NOT met");
}

// Watches a surface for its first paint with a picture.
class FirstPaint : public QObject
{
public:
    // Filters the surface's events from construction on. Paints that come before this object
    // exists are not seen.
    explicit FirstPaint(VideoSurface *surface) : m_surface(surface) { surface->installEventFilter(this); }
    bool painted = false;

protected:
    // Only a paint while the surface holds a valid frame counts, so paints of the still-empty
    // surface are ignored. Returning false lets every event go on to the surface.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_surface && event->type() == QEvent::Paint && m_surface->frame().isValid())
            painted = true;
        return false;
    }

private:
    VideoSurface *m_surface;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The files are made under data/video. They are later passed by bare name, with the temporary
    // folder as the application folder.
    if (!dir.isValid() || !QDir().mkpath(dir.filePath(QStringLiteral("data/video"))))
        return 1;

    // An empty video codec yields a file with sound only. Files whose names start with "sound" are
    // skipped in the window test.
    const struct {
        const char *name;
        AviSpec spec;
    } table[] = {
        {"cinepak-pcm", {"cinepak", "pcm_s16le"}},
        {"msvideo1-adpcm", {"msvideo1", "adpcm_ms"}},
        {"mjpeg-mp3", {"mjpeg", "libmp3lame"}},
        {"xvid-pcm", {"mpeg4", "pcm_s16le", {320, 240}, 10, 1.0, {"-vtag", "XVID"}}},
        {"divx3-mp3", {"msmpeg4", "libmp3lame"}},
        {"uncompressed", {"rawvideo", "pcm_u8", {160, 120}, 10, 1.0, {"-pix_fmt", "bgr24"}}},
        {"sound-only", {"", "pcm_s16le"}},
    };
    QStringList files;
    for (const auto &entry : table) {
        const QString file = QLatin1String(entry.name) + QStringLiteral(".avi");
        QString error;
        // Any file that cannot be made aborts the whole run and prints the error.
        if (!velorix::test::makeAvi(dir.filePath(QStringLiteral("data/video/") + file), entry.spec, &error)) {
            std::fprintf(stderr, "%s: %s\n", entry.name, qPrintable(error));
            return 1;
        }
        files << file;
    }

    // The render test.
    constexpr int Rounds = 7;
    std::vector<double> renderTimes;
    // Runs Rounds + 1 passes. Only the very first call is reported as cold, and every other call
    // is counted as warm: with seven files, that is 55 warm samples.
    for (int round = 0; round <= Rounds; ++round) {
        for (const QString &file : files) {
            QElapsedTimer clock;
            clock.start();
            const bool ok = CanRenderVideo(dir.filePath(QStringLiteral("data/video/") + file), 60000);
            // Nanoseconds are used so the milliseconds keep their fraction.
            const double ms = clock.nsecsElapsed() / 1e6;
            if (!ok) {
                std::fprintf(stderr, "%s fails the render test\n", qPrintable(file));
                return 1;
            }
            if (round == 0 && file == files.first())
                std::printf("render test, cold (the process's first file): %.1f ms\n", ms);
            else
                renderTimes.push_back(ms);
        }
    }
    report("render test per file, warm, over the codec table", median(renderTimes), 100);

    // Opening a window until its first picture is on screen.
    RecordingMessenger messages;
    ViewerServices services;
    services.appDir = dir.path() + QLatin1Char('/');
    services.messenger = &messages;
    SystemScreen screen;
    QWidget owner;
    TPlayerSet players(dir.path() + QLatin1Char('/'), screen, [](const QUrl &) {});
    // The player set runs the same render test, so each open time includes that test's cost.
    players.setVideoRenderTest([](const QString &path) { return CanRenderVideo(path); });
    registerViewers(players, owner, services);

    std::vector<double> openTimes;
    // Only Rounds passes here, with no cold run set apart. The six video files give 42 samples.
    for (int round = 0; round < Rounds; ++round) {
        for (const QString &file : files) {
            if (file.startsWith(QLatin1String("sound")))
                continue;
            QElapsedTimer clock;
            clock.start();
            if (players.Open(file, QStringLiteral("video"), QStringLiteral("Замер"), QString()) != PlayerSet::Opened) {
                std::fprintf(stderr, "%s does not open\n", qPrintable(file));
                return 1;
            }
            // Deleting each form at the end of its pass leaves the window just opened as the
            // owner's only viewer.
            auto *form = qobject_cast<TAviForm *>(TPlayerForm::viewersOf(&owner).value(0));
            if (!form || !form->viewer() || !form->viewer()->output())
                return 1;
            FirstPaint watch(form->viewer()->output());
            // The clock is still running, so the figure covers both Open and the wait for the
            // first painted picture.
            const bool shown = waitUntil([&] { return watch.painted; }, 30000, 1);
            const double ms = clock.nsecsElapsed() / 1e6;
            if (!shown) {
                std::fprintf(stderr, "%s shows no picture\n", qPrintable(file));
                return 1;
            }
            openTimes.push_back(ms);
            delete form;
        }
    }
    report("open to the first picture painted", median(openTimes), 300);
    return 0;
}
