// The Flash player control with the real engine (Ruffle in Qt WebEngine):
// commands out of the movie, replies and variables into it, external calls
// answered synchronously, the closed page, mouse hooks, the warm player that
// takes the first movie, the pinned engine, the movie's print requests, the
// player's picture and the spare page.

#include "Avm1Builder.h"
#include "Avm1Op.h"
#include "FlashPlayerControl.h"
#include "HostMovies.h"
#include "QtPrinters.h"
#include "SwfMovies.h"
#include "SwfWriter.h"
#include "engine/EngineCode.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QtEndian>

#include <cstdlib>

#include <EventLoopWait.h>
#include <gtest/gtest.h>

#include <optional>

using namespace velorix;

namespace {

// Upper bound for the engine to answer; a cold page takes about 1.5 s here.
constexpr int EngineWaitMs = 20000;

QString testMovie(const char *name)
{
    return QStringLiteral(VELORIX_TEST_MOVIES "/%1.swf").arg(QLatin1String(name));
}

enum class Avm { One, Two };

std::string avmName(const ::testing::TestParamInfo<Avm> &info)
{
    return info.param == Avm::One ? "Avm1" : "Avm2";
}

void PrintTo(Avm avm, std::ostream *os)
{
    *os << (avm == Avm::One ? "AVM1" : "AVM2");
}

// Runs the event loop until `done` holds or `timeoutMs` passed. A real loop,
// not a poll with sleeps: the web engine's own tasks run on this thread too.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = EngineWaitMs)
{
    return velorix::test::runEventsUntil(done, timeoutMs);
}

// Every fscommand of one control, in order.
class CommandLog
{
public:
    explicit CommandLog(TFlashPlayerControl *control)
    {
        QObject::connect(control, &TFlashPlayerControl::OnFSCommand, &m_context,
                         [this](const QString &command, const QString &args) {
                             entries.append({command, args});
                         });
    }

    // Waits for the next command named `name` after those already taken,
    // and returns its argument.
    std::optional<QString> next(const QString &name, int timeoutMs = EngineWaitMs)
    {
        std::optional<QString> found;
        waitUntil([&] {
            for (; taken < entries.size(); ++taken) {
                if (entries.at(taken).first == name) {
                    found = entries.at(taken++).second;
                    return true;
                }
            }
            return false;
        }, timeoutMs);
        return found;
    }

    QList<QPair<QString, QString>> entries;
    int taken = 0;

private:
    QObject m_context;
};

// Counts the engine instances the pages start, from the engine's own
// report of each (the page passes the engine's console on to the log).
class InstanceCounter
{
public:
    InstanceCounter()
    {
        s_count = 0;
        QLoggingCategory::setFilterRules(QStringLiteral("velorix.flash.page.debug=true"));
        s_previous = qInstallMessageHandler(&InstanceCounter::handle);
    }
    ~InstanceCounter()
    {
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    int count() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.contains(QLatin1String("New Ruffle instance created")))
            ++s_count;
        else if (type != QtDebugMsg && s_previous)
            s_previous(type, context, message);
    }
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

// Runs `script` in the control's engine page and returns its value.
QVariant evaluate(TFlashPlayerControl &control, const QString &script)
{
    auto *view = control.findChild<QWebEngineView *>();
    if (!view)
        return QVariant();
    std::optional<QVariant> result;
    view->page()->runJavaScript(script, [&result](const QVariant &value) { result = value; });
    waitUntil([&] { return result.has_value(); });
    return result.value_or(QVariant());
}

// Right-clicks the movie and returns the entries of the engine's context
// menu, a checked one marked with "*".
QStringList contextMenu(TFlashPlayerControl &control)
{
    auto *view = control.findChild<QWebEngineView *>();
    if (!view || !view->focusProxy())
        return {};
    QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, QPoint(40, 40));
    const QString read = QStringLiteral(
        "(() => { const p = document.querySelector('ruffle-player');"
        " if (!p || !p.shadowRoot) return [];"
        " return Array.from(p.shadowRoot.querySelectorAll('#context-menu li.menu-item'),"
        " (li) => (li.classList.contains('checked') ? '*' : '') + li.dataset.text); })()");
    QStringList entries;
    waitUntil([&] {
        entries = evaluate(control, read).toStringList();
        return !entries.isEmpty();
    }, 5000);
    return entries;
}

// `movie` (FWS) with a DefineBinaryData tag of `padding` bytes before its
// End tag.
QByteArray paddedMovie(const QByteArray &movie, int padding)
{
    QByteArray payload(6, '\0');
    qToLittleEndian<quint16>(1000, payload.data());
    payload.append(QByteArray(padding, 'p'));
    QByteArray padded = movie.left(movie.size() - 2) + SwfWriter::encodeTag(87, payload) + movie.right(2);
    qToLittleEndian<quint32>(quint32(padded.size()), padded.data() + 4);
    return padded;
}

class FlashEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(velorix::installFlashEngine());
        ASSERT_TRUE(dir.isValid());
    }

    // A shown control of its own, 400 x 300.
    std::unique_ptr<TFlashPlayerControl> makeControl()
    {
        auto control = std::make_unique<TFlashPlayerControl>();
        control->resize(400, 300);
        control->show();
        return control;
    }

    QString writeMovie(const QString &name, const QByteArray &data)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return QString();
        return path;
    }

    QString echoMovie(Avm avm)
    {
        return avm == Avm::One ? writeMovie(QStringLiteral("echo1.swf"), SwfMovies::echoMovie())
                               : testMovie("EchoMovie");
    }

    QTemporaryDir dir;
};

class FlashEngineByAvm : public FlashEngine, public ::testing::WithParamInterface<Avm>
{
};

const QString Greeting = QStringLiteral("Привет, мир! Ёё «ъ»");

TEST_F(FlashEngine, PinnedVersionStillHasTheExternalCallTemplate)
{
    EXPECT_EQ(velorix::FlashEngineCode::version(), QStringLiteral("0.6.0"));
    // The page recognises external calls by this code of the engine's core;
    // another engine version must be checked against it first.
    int coresWithTemplate = 0;
    for (const QString &name : velorix::FlashEngineCode::fileNames()) {
        if (!name.startsWith(QLatin1String("core.ruffle.")))
            continue;
        QByteArray script;
        ASSERT_TRUE(velorix::FlashEngineCode::readFile(name, &script));
        EXPECT_TRUE(script.contains("new Function(`return (${e})(...arguments);`)")) << name.toStdString();
        ++coresWithTemplate;
    }
    EXPECT_GE(coresWithTemplate, 1);

    auto control = makeControl();
    QSignalSpy ready(control.get(), &TFlashPlayerControl::engineReady);
    control->warmUp();
    ASSERT_TRUE(ready.wait(EngineWaitMs));
    EXPECT_TRUE(control->isEngineReady());
    EXPECT_EQ(control->engineVersion(), QStringLiteral("0.6.0"));
}

TEST_P(FlashEngineByAvm, FsCommandArrivesWithCyrillicIntact)
{
    auto control = makeControl();
    CommandLog log(control.get());
    const QString movie = GetParam() == Avm::One
        ? writeMovie(QStringLiteral("hello.swf"), SwfMovies::fsCommandMovie(QStringLiteral("hello"), Greeting))
        : testMovie("EchoMovie");
    control->SetMovie(movie);
    EXPECT_EQ(control->Movie(), movie);
    EXPECT_EQ(control->TotalFrames(), 1);
    EXPECT_EQ(log.next(QStringLiteral("hello")), Greeting);
}

TEST_P(FlashEngineByAvm, FlashVarsWrittenWhileRunningReachTheMovie)
{
    // The AVM1 echo movie sends the value alone, the AVM2 one "name=value".
    const auto echoed = [](const QString &name, const QString &value) {
        return GetParam() == Avm::One ? value : name + QLatin1Char('=') + value;
    };
    auto control = makeControl();
    CommandLog log(control.get());
    // The second reply is written from inside the movie's own event: its
    // delivery must wait until that event has returned.
    QObject::connect(control.get(), &TFlashPlayerControl::OnFSCommand, control.get(),
                     [&](const QString &command, const QString &) {
                         if (command == QLatin1String("echo") && log.entries.size() < 8
                             && !control->FlashVars().contains(QLatin1String("второй")))
                             control->SetFlashVars(QStringLiteral("reply=второй&other=x"));
                     });
    const QString reply = QStringLiteral("Ответ: a=b%20c+d;8а");
    control->SetMovie(echoMovie(GetParam()));
    control->SetFlashVars(QStringLiteral("reply=") + reply);

    EXPECT_EQ(log.next(QStringLiteral("echo")), echoed(QStringLiteral("reply"), reply));
    EXPECT_EQ(log.next(QStringLiteral("echo")), echoed(QStringLiteral("reply"), QStringLiteral("второй")));
    bool ok = false;
    EXPECT_EQ(control->GetVariable(QStringLiteral("other"), &ok), QStringLiteral("x"));
    EXPECT_TRUE(ok);
}

TEST_P(FlashEngineByAvm, FlashVarsSetBeforeALoadAreItsParameters)
{
    auto control = makeControl();
    CommandLog log(control.get());
    control->SetFlashVars(QStringLiteral("reply=до загрузки&x=%41+&z=1=2"));
    control->SetMovie(echoMovie(GetParam()));
    if (GetParam() == Avm::One)
        EXPECT_EQ(log.next(QStringLiteral("echo")), QStringLiteral("до загрузки"));
    else
        EXPECT_EQ(log.next(QStringLiteral("started")), QStringLiteral("reply=до загрузки&x=%41+&z=1=2"));

    const struct
    {
        const char *name;
        const char *value;
    } variables[] = {{"reply", "до загрузки"}, {"x", "%41+"}, {"z", "1=2"}};
    for (const auto &v : variables) {
        bool ok = false;
        EXPECT_EQ(control->GetVariable(QString::fromUtf8(v.name), &ok), QString::fromUtf8(v.value)) << v.name;
        EXPECT_TRUE(ok) << v.name;
    }
}

TEST_P(FlashEngineByAvm, GetVariableWaitsForTheMovieAndFailsForUnknownNames)
{
    auto control = makeControl();
    control->SetFlashVars(QStringLiteral("Stage_width=640"));
    control->SetMovie(echoMovie(GetParam()));
    // Asked at once, before the page has even started.
    bool ok = false;
    EXPECT_EQ(control->GetVariable(QStringLiteral("Stage_width"), &ok), QStringLiteral("640"));
    EXPECT_TRUE(ok);

    ok = true;
    EXPECT_TRUE(control->GetVariable(QStringLiteral("Stage_height"), &ok).isEmpty());
    EXPECT_FALSE(ok);

    control->SetFlashVars(QStringLiteral("Stage_height=480"));
    EXPECT_EQ(control->GetVariable(QStringLiteral("Stage_height"), &ok), QStringLiteral("480"));
    EXPECT_TRUE(ok);
}

TEST_P(FlashEngineByAvm, OneVariableKeepsItsValueWhole)
{
    auto control = makeControl();
    CommandLog log(control.get());
    control->SetMovie(echoMovie(GetParam()));
    const QString values[] = {
        QStringLiteral("ok&UserDeleted=true"),
        QStringLiteral("Иван&exit=true"),
        QStringLiteral("x&validated=1;а=б \"в\" 'г' \\ конец\nвторая строка\r\tи <xml>&amp;"),
    };
    for (const QString &value : values) {
        control->SetVariable(QStringLiteral("result"), value);
        bool ok = false;
        EXPECT_EQ(control->GetVariable(QStringLiteral("result"), &ok), value);
        EXPECT_TRUE(ok);
    }
    for (const char *forged : {"UserDeleted", "exit", "validated"}) {
        bool ok = true;
        EXPECT_TRUE(control->GetVariable(QString::fromLatin1(forged), &ok).isEmpty()) << forged;
        EXPECT_FALSE(ok) << forged << " was set apart from the value it came in";
    }
    EXPECT_TRUE(control->FlashVars().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, FlashEngineByAvm, ::testing::Values(Avm::One, Avm::Two), avmName);

TEST_F(FlashEngine, ExternalCallsGetTheHostsAnswerWhileTheMovieWaits)
{
    auto control = makeControl();
    CommandLog log(control.get());
    QStringList requests;
    bool readDuringCall = true;
    const QString longAnswer = QStringLiteral("ж😀").repeated(40000) + QStringLiteral("&lt;конец");
    QObject::connect(control.get(), &TFlashPlayerControl::OnFlashCall, control.get(),
                     [&](const QString &request) {
                         requests << request;
                         // The movie is inside its call: nothing can be read from it now.
                         bool ok = true;
                         control->GetVariable(QStringLiteral("anything"), &ok);
                         readDuringCall = ok;
                         if (request.startsWith(QLatin1String("<invoke name=\"hostAsk\"")))
                             control->SetReturnValue(QStringLiteral("<string>да</string>"));
                         else if (request.startsWith(QLatin1String("<invoke name=\"measure\"")))
                             control->SetReturnValue(QStringLiteral("<number>%1</number>").arg(request.size()));
                         else
                             control->SetReturnValue(QStringLiteral("<string>%1</string>").arg(longAnswer));
                     });
    control->SetMovie(testMovie("CallerMovie"));

    EXPECT_EQ(log.next(QStringLiteral("callResult")), QStringLiteral("да"));
    ASSERT_GE(requests.size(), 1);
    EXPECT_EQ(requests.at(0),
              QStringLiteral("<invoke name=\"hostAsk\" returntype=\"xml\"><arguments>"
                             "<string>привет &lt;&amp;&gt;&quot;&apos;</string><number>42.5</number><true/><null/>"
                             "<array><property id=\"0\"><number>1</number></property>"
                             "<property id=\"1\"><string>два</string></property></array>"
                             "<object><property id=\"k\"><string>v</string></property></object>"
                             "</arguments></invoke>"));
    EXPECT_FALSE(readDuringCall);

    // A long argument travels whole, and the answer reaches the movie.
    const auto measured = log.next(QStringLiteral("measureResult"));
    ASSERT_GE(requests.size(), 2);
    const QString expected = QStringLiteral("<invoke name=\"measure\" returntype=\"xml\"><arguments><string>")
        + QStringLiteral("абвгд😀").repeated(15000) + QStringLiteral("</string></arguments></invoke>");
    EXPECT_EQ(requests.at(1).size(), expected.size());
    EXPECT_EQ(requests.at(1), expected);
    EXPECT_EQ(measured, QString::number(requests.at(1).size()));
    EXPECT_EQ(log.next(QStringLiteral("longAnswerLength")), QString::number(120000 + 6));
    EXPECT_EQ(log.next(QStringLiteral("longAnswerTail")), QStringLiteral("😀<конец"));
}

TEST_F(FlashEngine, Avm1ExternalCallIsAnsweredOrGetsNull)
{
    const struct
    {
        const char *name;
        const char *answer;   // nullptr: the handler sets nothing
        const char *result;
    } cases[] = {
        {"answered", "<string>принято</string>", "принято"},
        {"unanswered", nullptr, "null"},
    };
    for (const auto &c : cases) {
        auto control = makeControl();
        CommandLog log(control.get());
        QStringList requests;
        QObject::connect(control.get(), &TFlashPlayerControl::OnFlashCall, control.get(),
                         [&](const QString &request) {
                             requests << request;
                             if (c.answer)
                                 control->SetReturnValue(QString::fromUtf8(c.answer));
                         });
        control->SetMovie(writeMovie(QStringLiteral("call.swf"),
                                     SwfMovies::externalCallMovie(QStringLiteral("hostAsk"), QStringLiteral("арг"))));
        EXPECT_EQ(log.next(QStringLiteral("callResult")), QString::fromUtf8(c.result)) << c.name;
        EXPECT_EQ(requests, QStringList{QStringLiteral("<invoke name=\"hostAsk\" returntype=\"xml\">"
                                                       "<arguments><string>арг</string></arguments></invoke>")})
            << c.name;
    }
}

// Receives what the page hands to the system's browser.
class LinkRecorder : public QObject
{
    Q_OBJECT

public slots:
    void open(const QUrl &url) { opened << url; }

public:
    QList<QUrl> opened;
};

TEST_F(FlashEngine, PageIsAClosedRoomAndLinksGoToTheBrowser)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    LinkRecorder links;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &links, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &links, "open");
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();

    const QString probes[] = {
        QStringLiteral("http://127.0.0.1:%1/probe").arg(server.serverPort()),
        QUrl::fromLocalFile(secret.fileName()).toString(),
    };
    for (const QString &probe : probes) {
        links.opened.clear();
        auto control = makeControl();
        CommandLog log(control.get());
        control->SetFlashVars(QStringLiteral("probe=%1&link1=http://example.invalid/new"
                                             "&link2=https://example.invalid/self&link3=javascript:alert(1)")
                                  .arg(probe));
        control->SetMovie(testMovie("NetMovie"));
        EXPECT_EQ(log.next(QStringLiteral("net")), QStringLiteral("refused")) << probe.toStdString();
        ASSERT_TRUE(log.next(QStringLiteral("done")).has_value());
        waitUntil([&] { return links.opened.size() >= 2; }, EngineWaitMs);
        waitUntil([] { return false; }, 300);
        EXPECT_EQ(links.opened, (QList<QUrl>{QUrl(QStringLiteral("http://example.invalid/new")),
                                             QUrl(QStringLiteral("https://example.invalid/self"))}))
            << probe.toStdString();
        // The page stayed where it was: the movie still answers.
        bool ok = false;
        EXPECT_EQ(control->GetVariable(QStringLiteral("probe"), &ok), probe);
        EXPECT_TRUE(ok);
    }
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_FALSE(server.waitForNewConnection(200));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// A control that records the mouse hooks, as the figure viewer's does.
class MouseControl : public TFlashPlayerControl
{
public:
    struct Hit
    {
        QPoint pos;
        Qt::MouseButtons buttons;
    };
    QList<Hit> downs;
    QList<Hit> moves;

protected:
    void OnMouseDown(const QMouseEvent &event) override
    {
        downs.append({event.position().toPoint(), event.buttons()});
    }
    void OnMouseMove(const QMouseEvent &event) override
    {
        moves.append({event.position().toPoint(), event.buttons()});
    }
};

TEST_F(FlashEngine, LeftPressAndDragReachTheMouseHooks)
{
    MouseControl control;
    control.resize(400, 300);
    control.show();
    CommandLog log(&control);
    control.SetMovie(testMovie("EchoMovie"));
    ASSERT_TRUE(log.next(QStringLiteral("hello")).has_value());
    auto *view = control.findChild<QWebEngineView *>();
    ASSERT_NE(view, nullptr);
    QWidget *surface = view->focusProxy();
    ASSERT_NE(surface, nullptr);

    QTest::mousePress(surface, Qt::RightButton, {}, QPoint(20, 20));
    QTest::mouseRelease(surface, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(control.downs.isEmpty()) << "only the left button counts";

    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(30, 40));
    ASSERT_EQ(control.downs.size(), 1);
    EXPECT_EQ(control.downs.at(0).pos, QPoint(30, 40));

    control.moves.clear();
    QMouseEvent drag(QEvent::MouseMove, QPointF(50, 60), surface->mapToGlobal(QPointF(50, 60)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &drag);
    ASSERT_EQ(control.moves.size(), 1);
    EXPECT_EQ(control.moves.at(0).pos, QPoint(50, 60));
    EXPECT_EQ(control.moves.at(0).buttons, Qt::MouseButtons(Qt::LeftButton));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(50, 60));
}

TEST_F(FlashEngine, PausedMovieRunsNoFramesUntilResumed)
{
    auto control = makeControl();
    CommandLog log(control.get());
    control->SetFlashVars(QStringLiteral("reply=first"));
    control->SetMovie(echoMovie(Avm::One));
    EXPECT_TRUE(control->Playing());
    ASSERT_EQ(log.next(QStringLiteral("echo")), QStringLiteral("first"));

    control->SetPlaying(false);
    control->SetFlashVars(QStringLiteral("reply=while paused"));
    // The variable is set, but the frame that would echo it does not run.
    bool ok = false;
    EXPECT_EQ(control->GetVariable(QStringLiteral("reply"), &ok), QStringLiteral("while paused"));
    EXPECT_FALSE(log.next(QStringLiteral("echo"), 1000).has_value());

    control->SetPlaying(true);
    EXPECT_EQ(log.next(QStringLiteral("echo")), QStringLiteral("while paused"));
}

TEST_F(FlashEngine, HiddenControlAnswersVariablesBeforeItIsShown)
{
    // A viewer reads the movie's stage size before it shows its window.
    TFlashPlayerControl control;
    control.SetFlashVars(QStringLiteral("Stage_width=640"));
    control.SetMovie(testMovie("EchoMovie"));
    bool ok = false;
    EXPECT_EQ(control.GetVariable(QStringLiteral("Stage_width"), &ok), QStringLiteral("640"));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(control.isVisible());
}

TEST_F(FlashEngine, ReplyRightAfterANewLoadReachesTheNewMovie)
{
    auto control = makeControl();
    CommandLog log(control.get());
    control->SetMovie(testMovie("EchoMovie"));
    ASSERT_TRUE(log.next(QStringLiteral("hello")).has_value());
    // The first movie's callbacks must not be taken for the second's.
    control->SetMovie(testMovie("EchoMovie"));
    control->SetFlashVars(QStringLiteral("reply=to the second"));
    ASSERT_TRUE(log.next(QStringLiteral("hello")).has_value());
    EXPECT_EQ(log.next(QStringLiteral("echo")), QStringLiteral("reply=to the second"));
}

TEST_F(FlashEngine, FirstLoadAfterWarmUpTakesTheWarmInstanceWhenItsSettingsFit)
{
    // The page starts its player while the control warms up; the first movie
    // plays in that instance unless it asks for settings the instance was
    // not started with. Either way the movie gets the settings it asked for.
    const auto qualityLow = [](TFlashPlayerControl &c) { c.SetQuality(0); };
    const auto menuOff = [](TFlashPlayerControl &c) { c.SetMenu(false); };
    const auto menuOn = [](TFlashPlayerControl &c) { c.SetMenu(true); };
    const auto nothing = [](TFlashPlayerControl &) {};
    const struct
    {
        const char *name;
        std::function<void(TFlashPlayerControl &)> beforeWarmUp;
        std::function<void(TFlashPlayerControl &)> beforeLoad;
        std::function<void(TFlashPlayerControl &)> afterLoad;
        int instances;
        bool movieEntries;    // the movie's own menu entries are offered
        const char *checked;  // the quality entry checked, when offered
    } cases[] = {
        {"same settings", nothing, nothing, nothing, 1, true, "*Quality: High"},
        {"menu off right after the load, as the shell window does", nothing, nothing, menuOff, 1, false, nullptr},
        {"menu off from the start", menuOff, nothing, nothing, 1, false, nullptr},
        {"menu on where the warm instance has it off", menuOff, menuOn, nothing, 2, true, "*Quality: High"},
        {"other quality", nothing, qualityLow, nothing, 2, true, "*Quality: Low"},
    };
    const QString movie = writeMovie(QStringLiteral("menu.swf"),
                                     SwfMovies::fsCommandMovie(QStringLiteral("started"), QString()));
    for (const auto &c : cases) {
        InstanceCounter instances;
        // Showing a control starts its page too: the settings come first.
        auto control = std::make_unique<TFlashPlayerControl>();
        control->resize(400, 300);
        CommandLog log(control.get());
        QSignalSpy ready(control.get(), &TFlashPlayerControl::engineReady);
        c.beforeWarmUp(*control);
        control->warmUp();
        control->show();
        ASSERT_TRUE(ready.wait(EngineWaitMs)) << c.name;
        c.beforeLoad(*control);
        control->SetMovie(movie);
        c.afterLoad(*control);
        ASSERT_TRUE(log.next(QStringLiteral("started")).has_value()) << c.name;
        EXPECT_EQ(instances.count(), c.instances) << c.name;

        const QStringList entries = contextMenu(*control);
        ASSERT_FALSE(entries.isEmpty()) << c.name << ": no context menu";
        EXPECT_EQ(!entries.filter(QStringLiteral("Quality")).isEmpty(), c.movieEntries)
            << c.name << ": " << entries.join(QLatin1Char('|')).toStdString();
        if (c.checked) {
            EXPECT_TRUE(entries.contains(QString::fromUtf8(c.checked)))
                << c.name << ": " << entries.join(QLatin1Char('|')).toStdString();
        }
    }
}

TEST_F(FlashEngine, LargeMovieIsFetchedFromTheHost)
{
    // Small movies travel with the load command; one of several megabytes
    // is fetched by the page, and plays all the same.
    auto control = makeControl();
    CommandLog log(control.get());
    const QByteArray movie = paddedMovie(SwfMovies::fsCommandMovie(QStringLiteral("large"), Greeting), 3 << 20);
    control->SetMovie(writeMovie(QStringLiteral("large.swf"), movie));
    ASSERT_EQ(control->TotalFrames(), 1) << "the padded movie is no valid movie";
    EXPECT_EQ(log.next(QStringLiteral("large")), Greeting);
}

// Controls freed at every stage of their life, with mouse and key events
// still queued for the engine's widgets, variables on their way in and the
// movie's commands arriving. Run under AddressSanitizer to see what a plain
// run cannot: events reaching the control while its members are destroyed.
TEST_F(FlashEngine, FreedControlsLeaveNothingBehindThatStillRuns)
{
    const QString movie = echoMovie(Avm::One);
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        auto control = makeControl();
        CommandLog log(control.get());
        control->SetFlashVars(QStringLiteral("reply=") + QString::number(i));
        control->SetMovie(movie);
        QPointer<QWebEngineView> view = control->findChild<QWebEngineView *>();
        switch (i % 3) {
        case 0: // freed while its page is starting
            break;
        case 1: // freed while the movie starts
            ASSERT_TRUE(waitUntil([&] { return control->isEngineReady(); }));
            break;
        case 2: // freed while it sends commands and takes variables
            ASSERT_EQ(log.next(QStringLiteral("echo")), QString::number(i));
            control->SetVariable(QStringLiteral("reply"), QStringLiteral("again"));
            control->SetFlashVars(QStringLiteral("reply=and again"));
            break;
        }
        if (view && view->focusProxy()) {
            QWidget *surface = view->focusProxy();
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseButtonRelease}) {
                QCoreApplication::postEvent(surface, new QMouseEvent(type, QPointF(10, 10), surface->mapToGlobal(QPointF(10, 10)),
                                                                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            }
            QCoreApplication::postEvent(surface, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        }
        control.reset();
        EXPECT_TRUE(view.isNull()) << "the engine view outlived its control";
        // Let what was queued for the freed control run (or be dropped).
        waitUntil([] { return false; }, 20);
    }

    // The engine still serves a new control after all that.
    auto control = makeControl();
    CommandLog log(control.get());
    control->SetFlashVars(QStringLiteral("reply=last"));
    control->SetMovie(movie);
    EXPECT_EQ(log.next(QStringLiteral("echo")), QStringLiteral("last"));
}

// Every print request of one control, in order: true for printAsBitmap.
class PrintLog
{
public:
    explicit PrintLog(TFlashPlayerControl *control)
    {
        QObject::connect(control, &TFlashPlayerControl::OnPrintRequest, &m_context,
                         [this](bool asBitmap) { requests.append(asBitmap); });
    }
    QList<bool> requests;

private:
    QObject m_context;
};

// The movie's "ticks" now, as a number; -1 when it cannot be read.
int ticksOf(TFlashPlayerControl &control)
{
    bool ok = false;
    const int ticks = control.GetVariable(QStringLiteral("ticks"), &ok).toInt();
    return ok ? ticks : -1;
}

TEST_F(FlashEngine, PrintRequestsRaiseOneSignalAndTheMovieRunsOn)
{
    using SwfMovies::RequestAction;
    const struct
    {
        const char *name;
        const char *url;
        const char *target;
        RequestAction action;
        bool asBitmap;
    } cases[] = {
        // A constant level target is redirected before the engine sees it.
        {"print to _level0", "print:#bframe", "_level0", RequestAction::GetUrl, false},
        {"printAsBitmap to _level0", "printasbitmap:#bframe", "_level0", RequestAction::GetUrl, true},
        {"printAsBitmap to _level0, mixed case", "PrintAsBitmap:#bmax", "_level0", RequestAction::GetUrl, true},
        // Any other target makes the engine navigate.
        {"print to _root", "print:#bframe", "_root", RequestAction::GetUrl, false},
        {"address from the stack to _root", "print:#bframe", "_root", RequestAction::GetUrl2, false},
        {"address from the stack to a new window", "printasbitmap:#bframe", "_blank", RequestAction::GetUrl2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto control = makeControl();
        CommandLog log(control.get());
        PrintLog prints(control.get());
        control->SetMovie(writeMovie(QStringLiteral("print.swf"),
                                     SwfMovies::requestMovie(QString::fromLatin1(c.url),
                                                             QString::fromLatin1(c.target), c.action)));
        ASSERT_TRUE(log.next(QStringLiteral("requested")).has_value());
        EXPECT_TRUE(waitUntil([&] { return !prints.requests.isEmpty(); }));
        const int before = ticksOf(*control);
        waitUntil([] { return false; }, 500);
        EXPECT_EQ(prints.requests, QList<bool>{c.asBitmap});
        // Still the same movie, still playing: its frames go on counting.
        EXPECT_GE(before, 3);
        EXPECT_GT(ticksOf(*control), before);
        bool ok = false;
        EXPECT_EQ(control->GetVariable(QStringLiteral("kept"), &ok), QStringLiteral("intact"));
        EXPECT_TRUE(ok);
    }
}

TEST_F(FlashEngine, ComputedPrintRequestIntoALevelOrClipStillReachesTheHost)
{
    // The engine empties a level or clip before it loads into it, so a
    // request whose target is only known while the movie runs costs the
    // movie its content; the host still hears it, once, and goes on working.
    using SwfMovies::RequestAction;
    const struct
    {
        const char *name;
        const char *target;
        RequestAction action;
    } cases[] = {
        {"address from the stack to _level0", "_level0", RequestAction::GetUrl2},
        {"address from the stack into the root clip", "_root", RequestAction::GetUrl2Clip},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto control = makeControl();
        CommandLog log(control.get());
        PrintLog prints(control.get());
        control->SetMovie(writeMovie(QStringLiteral("print.swf"),
                                     SwfMovies::requestMovie(QStringLiteral("print:#bframe"),
                                                             QString::fromLatin1(c.target), c.action)));
        ASSERT_TRUE(log.next(QStringLiteral("requested")).has_value());
        EXPECT_TRUE(waitUntil([&] { return !prints.requests.isEmpty(); }));
        waitUntil([] { return false; }, 500);
        EXPECT_EQ(prints.requests, QList<bool>{false});
        // The control takes the next movie as before.
        control->SetFlashVars(QStringLiteral("reply=after"));
        control->SetMovie(echoMovie(Avm::One));
        EXPECT_EQ(log.next(QStringLiteral("echo")), QStringLiteral("after"));
    }
}

TEST_F(FlashEngine, Avm2NavigationToAPrintAddressIsAPrintRequest)
{
    auto control = makeControl();
    CommandLog log(control.get());
    PrintLog prints(control.get());
    control->SetMovie(testMovie("PrintMovie"));
    ASSERT_TRUE(log.next(QStringLiteral("requested")).has_value());
    EXPECT_TRUE(waitUntil([&] { return !prints.requests.isEmpty(); }));
    const int before = ticksOf(*control);
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(prints.requests, QList<bool>{false});
    EXPECT_GE(before, 3);
    EXPECT_GT(ticksOf(*control), before);
}

TEST_F(FlashEngine, PrintRequestIsDeliveredAfterTheEventAndInOrderWithCommands)
{
    // The request comes right before the movie's "requested" command: the
    // handler sees them in that order, and may free the control in its
    // handler without the next delivery reaching a freed control.
    auto control = std::make_unique<TFlashPlayerControl>();
    control->resize(400, 300);
    control->show();
    QStringList seen;
    QObject::connect(control.get(), &TFlashPlayerControl::OnPrintRequest, control.get(),
                     [&](bool) { seen << QStringLiteral("print"); });
    QObject::connect(control.get(), &TFlashPlayerControl::OnFSCommand, control.get(),
                     [&](const QString &command, const QString &) {
                         seen << command;
                         if (command == QLatin1String("requested"))
                             control.reset();
                     });
    control->SetMovie(writeMovie(QStringLiteral("print.swf"),
                                 SwfMovies::requestMovie(QStringLiteral("print:#bframe"), QStringLiteral("_level0"),
                                                         SwfMovies::RequestAction::GetUrl)));
    EXPECT_TRUE(waitUntil([&] { return !control; }));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("print"), QStringLiteral("requested")}));
}

TEST_F(FlashEngine, PictureShowsTheMoviesColour)
{
    auto control = makeControl();
    CommandLog log(control.get());
    EXPECT_TRUE(control->grabPicture().isNull()) << "no page yet";
    control->SetMovie(testMovie("PrintMovie"));
    ASSERT_TRUE(log.next(QStringLiteral("requested")).has_value());
    const QColor expected(0x20, 0x80, 0xc0);
    QImage picture;
    QColor centre;
    // The first frames may reach the screen a moment after they ran.
    waitUntil([&] {
        picture = control->grabPicture();
        if (picture.isNull())
            return false;
        centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        return std::abs(centre.red() - expected.red()) <= 2 && std::abs(centre.green() - expected.green()) <= 2
            && std::abs(centre.blue() - expected.blue()) <= 2;
    }, 5000);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(400, 300));
    EXPECT_LE(std::abs(centre.red() - expected.red()), 2) << centre.name().toStdString();
    EXPECT_LE(std::abs(centre.green() - expected.green()), 2) << centre.name().toStdString();
    EXPECT_LE(std::abs(centre.blue() - expected.blue()), 2) << centre.name().toStdString();

    control->hide();
    EXPECT_TRUE(control->grabPicture().isNull()) << "a hidden control shows nothing";
}

// Two frames in a loop; frame 1 clears the stage and paints it all over in
// the colour the variable "colour" holds (a number), so every loop draws the
// same picture again until the host sets another colour.
QByteArray colourMovie()
{
    Avm1Builder a;
    a.callMethod(QStringLiteral("_root"), QStringLiteral("clear"), {});
    a.pushString(QStringLiteral("colour"));
    a.op(Avm1Op::GetVariable);
    a.push(Avm1Value::integer(1));
    a.pushString(QStringLiteral("Number"));
    a.op(Avm1Op::CallFunction);
    a.push(Avm1Value::integer(1));
    a.pushString(QStringLiteral("_root"));
    a.op(Avm1Op::GetVariable);
    a.pushString(QStringLiteral("beginFill"));
    a.op(Avm1Op::CallMethod);
    a.op(Avm1Op::Pop);
    a.callMethod(QStringLiteral("_root"), QStringLiteral("moveTo"), {Avm1Value::integer(0), Avm1Value::integer(0)});
    a.callMethod(QStringLiteral("_root"), QStringLiteral("lineTo"), {Avm1Value::integer(800), Avm1Value::integer(0)});
    a.callMethod(QStringLiteral("_root"), QStringLiteral("lineTo"), {Avm1Value::integer(800), Avm1Value::integer(595)});
    a.callMethod(QStringLiteral("_root"), QStringLiteral("lineTo"), {Avm1Value::integer(0), Avm1Value::integer(595)});
    a.callMethod(QStringLiteral("_root"), QStringLiteral("endFill"), {});
    SwfWriter writer = HostMovies::movieWriter();
    writer.addDoAction(a.code());
    writer.showFrame();
    writer.showFrame();
    return writer.toByteArray();
}

bool showsColour(TFlashPlayerControl &control, const QColor &expected)
{
    const QImage picture = control.grabPicture();
    if (picture.isNull())
        return false;
    const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    return std::abs(centre.red() - expected.red()) <= 2 && std::abs(centre.green() - expected.green()) <= 2
        && std::abs(centre.blue() - expected.blue()) <= 2;
}

// The page's count of the pictures the engine drew and of those put on the
// canvas.
QPair<int, int> drawnFrames(TFlashPlayerControl &control)
{
    const QVariantMap stats = evaluate(control, QStringLiteral("velorixStill.stats()")).toMap();
    return {stats.value(QStringLiteral("frames"), -1).toInt(), stats.value(QStringLiteral("drawn"), -1).toInt()};
}

TEST_F(FlashEngine, SamePictureIsNotDrawnAgainButEveryChangeIs)
{
    auto control = makeControl();
    const QColor first(0x20, 0x80, 0xc0);
    const QColor second(0xc0, 0x40, 0x10);
    control->SetFlashVars(QStringLiteral("colour=") + QString::number(first.rgb() & 0xffffff));
    control->SetMovie(writeMovie(QStringLiteral("colour.swf"), colourMovie()));
    ASSERT_TRUE(waitUntil([&] { return showsColour(*control, first); }));

    // The movie draws the same picture on every loop: of the next ten the
    // engine draws, one at most (already on its way) reaches the canvas.
    const QPair<int, int> before = drawnFrames(*control);
    ASSERT_GE(before.first, 1);
    QPair<int, int> after;
    ASSERT_TRUE(waitUntil([&] {
        after = drawnFrames(*control);
        return after.first >= before.first + 10;
    }));
    EXPECT_LE(after.second - before.second, 1) << "pictures " << before.first << " -> " << after.first;

    // A resting picture still shows each change.
    control->SetVariable(QStringLiteral("colour"), QString::number(second.rgb() & 0xffffff));
    EXPECT_TRUE(waitUntil([&] { return showsColour(*control, second); }, 5000));
    control->SetVariable(QStringLiteral("colour"), QString::number(first.rgb() & 0xffffff));
    EXPECT_TRUE(waitUntil([&] { return showsColour(*control, first); }, 5000));
}

// The engine's loop asks for its next tick again when something restarts it
// while a tick is pending; each request must not become a tick of its own,
// resting or not.
TEST_F(FlashEngine, AFrameCallbackAskedForTwiceRunsOnce)
{
    auto control = makeControl();
    control->SetFlashVars(QStringLiteral("colour=255"));
    control->SetMovie(writeMovie(QStringLiteral("colour.swf"), colourMovie()));
    ASSERT_TRUE(waitUntil([&] { return showsColour(*control, QColor(0, 0, 255)); }));

    struct Case
    {
        const char *name;
        const char *prepare;
    };
    const Case cases[] = {
        {"on animation frames", "velorixStill.wake();"},
        {"resting", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare[0] == '\0') {
            ASSERT_TRUE(waitUntil([&] {
                return evaluate(*control, QStringLiteral("velorixStill.stats().resting")).toBool();
            }));
        }
        const QString ask = QString::fromLatin1(
            "(() => { %1 window.asked = 0; const tick = () => { ++window.asked; };"
            " const first = requestAnimationFrame(tick); const second = requestAnimationFrame(tick);"
            " return first === second; })()").arg(QLatin1String(c.prepare));
        EXPECT_TRUE(evaluate(*control, ask).toBool()) << "the second request got an id of its own";
        // Long enough for a resting tick (at most 200 ms) and several frames.
        QTest::qWait(600);
        EXPECT_EQ(evaluate(*control, QStringLiteral("window.asked")).toInt(), 1);
    }
}

// Switches the spare page on for one test and off again, which frees it.
class SparePageOn
{
public:
    SparePageOn() { TFlashPlayerControl::keepSparePage(true); }
    ~SparePageOn() { TFlashPlayerControl::keepSparePage(false); }
};

TEST_F(FlashEngine, NextControlTakesTheSparePageAndItsMovieAnswers)
{
    SparePageOn spare;
    // No spare yet: the first control starts a page of its own.
    EXPECT_FALSE(TFlashPlayerControl::isSparePageReady());
    auto first = makeControl();
    CommandLog firstLog(first.get());
    first->SetFlashVars(QStringLiteral("reply=первый"));
    first->SetMovie(echoMovie(Avm::One));
    EXPECT_EQ(firstLog.next(QStringLiteral("echo")), QStringLiteral("первый"));
    // Once that page is ready, a spare starts in the background.
    ASSERT_TRUE(waitUntil([] { return TFlashPlayerControl::isSparePageReady(); }));

    // A subclass, as the figure viewer's control is, takes it too.
    MouseControl second;
    second.resize(400, 300);
    CommandLog secondLog(&second);
    QSignalSpy ready(&second, &TFlashPlayerControl::engineReady);
    second.warmUp();
    EXPECT_TRUE(second.isEngineReady()) << "the spare page was not taken";
    EXPECT_FALSE(TFlashPlayerControl::isSparePageReady());
    EXPECT_EQ(second.engineVersion(), QStringLiteral("0.6.0"));
    second.show();
    second.SetFlashVars(QStringLiteral("reply=второй"));
    second.SetMovie(echoMovie(Avm::One));
    EXPECT_EQ(secondLog.next(QStringLiteral("echo")), QStringLiteral("второй"));
    EXPECT_EQ(ready.count(), 1);
    bool ok = false;
    EXPECT_EQ(second.GetVariable(QStringLiteral("reply"), &ok), QStringLiteral("второй"));
    EXPECT_TRUE(ok);
    // The mouse hooks reach the subclass through the taken view.
    auto *view = second.findChild<QWebEngineView *>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->focusProxy() != nullptr; }));
    QTest::mousePress(view->focusProxy(), Qt::LeftButton, {}, QPoint(30, 40));
    ASSERT_EQ(second.downs.size(), 1);
    EXPECT_EQ(second.downs.at(0).pos, QPoint(30, 40));
    QTest::mouseRelease(view->focusProxy(), Qt::LeftButton, {}, QPoint(30, 40));

    // An AVM2 movie in the next spare gets its parameters and its callbacks.
    ASSERT_TRUE(waitUntil([] { return TFlashPlayerControl::isSparePageReady(); }));
    auto third = makeControl();
    CommandLog thirdLog(third.get());
    third->SetFlashVars(QStringLiteral("reply=третий"));
    third->SetMovie(echoMovie(Avm::Two));
    EXPECT_EQ(thirdLog.next(QStringLiteral("started")), QStringLiteral("reply=третий"));
    third->SetVariable(QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(thirdLog.next(QStringLiteral("echo")), QStringLiteral("x=y"));
    // The first movie was not disturbed by any of this.
    first->SetVariable(QStringLiteral("reply"), QStringLiteral("снова"));
    EXPECT_EQ(firstLog.next(QStringLiteral("echo")), QStringLiteral("снова"));
}

// In the order they happened: the batches of calls the host sent to the
// engine page (it reports each), the window's paints, and the resizes of the
// engine's view (each draws the page anew at its new size).
class SendsAndPaints : public QObject
{
public:
    SendsAndPaints(QWidget *window, QWidget *control)
        : m_window(window)
        , m_control(control)
    {
        s_order = &order;
        QLoggingCategory::setFilterRules(QStringLiteral("velorix.flash.control.debug=true"));
        s_previous = qInstallMessageHandler(&SendsAndPaints::handle);
        qApp->installEventFilter(this);
    }
    ~SendsAndPaints() override
    {
        qApp->removeEventFilter(this);
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
        s_order = nullptr;
    }
    QStringList order;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint)
            order.append(QStringLiteral("paint"));
        else if (event->type() == QEvent::Resize && watched->parent() == m_control
                 && qobject_cast<QWebEngineView *>(watched))
            order.append(QStringLiteral("resize"));
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_order && message.startsWith(QLatin1String("calls sent to the page")))
            s_order->append(QStringLiteral("sent"));
        else if (type != QtDebugMsg && s_previous)
            s_previous(type, context, message);
    }
    static inline QStringList *s_order = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QObject *m_window = nullptr;
    QObject *m_control = nullptr;
};

TEST_F(FlashEngine, NewWindowSendsItsMovieToTheSparePageBeforeLayoutAndPaint)
{
    // The page starts the movie while the host lays out and paints the new
    // window: the engine's view is laid out and drawn at its new size, which
    // takes the host tens of milliseconds that would otherwise come first.
    SparePageOn spare;
    // The shell's page: once it is ready, the spare starts beside it.
    auto shell = makeControl();
    shell->warmUp();
    ASSERT_TRUE(waitUntil([] { return TFlashPlayerControl::isSparePageReady(); }));

    // As a viewer window opens: the movie set before the window shows.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *control = new TFlashPlayerControl(&window);
    layout->addWidget(control);
    window.resize(400, 300);
    CommandLog log(control);
    control->SetFlashVars(QStringLiteral("reply=окно"));
    control->SetMovie(echoMovie(Avm::One));
    SendsAndPaints seen(&window, control);
    window.show();
    EXPECT_EQ(log.next(QStringLiteral("echo")), QStringLiteral("окно"));
    for (const char *step : {"paint", "resize", "sent"})
        ASSERT_TRUE(seen.order.contains(QLatin1String(step))) << step;
    EXPECT_EQ(seen.order.first(), QStringLiteral("sent")) << seen.order.join(QLatin1Char(' ')).toStdString();
}

TEST_F(FlashEngine, SparePageFreedWhileStartingOrWaitingLeavesControlsWorking)
{
    const QString movie = echoMovie(Avm::One);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TFlashPlayerControl::keepSparePage(true);
        auto control = makeControl();
        CommandLog log(control.get());
        control->SetFlashVars(QStringLiteral("reply=") + QString::number(round));
        control->SetMovie(movie);
        ASSERT_EQ(log.next(QStringLiteral("echo")), QString::number(round));
        if (round == 1) {
            waitUntil([] { return false; }, 1700);   // the spare is starting
        } else if (round == 2) {
            ASSERT_TRUE(waitUntil([] { return TFlashPlayerControl::isSparePageReady(); }));
        }
        TFlashPlayerControl::keepSparePage(false);
        EXPECT_FALSE(TFlashPlayerControl::isSparePageReady());
        waitUntil([] { return false; }, 50);
        // Without a spare the next control starts its own page, as before.
        auto next = makeControl();
        CommandLog nextLog(next.get());
        next->SetFlashVars(QStringLiteral("reply=next"));
        next->SetMovie(movie);
        EXPECT_EQ(nextLog.next(QStringLiteral("echo")), QStringLiteral("next"));
    }
}


// Renderer processes below this one: Chromium's zygote forks them, and they
// keep the zygote's command line.
int rendererCount()
{
    struct Entry
    {
        int pid;
        int parent;
        bool zygote;
    };
    QList<Entry> all;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &name : names) {
        bool isPid = false;
        const int pid = name.toInt(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        cmdline.open(QIODevice::ReadOnly);
        all.append({pid, fields.value(1).toInt(), cmdline.readAll().contains("--type=zygote")});
    }
    QList<int> tree{int(QCoreApplication::applicationPid())};
    QList<int> zygotes;
    for (int i = 0; i < tree.size(); ++i) {
        for (const Entry &e : all) {
            if (e.parent == tree.at(i)) {
                tree.append(e.pid);
                if (e.zygote)
                    zygotes.append(e.pid);
            }
        }
    }
    int renderers = 0;
    for (const Entry &e : all) {
        if (zygotes.contains(e.parent))
            ++renderers;
    }
    return renderers;
}

TEST_F(FlashEngine, ClosedControlsLeaveNoRendererBehind)
{
    const QString movie = echoMovie(Avm::One);
    std::vector<std::unique_ptr<TFlashPlayerControl>> controls;
    for (int i = 0; i < 2; ++i) {
        controls.push_back(makeControl());
        CommandLog log(controls.back().get());
        controls.back()->SetFlashVars(QStringLiteral("reply=") + QString::number(i));
        controls.back()->SetMovie(movie);
        ASSERT_EQ(log.next(QStringLiteral("echo")), QString::number(i));
    }
    const int open = rendererCount();
    ASSERT_GE(open, 2) << "each page has a renderer of its own here";
    controls.clear();
    // Chromium ends a renderer a moment after its last page went.
    EXPECT_TRUE(waitUntil([&] { return rendererCount() <= open - 2; }))
        << open << " renderers before closing, " << rendererCount() << " after";
}

} // namespace

#include "test_flash_control_engine.moc"

