// Opening Flash viewers as the shell does, with the engine set up as the
// host sets it up (pages share one renderer process, a started page waits
// for the next viewer) while a shell player plays:
//  - the time from TPlayerSet::Open to the movie's first frame on screen,
//    told by the movie's red stage showing on the screen (the root window,
//    read by another X client) in the viewer's rectangle; also when frame
//    1's actions ran (its fscommand reached the host);
//  - the memory (PSS) of the whole process tree with the shell's player
//    alone, with 1 to 5 viewers open, and after closing them all;
//  - the time from Open to the picture, video and 3D windows' content on
//    the screen, with the demo course's media (the first of the process
//    apart, as it carries the back-end's start).
// Needs a display: run it under scripts/with-xvfb.sh. Figures only, goals
// printed beside them; VELORIX_BENCH_OPENS sets the number of timed opens,
// VELORIX_BENCH_RENDERING the engine's drawing ("gpu", "software"; else as
// the host chooses).
//
//   scripts/with-xvfb.sh build/bench/bench_viewers
#include "ProcessTree.h"
#include "EventLoopWait.h"
#include "TestDisplay.h"
#include "ViewerHost.h"

#include <Avm1Builder.h>
#include <Avm1Op.h>
#include <FlashPlayerControl.h>
#include <engine/EngineSetup.h>
#include <HostMovies.h>
#include <SwfWriter.h>
#include <uPlayerForm.h>
#include <uMeshView.h>
#include <uPlayerSet.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace velorix;
using namespace velorix::bench;

namespace {

constexpr int kTimeoutMs = 60000;
// A user opens viewers seconds apart; the spare page is refilled meanwhile.
constexpr int kPauseMs = 4000;
// Time for the process tree to settle (and the freed heap to be trimmed)
// before memory is read.
constexpr int kSettleMs = 3000;

// Bits written most significant first, as shape records are.
class BitWriter
{
public:
    void put(quint32 value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            m_byte = quint8(m_byte << 1 | ((value >> i) & 1));
            if (++m_used == 8) {
                m_bytes.append(char(m_byte));
                m_byte = 0;
                m_used = 0;
            }
        }
    }
    QByteArray bytes()
    {
        if (m_used)
            put(0, 8 - m_used);
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint8 m_byte = 0;
    int m_used = 0;
};

// DefineShape 1: a rectangle of `colour` filling a 640 × 480 stage.
QByteArray stageRectangle(QRgb colour)
{
    constexpr int W = 640 * 20;
    constexpr int H = 480 * 20;
    constexpr int Bits = 15; // signed, holds ±12800
    QByteArray tag;
    tag.append(char(1)).append(char(0));
    tag.append(SwfWriter::encodeRect(QRect(0, 0, W, H)));
    tag.append(char(1)).append(char(0x00)).append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
    tag.append(char(0));       // no line styles
    tag.append(char(0x10));    // one bit for fill styles, none for line styles
    BitWriter records;
    records.put(0b000101, 6);  // style change: fill style 1, move to
    records.put(1, 5);         // move bits
    records.put(0, 1);
    records.put(0, 1);
    records.put(1, 1);         // fill style 1
    const auto edge = [&](bool vertical, int delta) {
        records.put(0b11, 2);  // straight edge
        records.put(Bits - 2, 4);
        records.put(0, 1);     // not general
        records.put(vertical ? 1 : 0, 1);
        records.put(quint32(delta) & ((1u << Bits) - 1), Bits);
    };
    edge(false, W);
    edge(true, H);
    edge(false, -W);
    edge(true, -H);
    records.put(0, 6);         // end of shape
    tag.append(records.bytes());
    return tag;
}

// The viewers' red rectangle, or the shell's blue one, on a 640 × 480 stage;
// frame 1 says it has run by fscommand("first"). A viewer's movie then
// stops; the shell's keeps playing its second frame, quietly, as a course
// shell waits for the pupil. The colours differ so that the shell showing
// beneath a viewer not yet drawn never passes for the viewer's picture.
QByteArray stageMovie(bool loop)
{
    Avm1Builder actions;
    actions.getUrl(QStringLiteral("FSCommand:first"), QString());
    if (!loop)
        actions.op(Avm1Op::Stop);
    SwfWriter writer = HostMovies::movieWriter();
    writer.setFrameSize(640, 480);
    writer.addTag(2, stageRectangle(loop ? qRgb(0x10, 0x10, 0xE0) : qRgb(0xE0, 0x10, 0x10)));
    // PlaceObject2: character 1 at depth 1.
    writer.addTag(26, QByteArray("\x02\x01\x00\x01\x00", 5));
    writer.addDoAction(actions.code());
    writer.showFrame();
    if (loop) {
        Avm1Builder again;
        again.gotoFrame(1);
        again.op(Avm1Op::Play);
        writer.addDoAction(again.code());
        writer.showFrame();
    }
    return writer.toByteArray();
}

bool isRed(const QImage &picture)
{
    if (picture.isNull())
        return false;
    const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    return centre.red() > 180 && centre.green() < 80 && centre.blue() < 80;
}

double median(std::vector<qint64> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

struct Bench : test::ViewerHost
{
    TestDisplay display;

    bool setUp()
    {
        if (!makeFolders({"table", "picture", "video", "interact"})
            || !writeFile(QStringLiteral("data/table/red.dfg"), stageMovie(false)))
            return false;
        for (const char *type : {"picture", "video", "interact"}) {
            const QString folder = app + "data/" + QLatin1String(type);
            const QDir demo(QStringLiteral(VELORIX_DEMO_DATA "/") + QLatin1String(type));
            for (const QString &name : demo.entryList(QDir::Files))
                if (!QFile::copy(demo.filePath(name), folder + QLatin1Char('/') + name))
                    return false;
        }
        services.hasPrinter = [] { return false; };
        services.printTarget = [] { return std::unique_ptr<QPrinter>(); };
        services.chooseSaveTarget = [](QWidget *, const SaveDialogSpec &) { return QString(); };
        makePlayers();
        return true;
    }

    TPlayerForm *viewer(const QString &object) const
    {
        for (TPlayerForm *form : TPlayerForm::viewersOf(&owner))
            if (form->MediaKey().startsWith(object))
                return form;
        return nullptr;
    }

    struct Opened
    {
        qint64 firstFrameRunMs = -1;
        qint64 onScreenMs = -1;
    };

    // Opens object `object` of the red movie; the times are -1 on failure.
    Opened open(const QString &object)
    {
        Opened times;
        QElapsedTimer clock;
        clock.start();
        const int code = players->Open(QStringLiteral("red.dfg"), QStringLiteral("table"), object, QString());
        TPlayerForm *form = code == 0 ? viewer(object) : nullptr;
        auto *control = form ? form->findChild<TFlashPlayerControl *>() : nullptr;
        if (!control) {
            std::fprintf(stderr, "Open answered %d, no viewer\n", code);
            return times;
        }
        bool ran = false;
        const QMetaObject::Connection connection =
            QObject::connect(control, &TFlashPlayerControl::OnFSCommand, control,
                             [&](const QString &command, const QString &) {
                                 if (command == QLatin1String("first") && !ran) {
                                     ran = true;
                                     times.firstFrameRunMs = clock.elapsed();
                                 }
                             });
        // The screen is read by another connection, and only round the
        // stage's centre: reading the whole stage takes the host's thread
        // about 20 ms a look here, which would delay the very open measured.
        const auto centre = [&] {
            return QRect(control->mapToGlobal(QPoint(control->width() / 2, control->height() / 2)) - QPoint(4, 4),
                         QSize(9, 9));
        };
        if (waitUntil([&] { return isRed(display.screenImage(centre())); }, kTimeoutMs, 10))
            times.onScreenMs = clock.elapsed();
        waitUntil([&] { return ran; }, kTimeoutMs);
        QObject::disconnect(connection);
        return times;
    }

    // Opens a demo medium and returns the time until its window's client
    // area shows something other than one flat colour on the screen; -1 on
    // failure. The screen beneath (the shell's red stage, the bare desktop)
    // is flat, so the first picture drawn tells.
    qint64 openToScreen(const QString &type, const QString &file, const QString &object)
    {
        QElapsedTimer clock;
        clock.start();
        const int code = players->Open(file, type, object, QString());
        TPlayerForm *form = code == 0 ? viewer(object) : nullptr;
        if (!form) {
            std::fprintf(stderr, "%s: Open answered %d, no viewer\n", qPrintable(file), code);
            return -1;
        }
        const auto client = [&] {
            const QWidget *area = form->centralWidget();
            return QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
        };
        if (!waitUntil([&] { return TestDisplay::greySpread(display.screenImage(client())) > 5; }, kTimeoutMs, 5))
            return -1;
        return clock.elapsed();
    }

};

} // namespace

int main(int argc, char *argv[])
{
    // As the host starts the engine and the 3D window's GL.
    EngineSetup::shareEngineProcess();
    EngineSetup::registerUrlScheme();
    TMeshView::setDefaultSurfaceFormat();
    QApplication app(argc, argv);
    const auto rendering = EngineSetup::chooseRendering(
        EngineSetup::engineRendering(qEnvironmentVariable("VELORIX_BENCH_RENDERING")));
    std::printf("engine drawing: %s (OpenGL renderer \"%s\")\n",
                rendering == EngineSetup::Rendering::Software ? "software" : "OpenGL",
                EngineSetup::openGlRenderer().constData());
    if (!installFlashEngine()) {
        std::fprintf(stderr, "no Flash engine\n");
        return 2;
    }
    TFlashPlayerControl::keepSparePage(true);

    Bench bench;
    if (!bench.setUp()) {
        std::fprintf(stderr, "cannot write the bench's content\n");
        return 2;
    }
    const int opens = qEnvironmentVariableIntValue("VELORIX_BENCH_OPENS") > 0
        ? qEnvironmentVariableIntValue("VELORIX_BENCH_OPENS") : 10;

    // The shell's player, playing all along.
    QTemporaryDir shellDir;
    const QString shellMovie = shellDir.filePath(QStringLiteral("shell.swf"));
    {
        QFile file(shellMovie);
        const QByteArray bytes = stageMovie(true);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 2;
    }
    TFlashPlayerControl shell;
    bool shellPlays = false;
    QObject::connect(&shell, &TFlashPlayerControl::OnFSCommand, &shell, [&] { shellPlays = true; });
    shell.resize(800, 595);
    shell.show();
    shell.SetMovie(shellMovie);
    if (!waitUntil([&] { return shellPlays; }, kTimeoutMs)) {
        std::fprintf(stderr, "the shell's movie does not play\n");
        return 1;
    }

    waitUntil([] { return TFlashPlayerControl::isSparePageReady(); }, 20000);
    wait(kSettleMs);
    const TreeFigures first = treeFigures();
    printFigures("shell player before any viewer", first);

    std::vector<qint64> run;
    std::vector<qint64> shown;
    int failures = 0;
    for (int i = 0; i < opens; ++i) {
        waitUntil([] { return TFlashPlayerControl::isSparePageReady(); }, 20000);
        const Bench::Opened times = bench.open(QStringLiteral("timed%1").arg(i));
        std::printf("open %d: first frame ran after %lld ms, on screen after %lld ms\n", i + 1,
                    (long long)times.firstFrameRunMs, (long long)times.onScreenMs);
        std::fflush(stdout);
        if (times.onScreenMs < 0)
            ++failures;
        else {
            run.push_back(times.firstFrameRunMs);
            shown.push_back(times.onScreenMs);
        }
        bench.closeAll();
        wait(kPauseMs);
    }
    std::printf("Open to first frame on screen, median of %zu: %.0f ms (goal <= 150 ms); "
                "first frame ran: %.0f ms\n", shown.size(), median(shown), median(run));

    wait(kSettleMs);
    const TreeFigures alone = treeFigures();
    printFigures("shell player alone", alone);
    std::printf("after %d viewers opened and closed one at a time: %+.0f MB against before any viewer\n", opens,
                alone.pssMb - first.pssMb);
    for (int i = 1; i <= 5; ++i) {
        waitUntil([] { return TFlashPlayerControl::isSparePageReady(); }, 20000);
        if (bench.open(QStringLiteral("kept%1").arg(i)).onScreenMs < 0)
            ++failures;
        wait(kSettleMs);
        const TreeFigures now = treeFigures();
        std::printf("%d viewers: PSS %.0f MB (+%.0f MB per viewer, goal <= 50; host process %.0f MB), "
                    "%d processes, %d renderers\n", i, now.pssMb, (now.pssMb - alone.pssMb) / i, now.hostMb,
                    now.processCount, now.renderers);
        std::fflush(stdout);
    }
    bench.closeAll();
    wait(kSettleMs);
    const TreeFigures closed = treeFigures();
    printFigures("all closed", closed);
    std::printf("all closed against the shell player alone: %+.0f MB (goal within 50 MB); "
                "against before any viewer: %+.0f MB\n", closed.pssMb - alone.pssMb, closed.pssMb - first.pssMb);

    // The other viewers, each opened three times; the first open of a kind
    // pays for its back-end (GStreamer, a GL context) once per process.
    const struct
    {
        const char *type;
        const char *file;
        const char *object;
    } media[] = {
        {"picture", "stand.jpg", "Штатив"},
        {"video", "nastroyka.rte", "Настройка"},
        {"video", "ton.avi", "Тон"},
        {"interact", "molecule.gms", "Молекула"},
    };
    for (const auto &medium : media) {
        std::vector<qint64> times;
        for (int i = 0; i < 3; ++i) {
            const qint64 ms = bench.openToScreen(QLatin1String(medium.type), QString::fromUtf8(medium.file),
                                                 QString::fromUtf8(medium.object));
            if (ms < 0)
                ++failures;
            else
                times.push_back(ms);
            bench.closeAll();
            wait(kPauseMs);
        }
        std::printf("%s %s: open to screen %lld ms the first time, median of %zu %.0f ms (goal <= 300 ms)\n",
                    medium.type, medium.file, times.empty() ? -1LL : (long long)times.front(), times.size(),
                    median(times));
        std::fflush(stdout);
    }
    if (failures)
        std::fprintf(stderr, "%d viewers did not show their first frame\n", failures);
    return failures ? 1 : 0;
}
