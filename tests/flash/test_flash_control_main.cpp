#include "FlashPlayerControl.h"
#include "engine/EngineSetup.h"

#include <QApplication>

#include <gtest/gtest.h>

// The control's scheme must be registered before the application exists.
// Listing the tests needs no application (and no display).
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    velorix::EngineSetup::registerUrlScheme();
    QApplication app(argc, argv);
    // As the program draws.
    velorix::EngineSetup::chooseRendering();
    return RUN_ALL_TESTS();
}
