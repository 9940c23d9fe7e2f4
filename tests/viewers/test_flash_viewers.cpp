// The Flash document viewer and the figure viewer with the real engine,
// opened through the player set as the shell opens them: window sizes from
// the movie, menus, the movie's commands, saving, printing, opening further
// objects, the shaped figure window and its dragging, closing.

#include "FigureSwfFrm.h"
#include "TestDisplay.h"
#include "SwfFrm.h"
#include "ViewerFactories.h"
#include "ViewerHost.h"
#include "uMyCustomFlash.h"
#include "uPlayerSet.h"

#include <Avm1Builder.h>
#include <Avm1Op.h>
#include <FlashPlayerControl.h>
#include <engine/EngineCode.h>
#include <HostMovies.h>
#include <QtPrinters.h>
#include <RecordingMessenger.h>
#include <SwfMovies.h>
#include <SwfWriter.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QPointer>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <EventLoopWait.h>
#include <gtest/gtest.h>

#include <optional>

using namespace velorix;
using Kind = Messenger::Kind;

namespace {

// Generous: a cold engine page on a loaded machine takes several seconds,
// and a page asked for a variable before it is shown more.
constexpr int EngineWaitMs = 60000;

// Waits with the engine's long default and hands back runEventsUntil's result unchanged, so
// callers can assert on it.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = EngineWaitMs)
{
    return velorix::test::runEventsUntil(done, timeoutMs);
}

// One frame that sets `_level0` variables and stops.
QByteArray variablesMovie(const QList<QPair<QString, QString>> &variables)
{
    // For each pair the name is pushed before the value, the order SetVariable takes them off the
    // stack (value on top, name beneath). The closing Stop keeps the single frame from looping, so
    // the variables are set once.
    Avm1Builder a;
    for (const auto &[name, value] : variables) {
        a.pushString(name);
        a.pushString(value);
        a.op(Avm1Op::SetVariable);
    }
    a.op(Avm1Op::Stop);
    SwfWriter writer = HostMovies::movieWriter();
    writer.addDoAction(a.code());
    writer.showFrame();
    return writer.toByteArray();
}

// Every fscommand of one control, in order.
struct CommandLog
{
    // The control is the connection's context object, so the connection ends when the control is
    // destroyed.
    explicit CommandLog(TFlashPlayerControl *control)
    {
        QObject::connect(control, &TFlashPlayerControl::OnFSCommand, control,
                         [this](const QString &command, const QString &args) { entries.append({command, args}); });
    }
    // Waits up to EngineWaitMs for any entry with that command name and returns the argument of
    // the earliest one, or nullopt if none came. Entries are never removed, so asking again for
    // the same name returns the same first match, not a newer one.
    std::optional<QString> next(const QString &name)
    {
        std::optional<QString> found;
        waitUntil([&] {
            for (const auto &entry : entries)
                if (entry.first == name) {
                    found = entry.second;
                    return true;
                }
            return false;
        });
        return found;
    }
    QList<QPair<QString, QString>> entries;
};

// Handed as the pupil folder to every Open. The backslash ends up as a path separator: the saves
// land in "folders/8а/Иванов Иван/".
const QString PupilFolder = QString::fromUtf8("8а\\Иванов Иван");

class FlashViewers : public ::testing::Test, public test::ViewerHost
{
protected:
    void SetUp() override
    {
        // The engine must be in place before any window is made, and the media folders before any
        // file is put into them.
        ASSERT_TRUE(installFlashEngine());
        ASSERT_TRUE(makeFolders({"animation", "video", "reference", "vocab", "table"}));

        // Each hook reads the fixture's fields when it is called, not when it is set up, so a test
        // can flip hasPrinter, defaultPrinter or saveTarget halfway through and the next request
        // sees the new value.
        services.hasPrinter = [this] { return hasPrinter; };
        // A null printer means there is no default printer. The tests then expect the
        // choosePrinter hook to be asked instead, counted in printDialogs.
        services.printTarget = [this]() -> std::unique_ptr<QPrinter> {
            return defaultPrinter ? pdfPrinter("printed.pdf") : nullptr;
        };
        services.choosePrinter = [this](QWidget *) -> std::unique_ptr<QPrinter> {
            ++printDialogs;
            return pdfPrinter("chosen.pdf");
        };
        // Every save dialog's spec is recorded. An empty saveTarget stands for a cancelled dialog,
        // and then no copy and no message follow.
        services.chooseSaveTarget = [this](QWidget *, const SaveDialogSpec &spec) {
            dialogs.append(spec);
            return saveTarget;
        };
        makePlayers();
    }

    void TearDown() override { closeAll(); }

    // Writes PDF into the application folder, so a test can read the printed page back and look
    // for an image in it.
    std::unique_ptr<QPrinter> pdfPrinter(const QString &file) const
    {
        auto printer = std::make_unique<QPrinter>();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(app + file);
        return printer;
    }

    void put(const QString &relative, const QByteArray &bytes)
    {
        ASSERT_TRUE(writeFile(relative, bytes)) << relative.toStdString();
    }

    // A file that cannot be opened reads as "<missing>", which differs from any expected content,
    // an empty one included.
    static QByteArray read(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    // Every open passes the same pupil folder, so all personal saves go to one known place.
    int open(const QString &file, const QString &type, const QString &object)
    {
        return players->Open(file, type, object, PupilFolder);
    }

    // The one viewer of that kind, or null.
    template<typename Form>
    Form *only() const
    {
        // Null for zero windows and also for more than one, so an assertion on non-null also
        // proves there is exactly one window of that kind.
        const QList<Form *> forms = viewersOfKind<Form>();
        return forms.size() == 1 ? forms.first() : nullptr;
    }

    bool waitForMessage(const QString &text)
    {
        // Searches every recorded message on each pass, so a message that arrived before the call
        // counts too.
        return waitUntil([&] {
            for (const auto &message : messages.messages())
                if (message.text == text)
                    return true;
            return false;
        });
    }

    // By default there is no printer, which makes a print request give the warning. Once a printer
    // exists, the default printer is used.
    bool hasPrinter = false;
    bool defaultPrinter = true;
    int printDialogs = 0;
    QString saveTarget;
    QList<SaveDialogSpec> dialogs;
};

// type is both the data folder and the media type. variables go into the movie's single frame, and
// client is the expected size of ShPlayer.
struct SizeCase
{
    const char *type;
    QList<QPair<QString, QString>> variables;
    QSize client;
};

class FlashDocumentSize : public FlashViewers, public ::testing::WithParamInterface<SizeCase>
{
};

TEST_P(FlashDocumentSize, ComesFromTheStageVariablesOnlyWhenNotFixed)
{
    // The movie is stored under the case's type folder, and the same file is opened for every case
    // under the object "M".
    const SizeCase &c = GetParam();
    put(QStringLiteral("data/%1/m.swf").arg(QLatin1String(c.type)), variablesMovie(c.variables));
    ASSERT_EQ(open("m.swf", c.type, "M"), PlayerSet::Opened);
    auto *viewer = only<TSwfForm>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    EXPECT_EQ(viewer->ShPlayer->size(), c.client);
    EXPECT_FALSE(viewer->ShPlayer->Menu());
}

// Both stage variables as whole numbers; shared by several cases.
const QList<QPair<QString, QString>> Stage640x480 = {{"Stage_width", "640"}, {"Stage_height", "480"}};

// Only a "video" movie whose two stage variables are both numbers gets its own size. Every other
// case falls back to 800x563.
INSTANTIATE_TEST_SUITE_P(
    Table, FlashDocumentSize,
    ::testing::Values(SizeCase{"video", Stage640x480, QSize(640, 480)},
                      // Every other type has the fixed size, whatever its movie says.
                      SizeCase{"animation", Stage640x480, QSize(800, 563)},
                      // A height missing or no number: the default size.
                      SizeCase{"reference", {{"Stage_width", "640"}}, QSize(800, 563)},
                      SizeCase{"video", {{"Stage_width", "640"}, {"Stage_height", "высота"}}, QSize(800, 563)},
                      SizeCase{"video", {}, QSize(800, 563)}));

// The save menu shows only for a "table" object that has a companion .doc. Print shows for "table"
// whether or not the companion is there. "animation" shows neither.
TEST_F(FlashViewers, MenusFollowTheTypeAndTheCompanion)
{
    const struct
    {
        const char *type;
        bool companion;
        bool saveShown;
        bool printShown;
    } cases[] = {
        {"table", true, true, true},
        {"table", false, false, true},
        {"animation", true, false, false},
    };
    int i = 0;
    for (const auto &c : cases) {
        // Each case gets its own name: opening the same object again would bring back the earlier
        // window instead of making a new one.
        const QString name = QStringLiteral("m%1").arg(i++);
        put(QStringLiteral("data/%1/%2.dfg").arg(QLatin1String(c.type), name), variablesMovie({}));
        if (c.companion)
            put(QStringLiteral("data/%1/%2.doc").arg(QLatin1String(c.type), name), "doc");
        ASSERT_EQ(open(name + ".dfg", c.type, name), PlayerSet::Opened);
        const auto forms = viewersOfKind<TSwfForm>();
        TSwfForm *viewer = nullptr;
        // Windows from earlier cases stay open, so this case's window is found by its media name.
        for (TSwfForm *f : forms)
            if (f->MediaName() == name)
                viewer = f;
        ASSERT_NE(viewer, nullptr);
        // mnuSave is a submenu, so its visibility is read from its menu action.
        EXPECT_EQ(viewer->mnuSave->menuAction()->isVisible(), c.saveShown) << c.type << " " << c.companion;
        EXPECT_EQ(viewer->mnuPrint->isVisible(), c.printShown) << c.type;
        const QAction *exit = viewer->findChild<QAction *>("mnuExit");
        ASSERT_NE(exit, nullptr);
        EXPECT_EQ(exit->text(), QString::fromUtf8("Выход"));
        EXPECT_EQ(exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
        EXPECT_EQ(viewer->findChild<QAction *>("mnuSaveOther")->shortcut(),
                  QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    }
}

TEST_F(FlashViewers, TheMovieSavesUnderTheObjectNameAndTheMenuWithTheTitle)
{
    // On load the movie sends save_personal. That copies the companion .doc into the pupil folder
    // under the object's name.
    put("data/table/pend.dfg", SwfMovies::fsCommandMovie("save_personal", QString()));
    put("data/table/pend.doc", "companion");
    ASSERT_EQ(open("pend.dfg", "table", QString::fromUtf8("Маятник")), PlayerSet::Opened);
    const QString folder = app + QString::fromUtf8("folders/8а/Иванов Иван/");
    ASSERT_TRUE(waitForMessage(QString::fromUtf8("Файл успешно скопирован в Вашу личную директорию.")));
    EXPECT_EQ(read(folder + QString::fromUtf8("Маятник.doc")), "companion");

    auto *viewer = only<TSwfForm>();
    ASSERT_NE(viewer, nullptr);
    // The menu's copy is named title_object, with "Таблица" as the table window's title, so it
    // does not overwrite the movie's copy.
    viewer->findChild<QAction *>("mnuSavePersonal")->trigger();
    EXPECT_EQ(read(folder + QString::fromUtf8("Таблица_Маятник.doc")), "companion");

    // Elsewhere: the dialog as set up, then the chosen file; cancelled: nothing.
    saveTarget = app + "chosen.doc";
    // The dialog is set up with the .doc extension, the object's name and a Word filter in its own
    // '|'-separated form. The chosen file then gets the companion and an information message.
    viewer->findChild<QAction *>("mnuSaveOther")->trigger();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].defaultExtension, "doc");
    EXPECT_EQ(dialogs[0].initialName, QString::fromUtf8("Маятник"));
    EXPECT_EQ(dialogs[0].filter, QString::fromUtf8("Документы Microsoft Word (*.doc)|*.doc|Все файлы (*.*)|*.*"));
    EXPECT_EQ(read(app + "chosen.doc"), "companion");
    EXPECT_EQ(messages.messages().last(), (RecordingMessenger::Message{Kind::Information, QString::fromUtf8("Файл успешно скопирован")}));

    // With saveTarget empty, the dialog counts as cancelled and no message is added.
    const int before = messages.messages().size();
    saveTarget.clear();
    viewer->findChild<QAction *>("mnuSaveOther")->trigger();
    EXPECT_EQ(messages.messages().size(), before);

    // The companion gone: the warning, the earlier copy untouched.
    ASSERT_TRUE(QFile::remove(app + "data/table/pend.doc"));
    // Gives the warning only, and the copy made earlier stays as it was.
    viewer->findChild<QAction *>("mnuSavePersonal")->trigger();
    EXPECT_EQ(messages.messages().last(), (RecordingMessenger::Message{Kind::Warning, QString::fromUtf8("Не удалось скопировать файл.")}));
    EXPECT_EQ(read(folder + QString::fromUtf8("Таблица_Маятник.doc")), "companion");
}

// The arguments are the file, the type and an optional object, separated by spaces. A file alone
// gives the missing-type message. A missing file, a path that leaves the data folder, or an
// unknown type gives "cannot play". Without an object, the window's key is just the type's title.
TEST_F(FlashViewers, TheMovieOpensFurtherObjects)
{
    put("data/animation/other.swf", variablesMovie({}));
    const struct
    {
        const char *args;
        const char *openedKey;
        const char *message;
    } cases[] = {
        {"other.swf", nullptr, "Нет такого типа медиаобъектов."},
        {"gone.swf animation Нет", nullptr, "Невозможно проиграть файл."},
        {"../../x.swf animation Вне", nullptr, "Невозможно проиграть файл."},
        {"other.swf nosuchtype X", nullptr, "Невозможно проиграть файл."},
        {"other.swf animation Маятник", "МаятникАнимация", nullptr},
        {"other.swf animation", "Анимация", nullptr},
    };
    int i = 0;
    for (const auto &c : cases) {
        // Each case's opener is a new object, so its movie runs and sends its command again.
        const QString name = QStringLiteral("opener%1").arg(i++);
        put("data/table/" + name + ".dfg", SwfMovies::fsCommandMovie("open_file", QString::fromUtf8(c.args)));
        // Cleared, so the wait below can only see this case's message.
        messages.clear();
        ASSERT_EQ(open(name + ".dfg", "table", name), PlayerSet::Opened);
        if (c.openedKey) {
            EXPECT_TRUE(waitUntil([&] { return form<TSwfForm>(QString::fromUtf8(c.openedKey)) != nullptr; }))
                << c.args;
            EXPECT_TRUE(messages.messages().isEmpty()) << c.args;
        } else {
            EXPECT_TRUE(waitForMessage(QString::fromUtf8(c.message))) << c.args;
        }
        // Each case on its own: every engine page costs a share of the machine.
        qDeleteAll(TPlayerForm::viewersOf(&owner));
    }
}

// A spread above 5 in the stage's screen rectangle rules out a single flat colour, so the movie's
// picture is really being drawn.
TEST_F(FlashViewers, TheMoviesPictureReachesTheScreen)
{
    // The demo's pendulum, scrambled as the course keeps its movies.
    put("data/animation/pendulum.dfg", read(QStringLiteral(VELORIX_DEMO_DATA "/animation/pendulum.dfg")));
    ASSERT_EQ(open("pendulum.dfg", "animation", "Маятник"), PlayerSet::Opened);
    auto *viewer = form<TSwfForm>(QStringLiteral("МаятникАнимация"));
    ASSERT_NE(viewer, nullptr);
    TestDisplay display;
    ASSERT_TRUE(display.isOpen());
    // As a person sees it: the screen in the stage's rectangle.
    const QWidget *stage = viewer->centralWidget();
    const auto spread = [&] {
        return TestDisplay::greySpread(display.screenImage(QRect(stage->mapToGlobal(QPoint(0, 0)), stage->size())));
    };
    EXPECT_TRUE(waitUntil([&] { return spread() > 5; })) << "grey-level spread on the screen " << spread();
}

TEST_F(FlashViewers, EveryExternalCallIsAnsweredTrue)
{
    // A function name and an argument that the page cannot parse, and an empty argument: both are
    // answered alike.
    put("data/animation/call.swf", SwfMovies::externalCallMovie("any.thing", "<not xml\""));
    put("data/vocab/call.swf", SwfMovies::externalCallMovie("other", ""));
    ASSERT_EQ(open("call.swf", "animation", "A"), PlayerSet::Opened);
    ASSERT_EQ(open("call.swf", "vocab", "B"), PlayerSet::Opened);
    auto *document = only<TSwfForm>();
    auto *figure = only<TFigureSwfForm>();
    // "vocab" opens the figure viewer and "animation" the document viewer, so each kind is checked
    // once.
    ASSERT_TRUE(document && figure);
    CommandLog documentLog(document->ShPlayer);
    // The figure viewer's control is reached through player(), the document viewer's through
    // ShPlayer.
    CommandLog figureLog(figure->player());
    EXPECT_EQ(documentLog.next("callResult"), QString("true"));
    EXPECT_EQ(figureLog.next("callResult"), QString("true"));
}

TEST_F(FlashViewers, PrintingAsksThePrinterFirst)
{
    put("data/table/echo.swf", SwfMovies::echoMovie("print_mode", "echo"));
    put("data/table/nop.swf", SwfMovies::fsCommandMovie("print_false", QString()));
    put("data/table/request.swf", SwfMovies::requestMovie("print:#bframe", "_level0", SwfMovies::RequestAction::GetUrl));
    ASSERT_EQ(open("echo.swf", "table", "E"), PlayerSet::Opened);
    auto *viewer = form<TSwfForm>(QString::fromUtf8("EТаблица"));
    ASSERT_NE(viewer, nullptr);
    CommandLog log(viewer->ShPlayer);

    // Without a printer the menu gives the warning.
    viewer->mnuPrint->trigger();
    EXPECT_EQ(messages.messages().value(0),
              (RecordingMessenger::Message{Kind::Warning, QString::fromUtf8("Принтеров не обнаружено. Перед началом печати требуется установить принтер!")}));

    hasPrinter = true;
    // With a printer the menu reaches the movie, which answers through echo, and no second message
    // is added.
    viewer->mnuPrint->trigger();
    EXPECT_EQ(log.next("echo"), QString("true"));
    EXPECT_EQ(messages.messages().size(), 1);

    // The movie's print request prints its picture; the movie runs on.
    ASSERT_EQ(open("request.swf", "table", "P"), PlayerSet::Opened);
    auto *printing = form<TSwfForm>(QString::fromUtf8("PТаблица"));
    ASSERT_NE(printing, nullptr);
    CommandLog printLog(printing->ShPlayer);
    // The movie reports its request first, and only then is the printed file waited for.
    ASSERT_TRUE(printLog.next("requested"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(app + "printed.pdf").size() > 0; }));
    QFile pdf(app + "printed.pdf");
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().contains("/Image")) << "the page holds no picture";
    // Asked until the busy page answers at all; what it answers must be intact.
    bool ok = false;
    QString kept;
    EXPECT_TRUE(waitUntil([&] {
        kept = printing->ShPlayer->GetVariable("kept", &ok);
        return ok;
    }));
    EXPECT_EQ(kept, "intact");

    // printed.pdf came from the default printer, so the dialog was never asked and its file does
    // not exist.
    EXPECT_EQ(printDialogs, 0) << "the default printer needs no dialog";
    EXPECT_FALSE(QFile::exists(app + "chosen.pdf"));

    // Printers, but none the default: the dialog's printer prints. (The pages
    // above are done with; each running page costs a share of the machine.)
    qDeleteAll(TPlayerForm::viewersOf(&owner));
    // printTarget now returns null, so the request falls through to choosePrinter, whose file is
    // chosen.pdf. The message count stays at 1.
    defaultPrinter = false;
    ASSERT_EQ(open("request.swf", "table", "P2"), PlayerSet::Opened);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(app + "chosen.pdf").size() > 0; }));
    EXPECT_EQ(printDialogs, 1);
    QFile chosen(app + "chosen.pdf");
    ASSERT_TRUE(chosen.open(QIODevice::ReadOnly));
    EXPECT_TRUE(chosen.readAll().contains("/Image")) << "the chosen printer's page holds no picture";
    EXPECT_EQ(messages.messages().size(), 1);

    // No printer at all: the request is answered with the warning, never
    // with silence.
    qDeleteAll(TPlayerForm::viewersOf(&owner));
    // Without a printer the request gives the second warning, and printDialogs stays at 1, so no
    // dialog was shown.
    hasPrinter = false;
    ASSERT_EQ(open("request.swf", "table", "P3"), PlayerSet::Opened);
    ASSERT_TRUE(waitUntil([&] { return messages.messages().size() == 2; }));
    EXPECT_EQ(messages.messages().value(1),
              (RecordingMessenger::Message{Kind::Warning, QString::fromUtf8("Принтеров не обнаружено. Перед началом печати требуется установить принтер!")}));
    EXPECT_EQ(printDialogs, 1);

    // The movie's own report of no printer is an error.
    qDeleteAll(TPlayerForm::viewersOf(&owner));
    // nop.swf sends print_false, which adds a third message of kind Error.
    ASSERT_EQ(open("nop.swf", "table", "N"), PlayerSet::Opened);
    ASSERT_TRUE(waitUntil([&] { return messages.messages().size() == 3; }));
    EXPECT_EQ(messages.messages().value(2).kind, Kind::Error);
}

// The window of a "video" object reads its stage size from the movie while it
// is made, in a nested event loop; a request for the same object arriving
// then (a double click in the course menu) finds that window.
TEST_F(FlashViewers, AnObjectAskedForWhileItsWindowIsMadeGetsThatWindow)
{
    put("data/video/m.dfg", variablesMovie(Stage640x480));
    std::optional<int> again;
    bool duringConstruction = false;
    // Posted now, run by the first nested event loop: the constructor's.
    QTimer::singleShot(0, [&] {
        // A window already exists while the player set still counts none: the first open is still
        // making it.
        duringConstruction = players->viewerCount() == 0 && viewersOfKind<TSwfForm>().size() == 1;
        again = open("m.dfg", "video", QString::fromUtf8("Маятник"));
    });
    // The outer open, whose window's making runs the nested loop that starts the timer's request.
    ASSERT_EQ(open("m.dfg", "video", QString::fromUtf8("Маятник")), PlayerSet::Opened);
    ASSERT_TRUE(again.has_value()) << "the second request never came";
    EXPECT_TRUE(duringConstruction) << "the second request did not come while the window was made";
    EXPECT_EQ(*again, PlayerSet::Opened);
    EXPECT_TRUE(messages.messages().isEmpty());

    auto *viewer = only<TSwfForm>();
    // Both requests must have ended in one window, registered once.
    ASSERT_NE(viewer, nullptr) << viewersOfKind<TSwfForm>().size() << " windows";
    EXPECT_EQ(players->viewerCount(), 1u);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    // The second request must not disturb the size read from the stage variables.
    EXPECT_EQ(viewer->ShPlayer->size(), QSize(640, 480));
}

TEST_F(FlashViewers, ClosingFreesTheWindowAlsoWhenAskedDuringAHandler)
{
    put("data/table/r.swf", variablesMovie({}));
    put("data/table/r.doc", "d");
    ASSERT_EQ(open("r.swf", "table", "R"), PlayerSet::Opened);
    QPointer<TSwfForm> viewer = only<TSwfForm>();
    ASSERT_TRUE(viewer);

    // The close arrives while the save's message is up.
    bool aliveAfterClose = false;
    // The handler runs while the save's message is up. Closing there and flushing deferred
    // deletions must still leave the window alive and visible until the handler returns.
    messages.onMessage = [&](const RecordingMessenger::Message &) {
        viewer->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveAfterClose = !viewer.isNull() && viewer->isVisible();
    };
    viewer->findChild<QAction *>("mnuSavePersonal")->trigger();
    // Cleared before the wait, so later messages do not call close on a window that is gone.
    messages.onMessage = nullptr;
    EXPECT_TRUE(aliveAfterClose);
    // Once the handler has returned, the close that was asked for frees the window.
    EXPECT_TRUE(waitUntil([&] { return viewer.isNull(); }));
    EXPECT_EQ(players->viewerCount(), 0u);

    // Opened again: a new window, centred again.
    ASSERT_EQ(open("r.swf", "table", "R"), PlayerSet::Opened);
    // The earlier QPointer is null by now, so it is set again to the new window.
    viewer = only<TSwfForm>();
    ASSERT_TRUE(viewer);
    // From the event loop, as a click would come.
    QTimer::singleShot(0, viewer->findChild<QAction *>("mnuExit"), &QAction::trigger);
    EXPECT_TRUE(waitUntil([&] { return viewer.isNull(); }));
}

TEST_F(FlashViewers, TheFigureIsAShapedWindowThatTheMovieClosesPrintsAndSaves)
{
    // A frameless window over the whole screen, so topLevelAt at the cut-away corner finds a known
    // window instead of the desktop.
    QWidget beneath;
    beneath.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    beneath.setGeometry(QGuiApplication::primaryScreen()->geometry());
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));

    put("data/vocab/term.dfg", SwfMovies::fsCommandMovie("save_file", QString()));
    put("data/vocab/term.doc", "figure doc");
    ASSERT_EQ(open("term.dfg", "vocab", QString::fromUtf8("Масса")), PlayerSet::Opened);
    QPointer<TFigureSwfForm> figure = only<TFigureSwfForm>();
    ASSERT_TRUE(figure);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(figure));
    // The figure takes the mask's fixed size, and its shape uses the mask's 79 runs.
    EXPECT_EQ(figure->size(), QSize(800, 563));
    EXPECT_EQ(figure->shapeRuns(), 79);
    EXPECT_TRUE(figure->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(figure->windowTitle(), QString::fromUtf8("Словарь"));

    // The movie's save_file copies the companion as title_object: Словарь_Масса.doc.
    ASSERT_TRUE(waitForMessage(QString::fromUtf8("Файл успешно скопирован в Вашу личную директорию.")));
    EXPECT_EQ(read(app + QString::fromUtf8("folders/8а/Иванов Иван/Словарь_Масса.doc")), "figure doc");

    // The cut-away top right belongs to the window beneath, the folder's body
    // to the figure.
    ASSERT_TRUE(waitUntil([&] { return QApplication::topLevelAt(figure->geometry().center()) == figure; }));
    // The window manager shapes its frame once it has seen the window's shape.
    EXPECT_TRUE(waitUntil([&] {
        // (700,5) lies in the cut-away top right. The 10 s wait allows for the window manager to
        // apply the shape.
        return QApplication::topLevelAt(figure->geometry().topLeft() + QPoint(700, 5)) == &beneath;
    }, 10000)) << "the cut-away corner does not reach the window beneath";
    // (100,5) is in the same row but inside the folder's outline.
    EXPECT_EQ(QApplication::topLevelAt(figure->geometry().topLeft() + QPoint(100, 5)), figure);

    // Print without a printer: the warning.
    figure->CommandHandler("print", QString());
    // hasPrinter is still false here, so the print command gives the warning.
    EXPECT_EQ(messages.messages().last().text,
              QString::fromUtf8("Принтеров не обнаружено. Перед началом печати требуется установить принтер!"));
    // "app_exit" closes and frees it.
    figure->CommandHandler("app_exit", QString());
    EXPECT_TRUE(waitUntil([&] { return figure.isNull(); }));
    EXPECT_EQ(players->viewerCount(), 0u);
}

TEST_F(FlashViewers, DraggingTheFigureKeepsTheGrabPointUnderThePointer)
{
    put("data/vocab/term.dfg", variablesMovie({}));
    ASSERT_EQ(open("term.dfg", "vocab", QString::fromUtf8("Масса")), PlayerSet::Opened);
    auto *figure = only<TFigureSwfForm>();
    ASSERT_NE(figure, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(figure));
    // The engine's web view. Its focus proxy, which appears only once the page is up, is the
    // widget that receives the mouse events.
    auto *view = figure->player()->findChild<QWebEngineView *>();
    ASSERT_NE(view, nullptr);
    QWidget *source = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (source = view->focusProxy()) != nullptr; }));
    waitUntil([] { return false; }, 300); // the control starts watching the new source

    // The press is at (300,200) inside the figure, with the matching global point.
    const QPoint start = figure->pos();
    const QPoint grab(300, 200);
    const QPoint grabGlobal = start + grab;
    QMouseEvent press(QEvent::MouseButtonPress, source->mapFrom(figure, grab), grabGlobal, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(source, &press);

    // Moves without the button leave the window in place.
    const QPoint to = grabGlobal + QPoint(-120, 75);
    // Both moves carry the same local position and the same global target. They differ only in the
    // held buttons: none for hover, the left button for drag.
    QMouseEvent hover(QEvent::MouseMove, source->mapFrom(figure, grab), to, Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QMouseEvent drag(QEvent::MouseMove, source->mapFrom(figure, grab), to, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(source, &hover);
    EXPECT_EQ(figure->pos(), start);
    QApplication::sendEvent(source, &drag);
    // The window follows the global pointer minus the grab point:
    // start+(300,200)+(-120,75)-(300,200) puts it at start+(-120,75).
    EXPECT_EQ(figure->pos(), to - grab);
}

} // namespace
