// The demo media in the real Flash engine, as their viewers load them: from
// the decoded stream, asked for their stage size before the window shows.
#include "FlashPlayerControl.h"
#include "engine/EngineCode.h"

#include <uDecryptor.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

using velorix::TFlashPlayerControl;

namespace {

const QString kData = QStringLiteral(VELORIX_DEMO_DATA);

// Upper bound for the engine to answer; a cold page takes about 1.5 s here.
constexpr int EngineWaitMs = 20000;

bool waitUntil(const std::function<bool()> &done, int timeoutMs = EngineWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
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
            bool ok = false;
            control->GetVariable(QStringLiteral("Stage_width"), &ok); // waits until the movie runs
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

} // namespace
