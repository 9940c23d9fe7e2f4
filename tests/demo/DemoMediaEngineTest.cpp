// The demo media in the real Flash engine, as their viewers load them: from
// the decoded stream, asked for their stage size before the window shows.
#include "FlashPlayerControl.h"
#include "engine/EngineCode.h"

#include <uDecryptor.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <EventLoopWait.h>
#include <gtest/gtest.h>

using velorix::TFlashPlayerControl;

using velorix::TDecryptor;

namespace {

const QString kData = QStringLiteral(VELORIX_DEMO_DATA);

// Upper bound for the engine to answer; a cold page takes about 1.5 s here.
constexpr int EngineWaitMs = 20000;

bool waitUntil(const std::function<bool()> &done, int timeoutMs = EngineWaitMs)
{
    return velorix::test::runEventsUntil(done, timeoutMs);
}

// Waits until the movie in `control` takes the host's calls: a variable set
// through its "SetVariable" callback reads back through "GetVariable". A
// busy machine may start the movie's first frame late, and a read before
// then says nothing about what the movie answers.
bool takesCalls(TFlashPlayerControl &control)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        control.SetVariable(QStringLiteral("probe"), QStringLiteral("1"));
        bool ok = false;
        if (control.GetVariable(QStringLiteral("probe"), &ok) == QLatin1String("1") && ok)
            return true;
    }
    return false;
}

class DemoMediaEngine : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(velorix::installFlashEngine()); }

    // A hidden control playing the stored medium `entry` (below data/) as
    // the viewer plays it: decoded first.
    std::unique_ptr<TFlashPlayerControl> load(const QString &entry)
    {
        TDecryptor decryptor;
        const std::unique_ptr<QBuffer> stream = decryptor.Decode(kData + QLatin1Char('/') + entry, QByteArray(),
                                                                 QStringLiteral("swf"));
        if (!stream) {
            ADD_FAILURE() << entry.toStdString() << ": " << decryptor.errorString().toStdString();
            return nullptr;
        }
        auto control = std::make_unique<TFlashPlayerControl>();
        control->resize(800, 563);
        if (!control->LoadStreamIntoLayer(0, *stream)) {
            ADD_FAILURE() << entry.toStdString() << " does not load";
            return nullptr;
        }
        return control;
    }
};

TEST_F(DemoMediaEngine, MoviesAnswerTheStageSizeTheirViewerAsksFor)
{
    // What GetVariable gives for Stage_width and Stage_height; null: undefined.
    const struct {
        const char *entry;
        const char *width;
        const char *height;
    } cases[] = {
        {"video/wave.dfg", "640", "480"},
        // The reference viewer then keeps its default size.
        {"reference/units.dfg", "720", nullptr},
        {"animation/pendulum.dfg", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        const auto control = load(QLatin1String(c.entry));
        ASSERT_TRUE(control);
        ASSERT_TRUE(takesCalls(*control));
        const struct {
            const char *name;
            const char *value;
        } variables[] = {{"Stage_width", c.width}, {"Stage_height", c.height}};
        for (const auto &v : variables) {
            bool ok = false;
            const QString value = control->GetVariable(QLatin1String(v.name), &ok);
            EXPECT_EQ(ok, v.value != nullptr) << v.name;
            EXPECT_EQ(value, QLatin1String(v.value ? v.value : "")) << v.name;
        }
    }
}

// The print addresses the page of `control` asks to open, as they come.
class PrintRequests
{
public:
    explicit PrintRequests(TFlashPlayerControl &control)
    {
        auto *view = control.findChild<QWebEngineView *>();
        if (!view)
            return;
        QObject::connect(view->page(), &QWebEnginePage::newWindowRequested, &m_context,
                         [this](QWebEngineNewWindowRequest &request) {
                             const QUrl url = request.requestedUrl();
                             if (url.scheme() == QLatin1String("print"))
                                 urls.append(url);
                         });
    }
    QList<QUrl> urls;

private:
    QObject m_context;
};

TEST_F(DemoMediaEngine, PrintableMoviesPrintOnPrintModeOnceAndResetIt)
{
    for (const char *entry : {"table/density.dfg", "reference/units.dfg", "vocab/conduction.dfg"}) {
        SCOPED_TRACE(entry);
        const auto control = load(QLatin1String(entry));
        ASSERT_TRUE(control);
        control->show();
        ASSERT_TRUE(takesCalls(*control));
        bool ok = false;
        EXPECT_TRUE(control->GetVariable(QStringLiteral("print_mode"), &ok).isEmpty());
        EXPECT_FALSE(ok);

        PrintRequests prints(*control);
        control->SetFlashVars(QStringLiteral("print_mode=true"));
        EXPECT_TRUE(waitUntil([&] { return !prints.urls.isEmpty(); }));
        EXPECT_EQ(control->GetVariable(QStringLiteral("print_mode"), &ok), QStringLiteral("false"));
        EXPECT_TRUE(ok);
        // Later frames do not print again.
        waitUntil([] { return false; }, 1000);
        ASSERT_EQ(prints.urls.size(), 1);
        // The engine leaves an empty query behind: "print:?#bframe".
        EXPECT_EQ(prints.urls.first().path(), QString());
        EXPECT_EQ(prints.urls.first().fragment(), QStringLiteral("bframe"));
    }
}

TEST_F(DemoMediaEngine, ButtonsSendTheirViewersCommands)
{
    // Points inside each button, in stage pixels (the control shows the
    // stage 1:1); "print" here is the address the print button opens.
    const struct {
        const char *entry;
        QPoint at;
        const char *command;
        const char *args;
    } cases[] = {
        {"table/density.dfg", {125, 519}, "save_personal", ""},
        {"table/density.dfg", {307, 519}, "save_other", ""},
        {"table/density.dfg", {489, 519}, "print", nullptr},
        {"table/density.dfg", {671, 519}, "open_file", "pendulum.dfg animation Маятник"},
        {"vocab/conduction.dfg", {128, 503}, "print", ""},
        {"vocab/conduction.dfg", {308, 503}, "save_file", ""},
        {"vocab/conduction.dfg", {488, 503}, "save_other", ""},
        {"vocab/conduction.dfg", {668, 503}, "app_exit", ""},
        {"vocab/conduction.dfg", {731, 37}, "app_exit", ""},
    };
    QString loaded;
    std::unique_ptr<TFlashPlayerControl> control;
    QList<QPair<QString, QString>> commands;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.command);
        if (loaded != QLatin1String(c.entry)) {
            control = load(QLatin1String(c.entry));
            ASSERT_TRUE(control);
            loaded = QLatin1String(c.entry);
            QObject::connect(control.get(), &TFlashPlayerControl::OnFSCommand, control.get(),
                             [&](const QString &command, const QString &args) { commands.append({command, args}); });
            control->show();
            ASSERT_TRUE(takesCalls(*control));
        }
        auto *view = control->findChild<QWebEngineView *>();
        ASSERT_TRUE(view && view->focusProxy());
        commands.clear();
        PrintRequests prints(*control);
        QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, c.at);
        if (c.args) {
            ASSERT_TRUE(waitUntil([&] { return !commands.isEmpty(); }));
            EXPECT_EQ(commands.first().first, QLatin1String(c.command));
            EXPECT_EQ(commands.first().second, QString::fromUtf8(c.args));
        } else {
            EXPECT_TRUE(waitUntil([&] { return !prints.urls.isEmpty(); }));
            EXPECT_TRUE(commands.isEmpty());
        }
    }
}

TEST_F(DemoMediaEngine, FolderFigureLeavesTheCutAwayPartsOfItsWindowEmpty)
{
    // The parts of the 800 × 563 figure window its outline cuts away: for
    // rows first..last, x from `from` up to, not including, `to`.
    const struct {
        int first, last, from, to;
    } cutAway[] = {
        {0, 0, 202, 800}, {1, 1, 204, 800}, {2, 2, 205, 800}, {3, 4, 206, 800}, {5, 8, 207, 800},
        {9, 9, 208, 800}, {10, 10, 209, 800}, {11, 11, 210, 800}, {12, 12, 211, 800},
        {13, 13, 794, 800}, {14, 22, 795, 800}, {23, 23, 796, 800}, {24, 48, 795, 800}, {49, 49, 796, 800},
        {50, 50, 797, 799}, {546, 549, 0, 1}, {550, 551, 0, 2}, {552, 553, 0, 3}, {552, 553, 799, 800},
        {554, 554, 0, 4}, {554, 554, 799, 800}, {555, 555, 0, 5}, {555, 555, 798, 800},
        {556, 556, 0, 7}, {556, 556, 798, 800}, {557, 557, 0, 8}, {557, 557, 797, 800},
        {558, 558, 0, 11}, {558, 558, 796, 800}, {559, 559, 0, 12}, {559, 559, 795, 800},
        {560, 560, 0, 12}, {560, 560, 794, 800}, {561, 561, 0, 13}, {561, 561, 792, 800},
        {562, 562, 0, 15}, {562, 562, 790, 800},
    };
    const auto control = load(QStringLiteral("vocab/conduction.dfg"));
    ASSERT_TRUE(control);
    control->show();
    ASSERT_TRUE(takesCalls(*control));
    QImage picture;
    // The background of the stage: nothing is drawn where the outline cuts.
    const QColor background(0x4A, 0x35, 0x18);
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
            && std::abs(a.blue() - b.blue()) <= 8;
    };
    // Wait until the movie has drawn its first frame: the stage's background
    // shows (before that the view is blank) and the folder's inside is not
    // the background.
    const auto drawn = [&] {
        return picture.size() == QSize(800, 563) && near(picture.pixelColor(799, 0), background)
            && !near(picture.pixelColor(400, 300), background);
    };
    waitUntil([&] {
        picture = control->grab().toImage();
        return drawn();
    });
    ASSERT_TRUE(picture.size() == QSize(800, 563) && !near(picture.pixelColor(400, 300), background))
        << "the movie drew nothing";
    int drawnOn = 0;
    QString first;
    for (const auto &run : cutAway) {
        for (int y = run.first; y <= run.last; ++y) {
            for (int x = run.from; x < run.to; ++x) {
                if (!near(picture.pixelColor(x, y), background)) {
                    if (first.isEmpty())
                        first = QStringLiteral("(%1, %2) %3").arg(x).arg(y).arg(picture.pixelColor(x, y).name());
                    ++drawnOn;
                }
            }
        }
    }
    EXPECT_EQ(drawnOn, 0) << "first at " << first.toStdString();
    // The folder does reach the edges the outline keeps.
    for (const QPoint p : {QPoint(100, 5), QPoint(790, 300), QPoint(400, 560), QPoint(3, 300)})
        EXPECT_FALSE(near(picture.pixelColor(p), background)) << p.x() << "," << p.y();
}

} // namespace
