// The 3D window and its renderer on a real OpenGL context (Xvfb, Mesa's
// software GL), opened through the player set as the shell opens it: the
// picture, the buttons, keys and mouse, the zoom locks, closing and showing
// again, and models that do not load.

#include "ThreeDimFrm.h"
#include "ViewerFactories.h"
#include "ViewerHost.h"
#include "uMeshView.h"
#include "uPlayerSet.h"

#include <MeshShapes.h>
#include <MeshViewState.h>
#include <RecordingMessenger.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <EventLoopWait.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace velorix;
using demo::MeshShape;

namespace {

const QString NotLoaded = QStringLiteral("Невозможно загрузить 3D модель.");
const QString ModelTitle = QStringLiteral("Модель");

bool isBackground(QRgb pixel)
{
    // 217, 232, 202 as the framebuffer stores it.
    return std::abs(qRed(pixel) - 217) <= 2 && std::abs(qGreen(pixel) - 232) <= 2 && std::abs(qBlue(pixel) - 202) <= 2;
}

// The bounding box of everything that is not background.
QRect modelBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!isBackground(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// A model around the origin whose largest coordinate is 1: a square facing
// the viewer after the initial turn.
const MeshShape Square = demo::square();
// A slim post from z = 0 up to z = 1.
const MeshShape Post = demo::box({-0.05, -0.05, 0}, {0.05, 0.05, 1});

std::unique_ptr<TGLMultyMesh> modelOf(const MeshShape &shape)
{
    QByteArray text = demo::meshFileText({shape});
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    auto model = std::make_unique<TGLMultyMesh>();
    EXPECT_TRUE(model->LoadFromDevice(buffer)) << model->errorString().toStdString();
    return model;
}

const float MaxZoom = float(1.3 * 1.3);
const float MinZoom = float(1 / (1.3 * 1.3));

// A renderer alone in a window of its own.
struct Renderer
{
    explicit Renderer(const MeshShape &shape, QSize size = {400, 300})
    {
        window.resize(size);
        view = new TMeshView(&window, modelOf(shape), MaxZoom, MinZoom);
        view->setGeometry(QRect(QPoint(), size));
        view->Resize(size.width(), size.height());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QImage frame()
    {
        view->renderFrame();
        return view->grabFramebuffer();
    }
    QWidget window;
    TMeshView *view = nullptr;
};

void expectMatrixNear(const Matrix4f &actual, const Matrix4f &expected, float tolerance = 1e-4f)
{
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

} // namespace

TEST(MeshView, AModelWithLargestCoordinateOneFillsMostOfTheHeight)
{
    Renderer r(Square);
    const QImage image = r.frame();
    ASSERT_EQ(image.size(), QSize(400, 300));
    EXPECT_TRUE(isBackground(image.pixel(0, 0)));
    EXPECT_TRUE(isBackground(image.pixel(399, 299)));
    const QRect bounds = modelBounds(image);
    // At 3 units the visible half-height is 3 × tan 20° ≈ 1.09: the square
    // takes 1 / 1.09 of the height.
    EXPECT_NEAR(bounds.height() / 300.0, 1 / (3 * std::tan(20 * M_PI / 180)), 0.02);
    EXPECT_NEAR(bounds.center().x(), 200, 2);
    EXPECT_NEAR(bounds.center().y(), 150, 2);
    // Square on the screen: the aspect ratio is the window's.
    EXPECT_NEAR(bounds.width(), bounds.height(), 2);
    // Lit from the viewer and facing it: ivory brightened by the light, not
    // dark (the winding and normals as the file gives them).
    const QRgb centre = image.pixel(200, 150);
    EXPECT_GT(qRed(centre), 220);
    EXPECT_GT(qGreen(centre), 200);
    EXPECT_LT(qBlue(centre), qGreen(centre));
}

TEST(MeshView, AModelStoredWithZUpStandsUpright)
{
    Renderer r(Post);
    const QRect bounds = modelBounds(r.frame());
    ASSERT_FALSE(bounds.isEmpty());
    // From the centre upwards, slim.
    EXPECT_LE(bounds.bottom(), 152);
    EXPECT_LT(bounds.top(), 40);
    EXPECT_GT(bounds.height(), 5 * bounds.width());
}

TEST(MeshView, RotateAndZoomShowOnTheNextFrameAndSurviveANewContext)
{
    Renderer r(Post);
    const QImage start = r.frame();
    // A quarter turn to the right about the vertical axis: the post still
    // stands; a quarter turn about the viewing axis lays it down to the left.
    r.view->Rotate(90, 0, 0, 1);
    r.view->ZoomBy(1.3f);
    const QImage turned = r.frame();
    const QRect bounds = modelBounds(turned);
    EXPECT_NE(turned, start);
    EXPECT_GT(bounds.width(), 5 * bounds.height());
    EXPECT_LE(bounds.right(), 202);

    r.view->InitContext();
    EXPECT_EQ(r.frame(), turned);
    EXPECT_EQ(r.view->state().Zoom(), 1.3f);
}

TEST(MeshView, DrawsAModelAtTheLimitInOneGo)
{
    // 65,024 triangles over 33,153 vertices, drawn in one call.
    Renderer r(demo::bumpySphere(1.0, 256, 128));
    const QRect bounds = modelBounds(r.frame());
    // A sphere of radius about 1 seen from 3 units: asin(1/3) of the 20°.
    EXPECT_NEAR(bounds.height() / 300.0, std::asin(1.0 / 3) / (20 * M_PI / 180), 0.08);
}

class ThreeDimWindow : public ::testing::Test, public test::ViewerHost
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeFolders({"interact"}));
        makePlayers();
    }

    void TearDown() override { closeAll(); }

    void put(const QString &name, const QByteArray &bytes)
    {
        ASSERT_TRUE(writeFile("data/interact/" + name, bytes)) << name.toStdString();
    }

    TThreeDimForm *open(const QString &file, const QString &object = QStringLiteral("Модель куба"))
    {
        EXPECT_EQ(players->Open(file, QStringLiteral("interact"), object, QString()), 0);
        return form<TThreeDimForm>(object + ModelTitle);
    }

    TThreeDimForm *openShown(const MeshShape &shape)
    {
        put(QStringLiteral("shape.gms"), demo::meshFileText({shape}));
        TThreeDimForm *form = open(QStringLiteral("shape.gms"));
        if (form && !QTest::qWaitForWindowExposed(form))
            return nullptr;
        return form;
    }

    static QPointF centreOf(const TThreeDimForm &form)
    {
        return QPointF(form.ModelPanel->width() / 2.0, form.ModelPanel->height() / 2.0);
    }

    static void mouse(QWidget *target, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
                          held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    static bool bordered(const QFrame *panel)
    {
        return panel->frameShape() == QFrame::Box;
    }

    static int borderedCount(const TThreeDimForm &form)
    {
        int n = 0;
        for (const QFrame *panel : form.RotatePanels)
            n += bordered(panel);
        return n;
    }
};

TEST_F(ThreeDimWindow, OpensTheModelBelowItsToolbar)
{
    TThreeDimForm *form = openShown(Square);
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->View);
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(form->windowTitle(), ModelTitle);
    EXPECT_EQ(form->size(), QSize(870, 640));
    EXPECT_EQ(form->ControlesBar->height(), 45);
    EXPECT_EQ(form->View->size(), form->ModelPanel->size());
    EXPECT_EQ(form->ModelPanel->geometry().top(), form->ControlesBar->geometry().bottom() + 1);
    EXPECT_EQ(form->ModelPanel->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(form->RotationMode(), 0);
    EXPECT_EQ(borderedCount(*form), 0);
    EXPECT_FALSE(form->ZoomInImgLocked->isVisible());
    EXPECT_FALSE(form->ZoomOutImgLocked->isVisible());

    // The timer draws: the window's own picture shows the model.
    ASSERT_TRUE(test::runEventsUntil([&] { return !modelBounds(form->View->grabFramebuffer()).isEmpty(); }, 5000));
    const QRect bounds = modelBounds(form->View->grabFramebuffer());
    EXPECT_NEAR(bounds.height() / double(form->ModelPanel->height()), 0.916, 0.02);
}

TEST_F(ThreeDimWindow, RotationButtonsStartAndStopTheirTurn)
{
    TThreeDimForm *form = openShown(Post);
    ASSERT_TRUE(form && form->View);
    const struct {
        const char *picture;
        int mode;
        float angle, x, y, z;
    } buttons[] = {
        {"PTImg", 1, 4, 0, 0, 1},  {"PPTImg", 2, -4, 0, 0, 1},   {"RightImg", 3, 4, 0, 1, 0},
        {"LeftImg", 4, -4, 0, 1, 0}, {"BottonImg", 5, 4, 1, 0, 0}, {"TopImg", 6, -4, 1, 0, 0},
    };
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.picture);
        auto *picture = form->findChild<ButtonPicture *>(QLatin1String(b.picture));
        ASSERT_TRUE(picture);
        QFrame *panel = qobject_cast<QFrame *>(picture->parentWidget());
        QTest::mouseClick(picture, Qt::LeftButton);
        EXPECT_EQ(form->RotationMode(), b.mode);
        EXPECT_TRUE(bordered(panel));
        EXPECT_EQ(borderedCount(*form), 1);
        EXPECT_EQ(form->RotatePanels.indexOf(panel), b.mode - 1);

        // One tick: one step of the mode's turn on the eye's side.
        const Matrix4f before = form->View->state().ModelMatrix();
        form->RedrawTimerTimer();
        expectMatrixNear(form->View->state().ModelMatrix(), multiply(rotationMatrix(b.angle, b.x, b.y, b.z), before));

        // The timer turns it on its own, 4° every 40 ms.
        const Matrix4f running = form->View->state().ModelMatrix();
        ASSERT_TRUE(test::runEventsUntil([&] { return form->View->state().ModelMatrix() != running; }, 2000));

        QTest::mouseClick(picture, Qt::LeftButton);
        EXPECT_EQ(form->RotationMode(), 0);
        EXPECT_FALSE(bordered(panel));
        const Matrix4f stopped = form->View->state().ModelMatrix();
        QTest::qWait(120);
        EXPECT_EQ(form->View->state().ModelMatrix(), stopped);
    }

    // Another button while one runs: the turn and the border move over.
    QTest::mouseClick(form->RotateImages.at(2), Qt::LeftButton);
    QTest::mouseClick(form->RotateImages.at(3), Qt::LeftButton);
    EXPECT_EQ(form->RotationMode(), 4);
    EXPECT_FALSE(bordered(form->RotatePanels.at(2)));
    EXPECT_TRUE(bordered(form->RotatePanels.at(3)));
    EXPECT_EQ(borderedCount(*form), 1);
}

TEST_F(ThreeDimWindow, ClosingStopsTheTurnAndHidesTheWindowWhichOpensAgainAsItWas)
{
    TThreeDimForm *form = openShown(Post);
    ASSERT_TRUE(form && form->View);
    form->View->ZoomBy(1.3f);
    QTest::mouseClick(form->RotateImages.at(0), Qt::LeftButton);
    ASSERT_EQ(form->RotationMode(), 1);

    QTest::keyClick(form, Qt::Key_Escape);
    ASSERT_TRUE(test::runEventsUntil([&] { return form->isHidden(); }, 2000));
    EXPECT_EQ(form->RotationMode(), 0);
    EXPECT_EQ(borderedCount(*form), 0);
    const Matrix4f closed = form->View->state().ModelMatrix();
    QTest::qWait(120);
    EXPECT_EQ(form->View->state().ModelMatrix(), closed);

    // The same window comes back, with its orientation and zoom, still.
    const QPointer<TThreeDimForm> same(form);
    EXPECT_EQ(open(QStringLiteral("shape.gms")), form);
    ASSERT_TRUE(same);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(players->viewerCount(), 1u);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    QTest::qWait(120);
    EXPECT_EQ(form->View->state().ModelMatrix(), closed);
    EXPECT_EQ(form->View->state().Zoom(), 1.3f);
    EXPECT_EQ(form->RotationMode(), 0);
    EXPECT_EQ(borderedCount(*form), 0);
    // And it draws again after its context was set up anew.
    form->View->renderFrame();
    EXPECT_FALSE(modelBounds(form->View->grabFramebuffer()).isEmpty());
}

TEST_F(ThreeDimWindow, ZoomButtonsStepUntilTheirLockShows)
{
    TThreeDimForm *form = openShown(Square);
    ASSERT_TRUE(form && form->View);
    QFrame *in = form->ZoomPanels.at(0);
    QFrame *out = form->ZoomPanels.at(1);
    // What a press at the button's middle reaches: the locked look when it
    // lies on top.
    auto press = [](QFrame *panel) {
        QWidget *target = panel->childAt(panel->rect().center());
        ASSERT_TRUE(target);
        QTest::mousePress(target, Qt::LeftButton);
        QTest::mouseRelease(target, Qt::LeftButton);
    };

    press(in);
    EXPECT_TRUE(bordered(in));
    // The pressed look ends after 100 ms, while frames go on.
    const Matrix4f zoomed = form->View->state().ModelMatrix();
    ASSERT_TRUE(test::runEventsUntil([&] { return !bordered(in); }, 2000));
    EXPECT_EQ(form->View->state().Zoom(), 1.3f);
    EXPECT_FALSE(form->ZoomInImgLocked->isVisible());

    press(in);
    EXPECT_NEAR(form->View->state().Zoom(), 1.69f, 1e-6);
    EXPECT_TRUE(form->ZoomInImgLocked->isVisible());
    EXPECT_FALSE(form->ZoomOutImgLocked->isVisible());
    const Matrix4f atLimit = form->View->state().ModelMatrix();
    EXPECT_NE(atLimit, zoomed);
    press(in);
    press(in);
    EXPECT_EQ(form->View->state().ModelMatrix(), atLimit);
    EXPECT_NEAR(form->View->state().Zoom(), 1.69f, 1e-6);

    press(out);
    EXPECT_FALSE(form->ZoomInImgLocked->isVisible());
    EXPECT_NEAR(form->View->state().Zoom(), 1.3f, 1e-6);
    press(out);
    press(out);
    EXPECT_NEAR(form->View->state().Zoom(), 1 / 1.3f, 1e-6);
    // Nominally one step is left, but after the way in and out the rounded
    // zoom times the step falls below the smallest zoom: locked already.
    EXPECT_TRUE(form->ZoomOutImgLocked->isVisible());
    press(out);
    EXPECT_NEAR(form->View->state().Zoom(), 1 / 1.3f, 1e-6);
    press(in);
    EXPECT_FALSE(form->ZoomOutImgLocked->isVisible());
}

TEST_F(ThreeDimWindow, KeysTurnOneStepAndEscapeCloses)
{
    TThreeDimForm *form = openShown(Post);
    ASSERT_TRUE(form && form->View);
    const struct {
        Qt::Key key;
        float angle, x, y, z;
    } keys[] = {{Qt::Key_Right, 4, 0, 1, 0}, {Qt::Key_Left, -4, 0, 1, 0}, {Qt::Key_Down, 4, 1, 0, 0}, {Qt::Key_Up, -4, 1, 0, 0}};
    for (const auto &k : keys) {
        SCOPED_TRACE(k.key);
        const Matrix4f before = form->View->state().ModelMatrix();
        QTest::keyClick(form, k.key);
        expectMatrixNear(form->View->state().ModelMatrix(), multiply(rotationMatrix(k.angle, k.x, k.y, k.z), before));
    }
    const Matrix4f before = form->View->state().ModelMatrix();
    QTest::keyClick(form, Qt::Key_A);
    QTest::keyClick(form, Qt::Key_PageUp);
    EXPECT_EQ(form->View->state().ModelMatrix(), before);
    EXPECT_TRUE(form->isVisible());
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_TRUE(test::runEventsUntil([&] { return form->isHidden(); }, 2000));
}

TEST_F(ThreeDimWindow, DraggingSpinsAroundTheCentreAndTiltsTowardsThePointer)
{
    TThreeDimForm *form = openShown(Post);
    ASSERT_TRUE(form && form->View);
    QWidget *view = form->View;
    const QPointF c = centreOf(*form);
    const struct {
        const char *name;
        QPointF from, to;
        Matrix4f turn; // on the eye's side of the matrix before the drag
    } drags[] = {
        // The screen's y points down: from the right to below is clockwise,
        // and the distance from the centre does not change.
        {"quarter circle", {150, 0}, {0, 150}, rotationMatrix(90, 0, 0, -1)},
        {"outwards to the right", {20, 0}, {60, 0}, rotationMatrix(20, 0, 1, 0)},
        {"inwards from below", {0, 90}, {0, 30}, rotationMatrix(-30, 1, 0, 0)},
    };
    for (const auto &d : drags) {
        SCOPED_TRACE(d.name);
        const Matrix4f before = form->View->state().ModelMatrix();
        mouse(view, QEvent::MouseButtonPress, c + d.from);
        mouse(view, QEvent::MouseMove, c + d.to);
        mouse(view, QEvent::MouseButtonRelease, c + d.to);
        expectMatrixNear(form->View->state().ModelMatrix(), multiply(d.turn, before));
        // Without the button the pointer turns nothing.
        const Matrix4f after = form->View->state().ModelMatrix();
        mouse(view, QEvent::MouseMove, c + d.from);
        EXPECT_EQ(form->View->state().ModelMatrix(), after);
    }

    // Only the left button drags.
    const Matrix4f before = form->View->state().ModelMatrix();
    mouse(view, QEvent::MouseButtonPress, c + QPointF(20, 0), Qt::RightButton);
    mouse(view, QEvent::MouseMove, c + QPointF(80, 0));
    EXPECT_EQ(form->View->state().ModelMatrix(), before);
    mouse(view, QEvent::MouseButtonRelease, c + QPointF(80, 0), Qt::RightButton);

    // Along the same direction beyond 100 px: the cosine may round past 1;
    // no spin, and the tilt alone turns it.
    const Matrix4f straight = form->View->state().ModelMatrix();
    const QPointF p(101.3, 233.7);
    mouse(view, QEvent::MouseButtonPress, c + p);
    mouse(view, QEvent::MouseMove, c + 2 * p);
    mouse(view, QEvent::MouseButtonRelease, c + 2 * p);
    const Matrix4f &m = form->View->state().ModelMatrix();
    for (float v : m)
        EXPECT_TRUE(std::isfinite(v));
    const float r = float(std::hypot(p.x(), p.y()));
    expectMatrixNear(m, multiply(rotationMatrix(-r / 2, float(-p.y()), float(-p.x()), 0), straight), 1e-3f);
}

TEST_F(ThreeDimWindow, AModelThatDoesNotLoadIsReportedOnceAndNeverDrawn)
{
    put(QStringLiteral("broken.gms"), QByteArray(demo::meshFileText({Square})).replace("1 2 3", "0 2 3"));
    put(QStringLiteral("empty.gms"), QByteArray());
    // The player set turns a missing file away itself; the window still
    // copes with one that went in the meantime.
    for (const char *file : {"missing.gms", "broken.gms", "empty.gms"}) {
        SCOPED_TRACE(file);
        messages.clear();
        ViewerRequest request;
        request.fileName = QLatin1String(file);
        request.contentFolder = app + "data\\interact\\";
        request.objectName = QLatin1String(file);
        request.typeTitle = ModelTitle;
        auto *form = new TThreeDimForm(&owner, services, request);
        EXPECT_EQ(messages.messages(),
                  (QList<RecordingMessenger::Message>{{Messenger::Kind::Warning, NotLoaded}}));
        EXPECT_FALSE(form->View);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        // Buttons, keys and the mouse do nothing; ticks pass without a word.
        QTest::mouseClick(form->RotateImages.at(0), Qt::LeftButton);
        QTest::mousePress(form->ZoomImages.at(0), Qt::LeftButton);
        QTest::keyClick(form, Qt::Key_Right);
        mouse(form->ModelPanel, QEvent::MouseButtonPress, QPointF(10, 10));
        mouse(form->ModelPanel, QEvent::MouseMove, QPointF(200, 100));
        QTest::qWait(120);
        EXPECT_EQ(messages.messages().size(), 1);
        EXPECT_FALSE(form->ZoomInImgLocked->isVisible());
        EXPECT_FALSE(form->ZoomPanels.at(0)->frameShape() == QFrame::Box);
        // The model panel shows its plain background only.
        const QImage panel = form->ModelPanel->grab().toImage();
        EXPECT_TRUE(modelBounds(panel).isEmpty());
        QTest::keyClick(form, Qt::Key_Escape);
        EXPECT_TRUE(test::runEventsUntil([&] { return form->isHidden(); }, 2000));
    }

    // Opened through the player set, the window with the broken model is
    // shown all the same, empty.
    messages.clear();
    TThreeDimForm *form = open(QStringLiteral("broken.gms"));
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->View);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(messages.messages().size(), 1);
}

TEST_F(ThreeDimWindow, DemoModelsOpenAndTheWindowIsPhotographed)
{
    const QString data = QStringLiteral(VELORIX_DEMO_DATA) + "/interact/";
    const struct {
        const char *file;
        std::size_t objects;
        int minFaces;
    } models[] = {{"molecule.gms", 1, 1000}, {"pendulum.gms", 2, 1000}, {"planet.gms", 1, 65000}};
    for (const auto &m : models) {
        SCOPED_TRACE(m.file);
        ASSERT_TRUE(QFile::copy(data + m.file, app + "data/interact/" + m.file));
        TThreeDimForm *form = open(QLatin1String(m.file), QLatin1String(m.file));
        ASSERT_TRUE(form);
        ASSERT_TRUE(form->View) << messages.messages().size();
        EXPECT_EQ(form->View->model().Meshes.size(), m.objects);
        EXPECT_GE(form->View->model().current()->FaceCount, m.minFaces);
        EXPECT_LE(form->View->model().current()->FaceCount, 65536);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        form->View->renderFrame();
        EXPECT_FALSE(modelBounds(form->View->grabFramebuffer()).isEmpty());
        if (QLatin1String(m.file) == QLatin1String("molecule.gms")) {
            // A few turns, so the picture shows the buttons at work.
            QTest::mouseClick(form->RotateImages.at(2), Qt::LeftButton);
            QTest::qWait(400);
            QTest::keyClick(form, Qt::Key_Down);
            QTest::keyClick(form, Qt::Key_Down);
            QTest::qWait(100);
            const QImage shot = form->grab().toImage();
            EXPECT_FALSE(modelBounds(shot.copy(form->ModelPanel->geometry())).isEmpty());
            EXPECT_TRUE(shot.save(QStringLiteral(VELORIX_SCREENSHOT_DIR) + "/three_dim_window.png"));
        }
        form->close();
    }
    EXPECT_TRUE(messages.messages().isEmpty());
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // As the program does: before the application and its shared contexts.
    TMeshView::setDefaultSurfaceFormat();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
