// The player set with fake viewers on a fake screen: lookup, checks and
// decoding, the viewer class, the cascade, reopening and the "browse" rule.

#include "uDecryptor.h"
#include "uPlayerSet.h"

#include <JpegFixtures.h>
#include <SwfMovies.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>


#include <cstdlib>
#include <map>

#include <sys/stat.h>
#include <stdexcept>
#include <vector>

using namespace velorix;

namespace {

// Runs TDecryptor::Decipher in place on a copy and returns it. The fixtures store these bytes so
// that the player set has to turn them back into the original content.
QByteArray scrambled(QByteArray bytes)
{
    TDecryptor::Decipher(bytes, QByteArray());
    return bytes;
}

// A screen whose geometry and work area a test sets directly; the defaults give a 1024 × 768
// screen with a work area 30 pixels shorter.
class FakeScreen : public ViewerScreen
{
public:
    QRect geometry() const override { return screen; }
    QRect workArea() const override { return area; }
    QRect screen{0, 0, 1024, 768};
    QRect area{0, 0, 1024, 738};
};

// Records what the player set does to a viewer. raised and shown count calls, hidden and frame
// hold what isHidden and frameGeometry report, and request keeps a copy of the fields create was
// handed.
struct FakeViewer : PlayerViewer
{
    // Calls released() as it is destroyed. Destroying a viewer through made therefore removes it
    // from the set's count, and closeAll relies on this.
    ~FakeViewer() override { released(); }
    QString MediaKey() const override { return key; }
    void bringToFront() override { ++raised; }
    void show() override
    {
        // Throws before clearing hidden, so the viewer stays hidden; the set must answer
        // ViewerFailed yet keep it, as the failure test checks.
        if (failShow)
            throw std::runtime_error("cannot show");
        hidden = false;
        ++shown;
    }
    bool isHidden() const override { return hidden; }
    QRect frameGeometry() const override { return frame; }
    // Moves only the top-left and keeps the size create set, so tests read the placed position
    // from frame.topLeft().
    void move(const QPoint &topLeft) override { frame.moveTopLeft(topLeft); }
    void setOwnTaskbarEntryOnTop() override { onTop = true; }
    // Closing frees a viewer, except the 3D model viewer, which hides.
    void closeByUser() { hidden = true; }

    QString key;
    QRect frame;
    // Set from the factory that made it; closeAll spares ThreeD viewers by this field.
    ViewerClass viewerClass = ViewerClass::SwfDocument;
    QByteArray content;
    ViewerRequest request;
    // Starts true, so the first show is what makes the viewer visible.
    bool hidden = true;
    bool onTop = false;
    // Copied from the factory when the viewer is made, so a test can clear it on one viewer
    // without touching the factory's flag.
    bool failShow = false;
    int raised = 0;
    int shown = 0;
};

/// Makes fake viewers of one class; the test owns what it made.
class FakeFactory : public ViewerFactory
{
public:
    // Holds references to the test's vector and flags, so a test can flip raise or failShow
    // between opens and the next create sees the change.
    FakeFactory(ViewerClass viewerClass, std::vector<std::unique_ptr<FakeViewer>> &made, bool &raise,
                bool &failShow)
        : m_class(viewerClass), m_made(made), m_raise(raise), m_failShow(failShow)
    {
    }
    // Keys the viewer by object name followed by type title, so "Опыт" under animation gives
    // "ОпытАнимация". It sizes the frame to the requested size, copies the request fields the
    // tests inspect, and leaves ownership with made.
    PlayerViewer *create(ViewerRequest &request) override
    {
        // Throws before anything is made, so a failed construction adds nothing to made.
        if (m_raise)
            throw std::runtime_error("viewer constructor failed");
        auto viewer = std::make_unique<FakeViewer>();
        viewer->key = request.objectName + request.typeTitle;
        viewer->viewerClass = m_class;
        viewer->frame = QRect(QPoint(), request.size);
        viewer->failShow = m_failShow;
        // A request may carry no stream, and then content stays empty.
        if (request.stream)
            viewer->content = request.stream->data();
        viewer->request.fileName = request.fileName;
        viewer->request.contentFolder = request.contentFolder;
        viewer->request.userFolder = request.userFolder;
        viewer->request.printable = request.printable;
        viewer->request.savable = request.savable;
        viewer->request.fixedSize = request.fixedSize;
        viewer->request.companionExtension = request.companionExtension;
        m_made.push_back(std::move(viewer));
        return m_made.back().get();
    }

private:
    ViewerClass m_class;
    std::vector<std::unique_ptr<FakeViewer>> &m_made;
    bool &m_raise;
    bool &m_failShow;
};

class PlayerSetTest : public ::testing::Test
{
protected:
    // Writes every file the tests use into a fresh content folder: movies stored plain and
    // scrambled, a file that is neither, pictures, a document, a model and a video. It then builds
    // the set.
    PlayerSetTest()
    {
        contentDir = dir.path() + QLatin1Char('/');
        movie = SwfMovies::fsCommandMovie("shown", "Опыт");
        // a.dfg and c.dfg hold the movie as it is and b.swf holds it scrambled, so both stored
        // forms have to open.
        write("data/animation/a.dfg", movie);
        write("data/animation/b.swf", scrambled(movie));
        write("data/animation/c.dfg", movie);
        // Neither these bytes nor their deciphered form is a movie, so opening this file must
        // fail.
        write("data/animation/broken.dfg", "neither a movie as stored nor deciphered");
        write("data/vocab/w.dfg", movie);
        write("data/vocab/p.vcx", scrambled(velorix::test::jpegPicture(16, 8, 1)));
        write("data/photo/f.vcx", velorix::test::jpegPicture(16, 8, 1));
        write("data/description/t.uyt", "a document");
        write("data/interact/m.gms", "a model");
        // Not a real video; the tests decide whether it plays through setVideoRenderTest.
        write("data/video/v.rte", "RIFF....AVI ");
        makeSet();
    }

    // Replaces the set and registers a factory for each of five viewer classes; the browse
    // callback appends each address it is handed to opened. Tests that change the fake screen call
    // this again before opening anything.
    void makeSet()
    {
        players = std::make_unique<TPlayerSet>(contentDir, screen, [this](const QUrl &url) { opened << url; });
        for (ViewerClass c : {ViewerClass::SwfDocument, ViewerClass::Video, ViewerClass::ThreeD,
                              ViewerClass::Picture, ViewerClass::Figure})
            players->registerViewer(c, std::make_unique<FakeFactory>(c, made, raise, failShow));
    }

    // Creates any missing folders first, so names with subfolders can be written.
    void write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Opens with a fixed user folder and an object name that defaults to "Опыт", so two opens that
    // differ only in file name ask for the same object.
    int open(const QString &file, const QString &type, const QString &object = QStringLiteral("Опыт"))
    {
        return players->Open(file, type, object, QStringLiteral("8а/Петров Иван"));
    }

    /// The viewers still alive, each closed as a user closes it.
    void closeAll()
    {
        // Destroys every viewer except a ThreeD one, which is only hidden, as when its user closes
        // it. Slots stay in the vector as nulls, so indexes into made stay valid.
        for (auto &viewer : made)
            if (viewer && viewer->viewerClass != ViewerClass::ThreeD)
                viewer.reset();
            else if (viewer)
                viewer->closeByUser();
    }

    QTemporaryDir dir;
    QString contentDir;
    QByteArray movie;
    FakeScreen screen;
    // Owns every viewer made; index i is the i-th viewer created in the test.
    std::vector<std::unique_ptr<FakeViewer>> made;
    bool raise = false;
    bool failShow = false;
    // Each address the browse callback received, in order.
    QList<QUrl> opened;
    std::unique_ptr<TPlayerSet> players;
};

TEST_F(PlayerSetTest, ChoosesTheViewerByRealExtensionAndType)
{
    // For each file and type: the result, the viewer class and the size expected. Sizes come from
    // the type, 400 × 281 under vocab and 800 × 563 otherwise.
    const struct
    {
        const char *file;
        const char *type;
        int result;
        ViewerClass viewerClass;
        QSize size;
    } cases[] = {
        {"a.dfg", "animation", PlayerSet::Opened, ViewerClass::SwfDocument, {800, 563}},
        {"b.swf", "animation", PlayerSet::Opened, ViewerClass::SwfDocument, {800, 563}},
        {"w.dfg", "vocab", PlayerSet::Opened, ViewerClass::Figure, {400, 281}},
        {"p.vcx", "vocab", PlayerSet::Opened, ViewerClass::Picture, {400, 281}},
        {"f.vcx", "photo", PlayerSet::Opened, ViewerClass::Picture, {800, 563}},
        {"m.gms", "interact", PlayerSet::Opened, ViewerClass::ThreeD, {800, 563}},
        {"v.rte", "video", PlayerSet::Opened, ViewerClass::Video, {800, 563}},
        {"t.uyt", "description", PlayerSet::NoViewer, {}, {}},
    };
    // A fresh set for each case, so made.front() is that case's viewer and no earlier viewer is
    // raised instead.
    for (const auto &c : cases) {
        made.clear();
        makeSet();
        EXPECT_EQ(open(c.file, c.type), c.result) << c.file << " " << c.type;
        // A document under description has no viewer, and nothing may be created for it.
        if (c.result != PlayerSet::Opened) {
            EXPECT_TRUE(made.empty()) << c.file;
            continue;
        }
        ASSERT_EQ(made.size(), 1u) << c.file;
        const FakeViewer &viewer = *made.front();
        EXPECT_EQ(viewer.viewerClass, c.viewerClass) << c.file << " " << c.type;
        EXPECT_EQ(viewer.frame.size(), c.size) << c.file;
        // Every opened viewer gets its own taskbar entry on top and is shown exactly once.
        EXPECT_TRUE(viewer.onTop) << c.file;
        EXPECT_EQ(viewer.shown, 1) << c.file;
    }
}

TEST_F(PlayerSetTest, HandsTheViewerTheDecodedContentAndTheTypesFlags)
{
    ASSERT_EQ(open("b.swf", "animation"), PlayerSet::Opened);
    ASSERT_EQ(open("p.vcx", "vocab", "Слово"), PlayerSet::Opened);
    ASSERT_EQ(made.size(), 2u);

    const FakeViewer &flash = *made[0];
    EXPECT_EQ(flash.content, movie) << "the scrambled movie reaches the viewer deciphered";
    EXPECT_EQ(flash.key, QStringLiteral("ОпытАнимация"));
    EXPECT_EQ(flash.request.fileName, QStringLiteral("b.swf"));
    EXPECT_EQ(flash.request.contentFolder, contentDir + QStringLiteral("data/animation/"));
    EXPECT_EQ(flash.request.userFolder, QStringLiteral("8а/Петров Иван"));
    // Under animation the viewer is told the companion extension "doc" and is unprintable,
    // unsavable and of fixed size, which matches the catalogue's animation row.
    EXPECT_EQ(flash.request.companionExtension, QStringLiteral("doc"));
    EXPECT_FALSE(flash.request.printable);
    EXPECT_FALSE(flash.request.savable);
    EXPECT_TRUE(flash.request.fixedSize);

    const FakeViewer &picture = *made[1];
    EXPECT_EQ(picture.content, velorix::test::jpegPicture(16, 8, 1));
    // The scrambled picture also reaches its viewer deciphered, with both flags set.
    EXPECT_TRUE(picture.request.printable);
    EXPECT_TRUE(picture.request.savable);
}

TEST_F(PlayerSetTest, FilesThatCannotBePlayedCreateNothingAndKeepTheCascade)
{
    ASSERT_EQ(open("a.dfg", "animation"), PlayerSet::Opened);
    // The position the next viewer would take; each failure below must leave it unchanged.
    const QPoint position = players->nextPosition();

    bool rendered = true;
    // The render test reads rendered by reference, so changing the variable later changes its
    // answer without installing a new test.
    players->setVideoRenderTest([&rendered](const QString &) { return rendered; });
    rendered = false;
    // One failure of each kind: a missing file, content that is no movie, a video that does not
    // render, an unknown type, a name climbing out of its type's folder, and a folder in place of
    // a file.
    const struct
    {
        const char *file;
        const char *type;
    } cases[] = {
        {"missing.dfg", "animation"},
        {"broken.dfg", "animation"},
        {"v.rte", "video"},
        {"a.dfg", "nosuchtype"},
        {"../animation/a.dfg", "vocab"},
        {"animation", "data"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(open(c.file, c.type), PlayerSet::CannotPlay) << c.file << " " << c.type;
        EXPECT_EQ(players->nextPosition(), position) << c.file;
    }
    // Only the viewer from the first open exists; no failure created one.
    EXPECT_EQ(made.size(), 1u);

    rendered = true;
    // The same video opens once the render test succeeds, so its refusal came from that test
    // alone.
    EXPECT_EQ(open("v.rte", "video"), PlayerSet::Opened);
}

TEST_F(PlayerSetTest, DecodingIsHeldToTheStreamLimit)
{
    // One byte below the movie's size refuses it and exactly its size accepts it, so the limit is
    // inclusive.
    players->setStreamLimit(movie.size() - 1);
    EXPECT_EQ(open("a.dfg", "animation"), PlayerSet::CannotPlay);
    players->setStreamLimit(movie.size());
    EXPECT_EQ(open("a.dfg", "animation"), PlayerSet::Opened);
}

TEST_F(PlayerSetTest, AClassWithoutItsViewerAnswersNoViewerAfterAdvancing)
{
    made.clear();
    // A set with one factory only and no browse callback.
    players = std::make_unique<TPlayerSet>(contentDir, screen, nullptr);
    players->registerViewer(ViewerClass::SwfDocument,
                            std::make_unique<FakeFactory>(ViewerClass::SwfDocument, made, raise, failShow));
    ASSERT_EQ(open("a.dfg", "animation"), PlayerSet::Opened);
    const QPoint first = players->nextPosition();
    EXPECT_EQ(open("f.vcx", "photo"), PlayerSet::NoViewer);
    EXPECT_EQ(open("w.dfg", "vocab"), PlayerSet::NoViewer);
    // No render test and no video viewer yet: a video has no viewer either.
    EXPECT_EQ(open("v.rte", "video"), PlayerSet::NoViewer);
    // Each of the three opens without a viewer still advanced the cascade by 30, giving 90 in all.
    EXPECT_EQ(players->nextPosition(), first + QPoint(90, 90));
    EXPECT_EQ(made.size(), 1u);
}

TEST_F(PlayerSetTest, TheSameObjectTwiceComesToTheFrontAndTheNextIsSixtyFurther)
{
    ASSERT_EQ(open("a.dfg", "animation"), PlayerSet::Opened);
    const QPoint first = made[0]->frame.topLeft();
    ASSERT_EQ(open("b.swf", "animation"), PlayerSet::Opened) << "same object name and type";
    ASSERT_EQ(made.size(), 1u);
    // The same object name and type raise the existing viewer instead of making one, whichever
    // file is named.
    EXPECT_EQ(made[0]->raised, 1);

    ASSERT_EQ(open("c.dfg", "animation", "Другой"), PlayerSet::Opened);
    ASSERT_EQ(made.size(), 2u);
    // The new object lands 60 further on each axis, so the request that only raised a viewer also
    // advanced the cascade by 30.
    EXPECT_EQ(made[1]->frame.topLeft(), first + QPoint(60, 60));

    // The same name under another type is another object.
    ASSERT_EQ(open("f.vcx", "photo"), PlayerSet::Opened);
    // The key joins name and type title, so "Опыт" under photo is a third viewer.
    EXPECT_EQ(made.size(), 3u);
}

TEST_F(PlayerSetTest, PlacesTheFirstCentredAndCascadesWhileItFits)
{
    const struct
    {
        QRect screen;
        QRect area;
        std::vector<QPoint> expected;
    } cases[] = {
        // 1024 × 738: 512 − 400 and 369 − 281 centred, then 30 further while left + 800 <= 1024;
        // past 224 each is centred and the position keeps advancing.
        {{0, 0, 1024, 768},
         {0, 0, 1024, 738},
         {{112, 88}, {142, 118}, {172, 148}, {202, 178}, {112, 88}, {112, 88}}},
        // Room for a cascade: each one 30 further.
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {{560, 239}, {590, 269}, {620, 299}}},
        // A work area off the origin centres within itself.
        {{0, 0, 1920, 1080}, {100, 40, 1820, 1040}, {{610, 279}, {640, 309}, {670, 339}}},
    };
    // Each case rebuilds the set on its own screen and names objects 0, 1, and so on, so none is
    // raised instead of made. Centring halves each extent separately: in the third case 100 +
    // 1820/2 − 400 = 610 and 40 + 1040/2 − 281 = 279.
    for (const auto &c : cases) {
        made.clear();
        screen.screen = c.screen;
        screen.area = c.area;
        makeSet();
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            ASSERT_EQ(open("a.dfg", "animation", QString::number(i)), PlayerSet::Opened);
            EXPECT_EQ(made[i]->frame.topLeft(), c.expected[i]) << "viewer " << i << " on " << c.screen.width();
        }
    }
}

TEST_F(PlayerSetTest, TheCascadeRestartsFromTheCentreWhenItRunsOffTheScreen)
{
    screen.screen = {0, 0, 1920, 1080};
    screen.area = screen.screen;
    makeSet();
    ASSERT_EQ(open("a.dfg", "animation", "0"), PlayerSet::Opened);
    // The work area is the whole 1920 × 1080 screen here, so the first viewer sits at 960 − 400,
    // 540 − 281.
    EXPECT_EQ(made[0]->frame.topLeft(), QPoint(560, 259));
    // Once the position passes the screen's height, the next is centred and
    // the cascade starts from there.
    int i = 1;
    // Keeps opening new objects until the next position comes within 30 of the screen's height;
    // the open after that has to start again at the centre.
    while (players->nextPosition().y() + 30 < 1080) {
        ASSERT_EQ(open("a.dfg", "animation", QString::number(i)), PlayerSet::Opened);
        ++i;
    }
    ASSERT_EQ(open("a.dfg", "animation", QString::number(i)), PlayerSet::Opened);
    EXPECT_EQ(made.back()->frame.topLeft(), QPoint(560, 259));
    // After the restart, the next position reported is the centre itself, the same point the
    // restarted viewer took.
    EXPECT_EQ(players->nextPosition(), QPoint(560, 259));
}

TEST_F(PlayerSetTest, AfterAllAreClosedTheNextOpensCentred)
{
    screen.screen = {0, 0, 1920, 1080};
    screen.area = {0, 0, 1920, 1040};
    makeSet();
    ASSERT_EQ(open("a.dfg", "animation", "Один"), PlayerSet::Opened);
    ASSERT_EQ(open("a.dfg", "animation", "Два"), PlayerSet::Opened);
    ASSERT_EQ(open("a.dfg", "animation", "Три"), PlayerSet::Opened);
    // closeAll destroys all three viewers, and each destruction removes one from the set.
    closeAll();
    EXPECT_EQ(players->viewerCount(), 0u);

    ASSERT_EQ(open("a.dfg", "animation", "Четыре"), PlayerSet::Opened);
    // With no viewer left, the next opens centred at 560, 239 on this work area, not where the
    // cascade had reached.
    EXPECT_EQ(made.back()->frame.topLeft(), QPoint(560, 239));
}

TEST_F(PlayerSetTest, AClosedModelViewerStaysKnownAndIsShownAgain)
{
    screen.screen = {0, 0, 1920, 1080};
    screen.area = {0, 0, 1920, 1040};
    makeSet();
    ASSERT_EQ(open("m.gms", "interact", "Модель"), PlayerSet::Opened);
    ASSERT_EQ(open("a.dfg", "animation"), PlayerSet::Opened);
    // The model viewer is hidden, not destroyed, so it stays listed while the animation viewer is
    // gone.
    closeAll();
    ASSERT_EQ(players->viewerCount(), 1u);
    FakeViewer &model = *made[0];
    ASSERT_TRUE(model.isHidden());

    // Reopening the model finds the hidden viewer, shows it a second time and raises it, with no
    // new construction.
    ASSERT_EQ(open("m.gms", "interact", "Модель"), PlayerSet::Opened);
    EXPECT_FALSE(model.isHidden());
    EXPECT_EQ(model.raised, 1);
    EXPECT_EQ(model.shown, 2);

    // With the model still listed, a new viewer is cascaded, not centred.
    ASSERT_EQ(open("c.dfg", "animation", "Новый"), PlayerSet::Opened);
    // Because the model is still listed, the set does not restart at the centre; the three opens
    // after the model's each advanced the cascade by 30.
    EXPECT_EQ(made.back()->frame.topLeft(), model.frame.topLeft() + QPoint(90, 90));
}

TEST_F(PlayerSetTest, AViewerThatFailsGivesFourAndOneAlreadyMadeStays)
{
    raise = true;
    // A factory that throws gives ViewerFailed and leaves nothing listed.
    EXPECT_EQ(open("a.dfg", "animation"), PlayerSet::ViewerFailed);
    EXPECT_EQ(players->viewerCount(), 0u);

    raise = false;
    failShow = true;
    // A viewer that is made but fails to show also gives ViewerFailed, yet it stays listed.
    EXPECT_EQ(open("a.dfg", "animation"), PlayerSet::ViewerFailed);
    ASSERT_EQ(players->viewerCount(), 1u);
    made[0]->failShow = false;
    // The next request finds the kept viewer and raises it instead of making another.
    EXPECT_EQ(open("a.dfg", "animation"), PlayerSet::Opened);
    EXPECT_EQ(made.size(), 1u) << "the kept viewer is found again";
    EXPECT_EQ(made[0]->raised, 1);
}

TEST_F(PlayerSetTest, AViewerMayOpenFurtherObjectsWhileTheSetIsInUse)
{
    // A factory whose create first asks the set for another object through the request and then
    // makes its own viewer; result records the inner answer.
    struct Nested : ViewerFactory
    {
        PlayerViewer *create(ViewerRequest &request) override
        {
            result = request.open(QStringLiteral("f.vcx"), QStringLiteral("photo"), QStringLiteral("Внутри"),
                                  request.userFolder);
            return inner.create(request);
        }
        FakeFactory &inner;
        int result = -1;
        explicit Nested(FakeFactory &f) : inner(f) {}
    };
    FakeFactory plain(ViewerClass::SwfDocument, made, raise, failShow);
    auto nested = std::make_unique<Nested>(plain);
    Nested &probe = *nested;
    // The set takes the factory; probe still points at it, since the set lives until the fixture
    // ends.
    players->registerViewer(ViewerClass::SwfDocument, std::move(nested));
    EXPECT_EQ(open("a.dfg", "animation"), PlayerSet::Opened);
    EXPECT_EQ(probe.result, PlayerSet::Opened);
    // The inner photo viewer and the outer animation viewer are both listed.
    EXPECT_EQ(players->viewerCount(), 2u);
}

// A viewer's constructor may run nested event loops, in which the same
// object is asked for again: the window being made is the one.
TEST_F(PlayerSetTest, TheSameObjectAskedForDuringItsConstructionIsMadeOnce)
{
    // On its first construction it asks again for the object being built, and then for another
    // object, before creating its own viewer.
    struct Reentering : ViewerFactory
    {
        PlayerViewer *create(ViewerRequest &request) override
        {
            ++constructions;
            if (constructions == 1) {
                again = request.open(QStringLiteral("a.dfg"), QStringLiteral("animation"), QStringLiteral("Опыт"),
                                     request.userFolder);
                // Another object meanwhile is made as usual.
                other = request.open(QStringLiteral("c.dfg"), QStringLiteral("animation"), QStringLiteral("Другой"),
                                     request.userFolder);
            }
            return inner.create(request);
        }
        FakeFactory &inner;
        int constructions = 0;
        int again = -1;
        int other = -1;
        explicit Reentering(FakeFactory &f) : inner(f) {}
    };
    FakeFactory plain(ViewerClass::SwfDocument, made, raise, failShow);
    auto reentering = std::make_unique<Reentering>(plain);
    Reentering &probe = *reentering;
    players->registerViewer(ViewerClass::SwfDocument, std::move(reentering));

    EXPECT_EQ(open("a.dfg", "animation"), PlayerSet::Opened);
    // The repeated request answers Opened without a second construction of the same object.
    EXPECT_EQ(probe.again, PlayerSet::Opened);
    EXPECT_EQ(probe.other, PlayerSet::Opened);
    EXPECT_EQ(probe.constructions, 2) << "one for each object, none twice";
    ASSERT_EQ(made.size(), 2u);
    // The other object's viewer is created first, because its request completes inside the outer
    // create.
    EXPECT_EQ(made[0]->key, QString::fromUtf8("ДругойАнимация"));
    EXPECT_EQ(made[1]->key, QString::fromUtf8("ОпытАнимация"));
    EXPECT_EQ(made[1]->shown, 1);
    EXPECT_EQ(made[1]->raised, 1) << "the request made meanwhile brings it to the front once shown";
    EXPECT_EQ(made[0]->raised, 0);
    EXPECT_EQ(players->viewerCount(), 2u);

    // Made: the next request finds it in the list as ever, with no new
    // construction.
    EXPECT_EQ(open("a.dfg", "animation"), PlayerSet::Opened);
    EXPECT_EQ(probe.constructions, 2);
    EXPECT_EQ(made[1]->raised, 2);

    // A construction that fails leaves nothing behind that would swallow the
    // next request.
    closeAll();
    raise = true;
    EXPECT_EQ(open("c.dfg", "animation", QStringLiteral("Сбой")), PlayerSet::ViewerFailed);
    raise = false;
    const std::size_t before = made.size();
    // The same object opens on the next try, so the failed attempt left no pending entry behind.
    EXPECT_EQ(open("c.dfg", "animation", QStringLiteral("Сбой")), PlayerSet::Opened);
    EXPECT_EQ(made.size(), before + 1);
}

TEST_F(PlayerSetTest, BrowseHandsOverAddressesAndDocumentsAndRefusesWhatRuns)
{
    // The content on a disc mounted with execute bits everywhere, the
    // installation elsewhere (CD install mode).
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    write("data/wpage/index.htm", "<p>page</p>");
    write("data/wpage/lesson.htm", "<html><body>урок</body></html>");
    QFile::setPermissions(dir.filePath("data/wpage/lesson.htm"), executable);
    write("doc/help.htm", "<html>help</html>");
    write("data/wpage/run.sh", "#!/bin/sh\necho run\n");
    QFile::setPermissions(dir.filePath("data/wpage/run.sh"), executable);
    write("data/wpage/notes.sh", "echo no interpreter line\n");
    write("data/wpage/launch.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n");
    // An .htm name with desktop-entry content is refused for its content, so the extension alone
    // does not clear a file.
    write("data/wpage/help2.htm", "[Desktop Entry]\nType=Application\nExec=xterm\n");
    // Bytes the test expects to be refused as a Windows program despite the .doc name.
    write("data/wpage/setup.doc", QByteArray("MZ\x90\0\3\0\0\0", 8) + QByteArray(200, '\0'));
    // A library name with several dots, whose content is expected to be refused as a program or
    // library.
    write("data/wpage/lib.so.1", QByteArray("\x7f" "ELF\2\1\1\0", 8) + QByteArray(100, '\0'));
    write("data/wpage/tool.py", "print('hello')\n");
    // A named pipe under an .htm name, which must be refused as a pipe whatever its name.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("data/wpage/pipe.htm")).constData(), 0600), 0);
    QTemporaryDir outside;
    QFile secret(outside.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.close();
    // A folder link and a file link inside the content that lead out of it; both must be refused
    // as outside.
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath("data/wpage/away")));
    ASSERT_TRUE(QFile::link(outside.filePath("secret.txt"), dir.filePath("data/wpage/link.txt")));

    QTemporaryDir install;
    const QString installDir = install.path() + QLatin1Char('/');
    // Writes a file under the installation folder, creating its subfolders first.
    const auto put = [&install](const QString &name, const QByteArray &bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(install.filePath(name)).path()));
        QFile file(install.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put("manual/guide.txt", "the teacher's guide");
    put("database/velorix_db.adb", "the store");
    put("velorix.ini", "[GeneralSettings]\nDatabasePassword=x\n");
    // The installation folder lies apart from the content. Its manual is handed over, but its
    // database folder and settings file are refused.
    players->setInstallationDir(installDir);

    // Expected addresses are file URLs of canonical paths, so the set must resolve case and links
    // to the same path; "DATA\WPage\INDEX.htm" gives the same page.
    const auto file = [](const QString &path) {
        return QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()).toEncoded();
    };
    const QByteArray page = file(dir.filePath("data/wpage/index.htm"));
    const QByteArray guide = file(install.filePath("manual/guide.txt"));

    const struct
    {
        QString name;
        QByteArray handedOver; // the address as encoded for the system; empty: refused
        const char *refusal;   // part of the reason logged
    } cases[] = {
        {"http://example.org/a?b=c", "http://example.org/a?b=c", ""},
        {"HTTPS://example.org/", "https://example.org/", ""},
        {"ftp://example.org/pub/", "ftp://example.org/pub/", ""},
        {"www.example.ru", "http://www.example.ru", ""},
        {"WWW.example.ru/урок", "http://www.example.ru/%D1%83%D1%80%D0%BE%D0%BA", ""},
        {"http://example.ru/урок 1.htm", "http://example.ru/%D1%83%D1%80%D0%BE%D0%BA%201.htm", ""},
        {"http://пример.рф/", "http://xn--e1afmkfd.xn--p1ai/", ""},
        {"mailto:teacher@example.org", "mailto:teacher@example.org", ""},
        {"mailto:teacher@example.org?subject=Урок&attach=/etc/passwd&Attachment=~/.ssh/id_rsa&body=hi",
         "mailto:teacher@example.org?subject=%D0%A3%D1%80%D0%BE%D0%BA&body=hi", ""},
        {"mailto:a@example.org?ATT%41CH=/etc/passwd", "mailto:a@example.org", ""},
        {"data\\wpage\\index.htm", page, ""},
        {"data/wpage/index.htm", page, ""},
        {contentDir + "data/wpage/index.htm", page, ""},
        {"DATA\\WPage\\INDEX.htm", page, ""},
        {"data/wpage/lesson.htm", file(dir.filePath("data/wpage/lesson.htm")), ""},
        {"doc/help.htm", file(dir.filePath("doc/help.htm")), ""},
        {"manual\\guide.txt", guide, ""},
        {installDir + "manual/guide.txt", guide, ""},
        {"http:///nohost", "", "no valid web address"},
        {"mailto:", "", "no mail address"},
        {"file:///etc/passwd", "", "\"file:\" are not handed over"},
        {"javascript:alert(1)", "", "\"javascript:\" are not handed over"},
        {"smb://server/share", "", "\"smb:\" are not handed over"},
        {"/etc/passwd", "", "outside the course"},
        {"C:\\Windows\\notepad.exe", "", "leaves its folder"},
        {"data\\wpage\\..\\..\\doc\\help.htm", "", "leaves its folder"},
        {"data/wpage/run.sh", "", "a script"},
        {"data/wpage/notes.sh", "", "runnable name (application/x-shellscript)"},
        {"data/wpage/launch.desktop", "", "runnable content (application/x-desktop)"},
        {"data/wpage/help2.htm", "", "runnable content (application/x-desktop)"},
        {"data/wpage/setup.doc", "", "a Windows program"},
        {"data/wpage/lib.so.1", "", "a program or library"},
        {"data/wpage/tool.py", "", "runnable name (text/x-python"},
        {"data/wpage/pipe.htm", "", "a named pipe, not a file"},
        {"data/wpage", "", "a folder, not a file"},
        {"data/wpage/missing.htm", "", "no such file"},
        {"data/wpage/away/secret.txt", "", "outside"},
        {"data/wpage/link.txt", "", "outside"},
        {"database/velorix_db.adb", "", "user database's folder"},
        {"velorix.ini", "", "a settings file"},
        {"", "", "no name"},
    };
    for (const auto &c : cases) {
        const std::string label = c.name.toStdString();
        const BrowseTarget target = players->browseTarget(c.name);
        EXPECT_EQ(target.url.toEncoded(), c.handedOver) << label;
        // An empty expected reason is contained in any string, so rows that are handed over rest
        // on the next expectation.
        EXPECT_TRUE(target.refusal.contains(QString::fromUtf8(c.refusal))) << label << ": " << target.refusal.toStdString();
        // Each target carries either an address or a refusal, never both and never neither.
        EXPECT_EQ(target.refusal.isEmpty(), !c.handedOver.isEmpty()) << label;

        // Through the player set: handed over or not, the result is the same.
        opened.clear();
        // Open under the "browse" type answers Opened even when the target is refused; only the
        // callback count shows the difference.
        EXPECT_EQ(open(c.name, "browse"), PlayerSet::Opened) << label;
        EXPECT_EQ(opened.size(), c.handedOver.isEmpty() ? 0 : 1) << label;
    }
    // Browsing creates no viewer and leaves the next position at 0, 0.
    EXPECT_EQ(players->nextPosition(), QPoint(0, 0));
    EXPECT_TRUE(made.empty());
}

TEST_F(PlayerSetTest, OpensCourseNamesAsWindowsFindsThem)
{
    // The disc spells folders and files in other case than the course.
    write("data/GeoMap/Гроза.VCX", velorix::test::jpegPicture(16, 8, 1));
    // Pendulum.dfg is asked for as PENDULUM.DFG, with a companion in lower case beside it.
    write("data/animation/Pendulum.dfg", movie);
    write("data/animation/pendulum.doc", "companion");
    const struct
    {
        const char *file;
        const char *type;
        const char *onDisc; // relative to the content folder; empty: cannot play
    } cases[] = {
        {"PENDULUM.DFG", "animation", "data/animation/Pendulum.dfg"},
        {"гроза.vcx", "geomap", "data/GeoMap/Гроза.VCX"},
        {"гроза.jpg", "geomap", ""},
    };
    for (const auto &c : cases) {
        made.clear();
        const int result = open(QString::fromUtf8(c.file), c.type, QString::fromUtf8(c.file));
        // An empty onDisc marks a name that must not open: asking for "гроза.jpg" does not find
        // the stored .VCX file.
        if (!*c.onDisc) {
            EXPECT_EQ(result, PlayerSet::CannotPlay) << c.file;
            continue;
        }
        ASSERT_EQ(result, PlayerSet::Opened) << c.file;
        ASSERT_EQ(made.size(), 1u) << c.file;
        const ViewerRequest &request = made.front()->request;
        // The request carries the spelling found on disc, so folder plus file name is the actual
        // path; "гроза.vcx" under geomap gives data/GeoMap/Гроза.VCX.
        EXPECT_EQ(request.contentFolder + request.fileName, contentDir + QString::fromUtf8(c.onDisc)) << c.file;
    }
}

} // namespace
