// The splash window and start-up's waiting for it (no engine needed).
#include "RecordingMessenger.h"
#include "ShellStartupUi.h"
#include "SplashFrm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velorix;

TEST(SplashTest, OwnPictureFillsABorderlessCentredWindow)
{
    const QImage picture = TSplashForm::picture();
    ASSERT_EQ(picture.size(), QSize(261, 240));
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 50) << "the picture is nearly blank";

    TSplashForm splash;
    EXPECT_EQ(splash.size(), QSize(261, 240));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.Splash->geometry(), QRect(0, 0, 261, 240));
    EXPECT_TRUE(splash.Splash->hasScaledContents());
    const QPoint offCentre = splash.geometry().center() - splash.screen()->geometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
}

TEST(SplashTest, TimerRunsFromCreationAndItsHandlerOnlyStopsIt)
{
    TSplashForm splash;
    ASSERT_TRUE(splash.Timer->isActive()) << "not started at creation";
    splash.show();
    EXPECT_EQ(splash.Timer->interval(), 2000);
    EXPECT_FALSE(splash.splashTimeOver());
    QMetaObject::invokeMethod(splash.Timer, "timeout", Qt::DirectConnection);
    EXPECT_FALSE(splash.Timer->isActive());
    EXPECT_TRUE(splash.splashTimeOver());
    EXPECT_TRUE(splash.isVisible()) << "the handler did more than stop the timer";
}

TEST(SplashTest, StartUpKeepsTheSplashAtLeastTwoSecondsThenDestroysIt)
{
    RecordingMessenger messenger;
    ShellStartupUi ui(messenger, CommandObjectsFactory(), ShellCommandServices());
    QElapsedTimer clock;
    clock.start();
    ui.showSplash();
    ASSERT_NE(ui.splashWindow(), nullptr);
    EXPECT_TRUE(ui.splashWindow()->isVisible());

    ui.waitForSplash();
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_TRUE(ui.splashWindow()->isVisible()) << "hidden before start-up closed it";

    ui.closeSplash();
    EXPECT_EQ(ui.splashWindow(), nullptr);
}

int main(int argc, char *argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
