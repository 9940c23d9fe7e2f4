// The render test and the engine's wait for a file's first picture, over
// files in the codecs and sound formats of the course's era made at test
// time by the ffmpeg tool, and over broken and foreign files.

#include <CanRenderVideo.h>
#include <Settings.h>
#include <VideoPlayback.h>

#include <VideoFixtures.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>


using namespace velorix;
using velorix::test::AviSpec;
using velorix::test::makeAvi;

namespace {

// The bound of the cases that must pass: the first file of a process loads
// the decoders, which takes seconds on a loaded machine.
constexpr int GenerousMs = 60000;
constexpr int ShortMs = 2000;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString make(const QString &name, const AviSpec &spec)
    {
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(makeAvi(path, spec, &error)) << name.toStdString() << ": " << error.toStdString();
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(RenderTest, FilesOfTheOldCodecsAndSoundFormatsPassWithTheirPictureSize)
{
    const struct {
        const char *name;
        AviSpec spec;
        QSize picture; // empty: sound only
    } cases[] = {
        {"cinepak-pcm.avi", {"cinepak", "pcm_s16le"}, {320, 240}},
        {"msvideo1-adpcm.avi", {"msvideo1", "adpcm_ms"}, {320, 240}},
        {"mjpeg-mp3.avi", {"mjpeg", "libmp3lame"}, {320, 240}},
        {"xvid-pcm.avi", {"mpeg4", "pcm_s16le", {320, 240}, 10, 1.0, {"-vtag", "XVID"}}, {320, 240}},
        {"divx3-mp3.avi", {"msmpeg4", "libmp3lame"}, {320, 240}},
        {"msmpeg4v2-imaadpcm.avi", {"msmpeg4v2", "adpcm_ima_wav"}, {320, 240}},
        {"uncompressed-u8.avi", {"rawvideo", "pcm_u8", {160, 120}, 10, 1.0, {"-pix_fmt", "bgr24"}}, {160, 120}},
        {"picture-only.avi", {"mjpeg", ""}, {320, 240}},
        {"odd-size.avi", {"mjpeg", "", {321, 241}}, {321, 241}},
        {"one-pixel.avi", {"rawvideo", "", {1, 1}, 10, 1.0, {"-pix_fmt", "bgr24"}}, {1, 1}},
        {"sound-only.avi", {"", "pcm_s16le"}, {}},
        {"sound-only-mp3.avi", {"", "libmp3lame"}, {}},
        // An hour long: the test reads no more than the start.
        {"hour.avi", {"mjpeg", "", {16, 16}, 1, 3600.0}, {16, 16}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = make(QLatin1String(c.name), c.spec);
        EXPECT_TRUE(CanRenderVideo(path, GenerousMs));

        VideoPlayback playback;
        ASSERT_TRUE(playback.isValid());
        EXPECT_TRUE(playback.open(path, GenerousMs)) << playback.errorString().toStdString();
        EXPECT_EQ(playback.nativeSize().isEmpty() ? QSize() : playback.nativeSize(), c.picture);
        EXPECT_FALSE(playback.atEnd());
    }
}

TEST_F(RenderTest, MissingEmptyTruncatedDamagedAndForeignFilesFail)
{
    const QString good = make(QStringLiteral("good.avi"), {"cinepak", "pcm_s16le"});
    const QByteArray bytes = readFile(good);
    const int movi = bytes.indexOf("movi");
    ASSERT_GT(movi, 0);

    // The same file with its video codec renamed to one nobody knows.
    const QString pictureOnly = make(QStringLiteral("picture.avi"), {"mjpeg", ""});
    QByteArray unknownCodec = readFile(pictureOnly);
    ASSERT_TRUE(unknownCodec.contains("MJPG"));
    unknownCodec.replace("MJPG", "ZQ9X").replace("mjpg", "zq9x");

    QByteArray randomBody("RIFF\x00\x10\x00\x00" "AVI LIST", 16);
    quint32 state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        randomBody.append(char(state >> 16));
    }

    const struct {
        const char *name;
        QByteArray content; // null: not written
    } cases[] = {
        {"missing.avi", QByteArray()},
        {"empty.avi", QByteArray("")},
        {"cut-in-signature.avi", bytes.left(4)},
        {"cut-in-header.avi", bytes.left(64)},
        {"cut-before-data.avi", bytes.left(movi)},
        {"random-after-header.avi", randomBody},
        {"unknown-codec.avi", unknownCodec},
        {"text.avi", QByteArray("Это не видео.\n")},
        {"picture.avi.png", QByteArray("\x89PNG\r\n\x1a\n", 8)},
    };
    // A short bound: these must fail whether they fail at once or never answer.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        if (!c.content.isNull())
            writeFile(path, c.content);
        EXPECT_FALSE(CanRenderVideo(path, ShortMs));
    }
    EXPECT_FALSE(CanRenderVideo(QString(), ShortMs));
    EXPECT_FALSE(CanRenderVideo(dir.path(), ShortMs));
}

// What is known to play still plays: a file cut in its data plays the part
// that is there, a file whose picture nobody can decode still has its sound.
TEST_F(RenderTest, PartlyDamagedFilesPlayWhatTheyHold)
{
    const QByteArray bytes = readFile(make(QStringLiteral("good.avi"), {"mjpeg", "pcm_s16le"}));
    const QString cut = dir.filePath(QStringLiteral("cut-in-data.avi"));
    writeFile(cut, bytes.left(bytes.size() / 2));

    QByteArray unknownPicture = bytes;
    unknownPicture.replace("MJPG", "ZQ9X").replace("mjpg", "zq9x");
    const QString soundOnly = dir.filePath(QStringLiteral("unknown-picture-with-sound.avi"));
    writeFile(soundOnly, unknownPicture);

    EXPECT_TRUE(CanRenderVideo(cut, GenerousMs));
    EXPECT_TRUE(CanRenderVideo(soundOnly, GenerousMs));
    VideoPlayback playback;
    ASSERT_TRUE(playback.open(soundOnly, GenerousMs));
    EXPECT_FALSE(playback.hasPicture());
}

// A pipe would hold the caller in open() for as long as nobody writes to
// it: the render test refuses it before any player sees it.
TEST_F(RenderTest, APipeFailsAtOnceWithoutAWriter)
{
    const QString fifo = dir.filePath(QStringLiteral("pipe.avi"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(CanRenderVideo(fifo, GenerousMs));
}

// A source that starts and then stalls, as a file on a hung network share
// would: the wait ends at its bound, while the source still holds back, and
// not with an error. (The render test itself refuses pipes before any
// player sees them; the engine's own wait is what is bounded here.)
TEST_F(RenderTest, TheWaitEndsAtItsBoundWhenTheSourceStalls)
{
    const QByteArray start = readFile(make(QStringLiteral("good.avi"), {"cinepak", "pcm_s16le"})).left(4000);
    const QString fifo = dir.filePath(QStringLiteral("stalled.avi"));
    const QByteArray fifoName = QFile::encodeName(fifo);
    ASSERT_EQ(mkfifo(fifoName.constData(), 0600), 0);

    std::mutex mutex;
    std::condition_variable releasedChanged;
    bool released = false;
    std::atomic<bool> gaveUp{false};
    std::thread writer([&] {
        // Each reader that opens the pipe gets the file's start; a reader
        // that closes at once only makes the writer wait for the next.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const int fd = ::open(fifoName.constData(), O_WRONLY);
            if (fd < 0)
                break;
            const bool written = ::write(fd, start.constData(), size_t(start.size())) == start.size();
            if (written) {
                std::unique_lock<std::mutex> lock(mutex);
                gaveUp = !releasedChanged.wait_until(lock, deadline, [&] { return released; });
            }
            ::close(fd);
            std::lock_guard<std::mutex> lock(mutex);
            if (released || gaveUp || std::chrono::steady_clock::now() > deadline)
                break;
        }
    });
    const auto release = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        releasedChanged.notify_all();
        // A writer still waiting for a reader is let go.
        const int fd = ::open(fifoName.constData(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    };

    bool opened = true;
    bool failed = true;
    bool answeredWhileStalled = false;
    {
        VideoPlayback playback(true);
        opened = playback.open(fifo, 1000);
        answeredWhileStalled = !gaveUp;
        failed = playback.hasFailed();
        // The player lets go of the pipe once its writer has closed it.
        release();
    }
    writer.join();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(failed) << "failed rather than timed out";
    EXPECT_TRUE(answeredWhileStalled);
}

TEST(RenderTestBound, ComesFromTheSettingsOrIsFiveSeconds)
{
    const struct {
        const char *value; // null: absent
        int ms;
    } cases[] = {
        {nullptr, 5000}, {"2500", 2500}, {" 700 ", 700}, {"0", 5000}, {"-3", 5000}, {"abc", 5000}, {"", 5000},
    };
    for (const auto &c : cases) {
        MemorySettings settings;
        if (c.value)
            settings.setValue(QStringLiteral("GeneralSettings"), QStringLiteral("VideoRenderTestMs"),
                              QString::fromLatin1(c.value));
        EXPECT_EQ(VideoRenderTestBound(settings), c.ms) << (c.value ? c.value : "(absent)");
    }
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A reader that closes a test's pipe must not end the process.
    signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
