// The picture viewer's window, opened through the player set as the shell
// opens it: menus and cursor at each level, keys, dragging, maximising,
// saving, printing to PDF, damaged pictures and the memory limit.

#include "JpegFrm.h"
#include "TestDisplay.h"
#include "ViewerFactories.h"
#include "ViewerHost.h"
#include "uPlayerSet.h"

#include <JpegFixtures.h>
#include <QtPrinters.h>
#include <RecordingMessenger.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <EventLoopWait.h>
#include <gtest/gtest.h>


using namespace velorix;
using Kind = Messenger::Kind;

namespace {

const QString PupilFolder = QString::fromUtf8("8а\\Иванов Иван");
const QString CannotLoad = QStringLiteral("Невозможно загрузить изображение.");

// Runs the event loop until done returns true or timeoutMs passes, and returns whether done came
// true, so callers wrap it in EXPECT_TRUE or ASSERT_TRUE rather than relying on it to fail the
// test.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    return velorix::test::runEventsUntil(done, timeoutMs);
}

// A picture of two halves, red and blue, so a print shows which way round
// and how far it went.
QByteArray halvesPicture(int width, int height)
{
    // Every row gets the same colours because the row callback ignores its row index, so the
    // picture is only two vertical bands.
    test::JpegOptions options;
    options.width = width;
    options.height = height;
    options.quality = 75;
    return test::jpegWith(options, [width](int, unsigned char *row) {
        // Pixels are RGB triplets: columns below width / 2 get (220, 20, 20) and the rest (20, 20,
        // 220); for width 400, columns 0 to 199 are red and 200 to 399 blue.
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            row[x * 3] = left ? 220 : 20;
            row[x * 3 + 1] = 20;
            row[x * 3 + 2] = left ? 20 : 220;
        }
    });
}

// Each byte is XORed with 0xA5, so scrambled(scrambled(d)) == d; the tests compare saved files
// with the plain picture, so saving a scrambled file must undo this.
QByteArray scrambled(QByteArray data)
{
    for (char &byte : data)
        byte = char(byte ^ 0xA5);
    return data;
}

// Members used below but not declared here (services, players, messages, owner, app, makeFolders,
// writeFile, makePlayers, closeAll) come from test::ViewerHost.
class JpegForm : public ::testing::Test, public test::ViewerHost
{
protected:
    void SetUp() override
    {
        // One folder per object type the tests open; pictures are written to data/<type>/ to match
        // the type passed to Open.
        ASSERT_TRUE(makeFolders({"photo", "geomap", "picture"}));

        // The service hooks read the fixture fields when they are called, so a test can change
        // hasPrinter, confirmPrint, chosenOrientation or saveTarget between clicks without
        // rebuilding the players.
        services.hasPrinter = [this] { return hasPrinter; };
        // The default printer: the picture window never prints there
        // unasked; the dialog's choice does.
        services.printTarget = [this]() { return pdfPrinter("default.pdf", QPageLayout::Portrait); };
        // Counts every print dialog; returning null plays a cancelled dialog, so nothing may be
        // printed.
        services.choosePrinter = [this](QWidget *) -> std::unique_ptr<QPrinter> {
            ++printDialogs;
            if (!confirmPrint)
                return nullptr;
            return pdfPrinter("chosen.pdf", chosenOrientation);
        };
        // Records each save dialog's spec for later checks and answers with saveTarget; an empty
        // saveTarget plays a cancelled dialog.
        services.chooseSaveTarget = [this](QWidget *, const SaveDialogSpec &spec) {
            dialogs.append(spec);
            return saveTarget;
        };
        // Players are built after the hooks are set; tests that later change services or app call
        // makePlayers again so the change takes effect.
        makePlayers();
    }

    void TearDown() override
    {
        // Windows are closed before the player set is released.
        closeAll();
        players.reset();
    }

    // HighResolution PDF output under app; the print test also builds a second printer through
    // this to learn the page size the chosen printer used.
    std::unique_ptr<QPrinter> pdfPrinter(const QString &file, QPageLayout::Orientation orientation) const
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(app + file);
        printer->setPageOrientation(orientation);
        return printer;
    }

    void put(const QString &relative, const QByteArray &data)
    {
        ASSERT_TRUE(writeFile(relative, data)) << relative.toStdString();
    }

    // Opens an object and waits for its window to show its first picture.
    TJpegForm *open(const QString &fileName, const QString &type, const QString &objectName)
    {
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot return from a function that
        // returns a pointer.
        const int result = players->Open(fileName, type, objectName, PupilFolder);
        EXPECT_EQ(result, PlayerSet::Opened);
        TJpegForm *form = nullptr;
        // The window is found among owner's viewers by MediaName equal to objectName; if several
        // match, the last one wins, and nullptr is returned when none does.
        for (TPlayerForm *viewer : TPlayerForm::viewersOf(&owner))
            if (viewer->MediaName() == objectName)
                form = qobject_cast<TJpegForm *>(viewer);
        if (!form)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        // A form without an engine counts as finished, so open never waits the full timeout for
        // it.
        EXPECT_TRUE(waitUntil([&] { return !form->engine() || !form->engine()->isLoading(); }));
        return form;
    }

    // Key clicks only reach the window once it is active, so this returns whether activation was
    // seen.
    static bool activate(QWidget *window)
    {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    // Fixture state the service hooks read and record; each test starts from these defaults.
    bool hasPrinter = true;
    bool confirmPrint = true;
    QPageLayout::Orientation chosenOrientation = QPageLayout::Portrait;
    int printDialogs = 0;
    QList<SaveDialogSpec> dialogs;
    QString saveTarget;
};

TEST_F(JpegForm, MenusAndCursorFollowTheLevel)
{
    put("data/picture/small.jpg", test::jpegPicture(320, 240, 3));
    TJpegForm *small = open("small.jpg", "picture", "Малый");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->windowTitle(), QString::fromUtf8("Рисунок"));
    // A 320 × 240 picture fits as it is, so it opens at level 4 with the canvas at the picture's
    // own size, and zoom and maximise are withheld.
    EXPECT_EQ(small->engine()->Level(), 4);
    EXPECT_FALSE(small->mnuZoom->menuAction()->isVisible()) << "nothing to zoom";
    EXPECT_FALSE(small->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(small->canvas()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(small->canvas()->size(), QSize(320, 240));
    EXPECT_TRUE(small->mnuSave->menuAction()->isVisible());
    EXPECT_TRUE(small->mnuPrint->isVisible());

    // Larger than the screen at 1/2: a level to fit, two to zoom.
    put("data/geomap/large.jpg", test::jpegPicture(4000, 3000, 3));
    TJpegForm *large = open("large.jpg", "geomap", "Большой");
    ASSERT_NE(large, nullptr);
    TJpegViewer *engine = large->engine();
    const int fit = engine->FitLevel();
    ASSERT_EQ(fit, 2) << "on a 1280 × 1024 screen";
    // 4000 × 3000 at level 2 is a quarter on each axis: 1000 × 750.
    EXPECT_EQ(large->canvas()->size(), QSize(1000, 750));
    EXPECT_TRUE(large->windowFlags() & Qt::WindowMaximizeButtonHint);
    ASSERT_TRUE(activate(large));

    // One row per step: the key pressed with Ctrl, or Key_unknown for no press, then the level,
    // zoom-menu states and cursor expected after it.
    struct Step
    {
        const char *what;
        Qt::Key key;
        int level;
        bool zoomIn, zoomOut;
        Qt::CursorShape cursor;
    };
    // Ctrl+Z zooms in and Ctrl+Y out; extra presses stay at level 4 or at the fit level, and the
    // hand cursor shows only above the fit level.
    const Step steps[] = {
        {"opened", Qt::Key_unknown, 2, true, false, Qt::ArrowCursor},
        {"Ctrl+Z", Qt::Key_Z, 3, true, true, Qt::PointingHandCursor},
        {"Ctrl+Z again", Qt::Key_Z, 4, false, true, Qt::PointingHandCursor},
        {"Ctrl+Z at full size", Qt::Key_Z, 4, false, true, Qt::PointingHandCursor},
        {"Ctrl+Y", Qt::Key_Y, 3, true, true, Qt::PointingHandCursor},
        {"Ctrl+Y to the fit level", Qt::Key_Y, 2, true, false, Qt::ArrowCursor},
        {"Ctrl+Y below it", Qt::Key_Y, 2, true, false, Qt::ArrowCursor},
    };
    for (const Step &step : steps) {
        if (step.key != Qt::Key_unknown)
            QTest::keyClick(large, step.key, Qt::ControlModifier);
        EXPECT_EQ(engine->Level(), step.level) << step.what;
        EXPECT_EQ(large->mnuZoomIn->isEnabled(), step.zoomIn) << step.what;
        EXPECT_EQ(large->mnuZoomOut->isEnabled(), step.zoomOut) << step.what;
        EXPECT_EQ(large->canvas()->cursor().shape(), step.cursor) << step.what;
        EXPECT_TRUE(large->mnuZoom->menuAction()->isVisible()) << step.what;
    }
    // The last steps may leave a decode running; once it ends, the picture matches level 2.
    EXPECT_TRUE(waitUntil([&] { return !engine->isLoading(); }));
    EXPECT_EQ(engine->picture().size(), QSize(1000, 750));
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(JpegForm, DraggingWithTheMouseMovesTheZoomedPicture)
{
    put("data/geomap/large.jpg", test::jpegPicture(4000, 3000, 3));
    TJpegForm *form = open("large.jpg", "geomap", "Большой");
    ASSERT_NE(form, nullptr);
    form->mnuZoomInClick();
    TJpegViewer *engine = form->engine();
    ASSERT_TRUE(waitUntil([&] { return !engine->isLoading(); }));
    // Taken after the zoom-in decode finishes, so any later change can only come from dragging.
    const int decodes = engine->decodeCount();
    const QRect before = engine->Dest();
    // Level 3 is 2000 × 1500, centred in the 1000 × 750 canvas: (1000 − 2000) / 2 = −500 and (750
    // − 1500) / 2 = −375.
    ASSERT_EQ(before, QRect(-500, -375, 2000, 1500));

    QWidget *canvas = form->canvas();
    // sendEvent delivers synchronously, so Dest can be checked straight after each call; buttons
    // gives the held buttons, which are empty on release.
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    };
    send(QEvent::MouseButtonPress, {500, 400}, Qt::LeftButton);
    // Moving from (500, 400) to (450, 380) moves the picture by (−50, −20).
    send(QEvent::MouseMove, {450, 380}, Qt::LeftButton);
    EXPECT_EQ(engine->Dest(), before.translated(-50, -20));
    // Beyond the right edge: it stops there.
    send(QEvent::MouseMove, {-1000, 380}, Qt::LeftButton);
    EXPECT_EQ(engine->Dest().right() + 1, 1000);
    send(QEvent::MouseButtonRelease, {-1000, 380}, Qt::NoButton);
    EXPECT_EQ(engine->decodeCount(), decodes) << "dragging never decodes";
}

TEST_F(JpegForm, MaximisingAtTheFitLevelZoomsInAndRestoringZoomsOut)
{
    put("data/geomap/large.jpg", test::jpegPicture(4000, 3000, 3));
    TJpegForm *form = open("large.jpg", "geomap", "Большой");
    ASSERT_NE(form, nullptr);
    TJpegViewer *engine = form->engine();
    const int fit = engine->FitLevel();
    form->showMaximized();
    // Maximising at the fit level goes one level up, and restoring the normal size goes back to
    // the fit level; both happen asynchronously, hence the waits.
    EXPECT_TRUE(waitUntil([&] { return engine->Level() == fit + 1; }));
    EXPECT_TRUE(form->mnuZoomOut->isEnabled());
    form->showNormal();
    EXPECT_TRUE(waitUntil([&] { return engine->Level() == fit; }));
    EXPECT_FALSE(form->mnuZoomOut->isEnabled());
}

TEST_F(JpegForm, SavesIntoThePersonalFolderAndElsewhere)
{
    const QByteArray picture = test::jpegPicture(200, 150, 3);
    // storm.vcx has a storm.jpg beside it and alone.vcx has none; the last case relies on that
    // difference.
    put("data/photo/storm.vcx", scrambled(picture));
    put("data/photo/storm.jpg", scrambled(picture));
    put("data/photo/alone.vcx", scrambled(picture));
    TJpegForm *storm = open("storm.vcx", "photo", "Гроза");
    TJpegForm *alone = open("alone.vcx", "photo", "Одна");
    ASSERT_NE(storm, nullptr);
    ASSERT_NE(alone, nullptr);

    // The personal folder is the pupil folder under app + "folders/", with its backslash turned
    // into '/'.
    const QString personal = app + "folders/" + QString(PupilFolder).replace('\\', '/') + "/";
    struct Case
    {
        const char *what;
        TJpegForm *form;
        bool personalFolder;
        QString target; // the dialog's answer
        QString written;
        QList<RecordingMessenger::Message> messages;
    };
    const QString elsewhere = app + "copy.jpg";
    // Each case gives the save kind, the dialog's answer, the file expected (empty means none is
    // checked) and the exact messages.
    const Case cases[] = {
        {"into the personal folder", storm, true, {}, personal + QString::fromUtf8("Фотография_Гроза.jpg"),
         {{Kind::Information, QString::fromUtf8("Файл успешно скопирован в Вашу личную директорию.")}}},
        {"elsewhere", storm, false, elsewhere, elsewhere,
         {{Kind::Information, QString::fromUtf8("Файл успешно скопирован")}}},
        {"elsewhere, cancelled", storm, false, QString(), QString(), {}},
        {"without the picture beside it", alone, true, {}, QString(),
         {{Kind::Warning, QString::fromUtf8("Не удалось скопировать файл.")}}},
    };
    // Messages and dialogs are cleared per case so each expectation sees only its own save.
    for (const Case &c : cases) {
        messages.clear();
        dialogs.clear();
        saveTarget = c.target;
        if (c.personalFolder)
            c.form->mnuSavePersonalClick();
        else
            c.form->mnuSaveOtherClick();
        EXPECT_EQ(messages.messages(), c.messages) << c.what;
        if (!c.written.isEmpty()) {
            QFile written(c.written);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.what;
            // The written copy must equal the plain picture, not the scrambled bytes stored in the
            // .vcx.
            EXPECT_EQ(written.readAll(), picture) << c.what << ": deciphered";
        }
        // Only saving elsewhere asks the dialog, once per click, with the JPEG filter, extension
        // and the object name as the initial name.
        if (!c.personalFolder) {
            ASSERT_EQ(dialogs.size(), 1) << c.what;
            EXPECT_EQ(dialogs.first().filter,
                      QString::fromUtf8("Изображения в формате JPEG (*.jpg)|*.jpg|Все файлы (*.*)|*.*"));
            EXPECT_EQ(dialogs.first().defaultExtension, QStringLiteral("jpg"));
            EXPECT_EQ(dialogs.first().initialName, QString::fromUtf8("Гроза"));
        }
    }
}

// A large picture takes a while to decode for printing; the windows go on
// painting meanwhile, so the event loop must keep running.
TEST_F(JpegForm, PrintingDecodesWithoutStoppingTheEventLoop)
{
    // 6000 × 4000 makes the print decode long enough that a blocked loop would be noticed.
    put("data/photo/large.jpg", halvesPicture(6000, 4000));
    TJpegForm *form = open("large.jpg", "photo", "Большой");
    ASSERT_NE(form, nullptr);
    // A zero-interval timer fires only when the event loop processes events, so turns stays 0 if
    // mnuPrintClick decodes without returning to the loop.
    int turns = 0;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&turns] { ++turns; });
    turn.start();
    form->mnuPrintClick();
    turn.stop();
    ASSERT_TRUE(form->lastPrint()) << "the picture was printed";
    EXPECT_GT(turns, 0) << "the event loop stood still while the picture was decoded";
}

TEST_F(JpegForm, PrintsOnTheChosenPrinterFittedToThePageAsItIsShown)
{
    put("data/photo/wide.vcx", scrambled(halvesPicture(400, 300)));
    put("data/photo/tall.vcx", scrambled(halvesPicture(300, 400)));
    TJpegForm *wide = open("wide.vcx", "photo", "Широкий");
    TJpegForm *tall = open("tall.vcx", "photo", "Высокий");
    ASSERT_TRUE(wide && tall);
    const QString chosen = app + "chosen.pdf";

    // No printer: a warning and no dialog; after that, a cancelled dialog counts as shown but
    // writes no file.
    hasPrinter = false;
    wide->mnuPrintClick();
    EXPECT_EQ(messages.messages(),
              QList<RecordingMessenger::Message>({{Kind::Warning, QString::fromUtf8("Принтеров не обнаружено. Перед "
                                                                                    "началом печати требуется "
                                                                                    "установить принтер!")}}));
    EXPECT_EQ(printDialogs, 0);
    hasPrinter = true;
    confirmPrint = false;
    wide->mnuPrintClick();
    EXPECT_EQ(printDialogs, 1);
    EXPECT_FALSE(QFile::exists(chosen)) << "a cancelled dialog prints nothing";
    confirmPrint = true;
    messages.clear();

    // Each picture on each page orientation, read back from the page: left
    // half red, right half blue, white beyond, where the rectangle says.
    const struct
    {
        TJpegForm *form;
        QSize picture;
        QPageLayout::Orientation page;
    } cases[] = {
        {wide, {400, 300}, QPageLayout::Portrait},
        {wide, {400, 300}, QPageLayout::Landscape},
        {tall, {300, 400}, QPageLayout::Portrait},
        {tall, {300, 400}, QPageLayout::Landscape},
    };
    // Each case removes the old PDF first, so an existing file can only come from this print.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height()
                                        << (c.page == QPageLayout::Portrait ? " on portrait" : " on landscape"));
        QFile::remove(chosen);
        chosenOrientation = c.page;
        c.form->mnuPrintClick();
        EXPECT_TRUE(messages.messages().isEmpty());
        ASSERT_TRUE(QFile::exists(chosen)) << "the dialog's printer printed nothing";
        EXPECT_FALSE(QFile::exists(app + "default.pdf")) << "the job went to another printer";

        // A fresh printer with the same file and orientation reports the same page size in device
        // pixels as the one the dialog returned.
        const std::unique_ptr<QPrinter> printer = pdfPrinter("chosen.pdf", c.page);
        const QSize page(printer->width(), printer->height());
        // Confirms the orientation took effect: landscape pages are wider than tall.
        ASSERT_EQ(page.width() > page.height(), c.page == QPageLayout::Landscape);
        ASSERT_TRUE(c.form->lastPrint());
        const QRect placed = c.form->lastPrint()->rect();
        // The placement recorded by the form must equal printPlacement for the picture and page,
        // lie inside the page and keep the picture's aspect ratio within 0.01.
        EXPECT_EQ(placed, printPlacement(c.picture, page).rect());
        EXPECT_TRUE(QRect(QPoint(), page).contains(placed)) << "beyond the printable area";
        EXPECT_NEAR(double(placed.width()) / placed.height(), double(c.picture.width()) / c.picture.height(), 0.01);
        // One axis fills the page less its margins.
        EXPECT_TRUE(placed.right() + 1 == page.width() - 20 || placed.bottom() + 1 == page.height() - 20);

        const QString png = app + "page";
        // Renders the PDF at 30 dpi to page.png with pdftoppm, which must be runnable; any nonzero
        // exit fails the case.
        ASSERT_EQ(QProcess::execute("pdftoppm", {"-r", "30", "-png", "-singlefile", chosen, png}), 0);
        QImage rendered(png + ".png");
        ASSERT_FALSE(rendered.isNull());
        const QRect paper = printer->paperRect(QPrinter::DevicePixel).toRect();
        const QRect printable = printer->pageRect(QPrinter::DevicePixel).toRect();
        // Maps a fraction of the placed rectangle to device pixels on the paper, adding the
        // printable area's offset, then scales by rendered size over paper size and clamps to the
        // image.
        const auto onPage = [&](double fx, double fy) {
            const double x = printable.left() + placed.left() + fx * placed.width();
            const double y = printable.top() + placed.top() + fy * placed.height();
            return rendered.pixel(qBound(0, int(x * rendered.width() / paper.width()), rendered.width() - 1),
                                  qBound(0, int(y * rendered.height() / paper.height()), rendered.height() - 1));
        };
        // Samples at a quarter and three quarters across, mid height; the loose thresholds allow
        // for JPEG and rasterising blur.
        const QRgb left = onPage(0.25, 0.5);
        const QRgb right = onPage(0.75, 0.5);
        EXPECT_GT(qRed(left), 150);
        EXPECT_LT(qBlue(left), 90);
        EXPECT_GT(qBlue(right), 150);
        EXPECT_LT(qRed(right), 90);
        // White past the picture on the axis that does not fill the page.
        const QRgb beyond = placed.width() * page.height() < placed.height() * page.width() ? onPage(1.05, 0.5)
                                                                                            : onPage(0.5, 1.05);
        // Both halves have green 20, so high green at this point means white paper.
        EXPECT_GT(qGreen(beyond), 200);
    }
}

// A picture file that holds no JPEG, as stored or deciphered, reaches the
// picture window, which says it cannot load it; nothing stays open.
TEST_F(JpegForm, AFileThatHoldsNoPictureCannotBeLoaded)
{
    // Plain text as .jpg, scrambled text as .vcx, and the first 20 bytes of a real JPEG scrambled
    // as .vcx; Open still reports Opened, then the warning follows and every viewer goes.
    const struct
    {
        const char *file;
        QByteArray bytes;
    } cases[] = {
        {"text.jpg", "Договор о поставке; not a picture"},
        {"text.vcx", scrambled("Договор о поставке; not a picture")},
        {"cut.vcx", scrambled(test::jpegPicture(64, 48, 3).left(20))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        messages.clear();
        put(QStringLiteral("data/photo/") + QLatin1String(c.file), c.bytes);
        EXPECT_EQ(players->Open(QLatin1String(c.file), "photo", "Нет", PupilFolder), PlayerSet::Opened);
        EXPECT_EQ(messages.messages(), QList<RecordingMessenger::Message>({{Kind::Warning, CannotLoad}}));
        EXPECT_TRUE(waitUntil([&] { return players->viewerCount() == 0 && TPlayerForm::viewersOf(&owner).isEmpty(); }));
    }
}

TEST_F(JpegForm, DamagedPicturesShowWhatDecodesAndTheLimitStopsZooming)
{
    const QByteArray whole = test::jpegPicture(4000, 3000, 3);
    // Two thirds of the bytes: the picture opens marked damaged and without any message.
    put("data/geomap/cut.jpg", whole.left(whole.size() * 2 / 3));
    TJpegForm *cut = open("cut.jpg", "geomap", "Обрывок");
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(cut->engine()->pictureDamaged());
    EXPECT_TRUE(messages.messages().isEmpty());

    // Up to 1/2 (2000 × 1500 × 4 bytes) and no further.
    services.pictureMemoryLimit = 2000 * 1500 * 4;
    makePlayers();
    put("data/geomap/large.jpg", whole);
    TJpegForm *limited = open("large.jpg", "geomap", "Большой");
    ASSERT_NE(limited, nullptr);
    EXPECT_EQ(limited->engine()->MaxLevel(), 3);
    limited->mnuZoomInClick();
    limited->mnuZoomInClick();
    EXPECT_EQ(limited->engine()->Level(), 3);
    EXPECT_FALSE(limited->mnuZoomIn->isEnabled());

    // Not even 1/8 (500 × 375) fits: the message, and no window.
    services.pictureMemoryLimit = 500 * 375 * 4 - 1;
    makePlayers();
    // Open still returns Opened; the refusal shows only as the warning and as the viewer count
    // falling to zero.
    EXPECT_EQ(players->Open("large.jpg", "geomap", "Слишком", PupilFolder), PlayerSet::Opened);
    EXPECT_EQ(messages.messages(), QList<RecordingMessenger::Message>({{Kind::Warning, CannotLoad}}));
    EXPECT_TRUE(waitUntil([&] { return players->viewerCount() == 0; }));
}

TEST_F(JpegForm, TheDemoPicturesOpenAtTheirLevels)
{
    // The build's demo course, as the shell lists it, on a 1280 × 1024 screen.
    app = QStringLiteral(VELORIX_DEMO_DATA "/../");
    makePlayers();
    // The screen is grabbed for real, so the test needs an open display.
    TestDisplay display;
    ASSERT_TRUE(display.isOpen());
    const struct
    {
        const char *file;
        const char *type;
        const char *object;
        int fitLevel;
        QSize client;
    } cases[] = {
        {"stand.jpg", "picture", "Штатив", 4, {640, 480}},
        {"relief.jpg", "geomap", "Рельеф", 1, {750, 500}},
        {"mountains.jpg", "photo", "Горы", 0, {1278, 40}},
        {"lighthouse.vcx", "photo", "Маяк", 2, {750, 500}},
        {"heating.jpg", "vocab", "Нагревание", 4, {800, 600}},
    };
    for (const auto &c : cases) {
        TJpegForm *form = open(QString::fromUtf8(c.file), QString::fromUtf8(c.type), QString::fromUtf8(c.object));
        ASSERT_NE(form, nullptr) << c.file;
        ASSERT_NE(form->engine(), nullptr) << c.file;
        EXPECT_EQ(form->engine()->FitLevel(), c.fitLevel) << c.file;
        EXPECT_EQ(form->canvas()->size(), c.client) << c.file;
        EXPECT_FALSE(form->engine()->pictureDamaged()) << c.file;
        // The first decode is done at the fit level, so the picture's size equals sizeAt for that
        // level.
        EXPECT_EQ(form->engine()->picture().size(), form->engine()->sizeAt(c.fitLevel)) << c.file;
        // As a person sees it: the screen in the canvas's rectangle.
        const QRect onScreen(form->canvas()->mapToGlobal(QPoint(0, 0)), form->canvas()->size());
        // Up to five seconds of events for painting to reach the screen; a grey spread above 5
        // rules out one flat colour.
        EXPECT_TRUE(test::runEventsUntil(
            [&] { return TestDisplay::greySpread(display.screenImage(onScreen)) > 5; }, 5000))
            << c.file << ": one flat colour on the screen";
    }
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(JpegForm, AStreamWithoutAPictureGetsTheMessageAndTheWindowGoes)
{
    // Builds the request by hand, skipping the player set; the stream carries the JPEG from
    // test::withPrecision with 12, which this window cannot load.
    ViewerRequest request;
    request.fileName = "bad.jpg";
    request.objectName = "Плохой";
    request.typeTitle = "Рисунок";
    request.stream = std::make_unique<QBuffer>();
    request.stream->setData(test::withPrecision(test::jpegPicture(40, 30, 3), 12));
    request.stream->open(QIODevice::ReadOnly);
    // QPointer becomes null once the form is deleted, which is how the wait below sees the window
    // go.
    QPointer<TJpegForm> form = new TJpegForm(&owner, services, request);
    form->show();
    // show() leaves the form hidden, because loading has already failed.
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(messages.messages(), QList<RecordingMessenger::Message>({{Kind::Warning, CannotLoad}}));
    EXPECT_TRUE(waitUntil([&] { return form.isNull(); }));
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication must exist before any widget, printer or test event; it is made before gtest
    // parses its arguments.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
