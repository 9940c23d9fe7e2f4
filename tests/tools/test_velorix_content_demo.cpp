// velorix-content on the demo installation: clean as made, and a damaged
// copy with each damaged file named. Videos go through the real render test.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Outcome
{
    // Stays -1 when the process did not exit normally, so a crash or timeout can never equal an
    // expected exit code of 0 or 1.
    int exitCode = -1;
    QByteArray out;
};

Outcome run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Only standard output is captured; the tool's standard error goes straight to the test's own
    // stderr, which keeps diagnostics out of the JSON parsed later.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // Allows up to 300000 ms (five minutes). A timeout is a non-fatal failure, so the function
    // still returns whatever output was read.
    EXPECT_TRUE(process.waitForFinished(300000)) << qPrintable(program);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput()};
}

QJsonArray checkedFiles(const QString &install, int expectedExit)
{
    const Outcome outcome =
        run(QStringLiteral(VELORIX_CONTENT_TOOL), {QStringLiteral("check"), QStringLiteral("--json"), install});
    EXPECT_EQ(outcome.exitCode, expectedExit) << outcome.out.constData();
    // If the output is not valid JSON, this yields an empty array, which the callers then catch
    // through their own checks.
    return QJsonDocument::fromJson(outcome.out).object().value(QStringLiteral("files")).toArray();
}

class DemoInstallation : public ::testing::Test
{
protected:
    // Each test gets a freshly built demo installation in its own temporary directory. A failed
    // build aborts the test before any check runs.
    void SetUp() override
    {
        const Outcome made = run(QStringLiteral("bash"), {QStringLiteral(VELORIX_MAKE_DEMO_INSTALL),
                                                          QStringLiteral(VELORIX_BUILD_DIR), m_dir.path()});
        ASSERT_EQ(made.exitCode, 0) << made.out.constData();
    }

    QString file(const QString &relative) const { return m_dir.filePath(relative); }

    // Deleted with its contents when the fixture is destroyed, so the damage in one test never
    // reaches another.
    QTemporaryDir m_dir;
};

TEST_F(DemoInstallation, ChecksClean)
{
    const QJsonArray files = checkedFiles(m_dir.path(), 0);
    // Without this, an empty report list would pass the loop below without testing anything.
    ASSERT_FALSE(files.isEmpty());
    QSet<QString> kinds;
    for (const QJsonValue &value : files) {
        const QJsonObject report = value.toObject();
        EXPECT_TRUE(report.value(QStringLiteral("ok")).toBool())
            << qPrintable(report.value(QStringLiteral("path")).toString()) << ": "
            << qPrintable(report.value(QStringLiteral("reason")).toString());
        kinds << report.value(QStringLiteral("kind")).toString();
        if (report.value(QStringLiteral("kind")) == QLatin1String("video")) {
            // The demo videos are 320 × 240 and 8 s long.
            EXPECT_EQ(report.value(QStringLiteral("width")).toInt(), 320);
            EXPECT_EQ(report.value(QStringLiteral("height")).toInt(), 240);
            // A tolerance of 500 accepts any duration from 7500 to 8500 ms.
            EXPECT_NEAR(report.value(QStringLiteral("durationMs")).toDouble(), 8000, 500);
        }
    }
    // Each of the six kinds must appear in at least one report.
    for (const char *kind : {"flash", "picture", "video", "model", "document", "database"})
        EXPECT_TRUE(kinds.contains(QLatin1String(kind))) << kind;
}

TEST_F(DemoInstallation, NamesEachDamagedFile)
{
    // A movie cut short, a video overwritten, a model emptied, a picture's
    // companion removed; everything else stays sound.
    {
        QFile movie(file(QStringLiteral("data/animation/pendulum.dfg")));
        ASSERT_TRUE(movie.open(QIODevice::ReadWrite));
        // Keeps only the first 20 bytes of the movie.
        movie.resize(20);
    }
    {
        QFile video(file(QStringLiteral("data/video/ton.avi")));
        ASSERT_TRUE(video.open(QIODevice::WriteOnly | QIODevice::Truncate));
        video.write(QByteArray(4096, 'x'));
    }
    {
        QFile model(file(QStringLiteral("data/interact/planet.gms")));
        // Opening with Truncate and closing at the end of the scope leaves a zero-byte file.
        ASSERT_TRUE(model.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    // Removing the JPEG is expected to fail the picture's .vcx entry, not a report for the JPEG
    // itself.
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("data/photo/lighthouse.jpg"))));

    const QJsonArray files = checkedFiles(m_dir.path(), 1);
    QSet<QString> failed;
    for (const QJsonValue &value : files) {
        const QJsonObject report = value.toObject();
        if (!report.value(QStringLiteral("ok")).toBool()) {
            failed << report.value(QStringLiteral("path")).toString();
            EXPECT_FALSE(report.value(QStringLiteral("reason")).toString().isEmpty());
        }
    }
    const QSet<QString> damaged{QStringLiteral("data/animation/pendulum.dfg"), QStringLiteral("data/video/ton.avi"),
                                QStringLiteral("data/interact/planet.gms"),
                                QStringLiteral("data/photo/lighthouse.vcx")};
    // Set equality means exactly these four relative paths fail: no damaged file is missed and no
    // sound file is flagged.
    EXPECT_EQ(failed, damaged);
}

} // namespace
